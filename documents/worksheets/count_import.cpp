/*
 * Carries import entries into a count worksheet. CrearLotes first adds the lots that products need
 * and do not have; Place then walks the entries, writes each quantity on the row that matches by
 * code and lot, and has InsertarRegistroAjuste build a row through the fill when there is none. A
 * failed entry is marked by clearing its ManejaExistencia. The product's FI_MANEJOINVENTARIO picks
 * the path: 1 works by lot, 2 by matrix cell, anything else by code alone.
 */
#include "documents/worksheets/count_import.h"

#include <algorithm>
#include <set>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_fill.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "a/b" as "b/a"; a text without one "/" stays.
std::string Swapped(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) return text;
  // "R / M" becomes "M/R". A text with no slash or with several has no clear reverse and is
  // returned unchanged.
  return Trim(text.substr(slash + 1)) + "/" + Trim(text.substr(0, slash));
}

// Leaves the table on the found row, because callers read its fields next. It also changes the
// index without restoring it, so callers that need the old place hold a guard of their own.
bool FindProductIn(TKelvoDataModules& modules, const std::string& code) {
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  if (!products.IndexName().empty()) products.SetIndexName("");
  return !code.empty() && products.FindKey({Variant(code)});
}

bool FindLotIn(TKelvoDataModules& modules, const std::string& code, const std::string& lot, int32_t& random,
               std::string* stored) {
  // A lot is the same whatever the case it was read in.
  TNUXTORTable& lots = modules.InventarioFiles.FL_INVLOTES;
  TTableStateGuard guard(lots);
  if (!lots.IndexName().empty()) lots.SetIndexName("");
  lots.SetRange({Variant(code)}, {Variant(code)});
  bool found = false;
  for (lots.First(); !lots.Eof(); lots.Next()) {
    const std::string text = lots.FieldByName("FL_LOTE")->AsString();
    // The stored text is trimmed here but `lot` is not, so it must arrive trimmed, as LotText
    // gives it. On a miss `random` and `stored` keep the caller's values.
    if (!AnsiSameText(Trim(text), lot)) continue;
    random = lots.FieldByName("FL_RANDOM")->AsInteger();
    if (stored != nullptr) *stored = text;
    found = true;
    break;
  }
  lots.CancelRange();
  return found;
}

}  // namespace

TCountImport::TCountImport(TKelvoDataModules& modules, TWorksheetFill& fill, TNUXTORTable& sheet)
    : modules_(modules), fill_(fill), sheet_(sheet) {}

std::string TCountImport::LotText(const TNodoImportacion& entry) {
  return Trim(PrepareString(entry.LoteColor, entry.Talla));
}

bool TCountImport::FindProduct(const std::string& code) { return FindProductIn(modules_, code); }

bool TCountImport::FindLot(const std::string& code, const std::string& lot, int32_t& random, std::string* stored) {
  return FindLotIn(modules_, code, lot, random, stored);
}

int TCountImport::CrearLotes(const std::vector<TNodoImportacion>& entries) {
  return CrearLotesImportados(modules_, entries);
}

int CrearLotesImportados(TKelvoDataModules& modules, const std::vector<TNodoImportacion>& entries) {
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& lots = modules.InventarioFiles.FL_INVLOTES;
  // What is missing is decided before anything is written.
  std::vector<std::pair<std::string, std::string>> missing;
  // Entries that differ only in the case of the lot count as one: "r/m" and "R/M" of the same
  // product add a single row, spelled as the first was read.
  std::set<std::pair<std::string, std::string>> seen;
  {
    TTableStateGuard guard(products);
    lots.Refresh();
    for (const TNodoImportacion& entry : entries) {
      if (entry.Name.empty() || !entry.ManejaExistencia) continue;
      const std::string lot = TCountImport::LotText(entry);
      if (lot.empty() || !FindProductIn(modules, entry.RealCode)) continue;
      // Only products handled by lot get one; for a matrix product the same text names a cell of
      // its category.
      if (products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() != 1) continue;
      int32_t random = 0;
      if (FindLotIn(modules, entry.RealCode, lot, random, nullptr)) continue;
      if (seen.insert({entry.RealCode, AnsiUpperCase(lot)}).second) missing.emplace_back(entry.RealCode, lot);
    }
  }
  // Nothing to add means no transaction is opened at all.
  if (missing.empty()) return 0;
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, {&lots});
  int written = 0;
  try {
    for (const auto& [code, lot] : missing) {
      lots.Append();
      lots.FieldByName("FL_CODIGO")->SetAsString(code);
      lots.FieldByName("FL_LOTE")->SetAsString(lot);
      lots.FieldByName("FL_RANDOM")->SetAsInteger(RandomAllow(0, 2147483647));
      lots.FieldByName("FL_TIPO")->SetAsInteger(3);
      lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
      lots.FieldByName("FL_STATUS")->SetAsBoolean(true);
      lots.FieldByName("FL_IMPUESTO1VISIBLE")->SetAsBoolean(Settings().Impuesto1);
      lots.FieldByName("FL_IMPUESTO2VISIBLE")->SetAsBoolean(Settings().Impuesto2);
      lots.Post();
      ++written;
    }
    transaction.Commit();
  } catch (...) {
    // A row still being filled in is dropped before the error travels on, while the transaction
    // object still exists. Commit is reached only when every row has been posted.
    if (lots.State() == nuxtor::dsInsert || lots.State() == nuxtor::dsEdit) lots.Cancel();
    throw;
  }
  return written;
}

int32_t TCountImport::GetRandomLote(const TNodoImportacion& entry) {
  int32_t random = 0;
  // An unknown lot leaves the 0 set above, so 0 is the answer for not found.
  FindLot(entry.RealCode, LotText(entry), random);
  return random;
}

std::string TCountImport::BuscarCodeMatriz(const std::string& category, const std::string& code,
                                           const std::string& text) {
  // Holds the cells of one product at a time. Place and then InsertarRegistroAjuste ask for the
  // same product in turn, and the second call reuses the list.
  if (code != ActualCodeLote) {
    ActualCodeLote = code;
    ListaMatrices = fill_.CategoryCells(category);
    std::sort(ListaMatrices.begin(), ListaMatrices.end());
  }
  // The order as read wins over the reversed one: "M/R" finds the cell "R/M" only when the
  // category has no "M/R". The cell is returned as the category spells it.
  for (const std::string& wanted : {text, Swapped(text)}) {
    for (const std::string& cell : ListaMatrices) {
      if (AnsiSameText(cell, wanted)) return cell;
    }
  }
  return {};
}

bool TCountImport::InsertarRegistroAjuste(const TNodoImportacion& entry) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  if (!FindProduct(entry.RealCode)) return false;
  // Set before the switch because all three branches build their row for this quantity.
  fill_.CantidadExterna = entry.Ctd;
  const bool decimals = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  const bool detail = products.FieldByName("FI_CAPACIDAD")->AsCurrency() > kUno;
  switch (products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger()) {
    case 1: {
      // The look-up below gets this string both as the lot to find and as the place for the stored
      // spelling. That works because FindLotIn writes it only after its last comparison. A lot not
      // in the table ends in false, so CrearLotes has to come first.
      std::string lot = LotText(entry);
      int32_t random = 0;
      // The row carries the lot as stored.
      if (lot.empty() || !FindLot(entry.RealCode, lot, random, &lot)) return false;
      fill_.BuildNodoLocal(false, false, lot, lot, random, decimals, detail, true, false);
      return true;
    }
    case 2: {
      const std::string cell = BuscarCodeMatriz(products.FieldByName("FI_CATEGORIA")->AsString(),
                                                products.FieldByName("FI_CODIGO")->AsString(), LotText(entry));
      if (cell.empty()) return false;
      fill_.BuildNodoLocal(true, false, cell, cell, 0, decimals, detail, false, false);
      return true;
    }
    default:
      // The entry's lot and size are not used here: the product is counted as a whole.
      fill_.BuildNodoLocal(false, false, "", "", 0, decimals, detail, false, false);
      return true;
  }
}

// Answers true only when no entry failed, which includes an empty list. `progress` may be empty;
// otherwise it gets each index, from 0, before that entry is handled.
bool TCountImport::Place(std::vector<TNodoImportacion>& entries, const std::function<void(int)>& progress) {
  bool all = true;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard sheet_guard(sheet_);
  sheet_.SetIndexName("");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (progress) progress(static_cast<int>(i));
    TNodoImportacion& entry = entries[i];
    if (entry.Name.empty() || !entry.ManejaExistencia) {
      // Unknown or without stock: failed, listed in red.
      entry.ManejaExistencia = false;
      all = false;
      continue;
    }
    // The text the entry's row carries: a matrix entry's cell as the
    // category spells it.
    std::string wanted = LotText(entry);
    {
      TTableStateGuard guard(products);
      if (FindProduct(entry.RealCode) && products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 2) {
        const std::string cell = BuscarCodeMatriz(products.FieldByName("FI_CATEGORIA")->AsString(), entry.RealCode,
                                                  wanted);
        // The rows carry the category's spelling, so an entry read as "M/R" must be compared as
        // "R/M" if that is the cell. Without a match the text stays as read.
        if (!cell.empty()) wanted = cell;
      }
    }
    bool placed = false;
    // Goes to the first row at or after the code; the loop ends at the first other code, so it
    // relies on the default index keeping a product's rows together.
    sheet_.FindNearest({Variant(entry.RealCode)});
    for (; !sheet_.Eof() && sheet_.FieldByName("FA_CODIGO")->AsString() == entry.RealCode; sheet_.Next()) {
      if (!AnsiSameText(Trim(sheet_.FieldByName("FA_LOTE")->AsString()), wanted)) continue;
      sheet_.Edit();
      // Replaces the counted quantity and does not add to it; Ctd is already the sum of the merged
      // lines.
      sheet_.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(entry.Ctd);
      sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
      sheet_.Post();
      placed = true;
      break;
    }
    if (!placed && !InsertarRegistroAjuste(entry)) {
      entry.ManejaExistencia = false;
      all = false;
    }
  }
  sheet_.First();
  return all;
}
