/*
 * Runs the in-place conversions between text and the binary forms of dates, times, timestamps and
 * numbers. Each test puts its input at the start of a byte buffer, the converter overwrites it
 * with the result, and the test reads that result back from offset 0. A failed conversion returns
 * false and leaves a fixed value behind: a zero date, time or number when the target is binary, an
 * empty text when it is text.
 */
#include "engine/storage/field_text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"

namespace nuxtor {
namespace {

constexpr int32_t kDate = 2, kFloat = 7, kBCD = 8, kTime = 10, kTimeStamp = 11, kBoolean = 4;
// 2021-08-07 as a day number (1 January of year 1 is day 1) and 10:30:15.250.
constexpr int32_t kDay20210807 = 738009;
// 10 x 3,600,000 + 30 x 60,000 + 15 x 1,000 + 250 = 37,815,250 milliseconds since midnight.
constexpr int32_t kMs103015250 = 37815250;

// Copies the text with its terminator, so the text must be shorter than `size`. The 0xAA filling
// leaves no zero byte after it, so the copied terminator is what ends the text.
std::vector<uint8_t> TextBuffer(const std::string& text, size_t size = 64) {
  std::vector<uint8_t> buffer(size, 0xAA);
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  return buffer;
}

// Reads up to the first zero byte, so the buffer must hold one.
std::string TextIn(const std::vector<uint8_t>& buffer) { return reinterpret_cast<const char*>(buffer.data()); }

TEST(ConvertStringToDateTime, WritesTheBinaryForms) {
  auto date = TextBuffer("2021-08-07");
  EXPECT_TRUE(ConvertStringToDateTime(date, kDate));
  EXPECT_EQ(ReadI32(date, 0), kDay20210807);

  auto time = TextBuffer("10:30:15.250");
  EXPECT_TRUE(ConvertStringToDateTime(time, kTime));
  EXPECT_EQ(ReadI32(time, 0), kMs103015250);

  auto stamp = TextBuffer("2021-08-07 10:30:15.250");
  EXPECT_TRUE(ConvertStringToDateTime(stamp, kTimeStamp));
  // A timestamp is the day number in milliseconds plus the time of day: 63,763,977,600,000 +
  // 37,815,250. That is far below 2^53, so a double holds it exactly and plain equality works.
  EXPECT_EQ(ReadDouble(stamp, 0), double(kDay20210807) * 86400000.0 + kMs103015250);

  // A type that is neither date nor time counts as success and leaves the whole buffer alone.
  auto other = TextBuffer("2021-08-07");
  const auto before = other;
  EXPECT_TRUE(ConvertStringToDateTime(other, kBoolean));
  EXPECT_EQ(other, before);
}

TEST(ConvertStringToDateTime, BadTextLeavesDateTimeZero) {
  auto date = TextBuffer("2021-13-07");
  EXPECT_FALSE(ConvertStringToDateTime(date, kDate));
  // Counted from day 1 of year 1, day 693,594 is 30 December 1899, the zero of the date-time
  // scale; month 13 leads there.
  EXPECT_EQ(ReadI32(date, 0), 693594);
  auto time = TextBuffer("9");
  EXPECT_FALSE(ConvertStringToDateTime(time, kTime));
  EXPECT_EQ(ReadI32(time, 0), 0);
  auto stamp = TextBuffer("yesterday");
  EXPECT_FALSE(ConvertStringToDateTime(stamp, kTimeStamp));
  // The same zero day as a timestamp: 693,594 x 86,400,000, with midnight as its time.
  EXPECT_EQ(ReadDouble(stamp, 0), 59926521600000.0);
  // Too small for the binary form: nothing is written past the buffer.
  std::vector<uint8_t> tiny = {'1', 0};
  EXPECT_FALSE(ConvertStringToDateTime(tiny, kTimeStamp));
}

TEST(ConvertFormatToDateTime, ReadsByTheFormats) {
  auto date = TextBuffer("07/08/2021");
  EXPECT_TRUE(ConvertFormatToDateTime(date, kDate, "dd/mm/yyyy", "hh:mm"));
  EXPECT_EQ(ReadI32(date, 0), kDay20210807);
  auto stamp = TextBuffer("07/08/2021 10:30:15.250");
  EXPECT_TRUE(ConvertFormatToDateTime(stamp, kTimeStamp, "dd/mm/yyyy", "hh:mm:ss.zzz"));
  EXPECT_EQ(ReadDouble(stamp, 0), double(kDay20210807) * 86400000.0 + kMs103015250);
  // Year-first text does not match the day-first format, so the result is the zero date again.
  auto bad = TextBuffer("2021-08-07");
  EXPECT_FALSE(ConvertFormatToDateTime(bad, kDate, "dd/mm/yyyy", "hh:mm"));
  EXPECT_EQ(ReadI32(bad, 0), 693594);
}

TEST(ConvertDateTimeToFormat, WritesTextByTheFormats) {
  std::vector<uint8_t> date(32);
  WriteI32(date, 0, kDay20210807);
  EXPECT_TRUE(ConvertDateTimeToFormat(date, kDate, "dd/mm/yyyy", "hh:nn"));
  EXPECT_EQ(TextIn(date), "07-08-2021");  // "/" prints the process date separator

  std::vector<uint8_t> time(32);
  WriteI32(time, 0, kMs103015250);
  EXPECT_TRUE(ConvertDateTimeToFormat(time, kTime, "dd/mm/yyyy", "hh:nn:ss.zzz"));
  EXPECT_EQ(TextIn(time), "10:30:15.250");

  std::vector<uint8_t> stamp(32);
  WriteDouble(stamp, 0, double(kDay20210807) * 86400000.0 + kMs103015250);
  // The time part prints as 10:30, not 10:08: "mm" after "hh" stands for minutes here, as "nn"
  // does above, while in the date format it is the month.
  EXPECT_TRUE(ConvertDateTimeToFormat(stamp, kTimeStamp, "yyyy-mm-dd", "hh:mm"));
  EXPECT_EQ(TextIn(stamp), "2021-08-07 10:30");

  std::vector<uint8_t> invalid(32);
  WriteI32(invalid, 0, 0);  // no such day
  EXPECT_FALSE(ConvertDateTimeToFormat(invalid, kDate, "dd/mm/yyyy", "hh:mm"));
  EXPECT_EQ(TextIn(invalid), "");

  std::vector<uint8_t> nan(32);
  WriteDouble(nan, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(ConvertDateTimeToFormat(nan, kTimeStamp, "yyyy", "hh"));

  std::vector<uint8_t> short_buffer(8);  // "07/08/2021" and its terminator do not fit
  WriteI32(short_buffer, 0, kDay20210807);
  EXPECT_FALSE(ConvertDateTimeToFormat(short_buffer, kDate, "dd/mm/yyyy", "hh:mm"));
  // A text that does not fit leaves an empty string, not a cut one.
  EXPECT_EQ(short_buffer[0], 0);
}

TEST(ConvertFormatToNumber, FloatsAndDecimals) {
  auto value = TextBuffer("1234,5");
  // The 0 does not round a float: the half in 1234,5 survives. For decimals the same argument sets
  // the number of places.
  EXPECT_TRUE(ConvertFormatToNumber(value, kFloat, 0, ','));
  EXPECT_EQ(ReadDouble(value, 0), 1234.5);

  // Thousands separators are not accepted, and the failed float is written as 0.
  auto thousands = TextBuffer("1.234,5");
  EXPECT_FALSE(ConvertFormatToNumber(thousands, kFloat, 0, ','));
  EXPECT_EQ(ReadDouble(thousands, 0), 0.0);

  auto decimal = TextBuffer("-1234,567");
  EXPECT_TRUE(ConvertFormatToNumber(decimal, kBCD, 2, ','));
  const TBCD bcd = ReadTBCD(decimal, 0);
  EXPECT_EQ(bcd.SignSpecialPlaces & 0x3F, 2);
  // -1234,567 is rounded to two places, -1234.57. Currency counts in ten-thousandths, which gives
  // -12,345,700. The low six bits checked above hold the number of places.
  EXPECT_EQ(TBCDToCurr(bcd), -12345700);

  auto bad = TextBuffer("abc");
  EXPECT_FALSE(ConvertFormatToNumber(bad, kBCD, 2, ','));
  EXPECT_EQ(TBCDToCurr(ReadTBCD(bad, 0)), 0);
}

TEST(ConvertNumberToFormat, FloatsAndDecimals) {
  std::vector<uint8_t> value(40);
  WriteDouble(value, 0, 1234.5);
  EXPECT_TRUE(ConvertNumberToFormat(value, kFloat, ','));
  EXPECT_EQ(TextIn(value), "1234,5");

  std::vector<uint8_t> decimal(40);
  WriteTBCD(decimal, 0, CurrToTBCD(-12345700, 2));
  EXPECT_TRUE(ConvertNumberToFormat(decimal, kBCD, ','));
  EXPECT_EQ(TextIn(decimal), "-1234,57");

  std::vector<uint8_t> infinite(40);
  WriteDouble(infinite, 0, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(ConvertNumberToFormat(infinite, kFloat, ','));
  EXPECT_EQ(TextIn(infinite), "");

  // Rounding to no decimals would leave the currency range.
  std::vector<uint8_t> largest(40);
  // The largest currency value is 922,337,203,685,477.5807. Without decimals it would round up to
  // ...478, which no longer fits in 64 bits once scaled by 10,000.
  WriteTBCD(largest, 0, CurrToTBCD(std::numeric_limits<int64_t>::max(), 0));
  EXPECT_FALSE(ConvertNumberToFormat(largest, kBCD, ','));
  EXPECT_EQ(TextIn(largest), "");

  std::vector<uint8_t> damaged(40, 0);
  damaged[0] = 32;
  damaged[2] = 0xAB;  // not a decimal digit
  EXPECT_FALSE(ConvertNumberToFormat(damaged, kBCD, ','));
  EXPECT_EQ(TextIn(damaged), "");
}

}  // namespace
}  // namespace nuxtor
