// Verify and repair of a table: findings of damaged copies, files
// untouched by a verify, repairs that leave a valid table and keep the old
// files, and a repair killed at any point leaving the old table or the new.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob_header.h"
#include "engine/storage/data_header.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/table_replacement.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/scenario.h"

namespace maintenance_test {
namespace {

using storage_test::PutU32;
using storage_test::U32At;

constexpr int32_t kRows = 30;

TEST_F(MaintenanceTest, SoundTableVerifiesWithOnlyItsStartAndEndLinesAndWritesNothing) {
  MakeClientes(kRows);
  const std::string before = Files();
  RunLog log;
  EXPECT_TRUE(Verify(log));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_TRUE(log.lines[0].starts_with("Verification of table Clientes started at ")) << log.lines[0];
  EXPECT_TRUE(log.lines[1].starts_with("Verification of table Clientes completed at ")) << log.lines[1];
  // Two entries for the headers and at least one for each of the two later passes.
  ASSERT_GE(log.progress.size(), 4u);
  EXPECT_EQ(log.progress[0], std::make_pair(std::string("Verifying headers"), uint16_t{0}));
  EXPECT_EQ(log.progress[1], std::make_pair(std::string("Verifying headers"), uint16_t{100}));
  // Each later text ends at 100, the record pass before the index pass.
  std::vector<std::string> texts;
  // A change of text marks the start of a new pass, and the entry just before it must then stand
  // at 100. The last pass has no successor to trigger that check, so it gets its own after the
  // loop.
  for (size_t i = 2; i < log.progress.size(); ++i) {
    if (texts.empty() || texts.back() != log.progress[i].first) {
      if (!texts.empty()) {
        EXPECT_EQ(log.progress[i - 1].second, 100) << texts.back();
      }
      texts.push_back(log.progress[i].first);
    }
  }
  EXPECT_EQ(log.progress.back().second, 100);
  EXPECT_EQ(texts, (std::vector<std::string>{"Verifying record, index, and BLOB data", "Verifying index data"}));
  EXPECT_TRUE(Files() == before) << "files differ";

  // A repair that finds nothing changes nothing and keeps no copy.
  RunLog repair;
  // With false the run is a repair. It returns true here because it found nothing, and without a
  // finding it must not replace any file, so no backup appears either.
  EXPECT_TRUE(Run(false, repair));
  EXPECT_TRUE(repair.lines[0].starts_with("Repair of table Clientes started at "));
  EXPECT_EQ(repair.Findings(), std::vector<std::string>{});
  EXPECT_TRUE(Files() == before) << "files differ";
  EXPECT_FALSE(std::filesystem::exists(Path(".dbk")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// One way of damaging the table on disk, and what a verify then reports.
struct Damage {
  const char* name;
  std::function<void(MaintenanceTest&)> apply;
  std::vector<std::string> verify_lines;
  std::vector<std::string> repair_lines;
};

using DamagedTable = MaintenanceTest;

// Two live records then claim ID 2. The first one met keeps it, so the verify names physical
// record 5.
void DuplicateID(DamagedTable& t) {
  // Record 5 takes the ID of record 2.
  t.EditData([&](std::string& bytes) { PutU32(bytes, t.RecordAt(5) + kRecordIDOffset, 2); });
}

void FlippedNameByte(DamagedTable& t) {
  // Changes the lowest bit of one byte inside the name. The hash stored in the record stays as it
  // was and no longer fits the data.
  t.EditData([&](std::string& bytes) { bytes[t.RecordAt(7) + static_cast<size_t>(t.offsets_[2]) + 2] ^= 0x01; });
}

void BlobPointerBeyondFile(DamagedTable& t) {
  // The four bytes after the first byte of the memo field hold the number of its first block;
  // 99999 lies far beyond the end of this small BLOB file.
  t.EditData([&](std::string& bytes) { PutU32(bytes, t.RecordAt(3) + static_cast<size_t>(t.offsets_[3]) + 1, 99999); });
}

void WrongRecordCount(DamagedTable& t) {
  // Unpacking, changing one member and packing again leaves the other header values as they were,
  // so the wrong count is the one thing to report.
  t.EditData([&](std::string& bytes) {
    TDataHeader header = UnpackDataHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    header.RecordCount = 12;
    PackDataHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
  });
}

// The table has a memo field, so a count of 0 contradicts its own field definitions.
void NoBlobFieldCount(DamagedTable& t) {
  t.EditData([&](std::string& bytes) {
    TDataHeader header = UnpackDataHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    header.BlobFieldCount = 0;
    PackDataHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
  });
}

void BlobLoop(DamagedTable& t) {
  // Record 6's value spans two blocks: the second is made to point back
  // to the first.
  const std::string data = ReadWhole(t.Path(".dat"));
  const uint32_t first = U32At(data, t.RecordAt(6) + static_cast<size_t>(t.offsets_[3]) + 1);
  std::string blob = ReadWhole(t.Path(".blb"));
  // Block numbers start at 1 and the file header takes the first 512 bytes: block 1 lies at 512,
  // block 3 at 512 + 2 * 512 = 1536.
  const size_t first_at = 512 + (first - 1) * 512u;
  const TBlockHeader head = UnpackBlockHeader(reinterpret_cast<const uint8_t*>(blob.data() + first_at));
  // The value needs a second block to close the loop with, and the later assertion makes sure that
  // this one is the last. A failed assertion returns from this helper only; the calling test is
  // marked failed but runs on.
  ASSERT_NE(head.NextNumber, 0);
  const size_t second_at = 512 + static_cast<size_t>(head.NextNumber - 1) * 512u;
  TBlockHeader second = UnpackBlockHeader(reinterpret_cast<const uint8_t*>(blob.data() + second_at));
  ASSERT_EQ(second.NextNumber, 0);
  // Following the chain now goes from the first block to the second and back to the first without
  // end, so a reader has to notice a block it has already visited.
  second.NextNumber = static_cast<int32_t>(first);
  PackBlockHeader(second, reinterpret_cast<uint8_t*>(blob.data() + second_at));
  WriteWhole(t.Path(".blb"), blob);
}

const std::string kIndexLine = "Indexes do not match record data and are invalid";

std::vector<Damage> Damages() {
  // Only the first two entries make the verify report the indexes as well; for wrong BLOB pointers
  // and header counts they still match. The lines are compared as whole strings, so spacing
  // counts: the repair line for the BLOB offset has no space before its bracket, while the verify
  // line has one.
  return {
      {"duplicate ID",
       [](MaintenanceTest& t) { DuplicateID(static_cast<DamagedTable&>(t)); },
       {"Record ID 2 for physical record # 5 is invalid", kIndexLine},
       {"Record ID 2 for physical record # 5 is invalid, error fixed"}},
      {"flipped byte",
       [](MaintenanceTest& t) { FlippedNameByte(static_cast<DamagedTable&>(t)); },
       {"Checksum for physical record # 7 (logical record ID of 7) is invalid and the data is most likely corrupted",
        kIndexLine},
       {"Checksum for physical record # 7 (logical record ID of 7) is invalid and the data is most likely corrupted, "
        "error fixed"}},
      {"BLOB pointer beyond the file",
       [](MaintenanceTest& t) { BlobPointerBeyondFile(static_cast<DamagedTable&>(t)); },
       {"Invalid BLOB offset into BLOB file for physical record # 3 (logical record ID of 3)"},
       {"Invalid BLOB offset into BLOB file for physical record # 3(logical record ID of 3), error fixed"}},
      {"record count",
       [](MaintenanceTest& t) { WrongRecordCount(static_cast<DamagedTable&>(t)); },
       {"Invalid total record count of 12"},
       {"Invalid total record count of 12, error fixed"}},
      {"BLOB field count",
       [](MaintenanceTest& t) { NoBlobFieldCount(static_cast<DamagedTable&>(t)); },
       {"Invalid BLOB field count in table header"},
       {"Invalid BLOB field count in table header, error fixed"}},
      {"BLOB loop",
       [](MaintenanceTest& t) { BlobLoop(static_cast<DamagedTable&>(t)); },
       {"Recursive intra-block pointer in BLOB file for physical record # 6 (logical record ID of 6)"},
       {"Recursive intra-block pointer in BLOB file for physical record # 6 (logical record ID of 6), error fixed"}},
  };
}

TEST_F(MaintenanceTest, EachDamageIsReportedUntouchedByVerifyAndRepairedWithTheOldFilesKept) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    // A fresh table per damage, in a fresh directory of its own.
    DamagedTable t;
    t.MakeClientes(kRows);
    // Two baselines are kept: the rows from before the damage, to judge what the repair saved, and
    // the files from after it, to show that verify left them alone and that the backups are what
    // the repair started from.
    const std::vector<Row> sound = t.TableRows();
    damage.apply(t);
    const std::string damaged = t.Files();

    RunLog verify;
    EXPECT_FALSE(t.Verify(verify));
    EXPECT_EQ(verify.Findings(), damage.verify_lines);
    EXPECT_TRUE(t.Files() == damaged) << "files differ";

    RunLog repair;
    // A repair that found something returns false even though it fixed it. Whether the table is
    // sound afterwards is settled by the second verify.
    EXPECT_FALSE(t.Run(false, repair));
    const std::vector<std::string> found = repair.Findings();
    for (const std::string& line : damage.repair_lines) {
      EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line;
    }
    // The old files stay under the backup names, byte for byte.
    EXPECT_TRUE(t.Backups() == damaged) << "files differ";
    EXPECT_EQ(t.Leftovers(), std::vector<std::string>{});

    RunLog after;
    EXPECT_TRUE(t.Verify(after)) << ::testing::PrintToString(after.lines);
    const std::vector<Row> rows = t.TableRows();
    ASSERT_EQ(rows.size(), sound.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      // What the damage destroyed stays destroyed; the rest is as it was.
      if (rows[i].code == 3 && std::string(damage.name) == "BLOB pointer beyond the file") {
        EXPECT_EQ(rows[i].notes, "");
        continue;
      }
      if (rows[i].code == 5 && std::string(damage.name) == "duplicate ID") {
        // The replacement ID is the next one after the largest given out: 30 records, so 31.
        EXPECT_EQ(rows[i].id, kRows + 1);
        continue;
      }
      // The repair cannot know the original name, so this row is not compared; it still has to be
      // there, as the row count above demands.
      if (rows[i].code == 7 && std::string(damage.name) == "flipped byte") continue;
      EXPECT_EQ(rows[i], sound[i]);
    }
  }
}

TEST_F(MaintenanceTest, AFileCutByWholeRecordsIsReportedByVerifyAndRepairedToTheRecordsLeft) {
  // The header still counts 30 records, the file holds 20: the verify must
  // report it (a read ahead past the file's end used to stop it with a
  // read error), and the repair keeps the 20.
  MakeClientes(kRows);
  const std::vector<Row> sound = TableRows();
  // RecordAt(21) is where record 21 begins, so the file ends exactly after record 20 with no
  // partial record.
  EditData([&](std::string& bytes) { bytes.resize(RecordAt(21)); });
  const std::string damaged = Files();

  RunLog verify;
  EXPECT_FALSE(Verify(verify));
  EXPECT_EQ(verify.Findings(), (std::vector<std::string>{"Physical record count not correct", kIndexLine,
                                                         "Invalid total record count of 30"}));
  EXPECT_TRUE(Files() == damaged) << "files differ";

  RunLog repair;
  EXPECT_FALSE(Run(false, repair));
  RunLog after;
  EXPECT_TRUE(Verify(after)) << ::testing::PrintToString(after.lines);
  const std::vector<Row> rows = TableRows();
  // The rows left must equal the first 20 of the sound table in all their values, memos included,
  // although their index still listed 30 records when the repair began.
  EXPECT_EQ(rows, std::vector<Row>(sound.begin(), sound.begin() + 20));
}

TEST_F(MaintenanceTest, AForcedRebuildReportsWhatAPlainRepairReportsAndChecksTheIndexesFirst) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    DamagedTable t;
    t.MakeClientes(kRows);
    damage.apply(t);
    // The same damage is applied to a second table in its own directory and repaired without
    // force. Its findings become the expected ones, so both runs start from equal tables and
    // neither sees the work of the other.
    RunLog plain_log;
    {
      DamagedTable plain;
      plain.MakeClientes(kRows);
      damage.apply(plain);
      EXPECT_FALSE(plain.Run(false, plain_log));
    }
    RunLog forced;
    EXPECT_FALSE(t.Run(false, forced, true));
    EXPECT_EQ(forced.Findings(), plain_log.Findings());
    bool index_pass = false;
    bool rebuilt = false;
    // The flags gather over the whole run: one shows that the index pass took place, the other
    // that the indexes were rewritten, under either of the two texts used for that.
    for (const auto& [text, percent] : forced.progress) {
      index_pass = index_pass || text == "Repairing index data";
      rebuilt = rebuilt || text == "Rebuilding indexes" || text == "Repairing indexes";
    }
    // A record whose keys do not match stops the index checks before the
    // structure pass.
    EXPECT_EQ(index_pass, std::string(damage.name) != "duplicate ID" && std::string(damage.name) != "flipped byte");
    EXPECT_TRUE(rebuilt);
    EXPECT_TRUE(t.Verify());
    EXPECT_EQ(t.TableRows().size(), static_cast<size_t>(kRows));
  }
}

TEST_F(MaintenanceTest, AReplacementIDAtTheLargestWrapsToTheFirstFreeOne) {
  MakeClientes(kRows);
  DuplicateID(*this);
  EditData([&](std::string& bytes) {
    TDataHeader header = UnpackDataHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
    // 2147483647 is the largest 32-bit signed value, so one more would overflow. The search for a
    // replacement ID has to start again from the low end and skip those in use.
    header.LastRecordID = 2147483647;
    PackDataHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
  });
  // IDs 1 to 4 are taken by the records before: the running ID goes on
  // from the wrap to 5, the first free one.
  RunLog verify;
  EXPECT_FALSE(Verify(verify));
  EXPECT_EQ(verify.Findings(), (std::vector<std::string>{"Record ID 2 for physical record # 5 is invalid", kIndexLine,
                                                         "Invalid next available record ID of 5"}));
  RunLog repair;
  EXPECT_FALSE(Run(false, repair));
  const std::vector<std::string> found = repair.Findings();
  for (const std::string line : {"Record ID 2 for physical record # 5 is invalid, error fixed",
                                 "Invalid next available record ID of 5, error fixed"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line;
  }
  EXPECT_TRUE(Verify());
  const std::vector<Row> rows = TableRows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  // Record 5 gets 5 back, the very ID it lost to the duplicate, since no other record holds it.
  // The table therefore ends with the IDs 1 to 30 in order.
  for (int32_t i = 0; i < kRows; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)].id, i + 1);
}

TEST_F(MaintenanceTest, StaleIndexIsRebuiltAndAForcedRebuildOfASoundTableStaysValid) {
  MakeClientes(kRows);
  // Saved before record 31 is added and put back afterwards, so the data file is sound and just
  // the index is behind. That is why the verify has a single finding.
  const std::string old_index = ReadWhole(Path(".idx"));
  {
    TDataCursor& cursor = NewCursor("Clientes");
    cursor.OpenCursor();
    AddRow(cursor, kRows + 1, NameOf(kRows + 1), "");
    cursor.CloseCursor(false);
  }
  WriteWhole(Path(".idx"), old_index);
  RunLog verify;
  EXPECT_FALSE(Verify(verify));
  EXPECT_EQ(verify.Findings(), std::vector<std::string>{kIndexLine});

  RunLog repair;
  EXPECT_FALSE(Run(false, repair));
  EXPECT_EQ(repair.Findings(),
            (std::vector<std::string>{kIndexLine + ", starting to fix indexes", "Invalid indexes fixed"}));
  EXPECT_TRUE(Verify());
  EXPECT_EQ(TableRows().size(), static_cast<size_t>(kRows + 1));

  RunLog forced;
  // Rebuilding on request is not a finding: the run returns true and reports nothing, so the
  // progress text is what shows that the rebuild took place.
  EXPECT_TRUE(Run(false, forced, true));
  EXPECT_EQ(forced.Findings(), std::vector<std::string>{});
  bool rebuilding = false;
  for (const auto& [text, percent] : forced.progress) rebuilding = rebuilding || text == "Rebuilding indexes";
  EXPECT_TRUE(rebuilding);
  EXPECT_TRUE(Verify());
}

TEST_F(MaintenanceTest, UniqueCollisionInTheRebuildDeletesTheLaterRecordWhichTheBackupStillHolds) {
  MakeClientes(kRows);
  // Record 9 takes the code of record 4 (the primary index is unique).
  EditData([&](std::string& bytes) { PutU32(bytes, RecordAt(9) + static_cast<size_t>(offsets_[1]) + 1, 4); });
  // The raw bytes are taken before the repair, because the repaired file no longer holds this
  // record.
  const std::string damaged_record = ReadWhole(Path(".dat")).substr(RecordAt(9), static_cast<size_t>(record_length_));
  RunLog repair;
  EXPECT_FALSE(Run(false, repair));
  const std::vector<std::string> found = repair.Findings();
  EXPECT_NE(std::find(found.begin(), found.end(),
                      "Error rebuilding index keys for physical record # 9 (logical record ID of 9), error fixed but "
                      "physical record deleted"),
            found.end())
      << ::testing::PrintToString(found);
  EXPECT_TRUE(Verify());
  const std::vector<Row> rows = TableRows();
  EXPECT_EQ(rows.size(), static_cast<size_t>(kRows - 1));
  for (const Row& row : rows) EXPECT_NE(row.id, 9);
  // The backup is the old data file with its old layout, so record 9 is found there at the same
  // offset as before the repair.
  const std::string kept = ReadWhole(Path(".dbk")).substr(RecordAt(9), static_cast<size_t>(record_length_));
  EXPECT_TRUE(kept == damaged_record) << "the deleted record is not in the backup";
}

TEST_F(MaintenanceTest, RepairOfATableHeldOpenElsewhereIsRefusedAndChangesNothing) {
  MakeClientes(5);
  // Gives the repair something to fix, so unchanged files at the end show that it was refused and
  // not that there was nothing to do.
  EditData([&](std::string& bytes) { PutU32(bytes, RecordAt(2) + kRecordIDOffset, 1); });
  const std::string before = Files();
  TDataSession other(DataEngine());
  TDataDirectory* database = other.OpenDataDirectory("Otra", dir_.path(), false, false, false);
  // Held by pointer so that the cursor can be ended before its database and session, and before
  // the files are read for the comparison.
  auto holder = std::make_unique<TDataCursor>(database);
  holder->SetTableName("Clientes");
  holder->OpenCursor();
  RunLog log;
  EXPECT_EQ(ErrorOf([&] { Run(false, log); }), NUXTOR_OSEACCES);
  holder.reset();
  EXPECT_TRUE(Files() == before) << "files differ";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// ---- A repair killed on the way ------------------------------------------------------

// Where the scenario process ends itself: "records" in the record pass,
// or at the replacement step named.
KELVO_SCENARIO(repair_and_die) {
  DyingScenario scenario(args, "Clientes");
  // The percentage starts anew with each pass, so the text has to match as well; otherwise the
  // process could end in the middle of another pass.
  scenario.cursor.SetSteppedProgressCallback(nullptr, [](void*, const std::string& text, uint16_t percent) {
    if (DieWhere() == "records" && text == "Repairing record, index, and BLOB data" && percent >= 50) _exit(9);
  });
  scenario.cursor.RepairTable(false, false, false, false, false, false);
  return 0;
}

TEST_F(MaintenanceTest, ARepairKilledAnywhereLeavesTheDamagedTableOrTheRepairedOne) {
  for (const std::string where : {"records", "marker", "aside", "in place"}) {
    SCOPED_TRACE(where);
    DamagedTable t;
    t.MakeClientes(kRows);
    DuplicateID(t);
    RunLog damaged_log;
    // The findings of the damaged table are kept as the measure of an untouched one: if the killed
    // repair left it invalid, it must report exactly the same again.
    ASSERT_FALSE(t.Verify(damaged_log));
    EXPECT_EQ(kelvo_test::RunScenario("repair_and_die", {t.dir_.path(), where}), 9);

    RunLog after;
    const bool valid = t.Verify(after);
    if (!valid) {
      EXPECT_EQ(after.Findings(), damaged_log.Findings());
    }
    // Only the record pass comes before the new files are complete.
    // Until the marker is durable the old table stands; from then on the
    // next open completes the replacement.
    EXPECT_EQ(valid, where != "records");
    // Looked for after the verify above has opened the table, since that open has to finish the
    // replacement and clear the marker.
    EXPECT_FALSE(std::filesystem::exists(t.Path(".replace")));
    // A duplicate ID costs no record, so both the damaged table and the repaired one must show all
    // 30 rows.
    EXPECT_EQ(t.TableRows().size(), static_cast<size_t>(kRows));
  }
}

}  // namespace
}  // namespace maintenance_test
