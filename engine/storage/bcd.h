// Packed decimals of DECIMAL fields and their conversion from and to
// currency (signed 64-bit integers scaled by 10,000), and the packed Comp
// form of old tables.
//
// TBCD layout (34 bytes, also on disk): precision byte (number of digits),
// sign-and-places byte (bit 7 sign, bits 0-5 decimal places), then 32 bytes
// of packed digits, two per byte, most significant first; digit i of the
// `Precision` digits is the high nibble of byte i / 2 when i is even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nuxtor {

struct TBCD {
  uint8_t Precision = 0;          // number of digits held in Fraction
  uint8_t SignSpecialPlaces = 0;  // bit 7 negative, bits 0-5 decimal places
  uint8_t Fraction[32] = {};      // packed digits, most significant first
};

inline constexpr size_t kBCDSize = 34;

// The record for a scaled currency value: zero-filled, precision 32 and
// `decimals` places (0..32). Fewer than 4 places round half away from zero;
// above 17 places the places shrink only as far as the integer digits need,
// so the value is always kept exactly to its own four decimals.
TBCD CurrToTBCD(int64_t value, int32_t decimals);

// The scaled currency value of a record; precision 0 gives 0. Places beyond
// four round half away from zero. A record that is not a valid decimal
// (digit above 9, places above precision, precision above 64) or whose value
// lies beyond the currency range raises engine error `damage_code`.
int64_t TBCDToCurr(const TBCD& bcd, uint16_t damage_code = 8962);

// Comp of old tables: the last decimal digit of `value` is the number of
// places and the digits before it the unscaled amount (12,345 then 2 is
// 123.45). Returns the scaled currency value, rounded half away from zero
// past four places; beyond the currency range raises engine error
// `damage_code`.
int64_t CompToCurr(int64_t value, uint16_t damage_code = 8962);

// The 34 bytes at `offset` of a buffer, field by field (bounds-checked as in
// byte_order.h).
TBCD ReadTBCD(std::span<const uint8_t> buffer, size_t offset, uint16_t damage_code = 8962);
void WriteTBCD(std::span<uint8_t> buffer, size_t offset, const TBCD& bcd, uint16_t damage_code = 8962);

}  // namespace nuxtor
