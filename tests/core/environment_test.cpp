/*
 * Replaces the clock, the random source and the user and computer names with fixed functions and
 * checks that the global calls go through them. The second test uses the sources the fixture
 * leaves in place and checks ranges only, as their values change from run to run.
 */
#include "core/environment.h"

#include <gtest/gtest.h>

#include "tests/core/core_fixture.h"

class EnvironmentTest : public CoreTest {};

TEST_F(EnvironmentTest, TestsFixTheClockRandomSourceAndNames) {
  Environment().Now = [] { return EncodeDate(2026, 3, 7) + EncodeTime(18, 15, 0, 0); };
  Environment().Random = [](int32_t range) { return range / 2; };
  Environment().UserName = [] { return std::string("cajero1"); };
  Environment().ComputerName = [] { return std::string("CAJA-01"); };
  EXPECT_EQ(Date(), EncodeDate(2026, 3, 7));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(18, 15, 0, 0));
  EXPECT_EQ(Random(10), 5);
  EXPECT_EQ(GetUserName(), "cajero1");
  EXPECT_EQ(GetComputerName(), "CAJA-01");
}

TEST_F(EnvironmentTest, TheSystemSourceStaysInRange) {
  // A range of zero or less has no valid number and gives 0.
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-3), 0);
  for (int i = 0; i < 200; ++i) {
    const int32_t value = Random(3);
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 3);
  }
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}
