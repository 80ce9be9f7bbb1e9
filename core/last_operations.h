// The last-operations list of a running-totals row (SFixed FX_LASTOPERATION):
// a BLOB of 1,680 bytes, fifteen consecutive 112-byte RegUltimasOperaciones
// records, little-endian, no header. The posting writes single entries
// (document, date, amount, factor, user); in a bank account's row entry 1
// is the summary of its last reconciliation.
//
// Entry layout (offsets within the 112 bytes): 0 Documento (String[30]:
// length byte and 30 characters), 32 Fecha (Double), 40 Monto, 48 FactorC
// (Currency), 56 User, 60 NoCheques, 64 NoDebitos, 68 NoDepositos,
// 72 NoCreditos (Int32), 80 MtoCheques, 88 MtoDebitos, 96 MtoDepositos,
// 104 MtoCreditos (Currency); bytes 31 and 76..79 are padding.
//
// No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

inline constexpr std::size_t kUltimaOperacionSize = 112;
inline constexpr int32_t kUltimasOperacionesCount = 15;
inline constexpr std::size_t kUltimasOperacionesSize = kUltimaOperacionSize * kUltimasOperacionesCount;

// One entry of the last-operations blob.
struct RegUltimasOperaciones {
  std::string Documento;  // up to 30 characters (UTF-8 here, Windows-1252 stored)
  double Fecha = 0;
  Currency Monto;
  Currency FactorC;
  int32_t User = 0;
  int32_t NoCheques = 0, NoDebitos = 0, NoDepositos = 0, NoCreditos = 0;
  Currency MtoCheques, MtoDebitos, MtoDepositos, MtoCreditos;

  bool operator==(const RegUltimasOperaciones&) const = default;
};

// The 1,680-byte blob with entry `entry` (1 to 15) replaced; a missing or
// short blob reads as zeros, bytes past 1,680 are dropped. An entry outside
// 1..15 changes nothing but the size.
std::vector<uint8_t> UltimasOperacionesImage(std::vector<uint8_t> blob, int32_t entry,
                                             const RegUltimasOperaciones& value);

// Entry `entry` (1 to 15) of the blob; a missing or short blob reads as
// zeros, and so does an entry outside 1..15.
RegUltimasOperaciones ReadUltimaOperacion(const std::vector<uint8_t>& blob, int32_t entry);
