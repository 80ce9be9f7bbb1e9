/*
 * Collects the branch's documents and bank movements not yet sent, packs them for the head office
 * and marks the local rows as sent. EnviarArchivoDeSucursal drives the run: it copies rows into
 * package tables in the work folder, packs and places the file, and only then has Marcar write the
 * marks and the journal row together. A TCopia carries the local keys from copying to marking, so
 * that just the copied rows are marked. An exchange lock covers the run from the first change in
 * the work folder to its last cleanup. A cancel or failure on the way ends in Deshacer, which
 * takes the new package away and gives an older one its name back.
 */
#include "exchange/branch_export.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/branch_config.h"
#include "core/atomic_file.h"
#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/date_time.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_lock.h"
#include "exchange/exchange_text.h"
#include "exchange/package_tables.h"

namespace fs = std::filesystem;

namespace {

// The six document tables, in the package's order.
const char* const kDocumentTables[6] = {"SOperacionInv", "SDetalleInv",    "SDetalleCompra",
                                        "SDetalleVenta", "SDetallePartes", "Sseriales"};

// The result ends in a slash, because callers append file names to it directly.
std::string Folder(const std::string& stored) {
  const std::string folder = ResolvePath(stored);
  return folder.ends_with('/') ? folder : folder + "/";
}

std::string DataDirectory() { return Folder(DataFolder()); }

void MakeFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw EExchangeError("No es posible crear la carpeta " + folder + ": " + error.message() + ".");
}

// A query on the company's local tables: the local query session with its
// private folder in TMPPATH; on a database server the data database.
class TDataQuerySession {
 public:
  // Whether the session is local is decided once, here, so the destructor switches off exactly
  // what was switched on even if the setting changes meanwhile. The stored folder matters only in
  // the local case. Callers close their query before this object goes.
  TDataQuerySession(TSistemaFiles& files, nuxtor::TNUXTORQuery& query, const std::string& stored_folder)
      : files_(files), local_(!Settings().DB_TIPOSERVIDOR) {
    if (local_) {
      files_.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(Settings().TMPPATH)));
      files_.LocalQuerySession.SetActive(true);
      query.SetSessionName(files_.LocalQuerySession.SessionName());
      query.SetDatabaseName(ResolvePath(stored_folder));
    } else {
      query.SetSessionName(files_.qzSessionComponent.SessionName());
      query.SetDatabaseName(files_.qzDataBaseI.DatabaseName());
    }
  }
  ~TDataQuerySession() {
    if (local_) files_.LocalQuerySession.SetActive(false);
  }
  TDataQuerySession(const TDataQuerySession&) = delete;
  TDataQuerySession& operator=(const TDataQuerySession&) = delete;

 private:
  TSistemaFiles& files_;
  bool local_;
};

void OpenPlain(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& file) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(file);
  table.Open();
}

// A date of zero or below means none and gives empty text; 5 March 2024 gives "20240305".
std::string StoredDate(TDateTime value) {
  if (value <= 0) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

// The origin mark 1 on the current row; a refused post leaves the row as
// it was (never in edit state for a later move to post).
void Marca(nuxtor::TNUXTORTable& table, const char* field) {
  table.Edit();
  try {
    table.FieldByName(field)->SetAsInteger(1);
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

// A cancel by the user: the run leaves nothing and says nothing more.
struct TCancelado {};

// Removes the package (and the temporary name of an unfinished one).
void RemovePackage(const std::string& path) {
  // Errors are swallowed because this runs while another failure or a cancel is being handled, and
  // that one is what the user should see.
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

// The name CheckNameFile will give an older package `base` + ".ZIP" of
// `folder`; empty when there is none.
std::string NombreApartado(const std::string& folder, const std::string& base) {
  // This has to be called before CheckNameFile, while the older package still has its own name. If
  // that package exists and ".001" is taken, the answer ends in ".002"; with all 999 taken it is
  // empty.
  std::error_code error;
  if (!fs::exists(folder + base + ".ZIP", error)) return {};
  for (int n = 1; n <= 999; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (!fs::exists(folder + base + suffix, error)) return folder + base + suffix;
  }
  return {};
}

// A run that did not finish: its new package goes, the older one it pushed
// aside takes its name again.
void Deshacer(const std::string& built, const std::string& paquete, const std::string& apartado) {
  RemovePackage(built);
  RemovePackage(paquete);
  std::error_code error;
  // The older package returns only if it was really moved and the new one is gone, so nothing is
  // overwritten. An empty paquete means the run had not got as far as taking the name, and the
  // file now under it must be left alone.
  if (!apartado.empty() && !paquete.empty() && fs::exists(apartado, error) && !fs::exists(paquete, error)) {
    fs::rename(apartado, paquete, error);
  }
}

}  // namespace

// What a run copied: the package tables open in the work folder, and the
// local rows to mark once the package is in place.
struct TBranchExport::TCopia {
  std::string Work;
  TPackageTables Tables;
  nuxtor::TNUXTORTable Paquete[6];  // in kDocumentTables' order
  nuxtor::TNUXTORTable Banco, Cuentas;
  std::vector<int32_t> Headers;                         // FTI_AUTOINCREMENT
  std::vector<std::pair<std::string, int32_t>> Moves;   // FTB_BANCO, BASE_AUTOINCREMENT
  std::vector<TPackageDocument> Documentos;
  // A run calls this before packing and again on its way out, so it has to accept tables that are
  // already closed.
  void Close() {
    for (nuxtor::TNUXTORTable& table : Paquete) table.Close();
    Banco.Close();
    Cuentas.Close();
  }
};

std::string ConfiguracionSucursalPath() { return ResolvePath(BranchOwnConfigFile()); }

std::string GuardarConfiguracionEnvio(int metodo, const std::string& email) {
  const std::string path = ConfiguracionSucursalPath();
  std::error_code exists_error;
  // An unregistered branch has no record to update, and this counts as success: empty text is
  // returned, as it is after a good write.
  if (!fs::is_regular_file(path, exists_error)) return {};
  std::string error;
  TRegCasaMatriz record = LeerRegCasaMatriz(path, error);
  if (!error.empty()) return error;
  // The value is limited before it is narrowed to one byte, so -1 becomes 0 and 5 becomes 2.
  record.MetodoEnvio = static_cast<uint8_t>(std::clamp(metodo, 0, 2));
  record.Email = email.substr(0, 255);
  return GrabarRegCasaMatriz(path, record);
}

namespace {

struct TEnvioPropio {
  sealing::TKey Clave{};
  uint32_t Secuencia = 0;
};

// The branch's key and the sequence of its new package, stored in its
// configuration before the package is made (a package never made leaves a
// gap, never a sequence used twice).
TEnvioPropio TomarEnvioPropio(const std::string& path) {
  std::string error;
  TRegCasaMatriz record = LeerRegCasaMatriz(path, error);
  if (!error.empty()) throw EExchangeError(error);
  // The key is checked before the sequence moves, so a branch without a usable key does not use up
  // a number.
  const std::optional<sealing::TKey> clave = sealing::KeyFromHex(record.ClaveSucursal);
  if (!clave) {
    throw EExchangeError("Esta sucursal fue registrada sin clave: regístrela otra vez con el paquete de "
                         "inicialización que genere la casa matriz.");
  }
  record.SecuenciaEnvio = NextSequence(record.SecuenciaEnvio);
  // If the new number cannot be stored, the run stops here. Going on would let the next run take
  // the same number again.
  error = GrabarRegCasaMatriz(path, record);
  if (!error.empty()) throw EExchangeError(error);
  return {*clave, record.SecuenciaEnvio};
}

}  // namespace

TBranchExport::TBranchExport(TKelvoDataModules& modules) : modules_(modules) {}

void TBranchExport::Status(const std::string& text) const {
  if (OnStatus) OnStatus(text);
}

void TBranchExport::Progress(int done, int total) const {
  // Gives a percentage, so 30 of 120 is 25, and 0 when there is nothing to count. The product is
  // computed in 64 bits because a large count times 100 would overflow an int.
  if (OnProgress) OnProgress(total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 0);
}

void TBranchExport::Paso(int step) const {
  if (OnStep) OnStep(step);
}

// Without a callback a run cannot be cancelled.
bool TBranchExport::Cancelado() const { return Cancelar && Cancelar(); }

void TBranchExport::GetMaximosyMinimos(const std::string& codigo, Currency& minimo, Currency& maximo) {
  nuxtor::TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  // Both limits start at zero, which is what the caller gets for a product without a row of its
  // own.
  minimo = maximo = Currency();
  if (fixed.FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(codigo)})) {
    minimo = fixed.FieldByName("FX_EXISTENCIAMINIMA")->AsCurrency();
    maximo = fixed.FieldByName("FX_EXISTENCIAMAXIMA")->AsCurrency();
  }
}

std::vector<TStockReportRow> TBranchExport::ExportarExistenciasDeProductos() {
  Status("Exportando existencias");
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  // The index, range and position of both tables change below, so the guards have to be made
  // before the first change.
  TTableStateGuard product_guard(products);
  TTableStateGuard stock_guard(stock);
  products.SetIndexName("");
  stock.SetIndexName("");
  const std::string fecha = CodificarFecha(0, Settings().FechaSistema);
  std::vector<TStockReportRow> rows;
  const int total = products.RecordCount();
  int done = 0;
  for (products.First(); !products.Eof(); products.Next()) {
    // Skipped products are counted too, so the progress still reaches the total.
    Progress(++done, total);
    const int32_t clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    if (clasificacion != 0 && clasificacion != 3) continue;  // services and composites keep no stock
    TStockReportRow row;
    row.Codigo = products.FieldByName("FI_CODIGO")->AsString();
    row.Fecha = fecha;
    // The same key at both ends limits the table to this product's stock rows. A product without
    // any still gets its row in the report.
    stock.SetRange({nuxtor::Variant(int16_t{4}), nuxtor::Variant(row.Codigo)},
                   {nuxtor::Variant(int16_t{4}), nuxtor::Variant(row.Codigo)});
    for (stock.First(); !stock.Eof(); stock.Next()) {
      if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
      // The visible rows are added up, so two of them with 5 and 3 give one report row with 8.
      row.Existencia = row.Existencia + stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
      row.ExistenciaDetallada = row.ExistenciaDetallada + stock.FieldByName("FT_EXISTENCIADETALLADA")->AsCurrency();
    }
    stock.CancelRange();
    GetMaximosyMinimos(row.Codigo, row.Minima, row.Maxima);
    rows.push_back(std::move(row));
  }
  return rows;
}

void TBranchExport::ExportarOperaciones(TCopia& copia, const TRegCasaMatriz& registro) {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  // The keys are gathered first and the query is closed before any copying starts. The loop below
  // then finds each row in the live table by its key.
  std::vector<int32_t> keys;
  {
    nuxtor::TNUXTORQuery query;
    const TDataQuerySession session(sistema, query, HistoryFolder());
    // An origin of null or 0 means not sent yet, since Marcar sets it to 1. This condition is what
    // keeps a document from being packed by two successive runs.
    query.SetSQLText(
        "SELECT FTI_AUTOINCREMENT,FTI_VISIBLE,FTI_TIPO, FTI_STATUS, FTI_SUCURSALORIGEN FROM SOperacionInv WHERE "
        "(FTI_VISIBLE=TRUE) AND ((FTI_SUCURSALORIGEN=NULL) or (FTI_SUCURSALORIGEN=0))");
    query.Open();
    for (; !query.Eof(); query.Next()) {
      // The registration record decides which types and states of document the branch may send.
      if (OkExportarOperacion(registro, query.FieldByName("FTI_TIPO")->AsInteger(),
                              query.FieldByName("FTI_STATUS")->AsInteger())) {
        keys.push_back(query.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
      }
    }
    query.Close();
  }
  nuxtor::TNUXTORTable& headers = trans.FTI_OPERACIONINV;
  TTableStateGuard guard(headers);
  headers.SetIndexName("");
  nuxtor::TNUXTORTable* local_lines[3] = {&trans.FTI_ITEMINV, &trans.FTI_ITEMSCOMP, &trans.FTI_ITEMSVTA};
  int done = 0;
  for (int32_t key : keys) {
    // Thrown instead of returned, so that the calling run stops as well and undoes its work.
    if (Cancelado()) throw TCancelado{};
    Progress(++done, static_cast<int>(keys.size()));
    if (!headers.FindKey({nuxtor::Variant(key)})) continue;  // gone meanwhile
    const int32_t tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
    CrearRegistrosDeExportacion(true, copia.Paquete[0],
                                {"FTI_DETALLE", "FTI_DIRECCIONDESPACHO", "FTI_DETALLECOMENTARIO",
                                 "FTI_PLANILLAIMPORTACION", "FTI_FORMADEPAGO", "FTI_DETALLEGIROS"},
                                headers);
    // The copied header has its own key in the package table, and its lines must refer to that
    // one. The local key serves only to find the local lines.
    const int32_t new_key = copia.Paquete[0].FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    // Only the low seven bits of the type choose the line table, so types 11 and 139 use the same
    // one.
    const std::string line_table = LineTableOf(tipo & 0x7F);
    for (int i = 0; i < 3; ++i) {
      // The three local tables stand in the same order as entries 1 to 3 of the package list, so
      // one index serves both. At most one name matches; parts and serials are copied along with
      // it, and without a match the header goes alone.
      if (line_table != kDocumentTables[i + 1]) continue;
      IncludeItems({local_lines[i], &trans.FTI_PARTES, &modules_.InventarioFiles.FS_SERIALES}, key, new_key,
                   {&copia.Paquete[i + 1], &copia.Paquete[4], &copia.Paquete[5]});
    }
    // The local key is noted only once the header and its lines are copied. A document skipped
    // above therefore stays unmarked and can go in a later package.
    copia.Headers.push_back(key);
    copia.Documentos.push_back({tipo, headers.FieldByName("FTI_SERIE")->AsString(),
                                headers.FieldByName("FTI_DOCUMENTO")->AsString(),
                                StoredDate(headers.FieldByName("FTI_FECHAEMISION")->AsDateTime()), std::to_string(key)});
  }
}

void TBranchExport::ExportarOperacionesDeBanco(TCopia& copia, const TRegCasaMatriz& registro) {
  // Characters 15 to 18 of the permission text, counted from zero, belong to bank types 0 to 3, so
  // type 2 is ruled by character 17. A text shorter than 19 characters allows none.
  const std::string flags = registro.TransaccionesAllow.size() >= 19 ? registro.TransaccionesAllow.substr(15, 4) : "";
  if (flags.find('1') == std::string::npos) return;
  Status("Exportando Operaciones de Banco");
  TSistemaFiles& sistema = modules_.SistemaFiles;
  std::vector<std::pair<std::string, int32_t>> rows;
  {
    nuxtor::TNUXTORQuery query;
    const TDataQuerySession session(sistema, query, DataFolder());
    query.SetSQLText(
        "SELECT FTB_TIPO,FTB_BANCO,BASE_AUTOINCREMENT FROM Stransbanco WHERE (FTB_SUCURSALORIGEN=NULL) or "
        "(FTB_SUCURSALORIGEN=0)");
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const int32_t tipo = query.FieldByName("FTB_TIPO")->AsInteger();
      // The range is tested before the type is used as an index into the four flags.
      if (tipo < 0 || tipo > 3 || flags[static_cast<std::size_t>(tipo)] != '1') continue;
      rows.emplace_back(query.FieldByName("FTB_BANCO")->AsString(), query.FieldByName("BASE_AUTOINCREMENT")->AsInteger());
    }
    query.Close();
  }
  // Leaving here means a package without bank movements gets no bank tables at all.
  if (rows.empty()) return;
  const std::string ext = Settings().EXTDATOS;
  const std::string data = DataDirectory();
  copia.Tables.CopiarEstructura(true, "Stransbanco" + ext, data, copia.Work);
  copia.Tables.CopiarEstructura(true, "STransCuentas" + ext, data, copia.Work);
  OpenPlain(copia.Banco, copia.Work, "Stransbanco" + ext);
  OpenPlain(copia.Cuentas, copia.Work, "STransCuentas" + ext);
  nuxtor::TNUXTORTable& moves = modules_.BancosFiles.FTB_TRANBANCOS;
  nuxtor::TNUXTORTable& accounts = modules_.BancosFiles.FTB_TRANSCUENTAS;
  TTableStateGuard move_guard(moves);
  TTableStateGuard account_guard(accounts);
  // The searches below pass the bank with the row's key, and the accounting range passes the key
  // alone, so each table needs the index chosen here.
  moves.SetIndexName("FTB_KEYORDEN");
  accounts.SetIndexName("FE_KEYLOAD");
  int done = 0;
  for (const auto& [banco, key] : rows) {
    if (Cancelado()) throw TCancelado{};
    Progress(++done, static_cast<int>(rows.size()));
    if (!moves.FindKey({nuxtor::Variant(banco), nuxtor::Variant(key)})) continue;
    const int32_t tipo = moves.FieldByName("FTB_TIPO")->AsInteger();
    CrearRegistrosDeExportacion(true, copia.Banco, {"FTB_MEMODETALLE"}, moves);
    const int32_t new_key = copia.Banco.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    // Its accounting lines: group 0, and group 1 too for a deposit.
    accounts.SetRange({nuxtor::Variant(key)}, {nuxtor::Variant(key)});
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
      const int32_t grupo = accounts.FieldByName("FE_TIPOOPERACION")->AsInteger();
      if (grupo != 0 && !(grupo == 1 && tipo == 2)) continue;
      // This copy is left open for editing, unlike the one for the movement. The link to the
      // movement's new key must be set before the row is posted.
      CrearRegistrosDeExportacion(false, copia.Cuentas, {"FE_DESCRIPCIONCOMPROBANTE"}, accounts);
      copia.Cuentas.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(new_key);
      copia.Cuentas.Post();
    }
    accounts.CancelRange();
    // Both parts are kept because Marcar looks the row up by bank and key.
    copia.Moves.emplace_back(banco, key);
  }
}

void TBranchExport::Marcar(const TCopia& copia, const TPackageManifest& manifest, const std::string& archivo) {
  nuxtor::TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& moves = modules_.BancosFiles.FTB_TRANBANCOS;
  TTableStateGuard header_guard(headers);
  TTableStateGuard move_guard(moves);
  // The marks and the journal row succeed or fail together. Marks without the package would hide
  // rows from later runs, and a package without marks would have its rows sent again.
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&headers, &moves, &Journal});
  headers.SetIndexName("");
  for (int32_t key : copia.Headers) {
    // A row deleted since it was copied is passed over; there is nothing left to mark.
    if (!headers.FindKey({nuxtor::Variant(key)})) continue;
    Marca(headers, "FTI_SUCURSALORIGEN");
  }
  moves.SetIndexName("FTB_KEYORDEN");
  for (const auto& [banco, key] : copia.Moves) {
    if (!moves.FindKey({nuxtor::Variant(banco), nuxtor::Variant(key)})) continue;
    Marca(moves, "FTB_SUCURSALORIGEN");
  }
  TExchangeJournal(Journal).RecordPackage(manifest, archivo, Settings().ActiveUser, kEstadoEnviado);
  // An exception before this point leaves the transaction uncommitted, and the calling run then
  // removes the package it had already placed.
  transaction.Commit();
}

TEnvioSucursal TBranchExport::EnviarArchivoDeSucursal(bool existencias) {
  TEnvioSucursal result;
  // Used only before the lock is taken, when there is no package or open table to undo.
  const auto fail = [&](const std::string& message) {
    result.Estado = TEnvioSucursal::TEstado::Fallo;
    result.Mensaje = message;
    return result;
  };
  const TKelvoSettings& s = Settings();
  const std::string config = ConfiguracionSucursalPath();
  std::error_code exists_error;
  if (!fs::is_regular_file(config, exists_error)) {
    return fail("La sucursal no ha sido registrada: no existe el archivo " + config + ".");
  }
  std::string error;
  result.Registro = LeerRegCasaMatriz(config, error);
  if (!error.empty()) return fail(error);
  int code = 0;
  try {
    // A warehouse code that is not a number throws here and ends as an ordinary failure with its
    // message.
    code = std::stoi(ConvertirCodigo(result.Registro.DepositoSucursal));
    FormatearCodeSucursal(code);
    MakeFolder(SucursalesFolder(kRecibos));
    MakeFolder(SucursalesFolder(kEnvios));
    MakeFolder(SucursalesFolder(kProcesos));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // One station at a time builds or applies packages.
  std::optional<TExchangeLock> lock =
      TExchangeLock::Take(SucursalesFolder(kRecibos) + kExchangeLockName, s.ActiveUserName);
  // A refused lock is reported as a cancel with no message of its own. Once taken, the lock is
  // held until the function returns, which is after the work files are deleted.
  if (!lock) {
    result.Estado = TEnvioSucursal::TEstado::Cancelado;
    return result;
  }

  TSistemaFiles& sistema = modules_.SistemaFiles;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  // Remembers whether the caller already had the document tables open, so that the run closes them
  // only if it opened them.
  const bool documents_open = trans.FTI_OPERACIONINV.Active();
  TCopia copia;
  copia.Work = SucursalesFolder(kProcesos);
  // These three names start empty and record how far the run has come; Deshacer relies on that to
  // know what to take back.
  std::string paquete;   // the new package once it is in "ENVIOS\"
  std::string built;     // the new package in the work folder
  std::string apartado;  // where an older package of the same name was moved
  try {
    // 1. The work folder starts empty.
    DeleteAllFiles(true, false, copia.Work);
    Status("Exportando Transacciones...");
    Progress(0, 1);
    if (!documents_open) trans.TransaccionesDeInventarioOpenFiles(&sistema.qzDataBaseI, false);
    modules_.InventarioFiles.InventarioOpenFiles();
    modules_.BancosFiles.BancosOpenFiles();
    sistema.SistemaOpenFiles();
    sistema.Openfiles(Journal, std::string(kJournalTable) + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                      &sistema.qzDataBaseI, true);

    // 2. The package tables and the stock file; nothing local is written.
    const std::string history = Folder(HistoryFolder());
    const std::string data = DataDirectory();
    for (int i = 0; i < 6; ++i) {
      const std::string file = std::string(kDocumentTables[i]) + s.EXTDATOS;
      // The last table, the serials, has its structure taken from the data folder, the other five
      // from the history folder.
      copia.Tables.CopiarEstructura(true, file, i == 5 ? data : history, copia.Work);
      OpenPlain(copia.Paquete[i], copia.Work, file);
    }
    ExportarOperaciones(copia, result.Registro);
    ExportarOperacionesDeBanco(copia, result.Registro);
    result.Movimientos = static_cast<int>(copia.Moves.size());
    // A stock report alone is no reason for a package.
    if (copia.Headers.empty() && copia.Moves.empty()) {
      copia.Close();
      copia.Tables.BorrarArchivosProceso(copia.Work);
      if (!documents_open) trans.TransaccionesDeInventarioCloseFiles();
      Journal.Close();
      Status("");
      result.Estado = TEnvioSucursal::TEstado::SinOperaciones;
      return result;
    }
    if (existencias) {
      WriteStockReportFile(copia.Work + kStockReportName, ExportarExistenciasDeProductos(),
                           FormatSettings().DecimalSeparator);
      // The stock file is not one of the copied tables, so it must be added to the list by hand;
      // that list decides what is packed.
      copia.Tables.Listar(kStockReportName);
    }
    // The tables are closed before packing, because their files are read from the work folder
    // next.
    copia.Close();
    // A cancel noticed here comes before a sequence number is taken and so leaves no gap.
    if (Cancelado()) throw TCancelado{};

    // 3. Packed, verified, put in place beside the older one.
    const TPackageName name{TPackageKind::SucEnv110, FormateaFechaProceso(), code};
    result.Archivo = name.File();
    const std::string envios = SucursalesFolder(kEnvios);
    TPackageManifest manifest;
    manifest.Tipo = TPackageKind::SucEnv110;
    manifest.Matriz = result.Registro.IdentidadMatriz;
    manifest.Sucursal = code;
    manifest.Fecha = name.Fecha;
    manifest.Documentos = copia.Documentos;
    const TEnvioPropio envio = TomarEnvioPropio(config);
    manifest.Secuencia = envio.Secuencia;
    // The package is first built in the work folder, so an unfinished one does not appear among
    // those to be sent.
    built = copia.Work + name.File();
    Status("Empaquetando " + name.File());
    const TPackResult packed =
        MakePackage(copia.Work, copia.Tables.ListaUpdate, built, manifest, TPackageSecret{envio.Clave, {}});
    if (!packed.Ok()) {
      throw EExchangeError("No es posible elaborar la compresión de los archivos.\n" + packed.Message);
    }
    // This is the last point where the user can cancel. After it the package is put in place and
    // its rows are marked without asking again.
    if (Cancelado()) {
      RemovePackage(built);
      throw TCancelado{};
    }
    // The name the older package will get has to be worked out before CheckNameFile moves it, or
    // there would be no way to give it back.
    apartado = NombreApartado(envios, name.Base());
    CheckNameFile(envios, name.Base());
    // Set after CheckNameFile and before the rename. Earlier, a failure in CheckNameFile would
    // make Deshacer delete the older package; later, a failed rename would leave that package
    // under its new name.
    paquete = envios + name.File();
    std::error_code rename_error;
    fs::rename(built, paquete, rename_error);
    if (rename_error) {
      throw EExchangeError("No es posible mover el paquete a " + envios + ": " + rename_error.message() + ".");
    }
    Paso(3);

    // 4. The marks on exactly the rows packed, with the journal's row.
    Marcar(copia, manifest, name.File());
    Paso(4);
    result.Manifest = manifest;
    result.Paquete = paquete;
    result.Estado = TEnvioSucursal::TEstado::Enviado;
  } catch (const TCancelado&) {
    // The work tables are closed before files are removed, here as in the handler below.
    copia.Close();
    Deshacer(built, paquete, apartado);
    result.Estado = TEnvioSucursal::TEstado::Cancelado;
  } catch (const std::exception& e) {
    copia.Close();
    Deshacer(built, paquete, apartado);
    result.Estado = TEnvioSucursal::TEstado::Fallo;
    result.Mensaje = e.what();
  }
  // A successful, a cancelled and a failed run all meet here. Some tables may be closed already by
  // then.
  copia.Close();
  Journal.Close();
  if (!documents_open) trans.TransaccionesDeInventarioCloseFiles();
  Status("");
  // The work files go; the package stays in "ENVIOS\" for the transport.
  copia.Tables.BorrarArchivosProceso(copia.Work);
  return result;
}
