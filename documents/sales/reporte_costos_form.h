// TKelvoReporteViewCostosForm: the printout of a sale's price adjustment
// ("Ajuste de Precios"), a report built in code on the layout runtime:
// landscape Letter, titled "Costos". The title band carries the company
// block (logo placed once by AlinearTitulos), the date, time and page, the
// view chosen (kind of cost, tax, currency and factor) and the column
// titles; the page header repeats the heading and the titles on later
// pages; one detail band per line; the summary holds the totals as the
// dialog shows them; the page footer is a rule.
#pragma once

#include <string>
#include <vector>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

// One detail line, texts as printed.
struct TReporteCostosFila {
  std::string Code, Descripcion, Cantidad, Precio, Costo, Utilidad, Porcentaje;
};

class TKelvoReporteViewCostosForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReporteViewCostosForm(const TextMeasurer& measurer);

  // The labels the dialog fills (captions included where the dialog shows
  // them in the label).
  std::string Label_Tipo, Label_TipoCosto, Label_Iva, Label_Moneda, Label_Factor;
  // The seven column titles (" Código", " Descripción", " Cantidad", …).
  std::vector<std::string> Titles;
  std::vector<TReporteCostosFila> Rows;
  std::string LTotal_Items, LTotal_Bruto;
  std::string LMTotal_Bruto, LMCosto_Promedio, LMUtilidad, LPUtilidadPromedio;
  std::string LMCosto_Actual, LMUtilidad_Actual, LPUtilidad_Actual;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool logo_done_ = false;
};
