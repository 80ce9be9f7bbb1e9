/*
 * Builds a QChart from a TChartSpec and can render it without a window. BuildChart writes the
 * title, then adds either a pie or the bars, points, lines or areas, followed by the constant
 * lines, the axes and the legend. Everything except the pie is placed by category index, which
 * PerCategory derives from the point labels, so series with missing points still line up. The axes
 * come after all series because AttachAxes walks the series already in the chart. PaintChart
 * renders the result through a temporary scene, and ChartImage does so onto a white picture.
 */
#include "printing/windows/chart_builder.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>

#include "core/qt_text.h"

namespace {

// QColor::fromRgb ignores the alpha byte, so a plain 0xRRGGBB value comes out opaque.
QColor Colour(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// The "Diseño :" patterns.
Qt::BrushStyle BrushOf(int brush) {
  static const Qt::BrushStyle styles[] = {Qt::SolidPattern,     Qt::HorPattern,   Qt::VerPattern,
                                          Qt::FDiagPattern,     Qt::BDiagPattern, Qt::CrossPattern,
                                          Qt::DiagCrossPattern, Qt::Dense4Pattern};
  // A pattern number outside 0 to 7 falls back to a solid fill instead of reading past the table.
  return brush >= 0 && brush < 8 ? styles[brush] : Qt::SolidPattern;
}

QScatterSeries::MarkerShape ShapeOf(int style) {
  switch (style) {
    case 0: return QScatterSeries::MarkerShapeRectangle;
    case 2: return QScatterSeries::MarkerShapeTriangle;
    case 3: return QScatterSeries::MarkerShapeRotatedRectangle;
    case 4: return QScatterSeries::MarkerShapeStar;
    case 5: return QScatterSeries::MarkerShapePentagon;
    default: return QScatterSeries::MarkerShapeCircle;
  }
}

// The series' value for each category (0 where it has none).
std::vector<double> PerCategory(const TChartSpec& spec, const TChartSpecSeries& series) {
  std::vector<double> values(spec.Categories.size(), 0.0);
  for (const TChartPoint& point : series.Points) {
    // The label must occur in spec.Categories, since its position there is the index written. Of
    // two points with the same label, the later one stays.
    const auto at = std::find(spec.Categories.begin(), spec.Categories.end(), point.Label);
    values[static_cast<std::size_t>(at - spec.Categories.begin())] = point.Value;
  }
  return values;
}

QStringList Categories(const TChartSpec& spec) {
  QStringList list;
  for (const std::string& label : spec.Categories) list << Q(label);
  return list;
}

// Codes 1 to 4 put the legend left, right, top and bottom. The clamp keeps the index inside the
// table: a negative code lands on the first entry, right, and one above 4 on bottom.
void ApplyLegend(QChart& chart, int legend) {
  if (legend == 0) {
    chart.legend()->hide();
    return;
  }
  chart.legend()->show();
  const Qt::Alignment where[] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight, Qt::AlignTop, Qt::AlignBottom};
  chart.legend()->setAlignment(where[std::clamp(legend, 0, 4)]);
}

// Category axis along X (or Y for horizontal bars) and the value axis.
void AttachAxes(QChart& chart, const TChartSpec& spec, bool horizontal) {
  auto* categories = new QBarCategoryAxis;
  categories->append(Categories(spec));
  categories->setLabelsAngle(horizontal ? 0 : -90);
  auto* values = new QValueAxis;
  values->setTitleText(Q(spec.LeftAxisTitle));
  // Both axes must belong to the chart before a series can be attached to them.
  chart.addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  chart.addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  // Starting both bounds at 0 keeps the zero line in view: values from 40 to 90 give the range 0
  // to 90, not 40 to 90.
  double low = 0, high = 0;
  for (QAbstractSeries* series : chart.series()) {
    series->attachAxis(categories);
    series->attachAxis(values);
  }
  for (const TChartSpecSeries& series : spec.Series)
    for (const TChartPoint& point : series.Points) {
      low = std::min(low, point.Value);
      high = std::max(high, point.Value);
    }
  // Areas and bars number their distributions differently: stacked is 1 for areas and 2 for bars,
  // percent is 2 for areas and 3 for bars. Lines and points also pick up the bar setting here,
  // which is why both tests below look at the chart type as well.
  const int distribution = spec.Options.Type == kChartArea ? spec.Options.AreaDistribution : spec.Options.BarDistribution;
  const bool stacked = (spec.Options.Type == kChartBar || spec.Options.Type == kChartHorizontalBar ||
                        spec.Options.Type == kChartArea) &&
                       distribution == (spec.Options.Type == kChartArea ? 1 : 2);
  if (stacked) {
    double top = 0;
    for (std::size_t c = 0; c < spec.Categories.size(); ++c) {
      double sum = 0;
      // Stacked values reach higher than any single point: 30 and 50 in one category need 80,
      // while the scan above found only 50. Negative values add nothing to the height.
      for (const TChartSpecSeries& series : spec.Series) sum += std::max(0.0, PerCategory(spec, series)[c]);
      top = std::max(top, sum);
    }
    high = std::max(high, top);
  }
  const bool percent = distribution == (spec.Options.Type == kChartArea ? 2 : 3) &&
                       spec.Options.Type != kChartLine && spec.Options.Type != kChartPoints;
  if (percent) high = 100;
  // With no points, or only zeros, both bounds are 0; the axis then runs from 0 to 1 so that the
  // range is not empty.
  if (high <= low) high = low + 1;
  values->setRange(low, high);
  // Rounds the range and its tick count to readable steps, so it has to follow setRange.
  values->applyNiceNumbers();
}

void AddBars(QChart& chart, const TChartSpec& spec, bool horizontal) {
  // "Colores" on a single series: one colour per bar. The library colours
  // whole bar sets, so each category becomes a set of its own, stacked on
  // the others' zeros; the legend then names the points, as it should.
  const bool each = spec.Options.ColourEach && spec.Series.size() == 1;
  // Distribution 2 is the stacked one, which the one-set-per-category layout needs: side by side,
  // the zeros of the other sets would take up room.
  int distribution = each ? 2 : spec.Options.BarDistribution;
  QAbstractBarSeries* bars = nullptr;
  switch (distribution) {
    // The two branches create unrelated pointer types, so one is cast to the common base to give
    // the conditional a single type.
    case 2: bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries) : new QStackedBarSeries; break;
    case 3: bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries) : new QPercentBarSeries; break;
    // "none" overlaps the bars in depth, which a flat chart cannot show:
    // side by side.
    default: bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries; break;
  }
  auto add_set = [&](const QString& name, const std::vector<double>& values, uint32_t colour) {
    auto* set = new QBarSet(name);
    for (double value : values) set->append(value);
    set->setBrush(QBrush(Colour(colour), BrushOf(spec.Options.Brush)));
    set->setBorderColor(Qt::black);
    bars->append(set);
  };
  if (each) {
    const std::vector<double> values = PerCategory(spec, spec.Series.front());
    for (std::size_t c = 0; c < values.size(); ++c) {
      // Values 5, 8 and 3 become the sets {5,0,0}, {0,8,0} and {0,0,3}, each with the colour of
      // its category index instead of the series' own.
      std::vector<double> only(values.size(), 0.0);
      only[c] = values[c];
      add_set(Q(spec.Categories[c]), only, SeriesColour(static_cast<int>(c)));
    }
  } else {
    for (const TChartSpecSeries& series : spec.Series) add_set(Q(series.Title), PerCategory(spec, series), series.Colour);
  }
  if (spec.Options.Marks != 0) {
    bars->setLabelsVisible(true);
    bars->setLabelsFormat(QStringLiteral("@value"));
  }
  chart.addSeries(bars);
}

QLineSeries* LineOf(const std::vector<double>& values, bool stairs) {
  auto* line = new QLineSeries;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = static_cast<double>(i);
    // The extra point repeats the previous value at the new x, giving a flat run and then a
    // vertical step: 4 and 7 become (0,4), (1,4), (1,7).
    if (stairs && i > 0) line->append(x, values[i - 1]);
    line->append(x, values[i]);
  }
  return line;
}

void AddXY(QChart& chart, const TChartSpec& spec) {
  const int type = spec.Options.Type;
  // For areas, `below` is the running sum of the series already drawn, and `totals` the full sum
  // per category. The totals need a pass of their own because the first area's percentage already
  // depends on the last series.
  std::vector<double> below(spec.Categories.size(), 0.0);
  std::vector<double> totals(spec.Categories.size(), 0.0);
  for (const TChartSpecSeries& series : spec.Series) {
    const std::vector<double> v = PerCategory(spec, series);
    for (std::size_t c = 0; c < v.size(); ++c) totals[c] += v[c];
  }
  for (const TChartSpecSeries& series : spec.Series) {
    std::vector<double> values = PerCategory(spec, series);
    QAbstractSeries* added = nullptr;
    if (type == kChartPoints) {
      auto* points = new QScatterSeries;
      for (std::size_t i = 0; i < values.size(); ++i) points->append(static_cast<double>(i), values[i]);
      points->setMarkerShape(ShapeOf(spec.Options.PointerStyle));
      points->setMarkerSize(10);
      points->setColor(Colour(series.Colour));
      if (spec.Options.Marks != 0) {
        points->setPointLabelsVisible(true);
        // Mark style 9 labels each point with its x, the category index; the other styles show the
        // value.
        points->setPointLabelsFormat(spec.Options.Marks == 9 ? QStringLiteral("@xPoint") : QStringLiteral("@yPoint"));
      }
      added = points;
    } else if (type == kChartLine) {
      QLineSeries* line = LineOf(values, spec.Options.Stairs);
      line->setColor(Colour(series.Colour));
      QPen pen = line->pen();
      pen.setWidth(2);
      line->setPen(pen);
      if (spec.Options.Marks != 0) {
        line->setPointLabelsVisible(true);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
      }
      added = line;
    } else {
      // Distribution 0 rests each area on the zero line; the others start from the top of the
      // series before.
      std::vector<double> low = spec.Options.AreaDistribution == 0 ? std::vector<double>(values.size(), 0.0) : below;
      std::vector<double> high = values;
      for (std::size_t c = 0; c < values.size(); ++c) {
        // With series of 30 and 50 the total is 80, so the first area spans 0 to 37.5 and the
        // second 37.5 to 100. A total of 0 skips the division and keeps the plain values.
        if (spec.Options.AreaDistribution == 2 && totals[c] != 0) {
          low[c] = below[c] * 100 / totals[c];
          high[c] = (below[c] + values[c]) * 100 / totals[c];
        } else if (spec.Options.AreaDistribution == 1) {
          // The same 30 and 50 stacked span 0 to 30 and 30 to 80.
          high[c] = below[c] + values[c];
        }
        // Must come after both edges are computed, since they need the sum without this series.
        below[c] += values[c];
      }
      QLineSeries* upper = LineOf(high, spec.Options.Stairs);
      QLineSeries* lower = LineOf(low, spec.Options.Stairs);
      auto* area = new QAreaSeries(upper, lower);
      // The area does not own its edges.
      upper->setParent(area);
      lower->setParent(area);
      area->setBrush(QBrush(Colour(series.Colour), BrushOf(spec.Options.Brush)));
      area->setPen(QPen(Qt::black));
      added = area;
    }
    added->setName(Q(series.Title));
    chart.addSeries(added);
  }
}

// Draws only the first series, as a pie shows one set of shares. Without any series an empty pie
// is still added.
void AddPie(QChart& chart, const TChartSpec& spec) {
  auto* pie = new QPieSeries;
  if (!spec.Series.empty()) {
    const TChartSpecSeries& series = spec.Series.front();
    pie->setName(Q(series.Title));
    double total = 0;
    // Negative values are left out of the total, so they do not inflate the shares of the others.
    for (const TChartPoint& point : series.Points) total += std::max(0.0, point.Value);
    double others = 0;
    int colour = 0;
    for (const TChartPoint& point : series.Points) {
      const double share = total > 0 ? point.Value * 100 / total : 0;
      // Small shares are gathered into one slice: of 50, 45 and 5 with GroupPercent 10, the 5 goes
      // to "Otros".
      if (spec.Options.GroupPercent > 0 && share < spec.Options.GroupPercent) {
        others += point.Value;
        continue;
      }
      QPieSlice* slice = pie->append(Q(point.Label), point.Value);
      slice->setBrush(Colour(SeriesColour(colour++)));
      slice->setBorderColor(Qt::black);
    }
    if (others > 0) {
      QPieSlice* slice = pie->append(QStringLiteral("Otros"), others);
      // The counter moved on only for slices that were kept, so this one takes the next unused
      // number.
      slice->setBrush(Colour(SeriesColour(colour)));
    }
    // Runs after "Otros" is added, so that slice can be the exploded one too. Of equal slices the
    // first wins, because the comparison is strict.
    if (spec.Options.ExplodeBiggest && !pie->slices().isEmpty()) {
      QPieSlice* biggest = pie->slices().front();
      for (QPieSlice* slice : pie->slices())
        if (slice->value() > biggest->value()) biggest = slice;
      biggest->setExploded(true);
      biggest->setExplodeDistanceFactor(0.15);
    }
    if (spec.Options.Marks != 0)
      for (QPieSlice* slice : pie->slices()) {
        slice->setLabelVisible(true);
        slice->setLabelArmLengthFactor(0.1);
      }
    if (!spec.Options.PieCircled) pie->setPieSize(0.85);
  }
  chart.addSeries(pie);
}

void AddLines(QChart& chart, const TChartSpec& spec, bool horizontal) {
  // The length follows the first series: 12 points give a line from index 0 to 11, and no series
  // gives lines without points.
  const std::size_t count = spec.Series.empty() ? 0 : spec.Series.front().Points.size();
  for (const TChartSpecLine& line : spec.Lines) {
    auto* series = new QLineSeries;
    series->setName(Q(line.Title));
    for (std::size_t i = 0; i < count; ++i) {
      const double at = static_cast<double>(i);
      if (horizontal)
        series->append(line.Value, at);
      else
        series->append(at, line.Value);
    }
    series->setColor(Colour(line.Colour));
    chart.addSeries(series);
  }
}

}  // namespace

QChart* BuildChart(const TChartSpec& spec) {
  auto* chart = new QChart;
  // PaintChart renders right after building, and an animated chart would be caught in its starting
  // state.
  chart->setAnimationOptions(QChart::NoAnimation);
  QStringList title;
  // The title is shown as HTML because of the line breaks, so a "<" or "&" in the text must be
  // escaped to appear as typed.
  if (spec.Options.TitleVisible)
    for (const std::string& line : spec.Title) title << Q(line).toHtmlEscaped();
  QStringList foot;
  if (spec.Options.FootVisible)
    for (const std::string& line : spec.Foot) foot << Q(line).toHtmlEscaped();
  // The library has one title: the foot lines go under it, smaller.
  QString text = title.join(QStringLiteral("<br>"));
  if (!foot.isEmpty()) text += QStringLiteral("<br><small>") + foot.join(QStringLiteral(" — ")) + QStringLiteral("</small>");
  chart->setTitle(text);
  const int type = spec.Options.Type;
  const bool horizontal = type == kChartHorizontalBar;
  if (type == kChartPie) {
    AddPie(*chart, spec);
  } else {
    if (type == kChartBar || type == kChartHorizontalBar)
      AddBars(*chart, spec, horizontal);
    else
      AddXY(*chart, spec);
    // The constant lines must be in the chart before AttachAxes, or they would get no axes and not
    // share the bars' scale.
    AddLines(*chart, spec, horizontal);
    AttachAxes(*chart, spec, horizontal);
  }
  ApplyLegend(*chart, spec.Options.Legend);
  return chart;
}

void PaintChart(const TChartSpec& spec, QSizeF size, QPainter& painter, const QRectF& target) {
  QGraphicsScene scene;
  QChart* chart = BuildChart(spec);
  scene.addItem(chart);  // the scene owns it
  chart->resize(size);
  // The chart lays itself out on posted layout requests.
  QCoreApplication::sendPostedEvents();
  chart->layout()->activate();
  scene.setSceneRect(QRectF(QPointF(0, 0), size));
  // QGraphicsScene::render keeps the aspect ratio by default, so a target of other proportions is
  // not filled completely.
  scene.render(&painter, target, QRectF(QPointF(0, 0), size));
}

QImage ChartImage(const TChartSpec& spec, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before anything is drawn on it.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintChart(spec, QSizeF(size), painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}
