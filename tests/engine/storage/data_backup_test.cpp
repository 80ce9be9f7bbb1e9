// Backup and restore of a database's tables: a round trip at levels 0 and 6
// gives back the files byte for byte; damaged backups (cut short, wrong
// signature, a stored name reaching outside the database) are refused with
// every table and the directory as they were; a table open in this session
// is not replaced, and one open elsewhere fails the restore before any
// table is.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/storage/session_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace nuxtor;
using namespace sessions_test;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

// Client data is the vector registered with the callback; each event becomes one string such as
// "Clientes (data) 100", which the tests search for whole.
void CollectProgress(void* client_data, const std::string& text, uint16_t percent) {
  static_cast<std::vector<std::string>*>(client_data)->push_back(text + " " + std::to_string(percent));
}

void CollectLog(void* client_data, const std::string& text) {
  static_cast<std::vector<std::string>*>(client_data)->push_back(text);
}

class BackupTest : public ::testing::Test {
 protected:
  BackupTest() {
    // The engine is shared by the whole process, so the fixture starts it only if nobody has, and
    // the destructor resets it only in that case.
    started_engine_ = !DataEngine()->Initialized();
    if (started_engine_) DataEngine()->Initialize("");
    session_ = QuickSession();
    db_ = session_->OpenDataDirectory("Empresa", directory_, false, false, false);
    db_->SetLogCallback(&log_, CollectLog);
    db_->SetSteppedProgressCallback(&progress_, CollectProgress);
    for (const char* name : {"Clientes", "Ventas"}) {
      CreateTable(*db_, name);
      // Each table starts with ids 1 to 3 and codes 10, 20 and 30.
      AppendRecords(name, 1, 3);
    }
  }

  // Other suites change engine settings, which needs it inactive.
  ~BackupTest() override {
    // The session goes first, while the engine still runs and the vectors its callbacks write to
    // still exist; log_ and progress_ are declared after session_ and would otherwise be destroyed
    // before it.
    session_.reset();
    if (started_engine_) DataEngine()->Reset();
  }

  // Appends the ids first to last inclusive, with code id * 10. The table is closed again before
  // returning, since a restore refuses a table that is open.
  void AppendRecords(const std::string& name, int32_t first, int32_t last) {
    TDataTable* table = OpenShared(*db_, name);
    for (int32_t id = first; id <= last; ++id) AppendRecord(*table, id, id * 10);
    db_->CloseDataTable(table, false, false, false, false);
  }

  int32_t RecordCount(const std::string& name) {
    TDataTable* table = OpenShared(*db_, name);
    table->ReadLockTable();
    const int32_t count = table->GetRecordCount();
    table->ReadUnlockTable();
    db_->CloseDataTable(table, false, false, false, false);
    return count;
  }

  // Every file of the directory with its bytes (the lock file aside).
  std::map<std::string, std::string> Files() const {
    // Keyed by name, so comparing two snapshots catches added and missing files as well as changed
    // bytes; a work file left behind by a restore fails the comparison too.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != DataEngine()->LockFileName()) files[name] = ReadWhole(entry.path().string());
    }
    return files;
  }

  std::string LogText() const {
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
  }

  // Matches any part of a line, so callers can leave out the tail of a message, such as a size or
  // an error text.
  bool Logged(const std::string& text) const {
    for (const std::string& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  bool started_engine_ = false;
  kelvo_test::TempDir dir_;
  kelvo_test::TempDir elsewhere_;
  // Built from dir_, and backup_ from elsewhere_, so both directories must stay declared above
  // them. The backup lives in its own directory to keep it out of Files().
  std::string directory_ = dir_.path() + "/";
  std::string backup_ = elsewhere_.path() + "/copia.nbk";
  std::unique_ptr<TDataSession> session_;
  // Obtained from session_ and not freed here; it must not be used once the session is reset.
  TDataDirectory* db_ = nullptr;
  std::vector<std::string> log_;
  std::vector<std::string> progress_;
};

TEST_F(BackupTest, RoundTripGivesBackTheFilesAtLevelsZeroAndSix) {
  for (uint8_t level : {0, 6}) {
    SCOPED_TRACE(level);
    // Taken anew for each level; the second pass starts from the files the first one restored.
    const auto before = Files();
    log_.clear();
    ASSERT_TRUE(db_->Backup(backup_, "cierre", level, {"Clientes", "Ventas"}, false, false)) << LogText();
    EXPECT_TRUE(Logged("Backing up table Clientes (index) "));
    EXPECT_TRUE(Logged("Backing up table Ventas (data) " + std::to_string(before.at("Ventas.dat").size()) + " bytes"));
    if (level == 0) {
      // Plain streams hold the files' bytes unchanged.
      const std::string copy = ReadWhole(backup_);
      EXPECT_NE(copy.find(before.at("Clientes.dat")), std::string::npos);
      EXPECT_NE(copy.find(before.at("Ventas.idx")), std::string::npos);
    }

    AppendRecords("Clientes", 4, 9);
    AppendRecords("Ventas", 4, 5);
    // Proves the tables really moved away from the backup, so the equality after the restore can't
    // hold by chance.
    ASSERT_NE(Files(), before);

    for (const char* step : {"Clientes (data) 0", "Clientes (data) 100", "Ventas (indexes) 100"})
      EXPECT_NE(std::find(progress_.begin(), progress_.end(), step), progress_.end()) << step;

    log_.clear();
    // Cleared so that the "Ventas (data) 100" found below can only come from the restore, not from
    // the backup.
    progress_.clear();
    // Table names are accepted in another case or with the extension, and the log repeats them as
    // the caller wrote them.
    ASSERT_TRUE(db_->Restore(backup_, {"clientes", "Ventas.dat"}, false, false));
    EXPECT_NE(std::find(progress_.begin(), progress_.end(), "Ventas (data) 100"), progress_.end());
    EXPECT_TRUE(Logged("Restoring table clientes (indexes) "));
    EXPECT_TRUE(Logged("Restore of table Ventas.dat completed"));
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(RecordCount("Clientes"), 3);
    // Reads through the engine as well as comparing bytes: record 3 must again carry 3 * 10 = 30.
    TDataTable* table = OpenShared(*db_, "Clientes");
    EXPECT_EQ(ReadCode(*table, 3), 30);
    db_->CloseDataTable(table, false, false, false, false);
  }
}

TEST_F(BackupTest, RestoreOfOneListedTableSkipsTheOthersAndFillsAnEmptyDirectory) {
  ASSERT_TRUE(db_->Backup(backup_, "", 6, {"Clientes", "Ventas"}, false, false));
  const std::string ventas = ReadWhole(directory_ + "Ventas.dat");
  kelvo_test::TempDir empty;
  TDataDirectory* fresh = session_->OpenDataDirectory("Nueva", empty.path(), false, false, false);
  ASSERT_TRUE(fresh->Restore(backup_, {"Ventas"}, false, false));
  EXPECT_FALSE(std::filesystem::exists(empty.path() + "/Clientes.dat"));
  EXPECT_EQ(ReadWhole(empty.path() + "/Ventas.dat"), ventas);
  TDataTable* table = OpenShared(*fresh, "Ventas");
  EXPECT_EQ(table->GetRecordCount(), 3);
  fresh->CloseDataTable(table, false, false, false, false);
}

// Both sections of a table listed twice are read into the one work table
// beside it; the table then takes them once, and nothing stays behind.
TEST_F(BackupTest, ATableBackedUpTwiceIsRestoredOnce) {
  const auto before = Files();
  ASSERT_TRUE(db_->Backup(backup_, "", 0, {"Ventas", "Ventas"}, false, false));
  // Takes Ventas to five records, so a restore that did nothing would be noticed.
  AppendRecords("Ventas", 4, 5);
  ASSERT_TRUE(db_->Restore(backup_, {"Ventas"}, false, false)) << LogText();
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(RecordCount("Ventas"), 3);
}

// Work names keep only the start of a long table name; two tables that
// share it must still be read into work tables of their own.
TEST_F(BackupTest, TablesWhoseLongNamesShareTheirStartAreEachRestored) {
  // The two names are 46 characters long and differ only in the last one.
  const std::string start(45, 'M');
  for (const std::string& name : {start + "1", start + "2"}) CreateTable(*db_, name);
  AppendRecords(start + "1", 1, 1);
  // One record against two, so contents swapped between the tables would show up in the file
  // comparison.
  AppendRecords(start + "2", 1, 2);
  const auto before = Files();
  ASSERT_TRUE(db_->Backup(backup_, "", 0, {start + "1", start + "2"}, false, false));
  AppendRecords(start + "1", 2, 4);
  ASSERT_TRUE(db_->Restore(backup_, {start + "1", start + "2"}, false, false)) << LogText();
  EXPECT_EQ(Files(), before);
}

TEST_F(BackupTest, BackupInfoGivesDescriptionDateAndTables) {
  // Seconds divided by 86400 give days, counted so that the Unix epoch falls on day 25569. The
  // window reaches a day to either side of now, leaving room for a time zone offset.
  const double before = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0 - 1.0;
  ASSERT_TRUE(db_->Backup(backup_, "Cierre de diciembre", 0, {"Ventas", "Clientes"}, false, false));
  std::string description;
  double date_time = 0;
  // Filled beforehand to show that BackupInfo replaces the list instead of adding to it.
  std::vector<std::string> tables{"viejo"};
  ASSERT_TRUE(db_->BackupInfo(backup_, description, date_time, tables));
  EXPECT_EQ(description, "Cierre de diciembre");
  EXPECT_GT(date_time, before);
  EXPECT_LT(date_time, before + 2.0);
  // The tables come back in the order given to Backup, not sorted.
  EXPECT_EQ(tables, (std::vector<std::string>{"Ventas", "Clientes"}));

  // An empty list writes only the head.
  ASSERT_TRUE(db_->Backup(backup_, "vacio", 0, {}, false, false));
  ASSERT_TRUE(db_->BackupInfo(backup_, description, date_time, tables));
  EXPECT_TRUE(tables.empty());
  // 42 bytes in all, of which the 5 are the letters of "vacio".
  EXPECT_EQ(ReadWhole(backup_).size(), 16u + 8 + 8 + 1 + 5 + 4);
  EXPECT_FALSE(db_->BackupInfo(elsewhere_.path() + "/missing.nbk", description, date_time, tables));
}

TEST_F(BackupTest, DamagedBackupIsRefusedAndChangesNothing) {
  // Level 0 stores plain bytes, so the name and size below can be found and altered in place.
  ASSERT_TRUE(db_->Backup(backup_, "", 0, {"Clientes", "Ventas"}, false, false));
  const std::string good = ReadWhole(backup_);
  // The tables now differ from the backup, so even a partial restore would change the snapshot
  // taken next.
  AppendRecords("Clientes", 4, 5);
  const auto current = Files();

  std::string bad_signature = good;
  bad_signature[0] = static_cast<char>(bad_signature[0] ^ 0xFF);
  std::string escaping = good;
  const size_t stored = escaping.find("Clientes.dat");
  ASSERT_NE(stored, std::string::npos);
  // Both names are 12 characters, so everything after the name keeps its offset and the name is
  // the only damage.
  escaping.replace(stored, 12, "../Clien.dat");
  // Eight 0xFF bytes read as a signed 64-bit number are -1.
  std::string negative_size = good;
  // The data size follows the name and the BLOB field count.
  for (size_t i = 0; i < 8; ++i) negative_size[stored + 12 + 4 + i] = '\xFF';

  struct Case {
    const char* what;
    std::string bytes;
    bool not_valid;  // refused as 12036 rather than a short read
  };
  // With an empty description the head takes 16 + 8 + 8 + 1 + 4 = 37 bytes, so a cut at 30 falls
  // inside it. The cut at stored + 40 comes 16 bytes after the size field, which ends at stored +
  // 24.
  std::vector<Case> cases = {
      {"wrong signature", bad_signature, true},
      {"name outside the database", escaping, true},
      {"negative size", negative_size, true},
      {"cut inside the head", good.substr(0, 30), false},
      {"cut inside the first data stream", good.substr(0, stored + 40), true},
      {"cut inside the last table", good.substr(0, good.size() - 10), true},
  };
  // The tables are not set up again between cases: each refusal must leave them as they were, so
  // one snapshot serves them all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWhole(backup_, c.bytes);
    log_.clear();
    EXPECT_FALSE(db_->Restore(backup_, {"Clientes", "Ventas"}, false, false));
    EXPECT_TRUE(Logged("Error during restore of database Empresa - "));
    if (c.not_valid) {
      EXPECT_TRUE(Logged("The table or backup file '" + backup_ + "' is not valid"));
    }
    EXPECT_EQ(Files(), current);
    // The altered name climbs one level, so look both beside the backup and above the database
    // directory.
    EXPECT_FALSE(std::filesystem::exists(elsewhere_.path() + "/Clien.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/../Clien.dat"));
  }
  std::string description;
  double date_time = 0;
  std::vector<std::string> tables;
  // The loop left the last shortened file in place, so the bad signature has to be written again.
  WriteWhole(backup_, bad_signature);
  EXPECT_FALSE(db_->BackupInfo(backup_, description, date_time, tables));
}

TEST_F(BackupTest, OpenTableIsNotReplaced) {
  ASSERT_TRUE(db_->Backup(backup_, "", 6, {"Clientes"}, false, false));
  // Four records now against three in the backup, so the count tells whether the table was
  // replaced.
  AppendRecords("Clientes", 4, 4);
  const auto current = Files();
  // Open in this session, then in another one (as another process would).
  auto other_session = QuickSession();
  TDataDirectory* other = other_session->OpenDataDirectory("Empresa", directory_, false, false, false);
  // The same directory is opened through two sessions; the restore always runs on db_, and only
  // the holder of the open table changes.
  for (TDataDirectory* holder : {db_, other}) {
    TDataTable* table = OpenShared(*holder, "Clientes");
    log_.clear();
    EXPECT_FALSE(db_->Restore(backup_, {"Clientes"}, false, false));
    // Closed before the checks, so the files are compared with no table open, and the next holder
    // starts from a free table.
    holder->CloseDataTable(table, false, false, false, false);
    EXPECT_TRUE(Logged("Error during restore of database Empresa - NUXTOR Engine Error # 11013 ")) << LogText();
    EXPECT_EQ(Files(), current);
    EXPECT_EQ(RecordCount("Clientes"), 4);
  }
}

// The later table of the backup held open elsewhere: the earlier one must
// not have been replaced by the time the restore fails.
TEST_F(BackupTest, ATableHeldOpenFailsTheRestoreBeforeAnyTableIsReplaced) {
  ASSERT_TRUE(db_->Backup(backup_, "", 0, {"Clientes", "Ventas"}, false, false));
  AppendRecords("Clientes", 4, 4);
  AppendRecords("Ventas", 4, 4);
  const auto current = Files();
  auto other_session = QuickSession();
  TDataDirectory* other = other_session->OpenDataDirectory("Empresa", directory_, false, false, false);
  TDataTable* table = OpenShared(*other, "Ventas");
  log_.clear();
  // Clientes comes first and is free. A restore that replaced tables one by one would have put it
  // back to three records before failing on Ventas.
  EXPECT_FALSE(db_->Restore(backup_, {"Clientes", "Ventas"}, false, false));
  other->CloseDataTable(table, false, false, false, false);
  EXPECT_TRUE(Logged("Error during restore of database Empresa - NUXTOR Engine Error # 11013 ")) << LogText();
  EXPECT_EQ(Files(), current);
  EXPECT_EQ(RecordCount("Clientes"), 4);
}

TEST_F(BackupTest, FailedBackupKeepsTheOlderBackupFile) {
  ASSERT_TRUE(db_->Backup(backup_, "anterior", 0, {"Clientes"}, false, false));
  const std::string older = ReadWhole(backup_);
  log_.clear();
  // The missing table is listed second, after one that can be backed up, so the failure doesn't
  // come from the first name in the list.
  EXPECT_FALSE(db_->Backup(backup_, "nueva", 0, {"Clientes", "NoExiste"}, false, false));
  EXPECT_TRUE(Logged("Error during backup of database Empresa - "));
  EXPECT_EQ(ReadWhole(backup_), older);
  // The older backup must be the only entry, so an unfinished new file left beside it would also
  // fail the test.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
