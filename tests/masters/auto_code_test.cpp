/*
 * Checks how automatic codes are built from plain values, without a table. NextAutoCode adds one
 * to the last code's trailing digits and falls back on the random number when they are absent or
 * too large to read. Prefix, length and zero filling then shape the result, for either source.
 */
#include "masters/auto_code.h"

#include <gtest/gtest.h>

TEST(AutoCode, NextCodeFromTheLastOne) {
  struct Case {
    std::optional<std::string> last;
    std::string prefix;
    int length;
    bool fill;
    std::int64_t random;
    std::string expected;
  } cases[] = {
      {"A0099", "", 5, true, 7, "00100"},      // trailing digits continue
      {std::nullopt, "AB", 8, true, 7, "AB000001"},  // empty range
      {"ZZ", "", 10, false, 42, "42"},          // no digits: the random number
      {"AB000041", "AB", 8, true, 7, "AB000042"},
      {"AB000041", "AB", 8, false, 7, "AB42"},
      {"99999", "", 5, true, 7, "10000"},       // cut to the length
      {"2147483647", "", 12, false, 7, "2147483648"},
      {"X99999999999", "", 12, false, 5, "5"},  // unreadable trailing digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextAutoCode(c.last, c.prefix, c.length, c.fill, c.random), c.expected) << c.last.value_or("<vacío>");
  }
}

TEST(AutoCode, RandomCandidateIsBuiltTheSameWay) {
  // The number 2147483647 is cut to the six places left after CL, keeping its first digits.
  EXPECT_EQ(AutoCodeFromNumber(kAutoCodeRandomMax, "CL", 8, true), "CL214748");
  EXPECT_EQ(AutoCodeFromNumber(42, "CL", 8, true), "CL000042");
  EXPECT_EQ(AutoCodeFromNumber(42, "CL", 8, false), "CL42");
}

TEST(AutoCode, FillAndThousandsSeparators) {
  EXPECT_EQ(FillCodigoCeros("123", 6), "000123");
  // Filling only adds zeros; a longer code is not cut.
  EXPECT_EQ(FillCodigoCeros("1234567", 6), "1234567");
  EXPECT_EQ(FillCodigoCeros("12", 0), "12");
  EXPECT_EQ(SinMiles("-1.234.567,89 Bs", ','), "-1234567,89");
  EXPECT_EQ(SinMiles("15%", ','), "15");
}
