// The payable step of a posting: the supplier ledger rows of a purchase and
// a purchase return, the extra payables of other suppliers, the supplier's
// advances used, statistics and last operation, and the supplier-product
// history of each line.
#include <algorithm>
#include <limits>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/environment.h"
#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/advance_consumer.h"
#include "documents/posting/payable_poster.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/receivable_poster.h"
#include "documents/posting/stock_poster.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::D;
using posting::Left;
using posting::Monto;
using posting::TIndexRestore;
using posting::TTableOpen;
using posting::WriteRow;

namespace {

using enum posting::SupplierSlot;

// An extra payable's factor: its own when above 0 and not 1, else 1.
Currency EntryFactor(const TRegOtrasTransacciones& entry) {
  // The factor must pass both tests, so 0 or a negative factor also becomes 1 and the amounts
  // multiplied by it stay as entered.
  return CompareNumber(entry.FactorCambio, kUno, 1) && entry.FactorCambio > Currency() ? entry.FactorCambio : kUno;
}

}  // namespace

// ---- Routines of the run.

TPayablePoster& PostingRun::PayablePoster() {
  // Built on first use and then kept, so the ledger step and the line history share one poster
  // with its open tables and running totals.
  if (!payable_poster_) payable_poster_ = std::make_unique<TPayablePoster>(*this, modules_);
  return *payable_poster_;
}

// Guards the supplier-product history of the lines; the ledger step makes its own test in the
// poster.
bool PostingRun::CuentasXPagarActivas() const { return ActivarPreliminar == 0 && UpdateCtasXPagar; }

void PostingRun::GoUpdateCuentasXPagar() { PayablePoster().GoUpdateCuentasXPagar(); }

void PostingRun::UpdateProveedoresOperacion(int32_t line) {
  if (CuentasXPagarActivas()) PayablePoster().UpdateProveedoresOperacion(line);
}

// ---- The poster.

TPayablePoster::TPayablePoster(PostingRun& run, TKelvoDataModules& modules) : run_(run), modules_(modules) {}

// Close lets no exception out of its table closing, which matters here because a destructor must
// not throw.
TPayablePoster::~TPayablePoster() { Close(); }

// The ledger and the withholding table belong to the poster and are opened only when not yet
// active. The other two are shared tables of the data modules, held through the guards in opened_
// until Close clears them.
void TPayablePoster::Open() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  if (!cuentas_.Active())
    sistema.Openfiles(cuentas_, HistoryFile("Scuentasxpagar"), HistoryFolder(), &sistema.qzDataBaseI, true);
  if (!retenciones_.Active())
    sistema.Openfiles(retenciones_, HistoryFile("SRetencionProveedor"), HistoryFolder(), &sistema.qzDataBaseI, true);
  opened_.push_back(std::make_unique<TTableOpen>(sistema, sistema.FX_FIXED, "SFixed" + s.PREFIJOINV));
  opened_.push_back(std::make_unique<TTableOpen>(sistema, modules_.InventarioFiles.FTP_PROVEEDOR, "Sprovinvent"));
}

// These are the tables the methods below write to. A new step that writes to another table has to
// add it here; F_CONFIGINIT is left out because it is only read.
std::vector<TNUXTORTable*> TPayablePoster::TablesToWrite() {
  return {&cuentas_, &retenciones_, &modules_.SistemaFiles.FX_FIXED, &modules_.InventarioFiles.FTP_PROVEEDOR};
}

void TPayablePoster::Close() {
  opened_.clear();
  for (TNUXTORTable* table : {&cuentas_, &retenciones_}) {
    // Each table has its own try, so a failure to close the first does not leave the second open.
    try {
      table->Close();
    } catch (...) {
    }
  }
}

// Null when the run has no payment session, so callers test the result before they read payment
// settings from it.
ClassicPaymentModel* TPayablePoster::Classic() const {
  return run_.Pagos != nullptr ? run_.Pagos->Classic() : nullptr;
}

Currency TPayablePoster::Factor() const {
  const Currency factor = run_.EncabezadoOperacion.Total_FactorCambio;
  // With 1 in place of 0, every product keeps its amount and the division by the factor in the
  // debit note has a usable divisor.
  return factor == Currency() ? kUno : factor;  // a document without a factor is in local currency
}

Currency TPayablePoster::LineFactor() const {
  const ClassicPaymentModel* classic = Classic();
  // Payment lines are converted only when currencies are managed, the document has a factor and
  // the payment group is 1. With a factor of 36.5 a line of 10 then counts as 365; if any
  // condition fails it counts as 10.
  return Settings().ManageMonedas && Factor() != kUno && classic != nullptr && classic->GroupMoneda == 1 ? Factor()
                                                                                                         : kUno;
}

// Writes whatever cx_ holds at the moment, so cx_ must be filled first. A master row leaves its
// code in OrigenPago, which the payment rows that follow use as their link; a payment row passes
// false and leaves that code alone.
void TPayablePoster::Write(bool master, int32_t link, int32_t origin, const std::string& control) {
  const int32_t code = AddTransaccion(cuentas_, "FCP", cx_, run_.EncabezadoOperacion, link, origin, control);
  if (master) OrigenPago = code;
}

// The consumer works on the same cx_ as this poster and writes its rows through the callback.
// Those are master rows, so OrigenPago changes with them.
TAdvanceConsumer TPayablePoster::Advances() {
  return TAdvanceConsumer(run_, modules_, TAdvanceConsumer::TSide::Suppliers, cuentas_, cx_,
                          [this] { Write(true, 0, 3, ""); });
}

// ---- The step.

void TPayablePoster::GoUpdateCuentasXPagar() {
  // The running totals are fields of a poster that lives as long as the run, so they are reset
  // here before each pass.
  if (run_.OmitirCuentaPendiente || !run_.UpdateCtasXPagar) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  Mto_Cancelado = Mto_Contado = Mto_Credito = Mto_CompraImpuesto1 = Mto_CompraImpuesto2 = Mto_Fletes = Currency();
  Mto_Pagos = Mto_Retencion = Mto_Saldo = Mto_SaldoExt = Mto_Adelantos = Mto_AdelantosExt = Currency();
  N_Pagos = 0;
  OrigenPago = 0;
  // What was paid, without freight and taxes. A net of 116 with taxes of 16 and an open balance of
  // 50 gives 50 in cash; with a gross amount of 100 and no discounts the other 50 is credit.
  Mto_Cancelado = h.Total_Neto - h.Total_SaldoOperacion - h.Total_FleteMoneda - h.Total_Imp1Moneda - h.Total_Imp2Moneda;
  if (CompareNumber(Mto_Cancelado, Currency(), 2)) {
    Mto_Contado = Mto_Cancelado;
    N_Pagos = 1;
  }
  Mto_Credito = h.Total_Bruto - Mto_Contado - h.Total_Dcto1Moneda - h.Total_Dcto2Moneda;
  Clear();
  if (run_.TipoOperacion == _Compras) {
    Purchase();
  } else if (run_.TipoOperacion == _DevCompras) {
    Return();
  }
}

// The order matters: the invoice row sets OrigenPago and UltimaOperacion, the payment row links to
// the first, and the statistics use the second together with the totals both have left.
void TPayablePoster::Purchase() {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const ClassicPaymentModel* classic = Classic();
  IncluirCompraGeneral(true);
  // A payment row is due only when net and open balance differ, that is, when something was paid.
  if (classic != nullptr && CompareNumber(h.Total_Neto, h.Total_SaldoOperacion, 1)) {
    IncluirPagoGeneral(true);
    run_.IncluirRetencionIva(retenciones_, 'P', "NO_RETENCIONESPECIAL", 3);
  }
  UpdateSaldoEstadisticasProveedor(h.Responsable, UltimaOperacion, Mto_Saldo, Mto_SaldoExt, Factor(),
                                   h.Total_Dcto1Moneda + h.Total_Dcto2Moneda);
  // The extra payables reset the running totals: the purchase's advances
  // are kept aside so that they are still consumed after them.
  const Currency advances = Mto_Adelantos, advances_ext = Mto_AdelantosExt;
  if (run_.KelvoComprasOtrasCuentasForm != nullptr)
    for (const TRegOtrasTransacciones& entry : run_.KelvoComprasOtrasCuentasForm->ListTransacciones())
      if (IncluirCompraOtroProveedor(entry)) IncluirPagoOtroProveedor(entry);
  // Advances in foreign currency count on their own only under the handed-over tag; otherwise the
  // local amount alone decides.
  const bool handed_over = classic != nullptr && classic->GroupMonedaTag == TAdvanceConsumer::kHandedOverTag;
  if (advances > Currency() || (handed_over && advances_ext > Currency()))
    Advances().UpdateMontoPagosAdelantados(advances, advances_ext, Factor());
}

void TPayablePoster::Return() {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // With false the invoice and payment are only worked out, for the balance and statistics they
  // leave behind. The ledger rows of a return are its debit notes.
  IncluirCompraGeneral(false);
  if (Classic() != nullptr && CompareNumber(h.Total_Neto, h.Total_SaldoOperacion, 1)) {
    IncluirPagoGeneral(false);
    run_.IncluirRetencionIva(retenciones_, 'P', "NO_RETENCIONESPECIAL", 3);
  }
  // Open documents the clerk marked are used up first and the note below takes the rest: a balance
  // of 100 with 30 applied leaves a note of 70.
  run_.MtoNotaCredito = run_.Pagos != nullptr && run_.Pagos->Notas()
                            ? ProcesaLasNotasDeDebitoDisponibles()
                            : Currency();
  GenerarNotaDeDebito(true, 1, 8, Mto_Saldo - run_.MtoNotaCredito);
  // Zero balances are passed, so for a return this call does something only when ModifyEstadistics
  // is set.
  UpdateSaldoEstadisticasProveedor(h.Responsable, UltimaOperacion, Currency(), Currency(), Factor(),
                                   h.Total_Dcto1Moneda + h.Total_Dcto2Moneda);
}

Currency TPayablePoster::GetTotalCancelado() const {
  // Without a payment session nothing counts as paid and the whole total stays open.
  if (Classic() == nullptr) return Currency();
  const Currency factor = LineFactor();
  Currency total;
  for (const RegFormadePago& pago : run_.EncabezadoOperacion.Total_RegistroCancelado)
    total += run_.UsingNewFPago ? pago.MontoPago : Monto(pago.MontoPago) * factor;
  return total;
}

// Fills cx_ with the invoice in local currency and keeps what later steps need in the running
// totals, because the next Clear empties cx_. It fills them even when `write` is false.
void TPayablePoster::IncluirCompraGeneral(bool write) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency factor = Factor();
  Clear();
  cx_.Cx_Codigo = Left(h.Responsable, 30);
  cx_.Cx_FechaEmision = h.TotalF_Emision;
  cx_.Cx_FechaVenc = h.TotalF_Vencimiento;
  // A document without a book date is booked on its date of issue.
  cx_.Cx_FechaLibroCompra = h.TotalF_Libro > 0 ? h.TotalF_Libro : h.TotalF_Emision;
  cx_.Cx_Numero = h.NumeroDocumento.str();
  cx_.Cx_DocumentoOrigen = h.Total_OrdenCompra.str();
  cx_.Cx_MonedaOperacion = h.MonedaOp;
  cx_.Cx_Tipo = 1;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion = h.Total_DetalleComentario;
  cx_.Cx_Monto = Monto(h.Total_Neto) * factor;
  // The balance never goes below zero: 120 handed over for a total of 116 leaves 0, not -4.
  cx_.Cx_Saldo = std::max(Currency(), cx_.Cx_Monto - GetTotalCancelado());
  Mto_Saldo = cx_.Cx_Saldo;
  cx_.Cx_AfectaCom = true;
  cx_.Cx_AfectaLib = true;
  cx_.Cx_CostoOpe = Monto(h.Total_Neto) * factor;
  cx_.Cx_MontoRetencion = run_.GetMontoRetencionIVA();
  DocumentAmounts(cx_, h, factor);
  if (factor != kUno) Mto_SaldoExt = h.Total_SaldoOperacion;
  // Has to be taken while cx_ still describes the invoice, since the payment row reuses cx_ before
  // the statistics are written.
  UltimaOperacion = LastOperation(cx_, h.Total_Neto);
  // The taxes are read after DocumentAmounts, as no assignment in this method sets them.
  Mto_CompraImpuesto1 = cx_.Cx_MtoImpuesto1;
  Mto_CompraImpuesto2 = cx_.Cx_MtoImpuesto2;
  Mto_Fletes = h.Total_FleteMoneda * factor;
  if (write) Write(true, 0, 3, h.Total_NumeroControl.str());
}

void TPayablePoster::IncluirPagoGeneral(bool write) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const Currency factor = Factor();
  Clear();
  const Currency line_factor = LineFactor();
  cx_.Cx_MonedaOperacion = line_factor != kUno ? h.MonedaOp : h.Total_MonedaPago;
  cx_.Cx_Codigo = Left(h.Responsable, 30);
  cx_.Cx_FechaEmision = h.TotalF_Emision;
  cx_.Cx_FechaVenc = h.TotalF_Emision;
  cx_.Cx_FechaLibroCompra = h.TotalF_Libro > 0 ? h.TotalF_Libro : h.TotalF_Emision;
  cx_.Cx_Numero = cx_.Cx_Numero2 = h.NumeroDocumento.str();
  // Ties the payment to the invoice row written just before; in a return no invoice row is written
  // and the link is 0.
  cx_.Cx_CodigoUnico2 = OrigenPago;
  cx_.Cx_DocumentoOrigen = h.Total_OrdenCompra.str();
  cx_.Cx_Tipo = 4;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion = h.Total_DetalleComentario;
  cx_.Cx_EsPago = true;
  cx_.Cx_Depositado = false;
  if (factor != kUno) cx_.Cx_MontoExt = Monto(h.Total_Neto - h.Total_SaldoOperacion);
  cx_.Cx_FactorCambio = factor;
  for (std::size_t i = 0; i < h.Total_RegistroCancelado.size(); ++i) {
    const RegFormadePago& pago = h.Total_RegistroCancelado[i];
    // Payment line i goes to slot i of the ledger row, empty lines included, so Cx_FormadePago
    // needs at least as many slots as the document has payment lines.
    RegFormadePago& row = cx_.Cx_FormadePago[i];
    const Currency value = run_.UsingNewFPago ? pago.MontoPago : Monto(pago.MontoPago) * line_factor;
    row.TipoPago = pago.TipoPago;
    row.OrigenPago = pago.OrigenPago;
    // Withholding lines are stored as type 5 and summed apart, but they also count in Mto_Pagos
    // because they settle part of the invoice. Several withholding codes are joined without a
    // separator.
    if (PostingRun::GetRealTipoPago(pago, 4)) {
      cx_.Cx_CodeRetencion += pago.Detalle.str();
      Mto_Retencion += value;
      row.TipoPago = 5;
    }
    // Only adds up the advances used; Purchase consumes them after the extra payables.
    if (PostingRun::GetRealTipoPago(pago, 6)) AddAdvanceUsed(pago, line_factor, Mto_Adelantos, Mto_AdelantosExt);
    row.BancoTarjeta = pago.BancoTarjeta;
    row.Detalle = pago.Detalle;
    row.MontoPago = value;
    Mto_Pagos += value;
  }
  // When change was given the lines add up to more than the document, so the payment is set to the
  // total: 120 received with 4 of change is stored as 116.
  if (h.Total_Vuelto > Currency()) Mto_Pagos = h.Total_Neto * factor;
  cx_.Cx_Monto = Mto_Pagos;
  cx_.Cx_EsRetencion = Mto_Retencion > Currency();
  if (cx_.Cx_Monto > Currency()) N_Pagos = 1;
  if (cx_.Cx_EsRetencion) {
    cx_.Cx_MontoRetencion = Mto_Retencion;
    // The base is the net without both taxes, in local currency: 116 less 16 and 0 gives 100.
    cx_.Cx_BaseRetencion = Monto((h.Total_Neto - h.Total_Imp1Moneda - h.Total_Imp2Moneda) * factor);
  }
  if (write) Write(false, OrigenPago, 3, "");
}

// ---- Extra payables of other suppliers.

bool TPayablePoster::IncluirCompraOtroProveedor(const TRegOtrasTransacciones& e) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // The fields of the purchase are reused for this entry, so they start from zero or its amounts
  // would be added to this supplier's statistics.
  OrigenPago = N_Pagos = 0;
  Mto_Pagos = Mto_CompraImpuesto1 = Mto_CompraImpuesto2 = Mto_Retencion = Mto_Cancelado = Mto_Contado = Currency();
  Mto_Credito = Mto_Saldo = Mto_SaldoExt = Mto_Adelantos = Mto_AdelantosExt = Mto_Fletes = Currency();
  Clear();
  const Currency f = EntryFactor(e);
  cx_.Cx_MonedaOperacion = e.MonedaOperacion;
  cx_.Cx_Codigo = Left(e.CodeP, 30);
  cx_.Cx_FechaEmision = e.FEmision;
  cx_.Cx_FechaVenc = e.FVence;
  cx_.Cx_FechaLibroCompra = e.FLibro;
  cx_.Cx_Numero = e.Documento;
  cx_.Cx_DocumentoOrigen = h.NumeroDocumento.str();
  cx_.Cx_Tipo = 1;
  if (!e.CodeClasificacion.empty()) {
    // The lowest int32 marks a text that is not a number. Zero could not serve, as it may be a
    // real classification; an empty text skips the test and sets no classification.
    constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    cx_.Cx_Operacion = posting::StrToIntDefault(e.CodeClasificacion, kNone);
    if (cx_.Cx_Operacion == kNone)
      throw EPostingError("Clasificación no válida en la cuenta por pagar " + e.Documento + ": " + e.CodeClasificacion);
  }
  // Cx_Descripcion must hold at least as many lines as the entry's memo.
  for (std::size_t i = 0; i < e.Memo.size(); ++i) cx_.Cx_Descripcion[i] = e.Memo[i];
  cx_.Cx_Monto = e.TotalOperacion * f;
  cx_.Cx_Saldo = e.SaldoOperacion * f;
  Mto_Saldo = cx_.Cx_Saldo;
  // The flag is turned round: an entry that affects the cost of the operation is stored with
  // Cx_AfectaCom false.
  cx_.Cx_AfectaCom = !e.AfectaCostoOp;
  cx_.Cx_AfectaLib = e.AfectaLibrosOp;
  cx_.Cx_CostoOpe = e.Monto * f;
  cx_.Cx_BaseImponible = e.BaseImponible * f;
  cx_.Cx_BaseImponible2 = e.BaseImponible2 * f;
  if (f != kUno) {
    cx_.Cx_MontoExt = e.TotalOperacion;
    cx_.Cx_SaldoExt = e.SaldoOperacion;
    Mto_SaldoExt = e.SaldoOperacion;
  }
  cx_.Cx_FactorCambio = f;
  cx_.Cx_MtoImpuesto1 = e.MImpuesto1 * f;
  cx_.Cx_Impuesto1 = e.PImpuesto1;
  cx_.Cx_MtoImpuesto2 = e.MImpuesto2 * f;
  cx_.Cx_Impuesto2 = e.PImpuesto2;
  cx_.Cx_Impuesto1Porc = cx_.Cx_Impuesto2Porc = true;
  Write(true, 0, 4, e.NoControl);
  // Tells Purchase whether a payment row has to follow; an entry still wholly open gets none.
  const bool paid = CompareNumber(e.TotalOperacion, e.SaldoOperacion, 1);
  // These three stay in the entry's currency because the statistics multiply them by the factor.
  // Mto_Pagos is converted here, since it is added there without one.
  Mto_Cancelado = e.TotalOperacion - e.SaldoOperacion - e.MImpuesto1 - e.MImpuesto2;
  if (CompareNumber(Mto_Cancelado, Currency(), 2)) Mto_Contado = Mto_Cancelado;
  Mto_Credito = e.Monto - Mto_Contado;
  Mto_Pagos = f * (e.TotalOperacion - e.SaldoOperacion);
  if (Mto_Pagos > Currency()) N_Pagos = 1;
  // Taken from cx_ before the payment of this entry clears it.
  const RegUltimasOperaciones last = LastOperation(cx_, e.TotalOperacion);
  Mto_CompraImpuesto1 = cx_.Cx_MtoImpuesto1;
  Mto_CompraImpuesto2 = cx_.Cx_MtoImpuesto2;
  UpdateSaldoEstadisticasProveedor(e.CodeP, last, Mto_Saldo, Mto_SaldoExt, f, Currency());
  return paid;
}

void TPayablePoster::IncluirPagoOtroProveedor(const TRegOtrasTransacciones& e) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  const Currency f = EntryFactor(e);
  Clear();
  cx_.Cx_MonedaOperacion = e.MonedaOperacion;
  cx_.Cx_Codigo = Left(e.CodeP, 30);
  cx_.Cx_FechaEmision = e.FEmision;
  cx_.Cx_Numero = cx_.Cx_Numero2 = e.Documento;
  // OrigenPago still holds the code of the payable written for this same entry.
  cx_.Cx_CodigoUnico2 = OrigenPago;
  cx_.Cx_DocumentoOrigen = h.Total_OrdenCompra.str();
  cx_.Cx_Tipo = 4;
  cx_.Cx_Operacion = 0;
  cx_.Cx_EsPago = true;
  cx_.Cx_Depositado = false;
  if (f != kUno) cx_.Cx_MontoExt = Monto(e.TotalOperacion - e.SaldoOperacion);
  cx_.Cx_FactorCambio = f;
  Mto_Cancelado = Monto(e.TotalOperacion - e.SaldoOperacion) * f;
  cx_.Cx_Monto = Mto_Cancelado;
  std::size_t p = 0;
  // The part not withheld takes slot 0 and the withholding the next one. At a factor of 1, 116
  // paid with 12 withheld gives 104 in slot 0 and 12 in slot 1; if everything was withheld, the
  // withholding itself goes to slot 0.
  if (CompareNumber(Mto_Cancelado - e.MontoRetencionIVA, Currency(), 2)) {
    RegFormadePago& row = cx_.Cx_FormadePago[0];
    row.TipoPago = 0;
    row.Detalle = Left(Left("Cancelación sobre documento " + e.Documento, 58), 70);
    row.MontoPago = Mto_Cancelado - e.MontoRetencionIVA;
    p = 1;
  }
  std::string detail;
  if (e.MontoRetencionIVA > Currency()) {
    RegFormadePago& row = cx_.Cx_FormadePago[p];
    row.TipoPago = 5;
    detail = Left("Retención de " + s.TituloImpuesto1 + " del " + e.PorcRetencionIva.ToPlainString() + "% " +
                      " sobre documento " + e.Documento,
                  70);
    row.Detalle = detail;
    row.MontoPago = e.MontoRetencionIVA;
    cx_.Cx_Descripcion[0] = " " + detail;
  }
  Write(false, OrigenPago, 4, "");
  // The rest writes the withholding document, which an entry without withholding does not need.
  if (e.MontoRetencionIVA <= Currency()) return;
  TNUXTORTable& config = modules_.SistemaFiles.F_CONFIGINIT;
  std::string classification;
  // With the configuration table closed or empty, or without the field, the classification is
  // stored as an empty text.
  if (config.Active() && !config.IsEmpty()) {
    config.First();
    if (const nuxtor::TField* field = config.FindField("CLASIFICACION_RETENCION")) classification = field->AsString();
  }
  const int32_t modo_iva = posting::ModoIva(modules_);
  std::string number;
  // The number is drawn before the row is begun, so that only field assignments run inside
  // WriteRow.
  run_.IncrementaNumeroOperacion(false, "NO_RETENCIONESPECIAL", number, true);
  posting::TRowWriter w{retenciones_};
  WriteRow(retenciones_, false, [&] {
    w.S("FCP_CODIGO", Left(e.CodeP, 30));
    w.S("FCP_CONTROL", Left(e.NoControl, 30));
    w.D("FCP_FECHAEMISION", e.FEmision);
    w.D("FCP_FECHARECEPCION", e.FEmision);
    w.D("FCP_FECHALIBRO", e.FLibro);
    w.D("FCP_FECHAVENCIMIENTO", e.FVence);
    w.D("FCP_HORAEMISION", TimeOf(Now()));
    if (!s.ActiveUser.empty()) w.I("FCP_USUARIO", posting::ActiveUserCode());
    w.B("FCP_ESRETENCION", false);
    w.I("FCP_VIENEDE", 4);
    w.S("FCP_NUMERO2", Left(e.Documento, 30));
    w.S("FCP_TIPOOPERACION", Left(classification, 10));
    w.I("FCP_TIPOTRANSACCION", 6);
    w.S("FCP_NUMERO", Left(number, 30));
    const int32_t local = posting::StrToIntDefault(s.CodigoMonedaLocal, -1);
    // A local currency code that is not a number, or is negative, leaves FCP_MONEDA unset.
    if (local >= 0) w.I("FCP_MONEDA", local);
    w.C("FCP_MONTODOCUMENTO", Mto_Cancelado);
    w.C("FCP_MTOCOMISION", e.TotalOperacion * f);
    // The withholding is based on the tax, not on the price. With a mode above 0 both taxes count,
    // so 16 and 3 give 19; otherwise only the first does and the base is 16.
    w.C("FCP_BASERETENCION", (modo_iva > 0 ? e.MImpuesto1 + e.MImpuesto2 : e.MImpuesto1) * f);
    w.C("FCP_BASEIMPONIBLE", e.BaseImponible * f);
    w.C("FCP_IMPUESTO1", e.PImpuesto1);
    w.C("FCP_MTOIMPUESTO1", e.MImpuesto1 * f);
    w.C("FCP_BASEIMPONIBLE2", e.BaseImponible2 * f);
    w.C("FCP_IMPUESTO2", e.PImpuesto2);
    w.C("FCP_MTOIMPUESTO2", e.MImpuesto2 * f);
    w.C("FCP_MONTORETENCION", e.MontoRetencionIVA * f);
    w.C("FCP_PAGOORIGINAL", e.PorcRetencionIva);
    // The factor is 1 because the document amounts above were already multiplied by the entry's
    // own.
    w.C("FCP_FACTORCAMBIO", kUno);
    // cx_ still holds the payment, whose first description line was set with the withholding text
    // above.
    w.S("FCP_DESCRIPCIONMOV", cx_.Cx_Descripcion[0].str());
  });
}

// ---- Notes of a purchase return.

void TPayablePoster::GenerarNotaDeDebito(bool update_balance, int multiplier, int32_t kind, Currency amount) {
  // With ElaborarNotaCredito off no note is written, neither for applied documents nor for the
  // rest.
  if (CompareNumber(amount, Currency(), 5) || !run_.ElaborarNotaCredito) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  const Currency factor = Factor();
  const Currency total = h.Total_Neto * factor;
  // The part of the return this note covers, used to divide bases and taxes. A note of 50 on a
  // total of 200 has a share of 0.25, so a base of 160 enters as 40.
  const Currency share = CompareNumber(amount, total, 1) ? DivCero(amount, total) : kUno;
  const Currency times = Currency::FromInteger(multiplier);
  Clear();
  cx_.Cx_Codigo = Left(h.Responsable, 30);
  cx_.Cx_FechaEmision = h.TotalF_Emision;
  cx_.Cx_FechaVenc = h.TotalF_Vencimiento;
  cx_.Cx_FechaLibroCompra = h.TotalF_Libro > 0 ? h.TotalF_Libro : h.TotalF_Emision;
  std::string number;
  // A new number is drawn only when the call returns true; otherwise the note keeps what the call
  // left in `number`.
  if (run_.ActivadoCorrelativoDeDevolucion(number, 30, h.NumeroDocumento.str(), "IGUALARCORRELATIVOCOMPRA"))
    run_.IncrementaNumeroOperacion(false, "NO_NOTASDEBITOPROV", number, true);
  cx_.Cx_Numero = number;
  cx_.Cx_DocumentoOrigen = h.NumeroDocumento.str();
  cx_.Cx_Tipo = kind;
  cx_.Cx_MonedaOperacion = h.MonedaOp;
  cx_.Cx_Operacion = h.Clasificacion;
  cx_.Cx_Descripcion[0] = "Nota de Débito x " + MenuCaption("Menu_Devolucion_Compras");  // ends in a blank
  cx_.Cx_Descripcion[1] = Left("Documento origen  " + h.NumeroDocumento.str(), 48);
  if (!h.Total_OrdenCompra.str().empty())
    cx_.Cx_Descripcion[2] = Left("Aplicado sobre el documento : " + h.Total_OrdenCompra.str(), 70);
  cx_.Cx_Monto = amount;
  // A multiplier of 1 leaves the note open for its whole amount; 0 stores it with no balance, as
  // for a note already applied to a document.
  cx_.Cx_Saldo = times * amount;
  // Notes for applied documents pass false, because Return still needs the balance of the whole
  // return to work out the last note.
  if (update_balance) Mto_Saldo = cx_.Cx_Monto;
  cx_.Cx_AfectaCom = false;
  cx_.Cx_AfectaLib = false;
  cx_.Cx_CostoOpe = Currency();
  cx_.Cx_BaseImponible = share * h.Total_BaseImponible * factor;
  cx_.Cx_BaseImponible2 = share * h.Total_BaseImponibleImp2 * factor;
  cx_.Cx_FactorCambio = factor;
  if (factor != kUno) {
    // The amount arrives in local currency and is taken back to the document's: 365 at a factor of
    // 36.5 is 10.
    cx_.Cx_MontoExt = Monto(DivCero(amount, factor));
    cx_.Cx_SaldoExt = times * cx_.Cx_MontoExt;
  }
  cx_.Cx_MtoImpuesto1 = share * h.Total_Imp1Moneda * factor;
  cx_.Cx_Impuesto1 = h.Total_Imp1Porcent;
  cx_.Cx_Impuesto1Porc = s.PorcentImpuesto1;
  cx_.Cx_MtoImpuesto2 = share * h.Total_Imp2Moneda * factor;
  cx_.Cx_Impuesto2 = h.Total_Imp2Porcent;
  cx_.Cx_Impuesto2Porc = s.PorcentImpuesto2;
  UltimaOperacion = LastOperation(cx_, cx_.Cx_Monto);
  Write(true, 0, 3, "");
}

// Needs a payment session with its list of notes, which Return has tested. Each marked document is
// lowered in the ledger and gets a closed note for the amount that was lowered; the sum tells
// Return how much is left.
Currency TPayablePoster::ProcesaLasNotasDeDebitoDisponibles() {
  Currency applied;
  const Currency factor = Factor();
  for (const TNodoAplicar& node : run_.Pagos->Notas()->ListaTransacciones) {
    // Documents the clerk did not mark, or marked with no amount, are passed over.
    if (!node.Marcado || node.Monto <= Currency()) continue;
    const Currency amount = LowerAppliedDocument(cuentas_, "FCP", node, factor);
    GenerarNotaDeDebito(false, 0, 2, amount);
    applied += amount;
  }
  return applied;
}

// ---- Supplier statistics and history.

void TPayablePoster::UpdateSaldoEstadisticasProveedor(const std::string& supplier, const RegUltimasOperaciones& last,
                                                      Currency balance, Currency balance_ext, Currency factor,
                                                      Currency discounts) {
  // The balances serve only this test. With statistics off, a positive balance still lets the last
  // operation through.
  if (balance <= Currency() && balance_ext <= Currency() && !run_.ModifyEstadistics) return;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  // A supplier without a fixed row gets neither statistics nor last operation, and the posting
  // goes on.
  if (!fixed.FindKey({Variant("A"), Variant(Left(supplier, 30))})) return;
  const int32_t kind = run_.TipoOperacion;
  WriteRow(fixed, true, [&] {
    if (run_.ModifyEstadistics) {
      // Cash and credit are still in the document's currency and take the factor. Taxes, payments,
      // freight and withholding are local already and take only the sign, while the discounts are
      // converted on their own line.
      const double f = factor.ToDouble();
      const double s = run_.SignoEstadistics;
      posting::AddToPeriodStatistics(*fixed.FieldByName("FX_ESTADISTICA"), [&](auto add) {
        if (kind == _Compras) {
          add(NumeroComptas, 1);
          add(ComprasContado, D(Mto_Contado) * f);
          add(ComprasCredito, D(Mto_Credito) * f);
          add(TotalCompras, D(Mto_Contado + Mto_Credito) * f);
        }
        if (kind == _DevCompras) {
          add(NumDevCompra, 1);
          add(MontoDevCompra, D(Mto_Contado + Mto_Credito) * f);
        }
        add(ImpuestoCompras, D(Mto_CompraImpuesto1 + Mto_CompraImpuesto2) * s);
        add(DescuentosComp, D(Monto(factor * discounts)) * s);
        add(NumeroPagos, N_Pagos * s);
        add(MtoEnPagos, D(Mto_Pagos) * s);
        add(FleteCompras, D(Mto_Fletes) * s);
        add(MontoImpuestoPagado, D(Mto_Retencion) * s);
      });
    }
    if (kind == _Compras || kind == _DevCompras) {
      TStockPoster& poster = run_.StockPoster();
      // The index selects the kind of operation, 2 for a purchase and 3 for a return, and must be
      // set before the call that uses it.
      poster.IndexUltOperaciones = kind == _Compras ? 2 : 3;
      poster.UpdateUltimaOperacion(last);
    }
  });
}

// Keeps one row for each supplier and product, which every later posting overwrites with its own
// date, document, quantity and cost.
void TPayablePoster::UpdateProveedoresOperacion(int32_t index) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const RegItemsProducto& line = run_.Line(index);
  TNUXTORTable& table = modules_.InventarioFiles.FTP_PROVEEDOR;
  TIndexRestore restore(table);
  table.SetIndexName("FTP_KEYLOAD");
  table.Refresh();
  const std::string supplier = Left(h.Responsable, 30);
  const std::string product = Left(line.RealCode.str(), 30);
  // The key is cut to the same 30 characters as the stored columns, so a long code finds its row
  // again. The result also decides between changing that row and adding one, and only a new row
  // gets the key columns.
  const bool found = table.FindKey({Variant(supplier), Variant(product)});
  posting::TRowWriter w{table};
  WriteRow(table, found, [&] {
    if (!found) {
      w.I("FTP_TIPO", 0);
      w.S("FTP_CODEPRODUCTO", product);
      w.S("FTP_CODPROVEEDOR", supplier);
    }
    w.S("FTP_PREFIXINVENTARIO", Left(Settings().PREFIJOINV, 30));
    // The day is the program's system date and the time comes from the clock.
    w.D("FTP_FECHACOMPRA", posting::FechaSistemaDate() + TimeOf(Now()));
    w.S("FTP_DOCUMENTO", Left(h.NumeroDocumento.str(), 15));
    w.C("FTP_ULTCANTIDAD", line.Cantidad);
    Currency cost = line.CostoPrecio;
    // A line with an import sheet takes its unit cost from the sheet: a value of 500 for 20 units
    // gives 25. A sheet without quantity gives 0, which avoids the division.
    if (line.NewPlanill)
      cost = line.NewPlanill->_Cantidad == Currency()
                 ? Currency()
                 : Monto(DivCero(line.NewPlanill->ValorPlanilla[1], line.NewPlanill->_Cantidad));
    w.C("FTP_ULTCOSTO", cost);
    w.I("FTP_MONEDAOP", h.MonedaOp);
    w.C("FTP_FACTORCAMBIO", Factor());
  });
}
