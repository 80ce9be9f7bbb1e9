/*
 * Searches, rearranges and prints expression trees while they are being worked on. The searches
 * share two templates, one that tests the direct children of a token and one that walks a whole
 * tree, and the ones with special stopping rules recurse on their own. The functions that move
 * tokens edit the links in place, and where a token gets a new parent they mostly update
 * UpperExpToken as well, since SwitchTokens relies on it to find the parents.
 * BuildExpressionLiteral turns a tree back into text by joining the literals of its tokens.
 */
#include "engine/sql/expression_tree_utilities.h"

#include <utility>

#include "engine/storage/type_names.h"

namespace nuxtor {

namespace {

// Tries the direct children only; going deeper is up to `test`. ContainsNots and
// ContainsFieldsOutsideAggregates pass themselves in, which makes them recursive while they keep
// control over where to stop.
template <typename Test>
bool AnyBelow(const TExpToken* token, Test test) {
  if (token->LeftExpToken != nullptr && test(token->LeftExpToken)) return true;
  if (token->RightExpToken != nullptr && test(token->RightExpToken)) return true;
  for (const TExpToken* argument : token->ArgumentExpTokens)
    if (argument != nullptr && test(argument)) return true;
  return false;
}

// Whether any token of the tree passes `test`.
template <typename Test>
bool AnyToken(const TExpToken* token, Test test) {
  if (token == nullptr) return false;
  if (test(token)) return true;
  return AnyBelow(token, [&](const TExpToken* child) { return AnyToken(child, test); });
}

// Returns the link itself, so that assigning to the result replaces the child. A child that is not
// the left operand is taken to be the right one, so it must not be an argument.
TExpToken*& ChildLink(TExpToken* parent, const TExpToken* child) {
  return parent->LeftExpToken == child ? parent->LeftExpToken : parent->RightExpToken;
}

const char* ExtractPartName(TExpOperator op) {
  switch (op) {
    case eoEXTRACTYEAR: return "YEAR";
    case eoEXTRACTMONTH: return "MONTH";
    case eoEXTRACTWEEK: return "WEEK";
    case eoEXTRACTDAY: return "DAY";
    case eoEXTRACTDAYOFWEEK: return "DAYOFWEEK";
    case eoEXTRACTDAYOFYEAR: return "DAYOFYEAR";
    case eoEXTRACTHOUR: return "HOUR";
    case eoEXTRACTMINUTE: return "MINUTE";
    case eoEXTRACTSECOND: return "SECOND";
    // Stands for eoEXTRACTMSECOND, the one remaining operator that BuildExpressionLiteral passes
    // in.
    default: return "MSECOND";
  }
}

std::string ArgumentLiteral(const TExpToken* token, int32_t index) {
  return BuildExpressionLiteral(token->GetArgumentExpToken(index));
}

}  // namespace

// Depends on the enum order: SUM, RUNSUM, COUNT, MIN, MAX, AVG and STDDEV are neighbours, while
// LIST sits apart at the end.
bool IsAggregateOperator(TExpOperator op) { return (op >= eoSUM && op <= eoSTDDEV) || op == eoLIST; }

// Mirrors the comparison for exchanged operands and does not negate it: GT becomes LT, not LE.
// Equality and the other operators stay as they are.
void ReverseBinaryOperator(TExpToken* token) {
  switch (token->TokenOperator) {
    case eoGT: token->TokenOperator = eoLT; break;
    case eoLT: token->TokenOperator = eoGT; break;
    case eoGE: token->TokenOperator = eoLE; break;
    case eoLE: token->TokenOperator = eoGE; break;
    default: break;
  }
}

void ReverseBinaryTokens(TExpToken* token) { std::swap(token->LeftExpToken, token->RightExpToken); }

// Both steps together keep the meaning: 5 > x becomes x < 5. Either step alone would change the
// result.
void ReverseBinaryTokenOperator(TExpToken* token) {
  ReverseBinaryOperator(token);
  ReverseBinaryTokens(token);
}

// Exchanges two operands, possibly between different parents. Both need a parent, and neither may
// lie inside the other, or the links would form a loop.
void SwitchTokens(TExpToken* a, TExpToken* b) {
  TExpToken* parent_a = a->UpperExpToken;
  TExpToken* parent_b = b->UpperExpToken;
  // Under one parent the two are its left and right operands, so swapping the links is enough and
  // the parent pointers stay right.
  if (parent_a == parent_b) {
    ReverseBinaryTokens(parent_a);
    return;
  }
  ChildLink(parent_a, a) = b;
  ChildLink(parent_b, b) = a;
  a->UpperExpToken = parent_b;
  b->UpperExpToken = parent_a;
}

// Takes ownership of `token` and grows the condition to the left: adding a, b and c in turn gives
// (a AND b) AND c. The first token becomes the condition without an AND around it.
void AddTokens(TExpToken*& condition, TExpToken* token) {
  if (condition == nullptr) {
    condition = token;
    return;
  }
  auto* both = new TExpToken;
  both->TokenType = etBINARY;
  both->TokenOperator = eoAND;
  both->TokenLiteral = "AND";
  both->DataType = dtBoolean;
  both->SetDataSize(2);
  both->LeftExpToken = condition;
  both->RightExpToken = token;
  condition->UpperExpToken = both;
  if (token != nullptr) token->UpperExpToken = both;
  condition = both;
}

bool ContainsNots(const TExpToken* token) {
  if (token == nullptr) return false;
  switch (token->TokenType) {
    case etUNARY: return token->TokenOperator == eoNOT;
    case etBINARY:
    case etCOMPARE:
    case etEXTBINARY:
    case etFUNC: return AnyBelow(token, ContainsNots);
    default: return false;
  }
}

bool ContainsFields(const TExpToken* token) {
  return AnyToken(token, [](const TExpToken* t) { return t->TokenType == etFIELD; });
}

bool ContainsFieldsOutsideAggregates(const TExpToken* token) {
  if (token == nullptr) return false;
  if (token->TokenType == etFIELD) return true;
  // Stops at an aggregate, so fields inside it do not count: SUM(x) gives false, SUM(x) + y gives
  // true because of y.
  if (token->TokenType == etFUNC && IsAggregateOperator(token->TokenOperator)) return false;
  return AnyBelow(token, ContainsFieldsOutsideAggregates);
}

bool ContainsConstants(const TExpToken* token) {
  return AnyToken(token, [](const TExpToken* t) { return t->TokenType == etCONST; });
}

bool ContainsTextSearch(const TExpToken* token) {
  return AnyToken(token, [](const TExpToken* t) { return t->TokenType == etFUNC && t->TokenOperator == eoTEXTSEARCH; });
}

bool ContainsAggregates(const TExpToken* token) {
  if (token == nullptr) return false;
  switch (token->TokenType) {
    case etUNARY: return ContainsAggregates(token->LeftExpToken);
    case etBINARY: return ContainsAggregates(token->LeftExpToken) || ContainsAggregates(token->RightExpToken);
    case etFUNC:
      if (IsAggregateOperator(token->TokenOperator)) return true;
      // A function that is no aggregate may still hold one in its arguments, as in ABS(SUM(x)).
      [[fallthrough]];
    case etEXTBINARY:
      for (const TExpToken* argument : token->ArgumentExpTokens)
        if (ContainsAggregates(argument)) return true;
      return false;
    default: return false;
  }
}

std::string BuildExpressionLiteral(const TExpToken* token) {
  if (token == nullptr) return {};
  switch (token->TokenType) {
    case etUNARY:
      if (token->TokenOperator == eoMINUS || token->TokenOperator == eoPLUS) return token->TokenLiteral;
      return token->TokenLiteral + " " + BuildExpressionLiteral(token->LeftExpToken);
    case etBINARY:
    case etCOMPARE:
      return BuildExpressionLiteral(token->LeftExpToken) + " " + token->TokenLiteral + " " +
             BuildExpressionLiteral(token->RightExpToken);
    case etEXTBINARY: {
      std::string text = ArgumentLiteral(token, 0) + " " + token->TokenLiteral;
      switch (token->TokenOperator) {
        case eoIN:
        case eoNOTIN:
          text += " (";
          // Argument 0 is the tested value and the list starts at 1, giving text such as x IN (1 ,
          // 2).
          for (int32_t i = 1; i < token->ArgumentCount(); ++i) {
            if (i > 1) text += " , ";
            text += ArgumentLiteral(token, i);
          }
          return text + ")";
        case eoBETWEEN:
        case eoNOTBETWEEN:
          // The first bound follows a space and the next one AND: x BETWEEN 1 AND 9.
          for (int32_t i = 1; i < token->ArgumentCount(); ++i) text += (i == 1 ? " " : " AND ") + ArgumentLiteral(token, i);
          return text;
        default:
          for (int32_t i = 1; i < token->ArgumentCount(); ++i) text += " " + ArgumentLiteral(token, i);
          return text;
      }
    }
    case etFUNC: {
      std::string text = token->TokenLiteral + "(";
      switch (token->TokenOperator) {
        case eoTRIMLEADING:
        case eoTRIMTRAILING:
        case eoTRIMBOTH: {
          const char* side = token->TokenOperator == eoTRIMLEADING    ? "LEADING"
                             : token->TokenOperator == eoTRIMTRAILING ? "TRAILING"
                                                                      : "BOTH";
          text += std::string(side) + " " + ArgumentLiteral(token, 0) + "," + ArgumentLiteral(token, 1);
          break;
        }
        case eoCAST:
          // The target type is not an argument but lives in the token's own type fields. A
          // negative size is raised to 0 first, as the cast would turn -1 into 4294967295.
          text += ArgumentLiteral(token, 0) + "," +
                  NativeDataTypeToSQLString(token->DataType, token->SubType,
                                            static_cast<uint32_t>(std::max(token->DataSize, 0)), token->DataDecimals);
          break;
        case eoEXTRACTYEAR: case eoEXTRACTMONTH: case eoEXTRACTWEEK: case eoEXTRACTDAY: case eoEXTRACTDAYOFWEEK:
        case eoEXTRACTDAYOFYEAR: case eoEXTRACTHOUR: case eoEXTRACTMINUTE: case eoEXTRACTSECOND:
        case eoEXTRACTMSECOND:
          text += std::string(ExtractPartName(token->TokenOperator)) + "," + ArgumentLiteral(token, 0);
          break;
        default:
          for (int32_t i = 0; i < token->ArgumentCount(); ++i) {
            if (i > 0) text += ",";
            text += ArgumentLiteral(token, i);
          }
          break;
      }
      return text + ")";
    }
    default: return token->TokenLiteral;
  }
}

// Replaces `node` by its operand without moving `node`, so the parent's link to it stays valid.
// Copy overwrites the links of `node`, so any other child must have been detached by the caller.
// `operand` is deleted and must not be used afterwards.
void TakeOver(TExpToken* node, TExpToken* operand) {
  // Saved first and put back later, because Copy also brings over the operand's parent link.
  TExpToken* const upper = node->UpperExpToken;
  node->Copy(*operand);
  node->CopyValue(*operand);
  node->Line = operand->Line;
  node->Column = operand->Column;
  node->ParamExpToken = operand->ParamExpToken;
  node->FunctionDefinition = operand->FunctionDefinition;
  node->UpperExpToken = upper;
  // The children taken over still name `operand` as their parent, which is about to be deleted.
  if (node->LeftExpToken) node->LeftExpToken->UpperExpToken = node;
  if (node->RightExpToken) node->RightExpToken->UpperExpToken = node;
  for (TExpToken* argument : node->ArgumentExpTokens)
    if (argument) argument->UpperExpToken = node;
  // The children now belong to `node`, so the operand gives up its links before it is deleted.
  operand->LeftExpToken = nullptr;
  operand->RightExpToken = nullptr;
  operand->ArgumentExpTokens.clear();
  delete operand;
}

}  // namespace nuxtor
