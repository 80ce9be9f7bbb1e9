// The cash count's printout on its prepared pages: the drawer blocks taken
// out or shortened with the amounts they hold, the payment and movement
// rows, the Z title, and the text of the PDF it gives.
#include "reports/cierre_caja_report.h"

#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "tests/reports/shift_builder.h"
#include "tests/support/temp_dir.h"

namespace cierre_caja_tests {

using shift_test::Context;
using shift_test::TShiftBuilder;
using ::testing::Contains;

// One cut and one movement, never consolidated. The decimals go into the context before the count
// is built from it.
TCashCount Count(int decimals = 2) {
  TShiftBuilder file;
  file.ExampleCut();
  file.Movement("-30", "Pago de flete");
  TCashCountContext context = Context();
  context.DecimalAllowMto = decimals;
  TCashCount count(context);
  count.Load(TShiftFile::Read(file.bytes, "A.CFG"));
  return count;
}

TEST(CierreCajaReportTest, BlocksWithoutAmountsAreTakenOutAndTheFooterShortened) {
  const TCashCount count = Count();
  FontTextMeasurer measurer;
  TKelvoReporteNewCierreForm report(count, measurer);
  const PreparedPages pages = report.Prepare();
  // Read after Prepare, which hides the empty rows and moves the others up; before it the
  // positions would not be those of this count.
  const LayoutDocument& layout = report.Layout();
  // Hidden rows free 19 each. The LTitPes block goes whole (170), bolívares lose one empty row
  // (19) and dollars two (38), which leaves 303.
  EXPECT_DOUBLE_EQ(layout.Bands[layout.FindBand("FooterDetalle")].Height, 530 - 170 - 19 - 38);
  EXPECT_FALSE(layout.FindComponent("LTitPes0")->Visible);
  EXPECT_FALSE(layout.FindComponent("LTitBol3")->Visible);  // national exits
  EXPECT_TRUE(layout.FindComponent("LTitDol1")->Visible);
  EXPECT_FALSE(layout.FindComponent("LTitDol2")->Visible);
  // Rows follow each other 19 apart, the totals row always.
  EXPECT_DOUBLE_EQ(layout.FindComponent("LTitBol4")->Top - layout.FindComponent("LTitBol2")->Top, 19);
  ASSERT_EQ(pages.PageCount(), 1);
  const QStringList footer = pages.TextsOf(0, "FooterDetalle");
  EXPECT_THAT(footer, Contains("Resumen Bolívares."));
  EXPECT_THAT(footer, Contains("645.00"));
  EXPECT_THAT(footer, Contains("Resumen Dólares"));
  EXPECT_THAT(footer, Contains("29.00"));
  // Rows in dollars carry the currency sign before the name, while those in bolívares show the
  // name alone.
  EXPECT_THAT(pages.TextsOf(0, "BandaDetalle"), Contains("$Dólares en efectivo"));
  EXPECT_THAT(pages.TextsOf(0, "BandaDetalle"), Contains("Efectivo"));
  EXPECT_THAT(pages.TextsOf(0, "BandaManejo"), Contains("Pago de flete"));
  EXPECT_THAT(pages.TextsOf(0, "TitleBand"), Contains("Corte de Caja (X)"));
  EXPECT_THAT(pages.TextsOf(0, "TitleBand"), Contains(QString::fromStdString("R.I.F. : " + Settings().RIF)));
}

TEST(CierreCajaReportTest, MovementTotalsKeepTwoDecimalsAndTheZPrintsToPdf) {
  const TCashCount count = Count(4);
  FontTextMeasurer measurer;
  TKelvoReporteNewCierreForm report(count, measurer);
  // Must be set before Prepare. It makes the title a Z although this count holds a single
  // unconsolidated cut; the payment rows are still printed.
  report.OmitirDetalle = true;
  const PreparedPages pages = report.Prepare();
  const QStringList manejo = pages.TextsOf(0, "FooterManejo");
  EXPECT_THAT(manejo, Contains("Total Bolívares."));
  // Four decimals apply to payments and drawer totals, as in 500.0000 and 645.0000, but the
  // movement total stays at two.
  EXPECT_THAT(manejo, Contains("-30.00"));
  EXPECT_THAT(pages.TextsOf(0, "BandaDetalle"), Contains("500.0000"));
  kelvo_test::TempDir dir;
  const QString pdf = QString::fromStdString(dir.File("cierre.pdf"));
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  // Needs pdftotext on the machine. The final "-" sends the text to standard output, so no second
  // file is written.
  tool.start("pdftotext", {"-layout", pdf, "-"});
  // Waits up to 60 seconds. It also returns false when the tool could not be started, so a missing
  // tool fails here and not as missing text below.
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Cierre de Caja (Z)")) << text.toStdString();
  EXPECT_TRUE(text.contains("Formas de Pago"));
  EXPECT_TRUE(text.contains("Manejo de Caja"));
  EXPECT_TRUE(text.contains("645.0000"));
}

}  // namespace cierre_caja_tests
