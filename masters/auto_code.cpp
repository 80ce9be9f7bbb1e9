/*
 * Works out the next record code from the highest stored one: the text becomes a number, one is
 * added, and the sum is written back behind the prefix. No state is kept, so callers bring both
 * the last code and the random fallback. Separate helpers pad a code with zeros and strip a
 * number's text.
 */
#include "masters/auto_code.h"

#include <cctype>
#include <charconv>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A whole text read as a signed integer that fits 32 bits, as stored codes do.
std::optional<std::int64_t> ReadInteger(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // A leading minus is read, but a plus or a space is not, and stopping early, as in "12A", counts
  // as failure.
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  if (value > 2147483647 || value < -2147483648LL) return std::nullopt;
  return value;
}

}  // namespace

std::int64_t NextAutoNumber(const std::optional<std::string>& last, std::string_view prefix,
                            std::int64_t random) {
  if (!last) return 1;
  std::string_view text(*last);
  if (!prefix.empty() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  if (auto whole = ReadInteger(text)) return *whole + 1;
  std::size_t start = text.size();
  while (start > 0 && IsDigit(text[start - 1])) --start;
  // For "A-09" the whole text fails, the trailing "09" reads as 9 and the result is 10.
  if (auto trailing = ReadInteger(text.substr(start))) return *trailing + 1;
  return random;
}

std::string AutoCodeFromNumber(std::int64_t number, std::string_view prefix, int length, bool fill) {
  std::string digits = std::to_string(number);
  const int width = length - static_cast<int>(prefix.size());
  // Prefix "AB", number 42 and length 6 leave a width of 4, giving "AB0042".
  if (fill && width > 0 && static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  std::string code(prefix);
  code += digits;
  // The cut drops digits from the right: "AB" with 100 at length 4 gives "AB10".
  if (length > 0 && static_cast<int>(code.size()) > length) code.resize(static_cast<std::size_t>(length));
  return code;
}

std::string NextAutoCode(const std::optional<std::string>& last, std::string_view prefix, int length,
                         bool fill, std::int64_t random) {
  return AutoCodeFromNumber(NextAutoNumber(last, prefix, random), prefix, length, fill);
}

std::string FillCodigoCeros(std::string_view code, int length) {
  std::string filled(code);
  if (length > 0 && static_cast<int>(filled.size()) < length) {
    filled.insert(0, static_cast<std::size_t>(length) - filled.size(), '0');
  }
  return filled;
}

std::string SinMiles(std::string_view text, char decimal_separator) {
  std::string kept;
  for (char c : text) {
    if (c == '-' || c == decimal_separator || IsDigit(c)) kept += c;
  }
  return kept;
}
