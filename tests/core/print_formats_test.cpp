/*
 * Checks the reading, writing and listing of print format settings, which are fixed 820-byte
 * records in .PFG files. RawFormat and WriteRaw build such files from explicit offsets, so a
 * mistake shared by the program's reader and writer cannot cancel itself out. The fixture sets the
 * mapper's base directory and creates a configuration tree; tests put files into its invoice
 * folder or its root and then load lists through the stored paths. A list holds owned entries in
 * print order, and a load that fails must leave it as it was.
 */
#include "core/print_formats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A settings file written byte by byte from the stored layout, without the
// program's own writer.
struct RawFormat {
  std::string name = "Factura Carta";
  int32_t copies = 1;
  bool active = true;
  bool customers = false;
  bool authorised = false;
  int32_t order = 0;
  std::string printer = "Epson";
  std::string mask = "#,##0.00";
  // 820 is the full record; a test lowers this to leave a file that ends too early.
  std::size_t truncate_to = 820;
};

// Stores the lowest byte first, so 3 becomes 03 00 00 00. The unsigned copy keeps the shifts well
// defined for negative values.
void PutInt32(std::vector<uint8_t>& b, std::size_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

// A length byte followed by the characters, without a terminator. Nothing checks the length: at
// offset 530, more than 10 characters would run into the flag at 541.
void PutShort(std::vector<uint8_t>& b, std::size_t offset, const std::string& text) {
  b[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(b.data() + offset + 1, text.data(), text.size());
}

void WriteRaw(const std::string& path, const RawFormat& f) {
  // Bytes not set below stay zero, and the reading test relies on that for the flags it expects to
  // be false.
  std::vector<uint8_t> b(820, 0);
  PutShort(b, 0, f.name);
  PutInt32(b, 256, f.copies);
  b[260] = f.active ? 7 : 0;  // any non-zero byte is true
  b[261] = 1;                 // UsePredeterminada
  b[263] = 1;                 // MakePausa
  PutShort(b, 264, f.printer);
  b[521] = 1;  // AlwaysMonedaNacional
  PutInt32(b, 524, 3);
  b[528] = 1;  // EsUnFormatoPrincipal
  PutShort(b, 530, f.mask);
  b[541] = 1;  // IncluirDescripcion
  b[542] = f.customers;
  b[543] = f.authorised;
  b[545] = 1;  // ActivarPreliminar
  // Offset 546 is not a multiple of four; writing byte by byte works there without any alignment.
  PutInt32(b, 546, f.order);
  b[550] = 1;  // UtilizaPrinterFiscal
  // DecimalesMonto, with DecimalesCantidad in the byte after it; different values reveal a swap.
  b[551] = 2;
  b[552] = 3;
  b[554] = 4;  // TipoCodigoBarra
  b[556] = 1;  // DefaultRetencion
  // Cutting comes last, so the offsets above are always inside the buffer.
  b.resize(f.truncate_to);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

class PrintFormatsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    PathMapper().SetBaseDirectory(dir_.path());
    // The configured path says "EMPRE001\ConfigR\"; the disk has other cases.
    mkdir(dir_.File("Empre001").c_str(), 0755);
    mkdir(dir_.File("Empre001/configr").c_str(), 0755);
    mkdir(Facturas().c_str(), 0755);
  }
  std::string Facturas() const { return dir_.File("Empre001/configr/Facturas"); }
  kelvo_test::TempDir dir_;
};

TEST_F(PrintFormatsTest, ReadsAFileWrittenFromTheLayout) {
  RawFormat raw;
  raw.order = 5;
  WriteRaw(Facturas() + "/CARTA.PFG", raw);
  // The path differs from the disk in the case of its folders and file name, so the read also
  // depends on the mapper.
  const RegConfigPrint c = ReadConfigPrint("EMPRE001\\ConfigR\\FACTURAS\\carta.pfg");
  EXPECT_EQ(c.NameReport, "Factura Carta");
  EXPECT_EQ(c.NCopias, 1);
  EXPECT_TRUE(c.EstaActivo);
  EXPECT_TRUE(c.UsePredeterminada);
  EXPECT_FALSE(c.ConfirmPrint);
  EXPECT_TRUE(c.MakePausa);
  EXPECT_EQ(c.PrinterName, "Epson");
  EXPECT_FALSE(c.ReimprimirDocumento);
  EXPECT_TRUE(c.AlwaysMonedaNacional);
  EXPECT_EQ(c.NEtiquetasLinea, 3);
  EXPECT_TRUE(c.EsUnFormatoPrincipal);
  EXPECT_FALSE(c.SalidaADisco);
  EXPECT_EQ(c.MascaraNumerica, "#,##0.00");
  EXPECT_TRUE(c.IncluirDescripcion);
  EXPECT_FALSE(c.NewRegistros);
  EXPECT_TRUE(c.ActivarPreliminar);
  EXPECT_EQ(c.OrdenImpresion, 5);
  EXPECT_TRUE(c.UtilizaPrinterFiscal);
  EXPECT_EQ(c.DecimalesMonto, 2);
  EXPECT_EQ(c.DecimalesCantidad, 3);
  EXPECT_FALSE(c.VerificarImpresora);
  EXPECT_EQ(c.TipoCodigoBarra, 4);
  EXPECT_FALSE(c.ActivarRide);
  EXPECT_TRUE(c.DefaultRetencion);

  // Written back by the program's writer it reads the same.
  WriteConfigPrint("EMPRE001\\ConfigR\\FACTURAS\\copia.pfg", c);
  // Comparing whole records covers the strings, numbers and flags in one go, and reading under
  // another spelling finds the file just written.
  EXPECT_EQ(ReadConfigPrint("EMPRE001\\ConfigR\\FACTURAS\\COPIA.PFG"), c);
}

TEST_F(PrintFormatsTest, ListsTheActiveFormatsOfInvoicesInPrintOrder) {
  // The defaults describe a format that gets listed, so the calls below spell out only what
  // differs. The file name doubles as the report name.
  auto write = [&](const std::string& file, int32_t order, int32_t copies = 1, bool active = true) {
    RawFormat raw;
    raw.name = file;
    raw.order = order;
    raw.copies = copies;
    raw.active = active;
    WriteRaw(Facturas() + "/" + file, raw);
  };
  write("Zeta.PFG", 1);
  write("alfa.pfg", 0);     // first accepted in name order → position 1
  write("Beta.PFG", 0);     // second accepted → position 2
  write("Gamma.PFG", 3);
  write("Cero.PFG", 0, 0);  // no copies: never listed
  write("Inactivo.PFG", 0, 1, false);
  // A .con file with the same base name supplies the conditions of that format, one per line with
  // the line ends removed. Formats without one get no value at all.
  std::ofstream(Facturas() + "/Beta.con") << "FTI_TOTALNETO > 0\r\nFTI_STATUS = 1\r\n";
  std::ofstream(Facturas() + "/Notas.txt") << "no es un formato";
  // Gamma starts out read-only, so the permission check further down can show that loading
  // restored the owner's write access.
  chmod((Facturas() + "/Gamma.PFG").c_str(), 0444);

  TListaFormatos list;
  // The first argument asks for inactive formats too, and the last one turns on the filter for
  // customers and authorised persons.
  LoadTransaccionesForPrint(false, _Ventas, 0, list, false);
  std::vector<std::string> names;
  std::vector<int32_t> orders;
  for (const auto& entry : list) {
    names.push_back(entry->FileName);
    orders.push_back(entry->DataFile.OrdenImpresion);
  }
  // A wrong count has to stop the test here, because the checks below index the list directly.
  ASSERT_EQ(names.size(), 4u);
  // Zeta (1) and alfa (position 1) share the first place in either order.
  EXPECT_EQ(std::vector<int32_t>(orders), (std::vector<int32_t>{1, 1, 2, 3}));
  // The entry names the report rather than the settings file: the folder, the base name as spelled
  // on disk, and the extension .SPR.
  EXPECT_EQ(names[2], "FACTURAS\\Beta.SPR");
  EXPECT_EQ(names[3], "FACTURAS\\Gamma.SPR");
  EXPECT_TRUE((names[0] == "FACTURAS\\Zeta.SPR" && names[1] == "FACTURAS\\alfa.SPR") ||
              (names[0] == "FACTURAS\\alfa.SPR" && names[1] == "FACTURAS\\Zeta.SPR"));
  ASSERT_TRUE(list[2]->Condicionales.has_value());
  EXPECT_EQ(*list[2]->Condicionales, (std::vector<std::string>{"FTI_TOTALNETO > 0", "FTI_STATUS = 1"}));
  EXPECT_FALSE(list[3]->Condicionales.has_value());
  struct stat info;
  ASSERT_EQ(stat((Facturas() + "/Gamma.PFG").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);  // made writable again

  // Inactive ones too when asked; the copy count still excludes.
  TListaFormatos all;
  LoadTransaccionesForPrint(true, _Ventas, 0, all, false);
  // The four from before plus Inactivo.PFG.
  EXPECT_EQ(all.size(), 5u);
}

TEST_F(PrintFormatsTest, FilterKeepsFormatsOfferedToCustomersOrAuthorisedPersons) {
  RawFormat customers, authorised, neither;
  // Either flag alone is enough to pass the filter; the third format has neither and drops out.
  customers.customers = true;
  authorised.authorised = true;
  WriteRaw(Facturas() + "/A.PFG", customers);
  WriteRaw(Facturas() + "/B.PFG", authorised);
  WriteRaw(Facturas() + "/C.PFG", neither);
  TListaFormatos list;
  LoadTransaccionesForPrint(false, _Ventas, 0, list, true);
  ASSERT_EQ(list.size(), 2u);
  // The position in this list is certain: both have order 0, so they receive 1 and 2 in name
  // order.
  EXPECT_EQ(list[0]->FileName, "FACTURAS\\A.SPR");
  EXPECT_EQ(list[1]->FileName, "FACTURAS\\B.SPR");
}

TEST_F(PrintFormatsTest, AShortSettingsFileFailsTheLoadNamingTheFile) {
  RawFormat good, short_file;
  short_file.truncate_to = 819;
  // In name order Bueno.PFG comes before the damaged file, so a good entry may already have been
  // read when the load fails. It must not stay in the caller's list.
  WriteRaw(Facturas() + "/Bueno.PFG", good);
  WriteRaw(Facturas() + "/Corto.PFG", short_file);
  TListaFormatos list;
  list.push_back(std::make_unique<RegLoadFormatos>());  // loaded earlier by the caller
  try {
    LoadTransaccionesForPrint(false, _Ventas, 0, list, false);
    FAIL() << "a short settings file must fail the load";
  } catch (const EPrintFormatError& error) {
    EXPECT_NE(std::string(error.what()).find("Corto.PFG"), std::string::npos) << error.what();
    // The message also gives the size found, one byte below the full record.
    EXPECT_NE(std::string(error.what()).find("819"), std::string::npos) << error.what();
  }
  EXPECT_EQ(list.size(), 1u);  // nothing of the failed load was added
  EXPECT_THROW(ReadConfigPrint("EMPRE001\\ConfigR\\FACTURAS\\NoExiste.PFG"), EPrintFormatError);
}

TEST_F(PrintFormatsTest, FoldersOfKindsAndSubKinds) {
  struct Case {
    int kind;
    uint8_t sub_kind;
    const char* folder;
  };
  // An empty folder means that the kind or sub-kind has none. Some kinds ignore the sub-kind, as
  // _Ventas does with 9, while for others it decides the folder, and the same number differs by
  // kind: 7 is APARTADOS for _CtasClientes but RETENCIONESIVA for _CtasProveedores.
  const Case cases[] = {
      {_Traslados, 0, "TRANSFERENCIAS\\"},  {_Ventas, 9, "FACTURAS\\"},
      {_OrdenServicio, 0, "ORDENSERVICIO\\"}, {_EntregaMercancia, 0, "ENTREGADEMERCANCIA\\"},
      {_Bancos, 2, "BANCOS\\DEPOSITOS\\"},   {_Bancos, 5, ""},
      {_CtasClientes, 7, "CUENTASXCOBRAR\\APARTADOS\\"},
      {_CtasProveedores, 7, "CUENTASXPAGAR\\RETENCIONESIVA\\"},
      {_CtasProveedores, 8, "CUENTASXPAGAR\\CERTIFICADOIVA\\"},
      {_CtasClientes, 8, ""},               {_PtoVenta, 1, "PTOVENTA\\CREDICARD\\"},
      {_Ensamblaje, 2, "ENSAMBLE\\ORDENES\\"}, {_Ensamblaje, 0, ""},
      {_Requisiciones, 0, "REQUISICIONES\\EMISION\\"}, {_Requisiciones, 1, ""},
      {_Solicitudes, 3, "REQUISICIONES\\SOLICITUD\\"}, {_RetencionIVA, 0, ""}, {_None, 0, ""},
  };
  // The sub-kind is converted to int for the message because a uint8_t would be printed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(PrintFormatFolder(c.kind, c.sub_kind), c.folder) << c.kind << "/" << int(c.sub_kind);
}

TEST_F(PrintFormatsTest, CleaningEmptiesOrFreesTheList) {
  auto list = std::make_unique<TListaFormatos>();
  list->push_back(std::make_unique<RegLoadFormatos>());
  // With false the entries go but the list object stays usable; with true the caller's own pointer
  // is reset, and an already null pointer is accepted.
  CleanListaImpresion(list, false);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  CleanListaImpresion(list, true);
  EXPECT_FALSE(list);
  CleanListaImpresion(list, true);  // nothing to free
  EXPECT_FALSE(list);
}

TEST_F(PrintFormatsTest, TheRootListingLeavesTheFormulaListsOut) {
  const std::string root = dir_.File("Empre001/configr");
  // Formula lists share the .PFG extension but hold a few bytes of text. Taken for settings
  // records they would be too short and fail the whole load, so they must be recognised by name
  // first, in any letter case.
  std::ofstream(root + "/VIMP_VENTASF.PFG") << "F1_20_ * 2\r\n";
  std::ofstream(root + "/vimp_inventariof.pfg") << "F1_01_\r\n";
  WriteRaw(root + "/Guia.PFG", RawFormat{});
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 35, 0, list, false);
  ASSERT_EQ(list.size(), 1u);
  // Formats in the root carry no folder in their name.
  EXPECT_EQ(list[0]->FileName, "Guia.SPR");
  EXPECT_TRUE(IsFormulaListName("VIMP_LIBROVENTASF.PFG"));
  // The "F" before the extension makes the difference here; without it the name is an ordinary
  // format.
  EXPECT_FALSE(IsFormulaListName("VIMP_VENTAS.PFG"));
}
