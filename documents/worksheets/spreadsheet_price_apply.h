// TSpreadsheetPriceApply: the found rows of a spreadsheet import written as
// the products' and lots' sale prices, without a display.
//
// Invariants:
//  1. Everything is written in one engine transaction: all rows or none.
//  2. A product row writes only the levels the sheet gave a number for; the
//     others keep their stored values. A lot row writes price 1 of its lot,
//     and nothing when that price is 0.
//  3. In the local mode a level's price is the base: the taxes are worked,
//     the total rounded by the level's kind and split back into base and
//     taxes (four decimals kept, the remainder not absorbed).
//  4. In the foreign-currency mode only products in the factor currency are
//     touched, and only their foreign prices and margins.
//  5. Products without a cost record and lots that do not exist are skipped.
//     Training mode writes nothing.
#pragma once

#include <functional>
#include <vector>

#include "core/cost_record.h"
#include "documents/worksheets/spreadsheet_import.h"

class TKelvoDataModules;

// The company settings the application reads before it starts.
struct SpreadsheetTaxSettings {
  bool Iva1Activo = false;
  bool Iva2Activo = false;  // ACTIVAR_IMPUESTO2 with MODO_IVA 1 only
  bool PorcentImpuesto2 = true;
};

// Level `level` (0-based) of `record` with its base already in SinImpuesto:
// taxes, rounding of the total by its kind, the base worked back from the
// rounded total, the margin on the average cost.
void CalcularIVARedondeo(RegCostos& record, int level, const SpreadsheetTaxSettings& taxes);

class TSpreadsheetPriceApply {
 public:
  explicit TSpreadsheetPriceApply(TKelvoDataModules& modules) : modules_(modules) {}

  bool UpdateDolares = false;  // foreign-currency prices
  // (row index, row count) before each row.
  std::function<void(int, int)> OnProgress;

  // Applies `rows` (invariants 1 to 5). Raises after rolling back.
  void Run(const std::vector<TImportExcel>& rows);

 private:
  void ApplyRow(const TImportExcel& row);

  TKelvoDataModules& modules_;
  SpreadsheetTaxSettings taxes_;
  std::string moneda_factor_;
};
