// Painted pages against golden images: each layout goes to PDF, pdftoppm
// reads it back at 72 dpi in grey, and at most 0.5 % of the pixels may
// differ from the golden. KELVO_UPDATE_GOLDENS=1 rewrites the goldens
// (look at them before committing).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "tests/printing_report/rows_report.h"
#include "tests/support/temp_dir.h"

namespace {

// Three alignments times six styles give 18 framed labels, 20 units apart and 18 high, so
// neighbouring frames stay 2 units clear of each other. They fill the band down to 360, where the
// memo starts.
LayoutDocument TextLayout() {
  LayoutDocument doc = LetterLayout();
  const int band = doc.AddBand(LayoutBand{"Textos", BandType::Detail, 0, 400, false, {}, {}});
  const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right};
  const char* styles[] = {"", "B", "I", "U", "S", "BI"};
  double top = 0;
  for (TextAlignment alignment : alignments) {
    for (const char* style : styles) {
      LayoutComponent label = FixtureLabel("T", QStringLiteral("Factura Nº 41 estilo %1").arg(style), 0, top, 600, 18);
      label.Alignment = alignment;
      label.Font.Style = style;
      label.Frame = "LTRB";
      doc.AddComponent(band, label);
      top += 20;
    }
  }
  // The box starts one line high and the sentence needs more than its 250 units of width, so the
  // golden also covers wrapping and the growth of the box.
  LayoutComponent memo = FixtureLabel("M", "", 0, top, 250, 18);
  memo.Class = ComponentClass::Memo;
  memo.WordWrap = memo.AutoStretch = true;
  memo.Lines << "Un texto largo que se parte en varias líneas dentro de su caja, palabra por palabra.";
  memo.Font.Name = "Times New Roman";
  memo.Font.Size = 12;
  doc.AddComponent(band, memo);
  return doc;
}

// The four shapes stand side by side at 0, 150, 300 and 450, each 120 wide, which leaves gaps of
// 30. The framed label sits below them at 120 and has a frame on two sides only, so a side drawn
// by mistake shows up.
LayoutDocument ShapesLayout() {
  LayoutDocument doc = LetterLayout();
  const int band = doc.AddBand(LayoutBand{"Formas", BandType::Detail, 0, 400, false, {}, {}});
  const ShapeKind shapes[] = {ShapeKind::Rectangle, ShapeKind::Ellipse, ShapeKind::HorizontalLine,
                              ShapeKind::VerticalLine};
  double left = 0;
  for (ShapeKind kind : shapes) {
    LayoutComponent shape = FixtureLabel("F", "", left, 0, 120, 80);
    shape.Class = ComponentClass::Shape;
    shape.Shape = kind;
    shape.PenWidth = 3;
    shape.Transparent = false;
    shape.Color = "#C0C0C0";
    doc.AddComponent(band, shape);
    left += 150;
  }
  LayoutComponent framed = FixtureLabel("Marco", "Marco inferior y derecho", 0, 120, 300, 30);
  framed.Frame = "BR";
  framed.FrameWidth = 4;
  framed.Transparent = false;
  framed.Color = "#E0E0E0";
  doc.AddComponent(band, framed);
  return doc;
}

LayoutDocument PictureLayout() {
  LayoutDocument doc = LetterLayout();
  const int band = doc.AddBand(LayoutBand{"Imagenes", BandType::Detail, 0, 400, false, {}, {}});
  QImage checker(8, 8, QImage::Format_RGB32);
  // Cells with an even x + y are black, so the top left one is. Stretched to 160 units a cell is
  // 20 units wide, or 15 pixels at 72 dpi.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  LayoutComponent stretched = FixtureLabel("Estirada", "", 0, 0, 160, 160);
  stretched.Class = ComponentClass::Image;
  stretched.PictureImage = checker;
  stretched.Stretch = true;
  stretched.Frame = "LTRB";
  doc.AddComponent(band, stretched);
  // The copy keeps the picture, the frame and the 160-unit box; without stretching, the 8 × 8
  // picture fills only a small part of that box.
  LayoutComponent natural = stretched;
  natural.Name = "Natural";
  natural.Left = 200;
  natural.Stretch = false;
  doc.AddComponent(band, natural);
  return doc;
}

class PaintedGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PaintedGoldenTest, PdfStaysWithinHalfAPercentOfTheGolden) {
  const std::string name = GetParam();
  // Any name other than the first two falls through to the pictures, so a new name in the suite
  // below needs its own branch here.
  const LayoutDocument doc = name == "texts" ? TextLayout() : name == "shapes" ? ShapesLayout() : PictureLayout();
  const FontTextMeasurer measurer;
  const PreparedPages pages = ReportRunner(doc, measurer).Run(ReportRunner::Mode::Export);
  kelvo_test::TempDir dir;
  const QString pdf = QString::fromStdString(dir.File("page.pdf"));
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  const QString prefix = QString::fromStdString(dir.File("page"));
  // With -singlefile pdftoppm writes the first page only and adds no page number, which gives the
  // plain prefix + ".pgm" loaded next.
  RunTool("pdftoppm", {"-r", "72", "-gray", "-singlefile", pdf, prefix});
  const QImage rendered(prefix + ".pgm");
  // A tool that failed or wrote nothing shows up here as an image that did not load.
  ASSERT_FALSE(rendered.isNull());
  const QString golden = QStringLiteral(KELVO_GOLDEN_DIR "/%1.png").arg(QString::fromStdString(name));
  // Being set is enough: an empty value or 0 rewrites the goldens too. The skip then ends the test
  // before it compares an image with itself.
  if (qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDENS")) {
    ASSERT_TRUE(rendered.save(golden));
    GTEST_SKIP() << "golden rewritten: " << golden.toStdString();
  }
  const QImage expected = QImage(golden).convertToFormat(QImage::Format_Grayscale8);
  const QImage actual = rendered.convertToFormat(QImage::Format_Grayscale8);
  // A golden that is absent loads as an empty image and fails here; the loop below also relies on
  // equal sizes, since it reads both images at the same coordinates.
  ASSERT_EQ(actual.size(), expected.size());
  // A pixel counts only when its grey level is off by more than 16 of 255, which lets small
  // differences in edge smoothing pass.
  long differing = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x)
      if (std::abs(actual.pixelColor(x, y).value() - expected.pixelColor(x, y).value()) > 16) ++differing;
  // A Letter page at 72 dpi has 612 × 792 = 484704 pixels, so up to 2423 may differ.
  EXPECT_LE(differing, actual.width() * actual.height() / 200) << differing << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Layouts, PaintedGoldenTest, ::testing::Values("texts", "shapes", "pictures"));

}  // namespace
