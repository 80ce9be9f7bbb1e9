/*
 * Exercises the index file of a table from the outside: its on-disk layout, index definitions,
 * page allocation, header checks and encryption. Each test works on the fixture's shared objects,
 * index_ for the file under test and data_ for the table it belongs to, so the data file has to
 * exist before the index file. Tests either call index_ and read the result back, or write it out,
 * change or compare raw bytes at index_path_, and open it again. Expected failures are compared as
 * numeric error codes, with 0 standing for no error.
 */
#include "engine/storage/index_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::PutU16;
using storage_test::PutU32;
using storage_test::ReadWhole;
using storage_test::U16At;
using storage_test::U32At;
using storage_test::WriteWhole;

namespace {

// Field numbers of SampleFields.
constexpr uint16_t kCode = 1;
constexpr uint16_t kName = 2;
constexpr uint16_t kNotes = 3;  // memo
constexpr uint16_t kPhoto = 4;  // BLOB

// Builds a definition in memory only; nothing is registered until a test passes it on. KeySize is
// a fixed 10 whatever fields are given, so a test that cares about the size sets its own. Fields
// fill KeyFields from slot 0 in the order listed, which is the order of the key's parts.
TIndexDefinition Secondary(const std::string& name, std::initializer_list<uint16_t> fields, bool unique = false) {
  TIndexDefinition d;
  d.IndexName = name;
  d.KeyUnique = unique;
  d.KeyFieldCount = static_cast<uint8_t>(fields.size());
  size_t i = 0;
  for (uint16_t f : fields) d.KeyFields[i++] = f;
  d.KeySize = 10;
  return d;
}

// GoogleTest builds a new fixture for each test and runs SetUp first, so page numbers and index
// slots start from the same state every time. That is why tests can expect literal values such as
// page 1 for the first page taken.
class IndexFileTest : public storage_test::TableFilesTest {
 protected:
  void SetUp() override {
    // The data file comes first because index definitions are checked against its fields, and its
    // header supplies the page size used to open the index file.
    CreateData(storage_test::SampleFields());
    CreateIndex();
  }

  // Drops the in-memory state and loads it from disk. It writes nothing explicitly, so callers
  // first write the header, definitions and pages they expect to find again.
  void Reopen() {
    index_.CloseFile();
    index_.OpenFile();
  }

  // Appends an empty leaf page for `position`, released.
  int32_t AppendPage(int32_t position, bool with_key) {
    TPage* page = nullptr;
    EXPECT_TRUE(index_.TakeFreePage(nullptr, position, page));
    page->SetPageType(kLeafPage);
    if (with_key) {
      // The key must fill the KeySize of the index at this position exactly, so the length is
      // taken from its definition. Every byte is 0x41, which lets a later test recognise the key
      // after a round trip.
      std::vector<uint8_t> key(index_.GetIndexDefinition(position).KeySize, 0x41);
      int32_t c = 0;
      // InsertKey reports through c where the key went, and SetRecordNumber needs that position.
      // Keys count from 1, so the first key of a page is read back with GetKey(1).
      page->InsertKey(key.data(), c);
      page->SetRecordNumber(c, 1);
    }
    // The number is copied out before PutBuffer, since the page must not be touched once it has
    // been released.
    const int32_t number = page->Number();
    index_.PutBuffer(page);
    return number;
  }
};

// A key size read from disk opens (the repair fixes it) but no page is
// laid out by one past what a page can hold: 1,011 / 3 + 4 here.
TEST_F(IndexFileTest, KeySizeBeyondAPageIsRefusedWhenAPageUsesIt) {
  index_.AddSecondaryIndex(Secondary("ByName", {kName}));
  index_.WriteHeader(true);
  index_.WriteIndexes(true);
  index_.CloseFile();
  // Read only after CloseFile, so this is a complete image that each case can copy and patch on
  // its own.
  const std::string good = ReadWhole(index_path_);
  EXPECT_EQ(index_.MaxKeySize(), 341);
  const struct {
    uint16_t key_size;
    // With 1,011 / 3 + 4 = 341 as the limit, 341 is the last size accepted and 342 the first
    // refused; 65535 is the largest value the two-byte field can hold.
    uint16_t error;
  } cases[] = {{341, 0}, {342, NUXTOR_HEADERCORRUPT}, {65535, NUXTOR_HEADERCORRUPT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_size);
    std::string bytes = good;
    // Patches the key size of slot 1, ByName: one definition past the primary in slot 0, then 61
    // bytes into the definition. Slot 0 stays intact, which is what lets the AppendPage call for
    // position 0 succeed below.
    PutU16(bytes, kIndexDefinitionsAt + kIndexDefinitionSize + 61, c.key_size);
    WriteWhole(index_path_, bytes);
    // Opening has to succeed even for 65535; the refusal comes later, when a page of that index is
    // requested.
    ASSERT_EQ(ErrorOf([&] { index_.OpenFile(); }), 0);
    TPage* page = nullptr;
    EXPECT_EQ(ErrorOf([&] {
                if (index_.TakeFreePage(nullptr, 1, page)) index_.PutBuffer(page);
              }),
              c.error);
    EXPECT_GT(AppendPage(0, true), 0) << "the other indexes go on working";
    index_.FreeBuffers();
    index_.CloseFile();
  }
}

// Offsets and values below are those of the file format, written out here
// rather than taken from the writer.
TEST_F(IndexFileTest, HeaderAndDefinitionsAreLaidOutByteForByte) {
  TIndexDefinition by_name = Secondary("ByName", {kName, kCode});
  by_name.KeyCaseInsensitive = true;
  by_name.KeyCompressionType = icFull;
  by_name.KeyDescendingFields[1] = true;
  by_name.KeySize = 22;
  index_.AddSecondaryIndex(by_name);
  // Neither page 7 nor page 9 exists. Writing and reopening still keep these numbers, because
  // comparing roots with the end of the file is the job of CheckHeader.
  index_.SetRootPageNumber(1, 7);
  index_.SetDataRootPageNumber(31, 9);
  ASSERT_TRUE(index_.WriteHeader(false));
  ASSERT_TRUE(index_.WriteIndexes(false));

  const std::string bytes = ReadWhole(index_path_);
  // 512 header bytes plus 32 definitions of 768 bytes: 512 + 24,576 = 25,088. Slot 0 is the
  // primary index, 1 to 30 are secondary and 31 is the text index. The first page follows directly
  // after.
  ASSERT_EQ(bytes.size(), 25088u);
  EXPECT_EQ(U32At(bytes, 0), 2u);  // the create wrote once, this is the second header write
  EXPECT_EQ(bytes[8], 6);
  const TMD5Digest signature = MD5String("NUXTOR2026");
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(U32At(bytes, 25), 0u);
  EXPECT_EQ(U32At(bytes, 29), 1u);
  EXPECT_EQ(bytes[33], 1);
  // Two tables of 32 four-byte page numbers lie back to back: roots from 34 and data roots from
  // 162, as 34 + 4 * 32 = 162. Slot 1 is therefore at 38 and slot 31 of the second table at 286.
  EXPECT_EQ(U32At(bytes, 34 + 4 * 1), 7u);
  EXPECT_EQ(U32At(bytes, 162 + 4 * 31), 9u);
  EXPECT_EQ(bytes.substr(291, 221), std::string(221, '\0'));

  const size_t primary = 512;
  EXPECT_EQ(bytes[primary], 0);                   // no name
  EXPECT_EQ(U16At(bytes, primary + 61), 5);       // key size
  EXPECT_EQ(bytes[primary + 128], 1);             // unique
  EXPECT_EQ(bytes[primary + 129], 0);             // not compressed
  EXPECT_EQ(bytes[primary + 130], 1);             // one key field
  EXPECT_EQ(U16At(bytes, primary + 259), 65535);  // RecordID
  EXPECT_EQ(bytes[primary + 515], 0);             // key statistics kept

  const size_t second = 512 + 768;
  // Names are stored as a length byte followed by the characters, so the text starts one byte into
  // the definition.
  EXPECT_EQ(bytes[second], 6);
  EXPECT_EQ(bytes.substr(second + 1, 6), "ByName");
  EXPECT_EQ(U16At(bytes, second + 61), 22);
  EXPECT_EQ(bytes[second + 127], 1);  // case-insensitive
  EXPECT_EQ(bytes[second + 128], 0);
  EXPECT_EQ(bytes[second + 129], 3);
  EXPECT_EQ(bytes[second + 130], 2);
  EXPECT_EQ(bytes[second + 131], 0);
  // Descending flags take one byte per key field from offset 131, and field numbers two bytes each
  // from 259. The second key field is thus at 132 and 261.
  EXPECT_EQ(bytes[second + 132], 1);  // second field descending
  EXPECT_EQ(U16At(bytes, second + 259), kName);
  EXPECT_EQ(U16At(bytes, second + 261), kCode);
  EXPECT_EQ(bytes.substr(second + 518, 250), std::string(250, '\0'));

  const size_t text = 512 + 31 * 768;
  EXPECT_EQ(bytes[text], 8);
  EXPECT_EQ(bytes.substr(text + 1, 8), "Sys Text");
  EXPECT_EQ(U16At(bytes, text + 61), 68);
  EXPECT_EQ(bytes[text + 129], 3);
  EXPECT_EQ(bytes[text + 515], 1);
  // Unused slots are zero.
  EXPECT_EQ(bytes.substr(512 + 2 * 768, 29 * 768), std::string(29 * 768, '\0'));

  Reopen();
  EXPECT_EQ(index_.GetIndexCount(), 1);
  EXPECT_EQ(index_.GetRootPageNumber(1), 7);
  EXPECT_EQ(index_.GetIndexDefinition(1).KeyFields[1], kCode);
  EXPECT_TRUE(index_.GetIndexDefinition(1).KeyDescendingFields[1]);
  EXPECT_TRUE(index_.GetAutoPrimaryIndex());
  // The index was added as ByName, so finding it in capitals shows that name lookup ignores case.
  EXPECT_TRUE(index_.IndexExists("BYNAME"));
}

TEST_F(IndexFileTest, DamagedHeaderIsRefusedAtOpenAndLeavesTheFileClosed) {
  index_.CloseFile();
  const std::string good = ReadWhole(index_path_);
  // A damage function changes a private copy of the valid image, so the cases can't influence each
  // other.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  const Case cases[] = {
      {"older version", [](std::string& b) { b[8] = 5; }, NUXTOR_OLDVERSION},
      {"unknown version", [](std::string& b) { b[8] = 7; }, NUXTOR_BADSIGNATURE},
      {"foreign signature", [](std::string& b) { b[9] ^= 1; }, NUXTOR_BADSIGNATURE},
      {"31 secondary indexes", [](std::string& b) { b[33] = 31; }, NUXTOR_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    WriteWhole(index_path_, bytes);
    EXPECT_EQ(ErrorOf([&] { index_.OpenFile(); }), c.code);
    // A failed open must leave the object closed, otherwise the next round could neither replace
    // the file nor open it again.
    EXPECT_FALSE(index_.IsOpen());
  }
  WriteWhole(index_path_, good);
  // The undamaged image opens with the same object, so the earlier refusals left nothing behind in
  // it.
  EXPECT_EQ(ErrorOf([&] { index_.OpenFile(); }), 0);
  index_.CloseFile();

  // The data header gives the page size; a zero size cannot describe pages.
  data_.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", 0, 512, 0);
  EXPECT_EQ(ErrorOf([&] { index_.OpenFile(); }), NUXTOR_HEADERCORRUPT);
  EXPECT_FALSE(index_.IsOpen());
}

TEST_F(IndexFileTest, DefinitionErrorsLeaveTheIndexesUnchanged) {
  TIndexDefinition too_many = Secondary("Wide", {kCode});
  // Only the count is raised; KeyFields still holds a single entry. The limit must therefore be
  // tested on the count itself, before the fields are walked.
  too_many.KeyFieldCount = 129;
  // The lambdas run later, inside the loop, so the "name in use" case meets the ByName index added
  // just before it. Its trailing blank and lower case show that neither makes a name different.
  struct Case {
    const char* what;
    std::function<void()> add;
    uint16_t code;
  };
  const Case cases[] = {
      {"name missing", [&] { index_.AddSecondaryIndex(Secondary("", {kCode})); }, NUXTOR_INDEXNAMEREQUIRED},
      {"digit first", [&] { index_.AddSecondaryIndex(Secondary("1abc", {kCode})); }, NUXTOR_INVALIDINDEXNAME},
      {"blank first", [&] { index_.AddSecondaryIndex(Secondary(" abc", {kCode})); }, NUXTOR_INVALIDINDEXNAME},
      {"name in use", [&] { index_.AddSecondaryIndex(Secondary("byname ", {kCode})); }, NUXTOR_INDEXEXISTS},
      {"BLOB key field", [&] { index_.AddSecondaryIndex(Secondary("ByPhoto", {kPhoto})); }, NUXTOR_SEARCHCOLREQD},
      {"unknown key field", [&] { index_.AddSecondaryIndex(Secondary("ByNone", {99})); }, NUXTOR_SEARCHCOLREQD},
      {"129 key fields", [&] { index_.AddSecondaryIndex(too_many); }, NUXTOR_INDEXLIMIT},
      {"primary BLOB field", [&] { index_.AddPrimaryIndex(Secondary("", {kCode, kNotes}, true)); },
       NUXTOR_SEARCHCOLREQD},
  };
  index_.AddSecondaryIndex(Secondary("ByName", {kName}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.add), c.code);
    EXPECT_EQ(index_.GetIndexCount(), 1);
    EXPECT_TRUE(index_.GetAutoPrimaryIndex());
  }
  // Written out instead of using ErrorOf because the exception's index and table names are checked
  // too, not just its code.
  try {
    index_.AddSecondaryIndex(Secondary("ByName", {kName}));
    FAIL();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorIndexName, "ByName");
    EXPECT_EQ(error.ErrorTableName, "customers");
  }

  // A user-defined primary index replaces the automatic one, once.
  index_.AddPrimaryIndex(Secondary("ignored", {kCode}, false));
  EXPECT_FALSE(index_.GetAutoPrimaryIndex());
  EXPECT_EQ(index_.GetIndexDefinition(0).IndexName, "");
  EXPECT_TRUE(index_.GetIndexDefinition(0).KeyUnique);
  EXPECT_EQ(ErrorOf([&] { index_.AddPrimaryIndex(Secondary("", {kName}, true)); }), NUXTOR_PRIMARYKEYREDEFINE);

  // ByName already holds slot 1, so these 29 additions fill slots 2 to 30 and the next one exceeds
  // the limit.
  for (int i = 2; i <= 30; ++i) index_.AddSecondaryIndex(Secondary("Index" + std::to_string(i), {kCode}));
  EXPECT_EQ(ErrorOf([&] { index_.AddSecondaryIndex(Secondary("OneTooMany", {kCode})); }), NUXTOR_INDEXLIMIT);
  EXPECT_EQ(index_.GetIndexCount(), 30);
}

TEST_F(IndexFileTest, DeletingIndexesMovesLaterSlotsDownOrEmptiesTheIndex) {
  for (int i = 1; i <= 30; ++i) {
    index_.AddSecondaryIndex(Secondary("Index" + std::to_string(i), {kCode}));
    // Each slot gets its own numbers, so a definition moved without its root or data root would
    // show up. After slot 1 is deleted, it must hold Index2 with 102 and 202.
    index_.SetRootPageNumber(i, 100 + i);
    index_.SetDataRootPageNumber(i, 200 + i);
  }
  index_.DeleteIndex(1, true);
  EXPECT_EQ(index_.GetIndexCount(), 29);
  for (int i = 1; i <= 29; ++i) {
    EXPECT_EQ(index_.GetIndexDefinition(i).IndexName, "Index" + std::to_string(i + 1));
    EXPECT_EQ(index_.GetRootPageNumber(i), 100 + i + 1);
    EXPECT_EQ(index_.GetDataRootPageNumber(i), 200 + i + 1);
  }
  // The slot vacated at the end must be wiped, or the last index would appear twice.
  EXPECT_EQ(index_.GetIndexDefinition(30).IndexName, "");
  EXPECT_EQ(index_.GetIndexDefinition(30).KeySize, 0);
  EXPECT_EQ(index_.GetRootPageNumber(30), 0);

  // Without adjusting, the index stays defined but empty.
  index_.DeleteIndex(5, false);
  // Slot 5 holds Index6 after the shift. Its root goes from 106 to 0 while its name and the index
  // count stay.
  EXPECT_EQ(index_.GetIndexCount(), 29);
  EXPECT_EQ(index_.GetRootPageNumber(5), 0);
  EXPECT_EQ(index_.GetIndexDefinition(5).IndexName, "Index6");

  // A user-defined primary index falls back to the automatic one.
  index_.AddPrimaryIndex(Secondary("", {kName}, true));
  index_.SetRootPageNumber(0, 55);
  index_.DeleteIndex(0, true);
  EXPECT_TRUE(index_.GetAutoPrimaryIndex());
  EXPECT_EQ(index_.GetIndexDefinition(0).KeySize, 5);
  EXPECT_EQ(index_.GetRootPageNumber(0), 0);
  EXPECT_TRUE(index_.IndexesAreDirty());
}

TEST_F(IndexFileTest, FreePagesAreReusedAndALivePageIsNeverHandedOut) {
  // Page 0 means "no page" and is accepted as a link. Any other number must lie below
  // NextEndingPage, which is 1 while the file has no pages.
  EXPECT_TRUE(index_.CheckPageNumber(0));
  EXPECT_FALSE(index_.CheckPageNumber(1));
  const int32_t first = AppendPage(0, true);
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(index_.CheckPageNumber(1));
  EXPECT_FALSE(index_.CheckPageNumber(2));
  const int32_t second = AppendPage(0, true);

  // A freed page heads the chain and is the next one taken.
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(index_.GetBuffer(nullptr, 0, second, false, 0, buffer));
  // FreePage takes the buffer while it is still in use and no PutBuffer follows, so the call also
  // ends this use of the page.
  index_.FreePage(static_cast<TPage*>(buffer));
  EXPECT_EQ(index_.GetHeader().NextFreePage, second);
  // Page 2 comes back from the chain, so the chain is empty again and NextEndingPage stays at 3.
  // It is refilled without a key on purpose: below, only its role as a root can cause the refusal.
  EXPECT_EQ(AppendPage(0, false), second);
  EXPECT_EQ(index_.GetHeader().NextFreePage, 0);
  EXPECT_EQ(index_.GetHeader().NextEndingPage, 3);

  // Each head value is a corrupt start of the free chain. TakeFreePage must notice it before
  // handing out the page, or live data would be overwritten.
  struct Case {
    const char* what;
    int32_t head;
  };
  index_.SetRootPageNumber(0, second);
  const Case cases[] = {
      {"a page holding keys", first},
      {"a root page", second},
      {"a page past the end", 3},
      {"a negative number", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    index_.SetNextFreePageNumber(c.head);
    TPage* page = nullptr;
    EXPECT_EQ(ErrorOf([&] { index_.TakeFreePage(nullptr, 0, page); }), NUXTOR_INDEXCORRUPT);
    EXPECT_EQ(page, nullptr);
  }
  ASSERT_TRUE(index_.GetBuffer(nullptr, 0, first, false, 0, buffer));
  EXPECT_EQ(static_cast<TPage*>(buffer)->GetNumberOfKeys(), 1);  // untouched
  // A count of 1 is this test's own use. A higher one would mean that a refused TakeFreePage had
  // kept the page it inspected.
  EXPECT_EQ(buffer->UseCount(), 1);
  index_.PutBuffer(buffer);
}

TEST_F(IndexFileTest, ClearingTheHeaderEmptiesEveryIndexAndForgetsCachedPages) {
  index_.AddSecondaryIndex(Secondary("ByName", {kName}));
  index_.SetRootPageNumber(1, AppendPage(1, true));
  AppendPage(1, true);
  // Puts both pages into the file, so that the size check afterwards proves they were cut off and
  // not merely left unwritten.
  index_.FlushBuffers();
  index_.ClearHeader();
  index_.WriteHeader(false);
  EXPECT_EQ(ReadWhole(index_path_).size(), 25088u);
  EXPECT_EQ(index_.GetRootPageNumber(1), 0);
  EXPECT_EQ(index_.GetHeader().NextEndingPage, 1);
  // Clearing drops pages and roots but keeps the definitions, so the table's indexes remain
  // defined and can be filled again.
  EXPECT_EQ(index_.GetIndexDefinition(1).IndexName, "ByName");
  // Page 1 is new again: no page of the cut file is served from the cache.
  TPage* page = nullptr;
  ASSERT_TRUE(index_.TakeFreePage(nullptr, 1, page));
  EXPECT_EQ(page->Number(), 1);
  // The old page 1 held one key, so a count of 0 tells a fresh page from a stale cached one.
  EXPECT_EQ(page->GetNumberOfKeys(), 0);
  index_.PutBuffer(page);
}

TEST_F(IndexFileTest, EncryptedTableEnciphersHeaderDefinitionsAndPages) {
  index_.CloseFile();
  // Set before CreateIndex, because creating the file already writes a header and that one has to
  // be enciphered as well.
  owner_.encrypted = true;
  CreateIndex();
  index_.AddSecondaryIndex(Secondary("ByName", {kName}));
  index_.SetRootPageNumber(1, AppendPage(1, true));
  index_.FlushBuffers();
  index_.WriteHeader(false);
  index_.WriteIndexes(false);
  const std::string bytes = ReadWhole(index_path_);
  EXPECT_NE(bytes[8], 6);
  EXPECT_NE(bytes.substr(512 + 768 + 1, 6), "ByName");
  // Offset 25088 is the first byte of page 1, where a plain page would show its type.
  EXPECT_NE(bytes[25088], kLeafPage);

  Reopen();
  EXPECT_EQ(index_.GetIndexDefinition(1).IndexName, "ByName");
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(index_.GetBuffer(nullptr, 1, index_.GetRootPageNumber(1), false, 0, buffer));
  auto* page = static_cast<TPage*>(buffer);
  ASSERT_EQ(page->GetNumberOfKeys(), 1);
  // Getting the 0x41 key back after reopening shows that the page is deciphered on reading, not
  // just scrambled on writing.
  EXPECT_EQ(page->GetKey(1)[0], 0x41);
  index_.PutBuffer(page);
}

// Each case spoils one thing of a valid header; CheckHeader must name the
// damage with 8961 (and accept the valid one).
TEST_F(IndexFileTest, CheckHeaderRefusesEveryInconsistency) {
  // VARCHAR(400): 402 key bytes, beyond (1024 - 13) / 3.
  data_.AddFields(storage_test::Fields({{"Code", kFieldTypeInteger},
                                        {"Name", kFieldTypeString, 10},
                                        {"Notes", kFieldTypeBlob, 0, kMemoSubType},
                                        {"Photo", kFieldTypeBlob},
                                        {"Amount", kFieldTypeBCD},
                                        {"Long", kFieldTypeString, 400}}));
  // Takes the definition by value, so by_name stays as it is for the cases that follow.
  auto with = [](TIndexDefinition d, const std::function<void(TIndexDefinition&)>& change) {
    change(d);
    return d;
  };
  const TIndexDefinition by_name = Secondary("ByName", {kName, kCode});
  // SetIndexDefinition and the page number setters store what they are given without the checks of
  // AddSecondaryIndex, which is how these states can be produced at all.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    uint16_t code;
  };
  const Case cases[] = {
      {"valid", [] {}, 0},
      {"text index on a memo", [&] { index_.SetIndexDefinition(31, with(FullTextIndexDefinition(), [](auto& d) {
                                       // A memo is allowed as a key field in slot 31 alone; the
                                       // same field in a primary index is refused with
                                       // NUXTOR_SEARCHCOLREQD in an earlier test.
                                       d.KeyFieldCount = 2;
                                       d.KeyFields[0] = kName;
                                       d.KeyFields[1] = kNotes;
                                     })); },
       0},
      {"free page past the end", [&] { index_.SetNextFreePageNumber(1); }, NUXTOR_HEADERCORRUPT},
      {"secondary name with a digit first",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.IndexName = "9Name"; })); },
       NUXTOR_HEADERCORRUPT},
      {"duplicate secondary names",
       [&] { index_.SetIndexDefinition(2, with(by_name, [](auto& d) { d.IndexName = "BYNAME"; })); },
       NUXTOR_HEADERCORRUPT},
      {"primary with a name",
       [&] { index_.SetIndexDefinition(0, with(AutoPrimaryIndexDefinition(), [](auto& d) { d.IndexName = "P"; })); },
       NUXTOR_HEADERCORRUPT},
      {"primary not unique",
       [&] { index_.SetIndexDefinition(0, with(AutoPrimaryIndexDefinition(), [](auto& d) { d.KeyUnique = false; })); },
       NUXTOR_HEADERCORRUPT},
      {"no key field count",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.KeyFieldCount = 0; })); },
       NUXTOR_HEADERCORRUPT},
      {"gap in the key fields",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.KeyFields = {kCode, 0, kName}; })); },
       NUXTOR_HEADERCORRUPT},
      {"BLOB key field",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.KeyFields[1] = kPhoto; })); },
       NUXTOR_HEADERCORRUPT},
      {"unknown key field",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.KeyFields[1] = 77; })); },
       NUXTOR_HEADERCORRUPT},
      {"key too long for the page",
       [&] { index_.SetIndexDefinition(1, with(by_name, [](auto& d) { d.KeyFields[1] = 6; })); },
       NUXTOR_HEADERCORRUPT},
      {"root page past the end", [&] { index_.SetRootPageNumber(1, 3); }, NUXTOR_HEADERCORRUPT},
      {"data root page past the end", [&] { index_.SetDataRootPageNumber(31, 1); }, NUXTOR_HEADERCORRUPT},
      {"text index renamed",
       [&] { index_.SetIndexDefinition(31, with(FullTextIndexDefinition(), [](auto& d) { d.IndexName = "Text"; })); },
       NUXTOR_HEADERCORRUPT},
      {"text key size 60",
       [&] { index_.SetIndexDefinition(31, with(FullTextIndexDefinition(), [](auto& d) { d.KeySize = 60; })); },
       NUXTOR_HEADERCORRUPT},
      {"text index on an integer", [&] { index_.SetIndexDefinition(31, with(FullTextIndexDefinition(), [](auto& d) {
                                           d.KeyFieldCount = 1;
                                           d.KeyFields[0] = kCode;
                                         })); },
       NUXTOR_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing and reopening discards the previous case's changes, as nothing here writes them to
    // disk. Were they kept, adding by_name again would fail because the name exists.
    index_.CloseFile();
    index_.OpenFile();
    index_.AddSecondaryIndex(by_name);
    // Fills slot 2, which the duplicate-name case then replaces with BYNAME to clash with ByName
    // in slot 1. Field 65534 is not among the six columns, yet the valid case expects it to be
    // accepted.
    index_.AddSecondaryIndex(Secondary("ByCode", {kCode, 65534}));
    c.spoil();
    EXPECT_EQ(ErrorOf([&] { index_.CheckHeader(); }), c.code);
  }
}

}  // namespace
