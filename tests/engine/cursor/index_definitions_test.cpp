// Index definitions on a table that holds records: selecting by name,
// adding with duplicates (reported, removed, or stopping with the files
// untouched), deleting, rebuilding, the dump and the space statistics, and
// the nxtool commands over them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cursor/full_text_words.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/built_tool.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Table "Clientes": Codigo integer, Ciudad string(20), Notas memo
// (text-indexed), with the automatic primary index; optionally two
// secondary indexes.
class IndexDefinitionsTest : public CursorTest {
 protected:
  // Secondary indexes take positions 1 and up in IndexDefinitions. NumberOfIndexes counts only
  // these, not the primary at position 0 or the text index, which has a slot of its own.
  TDataCursor& CreateClients(bool with_secondaries = false, const std::string& name = "Clientes") {
    TTableCreateParams params = Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Ciudad", kFieldTypeString, 0, 20),
                                       Field(3, "Notas", kFieldTypeBlob, kMemoSubType)});
    params.IndexDefinitions[kFullTextIndexPos].KeyFields[0] = 3;
    if (with_secondaries) {
      params.NumberOfIndexes = 2;
      params.IndexDefinitions[1].IndexName = "PorCiudad";
      params.IndexDefinitions[1].KeyFields[0] = 2;
      params.IndexDefinitions[2].IndexName = "PorCodigoDesc";
      params.IndexDefinitions[2].KeyFields[0] = 1;
      params.IndexDefinitions[2].KeyDescendingFields[0] = true;
    }
    return CreateOpen(name, params);
  }

  // Builds one record in the order the engine calls need: initialise the buffer, fill the fields,
  // open the blob for writing, append, then free the blob. The memo is opened even when notes is
  // empty, so a record without notes still goes through the blob path.
  static void Append(TDataCursor& cursor, int32_t code, const std::string& city, const std::string& notes = "") {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    // PutField is given no length, so the string's terminating zero marks where the city ends.
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(city.c_str()));
    int32_t size = 0;
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    if (!notes.empty()) {
      cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                     static_cast<int32_t>(notes.size()));
    }
    cursor.AppendRecord(record.data());
    // Freed only after the append, because the record's blob must still be open when the record is
    // written.
    cursor.FreeBlob(3, record.data());
  }

  // Ten clients; the cities of codes 4, 7 and 9 repeat earlier ones.
  static void Fill(TDataCursor& cursor) {
    const char* const cities[] = {"Caracas", "Merida", "Coro", "Caracas", "Maracay",
                                  "Barinas", "Merida", "Cumana", "Coro",    "Tucupita"};
    // Each note holds the word "cliente", so a text search for it counts the records that are
    // left, and a number that tells one client from the next.
    for (int32_t i = 0; i < 10; ++i) Append(cursor, i + 1, cities[i], "nota del cliente " + std::to_string(i + 1));
  }

  // A unique index over Ciudad, so Fill's repeated cities become key violations. Callers pass an
  // empty name when the definition is meant for the primary index.
  static TIndexDefinition CityIndex(const std::string& name = "Ciudades") {
    TIndexDefinition definition;
    definition.IndexName = name;
    definition.KeyUnique = true;
    definition.KeyFields[0] = 2;
    return definition;
  }

  // Returns -1 for a blank field; the tests store no negative codes, so it cannot be mistaken for
  // a real one.
  static int32_t Code(TDataCursor& cursor, const uint8_t* record) {
    bool blank = true;
    uint8_t value[4] = {};
    cursor.GetField(1, record, blank, value);
    return blank ? -1 : ReadI32(value, 0);
  }

  // Returns the codes in the order of the cursor's current index, so callers select the index
  // first. It moves the cursor, and any nonzero result from GetNextRecord ends the walk.
  static std::vector<int32_t> Walk(TDataCursor& cursor) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    std::vector<int32_t> codes;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(Code(cursor, record.data()));
    return codes;
  }

  // Every index of the table holds exactly the live records, in order, and
  // every record's words are in the full-text index.
  static void ExpectIndexesValid(TDataCursor& cursor) {
    TDataTable& table = *cursor.GetDataTable();
    const int32_t used = table.GetPhysicalRecordsUsed();
    // Position 0 is the primary index and GetIndexCount counts only the secondaries, hence the <=
    // in the loop.
    for (int32_t position = 0; position <= cursor.GetIndexCount(); ++position) {
      TKeyInformation keys;
      // The key layout is built afresh from the stored definition. The tree holds a pointer to it,
      // so keys is declared first and outlives the tree.
      keys.Assign(position, cursor.GetIndexDefinition(position), table.DataFile());
      TIndexTree tree(&table.IndexFile(), position, &keys, &cursor);
      // Two counts are needed because they part once records are removed: after codes 4, 7 and 9
      // go, seven records are live but record numbers still run up to 10.
      EXPECT_TRUE(tree.VerifyIndex(table.GetRecordCount(), used)) << "index " << position;
      EXPECT_EQ(cursor.GetIndexSpaceStats(position).KeyCount, table.GetRecordCount()) << "index " << position;
    }
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    int32_t live = 0;
    // Walks by the primary index and leaves it selected, so a caller that wants another order
    // afterwards must select its index again.
    cursor.SetIndexName("");
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      ++live;
      EXPECT_TRUE(cursor.VerifyTextIndexes(record.data(), cursor.GetPhysicalRecordNumber()));
    }
    EXPECT_EQ(live, table.GetRecordCount());
  }

  // Reads in binary mode so that no byte is translated. A file that cannot be opened gives an
  // empty vector. Tests that compare files flush or close the cursor first, so that the bytes on
  // disk are current.
  static std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Collects the data-lost reports and answers with `go_on`.
struct LossLog {
  bool go_on = true;
  std::vector<std::pair<uint8_t, std::string>> reports;
  // The client pointer is the LossLog given to SetDataLostCallback, so the log must live as long
  // as it is registered. The last flag is left as the engine set it.
  static void Callback(void* client, uint8_t cause, const std::string& context, bool& go_on, bool&) {
    auto* self = static_cast<LossLog*>(client);
    self->reports.emplace_back(cause, context);
    go_on = self->go_on;
  }
};

TEST_F(IndexDefinitionsTest, UniqueSecondaryOverDuplicatesReportsEachAndRemovesThem) {
  TDataCursor& cursor = CreateClients(true);
  Fill(cursor);
  LossLog log;
  cursor.SetDataLostCallback(&log, LossLog::Callback);
  cursor.AddSecondaryIndex(CityIndex());
  // Codes 4, 7 and 9 each collide with an earlier city, and since the log answers to go on, the
  // build reports all three instead of ending at the first.
  ASSERT_EQ(log.reports.size(), 3u);
  for (const auto& [cause, context] : log.reports) {
    EXPECT_EQ(cause, TDataCursor::kDataLossKeyViolation);
    EXPECT_NE(context.find("9729"), std::string::npos) << context;
  }
  EXPECT_EQ(cursor.GetRecordCount(), 7);
  EXPECT_EQ(cursor.GetIndexCount(), 3);
  // In city order the survivors are Barinas 6, Caracas 1, Coro 3, Cumana 8, Maracay 5, Merida 2
  // and Tucupita 10.
  cursor.SetIndexName("Ciudades");
  // The first of each city stays: codes 4, 7 and 9 are gone.
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{6, 1, 3, 8, 5, 2, 10}));
  ExpectIndexesValid(cursor);
  TDataBitmap found;
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(3, "cliente", found));
  // Each of the ten notes held this word, so a count of 7 shows that the removed records' words
  // left the text index too.
  EXPECT_EQ(found.TotalBitsSet(), 7);
}

TEST_F(IndexDefinitionsTest, PrimaryOverDuplicatesLeavesEveryIndexValid) {
  TDataCursor& cursor = CreateClients(true);
  Fill(cursor);
  TIndexDefinition primary = CityIndex("");
  cursor.AddPrimaryIndex(primary, true);  // duplicates leave without asking
  // A primary index given by the caller takes the place of the automatic one, which clears this
  // flag.
  EXPECT_FALSE(cursor.GetAutoPrimaryIndex());
  EXPECT_EQ(cursor.GetRecordCount(), 7);
  ExpectIndexesValid(cursor);
  // The freed slot is reused by the next record, whose keys are its own.
  Append(cursor, 11, "Valencia", "nueva nota");
  ExpectIndexesValid(cursor);
  TDataBitmap found;
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(3, "nueva", found));
  // Only the appended record holds "nueva", so a single hit shows that the words were indexed
  // under the right record.
  EXPECT_EQ(found.TotalBitsSet(), 1);
  // The test sets only KeyFields[0], yet the definition kept by the table has to report its one
  // key field.
  EXPECT_EQ(cursor.GetIndexDefinition(kPrimaryIndexPos).KeyFieldCount, 1);
}

TEST_F(IndexDefinitionsTest, StoppingAtTheFirstDuplicateLeavesTheFilesAsTheyWere) {
  TDataCursor& cursor = CreateClients(true);
  Fill(cursor);
  // Writes out what is still buffered before the snapshot; otherwise a later flush of Fill's own
  // changes could look like a change made by the failed add.
  cursor.FlushBuffers(true, false, true, true, true);
  const std::string base = dir_.path() + "/Clientes";
  const std::vector<char> data = FileBytes(base + ".dat");
  const std::vector<char> index = FileBytes(base + ".idx");
  const std::vector<char> blob = FileBytes(base + ".blb");
  LossLog log;
  log.go_on = false;
  cursor.SetDataLostCallback(&log, LossLog::Callback);
  cursor.AddPrimaryIndex(CityIndex(""));
  // One report and not three: the build ends at code 4, the first repeated city. Stopping this way
  // raises no exception, so the call returns normally and the state has to be checked by hand.
  EXPECT_EQ(log.reports.size(), 1u);
  EXPECT_TRUE(cursor.GetAutoPrimaryIndex());
  EXPECT_EQ(cursor.GetRecordCount(), 10);
  EXPECT_EQ(FileBytes(base + ".dat"), data);
  EXPECT_EQ(FileBytes(base + ".idx"), index);
  EXPECT_EQ(FileBytes(base + ".blb"), blob);
  ExpectIndexesValid(cursor);
}

// Records leave a table only when the caller asks for it: through the
// silent-removal flag or by answering the data-lost callback to go on.
// Otherwise the add fails with 9729 and the three files keep every byte.
TEST_F(IndexDefinitionsTest, DuplicatesLeaveOnlyWhenTheCallerAsks) {
  enum class Answer { kNoCallback, kGoOn, kStop };
  struct Case {
    const char* name;
    Answer answer;
    bool silently;
    // Zero alone does not mean the index was added: when the callback answers stop, the call also
    // ends without an error.
    int32_t error;  // 0: the index is added
    std::vector<int32_t> codes;  // the records afterwards, in the new index's order when added
  };
  const Case cases[] = {
      {"no callback", Answer::kNoCallback, false, NUXTOR_KEYVIOL, {1, 2, 3}},
      {"no callback, silently", Answer::kNoCallback, true, 0, {1, 2}},
      {"callback goes on", Answer::kGoOn, false, 0, {1, 2}},
      {"callback stops", Answer::kStop, false, 0, {1, 2, 3}},
  };
  int table = 0;
  for (const Case& c : cases) {
    // Runs the four cases for both kinds of index, each on a table of its own, Dup1 to Dup8, so
    // that no run sees what an earlier one removed.
    for (bool primary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (primary ? ", primary" : ", secondary"));
      const std::string name = "Dup" + std::to_string(++table);
      TDataCursor& cursor = CreateClients(false, name);
      Append(cursor, 1, "Caracas", "primera nota");
      Append(cursor, 2, "Coro");
      // The only duplicate: its city repeats record 1, so going on removes code 3 and leaves {1,
      // 2}.
      Append(cursor, 3, "Caracas", "nota repetida");
      cursor.FlushBuffers(true, false, true, true, true);
      const std::string base = dir_.path() + "/" + name;
      const std::vector<char> data = FileBytes(base + ".dat");
      const std::vector<char> index = FileBytes(base + ".idx");
      const std::vector<char> blob = FileBytes(base + ".blb");
      LossLog log;
      log.go_on = c.answer == Answer::kGoOn;
      if (c.answer != Answer::kNoCallback) cursor.SetDataLostCallback(&log, LossLog::Callback);
      const int32_t error = ErrorOf([&] {
        if (primary)
          cursor.AddPrimaryIndex(CityIndex(""), c.silently);
        else
          cursor.AddSecondaryIndex(CityIndex(), c.silently);
      });
      EXPECT_EQ(error, c.error);
      // With one duplicate a callback is called once whether it goes on or stops; only the effect
      // on the table differs.
      EXPECT_EQ(log.reports.size(), c.answer == Answer::kNoCallback ? 0u : 1u);
      // Both conditions are needed. Without a callback a refusal shows up as an error, while a
      // stop shows up only in the answer given.
      const bool added = c.error == 0 && c.answer != Answer::kStop;
      // A new primary index shows as the automatic one being gone, a new secondary as an index
      // count of 1, since these tables start with none.
      EXPECT_EQ(primary ? !cursor.GetAutoPrimaryIndex() : cursor.GetIndexCount() == 1, added);
      EXPECT_EQ(cursor.GetRecordCount(), static_cast<int32_t>(c.codes.size()));
      if (added) {
        cursor.SetIndexName(primary ? "" : "Ciudades");
        EXPECT_EQ(Walk(cursor), c.codes);
      } else {
        EXPECT_EQ(FileBytes(base + ".dat"), data);
        EXPECT_EQ(FileBytes(base + ".idx"), index);
        EXPECT_EQ(FileBytes(base + ".blb"), blob);
        // No index was added, so this walk follows the automatic primary index, in record-ID
        // order.
        EXPECT_EQ(Walk(cursor), c.codes);
      }
      ExpectIndexesValid(cursor);
      // The log dies at the end of this pass while the cursor object is still around, so the
      // pointer to it is withdrawn first.
      cursor.SetDataLostCallback(nullptr, nullptr);
      cursor.CloseCursor();
    }
  }
}

TEST_F(IndexDefinitionsTest, RefusalsLeaveTheTableAsItWas) {
  TDataCursor& cursor = CreateClients();
  Fill(cursor);
  // Thirty secondary indexes are the most a table takes, so the loop fills it exactly and the next
  // add has to fail. They may all share one key field, since only the names must differ here.
  for (int32_t i = 1; i <= 30; ++i) {
    TIndexDefinition definition;
    definition.IndexName = "I" + std::to_string(i);
    definition.KeyFields[0] = 1;
    cursor.AddSecondaryIndex(definition);
  }
  TIndexDefinition extra;
  extra.IndexName = "Extra";
  extra.KeyFields[0] = 1;
  EXPECT_EQ(ErrorOf([&] { cursor.AddSecondaryIndex(extra); }), NUXTOR_INDEXLIMIT);
  EXPECT_EQ(cursor.GetIndexCount(), 30);
  EXPECT_EQ(ErrorOf([&] { cursor.SetIndexName("Ninguno"); }), NUXTOR_INVALIDINDEXNAME);
  EXPECT_EQ(ErrorOf([&] { cursor.DeleteIndex("Ninguno"); }), NUXTOR_INVALIDINDEXNAME);
  cursor.DeleteAllIndexes();
  EXPECT_EQ(cursor.GetIndexCount(), 0);
  EXPECT_TRUE(cursor.GetAutoPrimaryIndex());
  ExpectIndexesValid(cursor);

  // A key beyond a third of a page names the index.
  TIndexDefinition wide;
  wide.IndexName = "Ancho";
  // Each Ciudad segment takes 22 bytes, a not-null byte and 21 for the string, so 128 of them make
  // 2816 bytes, while a third of a 4096-byte page is about 1365.
  for (int32_t i = 0; i < 128; ++i) wide.KeyFields[static_cast<size_t>(i)] = 2;
  // Caught by hand and not through ErrorOf, because the index name carried by the exception is
  // checked as well as its code.
  try {
    cursor.AddSecondaryIndex(wide);
    ADD_FAILURE() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_INVALIDKEY);
    EXPECT_EQ(error.ErrorIndexName, "Ancho");
  }

  TDataCursor& shared = NewCursor("Clientes");
  // The first cursor is closed before the second one opens the table, so the refusals below come
  // from how the second cursor opened it and not from a clash between the two.
  cursor.CloseCursor();
  shared.OpenCursor();
  EXPECT_EQ(ErrorOf([&] { shared.AddSecondaryIndex(CityIndex()); }), NUXTOR_NEEDEXCLACCESS);
  // The table has no index of this name, yet the error is about access: exclusive use is checked
  // before the name is looked up.
  EXPECT_EQ(ErrorOf([&] { shared.DeleteIndex("Ciudades"); }), NUXTOR_NEEDEXCLACCESS);
}

TEST_F(IndexDefinitionsTest, SelectingAndDeletingIndexes) {
  TDataCursor& cursor = CreateClients(true);
  // This order is neither ascending nor descending, so the walks below can tell record-ID order
  // {30, 10, 20} from both code orders.
  for (int32_t code : {30, 10, 20}) Append(cursor, code, "C" + std::to_string(code));
  cursor.SetIndexName("PorCodigoDesc");
  EXPECT_EQ(cursor.GetIndexPos(), 2);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{30, 20, 10}));
  // The case differs from the stored name, so this also shows that index names match without
  // regard to case.
  cursor.SetIndexName("porcodigodesc");  // the current one: nothing happens
  EXPECT_EQ(cursor.GetIndexPos(), 2);
  cursor.SetIndexName("");
  EXPECT_EQ(cursor.GetIndexPos(), 0);

  TIndexDefinition primary;
  primary.KeyFields[0] = 1;
  cursor.AddPrimaryIndex(primary);
  // Position 0 was current before the add, so the walk now follows the new primary index without
  // selecting it again.
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{10, 20, 30}));
  // Without its primary index the table is in record-ID order again.
  cursor.DeleteIndex("");
  EXPECT_TRUE(cursor.GetAutoPrimaryIndex());
  EXPECT_EQ(cursor.GetIndexPos(), 0);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{30, 10, 20}));
  cursor.DeleteIndex("PorCiudad");
  EXPECT_EQ(cursor.GetIndexCount(), 1);
  cursor.SetIndexName("PorCodigoDesc");
  // Deleting PorCiudad at position 1 moved PorCodigoDesc down from 2 to 1. Positions are not
  // stable across a delete, so code should find an index by its name.
  EXPECT_EQ(cursor.GetIndexPos(), 1);
  ExpectIndexesValid(cursor);
  // The pages of the deleted indexes went back to the free chain and are
  // taken again before the file grows.
  const int64_t size = cursor.GetIndexFileSize();
  cursor.AddSecondaryIndex(CityIndex());
  EXPECT_EQ(cursor.GetIndexFileSize(), size);
}

TEST_F(IndexDefinitionsTest, RebuildingEveryIndexKeepsTheTextParameters) {
  TDataCursor& cursor = CreateClients(true);
  Fill(cursor);
  // Each note contains "del", so this stop word changes what the rebuild puts into the text index.
  const std::vector<std::string> stop = {"del"};
  cursor.SetTextIndexParams(&stop, DefaultTextSpaceChars(), DefaultTextIncludeChars());
  // Written before the rebuild, which must carry the stored parameters over into the new index.
  cursor.WriteTextIndexParams();
  cursor.RebuildAllIndexes();
  ExpectIndexesValid(cursor);
  cursor.CloseCursor();
  // Reopening makes the check below read the parameters from the table's files and not from the
  // cursor's memory.
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetTextIndexParams().StopWords.Count(), 1);
  TDataBitmap found;
  // All ten notes hold "cliente" but only one holds "7", so a single hit shows that both words
  // have to match.
  ASSERT_TRUE(cursor.TextSearchIndexedRecords(3, "cliente 7", found));
  EXPECT_EQ(found.TotalBitsSet(), 1);
}

// The dump of index "Ciudades" over Coro, Aragua and Merida (records 1-3):
// one root leaf page (page 2, after the primary index's), each key the
// not-null byte 1 and the city.
std::string SmallDumpGolden() {
  const std::string rule(30, '=');
  // The \x01 stands in a literal of its own because a hex escape takes in every hex digit that
  // follows: joined to "Aragua" or "Coro", it would swallow the A or the C. The keys come in city
  // order, so Aragua, appended second, leads with pointer 2.
  return "\r\n\r\nRoot/External Page # 2\r\n" + rule + "\r\nKey Count: 3\r\nTotal Page Size: 0\r\n" + rule +
         "\r\n"
         "\x01" "Aragua\r\n\r\nRow/Page Pointer: 2\r\n\r\n"
         "\x01" "Coro\r\n\r\nRow/Page Pointer: 1\r\n\r\n"
         "\x01" "Merida\r\n\r\nRow/Page Pointer: 3\r\n\r\n";
}

TEST_F(IndexDefinitionsTest, DumpAndStatisticsOfASmallIndex) {
  TDataCursor& cursor = CreateClients();
  // Position 1 holds no index yet, and the dump of such a position is empty text, not an error.
  EXPECT_EQ(cursor.DumpIndex(1), "");
  for (const char* city : {"Coro", "Aragua", "Merida"}) Append(cursor, 1, city);
  cursor.AddSecondaryIndex(CityIndex());
  EXPECT_EQ(cursor.DumpIndex(1), SmallDumpGolden());
  // Key: 1 + 21 bytes of the city (unique, no record ID) = 22; a leaf
  // entry takes the key and a record number.
  const int64_t area = 4096 - 13;
  const TDataCursor::TIndexSpaceStats used = cursor.GetIndexSpaceStats(1);
  EXPECT_EQ(used.KeyCount, 3);
  EXPECT_EQ(used.LeafPages, 1);
  EXPECT_EQ(used.LeafBytes, 3 * (22 + 4));
  EXPECT_EQ(used.BranchPages, 0);
  // A page has 4083 bytes for entries after its 13 bytes of overhead; three entries of 26 take 78
  // and leave 4005.
  EXPECT_EQ(cursor.GetIndexFreeSpaceStats(1).LeafBytes, area - 3 * (22 + 4));
  // 403 keys of a non-unique integer index (1 + 4 bytes of the integer + 4
  // of the record ID = 9) fill more than one leaf, under one root branch.
  TIndexDefinition codes;
  codes.IndexName = "Codigos";
  codes.KeyFields[0] = 1;
  for (int32_t i = 0; i < 400; ++i) Append(cursor, i, "X" + std::to_string(i));
  cursor.AddSecondaryIndex(codes);
  const TDataCursor::TIndexSpaceStats big = cursor.GetIndexSpaceStats(2);
  const TDataCursor::TIndexSpaceStats big_free = cursor.GetIndexFreeSpaceStats(2);
  EXPECT_EQ(big.KeyCount, 403);
  // 403 entries of 13 bytes make 5239, more than the 4083 one page can hold, which is what forces
  // a second leaf and a root branch.
  EXPECT_EQ(big.LeafBytes, 403 * (9 + 4));
  EXPECT_EQ(big.BranchBytes, big.LeafPages * (9 + 8));  // one root entry per leaf
  EXPECT_EQ(big.BranchPages, 1);
  EXPECT_EQ(big_free.LeafBytes, big.LeafPages * area - big.LeafBytes);
  EXPECT_EQ(big_free.BranchBytes, area - big.BranchBytes);
}

TEST_F(IndexDefinitionsTest, ALostIndexFileComesBackInRecordIDOrder) {
  {
    TDataCursor& cursor = CreateClients(true);
    Fill(cursor);
    cursor.CloseCursor();
  }
  // The cursor above is closed first, so that nothing writes the index file again after it is
  // removed.
  ASSERT_EQ(std::remove((dir_.path() + "/Clientes.idx").c_str()), 0);
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  EXPECT_TRUE(cursor.GetAutoPrimaryIndex());
  // The secondary definitions were kept in the lost file, so only the automatic primary index can
  // be built again from the records.
  EXPECT_EQ(cursor.GetIndexCount(), 0);
  EXPECT_EQ(cursor.GetRecordCount(), 10);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ExpectIndexesValid(cursor);
  // A second cursor finds the keys there and adds none.
  TDataCursor& other = NewCursor("Clientes");
  other.OpenCursor();
  EXPECT_EQ(other.GetIndexSpaceStats(0).KeyCount, 10);
}

// ---- nxtool -------------------------------------------------------------------------------

class IndexCommandsTest : public IndexDefinitionsTest {
 protected:
  // Returns what the tool printed and puts its exit status in exit_code. The tests expect 0 for
  // success, 1 when the engine refuses the request and 2 for a wrong command line.
  std::string Run(const std::string& arguments, int& exit_code) {
    return kelvo_test::RunNxtool(arguments, exit_code);
  }
  // Quoted because the arguments form one command string, in which a space in the temporary path
  // would split it.
  std::string Dir() const { return kelvo_test::ShellQuote(dir_.path()); }
};

TEST_F(IndexCommandsTest, AddStopsAtADuplicateUnlessToldToRemoveThem) {
  {
    TDataCursor& cursor = CreateClients();
    Fill(cursor);
    // The tool runs as a separate process and changes indexes, which needs exclusive access, so
    // the fixture has to let go of the table first.
    cursor.CloseCursor();
  }
  const std::vector<char> data = FileBytes(dir_.path() + "/Clientes.dat");
  int exit_code = -1;
  std::string out = Run("add-index " + Dir() + " Clientes Ciudades Ciudad --unique", exit_code);
  EXPECT_EQ(exit_code, 1) << out;
  EXPECT_NE(out.find("duplicate key"), std::string::npos) << out;
  EXPECT_NE(out.find("Ciudades"), std::string::npos) << out;
  EXPECT_EQ(FileBytes(dir_.path() + "/Clientes.dat"), data);

  // Also shows that the refused run left no half-made "Ciudades" behind, since the same name can
  // be added now.
  out = Run("add-index " + Dir() + " Clientes Ciudades Ciudad --unique --remove-duplicates", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_NE(out.find("3 duplicate record(s) removed"), std::string::npos) << out;
  out = Run("index-stats " + Dir() + " Clientes Ciudades", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_NE(out.find("keys: 7\n"), std::string::npos) << out;
  out = Run("dump-index " + Dir() + " Clientes Ciudades", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_NE(out.find("Key Count: 7"), std::string::npos) << out;
  out = Run("dump-index " + Dir() + " Clientes Ninguno", exit_code);
  EXPECT_EQ(exit_code, 1) << out;
  out = Run("delete-index " + Dir() + " Clientes Ciudades", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  // The index is already gone, so the second delete has to fail and not pass quietly.
  out = Run("delete-index " + Dir() + " Clientes Ciudades", exit_code);
  EXPECT_EQ(exit_code, 1) << out;
  // The index name and its fields are missing, so this is a usage error with its own exit code.
  out = Run("add-index " + Dir() + " Clientes", exit_code);
  EXPECT_EQ(exit_code, 2) << out;
}

TEST_F(IndexCommandsTest, DumpOfASmallTableEqualsItsGolden) {
  {
    TDataCursor& cursor = CreateClients();
    for (const char* city : {"Coro", "Aragua", "Merida"}) Append(cursor, 1, city);
    cursor.AddSecondaryIndex(CityIndex());
    cursor.CloseCursor();
  }
  int exit_code = -1;
  // The whole output is compared, so the tool may print nothing around the dump and must leave its
  // CR LF line ends as they are.
  EXPECT_EQ(Run("dump-index " + Dir() + " Clientes Ciudades", exit_code), SmallDumpGolden());
  EXPECT_EQ(exit_code, 0);
  const std::string stats = Run("index-stats " + Dir() + " Clientes Ciudades", exit_code);
  // The same figures as in the engine test: 3 * 26 = 78 used and 4083 - 78 = 4005 free. Branch
  // bytes free is 0 because there is no branch page to have room in.
  EXPECT_EQ(stats, "keys: 3\nbranch pages: 0\nbranch bytes used: 0\nbranch bytes free: 0\nleaf pages: 1\n"
                   "leaf bytes used: 78\nleaf bytes free: 4005\n");
}

TEST_F(IndexCommandsTest, TextParameters) {
  {
    TDataCursor& cursor = CreateClients();
    Fill(cursor);
    cursor.CloseCursor();
  }
  int exit_code = -1;
  std::string out = Run("text-params " + Dir() + " Clientes", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  EXPECT_NE(out.find("stop words: A, AN, AND, BE,"), std::string::npos) << out;
  EXPECT_NE(out.find("space characters: 1-32,42-47,58-62,92,96\n"), std::string::npos) << out;
  out = Run("text-params " + Dir() + " Clientes --stop-words del,nota", exit_code);
  EXPECT_EQ(exit_code, 0) << out;
  out = Run("text-params " + Dir() + " Clientes", exit_code);
  // Read back by a new process, so the words must have been stored in the table. They keep the
  // case they were given in and replace the default list, not add to it.
  EXPECT_NE(out.find("stop words: del, nota\n"), std::string::npos) << out;
}

}  // namespace
