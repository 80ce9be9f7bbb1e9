// A fake of the price engine's data for tests: the cost record and rates
// the framework's stock look-up would give, departments and lots by key,
// and counts of the stock and department reads.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/settings.h"
#include "documents/sales/price_data.h"
#include "documents/framework/transaccion_data.h"
#include "tests/core/core_fixture.h"

class FakePriceData : public TPriceData {
 public:
  explicit FakePriceData(TTransaccionData& window) : window_(window) {}
  RegCostos Costos;
  Currency Rate1 = Curr("16");
  std::map<std::string, TDepartmentDiscounts> Departments;
  std::map<std::string, TLotRow> Lots;
  int StockReads = 0;
  int DepartmentReads = 0;

  void GetCostosProducto(const std::string&) override {
    window_.CostosProducto = Costos;
    const bool on = Settings().Impuesto1 && !window_.ExcentoImpuestos;
    window_.MtoImpuesto1Prd = on ? Rate1 : Currency();
    window_.MtoImpuesto1Porcent = true;
    window_.MtoImpuesto2Prd = Currency();
  }
  Currency FindExistencia(const std::string&, int32_t) override {
    ++StockReads;
    return Curr("7");
  }
  std::optional<TDepartmentDiscounts> FindDepartamento(const std::string& category) override {
    ++DepartmentReads;
    auto found = Departments.find(category);
    if (found == Departments.end()) return std::nullopt;
    return found->second;
  }
  std::optional<TLotRow> FindLote(const std::string& code, const std::string& lot) override {
    auto found = Lots.find(code + "|" + lot);
    if (found == Lots.end()) return std::nullopt;
    return found->second;
  }
  bool ReviewPrecioDolares(RegItemCombo&, const TLotRow&) override { return false; }

 private:
  TTransaccionData& window_;
};

