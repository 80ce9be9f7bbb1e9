// TKelvoReportesVentasLoteForm: the printed list of a batch preliminary,
// "Preliminar de Facturación", a report built in code on the layout
// runtime: the company heading, one row per customer document (its lines,
// amount, last batch amount and advances), optionally its item lines from
// SDetalleLote with the customer's quantity and amount totals, the running
// totals at the foot of every page and the summary with the customers
// printed.
//
// Invariants:
//  1. Totals are those of the printed customers only; with ApplyFactor each
//     customer's amounts are multiplied by its exchange factor.
//  2. An item row prints only when visible; its amount is quantity × price
//     after discount for an exempt customer, × sale price otherwise.
//  3. An item row with an authorised person (neither empty nor "0") is
//     twice the height, the person's name on its second line.
#pragma once

#include <string>
#include <vector>

#include "documents/batch/batch_preliminary.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class QWidget;
class TextMeasurer;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoReportesVentasLoteForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReportesVentasLoteForm(const TextMeasurer& measurer);

  // ---- Set by the review window.
  std::vector<TRegFactLote> MainList;
  std::vector<bool> Selected;  // per entry of MainList; missing: not selected
  bool AllTrans = false;       // "Todas las Transacciones"
  bool IncludeDetalle = false; // "Detallar Items"
  nuxtor::TNUXTORTable* TableItem = nullptr;    // SDetalleLote, on FDI_CLIENTE
  nuxtor::TNUXTORTable* Autorizados = nullptr;  // Sautorizados, may be null
  bool ApplyFactor = false;
  std::string FechaTop;  // the run's cut-off date as text
  std::string LDetalle;  // the comment's first two lines
  // The review's column captions: customer code and name, item code and
  // description. Empty: " Código " and " Descripción ".
  std::string CodeTitle, NameTitle, ItemCodeTitle, ItemNameTitle;

  // ---- Results.
  int TotalRecord = 0;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  std::string PersonName(const std::string& key);

  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int customer_band_ = -1, item_band_ = -1, item_header_ = -1, item_footer_ = -1;
  bool logo_done_ = false;
};

// Prints the list directly: on the printer chosen in the printer dialog
// when the user may choose one, else on the application's printer ("PDF"
// included). Answers the file the "PDF" printer wrote, else empty; false
// in `printed` when the dialog was cancelled.
std::string PrintBatchList(TKelvoReportesVentasLoteForm& report, QWidget* owner, bool& printed);
