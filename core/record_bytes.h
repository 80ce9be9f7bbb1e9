// Field helpers for the application's fixed-size records, on top of the
// engine's little-endian readers and writers: short texts (a length byte and
// `capacity` Windows-1252 bytes, shown to the program as UTF-8) and Boolean
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/money.h"
#include "engine/storage/byte_order.h"

// The short text at `offset`. A length byte above `capacity` is read as
// `capacity` (the bytes that follow a field are never taken for it).
std::string ReadShortText(std::span<const uint8_t> buffer, std::size_t offset, std::size_t capacity);
// Writes UTF-8 text as a short text: cut to `capacity` characters, unused
// bytes zero.
void WriteShortText(std::span<uint8_t> buffer, std::size_t offset, std::size_t capacity, std::string_view text);

// One byte: 0 false, anything else true; written as 0 or 1.
inline bool ReadBoolean(std::span<const uint8_t> buffer, std::size_t offset) {
  return nuxtor::ReadU8(buffer, offset) != 0;
}
inline void WriteBoolean(std::span<uint8_t> buffer, std::size_t offset, bool value) {
  nuxtor::WriteU8(buffer, offset, value ? 1 : 0);
}

// A Currency as its 64-bit scaled integer.
inline Currency ReadCurrency(std::span<const uint8_t> buffer, std::size_t offset) {
  return Currency::FromScaled(nuxtor::ReadI64(buffer, offset));
}
inline void WriteCurrency(std::span<uint8_t> buffer, std::size_t offset, Currency value) {
  nuxtor::WriteI64(buffer, offset, value.Scaled());
}

// An amount the record keeps as a double, read as the decimal it was
// written from. A value no amount can have (not finite, beyond the Currency
// range) is a damaged record and raises std::invalid_argument naming
// `record` and the offset, rather than passing for another amount.
Currency ReadDoubleAmount(std::span<const uint8_t> buffer, std::size_t offset, std::string_view record);
inline void WriteDoubleAmount(std::span<uint8_t> buffer, std::size_t offset, Currency value) {
  nuxtor::WriteDouble(buffer, offset, value.ToDouble());
}
