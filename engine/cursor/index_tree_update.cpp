// TIndexTree: insertion with page splits, deletion with balancing, merging
// and collapse.
//
// Both descend from the root recording, per level, the parent page and the
// entry chosen (FParentPages, FIndexKeyCounters), adjusting the chosen
// branch entries' lower-key counts on the way down; the changes that follow
// at the leaf climb back up through those records, one parent at a time.
// A change never holds more than a page, its parent and one neighbour.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_header.h"
#include "engine/storage/table_file_owner.h"

namespace nuxtor {
namespace {

int32_t Total(const TPage& page) { return static_cast<int32_t>(page.GetTotalLowerKeyCount()); }

}  // namespace

void TIndexTree::AddIndexKey(const uint8_t* key, int32_t record_number, bool along_kept_path) {
  const bool kept = along_kept_path && FKeptPath.Valid &&
                    std::memcmp(FKeptPath.Key.data(), key, static_cast<size_t>(FKeySize)) == 0;
  if (kept) {
    // The held pages go to the insertion, which releases them.
    std::array<TPage*, kMaxIndexLevels + 1> pages;
    const int32_t levels = FKeptPath.HeldLevels;
    for (int32_t level = 1; level <= levels; ++level)
      pages[static_cast<size_t>(level)] = FKeptPath.Pages[static_cast<size_t>(level)];
    FKeptPath.HeldLevels = 0;
    NoteIndexChange();
    DescendAndInsert(key, record_number, true, pages.data(), levels);
  } else {
    NoteIndexChange();
    BeginIndexKeyInsert(key, record_number);
  }
}

void TIndexTree::DropKeptPath() {
  FKeptPath.Valid = false;
  while (FKeptPath.HeldLevels > 0) {
    TPage* held = FKeptPath.Pages[static_cast<size_t>(FKeptPath.HeldLevels)];
    --FKeptPath.HeldLevels;
    FIndexFile->PutBuffer(held);
  }
}

bool TIndexTree::CheckForKeyViolationKeepingPath(const uint8_t* key) {
  DropKeptPath();
  for (;;) {
    THeldPage page(FIndexFile);
    const TFetch root = GetRootPage(page);
    if (root == TFetch::NoPage) return false;
    if (root == TFetch::Restart) continue;
    bool restart = false;
    bool found = false;
    int32_t level = 1;
    for (;;) {
      CheckSearchPage(*page);
      // On the leaf an equal key is the one SearchIndexKeys finds.
      const int32_t c = InsertScan(*page, key, &found);
      FKeptPath.Counters[static_cast<size_t>(level)] = c;
      if (page->IsLeaf()) break;
      if (level >= kMaxIndexLevels) CorruptError();
      THeldPage child(FIndexFile);
      if (FetchPage(page->GetRecordNumber(c), child) == TFetch::Restart) {
        restart = true;
        break;
      }
      const uint8_t type = child->GetPageType();
      if (type != kBranchPage && type != kLeafPage) CorruptError();
      FKeptPath.Pages[static_cast<size_t>(level)] = page.Take();
      FKeptPath.HeldLevels = level;
      page.Swap(child);
      ++level;
    }
    if (restart) {
      DropKeptPath();
      continue;
    }
    if (found) {
      DropKeptPath();
      return true;
    }
    FKeptPath.Pages[static_cast<size_t>(level)] = page.Take();
    FKeptPath.HeldLevels = level;
    FKeptPath.Levels = level;
    FKeptPath.Key.assign(key, key + FKeySize);
    FKeptPath.Valid = true;
    return false;
  }
}

void TIndexTree::RemoveIndexKey(const uint8_t* key) {
  // Checked before the descent lowers any count on its way down.
  if (!SearchIndexKeys(key)) CorruptError();
  NoteIndexChange();
  BeginIndexKeyDelete(key);
}

void TIndexTree::UpdateIndexKey(const uint8_t* old_key, const uint8_t* new_key, int32_t record_number) {
  if (!SearchIndexKeys(old_key)) CorruptError();
  NoteIndexChange();
  BeginIndexKeyDelete(old_key);
  BeginIndexKeyInsert(new_key, record_number);
}

void TIndexTree::RaiseKeyViolationError() const {
  const std::string& name = FIndexFile->GetIndexDefinition(FIndexPos).IndexName;
  DataEngine()->RaiseError(NUXTOR_KEYVIOL, "", "", FIndexFile->GetProperDataDirectoryName(),
                           FIndexFile->GetTableName(), "", name.empty() ? "Primary" : name, "", "", "", 0, 0);
}

// ---------------------------------------------------------------------------
// Shared steps

void TIndexTree::TakeNewPage(THeldPage& page) {
  TPage* taken = nullptr;
  if (!FIndexFile->TakeFreePage(FCursor, FIndexPos, taken)) CorruptError();
  page.Hold(taken);
}

void TIndexTree::EnterChildLevel(int32_t parent_number) {
  if (FCurIndexLevel >= kMaxIndexLevels) CorruptError();
  ++FCurIndexLevel;
  FParentPages[static_cast<size_t>(FCurIndexLevel)] = parent_number;
}

void TIndexTree::CopyEntry(const TPage& from, int32_t e, TPage& to, int32_t after) {
  int32_t c = after;
  to.InsertKey(from.GetKey(e), c);
  to.SetRecordNumber(c, from.GetRecordNumber(e));
  to.SetLowerKeyCount(c, from.GetLowerKeyCount(e));
  to.CalculateCompressedSize(c, true, false);
}

void TIndexTree::ResetCompression(TPage& page) {
  const int32_t count = page.GetNumberOfKeys();
  if (page.IsLeaf() && page.KeyCompressionType() != icNone) {
    for (int32_t e = 1; e <= count; ++e) page.CalculateCompressedSize(e, true, true);
  }
  page.RecalculateTotalCompressedSize();
}

void TIndexTree::UpdateUpperIndexKeys(const uint8_t* key) {
  int32_t level = FCurIndexLevel;
  while (level > 1 && FIndexKeyCounters[static_cast<size_t>(level)] == 1) {
    THeldPage parent(FIndexFile);
    FetchForUpdate(FParentPages[static_cast<size_t>(level)], parent);
    --level;
    int32_t& counter = FIndexKeyCounters[static_cast<size_t>(level)];
    if (counter == 0) counter = 1;
    parent->UpdateKey(key, counter);
  }
}

void TIndexTree::UnlinkAndFree(THeldPage& page) {
  const int32_t left = page->GetLeftNumber();
  const int32_t right = page->GetRightNumber();
  if (right != 0) {
    THeldPage neighbour(FIndexFile);
    FetchForUpdate(right, neighbour);
    if (neighbour->GetLeftNumber() != page->Number()) CorruptError();
    neighbour->SetLeftNumber(left);
  }
  if (left != 0) {
    THeldPage neighbour(FIndexFile);
    FetchForUpdate(left, neighbour);
    if (neighbour->GetRightNumber() != page->Number()) CorruptError();
    neighbour->SetRightNumber(right);
  }
  page.Free();
}

// ---------------------------------------------------------------------------
// Insertion

int32_t TIndexTree::InsertScan(const TPage& page, const uint8_t* key, bool* equal) const {
  if (equal != nullptr) *equal = false;
  // A key past the page's last (rows added in key order, as a result table
  // takes them) goes at the end without a search.
  const int32_t count = page.GetNumberOfKeys();
  if (count > 0 && Compare(page.GetKey(count), key, FKeySize) < 0) return count;
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, FKeySize, lower, upper);
  if (upper > lower) {  // an equal key: after it
    if (equal != nullptr) *equal = true;
    return lower + 1;
  }
  return page.IsLeaf() ? lower : std::max(lower, 1);
}

void TIndexTree::BeginIndexKeyInsert(const uint8_t* key, int32_t record_number) {
  if (FIndexFile->GetRootPageNumber(FIndexPos) == 0) {
    THeldPage root(FIndexFile);
    TakeNewPage(root);
    root->SetPageType(kRootLeafPage);
    int32_t c = 0;
    root->InsertKey(key, c);
    root->SetRecordNumber(c, record_number);
    root->CalculateCompressedSize(c, true, false);
    FIndexFile->SetRootPageNumber(FIndexPos, root->Number());
    return;
  }
  DescendAndInsert(key, record_number, false);
}

void TIndexTree::DescendAndInsert(const uint8_t* key, int32_t record_number, bool along_kept_path, TPage** held,
                                  int32_t held_levels) {
  // The held pages are owned here from the start, whatever is raised: each
  // one is taken on its level only as the page the descent would fetch
  // there, and what is left goes back at the end.
  struct THeldRest {
    TIndexFile* file;
    TPage** pages;
    int32_t levels;
    bool Take(int32_t level, int32_t number, THeldPage& into) {
      if (level > levels) return false;
      TPage*& slot = pages[level];
      if (slot == nullptr || slot->Number() != number) return false;
      into.Hold(std::exchange(slot, nullptr));
      return true;
    }
    ~THeldRest() {
      for (int32_t level = 1; level <= levels; ++level)
        if (pages[level] != nullptr) file->PutBuffer(std::exchange(pages[level], nullptr));
    }
  } rest{FIndexFile, held, held != nullptr ? held_levels : 0};
  // Every level the insertion and its splits look at is set on the way
  // down: only the root's entries need a start.
  FCurIndexLevel = 1;
  FParentPages[1] = 0;
  FIndexKeyCounters[1] = 0;
  THeldPage page(FIndexFile);
  if (!rest.Take(1, FIndexFile->GetRootPageNumber(FIndexPos), page) && GetRootPage(page) != TFetch::Page)
    CorruptError();
  for (;;) {
    int32_t c = 0;
    if (along_kept_path) {
      if (FCurIndexLevel > FKeptPath.Levels) CorruptError();
      c = FKeptPath.Counters[static_cast<size_t>(FCurIndexLevel)];
    } else {
      CheckSearchPage(*page);
      c = InsertScan(*page, key);
    }
    FIndexKeyCounters[static_cast<size_t>(FCurIndexLevel)] = c;
    if (page->IsLeaf()) break;
    page->IncLowerKeyCount(c);
    const int32_t parent = page->Number();
    THeldPage child(FIndexFile);
    if (!rest.Take(FCurIndexLevel + 1, page->GetRecordNumber(c), child))
      FetchForUpdate(page->GetRecordNumber(c), child);
    const uint8_t type = child->GetPageType();
    if (type != kBranchPage && type != kLeafPage) CorruptError();
    page.Swap(child);
    EnterChildLevel(parent);
  }
  if (along_kept_path && FCurIndexLevel != FKeptPath.Levels) CorruptError();
  InsertIndexKey(page, key, 0, record_number);
}

void TIndexTree::InsertIndexKey(THeldPage& page, const uint8_t* key, int64_t lower_key_count, int32_t number) {
  const size_t level = static_cast<size_t>(FCurIndexLevel);
  int32_t c = FIndexKeyCounters[level];
  page->InsertKey(key, c);
  FIndexKeyCounters[level] = c;
  page->SetRecordNumber(c, number);
  page->SetLowerKeyCount(c, static_cast<int32_t>(lower_key_count));
  page->CalculateCompressedSize(c, true, false);
  UpdateUpperIndexKeys(key);
  if (!page->PageDataOverflowed()) return;

  const uint8_t type = page->GetPageType();
  const bool was_root = type == kRootBranchPage || type == kRootLeafPage;
  // A statement's result takes its rows mostly in key order: a key added
  // past the last of the last page starts the new page alone, and the full
  // one stays full (no half page copied, half as many splits).
  const bool appended =
      c == page->GetNumberOfKeys() && page->GetRightNumber() == 0 && FIndexFile->Owner()->IsTemporary();
  THeldPage fresh(FIndexFile);
  TakeNewPage(fresh);
  SplitPage(*page, *fresh, appended);
  if (was_root) {
    if (FCurIndexLevel != 1) {
      DataEngine()->RaiseError(NUXTOR_TABLEFULL, "", "", FIndexFile->GetProperDataDirectoryName(),
                               FIndexFile->GetTableName(), "", "", "", "", "", 0, 0);
    }
    THeldPage root(FIndexFile);
    TakeNewPage(root);
    root->SetPageType(kRootBranchPage);
    int32_t e = 0;
    for (TPage* child : {page.Get(), fresh.Get()}) {
      root->InsertKey(child->GetKey(1), e);
      root->SetRecordNumber(e, child->Number());
      root->SetLowerKeyCount(e, Total(*child));
    }
    FIndexFile->SetRootPageNumber(FIndexPos, root->Number());
    FIndexKeyCounters[level] = 2;
    return;
  }
  const int32_t parent_number = FParentPages[level];
  if (parent_number == 0) CorruptError();
  const std::vector<uint8_t> first_key(fresh->GetKey(1), fresh->GetKey(1) + FKeySize);
  const int32_t old_total = Total(*page);
  const int32_t new_total = Total(*fresh);
  const int32_t fresh_number = fresh->Number();
  page.Release();
  fresh.Release();
  THeldPage parent(FIndexFile);
  FetchForUpdate(parent_number, parent);
  --FCurIndexLevel;
  parent->SetLowerKeyCount(FIndexKeyCounters[level - 1], old_total);
  InsertIndexKey(parent, first_key.data(), new_total, fresh_number);
  ++FCurIndexLevel;
}

void TIndexTree::SplitPage(TPage& old_page, TPage& new_page, bool last_alone) {
  const int32_t count = old_page.GetNumberOfKeys();
  const int32_t keep = last_alone && count > 1 ? count - 1 : count - count / 2;
  const uint8_t type = old_page.IsLeaf() ? kLeafPage : kBranchPage;
  const bool same_kind = old_page.GetPageType() == type;
  new_page.SetPageType(type);
  if (type == kLeafPage && old_page.KeyCompressionType() != icNone) {
    for (int32_t e = keep + 1; e <= count; ++e) CopyEntry(old_page, e, new_page, new_page.GetNumberOfKeys());
  } else {
    // Without compression the entries move as they lie, in one copy.
    new_page.AppendEntriesOf(old_page, keep + 1, count);
  }
  old_page.SetNumberOfKeys(static_cast<uint16_t>(keep));
  old_page.SetPageType(type);

  const int32_t right = old_page.GetRightNumber();
  if (right != 0) {
    THeldPage neighbour(FIndexFile);
    FetchForUpdate(right, neighbour);
    if (neighbour->GetLeftNumber() != old_page.Number()) CorruptError();
    neighbour->SetLeftNumber(new_page.Number());
  }
  new_page.SetRightNumber(right);
  new_page.SetLeftNumber(old_page.Number());
  old_page.SetRightNumber(new_page.Number());

  // An entry's shared and dropped bytes depend on it and the entry before
  // it alone. The kept entries keep their predecessors, and each copied one
  // was linked to its new predecessor as it was copied: only the old page's
  // total changed, unless its kind changed (a root leaf's slots are laid
  // out again for a leaf and lose them).
  if (same_kind) {
    old_page.RecalculateTotalCompressedSize();
  } else {
    ResetCompression(old_page);
  }
  new_page.RecalculateTotalCompressedSize();
  if (type == kLeafPage && old_page.KeyCompressionType() != icNone) {
    // Halving the entries need not halve compressed bytes: move entries
    // across the split until both pages fit.
    const int32_t room = FIndexFile->GetBufferSize();
    if (old_page.GetCompressedSize() > room) {
      while (old_page.GetCompressedSize() > room && old_page.GetNumberOfKeys() > 1) {
        int32_t last = old_page.GetNumberOfKeys();
        CopyEntry(old_page, last, new_page, 0);
        old_page.CalculateCompressedSize(last, false, false);
        old_page.DeleteKey(last);
      }
      if (new_page.GetCompressedSize() > room) CorruptError();
    } else {
      while (new_page.GetCompressedSize() > room && new_page.GetNumberOfKeys() > 1) {
        int32_t first = 1;
        CopyEntry(new_page, first, old_page, old_page.GetNumberOfKeys());
        new_page.CalculateCompressedSize(first, false, false);
        new_page.DeleteKey(first);
        if (old_page.GetCompressedSize() > room) CorruptError();
      }
    }
  }
  if (old_page.PageDataOverflowed() || new_page.PageDataOverflowed()) CorruptError();
}

// ---------------------------------------------------------------------------
// Deletion

int32_t TIndexTree::DeleteScan(const TPage& page, const uint8_t* key) const {
  int32_t lower = 0;
  int32_t upper = 0;
  Bounds(page, key, FKeySize, lower, upper);
  return std::max(upper, 1);
}

void TIndexTree::BeginIndexKeyDelete(const uint8_t* key) {
  FCurIndexLevel = 1;
  FParentPages.fill(0);
  FIndexKeyCounters.fill(0);
  THeldPage page(FIndexFile);
  if (GetRootPage(page) != TFetch::Page) CorruptError();
  int32_t c = 0;
  for (;;) {
    CheckSearchPage(*page);
    c = DeleteScan(*page, key);
    FIndexKeyCounters[static_cast<size_t>(FCurIndexLevel)] = c;
    if (page->IsLeaf()) break;
    page->DecLowerKeyCount(c);
    const int32_t parent = page->Number();
    THeldPage child(FIndexFile);
    FetchForUpdate(page->GetRecordNumber(c), child);
    const uint8_t type = child->GetPageType();
    if (type != kBranchPage && type != kLeafPage) CorruptError();
    page.Swap(child);
    EnterChildLevel(parent);
  }
  if (Compare(page->GetKey(c), key, FKeySize) != 0) CorruptError();
  DeleteIndexKey(page);
}

void TIndexTree::DeleteIndexKey(THeldPage& page) {
  const size_t level = static_cast<size_t>(FCurIndexLevel);
  int32_t c = FIndexKeyCounters[level];
  page->CalculateCompressedSize(c, false, false);
  page->DeleteKey(c);
  FIndexKeyCounters[level] = c;
  const int32_t count = page->GetNumberOfKeys();
  if (count > 0) {
    const std::vector<uint8_t> key(page->GetKey(c), page->GetKey(c) + FKeySize);
    UpdateUpperIndexKeys(key.data());
  }

  if (count == 0) {
    if (level == 1) {
      // The last key of the index, or a root branch page that lost its last
      // entry (possible when pages hold very few keys): the index is empty.
      page.Free();
      FIndexFile->SetRootPageNumber(FIndexPos, 0);
      return;
    }
    // An emptied page of a lower level leaves its level and its parent's
    // entry goes with it.
    THeldPage parent(FIndexFile);
    FetchForUpdate(FParentPages[level], parent);
    UnlinkAndFree(page);
    --FCurIndexLevel;
    DeleteIndexKey(parent);
    ++FCurIndexLevel;
    return;
  }
  if (!page->IsBranch()) return;  // leaves are never balanced while they hold keys
  if (level == 1) {
    if (count == 1) {
      // A root with one entry: its only child becomes the root.
      THeldPage child(FIndexFile);
      FetchForUpdate(page->GetRecordNumber(1), child);
      child->SetPageType(child->IsLeaf() ? kRootLeafPage : kRootBranchPage);
      child->SetLeftNumber(0);
      child->SetRightNumber(0);
      FIndexFile->SetRootPageNumber(FIndexPos, child->Number());
      page.Free();
    }
    return;
  }
  const int32_t maximum = page->GetMaximumKeys();
  if (count >= maximum / 2) return;

  THeldPage parent(FIndexFile);
  FetchForUpdate(FParentPages[level], parent);
  const int32_t e = FIndexKeyCounters[level - 1];
  const int32_t parent_count = parent->GetNumberOfKeys();
  // An under-full only child has no neighbour under the same parent: it
  // stays as it is until its parent is rebalanced.
  if (parent_count < 2) return;
  if (e < 1 || e > parent_count || parent->GetRecordNumber(e) != page->Number()) CorruptError();
  --FCurIndexLevel;
  if (e > 1) {
    THeldPage left(FIndexFile);
    FetchForUpdate(parent->GetRecordNumber(e - 1), left);
    if (!left->IsBranch() || left->Number() != page->GetLeftNumber() || left->GetRightNumber() != page->Number()) {
      CorruptError();
    }
    if (left->GetNumberOfKeys() + count < maximum) {
      MergeLeftPage(page, *left);
      parent->SetLowerKeyCount(e - 1, Total(*left));
      left.Release();
      DeleteIndexKey(parent);
    } else {
      BalanceLeftPage(*page, *left);
      parent->UpdateKey(page->GetKey(1), e);
      parent->SetLowerKeyCount(e, Total(*page));
      parent->SetLowerKeyCount(e - 1, Total(*left));
    }
  } else {
    THeldPage right(FIndexFile);
    FetchForUpdate(parent->GetRecordNumber(e + 1), right);
    if (!right->IsBranch() || right->Number() != page->GetRightNumber() || right->GetLeftNumber() != page->Number()) {
      CorruptError();
    }
    if (right->GetNumberOfKeys() + count < maximum) {
      MergeRightPage(page, *right);
      parent->UpdateKey(right->GetKey(1), e + 1);
      parent->SetLowerKeyCount(e + 1, Total(*right));
      right.Release();
      DeleteIndexKey(parent);
    } else {
      BalanceRightPage(*page, *right);
      parent->SetLowerKeyCount(e, Total(*page));
      parent->UpdateKey(right->GetKey(1), e + 1);
      parent->SetLowerKeyCount(e + 1, Total(*right));
    }
  }
  ++FCurIndexLevel;
}

void TIndexTree::MergeLeftPage(THeldPage& page, TPage& left) {
  const int32_t count = page->GetNumberOfKeys();
  for (int32_t e = 1; e <= count; ++e) CopyEntry(*page, e, left, left.GetNumberOfKeys());
  const int32_t right = page->GetRightNumber();
  left.SetRightNumber(right);
  if (right != 0) {
    THeldPage neighbour(FIndexFile);
    FetchForUpdate(right, neighbour);
    if (neighbour->GetLeftNumber() != page->Number()) CorruptError();
    neighbour->SetLeftNumber(left.Number());
  }
  page.Free();
}

void TIndexTree::MergeRightPage(THeldPage& page, TPage& right) {
  for (int32_t e = page->GetNumberOfKeys(); e >= 1; --e) CopyEntry(*page, e, right, 0);
  const int32_t left = page->GetLeftNumber();
  right.SetLeftNumber(left);
  if (left != 0) {
    THeldPage neighbour(FIndexFile);
    FetchForUpdate(left, neighbour);
    if (neighbour->GetRightNumber() != page->Number()) CorruptError();
    neighbour->SetRightNumber(right.Number());
  }
  page.Free();
}

// Of T entries the neighbour keeps ceil(T / 2), the under-full page gets
// the others; the left neighbour keeps the first ones.
void TIndexTree::BalanceLeftPage(TPage& page, TPage& left) {
  const int32_t total = page.GetNumberOfKeys() + left.GetNumberOfKeys();
  const int32_t keep = total - total / 2;
  while (left.GetNumberOfKeys() > keep) {
    int32_t last = left.GetNumberOfKeys();
    CopyEntry(left, last, page, 0);
    left.DeleteKey(last);
  }
  while (left.GetNumberOfKeys() < keep) {
    int32_t first = 1;
    CopyEntry(page, first, left, left.GetNumberOfKeys());
    page.DeleteKey(first);
  }
}

// The right neighbour keeps the last ceil(T / 2) entries.
void TIndexTree::BalanceRightPage(TPage& page, TPage& right) {
  const int32_t total = page.GetNumberOfKeys() + right.GetNumberOfKeys();
  const int32_t keep = total / 2;  // for the under-full page
  while (page.GetNumberOfKeys() > keep) {
    int32_t last = page.GetNumberOfKeys();
    CopyEntry(page, last, right, 0);
    page.DeleteKey(last);
  }
  while (page.GetNumberOfKeys() < keep) {
    int32_t first = 1;
    CopyEntry(right, first, page, page.GetNumberOfKeys());
    right.DeleteKey(first);
  }
}

}  // namespace nuxtor
