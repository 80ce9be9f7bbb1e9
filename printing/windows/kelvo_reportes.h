// TKelvoReportes: the printed record of a master screen, a report built in
// code on the layout runtime. The title band carries the company block
// (logo placed once by AlinearTitulos) and the screen's caption; the page
// header repeats it; one detail line per printable field of the table, in
// table order, with the caption of its control, ": " and the text the
// screen shows; the page footer " Impreso :" with the date and "Pág :".
// What prints is what the user sees, not the stored value.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/new_control.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;
namespace nuxtor {
class TNUXTORTable;
}

// One printed line: a memo's lines, or one value.
struct TRegistroLinea {
  std::string Etiqueta;            // caption + ": "
  std::string Valor;               // NameField
  std::vector<std::string> Memo;   // MemoField, for memos
};

class TKelvoReportes {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReportes(const TextMeasurer& measurer);

  std::string TitReporte;                           // the screen's caption
  nuxtor::TNUXTORTable* F_TableReport = nullptr;    // the screen's table (open)
  const std::vector<TNewControl>* Registros = nullptr;  // the screen's controls

  // The lines as printed, in table order. A table field without a control
  // is left out (a layout omits fields on purpose); a control naming no
  // field of the table raises ErrorMessages "Error en el nombre de los
  // campos." (a broken layout).
  std::vector<TRegistroLinea> Lineas() const;
  const LayoutDocument& Layout() const { return layout_; }
  // One pass: a preview and a print give the same lines.
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool ImageInit = false;
};
