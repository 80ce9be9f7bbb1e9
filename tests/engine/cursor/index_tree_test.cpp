#include "engine/cursor/index_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/field_sizes.h"
#include "engine/cursor/index_key.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_page.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kSpanishModern = 3082;
constexpr int32_t kRecordsUsed = 1 << 30;  // record numbers are not checked against the data file here

class IndexTreeTest : public storage_test::TableFilesTest {
 protected:
  // Creates the table with `fields` and `definition` as index 1 (its key
  // size filled in), and the tree over it.
  void CreateTable(const std::vector<TFieldDefinition>& fields, TIndexDefinition definition, int32_t locale = 0,
                   int32_t page_size = 1024) {
    data_.SetFileName(data_path_);
    data_.CreateFile();
    data_.UpdateHeader(locale, 0, 0, false, TMD5Digest{}, "", page_size, 512, 0);
    data_.AddFields(fields);
    data_.WriteHeader(true);
    data_.WriteFields();
    data_.InitializeBuffers();
    int32_t total = 0;
    for (int32_t i = 0; i < definition.KeyFieldCount; ++i) {
      const uint16_t number = definition.KeyFields[static_cast<size_t>(i)];
      total += GetKeyFieldSize(number, data_.GetFieldDefinitionByNumber(number));
    }
    definition.KeySize = static_cast<uint16_t>(GetKeySize(total, definition.KeyUnique));
    index_.SetFileName(index_path_);
    index_.CreateFile();
    index_.SetIndexDefinition(0, AutoPrimaryIndexDefinition());
    index_.SetIndexDefinition(1, definition);
    index_.SetIndexCount(1);
    index_.SetIndexDefinition(31, FullTextIndexDefinition());
    index_.WriteHeader(true);
    index_.WriteIndexes(true);
    index_.InitializeBuffers();
    keys_.Assign(1, index_.GetIndexDefinition(1), data_);
    tree_ = std::make_unique<TIndexTree>(&index_, 1, &keys_);
  }

  static TIndexDefinition Index(std::vector<uint16_t> fields, bool unique, uint8_t compression = icNone,
                                std::vector<bool> descending = {}) {
    TIndexDefinition d;
    d.IndexName = "Test";
    d.KeyUnique = unique;
    d.KeyCompressionType = compression;
    d.KeyFieldCount = static_cast<uint8_t>(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      d.KeyFields[i] = fields[i];
      d.KeyDescendingFields[i] = i < descending.size() && descending[i];
    }
    return d;
  }

  // The key of a record buffer with these field values (raw bytes per field).
  Bytes KeyOfRecord(const std::vector<Bytes>& values, int32_t record_id) {
    Bytes record(data_.GetHeader().RecordLength, 0);
    std::memcpy(&record[5], &record_id, 4);
    for (size_t i = 0; i < values.size(); ++i) {
      const TFieldDefinition& f = *data_.GetFieldDefinitionByPos(static_cast<int32_t>(i + 1));
      record[f.Offset] = 1;
      if (!values[i].empty()) {
        std::memcpy(&record[f.Offset + 1u], values[i].data(), std::min<size_t>(values[i].size(), f.DataSize));
      }
    }
    Bytes key(static_cast<size_t>(keys_.KeySize()));
    keys_.GetKeyValues(record, key);
    return key;
  }

  struct KeyLess {
    const TKeyInformation* keys;
    bool operator()(const Bytes& a, const Bytes& b) const {
      return keys->CompareKeys(a.data(), b.data(), keys->KeySize()) < 0;
    }
  };
  using Model = std::map<Bytes, int32_t, KeyLess>;
  Model NewModel() { return Model(KeyLess{&keys_}); }

  // The uniqueness check a caller makes is tried on every `check_every`th key.
  void Insert(Model& model, const Bytes& key, int32_t record, int32_t check_every = 1) {
    if (record % check_every == 0) {
      ASSERT_FALSE(tree_->CheckForKeyViolation(key.data()));
    }
    tree_->AddIndexKey(key.data(), record);
    model.emplace(key, record);
  }

  void Remove(Model& model, const Bytes& key) {
    tree_->RemoveIndexKey(key.data());
    model.erase(key);
  }

  // Every page verifies, the in-order walk is the model, record numbers and
  // finds land on the model's ranks.
  void ExpectTreeIsModel(const Model& model, std::mt19937& random) {
    index_.FlushBuffers();
    const auto count = static_cast<int32_t>(model.size());
    tree_->SetTotalRecordCount(count);
    ASSERT_TRUE(tree_->VerifyIndex(count, kRecordsUsed)) << "at " << count << " keys";
    std::vector<const Bytes*> ordered;
    int32_t max_record = 0;
    for (const auto& entry : model) max_record = std::max(max_record, entry.second);
    tree_->GotoFirstIndexPosition();
    for (const auto& [key, record] : model) {
      ASSERT_FALSE(tree_->IsEOF());
      ASSERT_EQ(std::memcmp(tree_->GetKey(), key.data(), key.size()), 0) << "walk step " << ordered.size();
      ASSERT_EQ(tree_->GetPhysicalRecordNumber(), record);
      ordered.push_back(&key);
      ASSERT_EQ(tree_->GetRecordNumber(), static_cast<int32_t>(ordered.size()));
      tree_->SkipIndexKeys(1);
    }
    EXPECT_TRUE(tree_->IsEOF());
    if (count == 0) return;
    std::uniform_int_distribution<int32_t> rank(1, count);
    for (int i = 0; i < 100; ++i) {
      const int32_t r = rank(random);
      tree_->GotoRecordNumber(r);
      ASSERT_FALSE(tree_->IsBOF() || tree_->IsEOF());
      ASSERT_EQ(std::memcmp(tree_->GetKey(), ordered[static_cast<size_t>(r - 1)]->data(), keys_.KeySize()), 0);
      const int32_t other = rank(random);
      ASSERT_TRUE(tree_->FindIndexKey(ordered[static_cast<size_t>(other - 1)]->data(), false, false));
      ASSERT_EQ(tree_->GetRecordNumber(), other);
    }
    // Ranges between two keys of the model: counts and record numbers
    // within them.
    for (int i = 0; i < 20; ++i) {
      int32_t first = rank(random);
      int32_t last = rank(random);
      if (first > last) std::swap(first, last);
      tree_->SetBeginIndexRange(ordered[static_cast<size_t>(first - 1)]->data());
      tree_->SetEndIndexRange(ordered[static_cast<size_t>(last - 1)]->data());
      tree_->ActivateRange();
      tree_->UpdateRange();
      ASSERT_EQ(tree_->GetRecordCount(), last - first + 1);
      const int32_t r = std::uniform_int_distribution<int32_t>(1, last - first + 1)(random);
      tree_->GotoRecordNumber(r);
      ASSERT_EQ(std::memcmp(tree_->GetKey(), ordered[static_cast<size_t>(first + r - 2)]->data(), keys_.KeySize()), 0);
      tree_->CancelRange();
      if (i < 3) {
        // The same stretch as a bitmap holds exactly the stretch's records.
        TDataBitmap bitmap;
        bitmap.SetBitCount(max_record);
        tree_->NavigateIndexedRecords(ordered[static_cast<size_t>(first - 1)]->data(),
                                      ordered[static_cast<size_t>(last - 1)]->data(), bitmap);
        ASSERT_EQ(bitmap.TotalBitsSet(), last - first + 1);
        for (int32_t k = first; k <= last; k += std::max(1, (last - first) / 50)) {
          ASSERT_TRUE(bitmap.BitSet(model.at(*ordered[static_cast<size_t>(k - 1)])));
        }
      }
    }
  }

  // Inserts `keys` (record numbers from 1), then deletes half of them at
  // random, checking against the model at intervals.
  void RunProperty(const std::vector<Bytes>& keys, int32_t min_depth, Model& model) {
    std::mt19937 random(20261212);
    const size_t every = keys.size() / 4;
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(Insert(model, keys[i], static_cast<int32_t>(i + 1), 10));
      if ((i + 1) % 5000 == 0) index_.FlushBuffers();
      if ((i + 1) % every == 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
      }
    }
    EXPECT_GE(tree_->GetDepth(), min_depth);
    std::vector<Bytes> doomed = keys;
    std::shuffle(doomed.begin(), doomed.end(), random);
    doomed.resize(keys.size() / 2);
    for (size_t i = 0; i < doomed.size(); ++i) {
      Remove(model, doomed[i]);
      if ((i + 1) % 5000 == 0) index_.FlushBuffers();
      if ((i + 1) % every == 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  }

  // Writes everything, closes both files and opens them again: the tree is
  // read back from disk.
  void Reopen() {
    index_.FlushBuffers();
    index_.WriteHeader(true);
    index_.WriteIndexes(true);
    index_.CloseFile();
    data_.CloseFile();
    data_.OpenFile();
    index_.OpenFile();
    index_.CheckHeader();
    keys_.Assign(1, index_.GetIndexDefinition(1), data_);
    tree_ = std::make_unique<TIndexTree>(&index_, 1, &keys_);
  }

  static Bytes IntegerKey(int32_t value) {
    Bytes key(5);
    key[0] = 1;
    FlipIntegerBits(value, &key[1]);
    return key;
  }

  TKeyInformation keys_;
  std::unique_ptr<TIndexTree> tree_;
};

std::vector<TFieldDefinition> IntegerTable() {
  return storage_test::Fields({{"Code", kFieldTypeInteger}});
}

TEST_F(IndexTreeTest, UniqueIntegerIndexFollowsAnOrderedSet) {
  CreateTable(IntegerTable(), Index({1}, true));
  // Multiplying by an odd constant scatters 0 .. 99,999 over the whole
  // range without two landing on one value.
  std::vector<Bytes> keys;
  for (uint32_t i = 0; i < 100000; ++i) keys.push_back(IntegerKey(static_cast<int32_t>(i * 2654435761u)));
  Model model = NewModel();
  RunProperty(keys, 3, model);
}

// Many equal texts, kept apart by their record IDs, under the Spanish
// collation, on compressed leaves that are written out and read back.
TEST_F(IndexTreeTest, NonUniqueSpanishTextIndexWithCompression) {
  CreateTable(storage_test::Fields({{"Name", kFieldTypeString, 12}}), Index({1}, false, icFull), kSpanishModern);
  std::mt19937 random(11);
  const std::vector<std::string> syllables = {"na", "\xF1" "a", "Na", "\xD1" "o", "ca", "c\xE1", "Ca", "l", "ll", "o", ""};
  std::uniform_int_distribution<size_t> pick(0, syllables.size() - 1);
  std::vector<Bytes> keys;
  for (int32_t id = 1; id <= 30000; ++id) {
    std::string name = syllables[pick(random)] + syllables[pick(random)] + syllables[pick(random)];
    keys.push_back(KeyOfRecord({Bytes(name.begin(), name.end())}, id));
  }
  Model model = NewModel();
  ASSERT_NO_FATAL_FAILURE(RunProperty(keys, 3, model));
  // The compressed pages read back from the file give the same tree.
  Reopen();
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
}

TEST_F(IndexTreeTest, DescendingTwoFieldKey) {
  CreateTable(storage_test::Fields({{"Branch", kFieldTypeSmallInt}, {"Number", kFieldTypeInteger}}),
              Index({1, 2}, true, icTrailingByte, {true, true}));
  std::mt19937 random(13);
  std::vector<Bytes> keys;
  for (int16_t branch = -20; branch < 20; ++branch) {
    for (int32_t number = 0; number < 750; ++number) {
      const int32_t scrambled = number * 7919 - 5000000;
      Bytes b(2), n(4);
      std::memcpy(b.data(), &branch, 2);
      std::memcpy(n.data(), &scrambled, 4);
      keys.push_back(KeyOfRecord({b, n}, 1));
    }
  }
  std::shuffle(keys.begin(), keys.end(), random);
  Model model = NewModel();
  ASSERT_NO_FATAL_FAILURE(RunProperty(keys, 3, model));
  // Descending: the first key holds the largest branch.
  tree_->GotoFirstIndexPosition();
  EXPECT_EQ(tree_->GetKey()[1], 0x80);  // branch 19 flips to 80 13
  EXPECT_EQ(tree_->GetKey()[2], 19);
}

// Keys of 337 bytes: two per page, so branch pages are always at the edge
// of under-full and the tree grows deep; everything inserted is deleted
// again, down to an empty index.
TEST_F(IndexTreeTest, LargestKeysGrowDeepAndShrinkToNothing) {
  CreateTable(storage_test::Fields({{"Text", kFieldTypeString, 335}}), Index({1}, true));
  ASSERT_EQ(keys_.KeySize(), 337);
  std::mt19937 random(17);
  std::vector<Bytes> keys;
  for (int32_t i = 0; i < 300; ++i) {
    const std::string text = std::to_string(i * 7919 % 1000);
    keys.push_back(KeyOfRecord({Bytes(text.begin(), text.end())}, 1));
  }
  Model model = NewModel();
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_NO_FATAL_FAILURE(Insert(model, keys[i], static_cast<int32_t>(i + 1)));
  EXPECT_GE(tree_->GetDepth(), 6);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  std::shuffle(keys.begin(), keys.end(), random);
  for (size_t i = 0; i < keys.size(); ++i) {
    Remove(model, keys[i]);
    if (i % 25 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
    }
  }
  EXPECT_EQ(index_.GetRootPageNumber(1), 0);
  tree_->SetTotalRecordCount(0);
  tree_->GotoFirstIndexPosition();
  EXPECT_TRUE(tree_->IsBOF() && tree_->IsEOF());
  // Every page went back to the free chain: new keys reuse them.
  const int32_t pages = index_.GetHeader().NextEndingPage;
  for (size_t i = 0; i < 20; ++i) tree_->AddIndexKey(keys[i].data(), 1);
  EXPECT_EQ(index_.GetHeader().NextEndingPage, pages);
}

// Keys of 162 bytes: six per page.
class SmallPageTreeTest : public IndexTreeTest {
 protected:
  void SetUp() override {
    CreateTable(storage_test::Fields({{"Text", kFieldTypeString, 160}}), Index({1}, true));
    ASSERT_EQ(keys_.KeySize(), 162);
  }
  Bytes Text(const std::string& text) { return KeyOfRecord({Bytes(text.begin(), text.end())}, 1); }
  TPage* Page(int32_t number) {
    TBuffer* buffer = nullptr;
    index_.GetBuffer(nullptr, 1, number, false, 0, buffer);
    index_.PutBuffer(buffer);  // stays cached: the tests change it in place
    return static_cast<TPage*>(buffer);
  }
};

TEST_F(SmallPageTreeTest, SplitsKeepTheLowerHalfAndRootsGrowAndCollapse) {
  Model model = NewModel();
  int32_t record = 0;
  for (const char* t : {"b", "d", "f", "h", "j", "l"}) Insert(model, Text(t), ++record);
  const int32_t leaf = index_.GetRootPageNumber(1);
  EXPECT_EQ(Page(leaf)->GetPageType(), kRootLeafPage);
  Insert(model, Text("n"), ++record);  // the seventh key splits the root leaf: 4 stay, 3 move
  const int32_t root = index_.GetRootPageNumber(1);
  ASSERT_NE(root, leaf);
  EXPECT_EQ(Page(root)->GetPageType(), kRootBranchPage);
  EXPECT_EQ(Page(leaf)->GetNumberOfKeys(), 4);
  EXPECT_EQ(Page(Page(root)->GetRecordNumber(2))->GetNumberOfKeys(), 3);
  // The smallest key becomes the first key of the leftmost path.
  Insert(model, Text("a"), ++record);
  EXPECT_EQ(std::memcmp(Page(root)->GetKey(1), Text("a").data(), 162), 0);
  std::mt19937 random(1);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  // Emptying the right leaf removes it and its entry; the one-entry root
  // collapses into the remaining leaf.
  for (const char* t : {"j", "l", "n"}) Remove(model, Text(t));
  EXPECT_EQ(index_.GetRootPageNumber(1), leaf);
  EXPECT_EQ(Page(leaf)->GetPageType(), kRootLeafPage);
  EXPECT_EQ(Page(leaf)->GetRightNumber(), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  // A key that is not there is damage, and changes nothing.
  EXPECT_EQ(ErrorOf([&] { tree_->RemoveIndexKey(Text("zz").data()); }), NUXTOR_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { tree_->UpdateIndexKey(Text("zz").data(), Text("y").data(), 1); }), NUXTOR_INDEXCORRUPT);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  // The caller refuses a duplicate with the index's name.
  ASSERT_TRUE(tree_->CheckForKeyViolation(Text("d").data()));
  try {
    tree_->RaiseKeyViolationError();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_KEYVIOL);
    EXPECT_EQ(error.ErrorIndexName, "Test");
    EXPECT_EQ(error.ErrorTableName, owner_.table_name);
  }
  TKeyInformation primary_keys;
  primary_keys.Assign(0, index_.GetIndexDefinition(0), data_);
  TIndexTree primary(&index_, 0, &primary_keys);
  try {
    primary.RaiseKeyViolationError();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorIndexName, "Primary");
  }
  tree_->UpdateIndexKey(Text("b").data(), Text("y").data(), 9);
  model.erase(Text("b"));
  model.emplace(Text("y"), 9);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
}

// A temporary table's keys added past the last key of the last page start
// the new page alone, at every level: the pages left behind stay full.
// Keys added elsewhere afterwards split as always, and every count holds.
TEST_F(SmallPageTreeTest, KeysAppendedToATemporaryIndexLeaveFullPagesBehind) {
  owner_.temporary = true;
  Model model = NewModel();
  int32_t record = 0;
  char text[8];
  for (int32_t n = 0; n < 120; n += 2) {
    std::snprintf(text, sizeof text, "k%03d", n);
    Insert(model, Text(text), ++record);
  }
  std::mt19937 random(3);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  // Six keys fill a leaf: every leaf but the last holds six.
  int32_t leaf = index_.GetRootPageNumber(1);
  while (!Page(leaf)->IsLeaf()) leaf = Page(leaf)->GetRecordNumber(1);
  for (int32_t full = 0; full < 9; ++full) {
    EXPECT_EQ(Page(leaf)->GetNumberOfKeys(), 6) << "leaf " << full;
    leaf = Page(leaf)->GetRightNumber();
    ASSERT_NE(leaf, 0);
  }
  EXPECT_EQ(Page(leaf)->GetNumberOfKeys(), 6);
  EXPECT_EQ(Page(leaf)->GetRightNumber(), 0);
  for (int32_t n = 1; n < 120; n += 8) {
    std::snprintf(text, sizeof text, "k%03d", n);
    Insert(model, Text(text), ++record);
  }
  for (int32_t n = 0; n < 120; n += 6) {
    std::snprintf(text, sizeof text, "k%03d", n);
    Remove(model, Text(text));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
}

// Keys added in order over several levels: the check of a key past a
// page's last key compares it with that key alone; every key held is
// still found, and no key between them or past the end is.
TEST_F(SmallPageTreeTest, KeysCheckedAsTheyAreAddedInOrderAreFoundOnlyWhenHeld) {
  Model model = NewModel();
  char text[8];
  for (int32_t n = 0; n < 200; n += 2) {
    std::snprintf(text, sizeof text, "k%03d", n);
    Insert(model, Text(text), n + 1);
    ASSERT_TRUE(tree_->CheckForKeyViolation(Text(text).data())) << text;
  }
  ASSERT_NE(Page(index_.GetRootPageNumber(1))->GetPageType(), kRootLeafPage);
  for (int32_t n = 0; n <= 201; ++n) {
    std::snprintf(text, sizeof text, "k%03d", n);
    EXPECT_EQ(tree_->CheckForKeyViolation(Text(text).data()), n % 2 == 0 && n < 200) << text;
  }
  EXPECT_FALSE(tree_->CheckForKeyViolation(Text("a").data()));
  EXPECT_FALSE(tree_->CheckForKeyViolation(Text("z").data()));
  std::mt19937 random(5);
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
}

// Keys checked and then added along the path the check kept, in random
// order over several levels: the insertion takes over the pages the check
// held, and none stays held afterwards, whether the key was added, another
// key was added instead, the check found the key, or no insertion came.
TEST_F(SmallPageTreeTest, KeysAddedAlongTheCheckedPathLeaveNoPageHeld) {
  Model model = NewModel();
  std::vector<int32_t> order(240);
  for (int32_t n = 0; n < 240; ++n) order[static_cast<size_t>(n)] = n;
  std::mt19937 random(11);
  std::shuffle(order.begin(), order.end(), random);
  // Every page of the tree, from the root down.
  const auto pages = [&] {
    std::vector<int32_t> numbers{index_.GetRootPageNumber(1)};
    for (size_t i = 0; i < numbers.size(); ++i) {
      TPage* page = Page(numbers[i]);
      if (page->IsLeaf()) continue;
      for (int32_t e = 1; e <= page->GetNumberOfKeys(); ++e) numbers.push_back(page->GetRecordNumber(e));
    }
    return numbers;
  };
  const auto expect_none_held = [&](const char* when) {
    for (const int32_t number : pages()) EXPECT_EQ(Page(number)->UseCount(), 0) << when << ", page " << number;
  };
  char text[16];
  int32_t record = 0;
  for (const int32_t n : order) {
    std::snprintf(text, sizeof text, "k%03d", n);
    const Bytes key = Text(text);
    ASSERT_FALSE(tree_->CheckForKeyViolationKeepingPath(key.data())) << text;
    if (n % 10 == 3) continue;  // the insertion never comes
    if (n % 10 == 7) {
      // Another key than the one checked goes in by its own descent.
      std::snprintf(text, sizeof text, "x%03d", n);
      Insert(model, Text(text), ++record);
      continue;
    }
    tree_->AddIndexKey(key.data(), ++record, true);
    model.emplace(key, record);
  }
  ASSERT_NE(Page(Page(index_.GetRootPageNumber(1))->GetRecordNumber(1))->GetPageType(), kLeafPage);
  ASSERT_FALSE(tree_->CheckForKeyViolationKeepingPath(Text("k003").data()));
  EXPECT_EQ(Page(index_.GetRootPageNumber(1))->UseCount(), 1);  // held for the insertion
  Remove(model, Text("k000"));
  ASSERT_NO_FATAL_FAILURE(expect_none_held("a check without its insertion, then a removal"));
  ASSERT_TRUE(tree_->CheckForKeyViolationKeepingPath(Text("k001").data()));
  ASSERT_NO_FATAL_FAILURE(expect_none_held("a check that found the key"));
  ASSERT_FALSE(tree_->CheckForKeyViolationKeepingPath(Text("k013").data()));
  tree_->DropKeptPath();
  ASSERT_NO_FATAL_FAILURE(expect_none_held("a dropped path"));
  ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
}

TEST_F(SmallPageTreeTest, PositioningAtTheEdges) {
  tree_->SetTotalRecordCount(0);
  tree_->GotoFirstIndexPosition();
  EXPECT_TRUE(tree_->IsBOF() && tree_->IsEOF());
  EXPECT_EQ(tree_->GetRecordCount(), 0);
  EXPECT_FALSE(tree_->FindIndexKey(Text("a").data(), true, false));
  EXPECT_TRUE(tree_->IsBOF() && tree_->IsEOF());

  Model model = NewModel();
  for (const char* t : {"b", "d", "f", "h", "j", "l", "n", "p", "r", "t"}) Insert(model, Text(t), 1);
  tree_->SetTotalRecordCount(10);
  // Soft seeks: between two keys onto the higher, above all onto the last
  // with EOF set.
  EXPECT_FALSE(tree_->FindIndexKey(Text("g").data(), true, false));
  EXPECT_EQ(tree_->GetRecordNumber(), 4);
  EXPECT_FALSE(tree_->IsEOF());
  EXPECT_FALSE(tree_->FindIndexKey(Text("i").data(), true, false));  // across a leaf boundary
  EXPECT_EQ(tree_->GetRecordNumber(), 5);
  EXPECT_FALSE(tree_->FindIndexKey(Text("z").data(), true, false));
  EXPECT_EQ(tree_->GetRecordNumber(), 10);
  EXPECT_TRUE(tree_->IsEOF());
  // A failed exact search leaves the position where it was.
  ASSERT_TRUE(tree_->FindIndexKey(Text("f").data(), false, false));
  EXPECT_FALSE(tree_->FindIndexKey(Text("g").data(), false, false));
  EXPECT_FALSE(tree_->FindExactIndexKey(Text("g").data()));
  EXPECT_EQ(tree_->GetRecordNumber(), 3);
  ASSERT_TRUE(tree_->FindExactIndexKey(Text("p").data()));
  EXPECT_EQ(tree_->GetRecordNumber(), 8);
  // Skipping 5 where 2 follow moves 2 and sets EOF; back past the start
  // stops on the first key with BOF.
  tree_->SkipIndexKeys(5);
  EXPECT_EQ(tree_->GetRecordNumber(), 10);
  EXPECT_TRUE(tree_->IsEOF());
  tree_->SkipIndexKeys(-4);
  EXPECT_EQ(tree_->GetRecordNumber(), 6);
  EXPECT_FALSE(tree_->IsEOF() || tree_->IsBOF());
  tree_->SkipIndexKeys(-20);
  EXPECT_EQ(tree_->GetRecordNumber(), 1);
  EXPECT_TRUE(tree_->IsBOF());
  tree_->GotoRecordNumber(0);
  EXPECT_TRUE(tree_->IsBOF() && !tree_->IsEOF());
  tree_->GotoRecordNumber(11);
  EXPECT_TRUE(tree_->IsEOF() && !tree_->IsBOF());
  EXPECT_EQ(tree_->GetRecordNumber(), 10);
  // Found again, a position on a crack stays on it.
  EXPECT_TRUE(tree_->FindIndexKey(Text("t").data(), false, true));
  EXPECT_TRUE(tree_->IsEOF());
  tree_->GotoRecordNumber(0);
  EXPECT_TRUE(tree_->FindIndexKey(Text("b").data(), false, true));
  EXPECT_TRUE(tree_->IsBOF() && !tree_->IsEOF());
  EXPECT_TRUE(tree_->FindIndexKey(Text("d").data(), false, true));
  EXPECT_FALSE(tree_->IsBOF() || tree_->IsEOF());
  // Another change removes the position's key: stepping from it finds the
  // key's neighbour instead of failing.
  ASSERT_TRUE(tree_->FindIndexKey(Text("n").data(), false, false));
  for (const char* t : {"n", "p", "r", "t"}) Remove(model, Text(t));
  tree_->SetTotalRecordCount(6);
  tree_->SkipIndexKeys(-1);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("l").data(), 162), 0);
  EXPECT_FALSE(tree_->IsBOF() || tree_->IsEOF());
  ASSERT_TRUE(tree_->FindIndexKey(Text("f").data(), false, false));
  Remove(model, Text("f"));
  tree_->SetTotalRecordCount(5);
  tree_->SkipIndexKeys(1);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("h").data(), 162), 0);
  EXPECT_EQ(tree_->GetRecordNumber(), 3);
  // The position's whole leaf is emptied and freed.
  ASSERT_TRUE(tree_->FindIndexKey(Text("l").data(), false, false));
  for (const char* t : {"j", "l"}) Remove(model, Text(t));
  tree_->SetTotalRecordCount(3);
  tree_->SkipIndexKeys(-1);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("h").data(), 162), 0);
  EXPECT_FALSE(tree_->IsBOF() || tree_->IsEOF());
}

// The position keeps its own entry, not the leaf's: keys added and taken
// in its leaf by another change shift the entries, and the position still
// names its key and record and steps to its true neighbours.
TEST_F(SmallPageTreeTest, PositionSurvivesChangesInItsLeaf) {
  Model model = NewModel();
  int32_t record = 0;
  for (const char* t : {"b", "d", "f", "h"}) Insert(model, Text(t), ++record);
  tree_->SetTotalRecordCount(4);
  ASSERT_TRUE(tree_->FindIndexKey(Text("f").data(), false, false));
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), 3);
  Insert(model, Text("a"), 10);
  Insert(model, Text("c"), 11);
  Remove(model, Text("h"));
  Insert(model, Text("g"), 12);
  tree_->SetTotalRecordCount(6);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("f").data(), 162), 0);
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), 3);
  tree_->SkipIndexKeys(1);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("g").data(), 162), 0);
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), 12);
  tree_->SkipIndexKeys(-3);
  EXPECT_EQ(std::memcmp(tree_->GetKey(), Text("c").data(), 162), 0);
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), 11);
  EXPECT_EQ(tree_->GetRecordNumber(), 3);
}

TEST_F(SmallPageTreeTest, RangesBoundEveryPosition) {
  Model model = NewModel();
  int32_t record = 0;
  for (const char* t : {"b", "d", "f", "h", "j", "l", "n", "p", "r", "t"}) Insert(model, Text(t), ++record);
  tree_->SetTotalRecordCount(10);
  auto range = [&](const char* begin, const char* end) {
    tree_->SetBeginIndexRange(Text(begin).data());
    tree_->SetEndIndexRange(Text(end).data());
    tree_->ActivateRange();
    tree_->UpdateRange();
  };
  auto at = [&](const char* text) { return std::memcmp(tree_->GetKey(), Text(text).data(), 162) == 0; };
  range("c", "m");  // d f h j l, across the two leaves
  EXPECT_EQ(tree_->GetRecordCount(), 5);
  tree_->GotoFirstIndexPosition();
  EXPECT_TRUE(at("d"));
  EXPECT_EQ(tree_->GetRecordNumber(), 1);
  tree_->GotoLastIndexPosition();
  EXPECT_TRUE(at("l"));
  EXPECT_EQ(tree_->GetRecordNumber(), 5);
  tree_->SkipIndexKeys(3);
  EXPECT_TRUE(at("l") && tree_->IsEOF());
  tree_->SkipIndexKeys(-9);
  EXPECT_TRUE(at("d") && tree_->IsBOF());
  tree_->GotoRecordNumber(3);
  EXPECT_TRUE(at("h"));
  EXPECT_EQ(tree_->GetRecordNumber(), 3);
  tree_->GotoRecordNumber(6);
  EXPECT_TRUE(at("l") && tree_->IsEOF());
  // Finds: inside, between, and outside either end.
  EXPECT_TRUE(tree_->FindIndexKey(Text("j").data(), false, false));
  EXPECT_FALSE(tree_->FindIndexKey(Text("k").data(), true, false));
  EXPECT_TRUE(at("l") && !tree_->IsEOF());
  EXPECT_FALSE(tree_->FindIndexKey(Text("lz").data(), true, false));
  EXPECT_TRUE(at("l") && tree_->IsEOF());
  EXPECT_FALSE(tree_->FindIndexKey(Text("z").data(), true, false));
  EXPECT_TRUE(at("l"));
  EXPECT_FALSE(tree_->FindIndexKey(Text("a").data(), true, false));
  EXPECT_TRUE(at("d"));
  // Ends that are keys are inside; a range between two keys is empty, and
  // so is one whose start is above its end.
  range("f", "f");
  EXPECT_EQ(tree_->GetRecordCount(), 1);
  range("e", "e");
  EXPECT_EQ(tree_->GetRecordCount(), 0);
  tree_->GotoFirstIndexPosition();
  EXPECT_TRUE(tree_->IsBOF() && tree_->IsEOF());
  range("m", "c");
  EXPECT_EQ(tree_->GetRecordCount(), 0);
  range("u", "z");
  EXPECT_EQ(tree_->GetRecordCount(), 0);
  tree_->GotoLastIndexPosition();
  EXPECT_TRUE(tree_->IsBOF() && tree_->IsEOF());
  tree_->CancelRange();
  tree_->GotoLastIndexPosition();
  EXPECT_TRUE(at("t"));
  EXPECT_EQ(tree_->GetRecordNumber(), 10);

  // The records of a stretch of keys, as a bitmap.
  TDataBitmap bitmap;
  bitmap.SetBitCount(12);
  auto marked = [&](const char* low, const char* high) {
    bitmap.SetBit(12);  // cleared first
    tree_->NavigateIndexedRecords(Text(low).data(), Text(high).data(), bitmap);
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= 12; ++r) {
      if (bitmap.BitSet(r)) records.push_back(r);
    }
    return records;
  };
  EXPECT_EQ(marked("c", "m"), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(marked("h", "h"), (std::vector<int32_t>{4}));
  EXPECT_EQ(marked("a", "z"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(marked("i", "i"), (std::vector<int32_t>{}));
  EXPECT_EQ(marked("m", "c"), (std::vector<int32_t>{}));
  EXPECT_EQ(marked("u", "z"), (std::vector<int32_t>{}));
}

// Every pair of ends, keys or between keys, over three levels of small
// leaves: the count, the first and last key and their numbers are those of
// the sorted keys, whether the range ends on the leaf it starts on or not.
TEST_F(SmallPageTreeTest, EveryRangeCountsAndStartsWhereTheKeysSay) {
  Model model = NewModel();
  std::vector<std::string> keys;
  for (char c = 'b'; c <= 'y'; c += 2) keys.push_back(std::string(1, c));
  for (char c = 'b'; c <= 'y'; c += 2) keys.push_back(std::string(1, c) + "m");
  std::sort(keys.begin(), keys.end());
  int32_t record = 0;
  for (const std::string& key : keys) Insert(model, Text(key), ++record);
  const auto total = static_cast<int32_t>(keys.size());
  tree_->SetTotalRecordCount(total);
  ASSERT_GE(tree_->GetDepth(), 3);
  std::vector<std::string> ends;
  for (char c = 'a'; c <= 'z'; ++c) ends.push_back(std::string(1, c));
  ends.insert(ends.end(), keys.begin(), keys.end());
  for (const std::string& begin : ends) {
    for (const std::string& end : ends) {
      SCOPED_TRACE(begin + ".." + end);
      const auto first = std::lower_bound(keys.begin(), keys.end(), begin) - keys.begin();
      const auto last = std::upper_bound(keys.begin(), keys.end(), end) - keys.begin();
      const int32_t count = begin <= end ? std::max<int32_t>(0, static_cast<int32_t>(last - first)) : 0;
      tree_->SetBeginIndexRange(Text(begin).data());
      tree_->SetEndIndexRange(Text(end).data());
      tree_->ActivateRange();
      tree_->UpdateRange();
      ASSERT_EQ(tree_->GetRecordCount(), count);
      tree_->GotoFirstIndexPosition();
      if (count == 0) {
        ASSERT_TRUE(tree_->IsBOF() && tree_->IsEOF());
        continue;
      }
      ASSERT_EQ(std::memcmp(tree_->GetKey(), Text(keys[static_cast<size_t>(first)]).data(), 162), 0);
      ASSERT_EQ(tree_->SequenceNumber(), first + 1);
      ASSERT_EQ(tree_->GetRecordNumber(), 1);
      tree_->GotoLastIndexPosition();
      ASSERT_EQ(std::memcmp(tree_->GetKey(), Text(keys[static_cast<size_t>(last - 1)]).data(), 162), 0);
      ASSERT_EQ(tree_->GetRecordNumber(), count);
      tree_->GotoFirstIndexPosition();  // again, after moving away
      ASSERT_EQ(tree_->SequenceNumber(), first + 1);
    }
  }
  tree_->CancelRange();
  EXPECT_EQ(tree_->GetRecordCount(), total);
}

// The start a range remembers is not trusted once a key changed: a key
// written through another tree of the index before the start, in its leaf
// or in an earlier one, or inside the range, is seen by the next move to
// the start.
TEST_F(SmallPageTreeTest, TheRangeStartFollowsKeysWrittenSinceItWasFound) {
  Model model = NewModel();
  int32_t record = 0;
  for (const char* t : {"b", "d", "f", "h", "j", "l", "n", "p", "r", "t", "v", "x"}) Insert(model, Text(t), ++record);
  TIndexTree writer(&index_, 1, &keys_);
  struct Case {
    const char* written;
    const char* first;  // the range's first key afterwards
    int64_t sequence;   // its number in the index
  };
  for (const Case& c : {Case{"a", "n", 8}, Case{"ma", "ma", 8}, Case{"m", "m", 8}, Case{"c", "m", 9}}) {
    SCOPED_TRACE(c.written);
    writer.SetTotalRecordCount(static_cast<int32_t>(model.size()));
    tree_->SetTotalRecordCount(static_cast<int32_t>(model.size()));
    tree_->SetBeginIndexRange(Text("m").data());
    tree_->SetEndIndexRange(Text("q").data());
    tree_->ActivateRange();
    tree_->UpdateRange();
    tree_->GotoFirstIndexPosition();
    ASSERT_FALSE(tree_->IsEOF());
    writer.AddIndexKey(Text(c.written).data(), ++record);
    model.emplace(Text(c.written), record);
    tree_->SetTotalRecordCount(static_cast<int32_t>(model.size()));
    tree_->GotoFirstIndexPosition();
    EXPECT_EQ(std::memcmp(tree_->GetKey(), Text(c.first).data(), 162), 0);
    EXPECT_EQ(tree_->SequenceNumber(), c.sequence);
  }
}

// With filters every position lands on a key whose record passes.
TEST_F(SmallPageTreeTest, FiltersSkipRecordsThatDoNotPass) {
  Model model = NewModel();
  int32_t record = 0;
  for (const char* t : {"b", "d", "f", "h", "j", "l", "n", "p", "r", "t"}) Insert(model, Text(t), ++record);
  tree_->SetTotalRecordCount(10);
  auto at = [&](const char* text) { return std::memcmp(tree_->GetKey(), Text(text).data(), 162) == 0; };
  auto walk = [&] {
    std::string keys;
    for (tree_->GotoFirstIndexPosition(); !tree_->IsEOF(); tree_->SkipIndexKeys(1)) keys += char(tree_->GetKey()[1]);
    return keys + char(tree_->GetKey()[1]);  // the last key again, now with EOF
  };
  TDataBitmap even;
  even.SetBitCount(10);
  for (int32_t r = 2; r <= 10; r += 2) even.SetBit(r);
  tree_->SetFilterBitmap(&even, 5);
  EXPECT_EQ(tree_->GetRecordCount(), 5);
  EXPECT_EQ(walk(), "dhlptt");
  tree_->GotoLastIndexPosition();
  EXPECT_TRUE(at("t"));
  tree_->SkipIndexKeys(-9);
  EXPECT_TRUE(at("d") && tree_->IsBOF());
  EXPECT_FALSE(tree_->FindIndexKey(Text("f").data(), false, false));  // there, but filtered out
  EXPECT_TRUE(at("d"));
  EXPECT_FALSE(tree_->FindIndexKey(Text("f").data(), true, false));
  EXPECT_TRUE(at("h") && !tree_->IsEOF());
  EXPECT_FALSE(tree_->FindIndexKey(Text("u").data(), true, false));
  EXPECT_TRUE(at("t") && tree_->IsEOF());
  tree_->GotoRecordNumber(3);  // "f" in the index, the next that passes
  EXPECT_TRUE(at("h"));

  // The last key does not pass: a soft seek past it ends on the last that does.
  TDataBitmap odd;
  odd.SetBitCount(10);
  for (int32_t r = 1; r <= 9; r += 2) odd.SetBit(r);
  tree_->SetFilterBitmap(&odd, 5);
  EXPECT_FALSE(tree_->FindIndexKey(Text("s").data(), true, false));
  EXPECT_TRUE(at("r") && tree_->IsEOF());
  EXPECT_EQ(walk(), "bfjnrr");

  // Filters and a range together.
  tree_->SetFilterBitmap(&even, 5);
  tree_->SetBeginIndexRange(Text("c").data());
  tree_->SetEndIndexRange(Text("m").data());
  tree_->ActivateRange();
  tree_->UpdateRange();
  EXPECT_EQ(walk(), "dhll");
  tree_->GotoLastIndexPosition();
  EXPECT_TRUE(at("l"));
  tree_->CancelRange();
  tree_->SetFilterBitmap(nullptr, 0);
  EXPECT_EQ(tree_->GetRecordCount(), 10);
  EXPECT_EQ(walk(), "bdfhjlnprtt");
}

// What a walk reads ahead: the records of the keys that follow the position
// in its direction, on along the leaf chain, inside the range and the
// filter, at most as many as asked for.
TEST_F(SmallPageTreeTest, FollowingRecordNumbersCrossLeavesInsideTheSet) {
  Model model = NewModel();
  constexpr int32_t kKeys = 40;
  // Key i holds record (7 i) mod 40 + 1: file order differs from key order.
  const auto record_of = [](int32_t i) { return (7 * i) % kKeys + 1; };
  for (int32_t i = 0; i < kKeys; ++i) {
    Insert(model, Text("k" + std::to_string(10 + i)), record_of(i));
  }
  tree_->SetTotalRecordCount(kKeys);
  ASSERT_GE(tree_->GetDepth(), 2);  // about five keys a leaf
  const auto expected = [&](int32_t from, int32_t to) {
    std::vector<int32_t> records;
    for (int32_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) records.push_back(record_of(i));
    return records;
  };
  std::vector<int32_t> numbers;
  tree_->GotoFirstIndexPosition();
  tree_->FollowingRecordNumbers(1, 100, numbers, true);
  EXPECT_EQ(numbers, expected(1, kKeys - 1));
  tree_->FollowingRecordNumbers(1, 12, numbers, true);
  EXPECT_EQ(numbers, expected(1, 12));
  tree_->FollowingRecordNumbers(1, 100, numbers);  // its own leaf only
  ASSERT_FALSE(numbers.empty());
  EXPECT_LT(numbers.size(), 12u);
  EXPECT_EQ(numbers, expected(1, static_cast<int32_t>(numbers.size())));
  tree_->FollowingRecordNumbers(2, 100, numbers, true);
  EXPECT_TRUE(numbers.empty());
  tree_->GotoLastIndexPosition();
  tree_->FollowingRecordNumbers(2, 100, numbers, true);
  EXPECT_EQ(numbers, expected(kKeys - 2, 0));
  tree_->FollowingRecordNumbers(1, 100, numbers, true);
  EXPECT_TRUE(numbers.empty());

  // A range ends it; a filter leaves out what it does not pass.
  tree_->SetBeginIndexRange(Text("k13").data());
  tree_->SetEndIndexRange(Text("k31").data());
  tree_->ActivateRange();
  tree_->UpdateRange();
  tree_->GotoFirstIndexPosition();
  tree_->FollowingRecordNumbers(1, 100, numbers, true);
  EXPECT_EQ(numbers, expected(4, 21));
  tree_->GotoLastIndexPosition();
  tree_->FollowingRecordNumbers(2, 100, numbers, true);
  EXPECT_EQ(numbers, expected(20, 3));
  TDataBitmap low;
  low.SetBitCount(kKeys);
  for (int32_t r = 1; r <= kKeys / 2; ++r) low.SetBit(r);
  tree_->SetFilterBitmap(&low, kKeys / 2);
  tree_->GotoFirstIndexPosition();
  tree_->FollowingRecordNumbers(1, 100, numbers, true);
  std::vector<int32_t> passing;
  for (int32_t r : expected(3, 21)) {
    if (r <= kKeys / 2) passing.push_back(r);
  }
  ASSERT_GE(passing.size(), 2u);
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), passing.front());  // the first that passes
  EXPECT_EQ(numbers, std::vector<int32_t>(passing.begin() + 1, passing.end()));
  tree_->GotoLastIndexPosition();
  EXPECT_EQ(tree_->GetPhysicalRecordNumber(), passing.back());
  tree_->FollowingRecordNumbers(2, 100, numbers, true);
  EXPECT_EQ(numbers, std::vector<int32_t>(passing.rbegin() + 1, passing.rend()));
}

// Damaged trees raise 8965: never a crash, never an endless walk.
TEST_F(SmallPageTreeTest, DamageIsReportedNotFollowed) {
  Model model = NewModel();
  for (int i = 0; i < 60; ++i) Insert(model, Text(std::to_string(100 + i)), 1);
  tree_->SetTotalRecordCount(60);
  ASSERT_GE(tree_->GetDepth(), 3);
  const int32_t root = index_.GetRootPageNumber(1);
  const int32_t branch = Page(root)->GetRecordNumber(1);
  const int32_t first_leaf = Page(branch)->GetRecordNumber(1);
  const int32_t second_leaf = Page(branch)->GetRecordNumber(2);
  const Bytes first = Text("100");

  // A right link back to an earlier leaf (a cycle).
  const int32_t third_leaf = Page(second_leaf)->GetRightNumber();
  Page(second_leaf)->SetRightNumber(first_leaf);
  tree_->GotoFirstIndexPosition();
  EXPECT_EQ(ErrorOf([&] { for (int i = 0; i < 1000; ++i) tree_->SkipIndexKeys(1); }), NUXTOR_INDEXCORRUPT);
  EXPECT_FALSE(tree_->VerifyIndex(60, kRecordsUsed));
  Page(second_leaf)->SetRightNumber(third_leaf);
  EXPECT_TRUE(tree_->VerifyIndex(60, kRecordsUsed));

  // A branch entry naming its own page: a descent that never ends.
  Page(branch)->SetRecordNumber(1, branch);
  EXPECT_EQ(ErrorOf([&] { tree_->FindIndexKey(first.data(), false, false); }), NUXTOR_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { tree_->RemoveIndexKey(first.data()); }), NUXTOR_INDEXCORRUPT);
  EXPECT_FALSE(tree_->VerifyIndexKey(first.data(), 1));
  Page(branch)->SetRecordNumber(1, first_leaf);
  EXPECT_TRUE(tree_->VerifyIndexKey(first.data(), 1));

  // An empty branch page, and a root of the wrong type.
  Page(branch)->SetNumberOfKeys(0);
  EXPECT_EQ(ErrorOf([&] { tree_->GotoFirstIndexPosition(); }), NUXTOR_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { tree_->AddIndexKey(Text("0").data(), 1); }), NUXTOR_INDEXCORRUPT);
  EXPECT_FALSE(tree_->VerifyIndex(60, kRecordsUsed));
  Page(root)->SetPageType(kBranchPage);
  EXPECT_EQ(ErrorOf([&] { tree_->SearchIndexKeys(first.data()); }), NUXTOR_INDEXCORRUPT);
  EXPECT_FALSE(tree_->VerifyIndex(60, kRecordsUsed));
}


// An index built at once from its keys given out of order is the tree the
// insertions would leave: every check of the model holds, on pages read
// back from the file too, and the tree then takes insertions and deletions
// as any other. Only an empty index is built.
class IndexTreeBuildTest : public IndexTreeTest {
 protected:
  void BuildAndCheck(std::vector<Bytes> keys, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> records(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) records[i] = static_cast<int32_t>(i + 1);
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Three quarters go in at once, the rest one by one afterwards.
    const size_t built = keys.size() - keys.size() / 4;
    Bytes entries;
    Model model = NewModel();
    for (size_t n = 0; n < built; ++n) {
      const size_t i = order[n];
      entries.insert(entries.end(), keys[i].begin(), keys[i].end());
      const auto* number = reinterpret_cast<const uint8_t*>(&records[i]);
      entries.insert(entries.end(), number, number + 4);
      model.emplace(keys[i], records[i]);
    }
    tree_->BuildFromKeys(entries.data(), built);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
    Reopen();
    ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
    EXPECT_EQ(ErrorOf([&] { tree_->BuildFromKeys(entries.data(), 1); }), NUXTOR_INDEXCORRUPT);
    for (size_t n = built; n < keys.size(); ++n) {
      ASSERT_NO_FATAL_FAILURE(Insert(model, keys[order[n]], records[order[n]]));
    }
    for (size_t n = 0; n < keys.size(); n += 3) Remove(model, keys[order[n]]);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeIsModel(model, random));
  }
};

TEST_F(IndexTreeBuildTest, UniqueIntegers) {
  CreateTable(IntegerTable(), Index({1}, true));
  std::vector<Bytes> keys;
  for (uint32_t i = 0; i < 40000; ++i) keys.push_back(IntegerKey(static_cast<int32_t>(i * 2654435761u)));
  BuildAndCheck(keys, 31);
  EXPECT_GE(tree_->GetDepth(), 3);
}

TEST_F(IndexTreeBuildTest, CompressedSpanishTextsKeptApartByRecordIDs) {
  CreateTable(storage_test::Fields({{"Name", kFieldTypeString, 12}}), Index({1}, false, icFull), kSpanishModern);
  std::mt19937 random(37);
  const std::vector<std::string> syllables = {"na", "\xF1" "a", "Na", "\xD1" "o", "ca", "c\xE1", "l", "ll", ""};
  std::uniform_int_distribution<size_t> pick(0, syllables.size() - 1);
  std::vector<Bytes> keys;
  for (int32_t id = 1; id <= 12000; ++id) {
    const std::string name = syllables[pick(random)] + syllables[pick(random)] + syllables[pick(random)];
    keys.push_back(KeyOfRecord({Bytes(name.begin(), name.end())}, id));
  }
  BuildAndCheck(keys, 41);
}

TEST_F(IndexTreeBuildTest, LargestKeysTwoAPage) {
  CreateTable(storage_test::Fields({{"Text", kFieldTypeString, 335}}), Index({1}, true));
  std::vector<Bytes> keys;
  for (int32_t i = 0; i < 200; ++i) {
    const std::string text = std::to_string(i * 7919 % 1000);
    keys.push_back(KeyOfRecord({Bytes(text.begin(), text.end())}, 1));
  }
  BuildAndCheck(keys, 43);
  EXPECT_GE(tree_->GetDepth(), 5);
}

TEST_F(IndexTreeBuildTest, OneKeyIsARootLeaf) {
  CreateTable(IntegerTable(), Index({1}, true));
  BuildAndCheck({IntegerKey(7), IntegerKey(8)}, 47);
}

// Equal keys (an index whose record ID part repeats) stay in the order they
// were given, as insertions put each after the equal ones before it.
TEST_F(IndexTreeBuildTest, EqualKeysKeepTheirOrder) {
  CreateTable(IntegerTable(), Index({1}, true));
  Bytes entries;
  const int32_t values[] = {5, 3, 5, 1, 5, 3};
  for (int32_t record = 1; record <= 6; ++record) {
    const Bytes key = IntegerKey(values[record - 1]);
    entries.insert(entries.end(), key.begin(), key.end());
    entries.insert(entries.end(), reinterpret_cast<const uint8_t*>(&record),
                   reinterpret_cast<const uint8_t*>(&record) + 4);
  }
  tree_->BuildFromKeys(entries.data(), 6);
  tree_->SetTotalRecordCount(6);
  std::vector<int32_t> walked;
  for (tree_->GotoFirstIndexPosition(); !tree_->IsEOF(); tree_->SkipIndexKeys(1))
    walked.push_back(tree_->GetPhysicalRecordNumber());
  EXPECT_EQ(walked, (std::vector<int32_t>{4, 2, 6, 1, 3, 5}));
}

}  // namespace
