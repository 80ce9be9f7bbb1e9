/*
 * Keeps texts with their object tags in a vector and, while sorted, in case-insensitive order
 * under the list's locale. Adding and looking up share one binary search, which yields either a
 * matching entry or the insertion place. The search relies on that order, so the list is sorted
 * again when the locale changes or sorting is turned on.
 */
#include "engine/storage/locale_string_list.h"

#include <algorithm>

#include "engine/storage/locale_collation.h"

namespace nuxtor {

TLocaleStringList::TLocaleStringList() = default;

void TLocaleStringList::SetLocaleID(int32_t locale_id) {
  FLocaleID = locale_id;
  // The order of the entries belongs to the locale; searching a list sorted
  // under another one would miss entries.
  if (FSorted) Sort();
}

void TLocaleStringList::SetSorted(bool sorted) {
  if (sorted && !FSorted) Sort();
  FSorted = sorted;
}

// Find replaces the end position with the sorted place. An ignored duplicate keeps the stored
// entry's object, and the new one is dropped. An accepted duplicate goes in front of its equals:
// adding "B" to "a", "b" gives "a", "B", "b".
int32_t TLocaleStringList::Add(std::string_view text, intptr_t object) {
  int32_t index = Count();
  if (FSorted && Find(text, index) && FDuplicates == TDuplicates::Ignore) return index;
  FItems.insert(FItems.begin() + index, TItem{std::string(text), object});
  return index;
}

void TLocaleStringList::Delete(int32_t index) { FItems.erase(FItems.begin() + index); }

int32_t TLocaleStringList::IndexOf(std::string_view text) const {
  if (FSorted) {
    int32_t index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    if (CompareLocaleStrings(static_cast<uint32_t>(FLocaleID), FItems[static_cast<size_t>(i)].Text, text, 0, true) ==
        0) {
      return i;
    }
  }
  return -1;
}

void TLocaleStringList::Sort() {
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  // Texts that differ only in case compare equal, and the stable sort keeps them in their previous
  // relative order.
  std::stable_sort(FItems.begin(), FItems.end(), [locale](const TItem& a, const TItem& b) {
    return CompareLocaleStrings(locale, a.Text, b.Text, 0, true) < 0;
  });
}

// In three equal entries the first probe hits index 1. Ignoring duplicates ends the search there;
// accepting them moves on to index 0. A miss leaves lower at the first entry above the text: "b"
// sought in "a", "c" gives 1.
template <typename Compare>
bool TLocaleStringList::Search(int32_t low, int32_t& index, Compare compare) const {
  int32_t lower = std::max(low, 0);
  int32_t upper = Count() - 1;
  bool found = false;
  while (lower <= upper) {
    const int32_t middle = lower + (upper - lower) / 2;
    const int32_t result = compare(FItems[static_cast<size_t>(middle)].Text);
    if (result < 0) {
      lower = middle + 1;
    } else {
      upper = middle - 1;
      if (result == 0) {
        found = true;
        // Without duplicates any hit will do; with them, go on down to the
        // lowest equal entry.
        if (FDuplicates != TDuplicates::Accept) lower = middle;
      }
    }
  }
  index = lower;
  return found;
}

bool TLocaleStringList::Find(std::string_view text, int32_t& index) const {
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  return Search(0, index, [&](const std::string& entry) { return CompareLocaleStrings(locale, entry, text, 0, true); });
}

bool TLocaleStringList::FindUsingPartials(std::string_view text, int32_t& index) const {
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  return Search(0, index, [&](const std::string& entry) {
    if (!entry.empty() && entry.back() == '*') {
      const std::string_view prefix(entry.data(), entry.size() - 1);
      // A lone "*" matches any text. It is answered here because a length of 0 would make the
      // comparison take whole texts.
      if (prefix.empty()) return 0;
      return CompareLocaleStrings(locale, prefix, text, static_cast<int32_t>(prefix.size()), true);
    }
    return CompareLocaleStrings(locale, entry, text, 0, true);
  });
}

bool TLocaleStringList::FindPartial(std::string_view text, int32_t& index, int32_t partial_length) const {
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  // A partial length of zero or less therefore compares whole texts.
  const int32_t length = std::max(partial_length, 0);
  return Search(index, index,
                [&](const std::string& entry) { return CompareLocaleStrings(locale, entry, text, length, true); });
}

int32_t CompareLanguageStrings(const TLocaleStringList& list, int32_t index1, int32_t index2) {
  return CompareLocaleStrings(static_cast<uint32_t>(list.LocaleID()), list.Strings(index1), list.Strings(index2), 0,
                              true);
}

}  // namespace nuxtor
