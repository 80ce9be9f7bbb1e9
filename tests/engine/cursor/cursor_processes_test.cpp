// The cursor between real processes: a table filled by one and checked by
// another, writers appending at the same time, an optimistic edit that
// another process overtook, a large BLOB, a position whose record another
// process deleted, writers killed in the middle of their flush, a writer of
// a table held alone killed while its cache overflows with changes, and
// BLOB blocks read ahead by a pass that another process then rewrites.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/index_tree.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/os_layer_faults.h"
#include "engine/storage/table_journal.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

constexpr int32_t kFilled = 10000;

// items(Code string 20 primary, Qty integer with a secondary index, Notes
// memo compressed).
TTableCreateParams Items() {
  TFieldDefinition notes = Field(3, "Notes", kFieldTypeBlob, kMemoSubType);
  notes.Compression = 6;
  TTableCreateParams params =
      Table({Field(1, "Code", kFieldTypeString, 0, 20), Field(2, "Qty", kFieldTypeInteger), notes});
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  params.NumberOfIndexes = 1;
  TIndexDefinition& qty = params.IndexDefinitions[1];
  qty.IndexName = "ByQty";
  qty.KeyFieldCount = 1;
  qty.KeyFields[0] = 2;
  return params;
}

// The generated values of record i.
uint64_t Mix(uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}
std::string ProcessCodeOf(int32_t i) { return std::to_string(Mix(static_cast<uint64_t>(i)) % 100000) + "-" + std::to_string(i); }
int32_t QtyOf(int32_t i) { return static_cast<int32_t>(Mix(static_cast<uint64_t>(i) + 7) % 500); }
std::string ProcessNotesOf(int32_t i) { return "nota " + std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'x'); }

// A session and cursor on table "items" of database `directory`.
struct ItemsCursor {
  explicit ItemsCursor(const std::string& directory, TLockProtocol protocol = lpPessimistic, bool exclusive = false) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    session->SetLockRetries(200);
    session->SetLockWait(5);
    session->SetLockProtocol(protocol);
    db = session->OpenDataDirectory("Empresa", directory, false, false, false);
    cursor = std::make_unique<TDataCursor>(db);
    cursor->SetTableName("items");
    cursor->SetExclusive(exclusive);
    cursor->OpenCursor();
  }
  ~ItemsCursor() {
    cursor.reset();
    session.reset();
  }
  std::unique_ptr<TDataSession> session;
  TDataDirectory* db = nullptr;
  std::unique_ptr<TDataCursor> cursor;
};

void PutText(TDataCursor& cursor, int32_t field, uint8_t* record, const std::string& text) {
  cursor.PutField(field, record, reinterpret_cast<const uint8_t*>(text.c_str()));
}

std::string TextOf(TDataCursor& cursor, int32_t field, const uint8_t* record) {
  bool blank = true;
  std::vector<uint8_t> value(64, 0);
  cursor.GetField(field, record, blank, value.data());
  return blank ? "" : reinterpret_cast<const char*>(value.data());
}

int32_t QtyField(TDataCursor& cursor, const uint8_t* record) {
  bool blank = true;
  uint8_t value[4] = {};
  cursor.GetField(2, record, blank, value);
  return ReadI32(value, 0);
}

std::string BlobOf(TDataCursor& cursor, uint8_t* record) {
  int32_t size = 0;
  cursor.OpenBlob(3, record, TDataCursor::kBlobRead, false, false, size);
  std::string value(static_cast<size_t>(size), '\0');
  int32_t count = 0;
  cursor.GetBlob(3, record, 0, reinterpret_cast<uint8_t*>(value.data()), size, count);
  cursor.FreeBlob(3, record);
  return value;
}

void AppendItem(TDataCursor& cursor, const std::string& code, int32_t qty, const std::string& notes) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  PutText(cursor, 1, record.data(), code);
  uint8_t value[4];
  WriteI32(value, 0, qty);
  cursor.PutField(2, record.data(), value);
  if (!notes.empty()) {
    int32_t size = 0;
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                   static_cast<int32_t>(notes.size()));
  }
  cursor.AppendRecord(record.data());
  if (!notes.empty()) cursor.FreeBlob(3, record.data());
}

// Positions `cursor` on the record with `code` under the primary index.
bool FindCode(TDataCursor& cursor, const std::string& code) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.ClearRecord(record.data());
  PutText(cursor, 1, record.data(), code);
  std::vector<uint8_t> key(static_cast<size_t>(cursor.GetKeySize()));
  cursor.GetKeyValues(record.data(), key.data());
  if (!cursor.FindIndexKey(key.data(), false, false)) return false;
  cursor.RefreshCurrentRecord(0);
  return true;
}

bool IndexesVerify(TDataCursor& cursor) {
  TDataTable& table = *cursor.GetDataTable();
  for (int32_t position = 0; position <= table.GetIndexCount(); ++position) {
    TKeyInformation keys;
    keys.Assign(position, table.IndexFile().GetIndexDefinition(position), table.DataFile());
    TIndexTree tree(&table.IndexFile(), position, &keys);
    if (!tree.VerifyIndex(table.GetRecordCount(), table.GetPhysicalRecordsUsed())) return false;
  }
  return true;
}

// args: directory, first i, count.
KELVO_SCENARIO(items_fill) {
  ItemsCursor items(args.at(0));
  const int32_t first = std::stoi(args.at(1));
  const int32_t count = std::stoi(args.at(2));
  for (int32_t i = first; i < first + count; ++i) AppendItem(*items.cursor, ProcessCodeOf(i), QtyOf(i), ProcessNotesOf(i));
  return 0;
}

// args: directory, prefix, count. Appends codes <prefix>-<n>.
KELVO_SCENARIO(items_append) {
  ItemsCursor items(args.at(0));
  const int32_t count = std::stoi(args.at(2));
  kelvo_test::ScenarioSay("ready");
  if (kelvo_test::ScenarioWait() != "go") return 3;
  for (int32_t n = 0; n < count; ++n) AppendItem(*items.cursor, args.at(1) + "-" + std::to_string(n), n, "");
  return 0;
}

// args: directory, prefix, rounds, "write" or "read". Each round is one
// short-lived user, as one nxtool run is: a session of its own opens the
// table, appends <prefix>-<n> (or reads the first record and the count) and
// closes it again. Says each failure's engine error; exits with their count.
KELVO_SCENARIO(items_open_close_rounds) {
  const int32_t rounds = std::stoi(args.at(2));
  const bool write = args.at(3) == "write";
  int failures = 0;
  for (int32_t n = 0; n < rounds; ++n) {
    try {
      ItemsCursor items(args.at(0));
      if (write) {
        AppendItem(*items.cursor, args.at(1) + "-" + std::to_string(n), n, "");
      } else if (items.cursor->GetRecordCount() > 0) {
        std::vector<uint8_t> record(static_cast<size_t>(items.cursor->GetRecordSize()));
        items.cursor->SetToBegin();
        if (items.cursor->GetNextRecord(record.data()) != 0) throw std::runtime_error("first record unread");
      }
    } catch (const std::exception& error) {
      kelvo_test::ScenarioSay(error.what());
      ++failures;
    }
  }
  return failures;
}

// args: directory, code, new qty. Changes the record's Qty; exits 1 when
// the record is locked by someone else.
KELVO_SCENARIO(items_touch) {
  ItemsCursor items(args.at(0));
  TDataCursor& cursor = *items.cursor;
  if (!FindCode(cursor, args.at(1))) return 2;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  try {
    // The edit starts from the record as read.
    if (cursor.GetCurrentRecord(record.data()) != 0 || cursor.GetCurrentRecord(record.data(), true) != 0) return 2;
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode == NUXTOR_RECLOCKFAILED ? 1 : 4;
  }
  uint8_t value[4];
  WriteI32(value, 0, std::stoi(args.at(2)));
  cursor.PutField(2, record.data(), value);
  cursor.ModifyRecord(record.data());
  return 0;
}

// args: directory, code. Deletes the record.
KELVO_SCENARIO(items_delete) {
  ItemsCursor items(args.at(0));
  TDataCursor& cursor = *items.cursor;
  if (!FindCode(cursor, args.at(1))) return 2;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  if (cursor.GetCurrentRecord(record.data()) != 0) return 2;
  cursor.DeleteRecord(record.data());
  return 0;
}

// args: directory, code, size. Appends a record whose Notes hold `size`
// drawn bytes (seeded by the size).
std::string Drawn(size_t size) {
  std::mt19937 draw(static_cast<uint32_t>(size));
  std::string value(size, '\0');
  for (char& c : value) c = static_cast<char>('a' + draw() % 26);
  return value;
}

KELVO_SCENARIO(items_blob) {
  ItemsCursor items(args.at(0));
  AppendItem(*items.cursor, args.at(1), 1, Drawn(std::stoul(args.at(2))));
  return 0;
}

// args: directory, code, size. Gives the record's Notes `size` drawn bytes.
KELVO_SCENARIO(items_rewrite_blob) {
  ItemsCursor items(args.at(0));
  TDataCursor& cursor = *items.cursor;
  if (!FindCode(cursor, args.at(1))) return 2;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  if (cursor.GetCurrentRecord(record.data()) != 0 || cursor.GetCurrentRecord(record.data(), true) != 0) return 2;
  const std::string notes = Drawn(std::stoul(args.at(2)));
  int32_t size = 0;
  cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
  cursor.TruncateBlob(3, record.data(), 0);
  cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()), static_cast<int32_t>(notes.size()));
  cursor.ModifyRecord(record.data());
  cursor.FreeBlob(3, record.data());
  return 0;
}

// args: directory, prefix. Says its process id, then appends <prefix>-<n>
// for ever, saying each code once its append returned.
KELVO_SCENARIO(items_until_killed) {
  ItemsCursor items(args.at(0));
  kelvo_test::ScenarioSay(std::to_string(getpid()));
  for (int32_t n = 0;; ++n) {
    const std::string code = args.at(1) + "-" + std::to_string(n);
    AppendItem(*items.cursor, code, n, n % 3 == 0 ? ProcessNotesOf(n) : "");
    kelvo_test::ScenarioSay(code);
  }
}

// args: directory, flush step, suffix. Appends "antes<suffix>", then dies
// (SIGKILL) when the flush of the next append, "victima<suffix>" with a
// BLOB, reaches the step.
TFlushStep killing_step = TFlushStep::JournalWritten;
KELVO_SCENARIO(items_killed_in_flush) {
  ItemsCursor items(args.at(0));
  AppendItem(*items.cursor, "antes" + args.at(2), 1, "nota previa");
  killing_step = static_cast<TFlushStep>(std::stoi(args.at(1)));
  SetFlushStepHook([](TFlushStep step) {
    if (step == killing_step) ::kill(getpid(), SIGKILL);
  });
  AppendItem(*items.cursor, "victima" + args.at(2), 2, ProcessNotesOf(250));
  return 0;
}

// The records of an append run: codes run-<n>, a note on every fifth.
constexpr int32_t kRunRecords = 3000;
void AppendRunItem(TDataCursor& cursor, int32_t n) {
  AppendItem(cursor, "run-" + std::to_string(n), n, n % 5 == 0 ? ProcessNotesOf(n) : "");
}

// args: directory, flush step (-1: none). Holds the table alone and appends
// kRunRecords in one transaction, far more than the default caches hold,
// saying "<n>" after every 100th; then commits, dying (SIGKILL) when the
// commit's flush reaches the step, and says "committed".
KELVO_SCENARIO(items_append_run) {
  ItemsCursor items(args.at(0), lpPessimistic, true);
  kelvo_test::ScenarioSay(std::to_string(getpid()));
  items.db->StartTransaction(false, {});
  for (int32_t n = 0; n < kRunRecords; ++n) {
    AppendRunItem(*items.cursor, n);
    if (n % 100 == 99) kelvo_test::ScenarioSay(std::to_string(n));
  }
  killing_step = static_cast<TFlushStep>(std::stoi(args.at(1)));
  SetFlushStepHook([](TFlushStep step) {
    if (step == killing_step) ::kill(getpid(), SIGKILL);
  });
  items.db->CommitTransaction(false, true, false);
  kelvo_test::ScenarioSay("committed");
  return 0;
}

class CursorProcessesTest : public CursorTest {
 protected:
  void SetUp() override { CreateOpen("items", Items()).CloseCursor(); }
};

TEST_F(CursorProcessesTest, FilledInOneProcessCheckedInAnother) {
  ASSERT_EQ(kelvo_test::RunScenario("items_fill", {dir_.path(), "1", std::to_string(kFilled)}), 0);
  ItemsCursor items(dir_.path());
  TDataCursor& cursor = *items.cursor;
  ASSERT_EQ(cursor.GetRecordCount(), kFilled);
  EXPECT_TRUE(IndexesVerify(cursor));

  // Finds by key give the generator's values.
  std::mt19937 draw(5);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int n = 0; n < 200; ++n) {
    const int32_t i = static_cast<int32_t>(draw() % kFilled) + 1;
    ASSERT_TRUE(FindCode(cursor, ProcessCodeOf(i))) << i;
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(QtyField(cursor, record.data()), QtyOf(i));
    EXPECT_EQ(BlobOf(cursor, record.data()), ProcessNotesOf(i));
  }
  EXPECT_FALSE(FindCode(cursor, "no-such-code"));

  // Index-order scans are in order and complete; the physical scan counts
  // the same.
  std::set<std::string> codes;
  std::string previous;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    const std::string code = TextOf(cursor, 1, record.data());
    EXPECT_LT(previous, code);
    previous = code;
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), static_cast<size_t>(kFilled));
  cursor.SelectIndex("ByQty");
  int32_t last_qty = -1;
  int32_t walked = 0;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    EXPECT_LE(last_qty, QtyField(cursor, record.data()));
    last_qty = QtyField(cursor, record.data());
    ++walked;
  }
  EXPECT_EQ(walked, kFilled);
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  cursor.SetToBegin();
  walked = 0;
  while (cursor.GetNextRecord(nullptr) == 0) ++walked;
  EXPECT_EQ(walked, kFilled);
}

TEST_F(CursorProcessesTest, FourWritersAppendingAtOnceLoseAndRepeatNothing) {
  constexpr int32_t kEach = 500;
  std::vector<std::unique_ptr<kelvo_test::ScenarioProcess>> writers;
  for (int w = 0; w < 4; ++w) {
    writers.push_back(std::make_unique<kelvo_test::ScenarioProcess>(
        "items_append", std::vector<std::string>{dir_.path(), "w" + std::to_string(w), std::to_string(kEach)}));
  }
  for (auto& writer : writers) ASSERT_EQ(writer->ReadLine(), "ready");
  for (auto& writer : writers) writer->SendLine("go");
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);

  ItemsCursor items(dir_.path());
  TDataCursor& cursor = *items.cursor;
  EXPECT_EQ(cursor.GetRecordCount(), 4 * kEach);
  EXPECT_TRUE(IndexesVerify(cursor));
  std::multiset<std::string> codes;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InternalSetIndexPos(kPhysicalOrderPos);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) codes.insert(TextOf(cursor, 1, record.data()));
  ASSERT_EQ(codes.size(), static_cast<size_t>(4 * kEach));
  for (int w = 0; w < 4; ++w) {
    for (int32_t n = 0; n < kEach; ++n) EXPECT_EQ(codes.count("w" + std::to_string(w) + "-" + std::to_string(n)), 1u);
  }
}

TEST_F(CursorProcessesTest, ShortLivedWritersAndReadersOfManyProcessesNeverFailOnTheJournal) {
  // Every user's last close may remove the journal while another process
  // makes, opens or reads it: all of them wait on the table's locks only.
  constexpr int32_t kRounds = 60;
  std::vector<std::unique_ptr<kelvo_test::ScenarioProcess>> users;
  for (int w = 0; w < 4; ++w) {
    users.push_back(std::make_unique<kelvo_test::ScenarioProcess>(
        "items_open_close_rounds",
        std::vector<std::string>{dir_.path(), "w" + std::to_string(w), std::to_string(kRounds), "write"}));
  }
  for (int r = 0; r < 2; ++r) {
    users.push_back(std::make_unique<kelvo_test::ScenarioProcess>(
        "items_open_close_rounds", std::vector<std::string>{dir_.path(), "", std::to_string(kRounds), "read"}));
  }
  for (auto& user : users) {
    std::string said;
    for (std::string line = user->ReadLine(); !line.empty(); line = user->ReadLine()) said += line + "\n";
    EXPECT_EQ(user->Wait(), 0) << said;
  }

  ItemsCursor items(dir_.path());
  TDataCursor& cursor = *items.cursor;
  EXPECT_EQ(cursor.GetRecordCount(), 4 * kRounds);
  EXPECT_TRUE(IndexesVerify(cursor));
  std::multiset<std::string> codes;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) codes.insert(TextOf(cursor, 1, record.data()));
  for (int w = 0; w < 4; ++w) {
    for (int32_t n = 0; n < kRounds; ++n) EXPECT_EQ(codes.count("w" + std::to_string(w) + "-" + std::to_string(n)), 1u);
  }
}

TEST_F(CursorProcessesTest, AnEditOvertakenByAnotherProcessIsRefused) {
  {
    ItemsCursor items(dir_.path());
    AppendItem(*items.cursor, "A", 1, "");
    AppendItem(*items.cursor, "B", 2, "");
  }
  // Optimistic: nothing is locked while editing; the post finds the change.
  ItemsCursor items(dir_.path(), lpOptimistic);
  TDataCursor& cursor = *items.cursor;
  ASSERT_TRUE(FindCode(cursor, "A"));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  ASSERT_EQ(kelvo_test::RunScenario("items_touch", {dir_.path(), "A", "50"}), 0);
  uint8_t value[4];
  WriteI32(value, 0, 99);
  cursor.PutField(2, record.data(), value);
  EXPECT_EQ(ErrorOf([&] { cursor.ModifyRecord(record.data()); }), NUXTOR_KEYORRECDELETED);
  cursor.CancelRecord();
  EXPECT_FALSE(cursor.RecordIsLocked());

  // Pessimistic: the edit holds the record, the other process is refused.
  ItemsCursor holder(dir_.path(), lpPessimistic);
  ASSERT_TRUE(FindCode(*holder.cursor, "B"));
  ASSERT_EQ(holder.cursor->GetCurrentRecord(record.data()), 0);
  ASSERT_EQ(holder.cursor->GetCurrentRecord(record.data(), true), 0);
  EXPECT_EQ(kelvo_test::RunScenario("items_touch", {dir_.path(), "B", "7"}), 1);
  WriteI32(value, 0, 8);
  holder.cursor->PutField(2, record.data(), value);
  holder.cursor->ModifyRecord(record.data());
  ASSERT_TRUE(FindCode(*holder.cursor, "B"));
  ASSERT_EQ(holder.cursor->GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(QtyField(*holder.cursor, record.data()), 8);
}

TEST_F(CursorProcessesTest, AnEditStartedInOneSectionGivesTheRowAsStoredAndHoldsIt) {
  {
    ItemsCursor items(dir_.path());
    AppendItem(*items.cursor, "A", 1, "");
  }
  ItemsCursor items(dir_.path(), lpPessimistic);
  TDataCursor& cursor = *items.cursor;
  ASSERT_TRUE(FindCode(cursor, "A"));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  // Changed by another process after this one showed it.
  ASSERT_EQ(kelvo_test::RunScenario("items_touch", {dir_.path(), "A", "50"}), 0);
  ASSERT_EQ(cursor.LockCurrentRecord(record.data()), 0);
  EXPECT_EQ(QtyField(cursor, record.data()), 50);
  EXPECT_TRUE(cursor.RecordIsLocked());
  EXPECT_EQ(kelvo_test::RunScenario("items_touch", {dir_.path(), "A", "7"}), 1);
  uint8_t value[4];
  WriteI32(value, 0, 51);
  cursor.PutField(2, record.data(), value);
  cursor.ModifyRecord(record.data());
  EXPECT_FALSE(cursor.RecordIsLocked());
  ASSERT_TRUE(FindCode(cursor, "A"));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(QtyField(cursor, record.data()), 51);
}

TEST_F(CursorProcessesTest, AMegabyteBlobWrittenByOneProcessReadsBackInAnother) {
  constexpr size_t kSize = 1 << 20;
  ASSERT_EQ(kelvo_test::RunScenario("items_blob", {dir_.path(), "grande", std::to_string(kSize)}), 0);
  ItemsCursor items(dir_.path());
  ASSERT_TRUE(FindCode(*items.cursor, "grande"));
  std::vector<uint8_t> record(static_cast<size_t>(items.cursor->GetRecordSize()));
  ASSERT_EQ(items.cursor->GetCurrentRecord(record.data()), 0);
  EXPECT_TRUE(BlobOf(*items.cursor, record.data()) == Drawn(kSize));
}

TEST_F(CursorProcessesTest, BlobBlocksReadAheadGiveWayToAnotherProcessRewrite) {
  // Values of two blocks each, in the file in the order of the walk: its
  // reads of them run ahead, past the values it has read so far.
  constexpr int32_t kRecords = 40;
  constexpr int32_t kRead = 20;
  constexpr int32_t kRewritten = 24;
  const auto code = [](int32_t n) { return "blk-" + std::to_string(10 + n); };
  const auto notes = [](int32_t n) { return Drawn(static_cast<size_t>(800 + n)); };
  std::vector<int32_t> first_blocks;
  {
    ItemsCursor items(dir_.path());
    for (int32_t n = 0; n < kRecords; ++n) AppendItem(*items.cursor, code(n), n, notes(n));
    TDataCursor& cursor = *items.cursor;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      first_blocks.push_back(ReadI32({record.data() + cursor.GetFieldDefinition(3).Offset + 1, 4}, 0));
    }
  }
  ASSERT_EQ(first_blocks.size(), static_cast<size_t>(kRecords));
  // Strict change detection: each step looks for the other process's change
  // (a lazy reader would see the table as of its last read from disk).
  for (const bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "strict" : "lazy");
    const size_t rewritten_size = strict ? 5000 : 6000;
    ItemsCursor items(dir_.path());
    items.session->SetStrictChangeDetection(strict);
    TDataCursor& cursor = *items.cursor;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    const std::string old_value = strict ? notes(kRewritten) : Drawn(5000);  // the strict round rewrote it
    for (int32_t n = 0; n < kRead; ++n) {
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      ASSERT_EQ(BlobOf(cursor, record.data()), notes(n)) << n;
    }
    ASSERT_TRUE(cursor.GetDataTable()->BlobFile().HasBuffer(first_blocks[kRewritten]));
    // Longer now: its chain takes blocks at the end of the file.
    ASSERT_EQ(kelvo_test::RunScenario("items_rewrite_blob",
                                      {dir_.path(), code(kRewritten), std::to_string(rewritten_size)}),
              0);
    for (int32_t n = kRead; n < kRecords; ++n) {
      ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
      const std::string value = BlobOf(cursor, record.data());
      if (n != kRewritten) {
        EXPECT_EQ(value, notes(n)) << n;
      } else if (strict) {
        EXPECT_TRUE(value == Drawn(rewritten_size));
      } else {
        // Never a mix of the two.
        EXPECT_TRUE(value == old_value || value == Drawn(rewritten_size)) << value.size();
      }
    }
    EXPECT_NE(cursor.GetNextRecord(record.data()), 0);
  }
  // A reader opened afterwards reads the last value whole.
  ItemsCursor items(dir_.path());
  ASSERT_TRUE(FindCode(*items.cursor, code(kRewritten)));
  std::vector<uint8_t> record(static_cast<size_t>(items.cursor->GetRecordSize()));
  ASSERT_EQ(items.cursor->GetCurrentRecord(record.data()), 0);
  EXPECT_TRUE(BlobOf(*items.cursor, record.data()) == Drawn(6000));
}

TEST_F(CursorProcessesTest, APositionWhoseRecordAnotherProcessDeletedMovesToTheNext) {
  {
    ItemsCursor items(dir_.path());
    for (const char* code : {"A", "B", "C", "D"}) AppendItem(*items.cursor, code, 1, "");
  }
  ItemsCursor items(dir_.path());
  TDataCursor& cursor = *items.cursor;
  ASSERT_TRUE(cursor.SetToRecordNumber(2));  // "B"
  ASSERT_EQ(kelvo_test::RunScenario("items_delete", {dir_.path(), "B"}), 0);
  cursor.Refresh();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(TextOf(cursor, 1, record.data()), "C");
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(TextOf(cursor, 1, record.data()), "A");
  EXPECT_EQ(cursor.GetRecordCount(), 3);

  // The last record gone: the cursor ends after the new last one.
  ASSERT_TRUE(cursor.SetToRecordNumber(3));  // "D"
  ASSERT_EQ(kelvo_test::RunScenario("items_delete", {dir_.path(), "D"}), 0);
  cursor.Refresh();
  EXPECT_EQ(cursor.GetNextRecord(record.data()), NUXTOR_EOF);
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(TextOf(cursor, 1, record.data()), "C");
}

TEST_F(CursorProcessesTest, WriterKilledAtAnyStepOfItsFlushLeavesTheTableAsBefore) {
  const auto kill_at = [&](TFlushStep step, const std::string& suffix) {
    return kelvo_test::RunScenario("items_killed_in_flush",
                                   {dir_.path(), std::to_string(static_cast<int>(step)), suffix});
  };
  int32_t count = 0;
  for (TFlushStep step : {TFlushStep::JournalWritten, TFlushStep::DataWritten, TFlushStep::IndexWritten,
                          TFlushStep::FilesWritten}) {
    const std::string suffix = std::to_string(static_cast<int>(step));
    SCOPED_TRACE(suffix);
    // A reader that has the table open and cached through the kill.
    ItemsCursor reader(dir_.path());
    ASSERT_EQ(reader.cursor->GetRecordCount(), count);
    EXPECT_EQ(kill_at(step, suffix), 128 + SIGKILL);
    ++count;
    // The open reader finds the half-done flush undone at its next look.
    reader.cursor->Refresh();
    EXPECT_FALSE(FindCode(*reader.cursor, "victima" + suffix));
    ASSERT_TRUE(FindCode(*reader.cursor, "antes" + suffix));
    std::vector<uint8_t> record(static_cast<size_t>(reader.cursor->GetRecordSize()));
    ASSERT_EQ(reader.cursor->GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(BlobOf(*reader.cursor, record.data()), "nota previa");
    EXPECT_EQ(reader.cursor->GetRecordCount(), count);
    EXPECT_TRUE(IndexesVerify(*reader.cursor));

    // A new open sees the same, and the table goes on working.
    ItemsCursor items(dir_.path());
    EXPECT_FALSE(FindCode(*items.cursor, "victima" + suffix));
    EXPECT_EQ(items.cursor->GetRecordCount(), count);
    AppendItem(*items.cursor, "victima" + suffix, 2, ProcessNotesOf(250));
    ++count;
    ASSERT_TRUE(FindCode(*items.cursor, "victima" + suffix));
    ASSERT_EQ(items.cursor->GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(BlobOf(*items.cursor, record.data()), ProcessNotesOf(250));
    EXPECT_TRUE(IndexesVerify(*items.cursor));
  }

  // A copy of a journal put back after its flush was undone and the table
  // written again is dropped, not applied.
  const std::string journal = dir_.path() + "/items" + kJournalExtension;
  ASSERT_EQ(kill_at(TFlushStep::IndexWritten, "x"), 128 + SIGKILL);
  const std::string kept = dir_.path() + "/kept";
  std::filesystem::copy_file(journal, kept);
  {
    ItemsCursor items(dir_.path());
    AppendItem(*items.cursor, "despues", 3, "");
  }
  std::filesystem::remove(journal);
  std::filesystem::copy_file(kept, journal);
  ItemsCursor items(dir_.path());
  EXPECT_TRUE(FindCode(*items.cursor, "despues"));
  EXPECT_TRUE(FindCode(*items.cursor, "antesx"));
  EXPECT_FALSE(FindCode(*items.cursor, "victimax"));
  EXPECT_EQ(items.cursor->GetRecordCount(), count + 2);
  EXPECT_TRUE(IndexesVerify(*items.cursor));
}

TEST_F(CursorProcessesTest, AnUndoCutShortAtAnyWriteIsFinishedByTheNextOpen) {
  // A writer killed with its flush written in place; the next open's undo
  // then fails at each of its writes in turn. Whatever it put back, the
  // open after it finds the flush still to undo and undoes it whole.
  kelvo_test::ScenarioServer killed("items_killed_in_flush");
  int32_t count = 0;
  for (int32_t skip = 0;; ++skip) {
    const std::string suffix = "u" + std::to_string(skip);
    SCOPED_TRACE(suffix);
    ASSERT_EQ(killed.Run({dir_.path(), std::to_string(static_cast<int>(TFlushStep::FilesWritten)), suffix}),
              128 + SIGKILL);
    ++count;
    OSFailAfter(TOSFault::Write, skip);
    bool failed = false;
    try {
      ItemsCursor cut_short(dir_.path());
    } catch (const ENUXTOREngineError&) {
      failed = true;
    }
    const bool reached = !OSFaultArmed(TOSFault::Write);
    OSClearFaults();
    ItemsCursor items(dir_.path());
    EXPECT_FALSE(FindCode(*items.cursor, "victima" + suffix));
    EXPECT_TRUE(FindCode(*items.cursor, "antes" + suffix));
    EXPECT_EQ(items.cursor->GetRecordCount(), count);
    EXPECT_TRUE(IndexesVerify(*items.cursor));
    if (!reached) break;
    EXPECT_TRUE(failed);
  }
}

TEST_F(CursorProcessesTest, WritersKilledAtRandomKeepEveryAcknowledgedAppend) {
  std::mt19937 draw(11);
  std::vector<std::string> acknowledged;
  for (int kill = 0; kill < 20; ++kill) {
    kelvo_test::ScenarioProcess writer("items_until_killed", {dir_.path(), "k" + std::to_string(kill)});
    const pid_t pid = static_cast<pid_t>(std::stol(writer.ReadLine()));
    const int lines = 1 + static_cast<int>(draw() % 25);
    for (int i = 0; i < lines; ++i) acknowledged.push_back(writer.ReadLine());
    // The writer is somewhere in a later append by now.
    ::kill(pid, SIGKILL);
    writer.Wait();
  }
  ItemsCursor items(dir_.path());
  TDataCursor& cursor = *items.cursor;
  EXPECT_TRUE(IndexesVerify(cursor));
  for (const std::string& code : acknowledged) EXPECT_TRUE(FindCode(cursor, code)) << code;
  EXPECT_GE(cursor.GetRecordCount(), static_cast<int32_t>(acknowledged.size()));
}

// The table after an append run that was killed: either as before the run,
// with the `before` records alone, or with every record of the run, whole.
// Appends one record more and answers the count then.
int32_t ExpectBeforeOrAfterTheRun(const std::string& directory, int32_t before) {
  ItemsCursor items(directory);
  TDataCursor& cursor = *items.cursor;
  EXPECT_TRUE(IndexesVerify(cursor));
  const int32_t count = cursor.GetRecordCount();
  EXPECT_TRUE(count == before || count == before + kRunRecords) << count;
  const bool committed = count != before;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int32_t n : {0, 5, 1234, kRunRecords - 5, kRunRecords - 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FindCode(cursor, "run-" + std::to_string(n)), committed);
    if (!committed || cursor.GetCurrentRecord(record.data()) != 0) continue;
    EXPECT_EQ(QtyField(cursor, record.data()), n);
    EXPECT_EQ(BlobOf(cursor, record.data()), n % 5 == 0 ? ProcessNotesOf(n) : "");
  }
  // The table goes on working.
  AppendItem(cursor, "after-" + std::to_string(count), 1, ProcessNotesOf(7));
  EXPECT_TRUE(IndexesVerify(cursor));
  return cursor.GetRecordCount();
}

TEST_F(CursorProcessesTest, ExclusiveWriterKilledWhileItsCacheOverflowsLeavesAFlushedState) {
  std::mt19937 draw(5);
  int32_t before = 0;
  for (int kill = 0; kill < 4; ++kill) {
    SCOPED_TRACE(kill);
    kelvo_test::ScenarioProcess writer("items_append_run", {dir_.path(), "-1"});
    const pid_t pid = static_cast<pid_t>(std::stol(writer.ReadLine()));
    // Well past the caches' size, somewhere in the run.
    const int lines = 5 + static_cast<int>(draw() % (kRunRecords / 100 - 5));
    for (int i = 0; i < lines; ++i) ASSERT_FALSE(writer.ReadLine().empty());
    ::kill(pid, SIGKILL);
    writer.Wait();
    before = ExpectBeforeOrAfterTheRun(dir_.path(), before);
  }
  // Killed at each step of the commit's flush: the run is undone whole.
  for (TFlushStep step : {TFlushStep::JournalWritten, TFlushStep::DataWritten, TFlushStep::IndexWritten,
                          TFlushStep::FilesWritten}) {
    SCOPED_TRACE(static_cast<int>(step));
    EXPECT_EQ(kelvo_test::RunScenario("items_append_run", {dir_.path(), std::to_string(static_cast<int>(step))}),
              128 + SIGKILL);
    EXPECT_EQ(ExpectBeforeOrAfterTheRun(dir_.path(), before), before + 1);
    ++before;
  }
  EXPECT_EQ(kelvo_test::RunScenario("items_append_run", {dir_.path(), "-1"}), 0);
  EXPECT_EQ(ExpectBeforeOrAfterTheRun(dir_.path(), before), before + kRunRecords + 1);
}

}  // namespace
