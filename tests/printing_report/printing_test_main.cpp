// The printing tests' main: one QGuiApplication (a QApplication for window
// tests, with KELVO_TEST_WIDGETS), offscreen unless another platform is
// chosen, under the tests' own font configuration. Listing the tests needs
// none.
#include <gmock/gmock.h>

#ifdef KELVO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "tests/support/qt_message_check.h"
#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  kelvo_test::InstallRefusedConnectionCheck();
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) qputenv("FONTCONFIG_FILE", KELVO_TEST_FONTCONFIG);
  TestApplication application(argc, argv);
  const int result = RUN_ALL_TESTS();
  return kelvo_test::RefusedConnectionSeen() ? 1 : result;
}
