/*
 * Computes an expression tree for one record, operands first: EvaluateExpressionToken works down
 * the tree, then combines the operands' results into the node's own value buffer and null flag.
 * The pair of operand types selects the rule for arithmetic and for ordering; a pair without a
 * rule leaves the result's value unwritten, while IN and BETWEEN take it as no match. Nulls make
 * arithmetic null, except when texts are joined, but comparisons and predicates settle them to
 * true or false. Since results live in the tree, IsNull is cleared before a node's operation runs,
 * and a tree can serve only one evaluation at a time.
 */
#include "engine/sql/expression_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sql/expression_functions.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/query_execute_support.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/pattern_match.h"

namespace nuxtor {

using namespace expression_values;

namespace {

// Turns a Date's day count into the millisecond scale that Timestamps use.
constexpr double kMSecsPerDayFloat = 86400000.0;

bool IsOrderingOperator(TExpOperator op) { return op == eoGT || op == eoLT || op == eoGE || op == eoLE; }
// A range test: it relies on eoEQ, eoNE, eoGT, eoLT, eoGE and eoLE staying adjacent in
// TExpOperator.
bool IsComparisonOperator(TExpOperator op) { return op >= eoEQ && op <= eoLE; }

// Gives -1, 0 or 1, or kUnordered when none of the three tests holds, which happens for a
// floating-point NaN.
template <typename T>
int OrderOf(T a, T b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return a == b ? 0 : kUnordered;
}

bool OrderSatisfies(TExpOperator op, int order) {
  // With a NaN on either side only "not equal" is true; even NaN = NaN is false.
  if (order == kUnordered) return op == eoNE;
  switch (op) {
    case eoEQ: return order == 0;
    case eoNE: return order != 0;
    case eoGT: return order > 0;
    case eoLT: return order < 0;
    case eoGE: return order >= 0;
    case eoLE: return order <= 0;
    default: return false;
  }
}

// Whole values are compared with length 0; only EvaluateCompare passes a partial length.
int CompareTexts(const TExpToken& left, const TExpToken& right, int32_t length, bool case_insensitive,
                 uint32_t locale_id) {
  return OSCompareStrings(locale_id, TextValue(left), TextValue(right), length, case_insensitive);
}

// Brings a Float or an integer to one common type for mixed pairs. REQUIRES: the token is a Float
// or has an integer type, as its callers check first.
long double NumberOf(const TExpToken& token) {
  if (token.DataType == dtFloat) return ReadDoubleValue(token);
  return static_cast<long double>(ReadIntegerValue(token));
}

// A Date as the milliseconds of its midnight, a Time as its milliseconds of
// the day, a Timestamp as it is.
double MillisecondsOf(const TExpToken& token) {
  switch (token.DataType) {
    // Day 2 becomes 172,800,000, so a Date equals a Timestamp only when that Timestamp is exactly
    // midnight.
    case dtDate: return ReadInt32Value(token) * kMSecsPerDayFloat;
    case dtTime: return ReadInt32Value(token);
    default: return ReadDoubleValue(token);
  }
}

// The order of two non-null values by their pair of types; nothing for a
// pair that has no rule (for `op`).
std::optional<int> OrderByType(TExpOperator op, const TExpToken& left, const TExpToken& right, uint32_t locale_id) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  // Booleans and byte strings can only be tested for equality; their branches return nothing for
  // an ordering operator.
  const bool equality = op == eoEQ || op == eoNE;
  if (IsTextType(lt) && IsTextType(rt)) return CompareTexts(left, right, 0, false, locale_id);
  if (IsIntegerType(lt) && IsIntegerType(rt)) return OrderOf(ReadIntegerValue(left), ReadIntegerValue(right));
  if ((lt == dtFloat && (rt == dtFloat || IsIntegerType(rt))) || (rt == dtFloat && IsIntegerType(lt)))
    return OrderOf(NumberOf(left), NumberOf(right));
  if (lt == dtBCD || rt == dtBCD) {
    // `other` only selects the rule. The comparison itself still takes left and right in their
    // written order, so the sign of the result stays correct.
    const TExpToken& other = lt == dtBCD ? right : left;
    if (other.DataType == dtBCD || IsIntegerType(other.DataType)) {
      // Integers scaled exactly: a 64-bit integer times 10,000 needs more than 64 bits.
      auto scaled = [](const TExpToken& t) -> __int128 {
        return t.DataType == dtBCD ? __int128(ReadMoneyValue(t)) : __int128(ReadIntegerValue(t)) * kMoneyScale;
      };
      // Amounts are held in ten-thousandths: 12.5 is 125,000 and the integer 12 scales to 120,000,
      // so 12.5 orders above 12.
      return OrderOf(scaled(left), scaled(right));
    }
    if (other.DataType == dtFloat) {
      auto scaled = [](const TExpToken& t) -> long double {
        return t.DataType == dtBCD ? static_cast<long double>(ReadMoneyValue(t))
                                   : static_cast<long double>(ReadDoubleValue(t)) * kMoneyScale;
      };
      return OrderOf(scaled(left), scaled(right));
    }
    return std::nullopt;
  }
  if (lt == dtBoolean || rt == dtBoolean) {
    const TExpToken& other = lt == dtBoolean ? right : left;
    if (!equality || !(other.DataType == dtBoolean || IsIntegerType(other.DataType))) return std::nullopt;
    auto truth = [](const TExpToken& t) {
      return t.DataType == dtBoolean ? ReadWordValue(t) != 0 : ReadIntegerValue(t) != 0;
    };
    // The 1 only means "different" and says nothing about which side is greater. An integer counts
    // as true when it is not zero, so TRUE = 5 holds.
    return truth(left) == truth(right) ? 0 : 1;
  }
  if (lt == dtDate && rt == dtDate) return OrderOf(ReadInt32Value(left), ReadInt32Value(right));
  if ((lt == dtDate && rt == dtTimestamp) || (lt == dtTimestamp && (rt == dtDate || rt == dtTimestamp)))
    return OrderOf(MillisecondsOf(left), MillisecondsOf(right));
  if (lt == dtTime && rt == dtTime) return OrderOf(ReadInt32Value(left), ReadInt32Value(right));
  if ((lt == dtBytes || lt == dtVarBytes) && (rt == dtBytes || rt == dtVarBytes)) {
    if (!equality) return std::nullopt;
    // The left side's DataSize sets the length, a negative one counting as 0. A length beyond
    // either buffer is reported as a difference, so memcmp cannot read past the end.
    const int32_t size = std::max(left.DataSize, 0);
    if (size > right.ValueBufferSize() || size > left.ValueBufferSize()) return 1;
    return std::memcmp(left.Value(), right.Value(), static_cast<size_t>(size)) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

// The truth of `left op right` for a comparison operator, with the string
// and null rules; nothing for a pair without a rule.
std::optional<bool> CompareValues(TExpOperator op, const TExpToken& left, const TExpToken& right,
                                  uint32_t locale_id) {
  // Comes before the null rules on purpose of order: two texts under <, >, <= or >= are compared
  // by what their buffers hold, whatever their null flags say.
  if (IsOrderingOperator(op) && IsTextType(left.DataType) && IsTextType(right.DataType))
    return OrderSatisfies(op, CompareTexts(left, right, 0, false, locale_id));
  // Two nulls are equal, so =, <= and >= hold for them. With one null only <> holds, and < and >
  // never do.
  if (left.IsNull || right.IsNull) {
    const bool both = left.IsNull && right.IsNull;
    switch (op) {
      case eoEQ: return both;
      case eoNE: return !both;
      case eoGE:
      case eoLE: return both;
      default: return false;
    }
  }
  const std::optional<int> order = OrderByType(op, left, right, locale_id);
  if (!order) return std::nullopt;
  return OrderSatisfies(op, *order);
}

// ---- Arithmetic ----------------------------------------------------------

void SetNullResult(TExpToken& result) {
  // The value is cleared along with the flag because some readers skip the flag: AND, OR and NOT
  // look at the word, and text joining takes the buffer's text.
  result.IsNull = true;
  ZeroValue(result);
}

// A money result beyond the 64-bit range is null: the engine has no
// amount that could hold it, and a wrapped amount would be a wrong one.
void WriteMoneyResult(TExpToken& result, __int128 money, int32_t decimals) {
  // The test has to happen on the 128-bit value, since narrowing first would already have lost the
  // excess.
  if (money > INT64_MAX || money < INT64_MIN) {
    SetNullResult(result);
    return;
  }
  WriteMoneyValue(result, static_cast<int64_t>(money), decimals);
}

// n / d rounded to the nearest integer, an exact tie to the even neighbour.
// REQUIRES: d != 0.
__int128 DivideRounded(__int128 n, __int128 d) {
  // Division truncates toward zero, and the remainder decides whether to step away from it. 5 / 2
  // gives 2 with a tie and stays at the even 2; 7 / 2 gives 3 with a tie and becomes 4.
  __int128 q = n / d;
  const __int128 r = n % d;
  const __int128 twice = (r < 0 ? -r : r) * 2;
  const __int128 divisor = d < 0 ? -d : d;
  // The step's direction comes from the operands' signs, not from q, because q may be 0: -3 / 4
  // truncates to 0 and must become -1.
  if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

// Wrapping integer arithmetic in 32 or 64 bits.
template <typename Signed>
Signed Wrap(TExpOperator op, Signed a, Signed b) {
  using Unsigned = std::make_unsigned_t<Signed>;
  // Unsigned arithmetic wraps by definition, where signed overflow would be undefined: in 32 bits
  // 2,147,483,647 + 1 gives -2,147,483,648.
  const Unsigned ua = static_cast<Unsigned>(a);
  const Unsigned ub = static_cast<Unsigned>(b);
  switch (op) {
    case eoADD: return static_cast<Signed>(ua + ub);
    case eoSUB: return static_cast<Signed>(ua - ub);
    default: return static_cast<Signed>(ua * ub);
  }
}

// REQUIRES: b is not 0; IntegerArithmetic turns that case into null beforehand. The sign follows
// the dividend, so -7 MOD 3 is -1.
template <typename Signed>
Signed Remainder(Signed a, Signed b) {
  // The one quotient that does not fit (minimum / -1) leaves no remainder.
  if (b == -1) return 0;
  return a % b;
}

void IntegerArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const int64_t a = ReadIntegerValue(left);
  const int64_t b = ReadIntegerValue(right);
  // One LargeInt operand is enough for a 64-bit result. Otherwise the result is 32 bits wide and
  // wraps at that width, even though both operands were read as 64-bit values.
  const bool wide = left.DataType == dtLargeInt || right.DataType == dtLargeInt;
  switch (op) {
    case eoADD:
    case eoSUB:
    case eoMUL:
      if (wide)
        WriteInt64Value(result, Wrap<int64_t>(op, a, b));
      else
        WriteInt32Value(result, Wrap<int32_t>(op, static_cast<int32_t>(a), static_cast<int32_t>(b)));
      break;
    case eoDIV:
      if (b == 0) {
        result.IsNull = true;
        return;
      }
      // Dividing integers yields a Float, so 7 / 2 is 3.5 and not 3.
      WriteDoubleValue(result, static_cast<double>(static_cast<long double>(a) / static_cast<long double>(b)));
      break;
    case eoMOD:
      if (b == 0) {
        result.IsNull = true;
        return;
      }
      if (wide)
        WriteInt64Value(result, Remainder<int64_t>(a, b));
      else
        WriteInt32Value(result, Remainder<int32_t>(static_cast<int32_t>(a), static_cast<int32_t>(b)));
      break;
    default: break;
  }
}

// Works in long double and rounds to double once, on writing. MOD has no rule for Floats, and
// EvaluateArithmetic does not send it here.
void FloatArithmetic(TExpOperator op, long double a, long double b, TExpToken& result) {
  switch (op) {
    case eoADD: WriteDoubleValue(result, static_cast<double>(a + b)); break;
    case eoSUB: WriteDoubleValue(result, static_cast<double>(a - b)); break;
    case eoMUL: WriteDoubleValue(result, static_cast<double>(a * b)); break;
    case eoDIV:
      if (b == 0) {
        result.IsNull = true;
        return;
      }
      WriteDoubleValue(result, static_cast<double>(a / b));
      break;
    default: break;
  }
}

// BCD with an integer, either order.
void MoneyIntegerArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const bool money_left = left.DataType == dtBCD;
  const TExpToken& money_token = money_left ? left : right;
  // Held in 128 bits so that scaling or multiplying two 64-bit values cannot overflow before
  // WriteMoneyResult checks the range.
  const __int128 money = ReadMoneyValue(money_token);
  const __int128 integer = ReadIntegerValue(money_left ? right : left);
  const int32_t decimals = money_token.DataDecimals;
  switch (op) {
    case eoADD: WriteMoneyResult(result, money + integer * kMoneyScale, decimals); break;
    case eoSUB:
      // Subtraction depends on the order: 10 - 2.5 is 100,000 - 25,000 = 75,000, which is 7.5.
      WriteMoneyResult(result, money_left ? money - integer * kMoneyScale : integer * kMoneyScale - money, decimals);
      break;
    // No rescaling is needed, because only one factor carries the scale: 2.5 * 3 is 25,000 * 3 =
    // 75,000, or 7.5.
    case eoMUL: WriteMoneyResult(result, money * integer, decimals); break;
    case eoDIV:
      if (money_left) {
        if (integer == 0) {
          result.IsNull = true;
          return;
        }
        WriteMoneyResult(result, DivideRounded(money, integer), decimals);
      } else {
        if (money == 0) {
          result.IsNull = true;
          return;
        }
        // integer / amount, kept to four decimals.
        WriteMoneyResult(result, DivideRounded(integer * kMoneyScale * kMoneyScale, money), decimals);
      }
      break;
    default: break;
  }
}

// BCD with a Float, either order: a Float result.
void MoneyFloatArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const bool money_left = left.DataType == dtBCD;
  const long double money = static_cast<long double>(ReadMoneyValue(money_left ? left : right));
  const long double number = ReadDoubleValue(money_left ? right : left);
  // Addition and subtraction need both sides in ten-thousandths, so the Float is scaled up and the
  // result scaled back down.
  const long double scaled = number * kMoneyScale;
  switch (op) {
    case eoADD: WriteDoubleValue(result, static_cast<double>((money + scaled) / kMoneyScale)); break;
    case eoSUB:
      WriteDoubleValue(result, static_cast<double>((money_left ? money - scaled : scaled - money) / kMoneyScale));
      break;
    // The unscaled number is used here, as the amount already carries the one factor that is
    // divided out: 125,000 * 2 / 10,000 is 25.
    case eoMUL: WriteDoubleValue(result, static_cast<double>(money * number / kMoneyScale)); break;
    case eoDIV: {
      const long double dividend = money_left ? money / kMoneyScale : number;
      const long double divisor = money_left ? number : money / kMoneyScale;
      if (divisor == 0) {
        result.IsNull = true;
        return;
      }
      WriteDoubleValue(result, static_cast<double>(dividend / divisor));
      break;
    }
    default: break;
  }
}

void MoneyArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const __int128 a = ReadMoneyValue(left);
  const __int128 b = ReadMoneyValue(right);
  // The left operand decides the number of decimals passed on with the result.
  const int32_t decimals = left.DataDecimals;
  switch (op) {
    case eoADD: WriteMoneyResult(result, a + b, decimals); break;
    case eoSUB: WriteMoneyResult(result, a - b, decimals); break;
    // The product carries the scale twice, so one factor is divided out: 1.5 * 2.5 is 15,000 *
    // 25,000 / 10,000 = 37,500, or 3.75.
    case eoMUL: WriteMoneyResult(result, DivideRounded(a * b, kMoneyScale), decimals); break;
    case eoDIV:
      if (b == 0) {
        result.IsNull = true;
        return;
      }
      // The dividend is scaled first because the two scales would cancel: 1.0 / 4.0 is 100,000,000
      // / 40,000 = 2,500, or 0.25.
      WriteMoneyResult(result, DivideRounded(a * kMoneyScale, b), decimals);
      break;
    default: break;
  }
}

// Dates, times and timestamps moved by an integer or subtracted.
void TemporalArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  if (op == eoADD && (IsIntegerType(lt) || IsIntegerType(rt))) {
    // Addition works in either order, so 3 + date and date + 3 both move the date by three days.
    const TExpToken& moved = IsIntegerType(lt) ? right : left;
    const int64_t amount = ReadIntegerValue(IsIntegerType(lt) ? left : right);
    if (moved.DataType == dtDate || moved.DataType == dtTime) {
      // A LargeInt counts by its low 32 bits.
      WriteInt32Value(result, Wrap<int32_t>(eoADD, ReadInt32Value(moved), static_cast<int32_t>(amount)));
    } else if (moved.DataType == dtTimestamp) {
      WriteDoubleValue(result, ReadDoubleValue(moved) + static_cast<double>(amount));
    }
    return;
  }
  if (op != eoSUB) return;
  if ((lt == dtDate || lt == dtTime) && IsIntegerType(rt)) {
    WriteInt32Value(result, Wrap<int32_t>(eoSUB, ReadInt32Value(left), static_cast<int32_t>(ReadIntegerValue(right))));
  } else if ((lt == dtDate && rt == dtDate) || (lt == dtTime && rt == dtTime)) {
    // Date minus Date is a number of days and Time minus Time a number of milliseconds, both
    // signed.
    WriteInt32Value(result, Wrap<int32_t>(eoSUB, ReadInt32Value(left), ReadInt32Value(right)));
  } else if (lt == dtTimestamp && IsIntegerType(rt)) {
    WriteDoubleValue(result, ReadDoubleValue(left) - static_cast<double>(ReadIntegerValue(right)));
  } else if (lt == dtTimestamp && (rt == dtTimestamp || rt == dtDate || rt == dtTime)) {
    // The difference is in milliseconds; a Date on the right counts from its midnight, and a Time
    // takes its milliseconds of the day off the Timestamp.
    WriteDoubleValue(result, ReadDoubleValue(left) - MillisecondsOf(right));
  }
}

void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
  std::string text(TextValue(left));
  text.append(TextValue(right));
  WriteTextValue(result, text);
}

void EvaluateArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  // This test has to precede the null check, which would otherwise turn a join with one null side
  // into null.
  if (op == eoADD && (IsTextType(lt) || IsTextType(rt))) {
    // Texts join even when one is null: a null side adds the text in its buffer.
    if (IsTextType(lt) && IsTextType(rt)) Concatenate(left, right, result);
    return;
  }
  // Checked once for all the typed rules below, so none of them looks at the null flags again.
  if (left.IsNull || right.IsNull) {
    SetNullResult(result);
    return;
  }
  if (IsIntegerType(lt) && IsIntegerType(rt)) {
    IntegerArithmetic(op, left, right, result);
  } else if ((lt == dtFloat && (rt == dtFloat || IsIntegerType(rt))) || (rt == dtFloat && IsIntegerType(lt))) {
    if (op != eoMOD) FloatArithmetic(op, NumberOf(left), NumberOf(right), result);
  } else if (lt == dtBCD && rt == dtBCD) {
    MoneyArithmetic(op, left, right, result);
  } else if ((lt == dtBCD && IsIntegerType(rt)) || (rt == dtBCD && IsIntegerType(lt))) {
    MoneyIntegerArithmetic(op, left, right, result);
  } else if ((lt == dtBCD && rt == dtFloat) || (lt == dtFloat && rt == dtBCD)) {
    MoneyFloatArithmetic(op, left, right, result);
  } else if (lt == dtDate || lt == dtTime || lt == dtTimestamp || rt == dtDate || rt == dtTime ||
             rt == dtTimestamp) {
    TemporalArithmetic(op, left, right, result);
  }
}

// ---- Predicates ------------------------------------------------------------

[[noreturn]] void RaiseInternal(const std::string& message) {
  DataEngine()->RaiseError(NUXTOR_SQLPARSE, "", "", "", "", "", "", "Internal error: " + message, "", "", 0, 0);
}

// Never returns null: an entry that is empty or past the end of the list raises an error instead.
TExpToken* RequireArgument(const TExpToken& token, int32_t index) {
  TExpToken* argument = token.GetArgumentExpToken(index);
  if (argument == nullptr) RaiseInternal("argument missing for " + token.TokenLiteral);
  return argument;
}

bool EvaluateLike(const TExpToken& token, const TEvaluation& evaluate) {
  TExpToken* value = RequireArgument(token, 0);
  TExpToken* pattern = RequireArgument(token, 1);
  evaluate(value);
  evaluate(pattern);
  char escape = 0;
  // The escape argument is optional. Only its first character counts, and a missing or empty one
  // leaves `escape` at zero.
  if (TExpToken* escape_token = token.GetArgumentExpToken(2)) {
    evaluate(escape_token);
    const std::string_view text = TextValue(*escape_token);
    if (!text.empty()) escape = text.front();
  }
  // A null value or pattern never matches, and as NOT LIKE simply inverts this result, it is true
  // for nulls.
  if (value->IsNull || pattern->IsNull) return false;
  return LikeString(evaluate.LocaleID, TextValue(*value), TextValue(*pattern), escape);
}

bool EvaluateInList(const TExpToken& token, const TEvaluation& evaluate) {
  TExpToken* value = RequireArgument(token, 0);
  evaluate(value);
  // Argument 0 is the tested value and the rest are the list. Items are evaluated one by one, and
  // those after the first match are not evaluated at all.
  for (int32_t i = 1; i < token.ArgumentCount(); ++i) {
    TExpToken* item = token.GetArgumentExpToken(i);
    if (item == nullptr) continue;
    evaluate(item);
    // Equality treats two nulls as equal, so NULL IN (1, NULL) is true. A type pair without a rule
    // is no match.
    if (CompareValues(eoEQ, *value, *item, evaluate.LocaleID).value_or(false)) return true;
  }
  return false;
}

bool EvaluateBetween(const TExpToken& token, const TEvaluation& evaluate) {
  TExpToken* value = RequireArgument(token, 0);
  TExpToken* low = RequireArgument(token, 1);
  TExpToken* high = RequireArgument(token, 2);
  evaluate(value);
  evaluate(low);
  evaluate(high);
  // Both bounds are included: 5 BETWEEN 1 AND 5 holds, while 3 BETWEEN 5 AND 1 does not, as the
  // bounds are not swapped.
  return CompareValues(eoGE, *value, *low, evaluate.LocaleID).value_or(false) &&
         CompareValues(eoLE, *value, *high, evaluate.LocaleID).value_or(false);
}

// The NOT forms are plain inversions of a true or false answer, so whatever makes the positive
// form false, a null included, makes the negative form true.
void EvaluatePredicate(TExpToken& token, const TEvaluation& evaluate) {
  bool holds = false;
  switch (token.TokenOperator) {
    case eoLIKE: holds = EvaluateLike(token, evaluate); break;
    case eoNOTLIKE: holds = !EvaluateLike(token, evaluate); break;
    case eoIN: holds = EvaluateInList(token, evaluate); break;
    case eoNOTIN: holds = !EvaluateInList(token, evaluate); break;
    case eoBETWEEN: holds = EvaluateBetween(token, evaluate); break;
    case eoNOTBETWEEN: holds = !EvaluateBetween(token, evaluate); break;
    case eoSUBIN:
    case eoNOTSUBIN: {
      // The sub-query ran before the statement reads its rows; its result
      // answers for the tested value.
      TExpToken* value = RequireArgument(token, 0);
      // The select argument is only passed on and not evaluated here; the tested value is the one
      // part computed for each record.
      const TExpToken* select = RequireArgument(token, 1);
      evaluate(value);
      holds = EvaluateSubSelectMembership(*select, *value, evaluate.LocaleID);
      if (token.TokenOperator == eoNOTSUBIN) holds = !holds;
      break;
    }
    default: return;
  }
  WriteBoolValue(token, holds);
}

}  // namespace

// ---- Public entries ------------------------------------------------------------

void EvaluateUnary(TExpOperator op, const TExpToken* operand, TExpToken* result) {
  if (op == eoNOT) {
    // Looks at the operand's word and not at its null flag: a zero word gives true.
    WriteBoolValue(*result, ReadWordValue(*operand) == 0);
    return;
  }
  if (op != eoMINUS && op != eoPLUS) return;
  if (operand->IsNull) {
    SetNullResult(*result);
    return;
  }
  const bool negate = op == eoMINUS;
  switch (operand->DataType) {
    case dtSmallInt:
    case dtWord: {
      const uint16_t value = ReadWordValue(*operand);
      // Negation modulo 65,536 gives the two's complement pattern: 5 becomes 65,531, which reads
      // as -5 in a signed 16-bit field.
      WriteWordValue(*result, negate ? static_cast<uint16_t>(0u - value) : value);
      break;
    }
    case dtInteger:
    case dtDate:
    case dtTime: {
      const uint32_t value = static_cast<uint32_t>(ReadInt32Value(*operand));
      // Unsigned subtraction avoids signed overflow; the smallest value, -2,147,483,648, has no
      // positive counterpart and stays as it is.
      WriteInt32Value(*result, static_cast<int32_t>(negate ? 0u - value : value));
      break;
    }
    case dtLargeInt: {
      const uint64_t value = static_cast<uint64_t>(ReadInt64Value(*operand));
      WriteInt64Value(*result, static_cast<int64_t>(negate ? 0u - value : value));
      break;
    }
    case dtFloat:
    case dtTimestamp: {
      const double value = ReadDoubleValue(*operand);
      WriteDoubleValue(*result, negate ? -value : value);
      break;
    }
    case dtBCD: {
      const int64_t money = ReadMoneyValue(*operand);
      // Negated in 128 bits, so the smallest 64-bit amount goes out of range visibly and becomes
      // null instead of wrapping.
      WriteMoneyResult(*result, negate ? -__int128(money) : __int128(money), operand->DataDecimals);
      break;
    }
    default: break;
  }
}

void EvaluateBinary(TExpOperator op, const TExpToken* left, const TExpToken* right, TExpToken* result,
                    uint32_t locale_id) {
  if (IsComparisonOperator(op)) {
    // When the types have no comparison rule, nothing is written to the result.
    if (const std::optional<bool> holds = CompareValues(op, *left, *right, locale_id)) WriteBoolValue(*result, *holds);
    return;
  }
  switch (op) {
    // Both operands are already evaluated at this point; skipping the right side is the work of
    // EvaluateExpressionToken.
    case eoAND: WriteBoolValue(*result, ReadWordValue(*left) != 0 && ReadWordValue(*right) != 0); break;
    case eoOR: WriteBoolValue(*result, ReadWordValue(*left) != 0 || ReadWordValue(*right) != 0); break;
    case eoADD:
    case eoSUB:
    case eoMUL:
    case eoDIV:
    case eoMOD: EvaluateArithmetic(op, *left, *right, *result); break;
    default: break;
  }
}

std::optional<int> CompareExpressionValues(const TExpToken& left, const TExpToken& right, bool equality,
                                           uint32_t locale_id) {
  // eoLT stands for any ordering here, because OrderByType only distinguishes equality from the
  // rest. The null flags are not examined, so nulls must be settled before the call.
  return OrderByType(equality ? eoEQ : eoLT, left, right, locale_id);
}

void EvaluateCompare(TExpOperator op, int32_t partial_length, bool case_insensitive, const TExpToken* left,
                     const TExpToken* right, TExpToken* result, uint32_t locale_id) {
  // Only equality and inequality are defined for this kind of comparison; with another operator
  // the result is left unwritten.
  if (op != eoEQ && op != eoNE) return;
  bool equal;
  if (left->IsNull || right->IsNull)
    equal = left->IsNull && right->IsNull;
  else
    equal = CompareTexts(*left, *right, std::max(partial_length, 0), case_insensitive, locale_id) == 0;
  WriteBoolValue(*result, op == eoEQ ? equal : !equal);
}

void EvaluateExpressionToken(TExpToken* token, const uint8_t* record, void* client,
                             TExpressionFieldValue field_value, uint32_t locale_id) {
  if (token == nullptr) return;
  // Cleared on each visit, so a mark left by an earlier record does not carry over to this one.
  token->InvalidValue = false;
  const TEvaluation evaluate{record, client, field_value, locale_id};
  switch (token->TokenType) {
    case etUNARY: {
      TExpToken* operand = token->LeftExpToken;
      if (operand == nullptr) RaiseInternal("operand missing for " + token->TokenLiteral);
      evaluate(operand);
      // The operations set IsNull when they yield null, so a flag left from the previous record
      // has to be dropped first.
      token->IsNull = false;
      EvaluateUnary(token->TokenOperator, operand, token);
      break;
    }
    case etBINARY: {
      TExpToken* left = token->LeftExpToken;
      TExpToken* right = token->RightExpToken;
      if (left == nullptr || right == nullptr) RaiseInternal("operand missing for " + token->TokenLiteral);
      evaluate(left);
      token->IsNull = false;
      if (token->TokenOperator == eoAND || token->TokenOperator == eoOR) {
        const uint16_t decided = ReadWordValue(*left);
        // A left side that settles the answer ends the work: the right operand is not evaluated
        // and keeps whatever it held from an earlier record.
        if ((token->TokenOperator == eoAND && decided == 0) || (token->TokenOperator == eoOR && decided != 0)) {
          WriteWordValue(*token, VerifyWordBool(decided));
          break;
        }
        evaluate(right);
      } else {
        evaluate(right);
        if (token->TokenOperator == eoADD && IsTextType(left->DataType) && IsTextType(right->DataType)) {
          // The joined size must be set before the text is written, since it also sizes the
          // buffer. Each size counts a terminating zero and the result needs one: "abc" with 4 and
          // "de" with 3 give 6. Adding in 64 bits keeps the sum from overflowing before it is
          // clamped.
          token->SetDataSize(static_cast<int32_t>(
              std::clamp<int64_t>(int64_t(left->DataSize) + right->DataSize - 1, 1, INT32_MAX)));
          token->DataDecimals = 0;
        }
      }
      EvaluateBinary(token->TokenOperator, left, right, token, locale_id);
      break;
    }
    case etCOMPARE: {
      TExpToken* left = token->LeftExpToken;
      TExpToken* right = token->RightExpToken;
      if (left == nullptr || right == nullptr) RaiseInternal("operand missing for " + token->TokenLiteral);
      evaluate(left);
      evaluate(right);
      token->IsNull = false;
      // Only texts use the partial length and the case flag; other types are compared by the
      // ordinary binary rules.
      if (IsTextType(left->DataType))
        EvaluateCompare(token->TokenOperator, token->PartialLength, token->CaseInsensitive, left, right, token,
                        locale_id);
      else
        EvaluateBinary(token->TokenOperator, left, right, token, locale_id);
      break;
    }
    case etEXTBINARY:
      token->IsNull = false;
      EvaluatePredicate(*token, evaluate);
      break;
    case etFIELD:
      // A caller without a column reader can evaluate only expressions that name no column; any
      // column reached then raises an error.
      if (field_value == nullptr) RaiseInternal("Column \"" + token->FieldName + "\" specified illegally");
      token->IsNull = false;
      field_value(client, record, token);
      break;
    case etFUNC:
      token->IsNull = false;
      EvaluateFunction(token, record, client, field_value, locale_id);
      break;
    // Constants and the remaining token types already hold their value, so nothing is computed for
    // them.
    default: break;
  }
}

}  // namespace nuxtor
