// The branch configuration record read from the head office's file: the
// fields at their offsets, and a missing or damaged file granting nothing.
#include "core/branch_config.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/record_bytes.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class BranchConfigTest : public CoreTest {
 protected:
  // The base set-up resets the settings, so it must run before DATABASEPATH is pointed at the
  // temporary folder; in the other order the path would be lost. The folder is made but left
  // empty, so each test starts with the configuration file missing.
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    std::filesystem::create_directories(dir.File("EMPRE001/DATA/Sucursales"));
  }
  // Replaces the whole file, since an output stream truncates by default, so a shorter image
  // leaves no tail of a longer one. Binary mode keeps each byte as given, and the stream closes on
  // return, so a read that follows sees the full size.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream file(dir.File("EMPRE001/DATA/Sucursales/qzMatConfig.CFG"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  kelvo_test::TempDir dir;
};

TEST_F(BranchConfigTest, TheFieldsAreReadAtTheirOffsetsFromTheHeadOfficeFile) {
  std::vector<uint8_t> bytes(kRegCasaMatrizSize, 0xEE);  // undefined bytes after each text
  // A short text is a length byte followed by its characters, so a capacity of 255 takes 256 bytes
  // and the next text starts at 256.
  WriteShortText(bytes, 0, 255, "DEP01");
  WriteShortText(bytes, 256, 255, std::string(12, '1') + std::string(24, '0'));
  WriteShortText(bytes, 512, 255, "0000000000011000000");
  WriteBoolean(bytes, 768, true);
  WriteBoolean(bytes, 769, false);
  WriteBoolean(bytes, 770, false);
  WriteBoolean(bytes, 771, true);
  WriteShortText(bytes, 1028, 255, "Sucursal Valencia");
  WriteShortText(bytes, 2052 + 101, 100, "segunda línea");
  // Each line of Detalle and Direccion takes 101 bytes. Direccion[20] starts at 4173 + 2020 = 6193
  // and ends just before PrefixCliente at 6294, so this checks the last line.
  WriteShortText(bytes, 4173 + 20 * 101, 100, "Av. Bolívar");
  WriteShortText(bytes, 6294, 10, "VAL");
  WriteBoolean(bytes, 6308, true);
  WriteShortText(bytes, 6310, 30, "B");
  bytes[6341] = 2;
  WriteBoolean(bytes, 6342, true);
  Write(bytes);

  const TRegCasaMatriz r = ReadRegCasaMatriz();
  EXPECT_EQ(r.DepositoMatriz, "DEP01");
  EXPECT_EQ(r.PoliticasMaestras, "111111111111000000000000000000000000");
  EXPECT_EQ(r.TransaccionesAllow, "0000000000011000000");
  EXPECT_TRUE(r.AllowModSistemas);
  EXPECT_FALSE(r.AllowModUsuarios);
  EXPECT_FALSE(r.ConsolidarExportacion);
  EXPECT_TRUE(r.DatosDeConsulta);
  EXPECT_EQ(r.Descripcion, "Sucursal Valencia");
  EXPECT_EQ(r.Detalle[1], "segunda línea");
  EXPECT_EQ(r.Direccion[20], "Av. Bolívar");
  EXPECT_EQ(r.PrefixCliente, "VAL");
  EXPECT_TRUE(r.EnviarClientes);
  EXPECT_EQ(r.SerieSucursal, "B");
  EXPECT_EQ(r.MetodoEnvio, 2);
  EXPECT_TRUE(r.CrearCuentasPendientes);
}

TEST_F(BranchConfigTest, AMissingOrDamagedFileGrantsNothing) {
  EXPECT_FALSE(ReadRegCasaMatriz().DatosDeConsulta);
  // With every byte set to 1, a flag taken from this image would read as true; the false flags
  // below show that a wrong size rejects the whole record.
  std::vector<uint8_t> bytes(kRegCasaMatrizSize - 1, 1);  // one byte short
  Write(bytes);
  const TRegCasaMatriz r = ReadRegCasaMatriz();
  EXPECT_FALSE(r.DatosDeConsulta);
  EXPECT_FALSE(r.AllowModSistemas);
  EXPECT_TRUE(r.PoliticasMaestras.empty());
}

TEST_F(BranchConfigTest, AHandMadeImageRoundTripsAndAnotherSizeIsRefused) {
  // Written byte by byte at the record's offsets, not through the writer.
  std::vector<uint8_t> image(kRegCasaMatrizSize, 0);
  // Bounds are not checked: the text must be at most 255 bytes, so that its length fits in one
  // byte, and must end inside the image.
  const auto put = [&](std::size_t offset, const std::string& text) {
    image[offset] = static_cast<uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) image[offset + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  put(0, "1");
  put(256, std::string(36, '1'));
  put(512, std::string(19, '0'));
  image[770] = 1;
  put(772, "7");
  put(2052 + 2 * 101, "tercera");
  put(6310, "B");
  image[6341] = 1;
  put(6343, "0123456789ABCDEF0123");
  const std::string path = dir.File("EMPRE001/DATA/Sucursales/qzMatConfig.CFG");
  Write(image);

  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(path, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.DepositoSucursal, "7");
  EXPECT_EQ(r.SerieSucursal, "B");
  EXPECT_EQ(r.IdentidadMatriz, "0123456789ABCDEF0123");
  EXPECT_EQ(r.Detalle[2], "tercera");
  // The whole image is compared, so the encoder has to write zeros after the end of each text as
  // well.
  EXPECT_EQ(EncodeRegCasaMatriz(r), image);  // 6365-6839 stay zero

  const std::string copy = dir.File("copia.CFG");
  ASSERT_EQ(GrabarRegCasaMatriz(copy, r), "");
  std::ifstream in(copy, std::ios::binary);
  const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, image);

  image.pop_back();  // 6,839 bytes
  Write(image);
  const TRegCasaMatriz refused = LeerRegCasaMatriz(path, error);
  EXPECT_EQ(error, "El archivo de configuración " + path + " no es válido.");
  EXPECT_EQ(refused.DepositoSucursal, "");
  std::filesystem::remove(path);
  // The refusal message is still in error at this point, so the empty text expected next also
  // proves that reading clears it.
  LeerRegCasaMatriz(path, error);
  EXPECT_EQ(error, "");  // a missing file is the zero record, not an error
}

}  // namespace
