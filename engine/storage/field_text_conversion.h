// Conversions in place on a field buffer: the buffer holds a value's text
// (zero-terminated) on one side and its binary record form on the other.
//
// Binary forms, little-endian: date (type 2) a signed 32-bit day number (1
// January of year 1 = 1); time (10) signed 32-bit milliseconds since
// midnight; timestamp (11) a 64-bit float of day number x 86,400,000 +
// milliseconds; float (7) a 64-bit float; BCD (8) the 34-byte packed decimal.
//
// Each returns true on success and false on failure, never raising for a bad
// value. On failure a text-to-binary conversion leaves the binary form of
// the zero value (date-time 0, that is day 693,594 at midnight; float 0; BCD
// 0) and a binary-to-text conversion leaves empty text. A text that does not
// fit the buffer with its terminator is a failure. Any other field type
// leaves the buffer as it is and returns true.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nuxtor {

// ANSI text (StrToAnsiDate / Time / DateTime) to the binary form.
bool ConvertStringToDateTime(std::span<uint8_t> buffer, int32_t field_type);
// Formatted text (FormatStrToDate / Time / DateTime) to the binary form.
bool ConvertFormatToDateTime(std::span<uint8_t> buffer, int32_t field_type, std::string_view date_format,
                             std::string_view time_format);
// The binary form to text by the formats: a date by the date format, a time
// by the time format, a timestamp by both joined by a blank.
bool ConvertDateTimeToFormat(std::span<uint8_t> buffer, int32_t field_type, std::string_view date_format,
                             std::string_view time_format);
// Text with `decimal_char` as decimal point to a float (type 7) or to the BCD
// of its currency value with `scale` decimals (type 8).
bool ConvertFormatToNumber(std::span<uint8_t> buffer, int32_t field_type, int32_t scale, char decimal_char);
// A float or BCD to text with `decimal_char` as decimal point.
bool ConvertNumberToFormat(std::span<uint8_t> buffer, int32_t field_type, char decimal_char);

}  // namespace nuxtor
