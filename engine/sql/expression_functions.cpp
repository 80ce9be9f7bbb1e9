/*
 * Computes the value of one function call in an expression tree for one record. EvaluateFunction
 * switches on the token's operator, has the operand tokens evaluated through TEvaluation, which
 * goes back into EvaluateExpressionToken, and leaves the value and null flag in the calling token.
 * An operand's buffer may be read once that operand has been evaluated, so each routine evaluates
 * first and reads afterwards. IF, IFNULL, COALESCE and CASE leave the branches they do not need
 * unevaluated, so errors in those branches do not arise. Text results also set the token's data
 * size, because their length is known after the calculation. Custom functions take a longer path:
 * their arguments are packed into one byte buffer, passed to the engine's hook, and the returned
 * bytes become the value.
 */
#include "engine/sql/expression_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/bcd.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/iso_dates.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/rounding.h"

namespace nuxtor {

using namespace expression_values;

namespace {

// A text result that no sound expression needs; past it REPLACE stops
// instead of growing without bound (nested REPLACEs square their size).
constexpr size_t kMaxTextResultLength = 16 * 1024 * 1024;
constexpr int64_t kMaxFieldNameLength = 60;

// RaiseError must throw: returning from a [[noreturn]] function is undefined, and Argument relies
// on it to hand out a non-null pointer.
[[noreturn]] void RaiseEvaluationError(uint16_t code, const std::string& message) {
  DataEngine()->RaiseError(code, "", "", "", "", "", "", message, "", "", 0, 0);
}

// For operands a function cannot do without. Optional ones, such as the count of SUBSTRING or the
// places of ROUND, are looked up with GetArgumentExpToken directly, so that their absence is not
// an error.
TExpToken* Argument(const TExpToken& token, int32_t index) {
  TExpToken* argument = token.GetArgumentExpToken(index);
  if (argument == nullptr)
    RaiseEvaluationError(NUXTOR_SQLPARSE, "Internal error: argument missing for " + token.TokenLiteral);
  return argument;
}

// The value stays in the operand's own buffer, so a pointer obtained here remains usable while the
// other operands of the same call are evaluated.
TExpToken* Evaluated(const TExpToken& token, int32_t index, const TEvaluation& evaluate) {
  TExpToken* argument = Argument(token, index);
  evaluate(argument);
  return argument;
}

// Clearing the buffer matters as much as the flag: IsTrue, AND, OR and the ordering of strings
// read a null operand's buffer, and a value left from the previous record would change their
// answer.
void SetNull(TExpToken& token) {
  token.IsNull = true;
  ZeroValue(token);
}

// A text result: the data size follows the text, and empty text is NULL.
void SetTextResult(TExpToken& token, std::string_view text) {
  // One byte more than the text, for the closing zero: 'abc' gives a data size of 4 and an empty
  // text 1.
  token.SetDataSize(static_cast<int32_t>(text.size()) + 1);
  WriteTextValue(token, text);
  if (text.empty()) token.IsNull = true;
}

// The truth of a condition: a Boolean's word or an integer; null counts by
// the zero in its buffer.
bool IsTrue(const TExpToken& token) {
  // The null flag is not tested here. Types other than Boolean and the integers count as false
  // whatever they hold, so a Float 1.0 does not make a condition true.
  if (token.DataType == dtBoolean) return ReadWordValue(token) != 0;
  if (IsIntegerType(token.DataType)) return ReadIntegerValue(token) != 0;
  return false;
}

// Conversions read a whole 8-byte (or BCD) value: a token without bytes counts as 0.
int32_t CountArgument(const TExpToken& argument) {
  // The null flag is not looked at: a null count is taken from its buffer, which is 0 when SetNull
  // filled it.
  return Holds(argument, static_cast<int32_t>(kBCDSize)) ? ConvertToInteger(argument.DataType, argument.Value()) : 0;
}

// ---- Full text ---------------------------------------------------------------

// TEXTSEARCH (every search word in the value) and TEXTOCCURS (how often
// they occur). Records of a cursor answer under their table's stop words
// and character sets; any other source under the engine's defaults. A null
// search text gives NULL; a null value holds no words.
void TextSearchFunction(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* search = Evaluated(token, 0, evaluate);
  const TExpToken* value = Evaluated(token, 1, evaluate);
  if (search->IsNull) {
    SetNull(token);
    return;
  }
  const std::string_view search_text = TextValue(*search);
  std::string_view text;
  if (!value->IsNull) {
    // A memo's contents may hold zero bytes: all of them count.
    text = value->DataType == dtBlob
               ? std::string_view(reinterpret_cast<const char*>(value->Value()),
                                  static_cast<size_t>(std::clamp(value->DataSize, 0, value->ValueBufferSize())))
               : TextValue(*value);
  }
  const bool occurs = token.TokenOperator == eoTEXTOCCURS;
  const TCursorRecordSource* source = nullptr;
  // Client is an untyped pointer, and the callback tells what it points to: the static_cast is
  // valid only for clients of ReadRecordField. The dynamic_cast then yields null for record
  // sources other than a cursor's.
  if (evaluate.FieldValue == ReadRecordField && evaluate.Client != nullptr) {
    source = dynamic_cast<const TCursorRecordSource*>(static_cast<const TExpressionRecordSource*>(evaluate.Client));
  }
  // Field numbers start at 1. A value that is not a field of this cursor, such as a calculated
  // text, goes on to the engine defaults below.
  if (source != nullptr && value->FieldNumber > 0 && value->FieldNumber <= source->GetFieldCount()) {
    TDataCursor& cursor = source->Cursor();
    if (occurs)
      WriteInt32Value(token, cursor.TextOccurs(value->FieldNumber, search_text, text));
    else
      WriteBoolValue(token, cursor.TextSearch(value->FieldNumber, search_text, text));
    return;
  }
  TTextIndexParams params;
  GetDefaultTextIndexParams(params, static_cast<int32_t>(evaluate.LocaleID));
  const auto locale = static_cast<int32_t>(evaluate.LocaleID);
  if (occurs)
    WriteInt32Value(token, TextOccursValue(params, locale, "", value->FieldName, search_text, text));
  else
    WriteBoolValue(token, TextSearchValue(params, locale, "", value->FieldName, search_text, text));
}

// ---- Text ------------------------------------------------------------------

void CaseFunction(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* argument = Evaluated(token, 0, evaluate);
  token.CopyValue(*argument);
  // The conversion changes its string in place, so it works on a separate copy. The operand's
  // buffer keeps its original case, and the result is not written from a view of the buffer being
  // overwritten.
  std::string text(TextValue(token));
  if (token.TokenOperator == eoUPPER)
    OSUpperString(evaluate.LocaleID, text);
  else
    OSLowerString(evaluate.LocaleID, text);
  WriteTextValue(token, text);
}

// Positions start at 1, and a smaller start is raised to 1 without shortening the count.
// SUBSTRING('database', 5, 10) has 8 - 5 + 1 = 4 characters left, so it returns 'base'; without a
// count the rest of the text is taken.
void Substring(TExpToken& token, const TEvaluation& evaluate) {
  const std::string_view text = TextValue(*Evaluated(token, 0, evaluate));
  const int64_t start = std::max<int64_t>(CountArgument(*Evaluated(token, 1, evaluate)), 1);
  int64_t count = static_cast<int64_t>(text.size()) - start + 1;
  if (token.GetArgumentExpToken(2) != nullptr)
    count = std::min<int64_t>(count, CountArgument(*Evaluated(token, 2, evaluate)));
  // A start past the end gives a negative rest: 8 - 12 + 1 = -3 becomes 0 and the result is NULL.
  // A count above 0 also proves that the start lies within the text, without which substr would
  // throw.
  count = std::max<int64_t>(count, 0);
  const std::string part = count > 0 ? std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)))
                                     : std::string();
  SetTextResult(token, part);
}

// The operands are ordered as search text, replacement, text to work on; they are evaluated from
// the last to the first.
void Replace(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* within = Evaluated(token, 2, evaluate);
  const TExpToken* replacement = Evaluated(token, 1, evaluate);
  const TExpToken* search = Evaluated(token, 0, evaluate);
  const std::string_view text = TextValue(*within);
  const std::string_view from = TextValue(*search);
  const std::string_view to = TextValue(*replacement);
  // An empty search text is found at every position without moving forward, so the loop below
  // would not advance. Replacing a text by itself changes nothing and needs no loop either.
  if (from.empty() || from == to) {
    SetTextResult(token, std::string(text));
    return;
  }
  std::string result;
  size_t position = 0;
  // Matches are taken from left to right in the original text, and inserted text is not searched
  // again. Replacing 'a' by 'aa' in 'aba' therefore ends with 'aabaa' instead of growing on its
  // own output.
  for (size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, position)) {
    result.append(text.substr(position, found - position)).append(to);
    position = found + from.size();
    if (result.size() > kMaxTextResultLength)
      RaiseEvaluationError(NUXTOR_SQLPARSE, "Result of REPLACE is longer than " +
                                                std::to_string(kMaxTextResultLength) + " characters");
  }
  result.append(text.substr(position));
  SetTextResult(token, result);
}

// Matches do not overlap, since the search resumes behind the last one: 'aa' occurs twice in
// 'aaaa', not three times. An empty part must return early, because adding its size would not move
// the search on.
size_t CountOccurrences(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  size_t count = 0;
  for (size_t found = text.find(part); found != std::string_view::npos; found = text.find(part, found + part.size()))
    ++count;
  return count;
}

// Serves POS and OCCURS, both of which answer 0 and not NULL for a null text. POS counts from 1,
// so 'b' in 'abc' gives 2 and 0 is free to mean not found.
void Position(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* part = Evaluated(token, 0, evaluate);
  const TExpToken* text = Evaluated(token, 1, evaluate);
  int32_t result = 0;
  if (!text->IsNull) {
    const std::string_view needle = TextValue(*part);
    if (token.TokenOperator == eoOCCURS) {
      result = static_cast<int32_t>(CountOccurrences(TextValue(*text), needle));
    } else if (!needle.empty()) {
      // Reached with a non-empty needle; find would report an empty one at offset 0, which would
      // come out as position 1.
      const size_t found = TextValue(*text).find(needle);
      result = found == std::string_view::npos ? 0 : static_cast<int32_t>(found) + 1;
    }
  }
  WriteInt32Value(token, result);
}

void Trim(TExpToken& token, const TEvaluation& evaluate) {
  // The character is evaluated too: it may be a column, not only a literal.
  const std::string_view character = TextValue(*Evaluated(token, 0, evaluate));
  const TExpToken* source = Evaluated(token, 1, evaluate);
  std::string_view text = TextValue(*source);
  // Just the first byte of the character operand is used. Without one, the text passes through
  // untrimmed.
  const char c = character.empty() ? '\0' : character.front();
  if (c != '\0') {
    // eoTRIMBOTH is excluded by neither test and so runs both loops. A text made up of the trimmed
    // character alone runs out in the first loop, which is why each loop checks for empty before
    // looking at an end.
    if (token.TokenOperator != eoTRIMTRAILING)
      while (!text.empty() && text.front() == c) text.remove_prefix(1);
    if (token.TokenOperator != eoTRIMLEADING)
      while (!text.empty() && text.back() == c) text.remove_suffix(1);
  }
  const std::string result(text);
  // The source's data size is kept when it is larger, unlike in SetTextResult: a source of size 21
  // trimmed to 'abc' still gives 21, not 4.
  token.SetDataSize(std::max<int32_t>(source->DataSize, static_cast<int32_t>(result.size()) + 1));
  WriteTextValue(token, result);
  if (result.empty()) token.IsNull = true;
}

void LeftRight(TExpToken& token, const TEvaluation& evaluate) {
  const std::string_view text = TextValue(*Evaluated(token, 0, evaluate));
  // Negative counts must become 0 before the cast to an unsigned type, where -1 would turn into a
  // huge number and select the whole text.
  const size_t wanted = static_cast<size_t>(std::max(CountArgument(*Evaluated(token, 1, evaluate)), 0));
  // A count beyond the text takes the whole text, from either end.
  const size_t count = std::min(wanted, text.size());
  // RIGHT('abcdef', 2) starts at 6 - 2 = 4 and gives 'ef'. The count was limited to the text's
  // length above, so the subtraction cannot wrap.
  const std::string_view part = token.TokenOperator == eoLEFT ? text.substr(0, count) : text.substr(text.size() - count);
  SetTextResult(token, std::string(part));
}

void Repeat(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* source = Evaluated(token, 0, evaluate);
  const int64_t times = std::max(CountArgument(*Evaluated(token, 1, evaluate)), 0);
  // The length is calculated in 64 bits, as the product of a text size and a large count would not
  // fit into 32.
  const std::string_view text = TextValue(*source);
  // Checked before anything is built: a huge count must not allocate.
  const int64_t length = static_cast<int64_t>(text.size()) * times;
  if (length > kMaxStringLength)
    RaiseEvaluationError(NUXTOR_SQLPARSE, "Length argument must be greater than 0 and less than or equal to " +
                                              std::to_string(kMaxStringLength));
  std::string result;
  result.reserve(static_cast<size_t>(length));
  // An empty text repeated is empty, however large the count.
  if (!text.empty())
    for (int64_t i = 0; i < times; ++i) result.append(text);
  // Sized for the declared text repeated, as the checker sized it, within the longest text.
  const int64_t declared = (std::max<int64_t>(source->DataSize, 1) - 1) * times + 1;
  // A source of data size 11 holds up to 10 characters, so three repeats declare 10 * 3 + 1 = 31,
  // even if the actual text is 'ab' and the result 6 characters long. The lower bound, length + 1,
  // makes sure the actual result fits.
  token.SetDataSize(static_cast<int32_t>(std::clamp<int64_t>(declared, length + 1, kMaxStringSize)));
  WriteTextValue(token, result);
  if (result.empty()) token.IsNull = true;
}

void Concat(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* left = Evaluated(token, 0, evaluate);
  const TExpToken* right = Evaluated(token, 1, evaluate);
  token.DataDecimals = 0;
  // Both data sizes include a closing zero and the result needs one, hence the minus 1: sizes 11
  // and 6 give 16. The sum is made in 64 bits so that two large sizes cannot overflow.
  token.SetDataSize(static_cast<int32_t>(
      std::clamp<int64_t>(int64_t(left->DataSize) + right->DataSize - 1, 1, kMaxTextResultLength + 1)));
  // Passing eoADD gives CONCAT the same rules for null texts as the + operator, and they stay in
  // one place.
  EvaluateBinary(eoADD, left, right, &token, evaluate.LocaleID);
}

// ---- Numbers ------------------------------------------------------------------

long double NumberArgument(const TExpToken& argument) {
  // Has the same size guard as CountArgument and does not test for null, so its callers are
  // reached after the null check in EvaluateFunction.
  return Holds(argument, static_cast<int32_t>(kBCDSize)) ? ConvertToExtended(argument.DataType, argument.Value()) : 0;
}

// Infinity and NaN are stored as NULL, so that COT and EXP do not pass them on as numbers.
void WriteFloatOrNull(TExpToken& token, long double value) {
  if (!std::isfinite(value)) {
    SetNull(token);
    return;
  }
  WriteDoubleValue(token, static_cast<double>(value));
}

// Expects a non-null operand, and writes the result in the operand's type rather than converting
// it to the token's.
void Absolute(TExpToken& token, const TExpToken& argument) {
  switch (argument.DataType) {
    case dtSmallInt: {
      const int16_t value = static_cast<int16_t>(ReadWordValue(argument));
      // Negating in unsigned arithmetic avoids signed overflow. -5 becomes 5, while -32768 has no
      // positive SmallInt and wraps back to -32768, in line with the engine's rule for integer
      // overflow; Integer and LargeInt below behave alike.
      WriteWordValue(token, static_cast<uint16_t>(value < 0 ? 0u - static_cast<uint16_t>(value) : value));
      break;
    }
    case dtWord: WriteWordValue(token, ReadWordValue(argument)); break;
    case dtInteger: {
      const int32_t value = ReadInt32Value(argument);
      WriteInt32Value(token, value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value);
      break;
    }
    case dtLargeInt: {
      const int64_t value = ReadInt64Value(argument);
      WriteInt64Value(token, value < 0 ? static_cast<int64_t>(0u - static_cast<uint64_t>(value)) : value);
      break;
    }
    case dtFloat: WriteDoubleValue(token, std::fabs(ReadDoubleValue(argument))); break;
    case dtBCD: {
      const int64_t money = ReadMoneyValue(argument);
      // The lowest amount has no positive counterpart and its negation would be undefined, so it
      // becomes NULL here instead of wrapping as the integers do.
      if (money == INT64_MIN) {
        SetNull(token);
        break;
      }
      WriteMoneyValue(token, money < 0 ? -money : money, token.DataDecimals);
      break;
    }
    default: break;
  }
}

// ROUND and TRUNCATE: half away from zero, or toward zero.
void RoundNumber(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* value = Evaluated(token, 0, evaluate);
  int32_t places = 0;
  // The low byte of the places counts: 2 stays 2, 258 is also 2, and -1 becomes 255, which the
  // limits below reduce to 20 for Float and 4 for BCD. Omitted places mean 0.
  if (token.GetArgumentExpToken(1) != nullptr) places = CountArgument(*Evaluated(token, 1, evaluate)) & 0xFF;
  if (value->IsNull) {
    SetNull(token);
    return;
  }
  const bool round = token.TokenOperator == eoROUND;
  switch (value->DataType) {
    case dtFloat: {
      const double number = ReadDoubleValue(*value);
      const int32_t decimals = std::min(places, 20);
      WriteDoubleValue(token, round ? RoundFloat(number, decimals) : TruncateFloat(number, decimals));
      break;
    }
    case dtBCD: {
      const int64_t money = ReadMoneyValue(*value);
      const int32_t decimals = std::min(places, 4);
      int64_t result = 0;
      if (round) {
        // Rounding away from zero can enlarge an amount and may fail, which gives NULL. Truncation
        // moves toward zero, so it has no such failure to handle.
        if (!TryRoundCurr(money, decimals, result)) {
          SetNull(token);
          break;
        }
      } else {
        result = TruncateCurr(money, decimals);
      }
      WriteMoneyValue(token, result, token.DataDecimals);
      break;
    }
    // Integers have no decimals to drop, so they pass through unchanged for any number of places.
    case dtSmallInt:
    case dtInteger:
    case dtWord:
    case dtLargeInt: WriteIntegerValue(token, value->DataType, ReadIntegerValue(*value)); break;
    default: break;
  }
}

void CeilingFloor(TExpToken& token, const TExpToken& argument) {
  const long double number = NumberArgument(argument);
  // CEILING(-2.5) is -2 and FLOOR(-2.5) is -3. The range test that follows is written as a
  // negation so that NaN fails it as well, and its upper bound is exclusive because 2^63 itself
  // does not fit into 64 signed bits.
  const long double whole = token.TokenOperator == eoCEILING ? std::ceil(number) : std::floor(number);
  // Any 64-bit integer, no further: the result is a LargeInt.
  if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L))
    RaiseEvaluationError(NUXTOR_SQLEXEC, std::string(token.TokenLiteral) + " result is outside the LargeInt range");
  WriteInt64Value(token, static_cast<int64_t>(whole));
}

void Sign(TExpToken& token, const TExpToken& argument) {
  int32_t sign = 0;
  // Money is compared as its stored integer, so the sign does not depend on a conversion to
  // floating point. In the other branch a NaN fails both comparisons and gives 0.
  if (argument.DataType == dtBCD) {
    const int64_t money = ReadMoneyValue(argument);
    sign = money < 0 ? -1 : (money > 0 ? 1 : 0);
  } else {
    const long double number = NumberArgument(argument);
    sign = number < 0 ? -1 : (number > 0 ? 1 : 0);
  }
  WriteInt32Value(token, sign);
}

// The functions of one Float argument.
void MathFunction(TExpToken& token, const TExpToken& argument) {
  const long double x = NumberArgument(argument);
  switch (token.TokenOperator) {
    case eoACOS:
    case eoASIN:
      // No real angle has a sine or cosine outside -1 to 1, so the answer is NULL and not the
      // library's NaN.
      if (x < -1 || x > 1) {
        SetNull(token);
        return;
      }
      WriteDoubleValue(token, static_cast<double>(token.TokenOperator == eoACOS ? std::acos(x) : std::asin(x)));
      break;
    case eoATAN: WriteDoubleValue(token, static_cast<double>(std::atan(x))); break;
    case eoCOS: WriteDoubleValue(token, static_cast<double>(std::cos(x))); break;
    case eoSIN: WriteDoubleValue(token, static_cast<double>(std::sin(x))); break;
    case eoTAN: WriteDoubleValue(token, static_cast<double>(std::tan(x))); break;
    case eoCOT: {
      const long double tangent = std::tan(x);
      // COT(0) is caught before the division by zero below.
      if (tangent == 0) {
        SetNull(token);
        return;
      }
      WriteFloatOrNull(token, 1 / tangent);
      break;
    }
    case eoDEGREES: WriteDoubleValue(token, static_cast<double>(x * 180 / 3.141592653589793238462643383279502884L)); break;
    case eoRADIANS: WriteDoubleValue(token, static_cast<double>(x * 3.141592653589793238462643383279502884L / 180)); break;
    case eoEXP: WriteFloatOrNull(token, std::exp(x)); break;
    case eoLOG:
    case eoLOG10:
      // Written as a negation so that NaN gives NULL along with zero and negative numbers.
      if (!(x > 0)) {
        SetNull(token);
        return;
      }
      WriteDoubleValue(token, static_cast<double>(token.TokenOperator == eoLOG ? std::log(x) : std::log10(x)));
      break;
    case eoSQRT:
      // Unlike LOG and ACOS, which answer NULL outside their domain, SQRT stops the evaluation
      // with an error.
      if (x < 0) RaiseEvaluationError(NUXTOR_SQLEXEC, "SQRT of a negative number");
      WriteDoubleValue(token, static_cast<double>(std::sqrt(x)));
      break;
    default: break;
  }
}

// The parts of a millisecond interval.
void MillisecondParts(TExpToken& token, const TExpToken& argument) {
  // A fraction of a millisecond is dropped toward zero, so -1.5 counts as -1. The range must be
  // tested before the cast below, because converting a NaN or an oversized number to an integer is
  // undefined.
  const long double number = std::trunc(NumberArgument(argument));
  if (!(number >= -9223372036854775808.0L && number < 9223372036854775808.0L)) {
    SetNull(token);
    return;
  }
  const int64_t ms = static_cast<int64_t>(number);
  int64_t part = 0;
  switch (token.TokenOperator) {
    case eoMSECSYEARS: part = GetYearsFromMilliseconds(ms); break;
    case eoMSECSDAYS: part = GetDaysFromMilliseconds(ms); break;
    case eoMSECSHOURS: part = GetHoursFromMilliseconds(ms); break;
    case eoMSECSMINS: part = GetMinutesFromMilliseconds(ms); break;
    case eoMSECSSECS: part = GetSecondsFromMilliseconds(ms); break;
    // eoMSECSMSECS arrives here: it is the one operator of this group in EvaluateFunction without
    // a case of its own.
    default: part = GetMilliSecondsFromMilliseconds(ms); break;
  }
  WriteInt32Value(token, static_cast<int32_t>(part));
}

void Random(TExpToken& token, const TEvaluation& evaluate) {
  TExpToken* range = token.GetArgumentExpToken(0);
  if (range != nullptr) evaluate(range);
  if (range == nullptr || range->IsNull) {
    // Adding 1.0 in floating point keeps the result below 1 and avoids overflowing an integer
    // RAND_MAX. A null range is treated like a missing one.
    WriteDoubleValue(token, std::rand() / (static_cast<double>(RAND_MAX) + 1.0));
    return;
  }
  const int32_t limit = CountArgument(*range);
  // A range of 6 gives a whole number from 0 to 5, stored as a Float. Zero and negative ranges
  // give 0, which also avoids a remainder by zero.
  WriteDoubleValue(token, limit > 0 ? static_cast<double>(std::rand() % limit) : 0.0);
}

// ---- Choices ----------------------------------------------------------------------

void Choose(TExpToken& token, const TExpToken& chosen) { EvaluateExpression(token, chosen); }

// Operands are evaluated from left to right up to the first non-null one; those after it are not
// evaluated. With none found the result is NULL.
void Coalesce(TExpToken& token, const TEvaluation& evaluate) {
  for (int32_t i = 0; i < token.ArgumentCount(); ++i) {
    TExpToken* argument = token.GetArgumentExpToken(i);
    if (argument == nullptr) continue;
    evaluate(argument);
    if (!argument->IsNull) {
      // Choose uses the same routine as CAST, so the chosen operand is brought to this token's
      // type instead of being copied as it is.
      Choose(token, *argument);
      return;
    }
  }
  SetNull(token);
}

void NullIf(TExpToken& token, const TEvaluation& evaluate) {
  const TExpToken* a = Evaluated(token, 0, evaluate);
  const TExpToken* b = Evaluated(token, 1, evaluate);
  TExpToken scratch;
  scratch.DataType = dtBoolean;
  scratch.DataSize = 2;
  // A third operand, when present, serves as the working token for the comparison's Boolean and is
  // not evaluated; otherwise the local scratch token does.
  TExpToken* work = token.GetArgumentExpToken(2) != nullptr ? token.GetArgumentExpToken(2) : &scratch;
  // EvaluateBinary leaves its result alone for a pair of types without a rule. Without this reset,
  // a true left from the previous record would then turn the answer into NULL.
  WriteBoolValue(*work, false);
  EvaluateBinary(eoEQ, a, b, work, evaluate.LocaleID);
  if (ReadWordValue(*work) != 0) {
    SetNull(token);
    return;
  }
  token.CopyValue(*a);
}

void Case(TExpToken& token, const TEvaluation& evaluate) {
  // The two lists are fetched with Argument, not Evaluated, because evaluating a list token
  // evaluates every item in it. This way conditions after the first true one, and results not
  // chosen, are left alone.
  const TExpToken* conditions = Argument(token, 0);
  const TExpToken* results = Argument(token, 1);
  // Starts one past the last condition, which is where the ELSE result stands: with two
  // conditions, results 0 and 1 belong to them and result 2 is ELSE. If that result is absent, the
  // CASE is NULL.
  int32_t chosen = conditions->ArgumentCount();
  for (int32_t i = 0; i < conditions->ArgumentCount(); ++i) {
    TExpToken* condition = conditions->GetArgumentExpToken(i);
    if (condition == nullptr) continue;
    evaluate(condition);
    if (IsTrue(*condition)) {
      chosen = i;
      break;
    }
  }
  TExpToken* result = results->GetArgumentExpToken(chosen);
  if (result == nullptr) {
    SetNull(token);
    return;
  }
  evaluate(result);
  Choose(token, *result);
}

// ---- Dates and times --------------------------------------------------------------

struct TLocalNow {
  int32_t DayNumber;
  // Milliseconds since local midnight, the form in which EvaluateExtract reads a Time value.
  int32_t Milliseconds;
};

// Takes the day and the time from a single clock reading, so a timestamp built from them cannot
// combine the day before midnight with the time after it. Separate calls read the clock again.
TLocalNow LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  // localtime_r counts years from 1900 and months from 0, hence the additions below. On 1970-01-01
  // DaysFromCivil gives 0, and the day number is 719163.
  localtime_r(&now.tv_sec, &local);
  // Day 1 is 1 January of year 1; DaysFromCivil counts from 1970-01-01.
  const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + 719163;
  // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
  const int32_t ms = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                     static_cast<int32_t>(now.tv_nsec / 1000000);
  return {static_cast<int32_t>(days), ms};
}

// A day number as a date-time (days since 1899-12-30).
TDateTime DayNumberToDateTime(int64_t day_number) { return static_cast<double>(day_number - kDateDelta); }

// Undoes the eoCURTIMESTAMP calculation of day number times milliseconds per day plus time. On
// failure the output parameters are left as they were, so the caller has to preset them.
bool SplitTimestamp(double value, int64_t& day_number, int32_t& milliseconds) {
  if (!std::isfinite(value)) return false;
  // Rounding down, not toward zero, keeps the rest from being negative: a value of -1 belongs to
  // day -1, one millisecond before its end.
  const double day = std::floor(value / kMSecsPerDay);
  // The limit comes before the cast, since converting a double that does not fit into the integer
  // type is undefined.
  if (!(day > -1e12 && day < 1e12)) return false;
  day_number = static_cast<int64_t>(day);
  double rest = std::round(value - day * kMSecsPerDay);
  // Rounding the rest can reach a full day when the value lies within half a millisecond of
  // midnight. It is then carried over, so that the time stays below one day.
  if (rest >= kMSecsPerDay) {
    ++day_number;
    rest -= kMSecsPerDay;
  }
  milliseconds = static_cast<int32_t>(rest);
  return true;
}

}  // namespace

// Expects an argument that is already evaluated. A null argument gives NULL, but a part the type
// does not have gives 0, such as the hour of a Date or the year of a Time.
void EvaluateExtract(const TExpToken* argument, TExpToken* token) {
  if (argument->IsNull) {
    SetNull(*token);
    return;
  }
  bool has_date = false;
  bool has_time = false;
  int64_t day_number = 0;
  int32_t milliseconds = 0;
  switch (argument->DataType) {
    case dtDate:
      has_date = true;
      day_number = ReadInt32Value(*argument);
      break;
    case dtTime:
      has_time = true;
      milliseconds = ReadInt32Value(*argument);
      break;
    case dtTimestamp:
      // A timestamp that cannot be split clears both flags, so each of its parts is 0.
      has_date = has_time = SplitTimestamp(ReadDoubleValue(*argument), day_number, milliseconds);
      break;
    default: break;
  }
  int32_t year = 0, month = 0, day = 0;
  // A day number outside years 1 to 9999 carries no date parts.
  if (has_date && !TryDecodeDate(DayNumberToDateTime(day_number), year, month, day)) has_date = false;
  const TDateTime date = DayNumberToDateTime(day_number);
  int32_t part = 0;
  switch (token->TokenOperator) {
    case eoEXTRACTYEAR: part = has_date ? year : 0; break;
    case eoEXTRACTMONTH: part = has_date ? month : 0; break;
    case eoEXTRACTDAY: part = has_date ? day : 0; break;
    case eoEXTRACTWEEK: part = has_date ? ISOWeekNumber(date) : 0; break;
    case eoEXTRACTDAYOFWEEK: part = has_date ? ISODayOfWeek(date) : 0; break;
    case eoEXTRACTDAYOFYEAR: part = has_date ? ISODayOfYear(date) : 0; break;
    // With 3723004 milliseconds the hour is 1, the minute 62 % 60 = 2, the second 3723 % 60 = 3
    // and the millisecond 4.
    case eoEXTRACTHOUR: part = has_time ? milliseconds / 3600000 : 0; break;
    case eoEXTRACTMINUTE: part = has_time ? milliseconds / 60000 % 60 : 0; break;
    case eoEXTRACTSECOND: part = has_time ? milliseconds / 1000 % 60 : 0; break;
    case eoEXTRACTMSECOND: part = has_time ? milliseconds % 1000 : 0; break;
    default: break;
  }
  WriteInt32Value(*token, part);
}

// Evaluates the arguments, packs them with a field description each, and hands both to the
// engine's CustomFunction hook. An unknown function, an exception derived from std::exception and
// an answer without a value all give NULL; errors from evaluating the arguments happen outside the
// try block and travel on.
void EvaluateCustomFunction(TExpToken* token, const uint8_t* record, void* client,
                            TExpressionFieldValue field_value, uint32_t locale_id) {
  const TEvaluation evaluate{record, client, field_value, locale_id};
  // The definition is kept in the token, so later records skip the lookup by name. A name that was
  // not found is looked up again each time.
  if (token->FunctionDefinition == nullptr)
    token->FunctionDefinition = DataEngine()->GetFunctionDefinitionByName(token->TokenLiteral);
  const TFunctionDefinition* definition = token->FunctionDefinition;
  if (definition == nullptr) {
    SetNull(*token);
    return;
  }
  // Surplus arguments are neither evaluated nor passed. If there are fewer than declared, just
  // those present are described to the function.
  const int32_t count = std::min<int32_t>(definition->ParamCount, token->ArgumentCount());
  std::vector<TExpToken*> arguments;
  for (int32_t i = 0; i < count; ++i) arguments.push_back(Evaluated(*token, i, evaluate));

  // One indicator byte, then the parameter's data, for each parameter.
  std::vector<TFieldDefinition> fields(static_cast<size_t>(count));
  std::vector<uint8_t> parameters;
  for (int32_t i = 0; i < count; ++i) {
    const TExpToken& argument = *arguments[static_cast<size_t>(i)];
    TFieldDefinition& field = fields[static_cast<size_t>(i)];
    const std::string number = std::to_string(i + 1);
    // A field with alias O and name Total in first place is called O_Total_1; a calculated value
    // in second place is called Param_2.
    std::string name = argument.TokenType == etFIELD ? argument.SourceAlias + "_" + argument.FieldName + "_" + number
                                                     : "Param_" + number;
    if (static_cast<int64_t>(name.size()) > kMaxFieldNameLength) name.resize(kMaxFieldNameLength);
    field.FieldNum = static_cast<uint16_t>(i + 1);
    field.FieldName = name;
    field.DataType = argument.GetParamDataType();
    field.SubType = argument.GetParamSubType();
    field.DataSize = static_cast<uint16_t>(std::clamp(argument.GetParamDataSize(), 0, 65535));
    field.DataDecimals = argument.DataDecimals;
    // Taken before the indicator byte is added, so the offset points to that byte and the data
    // begins one further. After a first parameter with 4 bytes of data, the second has offset 5.
    field.Offset = static_cast<uint16_t>(std::min<size_t>(parameters.size(), 65535));

    bool present = !argument.IsNull;
    if (present && field.DataType == dtString) {
      std::string_view text = TextValue(argument);
      // Trailing blanks are ignored when deciding whether a text is present, so one of blanks
      // alone is marked absent. Fixed-length text keeps its blanks, and they count as content.
      if (argument.SubType != stFixedChar)
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      present = !text.empty();
    }
    parameters.push_back(present ? 1 : 0);
    const size_t at = parameters.size();
    // The full width is reserved and zero-filled even for an absent value, because the offsets of
    // the following parameters depend on it.
    parameters.resize(at + field.DataSize, 0);
    // The copy is skipped if the clamp changed the size, since GetParamData would then not match
    // the room reserved. The target address must be taken after the resize, which may move the
    // vector's storage.
    if (field.DataSize > 0 && field.DataSize == argument.GetParamDataSize()) argument.GetParamData(parameters.data() + at);
  }

  std::string name = definition->FunctionName;
  // Converting under locale 0 makes the name passed to the hook independent of the expression's
  // locale.
  OSUpperString(0, name);
  std::optional<std::vector<uint8_t>> result;
  try {
    result = DataEngine()->CustomFunction(name, static_cast<uint16_t>(count), fields.data(), count,
                                          parameters.data(), token->DataType, token->SubType);
  } catch (const std::exception&) {
    // The host's failure is the function's NULL, as for every function.
    result.reset();
  }
  if (!result) {
    SetNull(*token);
    return;
  }
  // The returned bytes are copied without conversion, so they must already have the layout of the
  // token's data type. At least one byte is reserved even for an empty result, and memcpy is
  // skipped because an empty vector may have a null data pointer.
  token->SetDataSize(static_cast<int32_t>(result->size()));
  Reserve(*token, std::max<int32_t>(static_cast<int32_t>(result->size()), 1));
  if (!result->empty()) std::memcpy(token->Value(), result->data(), result->size());
}

// An operator without a case leaves the token as it was. For most numeric functions the null check
// is made here, so their helpers may assume a value; the text helpers deal with null operands
// themselves.
void EvaluateFunction(TExpToken* token, const uint8_t* record, void* client, TExpressionFieldValue field_value,
                      uint32_t locale_id) {
  const TEvaluation evaluate{record, client, field_value, locale_id};
  TExpToken& t = *token;
  switch (t.TokenOperator) {
    case eoSUM: case eoRUNSUM: case eoCOUNT: case eoMIN: case eoMAX: case eoAVG: case eoSTDDEV: case eoLIST: {
      // The executor accumulates over rows; here the token takes the row's value.
      const TExpToken* value = Evaluated(t, 0, evaluate);
      // The second operand of LIST is evaluated as well, although its value stays in its own token
      // and is not part of what is copied.
      if (t.TokenOperator == eoLIST && t.GetArgumentExpToken(1) != nullptr) evaluate(t.GetArgumentExpToken(1));
      t.CopyValue(*value);
      break;
    }
    case eoUPPER: case eoLOWER: CaseFunction(t, evaluate); break;
    case eoSUBSTRING: Substring(t, evaluate); break;
    case eoREPLACE: Replace(t, evaluate); break;
    case eoPOS: case eoOCCURS: Position(t, evaluate); break;
    case eoTRIMLEADING: case eoTRIMTRAILING: case eoTRIMBOTH: Trim(t, evaluate); break;
    // Counts bytes, so a character encoded in several bytes counts several times. A null text is
    // measured by its buffer, which gives 0 and not NULL when that is empty.
    case eoLENGTH: WriteInt32Value(t, static_cast<int32_t>(TextValue(*Evaluated(t, 0, evaluate)).size())); break;
    case eoLEFT: case eoRIGHT: LeftRight(t, evaluate); break;
    case eoREPEAT: Repeat(t, evaluate); break;
    case eoCONCAT: Concat(t, evaluate); break;
    // The target type is the one this token already carries; the operand keeps its own.
    case eoCAST: EvaluateExpression(t, *Evaluated(t, 0, evaluate)); break;
    case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY: case eoEXTRACTDAYOFWEEK:
    case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR: case eoEXTRACTMINUTE: case eoEXTRACTSECOND: case eoEXTRACTMSECOND:
      EvaluateExtract(Evaluated(t, 0, evaluate), token);
      break;
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS: case eoMSECSSECS:
    case eoMSECSMSECS: {
      const TExpToken* argument = Evaluated(t, 0, evaluate);
      if (argument->IsNull)
        SetNull(t);
      else
        MillisecondParts(t, *argument);
      break;
    }
    case eoIF: {
      const TExpToken* condition = Evaluated(t, 0, evaluate);
      // Just one branch is evaluated: in IF(x >= 0, SQRT(x), 0) with x = -4, the SQRT that would
      // raise an error is not reached. A null condition with a zeroed buffer takes the third
      // operand.
      Choose(t, *Evaluated(t, IsTrue(*condition) ? 1 : 2, evaluate));
      break;
    }
    case eoCOALESCE: Coalesce(t, evaluate); break;
    case eoIFNULL: {
      const TExpToken* value = Evaluated(t, 0, evaluate);
      // This form has three operands: the value tested, the result if it is null and the result if
      // it is not. IFNULL(a, 1, 2) gives 1 for a null a.
      Choose(t, *Evaluated(t, value->IsNull ? 1 : 2, evaluate));
      break;
    }
    case eoABS: {
      const TExpToken* argument = Evaluated(t, 0, evaluate);
      if (argument->IsNull)
        SetNull(t);
      else
        Absolute(t, *argument);
      break;
    }
    case eoROUND: case eoTRUNCATE: RoundNumber(t, evaluate); break;
    case eoMOD: {
      const TExpToken* a = Evaluated(t, 0, evaluate);
      const TExpToken* b = Evaluated(t, 1, evaluate);
      // Shares the operator's rules, so MOD(x, 0) is null just as x MOD 0 is.
      EvaluateBinary(eoMOD, a, b, token, locale_id);
      break;
    }
    case eoACOS: case eoASIN: case eoATAN: case eoCOS: case eoCOT: case eoDEGREES: case eoEXP: case eoLOG:
    case eoLOG10: case eoRADIANS: case eoSIN: case eoSQRT: case eoTAN: {
      const TExpToken* argument = Evaluated(t, 0, evaluate);
      if (argument->IsNull)
        SetNull(t);
      else
        MathFunction(t, *argument);
      break;
    }
    case eoATAN2: case eoPOWER: {
      const TExpToken* a = Evaluated(t, 0, evaluate);
      const TExpToken* b = Evaluated(t, 1, evaluate);
      if (a->IsNull || b->IsNull) {
        SetNull(t);
        break;
      }
      const long double x = NumberArgument(*a);
      const long double y = NumberArgument(*b);
      // The first operand of ATAN2 is the vertical coordinate, as in the C library: ATAN2(1, 0) is
      // a quarter turn, about 1.5708.
      WriteDoubleValue(t, static_cast<double>(t.TokenOperator == eoATAN2 ? std::atan2(x, y) : std::pow(x, y)));
      break;
    }
    case eoCEILING: case eoFLOOR: {
      const TExpToken* argument = Evaluated(t, 0, evaluate);
      if (argument->IsNull)
        SetNull(t);
      else
        CeilingFloor(t, *argument);
      break;
    }
    case eoPI: WriteDoubleValue(t, 3.141592653589793); break;
    case eoRAND: Random(t, evaluate); break;
    case eoSIGN: {
      const TExpToken* argument = Evaluated(t, 0, evaluate);
      if (argument->IsNull)
        SetNull(t);
      else
        Sign(t, *argument);
      break;
    }
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: TextSearchFunction(t, evaluate); break;
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      // Only an SQL source table knows its last auto-increment value.
      WriteInt32Value(t, 0);
      break;
    case eoCUSTOMFUNC: EvaluateCustomFunction(token, record, client, field_value, locale_id); break;
    case eoCURDATE: WriteInt32Value(t, LocalNow().DayNumber); break;
    case eoCURTIME: WriteInt32Value(t, LocalNow().Milliseconds); break;
    case eoCURTIMESTAMP: {
      const TLocalNow now = LocalNow();
      // On day 2 at 1.5 seconds after midnight this is 2 * 86400000 + 1500 = 172801500, which
      // SplitTimestamp takes apart into 2 and 1500 again.
      WriteDoubleValue(t, static_cast<double>(now.DayNumber) * kMSecsPerDay + now.Milliseconds);
      break;
    }
    case eoCURGUID: {
      const std::string guid = OSCreateGUIDString();
      t.SetDataSize(static_cast<int32_t>(guid.size()) + 1);
      WriteTextValue(t, guid);
      break;
    }
    case eoNULLIF: NullIf(t, evaluate); break;
    case eoCASE: Case(t, evaluate); break;
    case eoCASEOPTION:
    case eoCASERESULT:
      // A list token gets no value of its own; evaluating it just fills its items. Case reads the
      // lists directly and does not come through here.
      for (TExpToken* item : t.ArgumentExpTokens)
        if (item != nullptr) evaluate(item);
      break;
    default: break;
  }
}

}  // namespace nuxtor
