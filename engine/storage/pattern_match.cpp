#include "engine/storage/pattern_match.h"

#include <string>

#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// The text up to its first zero byte.
std::string_view UpToTerminator(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// Upper case of the Windows-1252 letters, mapped once by the OS layer.
char UpperChar(char c) {
  static const std::string upper = [] {
    std::string table(256, '\0');
    for (int i = 0; i < 256; ++i) table[i] = char(i);
    OSUpperString(0, table);
    return table;
  }();
  return upper[uint8_t(c)];
}

}  // namespace

size_t MBCSInc(uint32_t, std::string_view text, size_t position) {
  if (position >= text.size() || text[position] == '\0') return position;
  return position + 1;
}

int32_t CompareChar(uint32_t locale, char c1, char c2) { return OSCompareCharNoAccent(locale, c1, c2); }

int32_t CompareMBCSChar(uint32_t locale, std::string_view text1, size_t p1, std::string_view text2, size_t p2) {
  const bool end1 = p1 >= text1.size() || text1[p1] == '\0';
  const bool end2 = p2 >= text2.size() || text2[p2] == '\0';
  if (end1 || end2) return end1 == end2 ? 0 : (end1 ? -1 : 1);
  return OSCompareCharNoAccent(locale, text1[p1], text2[p2]);
}

int32_t CompareBytes(const void* p1, const void* p2, uint16_t length, bool descending) {
  if (p1 == nullptr) return 1;
  const auto* a = static_cast<const uint8_t*>(p1);
  const auto* b = static_cast<const uint8_t*>(p2);
  for (uint16_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) {
      const int32_t result = a[i] > b[i] ? 1 : -1;
      return descending ? -result : result;
    }
  }
  return 0;
}

bool LikeString(uint32_t locale, std::string_view value_text, std::string_view pattern_text, char escape) {
  const std::string_view value = UpToTerminator(value_text);
  const std::string_view pattern = UpToTerminator(pattern_text);
  size_t v = 0, p = 0;
  // One backtrack point is enough: a later "%" can absorb whatever an
  // earlier one would have, so only the last "%" needs retrying.
  bool has_backtrack = false;
  size_t backtrack_pattern = 0, backtrack_value = 0;

  for (;;) {
    if (p < pattern.size() && pattern.find_first_not_of('%', p) == std::string_view::npos) return true;
    if (v == value.size() && p == pattern.size()) return true;

    bool mismatch = v == value.size() || p == pattern.size();
    if (!mismatch) {
      if (escape != '\0' && pattern[p] == escape) {
        p = MBCSInc(locale, pattern, p);
        mismatch = p == pattern.size() || CompareMBCSChar(locale, value, v, pattern, p) != 0;
      } else if (pattern[p] == '%') {
        has_backtrack = true;
        p = MBCSInc(locale, pattern, p);
        backtrack_pattern = p;
        backtrack_value = v;
        continue;
      } else if (pattern[p] != '_') {
        mismatch = CompareMBCSChar(locale, value, v, pattern, p) != 0;
      }
    }
    if (mismatch) {
      if (!has_backtrack || backtrack_value >= value.size()) return false;
      backtrack_value = MBCSInc(locale, value, backtrack_value);
      v = backtrack_value;
      p = backtrack_pattern;
      continue;
    }
    v = MBCSInc(locale, value, v);
    p = MBCSInc(locale, pattern, p);
  }
}

bool MatchCompare(char value_char, char mask_char, bool case_sensitive) {
  if (value_char == mask_char) return true;
  return !case_sensitive && UpperChar(value_char) == UpperChar(mask_char);
}

namespace {

// The matcher shared by masks and file names: `many` matches any run,
// `one` (kNoWildcard for none) any single character. With
// `strict_empty`, a value that has run out matches only the end of the mask
// or a single `many` (as masks have always matched: "a*" takes "a", "a**"
// does not); without it any run of `many` does.
constexpr int kNoWildcard = -1;

bool MatchWildcards(std::string_view value, std::string_view mask, char many, int one, std::string_view escape,
                    bool case_sensitive, bool strict_empty) {
  size_t v = 0, m = 0;
  // As in LikeString: retrying only the last wildcard keeps the match
  // linear per wildcard instead of exponential in their number.
  bool has_backtrack = false;
  size_t backtrack_mask = 0, backtrack_value = 0;

  for (;;) {
    if (m < mask.size() && mask.find_first_not_of(many, m) == std::string_view::npos &&
        (!strict_empty || v < value.size() || m + 1 == mask.size())) {
      return true;
    }
    if (v == value.size() && m == mask.size()) return true;

    bool mismatch = v == value.size() || m == mask.size();
    if (!mismatch) {
      const std::string_view rest = mask.substr(m);
      if (!escape.empty() && rest.size() > escape.size() && rest.starts_with(escape)) {
        m += escape.size();
        mismatch = !MatchCompare(value[v], mask[m], case_sensitive);
      } else if (mask[m] == many) {
        has_backtrack = true;
        backtrack_mask = ++m;
        backtrack_value = v;
        continue;
      } else if (static_cast<uint8_t>(mask[m]) != one) {
        mismatch = !MatchCompare(value[v], mask[m], case_sensitive);
      }
    }
    if (mismatch) {
      if (!has_backtrack || backtrack_value >= value.size()) return false;
      v = ++backtrack_value;
      m = backtrack_mask;
      continue;
    }
    ++v;
    ++m;
  }
}

}  // namespace

bool MatchPattern(std::string_view value, std::string_view mask, bool sql_style, std::string_view escape,
                  bool case_sensitive) {
  return sql_style ? MatchWildcards(value, mask, '%', '_', escape, case_sensitive, true)
                   : MatchWildcards(value, mask, '*', kNoWildcard, escape, case_sensitive, true);
}

bool MatchFileName(std::string_view name, std::string_view mask) {
  return MatchWildcards(name, mask, '*', '?', "", false, false);
}

bool MatchString(std::string_view value, std::string_view mask, bool sql_style, std::string_view escape,
                 bool case_sensitive) {
  return MatchPattern(value, mask, sql_style, escape, case_sensitive);
}

}  // namespace nuxtor
