// The inventory-operations and assembly launchers' blocks and their
// reports on the demo company (P0001 average 1.20, P0003 3.00, P0004 4.50).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/schema/company_installer.h"
#include "engine/dataset/engine_component.h"
#include "reports/operaciones_block.h"
#include "reports/runner/operaciones_reports.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_library_runner.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;

// The order matters: a caption's position is the kind number stored in the documents less one.
// Charges are kind 2 and stand at index 1, discharges are kind 3 and stand at index 2. The digits
// of Dll_Operaciones and the Kinds flags follow the same order.
std::array<std::string, 6> KindCaptions() {
  return {"Transferencias", "Cargos", "Descargos", "Ajustes", "Requisiciones", "Solicitudes de Cotización"};
}

// The block is filled three times over the same bytes, so the later checks show which fields a
// fill rewrites and which it leaves alone.
TEST(OperacionesBlockTest, DefaultsAndHiddenKinds) {
  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  TOperacionesInventarioState l;
  l.Mode = 1;
  l.KindCaptions = KindCaptions();
  TOperacionesFilterState f;
  f.Criterio = 2;
  f.Subtotales = true;
  f.GroupTag = 1;
  f.GroupCaption = "Detallar cada transacción";
  FillOperacionesInventarioBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "001");
  EXPECT_EQ(block.Byte(Dll_IndexName), 20);
  // Requisitions and quotation requests hidden: still six digits.
  EXPECT_EQ(block.Text(Dll_Operaciones), "111100");
  // The hidden kinds still take their place in the list as blanks: six entries joined by single
  // spaces, the last two empty, leave two spaces after "Ajustes". The tab-separated list below
  // keeps all six captions, hidden or not.
  EXPECT_EQ(block.Text(Dll_NameOferta), "Transferencias Cargos Descargos Ajustes  ");
  EXPECT_EQ(block.Text(Dll_TitleProveedor),
            "Transferencias\tCargos\tDescargos\tAjustes\tRequisiciones\tSolicitudes de Cotización");
  EXPECT_EQ(block.Text(Dll_StatusOperaciones), "2100200");
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "1");
  EXPECT_TRUE(block.Flag(Dll_IncludeCosto));
  EXPECT_FALSE(block.Flag(Dll_IncludeSeriales));
  // No classification chosen: the code stays as the library's block holds it.
  block.SetInteger(Dll_CodeClasificacion, 77);
  // The value 77 is planted to tell "left alone" from "written as zero", which a zeroed block
  // could not show.
  FillOperacionesInventarioBlock(block, l, f);
  EXPECT_EQ(block.Integer(Dll_CodeClasificacion), 77);
  EXPECT_EQ(block.Text(Dll_Clasificacion), "");
  f.Clasificacion = std::pair{std::string("Mermas"), 3};
  f.Usuario = "";
  f.KeyUsuario = "9";  // a key left behind by an emptied user field
  FillOperacionesInventarioBlock(block, l, f);
  EXPECT_EQ(block.Integer(Dll_CodeClasificacion), 3);
  EXPECT_EQ(block.Text(Dll_Clasificacion), "Mermas");
  // The key counts only together with a typed user, so the leftover "9" must not reach the block
  // as a filter.
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "");
}

// Fills the same block twice, first from the default state and then with another order and mode,
// so the second round also proves that the earlier texts are replaced.
TEST(EnsambleBlockTest, DefaultsOrderAndCode) {
  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  TEnsambleState e;
  e.OrdenCodigo = "&Código";
  e.OrdenReferencia = "Re&ferencia";
  FillEnsambleBlock(block, e);
  EXPECT_EQ(block.Text(Dll_ConfigOferta), "0000110100");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "001");
  EXPECT_TRUE(block.Flag(Dll_IncludePartes));
  // The caption is taken from the form's control: the "&" that marks its shortcut letter is
  // removed wherever it stands, and a space is added at the end.
  EXPECT_EQ(block.Text(Dll_TitleCode), "Código ");
  EXPECT_EQ(EnsambleReportCode(e), 80);
  e.Order = 3;
  e.Mode = 2;
  e.Ordenado = 2;
  FillEnsambleBlock(block, e);
  // Order 3 takes the caption of the reference instead of that of the code, and the same 3 goes to
  // Dll_IndexName.
  EXPECT_EQ(block.Text(Dll_TitleCode), "Referencia ");
  EXPECT_EQ(block.Byte(Dll_IndexName), 3);
  EXPECT_EQ(block.Text(Dll_ConfigOferta), "0000110102");
  // The code is 80 plus the mode: 80 for mode 0 above, 82 for mode 2 here.
  EXPECT_EQ(EnsambleReportCode(e), 82);
}

// Zeros are added on the left up to the length, so "45" becomes "00000045" at length 8. An empty
// number stays empty instead of turning into eight zeros, and a number of nine digits is not cut.
TEST(EnsambleBlockTest, OrderNumberPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"45", "00000045"}, {"", ""}, {"12345678", "12345678"}, {"123456789", "123456789"}};
  for (const auto& [typed, left] : cases) EXPECT_EQ(PadOrderNumber(typed, 8), left) << typed;
}

// Tests write documents with Document, then Operaciones fills a block as the launcher would and
// calls the report's Select directly, so rows can be checked as values. Only the PDF and text test
// goes through the library runner and its output files.
class OperacionesReportsTest : public ReportFixture {
 protected:
  OperacionesReportsTest() {
    UseSharedCompany("demo-inventory-reports", [](const std::string& to) {
      InstallCompany(to, true);
      SeedDemoSupplierLinks(to);
    });
  }
  ~OperacionesReportsTest() override {
    // Registered contents are kept per library name and code and would stay in place for the next
    // test. This runs after every test, including those that registered nothing.
    for (const int32_t code : {0, 1}) UnregisterReportContent("QZDLL10.DLL", code);
    for (const int32_t code : {80, 81, 82}) UnregisterReportContent("QZDLL02.DLL", code);
    nuxtor::FreeDefaultComponents();
  }

  // TReportBlock works on the vector it is given, so what FillCommonPart writes is in the returned
  // bytes. The caller wraps a block of its own around them and must keep the vector alive as long
  // as that block is used.
  std::vector<uint8_t> Common(const std::string& title) {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = title;
    fields.PriceNames = true;
    FillCommonPart(block, Settings(), fields);
    return bytes;
  }
  // Opens one of the company's period tables for appending. The block is needed only to find the
  // table; the read-only mode is then changed between Close and Open.
  void Writable(nuxtor::TNUXTORTable& table, const char* name) {
    std::vector<uint8_t> bytes = Common("");
    TReportBlock block(bytes);
    ASSERT_TRUE(OpenPeriodTable(table, block, name));
    table.Close();
    table.SetReadOnly(false);
    table.Open();
  }
  // A document of `kind` with its lines (code, quantity, cost), day of March.
  void Document(int kind, const char* number, int status, int day,
                std::initializer_list<std::tuple<const char*, const char*, const char*>> lines) {
    // The header is posted first and the lines after it. Kind, status, number, date and visibility
    // are repeated on each line, so header and lines agree whichever of the two a report tests.
    nuxtor::TNUXTORTable headers, items;
    Writable(headers, "SOperacionInv");
    headers.Append();
    headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(status);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    // Every document falls in March 2026, the period that Operaciones asks for, so the date alone
    // never excludes one.
    headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, day));
    headers.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
    headers.Post();
    Writable(items, "SDetalleInv");
    for (const auto& [code, quantity, cost] : lines) {
      items.Append();
      items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      items.FieldByName("FDI_STATUS")->SetAsInteger(status);
      items.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      items.FieldByName("FDI_CODIGO")->SetAsString(code);
      // The counter runs on across documents, so no two lines written by a test share a number.
      items.FieldByName("FDI_LINEA")->SetAsInteger(++line_);
      items.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Curr(quantity));
      items.FieldByName("FDI_COSTO")->SetAsCurrency(Curr(cost));
      items.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2026, 3, day));
      items.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      items.Post();
    }
  }
  // C-1 costs 10 × 1.20 + 2 × 3.00 = 18.00 and D-1 costs 5 × 1.20 = 6.00, together 24.00. C-2
  // would add 4.50 if its status were ticked.
  void Fixture() {
    Document(2, "C-1", 1, 5, {{"P0001", "10", "1.20"}, {"P0003", "2", "3.00"}});
    Document(3, "D-1", 1, 9, {{"P0001", "5", "1.20"}});
    Document(2, "C-2", 4, 9, {{"P0004", "1", "4.50"}});  // in transit: not ticked
  }
  // Runs one report over March 2026 and returns its rows, leaving the heading lines in sheet_. The
  // state is taken by value because mode, captions and dates are overwritten here; what a test can
  // choose is the rest, such as Kinds or Transito.
  TReportTable Operaciones(int32_t code, TOperacionesInventarioState l, const TOperacionesFilterState& f = {}) {
    std::vector<uint8_t> bytes = Common("Operaciones");
    TReportBlock block(bytes);
    l.Mode = code;
    l.KindCaptions = KindCaptions();
    l.FechaDesde = "01/03/2026";
    l.FechaHasta = "31/03/2026";
    FillOperacionesInventarioBlock(block, l, f);
    std::string wrong;
    // The period makes the round trip through the block as text, as it does in a real run. When a
    // date cannot be read the result is empty and the reason is in `wrong`, which the failure then
    // prints.
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_FiltroDesde, Dll_FiltroHasta, wrong);
    EXPECT_TRUE(dates) << wrong;
    TScriptedProgress progress(-1);
    sheet_ = MakeOperacionesReport(code)->SheetLines({block, code, true, dates});
    return MakeOperacionesReport(code)->Select({block, code, true, dates}, progress);
  }
  // The displayed texts of one column from top to bottom, which lets a test check both the
  // selection of rows and their order.
  static std::vector<std::string> Column(const TReportTable& table, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }
  int line_ = 0;
  // The heading lines of the latest Operaciones call; each call replaces them.
  std::vector<std::string> sheet_;
};

TEST_F(OperacionesReportsTest, DocumentsByKindWithTheirCost) {
  Fixture();
  // The default state takes processed documents only, so C-2 with its status 4 is left out.
  const TReportTable table = Operaciones(0, {});
  EXPECT_THAT(Column(table, 0), ElementsAre("CAR", "DES"));
  EXPECT_THAT(Column(table, 1), ElementsAre("C-1", "D-1"));
  EXPECT_EQ(table.Rows[0].Cells[8].Value, Curr("18.00"));
  EXPECT_EQ(table.Rows[1].Cells[8].Value, Curr("6.00"));
  const std::vector<TReportLine> lines = ReportLines(table);
  // The summary is the last line of the laid-out report. It sums 18.00 + 6.00 and counts the two
  // documents.
  const TReportLine& summary = lines.back();
  EXPECT_EQ(summary.Sums[8], Curr("24.00"));
  EXPECT_EQ(summary.Count, 2);
  EXPECT_THAT(sheet_, ::testing::Contains("Status: Procesadas"));
  // A product filter keeps only the documents with its lines, and their
  // cost is that of those lines.
  TOperacionesFilterState f;
  f.Inventario = "P0003";
  const TReportTable only = Operaciones(0, {}, f);
  EXPECT_THAT(Column(only, 1), ElementsAre("C-1"));
  // Only the P0003 line of C-1 counts, 2 × 3.00 = 6.00, not the 18.00 of the whole document. D-1
  // holds only P0001 and drops out.
  EXPECT_EQ(only.Rows[0].Cells[8].Value, Curr("6.00"));
  // Transit ticked brings the charge in transit.
  TOperacionesInventarioState transit;
  transit.Transito = true;
  // C-2 comes before D-1 although both are dated the 9th, because the charges are listed ahead of
  // the discharges.
  EXPECT_THAT(Column(Operaciones(0, transit), 1), ElementsAre("C-1", "C-2", "D-1"));
}

TEST_F(OperacionesReportsTest, DocumentsToPdfAndDataText) {
  // Makes the report contents known under the library name and code that Run is asked for below;
  // the fixture's destructor takes them out again.
  RegisterOperacionesReports();
  std::vector<uint8_t> bytes = Common("Operaciones");
  TReportBlock block(bytes);
  TOperacionesInventarioState l;
  l.KindCaptions = KindCaptions();
  l.FechaDesde = "01/03/2026";
  l.FechaHasta = "31/03/2026";
  FillOperacionesInventarioBlock(block, l, {});
  // The name is given without an extension: output 6 writes it as ".Pdf" and output 8 as ".TXT",
  // both in REPORTPATH.
  block.SetText(Dll_FileNameExport, "Operaciones");
  // Nothing in the period: message 9 and no file.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL10.DLL", block, 0, 6, true), 1);
  EXPECT_EQ(messages.back(), "Archivo sin información.");
  Fixture();
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL10.DLL", block, 0, 6, true), 0);
  QProcess text;
  // Needs the pdftotext program on the machine. The "-" sends the text to standard output instead
  // of a file.
  text.start(QStringLiteral("pdftotext"),
             {QString::fromStdString(Disk(Settings().REPORTPATH, "Operaciones.Pdf")), QStringLiteral("-")});
  // False as well when the program could not be started, so a missing pdftotext stops the test
  // here rather than at the text checks.
  ASSERT_TRUE(text.waitForFinished());
  const std::string pdf = text.readAllStandardOutput().toStdString();
  // Amounts are printed with a decimal comma, so 18.00 is searched for as "18,00".
  EXPECT_THAT(pdf, ::testing::HasSubstr("18,00"));
  EXPECT_THAT(pdf, ::testing::HasSubstr("24,00"));
  // The heading names the kinds that were asked for, not those found: transfers and adjustments
  // appear without having any document.
  EXPECT_THAT(pdf, ::testing::HasSubstr("Tipos: TRA, CAR, DES, AJU"));
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL10.DLL", block, 0, 8, true), 0);
  const QByteArray data = ReadFile(Disk(Settings().REPORTPATH, "Operaciones.TXT"));
  EXPECT_EQ(data.count("\r\n"), 3);  // the titles and the two documents
  EXPECT_TRUE(data.contains("CAR\t"));
}

TEST_F(OperacionesReportsTest, ProductsByKind) {
  Fixture();
  TOperacionesInventarioState l;
  const TReportTable table = Operaciones(1, l);
  // P0004 is missing because its only line belongs to C-2, which is in transit.
  EXPECT_THAT(Column(table, 0), ElementsAre("P0001", "P0003"));
  // Columns: code, description, then quantity and cost of transfers,
  // charges, discharges and adjustments.
  ASSERT_EQ(table.Columns.size(), 10u);
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("10"));
  // Quantity times unit cost: 10 × 1.20 = 12.00.
  EXPECT_EQ(table.Rows[0].Cells[5].Value, Curr("12.00"));
  EXPECT_EQ(table.Rows[0].Cells[6].Value, Curr("5"));
  EXPECT_EQ(table.Rows[0].Cells[7].Value, Curr("6.00"));
  EXPECT_EQ(table.Rows[1].Cells[4].Value, Curr("2"));
  EXPECT_EQ(table.Rows[1].Cells[5].Value, Curr("6.00"));
  // A kind without movements for the product leaves a zero amount in its cell, so every row keeps
  // all its columns.
  EXPECT_EQ(table.Rows[1].Cells[6].Value, Currency());
}

// The one document is a processed charge dated inside the period. It is the choice of kinds that
// leaves both reports without rows.
TEST_F(OperacionesReportsTest, NothingInThePeriodIsEmpty) {
  Document(2, "C-9", 1, 5, {{"P0001", "1", "1.20"}});
  TOperacionesInventarioState l;
  l.Kinds = {false, false, true, false, false, false};  // discharges only
  EXPECT_TRUE(Operaciones(0, l).Empty());
  EXPECT_TRUE(Operaciones(1, l).Empty());
}

TEST_F(OperacionesReportsTest, TemplatesWithTheirAssemblyCost) {
  {
    // These modules live only inside this block, so their tables are closed and released before a
    // report opens the same files.
    TRecordingTerminator terminator;
    TKelvoDataModules m(terminator);
    m.SistemaFiles.SistemaOpenFiles();
    m.InventarioFiles.InventarioOpenFiles();
    nuxtor::TNUXTORTable& parts = m.InventarioFiles.FC_COMPUESTOS;
    for (const auto& [part, quantity] : {std::pair{"P0001", "2"}, std::pair{"P0004", "1"}}) {
      // P0005 is the assembled product and each record names one of its parts with the quantity
      // used: two of P0001 and one of P0004.
      parts.Append();
      parts.FieldByName("FC_CODIGOC")->SetAsString("P0005");
      parts.FieldByName("FC_CODIGOP")->SetAsString(part);
      parts.FieldByName("FC_CANTIDAD")->SetAsCurrency(Curr(quantity));
      parts.FieldByName("FC_VISIBLE")->SetAsBoolean(true);
      parts.Post();
    }
    // Closed in the reverse of the order in which they were opened.
    m.InventarioFiles.InventarioCloseFiles();
    m.SistemaFiles.SistemaCloseFiles();
  }
  // Sets the stored average cost of P0005, which the report compares with the cost of its parts.
  // It opens and closes modules of its own, so the new cost is on file before the next run.
  const auto average = [this](const char* cost) {
    TRecordingTerminator terminator;
    TKelvoDataModules m(terminator);
    m.SistemaFiles.SistemaOpenFiles();
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    fixed.SetIndexName("");
    ASSERT_TRUE(fixed.FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(std::string("P0005"))}));
    // All the costs share one binary field. The image is decoded, the average alone is changed and
    // the whole is encoded again, which keeps the other costs as they were.
    RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    record.CostoPromedioBs = Curr(cost);
    const auto image = FixedCostosImage(record);
    fixed.Edit();
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
    m.SistemaFiles.SistemaCloseFiles();
  };
  // With cheaper_only, a template is listed only if the product's average cost is below its
  // assembly cost; with detail, the parts follow it as rows of their own.
  const auto run = [this](bool cheaper_only, bool detail) {
    std::vector<uint8_t> bytes = Common("Plantillas de Ensamblaje");
    TReportBlock block(bytes);
    TEnsambleState e;
    e.Costos = cheaper_only;
    e.Componentes = detail;
    e.Incluir = false;
    FillEnsambleBlock(block, e);
    TScriptedProgress progress(-1);
    // Templates belong to no period, so the dates are left empty.
    return MakeEnsambleReport(80)->Select({block, 80, true, std::nullopt}, progress);
  };
  // The parts cost 2 × 1.20 + 1 × 4.50 = 6.90, so an average of 6.00 is below it and the template
  // passes the filter.
  average("6.00");
  TReportTable table = run(true, false);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Cells[0].Text, "P0005");
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("6.00"));
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("6.90"));  // 2 × 1.20 + 1 × 4.50
  // The parts under it, their cost apart from the summed assembly cost.
  table = run(false, true);
  // Part codes are indented by two spaces under their template.
  EXPECT_THAT(Column(table, 0), ElementsAre("P0005", "  P0001", "  P0004"));
  EXPECT_EQ(table.Rows[1].Cells[5].Value, Curr("2.40"));
  // The parts show their cost in column 5. If it went into column 4 as well, the total would count
  // it twice and give 13.80.
  EXPECT_EQ(ReportLines(table).back().Sums[4], Curr("6.90"));
  // An average of 8.00 is above the 6.90 of the parts, so the same filter now leaves nothing.
  average("8.00");
  EXPECT_TRUE(run(true, false).Empty());
}

}  // namespace
