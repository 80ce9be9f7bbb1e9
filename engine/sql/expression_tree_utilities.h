// Small routines over expression trees that the filter optimiser and the
// SQL planner use: mirroring and swapping operands, exchanging two tokens,
// joining conditions with AND, testing what a tree contains, and the text of
// an expression for query plans.
#pragma once

#include <string>

#include "engine/sql/exp_token.h"

namespace nuxtor {

// Mirrors a comparison operator in place (> and <, >= and <= swap; = and
// <> stay); other operators stay.
void ReverseBinaryOperator(TExpToken* token);
// Swaps the left and right operands of `token`.
void ReverseBinaryTokens(TExpToken* token);
// Both of the above: a < b becomes b > a.
void ReverseBinaryTokenOperator(TExpToken* token);
// Exchanges the places of two tokens in their trees. REQUIRES: both have a
// parent that holds them as its left or right operand.
void SwitchTokens(TExpToken* a, TExpToken* b);
// `node` becomes `operand`, whose shell is freed; the tree above keeps
// pointing at the same node (a reduced AND/OR keeps its one remaining side).
void TakeOver(TExpToken* node, TExpToken* operand);
// An empty condition becomes `token`; otherwise a new Boolean AND holds the
// old condition (left) and `token` (right) and becomes the condition.
void AddTokens(TExpToken*& condition, TExpToken* token);

// A NOT below a binary, comparison, predicate or function; a unary token
// answers for itself (true for NOT).
bool ContainsNots(const TExpToken* token);
// A field token anywhere in the tree, the root included.
bool ContainsFields(const TExpToken* token);
// As ContainsFields, without looking inside aggregates (SUM, RUNSUM, COUNT,
// MIN, MAX, AVG, STDDEV, LIST).
bool ContainsFieldsOutsideAggregates(const TExpToken* token);
bool ContainsConstants(const TExpToken* token);
bool ContainsTextSearch(const TExpToken* token);
// An aggregate or LIST function; filter comparisons are not searched.
bool ContainsAggregates(const TExpToken* token);
bool IsAggregateOperator(TExpOperator op);

// The text of an expression for plan lines; empty for no token.
std::string BuildExpressionLiteral(const TExpToken* token);

}  // namespace nuxtor
