// TKelvoReporteSerialesForm: the printed serial inquiry, a report built in
// code on the layout runtime. The title band carries the company block
// (Nombre_Empresa, Direccion01, Direccion02, Telefonos, FechaSistema, the
// logo placed by AlinearTitulos once per report), the searched serial and
// the product caption QRLabel10; the item band BandaItems prints one entry
// per movement with the texts the inquiry list shows.
#pragma once

#include <string>
#include <vector>

#include "documents/framework/serial_trace.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TKelvoReporteSerialesForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoReporteSerialesForm(const TextMeasurer& measurer);

  std::string Serial;                // the searched serial
  std::string Producto;              // QRLabel10's caption
  std::vector<TRegConsulta> Items;   // BandaItems' entries, in list order

  // The report's layout (before any pass).
  const LayoutDocument& Layout() const { return layout_; }
  // One pass over the entries.
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int items_band_ = -1;
  bool logo_done_ = false;  // AlinearTitulos has run for this report
};
