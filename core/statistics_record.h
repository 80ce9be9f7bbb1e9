// The statistics of a master record: the whole FX_ESTADISTICA BLOB, three
// years × 17 rows × 21 columns of little-endian IEEE doubles, no header.
// These are the stored figures as the statistics window shows them; they are
// never used for money arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStatisticsRecord {
 public:
  static constexpr int kYears = 3;
  static constexpr int kRows = 17;
  static constexpr int kColumns = 21;
  static constexpr std::size_t kSize = static_cast<std::size_t>(kYears) * kRows * kColumns * 8;  // 8,568

  // Byte offset of (year, row, column).
  static std::size_t Offset(int year, int row, int column);

  // The record from a BLOB: a short one leaves the rest 0, a long one is cut.
  static TStatisticsRecord FromBlob(std::string_view blob);
  // The 8,568 bytes to store.
  std::string ToBlob() const;

  double Get(int year, int row, int column) const;
  void Set(int year, int row, int column, double value);
  // All bytes 0.
  void Clear();
  // Moves the 36 closed-period slots by one period, as the period closing
  // and the statistics closing both do: in each year (2, then 1, then 0)
  // rows 0-10 take rows 1-11; row 11 of year 0 takes the running row 16,
  // which starts again at 0; row 11 of years 1 and 2 takes row 0 of the
  // year before as it was before rotating (so year 2's row 0 is dropped).
  // Rows 12-15 are not touched.
  void RotatePeriod();

  // Years 0-2, rows 0-16, columns 0 … last_column, year by year and row by
  // row: what the statistics window receives.
  std::vector<double> CopyColumnsOut(int last_column) const;
  // The same range written back; every other byte is left as it was.
  void CopyColumnsBack(int last_column, const std::vector<double>& values);

 private:
  std::array<unsigned char, kSize> bytes_{};
};
