#include <gmock/gmock.h>

#include "tests/support/scenario.h"

int main(int argc, char** argv) {
  int exit_code = 0;
  if (kelvo_test::RunScenarioIfAsked(argc, argv, exit_code)) return exit_code;
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
