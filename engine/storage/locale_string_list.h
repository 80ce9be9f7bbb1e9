// TLocaleStringList: a string list that sorts and searches under a locale,
// ignoring case. Used for the full-text stop words and the components'
// string lists.
//
// Invariants:
//  1. While Sorted, the entries are in the order of CompareLanguageStrings
//     (case-insensitive comparison under LocaleID); Add keeps it.
//  2. While Sorted and Duplicates is TDuplicates::Ignore, Add never stores a
//     text equal (by that comparison) to a stored one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

enum class TDuplicates { Ignore, Accept };

class TLocaleStringList {
 public:
  // Sorted, duplicates ignored, LocaleID 0.
  TLocaleStringList();
  virtual ~TLocaleStringList() = default;
  TLocaleStringList(const TLocaleStringList&) = default;
  TLocaleStringList& operator=(const TLocaleStringList&) = default;

  int32_t LocaleID() const { return FLocaleID; }
  // Changes the locale; a sorted list is sorted again under it.
  void SetLocaleID(int32_t locale_id);
  bool Sorted() const { return FSorted; }
  // Turning sorting on sorts the list.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // REQUIRES: 0 <= index < Count().
  const std::string& Strings(int32_t index) const { return FItems[static_cast<size_t>(index)].Text; }
  intptr_t Objects(int32_t index) const { return FItems[static_cast<size_t>(index)].Object; }

  // Adds a text (with an object tag) and returns its index: at its sorted
  // place when Sorted, at the end otherwise. A duplicate ignored under
  // invariant 2 is not added; the index of the equal entry is returned.
  int32_t Add(std::string_view text, intptr_t object = 0);
  // REQUIRES: 0 <= index < Count().
  void Delete(int32_t index);
  void Clear() { FItems.clear(); }
  // Index of an entry equal to `text` (case-insensitive under LocaleID), -1
  // when none: a binary search when Sorted, a scan otherwise.
  int32_t IndexOf(std::string_view text) const;

  // Sorts by CompareLanguageStrings.
  virtual void Sort();
  // Binary search over the whole list, whole texts compared ignoring case
  // under LocaleID. REQUIRES: Sorted. On a hit true and the entry's index
  // (with duplicates accepted, the lowest equal entry); on a miss false and
  // the index at which `text` would be inserted.
  virtual bool Find(std::string_view text, int32_t& index) const;
  // As Find, but an entry ending in "*" matches every text that begins with
  // the characters before the "*".
  virtual bool FindUsingPartials(std::string_view text, int32_t& index) const;
  // As Find, but starting at the `index` passed in (entries below it are
  // not considered) and comparing only the first partial_length characters.
  virtual bool FindPartial(std::string_view text, int32_t& index, int32_t partial_length) const;

 private:
  struct TItem {
    std::string Text;
    intptr_t Object = 0;
  };

  // The binary search shared by the three finds; compare(entry) orders the
  // entry against the text sought.
  template <typename Compare>
  bool Search(int32_t low, int32_t& index, Compare compare) const;

  std::vector<TItem> FItems;  // invariants 1-2
  int32_t FLocaleID = 0;      // locale of every comparison
  bool FSorted = true;
  TDuplicates FDuplicates = TDuplicates::Ignore;
};

// Sort comparison of two entries of a list: case-insensitive comparison
// under the list's locale. -1, 0, 1.
int32_t CompareLanguageStrings(const TLocaleStringList& list, int32_t index1, int32_t index2);

}  // namespace nuxtor
