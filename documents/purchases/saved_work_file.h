// The saved work of quotation processing: one file per user,
// TMPPATH + "FTMPSOLICITUD" + user + EXTDATOS, a plain sequence of
// 1,896-byte records without header, one per edited line in list order.
//
// Invariants:
//  1. Records are read and written field by field at their offsets,
//     little-endian; texts are a length byte and 255 Windows-1252 bytes
//     (shown as UTF-8), a length above 255 is impossible and one past the
//     text's room is never read.
//  2. A double that is NaN or infinite, or beyond the amount range, reads
//     as 0; a truncated last record is ignored.
//  3. The file is written whole (a crash leaves the old file or the new).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/money.h"

inline constexpr std::size_t kSavedWorkRecordSize = 1896;

// One line of a pending document as the processing window edits it.
struct RRNodoSolicitudes {
  std::string Numero;       // product code
  std::string Responsable;  // line description
  double FechaOp = 0;       // 0 for lines
  Currency CantidadOrg;     // requested
  Currency Cantidad;        // entered
  Currency Disponible;
  Currency Costo;           // unit cost entered
  int32_t NAutoInc = 0;         // line identifier (FDI_SERIALNUMBER)
  int32_t NAutoIncDetalle = 0;  // item row key (FDI_AUTOINCREMENT)
  int32_t NDiasEntrega = 0;     // delivery days entered
  std::string StringProveedores;
  uint8_t TipoProducto = 0;
  bool ManejaDecimales = false;
  bool DatosChanged = false;
  std::string NDocumentoOrigen;  // number of the pending document
  std::string Documento;         // document number of the item row
  std::string NumeroProveedor;   // supplier the line was entered for
  std::string NTallaProducto;    // lot or size code
  Currency BaseImponible1, BaseImponible2, MtoIva1, MtoIva2, PorcentajeIva1, PorcentajeIva2;

  bool operator==(const RRNodoSolicitudes&) const = default;
};

std::array<uint8_t, kSavedWorkRecordSize> SavedWorkRecordImage(const RRNodoSolicitudes& node);
// REQUIRES: `image` holds at least kSavedWorkRecordSize bytes.
RRNodoSolicitudes SavedWorkRecordFromImage(std::span<const uint8_t> image);

// Every whole record of `bytes`.
std::vector<RRNodoSolicitudes> ReadSavedWork(std::span<const uint8_t> bytes);
std::vector<uint8_t> SavedWorkBytes(const std::vector<RRNodoSolicitudes>& nodes);

// The stored name of the user's file.
std::string SavedWorkFileName(const std::string& user);
// The records of the file at `path` (a file-system path); none when it is
// missing or unreadable.
std::vector<RRNodoSolicitudes> LoadSavedWork(const std::string& path);
// Writes the file whole. Empty, or the system's description of the failure.
std::string StoreSavedWork(const std::string& path, const std::vector<RRNodoSolicitudes>& nodes);
