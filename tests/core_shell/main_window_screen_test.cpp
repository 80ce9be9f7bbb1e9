// The main window on real screens of two sizes, as a person sees it: each
// size is its own offscreen screen, so each runs in a child process of this
// program. The whole window lies inside the screen's available area, every
// status panel shows its text whole, the command button covers nothing, and
// a screenshot is left in the build folder.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/module_registry.h"
#include "core/shell/shell_services.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

// args: screen width, screen height, folder for the screen's configuration.
KELVO_SCENARIO(MainWindowOnScreen) {
  const std::string width = args.at(0);
  const std::string height = args.at(1);
  const std::string config = args.at(2) + "/screen.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Qt reads it.
  std::ofstream(config) << R"({"screens": [{"name": "pantalla", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height << R"(, "logicalDpi": 96}]})";
  // Must come before the application is built, because Qt chooses its platform and screens at that
  // moment.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config));
  // QApplication keeps a reference to argc and uses argv for its whole life, so both are locals
  // that outlive it.
  int argc = 1;
  char program[] = "kelvo";
  char* argv[] = {program, nullptr};
  TKelvoApplication application(argc, argv);
  ResetModuleRegistry();
  Settings().FechaSistema = "13/12/2026";
  Settings().ActiveUserName = "ADMIN";

  // Declared before the window that uses it, so it is destroyed after it.
  TMenuDataModule menus;
  TMenuPrincipal window(menus);
  window.InitMenu();
  window.ShowMenusWithoutUsers(0);
  window.GetToolBarFont();
  window.SetCaption(Settings().ModuloName + " - " + Settings().Nombre_Empresa);
  window.SetStatusPanelText(2, Settings().ActiveUserName);
  window.show();
  // Code 2 means the window never appeared; code 1, at the end, means that some check failed.
  if (!QTest::qWaitForWindowExposed(&window)) return 2;
  QApplication::processEvents();

  int failures = 0;
  // Notes the problem and goes on, so one run reports each failed check.
  auto fail = [&failures](const QString& text) {
    kelvo_test::ScenarioSay(text.toStdString());
    ++failures;
  };
  const QRect available = window.screen()->availableGeometry();
  const QString screen_text = QStringLiteral("%1x%2").arg(QString::fromStdString(width), QString::fromStdString(height));
  // Shows that the configuration took effect. Otherwise the checks below would measure some other
  // screen.
  if (available.size() != QSize(std::stoi(width), std::stoi(height))) fail("screen " + screen_text + " not set up");
  if (!available.contains(window.frameGeometry())) {
    fail(QStringLiteral("frame %1,%2 %3x%4 outside the available %5x%6")
             .arg(window.frameGeometry().x())
             .arg(window.frameGeometry().y())
             .arg(window.frameGeometry().width())
             .arg(window.frameGeometry().height())
             .arg(available.width())
             .arg(available.height()));
  }
  // Whole-number division: at least 1152 of 1280 pixels, or 921 of 1024.
  if (window.width() < available.width() * 9 / 10) fail("narrower than 90 % of the screen");
  // Takes just the labels placed directly on the status bar, not those nested inside other
  // widgets.
  for (QLabel* panel : window.MenuStatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!panel->isVisible() || panel->text().isEmpty()) continue;
    const int needed = panel->fontMetrics().horizontalAdvance(panel->text());
    // The available area is in global coordinates, so the panel's corner is translated before
    // comparing.
    const QRect place(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    // contentsRect leaves out the panel's frame and margins, so a text as wide as the whole panel
    // can still count as cut.
    if (needed > panel->contentsRect().width() || !available.contains(place)) {
      fail(QStringLiteral("panel %1 cuts \"%2\"").arg(panel->objectName(), panel->text()));
    }
  }
  if (!window.PanelText(6).contains(QStringLiteral("13/12/2026"))) fail("no date in panel 6");
  const QStringList covered = CoveredByCommandButton(window);
  if (!covered.isEmpty()) fail("the command button covers " + covered.join(u','));
  // The size is part of the name, so the two runs do not overwrite each other's picture.
  const QString shot =
      QDir(QStringLiteral(KELVO_SCREENSHOT_DIR)).filePath(QStringLiteral("main_window_%1.png").arg(screen_text));
  if (!window.grab().save(shot)) fail("no screenshot " + shot);
  window.close();
  return failures == 0 ? 0 : 1;
}

TEST(MainWindowScreenTest, FillsTheAvailableScreenWithEveryPanelWhole) {
  for (const char* size : {"1280x800", "1024x768"}) {
    SCOPED_TRACE(size);
    const std::string text(size);
    const auto x = text.find('x');
    // Declared before the child, so the folder with its screen file is still there while the child
    // runs.
    kelvo_test::TempDir dir;
    kelvo_test::ScenarioProcess child("MainWindowOnScreen", {text.substr(0, x), text.substr(x + 1), dir.path()});
    std::string said;
    // Reads what the child says up to the first empty line, then waits for its exit code. The text
    // is shown if that code is not 0.
    for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) said += line + "\n";
    EXPECT_EQ(child.Wait(), 0) << said;
  }
}

}  // namespace
