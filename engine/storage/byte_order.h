// Little-endian fields at explicit offsets of a byte buffer: how every file
// header, record and wire packet is read and written (never by copying a
// C++ struct). Short strings are a length byte followed by `capacity`
// character bytes.
//
// Every call checks that the field lies wholly inside the buffer; when it
// does not, or a stored short-string length exceeds its capacity, the engine
// error `damage_code` is raised (default 8961, header information corrupt;
// readers of records, index pages and BLOB blocks pass 8962, 8965, 8963).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace nuxtor {

inline constexpr uint16_t kDefaultDamageCode = 8961;

// Raises `damage_code`. Out of line so the checks stay small.
[[noreturn]] void RaiseBufferDamage(uint16_t damage_code);

// True when `width` bytes at `offset` lie inside a buffer of `size` bytes.
constexpr bool FieldFits(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

namespace byte_order_detail {

// On a little-endian machine the bytes are the value: one load (the
// compiler keeps a byte loop a loop, and index pages and records are read
// a field at a time).
template <typename Unsigned>
Unsigned LoadAt(const uint8_t* at) {
  Unsigned value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, at, sizeof value);
  } else {
    for (size_t i = 0; i < sizeof(Unsigned); ++i) value |= Unsigned(Unsigned(at[i]) << (8 * i));
  }
  return value;
}

template <typename Unsigned>
Unsigned Load(std::span<const uint8_t> buffer, size_t offset, uint16_t damage_code) {
  if (!FieldFits(buffer.size(), offset, sizeof(Unsigned))) RaiseBufferDamage(damage_code);
  return LoadAt<Unsigned>(buffer.data() + offset);
}

template <typename Unsigned>
void StoreAt(uint8_t* at, Unsigned value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
  } else {
    for (size_t i = 0; i < sizeof(Unsigned); ++i) at[i] = uint8_t(value >> (8 * i));
  }
}

template <typename Unsigned>
void Store(std::span<uint8_t> buffer, size_t offset, Unsigned value, uint16_t damage_code) {
  if (!FieldFits(buffer.size(), offset, sizeof(Unsigned))) RaiseBufferDamage(damage_code);
  StoreAt<Unsigned>(buffer.data() + offset, value);
}

}  // namespace byte_order_detail

// The little-endian 32-bit value at `at`, read or written unchecked: for
// loops over an area whose bounds the caller has checked once, and places
// whose bounds the layout settles.
inline int32_t LoadI32(const uint8_t* at) { return static_cast<int32_t>(byte_order_detail::LoadAt<uint32_t>(at)); }
inline void StoreI32(uint8_t* at, int32_t value) { byte_order_detail::StoreAt<uint32_t>(at, static_cast<uint32_t>(value)); }

// Integer and float readers: the little-endian value at `offset`.
inline uint8_t ReadU8(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return byte_order_detail::Load<uint8_t>(b, offset, damage_code);
}
inline uint16_t ReadU16(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return byte_order_detail::Load<uint16_t>(b, offset, damage_code);
}
inline int16_t ReadI16(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return int16_t(byte_order_detail::Load<uint16_t>(b, offset, damage_code));
}
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return byte_order_detail::Load<uint32_t>(b, offset, damage_code);
}
inline int32_t ReadI32(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return int32_t(byte_order_detail::Load<uint32_t>(b, offset, damage_code));
}
inline uint64_t ReadU64(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return byte_order_detail::Load<uint64_t>(b, offset, damage_code);
}
inline int64_t ReadI64(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return int64_t(byte_order_detail::Load<uint64_t>(b, offset, damage_code));
}
// IEEE 754 binary64, stored little-endian.
inline double ReadDouble(std::span<const uint8_t> b, size_t offset, uint16_t damage_code = kDefaultDamageCode) {
  return std::bit_cast<double>(byte_order_detail::Load<uint64_t>(b, offset, damage_code));
}

// Writers: store `value` little-endian at `offset`.
inline void WriteU8(std::span<uint8_t> b, size_t offset, uint8_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint8_t>(b, offset, value, damage_code);
}
inline void WriteU16(std::span<uint8_t> b, size_t offset, uint16_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint16_t>(b, offset, value, damage_code);
}
inline void WriteI16(std::span<uint8_t> b, size_t offset, int16_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint16_t>(b, offset, uint16_t(value), damage_code);
}
inline void WriteU32(std::span<uint8_t> b, size_t offset, uint32_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint32_t>(b, offset, value, damage_code);
}
inline void WriteI32(std::span<uint8_t> b, size_t offset, int32_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint32_t>(b, offset, uint32_t(value), damage_code);
}
inline void WriteU64(std::span<uint8_t> b, size_t offset, uint64_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint64_t>(b, offset, value, damage_code);
}
inline void WriteI64(std::span<uint8_t> b, size_t offset, int64_t value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint64_t>(b, offset, uint64_t(value), damage_code);
}
inline void WriteDouble(std::span<uint8_t> b, size_t offset, double value, uint16_t damage_code = kDefaultDamageCode) {
  byte_order_detail::Store<uint64_t>(b, offset, std::bit_cast<uint64_t>(value), damage_code);
}

// Raw bytes: copies `length` bytes between the buffer at `offset` and `data`.
void ReadBytes(std::span<const uint8_t> b, size_t offset, void* data, size_t length,
               uint16_t damage_code = kDefaultDamageCode);
void WriteBytes(std::span<uint8_t> b, size_t offset, const void* data, size_t length,
                uint16_t damage_code = kDefaultDamageCode);

// The short string of `capacity` characters (capacity + 1 bytes) at `offset`.
// A length byte above `capacity` is damage.
std::string ReadShortString(std::span<const uint8_t> b, size_t offset, size_t capacity,
                            uint16_t damage_code = kDefaultDamageCode);

// Writes `text` as a short string of `capacity` characters (at most 255):
// the length byte, the characters, zeros in the unused bytes. A longer text
// is cut to `capacity`, as the fixed field holds no more; returns the number
// of characters stored so a caller can refuse the cut.
size_t WriteShortString(std::span<uint8_t> b, size_t offset, size_t capacity, std::string_view text,
                        uint16_t damage_code = kDefaultDamageCode);

}  // namespace nuxtor
