// Variant: the value of a field or a parameter when its type is not known
// at compile time. Unassigned and null are distinct: unassigned is "no
// value given", null is "the value is null". Texts are UTF-8; amounts are
// Currency; dates are TDateTime (days since 1899-12-30).
//
// Conversions follow the value's kind: numbers convert among themselves
// (a fraction read as an integer is rounded half away from zero), texts are
// read as the ANSI forms (numbers with ".", dates as year-month-day,
// "True"/"False"), and a conversion that makes no sense raises
// EVariantError. Null and unassigned read as 0, "" and False only through
// the ...Def forms; the plain forms raise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/storage/currency.h"
#include "engine/storage/date_time_parts.h"

namespace nuxtor {

enum TVarType : uint8_t {
  varEmpty, varNull, varSmallint, varInteger, varWord, varInt64, varDouble, varCurrency, varDate, varBoolean,
  varString, varBytes, varArray
};

class EVariantError : public std::runtime_error {
 public:
  explicit EVariantError(const std::string& message) : std::runtime_error(message) {}
};

class Variant {
 public:
  Variant() = default;  // unassigned
  static Variant Null();
  static Variant Smallint(int16_t value);
  static Variant Word(uint16_t value);
  static Variant Date(TDateTime value);
  static Variant Bytes(std::vector<uint8_t> value);
  static Variant Array(std::vector<Variant> items);
  Variant(int32_t value);
  Variant(int64_t value);
  Variant(double value);
  Variant(Currency value);
  Variant(bool value);
  Variant(std::string value);
  Variant(std::string_view value);
  Variant(const char* value);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == varEmpty; }
  bool IsNull() const { return FType == varNull; }
  // Null or unassigned.
  bool IsClear() const { return FType == varEmpty || FType == varNull; }
  bool IsNumeric() const;
  bool IsArray() const { return FType == varArray; }

  // Raise EVariantError for null, unassigned, an array or text that does
  // not read as the type.
  int64_t AsInt64() const;
  int32_t AsInteger() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // Null and unassigned give "".
  std::string AsString() const;
  // Texts give their bytes.
  std::vector<uint8_t> AsBytes() const;
  // REQUIRES: IsArray().
  const std::vector<Variant>& Items() const;

  // Same kind of value and equal, or both numeric and numerically equal;
  // null equals null only.
  bool operator==(const Variant& other) const;

 private:
  using Storage = std::variant<std::monostate, int64_t, double, Currency, bool, std::string, std::vector<uint8_t>,
                               std::vector<Variant>>;
  // The value is built in place: moving a whole temporary variant in makes
  // g++ warn of its unused alternatives when optimising.
  template <class T>
  Variant(TVarType type, T&& value) : FType(type), FValue(std::forward<T>(value)) {}
  [[noreturn]] void ConversionError(std::string_view target) const;

  TVarType FType = varEmpty;
  Storage FValue;  // int64_t for the integer kinds, double for varDouble and varDate
};

// The name of a variant type for messages ("Integer", "String", ...).
std::string_view VarTypeName(TVarType type);

}  // namespace nuxtor
