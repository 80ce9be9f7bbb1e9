// The stock report "ExistScursal.Txt" arrives in a branch's package: any
// bytes must read as whole rows, each written again and read back to the
// same row, or be refused with the text of a line that is not valid.
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "exchange/exchange_error.h"
#include "exchange/stock_report_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    const std::vector<TStockReportRow> rows = ReadStockReport(bytes);
    for (const TStockReportRow& row : rows) {
      for (char separator : {'.', ','}) {
        const std::string line = StockReportLine(row, separator);
        const std::vector<TStockReportRow> again =
            ReadStockReport(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
        if (again.size() != 1 || !(again[0] == row)) std::abort();
      }
    }
  } catch (const EExchangeError& error) {
    if (std::string(error.what()).find(kStockReportName) == std::string::npos) std::abort();
  }
  return 0;
}
