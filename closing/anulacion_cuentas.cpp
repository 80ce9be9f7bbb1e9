/*
 * Takes an annulled document out of the accounts and blanks its header, working on the tables that
 * the run holds. The constructor keeps the document's code, number, key, kind and payments, which
 * the account and withholding steps use to find their rows. AnularEncabezado finds the header
 * again, feeds the statistics from its amounts while they still stand, and only then zeroes it,
 * restoring the advances during the same write. Each step that walks the accounts table puts its
 * index back, so the steps do not rely on the order another one left.
 */
#include "closing/anulacion_cuentas.h"

#include <limits>
#include <optional>
#include <vector>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_run.h"
#include "closing/anulacion_tablas.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kTipoRetencion = 4;
constexpr int kTipoAdelanto = 6;

}  // namespace

TAnulacionCuentas::TAnulacionCuentas(TAnulacionRun& run) : run_(run), p_(TAnulacionRun::PrefixFile(run.Lado())) {
  const TNUXTORTable& h = run_.Header();
  code_ = h.FieldByName("FTI_RESPONSABLE")->AsString();
  number_ = h.FieldByName("FTI_DOCUMENTO")->AsString();
  key_ = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  kind_ = h.FieldByName("FTI_TIPO")->AsInteger();
  const nuxtor::TField* pagos = h.FieldByName("FTI_FORMADEPAGO");
  pagos_ = DecodeFormasdePago(pagos->IsNull() ? std::vector<uint8_t>() : pagos->AsBytes());
}

void TAnulacionCuentas::AnularCuentaXCobrarPagar() {
  switch (run_.Lado()) {
    case 1:
      DeleteNota(7);
      return;
    case 3:
      DeleteNota(8);
      return;
    default:
      DeleteOperacion();
      return;
  }
}

// Works in three steps: find the entry's CODIGOUNICO, delete that entry, then delete what was
// settled against it. The identity is held in `unique`, since the settled rows are still found by
// it after the entry itself is gone. If no entry is found, both deletions are skipped, but a
// financed sale's instalments are still removed.
void TAnulacionCuentas::DeleteOperacion() {
  TNUXTORTable& cuentas = run_.Cuentas();
  posting::TIndexRestore restore(cuentas);
  cuentas.Refresh();
  cuentas.SetIndexName(p_ + "KEYPAGOSFACT");
  // The document's own entry: the one of its number whose NUMERO2 is the
  // header's key (two series may share a number); without series and when
  // no entry carries the key (the payables do not), the first of its number.
  int32_t unique = 0;
  bool found = false;
  {
    cuentas.SetRange({Variant(code_), Variant(number_)}, {Variant(code_), Variant(number_)});
    TRangeScope range{cuentas};
    const std::string own = std::to_string(key_);
    std::optional<int32_t> first;
    // The loop steps once more after a match, so the cursor is no longer on the entry; that is why
    // it is looked up again by its identity.
    for (cuentas.First(); !cuentas.Eof() && !found; cuentas.Next()) {
      const int32_t id = cuentas.FieldByName(p_ + "CODIGOUNICO")->AsInteger();
      if (!first) first = id;
      if (cuentas.FieldByName(p_ + "NUMERO2")->AsString() != own) continue;
      unique = id;
      found = true;
    }
    // With series active the fallback is off: the first entry of this number could belong to
    // another series, and deleting it would remove a different document's entry.
    if (!found && first && !run_.SerieActiva()) {
      unique = *first;
      found = true;
    }
  }
  if (found) {
    // The entry found, by its identity.
    cuentas.SetIndexName(p_ + "KEYAUTOINC");
    if (cuentas.FindKey({Variant(unique)})) cuentas.Delete();
  }
  if (found) {
    // The payments and notes settled against it.
    cuentas.SetIndexName(p_ + "KEYCIERRE");
    cuentas.SetRange({Variant(code_), Variant(unique)}, {Variant(code_), Variant(unique)});
    TRangeScope range{cuentas};
    for (cuentas.First(); !cuentas.Eof(); cuentas.First()) cuentas.Delete();
  }
  if (run_.Lado() == 0 && run_.Header().FieldByName("FTI_SALDOFINANCIAR")->AsCurrency() > Currency()) {
    TNUXTORTable& cxc = run_.Tables().cxc;
    posting::TIndexRestore restore_cxc(cxc);
    cxc.SetIndexName("FCC_KEYPAGOSFACT");
    // Instalments share the sale's code and number and are told apart by the 3 in the last key
    // field, so the range leaves the number's other entries alone.
    const nuxtor::TKeyValues instalments{Variant(code_), Variant(number_), Variant(3)};
    cxc.SetRange(instalments, instalments);
    TRangeScope range{cxc};
    for (cxc.First(); !cxc.Eof(); cxc.First()) cxc.Delete();
  }
}

// Only the first note of this type whose DOCUMENTOORIGEN is the document's number goes; with no
// match nothing is deleted.
void TAnulacionCuentas::DeleteNota(int32_t type) {
  TNUXTORTable& cuentas = run_.Cuentas();
  posting::TIndexRestore restore(cuentas);
  cuentas.Refresh();
  cuentas.SetIndexName(p_ + "KEYTIPO");
  cuentas.SetRange({Variant(code_), Variant(type)}, {Variant(code_), Variant(type)});
  TRangeScope range{cuentas};
  for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
    if (cuentas.FieldByName(p_ + "DOCUMENTOORIGEN")->AsString() != number_) continue;
    cuentas.Delete();
    return;
  }
}

// Tells whether the payment form is marked unique and hands back its origin through `origen`,
// which stays untouched when the form is not found. The caller uses it in the flag's key only
// after a true result.
bool TAnulacionCuentas::EsUnPagoUnico(const std::string& kind, int32_t& origen) {
  TNUXTORTable& formas = run_.Tables().formas_pago;
  formas.SetIndexName("");
  formas.Refresh();
  if (!formas.FindKey({Variant(kind)})) return false;
  origen = formas.FieldByName("PG_ORIGENPAGO")->AsInteger();
  return formas.FieldByName("PG_UNICO")->AsBoolean();
}

void TAnulacionCuentas::AnularRetencionesEmitidas() {
  const int lado = run_.Lado();
  if (lado == 0 || lado == 2) {
    TNUXTORTable& flags = run_.Tables().pagos_flag;
    flags.SetIndexName("");
    for (const RegFormadePago& pago : pagos_) {
      if (pago.OrigenPago != 1) continue;
      int32_t origen = 0;
      const std::string kind = std::to_string(pago.TipoPago);
      if (!EsUnPagoUnico(kind, origen)) continue;
      flags.Refresh();
      // The key starts with 1 for a purchase and 0 for a sale, so the same reference used on the
      // other side keeps its row.
      if (flags.FindKey({Variant(lado == 2 ? 1 : 0), Variant(kind), Variant(origen), Variant(pago.BancoTarjeta.str()),
                         Variant(pago.Detalle.str())}))
        flags.Delete();
    }
  }
  bool withheld = false;
  // One payment of type 4 is enough to go on; without any, the voucher table is not touched.
  for (const RegFormadePago& pago : pagos_) withheld = withheld || pago.TipoPago == kTipoRetencion;
  if (!withheld) return;
  TNUXTORTable& vouchers = run_.Retenciones();
  posting::TIndexRestore restore(vouchers);
  vouchers.Refresh();
  vouchers.SetIndexName(p_ + "KEYPAGOSFACT");
  vouchers.SetRange({Variant(code_), Variant(number_)}, {Variant(code_), Variant(number_)});
  TRangeScope range{vouchers};
  const std::string serie = run_.Serie() == kSerieNinguna ? std::string() : run_.Serie();
  for (vouchers.First(); !vouchers.Eof(); vouchers.Next()) {
    // Without active series every voucher of this code and number belongs; with them
    // DOCUMENTOORIGEN must also match the run's series. The kind check then leaves out vouchers of
    // other transaction types under the same number.
    const bool belongs =
        !run_.SerieActiva() || vouchers.FieldByName(p_ + "DOCUMENTOORIGEN")->AsString() == serie;
    if (!belongs || vouchers.FieldByName(p_ + "TIPOTRANSACCION")->AsInteger() != kind_) continue;
    posting::WriteRow(vouchers, true, [&] {
      ZeroAmounts(vouchers);
      vouchers.FieldByName(p_ + "DESCRIPCIONMOV")->SetAsString("***DOCUMENTO " + number_ + " ANULADO***");
    });
  }
}

bool TAnulacionCuentas::AnularEncabezado() {
  TNUXTORTable& h = run_.Header();
  h.SetIndexName("");
  h.Refresh();
  if (!run_.Ubicado() || !h.FindKey({Variant(run_.Ubicado()->Key)})) return false;
  const int lado = run_.Lado();
  run_.AutoOperacion = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  run_.MasterDeposito = h.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger();
  TAnulacionEstadisticas& stats = run_.Estadisticas();
  // Taken before the write below, as ZeroAmounts wipes the amounts that the statistics have to
  // reverse.
  stats.SetEncabezado(TAnulacionEncabezado::FromTable(h, lado));
  if (lado < 2) {
    stats.AnularEstadisticas(0, true, '2', h.FieldByName("FTI_ZONAVENTA")->AsString());
    stats.AnularEstadisticas(0, true, '9', code_);
    stats.UpdateEstadisticasTarjeta();
  } else {
    stats.AnularEstadisticas(0, true, 'A', code_);
  }
  // Currency, factor and payments are read out before the write, which zeroes amounts and
  // overwrites the payment field; ReversarAdelanto still needs them as they were.
  const int32_t moneda = h.FieldByName("FTI_MONEDA")->AsInteger();
  const Currency factor = h.FieldByName("FTI_FACTORCAMBIO")->AsCurrency();
  const nuxtor::TField* blob = h.FieldByName("FTI_FORMADEPAGO");
  pagos_ = DecodeFormasdePago(blob->IsNull() ? std::vector<uint8_t>() : blob->AsBytes());
  posting::WriteRow(h, true, [&] {
    for (const char* field : {"FTI_RIFCLIENTE", "FTI_NITCLIENTE", "FTI_TELEFONOCONTACTO"})
      h.FieldByName(field)->SetAsString("");
    h.FieldByName("FTI_PERSONACONTACTO")->SetAsString(kContactoAnulado);
    h.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString(run_.Motivo());
    // A user code that is not a number leaves the field as it was.
    constexpr int32_t kNoNumber = std::numeric_limits<int32_t>::min();
    const int32_t user = posting::StrToIntDefault(Settings().ActiveUser, kNoNumber);
    if (user != kNoNumber) h.FieldByName("FTI_USER")->SetAsInteger(user);
    ZeroAmounts(h);
    ReversarAdelanto(pagos_, code_, moneda, factor);
    h.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(std::vector<uint8_t>(kFormasDePagoSize, 0));
  });
  return true;
}

void TAnulacionCuentas::ReversarAdelanto(const AFormadePago& pagos, const std::string& customer, int32_t moneda,
                                         Currency factor) {
  TNUXTORTable& cuentas = run_.Cuentas();
  const std::string& local = Settings().CodigoMonedaLocal;
  const bool foreign = !local.empty() && std::to_string(moneda) != local;
  // A factor of 0 counts as 1, as multiplying by it would restore nothing.
  const Currency f = factor == Currency() ? Currency::FromInteger(1) : factor;
  for (const RegFormadePago& pago : pagos) {
    if (pago.TipoPago != kTipoAdelanto || pago.MontoPago <= Currency() || pago.Detalle.str().empty()) continue;
    posting::TIndexRestore restore(cuentas);
    cuentas.Refresh();
    cuentas.SetIndexName(p_ + "KEYPAGOSFACT");
    if (!cuentas.FindKey({Variant(customer), Variant(pago.Detalle.str()), Variant(kTipoAdelanto)})) continue;
    cuentas.Edit();
    nuxtor::TField* saldo = cuentas.FieldByName(p_ + "SALDODOCUMENTO");
    if (foreign) {
      // A foreign payment of 100 at factor 36.5 adds 3650 to the local balance and 100 to the
      // foreign one.
      saldo->SetAsCurrency(saldo->AsCurrency() + pago.MontoPago * f);
      nuxtor::TField* ext = cuentas.FieldByName(p_ + "SALDOMONEDAEXT");
      ext->SetAsCurrency(ext->AsCurrency() + pago.MontoPago);
    } else {
      saldo->SetAsCurrency(saldo->AsCurrency() + pago.MontoPago);
    }
    if (CompareNumber(saldo->AsCurrency(), cuentas.FieldByName(p_ + "MONTOORIGINAL")->AsCurrency(), 5)) {
      cuentas.Post();
    } else {
      // Cancel drops the whole edit, the foreign balance included, and the loop goes on to the
      // next payment.
      cuentas.Cancel();  // never above the original amount
    }
  }
}
