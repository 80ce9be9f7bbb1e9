/*
 * Builds a small report whose rows are computed instead of read from a table, and runs external
 * programs for tests. The RowsReport constructor lays out the bands, gives the document to a
 * ReportRunner and hooks three callbacks to it. The callbacks share the counter row, which decides
 * when the rows end and numbers their captions. They hold a pointer to the RowsReport, so the
 * object must stay at its address for as long as the runner is used.
 */
#include "tests/printing_report/rows_report.h"

#include <gtest/gtest.h>

#include <QProcess>

LayoutComponent FixtureLabel(const QString& name, const QString& caption, double left, double top, double width,
                             double height) {
  LayoutComponent c;
  c.Name = name;
  c.Caption = caption;
  c.Left = left;
  c.Top = top;
  c.Width = width;
  c.Height = height;
  return c;
}

LayoutDocument LetterLayout() {
  LayoutDocument doc;
  doc.Page.Paper = PaperSize::Letter;
  doc.Page.LeftMargin = doc.Page.TopMargin = doc.Page.RightMargin = doc.Page.BottomMargin = 48;
  return doc;
}

RowsReport::RowsReport(int rows, bool options, const TextMeasurer& measurer) {
  LayoutDocument doc = LetterLayout();
  doc.FirstPageHeader = doc.LastPageFooter = options;
  const auto band = [&doc](const QString& name, BandType type, double height) {
    return doc.AddBand(LayoutBand{name, type, 0, height, false, {}, {}});
  };
  doc.AddComponent(band("Titulo", BandType::Title, 60), FixtureLabel("Tit", "FACTURA", 0, 0, 200, 20));
  doc.AddComponent(band("Cabecera", BandType::PageHeader, 40), FixtureLabel("Cab", "Código", 0, 0, 200, 20));
  rows_band = band("Filas", BandType::SubDetail, 20);
  doc.AddComponent(rows_band, FixtureLabel("Fila", "", 0, 0, 200, 20));
  LayoutComponent page = FixtureLabel("Pagina", "Página ", 0, 0, 200, 20);
  page.Class = ComponentClass::SysData;
  page.Data = SysDataKind::PageOfCount;
  doc.AddComponent(band("Pie", BandType::PageFooter, 40), page);
  doc.AddComponent(band("Resumen", BandType::Summary, 60), FixtureLabel("Tot", "TOTAL", 0, 0, 200, 20));
  runner = std::make_unique<ReportRunner>(doc, measurer);
  // With rows = 2 the source offers a row at counts 0 and 1 and stops at 2. Without this reset a
  // second run would begin at 2 and have no rows.
  runner->BeforePrint = [this](ReportRunner&) { row = 0; };
  runner->SetNeedData(rows_band, [this, rows](bool& more) { more = row < rows; });
  runner->SetBandBeforePrint(rows_band, [this](LayoutBand& band, bool&) {
    band.Components[0].Caption = QStringLiteral("Fila %1").arg(++row);
  });
}

QByteArray RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // A program that cannot start also makes the wait return false. The failure recorded is not
  // fatal, so the caller goes on with empty bytes.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return {};
  }
  return process.readAllStandardOutput();
}
