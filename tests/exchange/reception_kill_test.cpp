// The reception killed (SIGKILL) at every step of its consolidation's
// commit and after every step that follows it: the package is then either
// untouched and still pending, or consolidated whole with its sequence; the
// next run applies it exactly once.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <QApplication>

#include <gtest/gtest.h>

#include "documents/posting/posting_support.h"
#include "exchange/exchange_journal.h"
#include "exchange/exchange_lock.h"
#include "exchange/head_office_reception.h"
#include "tests/exchange/reception_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace fs = std::filesystem;

namespace {

int g_kill_at_step = 0;

// The payment window a reception keeps needs an application in the child.
struct TChildApplication {
  static bool Offscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }
  bool offscreen = Offscreen();  // before the application
  int argc = 1;
  char name[15] = "exchange_tests";
  char* argv[2] = {name, nullptr};
  QApplication application{argc, argv};
};

// Receives the packages of `args[0]`, killed at commit step args[1] (0:
// none) or after reception step args[2] (0: none); exit code 1 when a
// package was refused.
KELVO_SCENARIO(reception_killed_at) {
  ChildCompany company(args.at(0));
  Settings().CodigoMonedaLocal = "1";
  Settings().FechaSistema = "15/03/2026";
  TChildApplication application;
  SameRunEveryTime();
  g_kill_at_step = std::stoi(args.at(2));
  THeadOfficeReception::SetStepHook([](int step) {
    if (step == g_kill_at_step) ::kill(::getpid(), SIGKILL);
  });
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  TReceptionOutcome outcome;
  {
    THeadOfficeReception reception(*company.modules);
    outcome = reception.RecibirArchivosEnPrincipal();
  }
  kelvo_test::KillAtCommitStep(0);
  return outcome.Rechazos.empty() ? 0 : 1;
}

// A station receiving the packages of `args[0]`; with args[1] "hold" it
// says "held" once the first package is unpacked and waits for a line.
// Exit code 0 applied, 1 refused, 3 stopped by the other station's marker.
KELVO_SCENARIO(reception_station) {
  ChildCompany company(args.at(0));
  Settings().CodigoMonedaLocal = "1";
  TChildApplication application;
  if (args.at(1) == "hold") {
    THeadOfficeReception::SetStepHook([](int step) {
      if (step != 1) return;
      kelvo_test::ScenarioSay("held");
      kelvo_test::ScenarioWait();
    });
  }
  THeadOfficeReception reception(*company.modules);
  const TReceptionOutcome outcome = reception.RecibirArchivosEnPrincipal();
  if (outcome.Bloqueado) return 3;
  return outcome.Rechazos.empty() && outcome.Aplicados == 1 ? 0 : 1;
}

class ReceptionKillTest : public ReceptionTest {
 protected:
  using TState = std::map<std::string, std::vector<std::string>>;

  // What the consolidation writes, the journal's row without its state.
  TState Consolidated() {
    TState rows = Written();
    rows.erase("qzExistencias");
    for (std::string& row : rows["SIntercambio"]) row = row.substr(0, row.find('|', row.find('|') + 1));
    return rows;
  }
  // Everything, files included.
  TState Everything() {
    TState rows = Written();
    for (const std::string& where : {SucursalesFolder(kRecibos), OficinaFolder(7, kRecibos)}) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(where, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".ZIP")) rows["files"].push_back(where + name);
      }
    }
    std::sort(rows["files"].begin(), rows["files"].end());
    return rows;
  }
  template <typename Read>
  auto Seen(Read read) {
    CreateModules();
    modules->SistemaFiles.InitConexionesDatos(false);
    auto state = read();
    modules.reset();
    return state;
  }
  // The highest sequence of branch 7 applied here.
  uint32_t Sequence() {
    return Seen([&] {
      nuxtor::TNUXTORTable journal;
      posting::TTableOpen open(modules->SistemaFiles, journal, kJournalTable);
      return TExchangeJournal(journal).UltimaSecuencia(7, TPackageKind::SucEnv110);
    });
  }
  std::string Estado() {
    CreateModules();
    modules->SistemaFiles.InitConexionesDatos(false);
    THeadOfficeReception reception(*modules);
    const std::vector<TPendingPackage> list = reception.Listar();
    modules.reset();
    return list.empty() ? "" : list[0].Estado;
  }
};

TEST_F(ReceptionKillTest, AKillLeavesThePackagePendingOrWholeAndTheRerunAppliesItOnce) {
  SendPackage();
  for (auto& table : opened) table->Close();
  opened.clear();
  modules.reset();
  const std::string pristine = dir.File("pristine");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("reception_killed_at");
  const auto run = [&](int commit_step, int step) {
    return children.Run({folder, std::to_string(commit_step), std::to_string(step)});
  };
  const TState nothing = Seen([&] { return Consolidated(); });
  ASSERT_EQ(run(0, 0), 0);
  const TState consolidated = Seen([&] { return Consolidated(); });
  const TState applied = Seen([&] { return Everything(); });
  ASSERT_NE(consolidated, nothing);

  int nothing_seen = 0, whole_seen = 0, at = 1;
  for (; at < 200; ++at) {
    SCOPED_TRACE("killed at commit step " + std::to_string(at));
    restore();
    const int status = run(at, 0);
    if (status == 0) break;
    EXPECT_EQ(status, 128 + SIGKILL);
    const TState seen = Seen([&] { return Consolidated(); });
    if (seen == nothing) {
      ++nothing_seen;
      EXPECT_EQ(Sequence(), 0u);
    } else {
      EXPECT_TRUE(seen == consolidated) << kelvo_test::DescribeDifference(seen, consolidated);
      EXPECT_EQ(Sequence(), 101u);
      ++whole_seen;
    }
    EXPECT_EQ(Estado(), kPendiente);  // a consolidated package is still to finish
    ASSERT_EQ(run(0, 0), 0);
    EXPECT_EQ(Seen([&] { return Everything(); }), applied);
  }
  EXPECT_GT(nothing_seen, 0);
  EXPECT_GT(whole_seen, 0);
  EXPECT_GT(at, 4);

  // Killed after each later step: the rerun only finishes it.
  for (int step = 1; step <= 9; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    restore();
    EXPECT_EQ(run(0, step), 128 + SIGKILL);
    const bool committed = step >= 4;
    EXPECT_EQ(Seen([&] { return Consolidated(); }), committed ? consolidated : nothing);
    EXPECT_EQ(Sequence(), committed ? 101u : 0u);
    EXPECT_EQ(Estado(), step >= 7 ? (step == 9 ? "" : kErrorDuplicado) : kPendiente);
    if (step < 7) {
      ASSERT_EQ(run(0, 0), 0);
      EXPECT_EQ(Seen([&] { return Everything(); }), applied);
    }
  }
}

TEST_F(ReceptionKillTest, TwoStationsPressingSiguienteTogetherTheMarkerRefusesOne) {
  SendPackage();
  for (auto& table : opened) table->Close();
  opened.clear();
  modules.reset();
  kelvo_test::ScenarioProcess first("reception_station", {folder, "hold"});
  ASSERT_EQ(first.ReadLine(), "held");
  EXPECT_EQ(kelvo_test::RunScenario("reception_station", {folder, "go"}), 3);
  first.SendLine("go");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + kExchangeLockName));
}

}  // namespace
