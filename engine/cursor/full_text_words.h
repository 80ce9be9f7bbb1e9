// Words of full-text indexing: how a text is split into words by a table's
// two character sets, the engine's default stop words and sets, the 68-byte
// key of one word, and the record-by-record answers of TEXTSEARCH and
// TEXTOCCURS. These are the rules both the full-text index and the
// evaluation of a condition follow, so that an indexed search and a walk
// over the records always agree.
//
// Splitting (BuildWordList): every byte of the text is classified. A space
// character ends the word being built; an include character (or `*` where
// wildcards are allowed) is appended while the word is shorter than 61
// characters; any other character is dropped without ending the word
// ("Don't" is one word, DONT). A finished word passes the engine's token
// filter, then enters the list: distinct words compared case-insensitively
// under the locale, the first spelling kept, sorted; each entry carries the
// offset of its first occurrence or, in count mode, its occurrences (at most
// 65,535).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/locale_string_list.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

// Longest word kept; the rest of a longer run of include characters is
// dropped.
inline constexpr size_t kMaxTextWordLength = 61;
// Occurrences counted per word at most.
inline constexpr int32_t kMaxTextWordCount = 65535;

// Full-text key: 1, field number (2 bytes, high first), the upper-cased word
// zero-padded to 61 bytes, the record ID in its sort-ready form.
inline constexpr size_t kTextKeyWordAt = 3;
inline constexpr size_t kTextKeyRecordIDAt = 64;

struct TTextWord {
  std::string Word;
  int32_t Value = 0;  // first offset, or occurrences in count mode
};

// A sorted list of distinct words under a locale, case ignored.
class TTextWordList {
 public:
  explicit TTextWordList(int32_t locale_id = 0) : FLocaleID(locale_id) {}
  void SetLocaleID(int32_t locale_id) { FLocaleID = locale_id; }
  int32_t LocaleID() const { return FLocaleID; }
  void Clear() { FWords.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FWords.size()); }
  const TTextWord& operator[](int32_t i) const { return FWords[static_cast<size_t>(i)]; }
  const std::vector<TTextWord>& Words() const { return FWords; }
  // The entry equal to `word`, or null.
  const TTextWord* Find(std::string_view word) const;
  // Adds `word`: a new entry with `value`, or for a listed word the count
  // raised by one (count mode) or nothing (position mode).
  void Add(std::string_view word, int32_t value, bool count_occurrences);
  // Removes the entry at `i`.
  void Delete(int32_t i) { FWords.erase(FWords.begin() + i); }

 private:
  // Index of the first entry not below `word`; `found` when it equals it.
  size_t LowerBound(std::string_view word, bool& found) const;
  int32_t FLocaleID;
  std::vector<TTextWord> FWords;
};

// The parameters a table splits its texts by.
struct TTextIndexParams {
  TLocaleStringList StopWords;  // sorted, case ignored, under the locale
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool IsStopWord(std::string_view word) const { return StopWords.IndexOf(word) >= 0; }
};

// The engine's defaults: the 22 stop words, the space characters (1-32 and
// the punctuation of codes 42-47, 58-62, 92, 96) and the include characters
// (digits, letters, underscore, 128-254).
std::vector<std::string> DefaultTextStopWords();
// A character set as it travels to and from a server: the text of its
// members (character 0 is never one).
std::string CharSetText(const TCharSet& set);
TCharSet TextCharSet(std::string_view text);

TCharSet DefaultTextSpaceChars();
TCharSet DefaultTextIncludeChars();
// Fills `params` with the defaults, the stop words under `locale_id`.
void GetDefaultTextIndexParams(TTextIndexParams& params, int32_t locale_id);

// Splits `text` into `words` (cleared first). The token filter of the
// engine is asked for each word with the table and field name.
void BuildWordList(std::string_view table_name, std::string_view field_name, std::string_view text,
                   TTextWordList& words, const TCharSet& space_chars, const TCharSet& include_chars,
                   bool count_occurrences, bool allow_wildcard);

// Writes the 68-byte key of `word` (upper-cased here, cut to 61 bytes) for
// field `field_number` and record `record_id` into `key`.
void BuildTextKey(uint16_t field_number, std::string_view word, int32_t record_id, int32_t locale_id, uint8_t* key);

// True when the word of a value matches the search word `prefix` (without
// its `*`) over the prefix's length, case ignored under the locale.
bool TextWordHasPrefix(std::string_view word, std::string_view prefix, int32_t locale_id);

// TEXTSEARCH for one value: every search word occurs among the value's
// words (a word ending in `*` as a prefix, stop words skipped); true for
// an empty search. The value goes through the engine's text filter.
bool TextSearchValue(const TTextIndexParams& params, int32_t locale_id, std::string_view table_name,
                     std::string_view field_name, std::string_view search, std::string_view value);
// TEXTOCCURS for one value: the occurrences of the search words summed.
int32_t TextOccursValue(const TTextIndexParams& params, int32_t locale_id, std::string_view table_name,
                        std::string_view field_name, std::string_view search, std::string_view value);

}  // namespace nuxtor
