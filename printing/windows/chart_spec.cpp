/*
 * Flattens a chart's data and the window's options into one TChartSpec: colour indices become RGB
 * values, point labels become a list of categories without repeats, and the requested average,
 * maximum or minimum lines are worked out from the same series. The option name lists are kept
 * here too.
 */
#include "printing/windows/chart_spec.h"

#include <algorithm>

namespace {
// navy, yellow, red, black, silver, aqua, maroon, green, olive, purple,
// teal, gray, lime, blue, fuchsia.
constexpr uint32_t kGColor[] = {0x000080, 0xFFFF00, 0xFF0000, 0x000000, 0xC0C0C0, 0x00FFFF, 0x800000, 0x008000,
                                0x808000, 0x800080, 0x008080, 0x808080, 0x00FF00, 0x0000FF, 0xFF00FF};
constexpr int kGColorCount = static_cast<int>(sizeof(kGColor) / sizeof(kGColor[0]));
}  // namespace

// The double remainder keeps a negative index inside the table: 15 gives 0, and -1 gives (-1 + 15)
// % 15 = 14.
uint32_t SeriesColour(int index) { return kGColor[((index % kGColorCount) + kGColorCount) % kGColorCount]; }

TChartSpec MakeChartSpec(const TChartSeriesSet& set, const TChartOptions& options,
                         const std::vector<TChartLine>& lines) {
  TChartSpec spec;
  spec.Options = options;
  spec.Title = set.Title;
  spec.Foot = set.Foot;
  if (!set.Title.empty()) spec.LeftAxisTitle = set.Title.front();
  std::vector<TChartSeriesData> data;
  for (const TChartSeriesData& series : set.Series) {
    spec.Series.push_back({series.Title, SeriesColour(series.Colour), options.ColourEach, series.Points});
    data.push_back(series);
    for (const TChartPoint& point : series.Points)
      if (std::find(spec.Categories.begin(), spec.Categories.end(), point.Label) == spec.Categories.end())
        spec.Categories.push_back(point.Label);
  }
  if (options.Type != kChartPie) {
    // The lines take up the colour table where the series positions end: after three series they
    // use indices 3, 4 and 5.
    int colour = static_cast<int>(spec.Series.size());
    for (TChartLine line : lines) {
      const double value = ChartLineValue(line, data);
      spec.Lines.push_back({ChartLineTitle(line, value), value, SeriesColour(colour++)});
    }
  }
  return spec;
}

// The positions match the numbers of TChartOptions::Marks, so a new name belongs at the end.
const std::vector<std::string>& MarkStyleNames() {
  static const std::vector<std::string> names = {
      "No incluir marcas", "Valor", "Porcentaje", "Etiqueta", "Etiqueta y porcentaje", "Etiqueta y valor",
      "Leyenda", "Porcentaje y total", "Etiqueta, porcentaje y total", "Valor X"};
  return names;
}

// Same rule for TChartOptions::PointerStyle; its default 1 is "Circulo".
const std::vector<std::string>& PointerStyleNames() {
  static const std::vector<std::string> names = {"Rectangulo", "Circulo", "Triangulo", "Diamante", "Estrella",
                                                 "Pentagono"};
  return names;
}
