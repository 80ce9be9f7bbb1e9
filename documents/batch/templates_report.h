// TqzPlantillaVentasReportForm: the printed list of the sales templates
// ticked in the templates window, a report built in code on the layout
// runtime: the company heading, one row per template (code, description,
// status and its total price with taxes on every named level), optionally
// its lines with their totals, each template on its own page when asked,
// and "n Items." at the end and at the foot of every page.
//
// Invariants:
//  1. A level without a name prints no column; with three or more of them
//     the page turns to portrait.
//  2. A line's prices follow the templates window: its stored prices in a
//     manual template, else the current ones (a lot's foreign price
//     converted, LoadPreciosParte); a line whose product is gone prints
//     its code only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/batch/template_prices.h"
#include "documents/batch/template_store.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class QWidget;
class TextMeasurer;

// One printed line of a template.
struct TTemplateReportLine {
  std::string Codigo, Descripcion;
  Currency Cantidad;
  std::optional<TPriceSet> Precios;  // per unit; none when the product is gone
};

// One printed template.
struct TTemplateReportEntry {
  std::string Codigo, Descripcion, Status;  // "Activa" or "Inactiva"
  TPriceSet Precios;                        // the template's six price sets
  std::vector<TTemplateReportLine> Lineas;
};

// The templates `codes` as the report prints them: a manual template with
// its stored prices, an automatic one with the current prices of its lines.
std::vector<TTemplateReportEntry> TemplateReportEntries(TTemplateStore& store, const std::vector<std::string>& codes,
                                                        const TTemplatePrices& prices, ITemplatePriceSource& source);

class TqzPlantillaVentasReportForm {
 public:
  // REQUIRES: `measurer` outlives the report. The named levels are read
  // now.
  explicit TqzPlantillaVentasReportForm(const TextMeasurer& measurer);

  // ---- Set by the window.
  std::string ReportTitle;
  std::vector<TTemplateReportEntry> Entries;
  bool CheckDetalle = false;  // "Incluir detalle de productos"
  bool CheckPagina = false;   // "Imprimir una por página" (with the lines only)

  // ---- Results.
  int Printed = 0;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  std::vector<int> levels_;  // the named levels, in order
  int template_band_ = -1, line_band_ = -1, separator_band_ = -1;
  bool logo_done_ = false;
};

// The preview of the report, from which it prints or goes to the "PDF"
// printer. Answers whether it was shown.
bool PreviewTemplatesReport(TqzPlantillaVentasReportForm& report);
