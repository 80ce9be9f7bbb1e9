/*
 * Pins down the small conversions between numbers and text, a counter that wraps, and a 32-bit set
 * of rights. The integer checks only report whether a text fits a type, while StrToInteger throws
 * EConvertError for a malformed or oversized one.
 */
#include "engine/storage/number_helpers.h"

#include <gtest/gtest.h>

#include "engine/storage/convert_error.h"

namespace nuxtor {
namespace {

TEST(NumberHelpers, IntegerTextsAndRanges) {
  struct Case {
    const char* text;
    bool word, integer, small_int, large_int;
  };
  // Leading blanks and one sign are accepted, but trailing blanks, a lone sign or two signs are
  // not. The numeric rows sit at the edges: 65535 is the last word, and 2147483648 is one past the
  // 32-bit maximum.
  const Case cases[] = {
      {"0", true, true, true, true},
      {"65535", true, true, false, true},
      {"65536", false, true, false, true},
      {"-1", false, true, true, true},
      {"-32768", false, true, true, true},
      {"2147483648", false, false, false, true},
      {"-9223372036854775808", false, false, false, true},
      {"9223372036854775808", false, false, false, false},
      {"  +12", true, true, true, true},
      {"12 ", false, false, false, false},
      {"1.5", false, false, false, false},
      {"", false, false, false, false},
      {"-", false, false, false, false},
      {"+-1", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAWord(c.text), c.word) << c.text;
    EXPECT_EQ(IsAnInteger(c.text), c.integer) << c.text;
    EXPECT_EQ(IsASmallInt(c.text), c.small_int) << c.text;
    EXPECT_EQ(IsALargeInt(c.text), c.large_int) << c.text;
  }
  EXPECT_EQ(StrToInteger("-42"), -42);
  EXPECT_THROW(StrToInteger("4x"), EConvertError);
  EXPECT_THROW(StrToInteger("2147483648"), EConvertError);
}

TEST(NumberHelpers, TextsCounterAndRights) {
  // The lowest 64-bit value is written as a subtraction because 9223372036854775808 does not fit a
  // signed 64-bit literal.
  EXPECT_EQ(IntToString(int64_t(-9223372036854775807 - 1)), "-9223372036854775808");
  EXPECT_EQ(FloatToString(1.5), "1.5");
  EXPECT_EQ(FloatToString(0.1), "0.1");
  // The exponent has a capital E and neither a plus sign nor padding zeros.
  EXPECT_EQ(FloatToString(1e20), "1E20");
  EXPECT_EQ(FloatToString(-2.5e-7), "-2.5E-7");
  EXPECT_EQ(FloatToString(0.0001), "0.0001");

  // The counter goes from the maximum back to 1, so it skips zero and the negative numbers.
  EXPECT_EQ(WrapIncInteger(2147483647), 1);
  EXPECT_EQ(WrapIncInteger(0), 1);

  uint32_t rights = 0;
  SetRight(rights, 31, true);
  SetRight(rights, 3, true);
  SetRight(rights, 40, true);  // no such right: ignored
  // Bit 31 gives 0x80000000 and bit 3 adds 8; clearing bit 31 below leaves just the 8.
  EXPECT_EQ(rights, 0x80000008u);
  EXPECT_TRUE(IsRightSet(rights, 31));
  EXPECT_FALSE(IsRightSet(rights, 40));
  SetRight(rights, 31, false);
  EXPECT_EQ(rights, 8u);
}

}  // namespace
}  // namespace nuxtor
