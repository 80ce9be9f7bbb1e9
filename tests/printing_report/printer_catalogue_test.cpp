/*
 * Tests how the catalogue chooses a printer and where its PDF pseudo printer puts files. The
 * system's printers come from a fixed list, so the results don't depend on the machine. The
 * fixture points the shared path mapper at a temporary directory, and the PDFs written there are
 * read back with pdftotext.
 */
#include "printing/report/printer_catalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "tests/printing_report/rows_report.h"
#include "tests/support/temp_dir.h"

namespace {

class ListedPrinters : public TPrinterSource {
 public:
  explicit ListedPrinters(QStringList printers, QString fallback = {})
      : printers_(std::move(printers)), default_(std::move(fallback)) {}
  QStringList Printers() const override { return printers_; }
  QString DefaultPrinter() const override { return default_; }

 private:
  QStringList printers_;
  QString default_;
};

class PrinterCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and path mapper are shared by the whole process, so they are reset on both sides of
    // a test. Otherwise a later test could keep a base directory that has been deleted.
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
  }
  void TearDown() override {
    ResetSettings();
    ResetPathMapper();
  }
  QString Path(const char* name) const { return QString::fromStdString(dir_.File(name)); }
  static PreparedPages TwoPages() {
    PreparedPages pages;
    for (int p = 1; p <= 2; ++p) {
      PreparedPage page{816, 1056, false, PaperSize::Letter, {}};
      PageItem text;
      text.Rect = QRectF(48, 48, 300, 20);
      text.Text = QStringLiteral("Hoja %1 de la factura").arg(p);
      page.Items.push_back(text);
      pages.Pages.push_back(page);
    }
    return pages;
  }
  kelvo_test::TempDir dir_;
};

TEST_F(PrinterCatalogueTest, ThePdfPseudoPrinterNeverOverwritesAndStaysInItsFolder) {
  QFile station(Path("Impresoras.cfg"));
  ASSERT_TRUE(station.open(QIODevice::WriteOnly));
  station.write("PDF=1\r\nEPSON=Epson FX-890\r\n");
  station.close();
  TPrinterCatalogue catalogue(std::make_unique<ListedPrinters>(QStringList{}));
  catalogue.LoadStationFile(Path("Impresoras.cfg"));
  EXPECT_EQ(catalogue.Printers(), QStringList{"PDF"});
  EXPECT_EQ(catalogue.DefaultPrinter(), "PDF");
  // The station file spells the alias in capitals: the lookup ignores case.
  EXPECT_EQ(catalogue.AliasFor("epson"), "Epson FX-890");

  const QString first = catalogue.PrintPages(TwoPages(), {}, "FACTURAS00000041");
  // The same document name again gets a number instead of replacing the first file; both are read
  // back below.
  const QString second = catalogue.PrintPages(TwoPages(), {}, "FACTURAS00000041");
  const QString reports = Path("Empre001/Reports");
  EXPECT_EQ(first, reports + "/FACTURAS00000041.Pdf");
  EXPECT_EQ(second, reports + "/FACTURAS00000041 (2).Pdf");
  for (const QString& file : {first, second}) {
    const QByteArray text = RunTool("pdftotext", {file, "-"});
    EXPECT_TRUE(text.contains("Hoja 1 de la factura"));
    EXPECT_TRUE(text.contains("Hoja 2 de la factura"));
  }
  // The slash becomes an underscore, so the name can't climb out of the folder. A bare ".." has no
  // slash to replace and is refused.
  EXPECT_EQ(catalogue.PrintPages(TwoPages(), "PDF", "../x"), reports + "/.._x.Pdf");
  EXPECT_THROW(catalogue.PrintPages(TwoPages(), "PDF", ".."), EPrinterError);
}

TEST_F(PrinterCatalogueTest, NoPrinterAtAllGivesMessage93) {
  TPrinterCatalogue catalogue(std::make_unique<ListedPrinters>(QStringList{}));
  try {
    catalogue.PrintPages(TwoPages(), {}, "FACTURAS00000041");
    ADD_FAILURE();
  } catch (const EPrinterError& error) {
    EXPECT_STREQ(error.what(), "No existe impresora instalada para elaborar la tarea");
  }
  TPrinterCatalogue printers(std::make_unique<ListedPrinters>(QStringList{"A", "B"}, "B"));
  // Until one is chosen, the application printer is the system's default.
  EXPECT_EQ(printers.ApplicationPrinter(), "B");
  printers.SetApplicationPrinter("A");
  EXPECT_EQ(printers.ApplicationPrinter(), "A");
  EXPECT_FALSE(printers.Printers().contains("PDF"));
}

}  // namespace
