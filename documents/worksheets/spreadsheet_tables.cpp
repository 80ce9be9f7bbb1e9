/*
 * Answers the spreadsheet import's questions from the inventory tables, through one key search per
 * call. A closed table gives the same answer as a key that is not found. The methods move the
 * cursor and index of shared tables, so each holds a state guard while it searches and copies what
 * it needs into a value of its own.
 */
#include "documents/worksheets/spreadsheet_tables.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

QString Text(TNUXTORTable& table, const char* field) {
  return QString::fromStdString(table.FieldByName(field)->AsString());
}

}  // namespace

std::optional<ISpreadsheetProducts::Product> TSpreadsheetTables::FindProduct(const QString& key, int kind) const {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (!products.Active() || key.isEmpty()) return std::nullopt;
  TTableStateGuard guard(products);
  // Any kind other than 1 searches by code.
  products.SetIndexName(kind == 1 ? "FI_KEYREFERENCIA" : "");
  if (!products.FindKey({Variant(key.toStdString())})) return std::nullopt;
  // Only the value 1 in FI_MANEJOINVENTARIO marks a product as managed by lots.
  return Product{Text(products, "FI_CODIGO"), Text(products, "FI_DESCRIPCION"),
                 products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 1};
}

std::optional<ISpreadsheetProducts::CodeBar> TSpreadsheetTables::FindCodeBar(const QString& key) const {
  TNUXTORTable& codes = modules_.InventarioFiles.FDB_CODEBAR;
  if (!codes.Active() || key.isEmpty()) return std::nullopt;
  TTableStateGuard guard(codes);
  codes.SetIndexName("");
  if (!codes.FindKey({Variant(key.toStdString())})) return std::nullopt;
  return CodeBar{Text(codes, "FBARRA_PRODUCTO"), Text(codes, "FBARRA_LOTETALLA")};
}

bool TSpreadsheetTables::LotExists(const QString& code, const QString& lot) const {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return false;
  TTableStateGuard guard(lots);
  lots.SetIndexName("");
  // The key pairs product and lot, so the same lot code under another product does not match.
  return lots.FindKey({Variant(code.toStdString()), Variant(lot.toStdString())});
}
