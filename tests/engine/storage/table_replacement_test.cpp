/*
 * Tests ReplaceTableFiles, which swaps a closed table's files for newly built ones, under success,
 * injected failures, kills and open holders. The fixture builds the old table in one temporary
 * directory and the new one in another, and snapshots both as maps from extension to file bytes.
 * Later checks compare whole snapshots, so a leftover staged, aside, backup or marker file fails a
 * test just as wrong contents do. A step hook runs the actions in the global `triggers`, which arm
 * a fault, pause or kill at a chosen point. Scenarios run the same replacement in a child process,
 * and the next ordinary open must then finish or discard what it left.
 */
#include "engine/storage/table_replacement.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::AppendRecord;
using sessions_test::ErrorOf;
using sessions_test::OpenShared;
using sessions_test::ReadCode;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {

// The two-field table with a memo, so that it has all three files.
TTableCreateParams TableWithMemo() {
  TTableCreateParams params = sessions_test::TwoFieldTable();
  TFieldDefinition notes;
  notes.FieldNum = 3;
  notes.FieldName = "Notes";
  notes.DataType = kFieldTypeBlob;
  notes.SubType = kMemoSubType;
  notes.DataSize = 8;
  // The number 3 and the offset 42 are written by hand and depend on the two fields TwoFieldTable
  // defines, so they must change together with it.
  notes.Offset = 42;
  params.FieldDefinitions.push_back(notes);
  return params;
}

// Creates table Ventas in the database with one record per code.
void BuildTable(TDataDirectory& database, const std::vector<int32_t>& codes, bool with_memo = true) {
  TDataTable* table =
      database.CreateDataTable("Ventas", with_memo ? TableWithMemo() : sessions_test::TwoFieldTable(), false, false,
                               false);
  int32_t id = 0;
  for (int32_t code : codes) AppendRecord(*table, ++id, code);
  // The table has to be closed here, because a replacement is refused while anyone holds it open.
  database.CloseDataTable(table, false, false, false, false);
}

// The files of table Ventas in `directory` (no trailing slash) by extension.
using Snapshot = std::map<std::string, std::string>;
Snapshot Files(const std::string& directory, std::initializer_list<const char*> extensions) {
  Snapshot files;
  for (const char* extension : extensions) {
    const std::string name = directory + "/Ventas" + extension;
    // A missing file gets no entry rather than an empty one, so comparing two snapshots also
    // compares which files exist.
    if (OSFileExists(name)) files[extension] = ReadWhole(name);
  }
  return files;
}

// Every name the replacement may leave behind.
Snapshot AllFiles(const std::string& directory) {
  // Three table files, three backups, three staged .new files, three .old files set aside and the
  // marker. A new kind of leftover has to be added here, or the snapshot comparisons will not
  // notice it.
  return Files(directory, {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk", ".dat.new", ".idx.new", ".blb.new",
                           ".dat.old", ".idx.old", ".blb.old", ".replace"});
}

// Maps old extensions to new ones. An extension without an entry in `names`, or without a file in
// `files`, is dropped from the result.
Snapshot Renamed(const Snapshot& files, const std::map<std::string, std::string>& names) {
  Snapshot renamed;
  for (const auto& [from, to] : names) {
    if (files.count(from) != 0) renamed[to] = files.at(from);
  }
  return renamed;
}

// The directory keeps its trailing slash here, while the scenarios get a bare path and add the
// slash themselves.
TReplacementTarget Target(const TDataDirectory& database) {
  return {database.GetDirectory(), "Ventas", database.GetInMemory(), "Empresa"};
}

TReplacementFiles NewFiles(const std::string& work_directory, bool with_blob = true) {
  // An empty BLOB path says that the new table has no BLOB file.
  return {work_directory + "/Ventas.dat", work_directory + "/Ventas.idx",
          with_blob ? work_directory + "/Ventas.blb" : ""};
}

// Calls an action at the n-th time the replacement reaches a step.
struct Trigger {
  TReplacementStep step;
  int occurrence;
  std::function<void()> action;
  // Counts only the times this trigger's own step was reached.
  int seen = 0;
};
// Filled by a test or scenario before it replaces, and read by RunTriggers at each step. TearDown
// empties it so that no action carries over into the next test.
std::vector<Trigger> triggers;

void RunTriggers(TReplacementStep step, const std::string&) {
  for (Trigger& trigger : triggers) {
    // The step is compared first, so other steps do not advance the count. Testing for equality
    // fires the action once: with occurrence 2, the first visit makes `seen` 1, the second makes
    // it 2 and fires, and a third passes by.
    if (trigger.step == step && ++trigger.seen == trigger.occurrence) trigger.action();
  }
}

TReplacementStep StepNamed(const std::string& name) {
  static const std::map<std::string, TReplacementStep> steps = {
      {"beside", TReplacementStep::NewFilesBeside},   {"marker", TReplacementStep::MarkerWritten},
      {"aside", TReplacementStep::OldFileAside},      {"in", TReplacementStep::NewFileInPlace},
      {"removed", TReplacementStep::MarkerRemoved}};
  // An unknown name throws std::out_of_range, so a mistyped step cannot pass for a run without a
  // trigger.
  return steps.at(name);
}

// Replaces table Ventas of args[0] by the one in args[1] and is killed at
// the args[3]-th time it reaches step args[2].
KELVO_SCENARIO(replacement_killed) {
  // SIGKILL cannot be caught, so no destructor or rollback runs in the child and the files stay
  // exactly as they were at that step.
  triggers = {{StepNamed(args.at(2)), std::stoi(args.at(3)), [] { raise(SIGKILL); }}};
  SetReplacementStepHook(RunTriggers);
  ReplaceTableFiles({args.at(0) + "/", "Ventas", false, "Empresa"}, NewFiles(args.at(1)), false);
  return 1;  // the kill never came
}

// Replaces as above, but waits for a line once the marker is written.
KELVO_SCENARIO(replacement_paused) {
  triggers = {{TReplacementStep::MarkerWritten, 1, [] {
                 // The hook does not return until the line arrives, so the replacement stands
                 // still with its marker written while the parent tries to open the table.
                 kelvo_test::ScenarioSay("marker");
                 kelvo_test::ScenarioWait();
               }}};
  SetReplacementStepHook(RunTriggers);
  ReplaceTableFiles({args.at(0) + "/", "Ventas", false, "Empresa"}, NewFiles(args.at(1)), false);
  return 0;
}

// Holds table Ventas of args[0] open until it is sent a line.
KELVO_SCENARIO(replacement_holder) {
  auto session = sessions_test::QuickSession();
  TDataDirectory* db = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  OpenShared(*db, "Ventas");
  // Sent only after the open, so a parent that has read it knows the table is held.
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  return 0;
}

// Each test starts from a closed table with codes 1, 2, 3 whose bytes are in old_. BuildNew then
// makes the replacement with codes 10 to 40 in work_ and records its bytes in new_, and Replace
// swaps the two.
class TableReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTable(*db_, {1, 2, 3});
    old_ = AllFiles(dir_.path());
    ASSERT_EQ(old_.size(), 3u);
    // Installed after the old table is built. It does nothing until a test fills `triggers`.
    SetReplacementStepHook(RunTriggers);
  }

  void TearDown() override {
    // The hook, the triggers and an unused fault are not fixture members, so they would otherwise
    // reach the next test.
    SetReplacementStepHook(nullptr);
    triggers.clear();
    OSClearFaults();
  }

  // Builds the new table (4 records) in the work directory.
  void BuildNew(bool with_memo = true) { BuildNewIn(work_.path(), with_memo); }
  void BuildNewIn(const std::string& directory, bool with_memo = true) {
    TDataDirectory* work = session_->OpenDataDirectory("Trabajo", directory, false, false, false);
    BuildTable(*work, {10, 20, 30, 40}, with_memo);
    // Closing comes before the snapshot, so that new_ holds the final bytes and the files are free
    // to be moved.
    session_->CloseDataDirectory(work, false);
    new_ = Files(directory, {".dat", ".idx", ".blb"});
  }

  // `with_blob` has to agree with the `with_memo` given to BuildNew, since a table built without
  // the memo has no BLOB file to name.
  void Replace(bool suppress_backups = false, bool with_blob = true) {
    ReplaceTableFiles(Target(*db_), NewFiles(work_.path(), with_blob), suppress_backups);
  }

  // The table read through an ordinary open: its codes in record order.
  std::vector<int32_t> Codes() {
    // This open is not a passive read: it also finishes or discards an interrupted replacement.
    // Checks of the state before recovery must come before Codes(), and checks of the state after
    // it must follow.
    TDataTable* table = OpenShared(*db_, "Ventas");
    std::vector<int32_t> codes;
    for (int32_t n = 1; n <= table->GetPhysicalRecordsUsed(); ++n) codes.push_back(ReadCode(*table, n));
    db_->CloseDataTable(table, false, false, false, false);
    return codes;
  }

  // The expected end state with backups kept: the new bytes under the table's names and the old
  // bytes under the backup names, so old .dat appears as .dbk. Nothing else may be present.
  Snapshot WhollyNew() const {
    Snapshot expected = new_;
    for (const auto& [extension, bytes] : Renamed(old_, {{".dat", ".dbk"}, {".idx", ".ibk"}, {".blb", ".bbk"}})) {
      expected[extension] = bytes;
    }
    return expected;
  }

  // The order of these members matters: db_ is initialised from session_ and dir_, and on
  // destruction the session goes before the directories it works in.
  kelvo_test::TempDir dir_;
  kelvo_test::TempDir work_;
  std::unique_ptr<TDataSession> session_ = sessions_test::QuickSession();
  TDataDirectory* db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
  Snapshot old_;  // the table's files before
  Snapshot new_;  // the new files, as built
};

TEST_F(TableReplacementTest, TheNewFilesTakeTheTablesNamesAndTheOldOnesStayAsBackups) {
  // The stale backup must be overwritten, since WhollyNew expects the old .dat bytes under .dbk.
  WriteWhole(dir_.File("Ventas.dbk"), "an older backup");
  BuildNew();
  Replace();
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
  // The new files are moved, not copied, so none stays in the work directory.
  EXPECT_EQ(Files(work_.path(), {".dat", ".idx", ".blb"}).size(), 0u);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{10, 20, 30, 40}));
}

TEST_F(TableReplacementTest, SuppressedBackupsLeaveOnlyTheNewFiles) {
  BuildNew();
  Replace(true);
  EXPECT_EQ(AllFiles(dir_.path()), new_);
}

TEST_F(TableReplacementTest, AFileTheNewTableLacksGoesAside) {
  BuildNew(false);
  Replace(false, false);
  Snapshot expected = new_;
  expected[".dbk"] = old_[".dat"];
  expected[".ibk"] = old_[".idx"];
  // The old BLOB file becomes a backup although no new file takes its name. Left in place, it
  // would sit beside a table that has no BLOB fields.
  expected[".bbk"] = old_[".blb"];
  EXPECT_EQ(AllFiles(dir_.path()), expected);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{10, 20, 30, 40}));
}

TEST_F(TableReplacementTest, NewFilesAlreadyBesideTheTableAreTakenAsTheyAre) {
  BuildNew();
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    // These are the names the replacement itself gives to staged files, so source and staged file
    // are the same here and must not be lost.
    ASSERT_TRUE(OSFileRename(work_.File(std::string("Ventas") + extension),
                             dir_.File(std::string("Ventas") + extension + ".new")));
  }
  ReplaceTableFiles(Target(*db_), {dir_.File("Ventas.dat.new"), dir_.File("Ventas.idx.new"), dir_.File("Ventas.blb.new")},
                    false);
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
}

TEST_F(TableReplacementTest, NewFilesOnAnotherFileSystemAreMovedBesideTheTable) {
  std::string other = "/dev/shm/kelvo-replacement-XXXXXX";
  // mkdtemp replaces the XXXXXX inside `other` itself, so the string holds the real path from here
  // on.
  if (mkdtemp(other.data()) == nullptr) GTEST_SKIP() << "no second file system at /dev/shm";
  // Used as a scope guard: its deleter removes the directory tree, not the string, and so also
  // runs when an assertion returns early.
  const std::unique_ptr<std::string, void (*)(std::string*)> remove_other(
      &other, [](std::string* path) { std::filesystem::remove_all(*path); });
  BuildNewIn(other);
  // A rename cannot cross file systems, so the files must reach the table's directory in some
  // other way with their bytes intact.
  ReplaceTableFiles(Target(*db_), NewFiles(other), false);
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
  EXPECT_EQ(Files(other, {".dat", ".idx", ".blb"}).size(), 0u);
}

// Each failure, before the marker or after it, leaves the table as it was,
// with no marker, staged or aside file, and the new files gone.
TEST_F(TableReplacementTest, EveryInjectedFailureLeavesTheTableWhollyOld) {
  // Makes an action that arms a fault for the next operation of that kind. A trigger on a step
  // therefore breaks what comes after the step, not the step itself.
  const auto fail_next = [](TOSFault fault, int32_t error_number = 0) {
    return [fault, error_number] { OSFailNext(fault, error_number); };
  };
  struct Case {
    const char* what;
    std::vector<Trigger> triggers;
    // The first rename happens before any step is reported, so no trigger can arm its fault and
    // the loop does it directly.
    bool fail_first_rename;
  };
  // With three old files, the second OldFileAside is followed by the third rename aside, and the
  // third by the first new file going into place.
  const Case cases[] = {
      {"moving the new files beside the table", {}, true},
      {"writing the marker", {{TReplacementStep::NewFilesBeside, 1, fail_next(TOSFault::Write)}}, false},
      {"no space for the marker", {{TReplacementStep::NewFilesBeside, 1, fail_next(TOSFault::Write, ENOSPC)}}, false},
      {"first old file aside", {{TReplacementStep::MarkerWritten, 1, fail_next(TOSFault::Rename)}}, false},
      {"second old file aside", {{TReplacementStep::OldFileAside, 1, fail_next(TOSFault::Rename)}}, false},
      {"third old file aside", {{TReplacementStep::OldFileAside, 2, fail_next(TOSFault::Rename)}}, false},
      {"first new file in place", {{TReplacementStep::OldFileAside, 3, fail_next(TOSFault::Rename)}}, false},
      {"second new file in place", {{TReplacementStep::NewFileInPlace, 1, fail_next(TOSFault::Rename)}}, false},
      {"third new file in place", {{TReplacementStep::NewFileInPlace, 2, fail_next(TOSFault::Rename)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildNew();
    // Copying from the const case also starts each `seen` at 0 again.
    triggers = c.triggers;
    if (c.fail_first_rename) OSFailNext(TOSFault::Rename);
    EXPECT_NE(ErrorOf([&] { Replace(); }), 0);
    // Drops a fault that was never used, so that it cannot disturb the checks or the next case.
    OSClearFaults();
    EXPECT_EQ(AllFiles(dir_.path()), old_);
    EXPECT_EQ(Files(work_.path(), {".dat", ".idx", ".blb"}).size(), 0u);
  }
  EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(TableReplacementTest, AFailedRollbackLeavesTheMarkerAndTheNextOpenFinishes) {
  BuildNew();
  // The second new file fails to go into place, and then the first rename of the rollback fails
  // too, leaving the table half replaced.
  triggers = {{TReplacementStep::NewFileInPlace, 1, [] { OSFailNext(TOSFault::Rename); }},
              {TReplacementStep::RollingBack, 1, [] { OSFailNext(TOSFault::Rename); }}};
  EXPECT_NE(ErrorOf([&] { Replace(); }), 0);
  EXPECT_TRUE(OSFileExists(dir_.File("Ventas.replace")));
  // This open completes the replacement forwards, giving the new codes instead of the old ones.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
}

TEST_F(TableReplacementTest, ATableOpenElsewhereMakesTheReplacementFailWith11013) {
  BuildNew();
  {
    kelvo_test::ScenarioProcess holder("replacement_holder", {dir_.path()});
    ASSERT_EQ(holder.ReadLine(), "ready");
    EXPECT_EQ(ErrorOf([&] { Replace(); }), NUXTOR_OSEACCES);
    holder.SendLine("done");
    // The holder has to be gone before the files are read and the second round begins.
    EXPECT_EQ(holder.Wait(), 0);
  }
  EXPECT_EQ(AllFiles(dir_.path()), old_);

  // The second round holds the table open in this same process, which must be refused just as
  // another process is.
  BuildNew();
  TDataTable* table = OpenShared(*db_, "Ventas");
  EXPECT_EQ(ErrorOf([&] { Replace(); }), NUXTOR_OSEACCES);
  db_->CloseDataTable(table, false, false, false, false);
  EXPECT_EQ(AllFiles(dir_.path()), old_);
}

// A replacer killed at any step after its marker leaves a table that the
// next open, here in another process, finishes.
struct KillPoint {
  const char* step;
  int occurrence;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in
// messages.
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.step << " " << point.occurrence; }

class KilledReplacementTest : public TableReplacementTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledReplacementTest, TheNextOpenFinishesTheReplacement) {
  BuildNew();
  kelvo_test::ScenarioProcess child(
      "replacement_killed", {dir_.path(), work_.path(), GetParam().step, std::to_string(GetParam().occurrence)});
  // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
}

// The points run from no file renamed yet, through two old files aside and one new file in place,
// to all three in place with the marker still there, and then the marker removed. The test names
// leave out the space PrintTo writes, because GoogleTest does not allow one.
INSTANTIATE_TEST_SUITE_P(AfterTheMarker, KilledReplacementTest,
                         ::testing::Values(KillPoint{"marker", 1}, KillPoint{"aside", 2}, KillPoint{"in", 1},
                                           KillPoint{"in", 3}, KillPoint{"removed", 1}),
                         [](const auto& info) { return std::string(info.param.step) + std::to_string(info.param.occurrence); });

// Killed before its marker, the table stays the old one, and the
// leftovers go with the next replacement.
TEST_F(TableReplacementTest, KilledBeforeTheMarkerTheTableStaysOld) {
  BuildNew();
  kelvo_test::ScenarioProcess child("replacement_killed", {dir_.path(), work_.path(), "beside", "1"});
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2, 3}));
  // Without a marker, the open above neither applies the staged files nor deletes them.
  EXPECT_TRUE(OSFileExists(dir_.File("Ventas.dat.new")));

  // A marker cut short was never complete: no rename had begun.
  WriteWhole(dir_.File("Ventas.replace"), "cut short");
  EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2, 3}));
  // Opening with the broken marker removes both it and the staged files.
  EXPECT_EQ(AllFiles(dir_.path()), old_);

  // The killed child had already moved the first set out of the work directory.
  BuildNew();
  Replace();
  EXPECT_EQ(AllFiles(dir_.path()), WhollyNew());
}

TEST_F(TableReplacementTest, WhileTheMarkerIsHeldTheTableCannotBeOpened) {
  BuildNew();
  kelvo_test::ScenarioProcess child("replacement_paused", {dir_.path(), work_.path()});
  ASSERT_EQ(child.ReadLine(), "marker");
  // Reading "marker" first ensures that this open meets the held marker and does not run ahead of
  // it.
  EXPECT_EQ(ErrorOf([&] { OpenShared(*db_, "Ventas"); }), NUXTOR_OSEACCES);
  child.SendLine("go");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Codes(), (std::vector<int32_t>{10, 20, 30, 40}));
}

TEST(TableReplacementInMemoryTest, PlainRenamesAndNoMarker) {
  auto session = sessions_test::QuickSession();
  TDataDirectory* db = session->OpenDataDirectory("Memory", "ReplacementTest/", false, false, false);
  TDataDirectory* work = session->OpenDataDirectory("Memory", "ReplacementWork/", false, false, false);
  BuildTable(*db, {1, 2, 3});
  const auto codes = [&] {
    TDataTable* table = OpenShared(*db, "Ventas");
    std::vector<int32_t> result;
    for (int32_t n = 1; n <= table->GetPhysicalRecordsUsed(); ++n) result.push_back(ReadCode(*table, n));
    db->CloseDataTable(table, false, false, false, false);
    return result;
  };
  const TReplacementFiles files = {work->GetDirectory() + "Ventas.dat", work->GetDirectory() + "Ventas.idx",
                                   work->GetDirectory() + "Ventas.blb"};

  BuildTable(*work, {10, 20});
  TDataTable* held = OpenShared(*db, "Ventas");
  // Refused while the table is open, as on disk, and the old records must still be there
  // afterwards.
  EXPECT_EQ(ErrorOf([&] { ReplaceTableFiles(Target(*db), files, true); }), NUXTOR_OSEACCES);
  db->CloseDataTable(held, false, false, false, false);
  EXPECT_EQ(codes(), (std::vector<int32_t>{1, 2, 3}));

  BuildTable(*work, {10, 20});
  ReplaceTableFiles(Target(*db), files, true);
  EXPECT_EQ(codes(), (std::vector<int32_t>{10, 20}));
  for (const std::string& name : {db->GetDirectory() + "Ventas.replace", db->GetDirectory() + "Ventas.dat.old",
                                  files.Data}) {
    // In-memory files exist only in the registry, so it is asked instead of the disk. The marker
    // and aside names must be absent, and the new data file must have left its old name.
    EXPECT_FALSE(FileRegistry()->FileExists(name, true, false)) << name;
  }
  // No temporary directory clears these files away, so the table is deleted explicitly.
  db->DeleteDataTable("Ventas");
  session->CloseDataDirectory(work, false);
  session->CloseDataDirectory(db, false);
}

}  // namespace
