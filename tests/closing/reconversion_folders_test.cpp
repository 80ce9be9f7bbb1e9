// The folders a reconversion converts besides the company's: point-of-sale
// stations and managers with their "SPTOMAIN.CFG", the branches' local data
// at a head office, and the repair and import add-ons with their BLOBs.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "closing/reconversion_addon_blobs.h"
#include "closing/reconversion_addons.h"
#include "closing/reconversion_files.h"
#include "closing/reconversion_folders.h"
#include "closing/reconversion_pos_config.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/table_replacement.h"
#include "fiscal/station_record.h"
#include "tests/closing/reconversion_fixture.h"
#include "tests/support/scenario.h"

namespace fs = std::filesystem;

namespace {

// Each test builds folders with DocumentsFolder, runs one real step with RunStep, and reads the
// result back with Costs or Bytes. The folders lie under the test's own temporary directory, so
// the installed company is only read.
class ReconversionFoldersTest : public ReconversionTest {
 protected:
  // A folder of `root` holding a copy of the company's documents table
  // with one document whose national cost is `cost`.
  std::string DocumentsFolder(const fs::path& at, const char* cost) {
    fs::create_directories(at);
    for (const char* ext : {".DAT", ".IDX", ".BLB"}) {
      // Scans the folder instead of building the three paths, because the names on disk may differ
      // in case. A file that is not found is skipped here and shows up when the table is opened
      // below.
      for (const auto& entry : fs::directory_iterator(DataDir())) {
        const std::string name = entry.path().filename().string();
        if (AnsiUpperCase(name) == AnsiUpperCase(std::string("SOperacionInv") + ext)) fs::copy_file(entry.path(), at / name);
      }
    }
    // The stored form ends in a backslash because callers and the table opener join names straight
    // onto it.
    const std::string stored = TPathMapper::ToStored(at.string()) + "\\";
    nuxtor::TNUXTORTable table;
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function returning a
    // string cannot do.
    EXPECT_TRUE(OpenFolderTable(table, stored, "SOperacionInv", true));
    table.Append();
    table.FieldByName("FTI_TIPO")->SetAsInteger(11);
    // Costs finds the row by this number again, so the two must stay equal. Documents that came
    // along with the copied table are ignored that way.
    table.FieldByName("FTI_DOCUMENTO")->SetAsString("00000077");
    table.FieldByName("FTI_COSTOACTUALNACIONAL")->SetAsCurrency(Curr(cost));
    table.Post();
    table.Close();
    return stored;
  }
  // Returns one text per matching row. Comparing with a one-element vector therefore also catches
  // a lost or duplicated document, and a table that does not open gives an empty list.
  std::vector<std::string> Costs(const std::string& folder) {
    nuxtor::TNUXTORTable table;
    std::vector<std::string> values;
    if (!OpenFolderTable(table, folder, "SOperacionInv", true)) return values;
    for (table.First(); !table.Eof(); table.Next()) {
      if (table.FieldByName("FTI_DOCUMENTO")->AsString() == "00000077")
        values.push_back(table.FieldByName("FTI_COSTOACTUALNACIONAL")->AsString());
    }
    table.Close();
    return values;
  }
  // Replaces an existing file. The unnamed stream is closed at the end of the statement, so the
  // bytes are on disk before the next step reads them.
  static void Touch(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, so callers check the size before decoding the bytes.
  static std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs a single step without TReconversionRun, so nothing asks questions or resumes, and an
  // EReconversionError reaches the test itself.
  void RunStep(TReconversionStep step, TReconversionContext& context) {
    TCompanyReconversionSteps real;
    TReconversionUnits units(context, real, nullptr, nullptr);
    real.Run(step, context, units);
  }
};

// Three folders with the same document of 5000 go through one step: a fresh station must end at 5,
// while the marked station and the manager keep 5000. The manager's own SPuntos goes from 8000 to
// 8. The station's configuration is then compared byte by byte, and a last station with a short
// configuration must stop the step.
TEST_F(ReconversionFoldersTest, PointOfSaleFoldersAreConvertedOnceWithTheirConfiguration) {
  const fs::path root = dir.File("puntos");
  // Station 1, station 2 (converted before: its marker), and a manager.
  Touch(root / "CAJA1" / "VUZAZU.EXE");
  const std::string caja1 = DocumentsFolder(root / "CAJA1" / "VUZAZU", "5000");
  Touch(root / "CAJA2" / "vuzazu.exe");
  const std::string caja2 = DocumentsFolder(root / "CAJA2" / "VUZAZU", "5000");
  // The marker's date differs from the run's working date, 15/03/2026. The folder is otherwise set
  // up like station 1, so the marker is what keeps its 5000 from becoming 5.
  Touch(root / "CAJA2" / "VUZAZU" / kMarkerName, MarkerRecord("01/03/2026"));
  Touch(root / "GERENTE" / "QZMANAGER.EXE");
  const std::string gerente = DocumentsFolder(root / "GERENTE" / "VUZAZU", "5000");
  {
    // The inner block ends the table object's life before the step runs, so the test holds no
    // handle on SPuntos while it is being converted.
    nuxtor::TNUXTORTable puntos;
    puntos.SetSessionName("");
    puntos.SetDatabaseName(ResolvePath(gerente));
    puntos.SetTableName("SPuntos.DAT");
    puntos.NUXTORFieldDefs().Add("FP_CODIGO", nuxtor::ftString, 10);
    puntos.NUXTORFieldDefs().Add("FP_MONTOSINIVA", nuxtor::ftCurrency, 0);
    puntos.IndexDefs().Add("", "FP_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    puntos.CreateTable();
    puntos.Open();
    puntos.Append();
    puntos.FieldByName("FP_CODIGO")->SetAsString("C1");
    puntos.FieldByName("FP_MONTOSINIVA")->SetAsCurrency(Curr("8000"));
    puntos.Post();
    puntos.Close();
  }
  // Station 1's configuration: the first record and a second one after it.
  RegNodoEstacion r;
  r.MontoMaximoVales = 1500000;
  r.MinimoMontoCheque = 20000;
  r.MaximoVueltoAllow = 5000;
  // The denominations count from 1. Filling the 25 slots lets the later check tell slots that were
  // emptied from slots that were empty from the start.
  for (std::size_t i = 1; i <= 25; ++i) {
    r.Desglose_Monedas[i] = "BILLETE " + std::to_string(i);
    r.Desglose_Factor[i] = static_cast<double>(i);
  }
  std::vector<uint8_t> image = CodificarRegistroEstacion(r);
  // Doubles the file and fills the second half with a running pattern (byte i holds i * 7 modulo
  // 256), so a rewrite that cuts, shifts or converts anything past the first record is noticed.
  image.resize(2 * kTamanoRegistroEstacion);
  for (std::size_t i = kTamanoRegistroEstacion; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  const fs::path cfg = root / "CAJA1" / "VUZAZU" / kPosConfigName;
  Touch(cfg, std::string(image.begin(), image.end()));

  // The folders page's list: upper case, a trailing delimiter, once.
  std::vector<std::string> list;
  // IncluirPunto answers with a message, and an empty one means accepted. The folder that does not
  // exist is refused and must not enter the list, or the size check below would see four entries.
  EXPECT_EQ(IncluirPunto(list, (root / "nada").string()), kPuntoNoInstalado);
  // CAJA1 comes twice and is accepted both times without a message, yet it is listed once. The
  // lower-case caja2 must end up as the same upper-case entry that CAJA2 would give.
  for (const char* name : {"CAJA1", "caja2", "GERENTE", "CAJA1"})
    EXPECT_EQ(IncluirPunto(list, TPathMapper::ToStored((root / name).string())), "") << name;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], AnsiUpperCase(TPathMapper::ToStored((root / "CAJA2").string())) + "\\");

  TReconversionContext context = Context();
  context.Options.Puntos = true;
  context.Options.PuntosFolders = list;
  context.Options.FechaTrabajo = "15/03/2026";
  RunStep(TReconversionStep::PuntosDeVenta, context);

  EXPECT_EQ(Costs(caja1), std::vector<std::string>{"5"});
  EXPECT_EQ(Costs(caja2), std::vector<std::string>{"5000"}) << "a marked folder is left as it is";
  EXPECT_EQ(Costs(gerente), std::vector<std::string>{"5000"}) << "a manager converts only its own tables";
  nuxtor::TNUXTORTable puntos;
  ASSERT_TRUE(OpenFolderTable(puntos, gerente, "SPuntos", true));
  puntos.First();
  EXPECT_EQ(puntos.FieldByName("FP_MONTOSINIVA")->AsCurrency(), Curr("8"));
  puntos.Close();
  // Only the folders converted in this run are looked at: their marker carries FechaTrabajo, and
  // no kPosConfigOriginal file is left behind once the unit is finished.
  for (const fs::path& folder : {root / "CAJA1" / "VUZAZU", root / "GERENTE" / "VUZAZU"}) {
    std::string marker;
    ASSERT_TRUE(ReadWholeFile(TPathMapper::ToStored((folder / kMarkerName).string()), marker)) << folder;
    EXPECT_EQ(MarkerDate(marker), "15/03/2026");
    EXPECT_FALSE(fs::exists(folder / kPosConfigOriginal));
  }

  const std::string after = Bytes(cfg);
  // Must hold before the decoding and the byte loop, which both read from this buffer by the old
  // image's length.
  ASSERT_EQ(after.size(), image.size());
  const RegNodoEstacion converted = DecodificarRegistroEstacion(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(after.data()), kTamanoRegistroEstacion));
  EXPECT_DOUBLE_EQ(converted.MontoMaximoVales, 1500);
  EXPECT_DOUBLE_EQ(converted.MinimoMontoCheque, 20);
  // Not a division: 5000 / 1000 would be 5. The conversion sets this limit to a fixed 99.99, while
  // the two amounts above are divided (1500000 to 1500, 20000 to 20).
  EXPECT_DOUBLE_EQ(converted.MaximoVueltoAllow, 99.99);
  // The denominations are replaced by a new list, not divided: slot 1 held the factor 1 and the
  // name BILLETE 1. The new list ends at slot 15, and the slots after it must be blank with factor
  // 0.
  EXPECT_EQ(converted.Desglose_Monedas[1], "QUINIENTOS BS.F");
  EXPECT_EQ(converted.Desglose_Monedas[12], "DOCE CENTIMOS Y");
  EXPECT_DOUBLE_EQ(converted.Desglose_Factor[12], 0.125);
  EXPECT_DOUBLE_EQ(converted.Desglose_Factor[15], 0.01);
  for (std::size_t i = 16; i <= 25; ++i) {
    EXPECT_EQ(converted.Desglose_Monedas[i], "") << i;
    EXPECT_EQ(converted.Desglose_Factor[i], 0) << i;
  }
  // Every byte outside the changed fields is the one that was there.
  std::vector<bool> changed(image.size(), false);
  // Marks the bytes of the convertible fields by each field's offset and width. Offsets count from
  // the start of the first record, so the second record has no marked byte and must come back
  // unchanged. A newly converted field has to be added to this list of names.
  for (const TCampoEstacion& field : CamposRegistroEstacion()) {
    for (const char* name : {"MontoMaximoVales", "MontoMaximoDeposito", "MinimoMontoCheque", "MinimoMontoTDebito",
                             "MinimoMontoTCredito", "MaximoVueltoAllow", "Desglose_Monedas", "Desglose_Factor"}) {
      if (field.Nombre == name)
        std::fill_n(changed.begin() + field.Offset, field.Ancho, true);
    }
  }
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (!changed[i]) {
      // ASSERT stops at the first differing byte, since one shifted field would otherwise report
      // thousands. The cast is needed because char may be signed and the image holds unsigned
      // bytes.
      ASSERT_EQ(static_cast<uint8_t>(after[i]), image[i]) << "byte " << i;
    }
  }

  // A damaged configuration stops the run at its unit, naming the file:
  // no marker, the file as it was.
  Touch(root / "CAJA3" / "VUZAZU.EXE");
  DocumentsFolder(root / "CAJA3" / "VUZAZU", "5000");
  const fs::path short_cfg = root / "CAJA3" / "VUZAZU" / kPosConfigName;
  // A hundred bytes are too few for a station record. The documents table beside it is intact, so
  // the configuration is the cause of the error.
  Touch(short_cfg, std::string(100, 'a'));
  context.Options.PuntosFolders = {TPathMapper::ToStored((root / "CAJA3").string()) + "\\"};
  try {
    RunStep(TReconversionStep::PuntosDeVenta, context);
    ADD_FAILURE() << "a damaged configuration was taken";
  } catch (const EReconversionError& error) {
    // The message names the file by its resolved path, while the options hold the stored form with
    // backslashes, so the expected text is built through ResolvePath.
    EXPECT_EQ(error.what(), PosConfigDamagedText(ResolvePath(context.Options.PuntosFolders[0] + "VUZAZU\\" +
                                                             kPosConfigName)));
  }
  EXPECT_FALSE(fs::exists(root / "CAJA3" / "VUZAZU" / kMarkerName));
  EXPECT_EQ(Bytes(short_cfg), std::string(100, 'a'));
}

// The same registered branches are run twice. As a branch (TipoSucursal 2) nothing is listed or
// converted; as a head office (1) both are. The order matters: after the head-office run the costs
// would no longer be 7000 and 9000.
TEST_F(ReconversionFoldersTest, AHeadOfficeConvertsEachBranchsLocalDataAndABranchNone) {
  const TKelvoSettings& s = Settings();
  const std::string sucursales = Data() + s.SUCURSALPATH;
  // The codes pair with the folders OFICINA7 and OFICINA9 made below. Code and series get the same
  // value, so this test does not show which of the two names the folder.
  for (const char* code : {"7", "9"}) {
    nuxtor::TNUXTORTable reg;
    ASSERT_TRUE(OpenFolderTable(reg, sucursales, "qzSucursales", true));
    reg.Append();
    reg.FieldByName("FS_CODE")->SetAsString(code);
    reg.FieldByName("FS_NOMBRE")->SetAsString(std::string("Sucursal ") + code);
    reg.FieldByName("FS_SERIE")->SetAsString(code);
    reg.Post();
    reg.Close();
  }
  const std::string seven = DocumentsFolder(ResolvePath(sucursales + "OFICINA7\\DATALOCAL\\"), "7000");
  const std::string nine = DocumentsFolder(ResolvePath(sucursales + "OFICINA9\\DATALOCAL\\"), "9000");
  TReconversionContext context = Context();
  context.Options.Conversion = true;
  Settings().TipoSucursal = 2;
  EXPECT_TRUE(CarpetasDeSucursales(Data()).empty());
  RunStep(TReconversionStep::Sucursales, context);
  EXPECT_EQ(Costs(seven), std::vector<std::string>{"7000"});
  Settings().TipoSucursal = 1;
  EXPECT_EQ(CarpetasDeSucursales(Data()).size(), 2u) << "both are backed up first";
  RunStep(TReconversionStep::Sucursales, context);
  EXPECT_EQ(Costs(seven), std::vector<std::string>{"7"});
  EXPECT_EQ(Costs(nine), std::vector<std::string>{"9"});
  // Settings() is shared state, so the value is put back for what runs next.
  Settings().TipoSucursal = 0;
}

// A table of an add-on folder with the fields given and rows filled by `fill`.
void AddonTable(const std::string& folder, const std::string& name,
                const std::vector<std::pair<const char*, nuxtor::TFieldType>>& fields,
                const std::vector<std::function<void(nuxtor::TNUXTORTable&)>>& rows) {
  nuxtor::TNUXTORTable t;
  t.SetSessionName("");
  t.SetDatabaseName(ResolvePath(folder));
  t.SetTableName(name + ".DAT");
  t.NUXTORFieldDefs().Add("CLAVE", nuxtor::ftInteger, 0);
  // Only text fields take a length, here 10; the other types are added with size 0. Longer texts
  // in a test need a larger value.
  for (const auto& [field, type] : fields) t.NUXTORFieldDefs().Add(field, type, type == nuxtor::ftString ? 10 : 0);
  t.IndexDefs().Add("", "CLAVE", {nuxtor::ixPrimary, nuxtor::ixUnique});
  t.CreateTable();
  t.Open();
  int key = 0;
  for (const auto& row : rows) {
    t.Append();
    // Keys are numbered from 1 in the order of the rows, so reading in primary order returns them
    // as the caller listed them.
    t.FieldByName("CLAVE")->SetAsInteger(++key);
    row(t);
    t.Post();
  }
  t.Close();
}

TEST_F(ReconversionFoldersTest, ImportLinesFollowTheirCurrencyAndTaxBlobsAreDividedOnce) {
  const std::string folder = TPathMapper::ToStored(dir.File("importacion")) + "\\";
  fs::create_directories(ResolvePath(folder));
  const auto line = [](const char* moneda, const char* costo, double factor) {
    // Captures by copy because the returned function runs later, inside AddonTable, when the
    // parameters of the outer call are gone.
    return [=](nuxtor::TNUXTORTable& t) {
      t.FieldByName("DIM_MONEDA")->SetAsString(moneda);
      t.FieldByName("DIM_COSTO")->SetAsCurrency(Curr(costo));
      t.FieldByName("DIM_FACTORCAMBIO")->SetAsFloat(factor);
    };
  };
  // Three cases: local currency 1, currency 2 that has a new factor in the options, and currency 8
  // that is not listed there.
  AddonTable(folder, "qzDetalleOpeImport",
             {{"DIM_MONEDA", nuxtor::ftString}, {"DIM_COSTO", nuxtor::ftCurrency}, {"DIM_FACTORCAMBIO", nuxtor::ftFloat}},
             {line("1", "4500", 1), line("2", "4500", 36.5), line("8", "4500", 12)});
  // A tax line: its base in the plain entry and a tax record in the BLOB.
  std::vector<uint8_t> taxes(AddonBlobSize(4), 0);
  nuxtor::WriteI64(taxes, 88, Curr("2000").Scaled());
  nuxtor::WriteI64(taxes, 112, Curr("320").Scaled());
  AddonTable(folder, "qzItemsImpuesto",
             {{"ICP_MBASE2", nuxtor::ftCurrency},
              {"ICP_MODOCOSTO", nuxtor::ftInteger},
              {"ICP_FACTORBASE", nuxtor::ftString},
              {"ICP_NEWFACTOR", nuxtor::ftFloat},
              {"ICP_IMPUESTOS", nuxtor::ftBlob}},
             {[&](nuxtor::TNUXTORTable& t) {
               t.FieldByName("ICP_MBASE2")->SetAsCurrency(Curr("2000"));
               t.FieldByName("ICP_MODOCOSTO")->SetAsInteger(0);
               t.FieldByName("ICP_FACTORBASE")->SetAsString("2");
               t.FieldByName("ICP_NEWFACTOR")->SetAsFloat(36.5);
               t.FieldByName("ICP_IMPUESTOS")->SetAsBytes(taxes);
             }});
  TReconversionContext context = Context();
  context.Options.Conversion = true;
  // The new factor is the old one divided by the same 1000 as the amounts: 36.5 / 1000 = 0.0365.
  context.Options.Monedas = {{"2", "Dólares", 36.5, 0.0365}};
  context.Options.DirectorioImportacion = folder;
  RunStep(TReconversionStep::Complementos, context);

  nuxtor::TNUXTORTable lines;
  ASSERT_TRUE(OpenFolderTable(lines, folder, "qzDetalleOpeImport", true));
  std::vector<std::string> seen;
  for (lines.First(); !lines.Eof(); lines.Next())
    seen.push_back(lines.FieldByName("DIM_COSTO")->AsString() + "@" + lines.FieldByName("DIM_FACTORCAMBIO")->AsString());
  lines.Close();
  EXPECT_EQ(seen, (std::vector<std::string>{"4.5@1", "4500@0.0365", "4500@12"}));
  nuxtor::TNUXTORTable tax;
  ASSERT_TRUE(OpenFolderTable(tax, folder, "qzItemsImpuesto", true));
  tax.First();
  // The base has two possible routes to a division, its plain entry and the tax conversion. One
  // division gives 2; both would give 0.002.
  EXPECT_EQ(tax.FieldByName("ICP_MBASE2")->AsCurrency(), Curr("2")) << "divided by its plain entry only";
  EXPECT_DOUBLE_EQ(tax.FieldByName("ICP_NEWFACTOR")->AsFloat(), 0.0365);
  const std::vector<uint8_t> stored = tax.FieldByName("ICP_IMPUESTOS")->AsBytes();
  tax.Close();
  ASSERT_EQ(stored.size(), AddonBlobSize(4));
  EXPECT_EQ(Currency::FromScaled(nuxtor::ReadI64(stored, 88)), Curr("2"));
  EXPECT_EQ(Currency::FromScaled(nuxtor::ReadI64(stored, 112)), Curr("0.32"));
}

// Calls the BLOB conversion directly on images built in memory, one kind after another. The result
// tells whether the image changed and has to be written back, and a wrong size is an exception
// that leaves the image alone.
TEST(ReconversionAddonBlobsTest, EachKindConvertsItsAmountsAndRefusesAnotherSize) {
  const TReconversionAmounts amounts(1000);
  // Stands in for the run's currency list: a currency without a new factor gets its own factor
  // back.
  const TNewFactorOf factors = [](const std::string& moneda, double own) { return moneda == "2" ? 0.0365 : own; };
  const auto amount = [](const std::vector<uint8_t>& b, std::size_t at) {
    return Currency::FromScaled(nuxtor::ReadI64(b, at));
  };
  // 01: the last repair line's five amounts.
  std::vector<uint8_t> repairs(AddonBlobSize(1), 0);
  // Lines are 1552 bytes long and counted from 0, so this is the twenty-first, starting at byte
  // 31040. Using the last one shows that the conversion reaches the end of the image.
  const std::size_t last = 20 * 1552;
  for (std::size_t at : {1496u, 1504u, 1512u, 1520u, 1528u}) nuxtor::WriteI64(repairs, last + at, Curr("1234.5").Scaled());
  nuxtor::WriteI64(repairs, last + 1488, Curr("3").Scaled());  // the quantity stays
  EXPECT_TRUE(ConvertirBlobComplemento(1, repairs, amounts, factors, "t"));
  // 1234.5 / 1000 is 1.2345, kept to two decimals as 1.23. Exchange rates are not cut that way:
  // 0.0365 below keeps its four.
  for (std::size_t at : {1496u, 1504u, 1512u, 1520u, 1528u}) EXPECT_EQ(amount(repairs, last + at), Curr("1.23")) << at;
  EXPECT_EQ(amount(repairs, last + 1488), Curr("3"));
  // 02: the old-currency float and the payment.
  std::vector<uint8_t> payments(AddonBlobSize(2), 0);
  // One record holds both number formats: a double at offset 144 and a scaled 64-bit amount at
  // 152. Writing either with the other's function would give a meaningless value.
  nuxtor::WriteDouble(payments, 168 + 144, 2500.0);
  nuxtor::WriteI64(payments, 168 + 152, Curr("116000").Scaled());
  EXPECT_TRUE(ConvertirBlobComplemento(2, payments, amounts, factors, "t"));
  EXPECT_DOUBLE_EQ(nuxtor::ReadDouble(payments, 168 + 144), 2.5);
  EXPECT_EQ(amount(payments, 168 + 152), Curr("116"));
  // 03: local currency converted, another currency gets its new factor,
  // nothing at all above 0 is not written back.
  std::vector<uint8_t> by_currency(AddonBlobSize(3), 0);
  EXPECT_FALSE(ConvertirBlobComplemento(3, by_currency, amounts, factors, "t"));
  // Records are 64 bytes long and start with the currency as a 32-bit number, while the factor
  // lookup takes it as text, so 2 here must match the "2" above.
  nuxtor::WriteI32(by_currency, 0, 1);
  nuxtor::WriteI64(by_currency, 40, Curr("5000").Scaled());
  nuxtor::WriteI64(by_currency, 48, Curr("800").Scaled());
  nuxtor::WriteI32(by_currency, 64, 2);
  nuxtor::WriteI64(by_currency, 64 + 32, Curr("36.5").Scaled());
  nuxtor::WriteI64(by_currency, 64 + 40, Curr("10").Scaled());
  EXPECT_TRUE(ConvertirBlobComplemento(3, by_currency, amounts, factors, "t"));
  EXPECT_EQ(amount(by_currency, 40), Curr("5"));
  EXPECT_EQ(amount(by_currency, 48), Curr("0.8"));
  // In the foreign record only the rate at offset 32 changes; the amount at offset 40 stays 10.
  EXPECT_EQ(amount(by_currency, 64 + 32), Curr("0.0365"));
  EXPECT_EQ(amount(by_currency, 64 + 40), Curr("10"));
  // 04: a tax record with a base; one without stays.
  std::vector<uint8_t> taxes(AddonBlobSize(4), 0);
  EXPECT_FALSE(ConvertirBlobComplemento(4, taxes, amounts, factors, "t"));
  // Uses the second 136-byte record and leaves the first at zero, so the conversion has to go on
  // past a record without a base.
  nuxtor::WriteI64(taxes, 136 + 88, Curr("100000").Scaled());
  nuxtor::WriteI64(taxes, 136 + 96, Curr("16").Scaled());
  nuxtor::WriteI64(taxes, 136 + 112, Curr("16000").Scaled());
  EXPECT_TRUE(ConvertirBlobComplemento(4, taxes, amounts, factors, "t"));
  EXPECT_EQ(amount(taxes, 136 + 88), Curr("100"));
  EXPECT_EQ(amount(taxes, 136 + 96), Curr("16")) << "the rate stays";
  EXPECT_EQ(amount(taxes, 136 + 112), Curr("16"));
  // An image of another size is not read half.
  std::vector<uint8_t> short_image(100, 1);
  try {
    // The last argument only describes where the image came from; it must appear in the error text
    // so the user can find the record.
    ConvertirBlobComplemento(2, short_image, amounts, factors, "qzOpeImport, registro 3, IMP_FORMAPAGO");
    ADD_FAILURE();
  } catch (const EReconversionError& error) {
    EXPECT_EQ(error.what(), AddonBlobDamagedText("qzOpeImport, registro 3, IMP_FORMAPAGO"));
  }
  EXPECT_EQ(short_image, std::vector<uint8_t>(100, 1));
}

// ---- A run killed inside the folders' units.

// The company's own steps stand-ins, with the real folder steps.
class TFolderSteps : public TFakeSteps {
 public:
  TUnitFigures Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) override {
    if (step == TReconversionStep::PuntosDeVenta || step == TReconversionStep::Sucursales ||
        step == TReconversionStep::Complementos)
      return TCompanyReconversionSteps().Run(step, context, units);
    return TFakeSteps::Run(step, context, units);
  }
};

std::string Stored(const fs::path& path) { return TPathMapper::ToStored(path.string()) + "\\"; }

// A conversion of the company in `program` with its station, branch and
// import folders (made by the test inside the program folder).
bool RunFolders(const std::string& program) {
  // Used both by the process that gets killed and by the test that resumes afterwards. The
  // handlers are set here because the killed process has no fixture to answer its prompts.
  UseReconversionCompany(program);
  Settings().TipoSucursal = 1;
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  SetInputQueryHandler([](const std::string&, const std::string&, std::string& value) {
    value = "SI";
    return true;
  });
  TFolderSteps steps;
  TReconversionRun run(steps);
  run.TomarAccesoExclusivo = [] { return true; };
  // Has to come before any option is set: an interrupted run is continued by Reanudar without the
  // choices below. When nothing is pending, the call starts a conversion from the beginning.
  if (run.ReanudacionPendiente()) return run.Reanudar();
  run.SetConversion(true);
  run.LoadMonedasActivas();
  run.Options.Reporte = false;
  for (TNodoMonedas& moneda : run.Options.Monedas) moneda.NewFactor = moneda.FactorActual / 1000;
  run.Options.Puntos = true;
  run.Options.PuntosFolders = {Stored(fs::path(program) / "CAJA1")};
  run.Options.DirectorioImportacion = Stored(fs::path(program) / "IMPORT");
  return run.ProcesarReconversion();
}

// Ends the process at the n-th table replacement step or durable write in
// a station, branch or add-on folder.
int& FolderKills() {
  static int count = 0;
  return count;
}

int& FolderKillAt() {
  static int at = 0;
  return at;
}

void CountFolderKill(const std::string& path) {
  const std::string upper = AnsiUpperCase(path);
  for (const char* part : {"CAJA1", "OFICINA7", "IMPORT"}) {
    // The count rises only for paths that contain one of the three folder names, thanks to the
    // short circuit. SIGKILL cannot be caught, so no destructor or exit handler tidies up, as in a
    // power cut. With the default target of 0 nothing is killed, since the first count is already
    // 1.
    if (upper.find(part) != std::string::npos && ++FolderKills() == FolderKillAt()) ::kill(::getpid(), SIGKILL);
  }
}

KELVO_SCENARIO(reconversion_folders_killed_at) {
  ResetSettings();
  FolderKillAt() = std::stoi(args[1]);
  // Both hooks feed one counter, so n numbers table replacement steps and durable writes together
  // in the order they happen.
  nuxtor::SetReplacementStepHook([](nuxtor::TReplacementStep, const std::string& path) { CountFolderKill(path); });
  SetReconversionWriteHook([](const std::string& path) { CountFolderKill(path); });
  if (!RunFolders(args[0])) return 1;
  // Code 0 means the run finished before its n-th event, which tells the caller that there are no
  // more points to try. Code 1 is a failed run, and 2 means the count was reached but the process
  // lived on.
  return FolderKills() < FolderKillAt() ? 0 : 2;
}

// Tries each interruption point in turn: copy the prepared program folder, let another process
// convert it and die at event n, resume here, and check the values. The loop ends with the first n
// that the conversion outlives.
TEST_F(ReconversionFoldersTest, AKillInsideAFolderUnitThenReanudarConvertsEachOnce) {
  const fs::path program = folder;
  Touch(program / "CAJA1" / "VUZAZU.EXE");
  const std::string caja = DocumentsFolder(program / "CAJA1" / "VUZAZU", "5000");
  RegNodoEstacion r;
  r.MontoMaximoVales = 1500000;
  const std::vector<uint8_t> image = CodificarRegistroEstacion(r);
  Touch(program / "CAJA1" / "VUZAZU" / kPosConfigName, std::string(image.begin(), image.end()));
  nuxtor::TNUXTORTable reg;
  ASSERT_TRUE(OpenFolderTable(reg, Data() + Settings().SUCURSALPATH, "qzSucursales", true));
  reg.Append();
  reg.FieldByName("FS_CODE")->SetAsString("7");
  reg.FieldByName("FS_SERIE")->SetAsString("7");
  reg.Post();
  reg.Close();
  DocumentsFolder(ResolvePath(Data() + Settings().SUCURSALPATH + "OFICINA7\\DATALOCAL\\"), "7000");
  // Put there for the whole run; the import test above runs the step directly and does without it.
  Touch(program / "IMPORT" / "qzImportConfig.Dat");
  AddonTable(Stored(program / "IMPORT"), "qzDetalleOpeImport",
             {{"DIM_MONEDA", nuxtor::ftString}, {"DIM_COSTO", nuxtor::ftCurrency}},
             {[](nuxtor::TNUXTORTable& t) {
               t.FieldByName("DIM_MONEDA")->SetAsString("1");
               t.FieldByName("DIM_COSTO")->SetAsCurrency(Curr("4500"));
             }});
  nuxtor::FreeDefaultComponents();
  // Reads the branch through Data(), so Settings() must already point at the work folder.
  // RunFolders sees to that after a kill; the uninterrupted case has to do it itself.
  const auto converted_once = [&](const fs::path& work, const std::string& where) {
    EXPECT_EQ(Costs(Stored(work / "CAJA1" / "VUZAZU")), std::vector<std::string>{"5"}) << where;
    EXPECT_EQ(Costs(Data() + Settings().SUCURSALPATH + "OFICINA7\\DATALOCAL\\"), std::vector<std::string>{"7"}) << where;
    nuxtor::TNUXTORTable lines;
    // An ASSERT here leaves only the lambda, not the test, which is why the loop looks at
    // HasFailure afterwards.
    ASSERT_TRUE(OpenFolderTable(lines, Stored(work / "IMPORT"), "qzDetalleOpeImport", true)) << where;
    lines.First();
    EXPECT_EQ(lines.FieldByName("DIM_COSTO")->AsCurrency(), Curr("4.5")) << where;
    lines.Close();
    const std::string cfg = Bytes(work / "CAJA1" / "VUZAZU" / kPosConfigName);
    ASSERT_EQ(cfg.size(), static_cast<std::size_t>(kTamanoRegistroEstacion)) << where;
    EXPECT_DOUBLE_EQ(DecodificarRegistroEstacion(std::span<const uint8_t>(
                                                     reinterpret_cast<const uint8_t*>(cfg.data()), cfg.size()))
                         .MontoMaximoVales,
                     1500)
        << where;
    EXPECT_FALSE(fs::exists(work / "CAJA1" / "VUZAZU" / kPosConfigOriginal)) << where;
  };
  kelvo_test::ScenarioServer server("reconversion_folders_killed_at");
  int n = 1;
  for (;; ++n) {
    const fs::path work = dir.File("work" + std::to_string(n));
    // A new copy for each n, because a resumed folder is already converted and would offer no more
    // points to stop at.
    fs::copy(program, work, fs::copy_options::recursive);
    const int code = server.Run({work.string(), std::to_string(n)});
    if (code == 0) {
      UseReconversionCompany(work.string());
      converted_once(work, "uninterrupted");
      break;
    }
    // A process ended by the signal is reported as 128 plus its number, 137 for SIGKILL. Any other
    // code here is a real failure and not a planned kill.
    ASSERT_EQ(code, 128 + SIGKILL) << n;
    ASSERT_TRUE(RunFolders(work.string())) << n;
    converted_once(work, "killed at " + std::to_string(n));
    // The engine lets go of its components before their folder is deleted, and the settings then
    // return to the original company, whose folder still exists.
    nuxtor::FreeDefaultComponents();
    fs::remove_all(work);
    UseReconversionCompany(folder);
    if (HasFailure()) break;
  }
  // Guards against an empty pass: if the hooks never fired, the first run would return 0 and the
  // loop would end with n at 1, without one kill tested.
  EXPECT_GT(n, 10) << "the folders' units were reached";
  Settings().TipoSucursal = 0;
}

}  // namespace
