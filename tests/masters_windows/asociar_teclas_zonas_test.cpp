// The supervisor binds F5 to a tool button of the zone screen (tag 17)
// through command 240 on a copied demo company; the screen created again
// shows the key in the button's hint and F5 presses it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "core/function_key_file.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/tool_windows.h"
#include "core/tools/asociar_teclas_form.h"
#include "core/browser/info_form.h"
#include "masters/zonas_files.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// Checks that a key bound to a screen's tool button is written to the key file and takes effect
// when that screen is built again. The fixture points the program's folder at the copied company,
// and CreateZones builds the screen, once before the binding and once after. The command opens a
// modal dialog that holds up the test body, so a polling timer drives the dialog from inside its
// event loop. The file's text is checked between the two screens, since it is what carries the
// binding from one to the other.
class AsociarTeclasZonasTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    TKelvoSettings& s = Settings();
    s.ActiveUser = "1";
    s.AllowAsociar = true;
    s.AllowLoadAsociar = true;
    // Paths built from EXECPATH now fall inside the copied company, so the test writes no key file
    // elsewhere.
    s.EXECPATH = s.DATABASEPATH;
    std::filesystem::create_directories(ResolvePath(s.EXECPATH + s.METRICSPATH));
    RegisterInquiryWindows();
  }
  void TearDown() override {
    ResetToolWindows();
    MasterCompanyTest::TearDown();
  }
  void CreateZones() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TZonasFiles>(m); });
  }
  static std::string Teclas() {
    std::ifstream in(ResolvePath(FunctionKeyFilePath()), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(AsociarTeclasZonasTest, F5BoundToAToolButtonWorksTheNextTimeTheScreenOpens) {
  CreateZones();
  ASSERT_NO_FATAL_FAILURE();
  ASSERT_EQ(ComponentTag(screen.get()), 17);
  QToolButton* include = screen->ToolButton(5);
  ASSERT_NE(include, nullptr);
  // Copied now because the second CreateZones replaces the screen and its buttons.
  const QString name = include->objectName();
  const QString hint = include->toolTip().isEmpty() ? include->text() : include->toolTip();
  // The dialog lists captions without their ampersand, so the hint is cleaned the same way before
  // the comparison.
  const QString offered = QString::fromStdString(SinAmpersand(hint.toStdString(), false));
  bool saved = false;
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* dialog = qobject_cast<TKelvoAsociarTeclasForm*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before the dialog is touched, or a later tick would run these steps again.
    timer->stop();
    timer->deleteLater();
    EXPECT_EQ(dialog->windowTitle(), "Asociar Teclas");
    int row = -1;
    QStringList texts;
    for (int i = 0; i < dialog->ListBotones->count(); ++i) {
      texts << dialog->ListBotones->item(i)->text();
      if (texts.back() == offered) row = i;
    }
    if (row < 0) {
      ADD_FAILURE() << offered.toStdString() << " not in " << texts.join('|').toStdString();
      dialog->reject();
      return;
    }
    dialog->DropOnKey(row, 3);  // F5
    EXPECT_EQ(dialog->CheckStatus->item(3)->text(), "F5-" + offered);
    dialog->B_Grabar->click();
    // Stays false when the button was not listed, which fails the test after the command returns.
    saved = true;
  });
  timer->start();
  screen->WMSysCommand(kCmdAsociarTeclas);
  ASSERT_TRUE(saved);
  EXPECT_EQ(Teclas(), "17=F5," + name.toStdString() + "\r\n");

  CreateZones();
  QToolButton* again = screen->ToolButton(5);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->toolTip().startsWith("F5-")) << again->toolTip().toStdString();
  screen->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  QSignalSpy clicks(again, &QToolButton::clicked);
  QTest::keyClick(screen.get(), Qt::Key_F5);
  EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
