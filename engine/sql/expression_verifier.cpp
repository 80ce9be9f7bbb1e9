/*
 * Checks an expression tree and gives its operators and functions their result types.
 * VerifyNextToken walks down first and works on the way back up: operands are verified, their
 * types are checked against the operator, and the result type, subtype, size and decimals are
 * derived from them. The tree changes on the way, as text constants beside dates become native
 * values and bare conditions become comparisons with TRUE. Fields get their types from the
 * callback, so it has to be set before a tree with unresolved fields is verified. Errors are
 * raised through DataEngine with the code, names and context held in the verifier.
 */
#include "engine/sql/expression_verifier.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/sql/expression_tokens.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/bcd.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/field_text_conversion.h"

namespace nuxtor {

namespace {

// REPEAT's typed size stops at the longest text a String holds (512
// characters and the zero); a huge constant count must not allocate.
constexpr int64_t kMaxRepeatSize = 513;

// Packs type codes into a bit set, one bit per code, so a membership test is a shift and a mask.
// Codes 1 and 3 give binary 1010. A code has to be below 32 to fit.
constexpr uint32_t Types(std::initializer_list<uint8_t> codes) {
  uint32_t bits = 0;
  for (uint8_t code : codes) bits |= 1u << code;
  return bits;
}

// The one is widened before the shift, so subtype codes from 32 to 63 keep their bit as well.
constexpr uint64_t Subs(std::initializer_list<uint8_t> codes) {
  uint64_t bits = 0;
  for (uint8_t code : codes) bits |= uint64_t{1} << code;
  return bits;
}

constexpr uint32_t kIntegers = Types({dtSmallInt, dtInteger, dtWord, dtLargeInt});
constexpr uint32_t kNumerics = kIntegers | Types({dtFloat, dtBCD});
constexpr uint32_t kDateTimes = Types({dtDate, dtTime, dtTimestamp});
constexpr uint32_t kAllTypes = Types({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 18});

constexpr uint64_t kPlain = Subs({0});
constexpr uint64_t kIntegerSubs = Subs({0, stAutoInc});
constexpr uint64_t kNumericSubs = Subs({0, stCurrency, stAutoInc});
constexpr uint64_t kTextSubs = Subs({0, stFixedChar, stGUID});
constexpr uint64_t kTextOrMemoSubs = Subs({0, stMemo, stFixedChar, stGUID});
constexpr uint64_t kAllSubs = Subs({0, stCurrency, stMemo, stGraphic, stAutoInc, stFixedChar, stGUID});
// Subtypes an ordering comparison or an addition accepts on its left.
constexpr uint64_t kOrderedSubs = Subs({0, stCurrency, stMemo, stAutoInc, stFixedChar, stGUID});

// Matches no type at all. CheckTypes with this set refuses every operand except one of unknown
// type when those are allowed.
constexpr TTypeSets kNone{0, 0};

// The range test comes first because shifting a 32-bit value by 32 or more is undefined, and a
// type code can be as large as 255. InSubs does the same for 64 bits.
bool In(uint32_t set, uint8_t type) { return type < 32 && (set >> type & 1u) != 0; }
bool InSubs(uint64_t set, uint8_t sub_type) { return sub_type < 64 && (set >> sub_type & 1u) != 0; }
bool IsMemo(const TExpToken* t) { return t->DataType == dtBlob && t->SubType == stMemo; }
bool IsTextLike(const TExpToken* t) { return t->DataType == dtString || IsMemo(t); }

// The byte width of a fixed-size type. Zero means the type alone does not fix the size, and
// callers test for it before they overwrite a size.
int32_t TypeSize(uint8_t type) {
  switch (type) {
    case dtBoolean: case dtSmallInt: case dtWord: return 2;
    case dtInteger: case dtDate: case dtTime: return 4;
    case dtFloat: case dtTimestamp: case dtLargeInt: return 8;
    case dtBCD: return static_cast<int32_t>(kBCDSize);
    default: return 0;
  }
}

// Leaving out the decimals clears them, so a token that had decimals from an earlier typing does
// not keep them.
void SetResult(TExpToken* token, uint8_t type, uint8_t sub_type, int32_t size, uint8_t decimals = 0) {
  token->DataType = type;
  token->SubType = sub_type;
  token->SetDataSize(size);
  token->DataDecimals = decimals;
}

void SetTypedResult(TExpToken* token, uint8_t type) { SetResult(token, type, 0, TypeSize(type)); }

void SetLike(TExpToken* token, const TExpToken* argument) {
  SetResult(token, argument->DataType, argument->SubType, argument->DataSize, argument->DataDecimals);
}

// "Text like argument n": a BLOB argument gives a memo.
void SetTextLike(TExpToken* token, const TExpToken* argument) {
  // The subtype is forced to memo for a BLOB, while a String keeps its own subtype, such as fixed
  // character. Decimals are cleared in both cases.
  if (argument->DataType == dtBlob)
    SetResult(token, dtBlob, stMemo, argument->DataSize);
  else
    SetResult(token, argument->DataType, argument->SubType, argument->DataSize);
}

// Arithmetic result rules for one order of the operands; 0 when none applies.
uint8_t ArithmeticResult(TExpOperator op, uint8_t a, uint8_t b) {
  // Covers the operands in the order given only; GetBinaryResultDataType tries the swapped order
  // when this returns 0. Integer * LargeInt finds no rule here, but LargeInt * Integer does and
  // gives LargeInt. In the same way BCD + Float gives Float after the swap.
  const bool small_a = a == dtSmallInt || a == dtInteger || a == dtWord;
  const bool small_b = b == dtSmallInt || b == dtInteger || b == dtWord;
  const bool int_b = In(kIntegers, b);
  switch (op) {
    case eoADD:
      if (a == dtString && b == dtString) return dtString;
      // Two Strings were settled on the line above, so at least one side is a BLOB here and the
      // joined text becomes one too.
      if ((a == dtString || a == dtBlob) && (b == dtString || b == dtBlob)) return dtBlob;
      if (In(kDateTimes, a) && int_b) return a;
      // An addition that is neither text nor a date moved by an integer goes on to the numeric
      // rules shared with subtraction and multiplication.
      [[fallthrough]];
    case eoSUB:
    case eoMUL:
      if (op == eoSUB) {
        // The difference of two dates or two times is an Integer, while a Timestamp minus any date
        // or time type is a Float. The swapped retry would also find a type for Integer minus
        // Date, so CheckBinaryTypes has to refuse that operand order before the result type is
        // asked for.
        if ((a == dtDate && b == dtDate) || (a == dtTime && b == dtTime)) return dtInteger;
        if (In(kDateTimes, a) && int_b) return a;
        if (a == dtTimestamp && In(kDateTimes, b)) return dtFloat;
      }
      // The order of these rules sets the widening: the small integers give Integer, a LargeInt
      // with any integer gives LargeInt, BCD absorbs integers, and Float absorbs every numeric
      // type.
      if (small_a && small_b) return dtInteger;
      if (a == dtLargeInt && int_b) return dtLargeInt;
      if (a == dtBCD && (int_b || b == dtBCD)) return dtBCD;
      if (a == dtFloat && In(kNumerics, b)) return dtFloat;
      return 0;
    case eoDIV:
      // Two integers divide to a Float, unlike the other operators, so 7 / 2 is typed to hold a
      // fraction.
      if (In(kIntegers, a) && int_b) return dtFloat;
      if (a == dtBCD && (int_b || b == dtBCD)) return dtBCD;
      if (a == dtFloat && In(kNumerics, b)) return dtFloat;
      return 0;
    case eoMOD:
      if (small_a && small_b) return dtInteger;
      if (a == dtLargeInt && int_b) return dtLargeInt;
      return 0;
    default:
      return 0;
  }
}

// Joins names for an error message. Date, Time and Timestamp with a leading NULL give "NULL, Date,
// Time, or Timestamp". The word "or" appears only when there are at least two names, so a single
// one gives "NULL, Memo".
std::string ListText(const std::vector<const char*>& names, bool leading_null) {
  std::string text = leading_null ? "NULL" : "";
  for (size_t i = 0; i < names.size(); ++i) {
    if (!text.empty()) text += ", ";
    if (names.size() > 1 && i + 1 == names.size()) text += "or ";
    text += names[i];
  }
  return text;
}

}  // namespace

// The client data is handed back unchanged with each field to resolve. With no callback set,
// fields keep whatever type they already have.
void TExpressionVerifier::SetFieldCallback(void* client_data, TExpressionFieldResolver callback) {
  FFieldClientData = client_data;
  FFieldCallback = callback;
}

void TExpressionVerifier::VerifyExpression(TExpToken* expression, bool transform_booleans, bool allow_unknown_types) {
  // The root gets a null parent, so a subtree passed in here loses its link to the tree above it.
  // A null expression is left alone.
  if (expression) VerifyNextToken(expression, nullptr, transform_booleans, allow_unknown_types);
}

void TExpressionVerifier::VerifyFilterExpression(TExpToken* expression) {
  // Transforming turns a bare Boolean or integer root into a comparison, so a filter of just 5
  // becomes 5 = TRUE and passes the test below. Unknown types are allowed inside the tree, but a
  // root that is still of unknown type is refused.
  VerifyExpression(expression, true, true);
  if (expression && expression->DataType != dtBoolean) {
    DataEngine()->RaiseError(ErrorCode, "", "", ErrorDBName, ErrorTableName, "", "",
                             "filter expression must be a boolean expression", "", "", expression->Line,
                             expression->Column);
  }
}

void TExpressionVerifier::VerifyArgument(TExpToken* token, int32_t index, bool transform_booleans,
                                         bool allow_unknown_types) {
  // A missing argument is skipped without an error; cases that cannot do without one call require
  // first.
  if (TExpToken* argument = token->GetArgumentExpToken(index))
    VerifyNextToken(argument, token, transform_booleans, allow_unknown_types);
}

void TExpressionVerifier::VerifyNextToken(TExpToken* token, TExpToken* parent, bool transform_booleans,
                                          bool allow_unknown_types) {
  // The link has to be set before the token is handled, because TransformBooleanExpression looks
  // at the parent's operator to decide on a rewrite.
  token->UpperExpToken = parent;
  switch (token->TokenType) {
    case etUNARY: {
      TExpToken* operand = token->LeftExpToken;
      if (!operand) break;
      // A rewrite changes the operand node in place, so this pointer stays valid and the check
      // below sees the rewritten type. That is how NOT can accept an integer operand: it has
      // become a Boolean comparison by then.
      VerifyNextToken(operand, token, transform_booleans, allow_unknown_types);
      CheckUnaryTypes(token->TokenOperator, operand, allow_unknown_types);
      SetResult(token, GetUnaryResultDataType(token->TokenOperator, operand),
                GetUnaryResultSubType(token->TokenOperator, operand), operand->DataSize, operand->DataDecimals);
      break;
    }
    case etBINARY: {
      TExpToken* left = token->LeftExpToken;
      TExpToken* right = token->RightExpToken;
      if (!left || !right) break;
      VerifyNextToken(left, token, transform_booleans, allow_unknown_types);
      VerifyNextToken(right, token, transform_booleans, allow_unknown_types);
      // Both directions are tried, since the constant may stand on either side. This must come
      // before the type check, which would refuse a Date beside a String.
      VerifyDateTimeLiteral(left, right);
      VerifyDateTimeLiteral(right, left);
      CheckBinaryTypes(token->TokenOperator, left, right, allow_unknown_types);
      const uint8_t type = GetBinaryResultDataType(token->TokenOperator, left, right);
      token->DataType = type;
      token->SubType = GetBinaryResultSubType(token->TokenOperator, left, right);
      const bool texts = (left->DataType == dtString || left->DataType == dtBlob) &&
                         (right->DataType == dtString || right->DataType == dtBlob);
      if (token->TokenOperator == eoADD && texts) {
        // Each text size counts its closing zero and the joined text needs only one. 'ab' with
        // size 3 and 'cde' with size 4 give 3 + 4 - 1 = 6, which is five characters and the zero.
        token->SetDataSize(left->DataSize + right->DataSize - 1);
        token->DataDecimals = 0;
      } else if (type == dtString) {
        token->SetDataSize(std::max(left->DataSize, right->DataSize));
        token->DataDecimals = 0;
      } else if (type == dtBlob) {
        token->SetDataSize(8);
        token->DataDecimals = 0;
      } else if (type == dtBCD) {
        token->SetDataSize(static_cast<int32_t>(kBCDSize));
        // The side with more decimals decides, so 2 and 4 places give 4.
        token->DataDecimals = std::max(left->DataDecimals, right->DataDecimals);
      } else if (TypeSize(type) != 0) {
        // When no result type was found, the size and decimals stay as they were.
        token->SetDataSize(TypeSize(type));
        token->DataDecimals = 0;
      }
      break;
    }
    case etEXTBINARY: {
      const TExpOperator op = token->TokenOperator;
      if (op == eoLIKE || op == eoNOTLIKE) {
        // LIKE takes up to three arguments and each one present has to be text.
        for (int32_t i = 0; i < 3; ++i) {
          TExpToken* argument = token->GetArgumentExpToken(i);
          if (!argument) continue;
          VerifyNextToken(argument, token, transform_booleans, allow_unknown_types);
          CheckStringTypes(argument, allow_unknown_types);
        }
      } else {
        // Argument 0 is the tested value. Each later argument is checked against it as the right
        // side of an equality, so a list may hold any type that could be compared with the value
        // by =.
        TExpToken* tested = token->GetArgumentExpToken(0);
        if (!tested) break;
        VerifyNextToken(tested, token, transform_booleans, allow_unknown_types);
        // For the two subquery operators, verification stops after argument 1, and anything stored
        // behind it is left untouched.
        const int32_t last = (op == eoSUBIN || op == eoNOTSUBIN) ? std::min(token->ArgumentCount(), 2)
                                                                 : token->ArgumentCount();
        for (int32_t i = 1; i < last; ++i) {
          TExpToken* argument = token->GetArgumentExpToken(i);
          if (!argument) continue;
          VerifyNextToken(argument, token, transform_booleans, allow_unknown_types);
          // The tested value can itself be a text constant, so it may take the type of a listed
          // date just as a listed constant may take its type.
          VerifyDateTimeLiteral(tested, argument);
          VerifyDateTimeLiteral(argument, tested);
          CheckBinaryTypes(eoEQ, tested, argument, allow_unknown_types);
        }
      }
      SetResult(token, dtBoolean, 0, 2);
      break;
    }
    case etFIELD:
      // A star has no single type to resolve. Leaving here also skips the rewrite below, so such a
      // field stays a plain field token.
      if (token->FieldName == "*" || !FFieldCallback) break;
      // A false answer from the callback means the name could not be resolved, and the error asks
      // for a column name at this token.
      if (!FFieldCallback(FFieldClientData, token)) ExpectedTokenTypesError(token, 1u << etFIELD);
      // Needs the type the callback has just filled in: a Boolean field standing alone as a
      // condition is rewritten, and a text field is not.
      TransformBooleanExpression(token, transform_booleans);
      break;
    case etCONST:
      TransformBooleanExpression(token, transform_booleans);
      break;
    case etFUNC:
      VerifyFunction(token, transform_booleans, allow_unknown_types);
      break;
    default:
      break;
  }
}

// Types one function call. Cases verify arguments before they check them, because a check reads
// the type that verification sets, and they set the result last, as it is often copied from an
// argument. Where the result can stand alone as a condition, TransformBooleanExpression follows at
// the very end.
void TExpressionVerifier::VerifyFunction(TExpToken* token, bool transform_booleans, bool allow_unknown_types) {
  const bool t = transform_booleans;
  const bool u = allow_unknown_types;
  auto verify = [&](int32_t index) { VerifyArgument(token, index, t, u); };
  auto arg = [&](int32_t index) { return token->GetArgumentExpToken(index); };
  // Checks run on arguments that are present; a parsed tree always has them.
  auto check = [&](int32_t index, void (TExpressionVerifier::*checker)(const TExpToken*, bool)) {
    if (const TExpToken* argument = arg(index)) (this->*checker)(argument, u);
  };
  // Guards the cases that read an argument directly. The verify and check helpers tolerate a
  // missing argument, but a plain arg(n) yields null.
  auto require = [&](std::initializer_list<int32_t> indexes) {
    for (int32_t index : indexes)
      if (!arg(index)) GeneralError(token, "Internal error: missing function argument");
  };
  const TExpOperator op = token->TokenOperator;
  switch (op) {
    case eoSUM:
    case eoRUNSUM:
    case eoAVG: {
      require({0});
      verify(0);
      check(0, op == eoAVG ? &TExpressionVerifier::CheckNumericDateTimeTypes : &TExpressionVerifier::CheckNumericTypes);
      const TExpToken* value = arg(0);
      // Sums grow past their inputs, so the result is one step wider: SmallInt and Word give
      // Integer, and Integer gives LargeInt. A value of unknown type gives Float. Other types keep
      // their own type, size and decimals, and AVG follows the same steps.
      if (value->DataType == dtSmallInt || value->DataType == dtWord) {
        SetTypedResult(token, dtInteger);
      } else if (value->DataType == dtInteger) {
        SetTypedResult(token, dtLargeInt);
      } else if (value->DataType == dtUnknown) {
        SetTypedResult(token, dtFloat);
      } else {
        SetLike(token, value);
      }
      break;
    }
    case eoCOUNT:
      // No type check follows, since a value of any type can be counted, and a call without an
      // argument passes as well.
      verify(0);
      SetTypedResult(token, dtInteger);
      break;
    case eoMIN:
    case eoMAX: {
      require({0});
      verify(0);
      check(0, &TExpressionVerifier::CheckStringNumericDateTimeTypes);
      const TExpToken* value = arg(0);
      if (value->DataType == dtUnknown) {
        SetTypedResult(token, dtFloat);
      } else {
        SetLike(token, value);
        // The largest or smallest of generated numbers is an ordinary integer, so only the plain
        // type is kept.
        if (token->SubType == stAutoInc) token->SubType = 0;
      }
      break;
    }
    case eoSTDDEV:
      verify(0);
      check(0, &TExpressionVerifier::CheckNumericTypes);
      SetTypedResult(token, dtFloat);
      break;
    case eoLIST:
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckStringTypes);
      // Only the type and subtype are set here; the data size stays as it was.
      token->DataType = dtBlob;
      token->SubType = stMemo;
      break;
    case eoUPPER:
    case eoLOWER:
    case eoLENGTH:
      require({0});
      verify(0);
      check(0, &TExpressionVerifier::CheckStringTypes);
      if (op == eoLENGTH)
        SetTypedResult(token, dtInteger);
      else
        SetTextLike(token, arg(0));
      break;
    case eoSUBSTRING:
      require({0});
      verify(0);
      verify(1);
      verify(2);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckIntegerTypes);
      check(2, &TExpressionVerifier::CheckIntegerTypes);
      SetTextLike(token, arg(0));
      break;
    case eoREPLACE:
      require({0, 1, 2});
      for (int32_t i = 0; i < 3; ++i) verify(i);
      for (int32_t i = 0; i < 3; ++i) check(i, &TExpressionVerifier::CheckStringTypes);
      // The result takes its type and size from the last of the three arguments, not the first.
      SetTextLike(token, arg(2));
      break;
    case eoPOS:
    case eoOCCURS:
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckStringTypes);
      SetTypedResult(token, dtInteger);
      break;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
      require({0, 1});
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckStringTypes);
      // Here the second argument shapes the result, while LEFT, RIGHT and REPEAT below use the
      // first.
      SetTextLike(token, arg(1));
      break;
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT: {
      require({0, 1});
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckIntegerTypes);
      SetTextLike(token, arg(0));
      const TExpToken* count = arg(1);
      // Only a constant count is known at this point. With any other count the token keeps the
      // size of its text argument.
      if (op == eoREPEAT && count->TokenType == etCONST && !count->IsNull) {
        // Worked in 64 bits so a huge count cannot wrap the size around, and
        // never above the longest text: evaluation refuses a longer result.
        const int64_t times = std::max<int64_t>(ConvertToInteger(count->DataType, count->Value()), 0);
        // The closing zero is taken off before multiplying and put back once. 'ab' has size 3, so
        // four repeats give (3 - 1) * 4 + 1 = 9. A zero or negative count gives 1, the zero alone,
        // and a count of 1000 gives 2001, which is cut to 513.
        const int64_t size = (static_cast<int64_t>(arg(0)->DataSize) - 1) * times + 1;
        token->SetDataSize(static_cast<int32_t>(std::clamp<int64_t>(size, 1, kMaxRepeatSize)));
      }
      break;
    }
    case eoCONCAT: {
      require({0, 1});
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckStringTypes);
      const TExpToken* a = arg(0);
      const TExpToken* b = arg(1);
      // Typed by the rules of the + operator, so two Strings give a String and a memo on either
      // side gives a memo. The size drops one of the two closing zeros.
      SetResult(token, GetBinaryResultDataType(eoADD, a, b), GetBinaryResultSubType(eoADD, a, b),
                a->DataSize + b->DataSize - 1);
      break;
    }
    case eoCAST: {
      require({0});
      verify(0);
      const TExpToken* source = arg(0);
      // A NULL constant may be cast to any type, so its own type is not checked. For a cast, the
      // token's DataType already names the target type on entry.
      if (!(source->TokenType == etCONST && source->IsNull)) CheckCastTypes(source, token, u);
      VerifyDataTypeToken(token);
      // Has to follow the sizing above, because a rewrite moves the typed cast into a new operand
      // node and turns this token into a comparison.
      TransformBooleanExpression(token, t);
      break;
    }
    case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY: case eoEXTRACTDAYOFWEEK:
    case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR: case eoEXTRACTMINUTE: case eoEXTRACTSECOND:
    case eoEXTRACTMSECOND: {
      require({0});
      verify(0);
      TExpToken* value = arg(0);
      if (value->DataType == dtString) {
        // Each reading starts from the unchanged text.
        const int32_t text_size = std::min(value->ValueBufferSize(), std::max(value->DataSize, 0));
        std::vector<uint8_t> original(value->Value(), value->Value() + text_size);
        // Ends the text even when the buffer holds no zero of its own.
        original.push_back(0);
        bool converted = false;
        // Date is tried first, then Time, then Timestamp, and the first type that reads the text
        // wins. The token then becomes a native value of that type, so later steps no longer see
        // text.
        for (uint8_t type : {dtDate, dtTime, dtTimestamp}) {
          // At least 16 bytes leave room for the native value, which takes up to 8 bytes, even
          // when the text is shorter than that.
          std::vector<uint8_t> work(std::max<size_t>(original.size(), 16), 0);
          std::copy(original.begin(), original.end(), work.begin());
          if (ConvertStringToDateTime(work, type)) {
            value->DataType = type;
            value->SetDataSize(TypeSize(type));
            std::memcpy(value->Value(), work.data(), static_cast<size_t>(TypeSize(type)));
            converted = true;
            break;
          }
        }
        if (!converted) ExpectedTypesError(value, {kDateTimes, kPlain});
      }
      CheckDateTimeTypes(value, u);
      SetTypedResult(token, dtInteger);
      break;
    }
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS: case eoMSECSSECS: case eoMSECSMSECS:
    case eoSIGN:
      verify(0);
      check(0, &TExpressionVerifier::CheckNumericTypes);
      SetTypedResult(token, dtInteger);
      break;
    case eoIF:
      require({0, 1, 2});
      for (int32_t i = 0; i < 3; ++i) verify(i);
      // The condition may be Boolean or an integer. The offset of 1 below keeps it out of the
      // comparison between the two result arguments.
      CheckBooleanTypes(arg(0), u);
      VerifyMultipleExpressions("IF", 1, token, t, u);
      break;
    case eoCOALESCE:
      for (int32_t i = 0; i < token->ArgumentCount(); ++i) verify(i);
      VerifyMultipleExpressions("COALESCE", 0, token, t, u);
      break;
    case eoIFNULL:
      require({0, 1, 2});
      for (int32_t i = 0; i < 3; ++i) verify(i);
      // The first argument is verified but not matched against the other two, which alone decide
      // the result type.
      VerifyMultipleExpressions("IFNULL", 1, token, t, u);
      break;
    case eoNULLIF: {
      require({0, 1});
      verify(0);
      verify(1);
      VerifyMultipleExpressions("NULLIF", 0, token, t, u);
      // A bare condition was rewritten into "NULLIF(...) = TRUE"; the work
      // token belongs to the function, now the comparison's left operand.
      TExpToken* function = token->TokenOperator == eoNULLIF ? token : token->LeftExpToken;
      // Evaluation compares the two values into this work token.
      TExpToken* work = function->GetArgumentExpToken(2);
      // Whatever stands in the third place is freed before it is replaced, as the function owns
      // its arguments.
      if (work) FreeExpressionTokens(work);
      work = new TExpToken;
      work->DataType = dtBoolean;
      work->SetDataSize(2);
      // Set by hand because the arguments have already been verified and no later step here visits
      // the new token.
      work->UpperExpToken = function;
      function->SetArgumentExpToken(2, work);
      break;
    }
    case eoABS:
    case eoROUND:
    case eoTRUNCATE:
      require({0});
      verify(0);
      // The second argument is optional. When it is missing, both this call and its check do
      // nothing.
      verify(1);
      check(0, &TExpressionVerifier::CheckNumericTypes);
      check(1, &TExpressionVerifier::CheckIntegerTypes);
      SetLike(token, arg(0));
      break;
    case eoMOD: {
      require({0, 1});
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckIntegerTypes);
      check(1, &TExpressionVerifier::CheckIntegerTypes);
      // Shares the rules of the binary operator: small integers give Integer, and a LargeInt on
      // either side gives LargeInt.
      const uint8_t type = GetBinaryResultDataType(eoMOD, arg(0), arg(1));
      SetResult(token, type, GetBinaryResultSubType(eoMOD, arg(0), arg(1)), TypeSize(type));
      break;
    }
    case eoACOS: case eoASIN: case eoATAN: case eoCOS: case eoCOT: case eoDEGREES: case eoEXP: case eoLOG:
    case eoLOG10: case eoRADIANS: case eoSIN: case eoSQRT: case eoTAN: case eoATAN2: case eoPOWER:
      verify(0);
      // One-argument and two-argument functions share this case, as the second argument is skipped
      // when absent.
      verify(1);
      check(0, &TExpressionVerifier::CheckNumericTypes);
      check(1, &TExpressionVerifier::CheckNumericTypes);
      SetTypedResult(token, dtFloat);
      break;
    case eoCEILING:
    case eoFLOOR:
      verify(0);
      check(0, &TExpressionVerifier::CheckNumericTypes);
      SetTypedResult(token, dtLargeInt);
      break;
    case eoPI:
      SetTypedResult(token, dtFloat);
      break;
    case eoRAND:
      verify(0);
      check(0, &TExpressionVerifier::CheckIntegerTypes);
      SetTypedResult(token, dtFloat);
      break;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
      require({0, 1});
      verify(0);
      verify(1);
      check(0, &TExpressionVerifier::CheckStringTypes);
      check(1, &TExpressionVerifier::CheckStringTypes);
      // The searched argument has to be a column itself, not an expression over one. It is still a
      // field token at this point, because a rewrite happens only below NOT, AND or OR or at the
      // root.
      CheckFieldTokenType(arg(1));
      if (op == eoTEXTSEARCH) {
        SetTypedResult(token, dtBoolean);
        // Only the Boolean function can serve as a condition, and the rewrite needs the type set
        // on the line above.
        TransformBooleanExpression(token, t);
      } else {
        SetTypedResult(token, dtInteger);
      }
      break;
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      // The SQL engine attaches the named table as the token's data source.
      require({0});
      verify(0);
      check(0, &TExpressionVerifier::CheckStringTypes);
      CheckConstantTokenType(arg(0));
      SetTypedResult(token, dtInteger);
      break;
    case eoCUSTOMFUNC: {
      const TFunctionDefinition* definition = DataEngine()->GetFunctionDefinitionByName(token->TokenLiteral);
      // A name with no definition is passed over without an error, and its arguments stay
      // unverified.
      if (!definition) break;
      for (int32_t i = 0; i < definition->ParamCount; ++i) {
        TExpToken* argument = arg(i);
        if (!argument) continue;
        VerifyNextToken(argument, token, t, u);
        // A temporary token plays the part of the declared parameter, so the same check that
        // compares two arguments can compare a declaration with an argument. It borrows the
        // argument's position so that an error about the declared type still points into the
        // expression.
        TExpToken declared;
        declared.DataType = definition->ParamDefinitions[static_cast<size_t>(i)].DataType;
        declared.SubType = definition->ParamDefinitions[static_cast<size_t>(i)].SubType;
        declared.Line = argument->Line;
        declared.Column = argument->Column;
        CheckArgumentTypes(&declared, argument, u);
      }
      // Works on the type the token already carries, since this case does not set one.
      TransformBooleanExpression(token, t);
      break;
    }
    case eoCASE: {
      require({0, 1});
      verify(0);
      verify(1);
      // Argument 1 has its type only after verify(1), so this copy has to come last.
      SetLike(token, arg(1));
      break;
    }
    case eoCASEOPTION:
      for (int32_t i = 0; i < token->ArgumentCount(); ++i) {
        // Each option must give a Boolean or integer value, and one of unknown type passes only
        // when unknown types are allowed.
        verify(i);
        check(i, &TExpressionVerifier::CheckBooleanTypes);
      }
      break;
    case eoCASERESULT:
      for (int32_t i = 0; i < token->ArgumentCount(); ++i) verify(i);
      // The results are matched with one another and share one type, which the token takes.
      VerifyMultipleExpressions("CASE..THEN", 0, token, t, u);
      break;
    default:
      break;
  }
}

// ---- type checks ----

void TExpressionVerifier::CheckTypes(const TExpToken* token, TTypeSets valid, bool allow_unknown_types) {
  // The type and the subtype are tested apart, not as pairs, so a set with several types accepts
  // any listed subtype with each of them. Callers that need a subtype for one type only make
  // separate calls, as CheckStringTypes does.
  if (allow_unknown_types && token->DataType == dtUnknown) return;
  if (In(valid.DataTypes, token->DataType) && InSubs(valid.SubTypes, token->SubType)) return;
  ExpectedTypesError(token, valid);
}

void TExpressionVerifier::CheckStringTypes(const TExpToken* token, bool allow_unknown_types) {
  // Split by type so that a BLOB has to be a memo. One joint set would contain subtype 0 for
  // Strings and so let a plain BLOB through.
  if (token->DataType == dtString)
    CheckTypes(token, {Types({dtString}), kTextSubs}, allow_unknown_types);
  else
    CheckTypes(token, {Types({dtBlob}), Subs({stMemo})}, allow_unknown_types);
}

void TExpressionVerifier::CheckBlobTypes(const TExpToken* token, bool allow_unknown_types) {
  CheckTypes(token, {Types({dtBlob}), Subs({0, stMemo, stGraphic})}, allow_unknown_types);
}

void TExpressionVerifier::CheckStringNumericDateTimeTypes(const TExpToken* token, bool allow_unknown_types) {
  // Memos, Booleans and byte values are left out here, so MIN and MAX refuse them.
  CheckTypes(token, {Types({dtString}) | kDateTimes | kNumerics, Subs({0, stCurrency, stAutoInc, stFixedChar, stGUID})},
             allow_unknown_types);
}

void TExpressionVerifier::CheckBooleanTypes(const TExpToken* token, bool allow_unknown_types) {
  // Integers count as conditions here, unlike in AND, OR and NOT, which ask for a true Boolean.
  CheckTypes(token, {Types({dtBoolean}) | kIntegers, kIntegerSubs}, allow_unknown_types);
}

void TExpressionVerifier::CheckNumericTypes(const TExpToken* token, bool allow_unknown_types) {
  CheckTypes(token, {kNumerics, kNumericSubs}, allow_unknown_types);
}

void TExpressionVerifier::CheckNumericDateTimeTypes(const TExpToken* token, bool allow_unknown_types) {
  CheckTypes(token, {kNumerics | kDateTimes, kNumericSubs}, allow_unknown_types);
}

void TExpressionVerifier::CheckIntegerTypes(const TExpToken* token, bool allow_unknown_types) {
  CheckTypes(token, {kIntegers, kIntegerSubs}, allow_unknown_types);
}

void TExpressionVerifier::CheckDateTimeTypes(const TExpToken* token, bool allow_unknown_types) {
  CheckTypes(token, {kDateTimes, kPlain}, allow_unknown_types);
}

void TExpressionVerifier::CheckUnaryTypes(TExpOperator op, const TExpToken* operand, bool allow_unknown_types) {
  // An integer operand passes only if it was rewritten into a comparison before. With rewriting
  // turned off, NOT 1 is refused.
  if (op == eoNOT)
    CheckTypes(operand, {Types({dtBoolean}), kPlain}, allow_unknown_types);
  else if (op == eoPLUS || op == eoMINUS)
    CheckNumericTypes(operand, allow_unknown_types);
}

// "As for strings": a String right operand must be text; anything else may
// also be a memo.
void TExpressionVerifier::CheckAsStrings(const TExpToken* right, bool allow_unknown_types) {
  if (right->DataType == dtString)
    CheckTypes(right, {Types({dtString}), kTextSubs}, allow_unknown_types);
  else
    CheckTypes(right, {Types({dtString, dtBlob}), kTextOrMemoSubs}, allow_unknown_types);
}

void TExpressionVerifier::CheckBinaryTypes(TExpOperator op, const TExpToken* left, const TExpToken* right,
                                           bool allow_unknown_types) {
  // The left operand is checked against the operator alone, then the right one against the type of
  // the left. If the left type is unknown and allowed, no branch matches and the right operand
  // goes unchecked. Callers therefore pass operands in their written order.
  const bool u = allow_unknown_types;
  const uint8_t l = left->DataType;
  switch (op) {
    case eoEQ:
    case eoNE:
      CheckTypes(left, {kAllTypes, kAllSubs}, u);
      // Text has to be tested before the BLOB branch, as a memo is a BLOB too. A BLOB that reaches
      // the later branch is not text and can be compared only with a value of unknown type.
      if (IsTextLike(left)) {
        CheckAsStrings(right, u);
      } else if (l == dtDate || l == dtTimestamp) {
        CheckTypes(right, {Types({dtDate, dtTimestamp}), kPlain}, u);
      } else if (l == dtBlob) {
        CheckTypes(right, kNone, u);
      } else {
        CheckScalarPartnerTypes(l, right, u);
      }
      break;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      // Booleans have no order, so they are refused here although = and <> accept them.
      CheckTypes(left, {kAllTypes & ~Types({dtBoolean}), kOrderedSubs}, u);
      if (IsTextLike(left)) {
        CheckAsStrings(right, u);
      } else if (l == dtDate || l == dtTimestamp) {
        // Date and Timestamp may be mixed in a comparison, while Time can be compared only with
        // Time.
        CheckTypes(right, {Types({dtDate, dtTimestamp}), kPlain}, u);
      } else if (l == dtBlob) {
        CheckTypes(right, kNone, u);
      } else if (In(kNumerics, l)) {
        CheckTypes(right, {kNumerics, kNumericSubs}, u);
      } else if (l == dtTime) {
        CheckTypes(right, {Types({dtTime}), kPlain}, u);
      }
      break;
    case eoAND:
    case eoOR:
      // Both sides have to be real Booleans. A bare integer or Boolean field on either side has
      // become a comparison by now when rewriting is on.
      CheckTypes(left, {Types({dtBoolean}), kPlain}, u);
      if (l == dtBoolean) CheckTypes(right, {Types({dtBoolean}), kPlain}, u);
      break;
    case eoADD:
      CheckTypes(left, {kAllTypes & ~Types({dtBoolean, dtBytes, dtVarBytes}), kOrderedSubs}, u);
      if (IsTextLike(left)) {
        CheckAsStrings(right, u);
      } else if (In(kDateTimes, l)) {
        // A date or time can only be moved by an integer; adding two dates is refused. The integer
        // branch below allows the same sum the other way round, so 3 + a Date passes too.
        CheckTypes(right, {kIntegers, kIntegerSubs}, u);
      } else if (l == dtBlob) {
        CheckTypes(right, kNone, u);
      } else if (In(kIntegers, l)) {
        CheckTypes(right, {kDateTimes | kNumerics, kNumericSubs}, u);
      } else if (l == dtFloat || l == dtBCD) {
        CheckTypes(right, {kNumerics, kNumericSubs}, u);
      }
      break;
    case eoSUB:
      CheckTypes(left, {kDateTimes | kNumerics, kNumericSubs}, u);
      // The left side decides what may be taken away: a Date or Time accepts its own type or an
      // integer, and a Timestamp accepts any date or time type or an integer. Integer minus Date
      // fails in the numeric branch.
      if (l == dtDate) {
        CheckTypes(right, {Types({dtDate}) | kIntegers, kIntegerSubs}, u);
      } else if (In(kNumerics, l)) {
        CheckTypes(right, {kNumerics, kNumericSubs}, u);
      } else if (l == dtTime) {
        CheckTypes(right, {Types({dtTime}) | kIntegers, kIntegerSubs}, u);
      } else if (l == dtTimestamp) {
        CheckTypes(right, {kDateTimes | kIntegers, kIntegerSubs}, u);
      }
      break;
    case eoMUL:
    case eoDIV:
      CheckTypes(left, {kNumerics, kNumericSubs}, u);
      if (In(kNumerics, l)) CheckTypes(right, {kNumerics, kNumericSubs}, u);
      break;
    case eoMOD:
      CheckTypes(left, {kIntegers, kIntegerSubs}, u);
      if (In(kIntegers, l)) CheckTypes(right, {kIntegers, kIntegerSubs}, u);
      break;
    default:
      break;
  }
}

// The partner a Boolean, numeric, bytes or time value may be compared with or
// stand beside; other left types are checked by the callers.
void TExpressionVerifier::CheckScalarPartnerTypes(uint8_t left_type, const TExpToken* right,
                                                  bool allow_unknown_types) {
  const bool u = allow_unknown_types;
  const uint8_t l = left_type;
  // Booleans and integers accept each other, but Float and BCD refuse a Boolean. Left types not
  // listed here pass without a check, so callers deal with text, BLOBs, Date and Timestamp first.
  if (l == dtBoolean) {
    CheckTypes(right, {Types({dtBoolean}) | kIntegers, kIntegerSubs}, u);
  } else if (In(kIntegers, l)) {
    CheckTypes(right, {Types({dtBoolean}) | kNumerics, kNumericSubs}, u);
  } else if (l == dtFloat || l == dtBCD) {
    CheckTypes(right, {kNumerics, kNumericSubs}, u);
  } else if (l == dtBytes || l == dtVarBytes) {
    CheckTypes(right, {Types({dtBytes, dtVarBytes}), kPlain}, u);
  } else if (l == dtTime) {
    CheckTypes(right, {Types({dtTime}), kPlain}, u);
  }
}

void TExpressionVerifier::CheckArgumentTypes(const TExpToken* left, const TExpToken* right, bool allow_unknown_types) {
  const bool u = allow_unknown_types;
  const uint8_t l = left->DataType;
  // Looser than an equality check where BLOBs are concerned: two plain or graphic BLOBs may stand
  // side by side as results, although they cannot be compared with =.
  CheckTypes(left, {kAllTypes, kAllSubs}, u);
  if (l == dtString) {
    CheckAsStrings(right, u);
  } else if (l == dtDate || l == dtTimestamp) {
    CheckTypes(right, {Types({dtDate, dtTimestamp}), kPlain}, u);
  } else if (IsMemo(left)) {
    if (right->DataType == dtString)
      CheckTypes(right, {Types({dtString}), kTextSubs}, u);
    else
      CheckTypes(right, {Types({dtBlob}), Subs({stMemo})}, u);
  } else if (l == dtBlob) {
    CheckTypes(right, {Types({dtBlob}), Subs({0, stMemo, stGraphic})}, u);
  } else {
    CheckScalarPartnerTypes(l, right, u);
  }
}

void TExpressionVerifier::CheckCastTypes(const TExpToken* source, const TExpToken* destination,
                                         bool allow_unknown_types) {
  const bool u = allow_unknown_types;
  CheckTypes(destination, {kAllTypes, kAllSubs}, u);
  // Text and bytes can be cast to any target, subject to their subtype. A Time cannot become a
  // Date, nor a number a date or time, and a BLOB source is refused for the targets listed below.
  // Targets that reach the default, such as String and BLOB, take any source.
  const uint32_t raw = Types({dtString, dtBytes, dtVarBytes});
  switch (destination->DataType) {
    case dtDate:
      CheckTypes(source, {raw | Types({dtDate, dtTimestamp}), Subs({0, stFixedChar})}, u);
      break;
    case dtBoolean: case dtSmallInt: case dtInteger: case dtFloat: case dtBCD: case dtWord: case dtLargeInt:
      CheckTypes(source, {raw | Types({dtBoolean}) | kNumerics, Subs({0, stCurrency, stAutoInc, stFixedChar})}, u);
      break;
    case dtTime:
      CheckTypes(source, {raw | Types({dtTime, dtTimestamp}), Subs({0, stFixedChar})}, u);
      break;
    case dtTimestamp:
      CheckTypes(source, {raw | kDateTimes, Subs({0, stFixedChar})}, u);
      break;
    default:
      break;
  }
}

void TExpressionVerifier::CheckFieldTokenType(const TExpToken* token) {
  if (token->TokenType != etFIELD) ExpectedTokenTypesError(token, 1u << etFIELD);
}

void TExpressionVerifier::CheckConstantTokenType(const TExpToken* token) {
  if (token->TokenType != etCONST) ExpectedTokenTypesError(token, 1u << etCONST);
}

void TExpressionVerifier::CheckFieldConstantTokenType(const TExpToken* token) {
  if (token->TokenType != etFIELD && token->TokenType != etCONST)
    ExpectedTokenTypesError(token, 1u << etFIELD | 1u << etCONST);
}

// ---- result types ----

uint8_t TExpressionVerifier::GetUnaryResultDataType(TExpOperator op, const TExpToken* operand) {
  if (op == eoNOT) return dtBoolean;
  if (op == eoPLUS || op == eoMINUS) return operand->DataType;
  return dtUnknown;
}

uint8_t TExpressionVerifier::GetUnaryResultSubType(TExpOperator op, const TExpToken* operand) {
  // A sign keeps the subtype, so a negated Currency value is still Currency. The result of NOT has
  // none.
  return (op == eoPLUS || op == eoMINUS) ? operand->SubType : 0;
}

uint8_t TExpressionVerifier::GetBinaryResultDataType(TExpOperator op, const TExpToken* left, const TExpToken* right) {
  switch (op) {
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE: case eoAND: case eoOR:
      return dtBoolean;
    default: {
      // The order as written has priority and the swapped order only fills gaps. Callers have
      // checked the operands by then, so a swapped match stands for a pair that is allowed.
      const uint8_t forward = ArithmeticResult(op, left->DataType, right->DataType);
      return forward ? forward : ArithmeticResult(op, right->DataType, left->DataType);
    }
  }
}

uint8_t TExpressionVerifier::GetBinaryResultSubType(TExpOperator op, const TExpToken* left, const TExpToken* right) {
  if (op == eoADD && (left->DataType == dtBlob || right->DataType == dtBlob)) return stMemo;
  // One Currency operand is enough to make the result Currency, for the four basic operators only;
  // MOD always yields a plain subtype.
  if ((op == eoADD || op == eoSUB || op == eoMUL || op == eoDIV) &&
      ((left->DataType == dtFloat && left->SubType == stCurrency) ||
       (right->DataType == dtFloat && right->SubType == stCurrency)))
    return stCurrency;
  return 0;
}

// ---- rewrites ----

void TExpressionVerifier::VerifyDateTimeLiteral(const TExpToken* left, TExpToken* right) {
  // Acts only on a String constant beside a date or time type. Any other pair is left as it is,
  // which lets callers try both directions without testing first.
  if (!In(kDateTimes, left->DataType) || right->TokenType != etCONST || right->DataType != dtString) return;
  // The extra byte stays zero, so the text is terminated even if it fills the whole buffer, and 16
  // bytes are enough for the native value.
  std::vector<uint8_t> work(std::max<size_t>(static_cast<size_t>(right->ValueBufferSize()), 16) + 1, 0);
  std::memcpy(work.data(), right->Value(),
              std::min(static_cast<size_t>(std::max(right->DataSize, 0)), static_cast<size_t>(right->ValueBufferSize())));
  // Text that does not read as the type of the other side is an error here, not a value that
  // compares as unequal.
  if (!ConvertStringToDateTime(work, left->DataType)) ExpectedTypesError(right, {kDateTimes, kPlain});
  right->DataType = left->DataType;
  // The size is set before the copy below so that the buffer fits the native value. A left side
  // with no size yet falls back to the width of its type.
  right->SetDataSize(left->DataSize > 0 ? left->DataSize : TypeSize(left->DataType));
  right->DataDecimals = left->DataDecimals;
  std::memcpy(right->Value(), work.data(), static_cast<size_t>(TypeSize(left->DataType)));
}

// Turns a bare condition into a comparison with TRUE, so "Paid AND Total > 5" becomes "Paid = TRUE
// AND Total > 5". The node itself becomes the comparison and its old content moves to a new left
// operand, so pointers from the tree above stay valid.
void TExpressionVerifier::TransformBooleanExpression(TExpToken* token, bool transform_booleans) {
  if (!transform_booleans) return;
  if (token->DataType != dtBoolean && !In(kIntegers, token->DataType)) return;
  const TExpToken* parent = token->UpperExpToken;
  // Only a root or an operand of NOT, AND or OR stands as a condition. A value below any other
  // operator is left alone, so an operand already compared with TRUE is not wrapped a second time.
  if (parent && parent->TokenOperator != eoNOT && parent->TokenOperator != eoAND && parent->TokenOperator != eoOR)
    return;
  auto* operand = new TExpToken;
  operand->Copy(*token);
  operand->UpperExpToken = token;
  // The arguments now belong to the copied operand; a comparison holds just a left and a right
  // token.
  token->ArgumentExpTokens.clear();
  // Children reached through the copy must name it as their parent, since later rewrites read that
  // link.
  if (operand->LeftExpToken) operand->LeftExpToken->UpperExpToken = operand;
  if (operand->RightExpToken) operand->RightExpToken->UpperExpToken = operand;
  for (TExpToken* argument : operand->ArgumentExpTokens)
    if (argument) argument->UpperExpToken = operand;
  auto* truth = new TExpToken;
  truth->TokenType = etCONST;
  truth->TokenLiteral = "TRUE";
  truth->DataType = dtBoolean;
  truth->SetDataSize(2);
  truth->Value()[0] = 1;
  truth->UpperExpToken = token;
  token->TokenType = etBINARY;
  token->TokenOperator = eoEQ;
  token->TokenLiteral = "=";
  // Clears what marked the node as a field, constant or function, so that it reads as a comparison
  // only. A null mark left over from the old content would otherwise apply to the whole
  // comparison.
  token->FieldName.clear();
  token->SourceAlias.clear();
  token->FieldNumber = 0;
  token->IsNull = false;
  token->DataType = dtBoolean;
  token->SubType = 0;
  token->SetDataSize(2);
  token->DataDecimals = 0;
  token->LeftExpToken = operand;
  token->RightExpToken = truth;
}

void TExpressionVerifier::VerifyMultipleExpressions(const std::string& error_literal, int32_t argument_offset,
                                                    TExpToken* token, bool transform_booleans,
                                                    bool /*allow_unknown_types*/) {
  // Neighbouring arguments are always allowed to be of unknown type (NULL).
  const int32_t count = token->ArgumentCount();
  TExpToken* first = token->GetArgumentExpToken(argument_offset);
  if (!first) GeneralError(token, "Internal error: missing function argument");
  bool any_value = false;
  // At least one argument has to be other than NULL, as there would be no type to give the result.
  // COALESCE(NULL, NULL) stops here.
  for (int32_t i = argument_offset; i < count; ++i) {
    const TExpToken* argument = token->GetArgumentExpToken(i);
    if (argument && !argument->IsNull) any_value = true;
  }
  if (!any_value)
    GeneralError(first, "At least one of the " + error_literal + " expression arguments must be a non-NULL value");
  // Each argument is compared with its right neighbour, after text constants beside a date have
  // been converted in either direction.
  for (int32_t i = argument_offset; i + 1 < count; ++i) {
    TExpToken* earlier = token->GetArgumentExpToken(i);
    TExpToken* later = token->GetArgumentExpToken(i + 1);
    if (!earlier || !later) continue;
    VerifyDateTimeLiteral(earlier, later);
    VerifyDateTimeLiteral(later, earlier);
    CheckArgumentTypes(earlier, later, true);
  }
  SetLike(token, first);
  // The result starts as the first argument, and a later one with a larger size or more decimals
  // replaces it entirely, its type included. An Integer of 4 bytes followed by a LargeInt of 8
  // gives LargeInt, and texts of sizes 3 and 6 give 6. On a tie the earlier argument stays.
  for (int32_t i = argument_offset; i < count; ++i) {
    const TExpToken* argument = token->GetArgumentExpToken(i);
    if (argument && (argument->DataSize > token->DataSize || argument->DataDecimals > token->DataDecimals))
      SetLike(token, argument);
  }
  TransformBooleanExpression(token, transform_booleans);
}

// Sets the size and decimals of a cast from its target type. Argument 0 is the value, 1 the length
// and 2 the scale, and the last two may be missing.
void TExpressionVerifier::VerifyDataTypeToken(TExpToken* token) {
  static const std::string kLengthError = "Length argument must be greater than 0 and less than or equal to 512";
  TExpToken* value = token->GetArgumentExpToken(0);
  TExpToken* length = token->GetArgumentExpToken(1);
  TExpToken* scale = token->GetArgumentExpToken(2);
  auto integer_of = [&](TExpToken* argument) {
    // Unknown types are not allowed here, so a NULL length or scale is refused.
    CheckIntegerTypes(argument, false);
    return static_cast<int64_t>(ConvertToInteger(argument->DataType, argument->Value()));
  };
  switch (token->DataType) {
    case dtString: {
      if (token->SubType == stGUID) {
        token->SetDataSize(39);
        break;
      }
      if (length) {
        const int64_t characters = integer_of(length);
        // The limit is on bytes, so a wide text may have at most 256 characters: 256 * 2 = 512
        // passes and 257 gives 514, which is refused.
        const int64_t bytes = token->SubType == stWideChar ? characters * 2 : characters;
        if (bytes < 1 || bytes > 512) GeneralError(length, kLengthError);
        token->SetDataSize(static_cast<int32_t>(characters + 1));
      } else {
        // Without a length, the cast takes over the size of its value.
        token->SetDataSize(value ? value->DataSize : 10);
      }
      break;
    }
    case dtBytes:
    case dtVarBytes: {
      // With no length given, the size of the value is used and has to meet the same limit, so a
      // longer source needs an explicit length. The error then points at the cast itself.
      const int64_t size = length ? integer_of(length) : (value ? value->DataSize : 10);
      if (size < 1 || size > 512) GeneralError(length ? length : token, kLengthError);
      token->SetDataSize(static_cast<int32_t>(size));
      break;
    }
    case dtBCD:
      token->SetDataSize(static_cast<int32_t>(kBCDSize));
      // Decimals change only when both length and scale are given. The length is not checked for
      // BCD, as the storage size is fixed.
      if (length && scale) {
        const int64_t decimals = integer_of(scale);
        if (decimals < 0 || decimals > 4)
          GeneralError(scale, "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0");
        token->DataDecimals = static_cast<uint8_t>(decimals);
      }
      break;
    case dtBlob:
      if (value) token->SetDataSize(value->DataSize);
      break;
    default:
      if (TypeSize(token->DataType) != 0) token->SetDataSize(TypeSize(token->DataType));
      break;
  }
}

// ---- errors ----

void TExpressionVerifier::ExpectedTypesError(const TExpToken* token, TTypeSets expected) {
  struct Name {
    const char* text;
    uint8_t type;
    uint8_t sub_type;
  };
  static constexpr Name kNames[] = {
      {"FixedChar", dtString, stFixedChar}, {"GUID", dtString, stGUID},     {"String", dtString, 0},
      {"Bytes", dtBytes, 0},                {"VarBytes", dtVarBytes, 0},    {"Boolean", dtBoolean, 0},
      {"SmallInt", dtSmallInt, 0},          {"Word", dtWord, 0},            {"AutoInc", dtInteger, stAutoInc},
      {"Integer", dtInteger, 0},            {"LargeInt", dtLargeInt, 0},    {"Currency", dtFloat, stCurrency},
      {"Float", dtFloat, 0},                {"BCD", dtBCD, 0},              {"Date", dtDate, 0},
      {"Time", dtTime, 0},                  {"Timestamp", dtTimestamp, 0},  {"Memo", dtBlob, stMemo},
      {"Graphic", dtBlob, stGraphic},       {"BLOB", dtBlob, 0},
  };
  // A name is listed only if its type and its subtype are both in the sets, in the order of the
  // table. The date and time types with plain subtypes give "Expected NULL, Date, Time, or
  // Timestamp expression", and an empty set gives "Expected NULL expression".
  std::vector<const char*> names;
  for (const Name& name : kNames)
    if (In(expected.DataTypes, name.type) && InSubs(expected.SubTypes, name.sub_type)) names.push_back(name.text);
  ExpectedExpressionError(token, ListText(names, true) + " expression");
}

void TExpressionVerifier::ExpectedExpressionError(const TExpToken* token, const std::string& expected) {
  // Reports the position of the offending token itself, with its literal text in the message.
  DataEngine()->RaiseError(ErrorCode, "", "", ErrorDBName, ErrorTableName, "", "",
                           "Expected " + expected + " but instead found " + token->TokenLiteral + " in " + ErrorContext,
                           "", "", token->Line, token->Column);
}

void TExpressionVerifier::ExpectedTokenTypesError(const TExpToken* token, uint32_t token_types) {
  static constexpr std::pair<TExpTokenType, const char*> kNames[] = {
      {etUNARY, "unary operator"},   {etBINARY, "binary operator"}, {etCOMPARE, "compare operator"},
      {etEXTBINARY, "extended binary operator"}, {etFIELD, "column name"}, {etCONST, "constant value"},
      {etFUNC, "function name"},
  };
  // Each bit of the mask stands for one token type, so a caller can ask for several: a field or a
  // constant gives "column name, or constant value".
  std::vector<const char*> names;
  for (const auto& [type, text] : kNames)
    if (token_types >> type & 1u) names.push_back(text);
  ExpectedExpressionError(token, ListText(names, false));
}

void TExpressionVerifier::GeneralError(int32_t line, int32_t column, const std::string& message) {
  DataEngine()->RaiseError(ErrorCode, "", "", ErrorDBName, ErrorTableName, "", "", message + " in " + ErrorContext, "",
                           "", line, column);
}

void TExpressionVerifier::GeneralError(TExpToken* token, const std::string& message) {
  // Uses the position of the token that GetLeftMostToken finds, so a message about a compound
  // expression need not point at its operator.
  const TExpToken* at = GetLeftMostToken(token);
  GeneralError(at->Line, at->Column, message);
}

bool IsCaseInsensitiveToken(const TExpToken* token) {
  return token && token->TokenType == etFUNC && (token->TokenOperator == eoUPPER || token->TokenOperator == eoLOWER);
}

bool IsCaseInsensitiveField(const TExpToken* token) {
  // The function has to wrap a field directly: UPPER(Name) qualifies, and UPPER(Name + 'x') does
  // not.
  return IsCaseInsensitiveToken(token) && token->ArgumentCount() == 1 && token->GetArgumentExpToken(0) &&
         token->GetArgumentExpToken(0)->TokenType == etFIELD;
}

bool IsTextSearchFunc(const TExpToken* token) {
  // Once a text search has been rewritten as a comparison with TRUE, the function is the left
  // operand of that node, and the node itself answers false here.
  return token && token->TokenType == etFUNC && token->TokenOperator == eoTEXTSEARCH;
}

}  // namespace nuxtor
