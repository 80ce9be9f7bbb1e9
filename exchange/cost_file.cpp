/*
 * Moves product cost records between an SFixed row, memory and the flat cost file, as fixed-size
 * images laid end to end. On the sending side a record from RegistroCosto goes through Append into
 * one byte buffer, and Write puts that buffer on disk in one go. On the reading side LeerExpCostos
 * loads the file and leaves the checking to ReadCostFile.
 */
#include "exchange/cost_file.h"

#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"

std::string CostFileInvalid(const std::string& package) {
  return std::string("El archivo ") + kCostFileName + " del paquete " + package + " no es válido.";
}

std::vector<RegCostos> ReadCostFile(std::span<const uint8_t> bytes, const std::string& package) {
  // At 2,307 bytes a record, 4,614 bytes give two records and 4,615 are refused; an empty file
  // passes and gives no records.
  if (!CostFileSizeValid(bytes.size())) throw EExchangeError(CostFileInvalid(package));
  std::vector<RegCostos> records;
  records.reserve(bytes.size() / kRegCostosSize);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kRegCostosSize) {
    records.push_back(CostosFromImage(bytes.subspan(offset, kRegCostosSize)));
  }
  return records;
}

std::vector<RegCostos> LeerExpCostos(const std::string& path, const std::string& package) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EExchangeError("No es posible leer " + path + ".");
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ReadCostFile(bytes, package);
}

RegCostos RegistroCosto(nuxtor::TNUXTORTable& fixed, const std::function<void(RegCostos&)>& review) {
  RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  if (review) review(record);
  // Set after `review`, so the callback cannot change the code that is sent.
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
