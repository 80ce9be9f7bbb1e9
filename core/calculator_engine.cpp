/*
 * Works a chain of operations strictly left to right on an accumulator, one pending operator and
 * the operand kept as text. The flags tell a half-typed operand from a result: fresh_ makes the
 * next digit replace the entry, and ready_ marks an operand still to be worked in. Errors clear
 * everything, and the next key starts over.
 */
#include "core/calculator_engine.h"

#include <stdexcept>

#include "core/pascal_format.h"

namespace {

char Sep() { return FormatSettings().DecimalSeparator; }

Currency ParseEntry(const std::string& text) {
  Currency value;
  if (!Currency::TryParse(text, value, Sep())) return Currency();
  return value;
}

}  // namespace

void TCalculatorEngine::Start(Currency value) {
  Clear();
  entry_ = value.ToPlainString(Sep());
}

void TCalculatorEngine::Afresh() {
  if (error_) Clear();
}

void TCalculatorEngine::Digit(char digit) {
  Afresh();
  if (fresh_) entry_.clear();
  fresh_ = false;
  typed_ = true;
  ready_ = true;
  if (entry_ == "0") entry_.clear();
  // A negative zero keeps its sign: -0 followed by 7 becomes -7.
  if (entry_ == "-0") entry_ = "-";
  entry_.push_back(digit);
}

void TCalculatorEngine::Separator() {
  Afresh();
  if (fresh_) entry_.clear();
  fresh_ = false;
  typed_ = true;
  ready_ = true;
  if (entry_.find(Sep()) != std::string::npos) return;
  if (entry_.empty() || entry_ == "-") entry_ += "0";
  entry_.push_back(Sep());
}

Currency TCalculatorEngine::Value() const {
  if (error_) return Currency();
  return ParseEntry(entry_);
}

bool TCalculatorEngine::Apply() {
  try {
    const Currency operand = ParseEntry(entry_);
    switch (pending_) {
      case '+': accumulator_ += operand; break;
      case '-': accumulator_ -= operand; break;
      case '*': accumulator_ = accumulator_ * operand; break;
      case '/': accumulator_ = accumulator_ / operand; break;
      // With nothing pending, the operand simply becomes the accumulator.
      default: accumulator_ = operand; break;
    }
  } catch (const std::overflow_error&) {
    SetError();
    return false;
  } catch (const std::domain_error&) {
    SetError();
    return false;
  }
  entry_ = accumulator_.ToPlainString(Sep());
  typed_ = false;
  return true;
}

void TCalculatorEngine::Operation(char operation) {
  Afresh();
  // A second operator in a row only replaces the first, so 2 + × 3 gives 6 and not 12.
  if (ready_ || pending_ == 0) {
    if (!Apply()) return;
  }
  pending_ = operation;
  fresh_ = true;
  ready_ = false;
}

void TCalculatorEngine::Percent() {
  Afresh();
  try {
    const Currency operand = ParseEntry(entry_);
    // For 200 + 10 % this is 200 × 10 / 100 = 20, which Equals then adds to make 220.
    const Currency value = pending_ == '+' || pending_ == '-' ? Currency::MulDiv(accumulator_, operand, kCien)
                                                             : operand / kCien;
    entry_ = value.ToPlainString(Sep());
  } catch (const std::overflow_error&) {
    SetError();
    return;
  }
  // The percentage stands as the operand; a digit typed next starts another.
  typed_ = false;
  fresh_ = true;
  ready_ = true;
}

bool TCalculatorEngine::Equals() {
  Afresh();
  // Applied even without a new operand: 5 + = gives 10, since the entry still shows 5.
  if (!Apply()) return false;
  pending_ = 0;
  fresh_ = true;
  ready_ = false;
  return true;
}

void TCalculatorEngine::ChangeSign() {
  Afresh();
  if (entry_.empty() || ParseEntry(entry_) == Currency()) return;
  if (entry_.front() == '-') {
    entry_.erase(0, 1);
  } else {
    entry_.insert(0, 1, '-');
  }
  // A changed result is an operand of its own.
  ready_ = true;
}

void TCalculatorEngine::Backspace() {
  Afresh();
  // Results and percentages can't be shortened, only typed digits.
  if (fresh_ || !typed_) return;
  if (!entry_.empty()) entry_.pop_back();
  if (entry_.empty() || entry_ == "-") entry_ = "0";
}

void TCalculatorEngine::Clear() {
  accumulator_ = Currency();
  pending_ = 0;
  fresh_ = true;
  typed_ = false;
  ready_ = false;
  error_ = false;
  entry_ = "0";
}

void TCalculatorEngine::SetError() {
  Clear();
  // Set after Clear, which resets the flag.
  error_ = true;
}

std::string TCalculatorEngine::Display(int decimals) const {
  if (error_) return "Error";
  // Typed text is shown untouched, so a trailing separator or zero stays visible while typing.
  if (typed_ || decimals < 0) return entry_;
  return ParseEntry(entry_).ToFixedString(std::min(decimals, 4), Sep());
}
