/*
 * Checks painted pages by reading the output back, as pixels from RenderImage or as text and page
 * sizes from PDFs through pdftotext and pdfinfo. The pixel tests build a PreparedPage by hand, so
 * no layout or runner takes part in them. The PDF tests go from a layout through ReportRunner to
 * prepared pages and then to a file, either with WritePdf or with Print on a QPrinter that outputs
 * PDF. For the rows report both ways must give the same text and page sizes.
 */
#include "printing/report/page_painter.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>

#include "printing/report/text_measurer.h"
#include "tests/printing_report/rows_report.h"
#include "tests/support/temp_dir.h"

namespace {

LayoutFont Font(const QString& name, double size = 10) {
  LayoutFont font;
  font.Name = name;
  font.Size = size;
  return font;
}

TEST(TextMeasurerTest, WidthsAreThoseOfThePinnedFonts) {
  const FontTextMeasurer measurer;
  EXPECT_NEAR(measurer.TextWidth(Font("Arial"), "ABCDEFGHIJ"), 84.615, 0.01);
  EXPECT_EQ(FontTextMeasurer::ResolvedFamily(Font("Arial")), "Liberation Sans");
  EXPECT_EQ(FontTextMeasurer::ResolvedFamily(Font("Tahoma")), "Liberation Sans");
  EXPECT_EQ(FontTextMeasurer::ResolvedFamily(Font("MS Serif")), "DejaVu Serif");
  EXPECT_EQ(FontTextMeasurer::ResolvedFamily(Font("Courier New")), "Liberation Mono");
  EXPECT_EQ(FontTextMeasurer::ResolvedFamily(Font("Times New Roman")), "Liberation Serif");
  EXPECT_GT(measurer.LineHeight(Font("Arial")), 10);
}

// Width, in layout units, of the inked columns of an image.
double InkedWidth(const QImage& image, double dpi) {
  // A blank image leaves these starting values as they are, right below left, and the width then
  // comes out as 0.
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  // Both end columns count, hence the + 1: ink in columns 31 to 343 at 300 dpi is 313 columns, or
  // 313 × 96 / 300 = 100.16 units.
  return right < left ? 0 : (right - left + 1) * 96.0 / dpi;
}

TEST(PagePainterTest, TextInksTheSameWidthAtEveryResolution) {
  PreparedPage page{400, 100, false, PaperSize::Custom, {}};
  PageItem text;
  text.Rect = QRectF(10, 10, 300, 20);
  text.Text = "ABCDEFGHIJ ABCDEFGHIJ";
  text.Font = Font("Arial", 12);
  page.Items.push_back(text);
  const double at96 = InkedWidth(PagePainter::RenderImage(page, 96), 96);
  const double at300 = InkedWidth(PagePainter::RenderImage(page, 300), 300);
  // Two blank images would agree at width 0, so the text must first be seen to have left ink.
  EXPECT_GT(at96, 100);
  EXPECT_NEAR(at96, at300, 1.0);
}

TEST(PagePainterTest, PicturesAreDrawnSharpAndClippedUnlessStretched) {
  QImage checker(2, 1, QImage::Format_RGB32);
  checker.setPixel(0, 0, qRgb(0, 0, 0));
  checker.setPixel(1, 0, qRgb(255, 255, 255));
  PreparedPage page{100, 100, false, PaperSize::Custom, {}};
  PageItem stretched;
  stretched.ItemKind = PageItem::Kind::Image;
  stretched.Rect = QRectF(0, 0, 40, 10);
  stretched.Picture = checker;
  stretched.Stretch = true;
  page.Items.push_back(stretched);
  PageItem natural = stretched;
  natural.Rect = QRectF(0, 50, 40, 10);
  natural.Stretch = false;
  page.Items.push_back(natural);
  // At 96 dpi a unit is a pixel. Stretched to 40 units, each of the two source pixels covers 20
  // columns, so black ends at column 19 and white starts at column 20.
  const QImage image = PagePainter::RenderImage(page, 96);
  // Stretched: half black, half white, with no grey between them.
  EXPECT_EQ(qGray(image.pixel(19, 5)), 0);
  EXPECT_EQ(qGray(image.pixel(20, 5)), 255);
  // At its own size (one unit a pixel): one black unit, then white.
  EXPECT_EQ(qGray(image.pixel(0, 50)), 0);
  // Column 5 lies past the two-pixel picture and shows the white page; with stretching on it would
  // still be black.
  EXPECT_EQ(qGray(image.pixel(5, 50)), 255);
}

class PdfTest : public ::testing::Test {
 protected:
  kelvo_test::TempDir dir_;
  FontTextMeasurer measurer_;
  QString Path(const char* name) const { return QString::fromStdString(dir_.File(name)); }
};

// The 120-row report: rows in order over three pages, the footer on page 1,
// the summary on page 3 only.
void ExpectRowsReportText(const QByteArray& text) {
  const QList<QByteArray> pages = text.split('\f');
  // The pieces are indexed below, so fewer than three must end the check here. A fatal failure
  // leaves only this helper: the calling test goes on.
  ASSERT_GE(pages.size(), 3);
  // pdftotext ends each page with a form feed, so three pages split into four pieces, the last one
  // empty.
  EXPECT_TRUE(pages.size() == 3 || pages[3].trimmed().isEmpty());
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 1 de 3").toUtf8()));
  EXPECT_FALSE(pages[0].contains("TOTAL"));
  EXPECT_FALSE(pages[1].contains("TOTAL"));
  EXPECT_TRUE(pages[2].contains("TOTAL"));
  int expected = 1;
  static const QRegularExpression row(QStringLiteral("Fila (\\d+)"));
  for (auto match = row.globalMatch(QString::fromUtf8(text)); match.hasNext();)
    EXPECT_EQ(match.next().captured(1).toInt(), expected++);
  // The loop alone would accept a text with no rows, or with the last ones missing; after 120
  // matches the counter stands at 121.
  EXPECT_EQ(expected, 121);
}

TEST_F(PdfTest, TheRowsReportReadsBackFromItsPdf) {
  RowsReport report(120, false, measurer_);
  const PreparedPages pages = report.runner->Run(ReportRunner::Mode::Export);
  ASSERT_TRUE(PagePainter::WritePdf(pages, Path("rows.pdf")));
  ExpectRowsReportText(RunTool("pdftotext", {"-layout", Path("rows.pdf"), "-"}));
}

TEST_F(PdfTest, ThePrinterPathGivesTheSameTextAndPageSizes) {
  RowsReport report(120, false, measurer_);
  const PreparedPages pages = report.runner->Run(ReportRunner::Mode::Print);
  ASSERT_TRUE(PagePainter::WritePdf(pages, Path("writer.pdf")));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("printer.pdf"));
  ASSERT_TRUE(PagePainter::Print(pages, printer));
  const QByteArray text = RunTool("pdftotext", {"-layout", Path("printer.pdf"), "-"});
  ExpectRowsReportText(text);
  EXPECT_EQ(text, RunTool("pdftotext", {"-layout", Path("writer.pdf"), "-"}));
  // Given a last page, pdfinfo prints one size line for each page; the filter keeps those and
  // drops lines that may differ between the two files, such as the creation date.
  const auto sizes = [](const QByteArray& info) {
    return QString::fromUtf8(info).split(u'\n').filter(QRegularExpression(QStringLiteral("^Page .* size:")));
  };
  EXPECT_EQ(sizes(RunTool("pdfinfo", {"-l", "3", Path("printer.pdf")})),
            sizes(RunTool("pdfinfo", {"-l", "3", Path("writer.pdf")})));
}

TEST_F(PdfTest, ALegalLandscapePageIs1344By816Units) {
  LayoutDocument doc = LetterLayout();
  doc.Page.Paper = PaperSize::Legal;
  doc.Page.Landscape = true;
  doc.AddComponent(doc.AddBand(LayoutBand{"Doc", BandType::Detail, 0, 20, false, {}, {}}),
                   FixtureLabel("A", "apaisado", 0, 0, 200, 20));
  const PreparedPages pages = ReportRunner(doc, measurer_).Run(ReportRunner::Mode::Export);
  ASSERT_EQ(pages.PageCount(), 1);
  // 14 × 8.5 inches at 96 units an inch.
  EXPECT_DOUBLE_EQ(pages.Pages[0].Width, 1344);
  EXPECT_DOUBLE_EQ(pages.Pages[0].Height, 816);
  ASSERT_TRUE(PagePainter::WritePdf(pages, Path("legal.pdf")));
  // 1344 × 816 units are 1008 × 612 points.
  EXPECT_TRUE(RunTool("pdfinfo", {Path("legal.pdf")}).contains("1008 x 612 pts"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("legal-printer.pdf"));
  // The printer was given only a format and a file name, so the landscape Legal size read back
  // below has to come from the pages by way of Print.
  ASSERT_TRUE(PagePainter::Print(pages, printer));
  EXPECT_TRUE(RunTool("pdfinfo", {Path("legal-printer.pdf")}).contains("1008 x 612 pts"));
  EXPECT_TRUE(RunTool("pdftotext", {Path("legal-printer.pdf"), "-"}).contains("apaisado"));
}

}  // namespace
