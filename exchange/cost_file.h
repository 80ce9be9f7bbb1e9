// "ExpCostos.Dat": a file of whole 2,307-byte cost records (RegCostos) in
// their readable form, one per product, its purchase code the product's
// code, no header.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cost_record.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kExpCostos = "ExpCostos.Dat";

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

// The records of `path`, in file order. A file that is not whole records
// raises EExchangeError "El archivo ExpCostos.Dat del paquete <package> no es
// válido.".
std::vector<RegCostos> LeerExpCostos(const std::string& path, const std::string& package);
