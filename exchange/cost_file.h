// "ExpCostos.Dat": the products' cost records a head office sends, whole
// 2,307-byte records in their readable form, the product's code in
// CodeCompra.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/cost_record.h"

inline constexpr const char* kCostFileName = "ExpCostos.Dat";

// Whether `bytes` bytes are whole records.
inline bool CostFileSizeValid(uint64_t bytes) { return bytes % kRegCostosSize == 0; }

// "El archivo ExpCostos.Dat del paquete <package> no es válido."
std::string CostFileInvalid(const std::string& package);

// The records of the file's bytes; raises EExchangeError with
// CostFileInvalid(package) unless they are whole records.
std::vector<RegCostos> ReadCostFile(std::span<const uint8_t> bytes, const std::string& package);
