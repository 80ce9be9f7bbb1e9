// The spreadsheet import's look-ups on the company's tables: products by
// code or reference, associated codes, lots.
#pragma once

#include "documents/worksheets/spreadsheet_import.h"

class TKelvoDataModules;

class TSpreadsheetTables : public ISpreadsheetProducts {
 public:
  // `modules` with the inventory area open; it outlives this object.
  explicit TSpreadsheetTables(TKelvoDataModules& modules) : modules_(modules) {}

  std::optional<Product> FindProduct(const QString& key, int kind) const override;
  std::optional<CodeBar> FindCodeBar(const QString& key) const override;
  bool LotExists(const QString& code, const QString& lot) const override;

 private:
  TKelvoDataModules& modules_;
};
