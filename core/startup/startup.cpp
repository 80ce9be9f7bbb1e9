/*
 * Takes the program from creating its components to a finished login. KelvoMainBlock creates them,
 * loads the company and tells through its result whether the event loop may start. After that the
 * one-shot timer and Alt+U both lead into ActivatePassWord, which opens the system tables, sets
 * the date format, lets a TPasswordController settle the user and then rebuilds menus, status bar
 * and caption. The steps hand their results on through Settings() and the open tables, so they
 * depend on the written order.
 */
#include "core/startup/startup.h"

#include <exception>

#include "core/com_ports.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/company_load.h"
#include "core/startup/login_settings.h"
#include "core/startup/password_controller.h"
#include "core/startup/startup_tables.h"
#include "core/station_settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The order matters: MainWindow() needs TMenuPrincipal to exist, and Tables() needs the data
// modules.
constexpr const char* kComponentOrder[] = {
    "TMenuDataModule",  "TMenuPrincipal",    "TBancosFiles",         "TClientesFiles", "TInventarioFiles",
    "TProveedoresFiles", "TSistemaFiles",    "TDataModuleTrans",     "TKelvoCalculator", "TKelvoCalendarioForm",
    "TKelvoInfoSystemForm", "TKelvoWaitForm", "TEForm",              "TCambio_Fecha",
};

// The start-up error text, set first and cleared when the program ends.
std::string& StartupErrorText() {
  static std::string text;
  return text;
}

// FORMATOFECHA 1 switches the program to month-first dates.
void ActivarFormatoFechas(TStartupTables& tables, TShellHost& host) {
  // The day-first values go in before the field is looked at, so a missing field or a value other
  // than 1 leaves these two settings on dd/mm/yyyy.
  TKelvoSettings& s = Settings();
  s.FechaInglesActivada = false;
  s.ActualFormatoFecha = "dd/mm/yyyy";
  nuxtor::TField* field = tables.F_CONFIGINIT().FindField("FORMATOFECHA");
  if (field == nullptr || field->AsInteger() != 1) return;
  TFormatSettings& format = FormatSettings();
  // The configured separator is kept: with '-' the short format becomes "MM-dd-yyyy".
  const std::string separator(1, format.DateSeparator);
  format.ShortDateFormat = "MM" + separator + "dd" + separator + "yyyy";
  s.ActualFormatoFecha = "mm/dd/yyyy";
  s.FechaSistema = Utf8Left(FormatDateTime(s.ActualFormatoFecha, Date()), 10);
  s.FechaInglesActivada = true;
  host.SetStatusPanelText(6, s.FechaSistema);
}

}  // namespace

bool KelvoMainBlock(TStartupComponents& components, const std::vector<std::string>& parameters) {
  StartupErrorText() = std::string(kStartupErrorText);
  // This computer's serial devices, before any window may open a port.
  LoadComPortsFile(ResolvePath(kComPortsFile));
  // and the key its database server was started with.
  LoadStationSettingsFile(ResolvePath(kStationSettingsFile));
  for (const char* class_name : kComponentOrder) components.Create(class_name);
  // Only the exact word starts file maintenance.
  if (!parameters.empty() && parameters.front() == "REPARAR") components.RunReindexForm();
  bool loaded = false;
  std::string cause;
  try {
    loaded = OkEmpresa(components);
  } catch (const std::exception& error) {
    // A company that cannot be read is a start-up failure, told in the same
    // one box together with the error that stopped it.
    cause = error.what();
  }
  // OkEmpresa answering false shows the fixed text alone; an exception adds its own message on a
  // second line.
  if (!loaded) {
    const std::string text = cause.empty() ? StartupErrorText() : StartupErrorText() + "\r\n" + cause;
    MessageDlgCaption(std::string(kStartupErrorCaption), text, mtError, mbOK);
    components.DestroyAll();
    StartupErrorText().clear();
    return false;
  }
  components.MainWindow().InitMenuDeSucursales(Settings().TipoSucursal);
  return true;
}

// The flag is set last, so FormActivate goes on answering true until the first login has returned,
// whether or not a user got in.
void TLoginSequence::TimerPasswordTimer() {
  ActivatePassWord(true, true);
  CheckFactordeCambio();
  first_password_ = true;
}

bool TLoginSequence::AltUApplies() const {
  return !Settings().ActiveUser.empty() && !components_.MainWindow().AntActivado();
}

bool TLoginSequence::AltU() {
  if (!AltUApplies()) return false;
  components_.Tables().SistemaOpenFiles();
  ActivatePassWord(false, false);
  return true;
}

void TLoginSequence::ActivatePassWord(bool close_program, bool connect) {
  TShellHost& host = components_.MainWindow();
  TStartupTables& tables = components_.Tables();
  TKelvoSettings& s = Settings();
  host.InstallExceptionHandler();
  if (connect) tables.InitConexionesDatos(1);
  tables.SistemaOpenFiles();
  // Reads FORMATOFECHA from F_CONFIGINIT, hence after SistemaOpenFiles.
  ActivarFormatoFechas(tables, host);
  host.ClearScopeHint();

  TPasswordController login(tables);
  login.RunEstructuraForm = [this] { components_.RunEstructuraForm(); };
  login.RepairStockTotals = [this] { return components_.RepairStockTotals(); };
  login.Journals = components_.LoginJournals();
  login.ActiveModulo = 0;
  if (!login.FormCreate()) return;
  if (login.OkUsersRecord) {
    // The tool bar's enabled state is where the lock is remembered between logins: it enters the
    // controller as InactivarAp, and the value found after the window closes is written back to
    // the host.
    login.InactivarAp = !host.ToolBarEnabled();
    login.CloseProgram = close_program;
    login.ShowInactive = !close_program;
    components_.ShowPasswordForm(login);
    host.SetToolBarEnabled(!login.InactivarAp);
    host.SetEstacionDesactivadaVisible(login.InactivarAp);
    if (login.InactivarAp) {
      host.SetLoginRenewed(false);
      host.ClearMenuBar();
    }
    // Without a new user the existing menu options are not reloaded; a lock has already emptied
    // the menu bar above.
    if (!login.NewUserActivate) return;
    host.DisposeMenuConfigurados();
    host.DisposeOpcionesDeTerceros();
    // The BLOB has to be read before SistemaCloseFiles, which ends the use of F_USUARIOS.
    host.LoadMenuOptions(tables.F_USUARIOS().FieldByName("NameMenuADM")->AsBytes());
    tables.SistemaCloseFiles();
  } else {
    // Without users everyone may do everything, the upgrade included.
    if (!login.CheckJournals([](const std::string&) { return true; })) return;
    if (!login.CheckEstructura(true)) return;
    host.ShowMenusWithoutUsers(s.TipoSucursal);
    InitVariablesGLobales(tables, false);
  }
  host.GetToolBarFont();
  host.InitMenu();
  host.LoadReportesConfigurados();
  host.LoadOpcionesAdicionales();
  // Panel 2 names the user, or the computer when nobody is named.
  if (!s.ActiveUserName.empty()) {
    host.SetStatusPanelText(2, s.ActiveUserName);
    host.SetEntrenamientoVisible(s.InTraining);
  } else {
    host.SetStatusPanelText(2, GetComputerName());
  }
  host.SetCaption(s.ModuloName + " - " + s.Nombre_Empresa);
  host.HideMensajeriaTexto();
}

// Runs after ActivatePassWord in the timer, because ActiveUser has to be settled; with no active
// user the window does not open.
void TLoginSequence::CheckFactordeCambio() {
  const TKelvoSettings& s = Settings();
  TShellHost& host = components_.MainWindow();
  if (s.ManageMonedas && host.MonedasMenuVisible() && !s.ActiveUser.empty() && s.AllowModifFactor) {
    host.ShowAjusteMonedas();
  }
}
