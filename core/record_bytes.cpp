/*
 * Reads and writes the length-prefixed texts and the double amounts of stored records, converting
 * text between Windows-1252 and UTF-8 on the way.
 */
#include "core/record_bytes.h"

#include <cmath>
#include <stdexcept>

#include "core/text_codec.h"

std::string ReadShortText(std::span<const uint8_t> buffer, std::size_t offset, std::size_t capacity) {
  std::size_t length = nuxtor::ReadU8(buffer, offset);
  if (length > capacity) length = capacity;
  std::string bytes(length, '\0');
  nuxtor::ReadBytes(buffer, offset + 1, bytes.data(), length);
  return Win1252ToUtf8(bytes);
}

void WriteShortText(std::span<uint8_t> buffer, std::size_t offset, std::size_t capacity, std::string_view text) {
  std::string bytes = Utf8ToWin1252(text);
  // The cut comes after the conversion, when a character is one byte, so it cannot split a UTF-8
  // sequence.
  if (bytes.size() > capacity) bytes.resize(capacity);
  nuxtor::WriteU8(buffer, offset, static_cast<uint8_t>(bytes.size()));
  nuxtor::WriteBytes(buffer, offset + 1, bytes.data(), bytes.size());
  for (std::size_t i = bytes.size(); i < capacity; ++i) nuxtor::WriteU8(buffer, offset + 1 + i, 0);
}

Currency ReadDoubleAmount(std::span<const uint8_t> buffer, std::size_t offset, std::string_view record) {
  const double value = nuxtor::ReadDouble(buffer, offset);
  // The limit lies below the Currency ceiling of 2^63 / 10,000, about 9.22e14, so scaling cannot
  // overflow.
  if (!std::isfinite(value) || std::fabs(value) >= 9e14) {
    throw std::invalid_argument(std::string(record) + " dañado: monto fuera de rango en el byte " +
                                std::to_string(offset));
  }
  return Currency::FromDouble(value);
}
