/*
 * Checks the files that stored print formats consist of, from copy counts and formula lists to
 * format records and layouts, and the command-line tool that converts, checks and renders them.
 * Tests write small files into a temporary directory and read them back through the library or
 * through the tool. Library calls resolve relative names against the process-wide path mapper,
 * which the fixture points at that directory. The tool runs as a separate process that does not
 * share this mapper, so it is given full paths. Where both can produce a result, the tool's bytes
 * are compared with the library's.
 */
#include "printing/stored_formats.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <fstream>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "printing/format_json.h"
#include "printing/report/layout_document.h"
#include "printing/report/report_runner.h"
#include "printing/report/text_measurer.h"
#include "printing/shipped_formats.h"
#include "tests/support/temp_dir.h"

namespace {

// The initial exit code of -1 is what remains when the tool did not finish, and it differs from
// the codes 0, 1 and 2 that the tests expect.
struct ToolResult {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

// Runs the built tool and collects both streams. Leak detection is switched off for the child
// because a sanitizer leak report would change its exit code and add text to the error stream.
ToolResult Layouttool(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KELVO_LAYOUTTOOL), arguments);
  // On a timeout, or when the program cannot start, the default result is returned, so the
  // caller's exit code check fails instead of reading half an answer.
  if (!process.waitForFinished(120000)) return {};
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The parent folder must already exist, since opening a QFile does not create it. A failed ASSERT
// leaves only this helper; the file is flushed and closed when it goes out of scope.
void Write(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class StoredFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
  }
  void TearDown() override { ResetPathMapper(); }
  kelvo_test::TempDir dir_;
  QString Path(const std::string& name) const { return QString::fromStdString(dir_.File(name)); }
};

// Only the first line counts and it must be a whole integer once trimmed: " 1 \r\n5\r\n" gives 1
// and "\t-3 " gives -3, while "x1", "1.5" and an empty file give 0. A missing file also gives 0,
// so callers cannot tell the two apart.
TEST_F(StoredFormatsTest, CopyCountFileReadsItsFirstLineTrimmed) {
  const struct {
    QByteArray text;
    int expected;
  } cases[] = {{" 1 \r\n5\r\n", 1}, {"12", 12}, {"x1\r\n", 0}, {"", 0}, {"1.5", 0}, {"\t-3 ", -3}};
  for (const auto& c : cases) {
    Write(dir_.File("Factura.CFG"), c.text);
    EXPECT_EQ(ReadCopyCountFile("Factura.CFG"), c.expected) << c.text.toStdString();
  }
  EXPECT_EQ(ReadCopyCountFile("Falta.CFG"), 0);
}

TEST_F(StoredFormatsTest, FormulaListLinesComeFromWindows1252) {
  // Byte F1 is ñ in Windows-1252 and comes back as UTF-8. The escape ends before the "o" because
  // that is not a hex digit, and the final line break must not add an empty fourth formula.
  Write(dir_.File("VIMP_VENTASF.PFG"), "F1_20_ * 2\r\nF2_07_\nA\xF1o\r\n");
  EXPECT_EQ(ReadFormulaList("VIMP_VENTASF.PFG"), (std::vector<std::string>{"F1_20_ * 2", "F2_07_", "Año"}));
  EXPECT_TRUE(ReadFormulaList("VIMP_COMPRASF.PFG").empty());
}

TEST_F(StoredFormatsTest, PfgWriteThenDumpRoundTripsByteForByte) {
  RegConfigPrint config;
  config.NameReport = "Factura Carta";
  config.NCopias = 3;
  config.EstaActivo = true;
  config.PrinterName = "EPSON";
  config.MascaraNumerica = "#,##0.00";
  config.OrdenImpresion = -2;
  config.DecimalesMonto = 2;
  // A byte in the record's Dummy area must survive as well. Index 7 is the eighth byte, so the
  // dump shows seven zero bytes, fourteen digits, before "ab".
  config.Dummy[7] = 0xAB;
  Write(dir_.File("Factura.format.json"), ConfigPrintToJson(config));
  ASSERT_EQ(Layouttool({"pfg", "write", Path("Factura.format.json"), Path("Factura.PFG")}).exit_code, 0);
  QFile written(Path("Factura.PFG"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const auto expected = EncodeConfigPrint(config);
  EXPECT_EQ(written.readAll(), QByteArray(reinterpret_cast<const char*>(expected.data()), expected.size()));
  const ToolResult dump = Layouttool({"pfg", "dump", Path("Factura.PFG")});
  ASSERT_EQ(dump.exit_code, 0);
  EXPECT_TRUE(ConfigPrintFromJson(dump.out) == config);
  EXPECT_TRUE(dump.out.contains("\"Dummy\": \"00000000000000ab"));
  // Bad input is refused rather than repaired: a misspelled key, a number given as text, and
  // numbers outside the field's range, which a plain cast would silently change.
  EXPECT_THROW(ConfigPrintFromJson(R"({"NCopia": 1})"), EFormatJsonError);
  EXPECT_THROW(ConfigPrintFromJson(R"({"NCopias": "1"})"), EFormatJsonError);
  EXPECT_THROW(ConfigPrintFromJson(R"({"DecimalesMonto": 300})"), EFormatJsonError);
  EXPECT_THROW(ConfigPrintFromJson(R"({"NCopias": 1e30})"), EFormatJsonError);
  // Texts are kept in Windows-1252: a character it lacks is refused, not
  // written as '?'.
  EXPECT_EQ(ConfigPrintFromJson(R"({"NameReport": "Retención €"})").NameReport, "Retención €");
  // In a raw string the compiler leaves the escape alone, so it is the JSON reader that turns it
  // into the character.
  EXPECT_THROW(ConfigPrintFromJson(R"({"NameReport": "Retención \u01f3"})"), EFormatJsonError);
}

// Only a whole record dumps: a cut copy, one with bytes past the record and
// a formula list (which shares the extension) are refused, not shown as
// made-up settings.
TEST_F(StoredFormatsTest, PfgDumpRefusesAFileThatIsNotOneRecord) {
  // A whole record is 820 bytes, so the first two cases miss it by one byte on either side. The
  // formula list is 12 bytes repeated 100 times, hence 1200.
  const auto record = EncodeConfigPrint(RegConfigPrint{});
  const QByteArray whole(reinterpret_cast<const char*>(record.data()), record.size());
  const struct {
    const char* name;
    QByteArray bytes;
    const char* size;
  } cases[] = {{"Cortado.PFG", whole.left(819), "819 bytes"},
               {"Largo.PFG", whole + "x", "821 bytes"},
               {"VIMP_VENTASF.PFG", QByteArray("F1_20_ * 2\r\n").repeated(100), "1200 bytes"}};
  for (const auto& c : cases) {
    Write(dir_.File(c.name), c.bytes);
    const ToolResult dump = Layouttool({"pfg", "dump", Path(c.name)});
    EXPECT_EQ(dump.exit_code, 1) << c.name;
    EXPECT_TRUE(dump.out.isEmpty()) << c.name;
    EXPECT_TRUE(dump.err.contains(QByteArray("no es un registro de formato de impresión: tiene ") + c.size))
        << dump.err.toStdString();
  }
}

// Warnings do not fail the check: the exit code stays 0 although a table and a formula are
// missing. Formula indexes start at 0, so with two formulas Label_1_10_1 is the last valid one and
// Label_1_10_2 draws the warning.
TEST_F(StoredFormatsTest, CheckReadsEachComponentAndWarnsOfWhatCannotPrintYet) {
  LayoutDocument doc;
  const int band = doc.AddBand(LayoutBand{"Lineas", BandType::SubDetail, 0, 20, false, {}, {}});
  for (const char* name : {"Label_1_2_7", "DFI_DESCRIPCION__1_3", "DFI_DESCRIPCION__1_10", "Label_1_10_1", "Label_1_10_2",
                           ""}) {
    LayoutComponent label;
    label.Name = name;
    // The same hint goes on each component, yet it is the unnamed one that is expected to be
    // reported as a formula total.
    label.Hint = "Label_1_10_1";
    doc.AddComponent(band, label);
  }
  ASSERT_TRUE(QDir().mkpath(Path("ConfigR/FACTURAS")));
  ASSERT_TRUE(doc.SaveToFile(Path("ConfigR/FACTURAS/Factura.SPR")));
  // The tool receives just the kind and the layout's path, so it has to find this list itself, one
  // folder above the layout.
  Write(dir_.File("ConfigR/VIMP_VENTASF.PFG"), "Uno,N,F1_20_\r\nDos,N,F1_21_\r\n");
  const ToolResult result = Layouttool({"check", "--kind", "11", Path("ConfigR/FACTURAS/Factura.SPR")});
  EXPECT_EQ(result.exit_code, 0);
  const QString out = QString::fromUtf8(result.out);
  EXPECT_TRUE(out.contains("componente Label_1_2_7: valor: grupo 2, indice 7, subindice 0")) << out.toStdString();
  EXPECT_TRUE(out.contains("componente DFI_DESCRIPCION__1_3: campo FI_DESCRIPCION de la tabla 3\n"));
  EXPECT_FALSE(out.contains("componente DFI_DESCRIPCION__1_3: aviso"));
  EXPECT_TRUE(out.contains("componente DFI_DESCRIPCION__1_10: aviso: la tabla 10 no existe; imprime su texto de diseno"));
  EXPECT_TRUE(out.contains("componente (sin nombre): total de formula"));
  EXPECT_FALSE(out.contains("componente Label_1_10_1: aviso"));
  EXPECT_TRUE(out.contains("componente Label_1_10_2: aviso: la formula 2 no esta en la lista (2 formulas)"));
}

// An unknown master ends with code 1 and names the JSON position, while a check without a layout
// ends with code 2. The render half runs the same saved layout in this process and requires the
// tool's dump to match byte for byte.
TEST_F(StoredFormatsTest, CheckNamesAnUnknownMasterAndRenderDumpsTheRunnersPages) {
  Write(dir_.File("Mal.SPR"), R"({"Format":"kelvo-layout","FormatVersion":1,
    "Bands":[{"Name":"Lineas","BandType":"SubDetail","Master":"Fantasma"}]})");
  const ToolResult bad = Layouttool({"check", Path("Mal.SPR")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.out.contains("Bands[0].Master")) << bad.out.toStdString();
  EXPECT_TRUE(bad.out.contains("Fantasma"));

  LayoutDocument doc;
  doc.Page.Paper = PaperSize::Letter;
  const int title = doc.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 40, false, {}, {}});
  const int lines = doc.AddBand(LayoutBand{"Lineas", BandType::SubDetail, 4, 20, false, {}, {}});
  LayoutComponent label;
  label.Name = "Label_2_1_3";
  label.Caption = "Descripción";
  label.Width = 200;
  label.Height = 20;
  doc.AddComponent(title, label);
  label.Name = "Label_2_1_4";
  doc.AddComponent(lines, label);
  ASSERT_TRUE(doc.SaveToFile(Path("Bien.SPR")));
  EXPECT_EQ(Layouttool({"check", Path("Bien.SPR")}).exit_code, 0);
  EXPECT_EQ(Layouttool({"check"}).exit_code, 2);

  ASSERT_EQ(Layouttool({"render", "--layout", Path("Bien.SPR"), "--rows", "70", "--dump", Path("pages.json")}).exit_code,
            0);
  const FontTextMeasurer measurer;
  ReportRunner runner(LayoutDocument::LoadFromFile(Path("Bien.SPR"), "Bien.SPR"), measurer);
  int row = 0;
  // The counter answers true for 0 to 69 and false on the next call, giving the same 70 lines as
  // the tool's --rows option. They spill onto a second page, so the page break is compared too.
  runner.SetNeedData(lines, [&row](bool& more) { more = row++ < 70; });
  QFile pages(Path("pages.json"));
  ASSERT_TRUE(pages.open(QIODevice::ReadOnly));
  const PreparedPages expected = runner.Run(ReportRunner::Mode::Export);
  EXPECT_EQ(expected.PageCount(), 2);
  EXPECT_EQ(pages.readAll(), expected.ToJson());
}

TEST_F(StoredFormatsTest, ANewCompanyReceivesTheShippedFormats) {
  const QString shipped = Path("formats");
  ASSERT_TRUE(QDir().mkpath(shipped + "/FACTURAS"));
  RegConfigPrint config;
  config.NameReport = "Factura";
  config.NCopias = 1;
  config.EstaActivo = true;
  Write((shipped + "/FACTURAS/Factura.format.json").toStdString(), ConfigPrintToJson(config));
  Write((shipped + "/FACTURAS/Factura.SPR").toStdString(), R"({"Format":"kelvo-layout","FormatVersion":1})");
  Write((shipped + "/FACTURAS/Factura.CON").toStdString(), "V135\n0\nV142\n\n\n\n\n");
  Write((shipped + "/FACTURAS/Factura.CFG").toStdString(), " 1 \n");
  Write((shipped + "/VIMP_VENTASF.PFG").toStdString(), "F1_20_ * 2\nAño\n");
  Write((shipped + "/README.md").toStdString(), "notas");
  const std::vector<TInstallFile> files = PackShippedFormats(shipped);
  // Six files were written but the README is not packed. Stored paths use backslashes whatever the
  // platform, and the order is fixed, with the CFG file first.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].StoredPath, "FACTURAS\\Factura.CFG");

  InstallCompany(dir_.File("programa"), false, files);
  // The company was installed one level below the temporary directory, so the base has to move
  // there before formats are looked up by their stored names.
  PathMapper().SetBaseDirectory(dir_.File("programa"));
  TListaFormatos list;
  LoadTransaccionesForPrint(false, 11, 0, list, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->FileName, "FACTURAS\\Factura.SPR");
  ASSERT_TRUE(list[0]->Condicionales.has_value());
  EXPECT_EQ(list[0]->Condicionales->at(0), "V135");
  const std::string root = Settings().REPORTCONFIGPATH;
  EXPECT_EQ(ReadCopyCountFile(root + "FACTURAS\\Factura.CFG"), 1);
  EXPECT_EQ(ReadFormulaList(root + "VIMP_VENTASF.PFG"), (std::vector<std::string>{"F1_20_ * 2", "Año"}));
  TListaFormatos at_root;
  // Kind 35 has no format here, although a formula list with the extension of format records was
  // installed. Loading must neither raise nor list that file as a format.
  EXPECT_NO_THROW(LoadTransaccionesForPrint(false, 35, 0, at_root, false));
  EXPECT_TRUE(at_root.empty());
  // The source of the installer's program carries the same bytes.
  EXPECT_TRUE(ShippedFormatsSource(files).contains("std::string(\"\\x46\" \"\\x41\" \"\\x43"));  // "FAC"
}

}  // namespace
