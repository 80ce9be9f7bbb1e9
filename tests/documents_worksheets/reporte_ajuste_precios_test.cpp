// The price sheet's report: four named levels share the room of the other
// two, a price prints with its taxes when asked, a lot row prints price 1
// only, and the PDF as pdftotext reads it.
#include "documents/worksheets/reporte_ajuste_precios_form.h"

#include <QProcess>

#include "core/cost_record.h"
#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

// Prepares the price sheet's report from three rows and checks the column widths, the printed
// amounts and the PDF text. SetUp names four of the six price levels and fills a working table,
// where each row keeps its prices packed in one binary field that the report has to decode. The
// rows are a product, a lot and a presentation, each with a different second price, so a text on
// the page shows which row printed it.
Currency C(const char* text) { return Currency::Parse(text); }

class ReporteAjustePreciosTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    // The two empty names leave levels 5 and 6 without a column, and their room goes to the four
    // named ones.
    s.PreciosInv = {"Detal :", "Mayor :", "Oferta :", "Especial :", "", ""};
    sheet_ = std::make_unique<TWorksheetTable>(modules->SistemaFiles);
    ASSERT_EQ(sheet_->Open('C'), TWorksheetTable::TOpen::Ok);
    AddRow("P0001", "Harina", 0, false, "100", "16", "90");
    AddRow("P0006", "Jarabe Lote : L-1", 1, false, "50", "8", "47.25");
    AddRow("P0002", "Arroz caja", 0, true, "30", "4.8", "28.5");
  }
  // The sheet is closed and released before the base class takes down the modules it was opened
  // on.
  void TearDown() override {
    sheet_->Close(false);
    sheet_.reset();
    WorksheetTest::TearDown();
  }
  // Price 1 `price` + `tax`, price 2 `second`.
  void AddRow(const char* code, const char* description, int handling, bool presentation, const char* price,
              const char* tax, const char* second) {
    // Only levels 1 and 2 are filled. Level 2 gets no tax, so it prints the same amount with taxes
    // on.
    RegCostos r;
    r.Precios[0].SinImpuesto = C(price);
    r.Precios[0].MtoImpuesto1 = C(tax);
    r.Precios[1].SinImpuesto = C(second);
    nuxtor::TNUXTORTable& t = sheet_->Table();
    t.Append();
    posting::TRowWriter w{t};
    w.S("FA_CODIGO", code);
    w.S("FA_DESCRIPCION", description);
    w.I("FA_MANEJOINVENTARIO", handling);
    w.B("FA_PRESENTACION", presentation);
    const auto image = CostosImage(r);
    t.FieldByName("FA_PRECIOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }

  FontTextMeasurer measurer_;
  std::unique_ptr<TWorksheetTable> sheet_;
};

TEST_F(ReporteAjustePreciosTest, NamedLevelsWithTaxesAndLotRowsPrintLevelOneOnly) {
  TKelvoReporteAjustePreciosForm report(measurer_);
  report.DataSet = &sheet_->Table();
  report.ReportTitle = "Ajuste de Precios";
  report.ImpConImpuesto = true;
  const PreparedPages pages = report.Prepare();
  // The description and the four price columns add up to 496 + 4 x 134 = 1032.
  EXPECT_EQ(report.Columns.DescriptionWidth, 496);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(report.Columns.PriceWidth[i], 134) << i;
  EXPECT_EQ(report.TotalItems, 3);
  ASSERT_EQ(pages.PageCount(), 1);
  const QStringList texts = pages.TextsOf(0, "DetailBand1");
  // With taxes on, level 1 prints price plus tax: 100 + 16 = 116.00 here, and 50 + 8 = 58.00 for
  // the lot row.
  EXPECT_TRUE(texts.contains("116.00")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("90.00")) << "a product row's second level";
  EXPECT_TRUE(texts.contains("58.00"));
  EXPECT_FALSE(texts.contains("47.25")) << "a lot row carries level 1 only";
  EXPECT_FALSE(texts.contains("28.50")) << "so does a presentation row";

  const QString pdf = QString::fromStdString(dir.File("precios.pdf"));
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  for (const char* code : {"P0001", "P0006", "P0002"}) EXPECT_TRUE(text.contains(code)) << code;
  EXPECT_TRUE(text.contains("Especial")) << text.toStdString();
  EXPECT_TRUE(text.contains("Ajuste de Precios"));
}

}  // namespace
