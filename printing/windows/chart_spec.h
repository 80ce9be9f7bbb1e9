// TChartSpec: one chart as the chart window shows, prints and saves it,
// without any drawing: its kind, series, labels, colours, legend, marks,
// titles and foot lines. Made from TChartData and the window's options;
// BuildChart (chart_builder.h) turns it into the library's chart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/windows/chart_data.h"

// The chart types, as the menu "&Tipo de Gráfico" numbers them.
enum TChartType : int { kChartBar = 0, kChartHorizontalBar, kChartArea, kChartPie, kChartLine, kChartPoints };

// The option controls of the chart window's notebook. The 3D settings are
// kept but the chart is drawn flat: the library draws no 3D charts.
struct TChartOptions {
  int Type = kChartBar;
  int BarStyle = 0;         // "Rectangulo" … (kept; drawn as rectangles)
  int BarDistribution = 1;  // none, side by side, stacked, stacked 100 %
  int Brush = 0;            // "Diseño :": 0 solid, then seven patterns
  int Legend = 2;           // 0 none, 1 left, 2 right, 3 top, 4 bottom
  int Marks = 0;            // 0 none, 1 value, 2 percentage, 3 label, … 9 X value
  int AreaDistribution = 0; // none, stacked, stacked 100 %
  bool Stairs = false;
  int PointerStyle = 1;     // "Rectangulo", "Circulo", "Triangulo", "Diamante", "Estrella", "Pentagono"
  bool ColourEach = false;  // "Colores"
  bool PieCircled = true;
  bool PieNoPatterns = true;
  bool ExplodeBiggest = false;
  int GroupPercent = 0;     // slices below this percentage become "Otros"
  bool TitleVisible = true;
  bool FootVisible = true;
  bool Enabled3D = true, Orthogonal = true;
  int ZoomText = 100, Percent3D = 15, Zoom = 100, Rotation = 345, Elevation = 345, Perspective = 15;
};

struct TChartSpecSeries {
  std::string Title;
  uint32_t Colour = 0;  // 0xRRGGBB
  bool ColourEach = false;
  std::vector<TChartPoint> Points;
};

struct TChartSpecLine {
  std::string Title;
  double Value = 0;
  uint32_t Colour = 0;
};

struct TChartSpec {
  TChartOptions Options;
  std::vector<std::string> Title, Foot;
  std::string LeftAxisTitle;
  std::vector<std::string> Categories;  // every label, in order of first use
  std::vector<TChartSpecSeries> Series;
  std::vector<TChartSpecLine> Lines;    // average, maximum, minimum, as added
};

// The series colour table, from 0; beyond the fifteenth it starts over.
uint32_t SeriesColour(int index);
// The spec of `set` under `options`; `lines` are the extra lines asked for,
// in order (none for a pie).
TChartSpec MakeChartSpec(const TChartSeriesSet& set, const TChartOptions& options,
                         const std::vector<TChartLine>& lines);
// The names of the option lists, as the notebook shows them.
const std::vector<std::string>& MarkStyleNames();
const std::vector<std::string>& PointerStyleNames();
