// TIndexTree: an empty index built from all its keys at once, level by
// level from the leaves up, each page filled as far as it takes entries
// (as insertions in key order leave the pages), without a descent from
// the root for every key.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/cursor/index_tree.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/index_header.h"

namespace nuxtor {

namespace {

// The numbers kept beside the keys of a level being built, in host order.
int32_t BuildNumberAt(const uint8_t* at) {
  int32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void PutBuildNumber(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

template <typename Entry>
int32_t TIndexTree::FillIndexLevel(size_t count, bool leaf, std::vector<uint8_t>& upper, Entry entry) {
  const size_t key_size = static_cast<size_t>(FKeySize);
  upper.clear();
  int32_t pages = 0;
  THeldPage page(FIndexFile);
  const auto close_page = [&] {
    const size_t at = upper.size();
    upper.resize(at + key_size + 8);
    std::memcpy(upper.data() + at, page->GetKey(1), key_size);
    PutBuildNumber(upper.data() + at + key_size, page->Number());
    PutBuildNumber(upper.data() + at + key_size + 4, static_cast<int32_t>(page->GetTotalLowerKeyCount()));
    ++pages;
  };
  for (size_t i = 0; i < count;) {
    const uint8_t* key = nullptr;
    int32_t number = 0;
    int32_t lower = 0;
    entry(i, key, number, lower);
    if (!page) {
      THeldPage fresh(FIndexFile);
      TakeNewPage(fresh);
      // The level's first page is its root until a second one is needed.
      if (pages == 0)
        fresh->SetPageType(leaf ? kRootLeafPage : kRootBranchPage);
      else
        fresh->SetPageType(leaf ? kLeafPage : kBranchPage);
      // The page before, finished, links to it.
      if (pages > 0) {
        THeldPage previous(FIndexFile);
        FetchForUpdate(BuildNumberAt(upper.data() + upper.size() - 8), previous);
        previous->SetRightNumber(fresh->Number());
        fresh->SetLeftNumber(previous->Number());
      }
      page.Swap(fresh);
    }
    if (!page->AppendEntry(key, number, lower)) {
      // A page that cannot take even one entry is no index page.
      if (page->GetNumberOfKeys() == 0) CorruptError();
      if (pages == 0) {
        page->SetPageType(leaf ? kLeafPage : kBranchPage);
        ResetCompression(*page);
        if (page->PageDataOverflowed()) CorruptError();
      }
      close_page();
      page.Release();
      continue;  // the entry starts the next page
    }
    ++i;
  }
  if (page) close_page();
  return pages;
}

void TIndexTree::BuildFromKeys(const uint8_t* entries, size_t count) {
  if (count == 0) return;
  if (FIndexFile->GetRootPageNumber(FIndexPos) != 0) CorruptError();
  const size_t key_size = static_cast<size_t>(FKeySize);
  const size_t stride = key_size + 4;
  // Equal keys keep the order they came in, as insertions put each after
  // the equal ones before it.
  const auto key_of = [&](size_t i) { return entries + i * stride; };
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i) sorted = Compare(key_of(i - 1), key_of(i), FKeySize) <= 0;
  std::vector<uint32_t> order;
  if (!sorted) {
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return Compare(key_of(a), key_of(b), FKeySize) < 0; });
  }
  NoteIndexChange();

  // One level's entries: key, number (record or child page), count of keys
  // beneath (branches only).
  const size_t level_stride = key_size + 8;
  std::vector<uint8_t> upper;
  int32_t pages = FillIndexLevel(count, true, upper, [&](size_t i, const uint8_t*& key, int32_t& number,
                                                          int32_t& lower) {
    key = key_of(sorted ? i : order[i]);
    number = BuildNumberAt(key + key_size);
    lower = 0;
  });
  order = {};
  for (int32_t levels = 1; pages > 1; ++levels) {
    if (levels >= kMaxIndexLevels) CorruptError();
    std::vector<uint8_t> below;
    below.swap(upper);
    pages = FillIndexLevel(below.size() / level_stride, false, upper,
                           [&](size_t i, const uint8_t*& key, int32_t& number, int32_t& lower) {
                             key = below.data() + i * level_stride;
                             number = BuildNumberAt(key + key_size);
                             lower = BuildNumberAt(key + key_size + 4);
                           });
  }
  // The one page of the top level, a root already, is the index's root.
  FIndexFile->SetRootPageNumber(FIndexPos, BuildNumberAt(upper.data() + key_size));
}

}  // namespace nuxtor
