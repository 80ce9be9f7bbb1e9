/*
 * Fills a purchase's header record from two plain snapshots, the purchase window and its totals
 * window, and copies the purchase's switches into a posting run. Build writes the document's own
 * fields first and stops there for a stored purchase; otherwise it adds totals, other costs,
 * payments and change. The order matters, because SumarOtrosCostos reads the currency and factor
 * already written to the record, and LoadFormadePago may replace the payment currency set at the
 * start. The caller sets StatusOp, Window and Totals before calling Build.
 */
#include "documents/purchases/purchase_header_builder.h"

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/whole_number.h"
#include "documents/posting/payable_poster.h"
#include "documents/posting/posting_run.h"

namespace {

Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

// The two settings are copied once here; a later change to the settings does not reach a builder
// that already exists.
TPurchaseHeaderBuilder::TPurchaseHeaderBuilder()
    : ManageMonedas(Settings().ManageMonedas), MonedaLocal(Settings().CodigoMonedaLocal) {}

TPorcentMonto TPurchaseHeaderBuilder::LocatePorcent(const TPurchaseEdit& edit) {
  TAmountEdit amount;
  amount.Text = edit.Text;
  amount.Value = edit.Value;
  amount.LabelValue = PurchaseTotalsCalculator::LabelValue(edit);
  return TSalesHeaderBuilder::LocatePorcent(amount);
}

void TPurchaseHeaderBuilder::LoadFormadePago(const TSalesPayment& pagos, int32_t moneda_operacion, RegEncOperacion& h) {
  if (!pagos.Exists) return;
  h.Total_MonedaPago = moneda_operacion;
  // GroupMoneda picks between the two currencies of an imported payment: 0 takes MonedaUno, any
  // other value MonedaDos.
  if (pagos.EsImportada) h.Total_MonedaPago = pagos.GroupMoneda == 0 ? pagos.MonedaUno : pagos.MonedaDos;
  // The shorter list ends the loop: extra lines would be dropped, and entries past the last line
  // keep their old content.
  for (std::size_t n = 0; n < pagos.Lines.size() && n < h.Total_RegistroCancelado.size(); ++n) {
    const TRegMontoCancelado& line = pagos.Lines[n];
    RegFormadePago& p = h.Total_RegistroCancelado[n];
    p = RegFormadePago();
    p.OrigenPago = line.OrigenPago;
    p.TipoPago = line.Tipo;
    p.MontoBsViejos = line.MontoBsViejos;
    p.CodeMoneda = line.CodeMonedaItem;
    p.BancoTarjeta = line.CodeBanco.str();
    p.Detalle = line.CodeDetalle.str();
    p.RetencionIVA = line.EsNodoIVA;
    if (line.PorcentMonto && line.EsNodoIVA) {
      // A VAT withholding: its percentage of the withholding base.
      const Currency base = pagos.LineBase ? pagos.LineBase(line) : Currency();
      // Here line.Monto is a rate: a base of 160 at 75 gives 160 * 75 / 100 = 120 before Cut, and
      // MontoBsViejos then carries the 75 in place of the value copied above.
      p.MontoPago = Cut(Currency::MulDiv(base, line.Monto, kCien));
      p.MontoBsViejos = line.Monto;
    } else if (line.PorcentMonto) {
      p.MontoPago = Currency::MulDiv(line.MontoPorcent, line.Monto, kCien);
    } else {
      p.MontoPago = line.Monto;
    }
  }
}

Currency TPurchaseHeaderBuilder::SumarOtrosCostos(const RegEncOperacion& h) const {
  if (Totals.OtrasCuentas == nullptr) return Currency();
  const bool convert = ManageMonedas && !MonedaLocal.empty();
  // Currency codes are compared as text, so MonedaLocal must be written just as std::to_string
  // would write the number.
  const std::string purchase_currency = std::to_string(h.MonedaOp);
  Currency total;
  for (const TRegOtrasTransacciones& t : Totals.OtrasCuentas->ListTransacciones()) {
    if (!t.AfectaCostoOp) continue;
    if (!convert) {
      total += t.Monto;
      continue;
    }
    Currency local = std::to_string(t.MonedaOperacion) != MonedaLocal ? t.Monto * t.FactorCambio : t.Monto;
    // The sum goes through local currency first. With local "1", a line of 10 in currency 2 at
    // factor 36 is 360 local; a purchase in currency 2 at factor 40 then counts 360 / 40 = 9
    // before Cut. A zero factor gives zero, which avoids the division.
    if (purchase_currency != MonedaLocal && !Devolucion)
      local = h.Total_FactorCambio == Currency() ? Currency() : Cut(local / h.Total_FactorCambio);
    total += local;
  }
  return total;
}

void TPurchaseHeaderBuilder::SetSwitches(PostingRun& run, const TPurchaseSwitches& s) {
  run.UpdateCostos = s.ModifyCosto;
  // Prices are updated when they are either recalculated or edited by hand, but RecalcPrecios
  // follows the recalculation alone.
  run.UpdatePrecios = s.CalcNewPrecios || s.EditPrecios;
  run.RecalcPrecios = s.CalcNewPrecios;
  run.UpdateCostCompuesto = s.UpdeteCostosCompuesto;
  run.UpdatePrecCompuesto = s.UpdatePreciosCompuesto;
  run.EditPrices = s.EditPrecios;
  run.IncluirFlete = s.AfectaFleteCosto;
  run.AplicarPorcentFlete = s.DistribuirFlete;
  run.FileFormatoOriginal = s.MainFormatoImpresion;
  run.UsingNewFPago = s.AllowActivarNewPago;
  run.PlanillaImportacion = s.PlanillaImportacion;
  run.EditorPrecios = s.EditorPrecios;
  run.KelvoComprasOtrasCuentasForm = s.OtrasCuentas;
}

void TPurchaseHeaderBuilder::Build(RegEncOperacion& h) const {
  const TPurchaseHeaderWindow& w = Window;
  // 2: always.
  h.NameDocumento = w.PrxDocumento;
  h.NumeroDocumento = "PENDIENTE";
  h.Dep_Source = w.DepSource;
  h.Dep_SourceName = w.DepSourceName;
  h.Dep_Target = w.DepTarget;
  h.Dep_TargetName = w.DepTargetName;
  h.MonedaOp = h.Total_MonedaPago = w.MonedaOperacion;
  h.Responsable = w.KeyProveedor;
  h.Total_FactorCambio = Currency::FromInteger(1);
  if (w.MonedasVisible && w.MonedasIndex > 0) h.Total_FactorCambio = w.FactorMonedaCurso;
  // 3: a posted or printed purchase.
  if (h.StatusOp != 1 && (Devolucion || h.StatusOp != 4)) return;
  // Without a calculator the header keeps "PENDIENTE" and the fields written so far.
  if (Totals.Calc == nullptr) return;
  const PurchaseTotalsCalculator& c = *Totals.Calc;
  // Cut to 40 here and to 30 again when it becomes NumeroDocumento, so a longer supplier number
  // differs between the two fields.
  h.Total_NumeroDocumento = Utf8Left(Totals.Documento, 40);
  // The purchase goes by the supplier's number (the posting keeps it); the
  // number a print drew stays; otherwise a placeholder the posting replaces
  // by the counter's.
  if (!w.NumeroImpreso.empty())
    h.NumeroDocumento = w.NumeroImpreso;
  else if (!h.Total_NumeroDocumento.str().empty())
    h.NumeroDocumento = Utf8Left(h.Total_NumeroDocumento.str(), 30);
  else
    h.NumeroDocumento = std::to_string(RandomNumber ? RandomNumber() : RandomAllow(0, 2147483646) + 1);
  h.Total_NumeroControl = Utf8Left(Totals.Control, 40);
  h.Total_OrdenCompra = Utf8Left(Totals.OrdenCompra, 40);
  h.Clasificacion = Totals.ClasifyCode;
  h.DescripClasify = Totals.ComboOperacion;
  h.AutorizadoPor = Totals.Condiciones;
  h.Total_CentroCosto = Totals.CentroDeCosto;
  h.Total_RifCliente = Utf8Left(Totals.Fiscal2, 50);
  h.Total_NitCliente = Utf8Left(Totals.Fiscal1, 50);
  h.Total_Bruto = c.Edit_Bruto.Value;
  h.Total_FreeFlete = w.FleteFree;
  const TPorcentMonto d1 = LocatePorcent(c.Edit_Descuento1);
  h.Total_Dcto1Porcent = d1.Porcent, h.Total_Dcto1Moneda = d1.Monto, h.Total_Dcto1Origen = d1.Origen;
  const TPorcentMonto d2 = LocatePorcent(c.Edit_Descuento2);
  h.Total_Dcto2Porcent = d2.Porcent, h.Total_Dcto2Moneda = d2.Monto, h.Total_Dcto2Origen = d2.Origen;
  const TPorcentMonto f = LocatePorcent(c.Edit_Flete);
  h.Total_FletePorcent = f.Porcent, h.Total_FleteMoneda = f.Monto, h.Total_FleteOrigen = f.Origen;
  h.Total_BaseImponible = c.Edit_BaseImponible.Value;
  h.Total_BaseImponibleImp2 = c.BaseImponible2;
  const TPorcentMonto i1 = LocatePorcent(c.Edit_Impuesto1);
  h.Total_Imp1Porcent = i1.Porcent, h.Total_Imp1Moneda = i1.Monto;
  const TPorcentMonto i2 = LocatePorcent(c.Edit_Impuesto2);
  h.Total_Imp2Porcent = i2.Porcent, h.Total_Imp2Moneda = i2.Monto;
  h.Total_Neto = c.Edit_TotalNeto.Value;
  h.Total_SaldoOperacion = Totals.Saldo;
  h.Total_Vuelto = Totals.TotalVuelto;
  // A zero date leaves the header's own, while TotalF_Libro is copied even when zero.
  if (c.Fechas.FEmision != 0) h.TotalF_Emision = c.Fechas.FEmision;
  if (c.Fechas.FVencimiento != 0) h.TotalF_Vencimiento = c.Fechas.FVencimiento;
  h.TotalF_Libro = c.Fechas.Libro;
  h.Total_DiasVcto = c.Fechas.Dias;
  h.Total_PersonaContacto = Totals.Contacto;
  h.Total_TelefonoContacto = Totals.Telefono;
  h.Total_OtrosCostos = SumarOtrosCostos(h);
  TSalesHeaderBuilder::LoadMemo(Totals.MemoDespacho, h.Total_DireccionDespacho);
  TSalesHeaderBuilder::LoadMemo(Totals.MemoDetalle, h.Total_DetalleComentario);
  LoadFormadePago(Totals.Pagos, w.MonedaOperacion, h);
  // Cleared first, so an unticked discount or a hint that does not parse leaves zero, not an old
  // rate.
  h.Total_DctoIVA_Alicuota = Currency();
  if (c.CheckDescuento && !c.CheckDescuentoHint.empty()) {
    Currency alicuota;
    if (Currency::TryParse(c.CheckDescuentoHint, alicuota)) h.Total_DctoIVA_Alicuota = alicuota;
  }
  const RegNodoVuelto& v = Totals.Vuelto;
  h.Total_CambioCodeMoneda = v.CodeMoneda;
  h.Total_CambioOrigen = v.OrigenVuelto;
  h.Total_CambioMonto = v.MontoVuelto;
  h.Total_CambioCodeVuelto = v.CodeVuelto;
  h.Total_CambioFactor = v.FactorVuelto;
  h.Total_TipoFactorCambio = v.FactorTipo;
  h.Total_VtanaPago = w.AllowActivarNewPago ? 1 : 0;
  // An open balance of a purchase in local currency also records a reference currency and its
  // factor. If a condition fails or the currency is not found, the three balance fields stay as
  // they were.
  if (h.Total_SaldoOperacion > Currency() && std::to_string(h.MonedaOp) == MonedaLocal && w.AllowSaveSaldoDolares &&
      w.MonedasVisible && BuscarMoneda) {
    TMonedaFactor m;
    const std::string code = std::to_string(w.CodeMonedaCurso);
    if (BuscarMoneda(code, m)) {
      h.Total_MonedaSaldo = code;
      h.Total_FactorSaldo = m.Factor.ToDouble();
      h.Total_FactorTipo = static_cast<uint8_t>(m.Tipo);
    }
  }
}
