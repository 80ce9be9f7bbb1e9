// TKelvoReporteNewCierreForm: the cash count's cut printed as a report built
// in code, for stations without a fiscal printer. A4 portrait, 10 mm
// margins: the company heading and "Corte de Caja (X)" or "Cierre de Caja
// (Z)", one row per summary line, the payments under "Formas de Pago" with
// the drawer blocks per currency below them (blocks and rows without an
// amount taken out, the footer shortened by what they took), and the drawer
// movements under "Manejo de Caja" with their totals per currency.
#pragma once

#include <string>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"
#include "reports/cash_count.h"

class TextMeasurer;

class TKelvoReporteNewCierreForm {
 public:
  static constexpr double kFooterDetalleHeight = 530;

  // REQUIRES: `count` and `measurer` outlive the report.
  TKelvoReporteNewCierreForm(const TCashCount& count, const TextMeasurer& measurer);

  // A Z cut: the title reads "Cierre de Caja (Z)".
  bool OmitirDetalle = false;
  // The station's 80-column option, font name and least font size.
  bool SinMargenes = false;
  std::string StringFont;
  int SizeFuentesX = 0;

  // The blocks and movement totals placed for the count's figures.
  void PrepareBandaTotales();
  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  void QuickRepBeforePrint(LayoutDocument& doc) const;
  std::string RowTitle(const TNodoListaArqueo& line) const;
  std::string Amount(Currency value) const;

  const TCashCount& count_;
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int main_band_ = -1, detalle_band_ = -1, manejo_band_ = -1;
};
