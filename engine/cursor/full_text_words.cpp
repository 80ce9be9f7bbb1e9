#include "engine/cursor/full_text_words.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/index_key.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/locale_collation.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

int32_t CompareWords(int32_t locale_id, std::string_view a, std::string_view b) {
  return CompareLocaleStrings(static_cast<uint32_t>(locale_id), a, b, 0, true);
}

TCharSet SetOfRanges(std::initializer_list<std::pair<int, int>> ranges) {
  TCharSet set;
  for (const auto& [first, last] : ranges)
    for (int c = first; c <= last; ++c) set.set(static_cast<size_t>(c));
  return set;
}

}  // namespace

// ---- Word list ----------------------------------------------------------------------

size_t TTextWordList::LowerBound(std::string_view word, bool& found) const {
  size_t low = 0;
  size_t high = FWords.size();
  found = false;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int32_t result = CompareWords(FLocaleID, FWords[middle].Word, word);
    if (result < 0) {
      low = middle + 1;
    } else {
      if (result == 0) found = true;
      high = middle;
    }
  }
  return low;
}

const TTextWord* TTextWordList::Find(std::string_view word) const {
  bool found = false;
  const size_t at = LowerBound(word, found);
  return found ? &FWords[at] : nullptr;
}

void TTextWordList::Add(std::string_view word, int32_t value, bool count_occurrences) {
  bool found = false;
  const size_t at = LowerBound(word, found);
  if (!found) {
    FWords.insert(FWords.begin() + static_cast<std::ptrdiff_t>(at), TTextWord{std::string(word), value});
    return;
  }
  if (count_occurrences && FWords[at].Value < kMaxTextWordCount) ++FWords[at].Value;
}

// ---- Defaults ---------------------------------------------------------------------

std::vector<std::string> DefaultTextStopWords() {
  return {"A",  "AN", "AND", "BE",   "FOR",  "HOW", "IN",  "IS",   "IT",    "OF",  "ON",
          "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
}

TCharSet DefaultTextSpaceChars() {
  return SetOfRanges({{1, 32}, {42, 47}, {58, 62}, {92, 92}, {96, 96}});
}

TCharSet DefaultTextIncludeChars() {
  return SetOfRanges({{48, 57}, {65, 90}, {95, 95}, {97, 122}, {128, 254}});
}

void GetDefaultTextIndexParams(TTextIndexParams& params, int32_t locale_id) {
  params.StopWords.Clear();
  params.StopWords.SetLocaleID(locale_id);
  for (const std::string& word : DefaultTextStopWords()) params.StopWords.Add(word);
  params.SpaceChars = DefaultTextSpaceChars();
  params.IncludeChars = DefaultTextIncludeChars();
}

// ---- Splitting --------------------------------------------------------------------

void BuildWordList(std::string_view table_name, std::string_view field_name, std::string_view text,
                   TTextWordList& words, const TCharSet& space_chars, const TCharSet& include_chars,
                   bool count_occurrences, bool allow_wildcard) {
  words.Clear();
  std::string word;
  word.reserve(kMaxTextWordLength);
  int32_t start = -1;
  auto finish = [&] {
    if (word.empty()) return;
    if (DataEngine()->TextIndexTokenFilter(table_name, field_name, word)) {
      words.Add(word, count_occurrences ? 1 : start, count_occurrences);
    }
    word.clear();
    start = -1;
  };
  for (size_t offset = 0; offset < text.size(); ++offset) {
    const auto c = static_cast<uint8_t>(text[offset]);
    const bool wildcard = allow_wildcard && c == '*';
    if (!space_chars.test(c) || wildcard) {
      if (include_chars.test(c) || wildcard) {
        if (word.size() < kMaxTextWordLength) word.push_back(static_cast<char>(c));
        if (start < 0) start = static_cast<int32_t>(offset);
      }
      // Anything else is dropped without ending the word.
    } else {
      finish();
    }
  }
  finish();
}

// ---- Keys ---------------------------------------------------------------------------

void BuildTextKey(uint16_t field_number, std::string_view word, int32_t record_id, int32_t locale_id, uint8_t* key) {
  std::memset(key, 0, kFullTextKeySize);
  key[0] = 1;
  key[1] = static_cast<uint8_t>(field_number >> 8);
  key[2] = static_cast<uint8_t>(field_number & 0xFF);
  std::string upper(word.substr(0, kMaxTextWordLength));
  OSUpperString(static_cast<uint32_t>(locale_id), upper);
  std::memcpy(key + kTextKeyWordAt, upper.data(), upper.size());
  FlipIntegerBits(record_id, key + kTextKeyRecordIDAt);
}

// ---- Search over one value ----------------------------------------------------------

bool TextWordHasPrefix(std::string_view word, std::string_view prefix, int32_t locale_id) {
  if (prefix.empty()) return true;
  if (word.size() < prefix.size()) return false;
  return CompareLocaleStrings(static_cast<uint32_t>(locale_id), word.substr(0, prefix.size()), prefix, 0, true) == 0;
}

namespace {

// Walks the search words against the value's words: `visit` gets each word
// that counts (stop words left out, prefixes without their `*`) with its
// matches' total occurrences (count mode) or whether it matched.
template <typename Visit>
void MatchSearchWords(const TTextIndexParams& params, int32_t locale_id, std::string_view table_name,
                      std::string_view field_name, std::string_view search, std::string_view value,
                      bool count_occurrences, Visit visit) {
  TTextWordList search_words(locale_id);
  BuildWordList(table_name, field_name, search, search_words, params.SpaceChars, params.IncludeChars, false, true);
  const std::string filtered = DataEngine()->TextIndexFilter(table_name, field_name, value);
  TTextWordList value_words(locale_id);
  BuildWordList(table_name, field_name, filtered, value_words, params.SpaceChars, params.IncludeChars,
                count_occurrences, false);
  for (const TTextWord& entry : search_words.Words()) {
    const std::string& word = entry.Word;
    if (!word.empty() && word.back() == '*') {
      const std::string_view prefix = std::string_view(word).substr(0, word.size() - 1);
      int32_t total = 0;
      for (const TTextWord& candidate : value_words.Words())
        if (TextWordHasPrefix(candidate.Word, prefix, locale_id)) total += count_occurrences ? candidate.Value : 1;
      if (!visit(total)) return;
      continue;
    }
    if (params.IsStopWord(word)) continue;
    const TTextWord* found = value_words.Find(word);
    if (!visit(found == nullptr ? 0 : (count_occurrences ? found->Value : 1))) return;
  }
}

}  // namespace

bool TextSearchValue(const TTextIndexParams& params, int32_t locale_id, std::string_view table_name,
                     std::string_view field_name, std::string_view search, std::string_view value) {
  bool all = true;
  MatchSearchWords(params, locale_id, table_name, field_name, search, value, false, [&](int32_t matches) {
    all = matches > 0;
    return all;
  });
  return all;
}

int32_t TextOccursValue(const TTextIndexParams& params, int32_t locale_id, std::string_view table_name,
                        std::string_view field_name, std::string_view search, std::string_view value) {
  int64_t total = 0;
  MatchSearchWords(params, locale_id, table_name, field_name, search, value, true, [&](int32_t matches) {
    total += matches;
    return true;
  });
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

std::string CharSetText(const TCharSet& set) {
  std::string text;
  for (size_t c = 1; c < set.size(); ++c)
    if (set.test(c)) text += static_cast<char>(c);
  return text;
}

TCharSet TextCharSet(std::string_view text) {
  TCharSet set;
  for (const char c : text) set.set(static_cast<uint8_t>(c));
  return set;
}

}  // namespace nuxtor
