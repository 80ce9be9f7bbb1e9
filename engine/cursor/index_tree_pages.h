// Inside TIndexTree: a cached page held for the length of a scope, and the
// descent from the root that every search shares. Only the tree's own
// sources include this.
#pragma once

#include <utility>

#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"

namespace nuxtor {

// Holds one page of the cache (its use count raised) and releases it when
// the scope ends, so that an error never leaves a page pinned.
class TIndexTree::THeldPage {
 public:
  explicit THeldPage(TIndexFile* index_file) : FIndexFile(index_file) {}
  ~THeldPage() { Release(); }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  // Takes over a page whose use count the caller raised.
  void Hold(TPage* page) {
    Release();
    FPage = page;
  }
  void Release() {
    if (FPage != nullptr) FIndexFile->PutBuffer(FPage);
    FPage = nullptr;
  }
  // Gives the page back to the free chain (which releases it).
  void Free() {
    TPage* page = FPage;
    FPage = nullptr;
    FIndexFile->FreePage(page);
  }
  void Swap(THeldPage& other) { std::swap(FPage, other.FPage); }
  // Hands the page, still held, to the caller, who releases it later.
  TPage* Take() {
    TPage* page = FPage;
    FPage = nullptr;
    return page;
  }

  TPage* Get() const { return FPage; }
  TPage* operator->() const { return FPage; }
  TPage& operator*() const { return *FPage; }
  explicit operator bool() const { return FPage != nullptr; }

 private:
  TIndexFile* FIndexFile;
  TPage* FPage = nullptr;
};

// The state a descent leaves at the leaf.
struct TIndexTree::TDescent {
  int32_t Counter = 1;   // entry chosen in the leaf
  int64_t Sequence = 1;  // number of the key at that entry
  bool Found = false;    // the leaf scan's answer
};

template <typename Scan>
TIndexTree::TFetch TIndexTree::Descend(THeldPage& page, TDescent& descent, Scan scan) {
  const TFetch root = GetRootPage(page);
  if (root != TFetch::Page) return root;
  descent = TDescent{};
  for (int32_t depth = 1;; ++depth) {
    CheckSearchPage(*page);
    descent.Found = scan(*page, descent.Counter, descent.Sequence);
    if (page->IsLeaf()) return TFetch::Page;
    if (depth >= kMaxIndexLevels) CorruptError();
    THeldPage child(FIndexFile);
    if (FetchPage(page->GetRecordNumber(descent.Counter), child) == TFetch::Restart) return TFetch::Restart;
    // Below the root only branch and leaf pages: a root type here is a link
    // back up the tree.
    const uint8_t type = child->GetPageType();
    if (type != kBranchPage && type != kLeafPage) CorruptError();
    page.Swap(child);
  }
}

// Inline: every step of every search compares.
inline int32_t TIndexTree::Compare(const uint8_t* key1, const uint8_t* key2, int32_t length) const {
  if (FKeys->ComparesBytes()) return CompareKeyBytes(key1, key2, length);
  return FKeys->CompareKeys(key1, key2, length);
}

}  // namespace nuxtor
