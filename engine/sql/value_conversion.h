// Conversion of values between the engine's data types, in their native
// layouts (the layouts of record buffers and token value buffers):
//   ConvertExpression   any type to any other, in place (CAST, assignment
//                       of results, INSERT/UPDATE into other column types);
//   ConvertConstant     a filter constant to its field's type, clamped,
//                       and ConvertedConstantIsExact whether that lost nothing;
//   EvaluateExpression  one token's value into another token's type;
//   ConvertToExtended / ConvertToInteger  numeric arguments as numbers.
// No conversion raises an error: failures are results.
#pragma once

#include <cstdint>
#include <span>

#include "engine/sql/exp_token.h"

namespace nuxtor {

// Converts the value in `buffer` (source_size significant bytes of the
// source type) to the destination type and leaves it there. Text results are
// written whole with their terminating zero, so a caller converting to text
// passes at least 513 bytes; nothing is ever written outside `buffer`.
// False means failure; the destination bytes are then zero. A source type
// without conversions (BLOB, unknown types) is left alone and gives true.
bool ConvertExpression(uint8_t source_type, int32_t source_size, int32_t source_decimals, uint8_t dest_type,
                       int32_t dest_size, int32_t dest_decimals, std::span<uint8_t> buffer);

// Converts a filter constant to the type of the field it is compared with,
// clamping values outside the field's range (then `range_error` is true).
// Pairs it does not handle leave `dest` untouched and `range_error` false.
void ConvertConstant(uint8_t source_type, std::span<const uint8_t> source, uint8_t dest_type, int32_t dest_decimals,
                     std::span<uint8_t> dest, bool& range_error);

// Whether `converted`, the value ConvertConstant made of `source`, is the
// same value: false when a fraction, digits or range were lost (9.5 as an
// Integer is 9, a timestamp past midnight as a Date its day).
bool ConvertedConstantIsExact(uint8_t source_type, std::span<const uint8_t> source, int32_t source_decimals,
                              uint8_t dest_type, std::span<const uint8_t> converted);

// Copies the value of `source` into `result`, converted to the result's data
// type, size and decimals. A null source or a failed conversion makes the
// result null; a Boolean result always holds 0 or 1.
void EvaluateExpression(TExpToken& result, const TExpToken& source);

// A numeric value of any numeric type; 0 for other types.
long double ConvertToExtended(uint8_t data_type, const uint8_t* value);
// SmallInt, Word, Integer exactly, LargeInt's low 32 bits; 0 for other types.
int32_t ConvertToInteger(uint8_t data_type, const uint8_t* value);

}  // namespace nuxtor
