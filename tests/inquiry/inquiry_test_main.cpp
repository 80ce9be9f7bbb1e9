// The inquiry window tests' main: one QApplication, offscreen unless another
// platform is chosen, under the printing tests' font configuration.
#include <gmock/gmock.h>

#include <QApplication>

#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) qputenv("FONTCONFIG_FILE", KELVO_TEST_FONTCONFIG);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
