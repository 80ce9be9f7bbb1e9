/*
 * Packs the totals of one payment form into a fixed 72-byte record and unpacks them again. Both
 * directions use the same offsets, so they stay in step, but changing an offset makes records
 * already stored unreadable.
 */
#include "fiscal/point_of_sale_records.h"

#include <algorithm>

#include "core/record_bytes.h"
#include "engine/storage/byte_order.h"

namespace {

// Offsets of the stored record; bytes 7, 54 and 55 are padding.
constexpr std::size_t kOrigenPago = 0;
// A text of width n takes n + 1 bytes: this one fills 1 to 6, and the two of width 10 fill 32 to
// 42 and 43 to 53.
constexpr std::size_t kCodePago = 1;
constexpr std::size_t kMontoPago = 8;
constexpr std::size_t kMontoPagoBolivares = 16;
constexpr std::size_t kMtoUltimoPago = 24;
constexpr std::size_t kDocUltimoPago = 32;
constexpr std::size_t kClienteUltPago = 43;
constexpr std::size_t kMontoCierreX = 56;
constexpr std::size_t kMontoCierreZ = 64;

Currency LeerMonto(std::span<const std::uint8_t> b, std::size_t at) {
  return ReadDoubleAmount(b, at, "Registro de otros pagos");
}

}  // namespace

void CodificarRegOtrosPagos(const RegOtrosPagos& r, std::span<std::uint8_t> b) {
  // Narrowed first, so the fill below clears this record alone and not what follows it in the
  // caller's buffer.
  b = b.first(kTamanoRegOtrosPagos);
  std::fill(b.begin(), b.end(), std::uint8_t{0});
  nuxtor::WriteU8(b, kOrigenPago, r.OrigenPago);
  WriteShortText(b, kCodePago, 5, r.CodePago);
  WriteDoubleAmount(b, kMontoPago, r.MontoPago);
  WriteDoubleAmount(b, kMontoPagoBolivares, r.MontoPagoBolivares);
  WriteDoubleAmount(b, kMtoUltimoPago, r.MtoUltimoPago);
  WriteShortText(b, kDocUltimoPago, 10, r.DocUltimoPago);
  WriteShortText(b, kClienteUltPago, 10, r.ClienteUltPago);
  WriteDoubleAmount(b, kMontoCierreX, r.MontoCierreX);
  WriteDoubleAmount(b, kMontoCierreZ, r.MontoCierreZ);
}

// An amount that cannot be converted throws before r is returned, so the caller never gets a
// half-filled record.
RegOtrosPagos DecodificarRegOtrosPagos(std::span<const std::uint8_t> b) {
  b = b.first(kTamanoRegOtrosPagos);
  RegOtrosPagos r;
  r.OrigenPago = nuxtor::ReadU8(b, kOrigenPago);
  r.CodePago = ReadShortText(b, kCodePago, 5);
  r.MontoPago = LeerMonto(b, kMontoPago);
  r.MontoPagoBolivares = LeerMonto(b, kMontoPagoBolivares);
  r.MtoUltimoPago = LeerMonto(b, kMtoUltimoPago);
  r.DocUltimoPago = ReadShortText(b, kDocUltimoPago, 10);
  r.ClienteUltPago = ReadShortText(b, kClienteUltPago, 10);
  r.MontoCierreX = LeerMonto(b, kMontoCierreX);
  r.MontoCierreZ = LeerMonto(b, kMontoCierreZ);
  return r;
}
