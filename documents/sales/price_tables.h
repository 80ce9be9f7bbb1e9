// TPriceTables: the price engine's reads from the company's tables: the
// department's discounts (Scategoria) and a lot (Sinvlote), each on the
// table's primary index, the tables put back as they were found; the cost
// record, the stock and the imported lot prices through the framework's
// stock look-up. The inventory tables and the statistics table of the data
// modules must be open.
#pragma once

#include "documents/sales/price_data.h"

class TKelvoDataModules;
class TStockLookup;

class TPriceTables final : public TPriceData {
 public:
  // Both must outlive the reader; `stock` works on the window's fields the
  // engine's context refers to.
  TPriceTables(TKelvoDataModules& modules, TStockLookup& stock) : modules_(modules), stock_(stock) {}

  void GetCostosProducto(const std::string& code) override;
  // The stock row of the warehouse (else of warehouse −1), less what other
  // operations hold.
  Currency FindExistencia(const std::string& code, int32_t warehouse) override;
  std::optional<TDepartmentDiscounts> FindDepartamento(const std::string& category) override;
  std::optional<TLotRow> FindLote(const std::string& code, const std::string& lot) override;
  bool ReviewPrecioDolares(RegItemCombo& entry, const TLotRow& lot) override;

 private:
  // Puts the lots table on (code, lot, random); false when absent.
  bool PositionLote(const std::string& code, const std::string& lot, const int32_t* random);

  TKelvoDataModules& modules_;
  TStockLookup& stock_;
};
