// TPriceTables: the price engine's reads from the company's tables: the
// department's discounts (Scategoria) and a lot (Sinvlote), each on the
// table's primary index, which is put back afterwards. The inventory tables
// of the data modules must be open (InventarioOpenFiles).
#pragma once

#include "documents/sales/price_data.h"

class TKelvoDataModules;

class TPriceTables : public TPriceData {
 public:
  // `modules` must outlive the reader.
  explicit TPriceTables(TKelvoDataModules& modules) : modules_(modules) {}

  std::optional<TDepartmentDiscounts> FindDepartamento(const std::string& category) override;
  std::optional<TLotRow> FindLote(const std::string& code, const std::string& lot) override;

 protected:
  TKelvoDataModules& modules_;
};
