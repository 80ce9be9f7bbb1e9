/*
 * Turns a computer into a registered branch from an initialization package. Revisar checks the
 * package, first restoring it from backup volumes when it comes on such a medium, and returns its
 * path and manifest; RegistrarSucursal takes that result, unpacks the package and applies it. The
 * tables are swapped in under exclusive access, then the fixed-balance rows, costs and journal row
 * go in under one transaction, and the branch's configuration file is written last. That file is
 * what Registrada looks for, so a first registration that stops earlier still counts as
 * unregistered. Both stages share the staging folder, which the destructor removes.
 */
#include "exchange/branch_registration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/atomic_file.h"
#include "core/backup/backup_files.h"
#include "core/backup/restore_access.h"
#include "core/backup/restore_swap.h"
#include "core/backup/volume_identity.h"
#include "core/company_folder.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "exchange/branch_export.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_lock.h"
#include "exchange/package_tables.h"

namespace fs = std::filesystem;

// The tables a package may bring, with the title shown while copying, the fixed-balance kind and
// the code field. A kind of 0 means the table is copied but gets no fixed-balance rows, which is
// why its field is null. Sbancos, for example, yields one row ('6', FB_NOCUENTA value) per record.
// SwapTables and RegistrarSucursal both walk this list.
const TTablaRegistro kTablasRegistro[11] = {
    {"Susuarios", "Usuarios", 0, nullptr},
    {"Sbancos", "Bancos", '6', "FB_NOCUENTA"},
    {"Scategoria", "Departamentos", '1', "FD_CODIGO"},
    {"Sinventario", "Inventario", 'B', "FI_CODIGO"},
    {"Sclientes", "Clientes", '9', "FC_CODIGO"},
    {"Sproveedor", "Proveedores", 'A', "FP_CODIGO"},
    {"Sinvlote", "Lotes", 0, nullptr},
    {"Scompuesto", "Partes de Compuestos", 0, nullptr},
    {"SCodeBar", "Código Unico Asociado", 0, nullptr},
    {"SEnsambles", "Ensamblaje", 0, nullptr},
    {"SInvOferta", "Ofertas", 0, nullptr},
};

namespace {

// A table's rollback journal beside its files.
constexpr const char* kTableJournalExtension = ".jnl";

std::string Upper(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which accented
  // bytes would give where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ConfigName() { return std::string(FSUC_CONFIG) + Settings().EXTCONFIG; }

// An empty folder becomes "/", the root, so callers must pass a real path.
std::string WithSlash(const std::string& folder) { return folder.ends_with('/') ? folder : folder + "/"; }

std::string DataDirectory() { return WithSlash(ResolvePath(DataFolder())); }

void MakeFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw EExchangeError("No es posible crear la carpeta " + folder + ": " + error.message() + ".");
}

// Errors are dropped because this is cleanup, run from the destructor and from catch blocks where
// a second exception would hide the first or end the process. An empty path is ignored.
void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EExchangeError("No es posible leer el archivo " + path + ".");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The manifest's entry of `name` (case ignored), or null.
const TPackageEntry* Entry(const TPackageManifest& manifest, const std::string& name) {
  for (const TPackageEntry& entry : manifest.Archivos) {
    if (Upper(entry.Nombre) == Upper(name)) return &entry;
  }
  return nullptr;
}

// The files of `folder` that belong to table `table` (its ".DAT", ".IDX"
// and ".BLB" in any case).
std::vector<std::string> TableFiles(const std::string& folder, const std::string& table) {
  // An empty result is how callers learn that the package does not bring this table. Several
  // spellings of one name are all returned.
  std::vector<std::string> files;
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    for (const std::string& name : SameNames(folder, table + extension)) files.push_back(name);
  }
  return files;
}

// A fixed-balance row (kind, code), visible, with the cost record `costs`
// (its 2,307 bytes) when given; a refused post leaves no row in insert state.
void InsertandoFixed(nuxtor::TNUXTORTable& fixed, const std::string& code, char kind, const uint8_t* costs) {
  fixed.Append();
  try {
    fixed.FieldByName("FX_TIPO")->SetAsString(std::string(1, kind));
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    if (costs != nullptr) fixed.FieldByName("FX_COSTOS")->SetAsBytes({costs, costs + kRegCostosSize});
    fixed.Post();
  } catch (...) {
    fixed.Cancel();
    throw;
  }
}

}  // namespace

std::string OtraCasaMatriz(const std::string& file) {
  return "El paquete de registro " + fs::path(file).filename().string() + " pertenece a otra casa matriz.";
}

TBranchRegistration::TBranchRegistration(TKelvoDataModules& modules, TRestoreDataAccess& access)
    : modules_(modules), access_(access) {
  // The folder name is fixed, so files left by an interrupted run are found again and cleared by
  // the next Revisar.
  staging_ = WithSlash(ResolvePath(CompanyFolder(Settings().TMPPATH))) + "RegistroSucursal/";
}

TBranchRegistration::~TBranchRegistration() { RemoveFolder(staging_); }

void TBranchRegistration::Event(const std::string& text) const {
  if (OnEvent) OnEvent(text);
}

void TBranchRegistration::Step(const std::string& step) const {
  if (OnStep) OnStep(step);
}

// Returns the bare name of the first match, not its path. A missing folder and a failed listing
// both give nothing, so probing a drive that is not ready raises no error.
std::optional<std::string> TBranchRegistration::BuscarPaquete(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  try {
    for (const std::string& name : ListFiles(folder, "INITSUC*.ZIP")) return name;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

bool TBranchRegistration::Registrada() {
  std::error_code error;
  return fs::is_regular_file(ConfiguracionSucursalPath(), error);
}

// Checks everything that can be told from the manifest, without unpacking: package kind, head
// office, configuration size and cost file size. A failure clears the staging folder and rethrows.
// On success the folder is kept, because Ruta may point into it.
TPaqueteRegistro TBranchRegistration::Revisar(const std::string& folder, const std::string& file,
                                               const std::string& passphrase) {
  TPaqueteRegistro paquete;
  paquete.Archivo = file;
  const std::string source = WithSlash(folder);
  // Starts from an empty staging folder; this also invalidates the Ruta of an earlier result that
  // was restored from volumes.
  RemoveFolder(staging_);
  try {
    paquete.Ruta = source + file;
    if (!SameNames(source, kIdentificacionFile).empty()) {
      // The first volume of a backup medium: its package is restored into
      // the staging folder and checked there.
      if (!RestaurarVolumenes) throw EExchangeError("No es posible leer el medio de respaldo " + source + ".");
      MakeFolder(staging_);
      if (!RestaurarVolumenes(source, staging_, file) || SameNames(staging_, file).empty()) {
        throw EExchangeError(PaqueteRefusal(file, "está dañado o incompleto."));
      }
      // Takes the name as it is spelled on disk, since the restored file may differ in case from
      // the one asked for.
      paquete.Ruta = staging_ + SameNames(staging_, file).front();
    }
    TPackageExpectation expected;
    expected.Passphrase = passphrase;
    paquete.Manifest = CheckPackage(paquete.Ruta, expected);
    if (paquete.Manifest.Tipo != TPackageKind::Initsuc) throw EExchangeError(kRegistroNoValido);
    // A registered branch takes only its own head office's package.
    if (Registrada()) {
      std::string error;
      const TRegCasaMatriz own = LeerRegCasaMatriz(ConfiguracionSucursalPath(), error);
      if (error.empty() && !own.IdentidadMatriz.empty() && own.IdentidadMatriz != paquete.Manifest.Matriz) {
        throw EExchangeError(OtraCasaMatriz(file));
      }
    }
    const TPackageEntry* config = Entry(paquete.Manifest, ConfigName());
    if (config == nullptr || config->Bytes != kRegCasaMatrizSize) throw EExchangeError(kRegistroNoValido);
    if (const TPackageEntry* costs = Entry(paquete.Manifest, kCostFileName);
        costs != nullptr && !CostFileSizeValid(costs->Bytes)) {
      throw EExchangeError(CostFileInvalid(file));
    }
  } catch (...) {
    RemoveFolder(staging_);
    throw;
  }
  return paquete;
}

// Replaces the company's tables as one set: copies are gathered in the swap's own staged folder
// and take effect at Commit. The caller must hold exclusive access, as the files of open tables
// would be replaced.
void TBranchRegistration::SwapTables(const std::string& unpacked) {
  const std::string data = DataDirectory();
  // A swap interrupted earlier is settled first, so the new one does not start over half-replaced
  // tables.
  RecoverRestore(data);
  TRestoreSwap swap(data);
  swap.OnStep = [this](const char* step) { Step(std::string("swap-") + step); };
  const std::string staged = WithSlash(swap.Begin());
  try {
    TPackageTables tables;
    for (const TTablaRegistro& t : kTablasRegistro) {
      const std::vector<std::string> files = TableFiles(unpacked, t.Tabla);
      if (files.empty()) continue;  // the branch's own table stays
      Event("Copiando " + std::string(t.Titulo) + "...");
      if (OnStatus) OnStatus("Copiando " + std::string(t.Titulo) + "...");
      for (const std::string& name : files) {
        // The company's own spelling of the name, so the old file is the one replaced.
        const std::vector<std::string> existing = SameNames(data, name);
        // If the package holds "sbancos.dat" and the company has "SBANCOS.DAT", the copy is staged
        // as "SBANCOS.DAT". Keeping the package's spelling would leave both files side by side on
        // a case-sensitive file system.
        CopiarArchivo(unpacked + name, staged + (existing.empty() ? name : existing.front()));
      }
    }
    // The copies must be on disk before Commit starts to replace the live files with them.
    SyncDirectory(staged);
    swap.Commit();
  } catch (...) {
    swap.Abandon();
    throw;
  }
  // A rollback journal of a replaced table belongs to its old files.
  for (const TTablaRegistro& t : kTablasRegistro) {
    // Runs only after Commit: an abandoned swap keeps the old tables, which still need their
    // journals. Left beside the new files, an old journal could be rolled back into them.
    if (TableFiles(unpacked, t.Tabla).empty()) continue;
    for (const std::string& name : SameNames(data, std::string(t.Tabla) + kTableJournalExtension)) {
      std::error_code ignored;
      fs::remove(data + name, ignored);
    }
  }
}

// Walks the copied table and adds a fixed-balance row (kind, code) for each code that lacks one.
// Rows already there keep their contents, so registering again resets no balance. With `with_cost`
// a new row gets an all-zero cost record, otherwise none.
void TBranchRegistration::BuildFixed(bool with_cost, char kind, const std::string& field,
                                     const std::string& table_file) {
  Event("Verificando... " + table_file);
  nuxtor::TNUXTORTable loaded;
  loaded.SetSessionName("");
  loaded.SetDatabaseName(DataDirectory());
  loaded.SetTableName(table_file);
  loaded.Open();
  nuxtor::TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  // FX_FIXED is shared with the rest of the program, so the guard is set before the index is
  // changed and rows are searched.
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  const int total = loaded.RecordCount();
  int done = 0;
  try {
    for (loaded.First(); !loaded.Eof(); loaded.Next()) {
      ++done;
      if (OnStatus) OnStatus("Verificando " + table_file);
      if (OnProgress) OnProgress(total > 0 ? done * 100 / total : 0);
      const std::string code = loaded.FieldByName(field)->AsString();
      if (fixed.FindKey({nuxtor::Variant(std::string(1, kind)), nuxtor::Variant(code)})) continue;
      const std::array<uint8_t, kRegCostosSize> zero{};
      InsertandoFixed(fixed, code, kind, with_cost ? zero.data() : nullptr);
    }
  } catch (...) {
    loaded.Close();
    throw;
  }
  loaded.Close();
}

// Adds a product row with its costs for each record of the package's cost file. It reads the
// products from the newly swapped Sinventario, so it must run after SwapTables. Without a cost
// file it does nothing.
void TBranchRegistration::IncluirCostosYPrecios(const std::string& unpacked, const std::string& package) {
  Event("Copiando costos y precios ...");
  const std::vector<std::string> found = SameNames(unpacked, kCostFileName);
  if (found.empty()) return;
  const std::vector<RegCostos> records = ReadCostFile(ReadBytes(unpacked + found.front()), package);
  nuxtor::TNUXTORTable products;
  products.SetSessionName("");
  products.SetDatabaseName(DataDirectory());
  products.SetTableName("Sinventario" + Settings().EXTDATOS);
  products.Open();
  products.SetIndexName("");
  nuxtor::TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  try {
    int done = 0;
    for (RegCostos record : records) {
      // Integer percent: the third of 8 records gives 300 / 8 = 37. The division is sound because
      // the loop body runs only when there are records.
      if (OnProgress) OnProgress(static_cast<int>(++done * 100 / static_cast<int>(records.size())));
      const std::string code = record.CodeCompra;
      // Records with no code, or for a product the branch does not have, are passed over.
      if (code.empty() || !products.FindKey({nuxtor::Variant(code)})) continue;
      // An existing row wins over the sent costs; likewise, of two records with the same code only
      // the first is stored.
      if (fixed.FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(code)})) continue;
      WriteFixedCostos(record);
      const std::array<uint8_t, kRegCostosSize> image = CostosImage(record);
      InsertandoFixed(fixed, code, 'B', image.data());
    }
  } catch (...) {
    products.Close();
    throw;
  }
  products.Close();
}

// Needs the result of Revisar from this same object, with the staging folder still in place, and
// the passphrase again. Everything that can refuse the package by its contents comes first; the
// folders, lock, tables, rows and configuration follow in that order. It can be repeated after a
// failure: existing rows are skipped and the package is journaled once.
void TBranchRegistration::RegistrarSucursal(const TPaqueteRegistro& paquete, const std::string& passphrase) {
  const TKelvoSettings& s = Settings();
  const std::string unpacked = staging_ + "PAQUETE/";
  const std::string registro = SucursalesFolder(s.SUCURSALCONFIGPATH);
  // Unpacked and verified whole before anything of the company changes.
  TPackageExpectation expected;
  expected.Passphrase = passphrase;
  // The package is checked again while unpacking, and this manifest, not the one from Revisar, is
  // what the journal records.
  const TPackageManifest manifest = UnpackPackage(paquete.Ruta, expected, unpacked);
  const std::vector<std::string> config_found = SameNames(unpacked, ConfigName());
  if (config_found.empty()) throw EExchangeError(kRegistroNoValido);
  std::vector<uint8_t> config = ReadBytes(unpacked + config_found.front());
  if (config.size() != kRegCasaMatrizSize) throw EExchangeError(kRegistroNoValido);
  {
    // Registered again, the branch's sequence goes on from where it was.
    TRegCasaMatriz record = DecodeRegCasaMatriz(config);
    if (!sealing::KeyFromHex(record.ClaveSucursal)) throw EExchangeError(kRegistroNoValido);
    std::string own_error;
    const TRegCasaMatriz own = LeerRegCasaMatriz(ConfiguracionSucursalPath(), own_error);
    // With 0 in the package and 41 in the branch's own record, 41 is kept; going back to 0 would
    // use sequence numbers a second time.
    record.SecuenciaEnvio = std::max(record.SecuenciaEnvio, own.SecuenciaEnvio);
    config = EncodeRegCasaMatriz(record);
  }
  const std::vector<std::string> costs = SameNames(unpacked, kCostFileName);
  // Parsed only so that a bad cost file fails here, before any table is replaced; the records are
  // read again in IncluirCostosYPrecios.
  if (!costs.empty()) ReadCostFile(ReadBytes(unpacked + costs.front()), paquete.Archivo);

  MakeFolder(registro);
  MakeFolder(SucursalesFolder(kEnvios));
  MakeFolder(SucursalesFolder(kProcesos));
  MakeFolder(SucursalesFolder(kRecibos));
  // One station at a time builds or applies packages.
  const std::optional<TExchangeLock> lock =
      TExchangeLock::Take(SucursalesFolder(kRecibos) + kExchangeLockName, s.ActiveUserName);
  if (!lock) throw EExchangeError("");
  CopiarArchivo(paquete.Ruta, registro + paquete.Archivo);

  // 1, 2: the tables at once, under exclusive access.
  if (!access_.Acquire()) throw EExchangeError("");
  try {
    SwapTables(unpacked);
  } catch (...) {
    access_.Release();
    throw;
  }
  // Exclusive access lasts only for the swap and is given back on both paths, before the tables
  // are opened again below.
  access_.Release();

  // 3: the fixed-balance rows and the costs with the journal's row.
  TSistemaFiles& sistema = modules_.SistemaFiles;
  sistema.SistemaOpenFiles();
  // The journal is opened on the same database object as the transaction, so its row is committed
  // together with the fixed-balance rows.
  sistema.Openfiles(Journal, std::string(kJournalTable) + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                    &sistema.qzDataBaseI, true);
  try {
    TDataTransaction transaction(sistema.qzDataBaseI, {&sistema.FX_FIXED, &Journal});
    const bool with_costs = !costs.empty();
    for (const TTablaRegistro& t : kTablasRegistro) {
      if (t.Tipo == 0 || TableFiles(unpacked, t.Tabla).empty()) continue;
      if (t.Tipo == 'B' && with_costs) continue;  // the sent costs make those rows
      BuildFixed(t.Tipo == 'B', t.Tipo, t.Campo, std::string(t.Tabla) + s.EXTDATOS);
    }
    if (with_costs) IncluirCostosYPrecios(unpacked, paquete.Archivo);
    TExchangeJournal journal(Journal);
    // Applying the same package again adds no second journal row.
    if (!journal.Contains(manifest.Id)) {
      journal.RecordPackage(manifest, paquete.Archivo, s.ActiveUserName, kEstadoAplicado);
    }
    Step("transaccion");
    transaction.Commit();
  } catch (...) {
    Journal.Close();
    throw;
  }
  Journal.Close();
  Step("configuracion");

  // 4: the record last; the branch is registered from here on.
  const std::string error = WriteFileReplacing(ConfiguracionSucursalPath(), config);
  if (!error.empty()) throw EExchangeError("No es posible escribir " + ConfiguracionSucursalPath() + ": " + error + ".");
  if (OnStatus) OnStatus("");
  RemoveFolder(staging_);
}
