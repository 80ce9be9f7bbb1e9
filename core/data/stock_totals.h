// A product's total stock in its running-totals row (SFixed, kind "B"):
// FX_EXISTENCIA and FX_EXISTENCIADETALLADA are the sums of FT_EXISTENCIA
// and FT_EXISTENCIADETALLADA over the product's stock rows (kind 4 of
// SinvDep), every warehouse and lot. The stock window and the reports read
// the total; every posting that moves stock stores it inside its own
// transaction, through the very table components it writes the stock with,
// so the total lands or rolls back with the rows it sums.
//
// No Qt.
#pragma once

#include <string>

#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

struct TStockSums {
  Currency Existencia, Detallada;
};

// The sums of the product's stock rows as the cursor `stock` (SinvDep, any
// index) reads them: a posting's own writes included, no refresh. Its
// index, range and filter are put back.
TStockSums SumStockRows(nuxtor::TNUXTORTable& stock, const std::string& product);

// Writes the sums into the product's "B" row of `fixed` (SFixed) when they
// differ from what it holds; false when the product has no such row. The
// tables' index, range and filter are put back; `fixed` must not hold a row
// in edit.
bool StoreStockTotals(nuxtor::TNUXTORTable& stock, nuxtor::TNUXTORTable& fixed, const std::string& product);
