// TIndexTree: pages, counts and the position. Searches are in
// index_tree_search.cpp, changes in index_tree_update.cpp, structure checks
// in index_tree_check.cpp.
#include "engine/cursor/index_tree.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_header.h"

namespace nuxtor {

TIndexTree::TIndexTree(TIndexFile* index_file, int32_t index_pos, const TKeyInformation* keys, TDataCursor* cursor)
    : FIndexFile(index_file),
      FIndexPos(index_pos),
      FKeys(keys),
      FCursor(cursor),
      FKeySize(keys->KeySize()),
      FCurrentKey(static_cast<size_t>(FKeySize)),
      FBeginBuffer(static_cast<size_t>(FKeySize)),
      FEndBuffer(static_cast<size_t>(FKeySize)) {
  ResetIndexPosition();
}

TIndexTree::~TIndexTree() { DropKeptPath(); }

// ---------------------------------------------------------------------------
// Pages

void TIndexTree::CorruptError() const {
  DataEngine()->RaiseError(NUXTOR_INDEXCORRUPT, "", "", FIndexFile->GetProperDataDirectoryName(),
                           FIndexFile->GetTableName(), "", "", "", "", "", 0, 0);
}

TIndexTree::TFetch TIndexTree::FetchPage(int32_t number, THeldPage& page) {
  if (number <= 0 || !FIndexFile->CheckPageNumber(number)) CorruptError();
  TBuffer* buffer = nullptr;
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, number, false, 0, buffer)) return TFetch::Restart;
  page.Hold(static_cast<TPage*>(buffer));
  // A page cached for another index, a data page or an unknown type is not
  // part of this tree (GetPageType itself raises for a damaged page).
  const uint8_t type = page->GetPageType();
  if (type > kRootLeafPage || page->KeySize() != FKeySize) CorruptError();
  return TFetch::Page;
}

TIndexTree::TFetch TIndexTree::GetRootPage(THeldPage& page) {
  const int32_t root = FIndexFile->GetRootPageNumber(FIndexPos);
  if (root == 0) return TFetch::NoPage;
  const TFetch fetched = FetchPage(root, page);
  if (fetched != TFetch::Page) return fetched;
  const uint8_t type = page->GetPageType();
  if ((type != kRootBranchPage && type != kRootLeafPage) || page->GetNumberOfKeys() == 0) CorruptError();
  return TFetch::Page;
}

void TIndexTree::FetchForUpdate(int32_t number, THeldPage& page) {
  if (FetchPage(number, page) != TFetch::Page) CorruptError();
}

void TIndexTree::CheckSearchPage(const TPage& page) const {
  if (page.GetNumberOfKeys() == 0 || page.IsDataPage()) CorruptError();
}

// ---------------------------------------------------------------------------
// Counts and position

int32_t TIndexTree::GetTotalRecordCount() const { return FIndexFile->DataFile()->GetRecordCount(); }

void TIndexTree::SetTotalRecordCount(int32_t value) {
  FIndexFile->DataFile()->SetRecordCount(value < 0 ? 0 : value);
  RefreshSequenceBounds();
}

void TIndexTree::IncTotalRecordCount() {
  FIndexFile->DataFile()->IncRecordCount();
  RefreshSequenceBounds();
}

void TIndexTree::DecTotalRecordCount() {
  FIndexFile->DataFile()->DecRecordCount();
  RefreshSequenceBounds();
}

void TIndexTree::SetFilterBitmap(const TDataBitmap* bitmap, int32_t record_count) {
  FFilterBitmap = bitmap;
  FFilterRecordCount = bitmap != nullptr ? record_count : 0;
  FRangeStart = TRangeStart{};
  RefreshSequenceBounds();
}

void TIndexTree::RefreshSequenceBounds() {
  // With filters the range is kept by the steps, the numbers span the index.
  if (FRangeInEffect && FFilterBitmap == nullptr) return;
  const int32_t total = GetTotalRecordCount();
  FBeginSequenceNumber = total > 0 ? 1 : 0;
  FEndSequenceNumber = total;
}

int32_t TIndexTree::GetPhysicalRecordNumber() const {
  if (FSequenceNumber <= 0 || !FCurrentEntryValid) return 0;
  return FCurrentRecordNumber;
}

void TIndexTree::FollowingRecordNumbers(int32_t direction, int32_t max, std::vector<int32_t>& numbers,
                                        bool along_chain) const {
  numbers.clear();
  if (direction == 0 || FSequenceNumber <= 0 || !FCurrentEntryValid) return;
  // The live leaf of the position, used only while it still holds the
  // position's entry where it stood: a read ahead is a guess, never a
  // reason to search again.
  const int32_t live = FCurrentPageNumber;
  if (live <= 0 || !FIndexFile->CheckPageNumber(live)) return;
  THeldPage page(FIndexFile);
  TBuffer* buffer = nullptr;
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, live, false, 0, buffer)) return;
  page.Hold(static_cast<TPage*>(buffer));
  const TPage& leaf = *page;
  if (leaf.IsDamaged() || leaf.KeySize() != FKeySize || !leaf.IsLeaf()) return;
  const int32_t keys = leaf.GetNumberOfKeys();
  if (FCurKeyCounter < 1 || FCurKeyCounter > keys || leaf.GetRecordNumber(FCurKeyCounter) != FCurrentRecordNumber ||
      Compare(leaf.GetKey(FCurKeyCounter), FCurrentKey.data(), FKeySize) != 0) {
    return;
  }
  const int32_t step = direction == 2 ? -1 : 1;
  int64_t left = direction == 2 ? FSequenceNumber - FBeginSequenceNumber : FEndSequenceNumber - FSequenceNumber;
  int32_t c = FCurKeyCounter + step;
  // On along the leaf chain while the set goes on: a read ahead gathers
  // enough records to read them in few reads. A neighbour that is not a
  // leaf of this index linked back to its predecessor ends it, as does a
  // miss that finds the table changed. The leaves it reads stay within a
  // quarter of the index cache, so the walk still finds them there.
  const int32_t most_leaves = along_chain ? std::clamp(FIndexFile->BufferCapacity() / 4, 1, 64) : 1;
  // Under a filter the sequence numbers span the index: the range's end is
  // found by its key, as the steps find it.
  const bool keyed_end = FRangeInEffect && FFilterBitmap != nullptr;
  const auto past_range = [&](const TPage& leaf, int32_t counter) {
    if (!keyed_end) return false;
    return direction == 2 ? Compare(leaf.GetKey(counter), FBeginBuffer.data(), FKeySize) < 0
                          : Compare(leaf.GetKey(counter), FEndBuffer.data(), FKeySize) > 0;
  };
  for (int32_t leaves = 1;; ++leaves) {
    const TPage& current = *page;
    const int32_t count = current.GetNumberOfKeys();
    for (; c >= 1 && c <= count && left > 0; c += step, --left) {
      if (static_cast<int32_t>(numbers.size()) >= max) return;
      if (past_range(current, c)) return;
      if (Passes(current, c)) numbers.push_back(current.GetRecordNumber(c));
    }
    if (left <= 0 || leaves >= most_leaves || static_cast<int32_t>(numbers.size()) >= max) return;
    const int32_t next = direction == 2 ? current.GetLeftNumber() : current.GetRightNumber();
    if (next <= 0 || !FIndexFile->CheckPageNumber(next)) return;
    const int32_t from = current.Number();
    THeldPage neighbour(FIndexFile);
    if (!FIndexFile->GetBuffer(FCursor, FIndexPos, next, false, 0, buffer)) return;
    neighbour.Hold(static_cast<TPage*>(buffer));
    const TPage& n = *neighbour;
    if (n.IsDamaged() || n.KeySize() != FKeySize || !n.IsLeaf() ||
        (direction == 2 ? n.GetRightNumber() : n.GetLeftNumber()) != from) {
      return;
    }
    page.Swap(neighbour);
    c = direction == 2 ? page->GetNumberOfKeys() : 1;
  }
}

void TIndexTree::ResetIndexPosition() {
  FSequenceNumber = 0;
  FCurKeyCounter = 0;
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  FBOF = true;
  FEOF = true;
  FCurrentPageNumber = 0;
  FCurrentEntryValid = false;
  FCurrentRecordNumber = 0;
}

void TIndexTree::TakePosition(const TPage& leaf, int32_t counter, int64_t sequence) {
  FCurrentPageNumber = leaf.Number();
  FCurrentEntryValid = !leaf.IsDamaged() && counter >= 1 && counter <= leaf.GetNumberOfKeys();
  if (FCurrentEntryValid) {
    // The slot's record number follows its key (what GetRecordNumber
    // reads, its checks made just above).
    const uint8_t* entry = leaf.GetKey(counter);
    std::memcpy(FCurrentKey.data(), entry, static_cast<size_t>(FKeySize));
    FCurrentRecordNumber = LoadI32(entry + leaf.KeySize());
  } else {
    FCurrentRecordNumber = 0;
  }
  FCurKeyCounter = counter;
  FSequenceNumber = sequence;
}

int32_t TIndexTree::GetDepth() {
  THeldPage page(FIndexFile);
  if (GetRootPage(page) != TFetch::Page) return 0;
  int32_t depth = 1;
  while (page->IsBranch()) {
    if (++depth > kMaxIndexLevels) CorruptError();
    THeldPage child(FIndexFile);
    CheckSearchPage(*page);
    if (FetchPage(page->GetRecordNumber(1), child) != TFetch::Page) return 0;
    page.Swap(child);
  }
  return depth;
}

}  // namespace nuxtor
