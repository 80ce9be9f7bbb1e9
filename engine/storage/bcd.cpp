/*
 * Converts packed decimals and old Comp values to and from scaled currency through an unsigned
 * 128-bit magnitude with the sign kept apart. On the way out the magnitude becomes a digit string,
 * right-aligned in a 32-digit record; on the way back the digits are accumulated into a magnitude
 * again. Both reading conversions end in ToCurrency, which brings the value to four places and
 * checks its range, and their callers raise the given damage code when it refuses.
 */
#include "engine/storage/bcd.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/storage/byte_order.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

namespace {

constexpr int kCurrencyDecimals = 4;
constexpr int kMaxPrecision = 64;
constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPlacesMask = 0x3F;

uint8_t DigitAt(const TBCD& bcd, int index) {
  const uint8_t byte = bcd.Fraction[index / 2];
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

void SetDigit(TBCD& bcd, int index, uint8_t digit) {
  uint8_t& byte = bcd.Fraction[index / 2];
  byte = index % 2 == 0 ? uint8_t((byte & 0x0F) | digit << 4) : uint8_t((byte & 0xF0) | digit);
}

// A magnitude with `from` decimals given `to` decimals: digits dropped are
// rounded half away from zero.
unsigned __int128 Rescaled(unsigned __int128 magnitude, int from, int to) {
  // Dropping two places divides by 100: 12,345 leaves remainder 45 and gives 123, while 12,350
  // leaves 50, doubled to the full step, and gives 124.
  if (to < from) {
    unsigned __int128 step = 1;
    for (int i = to; i < from; ++i) step *= 10;
    const unsigned __int128 remainder = magnitude % step;
    return magnitude / step + (remainder * 2 >= step ? 1 : 0);
  }
  for (int i = from; i < to; ++i) magnitude *= 10;
  return magnitude;
}

// |value| with four decimals turned into `places` decimals, rounded half
// away from zero when places < 4; digits of the result, most significant
// first, no leading zeros ("0" for zero).
std::string ScaledDigits(int64_t value, int places) {
  // Widening to 128 bits before negating matters for the lowest 64-bit value, whose positive
  // counterpart does not fit 64 bits.
  unsigned __int128 magnitude = value < 0 ? (unsigned __int128)(-(__int128)value) : (unsigned __int128)value;
  magnitude = Rescaled(magnitude, kCurrencyDecimals, places);
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return digits;
}

// Scaled currency of a sign, unscaled magnitude and its places; false when
// beyond the currency range.
bool ToCurrency(bool negative, unsigned __int128 magnitude, int places, int64_t& result) {
  magnitude = Rescaled(magnitude, places, kCurrencyDecimals);
  // The negative side reaches one unit further, so a magnitude of 2^63 passes with a minus sign
  // and is refused without one.
  const unsigned __int128 limit =
      negative ? (unsigned __int128)std::numeric_limits<int64_t>::max() + 1 : std::numeric_limits<int64_t>::max();
  if (magnitude > limit) return false;
  result = negative ? int64_t(-(__int128)magnitude) : int64_t(magnitude);
  return true;
}

}  // namespace

TBCD CurrToTBCD(int64_t value, int32_t decimals) {
  constexpr int kPrecision = 32;
  int places = std::clamp(decimals, 0, kPrecision);
  // This first pass only counts integer digits. For 123.4567 with 32 decimals asked, "1234567"
  // less four decimals leaves 3, so places shrink to 29 and the second pass yields exactly 32
  // digits.
  std::string digits = ScaledDigits(value, std::min(places, kCurrencyDecimals));
  const int integer_digits = int(digits.size()) - std::min(places, kCurrencyDecimals);
  places = std::min(places, kPrecision - std::max(integer_digits, 0));
  digits = ScaledDigits(value, places);

  TBCD bcd;
  bcd.Precision = kPrecision;
  // The sign is taken after rounding, so -0.0049 at two places becomes a plain zero, not a
  // negative one.
  const bool negative = digits.find_first_not_of('0') != std::string::npos && value < 0;
  bcd.SignSpecialPlaces = uint8_t((negative ? kSignBit : 0) | places);
  // Right alignment leaves leading digits zero: 1.50 at two places is "150", stored at digits 29
  // to 31.
  const int first = kPrecision - int(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) SetDigit(bcd, first + int(i), uint8_t(digits[i] - '0'));
  return bcd;
}

int64_t TBCDToCurr(const TBCD& bcd, uint16_t damage_code) {
  if (bcd.Precision == 0) return 0;
  const int places = bcd.SignSpecialPlaces & kPlacesMask;
  // Must precede the loop, since Fraction holds 64 digits and DigitAt does not check its index.
  if (bcd.Precision > kMaxPrecision || places > bcd.Precision) NUXTORError(damage_code);
  unsigned __int128 magnitude = 0;
  for (int i = 0; i < bcd.Precision; ++i) {
    const uint8_t digit = DigitAt(bcd, i);
    if (digit > 9) NUXTORError(damage_code);
    // Above 10^37 the value is far beyond the currency range anyway.
    if (magnitude > (unsigned __int128)1 << 120) NUXTORError(damage_code);
    magnitude = magnitude * 10 + digit;
  }
  int64_t result = 0;
  if (!ToCurrency((bcd.SignSpecialPlaces & kSignBit) != 0, magnitude, places, result)) NUXTORError(damage_code);
  return result;
}

int64_t CompToCurr(int64_t value, uint16_t damage_code) {
  const bool negative = value < 0;
  // The sign is removed before the places digit is split off, so -123,452 gives places 2 and
  // amount 12,345, then -1,234,500 scaled.
  unsigned __int128 magnitude = negative ? (unsigned __int128)(-(__int128)value) : (unsigned __int128)value;
  const int places = int(magnitude % 10);
  magnitude /= 10;
  int64_t result = 0;
  if (!ToCurrency(negative, magnitude, places, result)) NUXTORError(damage_code);
  return result;
}

TBCD ReadTBCD(std::span<const uint8_t> buffer, size_t offset, uint16_t damage_code) {
  TBCD bcd;
  bcd.Precision = ReadU8(buffer, offset, damage_code);
  bcd.SignSpecialPlaces = ReadU8(buffer, offset + 1, damage_code);
  ReadBytes(buffer, offset + 2, bcd.Fraction, sizeof bcd.Fraction, damage_code);
  return bcd;
}

void WriteTBCD(std::span<uint8_t> buffer, size_t offset, const TBCD& bcd, uint16_t damage_code) {
  WriteU8(buffer, offset, bcd.Precision, damage_code);
  WriteU8(buffer, offset + 1, bcd.SignSpecialPlaces, damage_code);
  WriteBytes(buffer, offset + 2, bcd.Fraction, sizeof bcd.Fraction, damage_code);
}

}  // namespace nuxtor
