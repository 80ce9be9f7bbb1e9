// Evaluation of a typed expression tree for one record. Every node computes
// into its own value buffer, bottom-up, so the whole expression's value ends
// in the root token. Filters, calculated fields, defaults and every SQL
// clause are evaluated here; the built-in functions are in
// expression_functions.h.
//
// The null rules are the engine's own and the application relies on them:
//   - NULL = NULL is true, NULL <> NULL false; with one null side = is false
//     and <> true; > and < are false, >= and <= true only for two nulls;
//   - >, <, >=, <= between two strings compare the buffers at once, so a
//     null string counts as the text in its buffer ('' is NULL);
//   - AND and OR read the zero in a null boolean's buffer;
//   - arithmetic with a null side is null (zero-filled), except + of texts;
//   - integer division gives a Float; x / 0 and x MOD 0 are null;
//   - integer overflow wraps around.
// A tree is working storage: one thread evaluates it at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/exp_token.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

// Evaluates `token` for `record`; the value and null flag are left in the
// token. Field nodes are filled by `field_value` (with `client`); a field
// met without one raises 11949. `locale_id` 0 compares strings as bytes.
// Errors of the callback, a sub-query or a function travel out unchanged.
void EvaluateExpressionToken(TExpToken* token, const uint8_t* record, void* client,
                             TExpressionFieldValue field_value, uint32_t locale_id);

// The evaluation of one record's tokens with the same field source and
// locale, handed to the routines that evaluate a token's operands.
struct TEvaluation {
  const uint8_t* Record;
  void* Client;
  TExpressionFieldValue FieldValue;
  uint32_t LocaleID;

  void operator()(TExpToken* token) const { EvaluateExpressionToken(token, Record, Client, FieldValue, LocaleID); }
};

// NOT, unary minus and unary plus of an evaluated operand into `result`.
void EvaluateUnary(TExpOperator op, const TExpToken* operand, TExpToken* result);

// Comparisons, AND, OR, +, -, *, / and MOD of two evaluated operands into
// `result`, by the pair of operand types. A pair without a rule leaves the
// result as it was.
void EvaluateBinary(TExpOperator op, const TExpToken* left, const TExpToken* right, TExpToken* result,
                    uint32_t locale_id);

// The order of two non-null values as the comparisons decide it: -1, 0,
// 1, or 2 when unordered (a NaN took part); nothing for a pair of types
// without a rule. `equality` asks for the rules of = and <>, which some
// pairs (booleans, bytes) have alone.
std::optional<int> CompareExpressionValues(const TExpToken& left, const TExpToken& right, bool equality,
                                           uint32_t locale_id);
// CompareExpressionValues' answer for a pair a NaN took part in.
inline constexpr int kUnordered = 2;

// = or <> of two strings with a partial length (0 = whole strings) and a
// case-insensitive flag: the filter comparison of prepared filters.
void EvaluateCompare(TExpOperator op, int32_t partial_length, bool case_insensitive, const TExpToken* left,
                     const TExpToken* right, TExpToken* result, uint32_t locale_id);

}  // namespace nuxtor
