/*
 * Moves raw byte ranges and length-prefixed strings in and out of a buffer, testing the whole
 * field before touching a byte, so a refused write leaves the buffer unchanged.
 */
#include "engine/storage/byte_order.h"

#include <algorithm>

#include "engine/storage/engine_error.h"

namespace nuxtor {

void RaiseBufferDamage(uint16_t damage_code) { NUXTORError(damage_code); }

void ReadBytes(std::span<const uint8_t> b, size_t offset, void* data, size_t length, uint16_t damage_code) {
  if (!FieldFits(b.size(), offset, length)) RaiseBufferDamage(damage_code);
  // An empty span may hold a null pointer, which memcpy does not allow even for zero bytes.
  if (length > 0) std::memcpy(data, b.data() + offset, length);
}

void WriteBytes(std::span<uint8_t> b, size_t offset, const void* data, size_t length, uint16_t damage_code) {
  if (!FieldFits(b.size(), offset, length)) RaiseBufferDamage(damage_code);
  if (length > 0) std::memcpy(b.data() + offset, data, length);
}

std::string ReadShortString(std::span<const uint8_t> b, size_t offset, size_t capacity, uint16_t damage_code) {
  // Testing capacity first also keeps capacity + 1 from wrapping to 0, which would pass FieldFits.
  if (capacity > 255 || !FieldFits(b.size(), offset, capacity + 1)) RaiseBufferDamage(damage_code);
  const size_t length = b[offset];
  if (length > capacity) RaiseBufferDamage(damage_code);
  return std::string(reinterpret_cast<const char*>(b.data() + offset + 1), length);
}

size_t WriteShortString(std::span<uint8_t> b, size_t offset, size_t capacity, std::string_view text,
                        uint16_t damage_code) {
  if (capacity > 255 || !FieldFits(b.size(), offset, capacity + 1)) RaiseBufferDamage(damage_code);
  const size_t length = std::min(text.size(), capacity);
  b[offset] = uint8_t(length);
  if (length > 0) std::memcpy(b.data() + offset + 1, text.data(), length);
  // Clears what a longer earlier text left: "ab" in capacity 5 stores 2, 'a', 'b', 0, 0, 0.
  std::memset(b.data() + offset + 1 + length, 0, capacity - length);
  return length;
}

}  // namespace nuxtor
