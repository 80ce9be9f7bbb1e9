// Cached updates: the private copy of a cursor's records, the changes
// collected in it, and their application to the table, with a second
// process changing the source meanwhile and the cache error callback
// answering fail, abort, retry or skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/scenario.h"

namespace maintenance_test {
namespace {

// Puts the cursor on the record with `code` (a walk, whatever the index)
// and reads it into `record`.
bool GoTo(TDataCursor& cursor, int32_t code, std::vector<uint8_t>& record) {
  record.assign(static_cast<size_t>(cursor.GetRecordSize()), 0);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0)
    if (RowOf(cursor, record.data()).code == code) return true;
  return false;
}

void Rename(TDataCursor& cursor, int32_t code, const std::string& name) {
  std::vector<uint8_t> record;
  ASSERT_TRUE(GoTo(cursor, code, record)) << code;
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  std::vector<uint8_t> text(static_cast<size_t>(cursor.GetFieldDefinitionByPos(2).DataSize), 0);
  std::memcpy(text.data(), name.data(), name.size());
  cursor.PutField(2, record.data(), text.data());
  cursor.ModifyRecord(record.data());
}

void Remove(TDataCursor& cursor, int32_t code) {
  std::vector<uint8_t> record;
  ASSERT_TRUE(GoTo(cursor, code, record)) << code;
  cursor.DeleteRecord(record.data());
}

void SetNotes(TDataCursor& cursor, int32_t code, const std::string& notes) {
  std::vector<uint8_t> record;
  ASSERT_TRUE(GoTo(cursor, code, record)) << code;
  ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
  int32_t size = 0;
  cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
  cursor.TruncateBlob(3, record.data(), 0);
  cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                 static_cast<int32_t>(notes.size()));
  cursor.ModifyRecord(record.data());
  cursor.FreeBlob(3, record.data());
}

// args: directory, code, new name.
KELVO_SCENARIO(clientes_rename) {
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  TDataDirectory* db = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName("Clientes");
  cursor->OpenCursor();
  Rename(*cursor, std::stoi(args.at(1)), args.at(2));
  return ::testing::Test::HasFailure() ? 1 : 0;
}

// What the cache error callback was offered, and what it answers.
struct Offers {
  struct Offer {
    int32_t number;
    uint8_t operation;
    uint16_t error;
    std::string old_name;
    bool retrying;
  };
  TDataCursor* destination = nullptr;
  std::vector<uint8_t> responses;  // in turn, the last one repeated
  bool take_current_hash = false;
  std::vector<Offer> offers;

  static void Callback(void* data, int32_t number, int32_t size, uint8_t* record, uint8_t* old,
                       const std::exception& error, uint8_t operation, bool retrying, uint8_t& response) {
    auto& self = *static_cast<Offers*>(data);
    EXPECT_EQ(response, TDataCursor::kCacheFail);
    EXPECT_EQ(size, self.destination->GetRecordSize());
    const auto* engine = dynamic_cast<const ENUXTOREngineError*>(&error);
    self.offers.push_back({number, operation, engine != nullptr ? engine->ErrorCode : uint16_t{0},
                           RowOf(*self.destination, old).name, retrying});
    if (self.take_current_hash) TDataCursor::PutRecordHash(record, TDataCursor::GetRecordHash(old));
    response = self.responses[std::min(self.offers.size(), self.responses.size()) - 1];
  }
};

class CachedUpdatesTest : public MaintenanceTest {
 public:
  // "Clientes" with five rows, a shared cursor on it in name order (which
  // runs against the physical order), and its copy.
  void SetUp() override {
    MakeClientes(5);
    source_ = &NewCursor("Clientes");
    source_->OpenCursor();
    source_->SetIndexName("ByName");
    cache_ = source_->GetCachedUpdatesCursor();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Row& row : TableRows()) names.push_back(std::to_string(row.code) + ":" + row.name);
    return names;
  }
  TDataCursor* source_ = nullptr;
  TDataCursor* cache_ = nullptr;
};

// The cursors whose writes reached the engine's trigger hook.
std::vector<TDataCursor*> g_triggered;
void RecordTrigger(void*, uint8_t, TEngineCallbackSession*, TDataDirectory*, TDataCursor* cursor, int32_t, uint8_t*,
                   const uint8_t*) {
  g_triggered.push_back(cursor);
}

TEST_F(CachedUpdatesTest, ChangesReachTheTableOnlyWhenApplied) {
  ASSERT_NE(cache_, nullptr);
  EXPECT_TRUE(cache_->GetCachedUpdates());
  EXPECT_EQ(Rows(*cache_), Rows(*source_));
  // Triggers fire when the changes reach the table, not in the copy.
  g_triggered.clear();
  DataEngine()->SetTriggerCallback(nullptr, RecordTrigger);
  struct TUninstall {
    ~TUninstall() { DataEngine()->SetTriggerCallback(nullptr, nullptr); }
  } uninstall;
  Rename(*cache_, 2, "Dos");
  Remove(*cache_, 3);
  SetNotes(*cache_, 5, "nota cinco");
  AddRow(*cache_, 20, "Veinte", "nota veinte");
  AddRow(*cache_, 21, "Fugaz", "");
  Remove(*cache_, 21);
  EXPECT_TRUE(g_triggered.empty());
  // The copy's messages name the table the user works on.
  try {
    AddRow(*cache_, 1, "Otro uno", "");
    ADD_FAILURE() << "duplicate key accepted";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_KEYVIOL);
    EXPECT_EQ(error.ErrorTableName, "Clientes");
  }
  const std::vector<std::string> before = Names();
  EXPECT_EQ(before, (std::vector<std::string>{"1:N999", "2:N998", "3:N997", "4:N996", "5:N995"}));

  cache_->ApplyCachedUpdatesToCursor(*source_);
  // Before and after each of the four changes, all on the table.
  EXPECT_EQ(g_triggered, std::vector<TDataCursor*>(8, source_));
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:N999", "2:Dos", "4:N996", "5:N995", "20:Veinte"}));
  const std::vector<Row> rows = TableRows();
  EXPECT_EQ(rows[3].notes, "nota cinco");
  EXPECT_EQ(rows.back().notes, "nota veinte");

  // Starting again discards what the copy held: it shows the table now.
  Rename(*cache_, 4, "Cuatro");
  ASSERT_EQ(source_->GetCachedUpdatesCursor(), cache_);
  cache_->ApplyCachedUpdatesToCursor(*source_);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:N999", "2:Dos", "4:N996", "5:N995", "20:Veinte"}));
  source_->CloseCursor();
  EXPECT_TRUE(Verify());
}

TEST_F(CachedUpdatesTest, ChangesOfAnotherProcessGoToTheCallback) {
  struct Case {
    const char* label;
    std::vector<uint8_t> responses;
    bool take_current_hash;
    uint16_t raised;  // engine error out of the apply; 1 for EAbort
    std::vector<std::string> names;
    size_t offers;
  };
  // Changes before the failing one stay applied.
  const std::vector<std::string> stopped = {"1:N999", "2:Otro", "3:N997", "4:Cuatro"};
  const std::vector<std::string> skipped = {"1:N999", "2:Otro", "3:N997", "4:Cuatro", "20:Veinte"};
  const std::vector<Case> cases = {
      {"fail", {TDataCursor::kCacheFail}, false, NUXTOR_KEYORRECDELETED, stopped, 1},
      {"abort", {TDataCursor::kCacheAbort}, false, 1, stopped, 1},
      {"skip", {TDataCursor::kCacheSkip}, false, 0, skipped, 1},
      {"retry with the current hash", {TDataCursor::kCacheRetry}, true, 0,
       {"1:N999", "2:Dos", "3:N997", "4:Cuatro", "20:Veinte"}, 1},
      {"retry unchanged, then skip", {TDataCursor::kCacheRetry, TDataCursor::kCacheSkip}, false, 0, skipped, 2},
      {"unknown answer", {7}, false, NUXTOR_KEYORRECDELETED, stopped, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CachedUpdatesTest run;
    run.SetUp();
    // The copy holds the records in name order: 5 (deleted), 4, 3, 2, 1,
    // then the new 20.
    Rename(*run.cache_, 2, "Dos");
    Rename(*run.cache_, 4, "Cuatro");
    Remove(*run.cache_, 5);
    AddRow(*run.cache_, 20, "Veinte", "");
    // Another process changes record 2 of the table meanwhile.
    ASSERT_EQ(kelvo_test::RunScenario("clientes_rename", {run.dir_.path(), "2", "Otro"}), 0);
    Offers offers;
    offers.destination = run.source_;
    offers.responses = c.responses;
    offers.take_current_hash = c.take_current_hash;
    run.source_->SetCacheErrorCallback(&offers, Offers::Callback);
    uint16_t raised = 0;
    try {
      run.cache_->ApplyCachedUpdatesToCursor(*run.source_);
    } catch (const ENUXTOREngineError& error) {
      raised = error.ErrorCode;
    } catch (const EAbort&) {
      raised = 1;
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(run.Names(), c.names);
    ASSERT_EQ(offers.offers.size(), c.offers);
    // The record as the table holds it now, offered as a modification of
    // its physical number.
    EXPECT_EQ(offers.offers[0].number, 2);
    EXPECT_EQ(offers.offers[0].operation, TDataCursor::kCacheModify);
    EXPECT_EQ(offers.offers[0].error, NUXTOR_KEYORRECDELETED);
    EXPECT_EQ(offers.offers[0].old_name, "Otro");
    EXPECT_FALSE(offers.offers[0].retrying);
    if (c.offers > 1) {
      EXPECT_TRUE(offers.offers[1].retrying);
    }
    run.source_->CloseCursor();
    EXPECT_TRUE(run.Verify());
  }
}

TEST_F(CachedUpdatesTest, DeletionOfARecordChangedMeanwhileIsRefusedWithoutACallback) {
  Remove(*cache_, 3);
  Rename(*cache_, 1, "Uno");
  ASSERT_EQ(kelvo_test::RunScenario("clientes_rename", {dir_.path(), "3", "Tres"}), 0);
  EXPECT_EQ(ErrorOf([&] { cache_->ApplyCachedUpdatesToCursor(*source_); }), NUXTOR_KEYORRECDELETED);
  // Record 1 lies behind record 3 in the copy: the apply stopped before it.
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:N999", "2:N998", "3:Tres", "4:N996", "5:N995"}));
  // The table's index, range and position are the source's again.
  EXPECT_EQ(source_->GetIndexName(), "ByName");
  EXPECT_EQ(Rows(*source_).front().code, 5);
}

TEST_F(CachedUpdatesTest, TheCopyCountsOnFromTheSourcesAutoIncrementValue) {
  // numerados(Id auto-increment, unique primary; Name string 10).
  TFieldDefinition id = Field(1, "Id", kFieldTypeInteger);
  id.SubType = 29;  // auto-increment
  TTableCreateParams params = Table({id, Field(2, "Name", kFieldTypeString, 0, 10)});
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.IndexDefinitions[0].KeyUnique = true;
  CreateOpen("numerados", params).CloseCursor(false);
  TDataCursor& table = NewCursor("numerados");
  table.OpenCursor();
  const auto append = [](TDataCursor& cursor, const char* name) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    char text[10] = {};
    std::strncpy(text, name, sizeof text - 1);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(text));
    cursor.AppendRecord(record.data());
    // The value given is in the record the cursor now stands on.
    EXPECT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    int32_t value = 0;
    bool blank = true;
    cursor.GetField(1, record.data(), blank, reinterpret_cast<uint8_t*>(&value));
    return value;
  };
  for (const char* name : {"uno", "dos", "tres"}) append(table, name);
  TDataCursor* copy = table.GetCachedUpdatesCursor();
  EXPECT_EQ(append(*copy, "cuatro"), 4);
  copy->ApplyCachedUpdatesToCursor(table);
  // The applied value raised the table's counter.
  EXPECT_EQ(append(table, "cinco"), 5);

  // A value the table gave someone else meanwhile clashes like any change.
  table.GetCachedUpdatesCursor();
  EXPECT_EQ(append(*copy, "seis"), 6);
  TDataCursor& other = NewCursor("numerados");
  other.OpenCursor();
  EXPECT_EQ(append(other, "otro seis"), 6);
  Offers offers;
  offers.destination = &table;
  offers.responses = {TDataCursor::kCacheSkip};
  table.SetCacheErrorCallback(&offers, Offers::Callback);
  copy->ApplyCachedUpdatesToCursor(table);
  ASSERT_EQ(offers.offers.size(), 1u);
  EXPECT_EQ(offers.offers[0].number, 0);
  EXPECT_EQ(offers.offers[0].operation, TDataCursor::kCacheInsert);
  EXPECT_EQ(offers.offers[0].error, NUXTOR_KEYVIOL);
  EXPECT_EQ(table.GetRecordCount(), 6);
}

TEST_F(CachedUpdatesTest, TheCopyGoesWithTheSourceAndChangesTravelOnlyFromACopy) {
  // A table's free slots are no changes: its mode-2 image holds no record.
  Remove(*source_, 4);
  std::vector<uint8_t> changes, head;
  source_->SaveToStream(changes, 2, false);
  TDataCursor& empty = CreateOpen("Vacia", ClientesTable());
  empty.SaveToStream(head, 0, false);
  EXPECT_EQ(changes.size(), head.size());

  // Two sources keep two copies apart.
  TDataCursor& second = NewCursor("Clientes");
  second.OpenCursor();
  TDataCursor* other = second.GetCachedUpdatesCursor();
  EXPECT_NE(other->GetTableName(), cache_->GetTableName());
  Rename(*other, 1, "Otro");
  std::vector<uint8_t> record;
  ASSERT_TRUE(GoTo(*cache_, 1, record));
  EXPECT_EQ(RowOf(*cache_, record.data()).name, "N999");
  second.CloseCursor();

  // Its private session goes with it.
  auto& sessions = static_cast<TDataSessionList&>(*DataEngine()->GetEngineList(TEngineListKind::Sessions));
  const int32_t with_copy = sessions.Count();
  source_->CloseCursor();
  EXPECT_EQ(source_->GetCacheDataCursor(), nullptr);
  EXPECT_EQ(sessions.Count(), with_copy - 1);
  // Closing freed it: a new copy can be made once the source is open again.
  source_->OpenCursor();
  TDataCursor* again = source_->GetCachedUpdatesCursor();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Rows(*again).size(), 4u);
}

}  // namespace
}  // namespace maintenance_test
