/*
 * Drives a report launcher window through its keyboard accelerators and checks what comes out: the
 * library call, the messages and the files. Some tests copy a built shared object into a temporary
 * module folder and read back the log and the block it leaves on disk; others register the
 * fixture's report libraries and look at its previews and report files. The window has to be shown
 * and active before a button or the export panel is driven, because keys go to the focused widget.
 * Messages gather in the fixture's list, so a test clears it before it checks a later step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "reports/report_launcher_form.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A launcher of the test's library: its own field is the "from" date.
class TTestLauncher : public TKelvoReportLauncher {
 public:
  // The mode becomes SourceReporte, which is the first number in the library's log line: mode 4
  // gives "run 4 ...". The window title set here is what the block test later finds in
  // Dll_TitleReport.
  TTestLauncher(std::string library, int mode) : library_(std::move(library)) {
    SourceReporte = mode;
    setWindowTitle(QStringLiteral("Reporte de Prueba"));
    SetExportName(QStringLiteral("ReportedePrueba"), 25);
    resize(500, 300);
  }
  std::string LibraryName() const override { return library_; }
  // Writes one field only. The title and the user name that the block test also finds are not set
  // here, so the launcher's own code has to fill them.
  void FillBlock(TReportBlock& block) override { block.SetText(dll_block::Dll_FiltroDesde, "01/03/2026"); }

 private:
  std::string library_;
};

class LauncherTest : public ReportFixture {
 protected:
  // The log path lies in the fixture's own folder, so a test starts without a log. The variable
  // has to be set before a library runs, since it is how the shared object learns where to write.
  LauncherTest() {
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    log_ = dir_.File("report.log");
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  // The window goes first, while the environment variable and the base fixture still exist; a
  // derived destructor's body runs before the base is torn down.
  ~LauncherTest() override {
    launcher.reset();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }
  // Waits for activation because Alt() sends its key to QApplication::focusWidget(), which is null
  // while no window of the program is active.
  void Show(const std::string& library, int mode) {
    launcher = std::make_unique<TTestLauncher>(library, mode);
    launcher->show();
    launcher->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(launcher.get()));
  }
  // Puts a library where the launcher looks for it; "QZDLL03.DLL" is found as the lower-case
  // "qzdll03.so". QFile::copy does not overwrite, so the old copy is removed first, which lets one
  // test swap a partial library for a full one.
  void InstallLibrary(const char* built) {
    const QString target = QString::fromStdString(dir_.File("lib/qzdll03.so"));
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), target));
  }
  // Alt + the accelerator of a visible button; it clicks once its press is
  // shown.
  void Alt(QPushButton* button, Qt::Key key) {
    bool clicked = false;
    // The slot writes to a local variable by reference, so the connection must be cut before this
    // method returns; a later click would otherwise write to a dead variable.
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    QObject::disconnect(c);
  }
  // The export panel: name, the format by its position, then "&Aceptar".
  void Export(const char* name, int position) {
    Alt(launcher->B_Exportar019, Qt::Key_E);
    ASSERT_TRUE(launcher->Panelmportacion->isVisible());
    EXPECT_FALSE(launcher->PanelBack->isEnabled());
    // The field may already hold a name. Selecting everything and pressing Backspace leaves it
    // empty, so it ends up with exactly the given text.
    launcher->EditName->setFocus();
    launcher->EditName->selectAll();
    QTest::keyClick(launcher->EditName, Qt::Key_Backspace);
    QTest::keyClicks(launcher->EditName, QString::fromUtf8(name));
    // Each format starts with a letter of its own: typing it chooses it.
    // The search begins afresh: a letter typed within the same millisecond
    // as the last one would lengthen the last search.
    launcher->AsciiSel->view()->keyboardSearch(QString());
    launcher->AsciiSel->setFocus();
    QTest::keyClicks(launcher->AsciiSel, launcher->AsciiSel->itemText(position).left(1));
    // Catches a format list where two entries share a first letter, since the typed letter would
    // then stop at the wrong one.
    ASSERT_EQ(launcher->AsciiSel->currentIndex(), position);
    Alt(launcher->B_Aceptar001, Qt::Key_A);
    // The panel closes and the main panel comes back whatever the outcome: callers also get here
    // with a blank name, a refused name and a cancelled warning.
    EXPECT_FALSE(launcher->Panelmportacion->isVisible());
    EXPECT_TRUE(launcher->PanelBack->isEnabled());
  }
  // A log that does not exist gives an empty list, which is how a test sees that no run took
  // place.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  std::vector<uint8_t> ReceivedBlock() const {
    const QByteArray bytes = ReadFile(log_ + ".block");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  std::string log_;
  std::unique_ptr<TTestLauncher> launcher;
};

// A log line starts with the launcher's mode and the output number: "run 4 0 1" is mode 4 to the
// screen, "run 4 8 1" the same mode to data text, and "run 1 1 1" in the next test is mode 1 to
// the printer.
TEST_F(LauncherTest, TheLibraryGetsTheCodeTheOutputAndTheFilledBlock) {
  InstallLibrary(KELVO_TEST_REPORT_LIBRARY);
  Show("QZDLL03.DLL", 4);
  Alt(launcher->B_Pantalla003, Qt::Key_P);
  EXPECT_THAT(Log(), ElementsAre("run 4 0 1"));
  std::vector<uint8_t> received = ReceivedBlock();
  ASSERT_EQ(received.size(), dll_block::kSize);
  TReportBlock block(received);
  EXPECT_EQ(block.Text(dll_block::Dll_TitleReport), "Reporte de Prueba");
  EXPECT_EQ(block.Text(dll_block::Dll_ActiveUserName), "ADMIN");
  EXPECT_EQ(block.Text(dll_block::Dll_FiltroDesde), "01/03/2026");
  EXPECT_EQ(block.Text(dll_block::Dll_FileNameExport), "");
  // Compared with an optional holding 0, so a launcher that never ran, whose LastResult is empty,
  // would fail here.
  EXPECT_EQ(launcher->LastResult, std::optional<int16_t>(0));

  // "Texto - Solo Datos" passes 8 and the name; the library wrote no file.
  Export("Datos", 5);
  EXPECT_THAT(Log(), ElementsAre("run 4 0 1", "run 4 8 1"));
  received = ReceivedBlock();
  EXPECT_EQ(TReportBlock(received).Text(dll_block::Dll_FileNameExport), "Datos");
  ASSERT_EQ(messages.size(), 2u);  // the warning, then the missing file
  EXPECT_THAT(messages[1], HasSubstr("El archivo no pudo ser creado: "));
  EXPECT_THAT(messages[1], HasSubstr("/Empre001/Reports/Datos.TXT"));
}

// One window meets three states of the folder: no library, a partial one, a full one. The last
// attempt works without reopening the window, so a failed load must not be remembered.
TEST_F(LauncherTest, AMissingLibraryLeavesTheLauncherUsable) {
  Show("QZDLL03.DLL", 1);
  Alt(launcher->B_Pantalla003, Qt::Key_P);
  EXPECT_THAT(messages, ElementsAre("QZDLL03.DLL No puede ser Cargado"));
  EXPECT_TRUE(launcher->PanelBack->isEnabled());
  EXPECT_FALSE(launcher->LastResult);

  // One lacking RunReport is not loadable either.
  messages.clear();
  InstallLibrary(KELVO_TEST_REPORT_LIBRARY_PARTIAL);
  Alt(launcher->B_Impresora004, Qt::Key_I);
  EXPECT_THAT(messages, ElementsAre("QZDLL03.DLL No puede ser Cargado"));
  EXPECT_TRUE(Log().empty());

  InstallLibrary(KELVO_TEST_REPORT_LIBRARY);
  messages.clear();
  Alt(launcher->B_Impresora004, Qt::Key_I);
  EXPECT_THAT(Log(), ElementsAre("run 1 1 1"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(LauncherTest, ExportNamesFormatsAndTheMessageNamingTheFile) {
  RegisterReportLibraries();
  Show(kLibrary, kCode);

  // A blank name: nothing, silently.
  Export("   ", 4);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(ReportFiles().empty());

  // A name that leaves the folder: refused before anything runs.
  Export("a/b", 0);
  EXPECT_THAT(messages, ElementsAre("Nombre de archivo no válido: a/b"));
  // Still empty after both the blank and the refused name, so neither of them reached a run.
  EXPECT_FALSE(launcher->LastResult);

  // The warning comes for Excel, Html, Pdf and the data text only; its
  // Cancel ends the export.
  for (int position = 0; position < 6; ++position) {
    messages.clear();
    answer = mrCancel;
    Export("Ventas", position);
    // Only the first message is compared, because the formats without a warning may leave other
    // messages of their own.
    const bool warned = !messages.empty() && messages[0] == kExportWarningText;
    EXPECT_EQ(warned, position >= 2) << position;
  }
  // Pins the bare \r line breaks and the two spaces before the second one; tidying the text would
  // break this check.
  EXPECT_THAT(kExportWarningText, HasSubstr("Html\rpuede tomar bastante tiempo, por lo que el computador pudiera  \rparecer"));

  messages.clear();
  answer = mrOk;
  Export("Ventas", 4);
  const std::string path = Disk(Settings().REPORTPATH, "Ventas.Pdf");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "El archivo ha sido creado en el directorio " + path);
  EXPECT_THAT(path, HasSubstr("/Empre001/Reports/Ventas.Pdf"));
  EXPECT_TRUE(ReadFile(path).startsWith("%PDF"));
}

TEST_F(LauncherTest, WithoutAnyPrinterNoOutputRuns) {
  RegisterReportLibraries();
  TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{})));
  Show(kLibrary, kCode);
  Alt(launcher->B_Pantalla003, Qt::Key_P);
  Alt(launcher->B_Impresora004, Qt::Key_I);
  Export("Ventas", 0);
  // The shown text is the table entry without its first character, hence substr(1). Screen,
  // printer and file each report it once; format 0 is used for the export because it brings no
  // warning into the list.
  const std::string no_printer = KelvoMessageString()[93].substr(1);
  EXPECT_THAT(messages, ElementsAre(no_printer, no_printer, no_printer));
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(ReportFiles().empty());

  // The "PDF" pseudo-printer counts as a printer.
  TPrinterCatalogue::Shared().SetPdfPrinter(true);
  messages.clear();
  Alt(launcher->B_Pantalla003, Qt::Key_P);
  EXPECT_EQ(previews.size(), 1u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LauncherTest, TheFactoryGivesTheModeFromTheReportNumberOrTheProperty) {
  RegisterReportLauncher("TTestLauncher", [](QWidget*, int mode) { return new TTestLauncher(kLibrary, mode); });
  TWindowRequest request;
  request.ClassName = "TTestLauncher";
  request.Properties = {{"SourceReporte", 3}};
  EXPECT_EQ(LauncherMode(request), 3);
  // With both given, the report number wins over the property: 3 from SourceReporte alone, 5 once
  // ReportNumber is set.
  request.ReportNumber = 5;
  EXPECT_EQ(LauncherMode(request), 5);
  std::unique_ptr<QDialog> window(FindWindowClass("TTestLauncher")->Create(request));
  EXPECT_EQ(static_cast<TKelvoReportLauncher*>(window.get())->SourceReporte, 5);
  // The registration outlives the test, so it is taken back here to keep the class out of later
  // tests.
  UnregisterWindowClass("TTestLauncher");
}

}  // namespace
