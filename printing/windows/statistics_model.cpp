/*
 * Holds three years of figures in one flat vector and derives from them totals, averages, cell
 * texts and a trend projection. Access goes through Value, which checks the indexes, except in
 * Clear and through Values(). The marker characters in a kind's title decide its shown name and
 * decimals. MakeCalc and ProyectarData overwrite cells in place, so totals have to be calculated
 * again after the periods change. The free functions take labels and captions from the settings.
 */
#include "printing/windows/statistics_model.h"

#include <stdexcept>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

const char* const kMonths[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                               "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Without the marker, find gives npos and substr returns the whole text.
std::string Before(const std::string& text, char marker) { return text.substr(0, text.find(marker)); }
bool Has(const std::string& text, char marker) { return text.find(marker) != std::string::npos; }

}  // namespace

TStatisticsModel::TStatisticsModel(int kinds)
    : Titulos(static_cast<std::size_t>(kinds)),
      SourceValue(static_cast<std::size_t>(kYears * kPeriods * kinds), 0.0) {}

// Kinds lie side by side within a period, and periods within a year. With 4 kinds, year 1, period
// 13, kind 2 is at (1 * 17 + 13) * 4 + 2 = 122. The step is the size of Titulos, so titles may be
// changed but that vector must not be resized on its own.
double& TStatisticsModel::Value(int year, int period, int kind) {
  if (year < 0 || year >= kYears || period < 0 || period >= kPeriods || kind < 0 || kind >= Kinds())
    throw std::out_of_range("statistics cell");
  return SourceValue[static_cast<std::size_t>((year * kPeriods + period) * Kinds() + kind)];
}

double TStatisticsModel::Value(int year, int period, int kind) const {
  // Shares the one bounds check. The other overload only returns a reference, which is copied
  // here, so the cast writes nothing.
  return const_cast<TStatisticsModel*>(this)->Value(year, period, kind);
}

// "$" is looked for first, then "#", then "?", and the text from the marker on is dropped.
// "Costo$" with the currency name "Bs" becomes "Costo Bs".
std::string TStatisticsModel::ShownTitle(int kind) const {
  const std::string& title = Titulos.at(static_cast<std::size_t>(kind));
  if (Has(title, '$')) return Before(title, '$') + " " + GetMonedaLocal;
  if (Has(title, '#')) return Before(title, '#');
  if (Has(title, '?')) return Before(title, '?');
  return title;
}

bool TStatisticsModel::IsQuantity(int kind) const {
  const std::string& title = Titulos.at(static_cast<std::size_t>(kind));
  return !Has(title, '$') && Has(title, '#');
}

int TStatisticsModel::Decimals(int kind, bool hide_step) const {
  const std::string& title = Titulos.at(static_cast<std::size_t>(kind));
  const TKelvoSettings& s = Settings();
  int decimals;
  // A title without "#" or "$" gets the amount decimals only while no local currency name is set,
  // and 0 otherwise.
  if (Has(title, '#'))
    decimals = s.DecimalAllowCtd;
  else
    decimals = Has(title, '$') || GetMonedaLocal.empty() ? s.DecimalAllowMto : 0;
  // "?" overrides whatever the other markers chose.
  if (Has(title, '?')) decimals = 0;
  if (hide_step && HideDecimal && IsQuantity(kind)) decimals = 0;
  return decimals;
}

void TStatisticsModel::MakeCalc(int year) {
  for (int k = 0; k < Kinds(); ++k) {
    double sum = 0;
    // Period 12 is the empty separator: 0 unless a stored record says else.
    for (int p = 0; p <= 12; ++p) sum += Value(year, p, k);
    Value(year, kTotalRow, k) = sum;
    // Divides by 12 even if some periods are 0: six periods of 100 give a total of 600 and an
    // average of 50.
    Value(year, kAverageRow, k) = sum / 12;
  }
}

std::string TStatisticsModel::CellText(int year, int period, int kind) const {
  if (period == 12 || period == 15) return {};
  const std::string format = "%100." + std::to_string(Decimals(kind)) + "N";
  // The width of 100 pads the number with spaces on the left, and these are cut off below.
  std::string text = Format(format, {Value(year, period, kind)});
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// For each kind, over the twelve periods y[0..11]: n the periods that are
// not 0, the mean of y the whole sum over n. The line is fitted over the
// FIRST n periods (x = 0 … n − 1), zeros among them included, as the
// program always did; its values at n … n + 11 become the twelve periods,
// 0 where negative. Fewer than two values: nothing to fit, kept as they are.
void TStatisticsModel::ProyectarData(int year) {
  for (int k = 0; k < Kinds(); ++k) {
    double sum = 0;
    int n = 0;
    for (int r = 0; r < 12; ++r) {
      const double y = Value(year, r, k);
      sum += y;
      if (y != 0) ++n;
    }
    // Two values or more also keep sxx above 0, so the slope's division is defined.
    if (n >= 2) {
      // The means and the slope are members because Ecuacion_de_Tendencia reads them. They are
      // complete before any period is overwritten, and afterwards they describe the last kind that
      // was fitted.
      y_mean_ = sum / n;
      x_mean_ = 0;
      for (int x = 0; x < n; ++x) x_mean_ += x;
      x_mean_ /= n;
      double sxx = 0, sxy = 0;
      for (int x = 0; x < n; ++x) {
        sxx += (x - x_mean_) * (x - x_mean_);
        sxy += (x - x_mean_) * (Value(year, x, k) - y_mean_);
      }
      b_ = sxy / sxx;
      for (int r = 0; r < 12; ++r) {
        // With 10, 20, 30 and then zeros, n is 3, the means are x 1 and y 20, and the slope is 20
        // / 2 = 10. The first projected value, at x = 3, is 30 - (10 - 20) = 40, the next 50.
        const double projected = Ecuacion_de_Tendencia(n + r);
        Value(year, r, k) = projected < 0 ? 0 : projected;
      }
    }
    // The current period is cleared even for a kind that was not fitted.
    Value(year, kCurrentRow, k) = 0;
  }
}

void TStatisticsModel::Clear() { std::fill(SourceValue.begin(), SourceValue.end(), 0.0); }

std::array<std::string, 17> StatisticsPeriodLabels(int year) {
  const TKelvoSettings& s = Settings();
  std::array<std::string, 17> labels;
  // The descriptions are stored oldest year first: year 2 starts at 0, year 1 at 12 and year 0 at
  // 24. at() throws if the settings hold fewer entries than that needs.
  const int first = (2 - year) * 12;
  for (int p = 0; p < 12; ++p) {
    const std::string& description = s.PeriodosDescription.at(static_cast<std::size_t>(first + p));
    labels[static_cast<std::size_t>(p)] = description.empty() ? kMonths[p] : Utf8Left(description, 20);
  }
  labels[13] = "Total";
  labels[14] = "Promedio";
  labels[16] = s.NamePeriodo.empty() ? "Período Actual" : s.NamePeriodo;
  return labels;
}

std::string StatisticsYearCaption(int year) {
  const TKelvoSettings& s = Settings();
  // Any year other than 0 and 1 gets the oldest caption.
  return year == 0 ? s.StdAno2000 : year == 1 ? s.StdAno1999 : s.StdAno1998;
}
