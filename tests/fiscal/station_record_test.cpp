// The station record: its stored layout, reading, the set-up write and the
// counter advance.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/fiscal/fiscal_fixture.h"
#include "tests/support/temp_dir.h"

namespace fiscal_test {
namespace {

// Checks the 52080-byte station record at byte level, both as an encoded buffer and as a file in a
// temporary company tree. The encoding tests compare offsets directly; the file tests place bytes
// with WriteFile, call the read, save or advance routine, and inspect the result with ReadFile.
// Those routines also update the global RegEstacion, so many tests preset it and check what was
// replaced and what was kept.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes are combined lowest first, so 00 01 00 00 gives 256. The top byte is widened to unsigned
// before its shift, because a value of 0x80 or more would not fit a signed int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Every test gets its own directory tree. The member file holds the path in the program's own
// backslash form, while native is the real location of the same file, used to plant or inspect
// bytes without going through the code under test.
class StationRecordTest : public FiscalTest {
 protected:
  void SetUp() override {
    FiscalTest::SetUp();
    PathMapper().SetBaseDirectory(dir.path());
    ASSERT_EQ(::mkdir(dir.File("Empre001").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("Empre001/Data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.File("Empre001/Data/FISCAL").c_str(), 0755), 0);
    SetNombreEstacion("CAJA1");
    // The station name is part of the file name, so it has to be set before this call.
    file = ArchivoEstacion();
    native = dir.File("Empre001/Data/FISCAL/CFGFISCALCAJA1.CFG");
  }

  kelvo_test::TempDir dir;
  std::string file;
  std::string native;
};

TEST_F(StationRecordTest, TheLayoutTilesTheWholeRecord) {
  std::vector<TCampoEstacion> fields = CamposRegistroEstacion();
  ASSERT_EQ(fields.size(), 222u);
  int next = 0;
  for (const TCampoEstacion& f : fields) {
    // Each field must start where the previous one ended. This rules out gaps and overlaps, and it
    // also requires the list to be in offset order.
    EXPECT_EQ(f.Offset, next) << f.Nombre;
    next = f.Offset + f.Ancho;
  }
  EXPECT_EQ(next, kTamanoRegistroEstacion);
}

TEST_F(StationRecordTest, FieldsSitAtTheirStoredOffsets) {
  RegNodoEstacion r;
  r.ModeloImpresoraFiscal = 13;
  r.PortFiscal = 3;
  // Four different bytes make the stored order visible: the low byte 04 comes first. The -2 below
  // becomes FE FF FF FF.
  r.ProximoNumeroFiscal = 0x01020304;
  r.ProximoReporteZ = -2;
  r.SerialPrinterFiscal = "ZPA0123456789AB";
  r.StringCiudad = "Mérida";
  r.StringCheques = "1012345";
  r.TipoFlag21 = 5;
  r.AllowComandoGeneral = true;
  r.AnchoPrinter = 40;
  r.MaximoVueltoAllow = 99.99;
  r.CharPrefijos = -3;
  r.No_Monetaria[2] = "Cesta";
  r.Desglose_Factor[25] = 0.5;
  r.MenuSecundarios[9][12].ShortCutTecla = 0xBEEF;
  r.MenuSecundarios[9][12].CodigoAsociado = "Z";
  r.BitsFinalizacion = '#';
  r.Dummy[77] = 0xAB;

  std::vector<std::uint8_t> b = CodificarRegistroEstacion(r);
  ASSERT_EQ(b.size(), 52080u);
  EXPECT_EQ(b[3256], 13);
  EXPECT_EQ(b[50809], 3);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 50813, b.begin() + 50821),
            (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
  // Texts are stored as a length byte followed by the characters: 15 here, then the serial in
  // bytes 50886 to 50900.
  EXPECT_EQ(b[50885], 15);
  EXPECT_EQ(std::string(b.begin() + 50886, b.begin() + 50901), "ZPA0123456789AB");
  // The stored text has one byte per character, with é as 0xE9, so the length is 6 although the
  // string in memory is longer in UTF-8.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 1480, b.begin() + 1487),
            (std::vector<std::uint8_t>{6, 'M', 0xE9, 'r', 'i', 'd', 'a'}));
  EXPECT_EQ(b[1464], 7);
  EXPECT_EQ(b[51961], 5);
  EXPECT_EQ(b[51962], 1);
  EXPECT_EQ(Le32(b, 51815), 40u);
  double vuelto = 99.99;
  std::uint64_t bits;
  // Copying the bits out of the double allows an exact comparison byte by byte, lowest first, with
  // no rounding involved.
  std::memcpy(&bits, &vuelto, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[45657 + i], (bits >> (8 * i)) & 0xFF);
  EXPECT_EQ(b[51748], 0xFD);
  EXPECT_EQ(b[51749], 0xFF);
  // Element 2 lies one width of 256 bytes past the start at 1630, so this array counts from 1.
  EXPECT_EQ(b[1630 + 256], 5);
  EXPECT_EQ(b[1630 + 256 + 1], 'C');
  // Element 25 is 24 doubles past the start: 3056 + 192 = 3248. Its top byte is therefore 3255,
  // just before the model byte at 3256.
  EXPECT_EQ(b[3056 + 24 * 8 + 7], 0x3F);  // 0.5 = 0x3FE0000000000000
  EXPECT_EQ(b[3056 + 24 * 8 + 6], 0xE0);
  // The first index counts from 0 and the second from 1, with 12 entries of 274 bytes in a row.
  // Entry [9][12] is thus number 119, at 8136 + 119 * 274 = 40742.
  std::size_t shortcut = 8136 + (9 * 12 + 11) * 274;
  EXPECT_EQ(b[shortcut + 16], 0xEF);
  EXPECT_EQ(b[shortcut + 17], 0xBE);
  EXPECT_EQ(b[shortcut + 18], 1);
  EXPECT_EQ(b[shortcut + 19], 'Z');
  EXPECT_EQ(b[50960], '#');
  // This is the last byte of the record, so element 77 closes the Dummy area.
  EXPECT_EQ(b[52079], 0xAB);

  // Reading gives the same record back.
  EXPECT_EQ(CodificarRegistroEstacion(DecodificarRegistroEstacion(b)), b);
  RegNodoEstacion back = DecodificarRegistroEstacion(b);
  EXPECT_EQ(back.StringCiudad, "Mérida");
  EXPECT_EQ(back.MenuSecundarios[9][12].ShortCutTecla, 0xBEEF);
  EXPECT_EQ(back.ProximoReporteZ, -2);
}

// Writing cuts 20, 30 and 17 characters to 15, 25 and 15. The length byte must hold the cut
// length, or a reader would run into the following field.
TEST_F(StationRecordTest, TextsAreCutToTheirWidthAndDamagedLengthsClamped) {
  RegNodoEstacion r;
  r.SerialPrinterFiscal = "ABCDEFGHIJKLMNOPQRST";
  r.StringCiudad = std::string(30, 'c');
  r.StringCheques = "10123456789012345";
  std::vector<std::uint8_t> b = CodificarRegistroEstacion(r);
  EXPECT_EQ(b[50885], 15);
  EXPECT_EQ(b[1480], 25);
  EXPECT_EQ(b[1464], 15);
  EXPECT_EQ(b[50901], 0);  // the next field is untouched

  // With the length taken literally, reading would continue into the neighbouring field planted
  // below. Clamped to 15, it stops at byte 50900.
  b[50885] = 200;         // a length past the field
  b[50901] = 3;           // the next field
  b[50902] = 'X';
  RegNodoEstacion back = DecodificarRegistroEstacion(b);
  EXPECT_EQ(back.SerialPrinterFiscal, "ABCDEFGHIJKLMNO");
}

TEST_F(StationRecordTest, AMissingFileMeansNoPrinterAndAShortFileIsAnError) {
  // Values other than the defaults are set first, so the checks below prove that reading a missing
  // file clears the old record.
  RegEstacion.ModeloImpresoraFiscal = 5;
  RegEstacion.ActivarNoDctoFiscal = true;
  LeerRegistroEstacion(file);
  EXPECT_EQ(RegEstacion.ModeloImpresoraFiscal, 0);
  EXPECT_FALSE(RutinaFiscalUpdate());

  std::vector<std::uint8_t> full = CodificarRegistroEstacion([] {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = 7;
    return r;
  }());
  // One byte short of a whole record is already an error; there is no partial read.
  WriteFile(native, std::vector<std::uint8_t>(full.begin(), full.begin() + 52079));
  RegEstacion.ModeloImpresoraFiscal = 9;
  EXPECT_THROW(LeerRegistroEstacion(file), EFiscalFileError);
  EXPECT_EQ(RegEstacion.ModeloImpresoraFiscal, 0);  // never a partial record
  EXPECT_THROW(IncrementarNumeroFiscalEstacion(file), EFiscalFileError);
  // The refused counter advance must leave the file alone, neither padding nor extending it.
  EXPECT_EQ(ReadFile(native).size(), 52079u);

  WriteFile(native, full);
  LeerRegistroEstacion(file);
  EXPECT_EQ(RegEstacion.ModeloImpresoraFiscal, 7);
}

TEST_F(StationRecordTest, SavingKeepsOnlyTheSetUpFields) {
  RegNodoEstacion setup;
  setup.ModeloImpresoraFiscal = 10;
  setup.PortFiscal = 1;
  setup.SerialPrinterFiscal = "SERIAL-LARGO-DE-VEINTE";
  setup.ProximoNumeroFiscal = 77;
  setup.HasarLaser = true;
  setup.IncluirDescuentoItem = true;
  setup.ModifyNitName = true;
  // Fields of the point-of-sale program are not carried.
  setup.ClienteDefecto = "C001";
  setup.DebugPrinterFiscal = true;
  setup.No_Monetaria[1] = "Vale";
  setup.Dummy[0] = 1;

  // No file exists yet, so whatever is not a set-up field must come out as in a default record.
  GrabarRegistroEstacion(file, setup);

  std::vector<std::uint8_t> b = ReadFile(native);
  ASSERT_EQ(b.size(), 52080u);
  RegNodoEstacion expected;
  expected.ModeloImpresoraFiscal = 10;
  expected.PortFiscal = 1;
  // The serial is cut to the 15 characters its field can hold.
  expected.SerialPrinterFiscal = "SERIAL-LARGO-DE";
  expected.ProximoNumeroFiscal = 77;
  expected.HasarLaser = true;
  expected.IncluirDescuentoItem = true;
  expected.ModifyNitName = true;
  // Comparing whole encodings also covers the fields this test never names: a stray value anywhere
  // in the record would fail here.
  EXPECT_EQ(b, CodificarRegistroEstacion(expected));
  // Saving also replaces the record in memory, and with the filtered copy: the customer code from
  // the input is gone there too.
  EXPECT_EQ(RegEstacion.ModeloImpresoraFiscal, 10);
  EXPECT_EQ(RegEstacion.ClienteDefecto, "");

  // A company without its fiscal folder (installed before it was part of
  // the tree) gets it, and the set-up is saved there.
  SetNombreEstacion("OTRA");
  Settings().PATHFISCAL = "NOFISCAL\\";
  // The path is built again because both the station name and the folder setting have changed;
  // file still points to the first station. SetUp made no NOFISCAL folder, so the save has to
  // create it.
  GrabarRegistroEstacion(ArchivoEstacion(), setup);
  EXPECT_EQ(ReadFile(dir.File("Empre001/Data/NOFISCAL/CFGFISCALOTRA.CFG")), CodificarRegistroEstacion(expected));
}

TEST_F(StationRecordTest, SavingOverAnExistingRecordKeepsEveryByteOutsideTheSetUpFields) {
  // The set-up window's 29 fields, as the set-up page lists them.
  const std::set<std::string> owned = {
      "ModeloImpresoraFiscal", "PortFiscal",         "SerialPrinterFiscal", "ProximoNumeroFiscal",
      "ProximoReporteZ",       "ItemsXFactura",      "AnchoPrinter",        "AnchoDescripcion",
      "TipoFlag21",            "GavetaFiscal",       "IncluirDetalleItem",  "PreliminarFiscal",
      "ActivarRecibosStandard", "ModifyNitName",     "ModifyDireccion",     "ImpresionDirectaBMC",
      "IncludeCode",           "EsPrinter80Col",     "ActivarNoDctoFiscal", "HasarLaser",
      "AllowComandoGeneral",   "ActivarNewFirware",  "IncluirDescuentoItem", "ModifyClienteName",
      "ModifyRifName",         "NoSucursal",         "NoTerminal",          "StringCheques",
      "StringCiudad"};
  // A set drops duplicates, so a name listed twice would show up here as a smaller count.
  ASSERT_EQ(owned.size(), 29u);
  std::vector<std::uint8_t> original(52080);
  // A fixed seed gives the same filler on every run. Bits 16 to 23 are used because the low bits
  // of such a generator repeat after very short cycles. The multiplication wraps, which is well
  // defined for unsigned values.
  std::uint32_t seed = 12345;
  for (auto& byte : original) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  WriteFile(native, original);
  RegNodoEstacion setup;
  setup.ModeloImpresoraFiscal = 7;
  setup.PortFiscal = 1;
  setup.SerialPrinterFiscal = "Z1B8000123";
  setup.ProximoNumeroFiscal = 100;
  setup.ProximoReporteZ = 7;
  setup.StringCheques = "1020513";
  GrabarRegistroEstacion(file, setup);

  const std::vector<std::uint8_t> after = ReadFile(native);
  ASSERT_EQ(after.size(), 52080u);
  const std::vector<std::uint8_t> encoded = CodificarRegistroEstacion(setup);
  int seen = 0;
  for (const TCampoEstacion& field : CamposRegistroEstacion()) {
    const bool mine = owned.contains(field.Nombre);
    seen += mine ? 1 : 0;
    // A set-up field must match the new encoding, any other field the old file. As the layout
    // covers the record without gaps, this checks every byte.
    const auto& expected = mine ? encoded : original;
    for (int i = field.Offset; i < field.Offset + field.Ancho; ++i) {
      ASSERT_EQ(after[i], expected[i]) << field.Nombre << " byte " << i;
    }
  }
  // Catches a listed name that is absent from the layout, which the loop alone would pass over.
  EXPECT_EQ(seen, 29);
  EXPECT_EQ(RegEstacion.ProximoNumeroFiscal, 100);

  // A file that is not a whole record is replaced: zeros outside the fields.
  WriteFile(native, std::vector<std::uint8_t>(original.begin(), original.begin() + 100));
  GrabarRegistroEstacion(file, setup);
  EXPECT_EQ(ReadFile(native), encoded);
}

TEST_F(StationRecordTest, ACounterAdvanceRewritesOnlyItsFourBytes) {
  // A record written by the point-of-sale program: bytes this system does
  // not own, Booleans that are not 0 or 1, text tails after their length.
  std::vector<std::uint8_t> original(52080);
  // The pattern gives neighbouring bytes different values, so a rewrite of the decoded record,
  // which would normalise Booleans and text tails, shows up as changed bytes.
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 7 + 3);
  original[3256] = 2;                         // model
  std::memcpy(&original[50813], "\x10\x00\x00\x00", 4);  // next receipt 16
  // The two counters test different cases: 16 to 17 changes one byte, while 255 to 256 turns FF 00
  // into 00 01 and so changes two.
  std::memcpy(&original[50817], "\xFF\x00\x00\x00", 4);  // next Z 255
  WriteFile(native, original);
  RegEstacion.ActualDocumentoFiscal = "00000015";

  // The new number comes from the file, not from memory: 16 is stored there, and afterwards both
  // hold 17. The model in memory becomes the file's 2 as well.
  IncrementarNumeroFiscalEstacion(file);

  std::vector<std::uint8_t> after = ReadFile(native);
  ASSERT_EQ(after.size(), 52080u);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != original[i]) changed.push_back(i);
  EXPECT_EQ(changed, (std::vector<std::size_t>{50813}));
  EXPECT_EQ(after[50813], 17);
  EXPECT_EQ(RegEstacion.ProximoNumeroFiscal, 17);
  EXPECT_EQ(RegEstacion.ModeloImpresoraFiscal, 2);
  EXPECT_EQ(RegEstacion.ActualDocumentoFiscal, "00000015");  // kept from memory

  IncrementarReporteZEstacion(file);
  after = ReadFile(native);
  EXPECT_EQ(Le32(after, 50817), 256u);
  changed.clear();
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != original[i]) changed.push_back(i);
  // The comparison is still with the original bytes, so the earlier receipt change at 50813
  // appears beside the two Z bytes.
  EXPECT_EQ(changed, (std::vector<std::size_t>{50813, 50817, 50818}));
  EXPECT_EQ(RegEstacion.ProximoReporteZ, 256);

  // Without a station file nothing happens.
  SetNombreEstacion("SINARCHIVO");
  RegEstacion.ProximoNumeroFiscal = 5;
  // The counter in memory stays at 5, so it does not move ahead of a file that is not there.
  IncrementarNumeroFiscalEstacion(ArchivoEstacion());
  EXPECT_EQ(RegEstacion.ProximoNumeroFiscal, 5);
}

TEST_F(StationRecordTest, TheStationNameComesFromTheHostUnlessConfigured) {
  SetNombreEstacion("");
  // The host name is put in upper case and cut to 15 characters, which here ends just after the
  // second hyphen.
  Environment().ComputerName = [] { return std::string("caja-principal-del-local.tienda.example"); };
  EXPECT_EQ(NombreEstacion(), "CAJA-PRINCIPAL-");
  Environment().ComputerName = [] { return std::string("pos2"); };
  EXPECT_EQ(NombreEstacion(), "POS2");
  EXPECT_EQ(ArchivoEstacion(), "Empre001\\Data\\FISCAL\\CFGFISCALPOS2.CFG");
  SetNombreEstacion("CAJA9");
  EXPECT_EQ(Settings().NombreEstacion, "CAJA9");
  EXPECT_EQ(NombreEstacion(), "CAJA9");
  ResetSettings();
  // The reset removes the configured name but not the replaced host lookup, so the name falls back
  // to POS2.
  EXPECT_EQ(NombreEstacion(), "POS2");
}

TEST_F(StationRecordTest, ModelDecisions) {
  for (int model = 0; model <= 14; ++model) {
    // The models listed have no cheque tray, which leaves 1, 2, 7, 8, 11, 13 and 14 with one.
    bool tray = !(model == 0 || model == 3 || model == 4 || model == 5 || model == 6 || model == 9 ||
                  model == 10 || model == 12);
    EXPECT_EQ(UsaBandejaCheques(model), tray) << model;
  }
  RegEstacion.ActivarNoDctoFiscal = true;
  // The flag is on for all four models, so the result depends on the model alone: 2 and 13
  // qualify, their neighbours 1 and 14 do not.
  for (int model : {1, 2, 13, 14}) {
    RegEstacion.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    EXPECT_EQ(RutinaFiscalUpdate(), model == 2 || model == 13) << model;
  }
  RegEstacion.ActivarNoDctoFiscal = false;
  EXPECT_FALSE(RutinaFiscalUpdate());
}

}  // namespace
}  // namespace fiscal_test
