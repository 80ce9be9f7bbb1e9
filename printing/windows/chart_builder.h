// The one place that turns a TChartSpec into the chart library's QChart:
// the chart window shows it, prints it and saves it as a picture.
#pragma once

#include "printing/windows/chart_spec.h"

#include <QImage>
#include <QSize>

class QChart;
class QPainter;
class QRectF;

// A new chart (the caller owns it) drawn as `spec` says.
QChart* BuildChart(const TChartSpec& spec);
// The chart of `spec` laid out at `size` and drawn into `target` of
// `painter` (a printer's page, a picture), with no window shown.
void PaintChart(const TChartSpec& spec, QSizeF size, QPainter& painter, const QRectF& target);
// The chart of `spec` as a picture of `size` on white.
QImage ChartImage(const TChartSpec& spec, QSize size);
