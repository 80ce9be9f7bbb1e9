// How one stored value is divided by the reconversion factor.
//
//  - Amounts (fixed point or float): the quotient to five decimals half up,
//    then to two by the digit that follows (ConversionBancoCentraVzla).
//  - Exchange factors (fields ending in FACTORREFERENCIA or FACTORVUELTO):
//    the quotient without the two-place rule, four decimals for fixed point,
//    the plain quotient for floats. Cutting a factor to cents would turn
//    0.0192 into 0.02.
//  - A quotient that cannot be held raises EReconversionError naming the
//    table and the field: a silent 0 would lose the amount.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/money.h"

namespace nuxtor {
class TField;
}

// A run that cannot go on; what() is the message for the user.
class EReconversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the field holds an exchange factor rather than an amount.
bool IsFactorField(std::string_view field_name);

class TReconversionAmounts {
 public:
  // REQUIRES: factor > 0.
  explicit TReconversionAmounts(double factor);
  double Factor() const { return factor_; }

  // The amount rule. `table` and `field` name the value in the error.
  Currency Amount(Currency value, std::string_view table = {}, std::string_view field = {}) const;
  double Amount(double value, std::string_view table = {}, std::string_view field = {}) const;
  // The factor rule.
  Currency Factor(Currency value, std::string_view table = {}, std::string_view field = {}) const;
  double Factor(double value, std::string_view table = {}, std::string_view field = {}) const;

  // Converts the field in place by the rule its name and type call for;
  // a null value stays null. Only currency and float fields change.
  void Convert(nuxtor::TField& field, std::string_view table) const;

 private:
  double factor_;
  Currency factor_amount_;
};

// "No es posible convertir el campo <field> de la tabla <table>."
std::string ConversionFailedText(std::string_view table, std::string_view field);
