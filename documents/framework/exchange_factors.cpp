/*
 * Works out date ranges, the query text, the average and the column widths for a list of exchange
 * factors. RangoCambios gives the two dates that SentenciaCambios can put in its query, and
 * PromedioCambios averages the nodes it is handed. Nothing here runs the query or keeps state
 * between calls.
 */
#include "documents/framework/exchange_factors.h"

#include <cmath>

#include "core/pascal_format.h"
#include "core/whole_number.h"

TRangoFechas RangoCambios(int kind, TDateTime working, TDateTime inicio, TDateTime fin) {
  // The time of day is dropped, so every range starts and ends on whole dates.
  const TDateTime day = DateOf(working);
  switch (kind) {
    case kCambiosPeriodo:
      return {DateOf(inicio), DateOf(fin)};
    case kCambiosMes: {
      int year = 0, month = 0, unused = 0;
      DecodeDate(day, year, month, unused);
      return {EncodeDate(year, month, 1), EncodeDate(year, month, DaysInMonth(year, month))};
    }
    case kCambiosSemana: {
      // DayOfWeek: 1 Sunday .. 7 Saturday; Monday is 0 days back, Sunday 6.
      const int back = (DayOfWeek(day) + 5) % 7;
      // A Wednesday is 4, (4 + 5) % 7 = 2 days back to Monday, and six days on from there is
      // Sunday.
      return {day - back, day - back + 6};
    }
    default:
      return {day, day};
  }
}

void ConvertSQLDate(std::string& text, TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  text = Format("%4.4d", {year}) + "-" + Format("%2.2d", {month}) + "-" + Format("%2.2d", {day});
}

std::string SentenciaCambios(TDateTime desde, TDateTime hasta) {
  std::string from, to;
  ConvertSQLDate(from, desde);
  ConvertSQLDate(to, hasta);
  return "SELECT DISTINCT FTI_FACTORREFERENCIA,FTI_FECHAEMISION FROM SOperacionInv WHERE (FTI_TIPO=" +
         std::string("11") + ") AND (FTI_FACTORREFERENCIA>0.00) AND " + " (FTI_FECHAEMISION>='" + from + "'" +
         ") AND (FTI_FECHAEMISION<=" + "'" + to + "'" + ") " + " ORDER BY FTI_FECHAEMISION DESC";
}

Currency PromedioCambios(const std::vector<TNodoNonedas>& factores) {
  // Guards the division below against a count of zero.
  if (factores.empty()) return Currency();
  Currency sum;
  for (const TNodoNonedas& node : factores) sum += node.NewFactor;
  return sum / Currency::FromInteger(static_cast<int64_t>(factores.size()));
}

bool FactorCambiado(const TNodoNonedas& moneda) {
  // A tenth of the smallest step a factor holds (four decimals) would be
  // 0.00001: any stored difference counts.
  const Currency difference = moneda.NewFactor - moneda.ActualFactor;
  return std::fabs(difference.ToDouble()) > 0.00001;
}

std::vector<std::string> TitulosMonedas() {
  return {"00100Descripción", "00030Ultima actualización", "00050Cambio Anterior", "00050Factor Cambio"};
}

std::vector<TGridSection> ColumnasMonedas(int32_t header_width, double max_porcent_code,
                                          const std::vector<std::string>& titles) {
  TGridMetrics metrics;
  // The default widths are cleared, so a column's width comes from its title alone.
  metrics.ArrayMetrics.fill(0);
  for (std::size_t i = 0; i < titles.size() && i < metrics.ArrayMetrics.size(); ++i) {
    // "00100Descripción" gives 100; a prefix that is no whole number gives 0.
    metrics.ArrayMetrics[i] = WholeNumber(titles[i].substr(0, 5)).value_or(0);
  }
  std::vector<TGridSection> sections;
  // `sections` is still empty, which makes ResizeGrid create one per title before it fits them to
  // the header.
  metrics.ResizeGrid(header_width, max_porcent_code, titles, sections);
  return sections;
}
