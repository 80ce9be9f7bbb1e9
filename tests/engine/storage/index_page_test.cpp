/*
 * Tests TPage, one page of an index, both as entries in memory and as raw bytes. The fixture's
 * helpers build a page from an index definition, insert entries while keeping the compression
 * counts current, and send a page through Write and Read. On top of them the tests pin the bytes
 * of a small page, check random pages against a plain vector model, compare appending with
 * inserting, and try page kind changes, count limits and damaged input. Pages take their shape
 * from slot 1 of the shared index_, so that definition must be set before a page is created and
 * stay unchanged until its round trip ends.
 */
#include "engine/storage/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

using Key = std::vector<uint8_t>;

// Byte order of keys, as unsigned bytes.
struct KeyLess {
  // string_view compares through char_traits<char>, which orders bytes as unsigned even where char
  // is signed, so 0xFF sorts after 0x41. This is the same order as the built-in < of Key, which
  // the random test relies on when it searches its model.
  bool operator()(const Key& a, const Key& b) const {
    return std::string_view(reinterpret_cast<const char*>(a.data()), a.size()) <
           std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  }
};

// Describes an index over one key field. Pages built directly from it can share the placeholder
// name and field 1; the tests that add a real secondary index replace both with "ByName" and field
// 2.
TIndexDefinition Shape(uint16_t key_size, bool unique, uint8_t compression, bool no_statistics = false) {
  TIndexDefinition d;
  d.IndexName = "Shape";
  d.KeySize = key_size;
  d.KeyUnique = unique;
  d.KeyCompressionType = compression;
  d.NoKeyStatistics = no_statistics;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = 1;
  return d;
}

class IndexPageTest : public storage_test::TableFilesTest {
 protected:
  void SetUp() override {
    CreateData(storage_test::SampleFields(), kPageSize);
    CreateIndex();
  }

  // A page of the index in slot 1, shaped by `definition`.
  std::unique_ptr<TPage> NewPage(const TIndexDefinition& definition, uint8_t type) {
    // The page is given only the index and the slot number, so the definition has to be in the
    // slot before Initialize(1). A later NewPage with another shape replaces it for the pages
    // created after that, including those made by RoundTrip.
    index_.SetIndexDefinition(1, definition);
    auto page = std::make_unique<TPage>(&index_);
    page->Initialize(1);
    page->SetPageType(type);
    return page;
  }

  // Inserts `key` after entry c - 1 and keeps the compression counts.
  static void Insert(TPage& page, const Key& key, int32_t after, int32_t number) {
    // InsertKey takes c by reference: it goes in as the number of entries before the new one and
    // comes out as the new entry's 1-based position. With after = 1 the key becomes entry 2, and
    // the next two calls work on that entry.
    int32_t c = after;
    page.InsertKey(key.data(), c);
    page.SetRecordNumber(c, number);
    // The second argument true adds the entry to the page's compressed size; callers pass false to
    // take an entry out again before deleting it.
    page.CalculateCompressedSize(c, true, false);
  }

  // The page written to disk form and read back into a fresh page.
  std::unique_ptr<TPage> RoundTrip(TPage& page) {
    // The fresh page shares nothing with the original except the index and the slot, so whatever
    // it reports about entries must have come from the raw bytes.
    std::vector<uint8_t> raw(kPageSize);
    page.Write(raw.data());
    auto back = std::make_unique<TPage>(&index_);
    back->Initialize(1);
    back->Read(raw.data());
    return back;
  }

  static constexpr int32_t kPageSize = 1024;
};

// D is the number of leading bytes a key shares with the key before it, T the number of zero bytes
// dropped from its end. The second key shares 41 42 43 44 with the first and ends in five zeros,
// so D = 4, T = 5 and one key byte is left. With D, T and a 4-byte record number the entries take
// 2 + 5 + 4 = 11 and 2 + 1 + 4 = 7 bytes, 18 together.
TEST_F(IndexPageTest, UniqueFullyCompressedLeafStoresTheDocumentedBytes) {
  TIndexDefinition definition = Shape(10, true, icFull);
  definition.IndexName = "ByName";
  definition.KeyFields[0] = 2;
  index_.AddSecondaryIndex(definition);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(index_.GetBuffer(nullptr, 1, index_.GetNextFreePageNumber(), false, 0, buffer));
  auto* page = static_cast<TPage*>(buffer);
  page->SetPageType(kRootLeafPage);
  const Key first = {0x41, 0x42, 0x43, 0x44, 0x45, 0, 0, 0, 0, 0};
  const Key second = {0x41, 0x42, 0x43, 0x44, 0x46, 0, 0, 0, 0, 0};
  Insert(*page, first, 0, 7);
  Insert(*page, second, 1, 0x01020304);
  EXPECT_EQ(page->GetDuplicateByteCount(2), 4);
  EXPECT_EQ(page->GetTrailingByteCount(2), 5);
  EXPECT_EQ(page->GetCompressedSize(), 18);
  index_.SetRootPageNumber(1, page->Number());
  // The page is handed back before the flush, and the flush comes before the file is read, as the
  // checks below look at the file itself and not at the buffer.
  index_.PutBuffer(page);
  ASSERT_TRUE(index_.FlushBuffers());
  index_.WriteHeader(false);

  const std::string bytes = storage_test::ReadWhole(index_path_);
  ASSERT_EQ(bytes.size(), 25088u + kPageSize);
  // The 13-byte page header: the type in byte 0, the number of keys in bytes 1 and 2, and the
  // compressed size, 0x12 = 18, in bytes 11 and 12, both low byte first.
  const std::string expected_header("\x03\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12\x00", 13);
  EXPECT_EQ(bytes.substr(25088, 13), expected_header);
  // Record numbers are stored low byte first, so 0x01020304 appears as 04 03 02 01. The explicit
  // length 18 is needed because the literal contains zero bytes.
  const std::string entries("\x00\x05\x41\x42\x43\x44\x45\x07\x00\x00\x00"  // 11 bytes
                            "\x04\x05\x46\x04\x03\x02\x01",                  // 7 bytes
                            18);
  EXPECT_EQ(bytes.substr(25088 + 13, 18), entries);
  EXPECT_EQ(bytes.substr(25088 + 31), std::string(kPageSize - 31, '\0'));

  // Without this the next GetBuffer could return the page still held in memory, and the bytes just
  // checked would not be decoded at all.
  index_.FreeBuffers();
  ASSERT_TRUE(index_.GetBuffer(nullptr, 1, 1, false, 0, buffer));
  page = static_cast<TPage*>(buffer);
  ASSERT_EQ(page->GetNumberOfKeys(), 2);
  EXPECT_EQ(Key(page->GetKey(2), page->GetKey(2) + 10), second);
  EXPECT_EQ(page->GetRecordNumber(2), 0x01020304);
  index_.PutBuffer(page);
}

// Many pages of every compression form, key size and page kind, built by
// inserts and deletes in random order, read back equal; the compressed size
// kept entry by entry must equal the bytes really written.
TEST_F(IndexPageTest, RandomPagesOfEveryShapeRoundTripWithoutLoss) {
  // The fixed seed repeats the same pages on each run with the same standard library, so the page
  // number printed on a failure can be used to find the case again.
  std::mt19937 random(20260101);
  auto pick = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  struct Kind {
    uint16_t key_size;
    bool unique;
  };
  const Kind kinds[] = {{1, true}, {3, true}, {10, true}, {40, true}, {300, true},
                        {6, false}, {10, false}, {40, false}, {300, false}};
  int32_t pages = 0;
  for (const Kind& kind : kinds) {
    for (uint8_t compression = icNone; compression <= icFull; ++compression) {
      for (int trial = 0; trial < 12; ++trial) {
        // Trials 3, 7 and 11 build branch pages and the others leaves. Statistics are off only in
        // trial 7, so that setting is met here on a branch.
        const bool branch = trial % 4 == 3;
        const bool no_statistics = trial % 8 == 7;
        auto page = NewPage(Shape(kind.key_size, kind.unique, compression, no_statistics),
                            branch ? kBranchPage : kLeafPage);
        const int32_t k = kind.key_size;
        // Keys with shared prefixes and zero tails; non-unique keys end in
        // a distinct record ID, some of whose bytes are zero.
        std::set<Key, KeyLess> pool;
        const int32_t wanted = pick(1, 200);
        // The set drops repeated keys, so the pool can stay smaller than wanted. A 1-byte key has
        // just four possible values, and the limit on n is what ends the loop then.
        for (int32_t n = 0; n < wanted * 3 && static_cast<int32_t>(pool.size()) < wanted; ++n) {
          Key key(static_cast<size_t>(k), 0);
          const int32_t body = kind.unique ? k : k - 4;
          const int32_t significant = pick(0, body);
          for (int32_t i = 0; i < significant; ++i) key[static_cast<size_t>(i)] = "\x00\x41\x42\xFF"[pick(0, 3)];
          if (!kind.unique) {
            // The ID is written high byte first. When the multiple of 256 is chosen, its last byte
            // is zero: a pick of 3 gives 0x80000300, stored as 80 00 03 00, whose final zero must
            // not be dropped as a trailing byte.
            const uint32_t id = 0x80000000u + static_cast<uint32_t>(pick(0, 3) == 0 ? 256 * pick(0, 9) : n);
            for (int i = 0; i < 4; ++i) key[static_cast<size_t>(k - 4 + i)] = static_cast<uint8_t>(id >> (24 - 8 * i));
          }
          pool.insert(key);
        }
        std::vector<Key> order(pool.begin(), pool.end());
        std::shuffle(order.begin(), order.end(), random);
        std::vector<Key> model;  // the page's keys, in order
        std::vector<int32_t> numbers;
        for (const Key& key : order) {
          // The number of model keys below the new one is what Insert expects. Taking the position
          // from the model means the page is told where to insert and its own search is not
          // involved.
          const auto at = std::lower_bound(model.begin(), model.end(), key);
          const auto before = static_cast<int32_t>(at - model.begin());
          const int32_t number = pick(1, 1 << 30);
          Insert(*page, key, before, number);
          // Insert lets a page grow past its area, and the overflow shows only afterwards. The
          // entry is then taken back out, and as the model has not been touched yet, page and
          // model still agree when the loop ends.
          if (page->PageDataOverflowed()) {
            int32_t c = before + 1;
            page->CalculateCompressedSize(c, false, false);
            page->DeleteKey(c);
            break;
          }
          page->SetLowerKeyCount(before + 1, number % 1000);
          model.insert(at, key);
          numbers.insert(numbers.begin() + before, number);
        }
        for (int deletes = pick(0, 5); deletes > 0 && !model.empty(); --deletes) {
          const int32_t victim = pick(1, static_cast<int32_t>(model.size()));
          int32_t c = victim;
          // The size is corrected while the entry is still there; after DeleteKey the position
          // belongs to the entry that followed. The copy c leaves victim intact for the two erase
          // calls.
          page->CalculateCompressedSize(c, false, false);
          page->DeleteKey(c);
          model.erase(model.begin() + (victim - 1));
          numbers.erase(numbers.begin() + (victim - 1));
        }
        // The size kept through all inserts and deletes must match one computed from scratch. A
        // deletion also matters to the entry behind it, which gets a new predecessor and so
        // possibly another D.
        const uint16_t kept_size = page->GetCompressedSize();
        page->RecalculateTotalCompressedSize();
        ASSERT_EQ(page->GetCompressedSize(), kept_size);

        auto back = RoundTrip(*page);
        ASSERT_FALSE(back->IsDamaged());
        ASSERT_EQ(back->GetNumberOfKeys(), model.size());
        const bool compressed_leaf = !branch && compression != icNone;
        // Only compressed leaves carry a compressed size to disk. For branches and uncompressed
        // leaves the page read back reports 0, whatever was kept in memory.
        EXPECT_EQ(back->GetCompressedSize(), compressed_leaf ? kept_size : 0);
        for (int32_t c = 1; c <= static_cast<int32_t>(model.size()); ++c) {
          const Key& key = model[static_cast<size_t>(c - 1)];
          ASSERT_EQ(Key(back->GetKey(c), back->GetKey(c) + k), key) << "key " << c << " of page " << pages;
          ASSERT_EQ(back->GetRecordNumber(c), numbers[static_cast<size_t>(c - 1)]);
          if (branch && !no_statistics) {
            EXPECT_EQ(back->GetLowerKeyCount(c), numbers[static_cast<size_t>(c - 1)] % 1000);
          }
          if (compressed_leaf) {
            EXPECT_EQ(back->GetDuplicateByteCount(c), page->GetDuplicateByteCount(c));
            EXPECT_EQ(back->GetTrailingByteCount(c), page->GetTrailingByteCount(c));
          }
        }
        ++pages;
      }
    }
  }
  // Nine key kinds, four compression types and twelve trials make 432 pages; the sum guards
  // against a loop that quietly skips some of them.
  EXPECT_EQ(pages, 9 * 4 * 12);
}

// An index built in key order appends each entry with one call: the pages
// it fills, and the entry it refuses when full, are byte for byte those of
// inserting the same entries one after another.
TEST_F(IndexPageTest, AppendedEntriesEqualInsertedOnesOnDisk) {
  std::mt19937 random(20261215);
  struct Kind {
    uint16_t key_size;
    bool unique;
  };
  const Kind kinds[] = {{1, true}, {10, true}, {40, true}, {6, false}, {40, false}, {300, true}, {300, false}};
  for (const Kind& kind : kinds) {
    for (uint8_t compression = icNone; compression <= icFull; ++compression) {
      for (const uint8_t type : {kRootLeafPage, kLeafPage, kRootBranchPage, kBranchPage}) {
        for (const bool no_statistics : {false, true}) {
          const TIndexDefinition shape = Shape(kind.key_size, kind.unique, compression, no_statistics);
          auto inserted = NewPage(shape, type);
          auto appended = NewPage(shape, type);
          // Ascending keys with shared prefixes and zero tails, until the
          // page is full.
          std::set<Key, KeyLess> pool;
          // For non-unique kinds n itself is the record ID, so all 3000 keys differ. Unique 1-byte
          // keys have at most four values, too few to fill a page.
          for (int n = 0; n < 3000; ++n) {
            Key key(kind.key_size, 0);
            const int body = kind.unique ? kind.key_size : kind.key_size - 4;
            const int significant = std::uniform_int_distribution<int>(0, body)(random);
            for (int i = 0; i < significant; ++i)
              key[static_cast<size_t>(i)] = "\x00\x41\x42\xFF"[std::uniform_int_distribution<int>(0, 3)(random)];
            if (!kind.unique) {
              for (int i = 0; i < 4; ++i) key[static_cast<size_t>(body + i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
            }
            pool.insert(key);
          }
          // Zeros but for one byte: neighbours sharing long runs, past
          // eight bytes, and past what one D byte counts.
          for (const int at : {3, 7, 8, 9, 16, 17, 100, 253, 254, 255, 260}) {
            Key key(kind.key_size, 0);
            const int body = kind.unique ? kind.key_size : kind.key_size - 4;
            if (at >= body) continue;
            key[static_cast<size_t>(at)] = 0x41;
            pool.insert(key);
          }
          int32_t entries = 0;
          bool refused = false;
          for (const Key& key : pool) {
            const int32_t number = 1000 + entries;
            int32_t c = entries;
            inserted->InsertKey(key.data(), c);
            inserted->SetRecordNumber(c, number);
            inserted->SetLowerKeyCount(c, number % 97);
            inserted->CalculateCompressedSize(c, true, false);
            // A refused entry is undone by hand on the inserted page, because AppendEntry has to
            // return false and leave its own page as it was. Both pages are then written and
            // compared once more in that state.
            const bool fits = !inserted->PageDataOverflowed();
            if (!fits) {
              inserted->CalculateCompressedSize(c, false, false);
              inserted->DeleteKey(c);
            }
            ASSERT_EQ(appended->AppendEntry(key.data(), number, number % 97), fits);
            std::vector<uint8_t> want(kPageSize), got(kPageSize);
            inserted->Write(want.data());
            appended->Write(got.data());
            ASSERT_EQ(got, want) << "kind " << kind.key_size << " compression " << int{compression} << " type "
                                 << int{type} << " entry " << entries;
            ASSERT_EQ(appended->GetCompressedSize(), inserted->GetCompressedSize());
            if (!fits) {
              refused = true;
              break;
            }
            ++entries;
          }
          // The set must run out of page before it runs out of keys, or the refusal would go
          // untested. The 1-byte kind is excused, as its few keys fit.
          EXPECT_TRUE(refused || kind.key_size == 1) << "the page never filled";
        }
      }
    }
  }
}

// Slots differ by page kind (a branch keeps counts, a compressed leaf D and
// T, an uncompressed one neither): a page that changes kind while holding
// entries keeps every key and number, and its extras start at 0.
TEST_F(IndexPageTest, PagesChangingKindKeepTheirKeysAndNumbers) {
  struct Case {
    uint8_t compression;
    bool no_statistics;
  };
  for (const Case c : {Case{icNone, false}, Case{icNone, true}, Case{icFull, false}, Case{icDuplicateByte, true}}) {
    SCOPED_TRACE(::testing::Message() << int{c.compression} << " " << c.no_statistics);
    auto page = NewPage(Shape(6, true, c.compression, c.no_statistics), kRootLeafPage);
    const std::vector<Key> keys = {{1, 1, 1, 0, 0, 0}, {1, 1, 2, 0, 0, 0}, {1, 2, 2, 2, 2, 0}};
    for (int32_t e = 0; e < 3; ++e) Insert(*page, keys[static_cast<size_t>(e)], e, 100 + e);
    // A failed ASSERT inside the lambda returns from the lambda only, so the test continues with
    // its next step.
    auto expect_entries = [&](const TPage& p) {
      ASSERT_EQ(p.GetNumberOfKeys(), 3);
      for (int32_t e = 1; e <= 3; ++e) {
        EXPECT_EQ(Key(p.GetKey(e), p.GetKey(e) + 6), keys[static_cast<size_t>(e - 1)]);
        EXPECT_EQ(p.GetRecordNumber(e), 99 + e);
      }
    };
    page->SetPageType(kBranchPage);
    expect_entries(*page);
    for (int32_t e = 1; e <= 3; ++e) {
      EXPECT_EQ(page->GetLowerKeyCount(e), 0);
      EXPECT_EQ(page->GetDuplicateByteCount(e), 0);
      // The counts become 7, 14 and 21, which add up to 42. An index without statistics has no
      // place for them, so they read as 0 even right after being set.
      page->SetLowerKeyCount(e, 7 * e);
    }
    EXPECT_EQ(page->GetTotalLowerKeyCount(), c.no_statistics ? 0 : 42);
    EXPECT_EQ(page->GetPageKeyCount(3), c.no_statistics ? 0 : 21);
    auto back = RoundTrip(*page);
    expect_entries(*back);
    EXPECT_EQ(back->GetLowerKeyCount(2), c.no_statistics ? 0 : 14);

    page->SetPageType(kLeafPage);
    expect_entries(*page);
    // On a leaf each entry stands for one key, so the count reads 1 and the 14 set on the branch
    // is gone.
    EXPECT_EQ(page->GetLowerKeyCount(2), 1);
    // The change of kind left D and T at 0, so they are worked out again for each entry, and then
    // the total, before the page is written. Entries 1 and 2 share the bytes 1, 1, hence the D of
    // 2 expected below.
    for (int32_t e = 1; e <= 3; ++e) page->CalculateCompressedSize(e, true, true);
    page->RecalculateTotalCompressedSize();
    back = RoundTrip(*page);
    expect_entries(*back);
    if (c.compression != icNone) {
      EXPECT_EQ(back->GetDuplicateByteCount(2), 2);
    }
  }
}

TEST_F(IndexPageTest, CountsStopAt254AndNeverDropTheRecordID) {
  // Two equal 300-byte keys: the shared run is counted up to 254 only.
  auto page = NewPage(Shape(300, true, icDuplicateByte), kLeafPage);
  const Key long_key(300, 0x41);
  Insert(*page, long_key, 0, 1);
  Insert(*page, long_key, 1, 2);
  EXPECT_EQ(page->GetDuplicateByteCount(2), 254);
  // With duplicate compression alone an entry has a D byte and a 4-byte record number but no T
  // byte: 305 bytes for the first key and 46 + 5 = 51 for the second, although all 300 bytes are
  // equal.
  EXPECT_EQ(page->GetCompressedSize(), (300 + 5) + (300 - 254 + 5));
  auto back = RoundTrip(*page);
  EXPECT_EQ(Key(back->GetKey(2), back->GetKey(2) + 300), long_key);

  // A non-unique key whose fields are all zero: the zeros before the record
  // ID are dropped, the ID (itself ending in zeros) is kept.
  page = NewPage(Shape(10, false, icFull), kLeafPage);
  const Key zero_key = {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0};
  const Key next_key = {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 1};
  Insert(*page, zero_key, 0, 1);
  Insert(*page, next_key, 1, 2);
  // Six field bytes are zero and may be dropped, but the ID 80 00 00 00 stays whole. D has no such
  // limit: the second key takes nine bytes from the first, three of them from the ID.
  EXPECT_EQ(page->GetTrailingByteCount(1), 6);
  EXPECT_EQ(page->GetDuplicateByteCount(2), 9);
  EXPECT_EQ(page->GetTrailingByteCount(2), 0);  // fewer than 5 bytes after D
  back = RoundTrip(*page);
  EXPECT_EQ(Key(back->GetKey(1), back->GetKey(1) + 10), zero_key);
  EXPECT_EQ(Key(back->GetKey(2), back->GetKey(2) + 10), next_key);
}

TEST_F(IndexPageTest, DataPageCarriesTheWholeAreaAsRawBytes) {
  auto page = NewPage(Shape(10, true, icNone), kDataPage);
  page->AllocateBuffer();
  std::span<uint8_t> area = page->GetPageData();
  // The area is the page without its header, 1024 - 13 = 1011 bytes. As 7 is odd, i * 7 runs
  // through all 256 byte values before it repeats.
  ASSERT_EQ(area.size(), 1011u);
  for (size_t i = 0; i < area.size(); ++i) area[i] = static_cast<uint8_t>(i * 7);
  auto back = RoundTrip(*page);
  std::span<uint8_t> read = back->GetPageData();
  ASSERT_EQ(read.size(), 1011u);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), area.begin()));
}

// Pages whose header or entries do not fit are refused with 8965 at their
// first use, never decoded past the page area.
TEST_F(IndexPageTest, DamagedPagesRaiseInsteadOfDecodingPastTheArea) {
  struct Case {
    const char* what;
    TIndexDefinition shape;
    uint8_t type;
    uint16_t keys;
    std::vector<uint8_t> entries;
    bool damaged;
  };
  // An uncompressed leaf entry is 10 + 4 = 14 bytes, so 72 entries take 1008 of the 1011 bytes and
  // 73 would need 1022.
  std::vector<uint8_t> whole_keys(72 * 14, 0x41);
  // 15 zero bytes, then an entry whose D of 11 passes its key size of 10.
  const std::vector<uint8_t> bad_duplicate = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0x41, 1, 0, 0, 0};
  const std::vector<uint8_t> bad_trailing = {0, 11, 0x41, 1, 0, 0, 0};
  // T = 7 would leave 3 of 10 key bytes and cut into the 4-byte record ID. T = 6, in the next
  // case, drops exactly the field bytes and is accepted.
  const std::vector<uint8_t> id_eaten = {7, 0x41, 0x42, 0x43, 1, 0, 0, 0};
  const std::vector<uint8_t> id_kept = {6, 0x41, 0x42, 0x43, 0x44, 1, 0, 0, 0};
  // Sixty branch entries of 14 bytes would fit in 840, so that case depends on the lower key count
  // stored with each entry. In the long key case a zero D means 305 bytes per entry: three end at
  // 915, and the fourth would run to 1220.
  const Case cases[] = {
      {"72 whole entries fill the page", Shape(10, true, icNone), kLeafPage, 72, whole_keys, false},
      {"73 whole entries do not", Shape(10, true, icNone), kLeafPage, 73, whole_keys, true},
      {"branch count beyond the area", Shape(10, true, icNone), kBranchPage, 60, {}, true},
      {"D beyond the key", Shape(10, true, icDuplicateByte), kLeafPage, 2, bad_duplicate, true},
      {"T beyond the key", Shape(10, true, icFull), kLeafPage, 1, bad_trailing, true},
      {"T into the record ID", Shape(10, false, icTrailingByte), kLeafPage, 1, id_eaten, true},
      {"T up to the record ID", Shape(10, false, icTrailingByte), kLeafPage, 1, id_kept, false},
      {"65,535 compressed entries", Shape(10, true, icFull), kLeafPage, 65535, {}, true},
      {"last long entry cut by the page end", Shape(300, true, icDuplicateByte), kLeafPage, 4, {}, true},
      {"unknown page type", Shape(10, true, icNone), 7, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    index_.SetIndexDefinition(1, c.shape);
    auto page = std::make_unique<TPage>(&index_);
    page->Initialize(1);
    // The page is put together by hand: type, key count with the low byte first, then entries from
    // byte 13 on. Whatever a case leaves out is zero, so its entries decode with D and T of 0.
    std::vector<uint8_t> raw(kPageSize, 0);
    raw[0] = c.type;
    raw[1] = static_cast<uint8_t>(c.keys);
    raw[2] = static_cast<uint8_t>(c.keys >> 8);
    std::copy(c.entries.begin(), c.entries.end(), raw.begin() + 13);
    page->Read(raw.data());
    EXPECT_EQ(page->IsDamaged(), c.damaged);
    EXPECT_EQ(ErrorOf([&] { page->GetNumberOfKeys(); }), c.damaged ? NUXTOR_INDEXCORRUPT : 0);
  }
}

TEST_F(IndexPageTest, DamagedPageOnDiskStaysAnErrorInTheCache) {
  index_.AddSecondaryIndex([] {
    TIndexDefinition d = Shape(10, true, icNone);
    d.IndexName = "ByName";
    d.KeyFields[0] = 2;
    return d;
  }());
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(index_.GetBuffer(nullptr, 1, 1, false, 0, buffer));
  auto* page = static_cast<TPage*>(buffer);
  page->SetPageType(kRootLeafPage);
  Insert(*page, Key(10, 0x41), 0, 1);
  index_.PutBuffer(page);
  index_.FlushBuffers();
  index_.WriteHeader(false);
  // The file is closed before its bytes are changed and opened again afterwards, so that the page
  // is read anew from the altered file.
  index_.CloseFile();

  std::string bytes = storage_test::ReadWhole(index_path_);
  storage_test::PutU16(bytes, 25088 + 1, 5000);  // NumberOfKeys far past the page
  storage_test::WriteWhole(index_path_, bytes);
  index_.OpenFile();
  // GetBuffer succeeds both times and the error comes from using the page. The second round shows
  // that a page already found damaged raises again and is not taken for an empty or usable one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(index_.GetBuffer(nullptr, 1, 1, false, 0, buffer));
    page = static_cast<TPage*>(buffer);
    EXPECT_EQ(ErrorOf([&] { page->GetNumberOfKeys(); }), NUXTOR_INDEXCORRUPT);
    EXPECT_EQ(ErrorOf([&] { page->GetKey(1); }), NUXTOR_INDEXCORRUPT);
    index_.PutBuffer(page);
  }
}

TEST_F(IndexPageTest, WritingRefusesCountsThatDoNotDescribeTheKeys) {
  auto page = NewPage(Shape(10, true, icDuplicateByte), kLeafPage);
  Insert(*page, Key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 1);
  Insert(*page, Key{1, 2, 3, 4, 9, 9, 9, 9, 9, 9}, 1, 2);
  // Written with D = 8, the second key would get its first eight bytes from the first and read
  // back as 1 to 8, 9, 9. Write has to notice this, since the bytes alone would look valid to a
  // reader.
  page->SetDuplicateByteCount(2, 8);  // the keys share only 4 bytes
  std::vector<uint8_t> raw(kPageSize);
  EXPECT_EQ(ErrorOf([&] { page->Write(raw.data()); }), NUXTOR_INDEXCORRUPT);

  // A leaf with more whole entries than the page holds is not written
  // beyond the page either.
  page = NewPage(Shape(100, true, icNone), kLeafPage);
  // Ten entries of 104 bytes need 1040 bytes, and nine would have fitted in the 1011. InsertKey
  // accepts the tenth in memory, so Write is the last place to stop it.
  for (int32_t c = 0; c < 10; ++c) Insert(*page, Key(100, static_cast<uint8_t>(c)), c, c + 1);
  EXPECT_TRUE(page->PageDataOverflowed());
  EXPECT_EQ(ErrorOf([&] { page->Write(raw.data()); }), NUXTOR_INDEXCORRUPT);
}

}  // namespace
