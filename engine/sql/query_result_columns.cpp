// The result-column services that parsing calls: table lookup by alias,
// the duplicate-alias check, the set-up of aggregate columns, and the
// evaluation of the constant expressions some clauses hold.
#include <string>

#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

// Operators that are not aggregates map to rcNone.
TResultCalculation CalculationOf(TExpOperator op) {
  switch (op) {
    case eoSUM: return rcSum;
    case eoRUNSUM: return rcRunSum;
    case eoCOUNT: return rcCount;
    case eoMIN: return rcMin;
    case eoMAX: return rcMax;
    case eoAVG: return rcAvg;
    case eoSTDDEV: return rcStdDev;
    case eoLIST: return rcList;
    default: return rcNone;
  }
}

// The first aggregate call inside `token`, or none.
TExpToken* FindAggregate(TExpToken* token) {
  // Looks at the node itself, then left, right and the arguments, so the outermost call on a path
  // is found first. For x + MAX(y) it returns the MAX token; a null token yields none.
  if (token == nullptr) return nullptr;
  if (token->TokenType == etFUNC && IsAggregateOperator(token->TokenOperator)) return token;
  if (TExpToken* found = FindAggregate(token->LeftExpToken)) return found;
  if (TExpToken* found = FindAggregate(token->RightExpToken)) return found;
  for (TExpToken* argument : token->ArgumentExpTokens)
    if (TExpToken* found = FindAggregate(argument)) return found;
  return nullptr;
}

// Copies keep no positions; a hidden column's errors must still point at
// the text, so the positions of `source` go to its copy, node by node.
void CopyPositions(const TExpToken* source, TExpToken* copy) {
  // Stops where either tree ends, and the argument loop runs to the shorter of the two lists, so
  // differing shapes are tolerated.
  if (source == nullptr || copy == nullptr) return;
  copy->Line = source->Line;
  copy->Column = source->Column;
  CopyPositions(source->LeftExpToken, copy->LeftExpToken);
  CopyPositions(source->RightExpToken, copy->RightExpToken);
  for (int32_t i = 0; i < source->ArgumentCount() && i < copy->ArgumentCount(); ++i)
    CopyPositions(source->GetArgumentExpToken(i), copy->GetArgumentExpToken(i));
}

}  // namespace

// An empty alias means the master table. Names match by OSCompareFileNames, the same comparison
// the duplicate check uses, so both agree on which aliases are equal. An unknown alias gives null,
// which the caller has to handle.
TSourceTable* TDataQuery::FindSourceTable(const std::string& alias) const {
  if (alias.empty()) return GetMasterSourceTable();
  for (const auto& table : FSourceTables)
    if (OSCompareFileNames(table->FAliasName, alias) == 0) return table.get();
  return nullptr;
}

void TDataQuery::CheckForDuplicateSourceTable(const std::string& alias, const TSourceTable* table) {
  for (const auto& other : FSourceTables) {
    // The table being checked may already be in the list; comparing addresses keeps it from
    // clashing with itself.
    if (other.get() == table || OSCompareFileNames(other->FAliasName, alias) != 0) continue;
    // DELETE tables carry no position: the error then points at the parser.
    int32_t line = other->FLine;
    int32_t column = other->FColumn;
    if (line < 1 || column < 1) {
      line = Parser().CurLine();
      column = Parser().CurColumn();
    }
    Verifier().GeneralError(line, column, "Duplicate table or table correlation name " + alias);
  }
}

// Expects FExpressionTokens to hold the aggregate call itself at its root. Besides filling the
// field, it raises query-wide flags that tell which kinds of calculation are present.
void TDataQuery::SetupAggregateResultField(TResultField* field, const std::string& literal) {
  TExpToken* call = field->FExpressionTokens.get();
  TExpToken* argument = call->GetArgumentExpToken(0);
  // The search starts at the argument, not at the call, which would otherwise find itself.
  // SUM(MAX(x)) is reported at MAX; a missing argument finds nothing.
  if (TExpToken* nested = FindAggregate(argument)) Verifier().GeneralError(nested, "Invalid nesting of aggregate functions");
  field->FCalculationType = CalculationOf(call->TokenOperator);
  switch (field->FCalculationType) {
    case rcRunSum: FHasRunSums = true; break;
    case rcAvg: FHasAvgs = true; break;
    case rcStdDev: FHasStdDevs = true; break;
    default: break;
  }
  FHasAggregateCalcs = true;
  if (field->FCalculationType == rcList) {
    TExpToken* separator = call->GetArgumentExpToken(1);
    // LIST without a second argument joins its values with a comma; a given separator is evaluated
    // once, here, as a constant.
    field->FListSeparator = separator != nullptr ? EvaluateConstantText(separator) : ",";
  }
  // SUM(price) is kept as a plain column: the field takes over the alias and name of price and
  // keeps the call's text as its literal. SUM(price * 2), or a call without an argument, is marked
  // as an expression.
  if (argument != nullptr && argument->TokenType == etFIELD) {
    field->FIsExpression = false;
    field->FAliasName = argument->SourceAlias;
    field->FFieldName = argument->FieldName;
    field->FExpressionLiteral = literal;
    field->FResultName.clear();
  } else {
    field->FIsExpression = true;
    FHasExpressions = true;
  }
}

// Walks an expression and gives every aggregate call in it a hidden result column. SUM(a) +
// COUNT(b) produces two, and a call written twice gets two as well, because no search for an equal
// one is made.
void TDataQuery::CreateAggregateResultFields(TExpToken* expression) {
  if (expression == nullptr) return;
  if (expression->TokenType == etFUNC && IsAggregateOperator(expression->TokenOperator)) {
    auto hidden = std::make_unique<TResultField>(this);
    hidden->FIsHidden = true;
    hidden->FExpressionTokens.reset(CopyExpressionTokens(expression));
    CopyPositions(expression, hidden->FExpressionTokens.get());
    const std::string literal = BuildExpressionLiteral(expression);
    hidden->FExpressionLiteral = literal;
    SetupAggregateResultField(hidden.get(), literal);
    // The token keeps a bare pointer to the hidden field. It stays valid while FHiddenFieldStore
    // holds the field, since moving the unique_ptr does not move the object.
    expression->DataSource = hidden.get();
    // The bare pointer is listed before the move below, after which hidden would be null.
    FHiddenResultFields.push_back(hidden.get());
    FHiddenFieldStore.push_back(std::move(hidden));
    // Returning here keeps the walk out of the call's arguments, so the column check below meets
    // only columns outside an aggregate.
    return;
  }
  if (expression->TokenType == etFIELD)
    Verifier().GeneralError(expression, "Invalid use of non-aggregated column in expression");
  CreateAggregateResultFields(expression->LeftExpToken);
  CreateAggregateResultFields(expression->RightExpToken);
  for (TExpToken* argument : expression->ArgumentExpTokens) CreateAggregateResultFields(argument);
}

std::string TDataQuery::EvaluateConstantText(TExpToken* expression) {
  TExpressionVerifier& verifier = Verifier();
  verifier.VerifyExpression(expression, false, false);
  verifier.CheckStringTypes(expression, false);
  // Evaluated with null sources, so the expression has to be constant. The text is then copied
  // into a string of its own, independent of the token.
  EvaluateExpressionToken(expression, nullptr, nullptr, nullptr, 0);
  return std::string(expression_values::TextValue(*expression));
}

}  // namespace nuxtor
