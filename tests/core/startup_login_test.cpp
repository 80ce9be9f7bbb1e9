// The login on an installed demo company: the main window's login
// sequence, the user search by name and hashed key, failed attempts,
// the weekly schedule and validity dates, supervisor authorisation, and the
// settings a login loads.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <filesystem>
#include <string>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/startup/data_module_tables.h"
#include "core/schema/schema_registry.h"
#include "core/schema/table_writer.h"
#include "core/startup/login_journal.h"
#include "core/startup/login_settings.h"
#include "core/startup/user_key.h"
#include "core/station_presence.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/data_table.h"
#include "core/maintenance/stock_totals_repair.h"
#include "engine/storage/table_replacement.h"
#include "engine/dataset/engine_component.h"
#include "core/maintenance/structure_upgrade.h"
#include "tests/core/schema_upgrade_fixture.h"
#include "tests/core/startup_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace startup_test {
namespace {

// Expected boxes in the "kind|text" form that StartupTest records. The leading digit is the
// numeric TMsgDlgType, so a text shown with another kind of box fails the comparison too.
constexpr const char* kWrongKey = "0|Usuario no registrado o clave incorrecta. Intente de nuevo.";
constexpr const char* kBlocked =
    "0|El acceso al sistema ha sido bloqueado. Ha superado el máximo número de intentos para introducir la clave.";
constexpr const char* kRefused = "1|El acceso a este módulo no está autorizado por el administrador.";

// Starts from a company that has already passed KelvoMainBlock, the point at which a login can
// follow. A test either drives a TPasswordController taken from Window(), or runs a
// TLoginSequence, which reaches the controller through components.login_script.
class LoginTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // company that did not start.
    ASSERT_TRUE(KelvoMainBlock(components, {}));
  }

  // A login window's controller as the main window's relogin makes it:
  // a refusal does not end the program.
  std::unique_ptr<TPasswordController> Window(bool close_program = false) {
    // Takes the place of ShowPasswordForm without its closing step: a test that depends on what
    // closing does has to call FormClose itself. With close_program true the window acts as a
    // first login, where a refusal or a cancel asks the program to end.
    auto controller = std::make_unique<TPasswordController>(components.Tables());
    EXPECT_TRUE(controller->FormCreate());
    controller->CloseProgram = close_program;
    controller->FormShow();
    return controller;
  }

  // TestUser leaves both dates at 0, which lies far in the past, so a usable user needs them set.
  // This one is valid from today for 30 days, with every weekday and hour allowed by TestUser's
  // defaults.
  TestUser User(const std::string& name, const std::string& key) {
    TestUser user;
    user.Nombre = name;
    user.Clave = key;
    user.FechaCreacion = today;
    user.FechaCaduca = today + 30;
    return user;
  }

  // Counts the requests made through the components' own tables. A test that sets other_tables has
  // to ask its own terminator, as the data modules test does.
  int Terminations() const { return components.tables->TerminateRequests(); }
};

TEST_F(LoginTest, DemoAdministratorLogsInThroughTheMainWindowsSequence) {
  // These expectations run inside ShowPasswordForm, between FormShow and FormClose, so they see
  // the window as the user would find it.
  components.login_script = [](TPasswordController& login) {
    EXPECT_EQ(login.DefaultUserName, "admin");
    EXPECT_TRUE(login.CloseProgram);
    EXPECT_FALSE(login.InactivarVisible());
    EXPECT_EQ(login.Aceptar(0, login.DefaultUserName, "1234"), TPasswordOutcome::Unlock);
  };
  // FormActivate answers true for the first activation, and the timer then shows the window. The
  // activation after the login answers false, so it does not start a second one.
  TLoginSequence sequence(components);
  ASSERT_TRUE(sequence.FormActivate());
  sequence.TimerPasswordTimer();
  EXPECT_TRUE(sequence.FirstPassword());
  EXPECT_FALSE(sequence.FormActivate());

  const TKelvoSettings& s = Settings();
  EXPECT_EQ(s.ActiveUser, "1");
  EXPECT_EQ(s.ActiveUserName, "ADMIN");
  EXPECT_EQ(components.host.caption, "Módulo Administrativo - Comercial Demostración, C.A.");
  EXPECT_EQ(Terminations(), 0);
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const std::vector<std::string> expected = {
      "InstallExceptionHandler",   "ClearScopeHint",   "EstacionDesactivada 0",
      "DisposeMenuConfigurados",   "DisposeOpcionesDeTerceros",
      "LoadMenuOptions",           "GetToolBarFont",   "InitMenu",
      "LoadReportesConfigurados",  "LoadOpcionesAdicionales",
      "Panel 2 ADMIN",             "Entrenamiento 0",
      "Caption Módulo Administrativo - Comercial Demostración, C.A.", "HideMensajeriaTexto"};
  const std::vector<std::string>& calls = components.host.calls;
  // SetUp has already run the main block against the same host, so the comparison begins at the
  // first call of the login. Were that call absent, the range would be empty and the comparison
  // would fail rather than read past the end.
  auto first = std::find(calls.begin(), calls.end(), "InstallExceptionHandler");
  EXPECT_EQ(std::vector<std::string>(first, calls.end()), expected);

  // What the login loaded: the company's settings and the user's rights.
  EXPECT_EQ(s.CodigoMonedaLocal, "1");
  EXPECT_EQ(s.MonedaLocal, "Bolívares");
  EXPECT_EQ(s.PreciosInv[5], "Precio 6");
  // The period names run by month from January 2024 at index 0: 35 months later is December 2026,
  // the month of the tests' day.
  EXPECT_EQ(s.PeriodosDescription[35], "Diciembre 2026");
  EXPECT_EQ(s.PeriodosDescription[0], "Enero 2024");
  EXPECT_EQ(s.FechaInitPeriodo, "01/01/2026");
  EXPECT_EQ(KelvoMessageString()[14], "0Los Productos compuestos y Servicios no manejan Existencia");
  EXPECT_EQ(UserOptions().SpecialFacturaItem.T_MaxNumeroItems, 32760);
  EXPECT_FALSE(s.InTraining);

  // Alt+U: the same window, now offering "&Inactivar"; locking the station.
  components.login_script = [](TPasswordController& login) {
    EXPECT_FALSE(login.CloseProgram);
    EXPECT_TRUE(login.InactivarVisible());
    login.Inactivar();
  };
  // Emptied so that positions 2 and 4 below count from the relogin and not from the first login.
  components.host.calls.clear();
  EXPECT_TRUE(sequence.AltU());
  EXPECT_FALSE(components.host.tool_bar_enabled);
  EXPECT_EQ(components.host.calls[2], "EstacionDesactivada 1");
  EXPECT_EQ(components.host.calls[4], "ClearMenuBar");
  EXPECT_EQ(Terminations(), 0);
  // Once the main window reports AntActivado, AltU answers false instead of opening the window
  // again.
  components.host.ant_activado = true;
  EXPECT_FALSE(sequence.AltU());
}

TEST_F(LoginTest, NamesCompareWithoutCaseAndSharedKeysAreAllTried) {
  // Two users share the key 7777. A search that stopped at the first record with a matching key
  // would find ANA and refuse luis, so the name has to be checked for each record whose key fits.
  AddUser(folder, User("ANA", "7777"));
  AddUser(folder, User("luis", "7777"));
  AddUser(folder, User("PEDRO", "8888"));
  for (const char* name : {"ana", "LUIS", "Luis"}) {
    auto login = Window();
    EXPECT_EQ(login->Aceptar(0, name, "7777"), TPasswordOutcome::Unlock) << name;
    EXPECT_TRUE(login->OkKey);
  }
  // The last login typed "Luis", yet the name shown is the stored "luis": it comes from the record
  // and not from the window. ADMIN is user 1 and ANA was added before luis, which makes him user
  // 3.
  EXPECT_EQ(Settings().ActiveUserName, "luis");
  EXPECT_EQ(Settings().ActiveUser, "3");

  // Another user's key with a third user's name is a failed attempt.
  auto login = Window();
  // The key exists and the name exists, but in different records. The user gets the same box as
  // for an unknown name, so the answer does not tell which half was wrong.
  EXPECT_EQ(login->Aceptar(0, "pedro", "7777"), TPasswordOutcome::Stay);
  EXPECT_EQ(login->ActInt, 1);
  EXPECT_FALSE(login->NewUserActivate);
  EXPECT_EQ(boxes, std::vector<std::string>{kWrongKey});
}

TEST_F(LoginTest, OlderCompanyOpensOnlyForAUserWithTheMaintenanceRight) {
  schema_upgrade_test::MakeOlder(folder + "/Empre001/Data");
  // A user of the users window without a stored menu lacks "Mantenimiento
  // de Archivos": told to ask for the upgrade, and the program ends.
  AddUser(folder, User("PEDRO", "8888"));
  // Opened as a first login, so that the refusal closes the window and asks the program to end;
  // the count below moves to 1.
  auto pedro = Window(true);
  EXPECT_EQ(pedro->Aceptar(0, "pedro", "8888"), TPasswordOutcome::Close);
  EXPECT_FALSE(pedro->NewUserActivate);
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("0|") + kPedirActualizacionText});
  EXPECT_EQ(Terminations(), 1);

  // The demo's administrator sees every menu: offered the upgrade, and
  // logged in after it.
  boxes.clear();
  int offers = 0;
  auto admin = Window();
  // The callback counts and leaves the company as old as it was. The test therefore shows that the
  // offer is made once and that the login continues after it, not that the upgrade works.
  admin->RunEstructuraForm = [&] { ++offers; };
  EXPECT_EQ(admin->Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
  EXPECT_TRUE(boxes.empty());
}

// A company of an earlier version (no record of the offer): its
// administrator is offered the repair of the products' total stock once;
// a user without the maintenance right is not asked.
TEST_F(LoginTest, TheStockTotalsRepairIsOfferedOnceToTheMaintenanceUser) {
  const std::string data = folder + "/Empre001/Data";
  ASSERT_TRUE(StockTotalsRepairOffered(data)) << "a new company has nothing to repair";
  // The presence of this file is the record that the offer was made. Removing it turns the new
  // company into one that has never been asked.
  std::filesystem::remove(std::filesystem::path(data) / kStockTotalsOfferFile);
  int repairs = 0;
  auto logged = [&](const char* name, const char* key) {
    auto login = Window();
    // The comma expression counts the call and then yields 3 as the number of products repaired,
    // the figure that the closing box prints.
    login->RepairStockTotals = [&] { return ++repairs, 3; };
    EXPECT_EQ(login->Aceptar(0, name, key), TPasswordOutcome::Unlock);
  };
  AddUser(folder, User("PEDRO", "8888"));
  logged("pedro", "8888");
  EXPECT_TRUE(boxes.empty());
  // A login without the maintenance right must leave the offer unrecorded; otherwise the
  // administrator who comes later would never see it.
  EXPECT_FALSE(StockTotalsRepairOffered(data));

  // The fixture's handler answers mrOk to every box, which is no Yes. This one accepts the
  // confirmation so that the repair runs, and still records each box in the same form.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    boxes.push_back(std::to_string(static_cast<int>(type)) + "|" + text);
    return type == mtConfirmation ? mrYes : mrOk;
  });
  logged("admin", "1234");
  EXPECT_EQ(repairs, 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("3|") + kOfrecerReparacionExistenciasText,
                                             "2|Existencia total recalculada en 3 productos."}));
  EXPECT_TRUE(StockTotalsRepairOffered(data));
  boxes.clear();
  // The record now exists, so the same user logs in without a question and the repair count stays
  // at 1.
  logged("admin", "1234");
  EXPECT_EQ(repairs, 1);
  EXPECT_TRUE(boxes.empty());
}

// A journal of a run left unfinished, as a closing or a reconversion
// registers one.
class FakeJournal : public TLoginJournal {
 public:
  // Counts its calls, so a test can tell a journal that was looked at from one that was settled.
  TState Inspect() override {
    ++inspections;
    return state;
  }
  // Names the menu entry that decides who may settle the run: ADMIN has it, while a user added by
  // AddUser without a stored menu does not.
  std::string MenuRight() const override { return "Menu_CierrePeriodo"; }
  std::string RefusalText() const override { return "Existe un proceso sin concluir."; }
  // Leaves `state` as it is, so a settled journal still reads as unfinished and can serve another
  // login in the same test.
  bool Settle() override {
    ++settlements;
    return settle_result;
  }
  TState state = TState::Unfinished;
  bool settle_result = true;
  int inspections = 0, settlements = 0;
};

TEST_F(LoginTest, UnfinishedRunRefusesEveryoneButTheUsersWhoMaySettleIt) {
  FakeJournal clear, pending;
  clear.state = TLoginJournal::TState::Clear;
  AddUser(folder, User("PEDRO", "8888"));

  // Without the menu entry: refused, nothing settled; a first login ends.
  auto pedro = Window(true);
  // The clear journal comes first to show that the login looks past it to the pending one. One
  // inspection of the first and no settlement of the second is the whole trace of a refusal.
  pedro->Journals = {&clear, &pending};
  EXPECT_EQ(pedro->Aceptar(0, "pedro", "8888"), TPasswordOutcome::Close);
  EXPECT_FALSE(pedro->NewUserActivate);
  EXPECT_EQ(boxes, std::vector<std::string>{"1|Existe un proceso sin concluir."});
  EXPECT_EQ(Terminations(), 1);
  EXPECT_EQ(clear.inspections, 1);
  EXPECT_EQ(pending.settlements, 0);

  // The administrator settles it, and the login goes on with the user
  // found again.
  boxes.clear();
  auto admin = Window();
  admin->Journals = {&clear, &pending};
  EXPECT_EQ(admin->Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  EXPECT_EQ(pending.settlements, 1);
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
  EXPECT_TRUE(boxes.empty());

  // A settlement the administrator declines ends a first login.
  pending.settle_result = false;
  auto declined = Window(true);
  declined->Journals = {&pending};
  EXPECT_EQ(declined->Aceptar(0, "admin", "1234"), TPasswordOutcome::Close);
  EXPECT_FALSE(declined->NewUserActivate);
  EXPECT_EQ(Terminations(), 2);
}

// A resumed reconversion works with the company's settings, as a run
// started from the menu: its currency name and symbol, not the defaults.
TEST_F(LoginTest, ARunResumedAtTheLoginSeesTheCompanysSettings) {
  // Keeps the settings as they are at the moment Settle runs. Looking at them after Aceptar would
  // prove nothing, because the finished login has loaded them by then in any case.
  class ResumingJournal : public FakeJournal {
   public:
    // Asks the login to load the company's settings before it settles the run, instead of after
    // the user is accepted.
    bool NeedsCompanySettings() const override { return true; }
    bool Settle() override {
      seen = Settings().MonedaLocal + "|" + Settings().SimboloMonedaLocal + "|" + Settings().CodigoMonedaLocal;
      return FakeJournal::Settle();
    }
    std::string seen;
  } resuming;
  // Nothing of the company loaded yet, as at a first login.
  Settings().MonedaLocal = "Bolívares.";
  Settings().SimboloMonedaLocal.clear();
  Settings().CodigoMonedaLocal.clear();
  auto admin = Window();
  admin->Journals = {&resuming};
  EXPECT_EQ(admin->Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  EXPECT_EQ(resuming.settlements, 1);
  EXPECT_EQ(resuming.seen, "Bolívares|Bs|1");
}

TEST_F(LoginTest, KeyLongerThanTheStoredFieldNeverMatchesItsPrefix) {
  // The typed key has 41 characters and shares its first 40 with the right one. If the key were
  // cut to 40 before the comparison, the first attempt would log in. The second attempt shows that
  // the whole 40 characters do count.
  const std::string forty(40, 'K');
  AddUser(folder, User("LARGO", forty));
  auto login = Window();
  EXPECT_EQ(login->Aceptar(0, "largo", forty + "K"), TPasswordOutcome::Stay);
  EXPECT_EQ(login->Aceptar(0, "largo", forty), TPasswordOutcome::Unlock);
}

TEST_F(LoginTest, FourthWrongKeyEndsTheFirstLoginOnce) {
  auto login = Window(true);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_EQ(login->Aceptar(0, "admin", "9999"), TPasswordOutcome::Stay);
    EXPECT_EQ(Terminations(), 0);
  }
  // The fourth attempt adds two boxes, first the block and then the usual wrong-key text. With one
  // for each of the three earlier attempts that makes five, the last two at indexes 3 and 4.
  EXPECT_EQ(login->Aceptar(0, "admin", "9999"), TPasswordOutcome::Close);
  // Closing the window after a blocked login must not ask for the end a second time, so the count
  // is still 1 afterwards.
  login->FormClose();
  EXPECT_EQ(Terminations(), 1);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[3], kBlocked);
  EXPECT_EQ(boxes[4], kWrongKey);
}

TEST_F(LoginTest, CancelOrCloseEndsOnlyTheFirstLogin) {
  auto first = Window(true);
  first->Cancelar();
  first->FormClose();
  EXPECT_TRUE(first->AbortPassword);
  EXPECT_EQ(Terminations(), 1);

  // The count runs on from the first window: a relogin that is cancelled adds nothing, and the
  // total stays at 1.
  auto relogin = Window(false);
  relogin->Cancelar();
  relogin->FormClose();
  EXPECT_EQ(Terminations(), 1);
}

TEST_F(LoginTest, SupervisorAuthorisationChecksThePermissionBits) {
  TestUser supervisor = User("SUPER", "5555");
  // 0x200000 is 2 to the power 21, so of operation 0's default bits this user has a single one.
  // Each kind below is granted or refused on that bit alone.
  supervisor.ValoresDefectoOperacion0 = 0x200000;  // bit 21 only
  AddUser(folder, supervisor);
  struct Case {
    uint8_t kind;
    bool granted;
  };
  for (const Case c : {Case{0, true}, Case{3, true}, Case{2, false}, Case{1, false}, Case{7, false}}) {
    boxes.clear();
    auto login = Window(true);
    // InsideOperation turns the window from a login into an authorisation. PassWordOperation then
    // picks the operation whose rights are checked, and it has to be 0 because AddUser stores the
    // bits there.
    login->InsideOperation = true;
    login->PassWordOperation = 0;
    login->ActiveAutoriza = c.kind;
    // Any number of wrong keys inside a document.
    for (int attempt = 0; attempt < 6; ++attempt) EXPECT_EQ(login->Aceptar(0, "super", "0000"), TPasswordOutcome::Stay);
    // Close comes back whether the permission is granted or not, because the window's work is done
    // either way. OkKey is what tells the two apart, and it has to hold its value after FormClose.
    EXPECT_EQ(login->Aceptar(0, "super", "5555"), TPasswordOutcome::Close);
    login->FormClose();
    EXPECT_EQ(login->OkKey, c.granted) << int{c.kind};
    EXPECT_FALSE(login->NewUserActivate);
    // Six wrong keys leave six boxes, and a refusal adds one more. None of them is the block text,
    // although four wrong keys are enough to end a first login.
    EXPECT_EQ(boxes.size(), c.granted ? 6u : 7u);
    if (!c.granted) {
      EXPECT_EQ(boxes.back(), "1|Autorización no válida para realizar la transacción.");
    }
  }
  EXPECT_EQ(Terminations(), 0);
  // An authorisation lends a permission and does not change who is logged in: no user was active
  // before, and none is afterwards.
  EXPECT_EQ(Settings().ActiveUser, "");
}

TEST_F(LoginTest, ScheduleStatusAndValidityDates) {
  // Builds a schedule with one allowed hour, at a position counted from 1. The week has 7 x 24 =
  // 168 characters, in day blocks that begin at 06:00. Sunday and Monday take the first 48, so
  // Tuesday at 06:00 is 48 + 0 + 1 = 49, and Tuesday at 05:00, the last hour of its block, is 48 +
  // 23 + 1 = 72.
  auto only = [](int position) {
    std::string horario(168, '0');
    horario[static_cast<std::size_t>(position - 1)] = '1';
    return horario;
  };
  struct Case {
    const char* name;
    std::string horario;
    double hour;  // of the clock on the working date
    const char* fecha;
    int status;
    // Days from today to FechaCaduca. With 0 the user expires on the 15th: that day still logs in
    // (CADUCA), while a working date of the 16th is refused (CADUCA2), although the clock still
    // says the 15th.
    TDateTime caduca_offset;
    bool granted;
  };
  const Case cases[] = {
      // Tuesday: 05:30 is the last hour of Tuesday's block (position 72),
      // 06:00 its first (position 49).
      {"MADRUGADA", only(72), 5.5, "15/12/2026", 0, 30, true},
      {"MADRUGADA2", only(72), 6.0, "15/12/2026", 0, 30, false},
      {"MANANA", only(49), 6.0, "15/12/2026", 0, 30, true},
      {"MANANA2", only(49), 5.5, "15/12/2026", 0, 30, false},
      {"CADUCA", std::string(168, '1'), 10, "15/12/2026", 0, 0, true},
      {"CADUCA2", std::string(168, '1'), 10, "16/12/2026", 0, 0, false},
      {"INACTIVO", std::string(168, '1'), 10, "15/12/2026", 1, 30, false},
  };
  int key = 100;
  for (const Case& c : cases) {
    // Each case adds its own user and its own key, from 101 on, so a refusal cannot come from
    // clashing with the user of an earlier case.
    TestUser user = User(c.name, std::to_string(++key));
    user.Horario = c.horario;
    user.Status = c.status;
    user.FechaCaduca = today + c.caduca_offset;
    AddUser(folder, user);
    // The hour is captured by value because the function stays in the environment after this pass
    // of the loop has ended.
    Environment().Now = [this, hour = c.hour] { return today + hour / 24; };
    Settings().FechaSistema = c.fecha;
    boxes.clear();
    auto login = Window();
    const TPasswordOutcome outcome = login->Aceptar(0, c.name, std::to_string(key));
    EXPECT_EQ(outcome, c.granted ? TPasswordOutcome::Unlock : TPasswordOutcome::Stay) << c.name;
    if (!c.granted) {
      // Schedule, expiry and status all end in the same text, so the box does not tell the user
      // which of them refused the login.
      EXPECT_EQ(boxes, std::vector<std::string>{kRefused}) << c.name;
    }
  }
}

TEST_F(LoginTest, WeekdayOutsideTheUsersDaysIsRefused) {
  TestUser user = User("LUNES", "4321");
  // One character per weekday from Sunday on, so the third is Tuesday.
  user.Jornada = "1101111";  // Tuesday off
  AddUser(folder, user);
  auto login = Window();
  EXPECT_EQ(login->Aceptar(0, "lunes", "4321"), TPasswordOutcome::Stay);
  // Only the working date moves, to Wednesday; the clock stays on Tuesday. That the login now
  // succeeds shows that the weekday is taken from FechaSistema.
  Settings().FechaSistema = "16/12/2026";
  EXPECT_EQ(login->Aceptar(0, "lunes", "4321"), TPasswordOutcome::Unlock);
}

TEST_F(LoginTest, MissingDataFilesInTheUsersDirectoryRefuse) {
  TestUser user = User("REMOTO", "2468");
  // A directory that the test never creates. Name and key are right, so the refusal comes from the
  // check for data files and not from the user search.
  user.Directorio_Datos = "OtraEmpresa\\Data";
  AddUser(folder, user);
  auto login = Window();
  EXPECT_EQ(login->Aceptar(0, "remoto", "2468"), TPasswordOutcome::Stay);
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "1|Los archivos de datos no existen en el directorio especificado para este usuario."});
}

TEST_F(LoginTest, TrainingModeHasItsOwnField) {
  // Sales access by itself must not start training mode. VENTAS has the first flag and ENTRENA the
  // second, and logging in one after the other shows InTraining following the user's own
  // ModoEntrenamiento.
  TestUser ventas = User("VENTAS", "1111");
  ventas.AccesoVtas = true;
  AddUser(folder, ventas);
  TestUser entrena = User("ENTRENA", "2222");
  entrena.ModoEntrenamiento = true;
  AddUser(folder, entrena);
  EXPECT_EQ(Window()->Aceptar(0, "ventas", "1111"), TPasswordOutcome::Unlock);
  EXPECT_FALSE(Settings().InTraining);
  EXPECT_EQ(Window()->Aceptar(0, "entrena", "2222"), TPasswordOutcome::Unlock);
  EXPECT_TRUE(Settings().InTraining);
}

TEST_F(LoginTest, ExchangeFactorReminderRunsOncePerWorkingDate) {
  TestUser user = User("CAJERO", "6543");
  user.ActiveMonedas = true;
  user.FlagMonedas = true;
  AddUser(folder, user);
  components.login_script = [](TPasswordController& login) {
    EXPECT_EQ(login.Aceptar(0, "cajero", "6543"), TPasswordOutcome::Unlock);
  };
  auto reminders = [this] {
    return std::count(components.host.calls.begin(), components.host.calls.end(), "ShowAjusteMonedas");
  };
  TLoginSequence sequence(components);
  sequence.TimerPasswordTimer();
  EXPECT_TRUE(Settings().AllowModifFactor);
  // The reminder appears at the first login of the working date. The later logins each use a new
  // TLoginSequence, so what holds the second reminder back outlives the sequence object, and
  // moving FechaSistema to the 16th releases it again.
  EXPECT_EQ(reminders(), 1);
  // The same user on the same working date: no reminder.
  TLoginSequence again(components);
  again.TimerPasswordTimer();
  EXPECT_FALSE(Settings().AllowModifFactor);
  EXPECT_EQ(reminders(), 1);
  Settings().FechaSistema = "16/12/2026";
  TLoginSequence next_day(components);
  next_day.TimerPasswordTimer();
  EXPECT_EQ(reminders(), 2);
}

TEST_F(LoginTest, WithoutUsersNoWindowIsShown) {
  TStartupTables& tables = components.Tables();
  tables.SistemaOpenFiles();
  tables.F_USUARIOS().First();
  // The demo company has ADMIN as its single user, so deleting the first record leaves the table
  // empty.
  tables.F_USUARIOS().Delete();
  TLoginSequence(components).TimerPasswordTimer();
  EXPECT_EQ(std::count(components.shown.begin(), components.shown.end(), "TKelvoPasswordForm"), 0);
  const std::vector<std::string>& calls = components.host.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowMenusWithoutUsers 0"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "LoadMenuOptions"), calls.end());
  // With no user to name, the panel shows the computer's name, which the fixture sets to caja01.
  EXPECT_EQ(components.host.panel2, "caja01");
  EXPECT_EQ(Settings().CodigoMonedaLocal, "1");  // the settings are loaded without a user
  EXPECT_EQ(Terminations(), 0);
}

TEST_F(LoginTest, UsersOwnDataDirectoryBecomesTheDataDatabase) {
  TestUser user = User("SUCURSAL", "1357");
  user.Directorio_Datos = "Otra\\Data";
  // The user has to be added before the data folder is copied. The login looks the user up again
  // in the other directory's users table, and a copy made earlier would not contain the record.
  AddUser(folder, user);
  std::filesystem::create_directories(Native("Otra"));
  std::filesystem::copy(Native("Empre001/Data"), Native("Otra/Data"), std::filesystem::copy_options::recursive);
  EXPECT_EQ(Window()->Aceptar(0, "sucursal", "1357"), TPasswordOutcome::Unlock);
  // The user's directory becomes the active data path, with the closing backslash added, while
  // FIXDATAPATH keeps the company's own directory.
  EXPECT_EQ(Settings().DATAPATH, "Otra\\Data\\");
  EXPECT_EQ(Settings().FIXDATAPATH, "Empre001\\Data\\");
  EXPECT_EQ(components.Tables().DataDatabaseDirectory(), "Otra\\Data\\");
  // The user is current again, in the other directory's users table.
  EXPECT_EQ(components.Tables().F_USUARIOS().FieldByName("Nombre")->AsString(), "SUCURSAL");
}

KELVO_SCENARIO(startup_add_user) {
  // Runs in a process of its own through RunScenario. The arguments are the program folder, the
  // name, the key as typed and the creation date as a TDateTime number; the user expires 30 days
  // after that date.
  TestUser user;
  user.Nombre = args.at(1);
  user.Clave = args.at(2);
  user.FechaCreacion = std::stod(args.at(3));
  user.FechaCaduca = user.FechaCreacion + 30;
  AddUser(args.at(0), user);
  return 0;
}

// args: program folder, n. The running-totals table is replaced by a copy
// of itself, the process killed at the n-th step of the replacement.
KELVO_SCENARIO(startup_swap_killed) {
  // Static because the hook has no captures and must still reach both numbers each time it is
  // called.
  static int count = 0, at = 0;
  at = std::stoi(args.at(1));
  nuxtor::SetReplacementStepHook([](nuxtor::TReplacementStep, const std::string&) {
    // SIGKILL cannot be caught, so no destructor or pending write runs and the files stay exactly
    // as this step left them. When n is larger than the number of steps nothing is killed, and the
    // scenario returns 0, which ends the caller's loop.
    if (++count == at) ::raise(SIGKILL);
  });
  const std::string data = args.at(0) + "/Empre001/Data/";
  nuxtor::TNUXTORTable live, copy;
  for (const auto& [table, name] : {std::pair{&live, "SFixed"}, std::pair{&copy, "SFixedTMP"}}) {
    table->SetSessionName("");
    table->SetDatabaseName(data);
    table->SetTableName(name);
  }
  live.Open();
  // The copy holds the same rows as the live table, so the row count must come out equal whichever
  // of the two the next start keeps.
  live.CopyTable("", "SFixedTMP");
  live.Close();
  live.ReplaceWith(copy);
  return 0;
}

// A table swap killed at each of its steps, the moments its data file is
// aside included: the next start finishes it before looking for the
// company's files, and the login opens the company.
TEST_F(StartupTest, ATableSwapKilledAtAnyStepLeavesACompanyThatStarts) {
  const std::filesystem::path data = Native("Empre001/Data");
  // Opens the table anew each time, so the figure comes from the files as the last recovery left
  // them.
  const auto count_rows = [&] {
    nuxtor::TNUXTORTable fixed;
    fixed.SetSessionName("");
    fixed.SetDatabaseName(data.string() + "/");
    fixed.SetTableName("SFixed");
    fixed.Open();
    const int64_t rows = fixed.RecordCount();
    fixed.Close();
    return rows;
  };
  const int64_t rows = count_rows();
  // The default components used for the count are released before another process works on the
  // same files.
  nuxtor::FreeDefaultComponents();
  bool data_file_was_aside = false;
  // Tries the 1st step, then the 2nd, and so on. The number of steps is not written down here: the
  // loop ends when the scenario gets through unharmed, so a step added to the replacement is
  // covered without changing the test.
  for (int n = 1;; ++n) {
    const int code = kelvo_test::RunScenario("startup_swap_killed", {folder, std::to_string(n)});
    if (code == 0) break;
    // A process ended by a signal is reported as 128 plus the signal's number; any other code
    // means that the scenario failed for a reason of its own.
    ASSERT_EQ(code, 128 + SIGKILL) << n;
    // Has to be looked at before the main block runs, because the start puts the data file back in
    // its place.
    data_file_was_aside = data_file_was_aside || !std::filesystem::exists(data / "SFixed.dat");
    // New components for each round, as a program started after the kill would have. The fixture's
    // own have not been through a start in this test.
    RecordingComponents started;
    ASSERT_TRUE(KelvoMainBlock(started, {})) << n;
    TPasswordController login(started.Tables());
    ASSERT_TRUE(login.FormCreate()) << n;
    EXPECT_EQ(login.Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock) << n;
    EXPECT_TRUE(boxes.empty()) << n << ": " << boxes.front();
    EXPECT_TRUE(std::filesystem::exists(data / "SFixed.dat")) << n;
    EXPECT_FALSE(std::filesystem::exists(data / "SFixed.replace")) << n;
    started.Tables().SistemaCloseFiles();
    nuxtor::FreeDefaultComponents();
    EXPECT_EQ(count_rows(), rows) << n;
    nuxtor::FreeDefaultComponents();
    if (HasFailure()) break;
  }
  // Without this the test could pass while no kill ever hit the moment it is about, with the
  // table's data file out of place.
  EXPECT_TRUE(data_file_was_aside) << "a kill landed while the data file stood aside";
}

TEST_F(LoginTest, UserAddedByAnotherProcessLogsInWithoutRestart) {
  // The window is created and shown before the other process adds the user, so the login has to
  // find a record written after its tables were opened.
  auto login = Window();
  ASSERT_EQ(kelvo_test::RunScenario("startup_add_user", {folder, "NUEVO", "abc", std::to_string(today)}), 0);
  EXPECT_EQ(login->Aceptar(0, "nuevo", "abc"), TPasswordOutcome::Unlock);
  EXPECT_EQ(Settings().ActiveUserName, "NUEVO");
}

TEST_F(StartupTest, TheApplicationsDataModulesServeStartUpAndLogin) {
  // Declared in order of dependence, since the tables use the modules and both use the terminator:
  // they are destroyed in reverse. Setting other_tables makes the main block and the login
  // sequence run on these in place of the fixture's local tables.
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  TDataModuleStartupTables tables(*modules, terminator);
  components.other_tables = &tables;
  ASSERT_TRUE(KelvoMainBlock(components, {}));
  components.login_script = [](TPasswordController& login) {
    EXPECT_EQ(login.Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  };
  TLoginSequence(components).TimerPasswordTimer();
  EXPECT_EQ(Settings().ActiveUser, "1");
  EXPECT_EQ(components.host.caption, "Módulo Administrativo - Comercial Demostración, C.A.");
  EXPECT_EQ(Settings().CodigoMonedaLocal, "1");
  EXPECT_EQ(terminator.Requests(), 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// --- Settings loaded at login ---

class LoginSettingsTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    tables().SistemaOpenFiles();
  }
  TStartupTables& tables() { return components.Tables(); }
  // Changes the first settings record through `edit`, which runs between Edit and Post and so
  // needs only to set fields. The change reaches Settings() when the test loads them again.
  void EditSettings(const std::function<void(nuxtor::TNUXTORTable&)>& edit) {
    nuxtor::TNUXTORTable& config = tables().F_CONFIGINIT();
    config.First();
    config.Edit();
    edit(config);
    config.Post();
  }
  // A failed ASSERT leaves this helper and not the test that called it, so the expectations after
  // the call still run.
  void LoginAs(const TestUser& user) {
    AddUser(folder, user);
    ASSERT_EQ(Window()->Aceptar(0, user.Nombre, user.Clave), TPasswordOutcome::Unlock);
  }
};

TEST_F(LoginSettingsTest, CompanySettingsWithTheirDefaults) {
  EditSettings([](nuxtor::TNUXTORTable& c) {
    // With all six price names blank, only the first receives a default, "Precio 1"; the other
    // five stay empty.
    for (int i = 1; i <= 6; ++i) c.FieldByName("NOMBRE_PRECIO" + std::to_string(i))->SetAsString("");
    c.FieldByName("MONEDA_DEFECTO")->SetAsString("9");
    c.FieldByName("NameComision")->SetAsString("Comisiones:");
    c.FieldByName("NameExistencia")->SetAsString("Stock:");
    c.FieldByName("REDONDEOVENTAS")->SetAsString(" 2 ");
  });
  // Set to true beforehand, so that the false expected below can only come from the load.
  Settings().ManageMonedas = true;
  InitVariablesGLobales(tables(), false);
  const TKelvoSettings& s = Settings();
  EXPECT_EQ(s.PreciosInv[0], "Precio 1");
  for (int i = 1; i < 6; ++i) EXPECT_EQ(s.PreciosInv[static_cast<std::size_t>(i)], "");
  EXPECT_EQ(s.CodigoMonedaLocal, "");
  EXPECT_FALSE(s.ManageMonedas);
  EXPECT_EQ(s.NameComision, "Comisiones:");
  // The colon stays in NameComision but is dropped where the name becomes part of a title. The
  // same happens to "Stock:" in the product message checked below.
  EXPECT_EQ(s.TitVendedores[3], "Comisiones Venta $");
  EXPECT_EQ(s.TitVendedores[4], "Comisiones Cobranza $");
  EXPECT_EQ(s.TitVendedores[5], "Total Comisiones $");
  EXPECT_EQ(s.TitMonedas[8], "Total Comisiones $");
  EXPECT_EQ(s.TitClientes[6], "Flete $");
  EXPECT_EQ(s.MasterRedondeoVta, 2);
  EXPECT_EQ(KelvoMessageString()[14], "0Los Productos compuestos y Servicios no manejan Stock");
  // Suppliers' note names cross the customers' defaults.
  EXPECT_EQ(s.NameNDProveedores, "Notas de Crédito");
  EXPECT_EQ(s.AbreNCProveedores, "N/D");

  // The rounding is stored as text: " 2 " is read as 2 in spite of its spaces, while a word that
  // is no number gives 0 and raises no error.
  EditSettings([](nuxtor::TNUXTORTable& c) { c.FieldByName("REDONDEOVENTAS")->SetAsString("dos"); });
  InitVariablesGLobales(tables(), false);
  EXPECT_EQ(Settings().MasterRedondeoVta, 0);
}

TEST_F(LoginSettingsTest, UsersDirectoriesAndAccountingCompany) {
  TestUser user = User("CONTA", "3333");
  user.Code_Empresa = "EMP1";
  LoginAs(user);
  // A code without a hyphen names no accounting company. "EMP1-Contab", stored further down, is
  // split at the hyphen into the company EMP1 and the folder Contab, which gets its closing
  // backslash.
  EXPECT_EQ(Settings().CONTABEMPRESAACTIVA, "");
  EXPECT_EQ(Settings().DATAPATH, "Empre001\\Data\\");  // no directory of their own: the company's

  tables().SistemaOpenFiles();
  nuxtor::TNUXTORTable& users = tables().F_USUARIOS();
  // Without an index in force the order is the table's own, so Last lands on the user just
  // appended and not on the last one by name. The cursor stays on that record for the load that
  // follows the Post.
  users.SetIndexName("");
  users.Last();
  users.Edit();
  users.FieldByName("Code_Empresa")->SetAsString("EMP1-Contab");
  users.FieldByName("Directorio_Sistema")->SetAsString("Propio\\Sistema");
  users.Post();
  InitVariablesGLobales(tables(), true);
  EXPECT_EQ(Settings().CONTABEMPRESAACTIVA, "EMP1");
  EXPECT_EQ(Settings().CONTABILIDADEMPRESAPATH, "Contab\\");
  EXPECT_EQ(Settings().CONFIGPATH, "Propio\\Sistema\\");
  // On a database server the configuration folder is the server's.
  Settings().DB_TIPOSERVIDOR = true;
  InitVariablesGLobales(tables(), true);
  EXPECT_EQ(Settings().CONFIGPATH, "");
}

TEST_F(StartupTest, SettingsTableWithoutPeriodNamesStopsTheLogin) {
  // The company's settings table, remade without DESCRIPCIONPERIODOS.
  const std::string data = folder + "/Empre001/Data";
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(data)) {
    // Matches by stem, so every file of the old table goes, whatever its extension, before one of
    // the same name is created.
    if (entry.path().stem() == "SSistema") std::filesystem::remove(entry.path());
  }
  // A copy, so that taking the field out does not change the registered schema for the tests that
  // follow.
  TSchemaTable settings = *FindSchemaTable("SSistema");
  std::erase_if(settings.Fields, [](const TSchemaField& field) { return field.Name == "DESCRIPCIONPERIODOS"; });
  {
    // The inner block ends the session before the main block opens the same files.
    TInstallSession session(folder, data, folder + "/Empre001/FileConfig");
    nuxtor::TTableCreateParams params = SchemaCreateParams(settings);
    CreateEngineTable(session.Data(), "SSistema", params);
    // The table needs a record, so that the field left out is what stops the load and not an empty
    // table.
    TTableWriter(session.Data(), "SSistema").New().Text("MONEDA_DEFECTO", "1").Append();
  }
  ASSERT_TRUE(KelvoMainBlock(components, {}));
  auto login = std::make_unique<TPasswordController>(components.Tables());
  ASSERT_TRUE(login->FormCreate());
  // The start itself succeeds; the error appears when the accepted user's settings are loaded.
  // OkKey must then still be false, so that a login cut short is not taken for a finished one.
  EXPECT_THROW(login->Aceptar(0, "admin", "1234"), nuxtor::EDatabaseError);
  EXPECT_FALSE(login->OkKey);
}


// --- Keys stored as hashes ---

namespace {

// The users' stored keys of the company in `folder`, by name.
std::map<std::string, std::string> StoredKeys(const std::string& folder) {
  nuxtor::TNUXTORTable users;
  users.SetSessionName("");
  users.SetDatabaseName(folder + "/Empre001/Data/");
  users.SetTableName("Susuarios");
  users.Open();
  // Keyed by the name exactly as stored. Two records with an identical name would leave one entry,
  // the later of them.
  std::map<std::string, std::string> keys;
  for (users.First(); !users.Eof(); users.Next())
    keys[users.FieldByName("Nombre")->AsString()] = users.FieldByName("Clave")->AsString();
  users.Close();
  return keys;
}

// The company in `folder` as one made before the hashes: ADMIN's key in
// the old transform, no version recorded, and with `narrow` the key field
// at its old width.
void MakeOldKeys(const std::string& folder, bool narrow) {
  const std::string data = folder + "/Empre001/Data";
  {
    nuxtor::TNUXTORTable users;
    users.SetSessionName("");
    users.SetDatabaseName(data + "/");
    users.SetTableName("Susuarios");
    users.Open();
    for (users.First(); !users.Eof(); users.Next()) {
      // Changes ADMIN alone. Other users a test wants in the old form are added with
      // TestUser::OldForm, which stores the key in the same way.
      if (users.FieldByName("Nombre")->AsString() != "ADMIN") continue;
      users.Edit();
      users.FieldByName("Clave")->SetAsString(Win1252ToUtf8(TransformedKey("1234")));
      users.Post();
    }
    users.Close();
  }
  schema_upgrade_test::MakeOlder(data);
  if (!narrow) return;
  TUpgradeSession session;
  nuxtor::TTableCreateParams params = ReadEngineStructure(session.Folder(data), "Susuarios");
  // Narrowing comes last, when ADMIN's key is already in the old form, so his hash never has to
  // fit the smaller field. UpdateFieldSize follows each change of Length to bring the definition
  // into step with it before the table is altered.
  for (nuxtor::TFieldDefinition& field : params.FieldDefinitions) {
    if (field.FieldName != "Clave") continue;
    field.Length = static_cast<int32_t>(kOldClaveCapacity);
    nuxtor::UpdateFieldSize(field);
  }
  AlterEngineTable(session.Folder(data), "Susuarios", params, false);
}

// The folder must hold at least one company, as front() has no meaning on an empty list. The
// result is a copy, so it outlives the temporary list.
TUpgradeCompany CompanyOf(const std::string& folder) { return TSchemaUpgrade().Companies(folder).front(); }

}  // namespace

TEST_F(LoginTest, KeysAreStoredAsHashesAndCheckedWithoutCase) {
  AddUser(folder, User("ANA", "Clave-de-Ana"));
  const std::map<std::string, std::string> keys = StoredKeys(folder);
  for (const char* name : {"ADMIN", "ANA"}) {
    ASSERT_TRUE(keys.count(name)) << name;
    EXPECT_TRUE(keys.at(name).starts_with("$argon2id$")) << name << ": " << keys.at(name);
  }
  // Nothing of the old transform, nor the key itself, is in the table.
  EXPECT_EQ(keys.at("ANA").find(Win1252ToUtf8(TransformedKey("Clave-de-Ana"))), std::string::npos);
  // Looks for the capital form because keys match without case; the spelling as typed would not
  // reveal a key that had been folded before it was stored.
  EXPECT_EQ(keys.at("ANA").find("CLAVE-DE-ANA"), std::string::npos);
  // Each hash has its own salt: one key, two values.
  EXPECT_NE(HashUserKey("1234"), HashUserKey("1234"));

  struct Case {
    const char* key;
    TPasswordOutcome outcome;
  };
  // Letter case is ignored, but a trailing space counts as part of the key, and an empty key is
  // refused. Each try has its own window, so the failures do not add up towards the block.
  for (const Case c : {Case{"Clave-de-Ana", TPasswordOutcome::Unlock}, Case{"CLAVE-DE-ANA", TPasswordOutcome::Unlock},
                       Case{"clave-de-ana", TPasswordOutcome::Unlock}, Case{"Clave-de-Ana ", TPasswordOutcome::Stay},
                       Case{"Clave-de-Ane", TPasswordOutcome::Stay}, Case{"", TPasswordOutcome::Stay}}) {
    EXPECT_EQ(Window()->Aceptar(0, "ana", c.key), c.outcome) << c.key;
  }
  EXPECT_EQ(Window()->Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
}

TEST_F(LoginTest, OneNameAndKeyOfTwoUsersIsRefusedWithTheRule) {
  TestUser supervisor = User("SUPER", "5555");
  supervisor.ValoresDefectoOperacion0 = 0x200000;
  AddUser(folder, supervisor);
  // Differs from SUPER in case alone and has the same key, so whichever way the name is typed both
  // records match. OTRO shares the key but not the name, and is no conflict.
  AddUser(folder, User("super", "5555"));
  AddUser(folder, User("OTRO", "5555"));
  const std::string rule = std::string("0|") + kClaveVariosUsuariosText;

  auto login = Window(true);
  EXPECT_EQ(login->Aceptar(0, "Super", "5555"), TPasswordOutcome::Stay);
  EXPECT_FALSE(login->NewUserActivate);
  EXPECT_EQ(boxes, std::vector<std::string>{rule});
  // The other user of that key logs in under his own name.
  EXPECT_EQ(login->Aceptar(0, "otro", "5555"), TPasswordOutcome::Unlock);
  EXPECT_EQ(Settings().ActiveUserName, "OTRO");

  // Inside a document the supervisor's permission is never lent to the
  // other user of the name.
  boxes.clear();
  // SUPER holds bit 21 and "super" does not, so taking either record would grant or refuse by
  // chance. The window stays open, and OkKey is still false after it closes.
  auto authorise = Window(true);
  authorise->InsideOperation = true;
  authorise->PassWordOperation = 0;
  authorise->ActiveAutoriza = 0;
  EXPECT_EQ(authorise->Aceptar(0, "super", "5555"), TPasswordOutcome::Stay);
  authorise->FormClose();
  EXPECT_FALSE(authorise->OkKey);
  EXPECT_EQ(boxes, std::vector<std::string>{rule});
  EXPECT_EQ(Terminations(), 0);
}

TEST_F(LoginTest, SupervisorAuthorisationByHashedKey) {
  TestUser supervisor = User("SUPER", "Jefe-55");
  supervisor.ValoresDefectoOperacion0 = 0x200000;
  AddUser(folder, supervisor);
  auto login = Window(true);
  login->InsideOperation = true;
  login->PassWordOperation = 0;
  // The stored key was typed as "Jefe-55". The first try differs in one digit and fails, the
  // second differs in case alone and passes, so an authorisation compares keys by the same rule as
  // a login.
  EXPECT_EQ(login->Aceptar(0, "super", "jefe-56"), TPasswordOutcome::Stay);
  EXPECT_EQ(login->Aceptar(0, "super", "jefe-55"), TPasswordOutcome::Close);
  EXPECT_TRUE(login->OkKey);
}

TEST_F(LoginTest, UpgradeConvertsEveryKeyOnceAndEachUserStillLogsIn) {
  // The upgrade runs as at the login's offer: without this station.
  components.Tables().SistemaCloseFiles();
  ProgramPresence().Leave();
  // The accented letters show that ignoring case covers Ñ and Ú as well as plain letters, both in
  // the old form and in the hash made from it.
  TestUser pedro = User("PEDRO", "Ñandú-8");
  pedro.OldForm = true;
  AddUser(folder, pedro);
  MakeOldKeys(folder, true);
  // Before the upgrade the old form still opens the company.
  EXPECT_FALSE(StoredKeys(folder).at("ADMIN").starts_with("$argon2id$"));
  EXPECT_TRUE(UserKeyMatches(StoredKeys(folder).at("PEDRO"), "ñandú-8"));

  const TUpgradeCompany company = CompanyOf(folder);
  // The two are ADMIN, put back by MakeOldKeys, and PEDRO, added in the old form.
  EXPECT_EQ(TSchemaUpgrade().Plan(company).KeysToConvert, 2);
  const TUpgradeSummary first = TSchemaUpgrade().Run(company);
  EXPECT_EQ(first.KeysConverted, 2);
  const std::map<std::string, std::string> converted = StoredKeys(folder);
  for (const auto& [name, stored] : converted) EXPECT_TRUE(stored.starts_with("$argon2id$")) << name;
  EXPECT_TRUE(UserKeyMatches(converted.at("ADMIN"), "1234"));
  EXPECT_TRUE(UserKeyMatches(converted.at("PEDRO"), "ÑANDÚ-8"));

  // A second run finds nothing to do and writes nothing.
  EXPECT_FALSE(TSchemaUpgrade().Plan(company).Work());
  const TUpgradeSummary second = TSchemaUpgrade().Run(company);
  EXPECT_EQ(second.KeysConverted, 0);
  EXPECT_EQ(second.Tables, 0);
  // Each new hash gets its own salt, so equal texts prove that no key was hashed a second time; a
  // mere check that the keys still match would not.
  EXPECT_EQ(StoredKeys(folder), converted);

  // Undoes the first two steps of the test: the station is registered again and its tables are
  // open before anybody logs in.
  ProgramPresence().Enter(company.Data);
  components.Tables().SistemaOpenFiles();
  EXPECT_EQ(Window()->Aceptar(0, "admin", "1234"), TPasswordOutcome::Unlock);
  EXPECT_EQ(Window()->Aceptar(0, "pedro", "ñandú-8"), TPasswordOutcome::Unlock);
}

// Upgrades the company under args[0], killed at the args[1]-th step of a
// journaled flush or commit (0: never).
KELVO_SCENARIO(user_keys_upgrade_killed) {
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  TSchemaUpgrade().Run(CompanyOf(args.at(0)));
  return 0;
}

TEST_F(LoginTest, KilledKeyConversionLeavesEveryUserAbleToLogIn) {
  components.Tables().SistemaCloseFiles();
  ProgramPresence().Leave();
  TestUser pedro = User("PEDRO", "8888");
  pedro.OldForm = true;
  AddUser(folder, pedro);
  // The key field already has its width: the steps killed are the
  // conversion's.
  MakeOldKeys(folder, false);
  // Taken once the old keys are in place. Each round is restored from it, so every kill hits a
  // company that no earlier round has touched.
  kelvo_test::TempDir pristine{kelvo_test::TempDir::Place::Memory};
  std::filesystem::copy(folder, pristine.path(), std::filesystem::copy_options::recursive);
  const std::map<std::string, std::string> typed = {{"ADMIN", "1234"}, {"PEDRO", "8888"}};
  auto every_user_matches = [&](const std::string& when) {
    const std::map<std::string, std::string> stored = StoredKeys(folder);
    // Checked first because at() below throws for a lost user. The ASSERT leaves this function
    // only, which is why the loop asks HasFailure itself.
    ASSERT_EQ(stored.size(), typed.size()) << when;
    for (const auto& [name, key] : typed) EXPECT_TRUE(UserKeyMatches(stored.at(name), key)) << name << " " << when;
  };
  int killed = 0;
  for (int step = 1;; ++step) {
    std::filesystem::remove_all(folder);
    std::filesystem::copy(pristine.path(), folder, std::filesystem::copy_options::recursive);
    const int code = kelvo_test::RunScenario("user_keys_upgrade_killed", {folder, std::to_string(step)});
    if (code == 0) break;
    ASSERT_EQ(code, 128 + SIGKILL) << "step " << step;
    ++killed;
    // Looks at the table straight after the kill, before any further upgrade. A key may be in
    // either form at this point, and UserKeyMatches accepts both.
    every_user_matches("killed at step " + std::to_string(step));
    // The same upgrade run again has to finish what the killed one left, so that no key remains in
    // the old form.
    TSchemaUpgrade().Run(CompanyOf(folder));
    for (const auto& [name, stored] : StoredKeys(folder)) EXPECT_TRUE(stored.starts_with("$argon2id$")) << name;
    every_user_matches("upgraded after step " + std::to_string(step));
    if (HasFailure()) break;
  }
  // Requires at least three kills, so that the loop cannot pass by ending at once on an upgrade
  // that never reached a step.
  EXPECT_GT(killed, 2);
  // The last round ran without a kill, so this login opens a company upgraded in one go by the
  // other process.
  ProgramPresence().Enter(CompanyOf(folder).Data);
  components.Tables().SistemaOpenFiles();
  EXPECT_EQ(Window()->Aceptar(0, "pedro", "8888"), TPasswordOutcome::Unlock);
}

}  // namespace
}  // namespace startup_test
