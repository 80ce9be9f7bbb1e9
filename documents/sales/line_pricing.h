// TLinePricing: what an accepted entry row writes into its line before the
// price checks: the selected price option's origin, units and commission,
// and the prices, discount and taxes, from the partial-discount panel while
// the panel holds this product's values, else from the option itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/document_records.h"
#include "documents/sales/partial_discount.h"
#include "documents/sales/price_context.h"

class TLinePricing {
 public:
  // The line takes the option at `position` of `options` (−1 or out of
  // range: none) and the panel's values: CantDescarga and Capacity 1,
  // VentaDetallada off and PosIndexPrices the position; then the option's
  // commission, origin, units, offer and department; then the panel's
  // prices when its ActualCodeDescuento is set, else the option's own
  // prices with no discount and rounding kind 0.
  static void TakeOption(RegItemsProducto& line, const std::vector<TRegDetallePrecios>& options, int32_t position,
                         const TPartialDiscount& panel);
};
