// TIndexTree: searches inside pages, the descent, steps along the leaf level
// and the positioning operations built on them.
//
// Sequence numbers come from the lower-key counts of branch entries: each
// in-page search adds the keys that lie before its chosen entry, so a
// descent ends with the number of its key and no leaf is ever walked to
// count.
#include <algorithm>

#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/index_header.h"

namespace nuxtor {

// ---------------------------------------------------------------------------
// In-page searches

void TIndexTree::Bounds(const TPage& page, const uint8_t* key, int32_t length, int32_t& lower, int32_t& upper,
                        int32_t below) const {
  const int32_t count = page.GetNumberOfKeys();
  // The answer lies in [low, high]: entries 1 .. low are below the key,
  // entries past high are not.
  int32_t low = std::clamp(below, 0, count);
  int32_t high = count;
  if (low > 0) {
    int32_t step = 1;
    while (low + step <= count && Compare(page.GetKey(low + step), key, length) < 0) {
      low += step;
      step *= 2;
    }
    if (low + step <= count) high = low + step - 1;
  }
  while (low < high) {  // entries below the key
    const int32_t middle = (low + high) / 2;
    if (Compare(page.GetKey(middle + 1), key, length) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  lower = low;
  // Whole keys are distinct within a tree, so at most one entry equals a
  // whole key; of a run that matches a shorter length only the first is
  // counted, which is all the prefix searches ask (whether one matches).
  upper = lower < count && Compare(page.GetKey(lower + 1), key, length) == 0 ? lower + 1 : lower;
}

bool TIndexTree::FindScan(const TPage& page, const uint8_t* key, bool soft_seek, int32_t& counter,
                          int64_t& sequence) const {
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, FKeySize, lower, upper);
  const int32_t count = page.GetNumberOfKeys();
  const bool found = upper > lower;
  if (found) {
    counter = lower + 1;
  } else if (soft_seek && page.IsLeaf()) {
    counter = std::min(lower + 1, count);
  } else {
    counter = std::max(lower, 1);
  }
  sequence += page.GetPageKeyCount(counter);
  return found;
}

bool TIndexTree::SearchScan(const TPage& page, const uint8_t* key, int32_t length, int32_t& counter,
                            int64_t& sequence) const {
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, length, lower, upper);
  const bool found = upper > lower;
  counter = found ? lower + 1 : std::max(lower, 1);
  sequence += page.GetPageKeyCount(counter);
  return found;
}

bool TIndexTree::GotoRecordScan(const TPage& page, int64_t wanted, int32_t& counter, int64_t& sequence) {
  const int32_t count = page.GetNumberOfKeys();
  int64_t first = sequence;  // number of the first key under entry e
  for (int32_t e = 1; e <= count; ++e) {
    if (first == wanted) {
      counter = e;
      sequence = first;
      return true;
    }
    if (first > wanted || first > FEndSequenceNumber) {
      if (page.IsLeaf() && first > FEndSequenceNumber) FEOF = true;
      if (e == 1) {
        counter = 1;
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

// ---------------------------------------------------------------------------
// Steps along the leaf level

bool TIndexTree::GotoRightPage(THeldPage& page, int32_t& counter, bool& restart) {
  const int32_t right = page->GetRightNumber();
  if (right == 0) return false;
  THeldPage next(FIndexFile);
  if (FetchPage(right, next) == TFetch::Restart) {
    restart = true;
    return false;
  }
  // The neighbour must be a leaf linked back to this page whose keys all
  // follow this page's keys: anything else is a broken chain, and the key
  // order is what makes a cycle of links impossible to walk forever.
  if (next->GetPageType() != kLeafPage || next->GetLeftNumber() != page->Number() || next->GetNumberOfKeys() == 0 ||
      Compare(next->GetKey(1), page->GetKey(page->GetNumberOfKeys()), FKeySize) <= 0) {
    CorruptError();
  }
  page.Swap(next);
  counter = 1;
  return true;
}

bool TIndexTree::GotoLeftPage(THeldPage& page, int32_t& counter, bool& restart) {
  const int32_t left = page->GetLeftNumber();
  if (left == 0) return false;
  THeldPage next(FIndexFile);
  if (FetchPage(left, next) == TFetch::Restart) {
    restart = true;
    return false;
  }
  const int32_t count = next->GetNumberOfKeys();
  if (next->GetPageType() != kLeafPage || next->GetRightNumber() != page->Number() || count == 0 ||
      Compare(next->GetKey(count), page->GetKey(1), FKeySize) >= 0) {
    CorruptError();
  }
  page.Swap(next);
  counter = count;
  return true;
}

bool TIndexTree::ScanForward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved) {
  moved = false;
  if (counter < page->GetNumberOfKeys()) {
    ++counter;
  } else if (!GotoRightPage(page, counter, restart)) {
    return false;
  }
  ++sequence;
  return true;
}

bool TIndexTree::ScanBackward(THeldPage& page, int64_t& sequence, int32_t& counter, bool& restart, bool& moved) {
  moved = false;
  if (counter > 1) {
    --counter;
  } else if (!GotoLeftPage(page, counter, restart)) {
    return false;
  }
  --sequence;
  return true;
}

// ---------------------------------------------------------------------------
// Positioning

bool TIndexTree::FindIndexKey(const uint8_t* key, bool soft_seek, bool restore_crack) {
  RefreshSequenceBounds();
  for (;;) {
    if (GetRecordCount() == 0) {
      ResetIndexPosition();
      return false;
    }
    if (FRangeInEffect) {
      // A key outside the range finds the range's nearer end.
      if (Compare(key, FBeginBuffer.data(), FKeySize) < 0) {
        GotoFirstIndexPosition();
        return false;
      }
      if (Compare(key, FEndBuffer.data(), FKeySize) > 0) {
        GotoLastIndexPosition();
        return false;
      }
    }
    const bool was_bof = FBOF;
    const bool was_eof = FEOF;
    THeldPage page(FIndexFile);
    TDescent descent;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      return FRangeInEffect ? FindRangeScan(p, key, soft_seek, counter, sequence)
                            : FindScan(p, key, soft_seek, counter, sequence);
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) {
      ResetIndexPosition();
      return false;
    }
    // With filters a key found counts only when its record passes.
    bool result = descent.Found && Passes(*page, descent.Counter);
    if (result) {
      TakePosition(*page, descent.Counter, descent.Sequence);
      FBOF = FEOF = false;
    } else if (soft_seek) {
      bool at_end = false;
      if (Compare(page->GetKey(descent.Counter), key, FKeySize) < 0 || !Passes(*page, descent.Counter)) {
        // The position is below the key or its record does not pass: the
        // next key that does is the answer, unless there is none (inside
        // the range).
        bool restart = false;
        bool moved = false;
        if (!Step(true, page, descent.Sequence, descent.Counter, restart, moved)) {
          if (restart) continue;
          if (moved && !Step(false, page, descent.Sequence, descent.Counter, restart, moved)) {
            if (restart) continue;
            ResetIndexPosition();
            return false;
          }
          at_end = true;
        }
      }
      TakePosition(*page, descent.Counter, descent.Sequence);
      FBOF = false;
      FEOF = at_end;
    } else {
      return false;
    }
    if (restore_crack) {
      // A cursor that stood on a crack and is found again stays on it.
      if (was_bof) {
        SkipIndexKeys(-1);
        if (!FBOF) SkipIndexKeys(1);
      } else {
        FBOF = false;
      }
      if (was_eof) {
        SkipIndexKeys(1);
        if (!FEOF) SkipIndexKeys(-1);
      } else {
        FEOF = false;
      }
    }
    return result;
  }
}

bool TIndexTree::FindExactIndexKey(const uint8_t* key) {
  const int32_t length = FKeys->KeyUnique() ? FKeySize : FKeySize - 4;
  for (;;) {
    THeldPage page(FIndexFile);
    TDescent descent;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      return SearchScan(p, key, length, counter, sequence);
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) {
      ResetIndexPosition();
      return false;
    }
    if (!descent.Found) return false;
    // The sequence number is taken too: the descent counted it, and a
    // stale one would give the found key a wrong record number.
    RefreshSequenceBounds();
    TakePosition(*page, descent.Counter, descent.Sequence);
    FBOF = FEOF = false;
    return true;
  }
}

bool TIndexTree::SearchIndexKeys(const uint8_t* key) {
  for (;;) {
    THeldPage page(FIndexFile);
    TDescent descent;
    // Only whether the key is there: the keys' sequence numbers, summed
    // over every branch page on the way, are not wanted.
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t&) {
      // A key past the page's last (a unique key checked before its rows
      // are added in key order) takes the last entry: one comparison, not
      // a search.
      const int32_t count = p.GetNumberOfKeys();
      if (count > 0 && Compare(p.GetKey(count), key, FKeySize) < 0) {
        counter = count;
        return false;
      }
      int32_t lower = 0;
      int32_t upper = 0;
      Bounds(p, key, FKeySize, lower, upper);
      counter = upper > lower ? lower + 1 : std::max(lower, 1);
      return upper > lower;
    });
    if (fetched == TFetch::Restart) continue;
    return fetched == TFetch::Page && descent.Found;
  }
}

void TIndexTree::GotoFirstIndexPosition() {
  RefreshSequenceBounds();
  for (;;) {
    if (GetRecordCount() == 0) {
      ResetIndexPosition();
      return;
    }
    if (FRangeInEffect && TakeRangeStart()) return;
    THeldPage page(FIndexFile);
    TDescent descent;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      if (FRangeInEffect) return BeginRangeScan(p, FBeginBuffer.data(), counter, sequence);
      counter = 1;
      return false;
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) {
      ResetIndexPosition();
      return;
    }
    if (FRangeInEffect) {
      bool restart = false;
      if (!CheckWithinRangeBounds(page, descent.Sequence, restart, descent.Counter)) {
        if (restart) continue;
        ResetIndexPosition();
        return;
      }
    }
    if (!Passes(*page, descent.Counter)) {
      bool restart = false;
      bool moved = false;
      if (!Step(true, page, descent.Sequence, descent.Counter, restart, moved)) {
        if (restart) continue;
        ResetIndexPosition();
        return;
      }
    }
    TakePosition(*page, descent.Counter, descent.Sequence);
    FBOF = FEOF = false;
    return;
  }
}

void TIndexTree::GotoLastIndexPosition() {
  RefreshSequenceBounds();
  for (;;) {
    if (GetRecordCount() == 0) {
      ResetIndexPosition();
      return;
    }
    THeldPage page(FIndexFile);
    TDescent descent;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      if (FRangeInEffect) return EndRangeScan(p, FEndBuffer.data(), counter, sequence);
      counter = p.GetNumberOfKeys();
      sequence += p.GetPageKeyCount(counter);
      return false;
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) {
      ResetIndexPosition();
      return;
    }
    if (FRangeInEffect) {
      bool restart = false;
      if (!CheckWithinRangeBounds(page, descent.Sequence, restart, descent.Counter)) {
        if (restart) continue;
        ResetIndexPosition();
        return;
      }
    }
    if (!Passes(*page, descent.Counter)) {
      bool restart = false;
      bool moved = false;
      if (!Step(false, page, descent.Sequence, descent.Counter, restart, moved)) {
        if (restart) continue;
        ResetIndexPosition();
        return;
      }
    }
    TakePosition(*page, descent.Counter, descent.Sequence);
    FBOF = FEOF = false;
    return;
  }
}

void TIndexTree::SkipIndexKeys(int32_t n) {
  if (n == 0) return;
  RefreshSequenceBounds();
  for (;;) {
    if (GetRecordCount() == 0 || FSequenceNumber <= 0) {
      ResetIndexPosition();
      return;
    }
    // The live page of the position, read as it is now: another cursor may
    // have changed it, emptied it, or freed it for another index.
    THeldPage page(FIndexFile);
    const int32_t live = FCurrentPageNumber;
    bool usable = live > 0 && FIndexFile->CheckPageNumber(live);
    if (usable) {
      TBuffer* buffer = nullptr;
      if (!FIndexFile->GetBuffer(FCursor, FIndexPos, live, false, 0, buffer)) continue;
      page.Hold(static_cast<TPage*>(buffer));
      usable = !page->IsDamaged() && page->KeySize() == FKeySize && page->IsLeaf() && page->GetNumberOfKeys() > 0;
    }
    const int32_t counter = usable ? std::min<int32_t>(FCurKeyCounter, page->GetNumberOfKeys()) : 0;
    // When it no longer holds the position's key where it stood, the key is
    // found again and the steps start from there.
    if (!usable || Compare(page->GetKey(counter), GetKey(), FKeySize) != 0) {
      page.Release();
      const std::vector<uint8_t> key(GetKey(), GetKey() + FKeySize);
      const bool exact = FindIndexKey(key.data(), true, false);
      if (FSequenceNumber <= 0) return;
      if (!exact) {
        // The key is gone: the soft seek stands on the key above it, which
        // is one step forward, or on the last key (FEOF) below it, which is
        // one step back.
        if (n > 0) {
          if (FEOF) return;
          if (--n == 0) return;
        } else if (FEOF) {
          FEOF = false;
          if (++n == 0) return;
        }
      }
      continue;
    }
    // A walk's single step to a neighbour on the same leaf, inside the
    // range and with no filter to pass: what Step would do, without it.
    if ((n == 1 || n == -1) && FFilterBitmap == nullptr) {
      const int32_t next = counter + n;
      if (next >= 1 && next <= page->GetNumberOfKeys()) {
        const uint8_t* key = page->GetKey(next);
        if (!FRangeInEffect || (n > 0 ? Compare(key, FEndBuffer.data(), FKeySize) <= 0
                                      : Compare(key, FBeginBuffer.data(), FKeySize) >= 0)) {
          TakePosition(*page, next, FSequenceNumber + n);
          FBOF = false;
          FEOF = false;
          return;
        }
      }
    }
    int32_t at = counter;
    int64_t sequence = FSequenceNumber;
    bool restart = false;
    bool moved = false;
    bool complete = true;
    const int64_t steps = n > 0 ? int64_t{n} : -int64_t{n};
    for (int64_t step = 0; step < steps; ++step) {
      if (!Step(n > 0, page, sequence, at, restart, moved)) {
        complete = false;
        break;
      }
    }
    if (restart) continue;
    // A step that crossed the range's end is taken back.
    if (!complete && moved && !Step(n < 0, page, sequence, at, restart, moved)) {
      if (restart) continue;
      ResetIndexPosition();
      return;
    }
    TakePosition(*page, at, sequence);
    FBOF = !complete && n < 0;
    FEOF = !complete && n > 0;
    return;
  }
}

int32_t TIndexTree::StepAlongLeaf(int32_t most, bool (*take)(void*), void* context) {
  if (most < 1 || FFilterBitmap != nullptr) return 0;
  RefreshSequenceBounds();
  if (GetRecordCount() == 0 || FSequenceNumber <= 0 || !FCurrentEntryValid) return 0;
  const int32_t live = FCurrentPageNumber;
  if (live <= 0 || !FIndexFile->CheckPageNumber(live)) return 0;
  THeldPage page(FIndexFile);
  TBuffer* buffer = nullptr;
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, live, false, 0, buffer)) return 0;
  page.Hold(static_cast<TPage*>(buffer));
  const TPage& leaf = *page;
  if (leaf.IsDamaged() || leaf.KeySize() != FKeySize || !leaf.IsLeaf()) return 0;
  const int32_t keys = leaf.GetNumberOfKeys();
  if (FCurKeyCounter < 1 || FCurKeyCounter > keys || Compare(leaf.GetKey(FCurKeyCounter), GetKey(), FKeySize) != 0)
    return 0;
  // The held leaf stays what it was while nothing wrote to the index file,
  // dropped its cache or changed a key in this process.
  const uint32_t generation = FIndexFile->ContentGeneration();
  const uint64_t epoch = Epoch();
  int32_t steps = 0;
  while (steps < most) {
    const int32_t next = FCurKeyCounter + 1;
    if (next > keys) break;
    const uint8_t* key = leaf.GetKey(next);
    if (FRangeInEffect && Compare(key, FEndBuffer.data(), FKeySize) > 0) break;
    const int64_t sequence = FSequenceNumber + 1;
    TakePosition(leaf, next, sequence);
    FBOF = false;
    FEOF = false;
    ++steps;
    if (!take(context)) break;
    if (FIndexFile->ContentGeneration() != generation || Epoch() != epoch || FCurrentPageNumber != leaf.Number() ||
        FCurKeyCounter != next || FSequenceNumber != sequence || FBOF || FEOF)
      break;
    RefreshSequenceBounds();
  }
  return steps;
}

void TIndexTree::GotoRecordNumber(int32_t r) {
  GotoFirstIndexPosition();
  if (FSequenceNumber <= 0) return;
  if (r < GetRecordNumber()) {
    FBOF = true;
    FEOF = false;
    return;
  }
  GotoLastIndexPosition();
  if (FSequenceNumber <= 0) return;
  if (r > GetRecordNumber()) {
    FEOF = true;
    FBOF = false;
    return;
  }
  const int64_t wanted = int64_t{r} + FBeginSequenceNumber - 1;
  for (;;) {
    THeldPage page(FIndexFile);
    TDescent descent;
    FEOF = false;
    const TFetch fetched = Descend(page, descent, [&](const TPage& p, int32_t& counter, int64_t& sequence) {
      return GotoRecordScan(p, wanted, counter, sequence);
    });
    if (fetched == TFetch::Restart) continue;
    if (fetched == TFetch::NoPage) {
      ResetIndexPosition();
      return;
    }
    bool at_end = false;
    if (!(descent.Found && Passes(*page, descent.Counter)) &&
        (descent.Sequence < wanted || !Passes(*page, descent.Counter))) {
      bool restart = false;
      bool moved = false;
      if (!Step(true, page, descent.Sequence, descent.Counter, restart, moved)) {
        if (restart) continue;
        if (moved && !Step(false, page, descent.Sequence, descent.Counter, restart, moved)) {
          if (restart) continue;
          ResetIndexPosition();
          return;
        }
        at_end = true;
      }
    }
    TakePosition(*page, descent.Counter, descent.Sequence);
    FBOF = false;
    FEOF = at_end;
    return;
  }
}

}  // namespace nuxtor
