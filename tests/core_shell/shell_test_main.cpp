// The main-window tests' main: one application object for the whole
// program (the program's own, so exceptions that reach the event loop take
// the program's road), offscreen unless a platform is chosen. The offscreen
// platform has, beside its usual 800 × 600 screen, one of 1280 × 800 and one
// of 1024 × 768, on which the layout check opens every window.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gmock/gmock.h>

#include "core/shell/app_exception.h"
#include "tests/support/qt_message_check.h"
#include "tests/support/scenario.h"

namespace {

// The offscreen platform with its three screens, from a configuration file
// of this run (removed when the run ends).
struct TOffscreenScreens {
  std::filesystem::path file;
  TOffscreenScreens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return;
    file = std::filesystem::temp_directory_path() / ("kelvo-screens-" + std::to_string(getpid()) + ".json");
    std::ofstream out(file);
    out << R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [)"
           R"({"name": "Offscreen", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
           R"({"name": "1280x800", "x": 800, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
           R"({"name": "1024x768", "x": 2080, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    out.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file.string()));
  }
  ~TOffscreenScreens() {
    std::error_code ignored;
    if (!file.empty()) std::filesystem::remove(file, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  kelvo_test::InstallRefusedConnectionCheck();
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const TOffscreenScreens screens;
  TKelvoApplication application(argc, argv);
  // Tests close main windows; the program must not end with them.
  application.setQuitOnLastWindowClosed(false);
  const int result = RUN_ALL_TESTS();
  return kelvo_test::RefusedConnectionSeen() ? 1 : result;
}
