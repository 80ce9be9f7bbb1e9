// The built chart read back from the library's objects, and one picture
// per kind against its golden (tests/printing_windows/goldens, rewritten by
// scripts/chart-goldens, looked at by a person before committing).
#include "printing/windows/chart_builder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>

namespace {

// Two series over the same four months, so that values, labels and colours can be told apart by
// position. The average line is asked for with each kind but the pie.
TChartSpec Spec(int type) {
  TChartSeriesSet set;
  set.Title = {"Ventas", "Año 2026/Año 2025"};
  set.Foot = {"P0001 Harina", "Escala 1:1"};
  set.Series = {{"Año 2026", 0, false, {{10, "Enero"}, {20, "Febrero"}, {30, "Marzo"}, {40, "Abril"}}},
                {"Año 2025", 1, false, {{5, "Enero"}, {15, "Febrero"}, {25, "Marzo"}, {2, "Abril"}}}};
  TChartOptions options;
  options.Type = type;
  return MakeChartSpec(set, options, type == kChartPie ? std::vector<TChartLine>{} : std::vector<TChartLine>{TChartLine::Average});
}

TEST(ChartBuilder, BarsCarryTheSeriesValuesLabelsAndColours) {
  std::unique_ptr<QChart> chart(BuildChart(Spec(kChartBar)));
  ASSERT_EQ(chart->series().size(), 2);  // the bars and the average line
  auto* bars = qobject_cast<QBarSeries*>(chart->series()[0]);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 2);
  EXPECT_EQ(bars->barSets()[0]->label(), "Año 2026");
  EXPECT_EQ(bars->barSets()[1]->at(2), 25);
  EXPECT_EQ(bars->barSets()[0]->brush().color(), QColor(0x00, 0x00, 0x80));
  EXPECT_EQ(bars->barSets()[1]->brush().color(), QColor(0xFF, 0xFF, 0x00));
  auto* line = qobject_cast<QLineSeries*>(chart->series()[1]);
  ASSERT_NE(line, nullptr);
  // The average runs over both series: 10 + 20 + 30 + 40 + 5 + 15 + 25 + 2 = 147, and 147 / 8 =
  // 18.375. The legend name rounds it to 18.38, while the line keeps the exact value and has one
  // point for each month.
  EXPECT_EQ(line->name(), "Promedio.          18.38");
  EXPECT_EQ(line->count(), 4);
  EXPECT_EQ(line->at(3).y(), 18.375);
  auto axes = chart->axes(Qt::Horizontal);
  ASSERT_EQ(axes.size(), 1);
  EXPECT_EQ(qobject_cast<QBarCategoryAxis*>(axes[0])->categories(), (QStringList{"Enero", "Febrero", "Marzo", "Abril"}));
  EXPECT_TRUE(chart->title().contains("Ventas"));
  EXPECT_TRUE(chart->title().contains("Escala 1:1"));

  // "Colores" on one series: a colour per bar.
  TChartSpec one = Spec(kChartBar);
  // The colour belongs to a bar set, not to a single bar. One series therefore becomes four
  // stacked sets, each zero except in its own month: the set of Marzo holds 30 at index 2 and 0 at
  // index 0.
  one.Series.resize(1);
  one.Options.ColourEach = true;
  std::unique_ptr<QChart> each(BuildChart(one));
  auto* stacked = qobject_cast<QStackedBarSeries*>(each->series()[0]);
  ASSERT_NE(stacked, nullptr);
  ASSERT_EQ(stacked->count(), 4);
  EXPECT_EQ(stacked->barSets()[2]->label(), "Marzo");
  EXPECT_EQ(stacked->barSets()[2]->brush().color(), QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(stacked->barSets()[2]->at(2), 30);
  EXPECT_EQ(stacked->barSets()[2]->at(0), 0);
}

// The slices add up to 103, so the 15 percent limit is 15.45. Enero with 10 and Mayo with 3 fall
// under it and merge into "Otros", placed last; Febrero with 20 stays. Abril, the biggest with 40,
// is the one pulled out.
TEST(ChartBuilder, PieExplodesTheBiggestAndGroupsSmallSlices) {
  TChartSpec spec = Spec(kChartPie);
  spec.Series.resize(1);
  spec.Series[0].Points.push_back({3, "Mayo"});  // 3 of 103: under 15 %
  spec.Options.ExplodeBiggest = true;
  spec.Options.GroupPercent = 15;
  std::unique_ptr<QChart> chart(BuildChart(spec));
  ASSERT_EQ(chart->series().size(), 1);
  auto* pie = qobject_cast<QPieSeries*>(chart->series()[0]);
  ASSERT_NE(pie, nullptr);
  QStringList labels;
  for (QPieSlice* slice : pie->slices()) labels << slice->label();
  EXPECT_EQ(labels, (QStringList{"Febrero", "Marzo", "Abril", "Otros"}));
  EXPECT_EQ(pie->slices()[3]->value(), 13);  // Enero 10 and Mayo 3
  EXPECT_TRUE(pie->slices()[2]->isExploded());
  EXPECT_FALSE(pie->slices()[1]->isExploded());
  // Colours go by the slice's place after grouping: Febrero gets the first colour although Enero
  // came first in the data.
  EXPECT_EQ(pie->slices()[0]->brush().color(), QColor(0x00, 0x00, 0x80));
  EXPECT_EQ(pie->slices()[3]->brush().color(), QColor(0x00, 0x00, 0x00));
}

TEST(ChartBuilder, LinesInStairsAndPointsAsShapes) {
  TChartSpec spec = Spec(kChartLine);
  spec.Options.Stairs = true;
  std::unique_ptr<QChart> chart(BuildChart(spec));
  // One line for each of the two series, and the average.
  ASSERT_EQ(chart->series().size(), 3);
  auto* line = qobject_cast<QLineSeries*>(chart->series()[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->name(), "Año 2026");
  EXPECT_EQ(line->color(), QColor(0x00, 0x00, 0x80));
  // Stairs: each value held until the next category.
  EXPECT_EQ(line->points(), (QList<QPointF>{{0, 10}, {1, 10}, {1, 20}, {2, 20}, {2, 30}, {3, 30}, {3, 40}}));
  // The same spec is changed and built again, so the options set earlier still hold for the later
  // charts.
  spec.Options.Type = kChartPoints;
  spec.Options.PointerStyle = 4;
  std::unique_ptr<QChart> points(BuildChart(spec));
  auto* scatter = qobject_cast<QScatterSeries*>(points->series()[0]);
  ASSERT_NE(scatter, nullptr);
  EXPECT_EQ(scatter->markerShape(), QScatterSeries::MarkerShapeStar);
  spec.Options.Legend = 0;
  std::unique_ptr<QChart> bare(BuildChart(spec));
  EXPECT_FALSE(bare->legend()->isVisible());
}

// The chart of `type` drawn offscreen at 640 × 420.
QImage Picture(int type) { return ChartImage(Spec(type), QSize(640, 420)); }

TEST(ChartBuilder, EachKindMatchesItsGolden) {
  const QString folder = QStringLiteral(KELVO_SOURCE_DIR "/tests/printing_windows/goldens");
  const bool regenerate = qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDENS");
  // Indexed by the chart type, so the names must keep the order of the type numbers 0 to 5.
  const char* names[] = {"bar", "horizontal_bar", "area", "pie", "line", "points"};
  for (int type = 0; type < 6; ++type) {
    const QImage image = Picture(type);
    const QString file = folder + "/chart_" + names[type] + ".png";
    // With the variable set, the pictures are written and nothing is compared, so such a run
    // passes whatever the charts look like.
    if (regenerate) {
      QDir().mkpath(folder);
      ASSERT_TRUE(image.save(file));
      continue;
    }
    // A file that cannot be read gives a null image, and converting it leaves it null, so the
    // check below still catches it. The sizes must agree before the loop, which reads both images
    // at the same coordinates.
    const QImage golden = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << file.toStdString();
    ASSERT_EQ(golden.size(), image.size()) << names[type];
    qint64 differing = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != golden.pixel(x, y)) ++differing;
    // Fewer than 5 pixels in 1000 may differ, which leaves room for small drawing differences. At
    // 640 × 420 there are 268,800 pixels, so 1,343 pass and 1,344 fail. Multiplying both sides
    // keeps the test in whole numbers.
    EXPECT_LT(differing * 1000, static_cast<qint64>(image.width()) * image.height() * 5)
        << names[type] << ": " << differing << " pixels differ";
  }
}

}  // namespace
