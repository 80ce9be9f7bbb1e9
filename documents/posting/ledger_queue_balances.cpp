// What a queued transaction carries beyond its row: the document it pays
// and the exchange-difference note that closes it, the salesman's
// commission on collection, the customer's or supplier's balances and
// statistics, the withholding note over several documents and the
// withholding vouchers of the run.
#include <cstdio>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/ledger_queue_poster.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::Abs;
using posting::Left;
using posting::Monto;
using posting::TCancelRange;
using posting::TIndexRestore;

namespace {

// A "dd/mm/yyyy" text as a date (nothing when it is not one).
std::optional<TDateTime> Fecha(const std::string& text) {
  // All three numbers must be read, and TryEncodeDate then refuses impossible dates such as
  // 31/02/2024. Text after the year is ignored.
  int day = 0, month = 0, year = 0;
  TDateTime date = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &day, &month, &year) == 3 && TryEncodeDate(year, month, day, date))
    return date;
  return std::nullopt;
}

// Slots of the customer block.
enum : int {
  // Positions handed to `add` in UpdateEstadisticasClientes. Changing a value would send amounts
  // to another slot of the figures kept in FX_ESTADISTICA.
  NumeroFacturas = 0,
  VentasCredito = 2,
  TotalVentas = 3,
  ImpuestosEstad = 4,
  Utilidad = 7,
  NumPagos = 11,
  MontoEnPagos = 12,
  NumNotasDebito = 13,
  MontoNotasDebito = 14,
  NumNotasCredito = 15,
  MontoNotasCredito = 16,
  MontoImpuestoRetenido = 17,
};
using enum posting::SupplierSlot;

// The description lines that are not blank after trimming, each ended by
// a line break.
std::string LineasConTexto(const ArrayDetalle& lines) {
  std::string memo;
  // A line of blanks or tabs is dropped, but a kept line goes in untrimmed.
  for (const auto& line : lines)
    if (line.str().find_first_not_of(" \t") != std::string::npos) memo += line.str() + "\r\n";
  return memo;
}

void SetLine(ArrayDetalle& lines, std::size_t index, const std::string& text) { lines[index] = Left(text, 100); }

}  // namespace

// ---- Applying a transaction to its document.

void LedgerQueuePoster::Update_Saldo(std::size_t index, const std::string& first_documents) {
  // Lowers the balance of the document that queued transaction `index` pays, found by the unique
  // code in Cx_CodigoUnico2. It then closes an exchange difference and, for a sales invoice, moves
  // the salesman's commission.
  const RegCuentasX& r = ListUpdate.at(index).TransCuentasX;
  TNUXTORTable& cx = Cx();
  auto f = [&](const char* suffix) { return cx.FieldByName(F(suffix)); };
  TIndexRestore restore(cx);
  cx.SetIndexName(F("KEYAUTOINC"));
  cx.Refresh();
  // A transaction that points to no existing document changes nothing here, commission included.
  if (!cx.FindKey({Variant(r.Cx_CodigoUnico2)})) return;
  cx.Edit();
  try {
    if (r.Cx_EsIntMora) {  // late-payment interest: the document stays as it is
      cx.Post();
      return;
    }
    // The paying reference is written just while the field is empty, so the first one stays when
    // later payments arrive. It concerns kind 7 for customers and kind 8 for suppliers.
    const int32_t kind = f("TIPOTRANSACCION")->AsInteger();
    if (Customers()) {
      if (kind == 7 && f("NUMERO2")->AsString().empty()) f("NUMERO2")->SetAsString(Left(NoDocOrigen, 30));
    } else if (kind == 8 && f("ORDENPAGO")->AsString().empty()) {
      f("ORDENPAGO")->SetAsString(Left(first_documents, 30));
    }
    // Late interest given in foreign currency takes precedence and is converted at the
    // transaction's factor: 2 at 36 gives 72. Otherwise the local figure is used.
    const Currency mora = r.Cx_MontoMoraExt > 0 ? Currency::FromDouble(r.Cx_MontoMoraExt) * r.Cx_FactorCambio
                                                : Currency::FromDouble(r.Cx_MontoMora);
    // The interest inside the payment does not pay off the document: a balance of 500 with a
    // payment of 100, of which 5 is interest, becomes 405.
    f("SALDODOCUMENTO")->SetAsCurrency(f("SALDODOCUMENTO")->AsCurrency() - r.Cx_Monto + mora);
    f("ULTFECHAABONO")->SetAsDateTime(r.Cx_FechaEmision);
    f("ULTABONOMTO")->SetAsCurrency(r.Cx_Monto);
    f("ULTABONODCTO")->SetAsString(Left(r.Cx_Numero, 30));
    const Currency factor = f("FACTORCAMBIO")->AsCurrency();
    // A document at factor 1 has no separate foreign balance to lower, and Cx_RebajaSaldo can hold
    // the foreign side back for a transaction.
    if (r.Cx_RebajaSaldo && factor != Currency::FromInteger(1)) {
      f("SALDOMONEDAEXT")->SetAsCurrency(f("SALDOMONEDAEXT")->AsCurrency() - r.Cx_MontoExt +
                                         Currency::FromDouble(r.Cx_MontoMoraExt));
      if (r.Cx_Tipo == 54 || (r.Cx_Tipo == DebitoType + 50 && RealNota)) {
        const Currency balance = f("SALDODOCUMENTO")->AsCurrency();
        // The foreign side is settled but local money remains because the factor moved. A document
        // of 10 at 40 is 400; paying 10 at 38 takes 380 and leaves 20, which goes to a note while
        // the balance becomes 0. A negative remainder, from a higher factor, is treated alike.
        if (f("SALDOMONEDAEXT")->AsCurrency() <= Currency() && balance != Currency()) {
          // This only queues the note in ListDiferencia and does not touch the ledger, so the
          // document's row can stay in edit.
          ElaborarNotaDiferencia(balance, r, r.Cx_Numero2, r.Cx_CodigoUnico2, factor);
          f("SALDODOCUMENTO")->SetAsCurrency(Currency());
        }
      }
    }
    cx.Post();
  } catch (...) {
    // Post may have failed with the row still in edit; the edit is dropped before the error goes
    // on to the caller.
    if (cx.State() == nuxtor::dsEdit) cx.Cancel();
    throw;
  }
  // A sales invoice: the salesman's commission follows the collection.
  if (Customers() && f("VIENEDE")->AsInteger() == 2 && f("TIPOTRANSACCION")->AsInteger() == 1) {
    // The fields are read after the Post, so these are the new balances. The cursor must still be
    // on the document's row, which is why `restore` lives until the method ends.
    const std::string number = f("NUMERO")->AsString();
    const Currency balance = f("SALDODOCUMENTO")->AsCurrency();
    const Currency balance_ext = f("SALDOMONEDAEXT")->AsCurrency();
    // The invoice's series is taken from CODERETENCION and matched against FTI_SERIE, as the
    // number alone may find several headers.
    const int32_t key = UpdateComisionVenta(number, f("CODERETENCION")->AsString(), f("MONTODOCUMENTO")->AsCurrency(),
                                            balance, r.Cx_Monto);
    // Both balances must be used up: a local 0 with 5 still open in foreign currency keeps the
    // commission lines blocked.
    if (balance <= Currency() && balance_ext <= Currency()) DesbloquearComision(key, number);
  }
}

void LedgerQueuePoster::ElaborarNotaDiferencia(Currency amount, const RegCuentasX& source, const std::string& document,
                                               int32_t code, Currency document_factor) {
  const TKelvoSettings& s = Settings();
  // The sign is spent here and the note carries the absolute amount. A remainder of 20 gives kind
  // 5 for a customer and kind 2 for a supplier; -20 gives the reverse.
  int32_t kind = amount > Currency() ? 5 : 2;
  if (!Customers()) kind = amount > Currency() ? 2 : 5;
  TTransacciones note;
  RegCuentasX& n = note.TransCuentasX;
  n.Cx_CleanCorrelativo = true;
  n.Cx_Tipo = kind;
  n.Cx_Codigo = source.Cx_Codigo;
  n.Cx_Autorizado = source.Cx_Autorizado;
  const TDateTime today = posting::FechaSistemaDate();
  n.Cx_FechaEmision = n.Cx_FechaLibroCompra = n.Cx_FechaVenc = today;
  n.Cx_VieneDe = 1;
  n.Cx_Monto = Abs(amount);
  n.Cx_AfectaLib = false;
  // The difference is taken as including tax, so the base is worked back from it. With a rate of
  // 16, a note of 116 has a base of 100 and a tax of 16. The tax comes by subtraction, so that
  // base and tax add up to the note exactly despite rounding. An exempt run or a rate of 0 leaves
  // the tax fields alone.
  if (!ExentoTrans && s.MtoIva1 > Currency()) {
    n.Cx_AfectaLib = true;
    n.Cx_Impuesto1Porc = s.PorcentImpuesto1;
    n.Cx_Impuesto1 = s.MtoIva1;
    n.Cx_BaseImponible = Monto(DivCero(n.Cx_Monto, Currency::FromInteger(1) + DivCero(s.MtoIva1, kCien)));
    n.Cx_MtoImpuesto1 = n.Cx_Monto - n.Cx_BaseImponible;
  }
  n.Cx_Posicion = -1;
  // The note is in local currency at factor 1, because the foreign balance it closes is already
  // used up. If the setting holds no number, the record keeps its default currency.
  n.Cx_MonedaOperacion = posting::StrToIntDefault(s.CodigoMonedaLocal, n.Cx_MonedaOperacion);
  n.Cx_FactorCambio = Currency::FromInteger(1);
  SetLine(n.Cx_Descripcion, 0,
          kind == 2 ? "Nota de Débito por diferencial cambiario " : "Nota de Crédito por diferencial cambiario. ");
  SetLine(n.Cx_Descripcion, 1,
          "Cambio Original : " + document_factor.ToPlainString() + " Cambio Actual : " + RealFactor.ToPlainString());
  n.Cx_Operacion = 0;
  n.Cx_RebajaSaldo = n.Cx_EsDescuento = false;
  // Ties the note to the document whose remainder it closes, by number and by unique code.
  n.Cx_Numero2 = document;
  n.Cx_CodigoUnico2 = code;
  n.Cx_NumeroUltDcto = "4";
  n.Cx_AfectaVen = true;
  n.Cx_AfectaCom = false;
  ListDiferencia.push_back(note);
}

// ---- Commission on collection.

int32_t LedgerQueuePoster::UpdateComisionVenta(const std::string& number, const std::string& series, Currency amount,
                                               Currency balance, Currency payment) {
  // Updates the commission earned on the invoice `number` of `series` after a payment and returns
  // the key of its header, or 0 when no header with a commission matches. `amount` is the
  // document's total and `balance` what is left after the payment.
  TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
  TIndexRestore restore(headers);
  headers.SetIndexName("FTI_KEYDOCUMENTO");
  headers.Refresh();
  const nuxtor::TKeyValues key{Variant(11), Variant(1), Variant(Left(number, 30))};
  headers.SetRange(key, key);
  // Declared after `restore` and so destroyed before it: the range ends first, then the index is
  // put back, also on an error.
  TCancelRange cancel{headers};
  for (headers.First(); !headers.Eof(); headers.Next()) {
    // The range covers type and number but not the series, which is compared row by row.
    if (headers.FieldByName("FTI_SERIE")->AsString() != series) continue;
    const Currency commission = headers.FieldByName("FTI_COMISIONVENTA")->AsCurrency();
    // Skips headers without commission and keeps the divisor used below above zero.
    if (commission <= Currency()) continue;
    const int32_t result = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    posting::WriteRow(headers, true, [&] {
      posting::TRowWriter w{headers};
      if (balance <= Currency()) {  // paid in full
        // What has not been paid out yet falls due now. With a commission of 50 and 20 paid, 30 is
        // earned, which is 60 percent. The stored percentage is replaced, not added to.
        const Currency earned = commission - headers.FieldByName("FTI_MONTOPAGADO")->AsCurrency();
        w.C("FTI_MONTOPERIODO", earned);
        w.C("FTI_PORCENTPERIODO", Currency::MulDiv(earned, kCien, commission));
      } else {
        // A part payment adds its share of the document to the percentage so far. With 10 percent
        // stored, 250 paid of 1000 makes 35, and a commission of 50 gives 17.50. A document amount
        // of 0 adds nothing.
        const Currency percent = headers.FieldByName("FTI_PORCENTPERIODO")->AsCurrency() +
                                 (amount != Currency() ? Currency::MulDiv(payment, kCien, amount) : Currency());
        w.C("FTI_PORCENTPERIODO", percent);
        w.C("FTI_MONTOPERIODO", Currency::MulDiv(percent, commission, kCien));
      }
    });
    return result;
  }
  return 0;
}

// Releases the commission lines of one invoice, found by header key and number, and notes in each
// the receipt that released it. Update_Saldo calls it when nothing is left to collect.
void LedgerQueuePoster::DesbloquearComision(int32_t key, const std::string& number) {
  TNUXTORTable& lines = modules_.DataModuleTrans.FTI_ITEMSVTA;
  TIndexRestore restore(lines);
  lines.SetIndexName("FDI_KEYDELETE");
  lines.Refresh();
  const nuxtor::TKeyValues range{Variant(key), Variant(Left(number, 30))};
  lines.SetRange(range, range);
  TCancelRange cancel{lines};
  for (lines.First(); !lines.Eof(); lines.Next()) {
    posting::WriteRow(lines, true, [&] {
      lines.FieldByName("FDI_COMISIONBLOQUEADA")->SetAsBoolean(false);
      lines.FieldByName("FDI_DOCUMENTOLIBERACION")->SetAsString(Left(ReciboCaja, 20));
    });
  }
}

// ---- Balances and statistics.

Currency LedgerQueuePoster::GetRetencion(const RegCuentasX& r) const {
  // Adds up the payment lines of type 5 with an amount above 0 and converts the sum at the
  // transaction's factor: 10 at 36 gives 360. A factor of 0 leaves the sum as it is, so it cannot
  // wipe out the amount.
  Currency withheld;
  for (const RegFormadePago& p : FormadePago)
    if (p.MontoPago > Currency() && p.TipoPago == 5) withheld += p.MontoPago;
  return r.Cx_FactorCambio != Currency() ? withheld * r.Cx_FactorCambio : withheld;
}

// Applies a transaction to its party's row in FX_FIXED. With `all` it moves the balances and the
// period statistics, and leaves kinds outside the list untouched; without it, only the statistics
// change and the kind is not filtered here.
void LedgerQueuePoster::UpdateFixed(bool all, const RegCuentasX& r) {
  const int32_t kind = r.Cx_Tipo;
  const bool customers = Customers();
  auto among = [kind](std::initializer_list<int32_t> kinds) {
    for (int32_t k : kinds)
      if (k == kind) return true;
    return false;
  };
  // Kind 4 passes for both sides but moves no balance below; it counts in the statistics alone.
  // Kind 54 is the opposite, lowering the balance without a statistics entry.
  const bool counts = customers ? among({1, 2, 3, 4, 6, 9, 54, 55}) : among({1, 3, 4, 5, 6, 9, 52, 54});
  if (!counts && all) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  // Customers and suppliers share the table, so the key starts with the side. A party without a
  // row is skipped without an error.
  if (!fixed.FindKey({Variant(ClienteProveedor), Variant(Left(r.Cx_Codigo, 30))})) return;
  const TKelvoSettings& s = Settings();
  const std::optional<TDateTime> from = Fecha(s.FechaInitPeriodo), to = Fecha(s.FechaFinPeriodo);
  // The time of day is cut off, so a transaction issued in the afternoon of the period's last day
  // still falls inside it.
  const TDateTime day = static_cast<TDateTime>(static_cast<int64_t>(r.Cx_FechaEmision));
  // Both ends count as inside. If either setting is not a valid date, no statistics are kept,
  // while the balances are still updated.
  const bool in_period = from && to && *from <= day && day <= *to;
  posting::WriteRow(fixed, true, [&] {
    auto add = [&](const char* field, Currency value) {
      nuxtor::TField* f = fixed.FieldByName(field);
      f->SetAsCurrency(f->AsCurrency() + value);
    };
    const Currency m = r.Cx_Monto, e = r.Cx_MontoExt;
    if (all) {
      if (kind == 1 || kind == 3 || (customers && kind == 2) || (!customers && kind == 5)) {
        add("FX_SALDO", m);
        // With RealNota set, a debit or credit note changes the local balance only; its foreign
        // amount is left out.
        add("FX_SALDOMONEDAEXT", (kind == 2 || kind == 5) && RealNota ? Currency() : e);
      } else if (kind == 6) {
        add("FX_SALDOADELANTO", m);
        add("FX_SALDOADELANTOEXT", e);
      } else if (kind == 9) {
        // Kind 9 uses up the advance that kind 6 built, in both currencies, and also counts as a
        // payment in the statistics.
        add("FX_SALDOADELANTO", -m);
        add("FX_SALDOADELANTOEXT", -e);
      } else if (kind == 54 || (customers && kind == 55) || (!customers && kind == 52)) {
        add("FX_SALDO", -m);
        add("FX_SALDOMONEDAEXT", -e);
      }
    }
    if (in_period) {
      const Currency taxes = r.Cx_MtoImpuesto1 + r.Cx_MtoImpuesto2;
      if (customers) {
        // Called while the row is in edit, so that balances and statistics are posted together.
        UpdateEstadisticasClientes(kind, r.Cx_EsDescuento, m, taxes, GetRetencion(r));
      } else {
        UpdateEstadisticasProveedores(kind, r.Cx_EsDescuento, m, taxes, GetRetencion(r));
      }
    }
  });
}

// Adds one transaction to the customer's period figures: `a` is its amount, `t` its taxes and `w`
// the tax withheld. It writes into the current FX_FIXED row, so UpdateFixed must have found that
// row and opened it for editing.
void LedgerQueuePoster::UpdateEstadisticasClientes(int32_t kind, bool discount, Currency a, Currency t, Currency w) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  posting::AddToPeriodStatistics(*fixed.FieldByName("FX_ESTADISTICA"), [&](auto add) {
    switch (kind) {
      case 1:
        add(NumeroFacturas, 1);
        add(VentasCredito, a.ToDouble());
        add(TotalVentas, a.ToDouble());
        add(ImpuestosEstad, t.ToDouble());
        break;
      case 2:
        add(NumNotasDebito, 1);
        add(MontoNotasDebito, a.ToDouble());
        add(ImpuestosEstad, t.ToDouble());
        break;
      case 4:
      case 9:
        add(NumPagos, 1);
        add(MontoEnPagos, a.ToDouble());
        add(MontoImpuestoRetenido, w.ToDouble());
        break;
      case 5:
      case 55:
        // A discount goes to the Utilidad slot and is not counted as a credit note.
        if (discount) {
          add(Utilidad, a.ToDouble());
        } else {
          add(NumNotasCredito, 1);
          add(MontoNotasCredito, a.ToDouble());
          add(MontoImpuestoRetenido, w.ToDouble());
        }
        break;
      default:
        break;
    }
  });
}

// The supplier's counterpart of UpdateEstadisticasClientes, with the same need for an open row.
// Here the debit notes, kinds 2 and 52, can be discounts, and the credit notes, kind 5, add their
// tax to that of purchases.
void LedgerQueuePoster::UpdateEstadisticasProveedores(int32_t kind, bool discount, Currency a, Currency t,
                                                      Currency w) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  posting::AddToPeriodStatistics(*fixed.FieldByName("FX_ESTADISTICA"), [&](auto add) {
    switch (kind) {
      case 1:
        add(NumeroComptas, 1);
        add(ComprasCredito, a.ToDouble());
        add(TotalCompras, a.ToDouble());
        add(ImpuestoCompras, t.ToDouble());
        break;
      case 2:
      case 52:
        if (discount) {
          add(ProntoPago, a.ToDouble());
        } else {
          add(NoNotasDebito, 1);
          add(MtoNotasDebito, a.ToDouble());
          add(MontoImpuestoPagado, w.ToDouble());
        }
        break;
      case 4:
      case 9:
        add(NumeroPagos, 1);
        add(MtoEnPagos, a.ToDouble());
        add(MontoImpuestoPagado, w.ToDouble());
        break;
      case 5:
        add(NoNotasCredito, 1);
        add(MtoNotasCredito, a.ToDouble());
        add(ImpuestoCompras, t.ToDouble());
        break;
      default:
        break;
    }
  });
}

// ---- Withholdings.

void LedgerQueuePoster::CrearNotaXRetencion(std::vector<TTransacciones>& list, std::size_t index) {
  // The note is the supplier ledger's: its book fields are those of
  // purchases, which the receivable ledger does not have.
  if (Customers())
    throw std::runtime_error("La nota por retenciones sólo existe en cuentas por pagar; prefijo " + PrefijoCx);
  // Writes one open note, kind 5, for the tax withheld by the entry at `index`, and leaves the new
  // row's key in AutoNotaRetencion.
  const RegCuentasX& r = list.at(index).TransCuentasX;
  const std::string number = IncrementaNumeroOperacionCxC("", "NO_NOTAXRETENCIONCXP");
  TNUXTORTable& cx = Cx();
  posting::WriteRow(cx, false, [&] {
    posting::TRowWriter w{cx};
    auto S = [&](const char* suffix, const std::string& value, std::size_t size) {
      w.S(F(suffix).c_str(), Left(value, size));
    };
    auto C = [&](const char* suffix, Currency value) { w.C(F(suffix).c_str(), value); };
    auto B = [&](const char* suffix, bool value) { w.B(F(suffix).c_str(), value); };
    auto D = [&](const char* suffix, TDateTime value) { w.D(F(suffix).c_str(), value); };
    w.I(F("TIPOTRANSACCION").c_str(), 5);
    S("DOCUMENTOAFECTADO", r.Cx_Numero3, 30);
    S("TIPOOPERACION", std::to_string(r.Cx_Operacion), 10);
    S("CODIGO", r.Cx_Codigo, 30);
    S("CTOCOSTO", r.Cx_CtoCosto, 30);
    S("NUMERO", number, 30);
    S("NUMERO2", r.Cx_Numero, 30);
    // Together with NUMERO2 this links the note to its source, so the entry's own number and
    // unique code must be set before the call.
    w.I(F("CODIGOUNICO2").c_str(), r.Cx_CodigoUnico);
    B("AFECTALIBROCOMPRAS", false);
    B("AFECTACOMPRASMES", false);
    D("FECHALIBRO", r.Cx_FechaEmision);
    std::string memo;
    // The first line decides: if it is empty the memo stays empty, even when later lines have
    // text. Otherwise all lines go in, blank ones too.
    if (!r.Cx_Descripcion[0].str().empty()) {
      memo = "Nota X Retenciones sobre documentos ";
      for (const auto& line : r.Cx_Descripcion) memo += "\r\n" + line.str() + " ";
    }
    w.S(F("DESCRIPCIONMOV").c_str(), memo);
    D("FECHAEMISION", r.Cx_FechaEmision);
    D("FECHAVENCIMIENTO", r.Cx_FechaVenc);
    // Original amount, document amount and balance start equal, so the note begins wholly unused.
    C("MONTOORIGINAL", r.Cx_MontoRetencion);
    C("MONTODOCUMENTO", r.Cx_MontoRetencion);
    C("SALDODOCUMENTO", r.Cx_MontoRetencion);
    // Foreign amounts are filled just for an operation in another currency: 3600 withheld at
    // factor 36 gives 100 in the three fields.
    if (r.Cx_MonedaOperacion != posting::StrToIntDefault(Settings().CodigoMonedaLocal, 0)) {
      const Currency ext = DivCero(r.Cx_MontoRetencion, r.Cx_FactorCambio);
      C("MONTOMONEDAEXT", ext);
      C("MONTOORIGINALEXT", ext);
      C("SALDOMONEDAEXT", ext);
    }
    C("FACTORCAMBIO", r.Cx_FactorCambio);
    w.I(F("MONEDA").c_str(), r.Cx_MonedaOperacion);
    C("BASERETENCION", r.Cx_BaseRetencion);
    for (const char* zero : {"BASEIMPONIBLE", "BASEIMPONIBLE2", "IMPUESTO1", "MTOIMPUESTO1", "IMPUESTO2", "MTOIMPUESTO2",
                             "IMPUESTO1PORCENT", "IMPUESTO2PORCENT"})
      C(zero, Currency());
    B("ESCHEQUEDEVUELTO", false);
    B("ESCHEQUE", false);
    w.I(F("VIENEDE").c_str(), r.Cx_VieneDe);
    if (r.Cx_FechaRecepcion > 0) D("FECHARECEPCION", r.Cx_FechaRecepcion);
    C("PAGOORIGINAL", r.Cx_PagoOriginal);
    C("MONTORETENCION", r.Cx_MontoRetencion);
    D("HORAEMISION", TimeOf(Now()));
    // A user setting that is not a number becomes -1 and the field is left unset.
    const int32_t user = posting::StrToIntDefault(Settings().ActiveUser, -1);
    if (user >= 0) w.I(F("USUARIO").c_str(), user);
    if (const std::string machine = GetComputerName(); !machine.empty()) S("MACHINENAME", machine, 16);
  });
  // Read after the row is written, while the table still stands on it, to get the key of the new
  // note.
  AutoNotaRetencion = cx.FieldByName(F("CODIGOUNICO"))->AsInteger();
}

// Writes one voucher row per entry of ListRetenciones into FileTableRetencion, for either side;
// without a list there is nothing to do.
void LedgerQueuePoster::ActualizarRetenciones() {
  if (!ListRetenciones) return;
  TNUXTORTable& table = *FileTableRetencion;
  const bool customers = Customers();
  for (TTransacciones& entry : *ListRetenciones) {
    RegCuentasX& v = entry.TransCuentasX;
    // An entry that brings its number keeps it and draws no counter. Without one, customers have a
    // single counter, while a supplier's entry draws from one of two or, with neither
    // Cx_EsRetencion nor the UnaSolaRetencion setting, is stored as "PENDIENTE".
    std::string number = v.Cx_Numero;
    if (number.empty()) {
      // Voucher counters are drawn without series.
      if (customers) {
        number = IncrementaNumeroOperacionCxC("", "NO_CONSTANCIARETENCION");
      } else if (v.Cx_EsRetencion) {
        number = IncrementaNumeroOperacionCxC("", "NO_RETENCIONPROVEEDOR");
      } else if (Settings().UnaSolaRetencion) {
        number = IncrementaNumeroOperacionCxC("", "NO_RETENCIONESPECIAL");
      } else {
        number = "PENDIENTE";
      }
    }
    posting::WriteRow(table, false, [&] {
      posting::TRowWriter w{table};
      auto S = [&](const char* suffix, const std::string& value, std::size_t size) {
        w.S(F(suffix).c_str(), Left(value, size));
      };
      auto C = [&](const char* suffix, Currency value) { w.C(F(suffix).c_str(), value); };
      auto I = [&](const char* suffix, int32_t value) { w.I(F(suffix).c_str(), value); };
      auto D = [&](const char* suffix, TDateTime value) { w.D(F(suffix).c_str(), value); };
      I("TIPOTRANSACCION", v.Cx_Tipo);
      S("CODIGO", v.Cx_Codigo, 30);
      S("NUMERO", number, 30);
      S("CONTROL", v.Cx_Control, 30);
      // The related number is the entry's own, else the run's ExitNumDocumento, else
      // NumeroNDebito; the first that is not empty wins.
      S("NUMERO2", !v.Cx_Numero2.empty() ? v.Cx_Numero2 : !ExitNumDocumento.empty() ? ExitNumDocumento : NumeroNDebito,
        30);
      S("DOCUMENTOAFECTADO", v.Cx_Numero3, 30);
      S("CODERETENCION", v.Cx_CodeRetencion, 10);
      S("DOCUMENTOORIGEN", v.Cx_DocumentoOrigen, 30);
      D("FECHAEMISION", v.Cx_FechaEmision);
      D("FECHAVENCIMIENTO", v.Cx_FechaEmision);
      if (v.Cx_FechaRecepcion > 0) D("FECHARECEPCION", v.Cx_FechaRecepcion);
      D("HORAEMISION", TimeOf(Now()));
      C("MTOCOMISION", v.Cx_MontoCom);
      if (customers) {
        S("CODAUTORIZADO", std::to_string(v.Cx_Autorizado), 10);
        S("SERIE", v.Cx_Serie, 20);
      } else {
        // The book date exists on the supplier side only and falls back to the issue date when
        // none was given.
        D("FECHALIBRO", v.Cx_FechaLibroCompra > 0 ? v.Cx_FechaLibroCompra : v.Cx_FechaEmision);
      }
      S("TIPOOPERACION", std::to_string(v.Cx_Operacion), 10);
      w.B(F("ESRETENCION").c_str(), v.Cx_EsRetencion);
      // Origin 7 is kept; whatever else the entry carries is stored as 1.
      I("VIENEDE", v.Cx_VieneDe == 7 ? 7 : 1);
      C("FACTORCAMBIO", v.Cx_FactorCambio);
      S("NROVENDEDOR", v.Cx_NVendedor, 30);
      const int32_t user = posting::StrToIntDefault(Settings().ActiveUser, -1);
      if (user >= 0) I("USUARIO", user);
      C("BASERETENCION", v.Cx_BaseRetencion);
      C("MONTORETENCION", v.Cx_MontoRetencion);
      I("CODIGOUNICO2", v.Cx_CodigoUnico2);
      I("MONEDA", v.Cx_MonedaOperacion);
      w.S(F("DESCRIPCIONMOV").c_str(), LineasConTexto(v.Cx_Descripcion));
      C("MONTODOCUMENTO", v.Cx_Monto);
      C("MONTOMONEDAEXT", v.Cx_MontoExt);
      C("BASEIMPONIBLE", v.Cx_BaseImponible);
      // The entry holds a yes or no here, so the currency field receives 1 or 0 and the rate
      // itself goes to IMPUESTO1.
      C("IMPUESTO1PORCENT", v.Cx_Impuesto1Porc ? Currency::FromInteger(1) : Currency());
      C("IMPUESTO1", v.Cx_Impuesto1);
      C("MTOIMPUESTO1", v.Cx_MtoImpuesto1);
      C("BASEIMPONIBLE2", v.Cx_BaseImponible2);
      C("IMPUESTO2", v.Cx_Impuesto2);
      C("IMPUESTO2PORCENT", v.Cx_Impuesto2Porc ? Currency::FromInteger(1) : Currency());
      C("MTOIMPUESTO2", v.Cx_MtoImpuesto2);
      C("PAGOORIGINAL", v.Cx_PagoOriginal);
      C("SUSTRAENDO", v.Cx_Sustraendo);
      S("REFERENCIA", v.Cx_ReferenciaRete, 30);
    });
    // Handed back to the entry so that later steps of the run can refer to the stored voucher. The
    // entry's Cx_Numero is not changed, even when a number was drawn above.
    v.Cx_CodigoUnico = table.FieldByName(F("CODIGOUNICO"))->AsInteger();
  }
}
