/*
 * Decides whether a typed name and key may enter, and sets up what a granted entry needs. The
 * current row of the users table is the shared state: FindUser leaves it on the matched user, and
 * the access, permission and grant steps read that row, so a step that reopens the tables has to
 * find it again. FormCreate runs first, because it opens those tables. An attempt then passes
 * through key match, module access, unfinished journals, structure check and grant, and the first
 * refusal ends it. Supervisor authorisation branches off after the match and leaves its answer in
 * OkKey.
 */
#include "core/startup/password_controller.h"

#include <exception>

#include "core/date_time.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/maintenance/stock_totals_repair.h"
#include "core/maintenance/structure_upgrade.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/login_journal.h"
#include "core/startup/login_settings.h"
#include "core/startup/startup_tables.h"
#include "core/startup/user_key.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"

using nuxtor::TField;
using nuxtor::TNUXTORTable;

namespace {

constexpr const char* kNotInstalledText =
    "El sistema no se encuentra instalado. Los archivos  de la aplicación no han sido creados en el directorio "
    "especificado por el administrador de la aplicación.";
constexpr const char* kBlockedText =
    "El acceso al sistema ha sido bloqueado. Ha superado el máximo número de intentos para introducir la clave.";
constexpr const char* kWrongKeyText = "Usuario no registrado o clave incorrecta. Intente de nuevo.";
constexpr const char* kNotAuthorisedText = "El acceso a este módulo no está autorizado por el administrador.";
constexpr const char* kNoDataFilesText =
    "Los archivos de datos no existen en el directorio especificado para este usuario.";
constexpr int kInvalidAuthorisationMessage = 45;
// Masks into ValoresDefecto, used by CheckSpecialPermission: 1 << 21 for authorisation kinds 0 and
// 3, 1 << 27 for kind 2.
constexpr int32_t kPermissionBit21 = 0x200000;
constexpr int32_t kPermissionBit27 = 0x8000000;

// The platform's warning beep has no counterpart a test could hear; the
// box that always follows carries the warning.
void WarningBeep() {}

// "C:\DATA" becomes "C:\DATA\", a path that already ends in a backslash is unchanged, and an empty
// one becomes a lone backslash, so callers test for empty first.
std::string WithDelimiter(std::string path) {
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path;
}

// The column may carry either spelling, so the plain name is tried first and the accented one only
// when FindField gives null. The table must have one of the two.
TDateTime DateField(TNUXTORTable& users, std::string_view plain, std::string_view accented) {
  TField* field = users.FindField(plain);
  if (field == nullptr) field = users.FieldByName(accented);
  return field->AsDateTime();
}

}  // namespace

// The order matters: capitals are made while the text is still UTF-8, and the cut comes after the
// conversion, where each character is one byte. The 255 limit therefore cannot split a character.
std::string TransformedKey(const std::string& typed_key) {
  std::string bytes = Utf8ToWin1252(AnsiUpperCase(typed_key));
  if (bytes.size() > 255) bytes.resize(255);
  return CriptClave(1, bytes, ClaveCriptografica);
}

// Sets CloseProgram back to true, the state of a first login, so a caller that opens the window
// for a relogin has to clear it after this call, not before.
bool TPasswordController::FormCreate() {
  NewUserActivate = false;
  CloseProgram = true;
  const TKelvoSettings& s = Settings();
  OkFileInstaled = tables_.CompanyTableExists(s.DATAPATH, "Susuarios" + s.EXTDATOS);
  if (!OkFileInstaled) {
    MessageDlg(kNotInstalledText, mtError, mbOK);
    RequestTerminate();
    return false;
  }
  tables_.SistemaOpenFiles();
  TNUXTORTable& users = tables_.F_USUARIOS();
  users.SetIndexName("CLAVE");
  // Remembered because CheckJournals and CheckEstructura reopen the tables later and look for the
  // user's row again only when there were users at all.
  OkUsersRecord = users.RecordCount() > 0;
  return true;
}

// Clearing OkKey keeps an earlier success from counting for this showing of the window, since
// FormClose decides by it. When the system gives no user name, the previous proposal stays.
void TPasswordController::FormShow() {
  OkKey = false;
  const std::string name = GetUserName();
  if (!name.empty()) DefaultUserName = Utf8Left(name, kUserNameCapacity);
}

TPasswordOutcome TPasswordController::Aceptar(int tag, const std::string& user_name, const std::string& key) {
  // Tag 1 compares nothing and leaves OkKey as it was, so the outcome Close alone does not mean
  // that a key was accepted.
  if (tag == 1) return TPasswordOutcome::Close;
  return ValidarClaveAcceso(user_name, key);
}

// Works in two passes. The scan must reach the end to notice a second match, which takes the
// cursor away from the first one, so that user's code is kept and looked up afterwards. With None
// or Several the current row is not a result and must not be read as the user.
TPasswordController::TMatch TPasswordController::FindUser(const std::string& key, const std::string& user_name) {
  TNUXTORTable& users = tables_.F_USUARIOS();
  const std::string wanted = AnsiUpperCase(user_name);
  // Hashes with their own salts cannot be searched for: each user of the
  // name is verified, the name first so a login costs one verification.
  std::string found;
  int matches = 0;
  for (users.First(); !users.Eof(); users.Next()) {
    if (AnsiUpperCase(users.FieldByName("Nombre")->AsString()) != wanted) continue;
    if (!UserKeyMatches(users.FieldByName("Clave")->AsString(), key)) continue;
    // Only the first match is remembered; later ones just raise the count. Rows "ANA" and "Ana"
    // that both accept the key give 2, hence Several.
    if (++matches == 1) found = users.FieldByName("Code")->AsString();
  }
  if (matches == 0) return TMatch::None;
  if (matches > 1) return TMatch::Several;
  return FindUserCode(found) ? TMatch::One : TMatch::None;
}

// Scans from the first row, so the result does not depend on which index is active. It moves the
// cursor even when it fails, leaving it at the end of the table.
bool TPasswordController::FindUserCode(const std::string& code) {
  TNUXTORTable& users = tables_.F_USUARIOS();
  for (users.First(); !users.Eof(); users.Next()) {
    if (users.FieldByName("Code")->AsString() == code) return true;
  }
  return false;
}

TPasswordOutcome TPasswordController::ValidarClaveAcceso(const std::string& user_name, const std::string& key) {
  TNUXTORTable& users = tables_.F_USUARIOS();
  // Refreshing comes before the search, because it may move or replace the rows that FindUser is
  // about to position on.
  users.Refresh();
  const TMatch match = FindUser(key, user_name);
  if (match == TMatch::Several) {
    // Two users can no longer be told apart by their keys: neither is let in.
    ++ActInt;
    WarningBeep();
    MessageDlg(kClaveVariosUsuariosText, mtWarning, mbOK);
    return TPasswordOutcome::Stay;
  }
  if (match == TMatch::None) {
    CheckIntentos();
    // CheckIntentos returns nothing; terminated_ shows whether this attempt reached the limit and
    // ended the program.
    return terminated_ ? TPasswordOutcome::Close : TPasswordOutcome::Stay;
  }
  // An authorisation stops here: no module, journal or structure check runs and the logged-in
  // user's settings are not replaced. The window closes whether or not permission was given, so
  // the caller reads OkKey.
  if (InsideOperation) {
    CheckSpecialPermission(ActiveAutoriza);
    return TPasswordOutcome::Close;
  }
  // The default reason. ModuleAccess replaces it only when the data directory check is what
  // failed.
  std::string refusal = kNotAuthorisedText;
  if (!ModuleAccess(refusal)) {
    WarningBeep();
    MessageDlg(refusal, mtError, mbOK);
    // CloseProgram separates a first login, where a refusal ends the program, from a relogin,
    // where the window stays open for another user.
    if (CloseProgram) {
      RequestTerminate();
      return TPasswordOutcome::Close;
    }
    return TPasswordOutcome::Stay;
  }
  // The bytes are held in a local vector because menu_lines only points into them. CheckJournals
  // and CheckEstructura may close and reopen the users table while the view is still in use, so
  // this vector must outlive both calls.
  const std::vector<uint8_t> menu = users.FieldByName("NameMenuADM")->AsBytes();
  const std::string_view menu_lines(reinterpret_cast<const char*>(menu.data()), menu.size());
  if (!CheckJournals([menu_lines](const std::string& entry) { return MenuItemVisible(menu_lines, entry); })) {
    return CloseProgram ? TPasswordOutcome::Close : TPasswordOutcome::Stay;
  }
  if (!CheckEstructura(MenuItemVisible(menu_lines, "Menu_Reindex"))) {
    return CloseProgram ? TPasswordOutcome::Close : TPasswordOutcome::Stay;
  }
  GrantLogin(key);
  return TPasswordOutcome::Unlock;
}

bool TPasswordController::CheckEstructura(bool maintenance_right) {
  // A served company's files are the server's: its structure is brought
  // up to date on the server's computer (mkempresa --upgrade), not from a
  // station, which sees none of its files.
  if (Settings().DB_TIPOSERVIDOR) return true;
  if (!ProgramCompanyNeedsUpgrade()) {
    if (maintenance_right) OfferStockTotalsRepair();
    return true;
  }
  if (!maintenance_right) {
    WarningBeep();
    MessageDlg(kPedirActualizacionText, mtWarning, mbOK);
    if (CloseProgram) RequestTerminate();
    return false;
  }
  // Calling an empty std::function throws, so it is tested first. With no form connected, the
  // login goes on with the structure as it stands.
  if (!RunEstructuraForm) return true;
  // The upgrade may convert the stored key: the row is found by its code.
  const std::string code = tables_.F_USUARIOS().FieldByName("Code")->AsString();
  RunEstructuraForm();
  // The upgrade closed and reopened the tables: the user's row is found
  // again before the login reads it.
  tables_.SistemaOpenFiles();
  TNUXTORTable& users = tables_.F_USUARIOS();
  if (OkUsersRecord) {
    users.SetIndexName("CLAVE");
    FindUserCode(code);
  }
  // Offered after the upgrade, so that a repair works on the upgraded and reopened tables.
  OfferStockTotalsRepair();
  return true;
}

void TPasswordController::OfferStockTotalsRepair() {
  const std::string data = ProgramCompany().Data;
  // The function is tested first: without a repair to run, nothing is asked and nothing is
  // recorded, so the offer is still available later.
  if (!RepairStockTotals || StockTotalsRepairOffered(data)) return;
  // The answer is taken before the offer is recorded, but the repair runs after it. A "no" is thus
  // remembered as well, and a repair that throws is not offered again at the next login.
  const bool repair = MessageDlg(kOfrecerReparacionExistenciasText, mtConfirmation, mbYes | mbNo) == mrYes;
  try {
    RecordStockTotalsRepairOffered(data);
  } catch (const std::exception&) {
    // A read-only company is offered it again next time.
  }
  if (repair) MessageDlg(ReparacionExistenciasText(RepairStockTotals()), mtInformation, mbOK);
}

// Each journal that is not Clear is settled in turn, and the first refusal stops the loop. On a
// normal return from Settle the tables are open again with the user's row current, which the next
// journal and the caller rely on.
bool TPasswordController::CheckJournals(const std::function<bool(const std::string&)>& settle_right) {
  for (TLoginJournal* journal : Journals) {
    if (journal->Inspect() == TLoginJournal::TState::Clear) continue;
    if (!settle_right(journal->MenuRight())) {
      WarningBeep();
      MessageDlg(journal->RefusalText(), mtError, mbOK);
      if (CloseProgram) RequestTerminate();
      return false;
    }
    const bool users_known = OkUsersRecord;
    std::string code;
    // The code is copied now because the row is lost when the tables close below.
    if (users_known) code = tables_.F_USUARIOS().FieldByName("Code")->AsString();
    // Must happen before the tables close, as the load reads the current users record.
    if (journal->NeedsCompanySettings()) InitVariablesGLobales(tables_, users_known);
    // The run's tables include the system ones: they are given back closed.
    tables_.SistemaCloseFiles();
    bool goes_on = false;
    try {
      goes_on = journal->Settle();
    } catch (...) {
      // Whoever handles the exception gets the system tables open again, as they were before the
      // settlement.
      tables_.SistemaOpenFiles();
      throw;
    }
    tables_.SistemaOpenFiles();
    if (users_known) {
      tables_.F_USUARIOS().SetIndexName("CLAVE");
      FindUserCode(code);
    }
    if (!goes_on) {
      if (CloseProgram) RequestTerminate();
      return false;
    }
  }
  return true;
}

// Reads the current users row, so FindUser must have succeeded. The && chains stop at the first
// failure, and the directory test comes last, so `refusal` is rewritten only when the flag and the
// schedule have already passed.
bool TPasswordController::ModuleAccess(std::string& refusal) {
  TNUXTORTable& users = tables_.F_USUARIOS();
  auto flag = [&users](const char* field) { return users.FieldByName(field)->AsBoolean(); };
  const std::string& fecha = Settings().FechaSistema;
  switch (ActiveModulo) {
    case 0:
      return flag("AccesoAdm") && OkRestriccion(fecha) &&
             OkPathDeDatos(refusal, users.FieldByName("Directorio_Datos")->AsString());
    case 1:
      return flag("AccesoVtas") && OkRestriccion(fecha);
    case 2:
      return flag("AccesoCompras") && OkRestriccion(fecha);
    case 3:
      return flag("AccesoBancos") && OkRestriccion(fecha);
    case 4:
      return flag("AccesoProduc") && OkRestriccion(fecha);
    case 5:
      return flag("AccesoTaller") && OkRestriccion(fecha);
    case 6:
      return flag("AccesoUsuario");
    case 9:
      return OkPathDeDatos(refusal, users.FieldByName("Directorio_Datos")->AsString());
    default:
      return true;
  }
}

void TPasswordController::GrantLogin(const std::string& key) {
  TKelvoSettings& s = Settings();
  TNUXTORTable& users = tables_.F_USUARIOS();
  NewUserActivate = true;
  s.ActiveInfoString.clear();
  s.ActiveUser = users.FieldByName("Code")->AsString();
  s.ActiveUserName = users.FieldByName("Nombre")->AsString();
  s.ActiveUserGroup = users.FieldByName("Grupo")->AsString();
  TDateTime working_date = Date();
  TryStrToDate(s.FechaSistema, working_date);
  // The comparison is strict, which makes it once per working date. With a last update of 45000
  // and a working date of 45001 it is true; after the Post below stores 45001, a second login on
  // that date gets false.
  s.AllowModifFactor = users.FieldByName("ActiveMonedas")->AsBoolean() &&
                       users.FieldByName("LastUpdateFactor")->AsDateTime() < working_date;
  if (s.AllowModifFactor) {
    // The reminder runs once per working date; failing to note it only
    // means it may run again, so the login goes on.
    try {
      users.Edit();
      users.FieldByName("LastUpdateFactor")->SetAsDateTime(working_date);
      users.Post();
    } catch (const std::exception&) {
      users.Cancel();
    }
  }
  // Needs the users table still on the user's row, and must precede ActivarDirectorioUsuario,
  // which compares the loaded DATAPATH with the directory now open.
  InitVariablesGLobales(tables_, true);
  LoadTransactionParameters(true);
  // Set only after the loads above have succeeded. If one throws, OkKey stays false and FormClose
  // still treats the login as not granted.
  OkKey = true;
  InactivarAp = false;
  ActivarDirectorioUsuario(key);
}

bool TPasswordController::OkRestriccion(const std::string& date_text) {
  TNUXTORTable& users = tables_.F_USUARIOS();
  // Any Status other than 0 refuses at once, before dates or schedule are read.
  if (users.FieldByName("Status")->AsInteger() != 0) return false;
  TDateTime date = 0;
  const bool valid_date = TryStrToDate(date_text, date);
  try {
    if (!valid_date) DisplayDebugMessage("OkRestriccion", 1);
    // The weekday comes from the working date, while the hour below comes from the clock.
    const int day = DayOfWeek(date);  // 1 Sunday .. 7 Saturday
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeTime(Now(), hour, minute, second, millisecond);
    const std::string jornada = users.FieldByName("Jornada")->AsString();
    const std::string horario = users.FieldByName("Horario")->AsString();
    // Each day's block starts at 06:00; 00:00 to 05:59 are its last six.
    const int slot = ((hour + 18) % 24) + 1;
    // Horario holds 24 characters a day, Sunday first, and position counts from 1. Tuesday at
    // 14:00 gives day 3, slot (32 % 24) + 1 = 9 and position 2 * 24 + 9 = 57; at 02:00 the slot is
    // 21 and the position 69. A full week needs 168 characters.
    const std::size_t position = static_cast<std::size_t>((day - 1) * 24 + slot);
    if (static_cast<std::size_t>(day) > jornada.size() || position > horario.size()) {
      DisplayDebugMessage("OkRestriccion", 2);
    }
    // Both must be '1': the day as a whole in Jornada and the hour in Horario. The values count
    // from 1, so one is taken off for the string index.
    if (jornada[static_cast<std::size_t>(day - 1)] != '1' || horario[position - 1] != '1') return false;
  } catch (const DebugMessages& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
  // Both limits are inclusive: with validity from 45000 to 45010, date 45010 is accepted and 45011
  // refused.
  return DateField(users, "FechaCreacion", "FechaCreación") <= date &&
         users.FieldByName("FechaCaduca")->AsDateTime() >= date;
}

bool TPasswordController::OkPathDeDatos(std::string& message, const std::string& directory) {
  const TKelvoSettings& s = Settings();
  // A user without a directory of their own works in the company's.
  // A served company's users work in its served data database, whatever
  // folder their record names (it is the server's).
  const std::string folder = directory.empty() || s.DB_TIPOSERVIDOR ? s.FIXDATAPATH : WithDelimiter(directory);
  if (tables_.CompanyTableExists(folder, "SSistema" + s.EXTDATOS)) return true;
  message = kNoDataFilesText;
  return false;
}

void TPasswordController::CheckIntentos() {
  ++ActInt;
  WarningBeep();
  // The count was raised above, so the first three failures leave the program running and the
  // fourth (4 > 3) ends it. This holds for a first login only; relogins and authorisations are
  // counted but do not end the program.
  if (!InsideOperation && ActInt > 3 && CloseProgram) {
    MessageDlg(kBlockedText, mtWarning, mbOK);
    tables_.SistemaCloseFiles();
    RequestTerminate();
  }
  MessageDlg(kWrongKeyText, mtWarning, mbOK);
}

void TPasswordController::CheckSpecialPermission(int kind) {
  // Starts from refusal, so each path that does not reach a grant, such as an operation outside
  // the slots, an unknown kind or a read error, ends with OkKey false and the message at the end.
  OkKey = false;
  try {
    TNUXTORTable& users = tables_.F_USUARIOS();
    // This replaces Reg_Parameters with the flags of the authorising user, who is now the current
    // row.
    Reg_Parameters = ReadFlagTransaccion(users.FieldByName("FlagTransaccion")->AsBytes());
    if (PassWordOperation >= 0 && PassWordOperation < kUserOperationSlots) {
      const RegUsersConfigEspecial& entry = Reg_Parameters[static_cast<std::size_t>(PassWordOperation)];
      bool granted = false;
      switch (kind) {
        case 0:
        case 3:
          granted = (entry.ValoresDefecto & kPermissionBit21) != 0;
          break;
        case 1:
          granted = entry.UpdatePreciosCosto;
          break;
        case 2:
          granted = (entry.ValoresDefecto & kPermissionBit27) != 0;
          break;
        default:
          break;
      }
      // The permission alone is not enough: the authorising user's Status must also be 0.
      OkKey = granted && users.FieldByName("Status")->AsInteger() == 0;
    }
  } catch (const nuxtor::ENUXTOREngineError&) {
    OkKey = false;  // an unreadable record grants nothing
  }
  if (!OkKey) UsersMessage(kInvalidAuthorisationMessage);
}

void TPasswordController::ActivarDirectorioUsuario(const std::string& key) {
  const TKelvoSettings& s = Settings();
  if (s.DB_TIPOSERVIDOR) return;
  // Compared without regard to case, as Windows paths are. When the directory is already the open
  // one, the tables and the current row are left untouched.
  if (AnsiUpperCase(s.DATAPATH) == AnsiUpperCase(tables_.DataDatabaseDirectory())) return;
  TNUXTORTable& before = tables_.F_USUARIOS();
  // Copied before the move, because the row it comes from is gone once the tables open in the
  // other directory.
  const std::string name = before.FieldByName("Nombre")->AsString();
  tables_.SetDataDatabaseDirectory(s.DATAPATH);
  tables_.SistemaOpenFiles();
  tables_.F_USUARIOS().SetIndexName("CLAVE");
  FindUser(key, name);
}

void TPasswordController::LoadTransactionParameters(bool convert) {
  Reg_Parameters = ReadFlagTransaccion(tables_.F_USUARIOS().FieldByName("FlagTransaccion")->AsBytes());
  if (convert) InitTransaccionParameters(Reg_Parameters, false, -1);
}

void TPasswordController::Cancelar() {
  AbortPassword = true;
  // For a relogin or an authorisation only AbortPassword is set; the tables stay open because the
  // running program still uses them.
  if (!InsideOperation && CloseProgram) {
    tables_.SistemaCloseFiles();
    RequestTerminate();
  }
}

void TPasswordController::Inactivar() { InactivarAp = true; }

void TPasswordController::FormClose() {
  // Catches a first login whose window closes without a granted key. The terminated_ test avoids
  // closing the tables again after Cancelar or a refusal has already asked for the end.
  if (!OkKey && !InsideOperation && CloseProgram && !terminated_) {
    tables_.SistemaCloseFiles();
    RequestTerminate();
  }
}

void TPasswordController::RequestTerminate() {
  if (terminated_) return;
  // Set before the call, so that if Terminate leads back here, for instance by closing the window,
  // the second request returns at once.
  terminated_ = true;
  tables_.Terminate();
}
