// TPrintEstadistics: the printed statistics of one year, a report built in
// code on the layout runtime. A4 portrait; the title band carries the
// company block (logo placed once by AlinearTitulos), the title, date, time
// and page and the two-row header (the twelve period names and "Mes
// Actual"); later pages repeat the subtitle and the header; one detail band
// per value kind: its title, the twelve values in two rows of six, the
// current period under "Mes Actual", and "Total Enero-Diciembre " with the
// sum of the twelve (the current period is printed, not added).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

class TPrintEstadistics {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TPrintEstadistics(const TextMeasurer& measurer);

  std::string Caption;                        // the subtitle and title
  std::array<std::string, 12> PeriodNames{};  // the header's period names
  std::vector<std::string> DataTitulos;       // each kind's shown title
  std::vector<bool> DeciTitulos;              // per kind: no decimals
  std::vector<std::array<double, 13>> DataPrint;  // periods 0-11, 12 the current one

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool ImageInit = false;  // the logo has been placed
};

// The error text of a printout that could not be made.
inline constexpr const char* kImpresionNoGenerada =
    "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  adecuadamente "
    "instalado.";
