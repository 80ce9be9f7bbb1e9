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
  // A note application handed in without the classic window; the window's
  // own "Aplicando Notas" is read through Notas().
  std::unique_ptr<TAplicarNotaModel> KelvoAplicarNotaForm;

  // The classic window's model, or null while the window is absent.
  ClassicPaymentModel* Classic() const {
    return KelvoMontoCanceladoForm ? &KelvoMontoCanceladoForm->Model() : nullptr;
  }
  // The withholding dialog's ten vouchers (the session's, else the classic
  // window's), or null while neither exists.
  const WithholdingVoucherSet* Retenciones() const {
    if (FormRetencion) return &FormRetencion->Vouchers;
    return KelvoMontoCanceladoForm ? KelvoMontoCanceladoForm->Retenciones() : nullptr;
  }
  // The financing plan (the session's dialog, else the classic window's),
  // or null while neither exists.
  const FinancingPlan* Financiamiento() const {
    if (KelvoMontoFinanciarForm) return &KelvoMontoFinanciarForm->Plan;
    return KelvoMontoCanceladoForm ? KelvoMontoCanceladoForm->Financiamiento() : nullptr;
  }
  // The note of a return spread over open documents: the classic window's
  // when it has one, else the one handed in; null when none.
  const TAplicarNotaModel* Notas() const {
    if (KelvoMontoCanceladoForm && KelvoMontoCanceladoForm->Model().Notas) return KelvoMontoCanceladoForm->Model().Notas.get();
    return KelvoAplicarNotaForm.get();
  }
  // Frees the classic window and its lines.
  void ClearClassic() { KelvoMontoCanceladoForm.reset(); }
};
