// The branch's stock report "ExistScursal.Txt": one line per stock-keeping
// product, Windows-1252 text, each field followed by a tab, the line ended
// by CR LF:
//   code, stock, detailed stock, minimum, maximum, date (ddmmyyyy)
// Numbers in their shortest decimal form with the company's decimal
// separator and no thousands separator. The branch writes it into its
// package; the head office reads it back with the same unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/money.h"

inline constexpr const char* kStockReportName = "ExistScursal.Txt";

struct TStockReportRow {
  std::string Codigo;  // UTF-8
  Currency Existencia;
  Currency ExistenciaDetallada;
  Currency Minima;
  Currency Maxima;
  std::string Fecha;  // ddmmyyyy

  bool operator==(const TStockReportRow&) const = default;
};

// One line, CR LF included, as its bytes.
std::string StockReportLine(const TStockReportRow& row, char decimal_separator);

// The rows of a report. A number may use either "," or "." as its decimal
// point (no thousands separator is ever written). A line that is not six
// fields (or has no code, or no line end) raises EExchangeError naming the
// line; a figure that is no plain number reads as 0 and a date that is not
// eight digits as "00000000" (no date: the reception's day).
std::vector<TStockReportRow> ReadStockReport(std::span<const uint8_t> bytes);
// The same from the file at `path`; a missing file is no rows.
std::vector<TStockReportRow> ReadStockReportFile(const std::string& path);

// Writes the lines of `rows` into `path` (created or replaced) and flushes
// it; raises EExchangeError when it cannot.
void WriteStockReportFile(const std::string& path, const std::vector<TStockReportRow>& rows, char decimal_separator);
