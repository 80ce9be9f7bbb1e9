/*
 * Converts single values between column types in their native byte form. ConvertExpression works
 * in place: the buffer holds the source on entry and the result on return, with the type-by-type
 * rules in ConvertValue, and a failed conversion ends as zeroed bytes and false.
 * EvaluateExpression wraps it for tokens, copying the source into a work area and turning a
 * failure into NULL. ConvertConstant is a separate path with its own source and destination, which
 * saturates and raises a flag where the other path fails or drops high bits.
 * ConvertedConstantIsExact runs that path backwards to see whether the value survived. Decimal
 * amounts pass through a 64-bit integer scaled by 10,000 in both paths.
 */
#include "engine/sql/value_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "engine/sql/expression_values.h"
#include "engine/storage/bcd.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/field_text_conversion.h"
#include "engine/storage/locale_settings.h"
#include "engine/storage/rounding.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

using expression_values::IsIntegerType;
using expression_values::kMoneyScale;

// Largest value a work buffer must hold: a 512-character text and its zero.
constexpr size_t kWorkBufferSize = 513;

// Types that have conversions of their own; any other source is left alone.
bool HasConversions(uint8_t type) {
  // ConvertExpression answers true for a type not listed here and leaves the buffer as it is, so a
  // new case in ConvertValue has no effect until its type is added to this list too.
  switch (type) {
    case dtString: case dtDate: case dtBoolean: case dtSmallInt: case dtInteger: case dtFloat: case dtBCD:
    case dtBytes: case dtTime: case dtTimestamp: case dtWord: case dtVarBytes: case dtLargeInt:
      return true;
    default:
      return false;
  }
}

// Bytes of the native value of a fixed-size type; 0 for variable sizes.
size_t NativeSize(uint8_t type) {
  // The 0 for texts and raw bytes lets them pass the size checks of the callers, so code that
  // handles them must bound itself, as ReadText and WriteText do.
  switch (type) {
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtDate: case dtInteger: case dtTime: return 4;
    case dtFloat: case dtTimestamp: case dtLargeInt: return 8;
    case dtBCD: return kBCDSize;
    default: return 0;
  }
}

// Copies instead of casting the pointer, because value buffers carry no alignment guarantee. The
// span's size is not checked here: the caller must have compared it with NativeSize first.
template <typename T>
T LoadNative(std::span<const uint8_t> bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// The width written is that of T, not of the column. Callers that pass a plain int expression
// therefore name the type, as in StoreNative<uint16_t>; a deduced int would write four bytes into
// a two-byte boolean.
template <typename T>
void StoreNative(std::span<uint8_t> bytes, T value) {
  std::memcpy(bytes.data(), &value, sizeof value);
}

// The text ends at its first zero byte, at `size` or at the end of the buffer, whichever comes
// first; a negative size reads as empty. The result is a copy, so the caller may overwrite the
// same buffer with the converted value.
std::string ReadText(std::span<const uint8_t> bytes, int32_t size) {
  const size_t limit = std::min(bytes.size(), static_cast<size_t>(std::max(size, 0)));
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  return std::string(text, strnlen(text, limit));
}

// Cuts to the buffer and not to the column's size, and terminates what it wrote: five bytes take
// "12345" as "1234" and a zero. EvaluateExpression makes the cut to the column's size afterwards.
void WriteText(std::span<uint8_t> bytes, const std::string& text) {
  if (bytes.empty()) return;
  const size_t count = std::min(text.size(), bytes.size() - 1);
  std::memcpy(bytes.data(), text.data(), count);
  bytes[count] = 0;
}

// Widens to 64 bits by the signedness of the type: the bytes FF FF are -1 as dtSmallInt and 65535
// as dtWord. A type without a case is read as eight bytes, so callers must establish an integer
// type first.
int64_t ReadInteger(uint8_t type, std::span<const uint8_t> bytes) {
  switch (type) {
    case dtSmallInt: return LoadNative<int16_t>(bytes);
    case dtWord: return LoadNative<uint16_t>(bytes);
    case dtInteger: return LoadNative<int32_t>(bytes);
    default: return LoadNative<int64_t>(bytes);
  }
}

// Keeps the low bits that fit the type.
void WriteInteger(uint8_t type, std::span<uint8_t> bytes, int64_t value) {
  // No range check is made: 70000 stored as dtSmallInt becomes 70000 - 65536 = 4464. Callers that
  // need saturation clamp beforehand, as ConvertConstant does.
  switch (type) {
    case dtSmallInt: StoreNative(bytes, static_cast<int16_t>(value)); break;
    case dtWord: StoreNative(bytes, static_cast<uint16_t>(value)); break;
    case dtInteger: StoreNative(bytes, static_cast<int32_t>(value)); break;
    default: StoreNative(bytes, value); break;
  }
}

// The result counts ten-thousandths, so 1.5 reads as 15000. Damaged decimal bytes can throw;
// callers either catch that themselves or run under the try in ConvertExpression.
int64_t ReadMoney(std::span<const uint8_t> bytes) { return TBCDToCurr(ReadTBCD(bytes, 0)); }

// `money` is in ten-thousandths; the column's decimals are forced into 0 to 32 before the value is
// encoded.
void WriteMoney(std::span<uint8_t> bytes, int64_t money, int32_t decimals) {
  WriteTBCD(bytes, 0, CurrToTBCD(money, std::clamp(decimals, 0, 32)));
}

// A number as a money value: scaled by 10,000, a tie to the even neighbour.
bool FloatToMoney(double value, int64_t& money) {
  // nearbyint follows the current rounding mode, which is ties-to-even by default: 0.03125 scales
  // to 312.5 and becomes 312.
  const double scaled = std::nearbyint(value * kMoneyScale);
  // Written as a negated "in range" test so that a NaN, which fails both comparisons, is refused
  // as well. The upper bound is exclusive because 2^63 is representable as a double but not as an
  // int64_t, and casting it would be undefined.
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return false;
  money = static_cast<int64_t>(scaled);
  return true;
}

// Whole numbers beyond 922,337,203,685,477 in magnitude overflow once scaled; the result is then
// false and `money` must not be used.
bool IntegerToMoney(int64_t value, int64_t& money) { return !__builtin_mul_overflow(value, kMoneyScale, &money); }

// Drops the fraction toward zero, so -2.9 gives -2. NaN, infinities and values outside 64 bits
// return false and leave `result` untouched.
bool TruncateToInt64(double value, int64_t& result) {
  const double truncated = std::trunc(value);
  if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) return false;
  result = static_cast<int64_t>(truncated);
  return true;
}

// Integer text: blanks, a sign, then decimal digits or, after "$", "x" or
// "0x", hexadecimal ones; nothing else. Hexadecimal fills all bits.
bool ParseIntegerText(const std::string& text, bool wide, int64_t& result) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A text with no digits left after blanks, sign and prefix, such as "", "-" or "$", is not a
  // number.
  if (i == text.size()) return false;
  // The bound applies to the magnitude, so a minus sign allows one more: 2147483648 passes as
  // "-2147483648" but not without the sign. Narrow targets below 32 bits share the 32-bit bound,
  // and WriteInteger then keeps their low bits.
  const uint64_t limit = base == 16 ? (wide ? UINT64_MAX : UINT32_MAX)
                                    : (wide ? (negative ? 1ull << 63 : (1ull << 63) - 1)
                                            : (negative ? 1ull << 31 : (1ull << 31) - 1));
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // Trailing blanks end up here too: "12 " is refused although " 12" is accepted.
      return false;
    }
    // Tests before multiplying, so that `value` cannot wrap. With the limit 2147483647 and
    // 214748364 read so far, a digit 7 gives (limit - 7) / 10 = 214748364 and passes, while a
    // digit 8 gives 214748363 and is refused.
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // A 32-bit hexadecimal pattern is taken as signed and extended to 64 bits, so "$FFFFFFFF" yields
  // -1 and not 4294967295.
  if (base == 16 && !wide) value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
  // Negates in unsigned arithmetic, since the magnitude 2^63 of the smallest 64-bit number has no
  // positive int64_t.
  result = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
  return true;
}

// Rounds to whole milliseconds before splitting off the day, and uses floor so that the time part
// stays non-negative before day zero: -1 ms becomes day -1 with 86,399,999 ms.
TDateTime TimestampToDateTime(double milliseconds) {
  const double rounded = std::round(milliseconds);
  const double days = std::floor(rounded / kMSecsPerDay);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(days);
  stamp.Time = static_cast<int32_t>(rounded - days * kMSecsPerDay);
  return TimeStampToDateTime(stamp);
}

// Today in the local time zone, as the day number a dtDate column stores; kDateDelta is the offset
// between that numbering and TDateTime's, the same one the date-to-text conversion subtracts.
int32_t TodayDayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  TDateTime today = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, today);
  return static_cast<int32_t>(today) + kDateDelta;
}

// BCD as fixed text with `decimals` places and the process's decimal
// separator; false when the amount rounded to them leaves the currency range.
bool MoneyToFixedText(int64_t money, int32_t decimals, std::string& text) {
  // For example, 12345 (an amount of 1.2345) gives "1.23" with two decimals and "1.234500" with
  // six, the places past the fourth being filled with zeros. Four or more decimals need no
  // rounding, because the scaled amount has no finer digits.
  decimals = std::max(decimals, 0);
  int64_t rounded = money;
  if (decimals < 4 && !TryRoundCurr(money, decimals, rounded)) return false;
  // The sign is taken after rounding, so an amount that rounds to zero prints without a minus.
  const bool negative = rounded < 0;
  // The magnitude is formed unsigned because negating the smallest int64_t would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(rounded) : static_cast<uint64_t>(rounded);
  text = (negative ? "-" : "") + std::to_string(magnitude / kMoneyScale);
  if (decimals > 0) {
    char fraction[8];
    // Padding to four digits keeps the leading zeros of the fraction: a remainder of 5 is "0005",
    // not "5".
    std::snprintf(fraction, sizeof fraction, "%04u", static_cast<unsigned>(magnitude % kMoneyScale));
    text += FormatSettings()->DecimalSeparator;
    text += std::string(fraction).substr(0, static_cast<size_t>(std::min(decimals, 4)));
    if (decimals > 4) text += std::string(static_cast<size_t>(decimals - 4), '0');
  }
  return true;
}

// The conversions of a source type with a row of its own into a destination
// that is not raw bytes; false for a pair without a rule.
bool ConvertValue(uint8_t source_type, int32_t source_size, int32_t source_decimals, uint8_t dest_type,
                  int32_t dest_decimals, std::span<uint8_t> buffer) {
  // Source and destination are the same bytes. Each case has to load its value into a local before
  // the first store, or it would read back its own output.
  const std::span<const uint8_t> source(buffer.data(), buffer.size());
  switch (source_type) {
    case dtString: {
      const std::string text = ReadText(source, source_size);
      switch (dest_type) {
        case dtDate:
        case dtTime:
        case dtTimestamp: {
          // The parser replaces the text with the date or time value in the same bytes, so the
          // work area has room for the text with its zero and at least 16 bytes. The caller's
          // buffer is written after the parse has succeeded.
          std::vector<uint8_t> work(std::max<size_t>(text.size() + 1, 16), 0);
          std::memcpy(work.data(), text.data(), text.size());
          if (!ConvertStringToDateTime(work, dest_type)) return false;
          std::memcpy(buffer.data(), work.data(), NativeSize(dest_type));
          return true;
        }
        case dtBoolean:
          StoreNative<uint16_t>(buffer, StrToAnsiBoolean(text) ? 1 : 0);
          return true;
        case dtSmallInt:
        case dtInteger:
        case dtWord:
        case dtLargeInt: {
          int64_t value = 0;
          // The 64-bit range is open to dtLargeInt alone: "3000000000" converts for that type and
          // fails for the other integer types.
          if (!ParseIntegerText(text, dest_type == dtLargeInt, value)) return false;
          WriteInteger(dest_type, buffer, value);
          return true;
        }
        case dtFloat:
          StoreNative(buffer, StrToAnsiFloat(text));
          return true;
        case dtBCD:
          WriteMoney(buffer, FormatStrToCurr(text, FormatSettings()->DecimalSeparator), dest_decimals);
          return true;
        default:
          return false;
      }
    }
    case dtDate: {
      const int32_t day = LoadNative<int32_t>(source);
      if (dest_type == dtString) {
        WriteText(buffer, AnsiDateToStr(static_cast<TDateTime>(day) - kDateDelta));
        return true;
      }
      if (dest_type == dtTimestamp) {
        // Dates and timestamps count from the same day, so no offset is needed: day 2 becomes
        // 172,800,000 ms.
        StoreNative(buffer, static_cast<double>(day) * kMSecsPerDay);
        return true;
      }
      return false;
    }
    case dtBoolean: {
      const bool value = LoadNative<uint16_t>(source) != 0;
      if (dest_type == dtString) {
        WriteText(buffer, AnsiBooleanToStr(value));
      } else if (IsIntegerType(dest_type)) {
        WriteInteger(dest_type, buffer, value ? 1 : 0);
      } else if (dest_type == dtFloat) {
        StoreNative(buffer, value ? 1.0 : 0.0);
      } else if (dest_type == dtBCD) {
        WriteMoney(buffer, value ? kMoneyScale : 0, dest_decimals);
      } else {
        return false;
      }
      return true;
    }
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: {
      const int64_t value = ReadInteger(source_type, source);
      if (dest_type == dtString) {
        WriteText(buffer, std::to_string(value));
      } else if (dest_type == dtBoolean) {
        // Numbers give true as all bits set, whereas texts give 1. Code reading a boolean should
        // test for nonzero and not compare with one of the two.
        StoreNative<uint16_t>(buffer, value != 0 ? 0xFFFF : 0);
      } else if (IsIntegerType(dest_type)) {
        WriteInteger(dest_type, buffer, value);
      } else if (dest_type == dtFloat) {
        StoreNative(buffer, static_cast<double>(value));
      } else if (dest_type == dtBCD) {
        int64_t money = 0;
        if (!IntegerToMoney(value, money)) return false;
        WriteMoney(buffer, money, dest_decimals);
      } else {
        return false;
      }
      return true;
    }
    case dtFloat: {
      const double value = LoadNative<double>(source);
      if (dest_type == dtString) {
        WriteText(buffer, AnsiFloatToStr(value));
      } else if (dest_type == dtBoolean) {
        StoreNative<uint16_t>(buffer, value != 0 ? 0xFFFF : 0);
      } else if (IsIntegerType(dest_type)) {
        int64_t truncated = 0;
        // Failure here concerns the 64-bit range. A number inside it but too large for a narrower
        // target loses its high bits in WriteInteger: 70000.9 is cut to 70000 and stored as
        // dtSmallInt 4464.
        if (!TruncateToInt64(value, truncated)) return false;
        WriteInteger(dest_type, buffer, truncated);
      } else if (dest_type == dtBCD) {
        int64_t money = 0;
        if (!FloatToMoney(value, money)) return false;
        WriteMoney(buffer, money, dest_decimals);
      } else {
        return false;
      }
      return true;
    }
    case dtBCD: {
      const int64_t money = ReadMoney(source);
      if (dest_type == dtString) {
        std::string text;
        // The number of places comes from the source column; the text destination has no decimals
        // of its own to apply.
        if (!MoneyToFixedText(money, source_decimals, text)) return false;
        WriteText(buffer, text);
      } else if (dest_type == dtFloat) {
        StoreNative(buffer, static_cast<double>(money) / kMoneyScale);
      } else if (IsIntegerType(dest_type)) {
        // Integer division cuts toward zero: -25000, an amount of -2.5, gives -2.
        WriteInteger(dest_type, buffer, money / kMoneyScale);
      } else if (dest_type == dtBoolean) {
        StoreNative<uint16_t>(buffer, money != 0 ? 0xFFFF : 0);
      } else {
        return false;
      }
      return true;
    }
    case dtTime: {
      const int32_t milliseconds = LoadNative<int32_t>(source);
      if (dest_type == dtString) {
        WriteText(buffer, AnsiTimeToStr(static_cast<TDateTime>(milliseconds) / kMSecsPerDay, true));
        return true;
      }
      if (dest_type == dtTimestamp) {
        // A time of day has no date, so the current local day is supplied. The same source value
        // therefore converts to a different timestamp on another day.
        StoreNative(buffer, static_cast<double>(TodayDayNumber()) * kMSecsPerDay + milliseconds);
        return true;
      }
      return false;
    }
    case dtTimestamp: {
      const double milliseconds = LoadNative<double>(source);
      // The bound keeps the day count within int32_t for the casts below: 1e15 ms is about 11.6
      // million days. NaN and infinities have no day at all and are refused.
      if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e15) return false;
      if (dest_type == dtString) {
        WriteText(buffer, AnsiDateTimeToStr(TimestampToDateTime(milliseconds), true));
        return true;
      }
      // Rounding comes before the split so that the parts agree: 86,399,999.6 ms becomes day 1 at
      // time 0, not day 0 with a time of a full day.
      const double rounded = std::round(milliseconds);
      const double days = std::floor(rounded / kMSecsPerDay);
      if (dest_type == dtDate) {
        StoreNative(buffer, static_cast<int32_t>(days));
        return true;
      }
      if (dest_type == dtTime) {
        StoreNative(buffer, static_cast<int32_t>(rounded - days * kMSecsPerDay));
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// `buffer` holds the source value on entry and the converted one on return. True also covers
// values left as they were; false means no value, with the destination's bytes zeroed. The order
// of the tests matters: equal types, types without conversions and raw bytes must be dealt with
// before the fixed-size check and ConvertValue.
bool ConvertExpression(uint8_t source_type, int32_t source_size, int32_t source_decimals, uint8_t dest_type,
                       int32_t dest_size, int32_t dest_decimals, std::span<uint8_t> buffer) {
  const size_t dest_bytes = std::min(buffer.size(), static_cast<size_t>(std::max(dest_size, 0)));
  // Cutting a text (or raw bytes) to a shorter destination terminates it there.
  auto cut = [&] {
    // With dest_size 5 and source_size 10, byte 4 is zeroed and four characters remain. A
    // destination size beyond the buffer is ignored so that the write stays inside it.
    if (dest_size > 0 && dest_size < source_size && static_cast<size_t>(dest_size) <= buffer.size())
      buffer[static_cast<size_t>(dest_size) - 1] = 0;
  };
  if (source_type == dest_type) {
    if (source_type == dtString) cut();
    return true;
  }
  if (!HasConversions(source_type)) return true;
  // Zeroing removes the source's bytes and any partly written result, so a caller that copies the
  // buffer regardless gets zeros.
  auto fail = [&] {
    std::fill_n(buffer.begin(), dest_bytes, 0);
    return false;
  };
  // Raw bytes are taken as the destination's own representation without conversion: eight of them
  // going to dtFloat are the bits of the double.
  if (source_type == dtBytes || source_type == dtVarBytes) {
    if (dest_type == dtBlob) return fail();
    cut();
    return true;
  }
  if (dest_type == dtBytes || dest_type == dtVarBytes) {
    // The reverse direction keeps the source's bytes and pads with zeros: a dtInteger going to six
    // raw bytes leaves its four and clears the last two. `kept` cannot exceed `dest_bytes`, so the
    // range to fill is valid.
    const size_t kept = std::min(dest_bytes, static_cast<size_t>(std::max(source_size, 0)));
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.begin() + static_cast<std::ptrdiff_t>(dest_bytes), 0);
    return true;
  }
  // Fixed-size values must fit the buffer on both sides.
  if (buffer.size() < NativeSize(source_type) || buffer.size() < NativeSize(dest_type)) return fail();
  bool converted = false;
  try {
    converted = ConvertValue(source_type, source_size, source_decimals, dest_type, dest_decimals, buffer);
  } catch (...) {
    // Parse errors, damaged decimals and range faults all mean "no value".
    converted = false;
  }
  if (!converted) {
    // WriteText may use the buffer up to its end, beyond dest_size, so a failed text clears all of
    // it and not just the part fail() covers.
    if (dest_type == dtString) std::fill(buffer.begin(), buffer.end(), 0);
    return fail();
  }
  return true;
}

// A number out of range is stored as the nearest limit with `range_error` set. A pair without a
// rule, a buffer that is too short or a damaged decimal leaves `dest` untouched with the flag
// false, so the caller must initialise `dest` and cannot read success from the flag alone.
void ConvertConstant(uint8_t source_type, std::span<const uint8_t> source, uint8_t dest_type, int32_t dest_decimals,
                     std::span<uint8_t> dest, bool& range_error) {
  range_error = false;
  // Only pairs of different types are handled; the rest leave `dest` alone.
  if (source_type == dest_type) return;
  if (source.size() < NativeSize(source_type) || dest.size() < NativeSize(dest_type)) return;
  // The source as a whole number, truncated toward zero; false when it has none.
  auto whole = [&](int64_t& value) -> bool {
    if (IsIntegerType(source_type)) {
      value = ReadInteger(source_type, source);
      return true;
    }
    if (source_type == dtFloat) {
      const double v = std::trunc(LoadNative<double>(source));
      // NaN has no nearest limit, so it becomes 0 with the flag set; the two branches after it
      // saturate at the ends of the 64-bit range.
      if (std::isnan(v)) {
        value = 0;
        range_error = true;
      } else if (v >= 9223372036854775808.0) {
        value = std::numeric_limits<int64_t>::max();
        range_error = true;
      } else if (v < -9223372036854775808.0) {
        value = std::numeric_limits<int64_t>::min();
        range_error = true;
      } else {
        value = static_cast<int64_t>(v);
      }
      return true;
    }
    if (source_type == dtBCD) {
      try {
        value = ReadMoney(source) / kMoneyScale;
      } catch (...) {
        // Without a whole number the caller's case skips its store, and `dest` keeps its earlier
        // content.
        return false;
      }
      return true;
    }
    return false;
  };
  // Narrows to the target's range, both ends included: 40000 for dtSmallInt gives 32767, and -1
  // for dtWord gives 0, each with `range_error` set.
  auto clamp = [&](int64_t value, int64_t low, int64_t high) {
    if (value > high) {
      range_error = true;
      return high;
    }
    if (value < low) {
      range_error = true;
      return low;
    }
    return value;
  };
  const bool from_boolean = source_type == dtBoolean;
  // Loaded only for a boolean source, because the size check above vouches for two bytes only when
  // the source type says so.
  const int64_t boolean_value = from_boolean ? (LoadNative<uint16_t>(source) != 0 ? 1 : 0) : 0;
  int64_t value = 0;
  switch (dest_type) {
    case dtSmallInt:
      if (from_boolean) {
        StoreNative(dest, static_cast<int16_t>(boolean_value));
      } else if (whole(value)) {
        StoreNative(dest, static_cast<int16_t>(clamp(value, INT16_MIN, INT16_MAX)));
      }
      break;
    case dtInteger:
      if (from_boolean) {
        StoreNative(dest, static_cast<int32_t>(boolean_value));
      } else if (whole(value)) {
        StoreNative(dest, static_cast<int32_t>(clamp(value, INT32_MIN, INT32_MAX)));
      }
      break;
    case dtWord:
      if (from_boolean) {
        StoreNative(dest, static_cast<uint16_t>(boolean_value));
      } else if (whole(value)) {
        StoreNative(dest, static_cast<uint16_t>(clamp(value, 0, UINT16_MAX)));
      }
      break;
    case dtLargeInt:
      if (from_boolean) {
        StoreNative(dest, boolean_value);
      } else if (whole(value)) {
        // Needs no clamp: `whole` has already saturated the value to 64 bits.
        StoreNative(dest, value);
      }
      break;
    case dtFloat:
      if (IsIntegerType(source_type)) {
        StoreNative(dest, static_cast<double>(ReadInteger(source_type, source)));
      } else if (source_type == dtBCD) {
        try {
          StoreNative(dest, static_cast<double>(ReadMoney(source)) / kMoneyScale);
        } catch (...) {
        }
      }
      break;
    case dtBCD: {
      int64_t money = 0;
      // Stays false for source types without a rule, so that `dest` is not overwritten with a zero
      // amount.
      bool known = false;
      if (IsIntegerType(source_type)) {
        const int64_t v = ReadInteger(source_type, source);
        known = true;
        if (!IntegerToMoney(v, money)) {
          money = v < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
          range_error = true;
        }
      } else if (source_type == dtFloat) {
        const double v = LoadNative<double>(source);
        known = true;
        if (!FloatToMoney(v, money)) {
          // The sign picks the limit. A NaN also arrives here and takes the upper one, since v < 0
          // is false for it.
          money = v < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
          range_error = true;
        }
      }
      if (known) WriteMoney(dest, money, dest_decimals);
      break;
    }
    case dtBoolean:
      if (IsIntegerType(source_type)) StoreNative<uint16_t>(dest, ReadInteger(source_type, source) != 0 ? 1 : 0);
      break;
    case dtDate:
      if (source_type == dtTimestamp) {
        // Rounds to the millisecond and then floors to the day, as ConvertValue does. A timestamp
        // outside the bound leaves `dest` alone and does not set `range_error`.
        const double rounded = std::round(LoadNative<double>(source));
        if (std::isfinite(rounded) && std::fabs(rounded) < 1e15)
          StoreNative(dest, static_cast<int32_t>(std::floor(rounded / kMSecsPerDay)));
      }
      break;
    case dtTimestamp:
      if (source_type == dtDate) StoreNative(dest, static_cast<double>(LoadNative<int32_t>(source)) * kMSecsPerDay);
      break;
    default:
      break;
  }
}

// Finds losses that ConvertConstant does not flag, such as a dropped fraction: 2.5 converts to the
// integer 2, which comes back as 2.0, so the answer is false. A timestamp converts exactly to a
// date when it lies on midnight. True for other pairs means that no test was made.
bool ConvertedConstantIsExact(uint8_t source_type, std::span<const uint8_t> source, int32_t source_decimals,
                              uint8_t dest_type, std::span<const uint8_t> converted) {
  // Numbers, and dates with timestamps: the pairs ConvertConstant converts
  // both ways. Every other pair keeps its conversion as it was.
  const auto numeric = [](uint8_t type) { return IsIntegerType(type) || type == dtFloat || type == dtBCD; };
  const auto temporal = [](uint8_t type) { return type == dtDate || type == dtTimestamp; };
  if (source_type == dest_type) return true;
  if (!(numeric(source_type) && numeric(dest_type)) && !(temporal(source_type) && temporal(dest_type))) return true;
  if (source.size() < NativeSize(source_type) || converted.size() < NativeSize(dest_type)) return false;
  // Converted back it must give the source's value again.
  std::vector<uint8_t> back(std::max<size_t>(NativeSize(source_type), 16), 0);
  bool range_error = false;
  ConvertConstant(dest_type, converted, source_type, source_decimals, back, range_error);
  // The flag is needed besides the comparison. The dtLargeInt 9223372036854775807 becomes 2^63 as
  // a dtFloat, and converting back clamps it to the very value it started from; only the range
  // error shows the difference.
  if (range_error) return false;
  if (source_type == dtBCD) {
    try {
      // Compared as amounts because the same amount can be encoded with different decimals, and
      // then the bytes differ.
      return ReadMoney(back) == ReadMoney(source);
    } catch (...) {
      return false;
    }
  }
  // Compared as numbers: -0.0 is 0.
  if (source_type == dtFloat || source_type == dtTimestamp)
    return LoadNative<double>(back) == LoadNative<double>(source);
  // Integers and dates have one representation per value, so comparing their native bytes is
  // enough.
  return std::memcmp(back.data(), source.data(), NativeSize(source_type)) == 0;
}

// `result` arrives with its type, size and decimals set by the caller and receives the value of
// `source` in that form. A failed conversion makes the result NULL and reports no error.
void EvaluateExpression(TExpToken& result, const TExpToken& source) {
  // The branches below write up to DataSize bytes, so the buffer must have grown to that size
  // first.
  if (result.ValueBufferSize() < result.DataSize) result.ResizeValueBuffer(result.DataSize);
  auto zero_result = [&] {
    if (result.DataSize > 0) std::memset(result.Value(), 0, static_cast<size_t>(result.DataSize));
  };
  if (source.IsNull) {
    result.IsNull = true;
    if (result.DataType == dtBlob) result.SetDataSize(1);
    zero_result();
  } else if (source.DataType == dtBlob || result.DataType == dtBlob) {
    // Blobs bypass ConvertExpression and are copied as bytes. The count is held to what the
    // source's buffer really contains, in case its stated size is larger.
    const int32_t available = std::min(source.DataSize, source.ValueBufferSize());
    result.IsNull = false;
    if (result.DataType == dtString) {
      // Into a text the blob is cut to the column's size, and its last byte is given up for the
      // terminating zero.
      const int32_t count = std::min(result.DataSize, available);
      if (count > 0) std::memcpy(result.Value(), source.Value(), static_cast<size_t>(count));
      if (result.DataSize > 0) result.Value()[result.DataSize - 1] = 0;
    } else {
      // The target buffer is sized for the source before the bytes arrive.
      result.SetDataSize(source.DataSize);
      result.ResizeValueBuffer(source.DataSize);
      if (available > 0) std::memcpy(result.Value(), source.Value(), static_cast<size_t>(available));
    }
  } else {
    // The work area holds whichever is larger: a text result, the source or
    // the result (a long text is never read or written past its end).
    const size_t work_size = std::max({kWorkBufferSize, static_cast<size_t>(std::max(source.DataSize, 0)),
                                       static_cast<size_t>(std::max(result.DataSize, 0))});
    // Zero-filled, so a source shorter than the result is followed by zeros and not by stray
    // bytes.
    std::vector<uint8_t> work(work_size, 0);
    const size_t copied = std::min({work_size, static_cast<size_t>(std::max(source.DataSize, 0)),
                                    static_cast<size_t>(source.ValueBufferSize())});
    if (copied > 0) std::memcpy(work.data(), source.Value(), copied);
    if (ConvertExpression(source.DataType, source.DataSize, source.DataDecimals, result.DataType, result.DataSize,
                          result.DataDecimals, work)) {
      if (result.DataSize > 0) {
        // Reads DataSize bytes, which the work area covers because its size is at least that. The
        // zero set next cuts longer texts: with a DataSize of 11, ten characters remain.
        std::memcpy(result.Value(), work.data(), static_cast<size_t>(result.DataSize));
        if (result.DataType == dtString) result.Value()[result.DataSize - 1] = 0;
      }
      result.IsNull = false;
    } else {
      zero_result();
      result.IsNull = true;
    }
  }
  // Reached from every branch, NULL included, so a boolean result passes through VerifyWordBool
  // whichever way its two bytes were produced.
  if (result.DataType == dtBoolean && result.ValueBufferSize() >= 2) {
    uint16_t value;
    std::memcpy(&value, result.Value(), 2);
    value = VerifyWordBool(value);
    std::memcpy(result.Value(), &value, 2);
  }
}

// `value` must point to as many readable bytes as the type is wide: up to eight for numbers and
// kBCDSize for decimals. The span's length of 8 is not checked against the real storage. A damaged
// decimal or a non-numeric type gives 0, which the caller cannot tell from a true zero.
long double ConvertToExtended(uint8_t data_type, const uint8_t* value) {
  const std::span<const uint8_t> bytes(value, 8);
  if (IsIntegerType(data_type)) return static_cast<long double>(ReadInteger(data_type, bytes));
  if (data_type == dtFloat) return LoadNative<double>(bytes);
  if (data_type == dtBCD) {
    try {
      return static_cast<long double>(ReadMoney(std::span<const uint8_t>(value, kBCDSize))) / kMoneyScale;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// Keeps the low 32 bits of a dtLargeInt, so 4294967297 gives 1. Other types, floats and decimals
// among them, give 0 and are not truncated to a whole number.
int32_t ConvertToInteger(uint8_t data_type, const uint8_t* value) {
  if (!IsIntegerType(data_type)) return 0;
  return static_cast<int32_t>(ReadInteger(data_type, std::span<const uint8_t>(value, 8)));
}

}  // namespace nuxtor
