/*
 * Runs the print window in its own event loop and checks what the job behind it sends to the print
 * sink. Each test writes a format, wraps the loaded entry in a window whose job borrows its
 * header, source operation and sink from a fixture job, and calls exec(). Because exec() blocks,
 * clicks are queued before it or made from a job callback while it prints. Outcomes are read
 * afterwards from the job's flags and from the fixture's list of printed copies.
 */
#include "printing/windows/report_designer_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "printing/stored_formats.h"
#include "tests/printing/print_job_fixture.h"

namespace {

class ReportDesignerFormTest : public ::testing::Test, public print_job_test::PrintJobFixture {
 protected:
  // Format "A" of 2 copies, printer "EPSON", with confirmation.
  RegLoadFormatos& Format(bool confirm) {
    RegConfigPrint config = Config(2);
    config.ConfirmPrint = confirm;
    // Writes whatever layout_ holds at this moment, so a test that needs another layout must
    // assign it before calling this method.
    WriteFormat("A", config, &layout_);
    list_.clear();
    LoadTransaccionesForPrint(false, 11, 0, list_, false);
    return *list_.at(0);
  }
  // A window over `entry` set up as the fixture's jobs are.
  std::unique_ptr<TReportDesignerForm> Window(RegLoadFormatos& entry, bool suppress = false) {
    auto form = std::make_unique<TReportDesignerForm>(PrintJobOptions{&entry, suppress, 0}, nullptr);
    TPrintJob& job = form->Job();
    // This job is just a model and goes away on return. The copied sink is what makes the window's
    // output land in the fixture's list.
    auto model = Job(entry);
    job.SourceOpePrint = model->SourceOpePrint;
    job.FormatEnc = model->FormatEnc;
    job.PrintSink = model->PrintSink;
    return form;
  }

  LayoutDocument layout_ = print_job_test::MarkLayout();
  TListaFormatos list_;
};

TEST_F(ReportDesignerFormTest, TheConfirmationPageChoosesPrinterAndCopies) {
  RegLoadFormatos& entry = Format(true);
  auto form = Window(entry);
  EXPECT_EQ(form->size(), QSize(352, 220));
  EXPECT_EQ(form->PagePrinting->currentWidget(), form->TabConfig);
  EXPECT_TRUE(form->ComboPrinter->isEnabled());
  EXPECT_EQ(form->ComboPrinter->currentText(), "EPSON LX-350");
  EXPECT_EQ(form->Edit_Copias->value(), 2);
  form->show();
  form->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/report_designer_form.png"));
  form->hide();

  std::vector<int> copies_during;
  // Samples the shared entry while the job prints: the 4 set on the page is in NCopias at each of
  // the four calls, and the stored 2 is back after exec().
  OnTitle = [&copies_during, &entry](TPrintJob&) { copies_during.push_back(entry.DataFile.NCopias); };
  QTimer::singleShot(0, form.get(), [&form] {
    form->Edit_Copias->setValue(4);
    QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
  });
  form->exec();
  EXPECT_TRUE(form->Job().OkImpresion) << form->Job().ErrorPrintMsg.toStdString();
  EXPECT_EQ(copies_during, (std::vector<int>{4, 4, 4, 4}));
  EXPECT_EQ(entry.DataFile.NCopias, 2);
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[0].printer, "EPSON LX-350");
  EXPECT_EQ(printed[0].mark, "Original");
  EXPECT_EQ(printed[3].mark, "Copia");
}

TEST_F(ReportDesignerFormTest, ZeroCopiesOrCancelPrintNothing) {
  RegLoadFormatos& entry = Format(true);
  auto form = Window(entry);
  QTimer::singleShot(0, form.get(), [&form] {
    // Zero is an accepted answer, not a cancel: the job ends well and ImpresionCancelada stays
    // false.
    form->Edit_Copias->setValue(0);
    QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
  });
  form->exec();
  EXPECT_TRUE(printed.empty());
  EXPECT_TRUE(form->Job().OkImpresion);
  EXPECT_FALSE(form->Job().ImpresionCancelada);

  form = Window(entry);
  QTimer::singleShot(0, form.get(), [&form] { QTest::mouseClick(form->B_Cancelar002, Qt::LeftButton); });
  form->exec();
  EXPECT_TRUE(printed.empty());
  // A cancel leaves OkImpresion true, so that flag alone does not tell whether anything was
  // printed.
  EXPECT_TRUE(form->Job().ImpresionCancelada);
  EXPECT_TRUE(form->Job().OkImpresion);
}

TEST_F(ReportDesignerFormTest, WithoutTheConfirmationPageTheJobRunsOnActivation) {
  RegLoadFormatos& entry = Format(true);
  auto form = Window(entry, true);
  EXPECT_EQ(form->PagePrinting->currentWidget(), form->TabPrint);
  form->exec();
  ASSERT_EQ(printed.size(), 2u);
  // With the page skipped, the format goes to this printer, while the page preselects EPSON LX-350
  // for the same format.
  EXPECT_EQ(printed[0].printer, "Epson FX-890");
  EXPECT_FALSE(form->isVisible());

  // An error ends the job and closes the window all the same.
  printed.clear();
  RegLoadFormatos missing = entry;
  missing.FileName = "FACTURAS\\Z.SPR";
  form = Window(missing, true);
  form->exec();
  EXPECT_FALSE(form->Job().OkImpresion);
  EXPECT_EQ(form->Job().ErrorPrintMsg, "No se puede cargar el formato FACTURAS\\Z.SPR");
  EXPECT_TRUE(printed.empty());
}

TEST_F(ReportDesignerFormTest, TheCancelButtonStopsARunningPrint) {
  layout_ = print_job_test::MarkLayout(1, true);
  RegLoadFormatos& entry = Format(false);
  // Must be enough rows to reach page 3, where the callback below clicks; otherwise the job would
  // run to its end.
  rows_wanted = 50;
  auto form = Window(entry);
  form->Job().VisibleCancel = true;
  OnStartPage = [&form](TPrintJob&, int page) {
    if (page == 3) QTest::mouseClick(form->B_CancelarPrint002, Qt::LeftButton);
  };
  form->exec();
  EXPECT_FALSE(form->Job().ContinuarImpresion);
  EXPECT_GT(form->Job().TotalPaginas, 0);
  EXPECT_TRUE(printed.empty());
}

}  // namespace
