// The expression language of layout formulas: the binder hands over a text
// of at most 255 characters and reads back a short answer.
//
//   expression := ["@"] sum
//   sum        := product { ("+" | "-") product }
//   product    := unary { ("*" | "/") unary }
//   unary      := { "-" | "+" } primary
//   primary    := number | date | "(" sum ")"
// Numbers use "." as decimal separator and carry no thousands separators;
// blanks may stand between any two items. A leading "@" marks a date
// expression, in which dd/mm/yyyy is a date (its "/" is no division): a
// date plus or minus whole days is a date, a date minus a date is the days
// between them; any other use of a date is an error.
//
// Arithmetic is exact on fractions; a number answer is rounded half away
// from zero to 10 decimals, written with the program's decimal separator,
// no thousands separator and no trailing zeros. A date answer is dd/mm/yyyy
// with "/", so it never reads as a number. Any error (syntax, an invalid
// date, division by zero, overflow, a text longer than 255 characters)
// answers empty text.
#pragma once

#include <string>
#include <string_view>

class FormulaEvaluator {
 public:
  static constexpr std::size_t kMaxLength = 255;
  static std::string Evaluate(std::string_view expression);
};
