/*
 * Classifies, cuts, searches and rewrites byte text, counts equal or zero bytes in raw areas, and
 * compares lists of strings. No function keeps state between calls; results come back by value,
 * except where Extract, StringToList, CopyList and FillTrail change what the caller passes in.
 * Positions are 1-based with 0 for "not found", so a nonzero result of At can go straight into
 * Substr. Several functions only forward to another, so a change to GetLeft, Replicate or At also
 * changes LeftString, RepeatString or PosString. List comparison goes through OSCompareStrings
 * with a locale, while the searches compare plain bytes.
 */
#include "engine/storage/text_helpers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Keeps both run counts within a uint8_t, so the narrowing casts on return lose nothing.
constexpr size_t kMaxRunCount = 254;

}  // namespace

bool IsAlpha(char c) {
  // Where char is signed, codes from 128 up are negative and would fail the last range without
  // this cast.
  const auto code = uint8_t(c);
  return (code >= 'A' && code <= 'Z') || code == '_' || (code >= 'a' && code <= 'z') ||
         (code >= 128 && code <= 254);
}

bool IsNumeric(char c) { return c >= '0' && c <= '9'; }

bool IsAlphaNumeric(char c) { return IsAlpha(c) || IsNumeric(c); }

bool IsNonLeading(char c) { return c == '!' || c == '$' || c == '@'; }

bool IsSpace(char c) {
  const auto code = uint8_t(c);
  // The ranges cover * + , - . / and : ; < = > plus backslash and backtick. A blank (32) and
  // parentheses (40, 41) are not among them.
  return (code >= 42 && code <= 47) || (code >= 58 && code <= 62) || code == 92 || code == 96;
}

std::string CharSetToString(const TCharSet& set) {
  std::string text;
  for (size_t c = 1; c < 256; ++c) {
    if (set.test(c)) text += char(c);
  }
  return text;
}

TCharSet StringToCharSet(std::string_view text) {
  TCharSet set;
  // The cast keeps codes above 127 from becoming huge indexes, which bitset::set rejects by
  // throwing. Order and repeats are lost: "cab" comes back from CharSetToString as "abc".
  for (char c : text) set.set(uint8_t(c));
  return set;
}

uint8_t GetDuplicateCount(const void* p1, const void* p2, size_t length) {
  const auto* a = static_cast<const uint8_t*>(p1);
  const auto* b = static_cast<const uint8_t*>(p2);
  const size_t limit = std::min(length, kMaxRunCount);
  size_t count = 0;
  // Eight bytes a step: index builds count this for every key appended.
  if constexpr (std::endian::native == std::endian::little) {
    // At the full limit of 254 this covers bytes 0 to 247, and the byte loop below finishes the
    // last six. No read goes past the limit.
    for (; count + 8 <= limit; count += 8) {
      uint64_t x = 0;
      uint64_t y = 0;
      // memcpy because the areas may start at any address; a direct 64-bit load could be
      // misaligned.
      std::memcpy(&x, a + count, 8);
      std::memcpy(&y, b + count, 8);
      // On a little-endian machine the lowest address is the lowest-order byte, so the zero bits
      // below the first difference count the equal bytes. A first difference in byte 3 gives 24 to
      // 31 zero bits, and division by 8 gives 3.
      if (x != y) return uint8_t(count + static_cast<size_t>(std::countr_zero(x ^ y) / 8));
    }
  }
  while (count < limit && a[count] == b[count]) ++count;
  return uint8_t(count);
}

uint8_t GetTrailingCount(const void* end, size_t length) {
  const auto* p = static_cast<const uint8_t*>(end);
  const size_t limit = std::min(length, kMaxRunCount);
  size_t count = 0;
  while (count < limit && p[-1 - ptrdiff_t(count)] == 0) ++count;
  return uint8_t(count);
}

void FillTrail(void* p, uint8_t count) {
  if (count > 0) std::memset(p, 0, count);
}

std::string PadLeft(std::string_view text, size_t length, char c) {
  // Must come before the subtraction, which is unsigned and would wrap for a longer text.
  if (text.size() >= length) return std::string(text);
  return std::string(length - text.size(), c) + std::string(text);
}

std::string PadRight(std::string_view text, size_t length, char c) {
  std::string result(text);
  if (result.size() < length) result.append(length - result.size(), c);
  return result;
}

std::string Replicate(std::string_view text, size_t count) {
  std::string result;
  result.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) result += text;
  return result;
}

std::string GetLeft(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

std::string GetRight(std::string_view text, size_t count) {
  // Capping the count keeps the start index from wrapping below 0: "abc" with 5 starts at 0 and
  // gives all of it.
  return std::string(text.substr(text.size() - std::min(count, text.size())));
}

std::string Substr(std::string_view text, size_t start, size_t count) {
  if (start == 0) start = 1;
  // substr throws when its start lies beyond the end, so such positions leave here. Start 2, count
  // 3 of "hello" gives "ell".
  if (start > text.size()) return "";
  return std::string(text.substr(start - 1, count));
}

size_t At(std::string_view sub, std::string_view text) {
  // An empty text is found at offset 0 by find, which would otherwise be reported as position 1.
  if (sub.empty()) return 0;
  const size_t found = text.find(sub);
  return found == std::string_view::npos ? 0 : found + 1;
}

size_t Rat(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const size_t found = text.rfind(sub);
  return found == std::string_view::npos ? 0 : found + 1;
}

std::string Extract(std::string& text, std::string_view delimiter) {
  // An empty delimiter counts as not found. Matching it at offset 0 would remove nothing, and the
  // loop in StringToList would never end.
  const size_t found = delimiter.empty() ? std::string::npos : text.find(delimiter);
  std::string piece;
  if (found == std::string::npos) {
    piece.swap(text);
    return piece;
  }
  piece = text.substr(0, found);
  text.erase(0, found + delimiter.size());
  return piece;
}

void StringToList(std::string_view text, std::string_view delimiter, std::vector<std::string>& list) {
  list.clear();
  std::string rest(text);
  while (!rest.empty()) list.push_back(Extract(rest, delimiter));
}

std::string StripCRLFs(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

std::string ConvertQuotes(char quote, std::string_view text) {
  auto selected = [quote](char c) {
    if (quote == '"' || quote == '\'') return c == quote;
    return c == '"' || c == '\'';
  };
  // From the end, as the pairs are found there: "'''" keeps "''".
  std::string result(text);
  // Each removal steps back twice, past the quote that was kept, so it cannot pair again. Four
  // quotes become two; with a single step they would shrink to one.
  for (size_t i = result.size(); i >= 2; --i) {
    if (selected(result[i - 1]) && result[i - 2] == result[i - 1]) {
      result.erase(i - 1, 1);
      --i;
    }
  }
  return result;
}

std::string ConvertToLiteral(std::string_view text) {
  std::string result = "'";
  for (char c : text) {
    if (c == '\'') {
      result += "''";
    } else if (uint8_t(c) < 32) {
      // Closes the literal, adds the code and opens a new literal. Without the cast, codes from
      // 128 up could be negative and be taken for control characters.
      result += "'+#" + std::to_string(int(uint8_t(c))) + "+'";
    } else {
      result += c;
    }
  }
  return result + "'";
}

std::string TrimString(std::string_view text, char c) { return LeftTrimString(RightTrimString(text, c), c); }

std::string LeftTrimString(std::string_view text, char c) {
  const size_t first = text.find_first_not_of(c);
  return first == std::string_view::npos ? "" : std::string(text.substr(first));
}

std::string RightTrimString(std::string_view text, char c) {
  const size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? "" : std::string(text.substr(0, last + 1));
}

std::string LeftString(std::string_view text, size_t count) { return GetLeft(text, count); }

std::string RightString(std::string_view text, size_t count) { return GetRight(text, count); }

std::string RepeatString(std::string_view text, size_t count) { return Replicate(text, count); }

size_t PosString(std::string_view sub, std::string_view text) { return At(sub, text); }

size_t OccursString(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  size_t count = 0;
  // Resumes after the whole match, so "aa" occurs once in "aaa".
  for (size_t found = text.find(sub); found != std::string_view::npos; found = text.find(sub, found + sub.size())) {
    ++count;
  }
  return count;
}

size_t CalculateReplaceSize(std::string_view old_text, std::string_view new_text, std::string_view text) {
  // Adding before subtracting keeps the unsigned sum from wrapping, as the matches never take up
  // more than the text itself.
  return text.size() + OccursString(old_text, text) * new_text.size() - OccursString(old_text, text) * old_text.size();
}

std::string ReplaceString(std::string_view old_text, std::string_view new_text, std::string_view text) {
  // The loop below relies on a non-empty old_text to move forward.
  if (old_text.empty() || old_text == new_text) return std::string(text);
  std::string result;
  result.reserve(CalculateReplaceSize(old_text, new_text, text));
  size_t start = 0;
  for (size_t found = text.find(old_text); found != std::string_view::npos;
       found = text.find(old_text, start)) {
    result.append(text.substr(start, found - start));
    result.append(new_text);
    // Searching goes on in the source text, so inserted text is never matched again: "a" to "aa"
    // ends normally.
    start = found + old_text.size();
  }
  result.append(text.substr(start));
  return result;
}

int32_t CompareLanguageStrings(uint32_t locale, const std::vector<std::string>& list, size_t index1,
                               size_t index2) {
  // An index outside the list throws std::out_of_range through at().
  return OSCompareStrings(locale, list.at(index1), list.at(index2), 0, true);
}

bool CompareTStrings(uint32_t locale, const std::vector<std::string>* list1,
                     const std::vector<std::string>* list2) {
  if (list1 == nullptr || list2 == nullptr) return list1 == list2;
  if (list1->size() != list2->size()) return false;
  for (size_t i = 0; i < list1->size(); ++i) {
    if (OSCompareStrings(locale, (*list1)[i], (*list2)[i], 0, true) != 0) return false;
  }
  return true;
}

void CopyList(const std::vector<std::string>& source, std::vector<std::string>& dest) {
  dest = source;
  // Assignment need not carry over spare capacity, so it is requested separately.
  dest.reserve(source.capacity());
}

}  // namespace nuxtor
