/*
 * Implements a tagged value: FType names the kind and FValue holds the data, and each reader picks
 * the stored alternative by the tag. The integer kinds share int64_t, and doubles and dates share
 * double, so the tag alone tells those apart. AsInteger narrows AsInt64, AsDateTime falls back on
 * AsDouble, and equality reuses the numeric readers. Unsuitable kinds and unreadable texts end in
 * ConversionError, while integers that do not fit get a separate out of range message.
 */
#include "engine/dataset/variant.h"

#include <cmath>

#include "engine/storage/convert_error.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

bool IsIntegerType(TVarType type) {
  return type == varSmallint || type == varInteger || type == varWord || type == varInt64;
}

int64_t RoundHalfAway(double value) {
  // The bound is 2^63 as a double. That value itself does not fit and is refused, while -2^63 fits
  // and passes. NaN and infinities are refused too, since llround has no defined result for them.
  if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
    throw EVariantError("Invalid variant operation: value out of range");
  return static_cast<int64_t>(std::llround(value));
}

}  // namespace

std::string_view VarTypeName(TVarType type) {
  // Indexed by the enum value, so the order must match TVarType; a new type needs its name at the
  // same place.
  static constexpr std::string_view names[] = {"Empty",    "Null",    "Smallint", "Integer", "Word",
                                               "Int64",    "Double",  "Currency", "Date",    "Boolean",
                                               "String",   "Bytes",   "Array"};
  return names[type];
}

Variant Variant::Null() { return Variant(varNull, std::monostate{}); }
// Widened to int64_t because the readers fetch every integer kind with std::get<int64_t>; the
// original width survives only in the tag.
Variant Variant::Smallint(int16_t value) { return Variant(varSmallint, int64_t{value}); }
Variant Variant::Word(uint16_t value) { return Variant(varWord, int64_t{value}); }
Variant Variant::Date(TDateTime value) { return Variant(varDate, value); }
Variant Variant::Bytes(std::vector<uint8_t> value) { return Variant(varBytes, std::move(value)); }
Variant Variant::Array(std::vector<Variant> items) { return Variant(varArray, std::move(items)); }
Variant::Variant(int32_t value) : FType(varInteger), FValue(int64_t{value}) {}
Variant::Variant(int64_t value) : FType(varInt64), FValue(value) {}
Variant::Variant(double value) : FType(varDouble), FValue(value) {}
Variant::Variant(Currency value) : FType(varCurrency), FValue(value) {}
Variant::Variant(bool value) : FType(varBoolean), FValue(value) {}
Variant::Variant(std::string value) : FType(varString), FValue(std::move(value)) {}
Variant::Variant(std::string_view value) : FType(varString), FValue(std::string(value)) {}
// Without this overload a string literal would become a Boolean, as pointer to bool is a built-in
// conversion and wins over the string classes. The pointer must not be null.
Variant::Variant(const char* value) : FType(varString), FValue(std::string(value)) {}

// Dates and Booleans do not count as numeric although AsDouble accepts them; operator== relies on
// this to keep them apart from numbers.
bool Variant::IsNumeric() const {
  return IsIntegerType(FType) || FType == varDouble || FType == varCurrency;
}

void Variant::ConversionError(std::string_view target) const {
  throw EVariantError("Could not convert variant of type (" + std::string(VarTypeName(FType)) + ") into type (" +
                      std::string(target) + ")");
}

int64_t Variant::AsInt64() const {
  if (IsIntegerType(FType)) return std::get<int64_t>(FValue);
  switch (FType) {
    case varDouble:
    case varDate:
      return RoundHalfAway(std::get<double>(FValue));
    case varCurrency: {
      const int64_t scaled = std::get<Currency>(FValue).Scaled();
      const int64_t whole = scaled / Currency::kScale;
      // Division truncates toward zero, so the remainder carries the sign of the amount and each
      // direction has its own test. For 2.5 the whole is 2 and the rest is half of kScale, giving
      // 3; -2.5 gives -3.
      const int64_t rest = scaled % Currency::kScale;
      if (rest >= Currency::kScale / 2) return whole + 1;
      if (rest <= -Currency::kScale / 2) return whole - 1;
      return whole;
    }
    case varBoolean:
      // True reads as -1, not 1, and the double and currency readers agree.
      return std::get<bool>(FValue) ? -1 : 0;
    case varString: {
      const std::string& text = std::get<std::string>(FValue);
      try {
        // Text goes through a floating-point number, so "2.5" reads as 3. Only a parse failure is
        // turned into a conversion error; the range error from RoundHalfAway passes through
        // unchanged.
        return RoundHalfAway(StrToAnsiFloat(text));
      } catch (const EConvertError&) {
        ConversionError("Int64");
      }
    }
    default:
      ConversionError("Int64");
  }
}

int32_t Variant::AsInteger() const {
  const int64_t value = AsInt64();
  // The range is tested on the 64-bit value, before the cast could drop high bits.
  if (value < INT32_MIN || value > INT32_MAX) throw EVariantError("Invalid variant operation: value out of range");
  return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
  if (IsIntegerType(FType)) return static_cast<double>(std::get<int64_t>(FValue));
  switch (FType) {
    case varDouble:
    case varDate:
      return std::get<double>(FValue);
    case varCurrency:
      return std::get<Currency>(FValue).ToDouble();
    case varBoolean:
      return std::get<bool>(FValue) ? -1.0 : 0.0;
    case varString:
      try {
        return StrToAnsiFloat(std::get<std::string>(FValue));
      } catch (const EConvertError&) {
        ConversionError("Double");
      }
    default:
      ConversionError("Double");
  }
}

Currency Variant::AsCurrency() const {
  // Bad text, overflow and unsuitable kinds all meet at the ConversionError after the block: the
  // handlers are empty and the default case just breaks, so the caller sees one exception type.
  try {
    if (IsIntegerType(FType)) return Currency::FromInteger(std::get<int64_t>(FValue));
    switch (FType) {
      case varDouble:
      case varDate:
        return Currency::FromDouble(std::get<double>(FValue));
      case varCurrency:
        return std::get<Currency>(FValue);
      case varBoolean:
        return Currency::FromInteger(std::get<bool>(FValue) ? -1 : 0);
      case varString:
        return Currency::FromScaled(StrToAnsiCurr(std::get<std::string>(FValue)));
      default:
        break;
    }
  } catch (const EConvertError&) {
  } catch (const std::overflow_error&) {
  }
  ConversionError("Currency");
}

TDateTime Variant::AsDateTime() const {
  if (FType == varString) {
    try {
      return StrToAnsiDateTime(std::get<std::string>(FValue));
    } catch (const EConvertError&) {
      ConversionError("Date");
    }
  }
  // Refused here because AsDouble would accept a Boolean and turn True into day -1. Numbers pass
  // as day counts, so 1.5 is noon on 1899-12-31.
  if (FType == varBoolean) ConversionError("Date");
  return AsDouble();
}

bool Variant::AsBoolean() const {
  if (FType == varBoolean) return std::get<bool>(FValue);
  if (FType == varString) {
    try {
      return StrToAnsiBoolean(std::get<std::string>(FValue));
    } catch (const EConvertError&) {
      ConversionError("Boolean");
    }
  }
  if (IsIntegerType(FType)) return std::get<int64_t>(FValue) != 0;
  if (FType == varDouble) return std::get<double>(FValue) != 0;
  // Tests the scaled units, so an amount of 0.5 is True rather than being cut to zero first. Dates
  // match none of these tests and raise.
  if (FType == varCurrency) return std::get<Currency>(FValue).Scaled() != 0;
  ConversionError("Boolean");
}

std::string Variant::AsString() const {
  if (IsIntegerType(FType)) return std::to_string(std::get<int64_t>(FValue));
  switch (FType) {
    case varEmpty:
    case varNull:
      // Null, unassigned and an empty text give the same result; callers that must tell them apart
      // check IsClear first.
      return {};
    case varDouble:
      return AnsiFloatToStr(std::get<double>(FValue));
    case varDate: {
      const double value = std::get<double>(FValue);
      // A date without a fraction is a whole day and is written without a time; 1.0 gives only the
      // date, 1.25 the date and time.
      if (value == std::trunc(value)) return AnsiDateToStr(value);
      return AnsiDateTimeToStr(value, true);
    }
    case varCurrency:
      return AnsiCurrToStr(std::get<Currency>(FValue).Scaled());
    case varBoolean:
      return AnsiBooleanToStr(std::get<bool>(FValue));
    case varString:
      return std::get<std::string>(FValue);
    case varBytes: {
      // The bytes are copied unchanged, with no check that they form UTF-8, and AsBytes on that
      // string returns the same bytes.
      const auto& bytes = std::get<std::vector<uint8_t>>(FValue);
      return std::string(bytes.begin(), bytes.end());
    }
    default:
      ConversionError("String");
  }
}

std::vector<uint8_t> Variant::AsBytes() const {
  if (FType == varBytes) return std::get<std::vector<uint8_t>>(FValue);
  if (FType == varString) {
    const auto& text = std::get<std::string>(FValue);
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  ConversionError("Bytes");
}

const std::vector<Variant>& Variant::Items() const {
  // Checking the tag first raises EVariantError instead of std::bad_variant_access. The returned
  // reference points into this variant and ends with it or with its next assignment.
  if (FType != varArray) ConversionError("Array");
  return std::get<std::vector<Variant>>(FValue);
}

bool Variant::operator==(const Variant& other) const {
  // Handled before any conversion, because the numeric readers raise for these kinds. Null and
  // unassigned are not equal to each other.
  if (FType == varEmpty || FType == varNull || other.FType == varEmpty || other.FType == varNull)
    return FType == other.FType;
  if (IsNumeric() && other.IsNumeric()) {
    // A double on either side makes the comparison a double one; otherwise a currency makes it a
    // Currency one, and two integer kinds compare as int64_t. Smallint 5 thus equals Int64 5.
    if (FType == varCurrency || other.FType == varCurrency) {
      if ((FType == varDouble) || (other.FType == varDouble)) return AsDouble() == other.AsDouble();
      return AsCurrency() == other.AsCurrency();
    }
    if (FType == varDouble || other.FType == varDouble) return AsDouble() == other.AsDouble();
    return AsInt64() == other.AsInt64();
  }
  // The tags must be compared as well, since a date and a double with the same number hold equal
  // storage. Arrays then compare item by item through this same operator.
  if (FType != other.FType) return false;
  return FValue == other.FValue;
}

}  // namespace nuxtor
