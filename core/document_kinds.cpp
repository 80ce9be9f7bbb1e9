/*
 * Converts kind sets between their 64-bit form in memory and the five stored bytes, and holds the
 * name tables for statuses and payment kinds, which are indexed by the stored numbers.
 */
#include "core/document_kinds.h"

TSetOpInventario TSetOpInventario::FromBytes(std::span<const uint8_t> bytes) {
  TSetOpInventario set;
  for (int i = 0; i < kBytes && i < static_cast<int>(bytes.size()); ++i) {
    // Byte 1 with value 0x08 sets bit 8 + 3, number 11. The widening to 64 bits is needed because
    // byte 4 is shifted by 32.
    set.bits_ |= uint64_t{bytes[i]} << (8 * i);
  }
  return set;
}

std::array<uint8_t, TSetOpInventario::kBytes> TSetOpInventario::ToBytes() const {
  std::array<uint8_t, kBytes> bytes{};
  for (int i = 0; i < kBytes; ++i) bytes[i] = static_cast<uint8_t>(bits_ >> (8 * i));
  return bytes;
}

const std::array<Str40, 6> ArrayTransaccion = {"Nula",       "Procesada.", "Pendiente.",
                                               "Eliminada.", "Tránsito.",  "Anulada."};

const std::array<std::string, 7> C_TipoPago = {"Efectivo",           "Cheque", "Tarjeta de Debito",
                                               "Tarjeta de Credito", "Giros",  "Retención",
                                               "Pago Adelantado"};
