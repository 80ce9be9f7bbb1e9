// How a report's table becomes pages (rules 1-3 and 8 of every code):
//
//   page 1       the parameter sheet: company heading, fiscal numbers, the
//                title, "Emitido: ", "Usuario: ", "Parámetros del reporte"
//                and the content's lines;
//   other pages  page header (company, title, "Desde … Hasta …",
//                "Página n de m"), column headers (bold with
//                Dll_EncabezadoStyle), then the table's lines: group
//                headers, detail rows, group footers and the summary, each
//                footer the exact sum of its rows;
//   every page   with Dll_EsCortesia, "Impreso el … por …" at its foot.
//
// Margins, font and the logo switch come from the margins file of the
// library's number (TReportPageSetup); columns that do not fit portrait
// letter paper print landscape, and narrower when even that is too small.
// The output-8 lines (ReportDataLines) come straight from the table.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"
#include "printing/report/text_measurer.h"
#include "reports/runner/report_block.h"
#include "reports/runner/report_content.h"
#include "printing/report_margins.h"
#include "reports/runner/report_table.h"

// The margins file's settings (printing/report_margins.h).
struct TReportPageSetup : TReportMargins {
  TReportPageSetup() = default;
  explicit TReportPageSetup(const TReportMargins& margins) : TReportMargins(margins) {}
};

// The margins file number of a library ("QZDLL03.DLL" → 5), 0 for a name
// that has none; the assembly codes 80-82 of "QZDLL02.DLL" use 20, and
// "QZDLL06.DLL" 3 for suppliers (Dll_SinExistencia) or 4 for customers.
int MarginsFileNumber(std::string_view library, int32_t code, const TReportBlock& block);
// Reads `folder` + "Margenes" + n + ".qz", else `folder` + "Margenes.qz",
// else gives the defaults. `folder` is a file-system path ending in "/".
// A line that is not a number keeps its default.
TReportPageSetup ReadReportPageSetup(const std::string& folder, int number);

// The texts around the table, taken from the block once per run.
struct TReportSheet {
  std::string Company, Address1, Address2, Phones;
  std::string FiscalLine;  // "R.I.F. J-1 N.I.T. 2" (captions from the block)
  std::string Title;
  std::string Emitido;     // "Emitido: " + working date + time
  std::string Usuario;     // "Usuario: " + user name
  std::vector<std::string> Parameters;  // the content's lines
  std::string Dates;       // "Desde dd/mm/aaaa Hasta dd/mm/aaaa", or empty
  std::string Courtesy;    // "Impreso el … por …" with Dll_EsCortesia, else empty
  bool BoldHeaders = true;
  int AmountDecimals = 2;
  int QuantityDecimals = 2;
};

TReportSheet MakeReportSheet(const TReportBlock& block, std::vector<std::string> parameters,
                             const std::optional<TReportDates>& dates, const QDateTime& now);

// An amount as printed: `decimals` places, the program's separators
// ("1.234,56" with the Spanish ones).
std::string FormatReportNumber(Currency value, int decimals);
// A cell's text as printed in its column.
std::string CellText(const TReportColumn& column, const TReportCell& cell, const TReportSheet& sheet);

// The layout the table prints through, and the band of its lines.
struct TReportLayout {
  LayoutDocument Document;
  int SheetBand = -1;
  int ColumnHeaderBand = -1;
  int LineBand = -1;
};
TReportLayout BuildReportLayout(const TReportTable& table, const TReportSheet& sheet, const TReportPageSetup& setup,
                                const TextMeasurer& measurer);

// One pass over the built layout. `cancelled` is asked between bands; when
// it answers true the pages come back with Cancelled set.
PreparedPages PrepareReportPages(const TReportTable& table, const TReportSheet& sheet,
                                 const TReportPageSetup& setup, const TextMeasurer& measurer, const QDateTime& now,
                                 const std::function<bool()>& cancelled = {});

// Output 8: the column titles, then one line per detail row; each cell
// followed by a tab, CR LF, Windows-1252; no sheet, groups nor totals.
QByteArray ReportDataLines(const TReportTable& table, const TReportSheet& sheet);
