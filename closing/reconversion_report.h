// TqzReconversionReporteForm: the reconversion summary as a one-page report
// built in code on the layout runtime: Letter portrait, the company heading,
// the title, date, time and page, the four column headings, one line per
// summary row (description, before, after, difference) and a closing rule.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "closing/reconversion_summary.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TqzReconversionReporteForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TqzReconversionReporteForm(const TextMeasurer& measurer);

  // The run's factor and the local currency symbol the headings name.
  double Factor = 1;
  std::string Simbolo;
  // One line of the string band.
  void AddLine(const TResumenFila& row) { rows_.push_back(row); }

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();
  // Printed straight on the default printer (no preview). Answers the file
  // the "PDF" pseudo-printer wrote, else empty; raises EPrinterError (system
  // message 93) when there is no printer.
  QString Print();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  std::vector<TResumenFila> rows_;
  int detail_band_ = -1;
  bool logo_done_ = false;
};
