// The arithmetic and texts of the entry row of supplier documents, without
// a display: the line total from the unit cost, the unit cost from a typed
// total, the cost field's fill text and the three cells a line shows in
// the item list (quantity, unit cost, total).
#pragma once

#include <array>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

namespace purchase_entry_row {

// Leaving the cost: total := cost × quantity at four decimals.
Currency LineTotal(Currency cost, Currency quantity);
// Leaving the total (with ModifyCosto and a total other than 0): the unit
// cost cut to `decimals` amount decimals (TruncDecimalAllow, rounding on);
// 0 for a quantity of 0.
Currency CostFromTotal(Currency total, Currency quantity, int decimals);
// The cost field's text: "%16.<decimals>F", trimmed.
std::string FillText(Currency cost, int decimals);
// The cells of `line`: the quantity with "%15.<n>N" (n the quantity
// decimals when the line allows decimals, else 0), the unit cost and the
// line total (cost × quantity at four decimals) with "%15.<amount>N",
// each trimmed.
std::array<std::string, 3> CellTexts(const RegItemsProducto& line, int quantity_decimals, int amount_decimals);

}  // namespace purchase_entry_row
