/*
 * Adds user-defined fields to the program's tables and records them in a dictionary table per data
 * table. A caller opens the dictionaries, reads them with GetCampos, marks its additions with
 * NewField and hands the same list to Grabar. Grabar takes the company exclusively, opens the
 * dictionary and runs SaveDataTable, which picks names, restructures the table and then writes the
 * rows. The shared state is Settings()._MONOUSUARIOS, which decides whether tables open
 * exclusively, and SysOpen, which remembers what to reopen. Local guard objects undo each stage in
 * reverse order, so the order of their declarations matters.
 */
#include "core/config/field_configurator.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/data/data_modules.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"

using nuxtor::TNUXTORTable;

// The position in this list is the table number used everywhere else, and Dictionary keeps a
// parallel array: an entry added or moved here must be added or moved there too. The list is
// rebuilt on each call, so it follows the current PREFIJOINV.
std::vector<TConfigurableTable> ConfigurableTables() {
  const std::string& inv = Settings().PREFIJOINV;
  using A = TConfigArea;
  return {
      {"Sautorizadosconfig", "Sautorizados", true, A::Clientes},
      {"Sbancosconfig", "Sbancos", false, A::Bancos},
      {"Sbeneficiarioconfig", "Sbeneficiario", false, A::Bancos},
      {"Scategoria" + inv + "config", "Scategoria" + inv, false, A::Inventario},
      {"Sclientesconfig", "Sclientes", false, A::Clientes},
      {"Sconceptosconfig", "Sconceptos", false, A::Bancos},
      {"Sdepositosconfig", "Sdepositos", false, A::Inventario},
      {"Sinventario" + inv + "config", "Sinventario" + inv, false, A::Inventario},
      {"Sproveedorconfig", "Sproveedor", false, A::Proveedores},
      {"Starjetasconfig", "Starjetas", false, A::Clientes},
      {"Svendedoresconfig", "Svendedores", false, A::Clientes},
      {"Szonasconfig", "Szonas", false, A::Clientes},
  };
}

const std::vector<std::string>& TiposOfrecidos() {
  static const std::vector<std::string> tipos = {"Alfanumerico", "AutoIncrementado", "Booleano", "Fecha",
                                                 "Grafico",      "Memo",             "Numerico"};
  return tipos;
}

// On false both outputs keep the caller's values. "Moneda" is accepted although TiposOfrecidos
// does not list it.
bool ColumnaDeTipo(std::string_view tipo, nuxtor::TFieldType& field_type, int32_t& size) {
  struct TTipo {
    const char* text;
    nuxtor::TFieldType type;
    int32_t size;
  };
  static const TTipo kTipos[] = {
      {"Alfanumerico", nuxtor::ftString, 60}, {"Booleano", nuxtor::ftBoolean, 0},
      {"Fecha", nuxtor::ftDateTime, 0},       {"Grafico", nuxtor::ftGraphic, 0},
      {"Memo", nuxtor::ftMemo, 0},            {"Autoincrementado", nuxtor::ftAutoInc, 0},
      {"Moneda", nuxtor::ftCurrency, 0},      {"Numerico", nuxtor::ftBCD, 6},
  };
  // The window offers "AutoIncrementado" for the type written "Autoincrementado".
  for (const TTipo& t : kTipos) {
    if (AnsiSameText(tipo, t.text)) {
      field_type = t.type;
      size = t.size;
      return true;
    }
  }
  return false;
}

// The precision pads with zeros: 7 gives "ZZCAMPO_007" and 1000 gives "ZZCAMPO_1000".
std::string NombreCampo(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "ZZCAMPO_%3.3d", number);
  return text;
}

// Gaps are filled: with 001 and 003 taken the answer is 002. The comparison is exact, so a name
// put in `taken` in lower case would not be seen and could be handed out again.
std::string GetFieldNombre(const std::set<std::string>& taken) {
  for (int n = 1;; ++n) {
    std::string name = NombreCampo(n);
    if (!taken.contains(name)) return name;
  }
}

int FindTitulo(const std::vector<TNodoField>& nodes, std::string_view titulo) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (AnsiSameText(nodes[i].TbTitulo, titulo)) return static_cast<int>(i);
  }
  return -1;
}

bool HayCamposNuevos(const std::vector<TNodoField>& nodes) {
  for (const TNodoField& node : nodes) {
    if (node.NewField) return true;
  }
  return false;
}

// ---- The configurator ------------------------------------------------------

TFieldConfigurator::TFieldConfigurator(TKelvoDataModules& modules) : modules_(modules) {}

// Same order as ConfigurableTables; a mismatch would write one table's fields into another's
// dictionary.
TNUXTORTable& TFieldConfigurator::Dictionary(int number) {
  TClientesFiles& c = modules_.ClientesFiles;
  TBancosFiles& b = modules_.BancosFiles;
  TInventarioFiles& i = modules_.InventarioFiles;
  TNUXTORTable* tables[] = {
      &c.FCA_AUTORIZACONFIG, &b.FB_BANCOCONFIG, &b.FBB_BENEFICIACONFIG, &i.FD_CATEGCONFIG,
      &c.FC_CLIENTECONFIG,   &b.FBC_CONCEPTOCONFIG, &i.FDP_DEPCONFIG, &i.FI_INVENTCONFIG,
      &modules_.ProveedoresFiles.FP_PROVEEDORCONFIG, &c.FTJ_TARJETACONFIG, &c.FV_VENDEDORCONFIG,
      &c.FZ_ZONACONFIG,
  };
  // The plain array does no checking of its own, so the range is tested before indexing.
  if (number < 0 || number >= static_cast<int>(std::size(tables))) throw std::out_of_range("tabla configurable");
  return *tables[number];
}

void TFieldConfigurator::ConfigOpenFiles(int number) {
  // A negative number turns into a huge index in the cast, so at() throws std::out_of_range for it
  // as it does for one past the end.
  switch (ConfigurableTables().at(static_cast<std::size_t>(number)).Area) {
    case TConfigArea::Clientes: modules_.ClientesFiles.ClientesConfigOpenFiles(); break;
    case TConfigArea::Bancos: modules_.BancosFiles.BancosConfigOpenFiles(); break;
    case TConfigArea::Inventario: modules_.InventarioFiles.InventarioConfigOpenFiles(); break;
    case TConfigArea::Proveedores: modules_.ProveedoresFiles.ProveedoresConfigOpenFiles(); break;
  }
}

void TFieldConfigurator::ConfigCloseFiles(int number) {
  switch (ConfigurableTables().at(static_cast<std::size_t>(number)).Area) {
    case TConfigArea::Clientes: modules_.ClientesFiles.ClientesConfigCloseFiles(); break;
    case TConfigArea::Bancos: modules_.BancosFiles.BancosConfigCloseFiles(); break;
    case TConfigArea::Inventario: modules_.InventarioFiles.InventarioConfigCloseFiles(); break;
    case TConfigArea::Proveedores: modules_.ProveedoresFiles.ProveedoresConfigCloseFiles(); break;
  }
}

std::vector<TNodoField> TFieldConfigurator::GetCampos(int number) {
  std::vector<TNodoField> nodes;
  TNUXTORTable& dictionary = Dictionary(number);
  // A dictionary that is not open gives an empty list without any call to OnProgress;
  // ConfigOpenFiles has to come first.
  if (!dictionary.Active()) return nodes;
  const int32_t count = dictionary.RecordCount();
  for (dictionary.First(); !dictionary.Eof(); dictionary.Next()) {
    TNodoField node;
    node.TbCampo = dictionary.FieldByName("FS_CAMPO")->AsString();
    node.TbTitulo = dictionary.FieldByName("FS_TITULO")->AsString();
    node.TbMensaje = dictionary.FieldByName("FS_MENSAJE")->AsString();
    node.TbTipoStr = dictionary.FieldByName("FS_TIPO")->AsString();
    nodes.push_back(std::move(node));
    // Percentages follow the rows read so far: three rows report 33, 67 and 100. The test on
    // `count` keeps the division away from zero.
    if (OnProgress && count > 0) OnProgress(static_cast<int>(std::lround(100.0 * nodes.size() / count)));
  }
  if (OnProgress) OnProgress(-1);
  return nodes;
}

// ---- Saving ------------------------------------------------------------------

bool TFieldConfigurator::OkOpeningSystem() {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TKelvoSettings& settings = Settings();
  // Noted before the Close below, since CloseSystemFile reopens the table only if it was open at
  // this point.
  SysOpen = sistema.F_CONFIGINIT.Active();
  sistema.F_CONFIGINIT.Close();
  // Must be set before Openfiles, because it is what makes the opening exclusive.
  settings._MONOUSUARIOS = true;
  bool opened = false;
  try {
    sistema.Openfiles(sistema.F_CONFIGINIT, "SSistema" + settings.EXTDATOS, settings.DATABASEPATH + settings.DATAPATHB,
                      &sistema.qzDataBaseI, true);
    // Success is judged by the table being active, so an Openfiles that returns quietly without
    // opening it counts as failure too.
    opened = sistema.F_CONFIGINIT.Active();
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    MessageDlg(std::string(kSistemaEnUsoText), mtInformation, mbOK);
    // Undone here because Grabar returns on false before its own guard exists.
    CloseSystemFile();
  }
  return opened;
}

void TFieldConfigurator::CloseSystemFile() {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TKelvoSettings& settings = Settings();
  // Lowered before the reopening below, so that SSistema comes back shared and other workstations
  // can use it.
  settings._MONOUSUARIOS = false;
  sistema.F_CONFIGINIT.Close();
  if (SysOpen) {
    sistema.Openfiles(sistema.F_CONFIGINIT, "SSistema" + settings.EXTDATOS, settings.DATABASEPATH + settings.DATAPATHB,
                      &sistema.qzDataBaseI, true);
  }
}

bool TFieldConfigurator::Grabar(int number, std::vector<TNodoField>& nodes) {
  if (!OkOpeningSystem()) return false;
  // Declared before the dictionaries are opened, so an exception from ConfigOpenFiles still gives
  // up the exclusive hold.
  struct TRelease {
    TFieldConfigurator& self;
    ~TRelease() { self.CloseSystemFile(); }
  } release{*this};
  ConfigOpenFiles(number);
  // Destroyed before `release`, so the dictionaries close while the company is still held
  // exclusively.
  struct TCloseDictionary {
    TFieldConfigurator& self;
    int number;
    ~TCloseDictionary() { self.ConfigCloseFiles(number); }
  } close_dictionary{*this, number};
  SaveDataTable(number, nodes);
  // Table 0 is the one restructured together with SAuto, so work copies with the former columns
  // must not be used again.
  if (number == 0) DeleteFileAutorizados();
  return true;
}

namespace {

// The bank area is open from login; its tables cannot be restructured under
// the program's own cursors, so the area is closed meanwhile and opened
// again (shared) afterwards.
class TAreaPause {
 public:
  TAreaPause(TKelvoDataModules& modules, TConfigArea area) : modules_(modules) {
    TBancosFiles& b = modules_.BancosFiles;
    // One active table is enough to close the whole area; if none is active, nothing is closed and
    // the destructor does nothing.
    if (area == TConfigArea::Bancos && (b.FB_BANCO.Active() || b.FBB_BENEFICIA.Active() || b.FBC_CONCEPTO.Active())) {
      b.BancosCloseFiles();
      reopen_ = true;
    }
  }
  ~TAreaPause() {
    if (!reopen_) return;
    TKelvoSettings& settings = Settings();
    const bool exclusive = settings._MONOUSUARIOS;
    // The pause ends while Grabar still holds _MONOUSUARIOS true. Without lowering it here the
    // bank area would reopen exclusively and stay so after the save; the earlier value is put back
    // below.
    settings._MONOUSUARIOS = false;
    try {
      modules_.BancosFiles.BancosOpenFiles();
    } catch (const std::exception&) {
      // The area opens again with its next user; the save's own outcome is
      // what the user must hear about.
    }
    settings._MONOUSUARIOS = exclusive;
  }
  TAreaPause(const TAreaPause&) = delete;
  TAreaPause& operator=(const TAreaPause&) = delete;

 private:
  TKelvoDataModules& modules_;
  bool reopen_ = false;
};

// Prepares `work` for the data table `name` the way the program opens it
// (closed); false when its file is missing.
bool PrepareWorkTable(TSistemaFiles& sistema, TNUXTORTable& work, const std::string& name) {
  const TKelvoSettings& settings = Settings();
  const std::string folder = settings.DATABASEPATH + settings.DATAPATH;
  const std::string file = name + settings.EXTDATOS;
  // The file test applies only when DB_TIPOSERVIDOR is false; otherwise the table is opened
  // without looking on the disk.
  if (!settings.DB_TIPOSERVIDOR && !FileExists(folder + file)) return false;
  sistema.Openfiles(work, file, folder, &sistema.qzDataBaseI, false);
  work.Close();
  // The restructuring starts from the definitions held in the component, so fields and indexes are
  // loaded from the existing table before new columns are added to them.
  work.InitFieldDefs();
  work.IndexDefs().SetUpdated(false);
  work.UpdateIndexDefs();
  return true;
}

void AddNames(TNUXTORTable& table, std::set<std::string>& taken) {
  auto& defs = table.NUXTORFieldDefs();
  // Upper case matches the form of the names GetFieldNombre builds, so a column stored in another
  // case still counts as taken.
  for (int32_t i = 0; i < defs.Count(); ++i) taken.insert(AnsiUpperCase(defs.Items(i)->Name()));
}

void RestructureDef(TNUXTORTable& table, const std::string& name, nuxtor::TFieldType type, int32_t size) {
  nuxtor::TNUXTORFieldDef* added = table.NUXTORFieldDefs().Add(name, type, size);
  added->SetFieldNo(0);
}

void AlterAndRepair(TNUXTORTable& table, const std::function<void(int)>& progress) {
  // Each setting is copied from the table itself, so that the alter changes its columns and
  // nothing else.
  nuxtor::TNUXTORTableSettings own;
  own.LocaleID = table.LocaleID();
  own.UserMajorVersion = table.UserMajorVersion();
  own.UserMinorVersion = table.UserMinorVersion();
  own.Description = table.Description();
  own.IndexPageSize = table.IndexPageSize();
  own.BlobBlockSize = table.BlobBlockSize();
  table.AlterTable(own, false);
  if (progress) {
    table.OnRepairProgress = [&progress](nuxtor::TDataSet&, const std::string&, int32_t percent) { progress(percent); };
  }
  table.RepairTable(false);
  // The handler refers to the caller's `progress`, so it is dropped once the repair is over.
  table.OnRepairProgress = nullptr;
}

void WriteRow(TNUXTORTable& dictionary, const TNodoField& node) {
  dictionary.Append();
  auto set_text = [&](const char* field, const std::string& value) {
    dictionary.FieldByName(field)->SetAsString(value);
  };
  // A flag field the dictionary lacks is skipped, unlike the text and number fields, which are
  // used without a test.
  auto set_flag = [&](const char* field, bool value) {
    if (nuxtor::TField* f = dictionary.FindField(field)) f->SetAsBoolean(value);
  };
  set_text("FS_CAMPO", node.TbCampo);
  // Cut here to the longest text the dictionary keeps; the node in the caller's list keeps its
  // full title.
  set_text("FS_TITULO", Utf8Left(node.TbTitulo, kTituloMaximo));
  set_text("FS_MENSAJE", Utf8Left(node.TbMensaje, kMensajeMaximo));
  set_text("FS_TIPO", node.TbTipoStr);
  // The 60 repeats the column size ColumnaDeTipo gives "Alfanumerico"; change both together.
  dictionary.FieldByName("FS_LONGITUD")->SetAsInteger(AnsiSameText(node.TbTipoStr, "Alfanumerico") ? 60 : 0);
  dictionary.FieldByName("FS_DECIMAL")->SetAsInteger(0);
  set_flag("FS_FIJO", false);
  set_flag("FS_EDITPRESENTA", true);
  set_flag("FS_TRUNCPRESENTA", false);
  set_flag("FS_EDIT", true);
  set_flag("FS_INFOTITLE", true);
  set_flag("FS_MODIFICABLE", true);
  try {
    dictionary.Post();
  } catch (...) {
    // Drops the half-made record so the dictionary can be scanned again, then passes the error on
    // to the undo in SaveDataTable.
    dictionary.Cancel();
    throw;
  }
}

}  // namespace

void TFieldConfigurator::SaveDataTable(int number, std::vector<TNodoField>& nodes) {
  const TConfigurableTable table = ConfigurableTables().at(static_cast<std::size_t>(number));
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TNUXTORTable& dictionary = Dictionary(number);
  // With no new field the save ends here: nothing is closed or altered and no message is shown.
  if (!HayCamposNuevos(nodes)) return;

  // Declared before the two work tables, so they are destroyed first and the bank area reopens
  // only after their handles are gone.
  TAreaPause pause(modules_, table.Area);
  TNUXTORTable work;
  TNUXTORTable twin;
  if (!PrepareWorkTable(sistema, work, table.DataTable)) {
    sistema.HaltFileNotExists(Settings().DATABASEPATH + Settings().DATAPATH + table.DataTable + Settings().EXTDATOS);
    return;
  }
  // A missing SAuto does not stop the save; the main table is then restructured alone.
  const bool with_twin = table.Twin && PrepareWorkTable(sistema, twin, "SAuto");

  // Names first (invariant 3), from what the dictionary and both tables hold.
  std::set<std::string> taken;
  for (dictionary.First(); !dictionary.Eof(); dictionary.Next()) {
    taken.insert(AnsiUpperCase(dictionary.FieldByName("FS_CAMPO")->AsString()));
  }
  AddNames(work, taken);
  if (with_twin) AddNames(twin, taken);
  // Parallel lists: assigned[k] is the name for nodes[pending[k]]. With new fields at positions 2
  // and 4, `pending` holds 2 and 4 and `assigned` their two names.
  std::vector<std::size_t> pending;
  std::vector<std::string> assigned;
  bool columns = false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].NewField) continue;
    const std::string name = GetFieldNombre(taken);
    // Recorded at once, so the next new field of the same save gets a different name.
    taken.insert(name);
    pending.push_back(i);
    assigned.push_back(name);
    nuxtor::TFieldType type{};
    int32_t size = 0;
    if (!ColumnaDeTipo(nodes[i].TbTipoStr, type, size)) continue;
    RestructureDef(work, name, type, size);
    if (with_twin) RestructureDef(twin, name, type, size);
    columns = true;
  }

  // The structure next (invariants 2 and 4).
  if (columns) {
    // Both tables are altered before any row is written, so an error here leaves the dictionary as
    // it was.
    AlterAndRepair(work, OnProgress);
    if (with_twin) AlterAndRepair(twin, OnProgress);
    if (OnProgress) OnProgress(-1);
  }

  // Then the rows; a failed one takes the earlier ones back with it.
  std::size_t written = 0;
  try {
    for (; written < pending.size(); ++written) {
      // Works on a copy: if a later row fails, the caller's nodes are still marked new and can be
      // saved again.
      TNodoField row = nodes[pending[written]];
      row.TbCampo = assigned[written];
      WriteRow(dictionary, row);
    }
  } catch (...) {
    // By scanning: a dictionary installed without its key still works.
    std::set<std::string> undo(assigned.begin(), assigned.begin() + static_cast<std::ptrdiff_t>(written));
    // `written` counts posted rows only. If the third insertion fails it is 2, and the first two
    // names are the ones looked for and deleted.
    try {
      dictionary.First();
      while (!dictionary.Eof()) {
        // Delete leaves the cursor on the following record, so Next is called only when nothing
        // was deleted; calling it in both cases would skip a row.
        if (undo.contains(AnsiUpperCase(dictionary.FieldByName("FS_CAMPO")->AsString()))) dictionary.Delete();
        else dictionary.Next();
      }
    } catch (const std::exception&) {
      // The first error is the one reported.
    }
    throw;
  }
  // Reached only when every row is in, so the list never shows a field as saved after a failed
  // insertion.
  for (std::size_t k = 0; k < pending.size(); ++k) {
    nodes[pending[k]].TbCampo = assigned[k];
    nodes[pending[k]].NewField = false;
  }
  MessageDlg(std::string(kProcesoConcluidoText), mtInformation, mbOK);
}

void TFieldConfigurator::DeleteFileAutorizados() {
  const TKelvoSettings& settings = Settings();
  const std::string tmp = settings.DATABASEPATH + settings.TMPPATH;
  const std::string data = settings.DATABASEPATH + settings.DATAPATH;
  std::error_code error;
  // With both settings on one folder, the files found below would be the real SAuto table and not
  // copies of it.
  if (std::filesystem::equivalent(NativeDirectory(tmp), NativeDirectory(data), error)) return;
  for (const std::string& name : FindFiles(tmp, "SAuto.*")) {
    const std::string stem = std::filesystem::path(name).stem().string();
    // The pattern also lets through a name such as "SAuto.old.dat", whose stem is "SAuto.old";
    // only an exact stem is removed.
    if (!AnsiSameText(stem, "SAuto")) continue;
    // A failed removal goes into `error` and does not throw, so a file in use is left behind and
    // the loop continues.
    std::filesystem::remove(ResolvePath(WithPathDelimiter(tmp) + name), error);
  }
}
