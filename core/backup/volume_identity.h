// "IdenW.Dis": the identification record in the root of every backup disk.
// It numbers the disk and ties it to one backup run, so the restore asks for
// the disks in order and refuses a disk of another run. One fixed record of
// 280 bytes, little-endian, read and written field by field:
//
//   offset size field
//     0    256  Fecha     length byte + up to 255 Windows-1252 characters
//   256      4  Nd        number of this disk, 1 for the first
//   260      1  Eod       1 on the last disk of the backup
//   261      3  reserved  zero
//   264      4  T_Files   files of the whole backup
//   268      4  S_Files   their bytes (saturated at 2,147,483,647)
//   272      4  RandomN   identification of the run, 0 to 2,147,483,646
//   276      1  Compress  always 0
//   277      3  reserved  zero
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline constexpr const char* kIdentificacionFile = "IdenW.Dis";
inline constexpr std::size_t kIdentificacionSize = 280;
// S_Files holds a signed 32-bit count; a larger backup stores this value,
// which the restore does not check.
inline constexpr int32_t kSizeSaturated = 2147483647;

struct TIdentificacion {
  std::string Fecha;  // UTF-8 in memory
  int32_t Nd = 0;
  bool Eod = false;
  int32_t T_Files = 0;
  int32_t S_Files = 0;
  int32_t RandomN = 0;
  bool Compress = false;
};

std::array<uint8_t, kIdentificacionSize> EncodeIdentificacion(const TIdentificacion& iden);
// REQUIRES: bytes.size() >= kIdentificacionSize.
TIdentificacion DecodeIdentificacion(std::span<const uint8_t> bytes);

// The 64-bit byte total as S_Files stores it.
int32_t StoredSize(uint64_t total);

// Reads the record of `path`; raises std::runtime_error when the file
// cannot be read whole.
TIdentificacion ReadIdentificacionFile(const std::string& path);
