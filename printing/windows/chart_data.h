// TChartData: what the chart parameter window chose, turned into the
// chart's titles and series, without any window. The values are the
// statistics window's SourceValue ([year][period][kind], 3 × 17 × kinds).
//
// Periods: the twelve of the year and, as the 13th item, the current one
// (period 16). Years: 0 the current one, 1 and 2 the two before.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TChartPoint {
  double Value = 0;
  std::string Label;
};

struct TChartSeriesData {
  std::string Title;
  int Colour = 0;           // index into the series colour table
  bool ColourEach = false;  // every point its own colour
  std::vector<TChartPoint> Points;
};

// Titles and series of one chart.
struct TChartSeriesSet {
  std::vector<std::string> Title;  // the chart's title lines
  std::vector<std::string> Foot;   // the foot lines
  std::vector<TChartSeriesData> Series;
};

enum class TChartLine { Average, Maximum, Minimum };

class TChartData {
 public:
  // --- What the opener fills ---
  int EjeX = 1;   // value kinds
  int EjeY = 17;  // periods
  int EjeZ = 3;   // years
  std::vector<double> SourceGrafico;            // [EjeZ][EjeY][EjeX]
  std::array<std::string, 13> PeriodLabels{};   // the period items' titles
  std::vector<std::string> Operations;          // the value kinds' titles
  std::array<std::string, 3> YearCaptions{};
  std::string Caption;                          // the window's caption
  std::string PrefixAnos;
  bool ShowProyeccion = false;
  int LengthAbrevia = 10;

  // --- What the user chose ---
  std::array<bool, 13> CheckedPeriods{};
  std::vector<bool> CheckedOperations;
  std::array<bool, 3> CheckedYears{true, false, false};  // Check2000 …
  int RadioYear = 0;                                     // Radio2000 …
  int Grouping = 0;  // 0 one period, 1 quarters, 2 halves, 3 twelve periods
  int Scale = 0;     // 0 for 1:1 … 8 for 1:100,000,000
  bool IncNulo = true;
  bool Abrevia = true;

  // --- Derived by ReviewYears ---
  int CAnos = 0, COperaciones = 0, CMeses = 0;
  bool RadioMode = false;  // the years are chosen with the radio buttons

  // The counts, and the year mode: radio buttons (one year) when two or
  // more operations and periods are checked, unless a projection.
  void ReviewYears();
  // Years, operations and periods: at least one of each.
  bool Complete() const { return CAnos > 0 && COperaciones > 0 && CMeses > 0; }
  // The years charted, in the order 2000, 1999, 1998.
  std::vector<int> ChosenYears() const;

  double Value(int year, int period, int kind) const;
  // The value ÷ 10 raised to the scale.
  double GetScale(double value) const;
  // The first LengthAbrevia characters while abbreviating.
  std::string AbreviaText(const std::string& text) const;
  // PrefixAnos and the chosen years' captions joined by "/".
  std::string AnosDisponibles() const;
  // Periods 0-11 of the kind and, 13th, period 16.
  std::array<double, 13> AcumularMeses(int year, int kind) const;
  // Every kind's value of one period item (12: the current period).
  std::vector<double> AcumularOperaciones(int year, int period_item) const;

  // One kind's points over the checked periods, grouped as chosen.
  std::vector<TChartPoint> PointsOverPeriods(int year, int kind) const;
  // One period's points over the checked operations.
  std::vector<TChartPoint> PointsOverOperations(int year, int period_item) const;

  // Titles, foot lines and series. `scale_text` is the scale as chosen
  // ("1:10").
  TChartSeriesSet Build(const std::string& scale_text) const;

 private:
  void AddPoint(std::vector<TChartPoint>& points, double value, const std::string& label) const;
};

// The value of an average, maximum or minimum line over the data series.
double ChartLineValue(TChartLine kind, const std::vector<TChartSeriesData>& series);
// Its legend title: "Promedio.", "Máximo.   " or "Mínimo.    " and the
// value in "%15.2N".
std::string ChartLineTitle(TChartLine kind, double value);
