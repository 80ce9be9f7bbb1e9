// TKelvoReporteAjusteFisicoForm: the recount list of a stock count, one
// line per item whose count differs from its stock (units or detail
// units), with code (or reference), description, location and a blank rule
// for the recounted quantity. A report built in code on the layout runtime:
// Letter portrait, 10 mm margins, titled with the calling window's caption.
//
// Two sources: the count's working table (data-set mode) and a document's
// item list (list mode). Which rows print is decided without a display
// (DiferenciaRows); the window side shows the progress and asks
// "Cancelar la impresión ? " between records (PreviewDiferencias).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class QWidget;
class TextMeasurer;
namespace nuxtor {
class TNUXTORTable;
}

// One printed line.
struct TDiferenciaRow {
  std::string Code, Descripcion, Puesto;
};

// The working table's row printed: it differs in units or in detail units
// (CompareNumber mode 1); the first column shows the reference when
// ordered by a titled reference (item 2), else the code.
bool DiferenciaRow(nuxtor::TNUXTORTable& sheet, int index_sort, bool hide_referencia, TDiferenciaRow& row);
// A document line printed: its counted Cantidad differs from its
// CostoPrecio (the stock in that document); the third column shows the
// detail description when it differs from the description.
bool DiferenciaRow(const RegItemsProducto& item, TDiferenciaRow& row);

class TKelvoReporteAjusteFisicoForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReporteAjusteFisicoForm(const TextMeasurer& measurer);

  // ---- Set by the caller.
  bool ActiveFromList = false;                   // list mode
  const TDocumentEntries* SourceList = nullptr;  // list mode's lines
  int TotalItems = 0;                            // index of the last list item printed
  nuxtor::TNUXTORTable* DataSet = nullptr;       // data-set mode's working table
  int IndexSort = 0;
  bool HReferencia = false;
  std::string ReportTitle;
  std::string Title0, Title1, Title2, Title3 = " Fisico";
  // After every record read: its position and the records to read; false
  // cancels the job.
  std::function<bool(int position, int total)> AfterScroll;

  // ---- Results.
  int TotalRegistros = 0;

  const LayoutDocument& Layout() const { return layout_; }
  // The pages (Cancelled when AfterScroll stopped the job).
  PreparedPages Prepare();

 private:
  bool NextRow(TDiferenciaRow& row);

  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool logo_done_ = false;
  int ActualIndexList = 0;
  bool first_read_ = true;
  bool stopped_ = false;  // AfterScroll asked to stop
};

// The window side of "Diferencias": a progress window while the pages are
// prepared ("Leyendo n/m"), Esc or a click asks "Cancelar la impresión ? "
// (Yes stops the job), then the preview with every output it offers.
// Answers whether the preview was shown.
bool PreviewDiferencias(QWidget* owner, TKelvoReporteAjusteFisicoForm& report);

// A report's pages prepared under the progress window ("Leyendo n/m"; Esc
// or a click asks "Cancelar la impresión ? ", Yes stops the job), then
// previewed. `after_scroll` is the report's hook, set for the run and
// cleared after it. Answers whether the preview was shown.
bool PreviewWithProgress(QWidget* owner, std::function<bool(int, int)>& after_scroll, int total,
                         const std::string& report_title, const std::function<PreparedPages()>& prepare);
