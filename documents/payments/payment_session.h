// PaymentSession: the payment dialogs a totals window keeps while it lives,
// each created on first need and null while absent. The sales and purchase
// totals windows own one; posting and printing read the models, never the
// widgets. Destroying the session frees the dialogs (the payment is then
// taken again), as does ClearClassic when the document's net total changes.
#pragma once

#include <memory>

#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/monto_financiar_form.h"

struct PaymentSession {
  // The classic payment window "Forma de Pago".
  std::unique_ptr<TKelvoMontoCanceladoForm> KelvoMontoCanceladoForm;
  // The financing dialog of the classic window's "&Financiar".
  std::unique_ptr<TKelvoMontoFinanciarForm> KelvoMontoFinanciarForm;

  // The classic window's model, or null while the window is absent.
  ClassicPaymentModel* Classic() const {
    return KelvoMontoCanceladoForm ? &KelvoMontoCanceladoForm->Model() : nullptr;
  }
  // Frees the classic window and its lines.
  void ClearClassic() { KelvoMontoCanceladoForm.reset(); }
};
