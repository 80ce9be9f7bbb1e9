// The closing's snapshot and journal: a closing that fails or is killed
// anywhere is put back file for file; one that changed nothing or that
// finished only leaves leftovers, which are cleared; the login refuses
// everyone but the users of the closing while a closing is half-done.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "closing/cierre_login_journal.h"
#include "closing/cierre_snapshot.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "tests/closing/closing_fixture.h"
#include "tests/support/scenario.h"

namespace fs = std::filesystem;
using closing_test::Differences;
using closing_test::FolderBytes;
using closing_test::WriteBytes;

namespace {

const std::vector<std::string> kTables = {"SSistema", "SOperacionInv", "SDetalleInv", "SCierresCaja",
                                          "Anulaciones/SUltimoMov"};

// What a run does to the files once the snapshot is whole: rewrites,
// grows, cuts and creates table files, and makes its period folder.
void ChangeTables(const std::string& data, const std::string& history_folder) {
  WriteBytes(data + "/SOperacionInv.dat", "cambiado");
  std::ofstream(data + "/SDetalleInv.idx", std::ios::binary | std::ios::app) << std::string(5000, 'x');
  fs::resize_file(data + "/SSistema.dat", 128);
  WriteBytes(data + "/SCierresCaja.blb", "nuevo");  // the table had no BLOB file
  WriteBytes(data + "/Anulaciones/SUltimoMov.dat", "");
  WriteBytes(data + "/SOperacionInv.jnl", "diario del motor");
  fs::create_directories(history_folder);
  WriteBytes(history_folder + "/HIST_SOperacionInv.dat", "copia");
}

}  // namespace

// args: data folder, history folder, event, occurrence. Takes the snapshot,
// changes the tables, finishes; killed at the given occurrence of the
// event. "restore" as event: restores instead and dies at its first swap.
KELVO_SCENARIO(cierre_snapshot_killed) {
  TCierreSnapshot snapshot(args.at(0));
  const std::string event = args.at(2);
  int left = std::stoi(args.at(3));
  snapshot.OnEvent = [&](const std::string& e) {
    if ((e == event || (event == "restore" && e == "swap")) && --left == 0) ::raise(SIGKILL);
  };
  if (event == "restore") {
    snapshot.Restore();
    return 1;
  }
  snapshot.Take(args.at(1), kTables);
  if (event == "cambios") ::raise(SIGKILL);
  ChangeTables(args.at(0), args.at(1));
  if (event == "pasos") ::raise(SIGKILL);
  snapshot.Finish();
  return 0;
}

namespace {

class CierreSnapshotTest : public InstalledCompanyTest {
 protected:
  CierreSnapshotTest() : InstalledCompanyTest(kelvo_test::TempDir::Place::Memory) {}
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    data = folder + "/Empre001/Data";
    history = folder + "/Empre001/Historia/PERIODO_3";
    WriteBytes(data + "/Anulaciones/SUltimoMov.dat", std::string(256, 'u'));
    before = FolderBytes(data);
  }
  std::string data, history;
  std::map<std::string, std::string> before;
};

TEST_F(CierreSnapshotTest, FailedRunIsPutBackFileForFile) {
  TCierreSnapshot snapshot(data);
  snapshot.Take(history, kTables);
  EXPECT_EQ(snapshot.State(), TCierreSnapshot::TState::Unfinished);
  // The snapshot lists every file the run may write, found without regard
  // to case, and a table's missing BLOB file as absent.
  std::vector<std::string> files = snapshot.Files();
  EXPECT_EQ(files.size(), 10u);
  EXPECT_NE(std::find(files.begin(), files.end(), "Anulaciones/SUltimoMov.dat"), files.end());
  ChangeTables(data, history);
  ASSERT_FALSE(Differences(before, FolderBytes(data)).empty());

  snapshot.Restore();
  EXPECT_EQ(Differences(before, FolderBytes(data)), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(history));
  EXPECT_EQ(snapshot.State(), TCierreSnapshot::TState::None);
}

TEST_F(CierreSnapshotTest, KillAnywhereLeavesTheDataAsBeforeOrTheClosingWhole) {
  struct Case {
    std::string event;
    int occurrence;
    bool changed;  // the run's changes are expected to stay
  } cases[] = {
      {"journal", 1, false}, {"archivo", 1, false}, {"archivo", 6, false}, {"respaldo completo", 1, false},
      {"cambios", 1, false}, {"pasos", 1, false},   {"fin", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event + " " + std::to_string(c.occurrence));
    kelvo_test::ScenarioProcess run("cierre_snapshot_killed", {data, history, c.event, std::to_string(c.occurrence)});
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    TCierreSnapshot snapshot(data);
    TCierreLoginJournal login;
    if (snapshot.State() == TCierreSnapshot::TState::Unfinished) {
      EXPECT_EQ(login.Inspect(), TLoginJournal::TState::Unfinished);
      // A kill inside the putting back is put back by the next attempt.
      kelvo_test::ScenarioProcess restore("cierre_snapshot_killed", {data, history, "restore", "1"});
      EXPECT_EQ(restore.Wait(), 128 + SIGKILL);
      EXPECT_EQ(snapshot.State(), TCierreSnapshot::TState::Unfinished);
      std::vector<std::string> answered;
      SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
        answered.push_back(text);
        return mrYes;
      });
      EXPECT_TRUE(login.Settle());
      EXPECT_EQ(answered, std::vector<std::string>{kRestaurarCierreText});
    } else {
      EXPECT_EQ(login.Inspect(), TLoginJournal::TState::Clear);
    }
    EXPECT_FALSE(fs::exists(snapshot.JournalPath()));
    EXPECT_FALSE(fs::exists(snapshot.SnapshotFolder()));
    const auto now = FolderBytes(data);
    if (c.changed) {
      EXPECT_FALSE(Differences(before, now).empty());
      EXPECT_TRUE(fs::exists(history));
      // The next case starts from the data as before.
      for (const auto& [name, bytes] : before) WriteBytes(data + "/" + name, bytes);
      for (const auto& name : Differences(before, FolderBytes(data))) fs::remove(data + "/" + name);
      fs::remove_all(history);
    } else {
      EXPECT_EQ(Differences(before, now), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(history));
    }
  }
}

TEST_F(CierreSnapshotTest, DeclinedRestoreKeepsTheClosingPending) {
  TCierreSnapshot snapshot(data);
  snapshot.Take(history, kTables);
  ChangeTables(data, history);
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrNo; });
  TCierreLoginJournal login;
  EXPECT_EQ(login.Inspect(), TLoginJournal::TState::Unfinished);
  EXPECT_FALSE(login.Settle());
  EXPECT_EQ(snapshot.State(), TCierreSnapshot::TState::Unfinished);
  EXPECT_EQ(login.RefusalText(), "Existe un cierre de período sin concluir. Consulte al administrador del sistema.");
}

}  // namespace
