/*
 * Runs the bank report launcher as a user would, with clicks in a real window, and checks what
 * reaches the report library. The fixture copies a demo company and a recording library into a
 * temporary folder; that library leaves one line per run in a log and the block it received in a
 * file beside it. Show opens the window in one mode, the test clicks, and Log and Received read
 * the outcome back. Company, modules and log path must be in place before Show, and the window
 * must go before the modules it refers to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data/data_modules.h"
#include "core/shell/record_chooser.h"
#include "core/startup/user_options.h"
#include "reports/filtrar_transacciones_form.h"
#include "reports/select_reportes_bancos_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;

// The demo company holds one account, "0102-0000-00-0000000001"; the
// recording library answers "QZDLL09.DLL".
class BankLauncherTest : public ReportFixture {
 protected:
  // Set up in the constructor, where googletest's ASSERT macros can't be used, hence the EXPECT
  // around the copy. The company is put to use before the data modules are built on it.
  BankLauncherTest() {
    std::filesystem::copy(kelvo_test::SharedInstalledCompany(true), dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
    modules = std::make_unique<TKelvoDataModules>(terminator);
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    // The launcher asks for "QZDLL09.DLL"; on disk the library has the lower-case name with .so,
    // in the one folder given to the module search.
    EXPECT_TRUE(QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll09.so"))));
    log_ = dir_.File("report.log");
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  // The window holds a reference to the modules, so it is destroyed first. The chooser and the
  // environment variable belong to the whole process and would otherwise reach later tests.
  ~BankLauncherTest() override {
    launcher.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    SetRecordChooser(nullptr);
    unsetenv("KELVO_TEST_REPORT_LOG");
  }
  // The property is set between construction and show, as a caller presets the range. A failed
  // ASSERT here leaves Show only, not the test that called it.
  void Show(int mode, const char* property = nullptr, const char* value = nullptr) {
    launcher = std::make_unique<TKelvoSelectReportesBancosForm>(*modules, mode);
    if (property != nullptr) launcher->setProperty(property, QString::fromUtf8(value));
    launcher->show();
    launcher->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(launcher.get()));
  }
  // A log that was never created gives an empty list, which is how a test sees that no report ran.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  std::vector<uint8_t> Received() const {
    const QByteArray bytes = ReadFile(log_ + ".block");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  // Declared before the modules, which are built with it, so it also outlives them.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesBancosForm> launcher;
  std::string log_;
};

// The first number of a log line is the report code: 5 for the date order, 1 for the order by
// code. The untouched filter sends its six kinds ticked.
TEST_F(BankLauncherTest, TheDateOrderRunsTheBankBook) {
  Show(1);
  EXPECT_EQ(launcher->windowTitle(), "TRANSACCIONES ");
  ASSERT_NE(launcher->Filtro, nullptr);
  EXPECT_TRUE(launcher->Orden_Fecha->isVisible());
  launcher->Orden_Fecha->setChecked(true);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  launcher->Orden_Codigo->setChecked(true);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  ASSERT_THAT(Log(), ElementsAre("run 5 0 1", "run 1 0 1"));
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Byte(dll_block::Dll_IndexName), 0);
  EXPECT_EQ(block.Text(dll_block::Dll_Operaciones), "111111");
  EXPECT_EQ(block.Text(dll_block::Dll_FilterMarca), "01/01/2026");
  EXPECT_EQ(block.Text(dll_block::Dll_TitleReport), "TRANSACCIONES ");
  // The title keeps its trailing blank, the export name doesn't.
  EXPECT_EQ(block.Text(dll_block::Dll_FileNameExport), "TRANSACCIONES");
}

TEST_F(BankLauncherTest, TheCallersPresetTheRange) {
  Show(1, "KeyOrigenBenef", "B-07");
  EXPECT_TRUE(launcher->Agrupado[1]->isChecked());
  EXPECT_EQ(launcher->EditDesde->text(), "B-07");
  EXPECT_EQ(launcher->EditHasta->text(), "B-07");
  // Show builds the new window before it lets go of the old one, so the first is closed here to
  // keep the two apart.
  launcher.reset();
  Show(1, "KeyOrigen", "0102-0000-00-0000000001");
  EXPECT_TRUE(launcher->Agrupado[0]->isChecked());
  EXPECT_EQ(launcher->EditDesde->text(), "0102-0000-00-0000000001");
  EXPECT_EQ(launcher->EditHasta->text(), "0102-0000-00-0000000001");
}

// The chooser given here answers with the account's code at once, so no browser window opens and
// the test can count the calls.
TEST_F(BankLauncherTest, TheAccountChooserFallsBackToTheRecordBrowser) {
  std::vector<std::string> captions;
  SetRecordChooser([&captions](QWidget*, const TRecordChoice& choice) {
    captions.push_back(choice.SourceName.toStdString());
    return std::string("0102-0000-00-0000000001");
  });
  Show(2);
  // One choice fills both ends, because an empty "Hasta" follows "Desde".
  QTest::mouseClick(launcher->ChooserDesde, Qt::LeftButton);
  EXPECT_EQ(captions.size(), 1u);
  EXPECT_EQ(launcher->EditDesde->text(), "0102-0000-00-0000000001");
  EXPECT_EQ(launcher->EditHasta->text(), "0102-0000-00-0000000001");
  // In the order by name the box takes the account's description, although the chooser still
  // returns its code.
  launcher->Orden_Nombre->setChecked(true);
  QTest::mouseClick(launcher->ChooserHasta, Qt::LeftButton);
  EXPECT_EQ(launcher->EditHasta->text(), "Banco de Venezuela");
  // Another grouping empties the range.
  launcher->Agrupado[1]->setChecked(true);
  EXPECT_EQ(launcher->EditDesde->text(), "");
  EXPECT_EQ(launcher->EditHasta->text(), "");
}

// In mode 4 "Desde" is an account and "Hasta" a reconciliation. That is why choosing the account
// leaves "Hasta" empty here, and why a run without a reconciliation stops at a message before the
// library is called.
TEST_F(BankLauncherTest, AReconciliationIsNeededAndTheTableMayBeMissing) {
  SetRecordChooser([](QWidget*, const TRecordChoice&) { return std::string("0102-0000-00-0000000001"); });
  Show(4);
  EXPECT_EQ(launcher->windowTitle(), "CONCILIACIONES ");
  EXPECT_FALSE(launcher->GroupBoxOrder->isVisible());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  EXPECT_THAT(messages, ElementsAre("Debe seleccionar una conciliación para elaborar el reporte."));
  QTest::mouseClick(launcher->ChooserDesde, Qt::LeftButton);
  EXPECT_EQ(launcher->EditDesde->text(), "0102-0000-00-0000000001");
  EXPECT_EQ(launcher->EditHasta->text(), "");
  // The company has no reconciliation table: message 9.
  QTest::mouseClick(launcher->ChooserHasta, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Archivo sin información.");
  EXPECT_TRUE(Log().empty());
}

// Without a filter there is nothing to write in the filter's fields, so they reach the library
// empty or 0.
TEST_F(BankLauncherTest, ModeZeroHasNoFilter) {
  Show(0);
  EXPECT_EQ(launcher->Filtro, nullptr);
  EXPECT_FALSE(launcher->B_Filtrar->isVisible());
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  ASSERT_THAT(Log(), ElementsAre("run 0 0 1"));
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(dll_block::Dll_Operaciones), "");
  EXPECT_EQ(block.Text(dll_block::Dll_StatusOperaciones), "");
  EXPECT_EQ(block.Text(dll_block::Dll_Precios1), "");
  EXPECT_EQ(block.Integer(dll_block::Dll_CodeClasificacion), 0);
}

TEST_F(BankLauncherTest, TheFilterKeepsItsChoicesAndHidesBankDebits) {
  Show(1);
  TKelvoFiltrarTransaccionesForm* filter = launcher->Filtro;
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->B_Cancelar002->isHidden());
  EXPECT_EQ(filter->B_Iniciar015->text(), "&Aceptar");
  bool shown = false;
  // Queued before the click on B_Filtrar, so it runs while the filter is open and closes it with
  // its accept button. The shown flag proves that these checks took place.
  QTimer::singleShot(0, filter, [&] {
    shown = true;
    // Hidden is not the same as unticked: bank debits stay checked and still count as 1 in the
    // kinds.
    EXPECT_FALSE(filter->Kind[static_cast<int>(TBankKind::DebitoBancario)]->isVisible());
    EXPECT_TRUE(filter->Kind[static_cast<int>(TBankKind::DebitoBancario)]->isChecked());
    filter->Status[1]->setChecked(true);
    filter->Kind[0]->setChecked(false);
    QTest::mouseClick(filter->B_Iniciar015, Qt::LeftButton);
  });
  QTest::mouseClick(launcher->B_Filtrar, Qt::LeftButton);
  EXPECT_TRUE(shown);
  QTest::mouseClick(launcher->B_Pantalla003, Qt::LeftButton);
  std::vector<uint8_t> bytes = Received();
  TReportBlock block(bytes);
  // Kind 0 was unticked and is the first character, so "111111" becomes "011111". Status 1 is sent
  // as its index.
  EXPECT_EQ(block.Text(dll_block::Dll_Operaciones), "011111");
  EXPECT_EQ(block.Text(dll_block::Dll_StatusOperaciones), "1");
}

}  // namespace
