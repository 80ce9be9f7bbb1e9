/*
 * Adds up a product's warehouse stock rows and brings the two totals in its fixed-balance row into
 * line with them. StoreStockTotals has SumStockRows read the stock table first, then looks up the
 * fixed row and writes only if a total differs. Errors reach the caller after the range or the
 * pending edit has been cancelled.
 */
#include "core/data/stock_totals.h"

#include "core/data/table_state_guard.h"

using nuxtor::Variant;

namespace {
// The kind of the stock-per-warehouse rows of SinvDep.
constexpr int32_t kStockRow = 4;
}  // namespace

TStockSums SumStockRows(nuxtor::TNUXTORTable& stock, const std::string& product) {
  TTableStateGuard guard(stock);
  stock.SetIndexName("");
  // Equal bounds limit the loop to this product's rows of that kind; a product without any gives
  // two zero sums.
  stock.SetRange({Variant(kStockRow), Variant(product)}, {Variant(kStockRow), Variant(product)});
  TStockSums sums;
  try {
    for (stock.First(); !stock.Eof(); stock.Next()) {
      sums.Existencia += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
      sums.Detallada += stock.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
    }
  } catch (...) {
    stock.CancelRange();
    throw;
  }
  stock.CancelRange();
  return sums;
}

bool StoreStockTotals(nuxtor::TNUXTORTable& stock, nuxtor::TNUXTORTable& fixed, const std::string& product) {
  const TStockSums sums = SumStockRows(stock, product);
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  // A missing balance row is reported as false and not created here.
  if (!fixed.FindKey({Variant("B"), Variant(product)})) return false;
  nuxtor::TField* existencia = fixed.FieldByName("FX_EXISTENCIA");
  nuxtor::TField* detallada = fixed.FieldByName("FX_EXISTENCIADETALLADA");
  // Equal totals count as success without an edit or a post, so the table's post events do not run
  // for nothing.
  if (existencia->AsCurrency() == sums.Existencia && detallada->AsCurrency() == sums.Detallada) return true;
  fixed.Edit();
  try {
    existencia->SetAsCurrency(sums.Existencia);
    detallada->SetAsCurrency(sums.Detallada);
    fixed.Post();
  } catch (...) {
    if (Editing(fixed)) fixed.Cancel();
    throw;
  }
  return true;
}
