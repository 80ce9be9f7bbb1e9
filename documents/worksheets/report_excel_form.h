// TKelvoReportExcelForm: the rows of a spreadsheet import printed, one line
// each with the key, description, lot (when lots were read) and the named
// price levels. Built in code on the layout runtime (Letter landscape); the
// margins, detail font and logo flag come from the launchers' margins file
// ("Margenes1.qz", else "Margenes.qz"); without one the report keeps its
// own.
#pragma once

#include <QString>

#include <vector>

#include "documents/worksheets/spreadsheet_import.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TKelvoReportExcelForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReportExcelForm(const TextMeasurer& measurer);

  // ---- Set by the caller: the rows in print order.
  std::vector<const TImportExcel*> Items;
  QString NameCodigo = QStringLiteral("Código");
  bool RFilterLote = false;

  int TotalRegistros = 0;
  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool logo_done_ = false;
};
