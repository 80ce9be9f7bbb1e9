// TSistemaFiles: the system data module. It owns the engine component, the
// data session, the five database components and the tables of the system
// area (companies, users, settings, running balances and cost records,
// payment forms, user flags, audit), and it is the one place through which
// every data module prepares and opens a table (Openfiles).
//
// Routes. Until InitConexionesDatos runs, and whenever DB_TIPOSERVIDOR is
// off, tables are files in the company's folders (desktop route); with
// DB_TIPOSERVIDOR on, a table given a database is opened through the remote
// session on the server's database of that component (server route).
//
// Invariants:
//  1. The company tables are installed, never created here. A table file
//     missing on the desktop route sets AperturaFail; unless OmitirHalt is
//     set, the first one of the run shows "El sistema no se encuentra
//     instalado. ..." once and asks the terminator once (SystemNoInstalado
//     stays true afterwards). On the server route a missing table stays
//     closed and its name is logged.
//  2. Openfiles never touches a table that is already open.
//  3. A failed server connection shows the engine's error in the connection
//     message and connects no database: there is no silent fall-back to the
//     local files.
//  4. Stored paths keep their written form; they are resolved through the
//     path mapper (without regard to case) only when handed to the engine.
//
// Single GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"

class TTerminator;

// One step of the VAT-reduction scale.
struct TNodoReduccionIVA {
  // Which counterparts the step serves: 0 those whose flag is false, 1 those
  // whose flag is true, 2 all.
  uint8_t TipoPersona = 0;
  double BaseInicio = 0;  // lower bound of the taxable base
  double BaseFinal = 0;   // upper bound
  double MontoDcto = 0;   // points of reduction
  double Vencimiento = 0;  // last day the step is valid (date value); 0 = no limit
  // The tax index sent to each fiscal-printer family.
  std::string IndexBMC, IndexFactory, IndexBematech, IndexVMax, IndexEpson, IndexEpsonNew;
};
using TListaReduccionIVA = std::vector<TNodoReduccionIVA>;

// The session timer of the module (disabled, 10 s); the shell runs it.
struct TSystemTimer {
  bool Enabled = false;
  int32_t Interval = 10000;  // milliseconds
};

// Text of a missing table file (two blanks after "archivo", CR before the
// last sentence).
std::string SistemaNoInstaladoText(std::string_view file);
// "No es posible establecer la conexión con el servidor de datos. <" +
// reason + ">".
std::string ConexionServidorText(std::string_view reason);
// The box of a connection to the server lost while working ("&Reintentar"
// or "&Cancelar").
inline constexpr const char* kConexionPerdidaText =
    "Se perdió la conexión con el servidor de datos. Verifique que el servidor esté activo y la red conectada, y "
    "pulse Reintentar.";

class TSistemaFiles {
 public:
  // `terminator` is asked to end the run when a table file is missing; it
  // must outlive the module.
  explicit TSistemaFiles(TTerminator& terminator);
  // SistemaFilesDestroy: closes the system and settings-dictionary tables.
  ~TSistemaFiles();
  TSistemaFiles(const TSistemaFiles&) = delete;
  TSistemaFiles& operator=(const TSistemaFiles&) = delete;

 private:
  // Installs the engine's remote client, the session factory and the
  // default session before the session components below register (the
  // default must come first).
  struct TEngineStart {
    TEngineStart();
  } engine_start_;

 public:
  // ---- Components (names as the rest of the program knows them).
  nuxtor::TNUXTOREngine qzServerComp;
  nuxtor::TNUXTORSession qzSessionComponent;  // "qzSession"
  nuxtor::TNUXTORSession LocalQuerySession;   // "qzQuerySession"
  nuxtor::TNUXTORDatabase qzDataBaseI;        // "qzDBData": the company's data
  nuxtor::TNUXTORDatabase qzDataBaseII;       // "qzDBConfig": the dictionaries
  nuxtor::TNUXTORDatabase qzDataBaseIII;      // "qzDBHist": history
  nuxtor::TNUXTORDatabase qzDataBaseIV;       // "qzDBAnul": annulments
  nuxtor::TNUXTORDatabase qzDataBaseV;        // "qzDbHistCaja": cash history

  nuxtor::TNUXTORTable FE_EMPRESA;       // "Sempresas" in LOCALPATH
  nuxtor::TNUXTORTable F_USUARIOS;       // "SUsuarios"
  nuxtor::TNUXTORTable F_CONFIGFILE;     // a field dictionary (ConfigOpenFiles)
  nuxtor::TNUXTORTable F_CONFIGINIT;     // "SSistema": settings and counters
  nuxtor::TNUXTORTable F_CONFIGINITCON;  // "SSistemaconfig"
  nuxtor::TNUXTORTable FX_FIXED;         // "SFixed" + PREFIJOINV
  nuxtor::TNUXTORTable F_FormasPago;     // "SFormasPago"
  nuxtor::TNUXTORTable FUsersFlag;       // "SUsersFlag"
  nuxtor::TNUXTORTable FAuditoria;       // "qzAuditDepositos"
  nuxtor::TNUXTORTable DbCONFIG;         // the accounting companies table
  nuxtor::TNUXTORTable DbCentros;        // "qzCCostos"
  nuxtor::TNUXTORTable FManager;         // "SUpdate", the point-of-sale change log
  nuxtor::TNUXTORTable FReverso;
  TSystemTimer SystemTimer;

  // ---- State.
  std::unique_ptr<TListaReduccionIVA> ListaReduccionIVA;  // the VAT scale, or none
  bool ActivarManager = false;     // the change log is open
  bool AperturaFail = false;       // a table file was found missing
  bool ActivacionLocal = false;
  bool InModoLocal = false;
  bool SystemNoInstalado = false;  // the "not installed" message was shown
  bool OmitirHalt = false;         // suppress that message and the stop
  // The application's message hook; removed (emptied) after a post of the
  // users table while _MASTERTIMEACTIVE is set, and on its errors.
  std::function<void()> ApplicationMessageHook;
  // Where the names of tables missing on the server go (standard error until
  // the program sets its own log).
  std::function<void(const std::string& table_name)> OnMissingServerTable;

  // ---- Opening a table.
  // Prepares `table` for the file `name` (with extension) in the stored
  // folder `path` and opens it when `open` is set. Invariants 1 and 2.
  void Openfiles(nuxtor::TNUXTORTable& table, const std::string& name, const std::string& path,
                 nuxtor::TNUXTORDatabase* database, bool open);
  // Opens `table` on the accounting company's cost centres (FC_CENTROS in
  // CONTABILIDADPATH + CONTABILIDADEMPRESAPATH + "DATA\\"). A company
  // without accounting has no such table: false, never the missing-file stop.
  bool OpenCentrosDeCosto(nuxtor::TNUXTORTable& table);
  // Opens `table` on the company's document classifications (Sclasificacion
  // in DATAPATH), a copy of the window's own. Unreadable: false.
  bool OpenClasificaciones(nuxtor::TNUXTORTable& table);
  // Reports a missing table file (invariant 1).
  void HaltFileNotExists(const std::string& file);
  // Adds owner write permission to the data file `file` (stored form) and to
  // its index and BLOB files when they exist; errors are ignored.
  static void VerifyAtributos(const std::string& file);

  // ---- Connecting.
  // Opens the companies table, sets DB_TIPOSERVIDOR := init_server and the
  // company's FE_TIPOCONEXION, connects by that route and closes the
  // companies table in every case. Returns the connection's result.
  bool InitConexionesDatos(bool init_server);
  void InitDeskTopApplication();
  // False (after the connection message) when the server cannot be reached.
  bool InitClientServerApplication();
  void InitDataBaseDatos(nuxtor::TNUXTORDatabase& database, const std::string& remote_database, bool connect);

  // ---- Paired open and close operations (closing a closed table does
  // nothing).
  void EmpresaOpenFiles();
  void EmpresaCloseFiles();
  // Users, fixed balances, settings, payment forms, user flags in this
  // order; then the settings row may raise the lock retry count and wait
  // time, never lower them.
  void SistemaOpenFiles();
  void SistemaCloseFiles();
  void SistemaConfigOpenFiles();
  void SistemaConfigCloseFiles();
  // The field dictionary named `identifier` (a table's name followed by
  // "config", without extension) into F_CONFIGFILE.
  void ConfigOpenFiles(const std::string& identifier);
  void ConfigCloseFiles();

  // ---- Services.
  // `message`, or "Error:" + the run of blanks, "#" and digits from its
  // first "#" (trimmed). `reconnect` is not used.
  static std::string GetErrorNumero(bool reconnect, const std::string& message);
  // Station `station`'s VAT scale into `list` (mode 0), or the list freed
  // (mode 1). Expired steps (Vencimiento before the working date) are left
  // out. A company without the scale table gets an empty list.
  void LoadListaReduccionIVA(int32_t station, int mode, std::unique_ptr<TListaReduccionIVA>& list);
  // BaseFinal (selector 0) or MontoDcto (selector 1) of the last step of
  // ListaReduccionIVA matching the flag, base and document date; 0 when the
  // base is not positive or no list is loaded.
  double GetValueDescuentoIVA(bool flag, uint8_t selector, double base, double date) const;
  static std::string RevisarRangoDocumentos(const std::string& series, const std::string& message,
                                            const std::vector<int32_t>& kinds);
  // Records a warehouse incident when `value` is 0 or negative and the
  // audit table is installed.
  void InsertAuditoria(const std::string& module, int32_t line, int32_t value, int32_t incident, int32_t operation);
  // The bytes of a picture stored in `field` (empty when it holds none).
  // The window layer shows them (core/widgets/image_loader.h).
  static std::vector<uint8_t> LoadImagen(nuxtor::TField& field);
  // 0 opens the change log when it is installed (result: open), 1 closes it
  // (result false). Errors give false.
  bool OpenDataManager(int mode);
  // Marks (kind, code, offer) as changed for the stations while the change
  // log is open; errors are swallowed.
  void IncludeDataManager(int32_t kind, const std::string& code, const std::string& offer);
  // The accounting account mask (CONTABFORMATO, read once).
  std::string GetTheMascara();
  // The text-message telephones of `table`'s current record: label + "@" +
  // number + tab, per the user's screen layout of `index_name`.
  std::string ConstruirTelefonos(nuxtor::TNUXTORTable& table, const std::string& prefix,
                                 const std::string& index_name);
  // Zeros into `buffer`, then up to `size` bytes of the BLOB column.
  static void BlobFixedCostos(nuxtor::TNUXTORTable& table, const std::string& field_name, uint8_t* buffer,
                              std::size_t size);

  // ---- Event handlers of the tables.
  void F_USUARIOSBeforeEdit(nuxtor::TDataSet& dataset);
  void F_USUARIOSAfterPost(nuxtor::TDataSet& dataset);
  void F_USUARIOSEditError(nuxtor::TDataSet& dataset, const nuxtor::EDatabaseError& error,
                           nuxtor::TDataAction& action);
  void FX_FIXEDAfterPost(nuxtor::TDataSet& dataset);
  void FX_FIXEDPostError(nuxtor::TDataSet& dataset, const nuxtor::EDatabaseError& error,
                         nuxtor::TDataAction& action);

 private:
  TTerminator& terminator_;
};

// The engine exception's message, unchanged.
std::string GetNuxtorErrorString(const std::exception& error);
