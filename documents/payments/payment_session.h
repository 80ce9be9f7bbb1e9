// PaymentSession: the payment dialogs a totals window keeps while it lives,
// each created on first need and null while absent. The sales and purchase
// totals windows own one; posting and printing read the models, never the
// widgets. Destroying the session frees the dialogs (the payment is then
// taken again), as does ClearClassic when the document's net total changes.
#pragma once

#include <memory>

#include "documents/payments/aplicar_nota.h"
#include "documents/payments/form_retencion.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/monto_financiar_form.h"

struct PaymentSession {
  // The classic payment window "Forma de Pago".
  std::unique_ptr<TKelvoMontoCanceladoForm> KelvoMontoCanceladoForm;
  // The financing dialog of the classic window's "&Financiar".
  std::unique_ptr<TKelvoMontoFinanciarForm> KelvoMontoFinanciarForm;
  // The withholding vouchers dialog of the classic window's "Retenciones".
  std::unique_ptr<TFormRetencion> FormRetencion;
  // The note application of a return (its window is not built yet).
  std::unique_ptr<TAplicarNotaModel> KelvoAplicarNotaForm;

  // The classic window's model, or null while the window is absent.
  ClassicPaymentModel* Classic() const {
    return KelvoMontoCanceladoForm ? &KelvoMontoCanceladoForm->Model() : nullptr;
  }
  // The withholding dialog's ten vouchers, or null while it is absent.
  const WithholdingVoucherSet* Retenciones() const { return FormRetencion ? &FormRetencion->Vouchers : nullptr; }
  // The financing plan, or null while the financing dialog is absent.
  const FinancingPlan* Financiamiento() const {
    return KelvoMontoFinanciarForm ? &KelvoMontoFinanciarForm->Plan : nullptr;
  }
  // Frees the classic window and its lines.
  void ClearClassic() { KelvoMontoCanceladoForm.reset(); }
};
