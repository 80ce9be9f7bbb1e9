/*
 * Maps numeric codes for field types, optimization levels, joins and set operations to fixed
 * texts. The functions are independent and stateless, and a code they do not know gives an empty
 * string instead of an error, so callers must be ready for one.
 */
#include "engine/storage/type_names.h"

namespace nuxtor {

namespace {

std::string Sized(const char* name, int64_t size) { return std::string(name) + "(" + std::to_string(size) + ")"; }

}  // namespace

std::string NativeDataTypeToSQLString(uint16_t data_type, uint16_t sub_type, uint32_t size, uint16_t decimals) {
  switch (data_type) {
    case 1: {
      // Widened before subtracting, so a size of 0 gives -1 instead of wrapping to 4294967295. A
      // size of 21 gives VARCHAR(20).
      const int64_t length = int64_t(size) - 1;  // without the terminator
      if (sub_type == 31) return Sized("CHAR", length);
      if (sub_type == 32) return Sized("WIDECHAR", length);
      if (sub_type == 50) return "GUID";
      return Sized("VARCHAR", length);
    }
    case 2:
      return "DATE";
    case 3:
      if (sub_type == 22) return "MEMO";
      if (sub_type == 26) return "GRAPHIC";
      return "BLOB";
    case 4:
      return "BOOLEAN";
    case 5:
      return "SMALLINT";
    case 6:
      return sub_type == 29 ? "AUTOINC" : "INTEGER";
    case 7:
      return sub_type == 21 ? "MONEY" : "FLOAT";
    case 8:
      return "DECIMAL(0," + std::to_string(decimals) + ")";
    case 9:
      return Sized("BYTES", size);
    case 10:
      return "TIME";
    case 11:
      return "TIMESTAMP";
    case 12:
      return "WORD";
    case 15:
      return Sized("VARBYTES", size);
    case 18:
      return "LARGEINT";
    default:
      return "";
  }
}

std::string GetOptimizeLevelText(int32_t level) {
  switch (level) {
    case 0:
      return "UN-OPTIMIZED";
    case 1:
      return "PARTIALLY-OPTIMIZED";
    case 2:
      return "OPTIMIZED";
    default:
      return "";
  }
}

std::string GetJoinTypeText(int32_t type) {
  switch (type) {
    case 0:
      return "CARTESIAN JOIN";
    case 1:
      return "INNER JOIN";
    case 2:
      return "LEFT OUTER JOIN";
    default:
      return "";
  }
}

std::string GetMergeTypeText(int32_t type) {
  static const char* const kNames[] = {"UNION", "INTERSECT", "EXCEPT"};
  if (type < 1 || type > 6) return "";
  // Codes come in pairs, the even one with ALL: 4 gives index (4 - 1) / 2 = 1 and so "INTERSECT
  // ALL". The range check above keeps the index within the three names.
  return std::string(kNames[(type - 1) / 2]) + (type % 2 == 0 ? " ALL" : "");
}

}  // namespace nuxtor
