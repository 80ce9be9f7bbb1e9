// Codes and numbers the tables keep as texts holding whole numbers (payment
// kinds, currencies, withholding types, document numbers).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

// The whole number `text` holds (blanks around it allowed); none for any
// other text or one out of the type's range.
template <typename Int = int32_t>
std::optional<Int> WholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return value;
}
