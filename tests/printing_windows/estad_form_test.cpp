// The statistics window driven by a clerk's keys and clicks: rows, modify
// mode, the value editor, clearing, the projection, the chart windows and
// the printout.
#include "printing/windows/estad_form.h"

#include <filesystem>

#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QChart>

#include "printing/windows/graphics_form.h"
#include "printing/windows/mod_est_form.h"
#include "printing/windows/print_estadistics.h"
#include "printing/windows/select_grafico_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test has a window filled with the same small model but not yet opened. A test can still
// change the model or the settings, then calls Open, which builds the rows from them. Modal
// windows opened by a click are handled by steps queued with OnModal.
class EstadFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    window = std::make_unique<TKelvoEstad>();
    window->Model = TStatisticsModel(3);
    // The sign at the end of a title sets the kind's format: "$" is shown as Bolívares with
    // decimals, "#" is a quantity that follows HideDecimal, and the "?" column shows a plain "0".
    window->Model.Titulos = {"Ventas $", "Unidades #", "Visitas ?"};
    const double values[] = {10, 20, 30, 40, 50};
    for (int p = 0; p < 5; ++p) {
      // Value takes the year, the period and the kind. Year 0 is the one on the first tab, and the
      // months from June on stay at zero.
      window->Model.Value(0, p, 0) = values[p];
      window->Model.Value(0, p, 1) = values[p];
    }
    // Period 16 is the current period, kept apart from the twelve months. The 3 makes it visible
    // if a total adds it by mistake.
    window->Model.Value(0, 16, 0) = 3;
    window->_Title = "P0001 Harina";
    window->setWindowTitle("ESTADISTICAS P0001 Harina");
  }
  void TearDown() override {
    // The window goes first, while the fixture beneath it is still up. The preview hook is removed
    // because a test may have set one that refers to its own local variables.
    window.reset();
    SetPreviewSeam(nullptr);
    WidgetTest::TearDown();
  }
  void Open(bool modify) {
    window->_InModify = modify;
    // Builds the window from the model and the mode, so both must be set before this call.
    window->AfterCreate();
    Activate(*window);
    window->ListItems->setFocus();
  }
  QString Cell(int row, int column) { return window->ListItems->item(row, column)->text(); }
  // A click on the header of column `kind`.
  void ClickHeader(int kind) {
    QHeaderView* header = window->ListItems->horizontalHeader();
    // The point is given in the header viewport's coordinates, ten pixels into the section and
    // halfway down.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kind) + 10, header->height() / 2));
  }
  // Runs `step` on the modal window of type T once the current one opens it.
  template <typename T>
  static void OnModal(std::function<void(T&)> step) {
    // Must be called before the click that opens the window, because that click returns only after
    // the window closes. The timer then fires inside the modal loop. It looks once and does not
    // retry, so the window has to be up by then.
    QTimer::singleShot(0, [step] {
      auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
      ASSERT_NE(modal, nullptr);
      step(*modal);
    });
  }

  std::unique_ptr<TKelvoEstad> window;
};

TEST_F(EstadFormTest, RowsKeysAndTabs) {
  Open(false);
  EXPECT_EQ(window->ListItems->columnCount(), 3);
  EXPECT_EQ(window->ListItems->model()->headerData(0, Qt::Horizontal).toString(), "Ventas  Bolívares.");
  // Row 13 is the total of the months, 10 + 20 + 30 + 40 + 50 = 150, without the current period's
  // 3. Row 14 is the average over all twelve months, 150 / 12 = 12.50, not over the five that have
  // values.
  EXPECT_EQ(Cell(13, 0), "150.00");
  EXPECT_EQ(Cell(14, 0), "12.50");
  EXPECT_EQ(Cell(16, 0), "3.00");
  EXPECT_EQ(Cell(13, 2), "0");
  EXPECT_EQ(window->ListMesesEstad->item(16, 0)->text(), "Período Actual");
  // Down from row 11 skips the separator; Up wraps from the first row.
  window->ListItems->setCurrentCell(11, 0);
  QTest::keyClick(window->ListItems, Qt::Key_Down);
  EXPECT_EQ(window->ListItems->currentRow(), 13);
  QTest::keyClick(window->ListItems, Qt::Key_Down);
  // Two presses from row 13 pass 14 and skip a second separator at 15, ending on the current
  // period. One more press wraps to the first row.
  QTest::keyClick(window->ListItems, Qt::Key_Down);
  EXPECT_EQ(window->ListItems->currentRow(), 16);
  QTest::keyClick(window->ListItems, Qt::Key_Down);
  EXPECT_EQ(window->ListItems->currentRow(), 0);
  QTest::keyClick(window->ListItems, Qt::Key_Up);
  EXPECT_EQ(window->ListItems->currentRow(), 16);
  QTest::keyClick(window->ListItems, Qt::Key_Up);
  EXPECT_EQ(window->ListItems->currentRow(), 14);
  // The list of month names follows the selection of the value list, so both mark the same row.
  EXPECT_EQ(window->ListMesesEstad->selectionModel()->selectedRows().value(0).row(), 14);
  // The year before: no projection there.
  window->TabControl1->setCurrentIndex(1);
  // Only year 0 was filled, so a total of zero shows that the tab really changed the year.
  EXPECT_EQ(Cell(13, 0), "0.00");
  EXPECT_FALSE(window->B_Proyeccion->isEnabled());
  window->TabControl1->setCurrentIndex(0);
  EXPECT_TRUE(window->B_Proyeccion->isEnabled());
  // Not in modify mode: a flat header and no "I&nicializar".
  EXPECT_FALSE(window->ButtonClean->isVisible());
  EXPECT_FALSE(window->ListItems->horizontalHeader()->sectionsClickable());
  QTest::keyClick(window->ListItems, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(EstadFormTest, ModifyModeNeedsTheUsersRight) {
  // False takes the right away here, whatever the setting's name suggests. Asking for modify mode
  // then opens the window as if it were read-only.
  Settings().NoAllowEstad = false;
  Open(true);
  EXPECT_FALSE(window->ButtonClean->isVisible());
  EXPECT_FALSE(window->ListItems->horizontalHeader()->sectionsClickable());
  // No step is queued for this click: if it opened the editor, nothing would close it.
  ClickHeader(0);  // nothing opens
  EXPECT_EQ(Cell(13, 0), "150.00");
}

TEST_F(EstadFormTest, TheValueEditorChangesOneKindOfTheShownYear) {
  Open(true);
  EXPECT_TRUE(window->ButtonClean->isVisible());
  EXPECT_TRUE(window->ListItems->horizontalHeader()->sectionsClickable());
  // Enero 10 → 15.
  OnModal<TKelvoModEst>([](TKelvoModEst& editor) {
    EXPECT_EQ(editor.windowTitle(), "Ventas  Bolívares.");
    EXPECT_EQ(editor.Meses[0]->text(), "10.00");
    EXPECT_EQ(editor.MesActual->text(), "3.00");
    EXPECT_EQ(editor.LabelPeriodoActual->text(), "Período Actual");
    editor.Meses[0]->setText("15");
    QTest::mouseClick(editor.B_Aceptar, Qt::LeftButton);
  });
  // Returns after the editor has closed, so the lines below see the accepted value: the total
  // rises by 5, from 150 to 155.
  ClickHeader(0);
  EXPECT_EQ(window->Model.Value(0, 0, 0), 15);
  EXPECT_EQ(Cell(13, 0), "155.00");

  // An unreadable text: the debug message, and no period changes.
  OnModal<TKelvoModEst>([](TKelvoModEst& editor) {
    // January and March are both retyped, and both must keep their values, 15 and 30. The editor
    // has to read its fields before storing, not store them one by one.
    editor.Meses[0]->setText("1,000");
    editor.Meses[2]->setText("1,2a");
    QTest::mouseClick(editor.B_Aceptar, Qt::LeftButton);
  });
  ClickHeader(0);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().text.find("Ventas  Bolívares. : 1"), std::string::npos) << shown.back().text;
  EXPECT_EQ(window->Model.Value(0, 0, 0), 15);
  EXPECT_EQ(window->Model.Value(0, 2, 0), 30);

  // Cancelled: nothing changes. A quantity with HideDecimal shows none.
  window->Model.HideDecimal = true;
  // The editor is opened on kind 1, the quantity: HideDecimal turns its "10.00" into "10", and the
  // 99 typed here must not reach the model.
  OnModal<TKelvoModEst>([](TKelvoModEst& editor) {
    EXPECT_EQ(editor.Meses[0]->text(), "10");
    editor.Meses[0]->setText("99");
    QTest::mouseClick(editor.B_Cancelar, Qt::LeftButton);
  });
  ClickHeader(1);
  EXPECT_EQ(window->Model.Value(0, 0, 1), 10);
}

TEST_F(EstadFormTest, ClearingAsksFirst) {
  Open(true);
  // Answers No and records the question, so the first click shows both the wording and that a
  // refusal keeps the values.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    shown.push_back({text, type, buttons});
    return mrNo;
  });
  QTest::mouseClick(window->ButtonClean, Qt::LeftButton);
  EXPECT_EQ(window->Model.Value(0, 0, 0), 10);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Las estadísticas actuales serán eliminadas, confirme su selección ? ");
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  QTest::mouseClick(window->ButtonClean, Qt::LeftButton);
  // Goes through the values the model returns, not just the cells on screen, so the current
  // period's 3 must be cleared as well.
  for (double value : window->Model.Values()) ASSERT_EQ(value, 0);
  EXPECT_EQ(Cell(0, 0), "0.00");
}

TEST_F(EstadFormTest, TheProjectionIsASecondWindowOnTheCurrentYear) {
  Open(true);
  std::vector<double> projected;
  OnModal<TKelvoEstad>([&projected](TKelvoEstad& projection) {
    EXPECT_EQ(projection.windowTitle(), "PROYECCIONES P0001 Harina");
    EXPECT_EQ(projection.TabControl1->count(), 1);
    EXPECT_EQ(projection._Color, QColor(0, 128, 128));
    EXPECT_FALSE(projection.ButtonClean->isVisible());
    EXPECT_FALSE(projection.B_Proyeccion->isVisible());
    // The months rise by 10 and end at 50, so the projection goes on with 60 and reaches 170 in
    // the twelfth month. The empty months from June on do not pull it down. The total is (60 +
    // 170) × 12 / 2 = 1,380, and the current period is not carried over.
    for (int p = 0; p < 12; ++p) projected.push_back(projection.Model.Value(0, p, 0));
    EXPECT_EQ(projection.ListItems->item(13, 0)->text(), "1,380.00");
    EXPECT_EQ(projection.ListItems->item(16, 0)->text(), "0.00");
    projection.close();
  });
  QTest::mouseClick(window->B_Proyeccion, Qt::LeftButton);
  EXPECT_EQ(projected, (std::vector<double>{60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170}));
  EXPECT_EQ(window->Model.Value(0, 0, 0), 10);  // this window's values stay
}

// Three windows deep: the statistics window opens the parameters, and those open the chart. Each
// click blocks until the window it opened has closed, so the inner steps finish first. Their
// results are kept in local variables and checked at the end.
TEST_F(EstadFormTest, ChartsFromTheParameterWindow) {
  // With no printers listed and the PDF one switched on, printing can only produce a file, in the
  // temporary REPORTPATH. The result does not depend on the printers of the machine.
  class NoPrinters : public TPrinterSource {
   public:
    QStringList Printers() const override { return {}; }
    QString DefaultPrinter() const override { return {}; }
  };
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  kelvo_test::TempDir reports;
  Settings().REPORTPATH = reports.path() + "/";
  Settings().AllowSelectPrinter = false;
  Open(false);
  TChartSpec spec;
  bool saved = false;
  QString printed;
  OnModal<TSelectGrafico>([&spec, &saved, &printed](TSelectGrafico& select) {
    EXPECT_EQ(select.windowTitle(), "P0001 Harina");
    // Twelve months and the current period.
    EXPECT_EQ(select.ListMeses->count(), 13);
    EXPECT_EQ(select.ListMeses->item(12)->text(), "Período Actual");
    EXPECT_EQ(select.ListOperaciones->item(1)->checkState(), Qt::Unchecked);
    // Two operations and two periods: the years become radio buttons.
    select.ListOperaciones->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(select.GroupAnosBottom->isVisibleTo(&select));
    EXPECT_FALSE(select.GroupAnosCheck->isVisibleTo(&select));
    // Nothing checked in the periods: incomplete.
    select.TTag = 0;
    select.MarcarTodas(false);
    // This click only yields the message checked below as shown[0]. The parameter window stays
    // open and is filled in properly next.
    QTest::mouseClick(select.B_Ejecutar001, Qt::LeftButton);
    select.MarcarTodas(true);
    select.ListOperaciones->item(1)->setCheckState(Qt::Unchecked);
    // Queued only now, just before the click that opens the chart, because the step accepts no
    // other modal window.
    OnModal<TKelvoGraphics>([&spec, &saved, &printed](TKelvoGraphics& graphics) {
      EXPECT_EQ(graphics.windowTitle(), "P0001 Harina");
      // Saved at the chart's own size, as a BMP.
      kelvo_test::TempDir out;
      const QString bmp = QString::fromStdString(out.File("grafico.Bmp"));
      ASSERT_TRUE(graphics.SaveTo(bmp));
      QImageReader reader(bmp);
      EXPECT_EQ(reader.format(), "bmp");
      // Compared here because the temporary folder, and the picture in it, are gone when this step
      // ends.
      saved = reader.size() == graphics.ChartSource->size();
      // Printed on the "PDF" printer: the chart, landscape.
      printed = graphics.Print();
      // Adding the maximum line hides its own button, so the same line cannot be added twice from
      // there.
      graphics.AddPromedio(TChartLine::Maximum);
      EXPECT_FALSE(graphics.IncluirMaximo->isVisible());
      // Taken before the change to a pie, which drops the added lines and hides the average
      // button.
      spec = graphics.Spec();
      graphics.SetChartType(kChartPie);
      EXPECT_FALSE(graphics.IncluirPromedio->isVisible());
      EXPECT_EQ(graphics.ExtraSeries, 0);
      EXPECT_TRUE(graphics.Spec().Lines.empty());
      graphics.close();
    });
    QTest::mouseClick(select.B_Ejecutar001, Qt::LeftButton);
    select.close();
  });
  QTest::mouseClick(window->B_Graficos, Qt::LeftButton);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].text, "Parámetros incompletos");
  EXPECT_EQ(spec.Title.front(), "Ventas  Bolívares.");
  ASSERT_EQ(spec.Series.size(), 1u);
  EXPECT_EQ(spec.Series[0].Points.size(), 13u);
  EXPECT_EQ(spec.Series[0].Points[0].Label, "Enero");
  ASSERT_EQ(spec.Lines.size(), 1u);
  // The maximum of the thirteen points: 50 in May, with the current period's 3 among them.
  EXPECT_EQ(spec.Lines[0].Value, 50);
  EXPECT_TRUE(saved);
  ASSERT_TRUE(QFile::exists(printed)) << printed.toStdString();
  EXPECT_TRUE(printed.endsWith(".Pdf") && printed.contains("P0001 Harina")) << printed.toStdString();
  QProcess text;
  // The "-" sends the text to standard output. Finding "Enero" shows that the labels reach the
  // page as text, not just as part of a picture.
  text.start("pdftotext", {"-layout", printed, "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString page = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(page.contains("Enero")) << page.toStdString();
  // The catalogue is shared by the whole program, so it is taken back for the tests that follow.
  TPrinterCatalogue::SetShared(nullptr);
}

TEST_F(EstadFormTest, ThePrintoutPreviewsTheYearAndAddsTheTwelvePeriods) {
  kelvo_test::TempDir dir;
  {
    // The company table the heading reads for its logo: none set.
    nuxtor::TNUXTORTable empresas;
    empresas.SetDatabaseName(dir.path() + "/");
    empresas.SetTableName("Sempresas");
    empresas.NUXTORFieldDefs().Add("FE_CODIGO", nuxtor::ftString, 30);
    empresas.NUXTORFieldDefs().Add("FE_LOGOREPORTE", nuxtor::ftBoolean, 0);
    // The table is closed at the end of this block, before the printout looks for it through
    // LOCALPATH.
    empresas.CreateTable();
  }
  Settings().LOCALPATH = dir.path() + "/";
  Settings().Nombre_Empresa = "Comercial Kelvo de Prueba, C.A.";
  window->Model.HideDecimal = true;
  // A current period far larger than the months: if it were added, the total of 150 would become
  // 1,150.
  window->Model.Value(0, 16, 1) = 1000;
  Open(false);
  PreparedPages previewed;
  QString title;
  // Stands in for the preview window. It copies the pages and the title so that they can be
  // examined after the click returns.
  SetPreviewSeam([&](const PreparedPages& pages, const QString& t, bool modal, std::function<void()>) {
    EXPECT_TRUE(modal);
    previewed = pages;
    title = t;
  });
  QTest::mouseClick(window->B_Imprimir, Qt::LeftButton);
  EXPECT_TRUE(shown.empty()) << shown[0].text;
  // The window's title with the shown year added.
  EXPECT_EQ(title, "ESTADISTICAS P0001 Harina Año 2000");
  ASSERT_EQ(previewed.Pages.size(), 1u);
  const std::string pdf = dir.File("estadisticas.pdf");
  // The prepared pages are written to a PDF and read back as text, so the checks see what would be
  // on paper.
  ASSERT_TRUE(PagePainter::WritePdf(previewed, QString::fromStdString(pdf)));
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString page = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(page.contains("Comercial Kelvo de Prueba, C.A.")) << page.toStdString();
  EXPECT_TRUE(page.contains("ESTADISTICAS P0001 Harina Año 2000"));
  EXPECT_TRUE(page.contains("Mes Actual"));
  // Amounts: values with DecimalAllowCtd, the total (150, the current
  // period's 3 left out) with DecimalAllowMto.
  EXPECT_TRUE(page.contains(QRegularExpression("Total Enero-Diciembre Ventas\\s+Bolívares\\.\\s+150\\.00")))
      << page.toStdString();
  // The quantity with HideDecimal: "30", not "30.00"; its current period
  // 1,000 printed, not added.
  EXPECT_TRUE(page.contains(QRegularExpression("\\b10\\s+20\\s+30\\s+40\\s+50\\s+0\\s+1,000\\b")))
      << page.toStdString();
  // The line must end right after 150, which rules out a "150.00" for the quantity.
  EXPECT_TRUE(page.contains(QRegularExpression("Total Enero-Diciembre Unidades\\s+150\\n"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QRegularExpression("10\\.00\\s+20\\.00\\s+30\\.00")));

  // No preview available: the Part's message.
  SetPreviewSeam(nullptr);
  QTest::mouseClick(window->B_Imprimir, Qt::LeftButton);
  // Nothing had been shown up to the first printout, so this message comes from the second click.
  // The check also keeps back() from being called on an empty list.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, kImpresionNoGenerada);
}

}  // namespace
