/*
 * Copies an order window and, for status 1 or 4, its totals window into the header record that
 * posting and printing receive. BuildPurchaseHeader reads the StatusOp already in the record,
 * fills the document's own fields and then decides whether to go on to the totals. The discounts,
 * freight and taxes pass through LocatePorcent, which splits one edit into percentage, amount and
 * origin.
 */
#include "documents/purchases/purchase_header.h"

#include "core/kelvo_library.h"
#include "documents/framework/totales_rules.h"

namespace {

Currency NumeroDelTexto(const std::string& text) {
  Currency value;
  // Text that does not parse becomes zero, so a bad label gives a zero companion number instead of
  // an error.
  if (!Currency::TryParse(Convert_Mask(text, 2), value)) return Currency();
  return value;
}

}  // namespace

TPorcentMonto LocatePorcent(const TPurchaseEdit& edit) {
  TPorcentMonto r;
  const Currency beside = NumeroDelTexto(edit.Label);
  if (edit.IsPercent()) {
    r.Origen = 0;
    r.Porcent = edit.Value;
    r.Monto = beside;
  } else {
    // Value 50 beside a label of 5 gives Monto 50 and Porcent 5; with a percent edit the two
    // change places.
    r.Origen = 1;
    r.Monto = edit.Value;
    r.Porcent = beside;
  }
  return r;
}

void BuildPurchaseHeader(const TOrderHeaderWindow& w, const TPurchaseHeaderTotals* totals, int32_t random,
                         RegEncOperacion& h) {
  h.NameDocumento = w.NameDocumento;
  const bool final_status = h.StatusOp == 1 || h.StatusOp == 4;
  h.NumeroDocumento = final_status ? std::to_string(random) : std::string("PENDIENTE");
  h.Dep_Source = w.DepSource;
  h.Dep_SourceName = w.DepSourceName;
  h.Dep_Target = w.DepTarget;
  h.Dep_TargetName = w.SupplierName;
  h.MonedaOp = w.MonedaOperacion;
  h.Responsable = w.KeyProveedor;
  // The factor stays 1 unless the supplier's currency is chosen.
  h.Total_FactorCambio = w.EnMonedaProveedor ? w.FactorMonedaCurso : Currency::FromInteger(1);
  // A parked document leaves here, and its totals fields keep whatever the record held before the
  // call.
  if (!final_status || totals == nullptr || totals->Calc == nullptr) return;
  const TPurchaseHeaderTotals& t = *totals;
  const PurchaseTotalsCalculator& c = *t.Calc;
  h.Clasificacion = t.ClasifyCode;
  h.DescripClasify = t.Clasificacion;
  h.AutorizadoPor = t.Condiciones;
  h.Total_CentroCosto = t.CentroCosto;
  h.Total_Bruto = c.Edit_Bruto.Value;
  const TPorcentMonto d1 = LocatePorcent(c.Edit_Descuento1);
  h.Total_Dcto1Porcent = d1.Porcent, h.Total_Dcto1Moneda = d1.Monto, h.Total_Dcto1Origen = d1.Origen;
  const TPorcentMonto d2 = LocatePorcent(c.Edit_Descuento2);
  h.Total_Dcto2Porcent = d2.Porcent, h.Total_Dcto2Moneda = d2.Monto, h.Total_Dcto2Origen = d2.Origen;
  const TPorcentMonto flete = LocatePorcent(c.Edit_Flete);
  h.Total_FletePorcent = flete.Porcent, h.Total_FleteMoneda = flete.Monto, h.Total_FleteOrigen = flete.Origen;
  h.Total_BaseImponible = c.Edit_BaseImponible.Value;
  h.Total_BaseImponibleImp2 = c.BaseImponible2;
  // The taxes' origins are not stored.
  const TPorcentMonto i1 = LocatePorcent(c.Edit_Impuesto1);
  h.Total_Imp1Porcent = i1.Porcent, h.Total_Imp1Moneda = i1.Monto;
  const TPorcentMonto i2 = LocatePorcent(c.Edit_Impuesto2);
  h.Total_Imp2Porcent = i2.Porcent, h.Total_Imp2Moneda = i2.Monto;
  h.Total_Neto = c.Edit_TotalNeto.Value;
  if (t.FEmision != 0) h.TotalF_Emision = t.FEmision;
  if (t.FVencimiento != 0) h.TotalF_Vencimiento = t.FVencimiento;
  h.Total_DiasVcto = t.DiasVencimiento;
  h.Total_PersonaContacto = t.Contacto;
  h.Total_TelefonoContacto = t.Telefono;
  LoadMemo(t.Despacho, h.Total_DireccionDespacho);
  LoadMemo(t.Comentario, h.Total_DetalleComentario);
}
