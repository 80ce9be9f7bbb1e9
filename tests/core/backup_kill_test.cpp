// A restore or a backup killed (SIGKILL) at each step in turn, in a second
// process: after the recovery the start-up runs, every table opens and holds
// either all its old records (all restored ones once the swap's journal is
// gone), never a mix; a killed backup leaves its source untouched and no
// partial file under a real name.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "core/backup/backup_copier.h"
#include "core/backup/restore_copier.h"
#include "core/backup/restore_swap.h"
#include "tests/core/backup_fixture.h"
#include "tests/support/scenario.h"

namespace fs = std::filesystem;

namespace backup_test {
namespace {

const std::vector<std::string> kTables = {"SCLIENTES", "SINVENTARIO", "SSISTEMA"};

// args: backup directory, target directory, the step to die at (1-based).
KELVO_SCENARIO(restore_until_killed) {
  const int die_at = std::stoi(args.at(2));
  int step = 0;
  TRestoreRun run;
  run.Origen = args.at(0);
  run.Destino = args.at(1);
  run.OnStep = [&](const char* name) {
    ::kelvo_test::ScenarioSay(name);
    if (++step == die_at) ::raise(SIGKILL);
  };
  return run.Run() ? 0 : 1;
}

// args: source, target, the block to die after.
KELVO_SCENARIO(backup_until_killed) {
  const int die_at = std::stoi(args.at(2));
  int blocks = 0;
  TBackupRun run;
  run.Origen = args.at(0);
  run.Destino = args.at(1);
  run.AllF = true;
  for (const auto& entry : fs::directory_iterator(args.at(0))) {
    run.SourceData.push_back({entry.path().filename().string(), false});
  }
  run.Progress.Idle = [&] {
    if (++blocks == die_at) ::raise(SIGKILL);
  };
  return run.Run() ? 0 : 1;
}

class BackupKillTest : public BackupTest {};

TEST_F(BackupKillTest, KilledRestoreLeavesOldOrNewTablesNeverAMix) {
  const std::string old_data = dir.File("viejo");
  const std::string backup = dir.File("respaldo");
  fs::create_directories(old_data);
  fs::create_directories(backup);
  for (const std::string& table : kTables) {
    CreateTable(old_data, table, 3, "viejo");
    CreateTable(backup, table, 5, "nuevo");
  }
  WritePattern(backup + "/NUEVO.TXT", 100, 1);  // a file the target lacks
  bool finished = false;
  int kills_before_journal = 0;
  int kills_after_journal = 0;
  for (int die_at = 1; !finished && die_at < 40; ++die_at) {
    const std::string target = dir.File("datos" + std::to_string(die_at));
    fs::copy(old_data, target, fs::copy_options::recursive);
    kelvo_test::ScenarioProcess child("restore_until_killed", {backup, target, std::to_string(die_at)});
    bool journal_gone = false;
    for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) {
      journal_gone = journal_gone || line == "journal-deleted";
    }
    const int code = child.Wait();
    if (code == 0) {
      finished = true;
      journal_gone = true;
    } else {
      ASSERT_EQ(code, 128 + SIGKILL) << die_at;
    }
    RecoverRestore(target);
    EXPECT_FALSE(fs::exists(target + "/" + kStagingFolder)) << die_at;
    EXPECT_FALSE(fs::exists(target + "/" + kKeepFolder)) << die_at;
    EXPECT_FALSE(fs::exists(target + "/" + kJournalFile)) << die_at;
    for (const std::string& table : kTables) {
      const std::vector<std::string> rows = TableRows(target, table);
      EXPECT_EQ(rows.size(), journal_gone ? 5u : 3u) << table << " at step " << die_at;
      for (const std::string& row : rows) EXPECT_EQ(row.substr(0, 5), journal_gone ? "nuevo" : "viejo") << die_at;
    }
    EXPECT_EQ(fs::exists(target + "/NUEVO.TXT"), journal_gone) << die_at;
    if (code != 0) ++(journal_gone ? kills_after_journal : kills_before_journal);
    fs::remove_all(target);
  }
  EXPECT_TRUE(finished);
  // Staging, the journal and each move were all interrupted once.
  EXPECT_GT(kills_before_journal, 10);
  EXPECT_EQ(kills_after_journal, 1);
}

TEST_F(BackupKillTest, KilledBackupLeavesSourceAndNoPartialFileUnderARealName) {
  const std::string source = dir.File("datos");
  fs::create_directories(source);
  for (int i = 0; i < 4; ++i) WritePattern(source + "/T" + std::to_string(i) + ".DAT", 120000, i);
  const auto before = Tree(source);
  for (int die_at : {1, 4, 8}) {
    const std::string target = dir.File("copia" + std::to_string(die_at));
    fs::create_directories(target);
    EXPECT_EQ(kelvo_test::RunScenario("backup_until_killed", {source, target, std::to_string(die_at)}), 128 + SIGKILL);
    EXPECT_TRUE(Tree(source) == before);
    for (const auto& entry : fs::directory_iterator(target)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(ReadAll(entry.path()), before.at(name)) << name << " after block " << die_at;
    }
  }
}

}  // namespace
}  // namespace backup_test
