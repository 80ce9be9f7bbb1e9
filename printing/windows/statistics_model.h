// TStatisticsModel: what the monthly statistics window shows, without the
// window. One master record's running figures, SourceValue[year][period]
// [kind]: year 0 the current one, 1 and 2 the two before; periods 0-11 the
// year's twelve, 12 and 15 empty separators, 13 the total, 14 the average,
// 16 the current period. Values stay doubles: the stored format.
//
// Kind titles carry a marker: "$" an amount (shown with the local currency's
// name), "#" a quantity, "?" shown without decimals; others as they are.
#pragma once

#include <array>
#include <string>
#include <vector>

class TStatisticsModel {
 public:
  static constexpr int kYears = 3;
  static constexpr int kPeriods = 17;
  static constexpr int kTotalRow = 13;
  static constexpr int kAverageRow = 14;
  static constexpr int kCurrentRow = 16;

  // Sized for `kinds` value kinds, every value 0 and every title empty.
  explicit TStatisticsModel(int kinds = 1);

  int Kinds() const { return static_cast<int>(Titulos.size()); }
  double& Value(int year, int period, int kind);
  double Value(int year, int period, int kind) const;
  // The values year by year, period by period, kind by kind (the order the
  // master windows hand over).
  std::vector<double>& Values() { return SourceValue; }
  const std::vector<double>& Values() const { return SourceValue; }

  std::vector<std::string> Titulos;
  std::string GetMonedaLocal = "Bolívares.";
  bool HideDecimal = false;

  // The title as the menu and the header show it.
  std::string ShownTitle(int kind) const;
  // The kind is a quantity (its menu item carries the tag 900).
  bool IsQuantity(int kind) const;
  // Decimals of the kind's figures; `hide_step` applies HideDecimal to
  // quantities (the value editor leaves it out).
  int Decimals(int kind, bool hide_step = true) const;

  // Total (period 13) and average (period 14) of one year.
  void MakeCalc(int year);
  // The cell text of (period, kind) in `year`: "" for the separators.
  std::string CellText(int year, int period, int kind) const;

  // Least-squares projection of the year's twelve periods of every kind
  // into the twelve that follow the observed ones (see the .cpp).
  void ProyectarData(int year);
  // The last projection's trend line at X.
  double Ecuacion_de_Tendencia(double x) const { return b_ * x - (b_ * x_mean_ - y_mean_); }

  // Every value of the three years 0.
  void Clear();

 private:
  std::vector<double> SourceValue;
  double b_ = 0, x_mean_ = 0, y_mean_ = 0;
};

// The 17 period labels of `year` (0 current): the first 20 characters of
// that year's descriptions in PeriodosDescription (a month name where a
// description is empty), "", "Total", "Promedio", "", and NamePeriodo or
// "Período Actual".
std::array<std::string, 17> StatisticsPeriodLabels(int year);
// The caption of year tab `year`: StdAno2000, StdAno1999, StdAno1998.
std::string StatisticsYearCaption(int year);
