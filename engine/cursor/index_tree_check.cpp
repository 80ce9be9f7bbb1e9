// TIndexTree: structure checks for verify and repair. They read the tree
// as it is and answer whether it keeps its invariants; damage they meet is
// an answer (false), never an error.
#include <algorithm>
#include <vector>

#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/cursor/index_tree_pages.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_header.h"

namespace nuxtor {
namespace {

// One page met by the check, for the links of its level.
struct TLevelPage {
  int32_t Number;
  int32_t Left;
  int32_t Right;
};

// Runs a check, answering false for the index damage it raises.
template <typename Check>
bool Answer(Check check) {
  try {
    return check();
  } catch (const ENUXTOREngineError& error) {
    if (error.ErrorCode == NUXTOR_INDEXCORRUPT) return false;
    throw;
  }
}

}  // namespace

bool TIndexTree::VerifyIndexKey(const uint8_t* key, int32_t record_number) {
  return Answer([&] {
    THeldPage page(FIndexFile);
    if (GetRootPage(page) != TFetch::Page) return false;
    for (int32_t depth = 1;; ++depth) {
      if (page->GetNumberOfKeys() == 0) return false;
      int32_t counter = 1;
      int64_t sequence = 1;
      const bool found = SearchScan(*page, key, FKeySize, counter, sequence);
      if (page->IsLeaf()) return found && page->GetRecordNumber(counter) == record_number;
      if (depth >= kMaxIndexLevels) return false;
      THeldPage child(FIndexFile);
      if (FetchPage(page->GetRecordNumber(counter), child) != TFetch::Page || child->GetNumberOfKeys() == 0 ||
          Compare(child->GetKey(1), page->GetKey(counter), FKeySize) != 0) {
        return false;
      }
      page.Swap(child);
    }
  });
}

bool TIndexTree::VerifyNextIndexPage(int32_t page_number, const uint8_t* expected_key, int64_t expected_count,
                                     int32_t records_used) {
  return Answer([&] {
    std::vector<bool> visited(static_cast<size_t>(std::max(FIndexFile->GetHeader().NextEndingPage, 1)));
    int32_t leaf_depth = 0;
    return VerifyPage(page_number, expected_key, expected_count, records_used, 1, leaf_depth, visited);
  });
}

bool TIndexTree::VerifyPage(int32_t page_number, const uint8_t* expected_key, int64_t expected_count,
                            int32_t records_used, int32_t depth, int32_t& leaf_depth, std::vector<bool>& visited) {
  if (depth > kMaxIndexLevels || page_number <= 0 || !FIndexFile->CheckPageNumber(page_number)) return false;
  // A page met twice is a link into another part of the tree (or a cycle).
  const auto seen = static_cast<size_t>(page_number);
  if (seen >= visited.size() || visited[seen]) return false;
  visited[seen] = true;
  THeldPage page(FIndexFile);
  if (FetchPage(page_number, page) != TFetch::Page) return false;
  const int32_t count = page->GetNumberOfKeys();
  if (count == 0) return false;
  const uint8_t type = page->GetPageType();
  const bool root_type = type == kRootBranchPage || type == kRootLeafPage;
  if (depth > 1 && root_type) return false;
  if (expected_key != nullptr && Compare(page->GetKey(1), expected_key, FKeySize) != 0) return false;
  for (int32_t e = 2; e <= count; ++e) {
    if (Compare(page->GetKey(e - 1), page->GetKey(e), FKeySize) >= 0) return false;
  }
  int64_t total = 0;
  if (page->IsLeaf()) {
    if (leaf_depth == 0) leaf_depth = depth;
    if (leaf_depth != depth) return false;
    for (int32_t e = 1; e <= count; ++e) {
      const int32_t record = page->GetRecordNumber(e);
      if (record < 1 || record > records_used) return false;
    }
    total = count;
  } else {
    // Children in key order must be neighbours of each other.
    int32_t previous = 0;
    for (int32_t e = 1; e <= count; ++e) {
      const int32_t child = page->GetRecordNumber(e);
      if (!VerifyPage(child, page->GetKey(e), page->GetLowerKeyCount(e), records_used, depth + 1, leaf_depth,
                      visited)) {
        return false;
      }
      THeldPage held(FIndexFile);
      if (FetchPage(child, held) != TFetch::Page) return false;
      if (previous != 0 && held->GetLeftNumber() != previous) return false;
      if (e < count && held->GetRightNumber() != page->GetRecordNumber(e + 1)) return false;
      previous = child;
      total += page->GetLowerKeyCount(e);
    }
  }
  return page->NoKeyStatistics() || total == expected_count;
}

bool TIndexTree::VerifyIndex(int32_t key_count, int32_t records_used) {
  return Answer([&] {
    const int32_t root = FIndexFile->GetRootPageNumber(FIndexPos);
    if (root == 0) return key_count == 0;
    {
      THeldPage page(FIndexFile);
      if (GetRootPage(page) != TFetch::Page || page->GetLeftNumber() != 0 || page->GetRightNumber() != 0) {
        return false;
      }
      // A root branch page with a single entry should have collapsed.
      if (page->IsBranch() && page->GetNumberOfKeys() < 2) return false;
    }
    if (!VerifyNextIndexPage(root, nullptr, key_count, records_used)) return false;
    // The leaf chain, left to right, holds every key in order.
    THeldPage page(FIndexFile);
    TDescent descent;
    if (Descend(page, descent, [](const TPage&, int32_t& counter, int64_t&) {
          counter = 1;
          return false;
        }) != TFetch::Page) {
      return false;
    }
    if (page->GetLeftNumber() != 0) return false;
    int64_t keys = page->GetNumberOfKeys();
    int32_t counter = 1;
    bool restart = false;
    while (GotoRightPage(page, counter, restart)) keys += page->GetNumberOfKeys();
    return !restart && keys == key_count;
  });
}

}  // namespace nuxtor
