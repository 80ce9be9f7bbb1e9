// Whether a warehouse or a zone is still in use, and which products a
// warehouse holds: the display-free checks behind the warehouse and zone
// screens' delete refusal and their "products of the warehouse" list.
//
// Every check leaves the table as it found it (index, range, filter), an
// exception included; a check that fails raises, and the caller refuses the
// delete.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {
class TDataSet;
class TNUXTORTable;
}  // namespace nuxtor

// A stock row (SinvDep) of the warehouse exists, whatever its quantity.
// Ranges FT_KEYLOAD on (warehouse .. warehouse).
bool WarehouseHasStock(nuxtor::TNUXTORTable& stock, int32_t warehouse);

// A row of `table` whose `field` equals `code` exists. The code is compared
// whole: a quote or a "*" in it is only itself. What other stations posted is
// read; the filter is cleared and the table's state restored on every path.
bool AnyRowWith(nuxtor::TNUXTORTable& table, const char* field, const std::string& code);

// A customer (Sclientes) of the zone exists (FC_ZONA = the code).
bool ZoneHasCustomers(nuxtor::TNUXTORTable& customers, const std::string& zone);

// The products of a warehouse: a product (the current row of `products`) is
// listed when it is handled by warehouse (FI_DEPOSITOS) and has a stock row
// (warehouse, product) on FT_KEYLOAD, whatever the quantity.
class TWarehouseProducts {
 public:
  // `stock` is SinvDep; it must outlive the object. Its index is switched
  // to FT_KEYLOAD while the object lives and restored afterwards.
  TWarehouseProducts(nuxtor::TNUXTORTable& stock, int32_t warehouse);
  ~TWarehouseProducts();
  TWarehouseProducts(const TWarehouseProducts&) = delete;
  TWarehouseProducts& operator=(const TWarehouseProducts&) = delete;

  // The record filter of the product table.
  bool Accept(nuxtor::TDataSet& product);

 private:
  nuxtor::TNUXTORTable& stock_;
  int32_t warehouse_;
  std::string index_;  // the stock table's index on entry
};
