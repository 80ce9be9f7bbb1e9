/*
 * Converts an import sheet between its struct and its fixed byte image. PlanillaImage and
 * PlanillaFromImage walk the same offsets in the same order, so a change to one offset, room or
 * count must suit both. The byte-level work is left to the helpers of record_bytes.h.
 */
#include "core/import_sheet_record.h"

#include <algorithm>
#include <vector>

#include "core/record_bytes.h"

namespace {
// Each text takes a length byte plus its room: 30 characters fill 0 to 30, 29 fill 31 to 60. Three
// bytes of padding then bring the amounts to 64, a multiple of 8.
constexpr std::size_t kNumeroPlanilla = 0;
constexpr std::size_t kNumeroExpendiente = 31;
constexpr std::size_t kCantidad = 64;
constexpr std::size_t kFactorCambio = 72;
constexpr std::size_t kUtilidadImp = 80;
constexpr std::size_t kPreciosImp = 128;
// Six one-byte flags fill 176 to 181; two bytes of padding lead to 184.
constexpr std::size_t kPorcentUt = 176;
constexpr std::size_t kValorPlanilla = 184;
// 21 amounts of 8 bytes are 168 bytes: 184 + 168 = 352, and 352 + 168 = 520.
constexpr std::size_t kValorGeneralPlanilla = 352;
constexpr std::size_t kPorcentPlanilla = 520;
}  // namespace

std::array<uint8_t, kRegPlanillaImportacionSize> PlanillaImage(const RegPlanillaImportacion& record) {
  // Starting from zeros is what makes the padding zero, as no write below touches it.
  std::array<uint8_t, kRegPlanillaImportacionSize> image{};
  std::span<uint8_t> bytes(image);
  WriteShortText(bytes, kNumeroPlanilla, 30, record._NumeroPlanilla);
  WriteShortText(bytes, kNumeroExpendiente, 29, record._NumeroExpendiente);
  WriteCurrency(bytes, kCantidad, record._Cantidad);
  WriteCurrency(bytes, kFactorCambio, record._FactorCambio);
  // For i = 2 the amounts go to 96 and 144 and the flag to 178.
  for (std::size_t i = 0; i < 6; ++i) {
    WriteCurrency(bytes, kUtilidadImp + 8 * i, record.UtilidadImp[i]);
    WriteCurrency(bytes, kPreciosImp + 8 * i, record.PreciosImp[i]);
    WriteBoolean(bytes, kPorcentUt + i, record.PorcentUt[i]);
  }
  for (std::size_t i = 0; i < kLineasPlanilla; ++i) {
    WriteCurrency(bytes, kValorPlanilla + 8 * i, record.ValorPlanilla[i]);
    WriteCurrency(bytes, kValorGeneralPlanilla + 8 * i, record.ValorGeneralPlanilla[i]);
  }
  for (std::size_t i = 0; i < kLineasPlanilla; ++i) WriteBoolean(bytes, kPorcentPlanilla + i, record.PorcentPlanilla[i]);
  return image;
}

RegPlanillaImportacion PlanillaFromImage(std::span<const uint8_t> image) {
  std::vector<uint8_t> padded(kRegPlanillaImportacionSize, 0);
  // A 100-byte image leaves the last 444 bytes zero; of a 600-byte one only 544 are copied. The
  // reads below therefore stay inside the buffer.
  std::copy_n(image.begin(), std::min(image.size(), padded.size()), padded.begin());
  const std::span<const uint8_t> bytes(padded);
  RegPlanillaImportacion record;
  record._NumeroPlanilla = ReadShortText(bytes, kNumeroPlanilla, 30);
  record._NumeroExpendiente = ReadShortText(bytes, kNumeroExpendiente, 29);
  record._Cantidad = ReadCurrency(bytes, kCantidad);
  record._FactorCambio = ReadCurrency(bytes, kFactorCambio);
  for (std::size_t i = 0; i < 6; ++i) {
    record.UtilidadImp[i] = ReadCurrency(bytes, kUtilidadImp + 8 * i);
    record.PreciosImp[i] = ReadCurrency(bytes, kPreciosImp + 8 * i);
    record.PorcentUt[i] = ReadBoolean(bytes, kPorcentUt + i);
  }
  for (std::size_t i = 0; i < kLineasPlanilla; ++i) {
    record.ValorPlanilla[i] = ReadCurrency(bytes, kValorPlanilla + 8 * i);
    record.ValorGeneralPlanilla[i] = ReadCurrency(bytes, kValorGeneralPlanilla + 8 * i);
  }
  for (std::size_t i = 0; i < kLineasPlanilla; ++i) record.PorcentPlanilla[i] = ReadBoolean(bytes, kPorcentPlanilla + i);
  return record;
}
