// The receivable step of a posting: the customer ledger rows of a sale, a
// return and a layaway, the cash receipt, the financing bills and notes.
#include <algorithm>
#include <stdexcept>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/advance_consumer.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/receivable_poster.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::Left;
using posting::Monto;
using posting::TIndexRestore;
using posting::TTableOpen;

namespace {

// A header without an issue date (zero or less) is dated with the system date, so the rows below
// carry a date either way.
TDateTime Emision(const RegEncOperacion& h) {
  return h.TotalF_Emision > 0 ? h.TotalF_Emision : posting::FechaSistemaDate();
}

}  // namespace

// ---- The ledger row.

int32_t AddTransaccion(TNUXTORTable& table, const std::string& prefix, const RegCuentasX& cx,
                       const RegEncOperacion& h, int32_t link, int32_t origin, const std::string& control) {
  // Column names are built from the prefix, so one body fills two ledgers: "FCC" plus "CODIGO"
  // gives FCC_CODIGO. Any prefix other than "FCC" takes the branches with a control number, a
  // reception date and a book date.
  auto field = [&](const char* suffix) -> nuxtor::TField& { return *table.FieldByName(prefix + "_" + suffix); };
  auto text = [&](const char* suffix, const std::string& value, std::size_t size) {
    field(suffix).SetAsString(Left(value, size));
  };
  auto amount = [&](const char* suffix, Currency value) { field(suffix).SetAsCurrency(value); };
  auto flag = [&](const char* suffix, bool value) { field(suffix).SetAsBoolean(value); };
  const bool receivable = prefix == "FCC";
  table.Insert();
  try {
    text("CODIGO", cx.Cx_Codigo, 30);
    if (receivable) {
      // Autorizado() gives 0 for an empty code, and then the column is left untouched instead of
      // storing "0".
      if (cx.Cx_Autorizado > 0) text("CODAUTORIZADO", std::to_string(cx.Cx_Autorizado), 10);
      text("DOCUMENTOAPARTADO", cx.Cx_DocumentoApartado, 30);
    }
    field("FECHAEMISION").SetAsDateTime(cx.Cx_FechaEmision);
    if (receivable) {
      // A receivable has no reception date of its own and repeats the issue date. The other ledger
      // stores one only when it is known, and its book date falls back to the issue date.
      field("FECHARECEPCION").SetAsDateTime(cx.Cx_FechaEmision);
    } else {
      text("CONTROL", control, 30);
      if (cx.Cx_FechaRecepcion > 0) field("FECHARECEPCION").SetAsDateTime(cx.Cx_FechaRecepcion);
      field("FECHALIBRO").SetAsDateTime(cx.Cx_FechaLibroCompra > 0 ? cx.Cx_FechaLibroCompra : cx.Cx_FechaEmision);
    }
    field("MONEDA").SetAsInteger(cx.Cx_MonedaOperacion);
    // The code of the row this one belongs to. A payment row gets MasterCode here; sales, bills
    // and notes pass 0 and stand alone.
    field("CODIGOUNICO2").SetAsInteger(link);
    text("NUMERO", cx.Cx_Numero, 30);
    text("NUMERO2", cx.Cx_Numero2, 30);
    field("TIPOTRANSACCION").SetAsInteger(cx.Cx_Tipo);
    text("TIPOOPERACION", std::to_string(cx.Cx_Operacion), 10);
    text("DOCUMENTOORIGEN", cx.Cx_DocumentoOrigen, 30);
    field("HORAEMISION").SetAsDateTime(TimeOf(Now()));
    // The first memo line names the factor only when it differs from one; a document 00012 at
    // factor one gives "Doc : 00012".
    std::string memo = cx.Cx_FactorCambio != kUno
                           ? "Factor:" + cx.Cx_FactorCambio.ToPlainString() + " Doc:" + cx.Cx_Numero
                           : "Doc : " + cx.Cx_Numero;
    // The cut comes before the line break is added, so the break survives however long the number
    // is.
    if (!receivable) memo = Left(memo, 36);
    memo += "\r\n";
    for (const auto& line : cx.Cx_Descripcion) {
      // Blank description lines are dropped, so they leave no gaps in the memo.
      if (line.str().empty()) continue;
      memo += line.str();
      memo += "\r\n";
    }
    field("DESCRIPCIONMOV").SetAsString(memo);
    if (cx.Cx_FechaVenc > 0) field("FECHAVENCIMIENTO").SetAsDateTime(cx.Cx_FechaVenc);
    amount("MONTODOCUMENTO", cx.Cx_Monto);
    amount("MONTOORIGINAL", cx.Cx_Monto);
    amount("SALDODOCUMENTO", cx.Cx_Saldo);
    amount("SALDOMONEDAEXT", cx.Cx_SaldoExt);
    if (receivable) {
      flag("AFECTAVENTASMES", cx.Cx_AfectaVen);
      flag("AFECTACOMISIONES", cx.Cx_AfectaCom);
      flag("AFECTALIBROVENTAS", cx.Cx_AfectaLib);
      flag("DEPOSITADO", cx.Cx_Depositado);
    } else {
      flag("AFECTACOMPRASMES", cx.Cx_AfectaCom);
      flag("AFECTALIBROCOMPRAS", cx.Cx_AfectaLib);
    }
    amount("COSTOOPERACION", cx.Cx_CostoOpe);
    flag("ESPAGO", cx.Cx_EsPago);
    if (!Settings().ActiveUser.empty()) field("USUARIO").SetAsInteger(posting::ActiveUserCode());
    // The flag follows from the amount and not from Cx_EsRetencion: a row counts as a withholding
    // exactly when Cx_MontoRetencion is above zero.
    flag("ESRETENCION", cx.Cx_MontoRetencion > Currency());
    amount("MONTORETENCION", cx.Cx_MontoRetencion);
    text("CODERETENCION", cx.Cx_CodeRetencion, 10);
    amount("BASERETENCION", cx.Cx_BaseRetencion);
    amount("BASEIMPONIBLE", cx.Cx_BaseImponible);
    amount("BASEIMPONIBLE2", cx.Cx_BaseImponible2);
    amount("MONTOMONEDAEXT", cx.Cx_MontoExt);
    amount("MONTOORIGINALEXT", cx.Cx_MontoExt);
    amount("FACTORCAMBIO", cx.Cx_FactorCambio);
    amount("MTOIMPUESTO1", cx.Cx_MtoImpuesto1);
    amount("IMPUESTO1", cx.Cx_Impuesto1);
    // The column is a currency field, so the yes/no mark is stored as 1 or 0.
    amount("IMPUESTO1PORCENT", cx.Cx_Impuesto1Porc ? kUno : Currency());
    amount("MTOIMPUESTO2", cx.Cx_MtoImpuesto2);
    amount("IMPUESTO2", cx.Cx_Impuesto2);
    amount("IMPUESTO2PORCENT", cx.Cx_Impuesto2Porc ? kUno : Currency());
    field("VIENEDE").SetAsInteger(origin);
    if (receivable) {
      text("NROVENDEDOR", h.Total_VendedorActivo.str(), 30);
      text("SERIE", h.Total_Serie, 20);
    }
    text("CTOCOSTO", h.Total_CentroCosto, 30);
    field("VTANAPAGO").SetAsInteger(h.Total_VtanaPago);
    field("FORMAPAGO").SetAsBytes(EncodeFormasdePago(cx.Cx_FormadePago));
    // ConvertMontosOperacion: the balance kept in another currency.
    if (!h.Total_MonedaSaldo.empty()) {
      // This block must stay after the general assignments, because it replaces the currency,
      // factor and foreign amounts they have just written.
      field("MONEDA").SetAsInteger(posting::StrToIntDefault(h.Total_MonedaSaldo, 0));
      const Currency factor = Currency::FromDouble(h.Total_FactorSaldo);
      amount("FACTORCAMBIO", factor);
      // Type 0 divides by the factor and type 1 multiplies: an amount of 100 at factor 4 becomes
      // 25 or 400. With any other type the foreign amounts set above stay as they are.
      if (h.Total_FactorTipo == 0) {
        amount("MONTOMONEDAEXT", Monto(DivCero(cx.Cx_Monto, factor)));
        amount("SALDOMONEDAEXT", Monto(DivCero(cx.Cx_Saldo, factor)));
      } else if (h.Total_FactorTipo == 1) {
        amount("MONTOMONEDAEXT", Monto(cx.Cx_Monto * factor));
        amount("SALDOMONEDAEXT", Monto(cx.Cx_Saldo * factor));
      }
      amount("MONTOORIGINALEXT", field("MONTOMONEDAEXT").AsCurrency());
    }
    table.Post();
  } catch (...) {
    // Cancel is called only while the insert is still pending. The error is then passed on, so the
    // caller never takes a code from a row that was not stored.
    if (table.State() == nuxtor::dsInsert) table.Cancel();
    throw;
  }
  // Read after Post, so it is the code of the stored row. Write() keeps it as MasterCode for the
  // rows that link to this one.
  return field("CODIGOUNICO").AsInteger();
}

Currency LowerAppliedDocument(TNUXTORTable& table, const std::string& prefix, const TNodoAplicar& node,
                              Currency factor) {
  // With FactorPago 1 the node's amount is in foreign currency and is converted first: 50 at
  // factor 4 lowers the local balance by 200. Otherwise the amount is already local and is used as
  // it stands.
  const Currency amount = node.FactorPago == 1 ? node.Monto * factor : node.Monto;
  // The restorer is created before the index changes, so it still sees the order the caller was
  // using.
  TIndexRestore restore(table);
  table.SetIndexName(prefix + "_KEYAUTOINC");
  table.Refresh();
  // If no row has this code nothing is written, yet the amount is returned all the same and the
  // caller adds it to its applied total.
  if (!table.FindKey({Variant(node.NAuto)})) return amount;
  posting::WriteRow(table, true, [&] {
    nuxtor::TField& saldo = *table.FieldByName(prefix + "_SALDODOCUMENTO");
    // The balance stops at zero: applying 120 to a balance of 100 leaves 0, not -20.
    saldo.SetAsCurrency(std::max(Currency(), saldo.AsCurrency() - amount));
    // Only documents with a foreign amount have a foreign balance to lower. It drops by the node's
    // own amount, or by the local one divided back: 200 at factor 4 takes off 50.
    if (table.FieldByName(prefix + "_MONTOMONEDAEXT")->AsCurrency() > Currency()) {
      nuxtor::TField& ext = *table.FieldByName(prefix + "_SALDOMONEDAEXT");
      const Currency less = node.FactorPago == 1 ? node.Monto : DivCero(amount, factor);
      ext.SetAsCurrency(std::max(Currency(), ext.AsCurrency() - less));
    }
  });
  return amount;
}

void DocumentAmounts(RegCuentasX& cx, const RegEncOperacion& h, Currency factor) {
  // Bases and taxes are brought to local currency with the factor, while the foreign columns take
  // the header's totals unconverted. At factor one the foreign columns are not touched, so cx must
  // have been cleared beforehand.
  cx.Cx_BaseImponible = Monto(h.Total_BaseImponible) * factor;
  cx.Cx_BaseImponible2 = Monto(h.Total_BaseImponibleImp2) * factor;
  if (factor != kUno) {
    cx.Cx_MontoExt = h.Total_Neto;
    cx.Cx_SaldoExt = h.Total_SaldoOperacion;
  }
  cx.Cx_FactorCambio = factor;
  cx.Cx_MtoImpuesto1 = Monto(h.Total_Imp1Moneda) * factor;
  cx.Cx_Impuesto1 = h.Total_Imp1Porcent;
  cx.Cx_Impuesto1Porc = true;
  cx.Cx_MtoImpuesto2 = Monto(h.Total_Imp2Moneda) * factor;
  cx.Cx_Impuesto2 = h.Total_Imp2Porcent;
  cx.Cx_Impuesto2Porc = true;
}

// The amount is a parameter because the callers differ: a sale passes the header's net total
// unconverted, a credit note passes the amount of its own row.
RegUltimasOperaciones LastOperation(const RegCuentasX& cx, Currency amount) {
  RegUltimasOperaciones last;
  last.Documento = cx.Cx_Numero;
  last.Fecha = cx.Cx_FechaEmision;
  last.Monto = amount;
  last.FactorC = cx.Cx_FactorCambio;
  return last;
}

// An advance line without a currency code counts in both totals: 10 at factor 4 adds 40 to local
// and 10 to foreign. A line with a code counts in one only, as typed: local if the code is the
// local currency, foreign if not.
void AddAdvanceUsed(const RegFormadePago& pago, Currency line_factor, Currency& local, Currency& foreign) {
  const std::string code = pago.CodeMoneda.str();
  if (code.empty()) {
    local += Monto(pago.MontoPago) * line_factor;
    foreign += Monto(pago.MontoPago);
  } else if (code == Settings().CodigoMonedaLocal) {
    local += Monto(pago.MontoPago);
  } else {
    foreign += Monto(pago.MontoPago);
  }
}

// ---- Routines of the run.

TReceivablePoster& PostingRun::ReceivablePoster() {
  // Built on first use and then kept by the run, so the open tables and the totals of the step
  // outlive a single call.
  if (!receivable_poster_) receivable_poster_ = std::make_unique<TReceivablePoster>(*this, modules_);
  return *receivable_poster_;
}

bool PostingRun::CuentasXCobrarActivas() const {
  // GoUpdateCuentasXCobrar tests the last two conditions again but not ActivarPreliminar, so a
  // preliminary posting is held back only by callers that ask here first.
  return ActivarPreliminar == 0 && UpdateCtasXCobrar && !OmitirCuentaPendiente;
}

void PostingRun::GoUpdateCuentasXCobrar() { ReceivablePoster().GoUpdateCuentasXCobrar(); }

bool PostingRun::DevolucionesConNotaCredito() const {
  if (TipoOperacion != _DevVentas || Pagos == nullptr || !Pagos->Notas()) return false;
  const auto& list = Pagos->Notas()->ListaTransacciones;
  // The same test by which ProcesaLasNotasDeCreditoDisponibles picks its nodes: marked and above
  // zero. True therefore means that at least one note will be applied.
  return std::any_of(list.begin(), list.end(),
                     [](const TNodoAplicar& node) { return node.Marcado && node.Monto > Currency(); });
}

Currency PostingRun::GetMontoRetencionIVA() const {
  const ClassicPaymentModel* classic = Pagos != nullptr ? Pagos->Classic() : nullptr;
  if (classic == nullptr) return Currency();
  const RegEncOperacion& h = EncabezadoOperacion;
  // A factor of zero is treated like one, as a local document. Lines are converted only when they
  // were entered in the document's currency and the old payment form is in use: a withholding of
  // 10 at factor 4 then counts as 40, otherwise as 10.
  const bool foreign = Settings().ManageMonedas && h.Total_FactorCambio != kUno &&
                       h.Total_FactorCambio != Currency() && !UsingNewFPago && classic->GroupMoneda == 1;
  const Currency factor = foreign ? h.Total_FactorCambio : kUno;
  Currency total;
  // Both tests are needed: the line must be of type 4 and also be marked as a VAT withholding.
  for (const RegFormadePago& pago : h.Total_RegistroCancelado)
    if (GetRealTipoPago(pago, 4) && pago.RetencionIVA) total += Monto(pago.MontoPago) * factor;
  return total;
}

Currency PostingRun::GetMontoFinanciamiento(int part) const {
  const FinancingPlan* plan = Pagos != nullptr ? Pagos->Financiamiento() : nullptr;
  if (plan == nullptr) return Currency();
  // The extra interest counts only while its row is shown, so a value left in a hidden field does
  // not reach the notes.
  const Currency extra = plan->RowExtraOrdinaria.Visible ? plan->EditIntExtras : Currency();
  // The interest, handling and VAT as the financing window shows them: the
  // bills were made from those cents, so the notes take the same.
  const Currency interes = plan->Rounded(plan->TotalInteres), iva = plan->Rounded(plan->TotalIVA);
  // Part 1 is the sum of parts 2 and 3. With interest 10, extra 2 and VAT 1.20, part 2 gives 12,
  // part 3 gives 1.20 and part 1 gives 13.20. Return() relies on this, using part 1 as a note's
  // amount and the other two as its base and tax.
  switch (part) {
    case 0:  // the collection charge of every bill, as its label shows it
      return plan->Rounded(plan->TotalManejo) + plan->LabelAmount(plan->LabelExtra) + plan->EditSaldo;
    case 1:
      return iva + interes + extra;
    case 2:
      return interes + extra;
    case 3:
      return iva;
    default:
      return Currency();
  }
}

// ---- The poster.

TReceivablePoster::TReceivablePoster(PostingRun& run, TKelvoDataModules& modules) : run_(run), modules_(modules) {}

TReceivablePoster::~TReceivablePoster() { Close(); }

std::string TReceivablePoster::DetalleClientesFile() {
  const TKelvoSettings& s = Settings();
  // Open() passes the same name and folder separately to Openfiles; keep the two in step, or the
  // existence check will look at a different file.
  return s.DATABASEPATH + s.DATAPATH + "SClientesDetalle" + s.EXTDATOS;
}

// Opens only what the kind of operation needs. The optional tables may stay closed, so later code
// has to ask Active() before using them.
void TReceivablePoster::Open() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TClientesFiles& clientes = modules_.ClientesFiles;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const int32_t kind = run_.TipoOperacion;
  if (!cuentas_.Active())
    sistema.Openfiles(cuentas_, HistoryFile("Scuentasxcobrar"), HistoryFolder(), &sistema.qzDataBaseI, true);
  if (!retenciones_.Active())
    sistema.Openfiles(retenciones_, HistoryFile("SRetencioncliente"), HistoryFolder(), &sistema.qzDataBaseI, true);
  // The shared module tables are held through TTableOpen objects, which stay in opened_ until
  // Close() clears it. The poster's own three tables are opened and closed directly.
  opened_.push_back(std::make_unique<TTableOpen>(sistema, sistema.FX_FIXED, "SFixed" + s.PREFIJOINV));
  opened_.push_back(std::make_unique<TTableOpen>(sistema, clientes.FTJ_TARJETA, "Starjetas"));
  if (kind == _Ventas) {
    opened_.push_back(std::make_unique<TTableOpen>(sistema, clientes.FCF_CARGOSFIJO, "Scargosfijos"));
    if (h.Total_ActivarHistorico && h.StatusOp == StatusProcesada)
      opened_.push_back(std::make_unique<TTableOpen>(sistema, clientes.FHC_HISTORICO, "SHistoricoCliente"));
  }
  if ((kind == _Ventas || kind == _VentasLote) && h.Total_RecordContado &&
      FileExists(DetalleClientesFile()) && !detalle_.Active())
    sistema.Openfiles(detalle_, "SClientesDetalle" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI,
                      true);
  // A voucher numbered from its withholding type's own counter.
  if (const WithholdingVoucherSet* vouchers = run_.Pagos != nullptr ? run_.Pagos->Retenciones() : nullptr) {
    // One such voucher among the payments is enough to need the table.
    const bool numbered = std::any_of(vouchers->SourceArray.begin(), vouchers->SourceArray.end(),
                                      [](const RegistroRetencion& r) { return r.RLoadFromFileCXC; });
    if (numbered)
      opened_.push_back(
          std::make_unique<TTableOpen>(sistema, modules_.ProveedoresFiles.FP_RETENCIONESTIPO, "STipoRetencion"));
  }
}

std::vector<TNUXTORTable*> TReceivablePoster::TablesToWrite() {
  // The first three are opened by every Open(), so they are listed without a test. The rest depend
  // on the document and are listed only when they are active.
  std::vector<TNUXTORTable*> tables{&cuentas_, &retenciones_, &modules_.SistemaFiles.FX_FIXED};
  for (TNUXTORTable* table : {&modules_.ClientesFiles.FCF_CARGOSFIJO, &modules_.ClientesFiles.FHC_HISTORICO,
                              &detalle_, &modules_.ProveedoresFiles.FP_RETENCIONESTIPO})
    if (table->Active()) tables.push_back(table);
  return tables;
}

void TReceivablePoster::Close() {
  // The shared tables are let go first, then the poster's own. Each close has its own try block,
  // so one failure does not keep the next table open, and no error from these closes leaves the
  // destructor.
  opened_.clear();
  for (TNUXTORTable* table : {&cuentas_, &retenciones_, &detalle_}) {
    try {
      table->Close();
    } catch (...) {
    }
  }
}

ClassicPaymentModel* TReceivablePoster::Classic() const {
  // Null when the run has no payment session, so callers must test the result before using it.
  return run_.Pagos != nullptr ? run_.Pagos->Classic() : nullptr;
}

const FinancingPlan* TReceivablePoster::Plan() const {
  return run_.Pagos != nullptr ? run_.Pagos->Financiamiento() : nullptr;
}

Currency TReceivablePoster::Factor() const {
  const Currency factor = run_.EncabezadoOperacion.Total_FactorCambio;
  return factor == Currency() ? kUno : factor;  // a document without a factor is in local currency
}

Currency TReceivablePoster::LineFactor(int32_t& currency) const {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // Two results come back: the factor for the payment lines, and through the reference the
  // currency they are in. The currency is filled even when the factor is one.
  currency = h.Total_MonedaPago;
  const ClassicPaymentModel* classic = Classic();
  // Lines entered in the document's currency need converting: with MonedaOp 2 and factor 4 the
  // caller gets currency 2 and factor 4. If any condition fails, the amounts are taken as being in
  // Total_MonedaPago at factor one.
  if (Settings().ManageMonedas && Factor() != kUno && classic != nullptr && classic->GroupMoneda == 1) {
    currency = h.MonedaOp;
    return Factor();
  }
  return kUno;
}

void TReceivablePoster::Write(bool master, int32_t link, int32_t origin) {
  // Writes whatever cx_ holds at this moment, so the caller must have filled it completely.
  const int32_t code = AddTransaccion(cuentas_, "FCC", cx_, run_.EncabezadoOperacion, link, origin);
  // A later master row replaces the code. Credit notes and consumed advances are also written as
  // masters, so rows meant for the sale must be written before them.
  if (master) MasterCode = code;
}

int32_t TReceivablePoster::Autorizado() const {
  const std::string& code = run_.EncabezadoOperacion.Total_Autorizado;
  // An empty or non-numeric code gives 0, which AddTransaccion takes as no authorization.
  return code.empty() ? 0 : posting::StrToIntDefault(code, 0);
}

std::string TReceivablePoster::NextNumber(const std::string& counter) {
  std::string number;
  run_.IncrementaNumeroOperacion(false, counter, number, true);
  return number;
}

// ---- The step.

void TReceivablePoster::GoUpdateCuentasXCobrar() {
  if (run_.OmitirCuentaPendiente || !run_.UpdateCtasXCobrar) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // The poster is reused within a run and the payment loop adds to these totals, so without this
  // reset a second document would start from the amounts of the first.
  PaidNet = CashPart = CreditPart = Freight = Payments = Withheld = CardPayments = Currency();
  AdvancesLocal = AdvancesForeign = LayawaysUsed = DocBalance = DocBalanceExt = Currency();
  NumberOfPayments = 0;
  MasterCode = 0;
  WriteFlag = true;
  // What was paid towards the goods themselves, without freight and taxes. With gross 100, tax 16,
  // net 116 and balance 16, the result is 84.
  PaidNet = h.Total_Neto - h.Total_SaldoOperacion - h.Total_FleteMoneda - h.Total_Imp1Moneda - h.Total_Imp2Moneda;
  // An unpaid document goes below zero here (116 - 116 - 16 = -16), and its cash part then stays
  // at zero.
  if (PaidNet > Currency()) {
    CashPart = PaidNet;
    NumberOfPayments = 1;
  }
  // The rest of the gross after discounts: 100 - 84 = 16 in the example above, or the full 100
  // when nothing was paid.
  CreditPart = h.Total_Bruto - CashPart - h.Total_Dcto1Moneda - h.Total_Dcto2Moneda;
  Clear();
  switch (run_.TipoOperacion) {
    case _Ventas:
    case _VentasLote:
      Invoice();
      break;
    case _DevVentas:
      Return();
      break;
    case _Apartados:
      Layaway();
      break;
    default:
      break;
  }
}

void TReceivablePoster::Invoice() {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const ClassicPaymentModel* classic = Classic();
  // A sale settled entirely in cash leaves no sale or payment row in the ledger unless
  // Total_RecordContado asks for it. The routines below still run with WriteFlag off, because
  // later steps need the totals they compute.
  if (!h.Total_RecordContado && TodoEsCash()) WriteFlag = false;
  // Has to come first: it sets DocBalance for the statistics and, when written, the MasterCode to
  // which the payment row is linked.
  IncluirVentaGeneral(1, 2, true, WriteFlag);
  Freight = h.Total_FleteMoneda * Factor();
  if (classic != nullptr && CompareNumber(h.Total_SaldoOperacion, h.Total_Neto, 1)) {
    // An invoice with a batch number gets its payment as kind 9 and no withholding voucher here;
    // any other gets kind 4, followed by the voucher.
    if (!h.Total_NumeroFactLote.empty()) {
      IncluirPagoGeneral(9, 2, false, true, false, WriteFlag);
    } else {
      IncluirPagoGeneral(4, 2, false, true, false, WriteFlag);
      run_.IncluirRetencionIva(retenciones_, 'C', "", 2);
    }
  }
  // Runs after the payment row, since CardPayments is only summed there.
  Estadisticas(true);
  const bool handed_over = classic != nullptr && classic->GroupMonedaTag == 2147483647;
  // A local advance is always worked off; advances in foreign currency alone are worked off only
  // when the payment model carries this tag.
  if (AdvancesLocal > Currency() || (handed_over && AdvancesForeign > Currency())) UpdateMontoPagosAdelantados();
  // Called even when the amount is zero, unlike the advances above.
  UpdateMontoApartados(GetMontoAdelantos());
  IncluirGirosXFinanciamiento();
  if (h.Total_RecordContado && detalle_.Active()) UpdateRegistroDetalleClientes();
}

// The customer's statistics and last operation, then the zone's and the
// cards' (steps 5 to 7 of an invoice, 4 of a return).
void TReceivablePoster::Estadisticas(bool invoice) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency discounts = h.Total_Dcto1Moneda + h.Total_Dcto2Moneda;
  // The customer's figures are updated on each call, while the zone and the cards also depend on
  // ModifyEstadistics. The invoice flag tells the callee whether this is a sale or a return.
  UpdateSaldoEstadisticasClientes(h.Responsable, invoice, discounts, Factor(), DocBalanceExt, DocBalance);
  if (!h.Total_ZonaActiva.str().empty() && run_.ModifyEstadistics) UpdateEstadisticasZonas(discounts, Factor());
  if (CardPayments > Currency() && run_.ModifyEstadistics) UpdateEstadisticasDeTarjetas();
}

void TReceivablePoster::Return() {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  WriteFlag = false;
  // Nothing is written: a return reaches the ledger through its credit notes. The call is still
  // needed for DocBalance, DocBalanceExt and the last operation.
  IncluirVentaGeneral(1, 2, true, false);
  Freight = h.Total_FleteMoneda * Factor();
  if (Classic() != nullptr && CompareNumber(h.Total_SaldoOperacion, h.Total_Neto, 1)) {
    // Run only for its totals, such as the card payments used by the statistics. With receipt and
    // write off, it draws no receipt number.
    IncluirPagoGeneral(4, 2, false, false, false, false);
    run_.IncluirRetencionIva(retenciones_, 'C', "", 2);
  }
  Estadisticas(false);
  // Selected notes are applied first, so that the open note below covers only what is left: a
  // balance of 100 with 30 applied gives an open note of 70.
  const Currency applied =
      run_.Pagos != nullptr && run_.Pagos->Notas() ? ProcesaLasNotasDeCreditoDisponibles() : Currency();
  if (run_.ExisteFinanciamiento()) {
    Currency vat_factor = kUno;
    const Currency note = run_.GetMontoFinanciamiento(0) - applied;
    // GenerarNotaDeCredito converts the amount itself under this same condition, but stores tax
    // and base exactly as given. They are therefore converted here, or the note would mix two
    // currencies.
    if (Factor() != kUno && h.MonedaOp == h.Total_MonedaPago) vat_factor = Factor();
    // A financed return gets two notes: one for the plan's main amount less what was applied, and
    // one for interest and VAT with its own tax base.
    GenerarNotaDeCredito(1, 1, 7, Currency(), Currency(), 2, false, note);
    GenerarNotaDeCredito(1, 1, 7, run_.GetMontoFinanciamiento(3) * vat_factor,
                         run_.GetMontoFinanciamiento(2) * vat_factor, 1, true, run_.GetMontoFinanciamiento(1));
  } else {
    // Review is 0 because DocBalance is already in local currency; with 1 it could be multiplied
    // by the factor a second time.
    GenerarNotaDeCredito(0, 1, 7, Currency(), Currency(), 2, false, DocBalance - applied);
  }
}

void TReceivablePoster::Layaway() {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // A layaway is written whatever the form of payment, and with book off it stays out of the sales
  // book and the commissions.
  IncluirVentaGeneral(10, 6, false, true);
  if (Classic() != nullptr && CompareNumber(h.Total_SaldoOperacion, h.Total_Neto, 1))
    IncluirPagoGeneral(11, 6, false, true, true, true);
  if (CardPayments > Currency() && run_.UseEstadisticas) UpdateEstadisticasDeTarjetas();
}

// ---- Rows.

void TReceivablePoster::IncluirVentaGeneral(int32_t kind, int32_t origin, bool book, bool write) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency factor = Factor();
  // cx_ is shared by all the routines that build rows; without clearing it, a field not set here
  // would keep the value of the previous row.
  Clear();
  cx_.Cx_Codigo = h.Responsable;
  cx_.Cx_DocumentoApartado = h.NumeroDocumento.str();
  cx_.Cx_Autorizado = Autorizado();
  cx_.Cx_FechaEmision = Emision(h);
  cx_.Cx_FechaVenc = h.TotalF_Vencimiento;
  cx_.Cx_MonedaOperacion = h.MonedaOp;
  cx_.Cx_Numero = h.NumeroDocumento.str();
  // The sale row carries the header's code here, while payment rows, bills and debit notes carry
  // the document number.
  cx_.Cx_Numero2 = std::to_string(h.AutoCode);
  cx_.Cx_CodeRetencion = h.Total_Serie;
  cx_.Cx_DocumentoOrigen = Left(h.Total_OrdenCompra.str(), 30);
  cx_.Cx_Tipo = kind;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion = h.Total_DetalleComentario;
  cx_.Cx_Monto = Monto(h.Total_Neto) * factor;
  // The open balance never goes below zero: net 100 at factor 4 is 400, so payments of 250 leave
  // 150 and payments of 450 leave 0.
  cx_.Cx_Saldo = std::max(Currency(), cx_.Cx_Monto - GetTotalCancelado(cx_.Cx_Monto));
  // Kept apart because the next row clears cx_, while the statistics and the credit notes still
  // need this balance.
  DocBalance = cx_.Cx_Saldo;
  cx_.Cx_AfectaVen = true;
  cx_.Cx_AfectaCom = book;
  cx_.Cx_AfectaLib = book;
  cx_.Cx_CostoOpe = run_.StockPoster().GetTipoCosto(0, -1) * factor;
  DocumentAmounts(cx_, h, factor);
  // Taken from the header, not worked back from DocBalance, so no division enters into it.
  if (factor != kUno) DocBalanceExt = h.Total_SaldoOperacion;
  cx_.Cx_MontoRetencion = run_.GetMontoRetencionIVA();
  // Set even when the row itself is not written.
  run_.RegUpdateUltOperac = LastOperation(cx_, h.Total_Neto);
  if (write) Write(true, 0, origin);
}

Currency TReceivablePoster::GetTotalCancelado(Currency amount) const {
  if (Classic() == nullptr) return Currency();
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  int32_t currency = 0;
  const Currency factor = LineFactor(currency);
  Currency total;
  for (const RegFormadePago& pago : h.Total_RegistroCancelado)
    total += run_.UsingNewFPago ? pago.MontoPago : Monto(pago.MontoPago) * factor;
  // Change given means that more was handed over than owed, so the document counts as paid in
  // full: 120 received for 100 returns 100, and the balance becomes zero.
  return h.Total_Vuelto > Currency() ? amount : total;
}

void TReceivablePoster::IncluirPagoGeneral(int32_t kind, int32_t origin, bool commission, bool receipt, bool deposit,
                                           bool write) {
  RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency factor = Factor();
  Clear();
  // Also fills the row's currency, so it must come after Clear(), which would wipe it.
  const Currency line_factor = LineFactor(cx_.Cx_MonedaOperacion);
  cx_.Cx_Codigo = h.Responsable;
  cx_.Cx_DocumentoApartado = h.NumeroDocumento.str();
  cx_.Cx_Autorizado = Autorizado();
  cx_.Cx_FechaEmision = Emision(h);
  cx_.Cx_FechaVenc = Emision(h);
  // A receipt number is drawn only for a row that is really written and has a payment that counts
  // as collected, so the counter does not move for other documents.
  if (receipt && write) {
    if (TieneMontoCancelado()) {
      cx_.Cx_Numero = NextNumber("NO_RECIBOCAJA");
      run_.NoReciboCajaUpdate = cx_.Cx_Numero;
      if (!cx_.Cx_Numero.empty()) {
        TNUXTORTable& header = *run_.FMainTrans;
        TIndexRestore restore(header);
        header.SetIndexName("");
        if (header.FindKey({Variant(h.AutoCode)})) {
          header.Edit();
          try {
            // The header keeps the first 10 characters, while the ledger row may hold up to 30.
            header.FieldByName("FTI_NORECIBOCAJA")->SetAsString(Left(cx_.Cx_Numero, 10));
            header.Post();
          } catch (...) {
            if (header.State() == nuxtor::dsEdit) header.Cancel();
            throw;
          }
        }
      }
    } else {
      cx_.Cx_Numero.clear();
      // Emptied so that the number of an earlier receipt is not carried over to this document.
      run_.NoReciboCajaUpdate.clear();
    }
  }
  cx_.Cx_CodeRetencion = h.Total_Serie;
  cx_.Cx_Numero2 = h.NumeroDocumento.str();
  cx_.Cx_CodigoUnico2 = MasterCode;
  cx_.Cx_DocumentoOrigen = Left(h.Total_OrdenCompra.str(), 30);
  cx_.Cx_Tipo = kind;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion = h.Total_DetalleComentario;
  cx_.Cx_EsPago = true;
  cx_.Cx_Depositado = false;
  if (factor != kUno) {
    cx_.Cx_MontoExt = Monto(h.Total_Neto - h.Total_SaldoOperacion);
    // Only a deposit stays open; an ordinary payment row keeps a zero foreign balance.
    if (deposit) cx_.Cx_SaldoExt = cx_.Cx_MontoExt;
  }
  cx_.Cx_FactorCambio = factor;
  for (std::size_t i = 0; i < h.Total_RegistroCancelado.size(); ++i) {
    const RegFormadePago& pago = h.Total_RegistroCancelado[i];
    // The two lists run in parallel by index, so each payment line needs a slot at the same
    // position in Cx_FormadePago.
    RegFormadePago& row = cx_.Cx_FormadePago[i];
    const Currency value = run_.UsingNewFPago ? pago.MontoPago : Monto(pago.MontoPago) * line_factor;
    row.OrigenPago = pago.OrigenPago;
    // Only lines with OrigenPago 0 have their type converted to the ledger's own.
    row.TipoPago = pago.OrigenPago != 0 ? pago.TipoPago : ConvertPagoCxC(pago.TipoPago);
    if (PostingRun::GetRealTipoPago(pago, 4)) {
      Withheld += value;
      // Has to follow the assignment above, since a withholding is stored as type 5 whatever the
      // conversion gave.
      row.TipoPago = 5;
    }
    if (pago.OrigenPago == 0) {
      // The totals are sorted by the type in the document, not by the converted one in row. Card
      // payments are added unconverted, layaways in local currency.
      if (pago.TipoPago == 3) CardPayments += pago.MontoPago;
      if (pago.TipoPago == 6) AddAdvanceUsed(pago, line_factor, AdvancesLocal, AdvancesForeign);
      if (pago.TipoPago == 7) LayawaysUsed += value;
    }
    row.BancoTarjeta = pago.BancoTarjeta;
    row.Detalle = pago.Detalle;
    row.MontoPago = value;
    Payments += value;
  }
  // When change was given, the lines add up to more than the sale; the total is cut back to the
  // net amount, though each line keeps what was handed over.
  if (h.Total_Vuelto > Currency()) Payments = h.Total_Neto * factor;
  // Interest and VAT of a financing are counted as collected in this row. The debit note for the
  // same charge is written with a zero balance.
  cx_.Cx_Monto = GetBaseNDxIVA(line_factor) + Payments;
  if (deposit) cx_.Cx_Saldo = cx_.Cx_Monto;
  cx_.Cx_EsRetencion = Withheld > Currency();
  if (cx_.Cx_Monto > Currency()) NumberOfPayments = 1;
  if (cx_.Cx_EsRetencion) {
    cx_.Cx_MontoRetencion = Withheld;
    // The base leaves out both taxes: net 116 with tax 16 gives 100, times the factor.
    cx_.Cx_BaseRetencion = Monto((h.Total_Neto - h.Total_Imp1Moneda - h.Total_Imp2Moneda) * factor);
  }
  cx_.Cx_AfectaCom = commission;
  // MasterCode is zero when the sale row was not written, and the payment then has no link.
  if (write) Write(false, MasterCode, origin);
}

bool TReceivablePoster::TieneMontoCancelado() const {
  for (const RegFormadePago& pago : run_.EncabezadoOperacion.Total_RegistroCancelado) {
    if (pago.MontoPago <= Currency()) continue;
    // Layaways, advances and withholdings bring in no new money, so on their own they do not
    // justify a cash receipt.
    if (PostingRun::GetRealTipoPago(pago, 7) || PostingRun::GetRealTipoPago(pago, 6) ||
        PostingRun::GetRealTipoPago(pago, 4))
      continue;
    return true;
  }
  return false;
}

bool TReceivablePoster::TodoEsCash() const {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // A very small remaining balance still counts as fully paid.
  if (h.Total_SaldoOperacion > Currency::FromScaled(10)) return false;
  for (const RegFormadePago& pago : h.Total_RegistroCancelado)
    if (pago.MontoPago > Currency() && (pago.TipoPago == 4 || pago.TipoPago == 6 || pago.TipoPago == 7)) return false;
  return true;
}

Currency TReceivablePoster::GetMontoAdelantos() const {
  if (Classic() == nullptr) return Currency();
  Currency total;
  for (const RegFormadePago& pago : run_.EncabezadoOperacion.Total_RegistroCancelado)
    if (PostingRun::GetRealTipoPago(pago, 7)) total += pago.MontoPago;
  return total;
}

Currency TReceivablePoster::GetBaseNDxIVA(Currency factor) const {
  const FinancingPlan* plan = Plan();
  // Zero without a financing, so callers can add the result without testing. A return is left out
  // because its interest and VAT go into a credit note.
  if (!run_.ExisteFinanciamiento() || plan == nullptr || run_.TipoOperacion == _DevVentas) return Currency();
  if (factor == Currency()) factor = kUno;
  const Currency extra = plan->RowExtraOrdinaria.Visible ? plan->EditIntExtras : Currency();
  // Equals the amount of the debit note in GrabarNDXIVA: interest 10, extra 2 and VAT 1.20 at
  // factor 4 make 52.80. Change both together.
  return (extra + plan->Rounded(plan->TotalIVA) + plan->Rounded(plan->TotalInteres)) * factor;
}

// ---- Financing.

void TReceivablePoster::IncluirGirosXFinanciamiento() {
  const FinancingPlan* plan = Plan();
  if (!run_.ExisteFinanciamiento() || plan == nullptr) return;
  // Ordinary and extraordinary bills differ only in their list and in the caption stored in the
  // description.
  GrabarLetras(plan->ListaGiros, "Cuota Ordinaria");
  GrabarLetras(plan->ListaEspeciales, "Cuota Extraordinaria");
  const Currency extra = plan->RowExtraOrdinaria.Visible ? plan->EditIntExtras : Currency();
  // The debit note carries the interest and its VAT to the cent, as shown.
  GrabarNDXIVA(plan->Rounded(plan->TotalInteres) + extra, plan->Rounded(plan->TotalIVA));
}

void TReceivablePoster::GrabarLetras(const std::vector<TDataExtra>& bills, const std::string& caption) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  for (const TDataExtra& bill : bills) {
    Clear();
    // Asked for each bill because Clear() has just wiped the currency it fills.
    const Currency line_factor = LineFactor(cx_.Cx_MonedaOperacion);
    cx_.Cx_Codigo = h.Responsable;
    cx_.Cx_FechaEmision = Emision(h);
    cx_.Cx_Numero = bill.Documento;
    cx_.Cx_Numero2 = h.NumeroDocumento.str();
    cx_.Cx_FechaVenc = bill.Vencimiento;
    cx_.Cx_Tipo = 3;
    cx_.Cx_Operacion = h.Clasificacion;
    cx_.Cx_Autorizado = Autorizado();
    cx_.Cx_FactorCambio = Factor();
    cx_.Cx_Monto = bill.MontoCuota * line_factor;
    // Each bill starts fully open and is written without a link, as a document of its own with its
    // own due date.
    cx_.Cx_Saldo = cx_.Cx_Monto;
    cx_.Cx_Descripcion[0] = bill.Detalle + " ";
    cx_.Cx_Descripcion[1] = "Documento de Origen : " + h.NumeroDocumento.str() + " ";
    cx_.Cx_Descripcion[2] = caption;
    cx_.Cx_NVendedor = h.Total_VendedorActivo.str();
    if (Factor() != kUno) {
      // If the bill is in the document's currency, both amounts are kept: 25 at a line factor of 4
      // is stored as 100 local and 25 foreign. Otherwise the bill is already in the payment
      // currency and its factor goes back to one.
      if (h.MonedaOp == h.Total_MonedaPago) {
        cx_.Cx_MontoExt = Monto(bill.MontoCuota);
        cx_.Cx_SaldoExt = cx_.Cx_MontoExt;
      } else {
        cx_.Cx_FactorCambio = kUno;
      }
    }
    Write(false, 0, 2);
  }
}

void TReceivablePoster::GrabarNDXIVA(Currency base, Currency vat) {
  // Tested before NextNumber, so a plan without VAT writes no debit note and uses up no number.
  if (vat <= Currency()) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  Clear();
  const Currency line_factor = LineFactor(cx_.Cx_MonedaOperacion);
  cx_.Cx_Codigo = h.Responsable;
  cx_.Cx_FechaEmision = Emision(h);
  cx_.Cx_FechaVenc = Emision(h);
  cx_.Cx_Numero = NextNumber("NO_NOTASDEBITO");
  cx_.Cx_Numero2 = h.NumeroDocumento.str();
  cx_.Cx_Tipo = 2;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Autorizado = Autorizado();
  cx_.Cx_FactorCambio = Factor();
  cx_.Cx_AfectaLib = true;
  cx_.Cx_Monto = (vat + base) * line_factor;
  cx_.Cx_BaseImponible = base * line_factor;
  cx_.Cx_Impuesto1 = Settings().MtoIva1;
  cx_.Cx_MtoImpuesto1 = vat * line_factor;
  // The note is born settled, since its amount was already included in the payment row through
  // GetBaseNDxIVA.
  cx_.Cx_Saldo = Currency();
  cx_.Cx_Descripcion[0] = "Nota Débito x concepto de " + Settings().TituloImpuesto1 + " sobre financiamiento";
  cx_.Cx_Descripcion[1] = "Documento de Origen : " + h.NumeroDocumento.str() + " ";
  cx_.Cx_NVendedor = h.Total_VendedorActivo.str();
  if (Factor() != kUno) {
    if (h.MonedaOp == h.Total_MonedaPago) {
      cx_.Cx_MontoExt = Monto(vat);
    } else {
      cx_.Cx_FactorCambio = kUno;
    }
  }
  Write(false, 0, 1);
}

// ---- Credit notes of a return.

void TReceivablePoster::GenerarNotaDeCredito(int review, int open, int32_t kind, Currency vat, Currency base,
                                             int32_t origin, bool book, Currency amount) {
  // Leaves before a number is drawn, so an empty or unwanted note does not advance the counter.
  // This also covers a return whose applied notes already use up the balance.
  if (amount <= Currency() || !run_.ElaborarNotaCredito) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  int32_t currency = h.MonedaOp;
  Currency note_factor = Factor();
  // Review 1 means the amount still has to be matched to a currency. In the document's currency 50
  // at factor 4 becomes 200; in a different payment currency it stays 50 and the note takes that
  // currency at factor one. With review 0 the amount is used as given.
  if (review == 1) {
    if (h.MonedaOp == h.Total_MonedaPago) {
      amount = amount * Factor();
    } else {
      currency = h.Total_MonedaPago;
      note_factor = kUno;
    }
  }
  Clear();
  cx_.Cx_Codigo = h.Responsable;
  cx_.Cx_MonedaOperacion = currency;
  cx_.Cx_Autorizado = Autorizado();
  cx_.Cx_FechaEmision = Emision(h);
  cx_.Cx_FechaVenc = h.TotalF_Vencimiento;
  std::string number;
  // True asks for a number from the credit note counter; otherwise the note keeps the number this
  // call left in the variable.
  if (run_.ActivadoCorrelativoDeDevolucion(number, 30, h.NumeroDocumento.str())) number = NextNumber("NO_NOTASCREDITO");
  cx_.Cx_Numero = number;
  cx_.Cx_DocumentoOrigen = h.NumeroDocumento.str();
  cx_.Cx_Tipo = kind;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion[0] = "Nota de crédito x " + MenuCaption("Menu_Devoluciones");  // ends in a blank
  cx_.Cx_Descripcion[1] = "Documento origen  " + h.NumeroDocumento.str();
  if (!h.Total_OrdenCompra.str().empty())
    cx_.Cx_Descripcion[2] = "Aplicado sobre el documento : " + h.Total_OrdenCompra.str();
  cx_.Cx_Monto = amount;
  // An open note leaves the customer a credit to use. A closed one only records an amount that was
  // already taken off a document.
  cx_.Cx_Saldo = open == 1 ? amount : Currency();
  cx_.Cx_AfectaCom = false;
  cx_.Cx_AfectaLib = book;
  cx_.Cx_CostoOpe = Currency();
  cx_.Cx_FactorCambio = note_factor;
  // A base above zero marks the financing note, which brings its own tax. With a zero base the
  // note takes the bases and taxes of the returned document, converted with the document's factor.
  if (base > Currency()) {
    cx_.Cx_Impuesto1Porc = s.PorcentImpuesto1;
    cx_.Cx_Impuesto1 = s.MtoIva1;
    cx_.Cx_MtoImpuesto1 = vat;
    cx_.Cx_BaseImponible = base;
  } else {
    const Currency factor = Factor();
    cx_.Cx_BaseImponible = h.Total_BaseImponible * factor;
    cx_.Cx_BaseImponible2 = h.Total_BaseImponibleImp2 * factor;
    cx_.Cx_MtoImpuesto1 = h.Total_Imp1Moneda * factor;
    cx_.Cx_Impuesto1 = h.Total_Imp1Porcent;
    cx_.Cx_Impuesto1Porc = s.PorcentImpuesto1;
    cx_.Cx_MtoImpuesto2 = h.Total_Imp2Moneda * factor;
    cx_.Cx_Impuesto2 = h.Total_Imp2Porcent;
    cx_.Cx_Impuesto2Porc = s.PorcentImpuesto2;
  }
  if (note_factor != kUno) {
    // Worked back from the local amount: 200 at factor 4 gives 50.
    cx_.Cx_MontoExt = Monto(DivCero(amount, note_factor));
    cx_.Cx_SaldoExt = open == 1 ? cx_.Cx_MontoExt : Currency();
  }
  // Replaces what IncluirVentaGeneral stored, so after a return the last note made is the
  // customer's last operation.
  run_.RegUpdateUltOperac = LastOperation(cx_, cx_.Cx_Monto);
  Write(true, 0, origin);
}

Currency TReceivablePoster::ProcesaLasNotasDeCreditoDisponibles() {
  Currency applied;
  const Currency factor = Factor();
  for (const TNodoAplicar& node : run_.Pagos->Notas()->ListaTransacciones) {
    if (!node.Marcado || node.Monto <= Currency()) continue;
    // Lowers the balance of the chosen document, then records the same amount as a closed note of
    // kind 5. The sum goes back to Return(), which takes it off the open note.
    const Currency amount = LowerAppliedDocument(cuentas_, "FCC", node, factor);
    applied += amount;
    GenerarNotaDeCredito(run_.ExisteFinanciamiento() ? 1 : 0, 0, 5, Currency(), Currency(), 2, false, amount);
  }
  return applied;
}

// ---- Advances and layaway deposits consumed by an invoice.

TAdvanceConsumer TReceivablePoster::Advances() {
  // The consumer works on this poster's ledger table and on the shared cx_, and stores its rows
  // through the callback. Whatever cx_ held before must already be written, and MasterCode moves
  // to the row written last.
  return TAdvanceConsumer(run_, modules_, TAdvanceConsumer::TSide::Customers, cuentas_, cx_,
                          [this] { Write(true, 0, 2); });
}

void TReceivablePoster::UpdateMontoPagosAdelantados() {
  // The totals come from the payment loop in IncluirPagoGeneral, so without that call they are
  // still zero here.
  Advances().UpdateMontoPagosAdelantados(AdvancesLocal, AdvancesForeign, Factor());
}

void TReceivablePoster::UpdateMontoApartados(Currency amount) { Advances().UpdateMontoApartados(amount); }
