// Reading and writing native values in token value buffers: the helpers
// that evaluation, the functions and filter preparation share.
//
// Every reader stays inside the token's buffer; every writer
// first makes the buffer large enough, so a token whose buffer was freed by
// a zero data size can still take a result.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "engine/sql/exp_token.h"
#include "engine/storage/byte_order.h"

namespace nuxtor::expression_values {

// Fixed-point money: a 64-bit integer scaled by 10,000.
inline constexpr int64_t kMoneyScale = 10000;
// The longest text a String value may hold, and its size with the zero.
inline constexpr int32_t kMaxStringLength = 512;
inline constexpr int32_t kMaxStringSize = kMaxStringLength + 1;

inline bool IsIntegerType(uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt;
}
inline bool IsTextType(uint8_t type) { return type == dtString || type == dtBlob; }
// Integers, Float and BCD.
inline bool IsNumericType(uint8_t type) { return IsIntegerType(type) || type == dtFloat || type == dtBCD; }

inline std::span<const uint8_t> Bytes(const TExpToken& token) {
  return {token.Value(), static_cast<size_t>(token.ValueBufferSize())};
}
inline std::span<uint8_t> Bytes(TExpToken& token) {
  return {token.Value(), static_cast<size_t>(token.ValueBufferSize())};
}

// Makes the buffer hold at least `size` bytes.
inline void Reserve(TExpToken& token, int32_t size) {
  if (token.ValueBufferSize() < size) token.ResizeValueBuffer(size);
}

// A token whose buffer was freed (a zero data size, as trees unpacked
// before typing carry) holds no bytes: its value reads as zero.
inline bool Holds(const TExpToken& token, int32_t width) { return token.ValueBufferSize() >= width; }
inline uint16_t ReadWordValue(const TExpToken& token) { return Holds(token, 2) ? ReadU16(Bytes(token), 0) : 0; }
inline int32_t ReadInt32Value(const TExpToken& token) { return Holds(token, 4) ? ReadI32(Bytes(token), 0) : 0; }
inline int64_t ReadInt64Value(const TExpToken& token) { return Holds(token, 8) ? ReadI64(Bytes(token), 0) : 0; }
inline double ReadDoubleValue(const TExpToken& token) { return Holds(token, 8) ? ReadDouble(Bytes(token), 0) : 0; }
// An integer of any integer type (Word zero-extended).
int64_t ReadIntegerValue(const TExpToken& token);
// The money value of a BCD; a damaged BCD reads as 0.
int64_t ReadMoneyValue(const TExpToken& token);

inline void WriteWordValue(TExpToken& token, uint16_t value) {
  Reserve(token, 2);
  WriteU16(Bytes(token), 0, value);
}
inline void WriteBoolValue(TExpToken& token, bool value) { WriteWordValue(token, value ? 1 : 0); }
inline void WriteInt32Value(TExpToken& token, int32_t value) {
  Reserve(token, 4);
  WriteI32(Bytes(token), 0, value);
}
inline void WriteInt64Value(TExpToken& token, int64_t value) {
  Reserve(token, 8);
  WriteI64(Bytes(token), 0, value);
}
inline void WriteDoubleValue(TExpToken& token, double value) {
  Reserve(token, 8);
  WriteDouble(Bytes(token), 0, value);
}
// Writes the low bits that fit `type` (SmallInt, Word, Integer, LargeInt).
void WriteIntegerValue(TExpToken& token, uint8_t type, int64_t value);
// The money value as a BCD with `decimals` places.
void WriteMoneyValue(TExpToken& token, int64_t money, int32_t decimals);

// The text of a String or BLOB token: up to its first zero byte, never
// beyond its data size (a String's size counts its zero) nor its buffer.
std::string_view TextValue(const TExpToken& token);
// Writes `text` and a terminating zero, growing the buffer as needed.
void WriteTextValue(TExpToken& token, std::string_view text);

// Zero-fills the value over the token's data size.
void ZeroValue(TExpToken& token);

}  // namespace nuxtor::expression_values
