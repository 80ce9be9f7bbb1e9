// The widget tests' main: one QApplication for the whole program, on the
// offscreen platform unless one is chosen. Listing the tests (CTest's
// discovery) needs no application.
#include <cstring>

#include <gmock/gmock.h>

#include <QApplication>

#include "tests/support/qt_message_check.h"
#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  kelvo_test::InstallRefusedConnectionCheck();
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int result = RUN_ALL_TESTS();
  return kelvo_test::RefusedConnectionSeen() ? 1 : result;
}
