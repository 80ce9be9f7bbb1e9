// TCollectorTables: the company tables a collector file is read against:
// the product table (by code or reference), the associated codes and the
// products' cost records. Every table is left on the index and range it had.
#pragma once

#include "documents/worksheets/collector_import.h"

class TKelvoDataModules;

class TCollectorTables : public ICollectorCatalog {
 public:
  // `modules` with the inventory area and FX_FIXED open; outlives this.
  explicit TCollectorTables(TKelvoDataModules& modules) : modules_(modules) {}

  std::optional<TCollectorProduct> FindProduct(const std::string& key, bool by_reference) override;
  bool FindAssociated(const std::string& code, std::string& product, std::string& lot) override;

 private:
  TKelvoDataModules& modules_;
};
