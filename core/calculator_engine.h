// The desk calculator both calculators of the program work on (the number
// edit's popup and the tool window): digits and the program's decimal
// separator, + − × ÷ worked left to right, "=", %, sign change, Backspace
// and clear. Values are Currency (four decimals, half away from zero); a
// division by zero or a result too large for an amount is an error, shown
// as "Error", after which the next key starts afresh.
#pragma once

#include <string>

#include "core/money.h"

class TCalculatorEngine {
 public:
  TCalculatorEngine() { Clear(); }

  // Starts from `value` as the number being shown.
  void Start(Currency value);

  void Digit(char digit);
  void Separator();
  // '+', '-', '*' or '/': works out what is pending, then waits for the next
  // operand.
  void Operation(char operation);
  // The entry as a percentage: of the first operand after + or − (200+10%
  // is 200+20), a hundredth of itself otherwise.
  void Percent();
  // Works out what is pending; true when it gave a result.
  bool Equals();
  void ChangeSign();
  // Drops the last digit typed.
  void Backspace();
  void Clear();

  // The number shown: the operand being typed, else the last result.
  Currency Value() const;
  bool Error() const { return error_; }
  // The text to show: the operand as typed while it is typed, else the
  // value with `decimals` decimals (a negative count: as kept, without
  // trailing zeros); "Error" after an error.
  std::string Display(int decimals) const;

 private:
  bool Apply();
  void SetError();
  void Afresh();  // after an error, the next key starts from a cleared state

  std::string entry_;     // the operand, with the program's decimal separator
  Currency accumulator_;  // the result so far
  char pending_ = 0;      // '+', '-', '*', '/' or 0
  bool fresh_ = true;     // the next digit starts a new operand
  bool typed_ = false;    // entry_ holds what the user typed
  bool ready_ = false;    // entry_ is an operand still to be worked in
  bool error_ = false;
};
