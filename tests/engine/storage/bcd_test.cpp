/*
 * Checks the conversion between currency values, held as int64_t counts of ten-thousandths, and
 * packed decimal records. A value goes through CurrToTBCD into a record, WriteTBCD and ReadTBCD
 * carry it through raw bytes, and TBCDToCurr brings it back. CompToCurr is tested apart, on
 * integers whose last decimal digit gives the number of places. Input that cannot be converted is
 * expected to raise engine error 8962.
 */
#include "engine/storage/bcd.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/storage/engine_error.h"

namespace nuxtor {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Gives 0 when the action ends without an engine error, so a comparison with 8962 also fails if
// nothing was thrown. Other exception types pass through to the test.
uint16_t ErrorCodeOf(auto&& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  return 0;
}

TEST(BCD, LayoutOfAValue) {
  // -1.2345 with 4 places: precision 32, sign bit and 4, digits 12345 at the
  // end of the 32 digits (bytes 13-15 of the fraction hold 01 23 45).
  std::vector<uint8_t> buffer(36, 0xEE);
  WriteTBCD(buffer, 1, CurrToTBCD(-12345, 4));
  std::vector<uint8_t> expected(36, 0);
  // The record takes 34 bytes from offset 1, so the fill bytes on both sides must survive, while
  // the unused tail of the fraction must be zeroed.
  expected[0] = expected[35] = 0xEE;
  expected[1] = 32;
  expected[2] = 0x84;
  expected[3 + 13] = 0x01;
  expected[3 + 14] = 0x23;
  expected[3 + 15] = 0x45;
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(TBCDToCurr(ReadTBCD(buffer, 1)), -12345);
}

TEST(BCD, RoundTripsExactlyAcrossPlacesAndLimits) {
  const int64_t values[] = {0, 1, -1, 12345, -12345, 10000, 999999999999, kMax, kMin};
  const int32_t places[] = {4, 5, 17, 20, 32};
  for (int64_t value : values) {
    for (int32_t decimals : places) {
      const TBCD bcd = CurrToTBCD(value, decimals);
      EXPECT_EQ(bcd.Precision, 32);
      EXPECT_EQ(TBCDToCurr(bcd), value) << value << " @" << decimals;
    }
  }
  // 15 integer digits leave room for 17 places only.
  EXPECT_EQ(CurrToTBCD(kMax, 32).SignSpecialPlaces & 0x3F, 17);
  // 1.2345 has one integer digit, which leaves 32 - 1 = 31 places.
  EXPECT_EQ(CurrToTBCD(12345, 32).SignSpecialPlaces & 0x3F, 31);
  EXPECT_EQ(CurrToTBCD(123, 32).SignSpecialPlaces & 0x3F, 32);  // 0.0123
}

TEST(BCD, FewerPlacesRoundHalfAwayFromZero) {
  struct Case {
    int64_t value;
    int32_t decimals;
    int64_t expected;
  };
  const Case cases[] = {
      {12350, 2, 12400}, {-12350, 2, -12400}, {12349, 2, 12300}, {25000, 0, 30000}, {-1, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TBCDToCurr(CurrToTBCD(c.value, c.decimals)), c.expected) << c.value;
  EXPECT_EQ(CurrToTBCD(-1, 0).SignSpecialPlaces, 0);  // no negative zero
}

TEST(BCD, RecordsFromOutsideAreCheckedBeforeUse) {
  TBCD empty;
  EXPECT_EQ(TBCDToCurr(empty), 0);  // precision 0

  TBCD short_form;  // precision 3, 1 place: 12.5
  short_form.Precision = 3;
  short_form.SignSpecialPlaces = 1;
  short_form.Fraction[0] = 0x12;
  short_form.Fraction[1] = 0x50;
  EXPECT_EQ(TBCDToCurr(short_form), 125000);

  TBCD bad_digit = CurrToTBCD(12345, 4);
  bad_digit.Fraction[15] = 0x4A;
  TBCD bad_places = CurrToTBCD(1, 4);
  // Three digits in all cannot hold the 4 places already set in this record.
  bad_places.Precision = 3;
  TBCD too_large = CurrToTBCD(0, 0);
  too_large.Fraction[0] = 0x10;  // 10^31
  EXPECT_EQ(ErrorCodeOf([&] { TBCDToCurr(bad_digit); }), 8962);
  EXPECT_EQ(ErrorCodeOf([&] { TBCDToCurr(bad_places); }), 8962);
  EXPECT_EQ(ErrorCodeOf([&] { TBCDToCurr(too_large); }), 8962);
}

TEST(CompToCurr, LastDigitIsThePlaces) {
  struct Case {
    int64_t comp;
    int64_t expected;
  };
  const Case cases[] = {
      {123452, 1234500},      // 12345, 2 places: 123.45
      {1234, 123},            // 123, 4 places: 0.0123
      {-123452, -1234500},
      {50, 50000},            // 5, no places
      {5, 0},                 // nothing, 5 places
      {1234567896, 1234568},  // 123.456789 rounds to 123.4568
  };
  for (const Case& c : cases) EXPECT_EQ(CompToCurr(c.comp), c.expected) << c.comp;
  // The last digit 0 means no places, so the amount is 10^17; scaled by 10000 it is 10^21, more
  // than int64_t holds.
  EXPECT_EQ(ErrorCodeOf([] { CompToCurr(1000000000000000000); }), 8962);  // beyond currency
}

}  // namespace
}  // namespace nuxtor
