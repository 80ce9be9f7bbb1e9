/*
 * Turns the disk identification record into its 280 stored bytes and back. Writer and reader share
 * one set of offsets, so a change there reaches both. ReadIdentificacionFile loads the bytes and
 * passes them to DecodeIdentificacion, which does not judge the values; the caller compares disk
 * and run numbers.
 */
#include "core/backup/volume_identity.h"

#include <fstream>
#include <stdexcept>

#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"

namespace {

constexpr std::size_t kFecha = 0;
constexpr std::size_t kNd = 256;
constexpr std::size_t kEod = 260;
constexpr std::size_t kTFiles = 264;
constexpr std::size_t kSFiles = 268;
constexpr std::size_t kRandomN = 272;
constexpr std::size_t kCompress = 276;

}  // namespace

std::array<uint8_t, kIdentificacionSize> EncodeIdentificacion(const TIdentificacion& iden) {
  // Zeroed first, so the reserved bytes after Eod and Compress are stored as 0.
  std::array<uint8_t, kIdentificacionSize> bytes{};
  WriteShortText(bytes, kFecha, 255, iden.Fecha);
  nuxtor::WriteI32(bytes, kNd, iden.Nd);
  WriteBoolean(bytes, kEod, iden.Eod);
  nuxtor::WriteI32(bytes, kTFiles, iden.T_Files);
  nuxtor::WriteI32(bytes, kSFiles, iden.S_Files);
  nuxtor::WriteI32(bytes, kRandomN, iden.RandomN);
  WriteBoolean(bytes, kCompress, iden.Compress);
  return bytes;
}

TIdentificacion DecodeIdentificacion(std::span<const uint8_t> bytes) {
  TIdentificacion iden;
  iden.Fecha = ReadShortText(bytes, kFecha, 255);
  iden.Nd = nuxtor::ReadI32(bytes, kNd);
  iden.Eod = ReadBoolean(bytes, kEod);
  iden.T_Files = nuxtor::ReadI32(bytes, kTFiles);
  iden.S_Files = nuxtor::ReadI32(bytes, kSFiles);
  iden.RandomN = nuxtor::ReadI32(bytes, kRandomN);
  iden.Compress = ReadBoolean(bytes, kCompress);
  return iden;
}

int32_t StoredSize(uint64_t total) {
  // 3,000,000,000 is stored as 2,147,483,647; a total of exactly that value looks saturated too.
  return total >= static_cast<uint64_t>(kSizeSaturated) ? kSizeSaturated : static_cast<int32_t>(total);
}

TIdentificacion ReadIdentificacionFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::array<uint8_t, kIdentificacionSize> bytes{};
  // A file shorter than 280 bytes fails here, while bytes beyond them are ignored.
  if (!file.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    throw std::runtime_error("No se pudo leer archivo de configuración");
  }
  return DecodeIdentificacion(bytes);
}
