// The printed list of templates on the demo company, worked by hand: with
// levels 4 to 6 unnamed it prints in portrait with three price columns; a
// manual template prints its stored prices, an automatic one the current
// ones; a line whose product is gone prints its code only; one template per
// page; read back from the "PDF" printer's file with pdftotext.
#include "documents/batch/templates_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

class TemplatesReportTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().PreciosInv = {"Detal :", "Mayor :", "Especial :", "", "", ""};
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    TPrinterCatalogue::SetShared(std::move(catalogue));
    store_ = std::make_unique<TTemplateStore>(*modules);
    tables_ = std::make_unique<TTemplateTables>(*modules);
    // "MAN": manual, P0001 × 2 with level 1 adjusted to 5.00 (2.50 + 16 %
    // = 2.90 a unit); "AUT": automatic, P0002 × 3 whose stored 9.99 is not
    // printed, and a product that is gone.
    std::vector<TTemplateLine> manual = {prices_.NewLine(*tables_->Product("P0001"), C("2"))};
    ASSERT_EQ(prices_.RecalcularPrecioPlantilla(manual, 0, C("5")), TTemplatePrices::TAjuste::Ajustado);
    Save("MAN", "Combo manual", 1, manual);
    std::vector<TTemplateLine> automatic = {prices_.NewLine(*tables_->Product("P0002"), C("3"))};
    automatic[0].CostoProducto.Precios[0].SinImpuesto = C("9.99");
    TTemplateLine gone = prices_.NewLine(*tables_->Product("P0003"), C("1"));
    gone.Codigo = "BORRADO";
    automatic.push_back(gone);
    Save("AUT", "Combo automatico", 0, automatic);
  }
  void TearDown() override {
    store_.reset();
    tables_.reset();
    TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>()));
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  void Save(const char* code, const char* description, int mode, const std::vector<TTemplateLine>& lines) {
    TTemplateHeader h;
    h.Codigo = code;
    h.Descripcion = description;
    h.TipoUpdate = mode;
    h.Costos = prices_.UpgradePrecioPlantilla(lines);
    ASSERT_EQ(store_->Save(h, lines, true), "");
  }
  QString PdfText(const PreparedPages& pages) {
    const QString file = TPrinterCatalogue::Shared().PrintPages(pages, TPrinterCatalogue::kPdfPrinter, "Plantillas");
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    QProcess tool;
    tool.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(tool.waitForFinished(60000));
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  std::unique_ptr<TTemplateTables> tables_;
  TTemplatePrices prices_{TTemplateTaxRules::FromSettings(false)};
  std::unique_ptr<TTemplateStore> store_;
  FontTextMeasurer measurer_;
};

TEST_F(TemplatesReportTest, StoredAndCurrentPricesInPortraitWithThreeColumns) {
  TqzPlantillaVentasReportForm report(measurer_);
  report.ReportTitle = "Plantilla de Ventas -  Impresión";
  report.CheckDetalle = true;
  report.Entries = TemplateReportEntries(*store_, {"AUT", "MAN"}, prices_, *tables_);
  ASSERT_EQ(report.Entries.size(), 2u);
  const PreparedPages pages = report.Prepare();
  ASSERT_EQ(pages.PageCount(), 1);
  EXPECT_FALSE(pages.Pages[0].Landscape) << "three levels unnamed";
  EXPECT_EQ(report.Printed, 2);
  const QString text = PdfText(pages);
  for (const char* title : {"Detal", "Mayor", "Especial", "St/Ctd", "Plantilla de Ventas", "EMPRESA DEMOSTRACION"})
    EXPECT_TRUE(text.contains(title)) << title;
  // Current prices of the automatic one: P0002 at 1.40 + 16 % (0.224) =
  // 1.624, × 3 = 4.872, on the line and in the template's total.
  EXPECT_TRUE(text.contains(QRegularExpression("AUT\\s+Combo automatico\\s+Activa\\s+4\\.87\\s+4\\.87\\s+4\\.87\\s*\\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("P0002\\s+\\S.*\\s3\\s+4\\.87"))) << text.toStdString();
  EXPECT_FALSE(text.contains("9.99"));
  EXPECT_TRUE(text.contains(QRegularExpression("BORRADO\\s+1\\s*\\n"))) << "code and quantity only";
  // Stored prices of the manual one: 2 × 2.90 on the line and the template.
  EXPECT_TRUE(text.contains(QRegularExpression("MAN\\s+Combo manual\\s+Activa\\s+5\\.80"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("P0001\\s+\\S.*\\s2\\s+5\\.80")));
  EXPECT_TRUE(text.contains("2 Items."));

  // Without the lines: " Status" and no line rows; one per page needs them.
  TqzPlantillaVentasReportForm plain(measurer_);
  plain.CheckPagina = true;
  plain.Entries = report.Entries;
  const PreparedPages short_pages = plain.Prepare();
  EXPECT_EQ(short_pages.PageCount(), 1);
  EXPECT_EQ(short_pages.CountOf(0, "DetailLineas"), 0);
  EXPECT_TRUE(short_pages.TextsOf(0, "TitleBand1").contains(" Status"));

  report.CheckPagina = true;
  EXPECT_EQ(report.Prepare().PageCount(), 2) << "one template per page";
}

TEST_F(TemplatesReportTest, AllLevelsNamedPrintInLandscape) {
  Settings().PreciosInv = {"P1 :", "P2 :", "P3 :", "P4 :", "", "P6 :"};
  TqzPlantillaVentasReportForm report(measurer_);
  report.Entries = TemplateReportEntries(*store_, {"MAN"}, prices_, *tables_);
  const PreparedPages pages = report.Prepare();
  EXPECT_TRUE(pages.Pages[0].Landscape) << "one level unnamed";
  const QStringList titles = pages.TextsOf(0, "TitleBand1");
  EXPECT_TRUE(titles.contains(" P6"));
  EXPECT_FALSE(titles.contains(" ")) << "no title for the unnamed level";
}

}  // namespace
