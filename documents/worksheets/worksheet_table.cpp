/*
 * Finds or creates a worksheet's working table and holds it open for the sheet's window. Open
 * settles the table's name and must come first, since Empty does nothing while the name is blank.
 * Emptying is done on a closed table, both in Empty and in Close.
 */
#include "documents/worksheets/worksheet_table.h"

#include <exception>
#include <filesystem>

#include "core/data/sistema_files.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"

// Letter C, user ANA and suffix 01 would give AJUSTECANA01.
std::string TWorksheetTable::NameFor(char letter) {
  const TKelvoSettings& s = Settings();
  return std::string("AJUSTE") + letter + s.ActiveUser + s.PREFIJOINV;
}

TWorksheetTable::TOpen TWorksheetTable::Open(char letter) {
  const TKelvoSettings& s = Settings();
  name_ = NameFor(letter);
  const std::string tmp = s.DATABASEPATH + s.TMPPATH;
  // An existing working table is opened as it stands, which is how kept rows come back.
  if (!FileExists(tmp + name_ + s.EXTDATOS)) {
    const std::string data = s.DATABASEPATH + s.DATAPATH;
    // Checked first: the data module would halt the program on a missing
    // file, and a company without the template only lacks the worksheets.
    if (!FileExists(data + "SAjustesTmp" + s.EXTDATOS)) return TOpen::NoTemplate;
    try {
      nuxtor::TNUXTORTable model;
      sistema_.Openfiles(model, "SAjustesTmp" + s.EXTDATOS, data, nullptr, false);
      std::filesystem::create_directories(NativeDirectory(tmp));
      model.CopyTable(NativeDirectory(tmp), name_);
    } catch (const std::exception&) {
      return TOpen::NoTemplate;
    }
  }
  try {
    sistema_.Openfiles(table_, name_ + s.EXTDATOS, tmp, nullptr, false);
    table_.SetExclusive(true);
    table_.Open();
  } catch (const std::exception&) {
    return TOpen::InUse;
  }
  return table_.Active() ? TOpen::Ok : TOpen::InUse;
}

int32_t TWorksheetTable::Rows() { return table_.Active() ? table_.RecordCount() : 0; }

void TWorksheetTable::Empty() {
  if (name_.empty()) return;
  if (table_.Active()) table_.Close();
  table_.EmptyTable();
  table_.Open();
}

// With keep false the rows go but the file name stays set, so Empty can still reopen the table.
void TWorksheetTable::Close(bool keep) {
  if (!table_.Active()) return;
  table_.Close();
  if (!keep) table_.EmptyTable();
}
