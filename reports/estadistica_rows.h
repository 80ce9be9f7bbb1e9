// The statistics report's figures, without a display: the column widths
// (TStatisticsColumns) and the row values with their running totals
// (TStatisticsRows). Slots are the rows of a statistics record: 0-11 the
// periods of the year, 13 the total and 14 the average over the chosen
// periods (computed here), 16 the current period; 12 and 15 never print.
#pragma once

#include <array>

#include "core/statistics_record.h"
#include "core/money.h"

// The fifteen printed slots in column order.
inline constexpr std::array<int, 15> kStatisticsSlots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16};

struct TStatisticsColumns {
  static constexpr double kColumnWidth = 53;
  static constexpr double kFirstLeft = 194;
  static constexpr double kCodeMax = 290;

  // Which of the fifteen columns print, in kStatisticsSlots order.
  std::array<bool, 15> Enabled{};
  // Results of Compute: the first extra width, whether the page turns
  // portrait, the code column's width, each column's left and width.
  int Extra = 0;
  bool Portrait = false;
  double CodeWidth = 0;
  std::array<double, 15> Left{};
  std::array<double, 15> Width{};

  // The columns enabled for periods `desde` to `hasta` (0-11) and the two
  // optional columns.
  static std::array<bool, 15> EnabledFor(int desde, int hasta, bool promedio, bool actual);
  // `landscape_width` and `portrait_width`: the band's width on each page.
  void Compute(double landscape_width, double portrait_width);
};

class TStatisticsRows {
 public:
  // REQUIRES: 0 <= year < 3, 0 <= desde <= hasta < 12.
  TStatisticsRows(int year, int value, int desde, int hasta);

  // A department's record: the sum of its products' records, every year,
  // slot and the thirteen product value kinds.
  static void AddProduct(TStatisticsRecord& department, const TStatisticsRecord& product);

  // The values of one row by slot (13 total, 14 average), remembered as the
  // last row.
  std::array<Currency, 17> Row(const TStatisticsRecord& record);
  // Adds the last row to the running totals (once it is printed).
  void AddLastRow();
  const std::array<Currency, 17>& Totals() const { return totals_; }
  const std::array<Currency, 17>& LastRow() const { return last_; }
  int Count() const { return hasta_ - desde_ + 1; }
  void Reset();

 private:
  int year_, value_, desde_, hasta_;
  std::array<Currency, 17> totals_{};
  std::array<Currency, 17> last_{};
};
