// RegPlanillaImportacion: an import cost sheet as a document stores it, a
// 544-byte image in the header's FTI_PLANILLAIMPORTACION BLOB and in the
// item rows' FDI_DETALLEPLANILLAIMPORTACION. Read and written field by field
// at the offsets in the source, little-endian; the padding is written as
// zero and ignored on reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/money.h"

inline constexpr std::size_t kRegPlanillaImportacionSize = 544;
inline constexpr int kLineasPlanilla = 21;

struct RegPlanillaImportacion {
  std::string _NumeroPlanilla;     // at most 30 characters
  std::string _NumeroExpendiente;  // at most 29 characters
  Currency _Cantidad;
  Currency _FactorCambio;
  std::array<Currency, 6> UtilidadImp{};
  std::array<Currency, 6> PreciosImp{};
  std::array<bool, 6> PorcentUt{};
  std::array<Currency, kLineasPlanilla> ValorPlanilla{};
  std::array<Currency, kLineasPlanilla> ValorGeneralPlanilla{};
  // Item sheet: cell i was typed as a percentage (21 bytes at 520, then 3
  // of padding). Images whose 24 bytes there are zero read all false.
  std::array<bool, kLineasPlanilla> PorcentPlanilla{};

  bool operator==(const RegPlanillaImportacion&) const = default;
};

// The stored image; texts longer than their room are cut.
std::array<uint8_t, kRegPlanillaImportacionSize> PlanillaImage(const RegPlanillaImportacion& record);
// The record of an image; a shorter image reads as if padded with zeros,
// bytes past 544 are ignored, and a text's length byte past its room is cut
// to the room.
RegPlanillaImportacion PlanillaFromImage(std::span<const uint8_t> image);
