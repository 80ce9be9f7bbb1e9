// Texts the engine shows for field types and query plans.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {

// The SQL type of an engine field: "VARCHAR(20)", "MONEY", "DECIMAL(0,2)"...;
// empty for an unknown type. For strings the size counts the terminator.
std::string NativeDataTypeToSQLString(uint16_t data_type, uint16_t sub_type, uint32_t size, uint16_t decimals);

// "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED" for 0..2, else empty.
std::string GetOptimizeLevelText(int32_t level);
// "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN" for 0..2, else empty.
std::string GetJoinTypeText(int32_t type);
// "UNION" .. "EXCEPT ALL" for 1..6, else empty.
std::string GetMergeTypeText(int32_t type);

}  // namespace nuxtor
