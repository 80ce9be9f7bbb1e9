/*
 * Computes unit costs and totals for a document's entry row and formats them as trimmed text.
 * CellTexts uses LineTotal, so the total in the list follows the same rounding as the one computed
 * on entry.
 */
#include "documents/purchases/purchase_entry_row.h"

#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace purchase_entry_row {

namespace {

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

}  // namespace

Currency LineTotal(Currency cost, Currency quantity) { return MulEven(cost, quantity); }

Currency CostFromTotal(Currency total, Currency quantity, int decimals) {
  // Guards the division below; otherwise a total of 10.00 for 4 units gives 2.50.
  if (quantity == Currency()) return Currency();
  return TruncDecimalAllow(true, MulDivEven(total, Currency::FromInteger(1), quantity), decimals, true);
}

std::string FillText(Currency cost, int decimals) { return Trimmed(Format("%16.*F", {decimals, cost})); }

std::array<std::string, 3> CellTexts(const RegItemsProducto& line, int quantity_decimals, int amount_decimals) {
  // Affects only the quantity cell; the total is worked out from the stored values, not from the
  // rounded texts.
  const int n = line._Decimal ? quantity_decimals : 0;
  return {Trimmed(Format("%15.*N", {n, line.Cantidad})), Trimmed(Format("%15.*N", {amount_decimals, line.CostoPrecio})),
          Trimmed(Format("%15.*N", {amount_decimals, LineTotal(line.CostoPrecio, line.Cantidad)}))};
}

}  // namespace purchase_entry_row
