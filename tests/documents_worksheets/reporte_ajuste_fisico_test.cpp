// The count differences report: the rows that differ (units or detail
// units) from a working table and from a document's lines, the reference
// column, the PDF as pdftotext reads it, and Esc while it is prepared.
#include "documents/worksheets/reporte_ajuste_fisico_form.h"

#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "printing/windows/reportes_progress_form.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/text_measurer.h"
#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

// Runs the differences report over a small working table and over a document's lines, and reads
// back which codes reach the detail band. SetUp fills the table, Report() binds a new form to it,
// and Codes() picks the codes out of the prepared pages. The Esc tests go through
// PreviewDiferencias instead, with the preview and the message box replaced by callbacks. The
// table must stay open for as long as a report reads from it.
class ReporteAjusteFisicoTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    sheet_ = std::make_unique<TWorksheetTable>(modules->SistemaFiles);
    ASSERT_EQ(sheet_->Open('A'), TWorksheetTable::TOpen::Ok);
    // Of three rows two differ, the second only in detail units.
    AddRow("P0001", "R-1", "Harina", "10", "8", "0", "0");
    AddRow("P0002", "R-2", "Arroz", "5", "5", "2", "3");
    // 4 against 4 and 1 against 1: nothing differs, so this is the row the report must leave out.
    AddRow("P0003", "R-3", "Aceite", "4", "4", "1", "1");
  }
  // The seam may still hold a callback that captured a finished test's locals, so it is cleared
  // first. The sheet is closed before the base class takes down the modules it was opened on.
  void TearDown() override {
    SetPreviewSeam(nullptr);
    sheet_->Close(false);
    sheet_.reset();
    WorksheetTest::TearDown();
  }
  // The quantities come in pairs: stock and count in units, then stock and count in detail units.
  void AddRow(const char* code, const char* reference, const char* description, const char* stock,
              const char* count, const char* detail, const char* detail_count) {
    nuxtor::TNUXTORTable& t = sheet_->Table();
    t.Append();
    posting::TRowWriter w{t};
    w.S("FA_CODIGO", code);
    w.S("FA_REFERENCIA", reference);
    w.S("FA_DESCRIPCION", description);
    w.S("FA_PUESTO", "A-1");
    w.C("FA_EXISTENCIATEORICA", Currency::Parse(stock));
    w.C("FA_EXISTENCIAFISICA", Currency::Parse(count));
    w.C("FA_EXISTENCIADETALLADA", Currency::Parse(detail));
    w.C("FA_EXISTENCIAFISICADETALLADA", Currency::Parse(detail_count));
    t.Post();
  }
  // Each call replaces the previous form, so a reference from an earlier call is no longer valid.
  TKelvoReporteAjusteFisicoForm& Report() {
    report_ = std::make_unique<TKelvoReporteAjusteFisicoForm>(measurer_);
    report_->DataSet = &sheet_->Table();
    report_->ReportTitle = "Ajustes de Existencias";
    report_->Title0 = " Código";
    report_->Title1 = " Descripción";
    report_->Title2 = " Puesto";
    return *report_;
  }
  // The pattern is anchored at both ends, so a text counts only when it is wholly a code such as
  // P0001 or a reference such as R-1. Descriptions and quantities in the band are passed over, and
  // the codes come back in page order.
  static QStringList Codes(const PreparedPages& pages) {
    QStringList codes;
    for (int page = 0; page < pages.PageCount(); ++page) {
      static const QRegularExpression code("^(P\\d{4}|R-\\d)$");
      for (const QString& text : pages.TextsOf(page, "DetailBand1"))
        if (code.match(text).hasMatch()) codes << text;
    }
    return codes;
  }

  FontTextMeasurer measurer_;
  std::unique_ptr<TWorksheetTable> sheet_;
  std::unique_ptr<TKelvoReporteAjusteFisicoForm> report_;
};

TEST_F(ReporteAjusteFisicoTest, ListsTheRowsThatDifferAndTheirCount) {
  TKelvoReporteAjusteFisicoForm& report = Report();
  const PreparedPages pages = report.Prepare();
  EXPECT_EQ(Codes(pages), (QStringList{"P0001", "P0002"}));
  // The total counts the printed rows, 2, not the 3 rows in the table.
  EXPECT_EQ(report.TotalRegistros, 2);

  const QString pdf = QString::fromStdString(dir.File("diferencias.pdf"));
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  // The final "-" sends the text to standard output, so pdftotext has to be installed where the
  // test runs.
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("P0001"));
  EXPECT_TRUE(text.contains("P0002"));
  EXPECT_FALSE(text.contains("P0003"));
  // The -layout option pads with spaces to keep the columns, so the gap before the number can have
  // any width.
  EXPECT_TRUE(text.contains(QRegularExpression("Total Items :\\s+2"))) << text.toStdString();
  EXPECT_TRUE(text.contains("Ajustes de Existencias"));
}

TEST_F(ReporteAjusteFisicoTest, InReferenceOrderTheFirstColumnShowsReferences) {
  TKelvoReporteAjusteFisicoForm& report = Report();
  // With this sort the first column switches from codes to references, while the rows chosen stay
  // the same.
  report.IndexSort = 2;
  EXPECT_EQ(Codes(report.Prepare()), (QStringList{"R-1", "R-2"}));
  // Without a reference title item 2 is the location: codes again.
  report.HReferencia = true;
  EXPECT_EQ(Codes(report.Prepare()), (QStringList{"P0001", "P0002"}));
}

TEST_F(ReporteAjusteFisicoTest, ListModePrintsADocumentsLinesTheSameWay) {
  // Each tuple is code, count, stock. P0001 (8 against 10) and P0003 (1 against 4) differ, and
  // P0002 (5 against 5) must drop out.
  TDocumentEntries lines;
  for (const auto& [code, count, stock] : {std::tuple{"P0001", "8", "10"}, std::tuple{"P0002", "5", "5"},
                                           std::tuple{"P0003", "1", "4"}}) {
    auto item = std::make_shared<RegItemsProducto>();
    item->RealCode = code;
    item->Descripcion = "Producto";
    item->DetalleDescr = "Producto";
    item->Cantidad = Currency::Parse(count);
    // In these lines CostoPrecio carries the stock that the count in Cantidad is compared with,
    // not a price.
    item->CostoPrecio = Currency::Parse(stock);
    lines.push_back({"", item});
  }
  lines.push_back({"A", nullptr});  // the empty last line
  TKelvoReporteAjusteFisicoForm& report = Report();
  // The table is detached, so the rows can come only from the list.
  report.DataSet = nullptr;
  report.ActiveFromList = true;
  report.SourceList = &lines;
  // Four entries less 2 gives 2, the index of the last real line. The closing entry has a null
  // item and must stay outside the range.
  report.TotalItems = static_cast<int>(lines.size()) - 2;
  EXPECT_EQ(Codes(report.Prepare()), (QStringList{"P0001", "P0003"}));
  EXPECT_EQ(report.TotalRegistros, 2);
}

TEST_F(ReporteAjusteFisicoTest, EscAsksAndNoCarriesOn) {
  std::vector<std::string> asked;
  SetMessageDlgHandler([&asked](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    asked.push_back(text);
    return mrNo;
  });
  PreparedPages shown;
  // The pages are copied out, so they can be checked after the preview call has returned.
  SetPreviewSeam([&shown](const PreparedPages& pages, const QString&, bool, std::function<void()>) { shown = pages; });
  QWidget owner;
  // Esc reaches the progress window while the first record is read.
  QTimer::singleShot(0, [&owner] {
    // The timer was queued before the report starts, so it fires once the job first processes
    // events. By then the progress window must exist as a child of `owner`.
    auto* progress = owner.findChild<TKelvoReportesProgressForm*>();
    ASSERT_NE(progress, nullptr);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(progress, &esc);
  });
  // Answering No lets the job finish: it returns true and the preview gets the full set of rows.
  EXPECT_TRUE(PreviewDiferencias(&owner, Report()));
  EXPECT_EQ(asked, std::vector<std::string>{"Cancelar la impresión ? "});
  EXPECT_EQ(Codes(shown), (QStringList{"P0001", "P0002"}));
}

TEST_F(ReporteAjusteFisicoTest, EscAndYesStopsTheJob) {
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  bool previewed = false;
  SetPreviewSeam([&previewed](const PreparedPages&, const QString&, bool, std::function<void()>) { previewed = true; });
  QWidget owner;
  // Queued ahead of the call below, because that call does not return until the job has ended.
  QTimer::singleShot(0, [&owner] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(owner.findChild<TKelvoReportesProgressForm*>(), &esc);
  });
  // Stopping shows in two ways: the call returns false and the preview is never reached.
  EXPECT_FALSE(PreviewDiferencias(&owner, Report()));
  EXPECT_FALSE(previewed);
}

}  // namespace
