// TDataCursor: the diagnostic dump of an index and the space its pages use.
// Both walk the tree from its root, each page at most once and no deeper
// than 64 levels: a page met again ends a dump there and makes the
// statistics raise 8965, so damage never hangs them.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_header.h"
#include "engine/storage/index_page.h"

namespace nuxtor {

namespace {

constexpr int32_t kMaxDepth = 64;
const std::string kRule(30, '=');

// Null marks a page type that does not belong in an index tree; DumpIndex then leaves that page
// out.
const char* PageHeading(uint8_t type) {
  switch (type) {
    case kRootBranchPage: return "\r\n\r\nRoot Page # ";
    case kBranchPage: return "\r\n\r\nInternal Page # ";
    case kLeafPage: return "\r\n\r\nExternal Page # ";
    case kRootLeafPage: return "\r\n\r\nRoot/External Page # ";
    default: return nullptr;
  }
}

// Reads page `number` of the index at `index_pos`, held until the scope
// ends; null when it cannot be read.
class TStatPage {
 public:
  TStatPage(TDataTable& table, TDataCursor& cursor, int32_t index_pos, int32_t number) : FTable(table) {
    // Page numbers come from stored pointers, so they are checked before GetPage is asked for one.
    if (number <= 0 || !table.IndexFile().CheckPageNumber(number)) return;
    for (int32_t tries = 0; tries < kPageReadTries; ++tries) {
      if (table.GetPage(&cursor, index_pos, FPage, number)) return;
    }
    // Cleared after the last failed try so that the destructor does not give back a page that was
    // never obtained.
    FPage = nullptr;
  }
  ~TStatPage() {
    if (FPage != nullptr) FTable.PutPage(FPage);
  }
  // A copy would hand the same page to PutPage a second time.
  TStatPage(const TStatPage&) = delete;
  TStatPage& operator=(const TStatPage&) = delete;
  TPage* Get() const { return FPage; }

 private:
  TDataTable& FTable;
  TPage* FPage = nullptr;
};

}  // namespace

std::string TDataCursor::DumpIndex(int32_t IndexPos) {
  RefuseRemoteFileAccess("index pages");
  if (IndexPos < 0 || IndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  TCursorReadSection section(*this);
  TDataTable& table = *FDataTable;
  const int32_t root = table.IndexFile().GetRootPageNumber(IndexPos);
  std::string text;
  // A root page number of 0 means the index has no pages, and the dump is empty.
  if (root == 0) return text;
  const int32_t pages_used = table.IndexFile().GetHeader().NextEndingPage - 1;
  // Page numbers start at 1 and index this vector directly, hence the extra element: a
  // NextEndingPage of 8 gives pages 1 to 7 and 8 elements.
  std::vector<bool> visited(static_cast<size_t>(std::max(pages_used, 0)) + 1, false);
  // Pre-order: a page, then each child in entry order.
  auto dump = [&](auto& self, int32_t number, int32_t depth) -> void {
    // The range tests must come before the lookup in visited, which has no element for a number
    // outside them.
    if (depth > kMaxDepth || number <= 0 || number > pages_used || visited[static_cast<size_t>(number)]) return;
    visited[static_cast<size_t>(number)] = true;
    // Child numbers are copied out so that the page can be released at the end of the try block,
    // before the recursion. One page at a time is held, however deep the tree is.
    std::vector<int32_t> children;
    try {
      TStatPage held(table, *this, IndexPos, number);
      TPage* page = held.Get();
      if (page == nullptr) return;
      const char* heading = PageHeading(page->GetPageType());
      if (heading == nullptr) return;
      // The page's text is built separately and appended once it is complete, so a failure halfway
      // leaves no partial entry. The children of such a page are not visited either.
      std::string part = heading + std::to_string(number);
      part += "\r\n" + kRule + "\r\nKey Count: " + std::to_string(page->GetNumberOfKeys());
      part += "\r\nTotal Page Size: " + std::to_string(page->GetCompressedSize());
      part += "\r\n" + kRule + "\r\n";
      for (int32_t c = 1; c <= page->GetNumberOfKeys(); ++c) {
        const char* key = reinterpret_cast<const char*>(page->GetKey(c));
        // The key is printed as raw text up to its first zero byte, at most KeySize bytes. A key
        // that starts with a zero byte adds no text, and binary numbers appear as unreadable
        // characters.
        part.append(key, strnlen(key, page->KeySize()));
        part += "\r\n\r\nRow/Page Pointer: " + std::to_string(page->GetRecordNumber(c)) + "\r\n\r\n";
        // On a branch page the entry's number is that of a child page; on a leaf it is a record
        // number and is only printed.
        if (page->IsBranch()) children.push_back(page->GetRecordNumber(c));
      }
      text += part;
    } catch (const std::exception&) {
      // A page that cannot be read or decoded ends its own part silently.
      return;
    }
    for (int32_t child : children) self(self, child, depth + 1);
  };
  // The lambda receives itself as an argument because it cannot refer to itself by name; the root
  // counts as depth 1.
  dump(dump, root, 1);
  return text;
}

namespace {

// Visits every page of the index (children before their parent). 8965 for
// a page met twice, a tree deeper than 64 levels or a page of no tree.
template <typename Visit, typename Corrupt>
void WalkIndexPages(TDataTable& table, TDataCursor& cursor, int32_t index_pos, Visit visit, Corrupt corrupt) {
  const int32_t root = table.IndexFile().GetRootPageNumber(index_pos);
  if (root == 0) return;
  const int32_t pages_used = table.IndexFile().GetHeader().NextEndingPage - 1;
  std::vector<bool> visited(static_cast<size_t>(std::max(pages_used, 0)) + 1, false);
  auto walk = [&](auto& self, int32_t number, int32_t depth) -> void {
    if (depth > kMaxDepth || number <= 0 || number > pages_used || visited[static_cast<size_t>(number)]) {
      // Both callers pass a function that raises, which ends the walk. The return keeps a bad
      // number from being used should corrupt ever come back.
      corrupt(cursor);
      return;
    }
    visited[static_cast<size_t>(number)] = true;
    std::vector<int32_t> children;
    {
      TStatPage held(table, cursor, index_pos, number);
      TPage* page = held.Get();
      if (page == nullptr || page->IsDataPage()) {
        corrupt(cursor);
        return;
      }
      // A leaf adds no children, so the recursion ends there.
      if (page->IsBranch())
        for (int32_t c = 1; c <= page->GetNumberOfKeys(); ++c) children.push_back(page->GetRecordNumber(c));
    }
    for (int32_t child : children) self(self, child, depth + 1);
    // The page was released before its children were walked and is fetched again for the visit.
    // This keeps a single page held at a time, at the price of reading each page twice.
    TStatPage held(table, cursor, index_pos, number);
    if (held.Get() == nullptr) {
      corrupt(cursor);
      return;
    }
    visit(*held.Get());
  };
  walk(walk, root, 1);
}

}  // namespace

TDataCursor::TIndexSpaceStats TDataCursor::GetIndexFreeSpaceStats(int32_t IndexPos) {
  RefuseRemoteFileAccess("index pages");
  if (IndexPos < 0 || IndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  TCursorReadSection section(*this);
  TIndexSpaceStats stats;
  // The bytes of a page that can hold entries; the space used is subtracted from this for each
  // page.
  const int64_t area = GetIndexPageSize() - kPageHeaderSize;
  WalkIndexPages(
      *FDataTable, *this, IndexPos,
      [&](TPage& page) {
        const int64_t keys = page.GetNumberOfKeys();
        const int64_t key_size = page.KeySize();
        if (page.IsLeaf()) {
          ++stats.LeafPages;
          // The compressed size counts only when the leaf holds more keys than GetMaximumKeys.
          // Otherwise the keys are charged at full size, even if the index uses compression.
          const bool compressed = page.KeyCompressionType() != icNone && keys > page.GetMaximumKeys();
          // An uncompressed leaf entry takes the key and 4 bytes more: 100 keys of 9 bytes use
          // 1300 bytes, so an area of 4000 would have 2700 free.
          stats.LeafBytes += area - (compressed ? int64_t{page.GetCompressedSize()} : keys * (key_size + 4));
        } else {
          ++stats.BranchPages;
          // A branch entry takes 8 bytes beside its key, so the same 100 keys of 9 bytes use 1700
          // bytes here.
          stats.BranchBytes += area - keys * (key_size + 8);
        }
      },
      [](TDataCursor& cursor) { cursor.RaiseError(NUXTOR_INDEXCORRUPT); });
  return stats;
}

// Fills the same structure as GetIndexFreeSpaceStats, but its byte totals are the space used, not
// the space left.
TDataCursor::TIndexSpaceStats TDataCursor::GetIndexSpaceStats(int32_t IndexPos) {
  RefuseRemoteFileAccess("index pages");
  if (IndexPos < 0 || IndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  TCursorReadSection section(*this);
  TIndexSpaceStats stats;
  WalkIndexPages(
      *FDataTable, *this, IndexPos,
      [&](TPage& page) {
        const int64_t keys = page.GetNumberOfKeys();
        const int64_t key_size = page.KeySize();
        if (page.IsLeaf()) {
          ++stats.LeafPages;
          // Any leaf of a compressed index is charged at its compressed size here, whatever its
          // number of keys.
          stats.LeafBytes +=
              page.KeyCompressionType() != icNone ? int64_t{page.GetCompressedSize()} : keys * (key_size + 4);
          // Keys are counted on leaves alone, because branch entries lead to pages rather than
          // records and would inflate the total.
          stats.KeyCount += keys;
        } else {
          ++stats.BranchPages;
          stats.BranchBytes += keys * (key_size + 8);
        }
      },
      [](TDataCursor& cursor) { cursor.RaiseError(NUXTOR_INDEXCORRUPT); });
  return stats;
}

}  // namespace nuxtor
