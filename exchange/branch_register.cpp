/*
 * Keeps the head office's register of branches: it checks a branch's data, builds the
 * initialization package that sets the branch up, and reads, lists and deletes what is stored
 * about it. A creation builds everything in the branch's work folder, writes a journal there is no
 * going back from, and then replays that journal into the register row and the configuration
 * folder. Since the replay starts from the journal alone, an interrupted creation is picked up by
 * the next one, or by a direct call to complete the pending ones. The register holds the branch's
 * key and the sequence of its shipments, which are taken from here when something is sent to it.
 */
#include "exchange/branch_register.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/backup/backup_files.h"
#include "core/cost_record.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_creation_journal.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_text.h"
#include "exchange/package_file.h"
#include "exchange/package_tables.h"

namespace fs = std::filesystem;

namespace {

// The head office's own record and each branch's record share this file name; only the folder
// tells them apart.
std::string ConfigName() { return std::string(FSUC_CONFIG) + Settings().EXTCONFIG; }

// Throws on failure, so callers inside GenerarSucursal can make several folders in a row and leave
// the error to its catch. A folder that already exists is no error.
void MakeFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw EExchangeError("No es posible crear la carpeta " + folder + ": " + error.message() + ".");
}

// Exact, case-sensitive match. An empty list matches nothing, which is why the callers skip the
// table altogether when no users or accounts were chosen.
bool Listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The break goes in only once there is text, so empty lines at the start vanish while inner ones
// stay: "", "a", "", "b" gives "a", an empty line and "b". MemoDeRegistro takes the text apart
// again.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// "ExpCostos.Dat": one cost record per "B" row of SFixed, in key order.
void EscribirCostos(const std::string& data_folder, const std::string& target) {
  TCostFileWriter costs;
  nuxtor::TNUXTORTable fixed;
  fixed.SetSessionName("");
  fixed.SetDatabaseName(data_folder);
  fixed.SetTableName("SFixed" + Settings().EXTDATOS);
  fixed.Open();
  fixed.SetIndexName("");
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    // Rows of another FX_TIPO are passed over, so the file can hold fewer records than the table
    // has rows.
    if (fixed.FieldByName("FX_TIPO")->AsString() == "B") costs.Append(RegistroCosto(fixed));
  }
  fixed.Close();
  costs.Write(target);
}

// `clave` (hex) replaces the row's key when given; an edit that makes no
// new package keeps the key.
void PostRegister(const TBranchData& branch, bool nuevo, const std::string& codigo_original,
                  nuxtor::TNUXTORTable& table, const std::string& clave = {}) {
  // The lookups below need the primary index, while the caller's table may be standing on another
  // one, so the guard is taken before the index is changed.
  TTableStateGuard guard(table);
  table.SetIndexName("");
  // Run again after a kill, the row may already be the new one.
  if (table.FindKey({nuxtor::Variant(branch.Codigo)})) {
    table.Edit();
  } else if (nuevo) {
    // The order of the three cases matters: a replayed creation finds its own row by the new code
    // and edits it, and only when that fails is a row appended. Testing `nuevo` first would append
    // the branch a second time.
    table.Append();
  } else {
    // The code itself was changed in this edit: the row still stands under the old code, and the
    // assignment to FS_CODE below moves it to the new one.
    if (!table.FindKey({nuxtor::Variant(codigo_original)})) return;  // gone meanwhile
    table.Edit();
  }
  try {
    table.FieldByName("FS_CODE")->SetAsString(branch.Codigo);
    table.FieldByName("FS_NOMBRE")->SetAsString(branch.Descripcion);
    table.FieldByName("FS_ABREVIATURA")->SetAsString(branch.Abreviatura);
    table.FieldByName("FS_DETALLE")->SetAsString(Joined(branch.Detalle));
    table.FieldByName("FS_RESPONSABLE")->SetAsString(branch.Responsable);
    table.FieldByName("FS_DIRECCION")->SetAsString(Joined(branch.Direccion));
    table.FieldByName("FS_TELEFONOS")->SetAsString(branch.Telefonos);
    table.FieldByName("FS_EMAIL")->SetAsString(branch.Email);
    table.FieldByName("FS_METODOENVIO")->SetAsInteger(branch.MetodoEnvio);
    table.FieldByName("FS_CREACION")->SetAsDateTime(Now());
    table.FieldByName("FS_SERIE")->SetAsString(branch.Serie);
    // With an empty `clave` the stored key stays, because the branch goes on using the one in the
    // package it already has. Clearing it here would make TomarEnvioASucursal refuse the branch.
    if (!clave.empty()) table.FieldByName("FS_CLAVE")->SetAsString(clave);
    table.Post();
  } catch (...) {
    // Leaves edit or insert mode before the error goes on, so the caller's shared table is not
    // left with a half-filled row.
    table.Cancel();
    throw;
  }
}

// One hook for the whole process, called by Paso with 1 to 5: package built, journal written, row
// posted, package moved, copies made. While it is null, Paso does nothing.
TCreacionStepHook creacion_hook = nullptr;

void Paso(int step) {
  if (creacion_hook != nullptr) creacion_hook(step);
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // accented letters give where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Finishes the creation the journal of branch `code` describes; each step
// may run again after a kill. The register row first (the journal holds
// it), then the verified package over the older one, then the "REGISTRO"
// copies while the work folder still has them; the journal goes last.
void TerminarCreacion(int code, nuxtor::TNUXTORTable& register_table) {
  // No journal means nothing is pending, so the function can be called for any branch folder.
  // Everything below relies on the journal's contents and not on the caller's data, which a later
  // run no longer has.
  const std::optional<TCreacionPendiente> pending = LeerCreacionPendiente(code);
  if (!pending) return;
  const TKelvoSettings& s = Settings();
  const std::string work = OficinaFolder(code, kProcesos);
  const std::string registro = OficinaFolder(code, s.SUCURSALCONFIGPATH);
  const std::string package_name = TPackageName{TPackageKind::Initsuc, "", code}.File();
  PostRegister(pending->Branch, pending->Nuevo, pending->CodigoOriginal, register_table, pending->Clave);
  Paso(3);
  // When the file is missing from the work folder, an earlier run has already moved it and the
  // step is skipped. The rename replaces the older package in one operation, so there is no moment
  // without a package under that name.
  if (fs::exists(work + package_name)) {
    std::error_code error;
    fs::rename(work + package_name, registro + package_name, error);
    if (error) throw EExchangeError("No es posible mover " + work + package_name + ": " + error.message() + ".");
  }
  Paso(4);
  // "REGISTRO\" keeps the package, the user and account choices (read
  // back when the branch is edited) and the configuration. The work folder
  // holds the configuration until the copies are made.
  if (fs::exists(work + ConfigName())) {
    // Old copies go first: if the branch had bank accounts before and now has none, no new Sbancos
    // copy arrives, and a leftover one would be read back by CargarSucursal as the current choice.
    // The zip files stay, among them the package just moved in.
    for (const std::string& name : ListFiles(registro)) {
      if (Upper(name).ends_with(".ZIP")) continue;
      std::error_code ignored;
      fs::remove(registro + name, ignored);
    }
    for (const std::string& name : ListFiles(work)) {
      // Compares the name up to its first dot in capitals, so the table copies are recognized
      // whatever the case of their names and whatever extension the settings give.
      const std::string base = Upper(name.substr(0, name.find('.')));
      if (base == "SUSUARIOS" || base == "SBANCOS" || name == ConfigName()) {
        CopiarArchivo(work + name, registro + name);
      }
    }
  }
  Paso(5);
  // The work folder can be emptied only after the copies, as it is their source. The journal is
  // removed after that; until then a new run comes back through these steps.
  DeleteAllFiles(true, false, work);
  std::error_code ignored;
  fs::remove(CreacionPendientePath(code), ignored);
}

}  // namespace

std::optional<std::string> DescripcionDeposito(const std::string& code) {
  char* end = nullptr;
  const long number = std::strtol(code.c_str(), &end, 10);
  // The empty text needs its own test, since strtol would turn it into 0 with nothing left over
  // and warehouse 0 would be looked up. A text such as "12a" stops at the "a" and is refused.
  if (code.empty() || *end != '\0' || number < 0 || number > INT32_MAX) return std::nullopt;
  const TKelvoSettings& s = Settings();
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  nuxtor::TNUXTORTable warehouses;
  warehouses.SetSessionName("");
  warehouses.SetDatabaseName(data.ends_with('/') ? data : data + "/");
  warehouses.SetTableName("Sdepositos" + s.EXTDATOS);
  try {
    warehouses.Open();
  } catch (const std::exception&) {
    return std::nullopt;  // no warehouses: no code is one
  }
  std::optional<std::string> name;
  warehouses.SetIndexName("");
  if (warehouses.FindKey({nuxtor::Variant(static_cast<int32_t>(number))})) {
    name = warehouses.FieldByName("FDP_DESCRIPCION")->AsString();
  }
  warehouses.Close();
  return name;
}

std::string ConfiguracionMatrizPath() { return SucursalesFolder() + ConfigName(); }

TRegCasaMatriz LeerConfiguracion(std::string& error) { return LeerRegCasaMatriz(ConfiguracionMatrizPath(), error); }

std::string GrabarConfiguracion(TRegCasaMatriz record) {
  std::string error;
  const TRegCasaMatriz stored = LeerRegCasaMatriz(ConfiguracionMatrizPath(), error);
  // The identity in the caller's record is ignored: the stored one is kept when it has its 20
  // characters, and otherwise a new one is drawn. It goes into the manifest of the packages made
  // here, so saving the settings must not change it.
  record.IdentidadMatriz = stored.IdentidadMatriz.size() == 20 ? stored.IdentidadMatriz : RandomHex(20);
  std::error_code folder_error;
  fs::create_directories(SucursalesFolder(kRecibos), folder_error);
  if (folder_error) return folder_error.message();
  return GrabarRegCasaMatriz(ConfiguracionMatrizPath(), record);
}

// One character per tick, in order: true, false, true gives "101". Marcada reads the same text
// back.
std::string Marcas(const std::vector<bool>& ticks) {
  std::string flags;
  for (bool tick : ticks) flags += tick ? '1' : '0';
  return flags;
}

// Positions count from 1. With "101", positions 1 and 3 are marked and 2 is not; 0 and 4 fall
// outside the text and count as not marked, so a short or empty text allows nothing beyond its
// end.
bool Marcada(const std::string& flags, std::size_t position) {
  return position >= 1 && position <= flags.size() && flags[position - 1] == '1';
}

// Two conditions decide: the kind must be ticked in the record, and some kinds must also have
// status 4. Kind 23 looks at position 6, and with a tick there it passes with status 4 but not
// with 3. A kind without an entry in the table is refused.
bool OkExportarOperacion(const TRegCasaMatriz& record, int tipo, int status) {
  // Drops the bit worth 128, so 133 is treated as kind 5.
  tipo &= 0x7F;
  // The position of each kind in TransaccionesAllow.
  static const std::array<std::pair<int, int>, 15> kPositions = {{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                                  {23, 6}, {6, 7}, {8, 8}, {7, 9}, {9, 10},
                                                                  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}}};
  for (const auto& [kind, position] : kPositions) {
    if (kind != tipo) continue;
    if (!Marcada(record.TransaccionesAllow, static_cast<std::size_t>(position))) return false;
    switch (tipo) {
      // These kinds pass only with status 4; the others in the table pass with any status once
      // they are ticked.
      case 5: case 8: case 9: case 10: case 13: case 14: case 23:
        return status == 4;
      default:
        return true;
    }
  }
  return false;
}

// Returns the first missing field in this order, or an empty text when all three are filled in. It
// checks presence only; OkNewSucursal checks the values against the register.
std::string OkPaginaGenerar(const TBranchData& branch, const std::string& local_name_dep) {
  if (branch.Codigo.empty()) return "Indique " + local_name_dep;
  if (branch.Descripcion.empty()) return "Indique descripción para la sucursal";
  if (branch.Abreviatura.empty()) return "Indique una abreviatura para la sucursal";
  return {};
}

// An empty result means the branch may be saved. Missing setup (no series, no head office
// warehouse) returns at once; the checks after that all run and each overwrites the message, so
// with several problems the user reads the last one found.
std::string OkNewSucursal(const TBranchData& branch, const TNewBranchCheck& check,
                          nuxtor::TNUXTORTable& register_table) {
  std::string message;
  if (!check.HaySeries) message = "Debe crear una serie para asignarla a la sucursal";
  if (check.DepositoMatriz.empty()) {
    message = "Primero debe asignar en la configuración el " + check.LocalNameDep + " para la casa matriz.";
  }
  if (!message.empty()) return message;
  // A code that does not fit four digits would lose digits in package names.
  char* end = nullptr;
  const long code = std::strtol(branch.Codigo.c_str(), &end, 10);
  // The first test catches a text without any number, the second one with something after it:
  // "12a" is refused although strtol reads 12.
  if (end == branch.Codigo.c_str() || *end != '\0' || code < 1 || code > 9999) {
    message = "El código del " + check.LocalNameDep + " debe estar entre 1 y 9999 para identificar una sucursal.";
  }
  TTableStateGuard guard(register_table);
  // An edit that keeps its code would find its own row and report it as taken, so the lookup runs
  // only for a new branch or a changed code. The series below follows the same rule.
  const bool code_changed = check.Nuevo || branch.Codigo != check.CodigoOriginal;
  register_table.SetIndexName("");
  if (code_changed &&
      (branch.Codigo == check.DepositoMatriz || register_table.FindKey({nuxtor::Variant(branch.Codigo)}))) {
    // The head office's own warehouse counts as taken too, although the lookup in the register is
    // not what finds it.
    message = "Este " + check.LocalNameDep + " ya ha sido asignado.";
  }
  const bool serie_changed = check.Nuevo || branch.Serie != check.SerieOriginal;
  // FindKey searches the active index, so the series can be looked up only after this switch; the
  // primary index is set again before returning.
  register_table.SetIndexName("FS_KEYSERIE");
  if (serie_changed && register_table.FindKey({nuxtor::Variant(branch.Serie)})) {
    message = "La serie <" + branch.Serie + "> ya se encuentra asignada a una sucursal.";
  }
  register_table.SetIndexName("");
  return message;
}

std::string ValidarContrasena(const std::string& first, const std::string& second) {
  // The length is tested before the match, so two equal but short passwords get the message about
  // the length.
  if (!ContrasenaCorta(first).empty()) {
    return "La contraseña debe tener al menos " + std::to_string(kMinPassphrase) + " caracteres.";
  }
  if (first != second) return "Las contraseñas no coinciden.";
  return {};
}

// Fits free text into the record's 21 fixed slots. Empty lines are skipped and the rest move up,
// each cut to 100 bytes; from the 22nd filled line on, text is dropped. Unused slots stay empty.
std::array<std::string, 21> LineasDeMemo(const std::vector<std::string>& lines) {
  std::array<std::string, 21> out;
  std::size_t n = 0;
  for (const std::string& line : lines) {
    if (line.empty() || n == out.size()) continue;
    out[n++] = line.substr(0, 100);
  }
  return out;
}

// Starts from a copy of the head office's record, so whatever is not assigned here, such as the
// ticks of the allowed transactions, reaches the branch as the head office has it. The branch's
// key is not set here; GenerarSucursal adds it.
TRegCasaMatriz ConfiguracionDeSucursal(const TRegCasaMatriz& matriz, const TBranchData& branch) {
  TRegCasaMatriz r = matriz;
  r.DepositoSucursal = branch.Codigo;
  r.Descripcion = branch.Descripcion;
  r.Responsable = branch.Responsable;
  r.Telefonos = branch.Telefonos;
  // The prefix is cut to 10 bytes here and the series to 30 below; shorter texts pass whole.
  r.PrefixCliente = branch.Prefijo.substr(0, 10);
  r.EnviarDepartamento = branch.EnviarDepartamento;
  r.EnviarInventario = branch.EnviarInventario;
  r.EnviarOfertas = branch.EnviarOfertas;
  r.EnviarClientes = branch.EnviarClientes;
  r.EnviarProveedores = branch.EnviarProveedores;
  r.SerieSucursal = branch.Serie.substr(0, 30);
  r.Detalle = LineasDeMemo(branch.Detalle);
  r.Direccion = LineasDeMemo(branch.Direccion);
  return r;
}

// Two paths: a new branch or a regeneration builds a package, while a plain edit only posts the
// register row and leaves package, key and `Paquete` alone. Exceptions do not leave this function
// through the try block; they come back as text in `Mensaje`, and `Ok` is set to true only at the
// end.
TCreacionSucursal GenerarSucursal(const TBranchData& branch, const TRegCasaMatriz& matriz, bool nuevo,
                                  const std::string& codigo_original, bool regenerar, const std::string& passphrase,
                                  nuxtor::TNUXTORTable& register_table) {
  TCreacionSucursal result;
  const auto fail = [&](const std::string& reason) {
    result.Mensaje = "No es posible realizar el registro de la sucursal.\n" + reason;
    return result;
  };
  try {
    // A text without a number makes stoi throw, and the catch below turns that into the failure
    // message.
    const int code = std::stoi(branch.Codigo);
    FormatearCodeSucursal(code);  // refuses a code outside 1-9999
    // A creation a kill interrupted after its journal is finished first.
    CompletarCreacionesPendientes(register_table);
    if (nuevo || regenerar) {
      const TKelvoSettings& s = Settings();
      const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
      const std::string data_folder = data.ends_with('/') ? data : data + "/";
      MakeFolder(SucursalesFolder(kProcesos));
      for (std::string_view sub : {std::string_view(s.SUCURSALCONFIGPATH), kEnvios, kRecibos, kProcesos,
                                   std::string_view(s.SUCURSALLOCALPATH)}) {
        MakeFolder(OficinaFolder(code, sub));
      }
      // Built in the branch's work folder; "REGISTRO\" changes only once
      // the package is whole.
      const std::string work = OficinaFolder(code, kProcesos);
      const std::string registro = OficinaFolder(code, s.SUCURSALCONFIGPATH);
      // Must stay after CompletarCreacionesPendientes: a pending creation still has its package
      // and copies in this folder, and emptying it first would lose them. What is left here now is
      // from a run that got no further than building.
      DeleteAllFiles(true, false, work);
      TPackageTables tables;
      const std::string ext = s.EXTDATOS;
      if (!branch.Usuarios.empty()) {
        tables.MoveTable("Usuarios", "Susuarios" + ext, work, data_folder, [&](nuxtor::TNUXTORTable& t) {
          return Listed(branch.Usuarios, t.FieldByName("Nombre")->AsString());
        });
      }
      if (!branch.Cuentas.empty()) {
        tables.MoveTable("Bancos", "Sbancos" + ext, work, data_folder, [&](nuxtor::TNUXTORTable& t) {
          return Listed(branch.Cuentas, t.FieldByName("FB_NOCUENTA")->AsString());
        });
      }
      if (branch.EnviarDepartamento) tables.MoveTable("Departamentos", "Scategoria" + ext, work, data_folder);
      if (branch.EnviarInventario) {
        tables.MoveTable("Inventario", "Sinventario" + ext, work, data_folder);
        EscribirCostos(data_folder, work + "ExpCostos.Dat");
        // MakePackage packs the names in tables.ListaUpdate. The cost file and the configuration
        // are written without MoveTable, so they have to be listed explicitly or they would stay
        // out of the package.
        tables.Listar("ExpCostos.Dat");
        tables.MoveTable("Lotes", "Sinvlote" + ext, work, data_folder);
        tables.MoveTable("Partes de Compuestos", "Scompuesto" + ext, work, data_folder);
        tables.MoveTable("Código Unico Asociado", "SCodeBar" + ext, work, data_folder);
        tables.MoveTable("Plantillas Ensamblaje", "SEnsambles" + ext, work, data_folder);
      }
      if (branch.EnviarOfertas) tables.MoveTable("Ofertas", "SInvOferta" + ext, work, data_folder);
      if (branch.EnviarClientes) tables.MoveTable("Clientes", "Sclientes" + ext, work, data_folder);
      if (branch.EnviarProveedores) tables.MoveTable("Proveedores", "Sproveedor" + ext, work, data_folder);
      // Every package made carries a new key (the renewal of the older one);
      // the register takes it with the row once the package is whole.
      const std::string clave = sealing::ToHex(sealing::RandomKey());
      TRegCasaMatriz record = ConfiguracionDeSucursal(matriz, branch);
      // The key travels to the branch inside its configuration, and the same text goes into the
      // journal and from there into the register, so both sides end up with the same one.
      record.ClaveSucursal = clave;
      const std::string config_error = GrabarRegCasaMatriz(work + ConfigName(), record);
      if (!config_error.empty()) return fail(config_error);
      tables.Listar(ConfigName());

      TPackageManifest manifest;
      manifest.Tipo = TPackageKind::Initsuc;
      manifest.Matriz = matriz.IdentidadMatriz;
      manifest.Sucursal = code;
      manifest.Fecha = ToStoredDate(Settings().FechaSistema);
      // Packed in the work folder: the older package stays until the
      // journal below says the new one is to replace it.
      const std::string package_name = TPackageName{TPackageKind::Initsuc, "", code}.File();
      // The branch does not have its key yet, as it is inside this very package, so the package is
      // made with the passphrase instead.
      const TPackResult packed =
          MakePackage(work, tables.ListaUpdate, work + package_name, manifest, TPackageSecret{{}, passphrase});
      if (!packed.Ok()) {
        DeleteAllFiles(true, false, work);
        return fail("No es posible elaborar la compresión de los archivos.\n" + packed.Message);
      }
      Paso(1);
      // The turning point. Before this line a failure leaves the register and the branch's older
      // package as they were. After it the creation is meant to be completed: if TerminarCreacion
      // throws, the failure is reported but the journal remains, and a later run goes on from it.
      EscribirCreacionPendiente(code, TCreacionPendiente{branch, nuevo, codigo_original, clave});
      Paso(2);
      TerminarCreacion(code, register_table);
      result.Paquete = registro + package_name;
    } else {
      PostRegister(branch, nuevo, codigo_original, register_table);
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  result.Ok = true;
  return result;
}

void SetCreacionStepHook(TCreacionStepHook hook) { creacion_hook = hook; }

void CompletarCreacionesPendientes(nuxtor::TNUXTORTable& register_table) {
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop, so a head office
  // without branches is no error here.
  for (const auto& entry : fs::directory_iterator(SucursalesFolder(), error)) {
    const std::string name = Upper(entry.path().filename().string());
    if (!entry.is_directory() || !name.starts_with("OFICINA")) continue;
    const std::string digits = name.substr(7);
    // At most four digits, so stoi cannot overflow; "OFICINA0007" gives 7, while "OFICINA" alone
    // or "OFICINA12B" is skipped. Folders without a journal cost only the lookup in
    // TerminarCreacion.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int code = std::stoi(digits);
    if (code >= 1 && code <= 9999) TerminarCreacion(code, register_table);
  }
}

// Gives nothing in two cases the caller cannot tell apart: the branch is not registered, or its
// row has no readable key. TomarEnvioASucursal reports them separately.
std::optional<sealing::TKey> ClaveRegistrada(nuxtor::TNUXTORTable& register_table, int code) {
  TTableStateGuard guard(register_table);
  register_table.SetIndexName("");
  if (!register_table.FindKey({nuxtor::Variant(std::to_string(code))})) return std::nullopt;
  return sealing::KeyFromHex(register_table.FieldByName("FS_CLAVE")->AsString());
}

// Returns the branch's key with the next shipment number. It opens its own register table, so the
// position and state of one the caller has open do not matter.
TEnvioASucursal TomarEnvioASucursal(int code) {
  nuxtor::TNUXTORTable table;
  AbrirRegistroSucursales(table);
  if (!table.FindKey({nuxtor::Variant(std::to_string(code))})) {
    throw EExchangeError("La sucursal " + std::to_string(code) + " no está en el registro de sucursales.");
  }
  const std::optional<sealing::TKey> clave = sealing::KeyFromHex(table.FieldByName("FS_CLAVE")->AsString());
  if (!clave) {
    throw EExchangeError("La sucursal " + std::to_string(code) +
                         " fue registrada sin clave: genere de nuevo su paquete de inicialización (\"Generar "
                         "Sucursal\") y regístrela otra vez.");
  }
  // The number is stored before it is handed out. If the shipment later fails, that number is
  // skipped and not given to another package.
  TEnvioASucursal envio{*clave, NextSequence(static_cast<uint32_t>(table.FieldByName("FS_SECENVIO")->AsInteger()))};
  table.Edit();
  try {
    // The field is signed: a number above 2147483647 is stored as a negative one, and the cast to
    // uint32_t above brings back the same value on the next read.
    table.FieldByName("FS_SECENVIO")->SetAsInteger(static_cast<int32_t>(envio.Secuencia));
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
  table.Close();
  return envio;
}

// Leaves the table open on its primary index, which is the code; TomarEnvioASucursal searches by
// code right after it without setting an index.
void AbrirRegistroSucursales(nuxtor::TNUXTORTable& table) {
  table.SetSessionName("");
  table.SetDatabaseName(SucursalesFolder());
  table.SetTableName(std::string(FSUC_MAINFILE) + Settings().EXTDATOS);
  table.Open();
  table.SetIndexName("");
}

std::vector<TSucursalListada> ListarSucursales(nuxtor::TNUXTORTable& register_table) {
  const TTableStateGuard keep(register_table);
  // Brings in rows changed elsewhere before the walk. No index is chosen here, so the list comes
  // in the order the caller's table has.
  register_table.Refresh();
  std::vector<TSucursalListada> rows;
  for (register_table.First(); !register_table.Eof(); register_table.Next()) {
    rows.push_back({register_table.FieldByName("FS_CODE")->AsString(), register_table.FieldByName("FS_NOMBRE")->AsString(),
                    register_table.FieldByName("FS_RESPONSABLE")->AsString(),
                    register_table.FieldByName("FS_EMAIL")->AsString(),
                    !sealing::KeyFromHex(register_table.FieldByName("FS_CLAVE")->AsString())});
  }
  return rows;
}

namespace {

// Reverse of Joined for the register's memo fields, except that empty lines are lost. The pieces
// go through a fixed array, so its size limits how many lines come back.
std::vector<std::string> MemoDeRegistro(const std::string& text) {
  ArrayDetalle piezas;
  SplitMemoLines(text, piezas);
  std::vector<std::string> lines;
  for (const auto& slot : piezas) {
    const std::string_view line = slot;
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// The key column of every row of the copy `file`, or nothing when the
// branch was made without it.
std::vector<std::string> ClavesDeCopia(const std::string& folder, const std::string& file, const char* field) {
  std::vector<std::string> keys;
  nuxtor::TNUXTORTable copy;
  copy.SetSessionName("");
  copy.SetDatabaseName(folder);
  copy.SetTableName(file);
  // The engine may have written the extension in either case.
  if (!copy.Exists()) return keys;
  copy.Open();
  for (copy.First(); !copy.Eof(); copy.Next()) keys.push_back(copy.FieldByName(field)->AsString());
  copy.Close();
  return keys;
}

}  // namespace

// Puts the branch together from three places: the register row, the configuration file in its
// folder, and the copies of the user and account tables. Without a row, `Existe` is left unset;
// with a row but no readable configuration, `Existe` is true, `Error` says why, and only the
// fields from the register are filled.
TSucursalCargada CargarSucursal(const std::string& codigo, nuxtor::TNUXTORTable& register_table) {
  TSucursalCargada out;
  register_table.Refresh();
  register_table.SetIndexName("");
  if (!register_table.FindKey({nuxtor::Variant(codigo)})) return out;
  out.Existe = true;
  TBranchData& b = out.Branch;
  const auto text = [&](const char* name) { return register_table.FieldByName(name)->AsString(); };
  b.Codigo = text("FS_CODE");
  b.Descripcion = text("FS_NOMBRE");
  b.Abreviatura = text("FS_ABREVIATURA");
  b.Responsable = text("FS_RESPONSABLE");
  b.Telefonos = text("FS_TELEFONOS");
  b.Email = text("FS_EMAIL");
  // Keeps a stored value outside the three choices from reaching the caller: 7 becomes 2 and -1
  // becomes 0.
  b.MetodoEnvio = std::clamp(static_cast<int>(register_table.FieldByName("FS_METODOENVIO")->AsInteger()), 0, 2);
  b.Detalle = MemoDeRegistro(text("FS_DETALLE"));
  b.Direccion = MemoDeRegistro(text("FS_DIRECCION"));
  const int code = std::atoi(b.Codigo.c_str());
  const std::string registro = OficinaFolder(code, Settings().SUCURSALCONFIGPATH);
  const std::string config = registro + ConfigName();
  if (!fs::exists(config)) {
    out.Error = "No existe el archivo de configuración de la sucursal: " + config + ".";
    return out;
  }
  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(config, error);
  if (!error.empty()) {
    out.Error = error;
    return out;
  }
  b.Prefijo = r.PrefixCliente;
  b.EnviarDepartamento = r.EnviarDepartamento;
  b.EnviarInventario = r.EnviarInventario;
  b.EnviarOfertas = r.EnviarOfertas;
  b.EnviarClientes = r.EnviarClientes;
  b.EnviarProveedores = r.EnviarProveedores;
  b.Serie = r.SerieSucursal;
  // The choices are not stored as lists: the keys in the copied tables are the list, so a branch
  // made without users simply gives an empty one.
  b.Usuarios = ClavesDeCopia(registro, "Susuarios" + Settings().EXTDATOS, "Nombre");
  b.Cuentas = ClavesDeCopia(registro, "Sbancos" + Settings().EXTDATOS, "FB_NOCUENTA");
  return out;
}

// The row goes first, so the branch is out of the register before its folder is emptied. A code
// that is not in the register is no error, and its folder is still cleared.
void EliminarSucursal(const std::string& codigo, nuxtor::TNUXTORTable& register_table) {
  {
    TTableStateGuard guard(register_table);
    register_table.SetIndexName("");
    if (register_table.FindKey({nuxtor::Variant(codigo)})) register_table.Delete();
  }
  char* end = nullptr;
  const long code = std::strtol(codigo.c_str(), &end, 10);
  // Only a text that is wholly a positive number leads to a folder. An empty or partly numeric
  // code would otherwise be read as 0 or as another branch's number, and the wrong folder would be
  // deleted.
  if (end != codigo.c_str() && *end == '\0' && code > 0) DeleteAllFiles(true, true, OficinaFolder(static_cast<int>(code)));
}
