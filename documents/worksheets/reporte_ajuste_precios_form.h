// TKelvoReporteAjustePreciosForm: the price sheet's preview before it is
// applied, one line per working-table row with its code (or reference),
// description and the named price levels read from the row's cost record.
// Built in code on the layout runtime: Letter landscape, 10 mm margins; the
// unnamed levels' room goes to the named columns (DistribuyeEspacio). Lot
// and presentation rows print price 1 only.
#pragma once

#include <functional>
#include <string>

#include "documents/worksheets/price_report_layout.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoReporteAjustePreciosForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReporteAjustePreciosForm(const TextMeasurer& measurer);

  // ---- Set by the caller.
  bool ImpConImpuesto = false;
  int IndexSort = 0;
  bool HReferencia = false;
  nuxtor::TNUXTORTable* DataSet = nullptr;
  std::string ReportTitle;
  std::string Title0 = "Código", Title1 = "Descripción", Title2;
  // After every row read: its position and the rows; false cancels.
  std::function<bool(int position, int total)> AfterScroll;

  // ---- Results.
  int TotalItems = 0;
  TPriceReportColumns Columns;  // as laid out by the last Prepare

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool logo_done_ = false;
};
