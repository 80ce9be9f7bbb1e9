/*
 * Computes the layout and the figures of the statistics report without drawing anything.
 * EnabledFor chooses the columns and Compute shares the band's width between them and the code
 * column. Separately, Row turns a record into printable values and keeps them, and AddLastRow adds
 * those kept values to the totals, so it belongs after Row and once per printed row.
 */
#include "reports/estadistica_rows.h"

std::array<bool, 15> TStatisticsColumns::EnabledFor(int desde, int hasta, bool promedio, bool actual) {
  std::array<bool, 15> enabled{};
  for (int p = 0; p < 12; ++p) enabled[static_cast<std::size_t>(p)] = p >= desde && p <= hasta;
  // Columns 12, 13 and 14 are positions in kStatisticsSlots and stand for slots 13 (total), 14
  // (average) and 16 (current period). The total is always on.
  enabled[12] = true;
  enabled[13] = promedio;
  enabled[14] = actual;
  return enabled;
}

void TStatisticsColumns::Compute(double landscape_width, double portrait_width) {
  const int n = static_cast<int>(Enabled.size());
  int disabled = 0;
  for (const bool on : Enabled) disabled += on ? 0 : 1;
  const int shown = n - disabled;
  // The integer division gives 3 per hidden column: 6 hidden give 18 and stay landscape, while 7
  // would give 21 and so switch to portrait with 15.
  Extra = disabled * (static_cast<int>(kColumnWidth) / n);
  Portrait = false;
  if (disabled > 6 && Extra > 15) {
    Extra = 15;
    Portrait = true;
  }
  const double band = Portrait ? portrait_width : landscape_width;
  const auto place = [this](double extra) {
    double left = kFirstLeft, used = 1;
    for (std::size_t c = 0; c < Enabled.size(); ++c) {
      Width[c] = Enabled[c] ? kColumnWidth + extra : 0;
      Left[c] = Enabled[c] ? left : 0;
      if (!Enabled[c]) continue;
      left += Width[c] + 1;
      used += Width[c] + 1;
    }
    return used;
  };
  double used = place(Extra);
  // What the value columns leave goes to the code column. With two columns shown on a portrait
  // band of 720, used is 139 and the code column gets 580; the spread is then 290 / 2 = 145, which
  // brings it down to 290.
  CodeWidth = band - used - 1;
  if (CodeWidth > kCodeMax && shown > 0) {
    // The room the code column cannot use goes to the value columns.
    const int spread = static_cast<int>(CodeWidth - kCodeMax) / shown;
    used = place(Extra + spread);
    CodeWidth = band - used - 1;
  }
  // Only now is the code width final, so the lefts set by place are replaced for the shown
  // columns; hidden ones keep 0.
  double left = CodeWidth + 2;
  for (std::size_t c = 0; c < Enabled.size(); ++c) {
    if (!Enabled[c]) continue;
    Left[c] = left;
    left += Width[c] + 1;
  }
}

TStatisticsRows::TStatisticsRows(int year, int value, int desde, int hasta)
    : year_(year), value_(value), desde_(desde), hasta_(hasta) {}

void TStatisticsRows::AddProduct(TStatisticsRecord& department, const TStatisticsRecord& product) {
  for (int y = 0; y < TStatisticsRecord::kYears; ++y) {
    for (int s = 0; s < TStatisticsRecord::kRows; ++s) {
      for (int v = 0; v <= 12; ++v) department.Set(y, s, v, department.Get(y, s, v) + product.Get(y, s, v));
    }
  }
}

std::array<Currency, 17> TStatisticsRows::Row(const TStatisticsRecord& record) {
  std::array<Currency, 17> row{};
  Currency total;
  for (const int s : kStatisticsSlots) {
    // Slots 13 and 14 are computed below, from the chosen periods alone. Periods 2 to 4 holding
    // 10, 20 and 30 give a total of 60 and an average of 20.
    if (s == 13 || s == 14) continue;
    row[static_cast<std::size_t>(s)] = Currency::FromDouble(record.Get(year_, s, value_));
    if (s >= desde_ && s <= hasta_) total += row[static_cast<std::size_t>(s)];
  }
  row[13] = total;
  row[14] = total / Currency::FromInteger(Count());
  last_ = row;
  return row;
}

void TStatisticsRows::AddLastRow() {
  // Slot 14 sums the row averages; as each row divides by the same Count(), that equals the
  // average of the summed totals, rounding aside.
  for (std::size_t s = 0; s < last_.size(); ++s) totals_[s] += last_[s];
}

void TStatisticsRows::Reset() {
  totals_ = {};
  last_ = {};
}
