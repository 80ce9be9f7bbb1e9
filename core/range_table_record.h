// RegTablasToleran: a stepped table of up to 15 ranges (from value, to
// value, result) and its twin, stored whole as a 968-byte image in one BLOB
// field of a master row (a seller's commission tables, a department's or a
// seller's overdue-documents table, a card's withholding table). Posting
// reads the same layout.
//
// Image, little-endian:
//   0  EjeXPorcent  the result column is a percentage (byte 0 or 1)
//   1  EjeYPorcent  the range values are percentages
//   2  six bytes, always 0
//   8  EjesVentas   15 rows of 32 bytes, row i at 8 + 32 i
//   488 EjesCobros  15 rows of 32 bytes, row i at 488 + 32 i
// A row: Eje1 (from), Eje2 (to), EjeZ (result), EjeZ1, each a signed 64-bit
// integer holding the value × 10,000; EjeZ1 is always written 0 and never
// read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/money.h"

inline constexpr std::size_t kRegTablasToleranSize = 968;
inline constexpr int kTablaRows = 15;

struct EjesTabla {
  Currency Eje1;  // from value
  Currency Eje2;  // to value
  Currency EjeZ;  // result: commission, percentage
  Currency EjeZ1;  // not used: read as 0, written 0

  bool operator==(const EjesTabla&) const = default;
};

struct RegTablasToleran {
  bool EjeXPorcent = false;
  bool EjeYPorcent = false;
  std::array<EjesTabla, kTablaRows> EjesVentas{};
  std::array<EjesTabla, kTablaRows> EjesCobros{};

  bool operator==(const RegTablasToleran&) const = default;
};

// The record an image holds: a shorter image reads as if padded with
// zeros, bytes past 968 are ignored; a flag byte other than 0 is true; the
// padding and EjeZ1 are not read.
RegTablasToleran TablasToleranFromImage(std::span<const uint8_t> image);
// The 968-byte image: flags 0 or 1, padding and EjeZ1 zero.
std::array<uint8_t, kRegTablasToleranSize> TablasToleranImage(const RegTablasToleran& record);
