#include "exchange/cost_file.h"

#include "exchange/exchange_error.h"

std::string CostFileInvalid(const std::string& package) {
  return std::string("El archivo ") + kCostFileName + " del paquete " + package + " no es válido.";
}

std::vector<RegCostos> ReadCostFile(std::span<const uint8_t> bytes, const std::string& package) {
  if (!CostFileSizeValid(bytes.size())) throw EExchangeError(CostFileInvalid(package));
  std::vector<RegCostos> records;
  records.reserve(bytes.size() / kRegCostosSize);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kRegCostosSize) {
    records.push_back(CostosFromImage(bytes.subspan(offset, kRegCostosSize)));
  }
  return records;
}
