/*
 * Joins fixed terms, a status and classification codes into the filter texts that pick products
 * and warehouses for supplier documents.
 */
#include "documents/purchases/purchase_filters.h"

#include "core/kelvo_library.h"
#include "documents/framework/item_editor_rules.h"

// With `status_p` true both status terms ask for True, so just active products pass; with false
// the pair accepts either value.
std::string FiltroProductosCompras(bool status_p) {
  return "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" + ")) AND" +
         "((FI_CLASIFICACION = " + std::to_string(0) + ") OR " + " (FI_CLASIFICACION = " + std::to_string(3) +
         ") OR " + " (FI_CLASIFICACION = " + std::to_string(1) + ")) ";
}

// The item editor's warehouse filter is the same text.
std::string FiltroDepositosCompras(bool status_d) { return FiltroDepositos(status_d); }

std::string SubFiltroDepositos(bool warehouses_exist, bool productos_sin_deposito) {
  // This test comes first, so `productos_sin_deposito` has no effect while no warehouse exists.
  if (!warehouses_exist) return std::string(" AND FI_DEPOSITOS = ") + "False";
  if (!productos_sin_deposito) return std::string(" AND FI_DEPOSITOS = ") + "True";
  return {};
}

std::string FiltroOrdenCompra(bool status_p, bool bloquea_servicios) {
  // `head` stops inside the second classification term, so each return below must close that term
  // and the group itself.
  const std::string head = "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" +
                           ")) AND" + "((FI_CLASIFICACION = " + std::to_string(0) + ") OR " +
                           "(FI_CLASIFICACION = " + std::to_string(3);
  if (bloquea_servicios) return head + "))";
  return head + ") OR " + "(FI_CLASIFICACION = " + std::to_string(1) + ")) ";
}

std::string FiltroOrdenServicio(bool status_p) {
  return "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" + ")) AND" +
         "(FI_CLASIFICACION = " + std::to_string(1) + ") ";
}
