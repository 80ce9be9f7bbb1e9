// The inventory-operations and assembly launchers offscreen on the demo
// company, with the recording library in place of the report library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data/data_modules.h"
#include "core/shell/module_registry.h"
#include "engine/dataset/engine_component.h"
#include "reports/ensamble_form.h"
#include "reports/operaciones_inventario_form.h"
#include "reports/runner/product_source.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;

// A test starts from a shared copy of the demo company, opens a launcher form and clicks or edits
// its controls directly. The outcome is read back either from the messages or from the two files
// the recording library leaves behind, so no real report is ever produced.
class OperacionesLauncherTest : public ReportFixture {
 protected:
  OperacionesLauncherTest() {
    UseSharedCompany("demo-inventory-launcher", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  ~OperacionesLauncherTest() override {
    // The forms were built on *modules, so they go before it, and the engine's default components
    // go last. The resets are explicit because members are destroyed only after this body, which
    // would be after FreeDefaultComponents.
    operaciones.reset();
    ensamble.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }
  // The recording library answers `library` (its lower-case ".so" name).
  void RecordRuns(const char* file) {
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    // The copy carries the file name the launcher will look for. QFile::copy refuses to overwrite,
    // so a test can record under a given name only once.
    ASSERT_TRUE(QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File(std::string("lib/") + file))));
    log_ = dir_.File("report.log");
    // The library reads this variable on each run, so it must be set before the click. The
    // destructor clears it again for the tests that follow.
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  // Returns an empty list when the file does not exist, which is the case when no run reached the
  // library.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The dump is rewritten by each run, so this is the block of the last one. A missing file gives
  // an empty vector, which is why callers check the size before wrapping it in a TReportBlock.
  std::vector<uint8_t> Received() const {
    std::ifstream in(log_ + ".block", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // One processed charge, so the document check passes.
  void OneCharge() {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    FillCommonPart(block, Settings(), {});
    nuxtor::TNUXTORTable headers;
    ASSERT_TRUE(OpenPeriodTable(headers, block, "SOperacionInv"));
    // OpenPeriodTable hands the table over open; the read-only mode is changed while it is closed,
    // and the reopened table then accepts the Append.
    headers.Close();
    headers.SetReadOnly(false);
    headers.Open();
    headers.Append();
    headers.FieldByName("FTI_TIPO")->SetAsInteger(2);
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString("C-1");
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    headers.Post();
  }
  void OpenOperaciones(int mode) {
    operaciones = std::make_unique<TKelvoSelectReportesOpInventarioForm>(*modules, mode);
    operaciones->show();
    QApplication::processEvents();
  }
  void OpenEnsamble(int mode) {
    ensamble = std::make_unique<TKelvoSelectReportesEnsambleForm>(*modules, mode);
    ensamble->show();
    QApplication::processEvents();
  }

  // Declared before modules, which is built from it, so that it is destroyed after them.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoSelectReportesOpInventarioForm> operaciones;
  std::unique_ptr<TKelvoSelectReportesEnsambleForm> ensamble;
  std::string log_;
};

TEST_F(OperacionesLauncherTest, ProductsOptionRunsCodeOneWithItsDefaults) {
  OneCharge();
  RecordRuns("qzdll10.so");
  OpenOperaciones(1);
  EXPECT_TRUE(operaciones->GroupStatus->isHidden());
  EXPECT_FALSE(operaciones->CheckExistencias->isHidden());
  QTest::mouseClick(operaciones->B_Pantalla003, Qt::LeftButton);
  // Report code 1 comes from the mode the form was opened with; the log shows output 0 and flag 1
  // after it.
  EXPECT_THAT(Log(), ElementsAre("run 1 0 1"));
  std::vector<uint8_t> bytes = Received();
  ASSERT_EQ(bytes.size(), kSize);
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "001");
  EXPECT_EQ(block.Byte(Dll_IndexName), 20);
  EXPECT_EQ(block.Text(Dll_Operaciones).size(), 6u);
  // There is one digit per kind of operation, in the order of the captions, so index 4 is the
  // fifth kind, the requisitions, which are off by default.
  EXPECT_EQ(block.Text(Dll_Operaciones)[4], '0');
  EXPECT_EQ(block.Text(Dll_TitleReport), operaciones->windowTitle().toStdString());
}

TEST_F(OperacionesLauncherTest, MissingLibraryAndEmptyDocuments) {
  OpenOperaciones(0);
  // No document at all: message 9, nothing loaded.
  QTest::mouseClick(operaciones->B_Pantalla003, Qt::LeftButton);
  // back() on an empty vector is undefined, so the test must stop here if no message came.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Archivo sin información.");
  operaciones.reset();
  OneCharge();
  // RecordRuns was not called, so no library was copied to this folder. With a charge now on file
  // the document check passes and the run gets as far as the failing load.
  SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
  OpenOperaciones(0);
  QTest::mouseClick(operaciones->B_Pantalla003, Qt::LeftButton);
  EXPECT_EQ(messages.back(), "QZDLL10.DLL No puede ser Cargado");
  // A failed load must give the form back to the user, with its controls enabled.
  EXPECT_TRUE(operaciones->PanelBack->isEnabled());
}

TEST_F(OperacionesLauncherTest, AssemblyPreliminarAndBlock) {
  RecordRuns("qzdll02.so");
  OpenEnsamble(2);
  QTest::mouseClick(ensamble->B_Pantalla003, Qt::LeftButton);
  // The report code is 80 plus the mode, so mode 2 gives 82. No document is needed here, unlike in
  // the inventory operations launcher.
  EXPECT_THAT(Log(), ElementsAre("run 82 0 1"));
  ensamble.reset();
  OpenEnsamble(0);
  QTest::mouseClick(ensamble->B_Pantalla003, Qt::LeftButton);
  // The second click appended to the log but overwrote the dump, so this is the block of the mode
  // 0 run.
  std::vector<uint8_t> bytes = Received();
  ASSERT_EQ(bytes.size(), kSize);
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_ConfigOferta), "0000110100");
  EXPECT_EQ(ensamble->EditName->text(), "RepEnsamble");
}

TEST_F(OperacionesLauncherTest, OrdersTakeAssembledProductsAndPadTheNumber) {
  Settings().LenDocument = 8;
  OpenEnsamble(1);
  ensamble->EditInventario->setText(QStringLiteral("P0001"));  // a plain product
  ensamble->EditExit(1);
  // A refused product is also erased from the field, not only reported.
  EXPECT_EQ(ensamble->EditInventario->text(), "");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Debe ser ensamblado.");
  ensamble->EditDocumento->setText(QStringLiteral("45"));
  ensamble->EditExit(2);
  // LenDocument is 8, so "45" gets six zeros on its left.
  EXPECT_EQ(ensamble->EditDocumento->text(), "00000045");
  // The templates page takes the same product.
  ensamble.reset();
  // Drops the refusal from the orders page; otherwise the empty check at the end would see it.
  messages.clear();
  OpenEnsamble(0);
  ensamble->EditInventario->setText(QStringLiteral("P0001"));
  ensamble->EditExit(1);
  EXPECT_EQ(ensamble->EditInventario->text(), "P0001");
  EXPECT_TRUE(messages.empty());
}

}  // namespace
