// The saved work of quotation processing: a record round-trips field by
// field at its offsets, a hand-made record with a length byte of 255 and
// NaN amounts reads safely, a truncated last record is ignored, and the
// file is written whole (a folder that cannot be written gives the reason
// and leaves the earlier file).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "core/settings.h"
#include "documents/purchases/saved_work_file.h"
#include "engine/storage/byte_order.h"
#include "tests/support/temp_dir.h"

namespace {

RRNodoSolicitudes Golden() {
  RRNodoSolicitudes n;
  n.Numero = "P0001";
  n.Responsable = "Harina de maíz 1 kg";
  n.CantidadOrg = Curr("10");
  n.Cantidad = Curr("5");
  n.Disponible = Curr("120");
  n.Costo = Curr("1.10");
  n.NAutoInc = 7;
  n.NAutoIncDetalle = 42;
  n.NDiasEntrega = 3;
  n.StringProveedores = "PR001»PR002";
  n.TipoProducto = 3;
  n.ManejaDecimales = true;
  n.DatosChanged = true;
  n.NDocumentoOrigen = "00000012";
  n.Documento = "00000012";
  n.NumeroProveedor = "PR001";
  n.NTallaProducto = "S/Rojo";
  n.MtoIva1 = Curr("0.18");
  n.PorcentajeIva1 = Curr("16");
  return n;
}

TEST(SavedWorkFileTest, ARecordIsStoredAtItsOffsetsAndReadsBack) {
  const RRNodoSolicitudes n = Golden();
  const auto image = SavedWorkRecordImage(n);
  const std::span<const uint8_t> b(image);
  EXPECT_EQ(image[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[1]), 5), "P0001");
  EXPECT_EQ(image[256 + 1 + 12], 0xED);  // "í" in Windows-1252
  EXPECT_EQ(nuxtor::ReadDouble(b, 520), 10.0);
  EXPECT_EQ(nuxtor::ReadDouble(b, 544), 1.1);
  EXPECT_EQ(nuxtor::ReadI32(b, 556), 42);
  EXPECT_EQ(image[821], 1);
  EXPECT_EQ(image[1335], 5);
  EXPECT_EQ(nuxtor::ReadDouble(b, 1880), 16.0);
  EXPECT_EQ(SavedWorkRecordFromImage(image), n);
}

TEST(SavedWorkFileTest, DamagedRecordsReadSafely) {
  auto image = SavedWorkRecordImage(Golden());
  std::span<uint8_t> b(image);
  image[823] = 255;  // its text runs to the next field's first byte: cut
  nuxtor::WriteDouble(b, 528, std::numeric_limits<double>::quiet_NaN());
  nuxtor::WriteDouble(b, 1848, std::numeric_limits<double>::infinity());
  nuxtor::WriteDouble(b, 512, std::numeric_limits<double>::quiet_NaN());
  std::vector<uint8_t> bytes(image.begin(), image.end());
  bytes.insert(bytes.end(), image.begin(), image.begin() + 1000);  // a cut second record
  const auto nodes = ReadSavedWork(bytes);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].Cantidad, Currency());
  EXPECT_EQ(nodes[0].BaseImponible1, Currency());
  EXPECT_EQ(nodes[0].FechaOp, 0);
  EXPECT_EQ(nodes[0].NDocumentoOrigen.size(), 255u);
  EXPECT_EQ(nodes[0].Documento, "00000012");
}

TEST(SavedWorkFileTest, TheFileIsWrittenWhole) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("FTMPSOLICITUD1.DAT");
  RRNodoSolicitudes second = Golden();
  second.Numero = "P0004";
  ASSERT_EQ(StoreSavedWork(path, {Golden(), second}), "");
  EXPECT_EQ(std::filesystem::file_size(path), 2 * kSavedWorkRecordSize);
  const auto nodes = LoadSavedWork(path);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].Numero, "P0004");
  EXPECT_TRUE(LoadSavedWork(dir.File("nada.DAT")).empty());
  Settings().TMPPATH = "Empre001\\Tmp\\";
  Settings().EXTDATOS = ".DAT";
  const std::string database = Settings().DATABASEPATH;
  Settings().DATABASEPATH = "C:\\KELVO\\";  // a relative folder hangs from the company's
  EXPECT_EQ(SavedWorkFileName("7"), "C:\\KELVO\\Empre001\\Tmp\\FTMPSOLICITUD7.DAT");
  Settings().DATABASEPATH = database;
  if (::geteuid() != 0) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_NE(StoreSavedWork(path, {Golden()}), "");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(LoadSavedWork(path).size(), 2u);
  }
}

}  // namespace
