/*
 * Checks that layouts are read from JSON, written back and cached without loss. One sample with
 * every band type and component class goes through load, save and reload, while a table of broken
 * inputs checks that each refusal carries the entry name, the path of the bad value and a reason.
 * Other tests fix the limits on file size and master depth, the stable addresses of added
 * components, and the cache's habit of parsing again only when the file has changed. Each test
 * works in its own temporary folder.
 */
#include "printing/report/layout_document.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "printing/report/layout_cache.h"
#include "tests/support/temp_dir.h"

namespace {

// Encodes a one-colour picture in memory, in the form a layout holds inline. The buffer writes
// into png, so it has to be open before the image is saved.
QString PngBase64(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

// Opening for writing empties an existing file, so a second call replaces the layout. The file is
// closed on return, which puts the bytes on disk before a test loads them.
void WriteFile(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every band type, class and property, with a picture inline and one beside
// the layout.
QByteArray EveryPropertyJson() {
  // The raw text cannot hold a computed picture, so @PNG@ marks its place and is replaced below.
  // The key "Unknown" is there on purpose: a layout with keys the loader does not know must still
  // load.
  return QStringLiteral(R"({
  "Format": "kelvo-layout", "FormatVersion": 1, "Unknown": [1, 2],
  "Page": {"PaperSize": "Custom", "Width": 600.5, "Height": 900, "Orientation": "Landscape",
           "LeftMargin": 10, "TopMargin": 11, "RightMargin": 12, "BottomMargin": 13.25},
  "Options": {"FirstPageHeader": true, "LastPageFooter": true},
  "Font": {"Name": "Courier New", "Size": 9, "Color": "#102030", "Style": "B"},
  "Bands": [
    {"Name": "Titulo", "BandType": "Title", "Height": 60, "Components": [
      {"Class": "Label", "Name": "Label_1_0_5", "Caption": "Factura", "Hint": "#", "Tag": 35,
       "HelpContext": 7, "Left": 1.5, "Top": 2, "Width": 100, "Height": 20,
       "Font": {"Name": "Arial", "Size": 12, "Color": "#FF0000", "Style": "BIUS"},
       "Color": "#00FF00", "Alignment": "Right", "AutoSize": true, "AutoStretch": false, "WordWrap": true,
       "Visible": false, "Frame": "LTRB", "FrameWidth": 2}]},
    {"Name": "Cabecera", "BandType": "PageHeader", "Height": 40},
    {"Name": "Columnas", "BandType": "ColumnHeader", "Height": 20},
    {"Name": "Detalle", "BandType": "Detail", "Height": 10},
    {"Name": "Lineas", "BandType": "SubDetail", "Tag": 4, "Height": 20, "ForceNewPage": true, "Components": [
      {"Class": "Memo", "Name": "Memo_2_1_3", "Lines": ["uno", "dos"], "AutoStretch": true, "Width": 80, "Height": 15},
      {"Class": "Image", "Name": "Logo", "Picture": "logo.png", "Stretch": true, "Width": 30, "Height": 30},
      {"Class": "Image", "Name": "Qr", "Picture": "@PNG@", "Width": 30, "Height": 30}]},
    {"Name": "Seriales", "BandType": "SubDetail", "Tag": 5, "Master": "Lineas", "Height": 15},
    {"Name": "GrupoCab", "BandType": "GroupHeader", "Master": "Lineas", "Height": 15},
    {"Name": "GrupoPie", "BandType": "GroupFooter", "Master": "Lineas", "Height": 15},
    {"Name": "Nota", "BandType": "Child", "Master": "Lineas", "Height": 15},
    {"Name": "Marca", "BandType": "Overlay", "Height": 100, "Components": [
      {"Class": "Shape", "Name": "Caja", "Shape": "Ellipse", "PenColor": "#0000FF", "PenWidth": 3,
       "Color": "#EEEEEE", "Transparent": false, "Width": 50, "Height": 50}]},
    {"Name": "Resumen", "BandType": "Summary", "Height": 60},
    {"Name": "Pie", "BandType": "PageFooter", "Height": 40, "Components": [
      {"Class": "SysData", "Name": "Pagina", "Data": "PageOfCount", "Text": "Página ", "Width": 100, "Height": 15}]}
  ]})")
      .replace(QStringLiteral("@PNG@"), PngBase64(3, 2, qRgb(1, 2, 3)))
      .toUtf8();
}

class LayoutDocumentTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so every test starts with an empty
  // folder and files of the same name never meet.
  kelvo_test::TempDir dir_;
  QString Path(const char* name) const { return QString::fromStdString(dir_.path() + "/" + name); }
};

// Loads the sample, checks values whose reading is not direct, then saves it and loads the copy,
// which must equal the first document.
TEST_F(LayoutDocumentTest, EveryPropertyLoadsSavesAndReloadsEqual) {
  QImage logo(4, 4, QImage::Format_RGB32);
  logo.fill(qRgb(9, 9, 9));
  ASSERT_TRUE(logo.save(Path("LOGO.PNG")));  // found without regard to case
  WriteFile(dir_.path() + "/Factura.SPR", EveryPropertyJson());

  // The first argument is the file on disk and the second is the entry name, which is the one used
  // in error messages.
  const LayoutDocument doc = LayoutDocument::LoadFromFile(Path("Factura.SPR"), "FACTURAS\\Factura.SPR");
  EXPECT_EQ(doc.Page.Paper, PaperSize::Custom);
  EXPECT_TRUE(doc.Page.Landscape);
  // Landscape swaps the sides: the file gives a width of 600.5 and a height of 900, so the sheet
  // is 900 wide and 600.5 high.
  EXPECT_DOUBLE_EQ(doc.Page.SheetWidth(), 900);
  EXPECT_DOUBLE_EQ(doc.Page.SheetHeight(), 600.5);
  EXPECT_TRUE(doc.FirstPageHeader);
  EXPECT_TRUE(doc.LastPageFooter);
  ASSERT_EQ(doc.Bands.size(), 12u);
  const LayoutComponent& label = doc.Bands[0].Components[0];
  EXPECT_EQ(label.Font.Name, "Arial");
  EXPECT_TRUE(label.Font.Bold() && label.Font.Italic() && label.Font.Underline() && label.Font.StrikeOut());
  EXPECT_FALSE(label.Transparent);  // a Color means a background
  EXPECT_EQ(label.Alignment, TextAlignment::Right);
  EXPECT_FALSE(label.Visible);
  EXPECT_EQ(doc.Bands[4].Components[0].Font.Name, "Courier New");  // the report's font
  // The two sizes tell the sources apart: 4 x 4 is the file beside the layout, 3 x 2 the picture
  // held inline.
  EXPECT_EQ(doc.Bands[4].Components[1].PictureImage.size(), QSize(4, 4));
  EXPECT_EQ(doc.Bands[4].Components[2].PictureImage.size(), QSize(3, 2));
  EXPECT_EQ(doc.Bands[11].Components[0].Data, SysDataKind::PageOfCount);
  // A SysData component keeps its "Text" in Caption, with the trailing space that separates it
  // from the page number.
  EXPECT_EQ(doc.Bands[11].Components[0].Caption, "Página ");

  // The copy goes into the same folder, where a picture given by file name can still be found.
  ASSERT_TRUE(doc.SaveToFile(Path("Copia.SPR")));
  const LayoutDocument again = LayoutDocument::LoadFromFile(Path("Copia.SPR"), "FACTURAS\\Factura.SPR");
  EXPECT_TRUE(again == doc);
  // Comparing the JSON as well would show a saved property that the equality operator does not
  // look at.
  EXPECT_EQ(again.ToJson(), doc.ToJson());
}

// This picture has no file name, so its pixels exist only in memory and have to travel inside the
// JSON.
TEST_F(LayoutDocumentTest, CodeBuiltPictureSavesAsBase64) {
  LayoutDocument doc;
  const int band = doc.AddBand(LayoutBand{"Detalle", BandType::Detail, 0, 20, false, {}, {}});
  LayoutComponent image;
  image.Class = ComponentClass::Image;
  image.PictureImage = QImage(5, 5, QImage::Format_ARGB32);
  // A new QImage has undefined pixels until it is filled. Full opacity keeps the colour exact
  // through the conversion.
  image.PictureImage.fill(qRgba(1, 2, 3, 255));
  doc.AddComponent(band, image);
  const LayoutDocument again = LayoutDocument::FromJson(doc.ToJson(), "X.SPR");
  // A decoded PNG may come back in another pixel format, and images of different formats do not
  // compare equal, so both sides are brought to ARGB32.
  EXPECT_EQ(again.Bands[0].Components[0].PictureImage.convertToFormat(QImage::Format_ARGB32),
            image.PictureImage);
}

TEST_F(LayoutDocumentTest, RefusalsGiveTheEntryNameAndAReasonWithItsPath) {
  // A valid start shared by the later cases, so that each of them can be refused only for the
  // value it breaks.
  const QString head = QStringLiteral(R"("Format":"kelvo-layout","FormatVersion":1)");
  // An empty path means the input is not readable JSON, so there is no value to point at.
  // Otherwise it names the value with indexes from 0: a second Detail band is reported at
  // Bands[1], and a circle of masters A, B, A at Bands[0], where it is first met. The tag 1e10 is
  // refused because it exceeds the 2,147,483,647 that a 32-bit integer can hold.
  struct Case {
    QString json;
    QString path;
  } cases[] = {
      {QStringLiteral("\x01\x02QRDesign"), ""},
      {QStringLiteral("{\"Format\":"), ""},
      {QStringLiteral(R"({"Format":"kelvo-layout","FormatVersion":2})"), "FormatVersion"},
      {QStringLiteral(R"({"Format":"otro","FormatVersion":1})"), "Format"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Footer"}]})", "Bands[0].BandType"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Components":[{"Class":"Chart"}]}]})",
       "Bands[0].Components[0].Class"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Height":"20"}]})", "Bands[0].Height"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Components":[{"Class":"Label","Width":-1}]}]})",
       "Bands[0].Components[0].Width"},
      {"{" + head + R"(,"Page":{"LeftMargin":-5}})", "Page.LeftMargin"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"SubDetail","Master":"Nadie"}]})", "Bands[0].Master"},
      {"{" + head +
           R"(,"Bands":[{"Name":"A","BandType":"SubDetail","Master":"B"},{"Name":"B","BandType":"SubDetail","Master":"A"}]})",
       "Bands[0].Master"},
      // Every band of a name is a master: a band under its namesake repeats itself.
      {"{" + head +
           R"(,"Bands":[{"Name":"A","BandType":"Detail"},{"Name":"A","BandType":"SubDetail","Master":"A"}]})",
       "Bands[1].Master"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail"},{"Name":"B","BandType":"Detail"}]})",
       "Bands[1].BandType"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Tag":1e10}]})", "Bands[0].Tag"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Components":[{"Class":"Label","Visible":1}]}]})",
       "Bands[0].Components[0].Visible"},
      {"{" + head + R"(,"Bands":[{"Name":"A","BandType":"Detail","Components":[{"Class":"Label","Font":{"Color":"red"}}]}]})",
       "Bands[0].Components[0].Font.Color"},
  };
  for (const Case& c : cases) {
    try {
      LayoutDocument::FromJson(c.json.toUtf8(), "FACTURAS\\Factura.SPR");
      // Reached only when nothing was thrown; without it, a layout wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "loaded: " << c.json.toStdString();
    } catch (const ELayoutError& error) {
      // The message names only the entry. The place and the cause are kept apart, in Path and
      // Reason.
      EXPECT_STREQ(error.what(), "No se puede cargar el formato FACTURAS\\Factura.SPR");
      EXPECT_EQ(error.Path(), c.path) << c.json.toStdString() << " " << error.Reason().toStdString();
      EXPECT_FALSE(error.Reason().isEmpty());
    }
  }
}

// The runner follows masters by recursion: 64 levels load, a 65th is refused.
TEST_F(LayoutDocumentTest, MasterChainsDeeperThanSixtyFourLevelsAreRefused) {
  // Builds B0 and then bands that each have the one before as master, so a chain of n bands is n -
  // 1 levels deep.
  const auto chain = [](int bands) {
    QString json = QStringLiteral(R"({"Format":"kelvo-layout","FormatVersion":1,"Bands":[{"Name":"B0","BandType":"Detail"})");
    for (int i = 1; i < bands; ++i)
      json += QStringLiteral(R"(,{"Name":"B%1","BandType":"SubDetail","Master":"B%2"})").arg(i).arg(i - 1);
    return (json + "]}").toUtf8();
  };
  // 65 bands run from B0 to B64, which is exactly 64 levels and still loads.
  EXPECT_EQ(LayoutDocument::FromJson(chain(65), "Hondo.SPR").Bands.size(), 65u);
  try {
    LayoutDocument::FromJson(chain(66), "Hondo.SPR");
    ADD_FAILURE() << "loaded";
  } catch (const ELayoutError& error) {
    // The 66th band has index 65 and is the first one too deep, so the error points at it and not
    // at the start of the chain.
    EXPECT_EQ(error.Path(), "Bands[65].Master");
    EXPECT_EQ(error.Reason(), QStringLiteral("más de 64 niveles de Master en \"B65\""));
  }
}

TEST_F(LayoutDocumentTest, MissingAndOversizedFilesAreRefused) {
  EXPECT_THROW(LayoutDocument::LoadFromFile(Path("Nada.SPR"), "FACTURAS\\Nada.SPR"), ELayoutError);
  QByteArray big = "{\"Format\":\"kelvo-layout\",\"FormatVersion\":1,\"Pad\":\"";
  // The padding alone is 16 MB, and the text around it takes the file just over the limit. The
  // JSON is otherwise valid and the extra key would be ignored, so size is the only ground for
  // refusal.
  big += QByteArray(16 * 1024 * 1024, 'x');
  big += "\"}";
  WriteFile(dir_.path() + "/Big.SPR", big);
  try {
    LayoutDocument::LoadFromFile(Path("Big.SPR"), "FACTURAS\\Big.SPR");
    ADD_FAILURE();
  } catch (const ELayoutError& error) {
    EXPECT_STREQ(error.what(), "No se puede cargar el formato FACTURAS\\Big.SPR");
    // Checks the reason too, since any other refusal would give the same message.
    EXPECT_TRUE(error.Reason().contains("16 MB"));
  }
}

TEST_F(LayoutDocumentTest, ComponentsKnowTheirBandAndAreFoundWithoutCase) {
  LayoutDocument doc;
  doc.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 20, false, {}, {}});
  // The band is the second one and has its own tag, so an answer that simply took the first band
  // would fail below.
  const int lines = doc.AddBand(LayoutBand{"Lineas", BandType::SubDetail, 4, 20, false, {}, {}});
  LayoutComponent first;
  first.Name = "Label_2_1_7";
  LayoutComponent& kept = doc.AddComponent(lines, first);
  // The reference in kept must survive these additions. Storage that moves its elements when it
  // grows would leave it dangling.
  for (int i = 0; i < 100; ++i) doc.AddComponent(lines, LayoutComponent{});  // as the QR routine adds
  // Compares addresses, not contents: the search must give the stored component itself, so that
  // changes made through it reach the document.
  EXPECT_EQ(&kept, doc.FindComponent("LABEL_2_1_7"));
  EXPECT_EQ(doc.BandOf(kept).Tag, 4);
  // A name that is not found gives a null pointer, so callers have to test the result before using
  // it.
  EXPECT_EQ(doc.FindComponent("nada"), nullptr);
}

TEST_F(LayoutDocumentTest, CacheParsesOnceAndHandsOutIndependentCopies) {
  ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(Path("logo.png")));
  WriteFile(dir_.path() + "/Factura.SPR", EveryPropertyJson());
  LayoutCache cache;
  LayoutDocument bound = cache.Get(Path("Factura.SPR"), "FACTURAS\\Factura.SPR");
  // Changes the first copy only. If the cache handed out its own document, the next Get would show
  // these values.
  bound.FindComponent("Label_1_0_5")->Caption = "cambiado";
  bound.FindComponent("Label_1_0_5")->Hint = "@";
  const LayoutDocument other = cache.Get(Path("Factura.SPR"), "FACTURAS\\Factura.SPR");
  EXPECT_EQ(other.FindComponent("Label_1_0_5")->Caption, "Factura");
  EXPECT_EQ(other.FindComponent("Label_1_0_5")->Hint, "#");
  // Two requests for an unchanged file cost one parse.
  EXPECT_EQ(cache.ParseCount(), 1);

  // Rewritten with the same size and time would be missed; a real rewrite
  // changes one of them.
  QByteArray changed = EveryPropertyJson();
  // The new caption has the same length as the old one, so the file size stays the same and only
  // the time can reveal the change.
  changed.replace("\"Factura\"", "\"Facturb\"");
  WriteFile(dir_.path() + "/Factura.SPR", changed);
  QFile file(Path("Factura.SPR"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The rewrite may fall within the same clock step as the first writing, so the time is moved
  // five seconds ahead. The file has to be open for this, and ReadWrite opens it without emptying
  // it.
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(cache.Get(Path("Factura.SPR"), "FACTURAS\\Factura.SPR").FindComponent("Label_1_0_5")->Caption,
            "Facturb");
  EXPECT_EQ(cache.ParseCount(), 2);
}

}  // namespace
