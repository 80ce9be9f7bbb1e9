// Full-text indexes: words split by the character sets, keys kept by every
// write, TEXTSEARCH through the index against the record-by-record answer,
// and the stored stop words and character sets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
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
#include "engine/storage/index_header.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// Joins the entries as word:value in list order, so the expected strings check the sorting as well
// as the contents. The list sorts without regard to case, which puts "The" after "dog".
std::string Words(const TTextWordList& list) {
  std::string text;
  for (const TTextWord& word : list.Words()) text += (text.empty() ? "" : " ") + word.Word + ":" + std::to_string(word.Value);
  return text;
}

// Installs an engine hook for the length of a test.
struct HookGuard {
  // Clearing the hooks in a destructor covers a test that leaves early through a failed ASSERT.
  // The engine is shared, so a hook left behind would act on later tests.
  ~HookGuard() {
    DataEngine()->SetTextIndexFilterCallback(nullptr, nullptr);
    DataEngine()->SetTextIndexTokenFilterCallback(nullptr, nullptr);
  }
};

// A word's value is the offset of its first occurrence, or its number of occurrences when count is
// set. In "Don't stop" the second word starts at offset 6, counted in the original text with the
// apostrophe. The wildcard flag decides whether a trailing asterisk stays with the word.
TEST(FullTextWords, SplittingCases) {
  struct Case {
    std::string text;
    bool count;
    bool wildcard;
    std::string expected;
  };
  const std::string seventy(70, 'x');
  const Case cases[] = {
      {"Don't stop", false, false, "Dont:0 stop:6"},              // the apostrophe is dropped, not a break
      {"e-mail", false, false, "e:0 mail:2"},                     // the hyphen is a space character
      {seventy, false, false, std::string(61, 'x') + ":0"},       // a long run keeps 61 letters
      {"The cat and THE dog", true, false, "and:1 cat:1 dog:1 The:2"},  // first spelling, counted
      {"red red RED", false, false, "red:0"},                     // one entry, its first offset
      {"quick* fox", false, true, "fox:7 quick*:0"},
      {"quick* fox", false, false, "fox:7 quick:0"},
      {"  ,;  ", false, false, ""},
      {"caf\xE9 ni\xF1o", false, false, "caf\xE9:0 ni\xF1o:5"},   // codes 128-254 make up words
  };
  for (const Case& c : cases) {
    TTextWordList list;
    BuildWordList("T", "F", c.text, list, DefaultTextSpaceChars(), DefaultTextIncludeChars(), c.count, c.wildcard);
    EXPECT_EQ(Words(list), c.expected) << c.text;
  }
}

TEST(FullTextWords, TokenFilterVetoesWordsAndAThrowingHookKeepsThem) {
  HookGuard guard;
  DataEngine()->SetTextIndexTokenFilterCallback(nullptr, [](void*, std::string_view, std::string_view field,
                                                            std::string_view token, bool& include) {
    if (field == "Throwing") throw std::runtime_error("host failure");
    // Setting include to false drops the word but moves no offsets: "plan" still reports 9, its
    // place in the full text.
    include = token != "secret";
  });
  TTextWordList list;
  BuildWordList("T", "F", "a secret plan", list, DefaultTextSpaceChars(), DefaultTextIncludeChars(), false, false);
  EXPECT_EQ(Words(list), "a:0 plan:9");
  // Reuses the list on purpose. The result has no "plan" in it, so BuildWordList replaces earlier
  // entries and does not add to them.
  BuildWordList("T", "Throwing", "a secret", list, DefaultTextSpaceChars(), DefaultTextIncludeChars(), false, false);
  EXPECT_EQ(Words(list), "a:0 secret:2");
}

TEST(FullTextWords, SearchAndOccursOverOneValue) {
  TTextIndexParams params;
  GetDefaultTextIndexParams(params, 0);
  EXPECT_EQ(params.StopWords.Count(), 22);
  struct Case {
    const char* search;
    const char* value;
    bool found;
    int32_t occurs;
  };
  // All search words that are not stop words must be present, while occurrences are added up over
  // the words. "wine red" counts one "wine" and two "red" for 3, and "wine blue" counts 1 yet is
  // not found. A search left with no words matches everything and counts 0.
  const Case cases[] = {
      {"car*", "Cars are red", true, 1},
      {"red", "Red, red wine", true, 2},
      {"the", "nothing here", true, 0},  // stop words are skipped
      {"the*", "nothing here", false, 0},  // a prefix is never a stop word
      {"wine red", "Red, red wine", true, 3},
      {"wine blue", "Red, red wine", false, 1},
      {"", "anything", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextSearchValue(params, 0, "T", "F", c.search, c.value), c.found) << c.search << " / " << c.value;
    EXPECT_EQ(TextOccursValue(params, 0, "T", "F", c.search, c.value), c.occurs) << c.search << " / " << c.value;
  }
}

// Table "Notas": Codigo integer, Titulo string(40), Texto memo; Titulo and
// Texto text-indexed.
class FullTextIndexTest : public CursorTest {
 protected:
  // KeyFields holds column numbers, so slots 0 and 1 name columns 2 and 3. The table stays open in
  // the returned cursor.
  TDataCursor& CreateNotes(const std::string& name = "Notas") {
    TTableCreateParams params =
        Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Titulo", kFieldTypeString, 0, 40),
               Field(3, "Texto", kFieldTypeBlob, kMemoSubType)});
    params.IndexDefinitions[kFullTextIndexPos].KeyFields[0] = 2;
    params.IndexDefinitions[kFullTextIndexPos].KeyFields[1] = 3;
    return CreateOpen(name, params);
  }

  // Fills the title and memo of a record buffer without writing the record. The title may be at
  // most 40 bytes, since it is copied unchecked into 41 bytes that end in a zero. An empty title
  // is stored as blank.
  static void PutText(TDataCursor& cursor, std::vector<uint8_t>& record, const std::string& title,
                      const std::string& memo) {
    std::vector<uint8_t> value(41, 0);
    std::memcpy(value.data(), title.data(), title.size());
    cursor.PutField(2, record.data(), title.empty() ? nullptr : value.data());
    int32_t size = 0;
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    // Truncating first removes the old memo, so a shorter or empty new text leaves no old tail
    // behind. The blob must be open for writing before this.
    cursor.TruncateBlob(3, record.data(), 0);
    if (!memo.empty()) {
      cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(memo.data()),
                     static_cast<int32_t>(memo.size()));
    }
  }

  static void Append(TDataCursor& cursor, int32_t code, const std::string& title, const std::string& memo) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    uint8_t value[4];
    WriteI32(value, 0, code);
    cursor.PutField(1, record.data(), value);
    PutText(cursor, record, title, memo);
    cursor.AppendRecord(record.data());
    // The blob is freed only after AppendRecord, which still needs the memo to store it and index
    // its words.
    cursor.FreeBlob(3, record.data());
  }

  // The key of `word` (already upper case) for field `field` and record ID
  // `id`, laid out byte by byte here.
  static std::vector<uint8_t> Key(uint16_t field, const std::string& word, int32_t id) {
    // The 68 bytes are 1 flag byte, 2 for the field number, 61 for the word and 4 for the record
    // ID. The word may be at most 61 bytes, as it starts at 3 and the ID at 64. Shorter words are
    // padded with zeros.
    std::vector<uint8_t> key(68, 0);
    key[0] = 1;
    key[1] = static_cast<uint8_t>(field >> 8);
    key[2] = static_cast<uint8_t>(field);
    std::memcpy(key.data() + 3, word.data(), word.size());
    // Flipping the sign bit and storing the high byte first makes byte order match signed order:
    // ID 1 becomes 80 00 00 01, and ID -1 becomes 7F FF FF FF, which sorts before it.
    const uint32_t flipped = static_cast<uint32_t>(id) ^ 0x80000000u;
    key[64] = static_cast<uint8_t>(flipped >> 24);
    key[65] = static_cast<uint8_t>(flipped >> 16);
    key[66] = static_cast<uint8_t>(flipped >> 8);
    key[67] = static_cast<uint8_t>(flipped);
    return key;
  }

  // Searches the table's own index file for the complete key, record ID included, so a hit proves
  // that this word belongs to this record. The key information must outlive the tree, which keeps
  // a pointer to it.
  static bool HasKey(TDataCursor& cursor, const std::vector<uint8_t>& key) {
    TKeyInformation keys;
    keys.Assign(kFullTextIndexPos, cursor.GetIndexDefinition(kFullTextIndexPos), cursor.GetDataTable()->DataFile());
    TIndexTree tree(&cursor.GetDataTable()->IndexFile(), kFullTextIndexPos, &keys, &cursor);
    return tree.SearchIndexKeys(key.data());
  }

  // Counts the keys of all records and both text columns together, so it also reveals stray keys
  // that no HasKey call asks about.
  static int64_t KeyCount(TDataCursor& cursor) { return cursor.GetIndexSpaceStats(kFullTextIndexPos).KeyCount; }

  // Starts at the root page of the full-text index and passes the table's count of used records
  // along. It checks the structure of the tree, which HasKey and KeyCount alone would not prove.
  static bool TreeValid(TDataCursor& cursor) {
    TKeyInformation keys;
    keys.Assign(kFullTextIndexPos, cursor.GetIndexDefinition(kFullTextIndexPos), cursor.GetDataTable()->DataFile());
    TIndexTree tree(&cursor.GetDataTable()->IndexFile(), kFullTextIndexPos, &keys, &cursor);
    return tree.VerifyNextIndexPage(cursor.GetDataTable()->IndexFile().GetRootPageNumber(kFullTextIndexPos), nullptr,
                                    0, cursor.GetDataTable()->GetPhysicalRecordsUsed());
  }

  // Edits the current record through `change`.
  static void Modify(TDataCursor& cursor, const std::function<void(std::vector<uint8_t>&)>& change) {
    // The cursor must already stand on a record. The edit arrives as a callback so that it works
    // on the buffer just read and is stored at once. A failed ASSERT here leaves only Modify, not
    // the calling test.
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    change(record);
    cursor.ModifyRecord(record.data());
  }
};

TEST_F(FullTextIndexTest, AppendAddsOneKeyPerDistinctNonStopWord) {
  TDataCursor& cursor = CreateNotes();
  Append(cursor, 1, "The cat and THE dog", "Don't stop the e-mail, dog");
  const std::vector<std::vector<uint8_t>> expected = {
      Key(2, "CAT", 1), Key(2, "DOG", 1),  Key(3, "DONT", 1), Key(3, "STOP", 1),
      Key(3, "E", 1),   Key(3, "MAIL", 1), Key(3, "DOG", 1),
  };
  // The failure message prints the word from offset 3 as a C string. The zero padding after these
  // short words ends it.
  for (const auto& key : expected) EXPECT_TRUE(HasKey(cursor, key)) << reinterpret_cast<const char*>(key.data() + 3);
  EXPECT_FALSE(HasKey(cursor, Key(2, "THE", 1)));
  EXPECT_FALSE(HasKey(cursor, Key(2, "AND", 1)));
  // The title gives "cat" and "dog", and the memo "dont", "stop", "e", "mail" and "dog". The field
  // number is part of the key, so "dog" counts once for each column.
  EXPECT_EQ(KeyCount(cursor), 7);
  // A word of 70 letters keeps its first 61, with no terminator.
  Append(cursor, 2, "", std::string(70, 'q'));
  // A word of 61 letters fills bytes 3 to 63 completely, and the record ID follows directly.
  EXPECT_TRUE(HasKey(cursor, Key(3, std::string(61, 'Q'), 2)));
}

TEST_F(FullTextIndexTest, WritesKeepTheKeysAndOnlyChangedWordsMove) {
  TDataCursor& cursor = CreateNotes();
  Append(cursor, 1, "red car", "old memo words");
  Append(cursor, 2, "blue car", "");
  ASSERT_TRUE(cursor.SetToRecordNumber(1));
  Modify(cursor, [&](std::vector<uint8_t>& record) { PutText(cursor, record, "red bus", "new memo words"); });
  EXPECT_TRUE(HasKey(cursor, Key(2, "RED", 1)));
  EXPECT_TRUE(HasKey(cursor, Key(2, "BUS", 1)));
  EXPECT_FALSE(HasKey(cursor, Key(2, "CAR", 1)));
  // The same word in record 2 has a different record ID in its key, so removing it from record 1
  // must not touch it.
  EXPECT_TRUE(HasKey(cursor, Key(2, "CAR", 2)));
  EXPECT_TRUE(HasKey(cursor, Key(3, "NEW", 1)));
  EXPECT_FALSE(HasKey(cursor, Key(3, "OLD", 1)));
  // Two title words for record 1, two for record 2, and the three memo words "new", "memo" and
  // "words".
  EXPECT_EQ(KeyCount(cursor), 2 + 2 + 3);

  // A memo left alone keeps its keys while the title changes.
  Modify(cursor, [&](std::vector<uint8_t>& record) {
    std::vector<uint8_t> value(41, 0);
    std::memcpy(value.data(), "green bus", 9);
    // Only column 2 is put and the memo is never opened, so the modify has to work out on its own
    // that the memo is unchanged.
    cursor.PutField(2, record.data(), value.data());
  });
  EXPECT_TRUE(HasKey(cursor, Key(3, "MEMO", 1)));
  EXPECT_TRUE(HasKey(cursor, Key(2, "GREEN", 1)));

  // Deleting takes every word of the record, memo included.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  // Reads the record into a buffer of its own, because DeleteRecord takes the current contents.
  ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  cursor.DeleteRecord(record.data());
  // What remains is "blue" and "car" of record 2, whose memo was empty.
  EXPECT_EQ(KeyCount(cursor), 2);
  EXPECT_TRUE(TreeValid(cursor));
}

TEST_F(FullTextIndexTest, ThrowingTextFilterIndexesTheUnfilteredText) {
  // Declared ahead of the hook's installation, so that the hook is removed however the test ends.
  HookGuard guard;
  DataEngine()->SetTextIndexFilterCallback(
      nullptr, [](void*, std::string_view, std::string_view, std::string&) { throw std::runtime_error("host"); });
  TDataCursor& cursor = CreateNotes();
  Append(cursor, 1, "plain words", "");
  // A failure in the host's hook must neither stop the append nor lose the words. The keys come
  // from the text as it was before the call.
  EXPECT_TRUE(HasKey(cursor, Key(2, "PLAIN", 1)));
  EXPECT_TRUE(HasKey(cursor, Key(2, "WORDS", 1)));
}

TEST_F(FullTextIndexTest, TextFilterRewritesTheIndexedText) {
  HookGuard guard;
  // The hook edits the text in place through the reference, and the words are split from the
  // result.
  DataEngine()->SetTextIndexFilterCallback(nullptr, [](void*, std::string_view, std::string_view, std::string& text) {
    if (text == "<b>bold</b>") text = "bold";
  });
  TDataCursor& cursor = CreateNotes();
  Append(cursor, 1, "<b>bold</b>", "");
  EXPECT_TRUE(HasKey(cursor, Key(2, "BOLD", 1)));
  // A single key in all means that no part of the markup was indexed alongside "bold".
  EXPECT_EQ(KeyCount(cursor), 1);
}

// A corpus of memo rows built from a fixed vocabulary by a fixed sequence.
std::string CorpusText(uint32_t& seed) {
  // The vocabulary has words sharing a prefix, stop words and mixed case, so that prefix, stop
  // word and case handling all meet in the same corpus.
  static const char* const kWords[] = {"quick", "quickly", "quiet", "fox",   "foxes", "brown", "lazy", "dog",
                                       "the",   "red",     "wine",  "Zebra", "zeta",  "and",   "of",   "QUICKER"};
  std::string text;
  // The seed is carried from row to row through the reference. Unsigned arithmetic wraps in a
  // defined way, so the same seed gives the same corpus on every run. Results are taken from the
  // higher bits, as the low bits of such a generator repeat quickly.
  seed = seed * 1103515245u + 12345u;
  // The remainder is 0 to 8, which gives each row 3 to 11 words.
  const int32_t count = 3 + static_cast<int32_t>((seed >> 16) % 9);
  for (int32_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (!text.empty()) text += (seed & 0x100) != 0 ? ", " : " ";
    text += kWords[(seed >> 16) % 16];
  }
  return text;
}

TEST_F(FullTextIndexTest, IndexedSearchEqualsTheRecordByRecordSearch) {
  TDataCursor& cursor = CreateNotes();
  constexpr int32_t kRows = 10000;
  uint32_t seed = 7;
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= kRows; ++i) {
    // Row codes start at 1 and the vector at 0, so the text of code n is texts[n - 1]. The
    // comparison below depends on this.
    texts.push_back(CorpusText(seed));
    Append(cursor, i, "", texts.back());
  }
  // Some rows go, so the index has been kept, not only built.
  for (int32_t number : {5, 500, 5000}) {
    ASSERT_TRUE(cursor.SetToRecordNumber(number));
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
    cursor.DeleteRecord(record.data());
  }
  // The live records: physical number and code.
  std::vector<std::pair<int32_t, int32_t>> live;
  // Both numbers are kept because the index answers with physical record numbers, while the texts
  // in memory are found by code.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    bool blank = true;
    uint8_t value[4];
    cursor.GetField(1, record.data(), blank, value);
    live.emplace_back(cursor.GetPhysicalRecordNumber(), ReadI32(value, 0));
  }
  // Makes sure the walk has seen each of the 9,997 remaining rows before any answer is compared.
  ASSERT_EQ(live.size(), static_cast<size_t>(kRows - 3));
  for (const char* query : {"quick* fox", "fox", "QUICK", "zeta* red", "the", "lazy dog wine", "quie*", "nothing"}) {
    TDataBitmap indexed;
    ASSERT_TRUE(cursor.TextSearchIndexedRecords(3, query, indexed));
    // The queries cover prefixes, several words, a different case, a lone stop word and "nothing",
    // which is not in the vocabulary.
    const std::string search = query;
    // The indexed answer of stop words alone is the empty set.
    const bool only_stop_words = search == "the";
    int32_t walked = 0;
    int32_t agreed = 0;
    for (const auto& [number, code] : live) {
      // Searches the text kept in memory, so this side of the comparison does not depend on the
      // index.
      const bool found = cursor.TextSearch(3, search, texts[static_cast<size_t>(code - 1)]);
      walked += found ? 1 : 0;
      // For "the" the walk finds every row, because no required word remains, while the index
      // returns an empty set. The condition expects that difference, so agreed still has to reach
      // the full count.
      if (indexed.BitSet(number) == (found && !only_stop_words)) ++agreed;
    }
    EXPECT_EQ(agreed, kRows - 3) << query;
    // The loop looks only at live records. The total also catches bits set for deleted records,
    // such as keys that a delete left behind.
    EXPECT_EQ(indexed.TotalBitsSet(), only_stop_words ? 0 : walked) << query;
    if (!only_stop_words && search != "nothing") {
      // Guards against a test that passes because both answers are empty.
      EXPECT_GT(walked, 0) << query;
    }
  }
  TDataBitmap none;
  // Column 1 is not text-indexed, so the indexed search declines by returning false.
  EXPECT_FALSE(cursor.TextSearchIndexedRecords(1, "fox", none));
  EXPECT_EQ(cursor.TextOccurs(3, "red", "Red, red wine"), 2);
}

// ---- Stored parameters ------------------------------------------------------------------

std::vector<std::string> ManyStopWords() {
  // About 6,000 bytes of words: more than one 4,096-byte page.
  std::vector<std::string> words;
  // The numbers run from 1000 to 1299, which makes all 300 words distinct and equally long.
  for (int32_t i = 0; i < 300; ++i) words.push_back("stopword" + std::to_string(1000 + i));
  return words;
}

// Return codes tell the failures apart: 1 for a wrong number of stop words, 2 for a missing one
// and 3 for a character set that was not read back.
KELVO_SCENARIO(full_text_params_read) {
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  auto session = std::make_unique<TDataSession>(DataEngine());
  TDataDirectory* db = session->OpenDataDirectory("Empresa", args.at(0), false, false, false);
  // The cursor is declared after the session and is therefore destroyed first. The other way
  // round, the session would free the database and the cursor with it before this pointer did.
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName("Notas");
  cursor->OpenCursor();
  const TTextIndexParams& params = cursor->GetTextIndexParams();
  const std::vector<std::string> expected = ManyStopWords();
  if (params.StopWords.Count() != static_cast<int32_t>(expected.size())) return 1;
  for (const std::string& word : expected)
    if (!params.IsStopWord(word)) return 2;
  if (params.SpaceChars.test('x') != true || params.IncludeChars.test('-') != true) return 3;
  return 0;
}

TEST_F(FullTextIndexTest, StopWordsOverSeveralPagesAreReadBackByAnotherProcess) {
  TDataCursor& cursor = CreateNotes();
  EXPECT_EQ(cursor.GetTextIndexParams().StopWords.Count(), 22);
  const std::vector<std::string> words = ManyStopWords();
  TCharSet space = DefaultTextSpaceChars();
  TCharSet include = DefaultTextIncludeChars();
  // Both changes go against the defaults, where x is part of words and the hyphen separates them.
  // A reader that fell back on the defaults would fail on them.
  space.set('x');
  include.set('-');
  cursor.SetTextIndexParams(&words, space, include);
  // The cursor that created the table has it exclusively, so it must close before the other
  // process can open the table.
  cursor.CloseCursor();
  EXPECT_EQ(kelvo_test::RunScenario("full_text_params_read", {dir_.path()}), 0);

  // The new stop words take effect for new keys at once.
  cursor.SetExclusive(false);
  cursor.OpenCursor();
  Append(cursor, 1, "stopword1005 plain", "");
  // Neither test word contains an x, which now splits words. A missing key can therefore only come
  // from the new stop list.
  EXPECT_FALSE(HasKey(cursor, Key(2, "STOPWORD1005", 1)));
  EXPECT_TRUE(HasKey(cursor, Key(2, "PLAIN", 1)));
}

TEST_F(FullTextIndexTest, DamagedParameterPagesAre8965) {
  TDataCursor& cursor = CreateNotes();
  const std::vector<std::string> words = ManyStopWords();
  cursor.SetTextIndexParams(&words, DefaultTextSpaceChars(), DefaultTextIncludeChars());
  // The page size is taken while the cursor is open, since patch needs it when the table is
  // closed.
  const int32_t page_size = cursor.GetIndexPageSize();
  cursor.CloseCursor();
  cursor.OpenCursor();
  // The parameters live in a chain of data pages that starts here. A root above 0 confirms that
  // the chain exists before it is damaged.
  const int32_t root = cursor.GetDataTable()->IndexFile().GetDataRootPageNumber(kFullTextIndexPos);
  ASSERT_GT(root, 0);
  cursor.CloseCursor();
  const std::string path = dir_.path() + "/Notas.idx";
  auto patch = [&](int32_t page, size_t at, const std::vector<uint8_t>& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1 and begin at byte 25,088. With 4,096-byte pages, offset 7 of page
    // 3 is 25,088 + 8,192 + 7 = 33,287. Opening for both input and output keeps the rest of the
    // file as it was.
    file.seekp(static_cast<std::streamoff>(25088 + int64_t{page - 1} * page_size + static_cast<int64_t>(at)));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // Opens the table afresh each time so that the patched pages are read from disk, and closes it
  // again so that the next patch works on a closed file. Returns 0 when the parameters load
  // without an error.
  auto read_params = [&]() -> uint16_t {
    cursor.OpenCursor();
    uint16_t code = 0;
    try {
      cursor.GetTextIndexParams();
    } catch (const ENUXTOREngineError& error) {
      code = error.ErrorCode;
    }
    cursor.CloseCursor();
    return code;
  };
  // The untouched file must read without error, so that the later failures can be put down to the
  // patches.
  ASSERT_EQ(read_params(), 0);
  // The first page links to itself: the chain goes round in a loop.
  patch(root, 7, {static_cast<uint8_t>(root), static_cast<uint8_t>(root >> 8), 0, 0});
  EXPECT_EQ(read_params(), NUXTOR_INDEXCORRUPT);
  // A root page of another type.
  patch(root, 0, {kLeafPage});
  EXPECT_EQ(read_params(), NUXTOR_INDEXCORRUPT);
}

}  // namespace
