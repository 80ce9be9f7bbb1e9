#include "masters/master_in_use.h"

#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

bool WarehouseHasStock(nuxtor::TNUXTORTable& stock, int32_t warehouse) {
  TTableStateGuard guard(stock);
  stock.Refresh();
  stock.SetIndexName("FT_KEYLOAD");
  stock.SetRange({nuxtor::Variant(warehouse)}, {nuxtor::Variant(warehouse)});
  stock.First();
  const bool any = !stock.Eof();
  stock.CancelRange();
  return any;
}

bool ZoneHasCustomers(nuxtor::TNUXTORTable& customers, const std::string& zone) {
  TTableStateGuard guard(customers);
  customers.SetOnFilterRecord(nullptr);
  customers.SetFilter("FC_ZONA = " + FilterLiteral(zone));
  customers.SetFiltered(true);
  customers.Refresh();
  customers.First();
  return !customers.Eof();
}

TWarehouseProducts::TWarehouseProducts(nuxtor::TNUXTORTable& stock, int32_t warehouse)
    : stock_(stock), warehouse_(warehouse), index_(stock.IndexName()) {
  stock_.Refresh();
  stock_.SetIndexName("FT_KEYLOAD");
}

TWarehouseProducts::~TWarehouseProducts() {
  try {
    stock_.SetIndexName(index_);
  } catch (...) {
    // Nothing can be reported from here; the index stays FT_KEYLOAD.
  }
}

bool TWarehouseProducts::Accept(nuxtor::TDataSet& product) {
  if (!product.FieldByName("FI_DEPOSITOS")->AsBoolean()) return false;
  const std::string code = product.FieldByName("FI_CODIGO")->AsString();
  return stock_.FindKey({nuxtor::Variant(warehouse_), nuxtor::Variant(code)});
}
