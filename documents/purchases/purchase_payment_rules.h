// The purchase and purchase-return totals, with no widget: the amounts of
// PurchaseTotalsCalculator plus the two "Aplicar Impuesto" boxes and the
// whole-unit rounding of tax 1 (ValidarImpuesto), the paid total and the
// balance, the amounts handed to the payment windows (GetOtrosMontos,
// GetBaseRetencion, GetMontoIVA, GetMontoRetencion), and the test that a
// supplier's document number was not entered before.
#pragma once

#include <string>

#include "core/money.h"
#include "documents/purchases/purchase_totals_calculator.h"

class TKelvoDataModules;

// The values of the company's settings row (SSistema) the payment reads.
struct TSistemaCompras {
  int32_t ModoIva = 0;          // MODO_IVA: tax 2 counts as VAT when above 0
  bool ContribuyenteEspecial = false;  // CONTRIBUYENTE_ESPECIAL
  Currency PorcentEspecial;     // PORCENT_ESPECIAL
  bool ModoRetencionVenta = false;     // MODORETENCIONVENTA
  std::string UtilizaFactor, UtilizaFactor2;
  std::string ClasificacionRetencion;  // CLASIFICACION_RETENCION_CLIENT
  bool IgualarCorrelativoCompra = false;  // IGUALARCORRELATIVOCOMPRA
  // From the first row of SSistema (absent fields stay as they are).
  void Load(TKelvoDataModules& modules);
};

class PurchasePaymentRules : public PurchaseTotalsCalculator {
 public:
  int TipoOperacion = 6;  // 6 purchase, 7 return
  TSistemaCompras Sistema;
  bool ActivarImpuesto1 = true, ActivarImpuesto2 = true;
  TPurchaseEdit Edit_TotalCancelado, Edit_Saldo;
  Currency _NetoNacional;

  // By ModoAjusteIVACompra: 0 tax 1 only while its box is ticked; 1 the
  // same, rounded to whole units (halves up); other values keep tax 1.
  // Tax 2 only while its box is ticked.
  void ValidarImpuesto() override;
  // The computation, then balance := net − paid.
  void Calcular(int source_recalc, bool make_recalc);
  // A click on either box.
  void ActivarImpuestoClick();
  // Leaving an amount edit (the base class's), then the balance.
  void Salir(const std::string& name);
  // Entering discount 1, 2 or the freight keeps its text; leaving it with
  // another number clears the VAT-reduction points (asked again).
  void EditEnter(TPurchaseEdit& edit, std::string& hint) const;
  void AnularHintDescuento(TPurchaseEdit& edit) override;
  std::string HintDescuento1, HintDescuento2, HintFlete;

  Currency GetTot(const TPurchaseEdit& edit) const { return GetMonto(edit); }
  // Gross − discount 1 − discount 2.
  Currency GetBaseRetencion() const;
  // Tax 1 when shown, plus tax 2 when shown and MODO_IVA is 1 or 2.
  Currency GetMontoIVA() const;
  // Freight (to four decimals) + taxes − discounts.
  void GetOtrosMontos();
  // The VAT withheld by a special taxpayer on a purchase or return
  // (PORCENT_ESPECIAL of the VAT, rounded); `iva` takes the VAT.
  Currency GetMontoRetencion(Currency& iva) const;
};

// The duplicate test of a purchase's supplier document number: found in
// the payables (FCP_KEYPAGOSFACT: supplier, number, 1) or as a document of
// kind 6, status 1 of the same supplier that is not voided (a kind 6 or 7
// row of net 0 is voided). Indexes are put back and ranges cancelled.
bool DocumentoYaIncluido(TKelvoDataModules& modules, const std::string& supplier, const std::string& number);
// "El documento identificado con el número " + number + " ya ha sido incluido."
std::string DocumentoYaIncluidoText(const std::string& number);
