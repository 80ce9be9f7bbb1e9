// The stored form of a further form of payment's totals inside the shift
// file of the point-of-sale program.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "fiscal/point_of_sale_records.h"

namespace {

double DoubleAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  double value;
  std::memcpy(&value, &b[at], sizeof value);
  return value;
}

TEST(RegOtrosPagosTest, FieldsSitAtTheirStoredOffsetsAndReadBack) {
  RegOtrosPagos r;
  r.OrigenPago = 1;
  r.CodePago = "ZELLEX";  // one character past its width
  r.MontoPago = Currency::Parse("1250.5");
  r.MontoPagoBolivares = Currency::Parse("45017.9999");
  r.MtoUltimoPago = Currency::Parse("10");
  r.DocUltimoPago = "00001234";
  r.ClienteUltPago = "J-30123456-7";
  r.MontoCierreX = Currency::Parse("3.25");
  r.MontoCierreZ = Currency::Parse("0.0001");

  std::vector<std::uint8_t> b(80, 0xEE);
  CodificarRegOtrosPagos(r, b);

  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 7), "ZELLE");
  EXPECT_EQ(b[7], 0);  // padding
  EXPECT_EQ(DoubleAt(b, 8), 1250.5);
  EXPECT_EQ(DoubleAt(b, 16), 45017.9999);
  EXPECT_EQ(DoubleAt(b, 24), 10.0);
  EXPECT_EQ(b[32], 8);
  EXPECT_EQ(b[43], 10);
  EXPECT_EQ(std::string(b.begin() + 44, b.begin() + 54), "J-30123456");
  EXPECT_EQ(b[54], 0);
  EXPECT_EQ(b[55], 0);
  EXPECT_EQ(DoubleAt(b, 56), 3.25);
  EXPECT_EQ(DoubleAt(b, 64), 0.0001);
  EXPECT_EQ(b[72], 0xEE);  // nothing past the 72 bytes

  RegOtrosPagos back = DecodificarRegOtrosPagos(b);
  EXPECT_EQ(back.OrigenPago, 1);
  EXPECT_EQ(back.CodePago, "ZELLE");
  EXPECT_EQ(back.MontoPago, r.MontoPago);
  EXPECT_EQ(back.MontoPagoBolivares, r.MontoPagoBolivares);
  EXPECT_EQ(back.DocUltimoPago, "00001234");
  EXPECT_EQ(back.ClienteUltPago, "J-30123456");
  EXPECT_EQ(back.MontoCierreZ, r.MontoCierreZ);

  // A total no amount can have is a damaged record, not some other amount.
  for (const double damaged : {std::numeric_limits<double>::infinity(), -1e300}) {
    std::memcpy(&b[56], &damaged, sizeof damaged);
    EXPECT_THROW(DecodificarRegOtrosPagos(b), std::invalid_argument) << damaged;
  }
}

}  // namespace
