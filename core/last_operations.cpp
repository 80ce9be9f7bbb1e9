/*
 * Moves one RegUltimasOperaciones into and out of its slot in the fixed-size blob. Both directions
 * first bring the blob to full size, so the slot offsets are valid, and then use the Put and Get
 * helpers, which fix the byte order whatever the host uses. The offsets in the writer and the
 * reader must agree: a field moved in one has to move in the other.
 */
#include "core/last_operations.h"

#include <algorithm>
#include <cstring>

#include "core/text_codec.h"

namespace {

void PutI32(std::vector<uint8_t>& b, std::size_t at, int32_t v) {
  // The unsigned cast keeps the shifts of a negative value plain: -2 is stored as FE FF FF FF, 258
  // as 02 01 00 00.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}
void PutI64(std::vector<uint8_t>& b, std::size_t at, int64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
}
int32_t GetI32(const std::vector<uint8_t>& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}
int64_t GetI64(const std::vector<uint8_t>& b, std::size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return static_cast<int64_t>(v);
}

}  // namespace

std::vector<uint8_t> UltimasOperacionesImage(std::vector<uint8_t> blob, int32_t entry,
                                             const RegUltimasOperaciones& value) {
  blob.resize(kUltimasOperacionesSize, 0);
  if (entry < 1 || entry > kUltimasOperacionesCount) return blob;
  // Entry 1 starts at 0, entry 3 at 224 and entry 15 at 1568, which ends exactly at 1680.
  const std::size_t at = static_cast<std::size_t>(entry - 1) * kUltimaOperacionSize;
  // Clearing the slot removes the tail of a longer old document and keeps the padding zero.
  std::fill(blob.begin() + static_cast<std::ptrdiff_t>(at),
            blob.begin() + static_cast<std::ptrdiff_t>(at + kUltimaOperacionSize), 0);
  // Cut after the conversion, where a character is one byte, so no UTF-8 sequence is split.
  const std::string text = Utf8ToWin1252(value.Documento).substr(0, 30);
  blob[at] = static_cast<uint8_t>(text.size());
  std::memcpy(blob.data() + at + 1, text.data(), text.size());
  int64_t date_bits = 0;
  // Copies the bits of the double; a cast to integer would lose the fraction.
  std::memcpy(&date_bits, &value.Fecha, 8);
  PutI64(blob, at + 32, date_bits);
  PutI64(blob, at + 40, value.Monto.Scaled());
  PutI64(blob, at + 48, value.FactorC.Scaled());
  PutI32(blob, at + 56, value.User);
  PutI32(blob, at + 60, value.NoCheques);
  PutI32(blob, at + 64, value.NoDebitos);
  PutI32(blob, at + 68, value.NoDepositos);
  PutI32(blob, at + 72, value.NoCreditos);
  PutI64(blob, at + 80, value.MtoCheques.Scaled());
  PutI64(blob, at + 88, value.MtoDebitos.Scaled());
  PutI64(blob, at + 96, value.MtoDepositos.Scaled());
  PutI64(blob, at + 104, value.MtoCreditos.Scaled());
  return blob;
}

RegUltimasOperaciones ReadUltimaOperacion(const std::vector<uint8_t>& stored, int32_t entry) {
  RegUltimasOperaciones value;
  if (entry < 1 || entry > kUltimasOperacionesCount) return value;
  std::vector<uint8_t> blob = stored;
  blob.resize(kUltimasOperacionesSize, 0);
  const std::size_t at = static_cast<std::size_t>(entry - 1) * kUltimaOperacionSize;
  // A length byte above 30, say 200, is held to 30, so the text cannot run on into Fecha at offset
  // 32.
  const std::size_t length = std::min<std::size_t>(blob[at], 30);
  value.Documento = Win1252ToUtf8(std::string(reinterpret_cast<const char*>(blob.data() + at + 1), length));
  const int64_t date_bits = GetI64(blob, at + 32);
  std::memcpy(&value.Fecha, &date_bits, 8);
  value.Monto = Currency::FromScaled(GetI64(blob, at + 40));
  value.FactorC = Currency::FromScaled(GetI64(blob, at + 48));
  value.User = GetI32(blob, at + 56);
  value.NoCheques = GetI32(blob, at + 60);
  value.NoDebitos = GetI32(blob, at + 64);
  value.NoDepositos = GetI32(blob, at + 68);
  value.NoCreditos = GetI32(blob, at + 72);
  value.MtoCheques = Currency::FromScaled(GetI64(blob, at + 80));
  value.MtoDebitos = Currency::FromScaled(GetI64(blob, at + 88));
  value.MtoDepositos = Currency::FromScaled(GetI64(blob, at + 96));
  value.MtoCreditos = Currency::FromScaled(GetI64(blob, at + 104));
  return value;
}
