/*
 * Decides whether a chosen purchase document may be loaded into the window. MatchPurchaseDocument
 * settles status, kind, currency and supplier first, with CheckMonedaCompra as its currency test,
 * and then the warehouse. Neither function keeps state; messages, questions and the change of
 * supplier go through the prompts object.
 */
#include "documents/purchases/purchase_load_rules.h"

#include <stdexcept>

bool CheckMonedaCompra(int selector, const TChosenPurchase& chosen, const TPurchaseWindowState& window,
                       IPurchaseLoadPrompts& prompts) {
  if (selector == 0) {
    if (chosen.Currency == window.MonedaOperacion) return true;
    prompts.Warn(kMonedaNoCorresponde);
    return false;
  }
  if (selector != 1) return true;
  int32_t local = 0;
  try {
    std::size_t used = 0;
    local = std::stoi(window.CodigoMonedaLocal, &used);
    // stoi stops at the first character that is not a digit, so "1A" would pass as 1; here used is
    // 1 and the size 2, and the code counts as no number.
    if (used != window.CodigoMonedaLocal.size()) return true;
  } catch (const std::exception&) {
    return true;  // a local code that is not a number names no other currency
  }
  return chosen.Currency == local || window.ManageMonedas;
}

TPurchaseMatch MatchPurchaseDocument(const TChosenPurchase& chosen, const TPurchaseWindowState& window,
                                     IPurchaseLoadPrompts& prompts) {
  if (chosen.Found) {
    const bool reloadable = chosen.Status == 2 || chosen.Status == 4 || (chosen.Kind == 6 && window.Kind == 7);
    if (reloadable) {
      if (!CheckMonedaCompra(1, chosen, window, prompts)) {
        prompts.Warn(kParametrosNoConcuerdan);
        return TPurchaseMatch::Refused;
      }
      // An empty window skips this test. Another supplier gives this warning alone; another
      // currency gives the test's own warning first.
      if (window.HasLines &&
          (chosen.Supplier != window.KeyProveedor || !CheckMonedaCompra(0, chosen, window, prompts))) {
        prompts.Warn(kParametrosNoConcuerdan);
        return TPurchaseMatch::Refused;
      }
      if (!prompts.TakeSupplier(chosen.Supplier)) return TPurchaseMatch::Refused;
    } else if (!CheckMonedaCompra(0, chosen, window, prompts)) {
      return TPurchaseMatch::Refused;
    }
  }
  if (!window.WarehouseVisible || window.DepSource == chosen.SourceWarehouse) return TPurchaseMatch::Accepted;
  const std::string question = "La operación original fue hecha con " + window.WarehousesCaption +
                               " diferentes, desea actualizar los items a este nueva selección";
  return prompts.Ask(question) ? TPurchaseMatch::AcceptedMovingLines : TPurchaseMatch::Refused;
}
