/*
 * Turns an expression tree into a second tree for filtering records, with its constant parts
 * already computed. Rebuild picks a helper by token type, and the helpers come back to it through
 * RebuildOrCopy and RebuildOrFold, which copy what cannot be rebuilt and fold what holds no
 * fields. The options of the call travel down unchanged in one TFilterBuild. Folding evaluates the
 * source subtree in place, so its value buffers change, and ConvertedConstant then makes the new
 * constant. New nodes stay in a TExpTokenTree until a parent takes them, so an error raised while
 * folding unwinds through their owners.
 */
#include "engine/sql/filter_preparation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/value_conversion.h"

namespace nuxtor {

using namespace expression_values;

namespace {

// Client, FieldValue and LocaleID are only passed on to the evaluator. The two flags matter solely
// to = and <> against a text constant, in RebuildComparison; LIKE does not look at them.
struct TFilterBuild {
  void* Client;
  TExpressionFieldValue FieldValue;
  uint32_t LocaleID;
  bool IsCaseInsensitive;
  bool NoPartialMatch;
};

// A copy of the node alone: no operands, empty argument entries.
TExpTokenTree CopyNode(const TExpToken& source) {
  TExpTokenTree node(new TExpToken);
  node->Copy(source);
  node->Line = source.Line;
  node->Column = source.Column;
  node->FunctionDefinition = source.FunctionDefinition;
  // The new node must not point into the source tree: both trees are freed separately, so a shared
  // operand would be freed twice. Callers fill the empty links with SetLeft, SetRight and
  // SetArgument.
  node->UpperExpToken = nullptr;
  node->LeftExpToken = nullptr;
  node->RightExpToken = nullptr;
  std::fill(node->ArgumentExpTokens.begin(), node->ArgumentExpTokens.end(), nullptr);
  return node;
}

// Takes ownership of the child and links it back to its parent; a null child just empties the
// slot. The old pointer is overwritten without being freed, so the slot must be empty or its
// operand already freed or moved.
void SetLeft(TExpToken& parent, TExpTokenTree child) {
  if (child) child->UpperExpToken = &parent;
  parent.LeftExpToken = child.release();
}
void SetRight(TExpToken& parent, TExpTokenTree child) {
  if (child) child->UpperExpToken = &parent;
  parent.RightExpToken = child.release();
}
void SetArgument(TExpToken& parent, int32_t index, TExpTokenTree child) {
  if (child) child->UpperExpToken = &parent;
  parent.SetArgumentExpToken(index, child.release());
}

TExpTokenTree Rebuild(const TExpToken* token, const TFilterBuild& build);

// A constant of `destination`'s type holding the value of `source`.
TExpTokenTree Fold(const TExpToken& destination, const TExpToken* source, const TFilterBuild& build) {
  // The record is null because only subtrees without fields get here. The const_cast is needed
  // because evaluation stores its results in the source tokens.
  return TExpTokenTree(EvaluateConstant(&destination, const_cast<TExpToken*>(source), nullptr, build.Client,
                                        build.FieldValue, build.LocaleID));
}

// Rebuilt when it holds fields, else folded into a constant of
// `destination`'s type.
// Rebuilt, or copied whole where rebuilding makes nothing (a filter
// comparison of a tree prepared before).
TExpTokenTree RebuildOrCopy(const TExpToken* token, const TFilterBuild& build) {
  if (token == nullptr) return nullptr;
  TExpTokenTree rebuilt = Rebuild(token, build);
  if (!rebuilt) rebuilt.reset(CopyExpressionTokens(token));
  return rebuilt;
}

// The destination matters only to folding. A part with fields is computed per record and keeps its
// own type.
TExpTokenTree RebuildOrFold(const TExpToken* token, const TExpToken& destination, const TFilterBuild& build) {
  if (token == nullptr) return nullptr;
  if (ContainsFields(token)) return RebuildOrCopy(token, build);
  return Fold(destination, token, build);
}

// Both sides must carry the same function: UPPER against LOWER fails on the operator, and so does
// UPPER against a plain constant.
bool SameCaseFunction(const TExpToken* field_side, const TExpToken* other) {
  return IsCaseInsensitiveField(field_side) && IsCaseInsensitiveToken(other) &&
         field_side->TokenOperator == other->TokenOperator;
}

TExpTokenTree BooleanTrue() {
  TExpTokenTree constant(new TExpToken);
  constant->TokenType = etCONST;
  constant->TokenOperator = eoCONST;
  constant->TokenLiteral = "TRUE";
  constant->DataType = dtBoolean;
  constant->SetDataSize(2);
  WriteBoolValue(*constant, true);
  return constant;
}

// Turns `node` into TRUE op TRUE: = then matches every record, <> none.
void MakeTrueComparison(TExpToken& node) {
  TExpToken* left = node.LeftExpToken;
  TExpToken* right = node.RightExpToken;
  FreeExpressionTokens(left);
  FreeExpressionTokens(right);
  node.LeftExpToken = node.RightExpToken = nullptr;
  for (TExpToken*& argument : node.ArgumentExpTokens) FreeExpressionTokens(argument);
  node.ArgumentExpTokens.clear();
  node.TokenType = etBINARY;
  node.PartialLength = 0;
  node.CaseInsensitive = false;
  node.DataType = dtBoolean;
  SetLeft(node, BooleanTrue());
  SetRight(node, BooleanTrue());
}

bool IsTextConstant(const TExpToken* token) {
  return token != nullptr && token->TokenType == etCONST && token->DataType == dtString;
}

// Cuts the constant's text to `text` and sizes it for it.
void SetConstantText(TExpToken& constant, const std::string& text) {
  // The size counts the zero terminator and PartialLength does not: "AB" gets size 3 and a partial
  // length of 2.
  constant.SetDataSize(static_cast<int32_t>(text.size()) + 1);
  WriteTextValue(constant, text);
}

TExpTokenTree RebuildComparison(const TExpToken& token, const TFilterBuild& build) {
  TExpTokenTree node = CopyNode(token);
  // Read from the source tokens, because folding turns UPPER('ab') into a plain constant and the
  // function can no longer be seen in the new node.
  node->CaseInsensitive = SameCaseFunction(token.LeftExpToken, token.RightExpToken);
  SetLeft(*node, RebuildOrCopy(token.LeftExpToken, build));
  // The right side is folded to the type of the left one, so the left operand must exist; Rebuild
  // checks that before it calls here. The left side is never folded to the type of the right.
  SetRight(*node, RebuildOrFold(token.RightExpToken, *token.LeftExpToken, build));
  TExpToken* constant = node->RightExpToken;
  // Ordering operators and constants that are not text get no wildcard treatment: in Name >= 'AB*'
  // the star stays an ordinary character.
  if ((node->TokenOperator != eoEQ && node->TokenOperator != eoNE) || !IsTextConstant(constant)) {
    node->PartialLength = 0;
    return node;
  }
  const std::string text(TextValue(*constant));
  const bool wildcard = EndsWithWildCard(text, '*', 0);
  if (wildcard || build.IsCaseInsensitive) {
    node->TokenType = etCOMPARE;
    node->CaseInsensitive = build.IsCaseInsensitive;
  }
  node->PartialLength = 0;
  if (wildcard && !build.NoPartialMatch) {
    // The whole run of stars at the end goes: "AB*" and "AB**" both keep 2 characters. Text made
    // only of stars has no other character, so kept is 0 and the comparison no longer depends on
    // the field.
    const size_t kept = text.find_last_not_of('*') == std::string::npos ? 0 : text.find_last_not_of('*') + 1;
    if (kept == 0) {
      MakeTrueComparison(*node);
      // Return at once: MakeTrueComparison has freed the token that constant points to.
      return node;
    }
    SetConstantText(*constant, text.substr(0, kept));
    node->PartialLength = static_cast<int32_t>(kept);
  }
  return node;
}

TExpTokenTree RebuildLike(const TExpToken& token, const TFilterBuild& build) {
  const TExpToken* value = token.GetArgumentExpToken(0);
  const TExpToken* pattern = token.GetArgumentExpToken(1);
  TExpTokenTree node = CopyNode(token);
  node->CaseInsensitive = SameCaseFunction(value, pattern);
  if (value == nullptr || pattern == nullptr) {
    // Nothing to rewrite in an incomplete predicate: keep it as it is.
    return TExpTokenTree(CopyExpressionTokens(&token));
  }
  SetArgument(*node, 0, RebuildOrCopy(value, build));
  SetArgument(*node, 1, RebuildOrFold(pattern, *value, build));
  char escape = 0;
  // Stays true without an ESCAPE argument, where escape 0 means none. An escape that is not a text
  // constant after rebuilding makes the pattern unreadable here, so the predicate remains a LIKE.
  bool escape_known = true;
  if (const TExpToken* escape_token = token.GetArgumentExpToken(2)) {
    SetArgument(*node, 2, RebuildOrCopy(escape_token, build));
    const TExpToken* rebuilt = node->GetArgumentExpToken(2);
    if (rebuilt->TokenType == etCONST && rebuilt->DataType == dtString) {
      const std::string_view text = TextValue(*rebuilt);
      escape = text.empty() ? 0 : text.front();
    } else {
      escape_known = false;
    }
  }
  TExpToken* constant = node->GetArgumentExpToken(1);
  if (!escape_known || !IsTextConstant(constant) || constant->IsNull) return node;
  std::string text(TextValue(*constant));
  // Only a pure prefix can become a compare. A "_" anywhere, even an escaped one, keeps the LIKE,
  // and so does a "%" in the middle, as in 'A%B%'.
  if (!EndsWithWildCard(text, '%', escape) || text.find('_') != std::string::npos) return node;

  // The predicate becomes value = prefix (or <>), compared over the prefix.
  node->TokenType = etCOMPARE;
  node->TokenOperator = token.TokenOperator == eoNOTLIKE ? eoNE : eoEQ;
  TExpToken* left = node->GetArgumentExpToken(0);
  TExpToken* escape_argument = node->GetArgumentExpToken(2);
  FreeExpressionTokens(escape_argument);
  // Value and pattern move from the argument slots to the left and right links. The slots are
  // cleared so that each operand has one owner, which MakeTrueComparison relies on when it frees
  // both links and arguments.
  node->ArgumentExpTokens.clear();
  node->LeftExpToken = left;
  node->RightExpToken = constant;
  size_t end = text.size();
  // Strips the "%" run from the end and stops at the first other character. With escape "\",
  // 'A\%%' first loses its last "%", giving 'A\%'; the escaped one then takes the place of the
  // escape, giving 'A%', and end drops to 1, so the literal "%" is not stripped as a wildcard. The
  // prefix is 'A%' with a partial length of 2.
  while (end > 0 && text[end - 1] == '%') {
    if (escape != 0 && end >= 2 && text[end - 2] == escape) {
      // An escaped "%" is a literal one: it takes the escape's place.
      text[end - 2] = '%';
      text.erase(end - 1, 1);
      end -= 2;
      continue;
    }
    text.erase(end - 1, 1);
    --end;
  }
  if (text.empty()) {
    MakeTrueComparison(*node);
    return node;
  }
  SetConstantText(*constant, text);
  node->PartialLength = static_cast<int32_t>(text.size());
  return node;
}

TExpTokenTree RebuildPredicate(const TExpToken& token, const TFilterBuild& build) {
  switch (token.TokenOperator) {
    case eoLIKE:
    case eoNOTLIKE: return RebuildLike(token, build);
    // The arguments are rebuilt or copied here, not folded to the type of the first one.
    case eoSUBIN:
    case eoNOTSUBIN: {
      TExpTokenTree node = CopyNode(token);
      for (int32_t i = 0; i < token.ArgumentCount(); ++i)
        SetArgument(*node, i, RebuildOrCopy(token.GetArgumentExpToken(i), build));
      return node;
    }
    default: {
      const TExpToken* value = token.GetArgumentExpToken(0);
      TExpTokenTree node = CopyNode(token);
      if (value == nullptr) return TExpTokenTree(CopyExpressionTokens(&token));
      // The compare is marked only if each further argument carries the same function as the
      // value: UPPER(Name) IN (UPPER('a'), 'B') is not, because of the plain 'B'.
      bool case_insensitive = IsCaseInsensitiveField(value);
      for (int32_t i = 1; i < token.ArgumentCount() && case_insensitive; ++i)
        case_insensitive = SameCaseFunction(value, token.GetArgumentExpToken(i));
      node->CaseInsensitive = case_insensitive;
      SetArgument(*node, 0, RebuildOrCopy(value, build));
      // The first argument sets the type for the others: with an Integer field Qty, the bounds of
      // Qty BETWEEN 1 + 1 AND 5 become the constants 2 and 5.
      for (int32_t i = 1; i < token.ArgumentCount(); ++i)
        SetArgument(*node, i, RebuildOrFold(token.GetArgumentExpToken(i), *value, build));
      return node;
    }
  }
}

TExpTokenTree RebuildFunction(const TExpToken& token, const TFilterBuild& build) {
  TExpTokenTree node = CopyNode(token);
  for (int32_t i = 0; i < token.ArgumentCount(); ++i) {
    const TExpToken* argument = token.GetArgumentExpToken(i);
    // The slot stays null, so the arguments after it keep their positions.
    if (argument == nullptr) continue;
    // The condition and result lists of CASE are holders, not values:
    // folding one would lose its items.
    const bool holder = argument->TokenType == etFUNC &&
                        (argument->TokenOperator == eoCASEOPTION || argument->TokenOperator == eoCASERESULT);
    // Folding an argument against itself asks for no change of type. The items inside a holder are
    // still folded one by one, since the holder comes back through RebuildFunction.
    SetArgument(*node, i, holder ? RebuildOrCopy(argument, build) : RebuildOrFold(argument, *argument, build));
  }
  return node;
}

TExpTokenTree Rebuild(const TExpToken* token, const TFilterBuild& build) {
  if (token == nullptr) return nullptr;
  switch (token->TokenType) {
    case etFIELD:
    case etCONST: return TExpTokenTree(CopyExpressionTokens(token));
    case etUNARY: {
      if (!ContainsFields(token->LeftExpToken)) return Fold(*token, token, build);
      TExpTokenTree node = CopyNode(*token);
      SetLeft(*node, RebuildOrCopy(token->LeftExpToken, build));
      return node;
    }
    case etBINARY: {
      // The range test depends on the comparison operators standing together in the enumeration,
      // from eoEQ to eoLE.
      if (token->TokenOperator >= eoEQ && token->TokenOperator <= eoLE && token->LeftExpToken != nullptr)
        return RebuildComparison(*token, build);
      TExpTokenTree node = CopyNode(*token);
      // Other operators have no field type to impose, so each side folds to its own type. In Qty >
      // 5 AND 1 = 1 the right side becomes a single Boolean constant.
      if (token->LeftExpToken != nullptr) SetLeft(*node, RebuildOrFold(token->LeftExpToken, *token->LeftExpToken, build));
      if (token->RightExpToken != nullptr)
        SetRight(*node, RebuildOrFold(token->RightExpToken, *token->RightExpToken, build));
      return node;
    }
    case etEXTBINARY: return RebuildPredicate(*token, build);
    case etFUNC: return RebuildFunction(*token, build);
    // Null tells RebuildOrCopy to copy the subtree whole. At the root there is no such fallback,
    // and the caller receives the null.
    default: return nullptr;
  }
}

}  // namespace

TExpToken* BuildNextFilterExpression(const TExpToken* token, void* client, TExpressionFieldValue field_value,
                                     uint32_t locale_id, bool is_case_insensitive, bool no_partial_match) {
  const TFilterBuild build{client, field_value, locale_id, is_case_insensitive, no_partial_match};
  return Rebuild(token, build).release();
}

TExpToken* EvaluateConstant(const TExpToken* destination, TExpToken* constant, const uint8_t* record, void* client,
                            TExpressionFieldValue field_value, uint32_t locale_id) {
  // Evaluation must come first: ConvertedConstant reads the value it leaves in the token.
  EvaluateExpressionToken(constant, record, client, field_value, locale_id);
  return ConvertedConstant(destination, constant);
}

TExpToken* ConvertedConstant(const TExpToken* destination, const TExpToken* constant) {
  TExpTokenTree result(new TExpToken);
  result->TokenType = etCONST;
  result->TokenOperator = eoCONST;
  result->TokenLiteral = BuildExpressionLiteral(constant);
  result->Line = constant->Line;
  result->Column = constant->Column;
  result->CopyValue(*constant);
  // Text is never converted, whatever the destination, so a LIKE pattern reaches RebuildLike as
  // text.
  if (result->DataType == dtString || result->DataType == destination->DataType) return result.release();
  // A null has no bytes to convert and only takes over the type.
  if (result->IsNull) {
    result->DataType = destination->DataType;
    return result.release();
  }
  // The converted value is written over the constant's own bytes, so a pair
  // the conversion leaves alone keeps them.
  const int32_t size = std::max(destination->DataSize, 0);
  // The conversion writes to a separate buffer, so that result still holds its own type and bytes
  // if the value turns out not to fit.
  std::vector<uint8_t> converted(static_cast<size_t>(std::max(size, kMinValueBufferSize)), 0);
  std::memcpy(converted.data(), result->Value(),
              std::min(converted.size(), static_cast<size_t>(result->ValueBufferSize())));
  bool range_error = false;
  ConvertConstant(result->DataType, Bytes(*result), destination->DataType, destination->DataDecimals, converted,
                  range_error);
  // A value the field's type cannot hold keeps its own type: folded, the
  // comparison would change its meaning (Qty >= 9.5 is not Qty >= 9, and
  // Small = 70000 is not Small = 32767). Records are then compared with it
  // as it is; an index range on an integer field rounds it outward.
  if (range_error || !ConvertedConstantIsExact(result->DataType, Bytes(*result), result->DataDecimals,
                                               destination->DataType, converted)) {
    result->InvalidValue = false;
    return result.release();
  }
  result->DataType = destination->DataType;
  result->SubType = destination->SubType;
  result->SetDataSize(size);
  result->DataDecimals = destination->DataDecimals;
  // Room is made before the copy, since the converted value may be wider than the one it replaces.
  Reserve(*result, std::max(size, 1));
  if (size > 0) std::memcpy(result->Value(), converted.data(), static_cast<size_t>(size));
  result->InvalidValue = false;
  return result.release();
}

bool EndsWithWildCard(std::string_view text, char wildcard, char escape) {
  if (text.empty()) return false;
  // Text that starts with the wildcard qualifies only if it holds nothing else: "**" does, "*A*"
  // does not.
  if (text.front() == wildcard && wildcard != escape)
    return text.find_first_not_of(wildcard) == std::string_view::npos;
  const auto escaped = [&](size_t i) { return escape != 0 && i > 0 && text[i - 1] == escape; };
  size_t at = text.find(wildcard);
  if (at == std::string_view::npos) return false;
  if (at == text.size() - 1) return !escaped(at);
  // Wildcards followed by another one, and escaped ones, are passed over; the first that is
  // neither decides. "A%%" is decided at index 2, its last character, and qualifies; "A%B%" is
  // decided at index 1 and does not.
  for (; at != std::string_view::npos; at = text.find(wildcard, at + 1)) {
    const bool in_run = at + 1 < text.size() && text[at + 1] == wildcard;
    if (in_run || (at >= 2 && escaped(at))) continue;
    return at == text.size() - 1 && at >= 2 && !escaped(at);
  }
  return false;
}

}  // namespace nuxtor
