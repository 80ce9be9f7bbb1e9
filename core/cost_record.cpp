/*
 * Converts a product's cost record between its fields in memory and a fixed 2,307-byte image,
 * hiding or restoring the working prices on the way. Saving runs WriteFixedCostos, which moves the
 * working values into a randomly drawn slot among decoys, then CostosImage. Loading runs
 * CostosFromImage, then ReadFixedCostos, which finds the slot again through IndexPrecioH and may
 * rework local prices from foreign ones using Settings(). No layout table is shared: each offset
 * is written out once for reading and once for writing, so both sides must change together.
 */
#include "core/cost_record.h"
#include "core/price_level_image.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "core/kelvo_library.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

using nuxtor::ReadDouble;
using nuxtor::ReadI16;
using nuxtor::ReadI32;
using nuxtor::ReadU8;
using nuxtor::WriteDouble;
using nuxtor::WriteI16;
using nuxtor::WriteI32;
using nuxtor::WriteU8;

// Upper bound handed to RandomAllow, which draws strictly between its two bounds, so this value
// itself does not come up.
constexpr int32_t kRandomMaximum = INT32_MAX;
// Bias of the 15-bit exponent of an x87 extended: 1.0 is stored with exponent field 16383.
constexpr int kExponentBias = 16383;
// The levels start right after Code22, whose three doubles take bytes 363 to 386. Six levels of
// 320 bytes then end the image exactly: 387 + 6 × 320 = 2,307.
constexpr std::size_t kPreciosOffset = 387;

// --- Field codecs ---

TExtended ReadExtended(std::span<const uint8_t> buffer, std::size_t offset) {
  TExtended value;
  nuxtor::ReadBytes(buffer, offset, value.data(), value.size());
  return value;
}
void WriteExtended(std::span<uint8_t> buffer, std::size_t offset, const TExtended& value) {
  nuxtor::WriteBytes(buffer, offset, value.data(), value.size());
}

// Reads the four bytes as an integer and reinterprets the bits, so the float comes back bit for
// bit without any numeric conversion.
float ReadFloat(std::span<const uint8_t> buffer, std::size_t offset) {
  return std::bit_cast<float>(nuxtor::ReadU32(buffer, offset));
}
void WriteFloat(std::span<uint8_t> buffer, std::size_t offset, float value) {
  nuxtor::WriteU32(buffer, offset, std::bit_cast<uint32_t>(value));
}

// Decoy texts keep their bytes as drawn: they are not text of the program.
std::string ReadRawShortText(std::span<const uint8_t> buffer, std::size_t offset, std::size_t capacity) {
  std::size_t length = ReadU8(buffer, offset);
  // The length byte comes from stored data and can say up to 255. Clamping keeps the read inside
  // the field: a 200 in a field of 10 yields 10 bytes, not the fields that follow.
  if (length > capacity) length = capacity;
  std::string bytes(length, '\0');
  nuxtor::ReadBytes(buffer, offset + 1, bytes.data(), length);
  return bytes;
}
// The field takes capacity + 1 bytes, a length byte and then the characters; longer text is cut.
// With capacity 10 at offset 90 it fills bytes 90 to 100.
void WriteRawShortText(std::span<uint8_t> buffer, std::size_t offset, std::size_t capacity, const std::string& text) {
  const std::size_t length = std::min(text.size(), capacity);
  WriteU8(buffer, offset, static_cast<uint8_t>(length));
  nuxtor::WriteBytes(buffer, offset + 1, text.data(), length);
  // Zeroes the unused tail, so the bytes of the field depend on the text alone and not on what the
  // buffer held.
  for (std::size_t i = length; i < capacity; ++i) WriteU8(buffer, offset + 1 + i, 0);
}

void ReadDoubles(std::span<const uint8_t> buffer, std::size_t offset, std::array<double, 3>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = ReadDouble(buffer, offset + 8 * i);
}
void WriteDoubles(std::span<uint8_t> buffer, std::size_t offset, const std::array<double, 3>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) WriteDouble(buffer, offset + 8 * i, values[i]);
}

// The amounts of a price level its prices are worked from: read by the
// whole decoder and by the one of the costs and prices alone.
void ReadPrecioAmounts(std::span<const uint8_t> b, RegUnPrecio& p) {
  p.SinImpuesto1 = ReadCurrency(b, 40);
  p.TotalPrecio1 = ReadCurrency(b, 48);
  p.SinImpuesto2 = ReadCurrency(b, 144);
  p.TotalPrecio2 = ReadCurrency(b, 152);
  p.SinImpuesto = ReadCurrency(b, 200);
  p.SinImpuesto4 = ReadCurrency(b, 232);
  p.TotalPrecio4 = ReadCurrency(b, 240);
  p.MtoImpuesto1 = ReadCurrency(b, 256);
  p.MtoImpuesto2 = ReadCurrency(b, 264);
  p.TotalPrecio = ReadCurrency(b, 272);
  // RecalculandoPreciosIVA works from this foreign price, so the short decoder needs it although
  // TCostsAndPrices does not keep it.
  p.TotalPrecioEx = ReadCurrency(b, 280);
  p.SinImpuesto3 = ReadCurrency(b, 296);
  p.TotalPrecio3 = ReadCurrency(b, 304);
}

// The costs, the tax terms and what ReadFixedCostos works from (the
// selector and the slots): read by both decoders.
void ReadCostAmounts(std::span<const uint8_t> b, RegCostos& r) {
  r.CostoPromedio1 = ReadCurrency(b, 22);
  r.CostoPromedio2 = ReadCurrency(b, 95);
  r.CostoAnteriorBs = ReadCurrency(b, 124);
  r.CostoAnteriorEx = ReadCurrency(b, 161);
  r.CostoActualBs = ReadCurrency(b, 169);
  // SlotOf takes the slot from this selector; without it the working prices could not be told from
  // the decoys.
  r.IndexPrecioH = ReadDouble(b, 181);
  r.CostoActualEx = ReadCurrency(b, 199);
  r.CostoPromedioBs = ReadCurrency(b, 207);
  r.CostoPromedio3 = ReadCurrency(b, 229);
  r.CostoPromedioEx = ReadCurrency(b, 247);
  r.MImpuesto1 = ReadCurrency(b, 255);
  r.MImpuesto2 = ReadCurrency(b, 263);
  // The percentage flags are not part of TCostsAndPrices either, but GetImpuesto needs them to
  // tell a rate from a fixed amount when the prices are reworked.
  r.PorcentImp1 = ReadBoolean(b, 292);
  r.Excento1 = ReadBoolean(b, 293);
  r.PorcentImp2 = ReadBoolean(b, 294);
  r.Excento2 = ReadBoolean(b, 295);
  r.CostoPromedio4 = ReadCurrency(b, 296);
}

// Completes the amounts with the margins, flags and decoys. `b` must hold at least 320 bytes. The
// offsets mirror WritePrecio, and a field moved in one only would be read from another field's
// bytes.
RegUnPrecio ReadPrecio(std::span<const uint8_t> b) {
  RegUnPrecio p;
  ReadPrecioAmounts(b, p);
  p.Code30 = ReadI16(b, 0);
  p.Code31 = ReadExtended(b, 8);
  p.Code32 = ReadExtended(b, 24);
  p.PorcUtil = ReadBoolean(b, 56);
  p.PorcUtilEx = ReadBoolean(b, 57);
  p.Code33 = ReadI16(b, 58);
  p.Code34 = ReadExtended(b, 64);
  p.Code35 = ReadExtended(b, 80);
  p.Code36 = ReadRawShortText(b, 90, 10);
  p.Utilidad = ReadCurrency(b, 104);
  p.UtilidadEx = ReadCurrency(b, 112);
  p.Code37 = ReadI32(b, 120);
  p.Code38 = ReadExtended(b, 128);
  p.Code39 = ReadExtended(b, 160);
  p.Code40 = ReadRawShortText(b, 170, 4);
  ReadDoubles(b, 176, p.Code41);
  p.Code42 = ReadI32(b, 208);
  p.Code43 = ReadExtended(b, 216);
  p.Code44 = ReadBoolean(b, 248);
  p.Code45 = ReadRawShortText(b, 249, 5);
  p.TipoRound = ReadU8(b, 288);
  p.Code46 = ReadBoolean(b, 289);
  p.Code47 = ReadFloat(b, 312);
  return p;
}

// `b` is the level's 320 bytes, zero on entry (the gaps stay zero).
void WritePrecio(std::span<uint8_t> b, const RegUnPrecio& p) {
  // Fields of 8 bytes or more start on multiples of 8 here, which is where the gaps come from:
  // Code30 ends at byte 1 and Code31 starts at 8. The outer record is packed without such gaps.
  WriteI16(b, 0, p.Code30);
  WriteExtended(b, 8, p.Code31);
  WriteExtended(b, 24, p.Code32);
  WriteCurrency(b, 40, p.SinImpuesto1);
  WriteCurrency(b, 48, p.TotalPrecio1);
  WriteBoolean(b, 56, p.PorcUtil);
  WriteBoolean(b, 57, p.PorcUtilEx);
  WriteI16(b, 58, p.Code33);
  WriteExtended(b, 64, p.Code34);
  WriteExtended(b, 80, p.Code35);
  WriteRawShortText(b, 90, 10, p.Code36);
  WriteCurrency(b, 104, p.Utilidad);
  WriteCurrency(b, 112, p.UtilidadEx);
  WriteI32(b, 120, p.Code37);
  WriteExtended(b, 128, p.Code38);
  WriteCurrency(b, 144, p.SinImpuesto2);
  WriteCurrency(b, 152, p.TotalPrecio2);
  WriteExtended(b, 160, p.Code39);
  WriteRawShortText(b, 170, 4, p.Code40);
  WriteDoubles(b, 176, p.Code41);
  WriteCurrency(b, 200, p.SinImpuesto);
  WriteI32(b, 208, p.Code42);
  WriteExtended(b, 216, p.Code43);
  WriteCurrency(b, 232, p.SinImpuesto4);
  WriteCurrency(b, 240, p.TotalPrecio4);
  WriteBoolean(b, 248, p.Code44);
  WriteRawShortText(b, 249, 5, p.Code45);
  WriteCurrency(b, 256, p.MtoImpuesto1);
  WriteCurrency(b, 264, p.MtoImpuesto2);
  WriteCurrency(b, 272, p.TotalPrecio);
  WriteCurrency(b, 280, p.TotalPrecioEx);
  WriteU8(b, 288, p.TipoRound);
  WriteBoolean(b, 289, p.Code46);
  WriteCurrency(b, 296, p.SinImpuesto3);
  WriteCurrency(b, 304, p.TotalPrecio3);
  WriteFloat(b, 312, p.Code47);
}

// --- Random decoys ---

int16_t RandomSmall() { return static_cast<int16_t>(static_cast<uint16_t>(RandomAllow(100, kRandomMaximum))); }
// Any positive value below the maximum; the lower bound 0 is not drawn.
int32_t RandomWhole() { return RandomAllow(0, kRandomMaximum); }
float RandomFloat() { return static_cast<float>(RandomAllow(999999, kRandomMaximum)); }
// Adds a number of hundredths to a whole number, which gives the decoy decimals like those of a
// real amount. The second draw is not limited to 99: a draw of 12,345 adds 123.45.
double RandomReal() {
  const double whole = RandomAllow(0, kRandomMaximum);
  return whole + RandomAllow(90, kRandomMaximum) / 100.0;
}
TExtended RandomExtended() { return ExtendedFromDouble(RandomReal()); }
Currency RandomAmount() { return Currency::FromDouble(RandomReal()); }

// The slot of a stored record, or 0 when it has none. The selector comes
// from a BLOB: NaN, infinities and values beyond any slot are refused before
// truncating, which would otherwise be undefined.
int SlotOf(const RegCostos& record) {
  // A selector of 4819 gives 4819 - 4817 = 2, the second slot. An all-zero record gives -4817 and
  // so has no slot.
  const double slot = record.IndexPrecioH - kCostosSelectorOffset;
  // Written as a negated range test because each comparison with NaN is false, which sends NaN to
  // the refusal as well. The upper bound is 5 and not 4 because the fraction is cut afterwards:
  // 4.5 still means slot 4.
  if (!(slot >= 1.0 && slot < 5.0)) return 0;
  return static_cast<int>(slot);
}

// Returns a reference into the record, so WriteFixedCostos stores through it and ReadFixedCostos
// reads through it. The default branch serves slot 4; callers pass 1 to 4, from SlotOf or from the
// draw.
Currency& AverageSlot(RegCostos& record, int slot) {
  switch (slot) {
    case 1:
      return record.CostoPromedio1;
    case 2:
      return record.CostoPromedio2;
    case 3:
      return record.CostoPromedio3;
    default:
      return record.CostoPromedio4;
  }
}

// Holds references into one price level, not copies: assigning to a member changes the level, even
// through a const PricePair. It must not outlive that level.
struct PricePair {
  Currency& SinImpuesto;
  Currency& TotalPrecio;
};
// Must map slots the same way for writing and reading, since this mapping alone links the stored
// selector to the pair that holds the real prices.
PricePair PriceSlot(RegUnPrecio& level, int slot) {
  switch (slot) {
    case 1:
      return {level.SinImpuesto1, level.TotalPrecio1};
    case 2:
      return {level.SinImpuesto2, level.TotalPrecio2};
    case 3:
      return {level.SinImpuesto3, level.TotalPrecio3};
    default:
      return {level.SinImpuesto4, level.TotalPrecio4};
  }
}

}  // namespace

// Builds sign, exponent and significand separately, then lays them out lowest byte first. For 1.0,
// frexp gives 0.5 and exponent 1, so the significand is 2^63 and the exponent field 1 - 1 + 16383
// = 0x3FFF; the bytes are seven 00, then 80 FF 3F. Zero skips all branches and keeps only its
// sign.
TExtended ExtendedFromDouble(double value) {
  TExtended result{};
  uint16_t sign_exponent = std::signbit(value) ? 0x8000 : 0;
  uint64_t significand = 0;
  if (std::isnan(value)) {
    sign_exponent |= 0x7FFF;
    significand = 0xC000000000000000ULL;  // quiet NaN
  } else if (std::isinf(value)) {
    sign_exponent |= 0x7FFF;
    // Infinity has just the integer bit set; a further bit below it would make the value a NaN.
    significand = 0x8000000000000000ULL;
  } else if (value != 0) {
    int exponent = 0;
    // |value| = fraction × 2^exponent, fraction in [0.5, 1): 64 bits hold it
    // exactly, with the integer bit on top.
    const double fraction = std::frexp(std::fabs(value), &exponent);
    significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // frexp puts the fraction in [0.5, 1) while the format counts from [1, 2), hence the 1 taken
    // off. Subnormal doubles need no special case: the smallest, 2^-1074, gets 15309, still a
    // normal extended exponent.
    sign_exponent |= static_cast<uint16_t>(exponent - 1 + kExponentBias);
  }
  for (int i = 0; i < 8; ++i) result[static_cast<std::size_t>(i)] = static_cast<uint8_t>(significand >> (8 * i));
  result[8] = static_cast<uint8_t>(sign_exponent);
  result[9] = static_cast<uint8_t>(sign_exponent >> 8);
  return result;
}

// Inverse of ExtendedFromDouble. For 1.0 the significand is 2^63 and the exponent field 16383, so
// ldexp scales by 2^-63 and returns 1. Values beyond the range of a double come out as infinity.
double ExtendedToDouble(const TExtended& value) {
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = significand << 8 | value[static_cast<std::size_t>(i)];
  const uint16_t sign_exponent = static_cast<uint16_t>(value[8] | value[9] << 8);
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & 0x7FFF;
  double magnitude = 0;
  if (exponent == 0x7FFF) {
    // The shift drops the explicit integer bit; what remains is zero for infinity and nonzero for
    // a NaN.
    magnitude = (significand << 1) == 0 ? HUGE_VAL : std::nan("");
  } else if ((significand >> 63) != 0) {
    // The conversion to double rounds the 64-bit significand to 53 bits. The extra 63 in the
    // exponent makes up for reading the significand as a whole number instead of 1.xxx.
    magnitude = std::ldexp(static_cast<double>(significand), exponent - kExponentBias - 63);
  }
  return negative ? -magnitude : magnitude;
}

// Writes the record exactly as given and hides nothing, so a working record passed here would show
// its clear prices; FixedCostosImage is the path that hides them first. Fields follow one another
// without alignment: Code07 at 113 takes 1 + 10 bytes and CostoAnteriorBs follows at 124.
std::array<uint8_t, kRegCostosSize> CostosImage(const RegCostos& r) {
  std::array<uint8_t, kRegCostosSize> image{};
  const std::span<uint8_t> b(image);
  WriteI16(b, 0, r.Code01);
  WriteExtended(b, 2, r.Code02);
  WriteExtended(b, 12, r.Code03);
  WriteCurrency(b, 22, r.CostoPromedio1);
  WriteShortText(b, 30, 50, r.CodeCompra);
  WriteBoolean(b, 81, r.VImpuesto1);
  WriteBoolean(b, 82, r.VImpuesto2);
  WriteI16(b, 83, r.Code04);
  WriteExtended(b, 85, r.Code05);
  WriteCurrency(b, 95, r.CostoPromedio2);
  WriteExtended(b, 103, r.Code06);
  WriteRawShortText(b, 113, 10, r.Code07);
  WriteCurrency(b, 124, r.CostoAnteriorBs);
  WriteI32(b, 132, r.Code08);
  WriteExtended(b, 136, r.Code09);
  WriteExtended(b, 146, r.Code10);
  WriteRawShortText(b, 156, 4, r.Code11);
  WriteCurrency(b, 161, r.CostoAnteriorEx);
  WriteCurrency(b, 169, r.CostoActualBs);
  WriteFloat(b, 177, r.Code12);
  WriteDouble(b, 181, r.IndexPrecioH);
  WriteExtended(b, 189, r.Code13);
  WriteCurrency(b, 199, r.CostoActualEx);
  WriteCurrency(b, 207, r.CostoPromedioBs);
  WriteFloat(b, 215, r.Code14);
  WriteExtended(b, 219, r.Code15);
  WriteCurrency(b, 229, r.CostoPromedio3);
  WriteBoolean(b, 237, r.Code16);
  WriteRawShortText(b, 238, 8, r.Code17);
  WriteCurrency(b, 247, r.CostoPromedioEx);
  WriteCurrency(b, 255, r.MImpuesto1);
  WriteCurrency(b, 263, r.MImpuesto2);
  WriteI32(b, 271, r.Code18);
  WriteExtended(b, 275, r.Code19);
  WriteBoolean(b, 285, r.Percibido);
  WriteRawShortText(b, 286, 5, r.Code21);
  WriteBoolean(b, 292, r.PorcentImp1);
  WriteBoolean(b, 293, r.Excento1);
  WriteBoolean(b, 294, r.PorcentImp2);
  WriteBoolean(b, 295, r.Excento2);
  WriteCurrency(b, 296, r.CostoPromedio4);
  WriteDouble(b, 304, r.FechaVencimiento);
  WriteShortText(b, 312, 42, r.NumeroDeLote);
  WriteDouble(b, 355, r.CostoReferencia);
  WriteDoubles(b, 363, r.Code22);
  for (std::size_t i = 0; i < r.Precios.size(); ++i) {
    // Each level gets a window of its own, so WritePrecio can count offsets from 0. The last one,
    // i = 5, starts at 387 + 1,600 = 1,987 and ends with the image.
    WritePrecio(b.subspan(kPreciosOffset + i * kRegUnPrecioSize, kRegUnPrecioSize), r.Precios[i]);
  }
  return image;
}

std::array<uint8_t, kRegUnPrecioSize> PrecioImage(const RegUnPrecio& level) {
  std::array<uint8_t, kRegUnPrecioSize> image{};
  WritePrecio(image, level);
  return image;
}

// Takes any length: a short image is filled up with zeros and bytes past 320 are dropped. The
// prices come back as stored, because the slot is known only to the whole record.
RegUnPrecio PrecioFromImage(std::span<const uint8_t> image) {
  std::array<uint8_t, kRegUnPrecioSize> padded{};
  std::copy_n(image.begin(), std::min(image.size(), padded.size()), padded.begin());
  return ReadPrecio(padded);
}

// Decodes only. The result is still in stored form, with random clear prices when a slot is set,
// until ReadFixedCostos has run on it.
RegCostos CostosFromImage(std::span<const uint8_t> image) {
  std::array<uint8_t, kRegCostosSize> padded{};
  std::copy_n(image.begin(), std::min(image.size(), padded.size()), padded.begin());
  const std::span<const uint8_t> b(padded);
  RegCostos r;
  ReadCostAmounts(b, r);
  r.Code01 = ReadI16(b, 0);
  r.Code02 = ReadExtended(b, 2);
  r.Code03 = ReadExtended(b, 12);
  r.CodeCompra = ReadShortText(b, 30, 50);
  r.VImpuesto1 = ReadBoolean(b, 81);
  r.VImpuesto2 = ReadBoolean(b, 82);
  r.Code04 = ReadI16(b, 83);
  r.Code05 = ReadExtended(b, 85);
  r.Code06 = ReadExtended(b, 103);
  r.Code07 = ReadRawShortText(b, 113, 10);
  r.Code08 = ReadI32(b, 132);
  r.Code09 = ReadExtended(b, 136);
  r.Code10 = ReadExtended(b, 146);
  r.Code11 = ReadRawShortText(b, 156, 4);
  r.Code12 = ReadFloat(b, 177);
  r.Code13 = ReadExtended(b, 189);
  r.Code14 = ReadFloat(b, 215);
  r.Code15 = ReadExtended(b, 219);
  r.Code16 = ReadBoolean(b, 237);
  r.Code17 = ReadRawShortText(b, 238, 8);
  r.Code18 = ReadI32(b, 271);
  r.Code19 = ReadExtended(b, 275);
  r.Percibido = ReadBoolean(b, 285);
  r.Code21 = ReadRawShortText(b, 286, 5);
  r.FechaVencimiento = ReadDouble(b, 304);
  r.NumeroDeLote = ReadShortText(b, 312, 42);
  r.CostoReferencia = ReadDouble(b, 355);
  ReadDoubles(b, 363, r.Code22);
  for (std::size_t i = 0; i < r.Precios.size(); ++i) {
    r.Precios[i] = ReadPrecio(b.subspan(kPreciosOffset + i * kRegUnPrecioSize, kRegUnPrecioSize));
  }
  return r;
}

// Copies the clear SinImpuesto of each level, so the record must be in working form; on a stored
// one these prices would be the random ones.
TCostsAndPrices CostsAndPricesOf(const RegCostos& r) {
  TCostsAndPrices to;
  to.CostoAnteriorBs = r.CostoAnteriorBs;
  to.CostoAnteriorEx = r.CostoAnteriorEx;
  to.CostoActualBs = r.CostoActualBs;
  to.CostoActualEx = r.CostoActualEx;
  to.CostoPromedioBs = r.CostoPromedioBs;
  to.CostoPromedioEx = r.CostoPromedioEx;
  to.MImpuesto1 = r.MImpuesto1;
  to.MImpuesto2 = r.MImpuesto2;
  to.Excento1 = r.Excento1;
  to.Excento2 = r.Excento2;
  for (std::size_t i = 0; i < to.Precios.size(); ++i)
    to.Precios[i] = {r.Precios[i].SinImpuesto, r.Precios[i].MtoImpuesto1, r.Precios[i].MtoImpuesto2};
  return to;
}

TCostsAndPrices CostsAndPricesFromImage(std::span<const uint8_t> image) {
  std::array<uint8_t, kRegCostosSize> padded{};
  std::span<const uint8_t> b = image;
  // Only a short image is copied and padded. A full one is read in place, which spares a copy of
  // 2,307 bytes for each product in a long walk.
  if (image.size() < kRegCostosSize) {
    std::copy_n(image.begin(), image.size(), padded.begin());
    b = padded;
  }
  // Only what ReadFixedCostos works from and what the result keeps.
  RegCostos r;
  // The fields not decoded here keep their defaults; ReadFixedCostos and CostsAndPricesOf do not
  // read them.
  ReadCostAmounts(b, r);
  for (std::size_t i = 0; i < r.Precios.size(); ++i)
    ReadPrecioAmounts(b.subspan(kPreciosOffset + i * kRegUnPrecioSize, kRegUnPrecioSize), r.Precios[i]);
  ReadFixedCostos(r);
  return CostsAndPricesOf(r);
}

// Works on a record in working form only. A second call without ReadFixedCostos in between would
// take the random clear prices for the real ones and overwrite every slot, losing the working
// prices for good.
void WriteFixedCostos(RegCostos& r) {
  r.Code01 = RandomSmall();
  r.Code04 = RandomSmall();
  for (TExtended* decoy :
       {&r.Code02, &r.Code03, &r.Code05, &r.Code06, &r.Code09, &r.Code10, &r.Code13, &r.Code15, &r.Code19}) {
    *decoy = RandomExtended();
  }
  r.Code07 = GenString(10);
  r.Code08 = RandomWhole();
  r.Code18 = RandomWhole();
  r.Code11 = GenString(4);
  r.Code12 = RandomFloat();
  r.Code14 = RandomFloat();
  r.Code16 = true;
  r.Code17 = GenString(8);
  r.Code21 = GenString(5);
  for (double& decoy : r.Code22) decoy = RandomReal();

  // The bounds are exclusive, so this draws 1 to 4. One slot serves the average cost and all six
  // levels, which is why a single selector is enough to read them back.
  const int slot = RandomAllow(0, 5);
  // Only the drawn slot is set: the other three average costs keep what they held, and
  // CostoPromedioBs itself stays in clear.
  AverageSlot(r, slot) = r.CostoPromedioBs;

  for (RegUnPrecio& level : r.Precios) {
    level.Code30 = RandomSmall();
    level.Code33 = RandomSmall();
    for (TExtended* decoy :
         {&level.Code31, &level.Code32, &level.Code34, &level.Code35, &level.Code38, &level.Code39, &level.Code43}) {
      *decoy = RandomExtended();
    }
    for (double& decoy : level.Code41) decoy = RandomReal();
    level.Code36 = GenString(10);
    level.Code37 = RandomWhole();
    level.Code42 = RandomWhole();
    level.Code40 = GenString(4);
    level.Code44 = false;
    level.Code45 = GenString(5);
    level.Code46 = true;
    level.Code47 = RandomFloat();
    // All four pairs get decoys first; the real pair then replaces the one of the slot. In the
    // opposite order the decoys would wipe out the real prices.
    for (Currency* price : {&level.SinImpuesto1, &level.TotalPrecio1, &level.SinImpuesto2, &level.TotalPrecio2,
                            &level.SinImpuesto3, &level.TotalPrecio3, &level.SinImpuesto4, &level.TotalPrecio4}) {
      *price = RandomAmount();
    }
    const PricePair pair = PriceSlot(level, slot);
    // The real prices must be in the slot before the clear fields are randomized below, as they
    // exist nowhere else in the level.
    pair.SinImpuesto = level.SinImpuesto;
    pair.TotalPrecio = level.TotalPrecio;
    level.SinImpuesto = RandomAmount();
    level.TotalPrecio = RandomAmount();
  }
  // Slot 3 is stored as 4820; SlotOf takes the offset off again.
  r.IndexPrecioH = slot + kCostosSelectorOffset;
}

// Hides the prices on a copy, so the caller can go on using its own record. The slot and decoys
// are drawn anew on each call, so two images of the same record normally differ.
std::array<uint8_t, kRegCostosSize> FixedCostosImage(const RegCostos& record) {
  RegCostos stored = record;
  WriteFixedCostos(stored);
  return CostosImage(stored);
}

// The slots are only read, not cleared, and the selector stays, which is what makes a repeated
// call harmless.
void ReadFixedCostos(RegCostos& r) {
  if (const int slot = SlotOf(r); slot != 0) {
    r.CostoPromedioBs = AverageSlot(r, slot);
    for (RegUnPrecio& level : r.Precios) {
      const PricePair pair = PriceSlot(level, slot);
      level.SinImpuesto = pair.SinImpuesto;
      level.TotalPrecio = pair.TotalPrecio;
    }
  }
  // Stands outside the slot test, so a record with no valid slot is recalculated too. It must
  // follow the restoring, which would otherwise put the stored local prices back over the new
  // ones.
  if (Settings().FactorAplicar > 0) RecalculandoPreciosIVA(r);
}

void RecalculandoPreciosIVA(RegCostos& r) {
  // Level 1 decides for the whole record. Once it has a foreign price, the other levels are
  // reworked as well, and one whose own foreign price is 0 gets a SinImpuesto of 0.
  if (r.Precios[0].TotalPrecioEx <= Currency()) return;
  const Currency factor = Currency::FromDouble(Settings().FactorAplicar);
  for (int level = 1; level <= kPriceLevels; ++level) {
    RegUnPrecio& price = r.Precios[static_cast<std::size_t>(level - 1)];
    // Must come before the taxes, since GetImpuesto takes SinImpuesto from the record as its base.
    // A foreign price of 10 with factor 40 gives 400; a 16 percent tax then adds 64 and
    // TotalPrecio becomes 464 with the other tax off.
    price.SinImpuesto = TruncDecimalAllow(true, price.TotalPrecioEx * factor, 0, true);
    price.MtoImpuesto1 = GetImpuesto(r, 0, level);
    price.MtoImpuesto2 = GetImpuesto(r, 1, level);
    price.TipoRound = 0;
    price.TotalPrecio = price.SinImpuesto + price.MtoImpuesto1 + price.MtoImpuesto2;
  }
}

Currency GetImpuesto(const RegCostos& r, int tax, int level) {
  // Refuses bad arguments first, because level - 1 is used as an array index further down.
  if (level < 1 || level > kPriceLevels || (tax != 0 && tax != 1)) return Currency();
  const bool active = tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2;
  const bool exempt = tax == 0 ? r.Excento1 : r.Excento2;
  const bool percent = tax == 0 ? r.PorcentImp1 : r.PorcentImp2;
  const Currency rate = tax == 0 ? r.MImpuesto1 : r.MImpuesto2;
  // Tested before the kind of tax, so an exempt product pays no fixed amount either.
  if (!active || exempt) return Currency();
  if (!percent) return rate;
  const Currency base = r.Precios[static_cast<std::size_t>(level - 1)].SinImpuesto;
  // The rate is in percent: a base of 200 at rate 16 gives 200 × 16 ÷ 100 = 32.
  return TruncDecimalAllow(true, Currency::MulDiv(base, rate, Currency::FromInteger(100)), 0, true);
}

std::string GenString(int length) {
  std::string text;
  // Codes above 127 make this text invalid as UTF-8, so it has to go through the raw text codec,
  // which copies bytes unchanged. Code 0 is not drawn.
  for (int i = 0; i < length; ++i) text += static_cast<char>(RandomAllow(1, 250));
  return text;
}

// Expects a working record, as it copies the clear prices but not the slots. IndexPrecioH stays 0
// in the result, so ReadFixedCostos finds no slot there and does not replace the copied prices.
// CodeCompra, NumeroDeLote, Percibido and CostoReferencia are left out.
RegCostos CamposDeLinea(const RegCostos& from) {
  RegCostos to;
  to.FechaVencimiento = from.FechaVencimiento;
  to.VImpuesto1 = from.VImpuesto1;
  to.VImpuesto2 = from.VImpuesto2;
  to.CostoAnteriorBs = from.CostoAnteriorBs;
  to.CostoAnteriorEx = from.CostoAnteriorEx;
  to.CostoActualBs = from.CostoActualBs;
  to.CostoActualEx = from.CostoActualEx;
  to.CostoPromedioBs = from.CostoPromedioBs;
  to.CostoPromedioEx = from.CostoPromedioEx;
  to.MImpuesto1 = from.MImpuesto1;
  to.MImpuesto2 = from.MImpuesto2;
  to.PorcentImp1 = from.PorcentImp1;
  to.Excento1 = from.Excento1;
  to.PorcentImp2 = from.PorcentImp2;
  to.Excento2 = from.Excento2;
  for (std::size_t i = 0; i < to.Precios.size(); ++i) {
    const RegUnPrecio& p = from.Precios[i];
    RegUnPrecio& q = to.Precios[i];
    q.PorcUtil = p.PorcUtil;
    q.PorcUtilEx = p.PorcUtilEx;
    q.Utilidad = p.Utilidad;
    q.UtilidadEx = p.UtilidadEx;
    q.SinImpuesto = p.SinImpuesto;
    q.MtoImpuesto1 = p.MtoImpuesto1;
    q.MtoImpuesto2 = p.MtoImpuesto2;
    q.TotalPrecio = p.TotalPrecio;
    q.TotalPrecioEx = p.TotalPrecioEx;
    q.TipoRound = p.TipoRound;
  }
  return to;
}
