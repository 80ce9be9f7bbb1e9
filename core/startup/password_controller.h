// The logic of the login window "Acceso Restringido" (TKelvoPasswordForm):
// finding the user by the typed name and key, the user's
// status, weekly schedule, validity dates and module access, the count of
// failed attempts, the supervisor's per-operation permissions, and what a
// granted login loads. The window only wires its controls to it.
//
// Uses of one controller, told apart by its fields: login (CloseProgram:
// a refused or cancelled first login ends the program), relogin or lock
// (ShowInactive), supervisor authorisation (InsideOperation with
// PassWordOperation and ActiveAutoriza) and the plain key prompt
// (LocalKeyVerify; the accept button's tag 1 only closes).
//
// Every box goes through MessageDlg; every end of the program is one request
// to the tables' terminator, made at most once per controller. No plain key
// is kept, logged or shown: the typed key is only verified against the
// users' stored hashes (core/startup/user_key.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/startup/user_options.h"

class TStartupTables;
class TLoginJournal;

// What the window does after its accept button.
enum class TPasswordOutcome {
  Stay,    // stays open (a failed attempt, a refused relogin)
  Close,   // closes now
  Unlock,  // shows the open padlock and closes at TimerPassword's first tick
};

inline constexpr std::size_t kUserNameCapacity = 25;
inline constexpr std::size_t kClaveCapacity = 128;    // the users' Clave field
inline constexpr std::size_t kOldClaveCapacity = 40;  // its width before the hashes

// The old form of a key in Clave, as companies made before the hashes keep
// it until their upgrade: the capitals of its Windows-1252 bytes (at most
// 255) through CriptClave(+1, ClaveCriptografica). Never stored any more.
std::string TransformedKey(const std::string& typed_key);

// Told when the typed name and key are those of more than one user.
inline constexpr const char* kClaveVariosUsuariosText = "La clave corresponde a más de un usuario.";

class TPasswordController {
 public:
  explicit TPasswordController(TStartupTables& tables) : tables_(tables) {}
  TPasswordController(const TPasswordController&) = delete;
  TPasswordController& operator=(const TPasswordController&) = delete;

  // FormCreate: opens the system tables with the users on "CLAVE" and counts
  // them. Returns false when the users table is not installed (after the
  // not-installed box and the terminate request).
  bool FormCreate();
  // FormShow: OkKey := false; DefaultUserName := the operating-system user,
  // cut to 25 characters.
  void FormShow();
  // Whether "&Inactivar" is offered.
  bool InactivarVisible() const { return ShowInactive && !InactivarAp; }

  // "&Aceptar" with the accept button's tag: 0 validates, 1 closes.
  TPasswordOutcome Aceptar(int tag, const std::string& user_name, const std::string& key);
  // Validates the typed name and key (see the login window's algorithm).
  TPasswordOutcome ValidarClaveAcceso(const std::string& user_name, const std::string& key);
  // The current user's status, weekday, hour slot and validity dates for
  // the working date `date_text` (in the short date format).
  bool OkRestriccion(const std::string& date_text);
  // Whether `directory` (the company's data directory when empty) holds the
  // settings table; else `message` says the data files are missing.
  bool OkPathDeDatos(std::string& message, const std::string& directory);
  // One failed attempt (see the login window's algorithm).
  void CheckIntentos();
  // The authorising user's permission of kind `kind` for operation
  // PassWordOperation; sets OkKey.
  void CheckSpecialPermission(int kind);
  // Moves the data database to the user's own data directory when it
  // differs, and finds the user again there by name and key.
  void ActivarDirectorioUsuario(const std::string& key);
  // FlagTransaccion into Reg_Parameters; with `convert` also into the
  // per-document-kind variables.
  void LoadTransactionParameters(bool convert);
  // "&Cancelar", "&Inactivar", and the window closing.
  void Cancelar();
  void Inactivar();
  void FormClose();

  // A company older than the program (with something to change) opens only
  // for a user with the maintenance right, who is offered the upgrade
  // through RunEstructuraForm; anyone else is told to ask for it, and a
  // first login ends the program. True when the login goes on. The login
  // checks it once the user is known, before the company's settings load.
  bool CheckEstructura(bool maintenance_right);
  std::function<void()> RunEstructuraForm;
  // Once per company, a user with the maintenance right is offered the
  // repair of the products' total stock (core/maintenance/
  // stock_totals_repair.h), run through RepairStockTotals (the products
  // corrected); part of CheckEstructura.
  void OfferStockTotalsRepair();
  std::function<int()> RepairStockTotals;

  // The journals of runs left unfinished (core/startup/login_journal.h),
  // asked in order once the user is known and before CheckEstructura: an
  // undone run must give back its tables before their structure is
  // touched. `settle_right` is whether the user's menu shows the journal's
  // entry. True when the login goes on; a refusal of a first login ends
  // the program.
  bool CheckJournals(const std::function<bool(const std::string& menu_entry)>& settle_right);
  std::vector<TLoginJournal*> Journals;

  // Whether this controller asked the program to end.
  bool TerminateRequested() const { return terminated_; }

  // State, in declaration order of the window.
  uint8_t ActInt = 0;
  TUserRecords Reg_Parameters{};
  std::string LocalKeyVerify;
  bool AbortPassword = false;
  bool ShowInactive = false;
  bool InactivarAp = false;
  int32_t PassWordOperation = 0;
  bool NewUserActivate = false;
  bool CloseProgram = true;
  bool OkKey = false;
  bool InsideOperation = false;
  uint8_t ActiveModulo = 0;
  uint8_t ActiveAutoriza = 0;
  bool OkFileInstaled = false;
  bool OkUsersRecord = false;

  // The user name FormShow proposes.
  std::string DefaultUserName;
  // The window's caption (the reason of an authorisation).
  std::string Caption = "Acceso Restringido";

 private:
  enum class TMatch { None, One, Several };
  // Positions the users table on the user whose name matches `user_name`
  // without regard to case and whose stored key is `key`. Every user of
  // that name is verified: two of them with the key are Several.
  TMatch FindUser(const std::string& key, const std::string& user_name);
  // Positions the users table on the user with the code `code`; false when
  // none has it (the row is found again after the tables were reopened).
  bool FindUserCode(const std::string& code);
  bool ModuleAccess(std::string& refusal);
  void GrantLogin(const std::string& key);
  void RequestTerminate();

  TStartupTables& tables_;
  bool terminated_ = false;
};
