/*
 * Checks conversions between field types: a native value is written into a byte buffer, converted,
 * and its bytes are turned back into text that is compared with a literal. Native builds the
 * sources and DescribeValue reads the results, so the two must agree on the byte layout of a type.
 * Two tables drive most checks: one for ConvertExpression, which converts inside a single buffer,
 * and one for ConvertConstant, which fills a separate destination and reports range errors. The
 * remaining tests cover the current date, the decimal separator, short buffers, and tokens with
 * nulls, blobs and long texts.
 */
#include "engine/sql/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/bcd.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/locale_settings.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {
namespace {

// Native values are built and read here independently of the code under test.
std::vector<uint8_t> Native(uint8_t type, const std::string& text, int32_t decimals = 0) {
  // 600 bytes leave room for the 513-byte text results, and the zero fill terminates a text
  // source, of which only the characters are copied.
  std::vector<uint8_t> buffer(600, 0);
  // Copies sizeof value bytes, so the cast at the call decides how wide the native value is.
  auto put = [&](auto value) { std::memcpy(buffer.data(), &value, sizeof value); };
  switch (type) {
    case dtString: case dtBytes: case dtVarBytes: case dtBlob:
      std::memcpy(buffer.data(), text.data(), text.size());
      break;
    // A date is a whole day number shifted by kDateDelta; DescribeValue takes the same shift off
    // again.
    case dtDate: put(static_cast<int32_t>(StrToAnsiDate(text)) + kDateDelta); break;
    // A time is stored as milliseconds since midnight: 10:05:07.025 is 36307025. It is rounded
    // because the day fraction is a double and may fall just below the whole millisecond.
    case dtTime: put(static_cast<int32_t>(std::llround(StrToAnsiTime(text) * kMSecsPerDay))); break;
    case dtTimestamp: {
      const TDateTime value = StrToAnsiDateTime(text);
      // Whole days are split off first, so that only the time part is rounded to milliseconds.
      // What is stored is a double counting milliseconds, with the same day shift as a date.
      const double days = std::floor(value);
      put((days + kDateDelta) * kMSecsPerDay + std::llround((value - days) * kMSecsPerDay));
      break;
    }
    // A Boolean shares the 16-bit layout of dtWord, so a source can hold a value such as 7.
    case dtBoolean: case dtWord: put(static_cast<uint16_t>(std::stoll(text))); break;
    case dtSmallInt: put(static_cast<int16_t>(std::stoll(text))); break;
    case dtInteger: put(static_cast<int32_t>(std::stoll(text))); break;
    case dtLargeInt: put(static_cast<int64_t>(std::stoll(text))); break;
    case dtFloat: put(std::stod(text)); break;
    case dtBCD: {
      // The currency form counts ten-thousandths: 1234.5 becomes 12345000 before it is packed with
      // `decimals` places.
      const TBCD bcd = CurrToTBCD(std::llround(std::stod(text) * 10000), decimals);
      // The packed form takes 34 bytes: the precision, the byte with sign and places, then 32
      // bytes of fraction.
      buffer[0] = bcd.Precision;
      buffer[1] = bcd.SignSpecialPlaces;
      std::memcpy(buffer.data() + 2, bcd.Fraction, 32);
      break;
    }
  }
  return buffer;
}

// Reads the value at the start of the buffer back as text. Only the default branch uses `size`;
// the other types have a fixed width or, for text, end at the first zero byte.
std::string DescribeValue(uint8_t type, const std::vector<uint8_t>& buffer, int32_t size) {
  // The argument only selects the type to read and its value is overwritten. Copying the bytes out
  // avoids a misaligned or wrongly typed access to the buffer.
  auto get = [&](auto value) {
    std::memcpy(&value, buffer.data(), sizeof value);
    return value;
  };
  char text[64];
  switch (type) {
    case dtString: return std::string(reinterpret_cast<const char*>(buffer.data()));
    case dtDate: return AnsiDateToStr(get(int32_t{}) - kDateDelta);
    // The division has to be done in double, since an integer one would turn times of day into 0.
    case dtTime: return AnsiTimeToStr(get(int32_t{}) / double(kMSecsPerDay), true);
    case dtTimestamp: {
      const double ms = get(double{});
      // floor leaves a remainder that is not negative even before day zero; the day shift comes
      // off only after the split.
      const double days = std::floor(ms / kMSecsPerDay);
      return AnsiDateTimeToStr(days - kDateDelta + (ms - days * kMSecsPerDay) / kMSecsPerDay, true);
    }
    case dtBoolean: case dtWord: return std::to_string(get(uint16_t{}));
    case dtSmallInt: return std::to_string(get(int16_t{}));
    case dtInteger: return std::to_string(get(int32_t{}));
    case dtLargeInt: return std::to_string(get(int64_t{}));
    // Seventeen digits tell any two doubles apart, so the rounding of 9007199254740993 to ...992
    // shows. They would also print the binary tail of a value such as 0.1, so the expected floats
    // in the tables are exact in binary.
    case dtFloat: std::snprintf(text, sizeof text, "%.17g", get(double{})); return text;
    case dtBCD: {
      TBCD bcd;
      bcd.Precision = buffer[0];
      bcd.SignSpecialPlaces = buffer[1];
      std::memcpy(bcd.Fraction, buffer.data() + 2, 32);
      // The number after the slash is the count of places, from the low six bits: -2.7 held with
      // two places reads "-2.7000/2".
      std::snprintf(text, sizeof text, "%.4f/%d", static_cast<double>(TBCDToCurr(bcd)) / 10000, bcd.SignSpecialPlaces & 0x3F);
      return text;
    }
    // Raw bytes print as lower-case hex, padding included: "ab" in four bytes reads 61620000.
    default: {
      std::string hex;
      for (int32_t i = 0; i < size; ++i) {
        std::snprintf(text, sizeof text, "%02x", buffer[static_cast<size_t>(i)]);
        hex += text;
      }
      return hex;
    }
  }
}

// Width of the fixed-size types. Text and byte types give 0 because their size is the caller's
// choice, so a table row that converts to one of them must state it.
int32_t SizeOf(uint8_t type) {
  switch (type) {
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtDate: case dtInteger: case dtTime: return 4;
    case dtFloat: case dtTimestamp: case dtLargeInt: return 8;
    case dtBCD: return 34;
    default: return 0;
  }
}

// One call of ConvertExpression. `value` is parsed by Native for the source type, so only a
// dtString row tests the parsing of the conversion itself.
struct ConversionCase {
  uint8_t source;
  const char* value;
  uint8_t dest;
  bool ok;
  const char* expected;  // "" for a failure: every destination byte is zero
  int32_t dest_size = 0;      // 0: the type's own size
  int32_t dest_decimals = 0;
  // Places with which Native packs a dtBCD source; the same number is passed to the conversion.
  int32_t source_decimals = 0;
  // 0: the text's length plus its terminator for dtString, SizeOf for the rest
  int32_t source_size = 0;
};

// Integers too large for a smaller type wrap: 70000 - 65536 = 4464, and 4294967297 keeps its low
// 32 bits, 1. The text 2147483648 is refused for dtInteger, however. A number turned Boolean gives
// 0 or 65535, while a Boolean turned number gives 0 or 1, even from 7. Fractions are cut toward
// zero for integers: -2.7 gives -2. A tie at the last decimal place goes to the even digit:
// 0.03125 gives 0.0312, but 0.09375 gives 0.0938.
const ConversionCase kConversions[] = {
    // Text sources.
    {dtString, "2021-08-18", dtDate, true, "2021-08-18"},
    {dtString, "2021-8-18", dtDate, true, "2021-08-18"},
    {dtString, "abc", dtDate, false, ""},
    {dtString, "12:00 AM", dtTime, true, "00:00"},
    {dtString, "12:30 PM", dtTime, true, "12:30"},
    {dtString, "1:15 pm", dtTime, true, "13:15"},
    {dtString, "25:00", dtTime, false, ""},
    {dtString, "2021-08-18 10:30", dtTimestamp, true, "2021-08-18 10:30"},
    {dtString, "10:30", dtTimestamp, true, "1899-12-30 10:30"},
    {dtString, "2021-08-18", dtTimestamp, true, "2021-08-18 00:00"},
    {dtString, "tRuE", dtBoolean, true, "1"},
    {dtString, "FALSE", dtBoolean, true, "0"},
    {dtString, "yes", dtBoolean, false, ""},
    {dtString, "70000", dtSmallInt, true, "4464"},
    {dtString, "  -42", dtInteger, true, "-42"},
    {dtString, "$FF", dtInteger, true, "255"},
    {dtString, "0x10", dtInteger, true, "16"},
    {dtString, "x1f", dtWord, true, "31"},
    {dtString, "-1", dtWord, true, "65535"},
    {dtString, "12a", dtInteger, false, ""},
    {dtString, "2147483648", dtInteger, false, ""},
    {dtString, "9223372036854775807", dtLargeInt, true, "9223372036854775807"},
    {dtString, "1234.5", dtFloat, true, "1234.5"},
    {dtString, "1,5", dtFloat, false, ""},
    {dtString, "12.345", dtBCD, true, "12.3450/3", 34, 3},
    {dtString, "ab", dtBytes, true, "61620000", 4},
    {dtString, "ab", dtVarBytes, true, "6162", 2},
    {dtString, "ab", dtBlob, false, "", 8},
    {dtString, "abcdef", dtString, true, "abc", 4, 0, 0, 7},
    // Dates and times.
    {dtDate, "2021-08-18", dtString, true, "2021-08-18", 513},
    {dtDate, "2021-08-18", dtTimestamp, true, "2021-08-18 00:00"},
    {dtDate, "2021-08-18", dtInteger, false, ""},
    {dtTime, "10:05:00.250", dtString, true, "10:05:00.250", 513},
    {dtTime, "10:05:07.025", dtString, true, "10:05:07.025", 513},
    {dtTime, "10:05", dtDate, false, ""},
    {dtTimestamp, "2021-08-18 10:05:07", dtString, true, "2021-08-18 10:05:07", 513},
    {dtTimestamp, "2021-08-18 10:05:07", dtDate, true, "2021-08-18"},
    {dtTimestamp, "2021-08-18 10:05:07", dtTime, true, "10:05:07"},
    {dtTimestamp, "2021-08-18 10:05:07", dtFloat, false, ""},
    // Booleans.
    {dtBoolean, "1", dtString, true, "True", 513},
    {dtBoolean, "0", dtString, true, "False", 513},
    {dtBoolean, "1", dtSmallInt, true, "1"},
    {dtBoolean, "7", dtInteger, true, "1"},
    {dtBoolean, "1", dtWord, true, "1"},
    {dtBoolean, "0", dtLargeInt, true, "0"},
    {dtBoolean, "1", dtFloat, true, "1"},
    {dtBoolean, "1", dtBCD, true, "1.0000/2", 34, 2},
    {dtBoolean, "1", dtDate, false, ""},
    // Integers.
    {dtSmallInt, "-5", dtString, true, "-5", 513},
    {dtLargeInt, "-9223372036854775807", dtString, true, "-9223372036854775807", 513},
    {dtInteger, "3", dtBoolean, true, "65535"},
    {dtWord, "0", dtBoolean, true, "0"},
    {dtLargeInt, "4294967297", dtInteger, true, "1"},
    {dtSmallInt, "-1", dtWord, true, "65535"},
    {dtWord, "65535", dtLargeInt, true, "65535"},
    {dtSmallInt, "-2", dtLargeInt, true, "-2"},
    {dtInteger, "70000", dtSmallInt, true, "4464"},
    {dtInteger, "-7", dtFloat, true, "-7"},
    {dtLargeInt, "9007199254740993", dtFloat, true, "9007199254740992"},
    {dtInteger, "7", dtBCD, true, "7.0000/2", 34, 2},
    {dtLargeInt, "922337203685477580", dtBCD, false, "", 34},
    {dtInteger, "7", dtDate, false, ""},
    {dtInteger, "258", dtBytes, true, "0201", 2},
    // Floats.
    {dtFloat, "1234.5", dtString, true, "1234.5", 513},
    {dtFloat, "0", dtBoolean, true, "0"},
    {dtFloat, "0.5", dtBoolean, true, "65535"},
    {dtFloat, "-2.7", dtInteger, true, "-2"},
    {dtFloat, "70000.9", dtSmallInt, true, "4464"},
    {dtFloat, "1e30", dtLargeInt, false, ""},
    {dtFloat, "-2.7", dtBCD, true, "-2.7000/2", 34, 2},
    {dtFloat, "1.23456789", dtBCD, true, "1.2346/4", 34, 4},
    {dtFloat, "0.03125", dtBCD, true, "0.0312/4", 34, 4},
    {dtFloat, "0.09375", dtBCD, true, "0.0938/4", 34, 4},
    {dtFloat, "1e30", dtBCD, false, "", 34},
    {dtFloat, "1", dtTime, false, ""},
    // Decimals.
    {dtBCD, "1234.5", dtString, true, "1234.50", 513, 0, 2},
    {dtBCD, "-0.5", dtString, true, "-0.5", 513, 0, 1},
    {dtBCD, "1234.5", dtFloat, true, "1234.5", 8, 0, 2},
    {dtBCD, "-2.75", dtInteger, true, "-2", 4, 0, 2},
    {dtBCD, "0.01", dtBoolean, true, "65535", 2, 0, 2},
    {dtBCD, "1", dtDate, false, "", 4, 0, 2},
    // Raw bytes.
    {dtBytes, "abcd", dtBlob, false, "", 4, 0, 0, 4},
    {dtBytes, "abcd", dtInteger, true, "1684234849", 4, 0, 0, 4},
    {dtVarBytes, "abcd", dtString, true, "a", 2, 0, 0, 4},
    // Sources without conversions are left alone.
    {dtBlob, "abcd", dtInteger, true, "1684234849", 4, 0, 0, 4},
};

TEST(ValueConversionTest, ConvertExpressionMatrix) {
  for (const ConversionCase& c : kConversions) {
    // The types appear as numbers in the trace, which tells apart rows that share a value.
    SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.source) + " -> " + std::to_string(c.dest));
    std::vector<uint8_t> buffer = Native(c.source, c.value, c.source_decimals);
    const int32_t source_size =
        c.source_size ? c.source_size : (c.source == dtString ? static_cast<int32_t>(std::strlen(c.value)) + 1 : SizeOf(c.source));
    // A text size counts the terminator: "abcdef" into 4 bytes keeps "abc".
    const int32_t dest_size = c.dest_size ? c.dest_size : SizeOf(c.dest);
    // The result replaces the source in the same buffer, so each row needs a fresh one. Between
    // raw bytes and integers the order is little-endian: "abcd" is 0x64636261, or 1684234849, and
    // 258 gives the bytes 02 01.
    EXPECT_EQ(ConvertExpression(c.source, source_size, c.source_decimals, c.dest, dest_size, c.dest_decimals, buffer),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(DescribeValue(c.dest, buffer, dest_size), c.expected);
    } else {
      // A failure has to clear the destination's whole size, or leftover source bytes could pass
      // for a result.
      for (int32_t i = 0; i < dest_size; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0) << i;
    }
  }
}

// A time has no day of its own, so the conversion supplies the current one. The expected day is
// built in local time, which can differ from the UTC day.
TEST(ValueConversionTest, TimeToTimestampTakesTodaysDate) {
  std::vector<uint8_t> buffer = Native(dtTime, "10:30");
  ASSERT_TRUE(ConvertExpression(dtTime, 4, 0, dtTimestamp, 8, 0, buffer));
  const std::string text = DescribeValue(dtTimestamp, buffer, 8);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  EXPECT_EQ(text, std::string(today) + " 10:30");
}

// The comma applies to packed decimals in both directions, "1234,50" out and "12,5" in, while a
// float still prints with a point.
TEST(ValueConversionTest, DecimalTextFollowsTheProcessSeparator) {
  TLocaleSettings saved;
  GetLocaleSettings(saved);
  TLocaleSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetLocaleSettings(comma);
  std::vector<uint8_t> bcd = Native(dtBCD, "1234.5", 2);
  const bool bcd_ok = ConvertExpression(dtBCD, 34, 2, dtString, 513, 0, bcd);
  std::vector<uint8_t> real = Native(dtFloat, "1234.5");
  const bool float_ok = ConvertExpression(dtFloat, 8, 0, dtString, 513, 0, real);
  std::vector<uint8_t> text = Native(dtString, "12,5");
  // Size 5 is the four characters of "12,5" and the terminator. One place is asked for, hence the
  // "/1" in the result.
  const bool parse_ok = ConvertExpression(dtString, 5, 0, dtBCD, 34, 1, text);
  // The settings are process-wide, so they are restored before the first check; the outcomes wait
  // in variables until then.
  SetLocaleSettings(saved);
  EXPECT_TRUE(bcd_ok && float_ok && parse_ok);
  EXPECT_EQ(DescribeValue(dtString, bcd, 0), "1234,50");
  EXPECT_EQ(DescribeValue(dtString, real, 0), "1234.5");
  EXPECT_EQ(DescribeValue(dtBCD, text, 34), "12.5000/1");
}

// 922,337,203,685,477.5807 as text with no decimals would be ...478, which
// no decimal holds: the conversion fails instead of throwing.
TEST(ValueConversionTest, DecimalTextBeyondTheRangeAfterRoundingFails) {
  // The value is packed by hand because Native goes through a double, which cannot hold the
  // nineteen digits of the largest 64-bit count.
  std::vector<uint8_t> bcd(513, 0);
  const TBCD largest = CurrToTBCD(std::numeric_limits<int64_t>::max(), 0);
  bcd[0] = largest.Precision;
  bcd[1] = largest.SignSpecialPlaces;
  std::memcpy(bcd.data() + 2, largest.Fraction, 32);
  // Starts as true, so the last check also fails if the call throws before it assigns a result.
  bool converted = true;
  EXPECT_NO_THROW(converted = ConvertExpression(dtBCD, 34, 0, dtString, 513, 0, bcd));
  EXPECT_FALSE(converted);
}

TEST(ValueConversionTest, ConversionNeverWritesPastTheBuffer) {
  // A text result longer than the caller's area is cut, not overrun.
  std::vector<uint8_t> small = Native(dtTimestamp, "2021-08-18 10:05:07");
  // The call claims 513 bytes but the vector has ten, and the vector's size wins: nine characters
  // and a terminator are left.
  small.resize(10);
  EXPECT_TRUE(ConvertExpression(dtTimestamp, 8, 0, dtString, 513, 0, small));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data())), "2021-08-1");
  // A number cannot be cut like a text: eight bytes do not fit into two, so the conversion reports
  // failure.
  std::vector<uint8_t> tiny(2, 0xFF);
  EXPECT_FALSE(ConvertExpression(dtInteger, 4, 0, dtLargeInt, 8, 0, tiny));
}

// One call of ConvertConstant. `decimals` gives the places of a packed source and of a packed
// destination alike, since the call takes one number for both.
struct ConstantCase {
  uint8_t source;
  const char* value;
  uint8_t dest;
  const char* expected;  // nullptr: destination untouched
  bool range_error;
  int32_t decimals = 0;
  bool exact = true;  // ConvertedConstantIsExact, where nothing was clamped
};

const ConstantCase kConstants[] = {
    {dtInteger, "70000", dtSmallInt, "32767", true},
    {dtInteger, "-70000", dtSmallInt, "-32768", true},
    {dtWord, "40000", dtSmallInt, "32767", true},
    {dtBoolean, "1", dtSmallInt, "1", false},
    {dtFloat, "-2.9", dtSmallInt, "-2", false, 0, false},
    {dtBCD, "123.99", dtSmallInt, "123", false, 2, false},
    {dtLargeInt, "40000", dtSmallInt, "32767", true},
    {dtSmallInt, "-5", dtInteger, "-5", false},
    {dtWord, "65535", dtInteger, "65535", false},
    {dtLargeInt, "3000000000", dtInteger, "2147483647", true},
    {dtFloat, "-3e9", dtInteger, "-2147483648", true},
    {dtBCD, "-7.5", dtInteger, "-7", false, 1, false},
    {dtBCD, "-7.0", dtInteger, "-7", false, 1},
    {dtBoolean, "0", dtInteger, "0", false},
    {dtSmallInt, "-1", dtWord, "0", true},
    {dtInteger, "-1", dtWord, "0", true},
    {dtInteger, "70000", dtWord, "65535", true},
    {dtFloat, "1.9", dtWord, "1", false, 0, false},
    {dtFloat, "-0", dtWord, "0", false},
    {dtBoolean, "1", dtWord, "1", false},
    {dtBoolean, "1", dtLargeInt, "1", false},
    {dtWord, "65535", dtLargeInt, "65535", false},
    {dtFloat, "-2.5", dtLargeInt, "-2", false, 0, false},
    {dtBCD, "7.5", dtLargeInt, "7", false, 1, false},
    {dtFloat, "1e30", dtLargeInt, "9223372036854775807", true},
    {dtSmallInt, "-3", dtFloat, "-3", false},
    {dtBCD, "1.5", dtFloat, "1.5", false, 1},
    {dtInteger, "3", dtBCD, "3.0000/2", false, 2},
    {dtFloat, "1.23456", dtBCD, "1.2346/4", false, 4, false},
    {dtFloat, "0.1", dtBCD, "0.1000/2", false, 2},
    {dtLargeInt, "9007199254740993", dtFloat, "9007199254740992", false, 0, false},
    {dtInteger, "5", dtBoolean, "1", false},
    {dtLargeInt, "0", dtBoolean, "0", false},
    {dtTimestamp, "2021-08-18 23:59:59.999", dtDate, "2021-08-18", false, 0, false},
    {dtTimestamp, "2021-08-18 00:00", dtDate, "2021-08-18", false},
    {dtDate, "2021-08-18", dtTimestamp, "2021-08-18 00:00", false},
    {dtString, "5", dtInteger, nullptr, false},
    {dtFloat, "1", dtDate, nullptr, false},
    // A constant already of the field's type is not the conversion's business.
    {dtInteger, "70000", dtInteger, nullptr, false},
    {dtSmallInt, "-5", dtSmallInt, nullptr, false},
};

TEST(ValueConversionTest, ConvertConstantClampsToTheFieldRangeAndTellsWhatItLost) {
  for (const ConstantCase& c : kConstants) {
    SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.source) + " -> " + std::to_string(c.dest));
    const std::vector<uint8_t> source = Native(c.source, c.value, c.decimals);
    // The fill shows whether anything was written: a pair of types that is not converted must
    // leave all 64 bytes as they are.
    std::vector<uint8_t> dest(64, 0xAB);
    // Starts as true, so a row that expects false passes only if the call clears the flag, even
    // when it leaves the destination alone.
    bool range_error = true;
    ConvertConstant(c.source, source, c.dest, c.decimals, dest, range_error);
    EXPECT_EQ(range_error, c.range_error);
    // A clamped value is not asked about its exactness. A row whose destination stays untouched is
    // asked, and must count as exact.
    if (!range_error) {
      EXPECT_EQ(ConvertedConstantIsExact(c.source, source, c.decimals, c.dest, dest), c.exact);
    }
    if (c.expected) {
      EXPECT_EQ(DescribeValue(c.dest, dest, SizeOf(c.dest)), c.expected);
    } else {
      EXPECT_EQ(dest, std::vector<uint8_t>(64, 0xAB));
    }
  }
}

// The type and size set on the result beforehand say what EvaluateExpression should produce. Both
// tokens are reused, so a step builds on what the last one left: the null step keeps the source's
// text type, and later steps keep the 3000-byte blob until the source is set again.
TEST(ValueConversionTest, EvaluateExpressionNullsBlobsAndBooleans) {
  TExpToken source;
  TExpToken result;
  // Text that does not parse gives NULL, as CAST does.
  source.DataType = dtString;
  source.SetDataSize(4);
  std::memcpy(source.Value(), "abc", 4);
  result.DataType = dtInteger;
  result.SetDataSize(4);
  EvaluateExpression(result, source);
  EXPECT_TRUE(result.IsNull);

  // A null source empties the result; a BLOB result keeps one byte.
  source.IsNull = true;
  result.DataType = dtBlob;
  result.SetDataSize(50);
  // Not zero, so that the zero found afterwards must come from the call.
  result.Value()[0] = 9;
  EvaluateExpression(result, source);
  EXPECT_TRUE(result.IsNull);
  EXPECT_EQ(result.DataSize, 1);
  EXPECT_EQ(result.Value()[0], 0);

  // A large BLOB into a non-text result: the buffer is sized first.
  source.IsNull = false;
  source.DataType = dtBlob;
  source.SetDataSize(3000);
  std::memset(source.Value(), 'x', 3000);
  result.DataType = dtVarBytes;
  // Far too small for the source: the result has to take on the blob's 3000 bytes, and its buffer
  // must grow before they are copied.
  result.SetDataSize(10);
  EvaluateExpression(result, source);
  EXPECT_FALSE(result.IsNull);
  EXPECT_EQ(result.DataSize, 3000);
  ASSERT_GE(result.ValueBufferSize(), 3000);
  EXPECT_EQ(result.Value()[2999], 'x');

  // A BLOB into a text result is cut and terminated.
  result.DataType = dtString;
  // Five bytes hold four characters and the terminator.
  result.SetDataSize(5);
  EvaluateExpression(result, source);
  EXPECT_STREQ(reinterpret_cast<const char*>(result.Value()), "xxxx");

  // Boolean results hold 0 or 1 only.
  source.DataType = dtInteger;
  source.SetDataSize(4);
  const int32_t five = 5;
  std::memcpy(source.Value(), &five, 4);
  result.DataType = dtBoolean;
  result.SetDataSize(2);
  EvaluateExpression(result, source);
  // Low byte 1 and high byte 0 make the word 1. ConvertExpression alone would give 65535 for a
  // number turned Boolean.
  EXPECT_EQ(result.Value()[0], 1);
  EXPECT_EQ(result.Value()[1], 0);

  // Texts longer than the 513-byte work area are neither overread nor cut short.
  source.DataType = dtString;
  // A thousand characters and a terminator, close to twice the work area, with the result sized
  // the same so that nothing needs cutting.
  source.SetDataSize(1001);
  std::memset(source.Value(), 'y', 1000);
  source.Value()[1000] = 0;
  result.DataType = dtString;
  result.SetDataSize(1001);
  EvaluateExpression(result, source);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(result.Value())), 1000u);
}

// These functions get a bare pointer and no size, so the type alone decides how many bytes are
// read. A type that a function has no reading for gives 0 and no error: dtFloat in
// ConvertToInteger, dtString in ConvertToExtended.
TEST(ValueConversionTest, NumbersForFunctionArguments) {
  // The temporary vector lives until the end of the full expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(ConvertToInteger(dtSmallInt, Native(dtSmallInt, "-3").data()), -3);
  EXPECT_EQ(ConvertToInteger(dtWord, Native(dtWord, "65535").data()), 65535);
  // 4294967298 is 2^32 + 2, and only the low 32 bits are kept.
  EXPECT_EQ(ConvertToInteger(dtLargeInt, Native(dtLargeInt, "4294967298").data()), 2);
  EXPECT_EQ(ConvertToInteger(dtFloat, Native(dtFloat, "2").data()), 0);
  // 2.5 and -0.25 are exact in binary, so they can be compared for equality.
  EXPECT_EQ(ConvertToExtended(dtBCD, Native(dtBCD, "2.5", 1).data()), 2.5L);
  EXPECT_EQ(ConvertToExtended(dtFloat, Native(dtFloat, "-0.25").data()), -0.25L);
  EXPECT_EQ(ConvertToExtended(dtLargeInt, Native(dtLargeInt, "-7").data()), -7.0L);
  EXPECT_EQ(ConvertToExtended(dtString, Native(dtString, "7").data()), 0.0L);
}

}  // namespace
}  // namespace nuxtor
