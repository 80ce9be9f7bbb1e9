// The branch reports on the demo company (five products of "GEN", 16 %
// tax): branches 7 "Sucursal Centro" (its warehouse here) and 8 "Sucursal
// Este"; the stock they reported, their sales of March 2026 in the head
// office's tables (with their origin) or in their "DATALOCAL\" folders.
// Codes 50-53 checked to the unit and cent, the block the launcher writes,
// every output, and the launcher offscreen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QCheckBox>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "core/branch_config.h"
#include "core/system_messages.h"
#include "reports/branch_report_block.h"
#include "reports/reportes_filter_inventario_form.h"
#include "reports/runner/branch_stock_source.h"
#include "reports/runner/report_dates.h"
#include "reports/sucursales_reportes_form.h"
#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Report and Sale write the data, Launcher describes the choices made on the form, and Block turns
// them into the bytes a report receives. Select then calls the report directly for its rows, while
// PreviewJson goes through the library runner. Options 1 to 4 correspond to codes 50 to 53.
class BranchReportsTest : public SalesReportFixture {
 protected:
  BranchReportsTest() : SalesReportFixture(false) {
    Settings().FechaInitPeriodo = "01/03/2026";
    Settings().FechaFinPeriodo = "31/03/2026";
    // Makes codes 50 to 53 known to the runner under the library's name, which PreviewJson and the
    // output test depend on. The destructor takes them out again so that they do not remain for
    // other tests.
    RegisterBranchStockReports();
    nuxtor::TNUXTORTable table;
    Open(table, Data(), "Sdepositos");
    // Only branch 7 gets a warehouse here. Branch 8 exists in the branch table alone, and the
    // reports must still find its name.
    table.Append();
    table.FieldByName("FDP_CODIGO")->SetAsInteger(7);
    table.FieldByName("FDP_DESCRIPCION")->SetAsString("Sucursal Centro");
    table.Post();
    table.Close();
    Open(table, Branches(), "qzSucursales");
    for (auto [code, name] : {std::pair{"7", "Sucursal Centro"}, std::pair{"8", "Sucursal Este"}}) {
      table.Append();
      table.FieldByName("FS_CODE")->SetAsString(code);
      table.FieldByName("FS_NOMBRE")->SetAsString(name);
      table.Post();
    }
    table.Close();
  }
  ~BranchReportsTest() override {
    for (int code = 50; code <= 53; ++code) UnregisterReportContent("QZDLL02.DLL", code);
  }

  // The folder of the branch tables, below the company's data folder; the branch list, the
  // reported stock and the configuration record are kept in it.
  std::string Branches() const { return Data() + Settings().SUCURSALPATH; }
  // Stores what one branch reported for one product. The table is opened and closed on each call,
  // so the row is posted and the table closed before a report reads it.
  void Report(const char* product, const char* branch, double stock, double minimum, double maximum) {
    nuxtor::TNUXTORTable table;
    Open(table, Branches(), "qzExistencias");
    table.Append();
    table.FieldByName("FSUC_CODIGO")->SetAsString(product);
    table.FieldByName("FSUC_SUCURSAL")->SetAsString(branch);
    table.FieldByName("FSUC_EXISTENCIA")->SetAsFloat(stock);
    table.FieldByName("FSUC_EXISTENCIADETALLADA")->SetAsFloat(0);
    table.FieldByName("FSUC_EXISTENCIAMINIMA")->SetAsFloat(minimum);
    table.FieldByName("FSUC_EXISTENCIAMAXIMA")->SetAsFloat(maximum);
    table.FieldByName("FSUC_ULTIMAACTUALIZACION")->SetAsDateTime(EncodeDate(2026, 3, 10));
    table.Post();
    table.Close();
  }
  // An invoice (kind 11) or return (12) of `branch` (0: the head office's own).
  void Sale(int kind, const char* number, int day, int branch, std::vector<TLineSpec> lines, const char* base,
            const char* tax, const std::string& folder = {}) {
    TDocSpec d;
    d.Kind = kind;
    d.Number = number;
    // The half day sets the time to noon, so the date filter meets documents that carry a time and
    // not just whole days.
    d.When = EncodeDate(2026, 3, day) + 0.5;
    d.Customer = "C0001";
    d.Sucursal = branch;
    d.Base = base, d.Tax = tax;
    // The specification takes a plain character pointer, so the text needs a named string that
    // lives until Add returns. For a base of 30.00 and a tax of 4.80 the total is 34.80.
    const std::string total = (Curr(base) + Curr(tax)).ToPlainString();
    d.Total = total.c_str();
    d.Lines = std::move(lines);
    Add(d, folder);
  }
  // The archive folder of a branch, with empty copies of the document tables.
  std::string Archive(int branch) {
    // The path keeps the stored form with backslashes. ResolvePath gives the real folder for the
    // file operations, while the stored form is returned for Sale to use as its folder.
    const std::string stored = Branches() + "OFICINA" + std::to_string(branch) + "\\DATALOCAL\\";
    const std::filesystem::path disk = ResolvePath(stored);
    std::filesystem::create_directories(disk);
    const std::filesystem::path history = ResolvePath(History());
    for (const auto& entry : std::filesystem::directory_iterator(history)) {
      const std::string name = entry.path().filename().string();
      const std::string upper = AnsiUpperCase(name);
      // The dot ends the table name, so tables whose names merely begin the same way are left out,
      // while files of the table with any extension are copied. The upper case makes the test
      // independent of how the names are written on disk.
      if (upper.starts_with("SOPERACIONINV.") || upper.starts_with("SDETALLEVENTA."))
        std::filesystem::copy_file(entry.path(), disk / name);
    }
    // Call this once per branch in a test: copying a file over an existing one without an
    // overwrite option throws.
    return stored;
  }

  // The state of the form for an option, before a test changes it. All three product kinds are on,
  // which the block shows as "111", and option 4 alone gets dates.
  static TBranchReportState Launcher(int option) {
    TBranchReportState l;
    l.Option = option;
    l.Title = BranchReportTitle(option == 2 ? "Reposición" : option == 4 ? "Productos Vendidos" : "Existencias");
    l.Kinds = {true, true, true};
    if (option == 4) {
      l.Desde = "01/03/2026";
      l.Hasta = "31/03/2026";
    }
    return l;
  }
  // The report block writes into the vector it is given, so returning the bytes is enough to hand
  // on everything that was filled in.
  std::vector<uint8_t> Block(const TBranchReportState& l, const TInventoryFilterState& f = {}) {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    FillBranchReportBlock(block, Settings(), l, f);
    return bytes;
  }
  TReportTable Select(int32_t code, std::vector<uint8_t> bytes) {
    TReportBlock block(bytes);
    TScriptedProgress progress(-1);
    std::string wrong;
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_FiltroDesde, Dll_FiltroHasta, wrong);
    // The stock reports, 50 and 51, have no period and get no dates. The sales reports, 52 and 53,
    // get whatever was read from the block.
    const TReportRequest request{block, code, true, code >= 52 ? dates : std::nullopt};
    return MakeBranchStockReport(code)->Select(request, progress);
  }
  static std::vector<std::string> Texts(const TReportTable& t, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : t.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }
  static std::vector<Currency> Values(const TReportTable& t, std::size_t column) {
    std::vector<Currency> values;
    for (const TReportRow& row : t.Rows) values.push_back(row.Cells[column].Value);
    return values;
  }
  QString PreviewJson(int32_t code, std::vector<uint8_t> bytes) {
    TReportBlock block(bytes);
    // Emptied first, so that the last preview can only belong to this run. If none appears the
    // result is an empty string, and the caller's text checks fail instead of reading from an
    // empty list.
    previews.clear();
    EXPECT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, code, 0, true), 0);
    return previews.empty() ? QString() : QString::fromUtf8(previews.back().ToJson());
  }
};

TEST_F(BranchReportsTest, TheBlockOfEachOption) {
  TBranchReportState l = Launcher(1);
  l.IncluirMatriz = true;
  TInventoryFilterState f;
  f.Impuestos = 2;
  std::vector<uint8_t> bytes = Block(l, f);
  TReportBlock block(bytes);
  // Read digit by digit: 1 for including the head office, 0 for not asking for products without
  // stock, 2 for the tax choice of the filter.
  EXPECT_THAT(block.DumpJson(), HasSubstr("\"Dll_ConfigOferta\": \"102\""));
  EXPECT_EQ(block.Text(Dll_TitleReport), "Sucursales - Reporte de Existencias");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "001");
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "111");
  l.Order = 1;
  bytes = Block(l, f);
  // The order is passed as the name of a key, not as the number chosen on the form.
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_FiltroOrden), "FI_KEYDESCRIPCION");

  TBranchReportState p = Launcher(4);
  p.Agrupado = true;
  p.Expresado = 2;
  bytes = Block(p, f);
  // The fourth digit is the way amounts are expressed, 2 here; the launcher test, which leaves
  // that choice alone, gets 0 in its place. The last digit is again the tax choice.
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_ConfigOferta), "01122");
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_FiltroDesde), "01/03/2026");

  // Option 3 writes the common part only.
  bytes = Block(Launcher(3), f);
  // Empty texts prove that neither the option's digits nor the filter's product kinds were
  // written, although the launcher state has all kinds on.
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_ConfigOferta), "");
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_FiltroClasifica), "");
}

TEST_F(BranchReportsTest, ReplenishmentUpToTheMaximumElseTheMinimum) {
  Report("P0001", "7", 2, 5, 12);
  Report("P0002", "7", 2, 5, 0);
  Report("P0003", "7", 6, 5, 12);  // not below its minimum
  Report("P0004", "8", 0, 0, 0);   // no minimum: only with CO[2]
  TBranchReportState l = Launcher(2);
  TReportTable t = Select(51, Block(l));
  EXPECT_THAT(Texts(t, 0), ElementsAre("P0001", "P0002"));
  // P0001 is filled up to its maximum, 12 - 2 = 10. P0002 has no maximum, so it is filled up to
  // its minimum, 5 - 2 = 3.
  EXPECT_THAT(Values(t, 5), ElementsAre(Curr("10"), Curr("3")));
  EXPECT_EQ(t.Rows[0].Groups[0].Description, "Sucursal Centro");
  const std::vector<TReportLine> lines = ReportLines(t);
  // Checked with ASSERT, because the sums and the count read next make sense only on the closing
  // line of the report.
  ASSERT_EQ(lines.back().LineKind, TReportLine::Kind::Summary);
  EXPECT_EQ(lines.back().Sums[5], Curr("13"));
  EXPECT_EQ(lines.back().Count, 2);

  // P0004 has no stock and no minimum, so nothing could be below a limit; this choice is what
  // brings it in, under its own branch.
  l.SinExistencia = true;
  l.IncluirMatriz = true;
  t = Select(51, Block(l));
  EXPECT_THAT(Texts(t, 0), ElementsAre("P0001", "P0002", "P0004"));
  EXPECT_EQ(t.Rows[2].Groups[0].Description, "Sucursal Este");
  // The head office's own stock beside (demo: 120 and 80 in its warehouse).
  EXPECT_THAT(Values(t, 6), ElementsAre(Curr("120"), Curr("80"), Curr("30")));

  // Built from a new launcher state, so the extra choices made above do not apply and the total is
  // once more 13,00.
  const QString json = PreviewJson(51, Block(Launcher(2)));
  for (const char* text : {"Sucursales - Reporte de Reposición", "Sucursal Centro", "10,00", "3,00", "13,00"})
    EXPECT_TRUE(json.contains(QString::fromUtf8(text))) << text;
}

TEST_F(BranchReportsTest, StockPerBranchWithTheHeadOffice) {
  Report("P0001", "7", 7, 5, 12);
  Report("P0001", "8", 3, 0, 0);
  // A product whose lines are all 0 is in the table, to show that having a row is not enough to be
  // listed.
  Report("P0002", "8", 0, 0, 0);
  TBranchReportState l = Launcher(1);
  TReportTable t = Select(50, Block(l));
  // P0002 has only lines of 0: left out.
  EXPECT_THAT(Texts(t, 2), ElementsAre("Sucursal Centro", "Sucursal Este"));
  EXPECT_THAT(Values(t, 3), ElementsAre(Curr("7"), Curr("3")));
  l.IncluirMatriz = true;
  // Both choices matter for the row count: the head office adds one row for each of the five
  // products, and the lines of 0 are let through, among them the one of P0002.
  l.SinExistencia = true;
  t = Select(50, Block(l));
  // Every product now, the head office first (its warehouse 1 of the demo).
  const std::vector<std::string> branches = Texts(t, 2);
  // Three rows for P0001, two for P0002, and one each for the three products no branch reported.
  EXPECT_THAT(branches, ElementsAre("CASA MATRIZ", "Sucursal Centro", "Sucursal Este", "CASA MATRIZ", "Sucursal Este",
                                    "CASA MATRIZ", "CASA MATRIZ", "CASA MATRIZ"));
  EXPECT_EQ(t.Rows[0].Cells[3].Value, Curr("120"));
  const std::vector<TReportLine> lines = ReportLines(t);
  EXPECT_EQ(lines[4].LineKind, TReportLine::Kind::GroupFooter);
  EXPECT_EQ(lines[4].Sums[3], Curr("130"));
}

TEST_F(BranchReportsTest, ProductsSoldByBranchGroupedByDepartment) {
  // Branch 7: 3 × 10.00 at 16 % and 1 back; branch 8: 1 × 5.00 of P0002;
  // the head office's own: 2 × 10.00 of P0001.
  Sale(11, "00000101", 5, 7, {{"P0001", 3, "10.00", "6.00", "1.60"}}, "30.00", "4.80");
  // The return carries positive figures like a sale; its kind makes the report subtract it, which
  // leaves 3 - 1 = 2 units.
  Sale(12, "00000101", 6, 7, {{"P0001", 1, "10.00", "6.00", "1.60"}}, "10.00", "1.60");
  Sale(11, "00000201", 7, 8, {{"P0002", 1, "5.00", "3.00", "0.80"}}, "5.00", "0.80");
  Sale(11, "00000001", 8, 0, {{"P0001", 2, "10.00", "6.00", "1.60"}}, "20.00", "3.20");
  TBranchReportState l = Launcher(4);
  // Without the head office's sales its two units of P0001 must not appear, neither as a row nor
  // inside a branch's quantity.
  l.VentasMatriz = false;
  TReportTable t = Select(53, Block(l));
  EXPECT_THAT(Texts(t, 2), ElementsAre("Sucursal Centro", "Sucursal Este"));
  EXPECT_THAT(Values(t, 3), ElementsAre(Curr("2"), Curr("1")));
  l.Expresado = 1;
  // Expressed as 1 the figures are amounts before tax: 2 units at 10.00 give 20, and one at 5.00
  // gives 5.
  EXPECT_THAT(Values(Select(53, Block(l)), 3), ElementsAre(Curr("20"), Curr("5")));
  l.Expresado = 2;
  l.Agrupado = true;
  l.VentasMatriz = true;
  t = Select(53, Block(l));
  EXPECT_THAT(Texts(t, 2), ElementsAre("CASA MATRIZ", "Sucursal Centro", "Sucursal Este"));
  // Expressed as 2 the tax is added: 20.00 + 3.20 for the head office, the same for branch 7 after
  // its return, and 5.00 + 0.80 for branch 8.
  EXPECT_THAT(Values(t, 3), ElementsAre(Curr("23.20"), Curr("23.20"), Curr("5.80")));
  // Grouping by department puts a level above the product, so level 0 is now the department and
  // level 1 the product.
  ASSERT_EQ(t.GroupLevels.size(), 2u);
  const std::vector<TReportLine> lines = ReportLines(t);
  // Product footers, then the department's: 46.40 + 5.80.
  Currency department;
  // Product footers are group footers too, so the level has to be tested as well; otherwise the
  // last footer met would win.
  for (const TReportLine& line : lines)
    if (line.LineKind == TReportLine::Kind::GroupFooter && line.Level == 0) department = line.Sums[3];
  EXPECT_EQ(department, Curr("52.20"));
  // All the products sold belong to one department, so its footer and the report's total must
  // agree.
  EXPECT_EQ(lines.back().Sums[3], Curr("52.20"));
  const QString json = PreviewJson(53, Block(l));
  for (const char* text : {"Productos Vendidos", "23,20", "46,40", "5,80", "52,20", "CASA MATRIZ"})
    EXPECT_TRUE(json.contains(QString::fromUtf8(text))) << text;
}

TEST_F(BranchReportsTest, ArchivedSalesComeFromEachBranchFolder) {
  // Kept for consultation: the head office's tables hold no branch sale.
  const std::string archive = Archive(7);
  // The documents carry branch 0, as in a branch's own tables, so the name of the branch can only
  // come from the folder they lie in.
  Sale(11, "00000101", 5, 0, {{"P0001", 3, "10.00", "6.00", "1.60"}}, "30.00", "4.80", archive);
  Sale(11, "00000102", 9, 0, {{"P0001", 1, "10.00", "6.00", "1.60"}}, "10.00", "1.60", archive);
  Sale(12, "00000101", 6, 0, {{"P0001", 1, "10.00", "6.00", "1.60"}}, "10.00", "1.60", archive);
  TBranchReportState l = Launcher(4);
  l.VentasMatriz = false;
  // Sends the report to the branch folders. Branch 8 has none in this test, and it simply
  // contributes no rows.
  l.DatosDeConsulta = true;
  const TReportTable t = Select(53, Block(l));
  EXPECT_THAT(Texts(t, 2), ElementsAre("Sucursal Centro"));
  // The two invoices and the return give 3 + 1 - 1 = 3 units.
  EXPECT_THAT(Values(t, 3), ElementsAre(Curr("3")));

  // Code 52 reads the configuration record for the same choice.
  TRegCasaMatriz config;
  // The block of option 3 has no digits to carry this choice, so it is saved in the head office's
  // configuration file before the report runs.
  config.DatosDeConsulta = true;
  // An empty text means that the record was saved. Going on after a failure would test the head
  // office's tables instead, hence the ASSERT.
  ASSERT_EQ(GrabarRegCasaMatriz(ResolvePath(Branches() + "qzMatConfig.CFG"), config), "");
  const TReportTable sales = Select(52, Block(Launcher(3)));
  // Rows follow the dates 5, 6 and 9 March. The return has the same number as the first invoice,
  // and the next check tells them apart by their type.
  EXPECT_THAT(Texts(sales, 2), ElementsAre("00000101", "00000101", "00000102"));
  EXPECT_THAT(Texts(sales, 1), ElementsAre("FAC", "DEVVEN", "FAC"));
  const std::vector<TReportLine> lines = ReportLines(sales);
  EXPECT_EQ(lines.back().Sums[4], Curr("30"));
  // With tax the documents come to 34.80 - 11.60 + 11.60, and without it to 30 - 10 + 10.
  EXPECT_EQ(lines.back().Sums[6], Curr("34.80"));
}

TEST_F(BranchReportsTest, SalesOfTheBranchesByBranch) {
  Sale(11, "00000101", 5, 7, {{"P0001", 3, "10.00", "6.00", "1.60"}}, "30.00", "4.80");
  Sale(12, "00000101", 6, 7, {{"P0001", 1, "10.00", "6.00", "1.60"}}, "10.00", "1.60");
  Sale(11, "00000201", 7, 8, {{"P0002", 1, "5.00", "3.00", "0.80"}}, "5.00", "0.80");
  Sale(11, "00000001", 8, 0, {{"P0001", 2, "10.00", "6.00", "1.60"}}, "20.00", "3.20");
  // Branch 9 is not in the branch table, so its sale must be left out, just like the head office's
  // own sale above.
  Sale(11, "00000301", 8, 9, {{"P0001", 2, "10.00", "6.00", "1.60"}}, "20.00", "3.20");  // no such branch
  const TReportTable t = Select(52, Block(Launcher(3)));
  EXPECT_THAT(Texts(t, 2), ElementsAre("00000101", "00000101", "00000201"));
  EXPECT_THAT(Values(t, 6), ElementsAre(Curr("34.80"), Curr("-11.60"), Curr("5.80")));
  const std::vector<TReportLine> lines = ReportLines(t);
  EXPECT_EQ(lines[3].LineKind, TReportLine::Kind::GroupFooter);
  EXPECT_EQ(lines[3].Sums[6], Curr("23.20"));
  EXPECT_EQ(lines[3].Count, 2);
  // The footers of the two known branches, 23.20 + 5.80. A total of 75.40 would mean that the two
  // excluded sales had been added.
  EXPECT_EQ(lines.back().Sums[6], Curr("29.00"));
}

TEST_F(BranchReportsTest, EveryOutput) {
  Report("P0001", "7", 2, 5, 12);
  std::vector<uint8_t> bytes = Block(Launcher(2));
  TReportBlock block(bytes);
  // The name is given without an extension; each output that writes a file adds its own.
  block.SetText(Dll_FileNameExport, "Reposicion");
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 51, 6, true), 0);
  QProcess text;
  // The PDF is turned back into text by an external program, which must be installed on the
  // machine; the "-" sends the text to standard output. If the program cannot be started, the wait
  // below fails.
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(Disk(Settings().REPORTPATH, "Reposicion.Pdf")),
                                           QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished());
  const std::string printed = text.readAllStandardOutput().toStdString();
  EXPECT_THAT(printed, HasSubstr("Sucursal Centro"));
  EXPECT_THAT(printed, HasSubstr("10,00"));
  // The same block serves all the outputs, so a run that changed it would show in the ones after
  // it.
  for (const int output : {2, 3, 4, 5, 8}) ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 51, output, true), 0);
  EXPECT_THAT(ReportFiles(), ::testing::UnorderedElementsAre("Reposicion.Doc", "Reposicion.Html", "Reposicion.Pdf",
                                                             "Reposicion.TXT", "Reposicion.Xml"));
  const QByteArray data = ReadFile(Disk(Settings().REPORTPATH, "Reposicion.TXT"));
  EXPECT_TRUE(data.startsWith("C"));
  // Two line ends for a report with a single product row, so the text holds data without page
  // headings or totals.
  EXPECT_EQ(data.count("\r\n"), 2);
  // The printer catalogue: the pages go to the printer chosen.
  TPrinterCatalogue::Shared().SetPdfPrinter(true);
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 51, 1, true), 0);
  // A count of 1 after all these runs also shows that the file outputs before this one did not ask
  // for a printer.
  EXPECT_EQ(ui_->SelectPrinterCalls, 1);
}

// --- The launcher ---

class BranchLauncherTest : public BranchReportsTest {
 protected:
  // Puts the test's report library into a folder of its own under the name the launcher loads, and
  // directs the module search there. The log's path is set in the environment before a launcher
  // exists, since the library needs it when it runs.
  BranchLauncherTest() {
    modules = std::make_unique<TKelvoDataModules>(terminator);
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll02.so")));
    log_ = dir_.File("report.log");
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  ~BranchLauncherTest() override {
    // The form is built on a reference to the modules, so it has to go before they do.
    launcher.reset();
    modules.reset();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }
  void Show(int option) {
    launcher = std::make_unique<TqzSucursalesReportesForm>(*modules, option);
    // The title is set before the window is shown, because the form extends it on showing:
    // "Reposición" becomes "Sucursales - Reporte de Reposición".
    launcher->setWindowTitle(option == 2 ? "Reposición" : option == 3 ? "Ventas" : option == 4 ? "Productos Vendidos"
                                                                                               : "Existencias");
    launcher->show();
    // A failed ASSERT leaves this method only, so the calling test would carry on with a window
    // that is not exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(launcher.get()));
  }
  // Reads the library's log again on each call. A missing file gives an empty list, which is how
  // the tests see that nothing has run. Lines of earlier runs in the same test stay in it.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // The block as the library received it in its latest run, so the launcher is checked by what it
  // really passed on.
  std::vector<uint8_t> Received() const {
    const QByteArray received = ReadFile(log_ + ".block");
    return {received.begin(), received.end()};
  }

  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TqzSucursalesReportesForm> launcher;
  std::string log_;
};

TEST_F(BranchLauncherTest, EachOptionRunsItsCodeWithItsPage) {
  Show(2);
  EXPECT_EQ(launcher->windowTitle(), QString::fromUtf8("Sucursales - Reporte de Reposición"));
  EXPECT_EQ(launcher->CheckMatriz->text(), "Incluir Casa Matriz.");
  EXPECT_FALSE(launcher->CheckPedidos->isVisible());
  EXPECT_EQ(launcher->EditName->text(), "ReporteInv");
  QTest::keyClicks(launcher->EditDesde, "P0001");
  launcher->CheckMatriz->setChecked(true);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The second field is the report code and the third the output, 0 for the screen. Option 2
  // therefore leads to code 51.
  ASSERT_THAT(Log(), ElementsAre("run 51 0 1"));
  std::vector<uint8_t> bytes = Received();
  // The size is checked before the bytes are read as a block, since the fields lie at fixed places
  // in it.
  ASSERT_EQ(bytes.size(), kSize);
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_FiltroDesde), "P0001");
  EXPECT_EQ(block.Text(Dll_ConfigOferta), "102");
  EXPECT_EQ(block.Text(Dll_TitleReport), "Sucursales - Reporte de Reposición");
  // "&Filtrar": the report filter, its advanced part off.
  EXPECT_FALSE(launcher->Filter()->B_Avanzado025->isEnabled());
  // Destroyed explicitly because Show would otherwise build the new form while the old one still
  // exists.
  launcher.reset();

  // Option 4 without the head office's configuration: "0" first.
  Show(4);
  EXPECT_EQ(launcher->EditFechaDesde->text(), "01/03/2026");
  launcher->CheckAgrupado->setChecked(true);
  // Grouping already settles the order by department, so choosing an order by category is switched
  // off with it.
  EXPECT_FALSE(launcher->Orden_Categoria->isEnabled());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // Compares the last line only, as the run of option 2 is still in the log.
  EXPECT_EQ(Log().back(), "run 53 0 1");
  bytes = Received();
  EXPECT_EQ(TReportBlock(bytes).Text(Dll_ConfigOferta), "01102");
  launcher.reset();

  // Option 3: no page, no filter; code 52.
  Show(3);
  EXPECT_FALSE(launcher->B_Filtrar->isEnabled());
  // Called directly because a disabled button ignores clicks. It must do no harm in an option
  // without a filter, and the report still runs afterwards.
  launcher->FiltrarClick();
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_EQ(Log().back(), "run 52 0 1");
}

TEST_F(BranchLauncherTest, TheExportPanelAndTheGuards) {
  Show(1);
  const auto* model = qobject_cast<QStandardItemModel*>(launcher->AsciiSel->model());
  // The next lines go through this pointer, so a list with another kind of model has to stop the
  // test here.
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(launcher->AsciiSel->itemText(4), "");
  // The blank entry separates the formats and must not be selectable; it still takes up a place,
  // so the text format has index 5.
  EXPECT_FALSE(model->item(4)->isEnabled());
  EXPECT_EQ(launcher->AsciiSel->itemText(5), "Texto - Solo Datos");
  // A blank name only closes the panel.
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  launcher->EditName->clear();
  QTest::mouseClick(launcher->B_Aceptar001, Qt::LeftButton);
  EXPECT_FALSE(launcher->Panelmportacion->isVisible());
  EXPECT_TRUE(Log().empty());
  // The warning before "Texto - Solo Datos", cancelled: nothing runs.
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  launcher->EditName->setText("Existencias");
  launcher->AsciiSel->setCurrentIndex(5);
  // The answer is set before the click, because the warning is answered while the click is being
  // handled.
  answer = mrCancel;
  QTest::mouseClick(launcher->B_Aceptar001, Qt::LeftButton);
  EXPECT_TRUE(Log().empty());
  answer = mrOk;
  QTest::mouseClick(launcher->B_Exportar019, Qt::LeftButton);
  QTest::mouseClick(launcher->B_Aceptar001, Qt::LeftButton);
  // Entry 5 of the list runs output 8, so the index is not the output number. The name and the
  // format were not entered again, which shows that the cancelled attempt left them in place.
  EXPECT_EQ(Log().back(), "run 50 8 1");
  // A second run while one is under way does nothing.
  launcher->PanelBack->setEnabled(false);
  // Called directly, since the buttons on a disabled panel take no clicks. The disabled panel is
  // what tells the launcher that a report is under way.
  launcher->RunButton(0);
  EXPECT_EQ(Log().size(), 1u);
  launcher->PanelBack->setEnabled(true);
  // No printer: 93 and nothing runs.
  messages.clear();
  // An empty printer list stops even the screen output, which is the button pressed next.
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{})));
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  // The first character of the stored message is not part of the text shown, so it is cut off
  // before comparing.
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[93].substr(1)));
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(BranchLauncherTest, AnEmptyInventoryRunsNothing) {
  nuxtor::TNUXTORTable products;
  // Set before the table is opened, as exclusive use is decided on opening and emptying a table
  // requires it.
  products.SetExclusive(true);
  Open(products, Data(), "Sinventario");
  products.EmptyTable();
  products.Close();
  Show(1);
  QTest::mouseClick(launcher->B_Impresora004, Qt::LeftButton);
  // The launcher itself has to notice the empty product table: the user gets message 9, and the
  // log proves that the library was not called.
  EXPECT_THAT(messages, ElementsAre(KelvoMessageString()[9].substr(1)));
  EXPECT_TRUE(Log().empty());
}

}  // namespace
