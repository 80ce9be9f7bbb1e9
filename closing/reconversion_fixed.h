// The fixed-balances table's unit (SFixed + PREFIJOINV) of a reconversion.
//   1. Once per journal, a unit of its own: the table copied whole to
//      "SFixedORG" (an older one replaced only here, never on a resume), so
//      the former table survives the run.
//   2. A table unit (reconversion_units.h): the copy made by CopyTable has
//      the table's own fields, indexes and BLOBs (FX_LASTOPERATION and any
//      installed field kept); in it, per row type, the statistics columns
//      that hold amounts; product cost records (costs, prices, margins,
//      taxes) and cost fields; the balances and statistics of bank accounts
//      in the local currency (a foreign account's row is left as it is, as
//      its transactions are). The summary row "Inventario" (1) gets average
//      cost × stock before and after.
//   3. The copy replaces the table only when its row count and key set
//      equal the table's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "closing/reconversion_journal.h"

namespace nuxtor {
class TNUXTORTable;
}
struct RegCostos;
struct TReconversionContext;
class TReconversionUnits;

// The summary row the products' inventory value goes to.
inline constexpr int kResumenInventario = 1;

// The statistics columns (0-based, in each group of 21) holding amounts for
// a row type; empty for a type without amounts.
const std::vector<int>& StatisticsAmountColumns(char row_type);

class TFixedConversion {
 public:
  explicit TFixedConversion(TReconversionContext& context);
  ~TFixedConversion();
  TFixedConversion(const TFixedConversion&) = delete;
  TFixedConversion& operator=(const TFixedConversion&) = delete;
  // Both units, on the folder being converted.
  void Run(TReconversionUnits& units);
  // Converts the rows of the open copy; the unit's figures.
  TUnitFigures ConvertRows(nuxtor::TNUXTORTable& copy);
  // UpdateCostosPrecios on a decoded record.
  void ConvertCostos(RegCostos& costs) const;
  // GetExistenciaInventario (the products and stock tables opened once and
  // kept open for the next product).
  Currency Stock(const std::string& product);

 private:
  void CheckSameRows(nuxtor::TNUXTORTable& copy);

  TReconversionContext& context_;
  std::string table_;
  struct TStockTables;
  std::unique_ptr<TStockTables> stock_;
};
