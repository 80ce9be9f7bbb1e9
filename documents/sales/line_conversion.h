// Converting the lines of a sale between the local currency and the
// transaction currency: each amount is converted by the exchange factor and
// the line's discounts and taxes are recomputed from the converted price.
// The currency selector still shows the currency the document is leaving.
#pragma once

#include <cstdint>

#include "core/document_records.h"
#include "core/money.h"

// What a conversion needs of the window: the selector's position (0 local,
// 1 transaction currency), the factor and the display switch of the grid.
struct TLineConversion {
  int32_t SelectorIndex = 0;
  Currency FactorCambio;
  bool DisplayIVAGrid = false;

  // Kind 0: `value` into the other currency (÷ factor leaving the local
  // currency, × factor leaving the transaction currency), cut; kinds 1 and
  // 2: the first and second discount amounts from their percentages; kinds
  // 3 and 4: taxes 1 and 2 of the discounted price (a fixed tax stays as
  // it is). A recomputation that does not apply answers `value`.
  Currency CalcularNewValue(int kind, const RegItemsProducto& line, Currency value) const;
  // One line into the other currency, in the order its amounts depend on
  // each other. A discount held only as an amount is dropped.
  void RecalcularPrecioNodo(RegItemsProducto& line) const;
};
