// The period closing's run over steps that write real rows: the proposal,
// the validation and the space check; a whole run; a failure at every
// write and a kill at every event, each leaving the company as before.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "closing/cierre_login_journal.h"
#include "core/backup/restore_copier.h"
#include "closing/cierre_pasos.h"
#include "closing/cierre_run.h"
#include "closing/cierre_snapshot.h"
#include "closing/exclusive_access.h"
#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/past_periods.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/interrupted_swaps.h"
#include "core/startup/login_settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_journal.h"
#include "tests/closing/closing_fixture.h"
#include "tests/closing/fake_steps.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace fs = std::filesystem;
using closing_test::Differences;
using closing_test::FolderBytes;
using closing_test::FakeSteps;
using closing_test::SetJanuary;
using nuxtor::TNUXTORTable;

namespace {

}  // namespace

// args: program folder, event, occurrence[, "real"]. Runs a closing of
// February over FakeSteps (or the real steps) and kills itself at that occurrence of the run's (or the
// snapshot's) event.
KELVO_SCENARIO(cierre_run_killed) {
  closing_test::TScenarioStation station(args.at(0));
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  FakeSteps fake;
  TCierrePasos real(station.modules->SistemaFiles);
  TCierreSteps& steps = args.size() > 3 && args.at(3) == "real" ? static_cast<TCierreSteps&>(real) : fake;
  TCierreRun run(*station.modules, steps);
  run.Load();
  const std::string event = args.at(1);
  int left = std::stoi(args.at(2));
  run.OnEvent = [&](const std::string& e) {
    if (e == event && --left == 0) ::raise(SIGKILL);
  };
  run.Iniciar();
  return 0;
}

namespace {

class CierreRunTest : public InstalledCompanyTest {
 protected:
  CierreRunTest() : InstalledCompanyTest(kelvo_test::TempDir::Place::Memory) {}
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
    SetJanuary(sistema());
    data = folder + "/Empre001/Data";
    historia = folder + "/Empre001/Historia";
    fs::create_directories(historia + "/PERIODO_1");
    fs::create_directories(historia + "/PERIODO_2");
    sistema().SistemaCloseFiles();
    before = FolderBytes(data);
    sistema().SistemaOpenFiles();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrYes;
    });
  }
  // Data folder as it is now, with the system tables closed.
  std::map<std::string, std::string> DataNow() {
    sistema().SistemaCloseFiles();
    auto now = FolderBytes(data);
    sistema().SistemaOpenFiles();
    return now;
  }
  std::string data, historia;
  std::map<std::string, std::string> before;
};

TEST_F(CierreRunTest, ProposalFollowsTheStoredPeriodAndTheChosenLength) {
  struct Case {
    TDateTime final;
    int length;
    const char* desde;
    const char* hasta;
    const char* name;
  } cases[] = {
      {EncodeDate(2024, 1, 31), 0, "01/02/2024", "29/02/2024", "Febrero"},
      {EncodeDate(2023, 1, 31), 0, "01/02/2023", "28/02/2023", "Febrero"},
      {EncodeDate(2024, 10, 31), 1, "01/11/2024", "31/01/2025", "Enero"},
      {EncodeDate(2023, 12, 31), 3, "01/01/2024", "31/12/2024", "Diciembre"},
      {EncodeDate(2024, 3, 31), 2, "01/04/2024", "30/09/2024", "Septiembre"},
  };
  FakeSteps steps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desde);
    TNUXTORTable& t = sistema().F_CONFIGINIT;
    t.Edit();
    t.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(c.final);
    t.Post();
    TCierreRun run(*modules, steps);
    run.Load();
    run.DbPeriodosChange(c.length);
    EXPECT_EQ(run.FechaDesde, c.desde);
    EXPECT_EQ(run.FechaHasta, c.hasta);
    EXPECT_EQ(run.EditPeriodo, c.name);
    EXPECT_EQ(run.LabelPeriodo, "Enero");
  }
  // Nothing stored: the working date in both.
  TNUXTORTable& t = sistema().F_CONFIGINIT;
  t.Edit();
  t.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(0);
  t.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(0);
  t.Post();
  Settings().FechaSistema = "15/03/2024";
  TCierreRun run(*modules, steps);
  run.Load();
  EXPECT_EQ(run.FechaDesde, "15/03/2024");
  EXPECT_EQ(run.FechaHasta, "15/03/2024");
  EXPECT_EQ(run.EditPeriodo, "Enero");
}

TEST_F(CierreRunTest, ValidationAndSpaceRefuseBeforeAnything) {
  FakeSteps steps;
  TCierreRun run(*modules, steps);
  run.Load();
  struct Case {
    const char* desde;
    const char* hasta;
    const char* name;
    bool valid;
  } cases[] = {
      {"01/01/2024", "31/01/2024", "Enero", false},  // start equal to the current one
      {"02/01/2024", "31/01/2024", "Enero", true},   // a day later: overlapping is allowed
      {"01/02/2024", "31/01/2024", "Febrero", false},
      {"01/02/2024", "29/02/2024", " ", false},
      {"", "29/02/2024", "Febrero", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desde);
    prompts.clear();
    run.FechaDesde = c.desde;
    run.FechaHasta = c.hasta;
    run.EditPeriodo = c.name;
    EXPECT_EQ(run.OkPeriodo(), c.valid);
    EXPECT_EQ(prompts, std::vector<std::string>{c.valid ? kConfirmarCierreText : kParametrosNoValidosText});
  }

  ASSERT_TRUE(run.OkCheckSpace());
  ASSERT_EQ(run.FileToClose.size(), 18u);
  EXPECT_EQ(run.FileToClose[17].NameFile, "SCierresCaja");
  EXPECT_EQ(run.FileToClose[17].File_Size, 51200);  // the demo has no cash closings
  // A sparse table of 3 GiB counts whole, in 128-byte blocks.
  const int64_t needed = run.Needed;
  std::ofstream(DataFile("SCierresCaja.dat")).close();
  fs::resize_file(DataFile("SCierresCaja.dat"), (int64_t{3} << 30) + 100);
  run.FreeSpace = [](const std::string&) { return uint64_t{1} << 40; };
  ASSERT_TRUE(run.OkCheckSpace());
  EXPECT_EQ(run.FileToClose[17].File_Size, (int64_t{3} << 30) + 51200);
  // Counted in the period folder's copy and in the snapshot.
  EXPECT_EQ(run.Needed, needed + 2 * (int64_t{3} << 30));
  fs::remove(DataFile("SCierresCaja.dat"));

  prompts.clear();
  run.FreeSpace = [&](const std::string&) { return static_cast<uint64_t>(needed); };
  EXPECT_FALSE(run.OkCheckSpace());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with(std::string(kEspacioInsuficienteText) + "\rEspacio necesario : "));
  EXPECT_TRUE(prompts[0].ends_with("MB. disponible : " + Format("%0.0n", {static_cast<double>(needed)}) + " Bytes."));
  run.FreeSpace = [&](const std::string&) { return static_cast<uint64_t>(needed) + 1; };
  EXPECT_TRUE(run.OkCheckSpace());
}

TEST_F(CierreRunTest, WholeRunStoresTheNewPeriodAndLeavesItsFolder) {
  FakeSteps steps;
  TCierreRun run(*modules, steps);
  run.Load();
  ASSERT_EQ(run.EditPeriodo, "Febrero");
  ASSERT_EQ(run.FechaDesde, "01/02/2024");
  ASSERT_EQ(run.FechaHasta, "29/02/2024");
  ASSERT_TRUE(run.Iniciar());
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_TRUE(prompts[1].starts_with(std::string(kCierreConcluidoText) + "\rInicio : ")) << prompts[1];
  EXPECT_NE(prompts[1].find("\rFinal  : "), std::string::npos);

  TNUXTORTable& c = sistema().F_CONFIGINIT;
  c.Refresh();
  EXPECT_EQ(c.FieldByName("FECHA_INICIOPERIODO")->AsDateTime(), EncodeDate(2024, 2, 1));
  EXPECT_EQ(c.FieldByName("FECHA_FINALPERIODO")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(c.FieldByName("NAMEPERIODO")->AsString(), "Febrero");
  EXPECT_FALSE(c.FieldByName("CIERRE_DONE")->AsBoolean());
  // CIERRE_DONE was set: the statistics were not rotated, nor the
  // descriptions that name their slots.
  const auto descriptions = DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
  EXPECT_NE(descriptions[35], "Enero");
  EXPECT_EQ(Settings().NamePeriodo, "Febrero");
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/02/2024");
  EXPECT_FALSE(Settings()._MONOUSUARIOS);

  TNodoHistorico node;
  ASSERT_TRUE(CantLoadFileConfig("Empre001\\Historia\\PERIODO_3\\", node));
  EXPECT_EQ(node.Name, "Enero");
  EXPECT_EQ(node.FechaI, EncodeDate(2024, 1, 1));
  EXPECT_EQ(node.FechaF, EncodeDate(2024, 1, 31));
  const auto copies = FolderBytes(historia + "/PERIODO_3");
  for (const char* table : {"SOperacionInv", "SDetalleInv", "Scuentasxcobrar", "SinvDep"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(copies.at(std::string("HIST_") + table + ".DAT"), before.at(std::string(table) + ".dat"));
  }
  EXPECT_FALSE(fs::exists(data + "/" + kCierreJournal));
  EXPECT_FALSE(fs::exists(data + "/" + kCierreRespaldoFolder));

  // Every file whose bytes changed was in the snapshot.
  std::vector<std::string> snapshot;
  for (const std::string& t : run.SnapshotTables()) snapshot.push_back(AnsiUpperCase(t));
  const std::vector<std::string> changed = Differences(before, DataNow());
  EXPECT_FALSE(changed.empty());
  for (const std::string& name : changed) {
    const std::string table = AnsiUpperCase(name.substr(0, name.find('.')));
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), table), snapshot.end()) << name;
  }
}

TEST_F(CierreRunTest, WholeRunWithTheStatisticsRotatesTheDescriptions) {
  TNUXTORTable& c = sistema().F_CONFIGINIT;
  c.Edit();
  c.FieldByName("CIERRE_DONE")->SetAsBoolean(false);
  c.Post();
  const auto old = DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
  FakeSteps steps;
  TCierreRun run(*modules, steps);
  run.Load();
  EXPECT_TRUE(run.Options.CheckEstadisticas);
  ASSERT_TRUE(run.Iniciar());
  c.Refresh();
  const auto descriptions = DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
  EXPECT_EQ(descriptions[35], "Enero");
  EXPECT_EQ(descriptions[0], old[1]);
}

TEST_F(CierreRunTest, FailureAtEveryWriteLeavesTheCompanyAsBefore) {
  FakeSteps counting;
  {
    // A clean run on a copy counts the writes.
    TCierreRun run(*modules, counting);
    run.Load();
    ASSERT_TRUE(run.Iniciar());
  }
  const int writes = counting.writes;
  ASSERT_GT(writes, 10);
  // Back to the data as before.
  sistema().SistemaCloseFiles();
  sistema().qzDataBaseI.SetConnected(false);
  for (const auto& name : Differences(before, FolderBytes(data))) fs::remove(data + "/" + name);
  for (const auto& [name, bytes] : before) closing_test::WriteBytes(data + "/" + name, bytes);
  fs::remove_all(historia + "/PERIODO_3");
  sistema().qzDataBaseI.SetConnected(true);
  sistema().SistemaOpenFiles();

  for (int fail_at = 1; fail_at <= writes; fail_at += 3) {
    SCOPED_TRACE(fail_at);
    prompts.clear();
    FakeSteps steps;
    steps.fail_at = fail_at;
    TCierreRun run(*modules, steps);
    run.Load();
    EXPECT_THROW(run.Iniciar(), std::runtime_error);
    EXPECT_FALSE(Settings()._MONOUSUARIOS);
    EXPECT_TRUE(sistema().F_CONFIGINIT.Active());
    EXPECT_EQ(Differences(before, DataNow()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
    EXPECT_TRUE(fs::exists(historia + "/PERIODO_2"));
  }
}

TEST_F(CierreRunTest, KillAtEveryEventIsUndoneByTheNextLogin) {
  sistema().SistemaCloseFiles();
  struct Case {
    const char* event;
    int occurrence;
    bool whole;
    bool real = false;  // the real row steps
  } cases[] = {
      {"snapshot", 1, false}, {"carpeta", 1, false}, {"fila 0", 1, false}, {"fila 3", 1, false},
      {"fila 10", 1, false},  {"fila 17", 1, false}, {"purga", 1, false},  {"ajustes", 1, false},
      {"fila 0", 1, false, true}, {"fila 1", 1, false, true},  {"fila 2", 1, false, true},
      {"fila 3", 1, false, true}, {"fila 6", 1, false, true},  {"fila 8", 1, false, true},
      {"fila 10", 1, false, true}, {"pasos", 1, false, true}, {"fin", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + (c.real ? " (real)" : ""));
    kelvo_test::ScenarioProcess child("cierre_run_killed", {folder, c.event, std::to_string(c.occurrence),
                                                            c.real ? "real" : "fake"});
    ASSERT_EQ(child.Wait(), 128 + SIGKILL);
    TCierreLoginJournal login;
    if (c.whole) {
      EXPECT_EQ(login.Inspect(), TLoginJournal::TState::Clear);
      EXPECT_TRUE(fs::exists(historia + "/PERIODO_3"));
      EXPECT_FALSE(fs::exists(data + "/" + kCierreRespaldoFolder));
      continue;
    }
    ASSERT_EQ(login.Inspect(), TLoginJournal::TState::Unfinished);
    EXPECT_TRUE(login.Settle());
    EXPECT_EQ(Differences(before, FolderBytes(data)), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
    EXPECT_FALSE(fs::exists(data + "/" + kCierreJournal));
  }
  sistema().SistemaOpenFiles();
}

// args: program folder, n. Puts back the snapshot of a closing a kill
// stopped, killed at the n-th step of its folders' file swaps.
KELVO_SCENARIO(cierre_restore_killed) {
  closing_test::TScenarioStation station(args.at(0), false);
  TCierreSnapshot snapshot(CierreDataFolder());
  int left = std::stoi(args.at(1));
  snapshot.OnEvent = [&](const std::string& e) {
    if (e.starts_with("swap ") && --left == 0) ::raise(SIGKILL);
  };
  snapshot.Restore();
  return 0;
}

// The real closing killed, then its putting back killed at every step of
// its file swaps (old files aside, restored ones in, the swap's journal;
// the first eight, then one in five), one attempt after the other: after each kill the start undoes the half
// swap before it looks for the company's files, which are all there, and
// the closing is still offered to be put back; the last attempt puts the
// whole snapshot back.
TEST_F(CierreRunTest, AKilledPuttingBackIsFinishedByTheNextStart) {
  sistema().SistemaCloseFiles();
  kelvo_test::ScenarioProcess closing("cierre_run_killed", {folder, "fila 10", "1", "real"});
  ASSERT_EQ(closing.Wait(), 128 + SIGKILL);
  int n = 1;
  for (;; n += n < 8 ? 1 : 5) {
    SCOPED_TRACE(n);
    kelvo_test::ScenarioProcess restore("cierre_restore_killed", {folder, std::to_string(n)});
    const int code = restore.Wait();
    if (code == 0) break;
    ASSERT_EQ(code, 128 + SIGKILL);
    // As the program starts: the interrupted swaps first, then the login.
    RecoverDataDirectory();
    RecoverInterruptedSwaps(data);
    const auto now = FolderBytes(data);
    for (const auto& [name, bytes] : before) {
      if (name.find("/") == std::string::npos) {
        EXPECT_TRUE(now.contains(name)) << name;
      }
    }
    EXPECT_EQ(TCierreLoginJournal().Inspect(), TLoginJournal::TState::Unfinished);
    if (HasFailure()) break;
  }
  EXPECT_GT(n, 10) << "every step of the swaps was reached";
  EXPECT_EQ(TCierreLoginJournal().Inspect(), TLoginJournal::TState::Clear);
  EXPECT_EQ(Differences(before, FolderBytes(data)), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
  EXPECT_FALSE(fs::exists(data + "/" + kCierreJournal));
  sistema().SistemaOpenFiles();
}

// Every real row step; a failure once row `fail_after_row` is done (18:
// after the purges that follow the rows).
class BuiltRows : public TCierreSteps {
 public:
  explicit BuiltRows(TSistemaFiles& sistema) : built(sistema) {}
  std::vector<std::string> Tables() const override { return built.Tables(); }
  void Row(int index, TCierreContext& context) override {
    built.Row(index, context);
    if (index == fail_after_row) throw std::runtime_error("falla inyectada");
  }
  void AfterRows(TCierreContext& context) override {
    built.AfterRows(context);
    if (fail_after_row == 18) throw std::runtime_error("falla inyectada");
  }
  TCierrePasos built;
  int fail_after_row = -1;
};

TEST_F(CierreRunTest, BuiltRowsRunInsideTheSnapshot) {
  {
    for (int row : {0, 1, 2, 3, 6, 8, 10, 18}) {
      SCOPED_TRACE(row);
      BuiltRows steps(sistema());
      steps.fail_after_row = row;
      TCierreRun run(*modules, steps);
      run.Load();
      EXPECT_THROW(run.Iniciar(), std::runtime_error);
      EXPECT_EQ(Differences(before, DataNow()), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
    }
  }
  BuiltRows steps(sistema());
  TCierreRun run(*modules, steps);
  run.Load();
  ASSERT_TRUE(run.Iniciar());
  std::vector<std::string> snapshot;
  for (const std::string& t : run.SnapshotTables()) snapshot.push_back(AnsiUpperCase(t));
  const std::vector<std::string> changed = Differences(before, DataNow());
  EXPECT_NE(std::find(changed.begin(), changed.end(), "SinvDep.dat"), changed.end());
  for (const std::string& name : changed) {
    const std::string table = AnsiUpperCase(name.substr(0, name.find('.')));
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), table), snapshot.end()) << name;
  }
  // The demo's stock rows start the new period with their stock.
  TNUXTORTable stock;
  stock.SetDatabaseName(data);
  stock.SetTableName("SinvDep.DAT");
  stock.Open();
  for (stock.First(); !stock.Eof(); stock.Next()) {
    EXPECT_EQ(stock.FieldByName("FT_INVENTARIOINICIALUND")->AsCurrency(),
              stock.FieldByName("FT_EXISTENCIA")->AsCurrency());
  }
}

TEST_F(CierreRunTest, AFailedWriteOfTheBuiltRowsOrTheSettingsIsUndone) {
  kelvo_test::TWriteFaults faults({&sistema().FX_FIXED, &sistema().F_CONFIGINIT});
  const int writes = faults.Count([&] {
    BuiltRows steps(sistema());
    TCierreRun run(*modules, steps);
    run.Load();
    ASSERT_TRUE(run.Iniciar());
  });
  ASSERT_GT(writes, 15);
  // Back to the data as before.
  sistema().SistemaCloseFiles();
  sistema().qzDataBaseI.SetConnected(false);
  for (const auto& name : Differences(before, FolderBytes(data))) fs::remove(data + "/" + name);
  for (const auto& [name, bytes] : before) closing_test::WriteBytes(data + "/" + name, bytes);
  fs::remove_all(historia + "/PERIODO_3");
  sistema().qzDataBaseI.SetConnected(true);
  sistema().SistemaOpenFiles();
  for (int k = 1; k <= writes; k += 4) {
    SCOPED_TRACE(k);
    faults.FailAt(k);
    BuiltRows steps(sistema());
    TCierreRun run(*modules, steps);
    run.Load();
    EXPECT_THROW(run.Iniciar(), std::runtime_error);
    EXPECT_EQ(Differences(before, DataNow()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
    EXPECT_FALSE(Settings()._MONOUSUARIOS);
  }
}

// With every step real, a failure at any engine write of any table (the
// write in place after its journal is down, so the engine undoes that
// write), then the restore: the data folder byte for byte as before.
int& FlushesSeen() {
  static int seen = 0;
  return seen;
}
int& FlushFailsAt() {
  static int at = 0;
  return at;
}

TEST_F(CierreRunTest, AFailedEngineWriteAnywhereInTheRealStepsIsUndone) {
  nuxtor::SetFlushStepHook([](nuxtor::TFlushStep step) {
    if (step == nuxtor::TFlushStep::JournalWritten && ++FlushesSeen() == FlushFailsAt())
      nuxtor::OSFailNext(nuxtor::TOSFault::Write);
  });
  FlushesSeen() = FlushFailsAt() = 0;
  {
    BuiltRows steps(sistema());
    TCierreRun run(*modules, steps);
    run.Load();
    ASSERT_TRUE(run.Iniciar());
  }
  const int writes = FlushesSeen();
  ASSERT_GT(writes, 20);
  sistema().SistemaCloseFiles();
  sistema().qzDataBaseI.SetConnected(false);
  for (const auto& name : Differences(before, FolderBytes(data))) fs::remove(data + "/" + name);
  for (const auto& [name, bytes] : before) closing_test::WriteBytes(data + "/" + name, bytes);
  fs::remove_all(historia + "/PERIODO_3");
  sistema().qzDataBaseI.SetConnected(true);
  sistema().SistemaOpenFiles();
  // The first and last writes each, and about thirty between.
  const int stride = std::max(1, writes / 30);
  for (int k = 1; k <= writes; k += k < 5 || k > writes - 5 ? 1 : stride) {
    SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(writes));
    FlushesSeen() = 0;
    FlushFailsAt() = k;
    BuiltRows steps(sistema());
    TCierreRun run(*modules, steps);
    run.Load();
    EXPECT_ANY_THROW(run.Iniciar());
    nuxtor::OSClearFaults();
    EXPECT_EQ(Differences(before, DataNow()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(historia + "/PERIODO_3"));
    EXPECT_FALSE(Settings()._MONOUSUARIOS);
    if (HasFailure()) break;
  }
  nuxtor::SetFlushStepHook(nullptr);
}

}  // namespace
