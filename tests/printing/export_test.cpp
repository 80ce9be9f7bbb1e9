/*
 * Runs print jobs whose output goes to disk and reads back the files they leave in the report
 * folder. The fixture stores a format, loads it into a list, and builds each job from the first
 * entry with an output code, an operation kind and a document number; the code picks the file
 * type, and kind and number form the name. Other tests cover replacing an old file, folders that
 * cannot be written, the bytes of a data line and the naming rules. Settings, the layout cache,
 * the band binder and the live menu source are shared by the process, so a test that changes a
 * stored layout must also clear the cache.
 */
#include "printing/export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include "core/company_folder.h"
#include "core/live_menu.h"
#include "printing/stored_formats.h"
#include "tests/printing/print_job_fixture.h"

namespace {

using print_job_test::PrintJobFixture;

class ExportTest : public ::testing::Test, public PrintJobFixture {
 protected:
  // The format must be written before the list is loaded, since DiskJob takes list[0]. Two wanted
  // rows give the two "fila" texts that the tests expect.
  ExportTest() {
    const LayoutDocument layout = print_job_test::MarkLayout(2);
    RegConfigPrint config = Config(1);
    config.SalidaADisco = true;
    WriteFormat("A", config, &layout);
    LoadTransaccionesForPrint(false, 11, 0, list, false);
    rows_wanted = 2;
  }
  // The menu source outlives the test that installs it, so it is removed here; otherwise later
  // file names would take its captions.
  ~ExportTest() override { SetLiveMenuSource(nullptr); }

  // Code, kind and number must be set before Run, because the file's type and name come from them.
  // The number is text and keeps its leading zeros.
  std::unique_ptr<TPrintJob> DiskJob(int code, int kind = 11, const std::string& number = "00001234") {
    auto job = Job(*list[0]);
    job->NSalidaDisco = code;
    job->SourceOpePrint = kind;
    job->FormatEnc.NumeroDocumento = number;
    return job;
  }
  // A file that cannot be opened answers a marker text, so a failed check tells a missing file
  // from an empty one.
  QByteArray Read(const std::string& folder_setting, const QString& name) {
    QFile file(QString::fromStdString(Native(CompanyFolder(folder_setting))) + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<ausente>");
  }
  // The texts of every element named `element` of an XML document.
  static QStringList XmlTexts(const QByteArray& xml, const QString& element) {
    QStringList texts;
    // Reading an element's text with its children moves the reader past its end tag, so a matched
    // outer element would swallow the matches inside it. That is why page blocks are passed over.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
      // Elements holding others (an HTML page's block) are walked into.
      if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element &&
          !reader.attributes().value("class").contains(QLatin1String("page")))
        texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // Malformed XML also ends the loop, so without this check a broken file would look like one
    // with few texts.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return texts;
  }

  TListaFormatos list;
};

TEST_F(ExportTest, EachCodeWritesItsFileNamedAfterTheDocument) {
  const std::string reports = Settings().REPORTPATH;
  auto pdf = DiskJob(6);
  pdf->Run();
  ASSERT_TRUE(pdf->OkImpresion) << pdf->ErrorPrintMsg.toStdString();
  EXPECT_TRUE(Read(reports, "FACTURAS00001234.Pdf").startsWith("%PDF"));
  EXPECT_TRUE(printed.empty());

  // A point-of-sale document has no menu entry: "FR".
  auto rtf = DiskJob(3, 24);
  rtf->Run();
  ASSERT_TRUE(rtf->OkImpresion) << rtf->ErrorPrintMsg.toStdString();
  const QByteArray doc = Read(reports, "FR00001234.Doc");
  EXPECT_TRUE(doc.startsWith("{\\rtf1"));
  EXPECT_TRUE(doc.contains(" Original\\par}"));

  // The text grid: every caption on a line of its own, CR LF.
  auto text = DiskJob(2);
  text->Run();
  ASSERT_TRUE(text->OkImpresion) << text->ErrorPrintMsg.toStdString();
  // Splitting at LF leaves the CR at the end of each piece, and the piece after the last LF is
  // empty. Trimming then drops the grid's padding along with the CR.
  const QByteArray grid = Read(reports, "FACTURAS00001234.Txt");
  QStringList lines;
  for (const QByteArray& line : grid.split('\n')) {
    EXPECT_TRUE(line.isEmpty() || line.endsWith('\r'));
    if (!line.trimmed().isEmpty()) lines << QString::fromLatin1(line.trimmed());
  }
  EXPECT_EQ(lines, (QStringList{"Original", "fila", "fila"}));

  auto sheet = DiskJob(4);
  sheet->Run();
  ASSERT_TRUE(sheet->OkImpresion) << sheet->ErrorPrintMsg.toStdString();
  EXPECT_EQ(XmlTexts(Read(reports, "FACTURAS00001234.Xls"), "Data"), (QStringList{"Original", "fila", "fila"}));

  auto html = DiskJob(5);
  html->Run();
  ASSERT_TRUE(html->OkImpresion) << html->ErrorPrintMsg.toStdString();
  const QStringList blocks = XmlTexts(Read(reports, "FACTURAS00001234.Html"), "div");
  EXPECT_TRUE(blocks.contains("Original"));
  EXPECT_EQ(blocks.count("fila"), 2);

  // Code 9 writes nothing and fails nothing.
  auto nothing = DiskJob(9);
  nothing->Run();
  EXPECT_TRUE(nothing->OkImpresion);
  EXPECT_EQ(ExportExtension(9), "");
}

TEST_F(ExportTest, AFileIsReplacedWholeAndAnUnwritableFolderFailsWithItsPath) {
  const std::string reports = Settings().REPORTPATH;
  const QString folder = QString::fromStdString(Native(CompanyFolder(reports)));
  QDir().mkpath(folder);
  QFile old(folder + "FACTURAS00001234.Txt");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // The old content is far longer than the new export, and no exported text holds an "x", so any
  // tail left by writing over it would show.
  old.write(QByteArray(5000, 'x'));
  old.close();
  auto text = DiskJob(2);
  text->Run();
  ASSERT_TRUE(text->OkImpresion);
  EXPECT_FALSE(Read(reports, "FACTURAS00001234.Txt").contains('x'));
  // Hidden files are counted too, so a leftover temporary with a hidden name would also fail the
  // check.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left

  // A file where the folder should be.
  QFile blocker(QString::fromStdString(Native("Bloqueo")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The setting keeps its backslash, while the message is expected to show the mapped path with a
  // forward slash.
  Settings().REPORTPATH = "Bloqueo\\";
  auto failed = DiskJob(5);
  failed->Run();
  EXPECT_FALSE(failed->OkImpresion);
  EXPECT_TRUE(failed->ErrorPrintMsg.startsWith("No se puede escribir el archivo "));
  EXPECT_TRUE(failed->ErrorPrintMsg.endsWith("Bloqueo/FACTURAS00001234.Html")) << failed->ErrorPrintMsg.toStdString();

  // The saved pages only warn, and the job goes on.
  Settings().TMPPATH = "Bloqueo\\";
  QStringList warnings;
  auto saved = DiskJob(7);
  // Code 7 reports its failure through Warn and leaves OkImpresion true, unlike code 5 above. The
  // list is captured by reference, so it is declared before the job that fills it.
  saved->Warn = [&warnings](const QString& text) { warnings << text; };
  saved->Run();
  EXPECT_TRUE(saved->OkImpresion) << saved->ErrorPrintMsg.toStdString();
  EXPECT_EQ(warnings, QStringList{"El archivo no puede ser grabado."});
}

TEST_F(ExportTest, DataLinesHoldTheVisibleOpaqueLabelsOfEachPrintedLine) {
  // The band gets four labels of which two may be exported: "Oculta" is not visible and "Fondo" is
  // transparent.
  LayoutDocument layout = print_job_test::MarkLayout();
  LayoutBand band;
  band.Name = "Lineas";
  band.Type = BandType::SubDetail;
  band.Height = 20;
  const int lines_band = layout.AddBand(band);
  for (const auto& [name, caption, visible, transparent] :
       std::vector<std::tuple<QString, QString, bool, bool>>{{"Oculta", "X", false, false},
                                                             {"Anio", "Año", true, false},
                                                             {"Fondo", "T", true, true},
                                                             {"Letra", "B", true, false}}) {
    LayoutComponent label;
    label.Name = name;
    label.Caption = caption;
    label.Visible = visible;
    label.Transparent = transparent;
    label.Width = 50;
    label.Height = 16;
    layout.AddComponent(lines_band, label);
  }
  RegConfigPrint config = Config(1);
  config.SalidaADisco = true;
  WriteFormat("A", config, &layout);
  // Format "A" is written again under the same name, so a cached copy could still be the layout
  // without this band.
  LayoutCache::Shared().Clear();
  SetBandBinder([](TPrintJob& job, ReportRunner& runner) {
    const int n = runner.Document().FindBand("Lineas");
    // The counter is shared because it must live on after the binder returns. It answers true once
    // (1 > 0) and then false, so the band prints one line.
    auto left = std::make_shared<int>(1);
    runner.SetNeedData(n, [left](bool& more) { more = (*left)-- > 0; });
    runner.SetBandAfterPrint(n, [&job](LayoutBand& printed, bool) { ExportLineaDeDatos(job, printed); });
  });
  auto job = DiskJob(8);
  job->Run();
  ASSERT_TRUE(job->OkImpresion) << job->ErrorPrintMsg.toStdString();
  // Each caption is followed by a tab (09) and the line ends in CR LF. The ñ is the single byte
  // f1, not a UTF-8 pair, and neither "X" nor "T" appears. The extension here is .TXT in capitals,
  // where code 2 writes .Txt.
  EXPECT_EQ(Read(Settings().REPORTPATH, "FACTURAS00001234.TXT").toHex(' '), "41 f1 6f 09 42 09 0d 0a");
  // Outside a code-8 export no line is gathered.
  EXPECT_EQ(DataLine(layout.Bands[0]), QByteArray());
  // A null component gives empty text, and so does a false flag, even for "Anio", which is visible
  // and opaque.
  EXPECT_EQ(VerifyEdit(nullptr, true), "");
  EXPECT_EQ(VerifyEdit(&layout.Bands[lines_band].Components[1], false), "");
}

TEST_F(ExportTest, NamesFollowTheLiveMenuAndThePositionsMapToCodes) {
  // The kind picks the name put before the number. Kind 22 puts the given caption in capitals,
  // kind 25 keeps it as typed, and kind 26 puts nothing before the number.
  EXPECT_EQ(GetDocumentoName(15, "", "00000077"), "FACTURAS EN LOTE00000077");
  EXPECT_EQ(GetDocumentoName(7, "", "1"), "DEVOLUCIÓN EN COMPRAS1");
  EXPECT_EQ(GetDocumentoName(24, "", "5"), "FR5");
  EXPECT_EQ(GetDocumentoName(21, "", "5"), "ETIQUETAS DE INVENTARIO5");
  EXPECT_EQ(GetDocumentoName(22, "Mis etiquetas", "5"), "MIS ETIQUETAS5");
  EXPECT_EQ(GetDocumentoName(25, "Libro de Ventas", "5"), "Libro de Ventas5");
  EXPECT_EQ(GetDocumentoName(26, "", "5"), "5");
  EXPECT_EQ(GetDocumentoName(28, "", "5"), "ENSAMBLAJE5");
  SetLiveMenuSource([](const std::string& name) -> std::optional<TLiveMenuItem> {
    // The caption loses its "&" and its trailing space and is put in capitals before it goes into
    // a file name.
    if (name == "Menu_Facturas") return TLiveMenuItem{"Fact&uras de Venta ", true};
    return std::nullopt;
  });
  EXPECT_EQ(GetDocumentoName(11, "", "00000041"), "FACTURAS DE VENTA00000041");
  auto job = DiskJob(6);
  job->Run();
  EXPECT_TRUE(Read(Settings().REPORTPATH, "FACTURAS DE VENTA00001234.Pdf").startsWith("%PDF"));

  // Positions count from 0. The sixth maps to code 8, not 7, and any position outside the six
  // gives 0.
  const int expected[] = {2, 3, 4, 5, 6, 8, 0};
  for (int position = 0; position < 7; ++position)
    EXPECT_EQ(OutputCodeForExportPosition(position), expected[position]) << position;
  EXPECT_EQ(OutputCodeForExportPosition(-1), 0);
}

}  // namespace
