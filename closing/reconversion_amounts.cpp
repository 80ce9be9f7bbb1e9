/*
 * Divides stored money by the reconversion factor and raises EReconversionError when a result
 * cannot be held. Convert serves table fields: the field name chooses between Amount for money and
 * Factor for rates, and the data type between the Currency and double forms. The constructor sets
 * the factor once as a double and once as Currency, and both are used.
 */
#include "closing/reconversion_amounts.h"

#include <cmath>

#include "core/kelvo_library.h"
#include "engine/dataset/fields.h"

std::string ConversionFailedText(std::string_view table, std::string_view field) {
  return "No es posible convertir el campo " + std::string(field) + " de la tabla " + std::string(table) + ".";
}

bool IsFactorField(std::string_view field_name) {
  return field_name.ends_with("FACTORREFERENCIA") || field_name.ends_with("FACTORVUELTO");
}

TReconversionAmounts::TReconversionAmounts(double factor) : factor_(factor) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(factor > 0) || !std::isfinite(factor)) throw EReconversionError("Factor de reconversión no válido.");
  factor_amount_ = Currency::FromDouble(factor);
}

Currency TReconversionAmounts::Amount(Currency value, std::string_view table, std::string_view field) const {
  const Currency result = ConversionBancoCentraVzla(factor_, value);
  // The routine answers 0 when it cannot hold the quotient; a true 0 comes
  // only from a value below half a cent of the new currency.
  if (result == Currency() && value != Currency()) {
    const __int128 scaled = value.Scaled();
    const __int128 magnitude = scaled < 0 ? -scaled : scaled;
    // Tests whether value / factor reaches 0.005, as value * 200 >= factor; the common scale
    // cancels out. With factor 1000, 4.99 gives 998 and its 0 stands, while 5.00 gives 1000 and
    // raises. The 128-bit type keeps the product from overflowing.
    if (magnitude * 200 >= factor_amount_.Scaled()) throw EReconversionError(ConversionFailedText(table, field));
  }
  return result;
}

double TReconversionAmounts::Amount(double value, std::string_view table, std::string_view field) const {
  Currency decimal;
  try {
    // Going through Currency gives floats the same rounding and zero test as fixed-point amounts.
    decimal = Currency::FromDouble(value);
  } catch (const std::exception&) {
    throw EReconversionError(ConversionFailedText(table, field));
  }
  return Amount(decimal, table, field).ToDouble();
}

Currency TReconversionAmounts::Factor(Currency value, std::string_view table, std::string_view field) const {
  try {
    // Rates are divided directly, without the amount routine and its rounding to cents.
    return value / factor_amount_;
  } catch (const std::exception&) {
    throw EReconversionError(ConversionFailedText(table, field));
  }
}

double TReconversionAmounts::Factor(double value, std::string_view table, std::string_view field) const {
  const double result = value / factor_;
  if (!std::isfinite(result)) throw EReconversionError(ConversionFailedText(table, field));
  return result;
}

void TReconversionAmounts::Convert(nuxtor::TField& field, std::string_view table) const {
  // Null stays null instead of turning into a stored 0.
  if (field.IsNull()) return;
  const bool factor = IsFactorField(field.FieldName());
  switch (field.DataType()) {
    case nuxtor::ftCurrency:
    case nuxtor::ftBCD:
    case nuxtor::ftFMTBcd: {
      const Currency value = field.AsCurrency();
      field.SetAsCurrency(factor ? Factor(value, table, field.FieldName()) : Amount(value, table, field.FieldName()));
      return;
    }
    case nuxtor::ftFloat: {
      const double value = field.AsFloat();
      field.SetAsFloat(factor ? Factor(value, table, field.FieldName()) : Amount(value, table, field.FieldName()));
      return;
    }
    // Fields of other types stay unchanged and raise no error.
    default:
      return;
  }
}
