// The printed history through the view's "&Imprimir" on the "PDF" printer:
// the current period first, then the closed one, the same rows the view
// lists; the filter lines compacted; unused columns empty; the orientation;
// a cancelled set-up.
#include "inquiry/history/print_historico.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>

#include "core/path_mapper.h"
#include "core/widgets/eform.h"
#include "inquiry/history/consulta_historico_form.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "tests/inquiry_history/history_fixture.h"

namespace {

// A source with no printers at all, so the catalogue under test offers the PDF printer alone and
// the results don't depend on what is installed on the machine.
class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

class PrintHistoricoTest : public HistoryViewTest {
 protected:
  // The base set-up goes first because the settings and modules used below come from it. The
  // catalogue is switched to PDF before it is moved into the shared slot, as the local pointer is
  // empty after the move.
  void SetUp() override {
    HistoryViewTest::SetUp();
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    TPrinterCatalogue::SetShared(std::move(catalogue));
    // Print() finds its output by listing this folder, so the folder has to exist before the first
    // print.
    reports = QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTPATH));
    QDir().mkpath(reports);
    // Stands in for the printer dialog: it counts the call and answers yes or no. It reads cancel
    // at the time of the call, so a test may set the flag long after SetUp.
    SetPrintDialogSeam([this](QPrinter&, QWidget*) {
      ++dialogs;
      return !cancel;
    });
    RegisterHistoryWindows(*modules);
  }
  // The dialog seam captures this fixture and the catalogue is shared, so both are cleared before
  // the base tears down and nothing outlives the test.
  void TearDown() override {
    SetHistoryPrintHandler(nullptr);
    SetPrintDialogSeam(nullptr);
    TPrinterCatalogue::SetShared(nullptr);
    HistoryViewTest::TearDown();
  }
  // "&Imprimir" on the open view; the text of the PDF it wrote ("" when none).
  std::string Print(TKelvoDisplayHistoricoForm& view) {
    // The PDF's name isn't known in advance: the file that is in the folder after the click and
    // wasn't there before is taken as the output. A print that adds no file gives the empty
    // string.
    const QStringList before = QDir(reports).entryList({"*.Pdf"});
    view.B_Imprimir->click();
    const QStringList after = QDir(reports).entryList({"*.Pdf"});
    if (after.size() == before.size()) return {};
    QString written;
    for (const QString& name : after)
      if (!before.contains(name)) written = QDir(reports).filePath(name);
    // Needs the pdftotext program on the path. "-layout" keeps the printed columns in place and
    // the final "-" sends the text to standard output, where it is read after at most 20 seconds.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", written, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(20000));
    return pdftotext.readAllStandardOutput().toStdString();
  }
  // The search resumes one character after the last hit, so overlapping hits count too: "00" is
  // found twice in "000".
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  QString reports;
  // Times the dialog was asked for, including those answered with a cancel.
  int dialogs = 0;
  bool cancel = false;
};

TEST_F(PrintHistoricoTest, FromAClosedPeriodIntoTheCurrentOneTheCurrentRowsPrintFirstAndAllAreCounted) {
  AddLines("SDetalleVenta", 30, EncodeDate(2025, 3, 1), 11);
  ClosePeriod2025();
  AddLines("SDetalleVenta", 5, EncodeDate(2026, 2, 1), 11);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2025, 3, 1), EncodeDate(2026, 6, 30));
  // The view has loaded 20 of the 35 lines, so a print that merely copied the loaded rows would
  // fall short of the total checked below.
  ASSERT_EQ(view.RowCount(), 20);
  ASSERT_FALSE(view.Cursor.FileList->empty());
  const std::string text = Print(view);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(dialogs, 1);
  // The lines carry their document numbers: 31-35 are the current period's.
  const std::size_t current = text.find("00000035");
  const std::size_t closed = text.find("00000030");
  ASSERT_NE(current, std::string::npos) << text;
  ASSERT_NE(closed, std::string::npos);
  EXPECT_LT(current, closed);
  // Exactly one hit for each number shows that no line is lost or repeated where the report passes
  // from one period to the other.
  for (int n = 1; n <= 35; ++n) EXPECT_EQ(Count(text, Format("%8.8d", {n})), 1u) << n;
  EXPECT_NE(text.find("Total Registros : 35"), std::string::npos);
  EXPECT_NE(text.find("Histórico de Inventario"), std::string::npos);
  // Only the product and the range: the other five lines take no place.
  EXPECT_NE(text.find("Fecha : 01/03/2025 al 30/06/2026"), std::string::npos);
  EXPECT_EQ(text.find("Clientes :"), std::string::npos);
  EXPECT_EQ(text.find("Usuario"), std::string::npos);
  // The view's own list is untouched.
  EXPECT_EQ(view.RowCount(), 20);
  EXPECT_EQ(view.Cursor.FileList->size(), 1u);
}

// The five lines fall on consecutive days from 1 February, so 2 to 4 February holds documents 2, 3
// and 4, and document 5 lies just past the end.
TEST_F(PrintHistoricoTest, ARangeInsideTheCurrentPeriodPrintsItsRows) {
  AddLines("SDetalleVenta", 5, EncodeDate(2026, 2, 1), 11);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2026, 2, 2), EncodeDate(2026, 2, 4));
  ASSERT_EQ(view.RowCount(), 3);
  const std::string text = Print(view);
  EXPECT_NE(text.find("Total Registros : 3"), std::string::npos) << text;
  for (int n : {2, 3, 4}) EXPECT_EQ(Count(text, Format("%8.8d", {n})), 1u) << n;
  EXPECT_EQ(text.find("00000005"), std::string::npos);
}

TEST_F(PrintHistoricoTest, TheTitleBlockCompactsEmptyFiltersAndUnusedColumnsPrintNothing) {
  THistoryCursor cursor(sistema());
  THistoryRows rows;
  FontTextMeasurer measurer;
  TKelvoPrintHistoricoForm report(cursor, rows, measurer);
  THistoryColumns columns;
  columns.SetOrigin(0);
  columns.InitForma();
  report.Columns = columns.Columns();
  ASSERT_EQ(report.Columns.size(), 8u);
  report.RNameProducto = "P0001 Harina";
  // A copy, not a reference: AssignTitulos moves this component, and its old Top is needed for the
  // comparison.
  const LayoutComponent before = *report.Layout().FindComponent("Title0");
  const double removed = report.AssignTitulos();
  const LayoutDocument& layout = report.Layout();
  // One filter line takes its label's height plus a gap of 2. Five filters are empty, so the
  // column titles move up by five such lines.
  const double line = layout.FindComponent("Label_Cliente")->Height + 2;
  EXPECT_DOUBLE_EQ(removed, 5 * line);
  EXPECT_DOUBLE_EQ(layout.FindComponent("Title0")->Top, before.Top - removed);
  EXPECT_EQ(layout.FindComponent("Label_Producto")->Caption, "Inventario : P0001 Harina");
  EXPECT_TRUE(layout.FindComponent("Label_Cliente")->Caption.isEmpty());
  EXPECT_EQ(layout.FindComponent("Title0")->Caption, QString::fromStdString(report.Columns[0].Title));
  EXPECT_DOUBLE_EQ(layout.FindComponent("Title1")->Left, report.Columns[0].Width + 2);
  // The layout has places for 20 columns and this origin fills 0 to 7. The rest are blanked in two
  // ways: the detail loses its text and the title is hidden.
  for (int i = 8; i < 20; ++i) {
    EXPECT_TRUE(layout.FindComponent(QString("Detalle%1").arg(i))->Caption.isEmpty()) << i;
    EXPECT_FALSE(layout.FindComponent(QString("Title%1").arg(i))->Visible) << i;
  }
}

TEST_F(PrintHistoricoTest, OrientationOneGivesLandscapePagesAndACancelPrintsNothing) {
  AddLines("SDetalleVenta", 2, EncodeDate(2026, 2, 1), 11);
  TKelvoDisplayHistoricoForm& view = Open(EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31));
  // A cursor of its own with the view's filter and dates, so that preparing the report doesn't
  // read through the view's cursor.
  THistoryCursor cursor(sistema());
  cursor.Filter = view.Filter;
  cursor.RFilterDesde = EncodeDate(2026, 1, 1);
  cursor.RFilterHasta = EncodeDate(2026, 12, 31);
  FontTextMeasurer measurer;
  for (int orientation : {0, 1}) {
    TKelvoPrintHistoricoForm report(cursor, view.Rows, measurer);
    // The query array is created before Prepare and disposed of once per pass, before the cursor
    // is closed.
    THistoryCursor::CreateQueryArray(report.ReportQuery);
    report.Columns = view.Columns.Columns();
    report.Orientation = orientation;
    report.RFechaDesde = cursor.RFilterDesde;
    report.RFechaHasta = cursor.RFilterHasta;
    const PreparedPages pages = report.Prepare();
    ASSERT_EQ(pages.PageCount(), 1);
    // Compares two truths, so orientation 0 is checked as well: its page must not be wider than it
    // is high.
    EXPECT_EQ(pages.Pages[0].Width > pages.Pages[0].Height, orientation == 1);
    EXPECT_EQ(report.TotalRecord, 2);
    THistoryCursor::DisposeQuery(report.ReportQuery);
  }
  cursor.Close();

  cancel = true;
  const bool had_list = view.Cursor.FileList.has_value();
  EXPECT_EQ(Print(view), "");
  // Exactly one dialog: the two Prepare calls above asked for none, and the cancelled one is
  // counted.
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(view.Cursor.FileList.has_value(), had_list);
  EXPECT_TRUE(prompts.empty());
}

}  // namespace
