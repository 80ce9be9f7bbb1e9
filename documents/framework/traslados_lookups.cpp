// The item editor's look-ups: the header's warehouses, the per-line
// warehouses and the two product look-ups of the entry row, each over its
// own table with its index, filter and columns; the per-user warehouse
// restriction; and whether the window can be used at all.
#include <QString>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/product_info.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr const char* kSinInformacion = "Archivo sin información";

// Joins one column with tabs, as in FI_MARCA, 10, a title and F. The parts are told apart by
// position, so a tab inside a title would shift what follows it.
std::string ColumnEntry(const std::string& field, int width, const std::string& title) {
  return field + "\t" + std::to_string(width) + "\t" + title + "\t" + "F";
}

void ShowEmptyLookup(TKelvoLookupCombo* combo) {
  combo->setText(QString::fromUtf8(kSinInformacion));
  combo->setEnabled(false);
}

// The warehouses menu caption, without "&", in lower case ("depositos ").
std::string DepositosLower() { return AnsiLowerCase(MenuCaption("Menu_Depositos")); }

}  // namespace

std::string TKelvoTrasladosForm::GetIndicePrimario(const std::string& field) {
  return AnsiUpperCase(field) == "FI_REFERENCIA" ? "FI_KEYREFERENCIA" : std::string();
}

// The column number is the position in NoShowModule's per_line list, so the two must keep the same
// order. An empty title makes InitLookUpGrid leave the column out, which is how the stock column
// disappears while ShowExistencia is off.
std::string TKelvoTrasladosForm::NameDepositTitle(int column) const {
  switch (column) {
    case 0: return MenuEntryCaption("Menu_Depositos");
    case 1: return "Puesto";
    case 2: return ShowExistencia ? SinPuntos(Settings().NameExistencia) : std::string();
    default: return {};
  }
}

// A width that is not a number makes std::stoi throw, and the catch turns that into 40 as well.
// InitLookUpS passes use as false when it preselects a row, so there the answer is 40 whatever the
// layout says.
int TKelvoTrasladosForm::FindFieldSize(const std::string& field, bool use) {
  if (field.empty() || !use) return 40;
  // Before the product information window exists, the product layout it
  // lists its widths from.
  try {
    return std::stoi(InfoWindow() != nullptr ? InfoWindow()->FindTitleInfo(field, 3)
                                             : ProductFieldTitle(Modules(), field, 3));
  } catch (const std::exception&) {
    return 40;
  }
}

// Loads the active user's denied warehouse codes and tells whether TDepositosFilter has to run.
// The answer is wider than the set: a type "2" row of another user, or StatusD, also turns the
// filter on, and for a user without rows it then denies nothing.
bool TKelvoTrasladosForm::ExistenDepositosRestringidos() {
  // Emptied before the Active test, so a closed flags table leaves no codes from an earlier run.
  DepositosDenegados.clear();
  nuxtor::TNUXTORTable& flags = Modules().SistemaFiles.FUsersFlag;
  if (!flags.Active()) return StatusD;
  TTableStateGuard guard(flags);
  flags.Refresh();
  flags.SetIndexName("FU_INDEXTIPO");
  // Equal bounds keep the rows of type "2" that belong to the active user. The index has to be
  // chosen first, as the range is laid over its fields.
  flags.SetRange({nuxtor::Variant("2"), nuxtor::Variant(Settings().ActiveUser)},
                 {nuxtor::Variant("2"), nuxtor::Variant(Settings().ActiveUser)});
  for (flags.First(); !flags.Eof(); flags.Next()) DepositosDenegados.insert(flags.FieldByName("FU_CODE")->AsString());
  flags.SetRange({nuxtor::Variant("2")}, {nuxtor::Variant("2")});
  return !flags.IsEmpty() || StatusD;
}

// With StatusD on, a warehouse whose FDP_STATUS is false is refused even if the user is not denied
// it. With StatusD off the status does not matter and the denied set alone decides.
void TKelvoTrasladosForm::TDepositosFilter(nuxtor::TDataSet& dataset, bool& accept) {
  const bool denied = DepositosDenegados.count(dataset.FieldByName("FDP_CODIGO")->AsString()) > 0;
  if (dataset.FieldByName("FDP_STATUS")->AsBoolean())
    accept = !denied;
  else
    accept = !StatusD && !denied;
}

// With FI_CODIGO as PrimaryKey, by_code gives FI_CODIGO, FI_DESCRIPCION, FI_MARCA, FI_MODELO;
// otherwise the first two change places. NoShowModule's digit strings follow these positions, so a
// column added here needs its digit there.
std::vector<std::string> TKelvoTrasladosForm::ColumnasProducto(bool by_code) const {
  std::vector<std::string> columns = {"FI_DESCRIPCION", "FI_MARCA", "FI_MODELO"};
  columns.insert(by_code ? columns.begin() : columns.begin() + 1, PrimaryKey);
  if (ShowExistencia) columns.push_back("FI_EXISTDEP");
  return columns;
}

// Asks through TNCode with the filter it has at that moment, so products the look-up hides do not
// count. InitLookUpGrid has to open TNCode first.
bool TKelvoTrasladosForm::ExistenProductos() {
  TTableStateGuard guard(TNCode);
  TNCode.First();
  return !TNCode.Eof();
}

// The combos are detached before local_tables_ is cleared, since clearing destroys the tables they
// point to. The four form members live on as objects and, being closed, are opened afresh by the
// next InitLookUpGrid.
void TKelvoTrasladosForm::CloseLocalFile() {
  for (auto& table : local_tables_) table->Close();
  for (TKelvoLookupCombo* combo : {DepositoSource, DepositoTarget}) combo->SetLookupTable(nullptr);
  local_tables_.clear();
  for (nuxtor::TNUXTORTable* table : {&TNDescripcion, &TNCode, &TNDepositoOrigen, &TNDepositoDestino}) {
    table->SetOnFilterRecord(nullptr);
    table->Close();
  }
}

// Gives the combo a table of its own, so source and target keep separate positions in the same
// warehouse file. With warehouses A, B and C in index order, the source starts on A and the
// target, called with skip_first, on B.
void TKelvoTrasladosForm::InitLookUpS(TKelvoLookupCombo* combo, bool warn_single, bool skip_first,
                                      const std::string& table_name, const std::string& field,
                                      const std::string& index, const std::string& filter,
                                      const std::vector<std::string>& columns, bool select, bool root_filter,
                                      bool filtered) {
  combo->setMaxLength(LookupMaxLength(FindFieldSize(field, !select)));
  auto owned = std::make_unique<nuxtor::TNUXTORTable>();
  nuxtor::TNUXTORTable& table = *owned;
  // The reference stays good after the move: neither moving the unique_ptr nor growing the vector
  // moves the table itself.
  local_tables_.push_back(std::move(owned));
  const TKelvoSettings& s = Settings();
  Modules().SistemaFiles.Openfiles(table, table_name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, false);
  if (!index.empty()) table.SetIndexName(index);
  table.Open();
  table.SetFilter(filter);
  table.SetFiltered(filtered);
  if (root_filter && filtered)
    table.SetOnFilterRecord([this](nuxtor::TDataSet& d, bool& accept) { Stock().FilterRecord(d, accept); });
  // For warehouses this replaces the handler and overrides the filtered argument: filtering stays
  // on only if ExistenDepositosRestringidos asks for it.
  if (AnsiUpperCase(table_name) == "SDEPOSITOS") {
    const bool restringidos = ExistenDepositosRestringidos();
    table.SetOnFilterRecord([this](nuxtor::TDataSet& d, bool& accept) { TDepositosFilter(d, accept); });
    table.SetFiltered(restringidos);
  }
  combo->SetLookupTable(&table);
  combo->SetLookupField(field);
  std::vector<std::string> selected;
  for (const std::string& column : columns) selected.push_back(ColumnEntry(column, FindFieldSize(column, true), ""));
  combo->SetSelected(selected);
  table.First();
  if (table.Eof()) {
    ShowEmptyLookup(combo);
    return;
  }
  combo->setEnabled(true);
  // One step past the first row tells a single-row table without counting. skip_first has no
  // effect there, so a lone warehouse is shown in both header combos.
  table.Next();
  const bool single = table.Eof();
  table.First();
  if (!single && skip_first) table.Next();
  if (select) combo->SetValue(table.FieldByName(field)->AsString());
  if (single && warn_single)
    MessageDlg("Existe un solo registro de " + DepositosLower() + " creado.", mtWarning, mbOK);
}

// Binds a table that belongs to the form. It is opened only while inactive, so a repeated call
// just renews filter, columns and combo. Mode 0 lists product columns by the digits in codes,
// other modes list warehouse columns, and no row is preselected.
void TKelvoTrasladosForm::InitLookUpGrid(nuxtor::TNUXTORTable& table, TKelvoLookupCombo* combo,
                                         const std::string& table_name, const std::string& field,
                                         const std::string& index, const std::string& filter,
                                         const std::vector<std::string>& columns, bool root_filter, bool filtered,
                                         const std::string& codes, int mode) {
  combo->setMaxLength(mode == 1 ? 30 : LookupMaxLength(FindFieldSize(field, true)));
  if (!table.Active()) {
    const TKelvoSettings& s = Settings();
    Modules().SistemaFiles.Openfiles(table, table_name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                     &Modules().SistemaFiles.qzDataBaseI, false);
    if (!index.empty()) table.SetIndexName(index);
    table.Open();
  }
  combo->SetLookupTable(&table);
  combo->SetLookupField(field);
  table.SetFilter(filter);
  table.SetFiltered(filtered);
  std::vector<std::string> selected;
  if (mode == 0) {
    if (root_filter && filtered)
      table.SetOnFilterRecord([this](nuxtor::TDataSet& d, bool& accept) { Stock().FilterRecord(d, accept); });
    else if (!filtered)
      table.SetOnFilterRecord([this, &table](nuxtor::TDataSet& d, bool& accept) {
        accept = TNDescripcionFilterRecord(table, d);
      });
    // Titles go by column position but widths by rank, which skips FI_MARCA and FI_MODELO because
    // their widths are fixed. With "102340" the stock column is at position 4 and takes title 4,
    // but its rank is 2, so it takes metric 2.
    int rank = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string& column = columns[i];
      const int digit = i < codes.size() ? codes[i] - '0' : 0;
      const std::string title =
          digit >= 0 && digit < static_cast<int>(ArrayTitulos.size()) ? ArrayTitulos[digit] : std::string();
      if (column == "FI_MARCA" || column == "FI_MODELO") {
        if (!TrimI(title, false, '\0').empty()) selected.push_back(ColumnEntry(column, column == "FI_MARCA" ? 10 : 15, title));
        continue;
      }
      const int metric = static_cast<std::size_t>(rank) < codes.size() ? codes[rank] - '0' : 0;
      ++rank;
      const auto& metrics = GridMetrics().ArrayMetrics;
      const int width = metric >= 0 && metric < static_cast<int>(metrics.size()) ? metrics[metric] : 0;
      if (width > 2) selected.push_back(ColumnEntry(column, width, title));
    }
  } else {
    const bool restringidos = ExistenDepositosRestringidos();
    table.SetOnFilterRecord([this](nuxtor::TDataSet& d, bool& accept) { TDepositosFilter(d, accept); });
    table.SetFiltered(restringidos);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string title = NameDepositTitle(static_cast<int>(i));
      if (TrimI(title, false, '\0').empty()) continue;
      selected.push_back(ColumnEntry(columns[i], i == 0 ? 30 : 10, title));
    }
  }
  combo->SetSelected(selected);
  table.First();
  if (table.Eof()) {
    ShowEmptyLookup(combo);
  } else {
    combo->setEnabled(true);
  }
}

// Answers true when the window cannot be used: too few warehouses, no product left by the filter,
// or FechaPeriodoNoOk saying so. In the first two cases the tables are closed again.
bool TKelvoTrasladosForm::NoShowModule(bool) {
  // The look-ups follow the user's options, which creation copies: the
  // menu asks before the window is first shown.
  FormCreate();
  SubFilter.clear();
  // FilterString serves the warehouses first and the products later, so the four warehouse
  // look-ups must be set up before it is reassigned.
  FilterString = FiltroDepositos(StatusD);
  const std::vector<std::string> warehouse = {"FDP_DESCRIPCION"};
  // A window on one warehouse does not warn that there is only one.
  InitLookUpS(DepositoSource, MinimoDepositos() > 1, false, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION",
              FilterString, warehouse, true, false, true);
  InitLookUpS(DepositoTarget, false, true, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION", FilterString,
              warehouse, true, false, true);
  const std::vector<std::string> per_line = {"FDP_DESCRIPCION", "FDP_PUESTO", "FDP_EXISTENCIA"};
  InitLookUpGrid(TNDepositoOrigen, DepositoParticularOrigen, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION",
                 FilterString, per_line, false, true, "", 1);
  InitLookUpGrid(TNDepositoDestino, DepositoParticularDestino, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION",
                 FilterString, per_line, false, true, "", 1);
  // Reads the row InitLookUpS left the table on. An empty look-up gives 0, since its combo shows a
  // notice and not a warehouse.
  auto code_of = [](TKelvoLookupCombo* combo) -> int32_t {
    nuxtor::TNUXTORTable* table = combo->LookupTable();
    if (table == nullptr || !table->Active() || table->IsEmpty() || combo->Value().empty()) return 0;
    return table->FieldByName("FDP_CODIGO")->AsInteger();
  };
  DepSource = code_of(DepositoSource);
  DepTarget = code_of(DepositoTarget);
  FilterString = FiltroProductos(StatusP, SubFilter);
  const std::string inventario = "Sinventario" + Settings().PREFIJOINV;
  const std::vector<std::string> by_code = ColumnasProducto(true);
  const std::vector<std::string> by_name = ColumnasProducto(false);
  const bool root_filter = !ShowEmpty;
  InitLookUpGrid(TNCode, EditCode, inventario, PrimaryKey, GetIndicePrimario(PrimaryKey), FilterString, by_code,
                 root_filter, LookUpFill, ShowExistencia ? "012340" : "012300", 0);
  InitLookUpGrid(TNDescripcion, EditDescripcion, inventario, "FI_DESCRIPCION", "FI_KEYDESCRIPCION", FilterString,
                 by_name, root_filter, LookUpFill, ShowExistencia ? "102340" : "102300", 0);
  nuxtor::TNUXTORTable* warehouses = DepositoSource->LookupTable();
  int warehouse_count = 0;
  if (warehouses != nullptr && warehouses->Active()) {
    TTableStateGuard guard(*warehouses);
    // Counting stops at 2, so 2 stands for two or more and a long table is not walked to its end.
    for (warehouses->First(); !warehouses->Eof() && warehouse_count < 2; warehouses->Next()) ++warehouse_count;
  }
  if (warehouse_count >= MinimoDepositos() && ExistenProductos()) {
    InstallStockColumns();
    DepParticularOrigen = DepSource;
    DepParticularDestino = DepTarget;
    CtoCostoOrigen.clear();
    return FechaPeriodoNoOk(false, "", true);
  }
  // With one warehouse and a minimum of 2, the source look-up has already shown its own warning,
  // so message 9 is left out. With one warehouse and a minimum of 1, it was the products that were
  // missing, and the message is needed.
  if (warehouse_count != 1 || MinimoDepositos() == 1) UsersMessage(9);
  CloseLocalFile();
  return true;
}
