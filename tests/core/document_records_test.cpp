/*
 * Checks the stored form of a payment line byte by byte against an image built by hand, then the
 * blob of ten such lines and the texts of a document header. Encoding and decoding are compared
 * with that image separately, so an error made the same way in both cannot cancel out. The
 * remaining tests feed the decoder short blobs, overlong lengths and damaged amounts, and fix
 * which of them are read leniently and which throw.
 */
#include "core/document_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Builds a short string as stored: a length byte, the characters, then zeros up to the capacity.
// "USD" with capacity 4 gives 3, 'U', 'S', 'D', 0. The text must not be longer than the capacity,
// as the copy goes by the text's own size.
std::string Short(std::string_view text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  std::memcpy(field.data() + 1, text.data(), text.size());
  return field;
}

// Copies the bits of the value unchanged and turns the bytes round on a big-endian machine, so the
// expected image is the same on any platform.
template <typename T>
void PutLittleEndian(std::vector<uint8_t>& bytes, std::size_t offset, T value) {
  auto raw = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
  if constexpr (std::endian::native == std::endian::big) std::reverse(raw.begin(), raw.end());
  std::copy(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutText(std::vector<uint8_t>& bytes, std::size_t offset, const std::string& field) {
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

RegFormadePago SamplePago(int line) {
  RegFormadePago p;
  p.TipoPago = line % 7;
  p.BancoTarjeta = "Banco Ñ " + std::to_string(line);
  p.Detalle = "Cheque 00" + std::to_string(line);
  p.CodeMoneda = line % 2 ? "USD" : "";
  p.OrigenPago = static_cast<uint8_t>(line % 2);
  p.CodeAutoRetencion = "R" + std::to_string(line);
  p.BaseRetencion = Curr("100.25") * line;
  p.RetencionIVA = line == 3;
  p.MontoBsViejos = Curr("0.5") * line;
  p.MontoPago = Currency::FromScaled(1234567 * (line + 1));
  p.NoEsEfectivo = line != 0;
  return p;
}

}  // namespace

TEST(DocumentRecords, PaymentLineIsStoredAtItsOffsets) {
  const RegFormadePago pago = SamplePago(3);
  // Starts as zeros, so the bytes between fields, such as 137 to 143 before the double at 144, are
  // expected to be written as zero.
  std::vector<uint8_t> expected(168, 0);
  PutLittleEndian<int32_t>(expected, 0, 3);
  // The record keeps its texts in a single-byte character set: the Ñ, two bytes in the program's
  // UTF-8 string, is the one byte D1 here and counts once in the length.
  PutText(expected, 4, Short("Banco \xD1 3", 40));
  PutText(expected, 45, Short("Cheque 003", 70));
  PutText(expected, 116, Short("USD", 4));
  expected[121] = 1;
  PutText(expected, 122, Short("R3", 5));
  PutLittleEndian<double>(expected, 128, 300.75);
  expected[136] = 1;
  PutLittleEndian<double>(expected, 144, 1.5);
  PutLittleEndian<int64_t>(expected, 152, 1234567 * 4);
  expected[160] = 1;

  // Filled with AA and not with zeros, so a byte the encoder leaves untouched, gaps included,
  // makes the comparison fail.
  std::vector<uint8_t> stored(168, 0xAA);
  EncodeFormadePago(pago, stored);
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(DecodeFormadePago(expected), pago);
}

TEST(DocumentRecords, TenPaymentLinesRoundTripThroughTheirBlob) {
  AFormadePago pagos;
  for (int i = 0; i < 10; ++i) pagos[i] = SamplePago(i);
  const std::vector<uint8_t> blob = EncodeFormasdePago(pagos);
  ASSERT_EQ(blob.size(), 1680u);
  EXPECT_EQ(DecodeFormasdePago(blob), pagos);
  EXPECT_EQ(EncodeFormasdePago(DecodeFormasdePago(blob)), blob);
  // Each line sits in its own 168-byte slot.
  EXPECT_EQ(DecodeFormadePago(std::span<const uint8_t>(blob).subspan(7 * 168)), pagos[7]);
}

TEST(DocumentRecords, ShortOrEmptyPaymentBlobReadsAsEmptyLines) {
  AFormadePago pagos;
  pagos[0] = SamplePago(1);
  std::vector<uint8_t> blob = EncodeFormasdePago(pagos);
  // 200 bytes are one line of 168 and 32 bytes of the next. The incomplete line is read as an
  // empty one, not as a half-filled one.
  blob.resize(200);  // the first line and part of the second
  const AFormadePago read = DecodeFormasdePago(blob);
  EXPECT_EQ(read[0], pagos[0]);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(read[i], RegFormadePago{}) << i;
  EXPECT_EQ(DecodeFormasdePago({}), AFormadePago{});
  // A single line is stricter than the blob: one byte short of 168 throws.
  EXPECT_THROW(DecodeFormadePago(std::vector<uint8_t>(167)), std::invalid_argument);
}

TEST(DocumentRecords, ShortTextsKeepAtMostTheirCapacity) {
  RegEncOperacion header;
  header.Total_DireccionDespacho[0] = std::string(130, 'x');
  // The capacity counts characters as stored, not UTF-8 bytes: 99 y's and one ñ are 101 bytes in
  // memory but fill exactly 100 places, so the z is dropped and the ñ is not split.
  header.Total_DireccionDespacho[1] = std::string(99, 'y') + "ñz";
  EXPECT_EQ(header.Total_DireccionDespacho[0].str().size(), 100u);
  EXPECT_EQ(header.Total_DireccionDespacho[1].str(), std::string(99, 'y') + "ñ");
  header.NumeroDocumento = "0000000000000000000000000000001234";
  EXPECT_EQ(header.NumeroDocumento.str(), "000000000000000000000000000000");

  // A stored line cut at its capacity: 4 characters of "EUROS".
  RegFormadePago p;
  p.CodeMoneda = "EUROS";
  std::vector<uint8_t> bytes(168);
  EncodeFormadePago(p, bytes);
  EXPECT_EQ(bytes[116], 4);
  EXPECT_EQ(DecodeFormadePago(bytes).CodeMoneda, "EURO");
}

TEST(DocumentRecords, OverlongStoredLengthDoesNotReadTheNextField) {
  std::vector<uint8_t> bytes(168, 0);
  // The length byte is limited to the field's capacity of 4. Trusting the 200 would run on into
  // OrigenPago and the fields after it.
  bytes[116] = 200;  // CodeMoneda claims 200 characters
  for (int i = 117; i < 121; ++i) bytes[i] = 'A';
  bytes[121] = 1;  // OrigenPago
  const RegFormadePago p = DecodeFormadePago(bytes);
  EXPECT_EQ(p.CodeMoneda, "AAAA");
  EXPECT_EQ(p.OrigenPago, 1);
}

TEST(DocumentRecords, StoredDoubleAmountsReadAsTheirDecimal) {
  std::vector<uint8_t> bytes(168, 0);
  // The double is rounded to the decimals an amount has, so the binary error of the sum disappears
  // and the result equals 0.3 exactly.
  PutLittleEndian<double>(bytes, 128, 0.1 + 0.2);  // 0.30000000000000004
  PutLittleEndian<double>(bytes, 144, 1234567.89);
  const RegFormadePago p = DecodeFormadePago(bytes);
  EXPECT_EQ(p.BaseRetencion, Curr("0.3"));
  EXPECT_EQ(p.MontoBsViejos, Curr("1234567.89"));
  // A value no amount can have is a damaged line, not a zero amount.
  for (const double damaged : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    PutLittleEndian<double>(bytes, 144, damaged);
    EXPECT_THROW(DecodeFormadePago(bytes), std::invalid_argument) << damaged;
  }
}
