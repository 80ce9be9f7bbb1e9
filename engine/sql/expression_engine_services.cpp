#include "engine/sql/expression_engine_services.h"

#include <string>
#include <utility>

#include "engine/sql/cursor_record_source.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/filter_preparation.h"
#include "engine/storage/data_engine.h"

namespace nuxtor {

namespace {

class TEngineExpressionServices final : public TExpressionServices {
 public:
  TExpToken* ParseExpression(std::string_view text, int32_t first_line, int32_t first_column,
                             bool allow_extended_predicates, const TExpressionErrorContext& errors) override {
    TExpressionParser parser;
    parser.ErrorCode = errors.ErrorCode;
    parser.ErrorDBName = errors.DatabaseName;
    parser.ErrorTableName = errors.TableName;
    parser.ErrorContext = errors.Context;
    parser.SetExpression(std::string(text), first_line, first_column);
    parser.NextToken();
    // As for filters, text after a complete expression is not examined.
    return parser.ParseExpression1(allow_extended_predicates ? pmAllowExtPredicates : 0);
  }

  void VerifyExpression(TExpToken* tree, void* client, TExpressionFieldResolver resolver, int32_t, int32_t,
                        const TExpressionErrorContext& errors) override {
    TExpressionVerifier verifier;
    verifier.ErrorCode = errors.ErrorCode;
    verifier.ErrorDBName = errors.DatabaseName;
    verifier.ErrorTableName = errors.TableName;
    verifier.ErrorContext = errors.Context;
    verifier.SetFieldCallback(client, resolver);
    verifier.VerifyExpression(tree, true, true);
  }

  void EvaluateExpressionToken(TExpToken* root, const uint8_t* record, void* client,
                               TExpressionFieldValue field_value, uint32_t locale_id) override {
    nuxtor::EvaluateExpressionToken(root, record, client, field_value, locale_id);
  }

  void FreeExpressionTokens(TExpToken*& tree) override { nuxtor::FreeExpressionTokens(tree); }

  std::vector<uint8_t> PackExpressionTokens(const TExpToken* tree) override {
    std::vector<uint8_t> buffer;
    nuxtor::PackExpressionTokens(tree, buffer);
    return buffer;
  }

  TExpToken* UnpackExpressionTokens(const uint8_t* buffer, size_t size) override {
    TExpToken* tree = nullptr;
    nuxtor::UnpackExpressionTokens(buffer, size, tree);
    return tree;
  }

  TExpToken* PrepareCursorFilter(std::string_view text, TDataCursor& cursor, bool case_insensitive,
                                 bool no_partial_match, const TExpressionErrorContext& errors) override {
    TCursorRecordSource source(cursor);
    TExpToken* parsed = ParseExpression(text, 1, 1, true, errors);
    try {
      VerifyExpression(parsed, &source, ResolveRecordField, 1, 1, errors);
      if (parsed == nullptr || parsed->DataType != dtBoolean) {
        DataEngine()->RaiseError(errors.ErrorCode, "", "", errors.DatabaseName, errors.TableName, "", "",
                                 "filter expression must be a boolean expression", "", "",
                                 parsed != nullptr ? parsed->Line : 1, parsed != nullptr ? parsed->Column : 1);
      }
      TExpToken* filter = BuildNextFilterExpression(parsed, &source, ReadRecordField, source.GetLocaleID(),
                                                    case_insensitive, no_partial_match);
      nuxtor::FreeExpressionTokens(parsed);
      if (filter == nullptr) {
        DataEngine()->RaiseError(errors.ErrorCode, "", "", errors.DatabaseName, errors.TableName, "", "",
                                 "filter expression must be a boolean expression", "", "", 1, 1);
      }
      return filter;
    } catch (...) {
      nuxtor::FreeExpressionTokens(parsed);
      throw;
    }
  }

  bool EvaluateCursorFilter(TExpToken* filter, TDataCursor& cursor, const uint8_t* record) override {
    TCursorRecordSource source(cursor);
    nuxtor::EvaluateExpressionToken(filter, record, &source, ReadRecordField, source.GetLocaleID());
    return !filter->IsNull && expression_values::ReadWordValue(*filter) != 0;
  }

  bool DescribeFieldEquality(const TExpToken* filter, TFieldEquality& equality) override {
    if (filter == nullptr || (filter->TokenType != etBINARY && filter->TokenType != etCOMPARE) ||
        filter->TokenOperator != eoEQ) {
      return false;
    }
    const TExpToken* field = filter->LeftExpToken;
    const TExpToken* constant = filter->RightExpToken;
    if (field != nullptr && field->TokenType == etCONST) std::swap(field, constant);
    if (field == nullptr || constant == nullptr || field->TokenType != etFIELD || constant->TokenType != etCONST ||
        constant->IsNull || constant->InvalidValue || constant->DataType != field->DataType ||
        constant->DataSize <= 0 || constant->DataSize > constant->ValueBufferSize()) {
      return false;
    }
    equality.FieldNumber = field->FieldNumber;
    equality.PartialLength = filter->TokenType == etCOMPARE ? filter->PartialLength : 0;
    equality.CaseInsensitive = filter->TokenType == etCOMPARE && filter->CaseInsensitive;
    equality.Value.assign(constant->Value(), constant->Value() + constant->DataSize);
    return true;
  }
};

}  // namespace

std::unique_ptr<TExpressionServices> MakeExpressionServices() {
  return std::make_unique<TEngineExpressionServices>();
}

void InstallExpressionServices(TDataEngine& engine) { engine.SetExpressionServices(MakeExpressionServices()); }

}  // namespace nuxtor
