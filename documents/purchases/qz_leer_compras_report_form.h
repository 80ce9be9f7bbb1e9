// TqzLeerComprasReportForm: the planning list print, built in code on the
// layout runtime. Every product line with a quantity, its open orders,
// stock, quantity and the sales of the named period slots, each size/colour
// product followed by its own chosen cells, "Total Items " at the foot of
// every page and at the end. Letter landscape; with only the current
// period the page turns portrait with one " Ventas" column. It reads the
// planner's lines and cells; it owns no data.
#pragma once

#include <array>
#include <string>

#include "documents/purchases/purchase_planner.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TqzLeerComprasReportForm {
 public:
  // REQUIRES: `lines`, `cells` and `measurer` outlive the report.
  TqzLeerComprasReportForm(const TListaNodos& lines, const TListaNodos& cells, const TextMeasurer& measurer);

  // ---- Set before ActiveColumnas.
  bool OrigenCodigo = true;  // the code column shows codes, else references
  std::string Titulo;        // TitReporte and SubTitReporte
  // Title1 … Title8 (index 0 … 7); Title3 and Title4 keep theirs.
  std::array<std::string, 8> Titulos{};

  // Takes the titles in and removes the columns of the empty period slots.
  void ActiveColumnas();
  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TListaNodos& lines_;
  const TListaNodos& cells_;
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int string_ = -1, tallas_ = -1;
  bool logo_done_ = false;
};

// Format("%18.0N", x), or with the quantity decimals when x has a
// fraction; trimmed.
std::string ReviewDecimales(Currency x);
