// "ExpCostos.Dat": the products' cost records a head office sends, whole
// 2,307-byte records in their readable form, the product's code in
// CodeCompra, no header.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/cost_record.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kCostFileName = "ExpCostos.Dat";

// Whether `bytes` bytes are whole records.
inline bool CostFileSizeValid(uint64_t bytes) { return bytes % kRegCostosSize == 0; }

// "El archivo ExpCostos.Dat del paquete <package> no es válido."
std::string CostFileInvalid(const std::string& package);

// The records of the file's bytes; raises EExchangeError with
// CostFileInvalid(package) unless they are whole records.
std::vector<RegCostos> ReadCostFile(std::span<const uint8_t> bytes, const std::string& package);
// The same for the file at `path`.
std::vector<RegCostos> LeerExpCostos(const std::string& path, const std::string& package);

// The readable record of the current SFixed row: its FX_COSTOS image read
// back (ReadFixedCostos), then `review`, then CodeCompra = FX_CODIGO (at most
// 50 characters).
RegCostos RegistroCosto(nuxtor::TNUXTORTable& fixed, const std::function<void(RegCostos&)>& review = {});

class TCostFileWriter {
 public:
  void Append(const RegCostos& record);
  std::size_t Count() const { return bytes_.size() / kRegCostosSize; }
  // Writes the records whole through a temporary name; raises EExchangeError.
  void Write(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
};
