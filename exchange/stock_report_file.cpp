#include "exchange/stock_report_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/text_codec.h"
#include "exchange/exchange_error.h"

namespace {

[[noreturn]] void BadLine(std::size_t line) {
  throw EExchangeError("La línea " + std::to_string(line) + " del archivo " + kStockReportName + " no es válida.");
}

bool ReadFigure(std::string text, Currency& out) {
  // Written with the sender's separator; a head office with the other one
  // reads it all the same.
  std::replace(text.begin(), text.end(), ',', '.');
  return !text.empty() && text.find_first_of(" +") == std::string::npos && Currency::TryParse(text, out, '.');
}

}  // namespace

std::string StockReportLine(const TStockReportRow& row, char decimal_separator) {
  std::string line = Utf8ToWin1252(row.Codigo) + '\t';
  for (const Currency& figure : {row.Existencia, row.ExistenciaDetallada, row.Minima, row.Maxima}) {
    line += figure.ToPlainString(decimal_separator) + '\t';
  }
  return line + row.Fecha + "\t\r\n";
}

std::vector<TStockReportRow> ReadStockReport(std::span<const uint8_t> bytes) {
  std::vector<TStockReportRow> rows;
  const std::string text(bytes.begin(), bytes.end());
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    ++number;
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) BadLine(number);
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    // Every field ends with its tab: nothing may follow the last one.
    if (fields.size() != 6 || from != line.size() || fields[0].empty()) BadLine(number);
    TStockReportRow row;
    row.Codigo = Win1252ToUtf8(fields[0]);
    Currency* figures[] = {&row.Existencia, &row.ExistenciaDetallada, &row.Minima, &row.Maxima};
    for (std::size_t i = 0; i < 4; ++i) {
      // A figure that is not a plain number ("1.234,5") reads as 0: the
      // report only informs, and the package's documents still land.
      if (!ReadFigure(fields[i + 1], *figures[i])) *figures[i] = Currency();
    }
    row.Fecha = fields[5];
    // A date that is not eight digits is no date: the reception's day.
    if (row.Fecha.size() != 8 ||
        !std::all_of(row.Fecha.begin(), row.Fecha.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      row.Fecha = "00000000";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TStockReportRow> ReadStockReportFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EExchangeError("No es posible leer el archivo " + path + ".");
  return ReadStockReport(bytes);
}

void WriteStockReportFile(const std::string& path, const std::vector<TStockReportRow>& rows, char decimal_separator) {
  std::string text;
  for (const TStockReportRow& row : rows) text += StockReportLine(row, decimal_separator);
  const std::string error =
      WriteFileReplacing(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!error.empty()) throw EExchangeError("No es posible escribir el archivo " + path + ": " + error + ".");
}
