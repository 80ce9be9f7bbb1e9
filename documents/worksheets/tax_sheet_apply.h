// TTaxSheetApply: "Totalizar" of the tax-rate sheet without a display.
// Every row marked changed gives its product the new tax: a plain or
// size/colour product its cost record (SFixed, its stored costs kept), a
// lot-managed product each of its lots, and every product its price offers
// and presentations (TTaxRateChange works each figure).
//
// Invariants:
//  1. Everything is written inside one engine transaction over SFixed,
//     Sinvlote and SInvOferta: a failure or a killed process leaves every
//     product as it was, and the sheet's rows are not touched.
//  2. A lot row stays self-consistent: its price without tax, taxes and
//     total are written together from the level worked.
//  3. A product without a cost record is skipped; one without lots or
//     offers just has none changed.
//  4. In training mode nothing is written and the run succeeds.
#pragma once

#include <functional>

#include "documents/worksheets/tax_rate_change.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TTaxSheetApply {
 public:
  // `modules` with the inventory area open, and the open working table;
  // both outlive the run.
  TTaxSheetApply(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet) : modules_(modules), sheet_(sheet) {}

  TTaxRateChange Change;
  // Advanced once per row of the sheet.
  std::function<void()> OnProgress;

  // Applies the sheet (invariants 1 to 4). Raises the engine's error after
  // rolling back.
  void Run();

 private:
  void UpdateRow(RegCostos& record);
  void UpdateProducto(const std::string& code, RegCostos& record);
  void UpdateLotes(const std::string& code, RegCostos& record);
  void UpdateOfertas(const std::string& code, RegCostos& record);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
};
