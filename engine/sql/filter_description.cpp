#include "engine/sql/filter_description.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/key_range.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"

namespace nuxtor {

namespace {

bool ToCompareOp(TExpOperator op, TFilterNode::TCompareOp& result) {
  switch (op) {
    case eoEQ: result = TFilterNode::coEQ; return true;
    case eoNE: result = TFilterNode::coNE; return true;
    case eoLT: result = TFilterNode::coLT; return true;
    case eoLE: result = TFilterNode::coLE; return true;
    case eoGT: result = TFilterNode::coGT; return true;
    case eoGE: result = TFilterNode::coGE; return true;
    default: return false;
  }
}

bool IsPlainField(const TExpToken* token) {
  return token != nullptr && token->TokenType == etFIELD && token->FieldNumber != 0 && token->DataSize > 0;
}

// The constant's value as the field's record bytes; false when evaluation
// and a key could disagree about it.
bool ConstantValue(const TExpToken* field, const TExpToken* constant, std::vector<uint8_t>& value) {
  if (constant == nullptr || constant->TokenType != etCONST || constant->IsNull || constant->InvalidValue ||
      constant->DataType != field->DataType || constant->DataSize <= 0 ||
      constant->DataSize > constant->ValueBufferSize()) {
    return false;
  }
  if (field->DataType == dtString) {
    // Wide text keys order by code units, not as evaluation compares.
    if (field->SubType == kWideStringSubType) return false;
    const auto* text = reinterpret_cast<const char*>(constant->Value());
    const size_t length = strnlen(text, static_cast<size_t>(constant->DataSize));
    // Longer than the field: the key would cut it where evaluation does not.
    if (length == 0 || length >= static_cast<size_t>(field->DataSize)) return false;
    value.assign(constant->Value(), constant->Value() + length);
    return true;
  }
  if (constant->DataSize != field->DataSize) return false;
  value.assign(constant->Value(), constant->Value() + constant->DataSize);
  return true;
}

void Evaluated(TExpToken* token, TFilterNode& node) {
  node = TFilterNode{};
  node.Tokens = token;
  node.Kind = TFilterNode::fkEvaluate;
}

// The field a comparison's left side names: the field itself, or, in a
// comparison made case-insensitive, UPPER or LOWER of it. A constant on the
// left was moved right when the filter was prepared, and only at its top.
const TExpToken* FieldOperand(const TExpToken* token, bool case_insensitive) {
  if (IsPlainField(token)) return token;
  if (case_insensitive && IsCaseInsensitiveField(token) && IsPlainField(token->GetArgumentExpToken(0)) &&
      token->GetArgumentExpToken(0)->DataType == dtString) {
    return token->GetArgumentExpToken(0);
  }
  return nullptr;
}

bool DescribeComparison(TExpToken* token, TFilterNode& node) {
  TFilterNode::TCompareOp op;
  if (!ToCompareOp(token->TokenOperator, op)) return false;
  const TExpToken* field = FieldOperand(token->LeftExpToken, token->CaseInsensitive);
  const TExpToken* constant = token->RightExpToken;
  if (field == nullptr) return false;
  std::vector<uint8_t> value;
  if (!ConstantValue(field, constant, value)) return false;
  const bool text = field->DataType == dtString;
  if (field != token->LeftExpToken) {
    // UPPER(field) = 'AB' holds for every case of ab, as a case-insensitive
    // key finds it; those keys are upper-cased, so they order as UPPER does
    // but not as LOWER does ('_' lies between the capitals and the small
    // letters).
    if (token->LeftExpToken->TokenOperator == eoLOWER && op != TFilterNode::coEQ && op != TFilterNode::coNE)
      return false;
    node.CaseInsensitive = true;
  }
  if (token->TokenType == etCOMPARE) {
    if (!text || (op != TFilterNode::coEQ && op != TFilterNode::coNE)) return false;
    node.PartialLength = std::max(token->PartialLength, 0);
    node.CaseInsensitive = node.CaseInsensitive || token->CaseInsensitive;
    // A prefix as long as the constant is the constant; one longer is not a
    // prefix compare a key can answer.
    if (node.PartialLength > static_cast<int32_t>(value.size())) return false;
  }
  // Texts are ordered and equal as evaluation compares them; Booleans and
  // bytes only compare for equality.
  if ((field->DataType == dtBoolean || field->DataType == dtBytes || field->DataType == dtVarBytes ||
       field->DataType == dtBlob) &&
      op != TFilterNode::coEQ && op != TFilterNode::coNE) {
    return false;
  }
  if (field->DataType == dtBlob || field->DataType == dtVarBytes) return false;
  node.Kind = TFilterNode::fkCompare;
  node.Operator = op;
  node.FieldNumber = field->FieldNumber;
  node.DataType = field->DataType;
  node.Values.push_back(std::move(value));
  return true;
}

// TEXTSEARCH(words, field) = TRUE, the verifier's form of a bare TEXTSEARCH,
// with constant words: a full-text index of the field may answer it.
bool DescribeTextSearch(TExpToken* token, TFilterNode& node) {
  if (token->TokenType != etBINARY || token->TokenOperator != eoEQ) return false;
  const TExpToken* search = token->LeftExpToken;
  const TExpToken* truth = token->RightExpToken;
  if (!IsTextSearchFunc(search)) std::swap(search, truth);
  if (!IsTextSearchFunc(search) || truth == nullptr || truth->TokenType != etCONST || truth->IsNull ||
      truth->DataType != dtBoolean || expression_values::ReadWordValue(*truth) == 0) {
    return false;
  }
  const TExpToken* words = search->GetArgumentExpToken(0);
  const TExpToken* field = search->GetArgumentExpToken(1);
  if (words == nullptr || words->TokenType != etCONST || words->IsNull || words->DataType != dtString ||
      words->DataSize <= 0 || words->DataSize > words->ValueBufferSize() || field == nullptr ||
      field->TokenType != etFIELD || field->FieldNumber == 0) {
    return false;
  }
  const auto* text = reinterpret_cast<const char*>(words->Value());
  const size_t length = strnlen(text, static_cast<size_t>(words->DataSize));
  node.Kind = TFilterNode::fkTextSearch;
  node.FieldNumber = field->FieldNumber;
  node.DataType = field->DataType;
  node.Values.emplace_back(words->Value(), words->Value() + length);
  return true;
}

bool DescribePredicate(TExpToken* token, TFilterNode& node) {
  const bool between = token->TokenOperator == eoBETWEEN || token->TokenOperator == eoNOTBETWEEN;
  const bool in = token->TokenOperator == eoIN || token->TokenOperator == eoNOTIN;
  if (!between && !in) return false;
  const TExpToken* field = FieldOperand(token->GetArgumentExpToken(0), token->CaseInsensitive);
  if (field == nullptr) return false;
  if (field != token->GetArgumentExpToken(0)) {
    // As for a comparison: LOWER's order is not the keys' order.
    if (between && token->GetArgumentExpToken(0)->TokenOperator == eoLOWER) return false;
    node.CaseInsensitive = true;
  }
  if (field->DataType == dtBlob || field->DataType == dtVarBytes) return false;
  // Only ordered types have a BETWEEN a key range can answer.
  if (between && (field->DataType == dtBoolean || field->DataType == dtBytes)) return false;
  const int32_t count = token->ArgumentCount();
  if ((between && count != 3) || (in && count < 2)) return false;
  for (int32_t i = 1; i < count; ++i) {
    std::vector<uint8_t> value;
    if (!ConstantValue(field, token->GetArgumentExpToken(i), value)) return false;
    node.Values.push_back(std::move(value));
  }
  node.Kind = between ? TFilterNode::fkBetween : TFilterNode::fkIn;
  node.Negated = token->TokenOperator == eoNOTBETWEEN || token->TokenOperator == eoNOTIN;
  node.FieldNumber = field->FieldNumber;
  node.DataType = field->DataType;
  return true;
}

}  // namespace

void DescribeFilterTree(TExpToken* filter, TFilterNode& node) {
  Evaluated(filter, node);
  if (filter == nullptr) return;
  if (!ContainsFields(filter)) {
    // Decided once, as it is for every record.
    EvaluateExpressionToken(filter, nullptr, nullptr, nullptr, 0);
    node.Kind = TFilterNode::fkConstant;
    node.Truth = !filter->IsNull && expression_values::ReadWordValue(*filter) != 0;
    return;
  }
  switch (filter->TokenType) {
    case etUNARY:
      if (filter->TokenOperator == eoNOT && filter->LeftExpToken != nullptr) {
        node.Kind = TFilterNode::fkNot;
        node.Children.resize(1);
        DescribeFilterTree(filter->LeftExpToken, node.Children[0]);
      }
      return;
    case etBINARY:
      if ((filter->TokenOperator == eoAND || filter->TokenOperator == eoOR) && filter->LeftExpToken != nullptr &&
          filter->RightExpToken != nullptr) {
        node.Kind = filter->TokenOperator == eoAND ? TFilterNode::fkAnd : TFilterNode::fkOr;
        node.Children.resize(2);
        DescribeFilterTree(filter->LeftExpToken, node.Children[0]);
        DescribeFilterTree(filter->RightExpToken, node.Children[1]);
        return;
      }
      [[fallthrough]];
    case etCOMPARE:
      if (!DescribeTextSearch(filter, node) && !DescribeComparison(filter, node)) Evaluated(filter, node);
      return;
    case etEXTBINARY:
      if (!DescribePredicate(filter, node)) Evaluated(filter, node);
      return;
    default: return;
  }
}

bool CalculatedFieldValue(TExpToken* tokens, const TFieldDefinition& field, const uint8_t* record, void* client,
                          TExpressionFieldValue field_value, uint32_t locale_id, std::vector<uint8_t>& value) {
  value.assign(static_cast<size_t>(field.DataSize) + 1, 0);
  if (tokens == nullptr || field.DataType == dtBlob) return false;
  EvaluateExpressionToken(tokens, record, client, field_value, locale_id);
  if (tokens->IsNull || tokens->DataSize <= 0) return false;
  const int32_t source_size = std::min(tokens->DataSize, tokens->ValueBufferSize());
  // Room for the larger of both values and for any text a conversion writes.
  std::vector<uint8_t> buffer(
      static_cast<size_t>(std::max({source_size, int32_t{field.DataSize}, kDefaultStringSize}) + 1), 0);
  std::memcpy(buffer.data(), tokens->Value(), static_cast<size_t>(source_size));
  if (tokens->DataType != field.DataType || tokens->DataDecimals != field.DataDecimals) {
    if (!ConvertExpression(tokens->DataType, source_size, tokens->DataDecimals, field.DataType, field.DataSize,
                           field.DataDecimals, buffer)) {
      return false;
    }
  }
  if (field.DataType == dtString) {
    // The field takes at most its own length; the cursor cuts the text.
    const size_t length = strnlen(reinterpret_cast<const char*>(buffer.data()), buffer.size() - 1);
    value.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
    value.push_back(0);
    return length > 0;
  }
  std::memcpy(value.data(), buffer.data(), field.DataSize);
  return true;
}

}  // namespace nuxtor
