/*
 * Pins down three wildcard matchers and a byte comparison through tables of value, pattern and
 * expected result. The matchers differ in their wildcards, in how they treat case and in what a
 * doubled wildcard accepts, so a rule proved for one cannot be assumed for another. Two further
 * tests cover embedded terminators and the running time of patterns with many wildcards.
 */
#include "engine/storage/pattern_match.h"

#include <gtest/gtest.h>

#include <string>

namespace nuxtor {
namespace {

TEST(LikeString, WildcardsEscapesAndBacktracking) {
  struct Case {
    const char* value;
    const char* pattern;
    // 0 in the rows without an escape; otherwise the character after it is taken literally, so
    // "a\%" matches "a%" but not "ab".
    char escape;
    bool expected;
  };
  const Case cases[] = {
      {"abc", "a%c", 0, true},
      {"abc", "a_", 0, false},
      {"abc", "a__", 0, true},
      {"", "%", 0, true},
      {"", "%%", 0, true},
      {"", "", 0, true},
      {"", "_", 0, false},
      {"ab", "ab%%", 0, true},
      {"ab", "abc", 0, false},
      {"abc", "ab", 0, false},
      {"a%", "a\\%", '\\', true},
      {"ab", "a\\%", '\\', false},
      {"a_c", "a\\_c", '\\', true},
      {"abc", "a\\_c", '\\', false},
      {"a\\b", "a\\\\b", '\\', true},
      // the first "%" must give back characters it took
      {"mississippi", "%ss%pi", 0, true},
      {"mississippi", "m%ss%ss%", 0, true},
      {"mississippi", "m%ss%ss%ss%", 0, false},
      {"aaab", "%aab", 0, true},
      {"abcabd", "%abd", 0, true},
      {"xay", "%a%a%", 0, false},
      // case and accents count with locale 0 (byte order)
      {"ebano", "Eban%", 0, false},
      {"\xE9" "bano", "eban%", 0, false},  // é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LikeString(0, c.value, c.pattern, c.escape), c.expected)
        << "'" << c.value << "' LIKE '" << c.pattern << "'";
  }
}

TEST(LikeString, TextsEndAtTheirTerminator) {
  // The explicit length keeps all seven bytes; built from the literal alone, the string would stop
  // at the first zero byte and the test would prove nothing.
  const std::string field("abc\0zzz", 7);  // a fixed field read from a record
  EXPECT_TRUE(LikeString(0, field, "abc", 0));
  EXPECT_FALSE(LikeString(0, field, "%z%", 0));
}

TEST(LikeString, ManyWildcardsOverLongValueFinishQuickly) {
  // Exponential backtracking would never finish on this one.
  const std::string value(5000, 'a');
  // The value holds no "b", so the match can fail only at the last literal, after the wildcards
  // before it have found places to match.
  EXPECT_FALSE(LikeString(0, value, "%a%a%a%a%a%a%a%a%a%a%b", 0));
  EXPECT_FALSE(MatchString(value, "*a*a*a*a*a*a*a*a*a*a*b", false, "", true));
}

TEST(MatchString, FileMasksAndSqlStyle) {
  struct Case {
    const char* value;
    const char* mask;
    // True makes "%" and "_" the wildcards; false makes "*" the only one.
    bool sql_style;
    const char* escape;
    bool case_sensitive;
    bool expected;
  };
  // Doubled wildcards are stricter here than in LikeString: "a**" accepts "ab" but not "a",
  // whereas LikeString accepts "ab" against "ab%%".
  const Case cases[] = {
      {"table.dat", "*.dat", false, "", false, true},
      {"TABLE.DAT", "*.dat", false, "", false, true},
      {"TABLE.DAT", "*.dat", false, "", true, false},
      {"ab", "a?", false, "", true, false},  // "?" is an ordinary character
      {"a?", "a?", false, "", true, true},
      {"anything", "*", false, "", true, true},
      {"", "*", false, "", true, true},
      // An empty value matches only an empty mask or the one wildcard.
      {"", "**", false, "", true, false},
      {"", "%%", true, "", true, false},
      {"", "%", true, "", true, true},
      {"x", "**", false, "", true, true},
      {"a", "a**", false, "", true, false},
      {"ab", "a**", false, "", true, true},
      {"", "", false, "", true, true},
      {"", "a", false, "", true, false},
      {"abc", "a*c*", false, "", true, true},
      {"a*c", "a\\*c", false, "\\", true, true},
      {"abc", "a\\*c", false, "\\", true, false},
      {"abc", "a_c", true, "", true, true},
      {"a_c", "a_c", false, "", true, true},
      {"abc", "a_c", false, "", true, false},  // "_" is literal in file masks
      {"ab%", "ab!%", true, "!", true, true},
      {"abc", "ab!%", true, "!", true, false},
      {"pedido2026.dat", "pedido%.dat", true, "", true, true},
      {"\xD1" "AND\xDA", "\xF1" "and%", true, "", false, true},  // Windows-1252 Ñ/ñ fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchString(c.value, c.mask, c.sql_style, c.escape, c.case_sensitive), c.expected)
        << "'" << c.value << "' vs '" << c.mask << "'";
  }
}

TEST(MatchFileName, StarQuestionMarkAndCaseFolding) {
  struct Case {
    const char* name;
    const char* mask;
    bool expected;
  };
  // There is no case flag, as names always fold. In "a*?" the star may take nothing but "?" still
  // needs a character, so "abc" matches and "a" does not.
  const Case cases[] = {
      {"FACTURA01.PFG", "factura??.pfg", true},
      {"FACTURA1.PFG", "factura??.pfg", false},  // "?" needs a character
      {"a.b.c", "*.c", true},
      {"a.b.c", "*.?", true},
      {"abc", "a*?", true},
      {"a", "a*?", false},
      {"", "*", true},
      {"", "?", false},
      {"", "", true},
      {"x", "", false},
      {"A_B", "a_b", true},  // "_" is an ordinary character in file names
      {"AXB", "a_b", false},
      {"\xD1" "ANDU.DAT", "\xF1" "and?.dat", true},  // Windows-1252 Ñ/ñ fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchFileName(c.name, c.mask), c.expected) << "'" << c.name << "' vs '" << c.mask << "'";
  }
}

TEST(CompareBytes, UnsignedOrderDescendingAndAbsentFirst) {
  // Read as a signed byte, 200 would be -56 and sort below 3, so these values tell unsigned order
  // from signed.
  const uint8_t low[] = {1, 2, 3}, high[] = {1, 2, 200};
  EXPECT_EQ(CompareBytes(low, high, 3, false), -1);
  EXPECT_EQ(CompareBytes(high, low, 3, false), 1);
  EXPECT_EQ(CompareBytes(low, high, 3, true), 1);
  // Only the first two bytes are compared, so the differing third one does not count.
  EXPECT_EQ(CompareBytes(low, high, 2, false), 0);
  // A null first operand gives 1 in ascending order, the same sign as a larger value.
  EXPECT_EQ(CompareBytes(nullptr, low, 3, false), 1);
}

}  // namespace
}  // namespace nuxtor
