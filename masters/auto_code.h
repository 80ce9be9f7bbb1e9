// Automatic record codes: the next code after the highest one in the table,
// with an optional prefix, filled with zeros to the code's length or not.
// Pure; the table reading, the semaphore and the collision check live in
// TAutoCodeReader (auto_code_reader.h), which feeds the last code and a
// random number in here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The largest random number a code falls back to.
inline constexpr std::int64_t kAutoCodeRandomMax = 2147483646;

// The number following `last` (the highest code in range, with the prefix
// when one is given); 1 when the range is empty. A code that is not a number
// continues from its trailing digits; without readable ones, `random`.
std::int64_t NextAutoNumber(const std::optional<std::string>& last, std::string_view prefix,
                            std::int64_t random);

// prefix + number, left-filled with "0" to (length - prefix length) digits
// when `fill`, cut to `length`.
std::string AutoCodeFromNumber(std::int64_t number, std::string_view prefix, int length, bool fill);

// The candidate code after `last`.
std::string NextAutoCode(const std::optional<std::string>& last, std::string_view prefix, int length,
                         bool fill, std::int64_t random);

// The code left-padded with "0" to `length` (a longer code stays as it is).
std::string FillCodigoCeros(std::string_view code, int length);

// Only '-', the digits and the decimal separator, in their order.
std::string SinMiles(std::string_view text, char decimal_separator);
