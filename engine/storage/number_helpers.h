// Small number helpers of the engine: larger/smaller of two values, the
// wrapping record counter, integer texts and rights bit masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuxtor {

constexpr int32_t MaximumInteger(int32_t a, int32_t b) { return a > b ? a : b; }
constexpr int32_t MinimumInteger(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int64_t MaximumLargeInt(int64_t a, int64_t b) { return a > b ? a : b; }
constexpr int64_t MinimumLargeInt(int64_t a, int64_t b) { return a < b ? a : b; }
constexpr uint16_t MaximumWord(uint16_t a, uint16_t b) { return a > b ? a : b; }
constexpr uint16_t MinimumWord(uint16_t a, uint16_t b) { return a < b ? a : b; }
constexpr int16_t MaximumSmallInt(int16_t a, int16_t b) { return a > b ? a : b; }
constexpr int16_t MinimumSmallInt(int16_t a, int16_t b) { return a < b ? a : b; }
constexpr uint8_t MaximumByte(uint8_t a, uint8_t b) { return a > b ? a : b; }
constexpr uint8_t MinimumByte(uint8_t a, uint8_t b) { return a < b ? a : b; }
constexpr double MaximumFloat(double a, double b) { return a > b ? a : b; }
constexpr double MinimumFloat(double a, double b) { return a < b ? a : b; }
// Currency values (scaled by 10,000).
constexpr int64_t MaximumBCD(int64_t a, int64_t b) { return a > b ? a : b; }
constexpr int64_t MinimumBCD(int64_t a, int64_t b) { return a < b ? a : b; }

// i + 1, where 2,147,483,647 is followed by 1 (record IDs never reach 0 or
// go negative).
constexpr int32_t WrapIncInteger(int32_t i) { return i == INT32_MAX ? 1 : i + 1; }

// Decimal text of an integer.
std::string IntToString(int32_t i);
std::string IntToString(int64_t i);
// The default text of a float: up to 15 significant digits, "." as decimal
// separator, exponent form ("1E20", "1E-5") outside 1E-5 .. 1E15.
std::string FloatToString(double x);
// The integer of a text (optional sign, decimal digits, leading blanks
// allowed). Raises EConvertError for a malformed or out-of-range text.
int32_t StrToInteger(std::string_view text);

// True when the text converts to an integer within 0..65,535, the 32-bit
// range, -32,768..32,767, or the 64-bit range.
bool IsAWord(std::string_view text);
bool IsAnInteger(std::string_view text);
bool IsASmallInt(std::string_view text);
bool IsALargeInt(std::string_view text);

// Rights masks: right n (0..31) is bit n; other n are never set.
constexpr bool IsRightSet(uint32_t rights, uint32_t n) { return n < 32 && (rights >> n & 1u) != 0; }
constexpr void SetRight(uint32_t& rights, uint32_t n, bool value) {
  if (n >= 32) return;
  rights = value ? rights | (1u << n) : rights & ~(1u << n);
}

}  // namespace nuxtor
