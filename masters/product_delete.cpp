/*
 * Decides whether a product may be deleted and removes the rows that depend on it. The check looks
 * for stock, then for visible movements, then for dependent rows that forbid the delete; the first
 * refusal ends it. DeleteOtros serves both purposes through `remove`: false only inspects, true
 * deletes the same ranges, so check and delete cannot drift apart. DeleteFixPart removes the
 * product's separate fixed row.
 */
#include "masters/product_delete.h"

#include <functional>

#include "core/data/sistema_files.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Looked up both as current files and, with the prefix below, as history files.
constexpr const char* kItemTables[] = {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"};
constexpr const char* kHistoryPrefix = "HIST_";

// One dependent table's rows of the product (DeleteAllRecordAsociados):
// with `remove` every row of the range goes (those `keep` names stay);
// else false at the first row whose `visible` field is set.
bool Associated(nuxtor::TNUXTORTable& table, const char* index, const nuxtor::TKeyValues& key, const char* visible,
                bool remove, const std::function<bool(nuxtor::TNUXTORTable&)>& keep = {}) {
  TTableStateGuard guard(table);
  table.Refresh();
  table.SetIndexName(index);
  // The same key at both ends limits the walk to rows matching the product.
  table.SetRange(key, key);
  table.First();
  while (!table.Eof()) {
    if (keep && keep(table)) {
      // A kept row has to be stepped over here, or the loop would never leave it.
      table.Next();
      continue;
    }
    if (remove) {
      // No Next() follows: deleting puts the cursor on the following row, and a further step would
      // skip it.
      table.Delete();
      continue;
    }
    // Without a `visible` field no row can refuse, so an inspecting call always answers true.
    if (visible != nullptr && table.FieldByName(visible)->AsBoolean()) return false;
    table.Next();
  }
  return true;
}

nuxtor::Variant Text(const std::string& code) { return nuxtor::Variant(code); }

}  // namespace

bool TProductDelete::TieneStock(const std::string& code) {
  nuxtor::TNUXTORTable& stock = *t_.Stock;
  TTableStateGuard guard(stock);
  stock.Refresh();
  stock.SetIndexName("");
  const nuxtor::TKeyValues key{nuxtor::Variant(4), Text(code)};
  stock.SetRange(key, key);
  // Either quantity above zero counts as stock, so goods set aside block the delete even when the
  // free quantity is 0. Negative quantities do not.
  for (stock.First(); !stock.Eof(); stock.Next())
    if (stock.FieldByName("FT_EXISTENCIA")->AsCurrency() > Currency() ||
        stock.FieldByName("FT_EXISTENCIAAPARTADA")->AsCurrency() > Currency())
      return true;
  return false;
}

bool TProductDelete::TestDelete(const std::string& table, const std::string& prefix, const std::string& folder,
                                const std::string& code) {
  const TKelvoSettings& s = Settings();
  const std::string file = prefix + table + s.EXTDATOS;
  // A missing file means no movements there, not an error.
  if (!FileExists(folder + file)) return false;
  nuxtor::TNUXTORTable view;  // DbViewFile: closed on every way out
  files_.Openfiles(view, file, folder, &files_.qzDataBaseI, true);
  if (!view.Active()) return false;
  view.Refresh();  // rows another station posted since the file was last read
  view.SetIndexName("FDI_KEYREPMOV");
  view.SetRange({Text(code)}, {Text(code)});
  // One visible row is enough; rows marked not visible do not hold the product back.
  for (view.First(); !view.Eof(); view.Next())
    if (view.FieldByName("FDI_VISIBLE")->AsBoolean()) return true;
  return false;
}

bool TProductDelete::TieneOperacionesActuales(const std::string& code) {
  const TKelvoSettings& s = Settings();
  for (const char* table : kItemTables)
    if (TestDelete(table, "", s.DATABASEPATH + s.DATAPATH, code)) return true;
  return false;
}

bool TProductDelete::TieneOperaciones(const std::string& code) {
  // Current files come first, so the history folders are searched only when these hold nothing.
  if (TieneOperacionesActuales(code)) return true;
  const TKelvoSettings& s = Settings();
  const std::string root = s.DATABASEPATH + s.HISTORICOPATH;
  for (const std::string& entry : FindFiles(root, "*", true)) {
    // Other folders under the history root are passed over.
    if (entry.find("PERIODO") == std::string::npos) continue;
    for (const char* table : kItemTables)
      if (TestDelete(table, kHistoryPrefix, root + entry + "\\", code)) return true;
  }
  return false;
}

bool TProductDelete::DeleteOtros(const TProductKind& p, bool remove) {
  const nuxtor::TKeyValues code{Text(p.Code)};
  bool allowed = true;
  // Steps that count run only while nothing refused; the others always.
  auto counts = [&](const std::function<bool()>& step) {
    // When removing, step() stands before `allowed` so that it runs whatever came before. When
    // checking, the first refusal skips the later counted steps.
    if (remove || allowed) allowed = step() && allowed;
  };
  // These uncounted calls pass no visible field: they delete when removing and refuse nothing when
  // checking.
  if (p.TipoCosto == 1) Associated(*t_.Lots, "", code, nullptr, remove);
  Associated(*t_.Offers, "FO_KEYLOAD", code, nullptr, remove);
  counts([&] { return Associated(*t_.Serials, "FS_DEPOSITO", code, "FS_VISIBLE", remove); });
  Associated(*t_.Stock, "", {nuxtor::Variant(4), Text(p.Code)}, nullptr, remove);
  if (p.Clasificacion == 2) {
    // For classification 2 the rows are found through the other index and cannot refuse; for the
    // rest a visible row does.
    Associated(*t_.Composites, "FI_KEYPARTE", code, nullptr, remove);
  } else {
    counts([&] { return Associated(*t_.Composites, "FI_KEYCOSTOS", code, "FC_VISIBLE", remove); });
  }
  // The product side of the links: rows of another type are not its own.
  Associated(*t_.Links, "FTP_KEYPRODUCTO", code, nullptr, remove,
             [](nuxtor::TNUXTORTable& row) { return row.FieldByName("FTP_TIPO")->AsInteger() != 0; });
  counts([&] {
    return Associated(*t_.Agreements, "FCV_KEYPRODUCTO", {nuxtor::Variant(1), Text(p.Code)}, "FCV_VISIBLE", remove);
  });
  counts([&] {
    return Associated(*t_.Charges, "FCF_KEYPRODUCTO", {nuxtor::Variant(0), Text(p.Code)}, "FCF_VISIBLE", remove);
  });
  Associated(*t_.Codes, "KEY_PRODUCTO", code, nullptr, remove);
  // A removal answers true whatever the steps returned.
  return remove || allowed;
}

void TProductDelete::DeleteFixPart(const std::string& code) {
  nuxtor::TNUXTORTable& fixed = *t_.Fixed;
  TTableStateGuard guard(fixed);
  fixed.Refresh();
  fixed.SetIndexName("");
  // The key is "B" plus the code; a product without such a row is left as it is.
  if (fixed.FindKey({nuxtor::Variant(std::string("B")), Text(code)})) fixed.Delete();
}

bool TProductDelete::Recheck(const TProductKind& product) {
  // Leaves out the history folders that OkAllowDelete searches, so it covers only current data and
  // is no substitute for the full check.
  return !TieneStock(product.Code) && !TieneOperacionesActuales(product.Code) && DeleteOtros(product, false);
}

bool TProductDelete::OkAllowDelete(const TProductKind& product) {
  return !TieneStock(product.Code) && !TieneOperaciones(product.Code) && DeleteOtros(product, false);
}
