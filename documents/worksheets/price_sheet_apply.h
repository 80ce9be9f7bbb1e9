// TPriceSheetApply: the price sheet's "&Totalizar" without a display. Every
// row to apply carries, in FA_PRECIOS, the product's cost record with its
// new prices; the row writes them to the product's cost record (SFixed), to
// its lot (Sinvlote) or to its presentation (SInvOferta).
//
// Invariants:
//  1. Everything is written in one engine transaction: all rows or none; a
//     failure raises with nothing changed, so the sheet can be applied
//     again without compounding the change.
//  2. A product row writes only the active price levels, and keeps the
//     stored costs (the composite kinds excepted, which carry new costs and
//     set their parts' last cost); a
//     lot row and a presentation row write price 1 only.
//  3. Rows whose product, lot or presentation no longer exists are skipped.
//  4. Training mode writes nothing.
#pragma once

#include <functional>
#include <string>

#include "core/cost_record.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TPriceSheetApply {
 public:
  // `modules` with the inventory area open, and the open working table;
  // both outlive the run.
  TPriceSheetApply(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet) : modules_(modules), sheet_(sheet) {}

  int ActivePrices = kPriceLevels;  // the named price levels written
  bool ApplyImportada = false;      // the foreign-currency prices are worked
  bool Compuesto = false;           // a composite kind: the costs come too
  bool EliminarCentimos = false;    // "Eliminar Céntimos": every row applies
  // Advanced once per row of the sheet.
  std::function<void()> OnProgress;

  // Applies the sheet (invariants 1 to 4). Raises after rolling back.
  void Run();

 private:
  void UpdateRecordInventario(const RegCostos& update);
  void UpdateRecordPresentacion(const RegCostos& update);
  // The composite's visible parts whose last cost differs from their
  // average cost take it (a composite kind only).
  void UpdateLastCostoPartes(const std::string& code);

  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
};
