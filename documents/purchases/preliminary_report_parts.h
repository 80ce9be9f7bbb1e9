// The parts the two preliminary prints of requisition processing share:
// the number text, the silver column titles, the title band and page
// header with their company and date labels, the total and "Continua ...".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/money.h"
#include "printing/report/layout_document.h"

struct TColumnaPreliminar {
  const char* Nombre;
  const char* Texto;
  double Left, Width;
};

// "%18.nN", trimmed.
std::string CifraPreliminar(Currency value, int decimals);
// A silver column title with navy text; white with a line under it when
// bold headers are off.
LayoutComponent TituloPreliminar(const QString& name, const char* caption, double left, double top, double width);
// Letter, 10 mm margins, Arial 8; the title band (company, "Fecha :",
// "Hora :", "Pág :", TitReporte and the column titles "T"+name at
// `columns_top`) and the page header (SubTitReporte and the titles
// "H"+name). Returns the title band.
int AddEncabezadosPreliminares(LayoutDocument& layout, const std::vector<TColumnaPreliminar>& columnas,
                               double title_height, double columns_top);
// The bands under the headings: BandaSubTitulos (the line titles "P" +
// name, again at the top of each later page), the group band
// BandaProveedores with EditField0… at `grupo`'s places (right-aligned from
// `grupo_derecha` on) and its line band BandaProductos with the titles and
// fields SubField0… at `lineas`' places. Returns the group and line bands.
std::pair<int, int> AddBandasDetalle(LayoutDocument& layout, const std::vector<TColumnaPreliminar>& grupo,
                                     std::size_t grupo_derecha, const std::vector<TColumnaPreliminar>& lineas);
// The summary band BandaTotal (a line and LabTot2) `summary_height` high
// and the page footer "Continua ...". Returns the summary band.
int AddCierrePreliminar(LayoutDocument& layout, double summary_height);
// The company labels, both dates and the title and subtitle texts.
void LlenarEncabezadosPreliminares(LayoutDocument& doc, const std::string& title);
