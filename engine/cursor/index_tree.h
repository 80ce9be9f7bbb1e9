// TIndexTree: the B-tree of one index of a table, and a cursor's position in
// it. Searches descend from the root to a leaf; navigation steps along the
// leaf level; insertion splits pages that overflow and deletion balances,
// merges and frees pages that empty, so that the tree stays shallow and
// every count stays exact.
//
// The tree on disk (pages of TIndexFile, layout in index_page.h):
//  1. The index's root page number is 0 for an empty index; otherwise the
//     root is of type 3 (a leaf) or 0 (a branch) and holds at least one key.
//  2. Every page holds its entries in ascending key order (CompareKeys over
//     the whole key size); pages of a level are linked left and right in
//     key order, the ends linked to 0.
//  3. A branch entry holds the first key of its child, the child's page
//     number and, when the index keeps key statistics, the number of keys
//     beneath it; every leaf lies at the same depth, at most 64.
//  4. No branch page is empty, and a root branch page has at least two
//     entries (a one-entry root collapses into its child).
//  Damage to any of these met on the way (an empty page, a wrong page type,
//  a broken link, a tree deeper than 64 levels) raises 8965; no operation
//  loops over a cycle of pages or reads outside a page.
//
// The position (the cursor's, held here until the cursor holds this class):
//  - The position keeps its own copy of its entry (key and record number)
//    with the number of the leaf page it was on, so that it survives
//    changes to the cached page; FCurKeyCounter is the entry's place in
//    that page, FSequenceNumber the key's 1-based number in the whole index
//    (0 without a position). Only the entry is copied: each step of a walk
//    would otherwise copy the whole leaf.
//  - FBOF / FEOF: before the first / after the last key; both set means the
//    set is empty. With one set, the position still names a key (the first
//    or the last) so that stepping from it works.
//  - FBeginSequenceNumber / FEndSequenceNumber: the sequence numbers of the
//    first and last key of the set; without a range 1 and the table's
//    record count.
//
// Every operation runs under the table lock its caller took (read for
// searches, write for changes). A page fetch may answer that another
// process changed the table (the cache was dropped): searches then start
// again from the root; a change, which runs write-locked, raises 8965.
// With filters, the records that pass are a bitmap of record numbers the
// cursor keeps (its filter keys are not used here yet); positions land only
// on keys whose record passes. Not here yet: filter keys, physical order
// and re-verification of a position after another process's change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cursor/key_range.h"

namespace nuxtor {

class TDataBitmap;
class TDataCursor;
class TIndexFile;
class TKeyInformation;
class TPage;

class TIndexTree {
 public:
  // The tree of the index at `index_pos` of `index_file`, ordered by `keys`
  // (assigned for the same index). Both outlive this object. `cursor` is
  // passed to the cache for its lazy read lock and may be null.
  TIndexTree(TIndexFile* index_file, int32_t index_pos, const TKeyInformation* keys,
             TDataCursor* cursor = nullptr);
  ~TIndexTree();
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  // --- Counts. The table's record count is the one its data file keeps
  // (the open table's); these read and change that count, so the set is
  // never measured against a stale copy.
  int32_t GetTotalRecordCount() const;
  void SetTotalRecordCount(int32_t value);
  void IncTotalRecordCount();
  void DecTotalRecordCount();
  // Keys in the set: with filters the records that pass, else
  // FEndSequenceNumber - FBeginSequenceNumber + 1 (0 for an empty set).
  int32_t GetRecordCount() const {
    if (FFilterBitmap != nullptr) return FFilterRecordCount;
    // A range with no key between its ends has its end one before its start.
    if (FBeginSequenceNumber <= 0 || FEndSequenceNumber < FBeginSequenceNumber) return 0;
    return static_cast<int32_t>(FEndSequenceNumber - FBeginSequenceNumber + 1);
  }
  // The logical number of the position (1-based within the set), 0 without
  // records or position. Asked with every record a dataset fetches.
  int32_t GetRecordNumber() const {
    if (GetRecordCount() == 0 || FSequenceNumber <= 0) return 0;
    return static_cast<int32_t>(FSequenceNumber - FBeginSequenceNumber + 1);
  }
  // The record number of the current entry, 0 without a position.
  int32_t GetPhysicalRecordNumber() const;
  // The record numbers of up to `max` entries that follow the position in
  // `direction` (1 forward, 2 backward), inside the set (range and
  // filters): the records a walk reads next, from its leaf on, and with
  // `along_chain` on along the leaf chain (at most 64 leaves; those may
  // have to be read, the position's own leaf is nearly always cached).
  void FollowingRecordNumbers(int32_t direction, int32_t max, std::vector<int32_t>& numbers,
                              bool along_chain = false) const;

  // --- Position.
  // No position: both crack flags set, the numbers 0, the page copy empty.
  void ResetIndexPosition();
  bool IsBOF() const { return FBOF; }
  bool IsEOF() const { return FEOF; }
  // The key of the position. REQUIRES: a position (GetRecordNumber() > 0).
  const uint8_t* GetKey() const {
    if (!FCurrentEntryValid) CorruptError();
    return FCurrentKey.data();
  }
  int64_t SequenceNumber() const { return FSequenceNumber; }

  // --- Range: the cursor's range operations set it; every positioning
  // operation below keeps within it.
  // Zero-fill the range's start / end buffer and copy KeySize bytes in.
  void SetBeginIndexRange(const uint8_t* key);
  void SetEndIndexRange(const uint8_t* key);
  void ActivateRange() { FRangeInEffect = true; }
  // Clears the range state only (the position stays).
  void CancelRange();
  bool RangeInEffect() const { return FRangeInEffect; }
  // The range's start and end keys (KeySize bytes each).
  const uint8_t* BeginRangeKey() const { return FBeginBuffer.data(); }
  const uint8_t* EndRangeKey() const { return FEndBuffer.data(); }
  // Recomputes the set's first and last sequence numbers: for the range,
  // those of the first key not below its start and the last key not above
  // its end (0 and 0 when the start is above the end or the index is
  // empty); without a range 1 and the table's record count. REQUIRES: a
  // call after every change of the index while a range is in effect.
  void UpdateRange();

  // Sets in `bitmap` (sized by the caller) the record number of every key
  // from the first not below `low` to the last not above `high`; clears it
  // first. Nothing is set when low is above high.
  void NavigateIndexedRecords(const uint8_t* low, const uint8_t* high, TDataBitmap& bitmap);

  // --- Filters: `bitmap` holds the record numbers that pass and
  // `record_count` how many do; null turns filtering off. The bitmap stays
  // the cursor's and must outlive its use here.
  void SetFilterBitmap(const TDataBitmap* bitmap, int32_t record_count);
  // The keys of a sparse set, sorted by this index's key order (null: none
  // kept). A step then descends to the next listed key instead of walking
  // the keys between; without a range only. The cursor keeps the list.
  void SetFilterKeys(const std::vector<TFilterKeyBuffer>* keys) { FFilterKeys = keys; }
  bool FiltersInEffect() const { return FFilterBitmap != nullptr; }

  // --- Search and navigation (index_tree_search.cpp).
  // Positions on `key` (KeySize bytes). Found: true, crack flags clear. Not
  // found with `soft_seek`: on the first key above it, or on the last key
  // with FEOF set when none is above. Not found otherwise: the position
  // does not change. `restore_crack` keeps a cursor that stood on a crack
  // on it.
  bool FindIndexKey(const uint8_t* key, bool soft_seek, bool restore_crack);
  // Positions on a key equal to `key` over its key fields (the record ID of
  // a non-unique index excluded); the position is unchanged when none is.
  bool FindExactIndexKey(const uint8_t* key);
  // True when the exact key (whole key size) is in the index; changes
  // nothing.
  bool SearchIndexKeys(const uint8_t* key);
  // First / last key of the set, crack flags clear; an empty set resets.
  void GotoFirstIndexPosition();
  void GotoLastIndexPosition();
  // Moves n keys (n > 0 forward, n < 0 back). Past the end the position
  // stays on the last key with FEOF set (mirror: first key, FBOF).
  // REQUIRES: a position.
  void SkipIndexKeys(int32_t n);
  // A forward walk's steps along the position's leaf, the leaf held once
  // for all of them: each step moves one key forward, as SkipIndexKeys(1)
  // would, and then calls `take(context)`, which reads the step's record.
  // The run ends, the position on its last step, after `most` steps, at
  // the leaf's end or the range's (no step taken there), when `take`
  // answers false, or when the index may have changed meanwhile (its
  // cache dropped or written, a key changed, the position moved): the
  // caller's ordinary steps go on from there. Not under filters.
  // Returns the steps taken.
  int32_t StepAlongLeaf(int32_t most, bool (*take)(void*), void* context);
  // Positions on logical number r: r below 1 sets FBOF (on the first key),
  // r past the count sets FEOF (on the last key).
  void GotoRecordNumber(int32_t r);

  // --- Insertion and deletion (index_tree_update.cpp). REQUIRE: the table
  // write-locked; keys of KeySize bytes.
  // Inserts the key with its record number (duplicates are the caller's to
  // refuse, see CheckForKeyViolation). With `along_kept_path`, a key that
  // CheckForKeyViolationKeepingPath checked last goes where that descent
  // found its place, without a second search.
  void AddIndexKey(const uint8_t* key, int32_t record_number, bool along_kept_path = false);
  // Removes the key; 8965 when it is not in the index.
  void RemoveIndexKey(const uint8_t* key);
  // Replaces old_key by new_key; 8965 when old_key is not in the index.
  void UpdateIndexKey(const uint8_t* old_key, const uint8_t* new_key, int32_t record_number);
  // Builds the empty index from `count` entries of KeySize bytes of key
  // followed by a 4-byte record number (host order), in any order: sorted
  // (equal keys in the order given), laid into full leaves and the
  // branches above them, as that many insertions would leave it. 8965 when
  // the index is not empty.
  void BuildFromKeys(const uint8_t* entries, size_t count);
  // True when the exact key is already in the index.
  bool CheckForKeyViolation(const uint8_t* key) { return SearchIndexKeys(key); }
  // The same answer, from the descent an insertion of the key would make;
  // when false, the entry chosen on each level is kept for the AddIndexKey
  // that follows. REQUIRES of the caller: this index unchanged in between
  // (one append's check and insertion, under its write lock); any change
  // made through this tree drops what was kept. The pages of that path
  // stay held in the cache until the AddIndexKey, the next check, any other
  // change through this tree or DropKeptPath.
  bool CheckForKeyViolationKeepingPath(const uint8_t* key);
  // Lets go of what the last check kept (an append that failed after it).
  void DropKeptPath();
  // Raises 9729 (duplicate key) naming this index, "Primary" for the
  // primary index, and the table.
  [[noreturn]] void RaiseKeyViolationError() const;

  // --- Structure checks (index_tree_check.cpp), answering false at the
  // first fault; they never raise for damage they can see.
  // The path to `key` has the child's first key at every branch level and
  // ends on `key` with `record_number`.
  bool VerifyIndexKey(const uint8_t* key, int32_t record_number);
  // The subtree at `page_number`: keys in order, children's first keys and
  // counts as their entries say, leaf record numbers in 1 ..
  // `records_used`, neighbour links consistent, no page met twice, depth
  // at most 64. `expected_key` may be null; `expected_count` is checked
  // when the index keeps key statistics. The whole index:
  // VerifyNextIndexPage(root, nullptr, count, records_used).
  bool VerifyNextIndexPage(int32_t page_number, const uint8_t* expected_key, int64_t expected_count,
                           int32_t records_used);
  // The whole tree: VerifyNextIndexPage from the root with the index's key
  // count, plus the leaf chain read left to right from the first leaf.
  bool VerifyIndex(int32_t key_count, int32_t records_used);

  int32_t IndexPos() const { return FIndexPos; }
  // The index's depth (0 when empty), for statistics and tests.
  int32_t GetDepth();

 private:
  class THeldPage;
  struct TDescent;
  enum class TFetch { Page, NoPage, Restart };

  // --- Pages.
  // Fetches page `number` of this index, checking the number first.
  TFetch FetchPage(int32_t number, THeldPage& page);
  // The root, checked (type 0 or 3, at least one key); NoPage when empty.
  TFetch GetRootPage(THeldPage& page);
  // A fetch inside a change: a restart there is damage.
  void FetchForUpdate(int32_t number, THeldPage& page);
  [[noreturn]] void CorruptError() const;
  // Raises 8965 unless the page can take part in a search (a branch or
  // leaf page with keys).
  void CheckSearchPage(const TPage& page) const;
  int32_t Compare(const uint8_t* key1, const uint8_t* key2, int32_t length) const;

  // Descends from the root, applying `scan` (page, counter, sequence) ->
  // found to every page; the leaf ends held in `page`. NoPage for an empty
  // index.
  template <typename Scan>
  TFetch Descend(THeldPage& page, TDescent& descent, Scan scan);

  // --- In-page searches (index_tree_search.cpp). `lower`: the number of
  // entries below the key over `length`; `upper`: lower + 1 when the next
  // entry equals the key, else lower. `below`: a count of leading entries
  // the caller knows to lie below the key; the search then gallops on
  // from them, reading the entries near them first (a short range's end
  // lies a few entries past its start).
  void Bounds(const TPage& page, const uint8_t* key, int32_t length, int32_t& lower, int32_t& upper,
              int32_t below = 0) const;
  bool FindScan(const TPage& page, const uint8_t* key, bool soft_seek, int32_t& counter, int64_t& sequence) const;
  bool SearchScan(const TPage& page, const uint8_t* key, int32_t length, int32_t& counter, int64_t& sequence) const;
  bool GotoRecordScan(const TPage& page, int64_t wanted, int32_t& counter, int64_t& sequence);

  // Range scans (index_tree_range.cpp): the start of a range (on a leaf the
  // first entry not below the key, else the last entry not above it) and
  // its end (the last entry not above the key), adding the keys before the
  // chosen entry; a find that stops at the range end.
  bool BeginRangeScan(const TPage& page, const uint8_t* key, int32_t& counter, int64_t& sequence) const;
  bool EndRangeScan(const TPage& page, const uint8_t* key, int32_t& counter, int64_t& sequence) const;
  bool FindRangeScan(const TPage& page, const uint8_t* key, bool soft_seek, int32_t& counter,
                     int64_t& sequence) const;
  // Moves a leaf position at most one key into the range; false when the
  // range holds no key there.
  bool CheckWithinRangeBounds(THeldPage& page, int64_t& sequence, bool& restart, int32_t& counter);

  // Marks the record of every entry from the position to `end_key`, leaf
  // by leaf; the counter ends one past the last entry marked.
  void FilterSetIndexedBits(THeldPage& page, TDataBitmap& bitmap, const uint8_t* end_key, int32_t& counter,
                            bool& restart);

  // --- Steps along the leaf level.
  bool ScanForward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved);
  bool ScanBackward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved);
  bool GotoRightPage(THeldPage& page, int32_t& counter, bool& restart);
  bool GotoLeftPage(THeldPage& page, int32_t& counter, bool& restart);
  // A step that also stops at the range: false with `moved` set when the
  // new key lies beyond the range's end (forward) or start (backward).
  bool RangeScanForward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved);
  bool RangeScanBackward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved);
  // The step that matches the cursor's state: plain, within the range, and
  // with filters on to the next key whose record passes. A failed step sets
  // `moved` when it left the position beyond the range or on a record that
  // does not pass, so that the caller steps back.
  bool Step(bool forward, THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved);
  // True without filters, else when the entry's record passes.
  bool Passes(const TPage& leaf, int32_t counter) const;
  // With a filter key list: on the next listed key beyond the position
  // (true), or false with the position kept: `at_end` when the list has no
  // key beyond it, else (a list out of step with the index) the caller
  // walks.
  bool JumpToFilterKey(bool forward, THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart,
                       bool& at_end);

  // The range's last sequence number from the leaf its start was found on
  // (`counter` the start entry, `begin` its number): false when the end may
  // lie on a later leaf.
  bool EndOnStartLeaf(const TPage& leaf, int32_t counter, int64_t begin, int64_t& end) const;
  // Positions on the range's first key as UpdateRange found it, when no
  // key of any index changed since and its leaf still shows it first; false
  // (nothing changed) otherwise.
  bool TakeRangeStart();
  // Every change of keys in this process moves the epoch on, so that a
  // place remembered in a tree is trusted only while no index changed.
  static uint64_t Epoch();
  // The same for the indexes of shared tables only: a statement's own
  // result (a temporary table) changes without moving it.
  static uint64_t SharedEpoch();
  void NoteIndexChange();
  // Places a range's start on the leaf the last range started on or the
  // next one, without a descent (a join placing its inner ranges in key
  // order): false when that leaf is not known to be current, or the start
  // lies elsewhere.
  bool StepToRangeStart(THeldPage& page, int32_t& counter, int64_t& sequence);

  // Takes the leaf's entry `counter` as the position, with the sequence number.
  void TakePosition(const TPage& leaf, int32_t counter, int64_t sequence);
  // Without a range the set is the whole index (with one, UpdateRange keeps
  // the numbers).
  void RefreshSequenceBounds();

  // --- Insertion and deletion steps (index_tree_update.cpp).
  void BeginIndexKeyInsert(const uint8_t* key, int32_t record_number);
  // From the root down to the leaf, counting the key in each branch on the
  // way, then inserts it there: each level's entry searched, or, along the
  // kept path, the one FKeptPath chose.
  // `held`, when given, holds the pages of the kept path by level, the
  // root at held[1], down to held[held_levels]: taken over here in place
  // of fetching them again.
  void DescendAndInsert(const uint8_t* key, int32_t record_number, bool along_kept_path, TPage** held = nullptr,
                        int32_t held_levels = 0);
  // The entry a new key goes at on `page`; `equal`, when given, tells
  // whether the page holds the key itself.
  int32_t InsertScan(const TPage& page, const uint8_t* key, bool* equal = nullptr) const;
  void InsertIndexKey(THeldPage& page, const uint8_t* key, int64_t lower_key_count, int32_t number);
  // Fills one level of a build (index_tree_build.cpp) with `count`
  // entries, `entry(i, key, number, lower)` giving each, into new pages
  // linked left to right; each page's first key, number and key count go to
  // `upper` (KeySize + 8 bytes each). Answers the number of pages.
  template <typename Entry>
  int32_t FillIndexLevel(size_t count, bool leaf, std::vector<uint8_t>& upper, Entry entry);
  // Moves the upper half of `old_page` to `new_page`; with `last_alone`
  // only its last entry.
  void SplitPage(TPage& old_page, TPage& new_page, bool last_alone = false);
  void UpdateUpperIndexKeys(const uint8_t* key);
  void BeginIndexKeyDelete(const uint8_t* key);
  int32_t DeleteScan(const TPage& page, const uint8_t* key) const;
  void DeleteIndexKey(THeldPage& page);
  void BalanceLeftPage(TPage& page, TPage& left);
  void BalanceRightPage(TPage& page, TPage& right);
  void MergeLeftPage(THeldPage& page, TPage& left);
  void MergeRightPage(THeldPage& page, TPage& right);
  // Takes the next free page for this index (held, empty).
  void TakeNewPage(THeldPage& page);
  // Takes `page` out of its level's neighbour links and frees it.
  void UnlinkAndFree(THeldPage& page);
  // Inserts entry `e` of `from` into `to` after its entry `after` (0: at
  // the front), with its number, count and compression bytes.
  void CopyEntry(const TPage& from, int32_t e, TPage& to, int32_t after);
  void ResetCompression(TPage& page);
  // Goes one level down, recording the parent; 8965 past 64 levels.
  void EnterChildLevel(int32_t parent_number);

  // --- Checks (index_tree_check.cpp).
  bool VerifyPage(int32_t page_number, const uint8_t* expected_key, int64_t expected_count, int32_t records_used,
                  int32_t depth, int32_t& leaf_depth, std::vector<bool>& visited);

  TIndexFile* FIndexFile;
  int32_t FIndexPos;
  const TKeyInformation* FKeys;
  TDataCursor* FCursor;
  int32_t FKeySize;

  // Position.
  int32_t FCurrentPageNumber = 0;       // leaf page of the position
  int32_t FCurKeyCounter = 0;           // entry in that page
  bool FCurrentEntryValid = false;      // the counter named an entry of an intact leaf
  std::vector<uint8_t> FCurrentKey;     // its key, KeySize bytes
  int32_t FCurrentRecordNumber = 0;     // its record number
  int64_t FSequenceNumber = 0;          // 1-based number of the key, 0 = none
  bool FBOF = true;
  bool FEOF = true;
  int64_t FBeginSequenceNumber = 0;
  int64_t FEndSequenceNumber = 0;
  bool FRangeInEffect = false;
  std::vector<uint8_t> FBeginBuffer;  // range start, KeySize bytes
  std::vector<uint8_t> FEndBuffer;    // range end, KeySize bytes
  const TDataBitmap* FFilterBitmap = nullptr;  // records that pass; null = no filters
  int32_t FFilterRecordCount = 0;              // records that pass
  const std::vector<TFilterKeyBuffer>* FFilterKeys = nullptr;  // see SetFilterKeys
  // The range's first key where UpdateRange's descent found it: going to
  // the start of the range then reads one leaf instead of descending again.
  struct TRangeStart {
    int32_t Page = 0;  // 0: none kept
    int32_t Counter = 0;
    int64_t Sequence = 0;
    int32_t RecordNumber = 0;
    uint64_t Epoch = 0;
  };
  TRangeStart FRangeStart;
  // The leaf the last range started on and how many keys precede it, kept
  // under the cursor's read-lock hold and the shared epoch it was found at.
  struct TStartLeaf {
    int32_t Page = 0;  // 0: none kept
    int64_t KeysBefore = 0;
    uint64_t Hold = 0;
    uint64_t Epoch = 0;
  };
  TStartLeaf FStartLeaf;

  // Insertion and deletion path: level 1 is the root; for each level the
  // parent's page number (0 at the root) and the entry chosen there.
  static constexpr int32_t kMaxIndexLevels = 64;
  int32_t FCurIndexLevel = 1;
  std::array<int32_t, kMaxIndexLevels + 1> FParentPages{};
  std::array<int32_t, kMaxIndexLevels + 1> FIndexKeyCounters{};
  // The insertion path CheckForKeyViolationKeepingPath found: the entry of
  // each level from the root (level 1) to the leaf, for the key kept, and
  // each level's page, held (its use count raised) so that the insertion
  // fetches none of them again.
  struct TKeptPath {
    bool Valid = false;
    int32_t Levels = 0;
    std::array<int32_t, kMaxIndexLevels + 1> Counters{};
    std::array<TPage*, kMaxIndexLevels + 1> Pages{};
    int32_t HeldLevels = 0;  // Pages[1] to Pages[HeldLevels] are held
    std::vector<uint8_t> Key;
  };
  TKeptPath FKeptPath;
};

}  // namespace nuxtor
