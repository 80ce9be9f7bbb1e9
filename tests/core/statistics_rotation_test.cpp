// The rotation of a statistics record by one period, on a record whose
// every (year, row, column) holds a number of its own.
#include <gtest/gtest.h>

#include "core/statistics_record.h"

namespace {

double Mark(int year, int row, int column) { return 10000.0 * (year + 1) + 100.0 * row + column; }

TEST(StatisticsRotationTest, ClosedPeriodsMoveByOneAndTheRunningOneStartsAtZero) {
  TStatisticsRecord record;
  for (int y = 0; y < 3; ++y)
    for (int r = 0; r < 17; ++r)
      for (int c = 0; c < 21; ++c) record.Set(y, r, c, Mark(y, r, c));
  record.RotatePeriod();
  for (int c = 0; c < 21; ++c) {
    SCOPED_TRACE(c);
    for (int y = 0; y < 3; ++y) {
      for (int r = 0; r < 11; ++r) EXPECT_EQ(record.Get(y, r, c), Mark(y, r + 1, c));
      for (int r = 12; r < 16; ++r) EXPECT_EQ(record.Get(y, r, c), Mark(y, r, c));
    }
    EXPECT_EQ(record.Get(0, 11, c), Mark(0, 16, c));  // the running period closes
    EXPECT_EQ(record.Get(0, 16, c), 0);
    EXPECT_EQ(record.Get(1, 11, c), Mark(0, 0, c));  // year 0's oldest moves back a year
    EXPECT_EQ(record.Get(2, 11, c), Mark(1, 0, c));
    // Year 2's row 0 is dropped, and the other years' running rows untouched.
    EXPECT_EQ(record.Get(1, 16, c), Mark(1, 16, c));
    EXPECT_EQ(record.Get(2, 16, c), Mark(2, 16, c));
  }
}

}  // namespace
