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

bool AnyRowWith(nuxtor::TNUXTORTable& table, const char* field, const std::string& code) {
  TTableStateGuard guard(table);
  const nuxtor::TFilterOptions options = table.FilterOptions();
  struct TClear {
    nuxtor::TNUXTORTable& table;
    nuxtor::TFilterOptions options;
    ~TClear() {
      try {
        table.SetFiltered(false);
        table.SetFilter("");
        table.SetFilterOptions(options);
        table.Refresh();
      } catch (...) {
        // The guard puts back what it can; nothing is reported from here.
      }
    }
  } clear{table, options};
  table.SetOnFilterRecord(nullptr);
  table.SetFilterOptions({nuxtor::foNoPartialCompare});
  table.SetFilter(std::string(field) + " = " + FilterLiteral(code));
  // What other stations posted, read before the filter applies (refreshing
  // a filtered table would make one more pass over it).
  table.Refresh();
  table.SetFiltered(true);
  table.First();
  return !table.Eof();
}

bool ZoneHasCustomers(nuxtor::TNUXTORTable& customers, const std::string& zone) {
  return AnyRowWith(customers, "FC_ZONA", zone);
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
