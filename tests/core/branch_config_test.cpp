// The branch configuration record read from the head office's file: the
// fields at their offsets, and a missing or damaged file granting nothing.
#include "core/branch_config.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/record_bytes.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class BranchConfigTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    std::filesystem::create_directories(dir.File("EMPRE001/DATA/Sucursales"));
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream file(dir.File("EMPRE001/DATA/Sucursales/qzMatConfig.CFG"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  kelvo_test::TempDir dir;
};

TEST_F(BranchConfigTest, TheFieldsAreReadAtTheirOffsetsFromTheHeadOfficeFile) {
  std::vector<uint8_t> bytes(kRegCasaMatrizSize, 0xEE);  // undefined bytes after each text
  WriteShortText(bytes, 0, 255, "DEP01");
  WriteShortText(bytes, 256, 255, std::string(12, '1') + std::string(24, '0'));
  WriteShortText(bytes, 512, 255, "0000000000011000000");
  WriteBoolean(bytes, 768, true);
  WriteBoolean(bytes, 769, false);
  WriteBoolean(bytes, 770, false);
  WriteBoolean(bytes, 771, true);
  WriteShortText(bytes, 1028, 255, "Sucursal Valencia");
  WriteShortText(bytes, 2052 + 101, 100, "segunda línea");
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
  std::vector<uint8_t> bytes(kRegCasaMatrizSize - 1, 1);  // one byte short
  Write(bytes);
  const TRegCasaMatriz r = ReadRegCasaMatriz();
  EXPECT_FALSE(r.DatosDeConsulta);
  EXPECT_FALSE(r.AllowModSistemas);
  EXPECT_TRUE(r.PoliticasMaestras.empty());
}

}  // namespace
