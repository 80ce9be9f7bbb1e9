// TIndexTree: the range a cursor is restricted to. The range is a start and
// an end key; its set is every key between them, both included, and its
// sequence numbers are those of its first and last key, so that counts and
// record numbers inside it cost one descent like those of the whole index.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/table_file_owner.h"

namespace nuxtor {

namespace {

// Changes of temporary tables' indexes and of the others', counted apart
// so that each change costs one count; both only grow, so their sum
// moves on with every change.
std::atomic<uint64_t> temporary_index_changes{0};
std::atomic<uint64_t> shared_index_changes{0};

}  // namespace

uint64_t TIndexTree::Epoch() {
  return temporary_index_changes.load(std::memory_order_acquire) + shared_index_changes.load(std::memory_order_acquire);
}

uint64_t TIndexTree::SharedEpoch() { return shared_index_changes.load(std::memory_order_acquire); }

void TIndexTree::NoteIndexChange() {
  DropKeptPath();
  (FIndexFile->Owner()->IsTemporary() ? temporary_index_changes : shared_index_changes)
      .fetch_add(1, std::memory_order_acq_rel);
}

void TIndexTree::SetBeginIndexRange(const uint8_t* key) {
  FRangeStart = TRangeStart{};
  std::fill(FBeginBuffer.begin(), FBeginBuffer.end(), uint8_t{0});
  std::memcpy(FBeginBuffer.data(), key, FBeginBuffer.size());
}

void TIndexTree::SetEndIndexRange(const uint8_t* key) {
  FRangeStart = TRangeStart{};
  std::fill(FEndBuffer.begin(), FEndBuffer.end(), uint8_t{0});
  std::memcpy(FEndBuffer.data(), key, FEndBuffer.size());
}

void TIndexTree::CancelRange() {
  FRangeInEffect = false;
  FRangeStart = TRangeStart{};
  std::fill(FBeginBuffer.begin(), FBeginBuffer.end(), uint8_t{0});
  std::fill(FEndBuffer.begin(), FEndBuffer.end(), uint8_t{0});
  RefreshSequenceBounds();
}

void TIndexTree::UpdateRange() {
  FRangeStart = TRangeStart{};
  if (!FRangeInEffect || FFilterBitmap != nullptr) {
    RefreshSequenceBounds();
    return;
  }
  for (;;) {
    FBeginSequenceNumber = 0;
    FEndSequenceNumber = 0;
    if (Compare(FBeginBuffer.data(), FEndBuffer.data(), FKeySize) > 0) return;
    bool restart = false;
    int64_t begin = 0;
    int64_t end = 0;
    bool end_known = false;
    {
      THeldPage page(FIndexFile);
      TDescent descent;
      if (!StepToRangeStart(page, descent.Counter, descent.Sequence)) {
        page.Release();
        const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
          return BeginRangeScan(p, FBeginBuffer.data(), counter, sequence);
        });
        if (fetched == TFetch::Restart) continue;
        if (fetched == TFetch::NoPage) return;
      }
      begin = descent.Sequence;
      int32_t counter = descent.Counter;
      if (Compare(page->GetKey(counter), FBeginBuffer.data(), FKeySize) < 0) {
        // The whole leaf lies below the start: the first key of the next
        // leaf is the first one not below it, if there is a next leaf.
        if (GotoRightPage(page, counter, restart)) {
          ++begin;
        } else {
          if (restart) continue;
          // Every key lies below the start, and so the last one is the
          // last not above the end.
          end = begin;
          begin = 0;
          end_known = true;
        }
      }
      if (!end_known) end_known = EndOnStartLeaf(*page, counter, begin, end);
      if (begin > 0) {
        FRangeStart = TRangeStart{page->Number(), counter, begin, page->GetRecordNumber(counter), Epoch()};
        const uint64_t hold = FCursor != nullptr ? FCursor->GetReadLockHold() : 0;
        if (hold != 0 && !FIndexFile->Owner()->IsTemporary())
          FStartLeaf = TStartLeaf{page->Number(), begin - counter, hold, SharedEpoch()};
      }
    }
    if (!end_known) {
      THeldPage page(FIndexFile);
      TDescent descent;
      const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
        return EndRangeScan(p, FEndBuffer.data(), counter, sequence);
      });
      if (fetched == TFetch::Restart) continue;
      if (fetched == TFetch::NoPage) return;
      end = descent.Sequence;
      if (Compare(page->GetKey(descent.Counter), FEndBuffer.data(), FKeySize) > 0) {
        int32_t counter = descent.Counter;
        end = GotoLeftPage(page, counter, restart) ? end - 1 : 0;
        if (restart) continue;
      }
    }
    FBeginSequenceNumber = begin;
    FEndSequenceNumber = end;
    return;
  }
}

bool TIndexTree::StepToRangeStart(THeldPage& page, int32_t& counter, int64_t& sequence) {
  const TStartLeaf kept = FStartLeaf;
  FStartLeaf = TStartLeaf{};
  // Trusted only under the same read-lock hold (no other process wrote)
  // with no key of a shared table changed in this process since.
  if (kept.Page == 0 || FCursor == nullptr || kept.Hold != FCursor->GetReadLockHold() ||
      kept.Epoch != SharedEpoch() || !FIndexFile->CheckPageNumber(kept.Page))
    return false;
  TBuffer* buffer = nullptr;
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, kept.Page, false, 0, buffer)) return false;
  page.Hold(static_cast<TPage*>(buffer));
  if (page->IsDamaged() || page->KeySize() != FKeySize || !page->IsLeaf() || page->GetNumberOfKeys() == 0)
    return false;
  const uint8_t* start = FBeginBuffer.data();
  // Every key before the leaf lies below the start when its first key does.
  if (page->GetLeftNumber() != 0 && Compare(page->GetKey(1), start, FKeySize) >= 0) return false;
  int64_t keys_before = kept.KeysBefore;
  if (Compare(page->GetKey(page->GetNumberOfKeys()), start, FKeySize) < 0) {
    // The whole leaf lies below the start: the next one, if it holds it.
    keys_before += page->GetNumberOfKeys();
    bool restart = false;
    int32_t unused = 0;
    if (!GotoRightPage(page, unused, restart)) return false;
    if (Compare(page->GetKey(page->GetNumberOfKeys()), start, FKeySize) < 0) return false;
  }
  int64_t in_leaf = 0;
  BeginRangeScan(*page, start, counter, in_leaf);
  sequence = keys_before + counter;
  return true;
}

bool TIndexTree::EndOnStartLeaf(const TPage& leaf, int32_t counter, int64_t begin, int64_t& end) const {
  // The keys before the start entry lie below the start and so below the
  // end; when the end lies before the leaf's last key (or the leaf is the
  // last), the last key not above it is on this leaf or is the one just
  // before the start.
  const int32_t count = leaf.GetNumberOfKeys();
  if (leaf.GetRightNumber() != 0 && Compare(leaf.GetKey(count), FEndBuffer.data(), FKeySize) <= 0) return false;
  int32_t lower = 0;
  int32_t upper = 0;
  // The entries before the start lie below the end too unless the range
  // is empty (an end below its start): one look at the last of them tells.
  const bool before_below = counter > 1 && Compare(leaf.GetKey(counter - 1), FEndBuffer.data(), FKeySize) < 0;
  const int32_t below = before_below ? counter - 1 : 0;
  Bounds(leaf, FEndBuffer.data(), FKeySize, lower, upper, below);
  // `upper` entries are not above the end; at least counter - 1 of them.
  end = begin + (upper - counter);
  return true;
}

void TIndexTree::NavigateIndexedRecords(const uint8_t* low, const uint8_t* high, TDataBitmap& bitmap) {
  for (;;) {
    bitmap.ClearBits();
    if (Compare(low, high, FKeySize) > 0) return;
    THeldPage page(FIndexFile);
    TDescent descent;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      return BeginRangeScan(p, low, counter, sequence);
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) return;
    bool restart = false;
    int32_t counter = descent.Counter;
    if (Compare(page->GetKey(counter), low, FKeySize) < 0) {
      bool moved = false;
      if (!ScanForward(page, descent.Sequence, counter, restart, moved)) {
        if (restart) continue;
        return;
      }
      if (Compare(page->GetKey(counter), low, FKeySize) < 0) return;
    }
    FilterSetIndexedBits(page, bitmap, high, counter, restart);
    if (restart) continue;
    return;
  }
}

void TIndexTree::FilterSetIndexedBits(THeldPage& page, TDataBitmap& bitmap, const uint8_t* end_key,
                                      int32_t& counter, bool& restart) {
  for (;;) {
    const int32_t count = page->GetNumberOfKeys();
    if (count == 0) CorruptError();
    if (counter < 1 || counter > count || Compare(page->GetKey(counter), end_key, FKeySize) > 0) return;
    const bool ends_here = Compare(page->GetKey(count), end_key, FKeySize) > 0;
    int32_t last = count;
    if (ends_here) {
      int64_t unused = 0;
      EndRangeScan(*page, end_key, last, unused);
    }
    for (int32_t e = counter; e <= last; ++e) bitmap.SetBit(page->GetRecordNumber(e));
    counter = last + 1;
    if (ends_here || !GotoRightPage(page, counter, restart)) return;
  }
}

bool TIndexTree::TakeRangeStart() {
  const TRangeStart start = FRangeStart;
  if (start.Page == 0 || start.Epoch != Epoch() || FFilterBitmap != nullptr) return false;
  if (!FIndexFile->CheckPageNumber(start.Page)) return false;
  THeldPage page(FIndexFile);
  TBuffer* buffer = nullptr;
  // A change another process made: the caller descends (and starts again).
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, start.Page, false, 0, buffer)) {
    FRangeStart = TRangeStart{};
    return false;
  }
  page.Hold(static_cast<TPage*>(buffer));
  const TPage& leaf = *page;
  if (leaf.IsDamaged() || leaf.KeySize() != FKeySize || !leaf.IsLeaf()) return false;
  const int32_t counter = start.Counter;
  if (counter < 1 || counter > leaf.GetNumberOfKeys() || leaf.GetRecordNumber(counter) != start.RecordNumber)
    return false;
  // Still the first key not below the start, and inside the range.
  const uint8_t* key = leaf.GetKey(counter);
  if (Compare(key, FBeginBuffer.data(), FKeySize) < 0 || Compare(key, FEndBuffer.data(), FKeySize) > 0) return false;
  if (counter > 1 ? Compare(leaf.GetKey(counter - 1), FBeginBuffer.data(), FKeySize) >= 0
                  : leaf.GetLeftNumber() != 0)
    return false;
  TakePosition(leaf, counter, start.Sequence);
  FBOF = FEOF = false;
  return true;
}

// ---------------------------------------------------------------------------
// In-page range scans

bool TIndexTree::BeginRangeScan(const TPage& page, const uint8_t* key, int32_t& counter, int64_t& sequence) const {
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, FKeySize, lower, upper);
  if (page.IsLeaf()) {
    counter = std::min<int32_t>(lower + 1, page.GetNumberOfKeys());
  } else {
    counter = std::max(upper, 1);
  }
  sequence += page.GetPageKeyCount(counter);
  return false;
}

bool TIndexTree::EndRangeScan(const TPage& page, const uint8_t* key, int32_t& counter, int64_t& sequence) const {
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, FKeySize, lower, upper);
  counter = std::max(upper, 1);
  sequence += page.GetPageKeyCount(counter);
  return false;
}

bool TIndexTree::FindRangeScan(const TPage& page, const uint8_t* key, bool soft_seek, int32_t& counter,
                               int64_t& sequence) const {
  const int32_t count = page.GetNumberOfKeys();
  const bool leaf = page.IsLeaf();
  int64_t first = sequence;  // number of the first key under entry e
  for (int32_t e = 1; e <= count; ++e) {
    const uint8_t* entry = page.GetKey(e);
    const bool past_end = Compare(entry, FEndBuffer.data(), FKeySize) > 0;
    const int32_t order = Compare(entry, key, FKeySize);
    if (order == 0 && !past_end) {
      counter = e;
      sequence = first;
      return true;
    }
    if (order > 0 || past_end) {
      // On a leaf a soft seek keeps the first key above the search key
      // unless that key already lies past the range.
      const bool keep = leaf && soft_seek && !past_end;
      if (keep || e == 1) {
        counter = e;
        sequence = first;
      } else {
        counter = e - 1;
        sequence = first - page.GetLowerKeyCount(e - 1);
      }
      return false;
    }
    first += page.GetLowerKeyCount(e);
  }
  counter = count;
  sequence = first - page.GetLowerKeyCount(count);
  return false;
}

bool TIndexTree::CheckWithinRangeBounds(THeldPage& page, int64_t& sequence, bool& restart, int32_t& counter) {
  bool moved = false;
  if (Compare(page->GetKey(counter), FBeginBuffer.data(), FKeySize) < 0) {
    if (!ScanForward(page, sequence, counter, restart, moved)) return false;
    const uint8_t* key = page->GetKey(counter);
    return Compare(key, FBeginBuffer.data(), FKeySize) >= 0 && Compare(key, FEndBuffer.data(), FKeySize) <= 0;
  }
  if (Compare(page->GetKey(counter), FEndBuffer.data(), FKeySize) > 0) {
    if (!ScanBackward(page, sequence, counter, restart, moved)) return false;
    const uint8_t* key = page->GetKey(counter);
    return Compare(key, FEndBuffer.data(), FKeySize) <= 0 && Compare(key, FBeginBuffer.data(), FKeySize) >= 0;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Steps that keep to the range

bool TIndexTree::RangeScanForward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved) {
  if (!ScanForward(page, sequence, counter, restart, moved)) return false;
  if (FRangeInEffect && Compare(page->GetKey(counter), FEndBuffer.data(), FKeySize) > 0) {
    moved = true;
    return false;
  }
  return true;
}

bool TIndexTree::RangeScanBackward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart,
                                   bool& moved) {
  if (!ScanBackward(page, sequence, counter, restart, moved)) return false;
  if (FRangeInEffect && Compare(page->GetKey(counter), FBeginBuffer.data(), FKeySize) < 0) {
    moved = true;
    return false;
  }
  return true;
}

bool TIndexTree::Passes(const TPage& leaf, int32_t counter) const {
  return FFilterBitmap == nullptr || FFilterBitmap->BitSet(leaf.GetRecordNumber(counter));
}

bool TIndexTree::JumpToFilterKey(bool forward, THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart,
                                 bool& at_end) {
  const std::vector<TFilterKeyBuffer>& keys = *FFilterKeys;
  const std::vector<uint8_t> from(page->GetKey(counter), page->GetKey(counter) + FKeySize);
  const auto below = [&](const TFilterKeyBuffer& entry, const std::vector<uint8_t>& key) {
    return Compare(entry.KeyBuffer.data(), key.data(), FKeySize) < 0;
  };
  const auto above = [&](const std::vector<uint8_t>& key, const TFilterKeyBuffer& entry) {
    return Compare(key.data(), entry.KeyBuffer.data(), FKeySize) < 0;
  };
  auto target = keys.end();
  if (forward) {
    target = std::upper_bound(keys.begin(), keys.end(), from, above);
  } else {
    const auto first_not_below = std::lower_bound(keys.begin(), keys.end(), from, below);
    if (first_not_below != keys.begin()) target = first_not_below - 1;
  }
  if (target == keys.end()) {
    at_end = true;
    return false;
  }
  THeldPage found(FIndexFile);
  TDescent descent;
  const TFetch fetched = Descend(found, descent, [&](const TPage& p, int32_t& c, int64_t& s) {
    return FindScan(p, target->KeyBuffer.data(), false, c, s);
  });
  if (fetched == TFetch::Restart) {
    restart = true;
    return false;
  }
  if (fetched != TFetch::Page || !descent.Found || !Passes(*found, descent.Counter)) return false;
  page.Swap(found);
  counter = descent.Counter;
  sequence = descent.Sequence;
  return true;
}

bool TIndexTree::Step(bool forward, THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart,
                      bool& moved) {
  if (FFilterKeys != nullptr && FFilterBitmap != nullptr && !FRangeInEffect) {
    // A sparse set: one descent to the next of its keys.
    bool at_end = false;
    if (JumpToFilterKey(forward, page, sequence, counter, restart, at_end)) return true;
    if (restart || at_end) return false;
  }
  for (;;) {
    const bool stepped = forward ? RangeScanForward(page, sequence, counter, restart, moved)
                                 : RangeScanBackward(page, sequence, counter, restart, moved);
    if (!stepped) {
      if (!restart && !Passes(*page, counter)) moved = true;
      return false;
    }
    if (Passes(*page, counter)) return true;
  }
}

}  // namespace nuxtor
