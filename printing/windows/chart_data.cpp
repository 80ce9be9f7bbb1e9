/*
 * Turns the ticked operations, periods and years into chart series, titles and the values of the
 * constant lines. ReviewYears recounts the ticks and sets RadioMode, which ChosenYears reads, so
 * it has to run after the ticks change and before Build. Build picks one of three layouts from
 * those ticks and fills it through PointsOverPeriods or PointsOverOperations. These read the flat
 * SourceGrafico array through Value and let AddPoint scale and filter each number.
 */
#include "printing/windows/chart_data.h"

#include <cmath>

#include "core/pascal_format.h"
#include "core/text_codec.h"

namespace {
// The current period is item 12 of the 13-entry tick and label lists but period 16 in the source
// data; the two numbers must not be mixed.
constexpr int kCurrentItem = 12;
constexpr int kCurrentPeriod = 16;
}  // namespace

void TChartData::ReviewYears() {
  COperaciones = 0;
  for (bool checked : CheckedOperations) COperaciones += checked ? 1 : 0;
  CMeses = 0;
  for (bool checked : CheckedPeriods) CMeses += checked ? 1 : 0;
  // With several operations and several periods the series already stand for operations, so only
  // one year fits. This must be set before ChosenYears is called below.
  RadioMode = COperaciones >= 2 && CMeses >= 2 && !ShowProyeccion;
  CAnos = static_cast<int>(ChosenYears().size());
}

std::vector<int> TChartData::ChosenYears() const {
  // The projection wins over the radio choice, and that over the ticks. Only the ticks can give an
  // empty list.
  if (ShowProyeccion) return {0};
  if (RadioMode) return {RadioYear};
  std::vector<int> years;
  for (int y = 0; y < 3; ++y)
    if (CheckedYears[static_cast<std::size_t>(y)]) years.push_back(y);
  return years;
}

double TChartData::Value(int year, int period, int kind) const {
  // Years hold periods, and periods hold operations. With EjeX 5 and EjeY 17, year 1, period 2,
  // operation 3 is (17 + 2) * 5 + 3 = 98. An index past the end reads as 0.
  const std::size_t at = static_cast<std::size_t>((year * EjeY + period) * EjeX + kind);
  return at < SourceGrafico.size() ? SourceGrafico[at] : 0.0;
}

// Scale is a power of ten: with 3, a value of 1500 becomes 1.5.
double TChartData::GetScale(double value) const { return value / std::pow(10.0, Scale); }

std::string TChartData::AbreviaText(const std::string& text) const {
  return Abrevia ? Utf8Left(text, static_cast<std::size_t>(LengthAbrevia)) : text;
}

std::string TChartData::AnosDisponibles() const {
  std::string text = PrefixAnos;
  bool first = true;
  for (int year : ChosenYears()) {
    if (!first) text += "/";
    text += YearCaptions[static_cast<std::size_t>(year)];
    first = false;
  }
  return text;
}

std::array<double, 13> TChartData::AcumularMeses(int year, int kind) const {
  std::array<double, 13> values{};
  for (int p = 0; p < 12; ++p) values[static_cast<std::size_t>(p)] = Value(year, p, kind);
  values[kCurrentItem] = Value(year, kCurrentPeriod, kind);
  return values;
}

std::vector<double> TChartData::AcumularOperaciones(int year, int period_item) const {
  const int period = period_item == kCurrentItem ? kCurrentPeriod : period_item;
  std::vector<double> values;
  for (int k = 0; k < EjeX; ++k) values.push_back(Value(year, period, k));
  return values;
}

void TChartData::AddPoint(std::vector<TChartPoint>& points, double value, const std::string& label) const {
  const double scaled = GetScale(value);
  // A value that is not above 0 counts only when nulls are included.
  if (scaled <= 0 && !IncNulo) return;
  // Skipped values leave series of different lengths, so each point carries its label to be
  // matched by.
  points.push_back({scaled, label});
}

std::vector<TChartPoint> TChartData::PointsOverPeriods(int year, int kind) const {
  const std::array<double, 13> values = AcumularMeses(year, kind);
  std::vector<TChartPoint> points;
  if (Grouping == 0) {
    for (int p = 0; p < 13; ++p)
      if (CheckedPeriods[static_cast<std::size_t>(p)])
        AddPoint(points, values[static_cast<std::size_t>(p)], AbreviaText(PeriodLabels[static_cast<std::size_t>(p)]));
    return points;
  }
  // Grouping 1 makes quarters, 2 half-years and any other value but 0 the whole year; with size 3
  // the second group covers periods 3 to 5.
  const int size = Grouping == 1 ? 3 : Grouping == 2 ? 6 : 12;
  for (int first = 0; first < 12; first += size) {
    const int last = first + size - 1;
    double sum = 0;
    // Unticked periods add nothing, yet the label still names the group's first and last. A group
    // without ticks sums to 0 and so appears only when IncNulo is set.
    for (int p = first; p <= last; ++p)
      if (CheckedPeriods[static_cast<std::size_t>(p)]) sum += values[static_cast<std::size_t>(p)];
    AddPoint(points, sum,
             AbreviaText(PeriodLabels[static_cast<std::size_t>(first)]) + "-" +
                 AbreviaText(PeriodLabels[static_cast<std::size_t>(last)]));
  }
  // The current period belongs to no group: a point of its own.
  if (CheckedPeriods[kCurrentItem]) AddPoint(points, values[kCurrentItem], AbreviaText(PeriodLabels[kCurrentItem]));
  return points;
}

std::vector<TChartPoint> TChartData::PointsOverOperations(int year, int period_item) const {
  const std::vector<double> values = AcumularOperaciones(year, period_item);
  std::vector<TChartPoint> points;
  for (int k = 0; k < EjeX && k < static_cast<int>(CheckedOperations.size()); ++k)
    if (CheckedOperations[static_cast<std::size_t>(k)])
      AddPoint(points, values[static_cast<std::size_t>(k)], AbreviaText(Operations[static_cast<std::size_t>(k)]));
  return points;
}

TChartSeriesSet TChartData::Build(const std::string& scale_text) const {
  TChartSeriesSet set;
  set.Foot = {Caption, "Escala " + scale_text};
  const std::vector<int> years = ChosenYears();
  const bool one_year = years.size() == 1;
  // Gives the index of the only ticked entry, or -1 when none or several are ticked.
  auto single = [](const auto& checks) {
    int found = -1, count = 0;
    for (std::size_t i = 0; i < checks.size(); ++i)
      if (checks[i]) {
        found = static_cast<int>(i);
        ++count;
      }
    return count == 1 ? found : -1;
  };
  const int operation = single(CheckedOperations);
  const int period = single(CheckedPeriods);
  // A single operation goes first: with one operation and one period ticked, the chart runs over
  // periods and has one point per year.
  if (operation >= 0) {
    set.Title = {Operations[static_cast<std::size_t>(operation)], AnosDisponibles()};
    // The year itself is the colour index, so a year keeps its colour whichever others are ticked.
    for (int year : years)
      set.Series.push_back({YearCaptions[static_cast<std::size_t>(year)], year, one_year,
                            PointsOverPeriods(year, operation)});
  } else if (period >= 0) {
    set.Title = {PeriodLabels[static_cast<std::size_t>(period)], AnosDisponibles()};
    for (int year : years)
      set.Series.push_back({YearCaptions[static_cast<std::size_t>(year)], year, one_year,
                            PointsOverOperations(year, period)});
  } else {
    set.Title = {Caption, AnosDisponibles()};
    const int year = years.empty() ? 0 : years.front();
    // Counts only the ticked operations, so the colours follow each other without gaps.
    int colour = 0;
    for (int k = 0; k < EjeX && k < static_cast<int>(CheckedOperations.size()); ++k)
      if (CheckedOperations[static_cast<std::size_t>(k)])
        set.Series.push_back({Operations[static_cast<std::size_t>(k)], colour++, false, PointsOverPeriods(year, k)});
  }
  return set;
}

double ChartLineValue(TChartLine kind, const std::vector<TChartSeriesData>& series) {
  double result = 0, sum = 0;
  std::size_t count = 0;
  for (const TChartSeriesData& s : series)
    for (const TChartPoint& point : s.Points) {
      const double v = point.Value;
      sum += v;
      ++count;
      // Starts from 0, so a maximum over values that are all negative stays 0.
      if (kind == TChartLine::Maximum && v > result) result = v;
      // A minimum of 0 so far counts as none yet, as the program always did.
      if (kind == TChartLine::Minimum && (v <= result || result == 0)) result = v;
    }
  // Divides by the points present, so values AddPoint left out do not lower the average; no points
  // give 0.
  if (kind == TChartLine::Average) return count == 0 ? 0 : sum / static_cast<double>(count);
  return result;
}

std::string ChartLineTitle(TChartLine kind, double value) {
  const char* title = kind == TChartLine::Average ? "Promedio." : kind == TChartLine::Maximum ? "Máximo.   " : "Mínimo.    ";
  return title + Format("%15.2N", {value});
}
