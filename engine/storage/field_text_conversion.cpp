/*
 * Converts field values between text and their binary form in place: one buffer holds the source
 * and then receives the result. Each public function first lets types it does not handle through,
 * answering true with the buffer untouched, then checks that the binary form fits. Source values
 * are copied out before the buffer is overwritten. A failed parse leaves a default binary value, a
 * failed formatting leaves empty text, and both answer false.
 */
#include "engine/storage/field_text_conversion.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/storage/bcd.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/rounding.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {
namespace {

constexpr int32_t kLastDayNumber = 3652059;  // 9999-12-31

// The view ends at the first zero byte, or at the buffer's end if there is none. It points into
// the buffer, so callers copy it before writing a result there.
std::string_view TextOf(std::span<const uint8_t> buffer) {
  const char* start = reinterpret_cast<const char*>(buffer.data());
  size_t length = 0;
  while (length < buffer.size() && buffer[length] != 0) ++length;
  return std::string_view(start, length);
}

// Writes `text` and its terminator; false (and empty text where possible)
// when they do not fit.
bool WriteText(std::span<uint8_t> buffer, std::string_view text) {
  // The terminator counts: "12:30" needs 6 bytes. When the text does not fit, only the first byte
  // is changed, which is enough to make it read as empty.
  if (text.size() + 1 > buffer.size()) {
    if (!buffer.empty()) buffer[0] = 0;
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<uint8_t>(text[i]);
  buffer[text.size()] = 0;
  return true;
}

// Empty text where it fits; the answer of a failed conversion to text.
bool FailWithEmptyText(std::span<uint8_t> buffer) {
  WriteText(buffer, "");
  return false;
}

// Bytes of the binary form, used for the size checks. The 0 for other types would let any buffer
// pass, so callers filter the type first.
size_t BinarySize(int32_t field_type) {
  switch (field_type) {
    case kFieldTypeDate:
    case kFieldTypeTime:
      return 4;
    case kFieldTypeTimeStamp:
    case kFieldTypeFloat:
      return 8;
    case kFieldTypeBCD:
      return kBCDSize;
    default:
      return 0;
  }
}

bool IsDateTimeType(int32_t field_type) {
  return field_type == kFieldTypeDate || field_type == kFieldTypeTime || field_type == kFieldTypeTimeStamp;
}

void WriteDateTime(std::span<uint8_t> buffer, int32_t field_type, TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (field_type == kFieldTypeDate) {
    WriteI32(buffer, 0, stamp.Date);
  } else if (field_type == kFieldTypeTime) {
    WriteI32(buffer, 0, stamp.Time);
  } else {
    // A timestamp is one count of milliseconds: day 2 at 00:00:01 gives 2 * 86,400,000 + 1,000 =
    // 172,801,000. Multiplying as double avoids 32-bit overflow, which 25 days would already
    // cause.
    WriteDouble(buffer, 0, static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time);
  }
}

// Reads text into a date-time by `read` and writes its binary form; on a
// conversion error writes date-time 0 and answers false.
template <typename Read>
bool TextToDateTime(std::span<uint8_t> buffer, int32_t field_type, Read read) {
  if (!IsDateTimeType(field_type)) return true;
  // A buffer too small for the binary form is refused before anything is written, so the text is
  // still there.
  if (buffer.size() < BinarySize(field_type)) return false;
  TDateTime value = 0;
  bool converted = true;
  try {
    value = read(std::string(TextOf(buffer)));
  } catch (const EConvertError&) {
    value = 0;
    converted = false;
  }
  WriteDateTime(buffer, field_type, value);
  return converted;
}

// The stored date, time or timestamp; nothing when it is not a valid value.
std::optional<TDateTime> ReadDateTime(std::span<const uint8_t> buffer, int32_t field_type) {
  TTimeStamp stamp;
  if (field_type == kFieldTypeDate) {
    stamp.Date = ReadI32(buffer, 0);
  } else if (field_type == kFieldTypeTime) {
    // A time has no day of its own; day 1 lets it pass the date range check below.
    stamp.Date = 1;
    stamp.Time = ReadI32(buffer, 0);
  } else {
    const double total = ReadDouble(buffer, 0);
    // NaN, infinities and huge values must be stopped before llround and the narrowing casts,
    // whose results would be meaningless. The bound itself, midnight after the last day, still
    // passes here and is refused by the day check below.
    if (!std::isfinite(total) || total < 0 || total > static_cast<double>(kLastDayNumber + 1) * kMSecsPerDay) {
      return std::nullopt;
    }
    const int64_t ms = std::llround(total);
    stamp.Date = static_cast<int32_t>(ms / kMSecsPerDay);
    stamp.Time = static_cast<int32_t>(ms % kMSecsPerDay);
  }
  if (stamp.Date < 1 || stamp.Date > kLastDayNumber || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) {
    return std::nullopt;
  }
  return TimeStampToDateTime(stamp);
}

}  // namespace

bool ConvertStringToDateTime(std::span<uint8_t> buffer, int32_t field_type) {
  // The helper calls this only for date, time and timestamp, so the last return serves timestamps.
  return TextToDateTime(buffer, field_type, [field_type](const std::string& text) {
    if (field_type == kFieldTypeDate) return StrToAnsiDate(text);
    if (field_type == kFieldTypeTime) return StrToAnsiTime(text);
    return StrToAnsiDateTime(text);
  });
}

bool ConvertFormatToDateTime(std::span<uint8_t> buffer, int32_t field_type, std::string_view date_format,
                             std::string_view time_format) {
  return TextToDateTime(buffer, field_type, [&](const std::string& text) {
    if (field_type == kFieldTypeDate) return FormatStrToDate(text, date_format);
    if (field_type == kFieldTypeTime) return FormatStrToTime(text, time_format);
    return FormatStrToDateTime(text, date_format, time_format);
  });
}

bool ConvertDateTimeToFormat(std::span<uint8_t> buffer, int32_t field_type, std::string_view date_format,
                             std::string_view time_format) {
  if (!IsDateTimeType(field_type)) return true;
  if (buffer.size() < BinarySize(field_type)) return FailWithEmptyText(buffer);
  // The value is taken out before any text is written, since the text overwrites the same bytes.
  const auto value = ReadDateTime(buffer, field_type);
  const auto settings = FormatSettings();
  std::string text;
  std::string time_text;
  bool formatted = value.has_value();
  if (formatted && field_type == kFieldTypeDate) {
    formatted = TryFormatDateTime(date_format, *value, *settings, text);
  } else if (formatted && field_type == kFieldTypeTime) {
    formatted = TryFormatDateTime(time_format, *value, *settings, text);
  } else if (formatted) {
    // A timestamp needs both parts: "2024-05-01" and "13:45" become "2024-05-01 13:45", which
    // takes 17 bytes with its terminator although the binary value took 8. If either part fails,
    // the joined text is discarded.
    formatted = TryFormatDateTime(date_format, *value, *settings, text) &&
                TryFormatDateTime(time_format, *value, *settings, time_text);
    text += " " + time_text;
  }
  return formatted ? WriteText(buffer, text) : FailWithEmptyText(buffer);
}

bool ConvertFormatToNumber(std::span<uint8_t> buffer, int32_t field_type, int32_t scale, char decimal_char) {
  if (field_type != kFieldTypeFloat && field_type != kFieldTypeBCD) return true;
  if (buffer.size() < BinarySize(field_type)) return false;
  // The scale matters for BCD alone and must be 0 to 32; for floats it is ignored.
  const bool valid_scale = field_type != kFieldTypeBCD || (scale >= 0 && scale <= 32);
  const std::string text(TextOf(buffer));
  bool converted = valid_scale;
  double float_value = 0;
  int64_t currency_value = 0;
  if (converted) {
    try {
      if (field_type == kFieldTypeFloat) float_value = FormatStrToFloat(text, decimal_char);
      else currency_value = FormatStrToCurr(text, decimal_char);
    } catch (const EConvertError&) {
      converted = false;
      float_value = 0;
      currency_value = 0;
    }
  }
  // A value is written even after a failure, so the buffer never keeps the old text. BCD with
  // scale 40, for example, skips parsing, stores zero with scale 0 and answers false.
  if (field_type == kFieldTypeFloat) WriteDouble(buffer, 0, float_value);
  else WriteTBCD(buffer, 0, CurrToTBCD(currency_value, valid_scale ? scale : 0));
  return converted;
}

bool ConvertNumberToFormat(std::span<uint8_t> buffer, int32_t field_type, char decimal_char) {
  if (field_type != kFieldTypeFloat && field_type != kFieldTypeBCD) return true;
  if (buffer.size() < BinarySize(field_type)) return FailWithEmptyText(buffer);
  std::string text;
  if (field_type == kFieldTypeFloat) {
    const double value = ReadDouble(buffer, 0);
    // "NAN" or "INF" could never be read back: no text rather than a wrong one.
    if (!std::isfinite(value)) return FailWithEmptyText(buffer);
    text = FloatToFormatStr(value, decimal_char);
  } else {
    try {
      const TBCD bcd = ReadTBCD(buffer, 0);
      int64_t value = 0;
      // The low six bits of SignSpecialPlaces hold the number of decimals and the upper two are
      // flags, so 0x82 gives 2 places. The amount is rounded to the decimals the stored value
      // itself declares.
      if (!TryRoundCurr(TBCDToCurr(bcd), bcd.SignSpecialPlaces & 0x3F, value)) return FailWithEmptyText(buffer);
      text = CurrToFormatStr(value, decimal_char);
    } catch (const ENUXTOREngineError&) {
      return FailWithEmptyText(buffer);
    }
  }
  // This can still fail: the buffer was checked for the binary size, not for the length of the
  // text.
  return WriteText(buffer, text);
}

}  // namespace nuxtor
