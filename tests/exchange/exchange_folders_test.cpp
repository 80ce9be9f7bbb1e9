// Package names: the four-digit code, reading a name back, and the rotation
// that keeps an older package of the same name.
#include "exchange/exchange_folders.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "exchange/exchange_error.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using ExchangeFoldersTest = ExchangeTest;

// The accepted range is 1 to 9999, padded with zeros. 10000 is refused rather than widening the
// field, because the dated names rely on a fixed four-digit tail.
TEST_F(ExchangeFoldersTest, BranchCodesAreFourDigitsAndOthersAreRefused) {
  EXPECT_EQ(FormatearCodeSucursal(7), "0007");
  EXPECT_EQ(FormatearCodeSucursal(9999), "9999");
  for (int code : {0, -3, 10000, 12345}) {
    EXPECT_THROW(FormatearCodeSucursal(code), EExchangeError) << code;
  }
}

// A dated name is prefix, eight-digit date and four-digit code. INITSUC names carry no date and an
// unpadded code, hence INITSUC7.
TEST_F(ExchangeFoldersTest, NamesAreBuiltAndReadBack) {
  const TPackageName sent{TPackageKind::SucEnv110, "20240305", 7};
  EXPECT_EQ(sent.File(), "SUCENV110202403050007.ZIP");
  // Parse() ignores the folder part and takes the extension in lower case too.
  const auto read = TPackageName::Parse("/x/RECIBOS/SUCENV11020240305" + FormatearCodeSucursal(7) + ".zip");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Kind, TPackageKind::SucEnv110);
  EXPECT_EQ(read->Fecha, "20240305");
  EXPECT_EQ(read->Sucursal, 7);
  EXPECT_EQ((TPackageName{TPackageKind::Initsuc, "", 7}.File()), "INITSUC7.ZIP");
  // Splits into FILEENV100, 20231231 and 0123, so the leading zero is dropped and the branch is
  // 123.
  const auto prices = TPackageName::Parse("FILEENV100202312310123.ZIP");
  ASSERT_TRUE(prices);
  EXPECT_EQ(prices->Kind, TPackageKind::FileEnv100);
  EXPECT_EQ(prices->Sucursal, 123);
  EXPECT_EQ(TPackageName::Parse("INITSUC42")->Sucursal, 42);
  // In order: one digit short, 30 February, letters for the code, code zero, an unknown kind,
  // INITSUC without a code, INITSUC with padding, and an unrelated file.
  for (const char* bad : {"SUCENV11020240230007.ZIP", "SUCENV110202402300007.ZIP", "SUCENV11020240305ABCD.ZIP",
                          "SUCENV110202403050000.ZIP", "FILEENV99202403050007.ZIP", "INITSUC", "INITSUC007",
                          "leame.txt"}) {
    EXPECT_FALSE(TPackageName::Parse(bad)) << bad;
  }
}

// The name is passed without its extension. Each call frees the .ZIP name for a new package, and
// lower numbers hold older ones.
TEST_F(ExchangeFoldersTest, AnOlderPackageMovesToTheNextFreeNumber) {
  const std::string folder = dir.File("ENVIOS/");
  std::filesystem::create_directories(folder);
  const std::string name = "SUCENV110202403050007";
  CheckNameFile(folder, name);  // nothing there: nothing happens
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  Store(folder + name + ".ZIP", {1});
  CheckNameFile(folder, name);
  Store(folder + name + ".ZIP", {2});
  CheckNameFile(folder, name);
  EXPECT_FALSE(std::filesystem::exists(folder + name + ".ZIP"));
  // The first package still holds its byte 1, so the second rotation skipped the taken .001
  // instead of overwriting it.
  EXPECT_EQ(Bytes(folder + name + ".001"), std::vector<uint8_t>{1});
  EXPECT_EQ(Bytes(folder + name + ".002"), std::vector<uint8_t>{2});
}

// Received packages share one RECIBOS folder, while each branch has its own folder named with the
// unpadded code. The paths end with a slash, so a file name can be appended directly.
TEST_F(ExchangeFoldersTest, FoldersLieUnderTheCompanysDataFolder) {
  EXPECT_EQ(SucursalesFolder(kRecibos), DataFolder() + "Sucursales/RECIBOS/");
  EXPECT_EQ(OficinaFolder(7, kEnvios), DataFolder() + "Sucursales/OFICINA7/ENVIOS/");
}

}  // namespace
