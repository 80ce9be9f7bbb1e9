#include "exchange/cost_file.h"

#include <fstream>
#include <iterator>
#include <span>

#include "core/atomic_file.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"

RegCostos RegistroCosto(nuxtor::TNUXTORTable& fixed, const std::function<void(RegCostos&)>& review) {
  RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  if (review) review(record);
  record.CodeCompra = fixed.FieldByName("FX_CODIGO")->AsString().substr(0, 50);
  return record;
}

void TCostFileWriter::Append(const RegCostos& record) {
  const std::array<uint8_t, kRegCostosSize> image = CostosImage(record);
  bytes_.insert(bytes_.end(), image.begin(), image.end());
}

void TCostFileWriter::Write(const std::string& path) const {
  const std::string error = WriteFileReplacing(path, bytes_);
  if (!error.empty()) throw EExchangeError("No es posible escribir " + path + ": " + error + ".");
}

std::vector<RegCostos> LeerExpCostos(const std::string& path, const std::string& package) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() && in.fail()) throw EExchangeError("No es posible leer " + path + ".");
  if (bytes.size() % kRegCostosSize != 0) {
    throw EExchangeError("El archivo ExpCostos.Dat del paquete " + package + " no es válido.");
  }
  std::vector<RegCostos> records;
  for (std::size_t at = 0; at < bytes.size(); at += kRegCostosSize) {
    records.push_back(CostosFromImage(std::span<const uint8_t>(bytes).subspan(at, kRegCostosSize)));
  }
  return records;
}
