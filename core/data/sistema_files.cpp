/*
 * Connects the application to its data, as local table files or through a database server, and
 * opens the tables the other modules share. InitConexionesDatos reads the company row, picks the
 * route and stores it in Settings().DB_TIPOSERVIDOR; Openfiles reads that flag on each call, so
 * the connection has to be made before the paired open operations. Tables find their session and
 * database by the names set in the constructor. A missing local file goes to HaltFileNotExists,
 * which can end the application, while a failed server connection is told to the user and returned
 * as false.
 */
#include "core/data/sistema_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>

#include "core/data/table_paths.h"
#include "core/data/terminator.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/field_classes.h"
#include "engine/remote/client_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

using nuxtor::TDataAction;
using nuxtor::TDataSet;
using nuxtor::TNUXTORDatabase;
using nuxtor::TNUXTORTable;

std::string SistemaNoInstaladoText(std::string_view file) {
  return "El sistema no se encuentra instalado. El archivo  " + std::string(file) +
         " de la aplicación no ha sido creado en el directorio " +
         "especificado por el administrador de la aplicación." + "\r" + "La aplicación no puede ser ejecutada.";
}

std::string ConexionServidorText(std::string_view reason) {
  return "No es posible establecer la conexión con el servidor de datos. <" + std::string(reason) + ">";
}

std::string GetNuxtorErrorString(const std::exception& error) { return error.what(); }

TSistemaFiles::TEngineStart::TEngineStart() {
  // The server route connects through the engine's socket client (set while
  // the engine is inactive, as every engine setting).
  if (!nuxtor::DataEngine()->Initialized()) nuxtor::InstallRemoteClient(*nuxtor::DataEngine());
  // The component factory is installed before the Session() call, which is made for its effect
  // alone; its result is dropped.
  nuxtor::InstallSessionComponentFactory();
  nuxtor::Session();
}

// Sets names, engine settings and events; no database is connected until InitConexionesDatos runs.
// `terminator` is kept by reference and must outlive the module.
TSistemaFiles::TSistemaFiles(TTerminator& terminator)
    : qzDataBaseI(&qzSessionComponent),
      qzDataBaseII(&qzSessionComponent),
      qzDataBaseIII(&qzSessionComponent),
      qzDataBaseIV(&qzSessionComponent),
      qzDataBaseV(&qzSessionComponent),
      terminator_(terminator) {
  // The engine's design-time settings. They can change only while it is
  // inactive; an engine some other part of the program already started
  // keeps its own.
  if (!qzServerComp.Active()) {
    qzServerComp.SetEngineType(nuxtor::TEngineType::etClient);
    qzServerComp.SetLargeFileSupport(true);
    qzServerComp.SetLockFileName("qzServer.lck");
    qzServerComp.SetTableDataExtension(".dat");
    qzServerComp.SetTableIndexExtension(".idx");
    qzServerComp.SetTableBlobExtension(".blb");
    qzServerComp.SetTableDataBackupExtension(".dbk");
    qzServerComp.SetTableIndexBackupExtension(".ibk");
    qzServerComp.SetTableBlobBackupExtension(".bbk");
    qzServerComp.SetTableDataUpgradeExtension(".dup");
    qzServerComp.SetTableIndexUpgradeExtension(".iup");
    qzServerComp.SetTableBlobUpgradeExtension(".bup");
    qzServerComp.SetTableDataTempExtension(".dat");
    qzServerComp.SetTableIndexTempExtension(".idx");
    qzServerComp.SetTableBlobTempExtension(".blb");
    qzServerComp.SetServerName("qzServer");
    qzServerComp.SetServerDescription("qzServer Servidor de Base de Datos");
    qzServerComp.SetActive(true);
  }

  // Openfiles and THistoryQuerySession hand these session and database names to tables and
  // queries, which find their connection by them. Renaming one here needs no change there, because
  // they ask the components for the name.
  qzSessionComponent.SetSessionName("qzSession");
  qzSessionComponent.SetStrictChangeDetection(true);
  qzSessionComponent.SetKeepConnections(false);
  LocalQuerySession.SetSessionName("qzQuerySession");

  qzDataBaseI.SetDatabaseName("qzDBData");
  qzDataBaseII.SetDatabaseName("qzDBConfig");
  qzDataBaseIII.SetDatabaseName("qzDBHist");
  qzDataBaseIII.SetKeepConnection(false);
  qzDataBaseIV.SetDatabaseName("qzDBAnul");
  qzDataBaseV.SetDatabaseName("qzDbHistCaja");

  // A lost connection is told, and retried while the user asks for it;
  // "Cancelar" fails the request that found it lost.
  qzSessionComponent.OnRemoteReconnect = [](nuxtor::TNUXTORSession&, bool& continue_reconnect, bool& stop_asking) {
    // Only the retry button continues; any other way of leaving the dialog counts as cancelling.
    continue_reconnect = MessageDlg(kConexionPerdidaText, mtWarning, mbRetry | mbCancel) == mrRetry;
    stop_asking = false;
  };
  OnMissingServerTable = [](const std::string& table_name) {
    std::cerr << "Tabla no encontrada en el servidor: " << table_name << std::endl;
  };

  F_USUARIOS.BeforeEdit = [this](TDataSet& dataset) { F_USUARIOSBeforeEdit(dataset); };
  F_USUARIOS.BeforeDelete = [this](TDataSet& dataset) { F_USUARIOSBeforeEdit(dataset); };
  F_USUARIOS.AfterPost = [this](TDataSet& dataset) { F_USUARIOSAfterPost(dataset); };
  // One handler serves failed deletes, edits and posts, so the three end the same way: message
  // shown and operation aborted.
  const auto users_error = [this](TDataSet& dataset, const nuxtor::EDatabaseError& error, TDataAction& action) {
    F_USUARIOSEditError(dataset, error, action);
  };
  F_USUARIOS.OnDeleteError = users_error;
  F_USUARIOS.OnEditError = users_error;
  F_USUARIOS.OnPostError = users_error;
  FX_FIXED.AfterPost = [this](TDataSet& dataset) { FX_FIXEDAfterPost(dataset); };
  FX_FIXED.OnPostError = [this](TDataSet& dataset, const nuxtor::EDatabaseError& error, TDataAction& action) {
    FX_FIXEDPostError(dataset, error, action);
  };
}

TSistemaFiles::~TSistemaFiles() {
  // Nothing can be reported from here: a failed close leaves the files to
  // the engine's own end.
  try {
    SistemaCloseFiles();
    SistemaConfigCloseFiles();
    OpenDataManager(1);
  } catch (const std::exception&) {
  }
}

// ---- Opening a table ---------------------------------------------------------

void TSistemaFiles::Openfiles(TNUXTORTable& table, const std::string& name, const std::string& path,
                              TNUXTORDatabase* database, bool open) {
  // Binds `table` to its place and, with `open`, opens it. A missing file or server table leaves
  // it closed and raises no exception here, so callers that need the table check Active().
  const TKelvoSettings& settings = Settings();
  // An active table is left as it is, even when `name` or `path` differ from what it has open;
  // close it first to move it.
  if (table.Active()) return;  // invariant 2
  // A null `database` takes the file route even on a server; HistoryDatabase returns null for
  // closed periods. On the server route `path` is not used, since the database name says where the
  // table is.
  if (settings.DB_TIPOSERVIDOR && database != nullptr) {
    table.SetSessionName(qzSessionComponent.SessionName());
    table.SetDatabaseName(database->DatabaseName());
    table.SetExclusive(settings._MONOUSUARIOS);
    table.SetTableName(name);
    if (!open) return;
    // A missing server table is only reported through OnMissingServerTable; unlike a missing file,
    // it does not set AperturaFail or stop the application.
    if (table.Exists()) {
      table.Open();
    } else if (OnMissingServerTable) {
      OnMissingServerTable(name);
    }
    return;
  }
  const std::string full_name = WithPathDelimiter(path) + name;
  // Checked even when `open` is false, so binding a table to a missing file is reported as well.
  if (!FileExists(full_name)) {
    HaltFileNotExists(full_name);
    return;
  }
  const TTableLocation location = LocateTableFile(full_name);
  table.SetExclusive(settings._MONOUSUARIOS);
  table.SetTableName(location.TableName);
  // On the file route `database` only tells whether a shared database is wanted, not which one. A
  // table passed with qzDataBaseIII whose folder is the data folder is bound to qzDataBaseI, and
  // so passes TDataTransaction's check for that database. Other tables are opened directly on
  // their own folder.
  if (database != nullptr && !qzDataBaseI.Directory().empty() &&
      SameDirectory(location.Directory, qzDataBaseI.Directory())) {
    table.SetSessionName(qzSessionComponent.SessionName());
    table.SetDatabaseName(qzDataBaseI.DatabaseName());
  } else {
    table.SetSessionName("");
    table.SetDatabaseName(location.Directory + "/");
  }
  // Write permission has to be in place before the engine opens the files.
  VerifyAtributos(full_name);
  if (open) table.Open();
}

// Opens the cost centres as an optional table. OmitirHalt is raised for the call, so a missing
// file neither shows a message nor ends the application, though AperturaFail is still set. The
// earlier value is put back after an exception too, so nested use keeps the caller's choice.
bool TSistemaFiles::OpenCentrosDeCosto(nuxtor::TNUXTORTable& table) {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\";
  const bool omitir = OmitirHalt;
  OmitirHalt = true;
  try {
    Openfiles(table, std::string(FC_CENTROS) + s.EXTDATOS, folder, &qzDataBaseI, true);
  } catch (const std::exception&) {
    // Unreadable: not open, as when missing.
  }
  OmitirHalt = omitir;
  return table.Active();
}

// Returns whether the table is open, turning an exception into false. OmitirHalt is not touched
// here, so a missing local file still goes through the full HaltFileNotExists handling, unlike in
// OpenCentrosDeCosto.
bool TSistemaFiles::OpenClasificaciones(nuxtor::TNUXTORTable& table) {
  const TKelvoSettings& s = Settings();
  try {
    Openfiles(table, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &qzDataBaseI, true);
  } catch (const std::exception&) {
    table.Close();
  }
  return table.Active();
}

// AperturaFail is set in each case, so a caller that silenced the message can still see the
// failure. SystemNoInstalado limits the message and the Terminate call to the first missing file:
// when five tables are absent, the user is not told five times.
void TSistemaFiles::HaltFileNotExists(const std::string& file) {
  AperturaFail = true;
  if (OmitirHalt || SystemNoInstalado) return;
  MessageDlg(SistemaNoInstaladoText(file), mtError, mbOK);
  SystemNoInstalado = true;
  terminator_.Terminate();
}

// Gives the owner write permission on the data, index and blob files where it is lacking; the
// other mode bits are kept, so 0444 becomes 0644. A table without blobs or indexes has no such
// file, so a path that cannot be resolved or is not a regular file is skipped.
void TSistemaFiles::VerifyAtributos(const std::string& file) {
  const TKelvoSettings& settings = Settings();
  for (const std::string& stored :
       {file, ReplaceExtension(file, settings.EXTINDEX), ReplaceExtension(file, settings.EXTBLOB)}) {
    // One resolution per file (FileExists and then ResolvePath searched
    // the folder twice for every file of every table opened).
    std::string native;
    try {
      native = ResolvePath(stored);
    } catch (const EPathError&) {
      continue;
    }
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if ((status.st_mode & S_IWUSR) == 0) ::chmod(native.c_str(), status.st_mode | S_IWUSR);
  }
}

// ---- Connecting --------------------------------------------------------------

bool TSistemaFiles::InitConexionesDatos(bool init_server) {
  // The company row stays open during the whole choice: FE_TIPOCONEXION picks the route, and
  // InitClientServerApplication reads the host, user and limits from it. It is closed again on
  // both ways out, and an exception is passed on after that.
  EmpresaOpenFiles();
  bool connected = false;
  try {
    // With `init_server` false the local route is taken whatever the row says. The flag keeps its
    // value when the server cannot be reached, so later opens that name a database do not turn to
    // local files.
    Settings().DB_TIPOSERVIDOR = init_server && FE_EMPRESA.FieldByName("FE_TIPOCONEXION")->AsBoolean();
    if (Settings().DB_TIPOSERVIDOR) {
      connected = InitClientServerApplication();
    } else {
      InitDeskTopApplication();
      connected = true;
    }
  } catch (...) {
    EmpresaCloseFiles();
    throw;
  }
  EmpresaCloseFiles();
  return connected;
}

namespace {

// The session's settings shared by both routes.
void ApplySessionSettings(nuxtor::TNUXTORSession& session) {
  // The limits are clamped because the session takes narrower types: 300 retries become 255, where
  // a bare cast would give 44, and a wait of 70000 becomes 65535 instead of 4464.
  const TKelvoSettings& settings = Settings();
  session.SetPrivateDir(NativeDirectory(settings.DATABASEPATH + settings.TMPPATH));
  session.SetForceBufferFlush(settings._FORCEBUFFERFLUSH);
  session.SetLockRetryCount(static_cast<uint8_t>(std::clamp(settings._MAXRETRYCOUNT, 0, 255)));
  session.SetLockWaitTime(static_cast<uint16_t>(std::clamp(settings._MAXWAITTIME, 0, 65535)));
}

// The server's UTC date-time as the local working date, with the time-zone
// rules of that day (daylight saving included).
std::string LocalDateText(double utc_date_time) {
  // Days since 30/12/1899 to seconds since 1/1/1970.
  const double seconds = std::floor((utc_date_time - 25569.0) * 86400.0 + 0.5);
  // 45292.125 is 03:00 UTC on 01/01/2024: 19723.125 days, or 1704078000 seconds. Five hours behind
  // UTC this gives "31/12/2023". Adding 0.5 before the floor rounds to the nearest second, so a
  // tiny error in the fraction cannot lose one.
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A moment the C library cannot convert leaves the working date unchanged.
  if (localtime_r(&moment, &local) == nullptr) return Settings().FechaSistema;
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

}  // namespace

// Sets up the local route. Session and database are each switched off before their settings change
// and switched on after, with the session first because the database works through it. Only
// qzDataBaseI is connected; Openfiles reaches tables outside its directory by their own folder.
void TSistemaFiles::InitDeskTopApplication() {
  const TKelvoSettings& settings = Settings();
  qzServerComp.SetActive(true);
  qzSessionComponent.SetActive(false);
  qzSessionComponent.SetSessionType(nuxtor::stLocal);
  ApplySessionSettings(qzSessionComponent);
  qzSessionComponent.SetKeepConnections(false);
  qzSessionComponent.SetActive(true);
  // The table password is added once the session is active and before a database is connected, as
  // on the server route.
  if (!settings.PassWordDataBase.empty()) qzSessionComponent.AddPassword(settings.PassWordDataBase);
  qzDataBaseI.SetConnected(false);
  qzDataBaseI.SetSessionName(qzSessionComponent.SessionName());
  qzDataBaseI.SetDirectory(NativeDirectory(settings.DATABASEPATH + settings.DATAPATH) + "/");
  qzDataBaseI.SetKeepConnection(true);
  qzDataBaseI.SetConnected(true);
}

// Sets up the server route from the company row, which the caller must have open. Returns true
// only when the session and the five databases are connected; an std::exception on the way
// disconnects them, shows one message and gives false.
bool TSistemaFiles::InitClientServerApplication() {
  TKelvoSettings& settings = Settings();
  try {
    qzSessionComponent.SetActive(false);
    qzSessionComponent.SetSessionType(nuxtor::stRemote);
    qzSessionComponent.SetRemoteEncryptionPassword(settings.ENCRIPTPASSWORD);
    ApplySessionSettings(qzSessionComponent);
    qzSessionComponent.SetKeepConnections(true);
    qzSessionComponent.SetRemoteHost(FE_EMPRESA.FieldByName("FE_HOSTNAME")->AsString());
    qzSessionComponent.SetRemoteAddress(FE_EMPRESA.FieldByName("FE_MAINIP")->AsString());
    qzSessionComponent.SetRemotePort(FE_EMPRESA.FieldByName("FE_MAINPORT")->AsInteger());
    qzSessionComponent.SetRemoteCompression(
        static_cast<uint8_t>(std::clamp(FE_EMPRESA.FieldByName("FE_COMPRESSION")->AsInteger(), 0, 9)));
    qzSessionComponent.SetRemoteUser(FE_EMPRESA.FieldByName("FE_USERBD")->AsString());
    // CriptClave is given the stored password as Windows-1252 bytes, one per character, and its
    // result is turned back into UTF-8 for the session. Passing the UTF-8 text directly would
    // change the bytes of accented characters and so the result.
    const std::string stored_password = Utf8ToWin1252(FE_EMPRESA.FieldByName("FE_PASSWORDBD")->AsString());
    qzSessionComponent.SetRemotePassword(Win1252ToUtf8(CriptClave(-1, stored_password, ClaveCriptografica)));
    qzSessionComponent.SetRemotePing(FE_EMPRESA.FieldByName("FE_ACTIVEPING")->AsBoolean());
    qzSessionComponent.SetRemotePingInterval(
        static_cast<uint16_t>(std::clamp(FE_EMPRESA.FieldByName("FE_PINGINTERVAL")->AsInteger(), 0, 65535)));
    qzSessionComponent.SetRemoteTimeout(
        static_cast<uint16_t>(std::clamp(FE_EMPRESA.FieldByName("FE_TIMEOUT")->AsInteger(), 0, 65535)));
    qzSessionComponent.SetActive(true);
    if (!settings.PassWordDataBase.empty()) qzSessionComponent.AddPassword(settings.PassWordDataBase);
    try {
      // From here on the working date follows the server's clock, shown in this computer's time
      // zone.
      settings.FechaSistema = LocalDateText(qzSessionComponent.GetRemoteUTCDateTime());
    } catch (const nuxtor::ENUXTOREngineError& error) {
      // A server that answers its clock only to administrators refuses the
      // request as unknown; the working date then stays today's from this
      // computer's clock. Any other failure is a failed connection.
      if (error.ErrorCode != nuxtor::NUXTOR_UNSUPPORTED) throw;
    }
    // The connection is made once the server's databases are reached too.
    InitDataBaseDatos(qzDataBaseI, settings.ACTUALDATABASE, true);
    InitDataBaseDatos(qzDataBaseII, settings.DATABASECONFIG, true);
    // qzDataBaseIII reaches the same remote database as qzDataBaseI, under its own local name, so
    // on a server the history tables live beside the data tables.
    InitDataBaseDatos(qzDataBaseIII, settings.ACTUALDATABASE, true);
    InitDataBaseDatos(qzDataBaseIV, settings.DATABASEANULAR, true);
    InitDataBaseDatos(qzDataBaseV, settings.DATABASEHISTOCAJA, true);
  } catch (const std::exception& error) {
    // Nothing stays connected, and nothing falls back to the local files.
    try {
      // The databases are disconnected before the session they depend on is switched off.
      for (TNUXTORDatabase* database : {&qzDataBaseI, &qzDataBaseII, &qzDataBaseIII, &qzDataBaseIV, &qzDataBaseV})
        database->SetConnected(false);
      qzSessionComponent.SetActive(false);
    } catch (const std::exception&) {
      // The connection message below already names the failure.
    }
    MessageDlg(ConexionServidorText(GetErrorNumero(false, error.what())), mtError, mbOK);
    return false;
  }
  return true;
}

// The database is disconnected first so that its session and remote name can change, which also
// lets a second connection attempt start over. KeepConnection is turned on here even for
// qzDataBaseIII, which the constructor sets to false.
void TSistemaFiles::InitDataBaseDatos(TNUXTORDatabase& database, const std::string& remote_database, bool connect) {
  database.SetConnected(false);
  database.SetSessionName(qzSessionComponent.SessionName());
  database.SetRemoteDatabase(remote_database);
  database.SetKeepConnection(true);
  database.SetConnected(connect);
}

// ---- Paired open and close operations ---------------------------------------

void TSistemaFiles::EmpresaOpenFiles() {
  // Does not go through Openfiles, because this table is read to choose the route that Openfiles
  // depends on. It is bound directly to the LOCALPATH folder, whatever DB_TIPOSERVIDOR says.
  if (FE_EMPRESA.Active()) return;
  const TKelvoSettings& settings = Settings();
  const TTableLocation location = LocateTableFile(WithPathDelimiter(settings.LOCALPATH) + "Sempresas" + settings.EXTDATOS);
  FE_EMPRESA.SetSessionName("");
  FE_EMPRESA.SetDatabaseName(location.Directory + "/");
  FE_EMPRESA.SetTableName(location.TableName);
  FE_EMPRESA.Open();
}

void TSistemaFiles::EmpresaCloseFiles() { FE_EMPRESA.Close(); }

// Opens the system tables and then applies the lock settings stored in F_CONFIGINIT. The
// connection must be made first, because connecting sets those limits again from the application
// settings.
void TSistemaFiles::SistemaOpenFiles() {
  const TKelvoSettings& settings = Settings();
  const std::string folder = settings.DATABASEPATH + settings.DATAPATH;
  Openfiles(F_USUARIOS, "Susuarios" + settings.EXTDATOS, folder, &qzDataBaseI, true);
  Openfiles(FX_FIXED, "SFixed" + settings.PREFIJOINV + settings.EXTDATOS, folder, &qzDataBaseI, true);
  Openfiles(F_CONFIGINIT, "SSistema" + settings.EXTDATOS, folder, &qzDataBaseI, true);
  Openfiles(F_FormasPago, "SFormasPago" + settings.EXTDATOS, folder, &qzDataBaseI, true);
  Openfiles(FUsersFlag, "SUsersFlag" + settings.EXTDATOS, folder, &qzDataBaseI, true);
  // Openfiles may have left the table closed, and an empty one has no row to read; the session
  // then keeps its limits.
  if (!F_CONFIGINIT.Active() || F_CONFIGINIT.IsEmpty()) return;
  // The settings row may only raise the lock settings of the data session.
  const int32_t retries = F_CONFIGINIT.FieldByName("TIEMPOCHEQUEUSUARIOS")->AsInteger();
  // Both bounds are exclusive. With 15 retries in force, a stored 20 is applied, while 10 and 255
  // are ignored; the upper bound also keeps the value within uint8_t.
  if (retries > qzSessionComponent.LockRetryCount() && retries < 255)
    qzSessionComponent.SetLockRetryCount(static_cast<uint8_t>(retries));
  const int32_t wait = F_CONFIGINIT.FieldByName("BLOQUEODEUSUARIOS")->AsInteger();
  // Same rule for the wait: 1499 is the largest value taken from the row, and 1500 or more is
  // ignored instead of being cut down.
  if (wait > qzSessionComponent.LockWaitTime() && wait < 1500)
    qzSessionComponent.SetLockWaitTime(static_cast<uint16_t>(wait));
}

void TSistemaFiles::SistemaCloseFiles() {
  F_USUARIOS.Close();
  FX_FIXED.Close();
  F_CONFIGINIT.Close();
  F_FormasPago.Close();
  FUsersFlag.Close();
}

void TSistemaFiles::SistemaConfigOpenFiles() {
  const TKelvoSettings& settings = Settings();
  Openfiles(F_CONFIGINITCON, "SSistemaconfig" + settings.EXTDATOS, settings.DATABASEPATH + settings.CONFIGPATH,
            &qzDataBaseII, true);
}

void TSistemaFiles::SistemaConfigCloseFiles() { F_CONFIGINITCON.Close(); }

// Opens the dictionary called `identifier` in the one shared F_CONFIGFILE component. While a
// dictionary is open, Openfiles ignores a call with another identifier, so ConfigCloseFiles has to
// come between two of them.
void TSistemaFiles::ConfigOpenFiles(const std::string& identifier) {
  const TKelvoSettings& settings = Settings();
  Openfiles(F_CONFIGFILE, identifier + settings.EXTDATOS, settings.DATABASEPATH + settings.CONFIGPATH, &qzDataBaseII,
            true);
}

void TSistemaFiles::ConfigCloseFiles() { F_CONFIGFILE.Close(); }

// ---- Event handlers -----------------------------------------------------------

void TSistemaFiles::F_USUARIOSBeforeEdit(TDataSet&) {}

void TSistemaFiles::F_USUARIOSAfterPost(TDataSet&) {
  // The hook is removed only when _MASTERTIMEACTIVE is set; after an error F_USUARIOSEditError
  // removes it in either case.
  if (Settings()._MASTERTIMEACTIVE) ApplicationMessageHook = nullptr;
}

// The timer and the message hook are stopped before the dialog, so neither acts while it waits for
// the user. daAbort then ends the operation without a second message from the engine.
void TSistemaFiles::F_USUARIOSEditError(TDataSet&, const nuxtor::EDatabaseError& error, TDataAction& action) {
  SystemTimer.Enabled = false;
  ApplicationMessageHook = nullptr;
  MessageDlg(error.what(), mtError, mbOK);
  action = nuxtor::daAbort;
}

// Only rows whose FX_TIPO is exactly "B" are recorded as changes, under kind 0 with no second key;
// offers use kind 1 and two keys.
void TSistemaFiles::FX_FIXEDAfterPost(TDataSet& dataset) {
  if (dataset.FieldByName("FX_TIPO")->AsString() == "B")
    IncludeDataManager(0, dataset.FieldByName("FX_CODIGO")->AsString(), "");
}

// Drops the pending row and leaves the action alone, so the error still reaches the code that
// posted.
void TSistemaFiles::FX_FIXEDPostError(TDataSet& dataset, const nuxtor::EDatabaseError&, TDataAction&) {
  dataset.Cancel();
}
