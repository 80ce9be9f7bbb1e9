/*
 * Lets the clerk pick a record from a table and hands back its key with the few values the caller
 * shows or checks. Each chooser opens its table, sets up a guard that closes it, runs the shared
 * browse step and then finds the chosen row again to read its other fields. A table that cannot be
 * opened is reported with the same system message as an empty one. A cancelled browse gives an
 * empty result with no message.
 */
#include "reports/bank_choosers.h"

#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "core/system_messages.h"

namespace {

using nuxtor::TNUXTORTable;

// Closes the table on each way out of a chooser, early returns and exceptions included. The
// exception is caught here because one leaving a destructor would end the program.
struct TCloser {
  TNUXTORTable& table;
  ~TCloser() {
    try {
      table.Close();
    } catch (const std::exception&) {
      // Closing a browsed table: nothing to tell the user.
    }
  }
};

// The chosen key, or empty; message 9 for an empty table.
std::string Browse(QWidget* owner, TNUXTORTable& table, const char* caption, const std::string& key, int min_width) {
  // Going to the first row and testing for the end also respects an active filter, so a table with
  // no matching row counts as empty.
  table.First();
  if (table.Eof()) {
    UsersMessage(9);
    return {};
  }
  TRecordChoice choice;
  choice.SourceName = QString::fromUtf8(caption);
  choice.Table = &table;
  choice.KeyField = key;
  choice.MinWidth = min_width;
  return ChooseRecord(owner, choice);
}

}  // namespace

std::string AccountingDataFolder() {
  const TKelvoSettings& s = Settings();
  // Nothing is put between the two settings, so each must bring its own trailing separator:
  // "C:\CONTA\" and "E1\" give "C:\CONTA\E1\DATA\".
  return s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\";
}

bool AccountingChartExists() {
  // Without an accounting path the name built below would be a relative one and could match a file
  // in the current folder.
  if (Settings().CONTABILIDADPATH.empty()) return false;
  return FileExists(AccountingDataFolder() + std::string(FC_CUENTASCONTABLES) + Settings().EXTDATOS);
}

TLookupChoice ChooseAccounting(TKelvoDataModules& modules, QWidget* owner, bool third_parties) {
  // The table belongs to the data modules and is only borrowed, so it has to be closed again
  // before returning.
  TNUXTORTable& table = third_parties ? modules.BancosFiles.DbAuxiliarContab : modules.BancosFiles.DbCuentasContab;
  const std::string name = std::string(third_parties ? FC_TERCEROS : FC_CUENTASCONTABLES) + Settings().EXTDATOS;
  try {
    modules.SistemaFiles.Openfiles(table, name, AccountingDataFolder(), &modules.SistemaFiles.qzDataBaseI, true);
  } catch (const std::exception&) {
    UsersMessage(9);
    return {};
  }
  // Created only once the open has succeeded, so a failed open never reaches Close.
  TCloser close{table};
  if (!third_parties) modules.SistemaFiles.GetTheMascara();
  const std::string code =
      Browse(owner, table, third_parties ? "Información de Terceros" : "Información de cuentas", {}, 50);
  // The browser answers only the code; FindKey moves to that record so that its description can be
  // read.
  if (code.empty() || !table.FindKey({nuxtor::Variant(code)})) return {};
  return {code, table.FieldByName("DESCRIPCION")->AsString()};
}

std::optional<TCentroChoice> ChooseCentroCosto(TKelvoDataModules& modules, QWidget* owner) {
  TNUXTORTable centros;
  if (!modules.SistemaFiles.OpenCentrosDeCosto(centros)) {
    UsersMessage(9);
    return std::nullopt;
  }
  // Declared after the table, so it is destroyed first and closes a table that still exists.
  TCloser close{centros};
  const std::string code = Browse(owner, centros, "INFORMACION DE CENTROS DE COSTO", {}, 200);
  if (code.empty() || !centros.FindKey({nuxtor::Variant(code)})) return std::nullopt;
  TCentroChoice choice{code};
  // The field is optional. Without it HasMovimiento stays false and Movimiento true, and
  // TBankFilterModel::ChooseCentro then accepts the centre.
  if (auto* field = centros.FindField("MOVIMIENTO")) {
    choice.HasMovimiento = true;
    choice.Movimiento = field->AsBoolean();
  }
  return choice;
}

bool ConciliacionesExist() { return FileExists(TablePath("SConciliacion", false)); }

std::optional<TConciliacionChoice> ChooseConciliacion(TKelvoDataModules& modules, QWidget* owner,
                                                      const std::string& bank) {
  if (bank.empty() || !ConciliacionesExist()) {
    UsersMessage(9);
    return std::nullopt;
  }
  const TKelvoSettings& s = Settings();
  TNUXTORTable table;
  try {
    modules.SistemaFiles.Openfiles(table, "SConciliacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &modules.SistemaFiles.qzDataBaseI, true);
  } catch (const std::exception&) {
    UsersMessage(9);
    return std::nullopt;
  }
  TCloser close{table};
  // Only this bank's reconciliations, compared in code.
  table.SetOnFilterRecord([bank](nuxtor::TDataSet& row, bool& accept) {
    accept = row.FieldByName("FAC_BANCO")->AsString() == bank;
  });
  // Must come before Browse, whose empty test then sees only this bank's rows and gives message 9
  // when there are none.
  table.SetFiltered(true);
  const std::string chosen = Browse(owner, table, "INFORMACION DE CONCILIACIONES", "FAC_NOOPERACION", 50);
  if (chosen.empty()) return std::nullopt;
  // The row chosen, by its number: the box shows its date and description.
  for (table.First(); !table.Eof(); table.Next()) {
    // Both sides are compared as text because Browse returns the key as text. The filter is still
    // on, so another bank's row cannot match.
    if (table.FieldByName("FAC_NOOPERACION")->AsString() != chosen) continue;
    TConciliacionChoice choice;
    choice.Number = table.FieldByName("FAC_NOOPERACION")->AsInteger();
    // A blank description would leave the date followed by spaces, which the loop below removes.
    choice.Text = table.FieldByName("FAC_FECHA")->AsString() + " " + table.FieldByName("FAC_DESCRIPCION")->AsString();
    while (!choice.Text.empty() && choice.Text.back() == ' ') choice.Text.pop_back();
    return choice;
  }
  // Reached when the chosen row is no longer found in the table; the caller sees it as a cancelled
  // choice.
  return std::nullopt;
}
