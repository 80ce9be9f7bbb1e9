/*
 * Converts integers and floats to text, and decimal text to integers. The integer checks and
 * StrToInteger share one parser that yields a 64-bit value, so they accept the same syntax and
 * differ only in the range they then apply. For text that is malformed or out of range the checks
 * return false, while StrToInteger raises an error.
 */
#include "engine/storage/number_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/storage/convert_error.h"

namespace nuxtor {

namespace {

// Optional leading blanks, optional sign, at least one digit, nothing after.
bool ParseInteger(std::string_view text, int64_t& value) {
  // Only spaces are skipped: a leading tab fails the digit check below, and so does a trailing
  // space.
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  const bool negative = text.front() == '-';
  if (text.front() == '+' || negative) text.remove_prefix(1);
  // A lone sign leaves nothing here, and a second sign, as in "+-5", is not a digit.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
  // The negative range reaches one further: 9223372036854775808 passes only with a minus. Negating
  // it as unsigned avoids signed overflow.
  if (magnitude > kLimit + (negative ? 1 : 0)) return false;
  value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return true;
}

bool IsIntegerWithin(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  return ParseInteger(text, value) && value >= low && value <= high;
}

}  // namespace

std::string IntToString(int32_t i) { return std::to_string(i); }

std::string IntToString(int64_t i) { return std::to_string(i); }

std::string FloatToString(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  // to_chars ignores the C locale, which a desktop program takes from its
  // environment: "%G" would write "1,5" under a Spanish one.
  char buffer[40];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
  std::string text(buffer, error == std::errc() ? end : buffer);
  for (char& c : text) c = c == 'e' ? 'E' : c;
  const size_t exponent = text.find('E');
  if (exponent == std::string::npos) return text;
  // "1E+20" -> "1E20", "1E-05" -> "1E-5"
  std::string digits = text.substr(exponent + 1);
  const bool negative = digits.front() == '-';
  digits.erase(0, 1);
  // The min keeps the last digit even if the exponent were all zeros.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return text.substr(0, exponent) + "E" + (negative ? "-" : "") + digits;
}

int32_t StrToInteger(std::string_view text) {
  int64_t value = 0;
  if (!ParseInteger(text, value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    ConvertErrorFmt("'%s' is not a valid integer value", {text});
  }
  return int32_t(value);
}

bool IsAWord(std::string_view text) { return IsIntegerWithin(text, 0, 65535); }

bool IsAnInteger(std::string_view text) {
  return IsIntegerWithin(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

bool IsASmallInt(std::string_view text) { return IsIntegerWithin(text, -32768, 32767); }

// The parser's own 64-bit limit decides here; these bounds exclude nothing more.
bool IsALargeInt(std::string_view text) {
  return IsIntegerWithin(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

}  // namespace nuxtor
