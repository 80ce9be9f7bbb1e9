// The statistics report's dialog on the demo company: the lists it refills
// by keys, the checks that stop a run (also on paper), the preview and the
// files it writes.
#include "reports/estadistica_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "core/data/data_modules.h"
#include "core/shell/record_chooser.h"
#include "engine/dataset/engine_component.h"
#include "reports/estadistica_data.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace estadistica_form_tests {

using namespace reports_test;
using ::testing::Contains;
using ::testing::HasSubstr;

// Shared by the dialog tests below. The form is built on the data modules, so the modules are made
// first and the form is destroyed before them. Both are pointers so that the destructor can choose
// the moment each one goes.
class EstadisticaFormTest : public ReportFixture {
 protected:
  // The callback passed to UseSharedCompany installs the demo company into the directory it is
  // handed. The window is shown, activated and its pending events processed here, so a test body
  // starts with a live dialog.
  EstadisticaFormTest() {
    UseSharedCompany("demo-estadistica", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    form = std::make_unique<TqzEstadisticaForm>(*modules);
    form->show();
    form->activateWindow();
    QApplication::processEvents();
  }
  // The explicit resets matter: left to themselves the members would be destroyed only after this
  // body, thus after FreeDefaultComponents. The record chooser is set back to null so that the
  // next test starts without one.
  ~EstadisticaFormTest() override {
    form.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    SetRecordChooser(nullptr);
  }
  void Products() {
    form->TipoEstadistica->setCurrentIndex(kStatisticsProducts);
    ASSERT_EQ(form->TipoEstadistica->currentIndex(), kStatisticsProducts);
  }

  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TqzEstadisticaForm> form;
};

TEST_F(EstadisticaFormTest, TypeChangeRefillsValuesEmptiesTheRangeAndSetsTheOptions) {
  EXPECT_EQ(form->windowTitle(), "Reporte General de Estadística");
  EXPECT_EQ(form->EditName->text(), "RepEstad");
  // Text is typed before the type changes, so the empty edit checked further down shows that the
  // change cleared it.
  form->ReporteDesde->setText("A");
  form->TipoEstadistica->setCurrentIndex(1);  // warehouses
  EXPECT_EQ(form->ValorImprimir->count(), 15);
  for (int i = 0; i < form->ValorImprimir->count(); ++i) {
    const QString title = form->ValorImprimir->itemText(i);
    EXPECT_FALSE(title.contains('#') || title.contains('$') || title.contains('?')) << title.toStdString();
  }
  EXPECT_TRUE(form->ReporteDesde->text().isEmpty());
  EXPECT_FALSE(form->CheckCodigo->isChecked());
  EXPECT_FALSE(form->CheckCodigo->isEnabled());
  EXPECT_FALSE(form->B_Filtrar->isEnabled());
  EXPECT_EQ(form->SeleccionAno->count(), 3);
  EXPECT_EQ(form->PeriodoDesde->count(), 12);
  EXPECT_EQ(form->PeriodoHasta->currentIndex(), 11);
  // Going back to products must tick the code option again as well as enable it, since the
  // warehouses left it unticked. The title expected last keeps the blank that stood before its
  // marker.
  form->TipoEstadistica->setCurrentIndex(kStatisticsProducts);
  EXPECT_TRUE(form->CheckCodigo->isChecked());
  EXPECT_TRUE(form->CheckCodigo->isEnabled());
  EXPECT_TRUE(form->B_Filtrar->isEnabled());
  EXPECT_EQ(form->ValorImprimir->itemText(1), "Compras Unidades ");
}

TEST_F(EstadisticaFormTest, ReversedPeriodsAndAnEmptySelectionStopEvenOnPaper) {
  Products();
  // Positions 5 to 2 run backwards. The two messages in this test differ in an accent and a
  // capital, so each expectation tells which check stopped the run.
  form->PeriodoDesde->setCurrentIndex(5);
  form->PeriodoHasta->setCurrentIndex(2);
  form->RunButton(1);
  EXPECT_THAT(messages, Contains("Archivo sin información."));
  form->PeriodoHasta->setCurrentIndex(11);
  // The periods are valid again, 5 to 11, so only the code range can stop this run. The messages
  // are cleared so that the earlier one cannot satisfy the next check.
  form->ReporteDesde->setText("ZZZZZZ");
  messages.clear();
  form->RunButton(1);
  EXPECT_THAT(messages, Contains("Archivo sin Informacion."));
  form->RunButton(0);
  EXPECT_TRUE(previews.empty());
}

TEST_F(EstadisticaFormTest, PreviewListsEveryProductAndTheQuotedFilterFindsNone) {
  Products();
  form->RunButton(0);
  ASSERT_EQ(previews.size(), 1u);
  QStringList details;
  // The details of all pages are joined, so the check does not depend on the page where P0001 is
  // printed.
  for (int p = 0; p < previews[0].PageCount(); ++p) details << previews[0].TextsOf(p, "BandaDetalle");
  EXPECT_THAT(details.join('|').toStdString(), HasSubstr("P0001-"));
  EXPECT_THAT(previews[0].TextsOf(0, "BandaTitulo"), Contains("Estadisticas de Venta"));

  // The record filter: a location no stock row has keeps none.
  TStatisticsData filter(*modules);
  // The default pass must keep every row; the empty result below can then come only from the
  // location.
  const std::vector<TStatisticsMaster> all = filter.Select(TStatisticsQuery(form->Selection()));
  EXPECT_EQ(filter.FilterProducts(all, TStatisticsProductPass{}).size(), all.size());
  TStatisticsProductPass nowhere;
  nowhere.Puesto = "ZZ-99";
  EXPECT_TRUE(filter.FilterProducts(all, nowhere).empty());

  TStatisticsSelection selection = form->Selection();
  // The apostrophe would end a quoted literal if it were pasted into the SQL. Bound as a value it
  // simply matches nothing, and the exact message checked below tells that outcome from a database
  // error.
  selection.Productos.Categoria = "D'Mayor";
  TStatisticsData data(*modules);
  try {
    data.Select(TStatisticsQuery(selection));
    ADD_FAILURE() << "no product has that department";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Archivo sin Informacion.");
  }
}

TEST_F(EstadisticaFormTest, ExportsThePdfAndTheDataLines) {
  Products();
  form->ExportClick();
  // Entry 4 writes the PDF and entry 5, used below, the data lines. The choice is made between
  // ExportClick and AceptarExport, which writes the file.
  form->AsciiSel->setCurrentIndex(4);
  form->AceptarExport();
  const std::string pdf = Disk(Settings().REPORTPATH, "RepEstad.Pdf");
  ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf))) << ::testing::PrintToString(messages);
  QProcess text;
  // The "-" sends the extracted text to standard output. If the tool cannot be started,
  // waitForFinished returns false and the test stops there.
  text.start("pdftotext", {QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString shown = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(shown.contains("Estadisticas de Venta"));
  EXPECT_TRUE(shown.contains("P0001-"));

  form->ExportClick();
  form->AsciiSel->setCurrentIndex(5);
  form->AceptarExport();
  const QByteArray lines = ReadFile(Disk(Settings().REPORTPATH, "RepEstad.TXT"));
  EXPECT_TRUE(lines.startsWith("P0001-")) << lines.left(80).toStdString();
  // A tab follows the last field too, so a line ends in tab, CR, LF.
  EXPECT_TRUE(lines.endsWith("\t\r\n"));
  EXPECT_THAT(messages.back(), HasSubstr("El archivo ha sido creado en el directorio "));
}

// Answers true for the loading and existence of lists without touching the combo box, and records
// what would be sent.
class TRecordingMailer : public TReportMailer {
 public:
  bool LoadList(int, QComboBox&) override { return true; }
  void SaveList(int list, QComboBox&) override { saved_list = list; }
  bool ListExists(int) override { return true; }
  void Send(const QString& path, const QString& caption, const QComboBox& box) override {
    sent.push_back({path, caption, box.currentText()});
  }
  struct TSent {
    QString Path, Caption, Address;
  };
  std::vector<TSent> sent;
  // Starts at -1, so the 1 expected later proves that SaveList was called.
  int saved_list = -1;
};

TEST_F(EstadisticaFormTest, AnExportWithAnAddressIsMailedWithItsFile) {
  TRecordingMailer mailer;
  TReportMailer* previous = TReportMailer::Installed();
  TReportMailer::Install(&mailer);
  Products();
  form->ComboEmail->addItem("gerencia@empresa.com");
  // The box already holds one entry, so the added address lands at position 1.
  form->ComboEmail->setCurrentIndex(1);
  form->ExportClick();
  form->AsciiSel->setCurrentIndex(4);
  form->AceptarExport();
  // The mailer lives on this test's stack, so the previous one is put back before the assertions,
  // where a failed ASSERT would leave the test early.
  TReportMailer::Install(previous);
  ASSERT_EQ(mailer.sent.size(), 1u) << ::testing::PrintToString(messages);
  EXPECT_EQ(mailer.sent[0].Path.toStdString(), Disk(Settings().REPORTPATH, "RepEstad.Pdf"));
  EXPECT_EQ(mailer.sent[0].Caption, "Reporte General de Estadística");
  EXPECT_EQ(mailer.sent[0].Address, "gerencia@empresa.com");
  EXPECT_EQ(mailer.saved_list, 1);
}

}  // namespace estadistica_form_tests
