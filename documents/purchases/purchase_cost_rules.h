// PurchaseCostRules: the prices a supplier document's line keeps when it is
// accepted (OkEditandoPrecios): the typed cost before and after discounts,
// the discounts of the panel when the cost is the panel's result, whether
// the line is counted in detailed units, and the product's capacity.
#pragma once

#include "core/document_records.h"
#include "core/money.h"
#include "documents/purchases/purchase_partial_discount.h"

struct TLineaAceptada {
  Currency Costo;                 // the typed cost
  bool DescuentoVisible = false;  // the "Descuento" button is shown
  bool Detallado = false;         // the "Detallado" button is down
  Currency Capacity;              // FI_CAPACIDAD of the product
};

struct PurchaseCostRules {
  // Steps 1 to 3 into `line`; the panel's discounts go in only when the
  // button is shown and the typed cost is the panel's price after
  // discounts (tolerant comparison).
  static void OkEditandoPrecios(RegItemsProducto& line, const TLineaAceptada& accepted,
                                const PurchasePartialDiscount& panel);
};
