// Bar codes and QR codes: what zbarimg reads back from the drawings, the
// QR geometry, the symbologies zbar cannot read against a golden file, and
// the QR content from hints and content files.
#include "printing/bar_codes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "tests/support/temp_dir.h"

namespace {

// The decoding checks read the drawings back with zbarimg (zbar-tools),
// which the set-up does not install: without it only they are left out,
// and the golden, geometry and text checks still run.
bool HaveZbarimg() { return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(); }
#define EXPECT_DECODES(image, text)                    \
  do {                                                 \
    if (HaveZbarimg()) {                               \
      EXPECT_EQ(Decode(image, dir_), text);            \
    }                                                  \
  } while (false)

// What zbarimg reads in `image` (put on a white margin, as on a page).
QString Decode(const QImage& image, const kelvo_test::TempDir& dir) {
  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (zbar.isEmpty() || image.isNull()) return {};
  QImage page(image.width() + 400, image.height() + 400, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter(&page).drawImage(200, 200, image);
  const QString file = QString::fromStdString(dir.File("code.png"));
  page.save(file);
  QProcess process;
  process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Scodabar.enable"),
                       QStringLiteral("-Si25.enable"), QStringLiteral("-Scode93.enable"), file});
  process.waitForFinished(30000);
  return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

LayoutComponent Image(double width, double height, int help_context, const QString& hint = {}) {
  LayoutComponent c;
  c.Class = ComponentClass::Image;
  c.Name = QStringLiteral("Codigo");
  c.Width = width;
  c.Height = height;
  c.HelpContext = help_context;
  c.Hint = hint;
  return c;
}

class BarCodesTest : public ::testing::Test {
 protected:
  BarCodesTest() {
    ResetSettings();
    Settings().DATABASEPATH = dir_.path() + "/";
    entry_.DataFile.TipoCodigoBarra = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
  }
  ~BarCodesTest() override { ResetSettings(); }

  QImage Draw(LayoutComponent component, const QString& text) {
    TBarCodes::Of(*job_).ElaborarCodigoBarra(*job_, component, text);
    return component.PictureImage;
  }
  void WriteContent(const QString& name, const QByteArray& bytes) {
    const QString folder = QString::fromStdString(dir_.path()) + "/EMPRE001/ConfigR/CODEQR";
    QDir().mkpath(folder);
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  kelvo_test::TempDir dir_;
  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

TEST_F(BarCodesTest, FirstTableSymbolsDecodeToTheirText) {
  const struct {
    int help_context;
    QString text;
    QString decoded;
  } cases[] = {
      {14, "590123412345", "5901234123457"},     // EAN-13, check digit added
      {15, "03600029145", "0036000291452"},      // UPC-A, read as its EAN-13 form
      {13, "9638507", "96385074"},               // EAN-8
      {3, "KELVO-39", "KELVO-39"},               // Code 39
      {8, "KELVO93", "KELVO93"},                 // Code 93
      {0, "12345678", "12345678"},               // Interleaved 2 of 5
      {12, "A40156B", "A40156B"},                // Codabar
      {5, "ABC-12", "ABC-12"},                   // Code 128 set A
      {6, "Kelvo b", "Kelvo b"},                 // Code 128 set B
      {7, "123456", "123456"},                   // Code 128 set C
      {20, "AB12", "AB12"},                      // EAN-128 set A
      {22, "0101234567890128", "0101234567890128"},  // EAN-128 set C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help_context);
    EXPECT_DECODES(Draw(Image(220, 60, c.help_context), c.text), c.decoded);
  }
}

TEST_F(BarCodesTest, SecondTableAddsTheTextUnderTheBars) {
  entry_.DataFile.TipoCodigoBarra = 0;
  EXPECT_DECODES(Draw(Image(220, 80, 5), "590123412345"), "5901234123457");
  EXPECT_DECODES(Draw(Image(220, 80, 2), "Kelvo-128"), "Kelvo-128");
  // Nothing drawn in the second table yet: UPC-A.
  job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
  EXPECT_DECODES(Draw(Image(220, 80, 99), "03600029145"), "0036000291452");
}

TEST_F(BarCodesTest, Code128ValuesCarryFnc1AndTheModulo103Check) {
  // Set C "123456": start 105, 12, 34, 56; check (105 + 12 + 68 + 168) % 103 = 44.
  EXPECT_EQ(Code128Values("123456", 'C', false), (std::vector<int>{105, 12, 34, 56, 44, 106}));
  // EAN-128 set C: FNC1 (102) after the start, weighted first.
  EXPECT_EQ(Code128Values("01", 'C', true), (std::vector<int>{105, 102, 1, (105 + 102 + 2) % 103, 106}));
  EXPECT_TRUE(Code128Values("12345", 'C', false).empty());
  EXPECT_TRUE(Code128Values("abc", 'A', false).empty());
}

TEST_F(BarCodesTest, UndecodableSymbologiesMatchTheirGolden) {
  const struct {
    TSymbology symbology;
    const char* text;
    bool second;
  } cases[] = {{TSymbology::Msi, "1234", false},
               {TSymbology::PostNet, "12345", false},
               {TSymbology::Industrial2of5, "1234", false},
               {TSymbology::Matrix2of5, "1234", false},
               {TSymbology::Code11, "123-45", true}};
  QString text;
  for (const auto& c : cases) {
    const std::optional<TBarShape> shape = EncodeBars(c.symbology, c.text, c.second);
    ASSERT_TRUE(shape) << c.text;
    text += QStringLiteral("%1 %2:").arg(static_cast<int>(c.symbology)).arg(QLatin1String(c.text));
    for (const QRectF& bar : shape->Bars)
      text += QStringLiteral(" %1,%2,%3,%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height());
    for (const TBarShape::Caption& caption : shape->Captions) text += " [" + caption.Text + "]";
    text += u'\n';
  }
  const QString golden = QStringLiteral(KELVO_PRINTING_GOLDEN_DIR "/bar_codes.txt");
  if (qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDEN")) {
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
  }
  QFile in(golden);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing golden; run with KELVO_UPDATE_GOLDEN=1";
  EXPECT_EQ(QString::fromUtf8(in.readAll()), text);
}

TEST_F(BarCodesTest, QrIsScaledToTheSmallerSideFromTheTopLeft) {
  EXPECT_EQ(QrModules("ABC"), 25);
  const QImage image = Draw(Image(100, 60, 0, "QR"), "ABC");
  ASSERT_EQ(image.size(), QSize(1250, 750));
  EXPECT_DECODES(image, "ABC");
  // Modules of 2.4 units (30 pixels); the 2-module quiet zone is white.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
      }
  EXPECT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)), QRect(60, 60, 630, 630));
  // Only black and white: never smoothed.
  for (int x = 0; x < image.width(); x += 7) {
    const int gray = qGray(image.pixel(x, 300));
    EXPECT_TRUE(gray == 0 || gray == 255) << x;
  }
}

TEST_F(BarCodesTest, HelpContextOutsideTheTableKeepsTheLastSymbology) {
  EXPECT_DECODES(Draw(Image(220, 60, 3), "ABC"), "ABC");  // Code 39
  EXPECT_DECODES(Draw(Image(220, 60, 99), "XYZ"), "XYZ");
  // A fresh job starts with EAN-13.
  job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
  EXPECT_DECODES(Draw(Image(220, 60, 99), "590123412345"), "5901234123457");
}

TEST_F(BarCodesTest, TextTheSymbologyCannotCarryDrawsNothing) {
  LayoutComponent component = Image(220, 60, 14);
  component.PictureImage = QImage(10, 10, QImage::Format_RGB32);
  EXPECT_NO_THROW(TBarCodes::Of(*job_).ElaborarCodigoBarra(*job_, component, "ABC"));
  EXPECT_TRUE(component.PictureImage.isNull());
  // A length EAN-13 does not take is not drawn as another EAN symbol.
  EXPECT_TRUE(Draw(Image(220, 60, 14), "12345").isNull());
  // Other components are left alone.
  LayoutComponent label;
  label.Caption = "x";
  TBarCodes::Of(*job_).ElaborarCodigoBarra(*job_, label, "ABC");
  EXPECT_EQ(label.Caption, "x");
}

TEST_F(BarCodesTest, QrContentFromHintAndContentFile) {
  EXPECT_DECODES(Draw(Image(80, 80, 0, "qr"), "ABC"), "ABC");
  EXPECT_DECODES(Draw(Image(80, 80, 0, "QRFACT"), "ignored"), "FACT");
  // Content file: a header variable with its prefix, and an empty source.
  TVariableRegistry::Shared().Register(9, {[](TPrintJob& job, const TVariableCall& call, LayoutComponent& c) {
                                              if (call.Index == 1) c.Caption = QString::fromStdString(job.FormatEnc.NumeroDocumento.str());
                                            },
                                            {}, {}});
  job_->SourceOpePrint = 9;
  job_->FormatEnc.NumeroDocumento = std::string("00001234");
  WriteContent("QRFACT2.TXT", "0,No. ,101,\r\n,x,y,z\r\n");
  LayoutComponent component = Image(80, 80, 0, "qrfact2");
  EXPECT_EQ(TBarCodes::Of(*job_).ConstruirStringQR(*job_, component, {}), "No. 00001234<SIN INFORMACION>");
  EXPECT_DECODES(Draw(component, {}), "No. 00001234<SIN INFORMACION>");
  // A variable number that is not a number keeps the prefix.
  EXPECT_EQ(TBarCodes::Of(*job_).DecodificarQR(*job_, "0,Pre,1xx,Suf"), "Pre");
  TVariableRegistry::Shared().Unregister(9);
  // A hint naming a place outside the folder is not read as a file.
  WriteContent("../SECRETO.TXT", "0,filtrado,,");
  EXPECT_TRUE(TBarCodes::ContentFile("QR..\\SECRETO").empty());
  EXPECT_EQ(TBarCodes::Of(*job_).ConstruirStringQR(*job_, Image(80, 80, 0, "QR..\\SECRETO"), {}), "..\\SECRETO");
  // An empty text and no company setting: nothing is drawn.
  EXPECT_TRUE(Draw(Image(80, 80, 0, "QR"), {}).isNull());
}

}  // namespace
