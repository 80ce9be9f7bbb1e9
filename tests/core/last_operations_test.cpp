// The last-operations list of a running-totals row: one entry written into
// the 1,680-byte image at its offsets, and an entry read back from a
// hand-made image (a bank account's reconciliation summary).
#include "core/last_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

TEST(UltimasOperacionesImageTest, OneEntryOfTheBlobIsReplaced) {
  RegUltimasOperaciones entry;
  entry.Documento = "00000042";
  entry.Fecha = 46096;
  entry.Monto = Curr("12.5");
  entry.FactorC = Curr("1");
  entry.User = 7;
  const std::vector<uint8_t> blob = UltimasOperacionesImage({}, 2, entry);
  ASSERT_EQ(blob.size(), 1680u);
  EXPECT_EQ(blob[112], 8);
  EXPECT_EQ(std::string(blob.begin() + 113, blob.begin() + 121), "00000042");
  double date = 0;
  std::memcpy(&date, blob.data() + 144, 8);
  EXPECT_EQ(date, 46096);
  int64_t amount = 0;
  std::memcpy(&amount, blob.data() + 152, 8);
  EXPECT_EQ(amount, 125000);
  EXPECT_EQ(blob[168], 7);
  EXPECT_EQ(std::count(blob.begin(), blob.begin() + 112, 0), 112) << "entry 1 untouched";
  EXPECT_EQ(UltimasOperacionesImage(blob, 16, entry), blob) << "entries past 15 write nothing";
}

TEST(UltimasOperacionesImageTest, AReconciliationSummaryIsReadAtItsOffsets) {
  std::vector<uint8_t> blob(1680, 0);
  const char text[] = "\x05" "CONC1";
  std::memcpy(blob.data(), text, 6);
  const double date = 45323;
  std::memcpy(blob.data() + 32, &date, 8);
  auto put64 = [&](std::size_t at, int64_t v) { std::memcpy(blob.data() + at, &v, 8); };
  auto put32 = [&](std::size_t at, int32_t v) { std::memcpy(blob.data() + at, &v, 4); };
  put64(40, 10000000);  // 1,000.00 before
  put64(48, 11500000);  // 1,150.00 after
  put32(56, 1);
  put32(60, 3);
  put32(64, 1);
  put32(68, 2);
  put32(72, 4);
  put64(80, 1500000);
  put64(88, 250000);
  put64(96, 4000000);
  put64(104, 1230000);
  const RegUltimasOperaciones entry = ReadUltimaOperacion(blob, 1);
  EXPECT_EQ(entry.Documento, "CONC1");
  EXPECT_EQ(entry.Fecha, 45323);
  EXPECT_EQ(entry.Monto, Curr("1000"));
  EXPECT_EQ(entry.FactorC, Curr("1150"));
  EXPECT_EQ(entry.User, 1);
  EXPECT_EQ(entry.NoCheques, 3);
  EXPECT_EQ(entry.NoDebitos, 1);
  EXPECT_EQ(entry.NoDepositos, 2);
  EXPECT_EQ(entry.NoCreditos, 4);
  EXPECT_EQ(entry.MtoCheques, Curr("150"));
  EXPECT_EQ(entry.MtoDebitos, Curr("25"));
  EXPECT_EQ(entry.MtoDepositos, Curr("400"));
  EXPECT_EQ(entry.MtoCreditos, Curr("123"));
  // Written back, the entry gives the same image; a short blob reads as zeros.
  EXPECT_EQ(UltimasOperacionesImage(blob, 1, entry), blob);
  EXPECT_EQ(ReadUltimaOperacion({}, 1), RegUltimasOperaciones());
  EXPECT_EQ(ReadUltimaOperacion(blob, 0), RegUltimasOperaciones());
}

}  // namespace
