#include "engine/sql/expression_engine_services.h"

#include <string>

#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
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
};

}  // namespace

std::unique_ptr<TExpressionServices> MakeExpressionServices() {
  return std::make_unique<TEngineExpressionServices>();
}

void InstallExpressionServices(TDataEngine& engine) { engine.SetExpressionServices(MakeExpressionServices()); }

}  // namespace nuxtor
