// The import's report: "Ambas listas" with an empty not-found list prints
// the found rows only, the lot column only when lots were read, and the
// launchers' margins file sets the page when it is there.
#include "documents/worksheets/report_excel_form.h"

#include <QProcess>
#include <QProgressBar>

#include <fstream>

#include "documents/worksheets/qz_item_excel_form.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/text_measurer.h"
#include "printing/report_margins.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TImportExcel Row(const char* code, const char* description, const char* price, const char* lot = "") {
  TImportExcel row;
  row.CodeProd = code;
  row.DescProd = description;
  row.LoteCode = lot;
  row.Precio[0] = Currency::Parse(price);
  row.PrecioLeido[0] = true;
  return row;
}

class ReportExcelTest : public WorksheetTest {
 protected:
  FontTextMeasurer measurer_;
};

TEST_F(ReportExcelTest, BothListsWithNoMissingRowsPrintTheFoundRowsOnly) {
  TqzItemExcelForm review(*modules);
  review.NameCodigo = "Código";
  SpreadsheetRows rows;
  rows.Encontrados = {Row("P0001", "Harina", "100.10"), Row("P0006", "Jarabe", "20", "B200")};
  review.SetLists(std::move(rows));
  EXPECT_FALSE(review.List_PNEncontrados->isEnabled());
  EXPECT_EQ(review.LRegistrosNoEncontrados->text(), "Registros : 0");
  TKelvoReportExcelForm report(measurer_);
  report.Items = review.ItemsOf(2);
  const PreparedPages pages = report.Prepare();
  EXPECT_EQ(report.TotalRegistros, 2);
  EXPECT_FALSE(report.Layout().FindComponent("EditField2")->Visible) << "no lots read";

  const QString pdf = QString::fromStdString(folder + "/importar.pdf");
  ASSERT_TRUE(PagePainter::WritePdf(pages, pdf));
  QProcess tool;
  tool.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  const QString text = QString::fromUtf8(tool.readAllStandardOutput());
  EXPECT_TRUE(text.contains("P0001") && text.contains("P0006")) << text.toStdString();
  EXPECT_TRUE(text.contains("100.10") && text.contains("20.00")) << text.toStdString();
  EXPECT_FALSE(text.contains("B200")) << "the lot column is not printed";
  EXPECT_FALSE(text.contains("NO DISPONIBLE"));
}

TEST_F(ReportExcelTest, TheMarginsFileSetsThePageOnlyWhenPresent) {
  // The margins file lies in the program's folder: this test's own, so that
  // no other test's file counts and this one is left for none.
  kelvo_test::TempDir program;
  struct TRestore {
    std::string saved = Settings().EXECPATH;
    ~TRestore() { Settings().EXECPATH = saved; }
  } restore;
  Settings().EXECPATH = program.path() + "/";
  const std::vector<TImportExcel> rows{Row("P0001", "Harina", "1")};
  TKelvoReportExcelForm own(measurer_);
  own.Items = {&rows[0]};
  own.Prepare();
  EXPECT_DOUBLE_EQ(own.Layout().Page.LeftMargin, 37.8) << "no file: the report's own";
  std::filesystem::create_directories(ReportMetricsFolder());
  TReportMargins m;
  m.LeftMargin = 0.5;
  m.FontSize = 7;
  ASSERT_EQ(WriteReportMargins(ReportMetricsFolder(), 1, m), "");
  TKelvoReportExcelForm kept(measurer_);
  kept.Items = {&rows[0]};
  kept.Prepare();
  EXPECT_DOUBLE_EQ(kept.Layout().Page.LeftMargin, 48);
  EXPECT_DOUBLE_EQ(kept.Layout().FindComponent("EditField0")->Font.Size, 7);
}

// The status bar's meter while the found rows are applied and while a list
// is printed: shown from 0, (index + 1) / count of the rows applied, index /
// count of the rows printed, hidden again afterwards.
TEST_F(ReportExcelTest, TheMeterFollowsTheApplyAndThePrintAndIsHiddenAfter) {
  TqzItemExcelForm review(*modules);
  SpreadsheetRows rows;
  rows.Encontrados = {Row("P0001", "Harina", "2"), Row("P0002", "Arroz", "2"), Row("P0003", "Aceite", "4"),
                      Row("P0004", "Café", "6")};
  review.SetLists(std::move(rows));
  ASSERT_NE(review.Meter, nullptr);
  EXPECT_TRUE(review.Meter->isHidden());
  std::vector<std::pair<int, bool>> seen;
  QObject::connect(review.Meter, &QProgressBar::valueChanged,
                   [&](int value) { seen.emplace_back(value, !review.Meter->isHidden()); });
  review.UpdatePreciosVenta();
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{25, true}, {50, true}, {75, true}, {100, true}, {0, true}}));
  EXPECT_TRUE(review.Meter->isHidden());

  seen.clear();
  int previews = 0;
  SetPreviewSeam([&](const PreparedPages&, const QString&, bool, const std::function<void()>&) { ++previews; });
  review.ImprimirLista(0);
  SetPreviewSeam(nullptr);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{25, true}, {50, true}, {75, true}, {0, true}}));
  EXPECT_TRUE(review.Meter->isHidden());
}

}  // namespace
