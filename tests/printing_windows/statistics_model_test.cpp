// The statistics window's figures, without the window: totals, averages,
// the projection, the decimals rule and the chart's points and lines.
#include "printing/windows/statistics_model.h"

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/windows/chart_data.h"
#include "printing/windows/chart_spec.h"

namespace {

class StatisticsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetFormatSettings();
  }
  void TearDown() override { ResetSettings(); }

  // One kind ("Ventas $"), the current year's periods from `values`.
  static TStatisticsModel Current(const std::vector<double>& values) {
    TStatisticsModel model(1);
    model.Titulos = {"Ventas $"};
    for (std::size_t p = 0; p < values.size(); ++p) model.Value(0, static_cast<int>(p), 0) = values[p];
    return model;
  }
  static std::vector<double> Twelve(const TStatisticsModel& model) {
    std::vector<double> out;
    for (int p = 0; p < 12; ++p) out.push_back(model.Value(0, p, 0));
    return out;
  }
};

TEST_F(StatisticsModelTest, TheProjectionFollowsTheObservedPeriods) {
  // 10 … 50: y = 10x + 10 over x = 0 … 4, so periods 6 to 17 of the trend.
  TStatisticsModel model = Current({10, 20, 30, 40, 50});
  model.Value(0, TStatisticsModel::kCurrentRow, 0) = 99;
  model.ProyectarData(0);
  EXPECT_EQ(Twelve(model), (std::vector<double>{60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170}));
  EXPECT_EQ(model.Value(0, TStatisticsModel::kCurrentRow, 0), 0);
  model.MakeCalc(0);
  EXPECT_EQ(model.CellText(0, TStatisticsModel::kTotalRow, 0), "1,380.00");
  EXPECT_EQ(model.CellText(0, TStatisticsModel::kAverageRow, 0), "115.00");
  EXPECT_EQ(model.CellText(0, 12, 0), "");
  EXPECT_EQ(model.CellText(0, 15, 0), "");

  struct Case {
    std::vector<double> given, projected;
  };
  const Case cases[] = {
      // A falling trend shows 0 below zero.
      {{50, 40, 30, 20, 10}, std::vector<double>(12, 0.0)},
      // n = 2 counts the non-zero periods, but the line is fitted over the
      // first two (10 and 0): ȳ = 40 / 2 = 20, b = −10, kept as it always was.
      {{10, 0, 30}, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // One value: nothing to fit.
      {{0, 0, 0, 7}, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TStatisticsModel m = Current(c.given);
    m.Value(0, TStatisticsModel::kCurrentRow, 0) = 5;
    m.ProyectarData(0);
    EXPECT_EQ(Twelve(m), c.projected) << c.given.size();
    EXPECT_EQ(m.Value(0, TStatisticsModel::kCurrentRow, 0), 0);
  }
}

TEST_F(StatisticsModelTest, TitlesAndDecimalsFollowTheMarkers) {
  Settings().DecimalAllowCtd = 3;
  Settings().DecimalAllowMto = 2;
  TStatisticsModel model(4);
  model.Titulos = {"Ventas Unidades #", "Ventas $", "Visitas ?", "Costo"};
  model.GetMonedaLocal = "Bolívares.";
  EXPECT_EQ(model.ShownTitle(0), "Ventas Unidades ");
  EXPECT_EQ(model.ShownTitle(1), "Ventas  Bolívares.");
  EXPECT_EQ(model.ShownTitle(2), "Visitas ");
  EXPECT_EQ(model.ShownTitle(3), "Costo");
  EXPECT_TRUE(model.IsQuantity(0));
  EXPECT_FALSE(model.IsQuantity(1));
  // kind: "#" 3, "$" 2, "?" 0, plain 0 with a currency name …
  EXPECT_EQ(model.Decimals(0), 3);
  EXPECT_EQ(model.Decimals(1), 2);
  EXPECT_EQ(model.Decimals(2), 0);
  EXPECT_EQ(model.Decimals(3), 0);
  // … and DecimalAllowMto without one.
  model.GetMonedaLocal.clear();
  EXPECT_EQ(model.Decimals(3), 2);
  // HideDecimal takes the decimals of quantities only, and not in the editor.
  model.HideDecimal = true;
  EXPECT_EQ(model.Decimals(0), 0);
  EXPECT_EQ(model.Decimals(0, false), 3);
  EXPECT_EQ(model.Decimals(1), 2);
  model.Value(1, 3, 0) = 1234.5;
  EXPECT_EQ(model.CellText(1, 3, 0), "1,235");
}

TEST_F(StatisticsModelTest, PeriodLabelsComeFromTheDescriptionsOfTheYear) {
  Settings().PeriodosDescription[24] = "Enero del año en curso, primer período";
  Settings().PeriodosDescription[12] = "Enero anterior";
  EXPECT_EQ(StatisticsPeriodLabels(0)[0], "Enero del año en cur");
  EXPECT_EQ(StatisticsPeriodLabels(1)[0], "Enero anterior");
  EXPECT_EQ(StatisticsPeriodLabels(2)[0], "Enero");
  EXPECT_EQ(StatisticsPeriodLabels(0)[16], "Período Actual");
  Settings().NamePeriodo = "Diciembre 2026";
  EXPECT_EQ(StatisticsPeriodLabels(0)[16], "Diciembre 2026");
  EXPECT_EQ(StatisticsPeriodLabels(0)[13], "Total");
}

// ---- Chart data

const char* const kMonths[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                               "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Two kinds; kind 0 of the current year 10, 20, 30, 40, 50, 0 in periods
// 1-6, kind 1 twice that; the year before 1 … 12 in kind 0.
TChartData Sample() {
  TChartData data;
  data.EjeX = 2;
  data.SourceGrafico.assign(3 * 17 * 2, 0.0);
  auto at = [&data](int year, int period, int kind) -> double& {
    return data.SourceGrafico[static_cast<std::size_t>((year * 17 + period) * 2 + kind)];
  };
  const double values[] = {10, 20, 30, 40, 50, 0};
  for (int p = 0; p < 6; ++p) {
    at(0, p, 0) = values[p];
    at(0, p, 1) = 2 * values[p];
  }
  for (int p = 0; p < 12; ++p) at(1, p, 0) = p + 1;
  at(0, 16, 0) = 7;
  for (int p = 0; p < 12; ++p) data.PeriodLabels[static_cast<std::size_t>(p)] = kMonths[p];
  data.PeriodLabels[12] = "Período Actual";
  data.Operations = {"Ventas", "Compras"};
  data.CheckedOperations = {true, false};
  data.YearCaptions = {"Año 2026", "Año 2025", "Año 2024"};
  data.Caption = "Producto P0001";
  return data;
}

std::vector<double> Values(const std::vector<TChartPoint>& points) {
  std::vector<double> out;
  for (const TChartPoint& p : points) out.push_back(p.Value);
  return out;
}

TEST_F(StatisticsModelTest, ChartPointsGroupScaleAndSkipNulls) {
  TChartData data = Sample();
  for (int p = 0; p < 6; ++p) data.CheckedPeriods[static_cast<std::size_t>(p)] = true;
  data.Grouping = 1;
  data.Scale = 1;
  data.IncNulo = false;
  data.ReviewYears();
  std::vector<TChartPoint> points = data.PointsOverPeriods(0, 0);
  EXPECT_EQ(Values(points), (std::vector<double>{6, 9}));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].Label, "Enero-Marzo");
  EXPECT_EQ(points[1].Label, "Abril-Junio");
  data.IncNulo = true;
  EXPECT_EQ(Values(data.PointsOverPeriods(0, 0)), (std::vector<double>{6, 9, 0, 0}));

  // Only January and March: the quarter adds the two.
  data.CheckedPeriods = {};
  data.CheckedPeriods[0] = data.CheckedPeriods[2] = true;
  data.Scale = 0;
  EXPECT_EQ(data.PointsOverPeriods(0, 0).front().Value, 40);
  EXPECT_EQ(data.PointsOverPeriods(0, 0).front().Label, "Enero-Marzo");
  // One period each, the current one as the 13th, labels abbreviated.
  data.Grouping = 0;
  data.LengthAbrevia = 4;
  data.CheckedPeriods[12] = true;
  points = data.PointsOverPeriods(0, 0);
  EXPECT_EQ(Values(points), (std::vector<double>{10, 30, 7}));
  EXPECT_EQ(points[2].Label, "Perí");
  // 1:1,000 divides every value.
  data.Scale = 3;
  EXPECT_DOUBLE_EQ(data.PointsOverPeriods(0, 0).front().Value, 0.01);
}

TEST_F(StatisticsModelTest, YearsModeTitlesAndSeries) {
  TChartData data = Sample();
  data.CheckedPeriods[0] = data.CheckedPeriods[1] = true;
  data.CheckedYears = {true, true, false};
  data.ReviewYears();
  EXPECT_FALSE(data.RadioMode);
  EXPECT_EQ(data.CAnos, 2);
  // One operation: one series per year, the years text with a slash.
  TChartSeriesSet set = data.Build("1:1");
  EXPECT_EQ(set.Title, (std::vector<std::string>{"Ventas", "Año 2026/Año 2025"}));
  EXPECT_EQ(set.Foot, (std::vector<std::string>{"Producto P0001", "Escala 1:1"}));
  ASSERT_EQ(set.Series.size(), 2u);
  EXPECT_EQ(set.Series[1].Title, "Año 2025");
  EXPECT_EQ(set.Series[1].Colour, 1);
  EXPECT_EQ(Values(set.Series[1].Points), (std::vector<double>{1, 2}));

  // Two operations and two periods: one year, with the radio buttons.
  data.CheckedOperations = {true, true};
  data.RadioYear = 1;
  data.ReviewYears();
  EXPECT_TRUE(data.RadioMode);
  EXPECT_EQ(data.CAnos, 1);
  set = data.Build("1:1");
  EXPECT_EQ(set.Title, (std::vector<std::string>{"Producto P0001", "Año 2025"}));
  ASSERT_EQ(set.Series.size(), 2u);
  EXPECT_EQ(set.Series[0].Title, "Ventas");
  EXPECT_EQ(set.Series[1].Colour, 1);
  // A projection is never in radio mode: the current year alone.
  data.ShowProyeccion = true;
  data.ReviewYears();
  EXPECT_FALSE(data.RadioMode);
  EXPECT_EQ(data.ChosenYears(), std::vector<int>{0});

  // One period over two operations.
  data = Sample();
  data.CheckedOperations = {true, true};
  data.CheckedPeriods[1] = true;
  data.ReviewYears();
  set = data.Build("1:1");
  EXPECT_EQ(set.Title.front(), "Febrero");
  ASSERT_EQ(set.Series.size(), 1u);
  EXPECT_TRUE(set.Series[0].ColourEach);
  EXPECT_EQ(Values(set.Series[0].Points), (std::vector<double>{20, 40}));
  EXPECT_EQ(set.Series[0].Points[1].Label, "Compras");
  // Nothing checked in one dimension: incomplete.
  data.CheckedPeriods = {};
  data.ReviewYears();
  EXPECT_FALSE(data.Complete());
}

TEST_F(StatisticsModelTest, AverageMaximumAndMinimumLines) {
  const std::vector<TChartSeriesData> series = {{"a", 0, false, {{5, "x"}, {0, "y"}}}, {"b", 1, false, {{3, "z"}}}};
  // A current minimum of 0 counts as none yet: 5, 0, 3 gives 3.
  EXPECT_EQ(ChartLineValue(TChartLine::Minimum, series), 3);
  EXPECT_EQ(ChartLineValue(TChartLine::Maximum, series), 5);
  const std::vector<TChartSeriesData> two = {{"a", 0, false, {{6, "x"}, {9, "y"}}}};
  EXPECT_EQ(ChartLineValue(TChartLine::Average, two), 7.5);
  EXPECT_EQ(ChartLineTitle(TChartLine::Average, 7.5), "Promedio.           7.50");
  EXPECT_EQ(ChartLineTitle(TChartLine::Average, 7.5), "Promedio." + Format("%15.2N", {7.5}));

  // The spec: lines after the series, none for a pie; colours start over
  // after the fifteenth.
  TChartSeriesSet set;
  set.Series = two;
  TChartOptions options;
  TChartSpec spec = MakeChartSpec(set, options, {TChartLine::Average, TChartLine::Minimum});
  ASSERT_EQ(spec.Lines.size(), 2u);
  EXPECT_EQ(spec.Lines[1].Value, 6);
  EXPECT_EQ(spec.Series[0].Colour, 0x000080u);
  EXPECT_EQ(SeriesColour(15), SeriesColour(0));
  EXPECT_EQ(SeriesColour(14), 0xFF00FFu);
  options.Type = kChartPie;
  EXPECT_TRUE(MakeChartSpec(set, options, {TChartLine::Average}).Lines.empty());
}

}  // namespace
