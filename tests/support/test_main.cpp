/*
 * Returns a scenario's code when the arguments ask for one; otherwise runs the tests, failing if a
 * refused connection was seen.
 */
#include <gmock/gmock.h>

#include "tests/support/qt_message_check.h"
#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  kelvo_test::InstallRefusedConnectionCheck();
  const int result = RUN_ALL_TESTS();
  return kelvo_test::RefusedConnectionSeen() ? 1 : result;
}
