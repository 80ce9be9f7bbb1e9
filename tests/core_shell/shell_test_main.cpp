// The main-window tests' main: one application object for the whole
// program (the program's own, so exceptions that reach the event loop take
// the program's road), offscreen unless a platform is chosen.
#include <gmock/gmock.h>

#include "core/shell/app_exception.h"
#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TKelvoApplication application(argc, argv);
  // Tests close main windows; the program must not end with them.
  application.setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
