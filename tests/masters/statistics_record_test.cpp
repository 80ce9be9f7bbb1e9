/*
 * Pins the binary form of a statistics record, a fixed block of little-endian doubles addressed by
 * year, row and column. Records leave through ToBlob and return through FromBlob, which reads a
 * short blob as if zeros followed. An edit copies the leading columns out and back and must not
 * disturb the others.
 */
#include "core/statistics_record.h"

#include <gtest/gtest.h>

TEST(StatisticsRecord, LayoutIsLittleEndianDoublesAtTheirOffsets) {
  // Three years of 17 rows by 21 columns at 8 bytes each. Offset(1, 13, 5) is ((17 + 13) * 21 + 5)
  // * 8 = 5080.
  EXPECT_EQ(TStatisticsRecord::kSize, 8568u);
  EXPECT_EQ(TStatisticsRecord::Offset(1, 13, 5), 5080u);
  EXPECT_EQ(TStatisticsRecord::Offset(2, 16, 20), 8560u);
  EXPECT_THROW(TStatisticsRecord::Offset(3, 0, 0), std::out_of_range);

  TStatisticsRecord record;
  record.Set(1, 13, 5, 1.5);  // 1.5 = 0x3FF8000000000000
  const std::string blob = record.ToBlob();
  ASSERT_EQ(blob.size(), 8568u);
  EXPECT_EQ(blob.substr(5080, 8), std::string("\0\0\0\0\0\0\xF8\x3F", 8));
  EXPECT_EQ(TStatisticsRecord::FromBlob(blob).Get(1, 13, 5), 1.5);
}

TEST(StatisticsRecord, ShortBlobLeavesTheRestZero) {
  std::string blob(16, '\0');
  blob[14] = '\xF0';
  blob[15] = '\x3F';  // column 1 of row 0, year 0: 1.0
  const TStatisticsRecord record = TStatisticsRecord::FromBlob(blob);
  EXPECT_EQ(record.Get(0, 0, 1), 1.0);
  EXPECT_EQ(record.Get(2, 16, 20), 0.0);
  EXPECT_EQ(record.ToBlob().size(), 8568u);
}

TEST(StatisticsRecord, EditOfSixColumnsLeavesTheOthersByteForByte) {
  std::string blob(TStatisticsRecord::kSize, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 37 + 11);
  TStatisticsRecord record = TStatisticsRecord::FromBlob(blob);
  std::vector<double> values = record.CopyColumnsOut(5);
  // The argument is the last column, inclusive: 5 means six columns.
  ASSERT_EQ(values.size(), 3u * 17 * 6);
  for (double& v : values) v = 2.25;
  record.CopyColumnsBack(5, values);
  const std::string after = record.ToBlob();
  for (int year = 0; year < 3; ++year)
    for (int row = 0; row < 17; ++row)
      for (int column = 0; column < 21; ++column) {
        const std::size_t at = TStatisticsRecord::Offset(year, row, column);
        if (column <= 5) {
          EXPECT_EQ(record.Get(year, row, column), 2.25);
        } else {
          // Compared as bytes because the filler may form NaNs, which never equal themselves.
          EXPECT_EQ(after.substr(at, 8), blob.substr(at, 8)) << year << "," << row << "," << column;
        }
      }
  EXPECT_THROW(record.CopyColumnsBack(5, std::vector<double>(3)), std::invalid_argument);
  record.Clear();
  EXPECT_EQ(record.ToBlob(), std::string(TStatisticsRecord::kSize, '\0'));
}
