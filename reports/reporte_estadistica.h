// TqzReporteEstadisticaForm: the statistics report, a layout built in code.
// Letter landscape (portrait when few columns print): the title band with
// the company, "Estadisticas de Venta", the range, type, value, year and
// active state and the column headers; the page header repeats the
// headers; one line per selected master record with the chosen value per
// period, the total and average over the chosen periods and the current
// period; the page footer carries the totals of the rows printed up to that
// page, the summary the grand totals.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"
#include "reports/estadistica_query.h"
#include "reports/estadistica_rows.h"

class TextMeasurer;
class TReportProgress;

struct TStatisticsReportOptions {
  int Year = 0, Value = 0, Desde = 0, Hasta = 11;
  bool Codigo = true, Promedio = true, Actual = true;
  std::string Estadistica, Valor, Ano, Activo;  // the dialog's texts
  std::string CodeDesde, CodeHasta;
  std::array<std::string, 12> PeriodNames{};
};

class TqzReporteEstadisticaForm {
 public:
  static constexpr double kLandscapeWidth = 1008;  // letter less 0.25 in each side
  static constexpr double kPortraitWidth = 768;

  using RecordSource = std::function<TStatisticsRecord(const TStatisticsMaster&)>;

  // REQUIRES: `measurer` outlives the report.
  explicit TqzReporteEstadisticaForm(const TextMeasurer& measurer);

  TStatisticsReportOptions Options;
  // The progress of the rows: a step per row; a false answer ends them.
  TReportProgress* Progress = nullptr;
  // Set while a data-only text export runs: every printed row's line is
  // gathered in DataLines.
  bool ActiveFileTexto = false;
  QByteArray DataLines;
  int NumRegistros = 0;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare(const std::vector<TStatisticsMaster>& rows, const RecordSource& records);

 private:
  void QuickRepBeforePrint(LayoutDocument& doc, const TStatisticsColumns& columns) const;

  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
};
