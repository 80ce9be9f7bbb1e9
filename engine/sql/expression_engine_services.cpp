/*
 * Adapts the storage and cursor layers' expression interface to the SQL units that parse, verify,
 * evaluate, pack and free token trees. Preparing a cursor filter runs the longest chain: parse the
 * text, verify it against the cursor's fields, require a Boolean result, normalise the top
 * comparison, then build a separate filter tree for the caller. Evaluation leaves its result in
 * the tree's root token, where the filter test reads it back. The adapter has no fields, so each
 * call sets up the parser, verifier or record source it needs.
 */
#include "engine/sql/expression_engine_services.h"

#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/filter_description.h"
#include "engine/sql/filter_preparation.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/data_engine.h"

namespace nuxtor {

namespace {

// 5 < Amount becomes Amount > 5 at the filter's top (below NOT too), where
// the optimiser looks for the field on the left; inside AND and OR a
// comparison stays as written.
void NormalizeFilter(TExpToken* token) {
  while (token != nullptr && token->TokenType == etUNARY) token = token->LeftExpToken;
  // The descent ends at the first token that is not unary; a bare column, a constant or a
  // predicate such as LIKE leaves here unchanged.
  if (token == nullptr || token->TokenType != etBINARY) return;
  switch (token->TokenOperator) {
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE: break;
    default: return;
  }
  // Reversal needs all the columns on the right: Low < High, with a column on each side, and 1 =
  // 1, with none, keep their order.
  if (!ContainsFields(token->LeftExpToken) && ContainsFields(token->RightExpToken)) ReverseBinaryTokenOperator(token);
}


class TEngineExpressionServices final : public TExpressionServices {
 public:
  // Returns a tree the caller must free. The only option ever passed is the one for extended
  // predicates, so aggregates, parameters and sub-selects are not enabled here.
  TExpToken* ParseExpression(std::string_view text, int32_t first_line, int32_t first_column,
                             bool allow_extended_predicates, const TExpressionErrorContext& errors) override {
    TExpressionParser parser;
    parser.ErrorCode = errors.ErrorCode;
    parser.ErrorDBName = errors.DatabaseName;
    parser.ErrorTableName = errors.TableName;
    parser.ErrorContext = errors.Context;
    // The starting line and column let a fragment of a longer text report positions within that
    // text rather than within the fragment.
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
    // The verifier hands `client` back to the resolver, so the object behind it must live until
    // verification returns.
    verifier.SetFieldCallback(client, resolver);
    verifier.VerifyExpression(tree, true, true);
  }

  void EvaluateExpressionToken(TExpToken* root, const uint8_t* record, void* client,
                               TExpressionFieldValue field_value, uint32_t locale_id) override {
    // The qualified name matters: unqualified, it would find this member, which takes the same
    // arguments, and recurse without end.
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
    // Serves as the client of both field callbacks below: the resolver during verification and the
    // reader while the filter is built.
    TCursorRecordSource source(cursor);
    // Parsing stays outside the try block because there is no tree to free until it returns.
    TExpToken* parsed = ParseExpression(text, 1, 1, true, errors);
    try {
      VerifyExpression(parsed, &source, ResolveRecordField, 1, 1, errors);
      if (parsed == nullptr || parsed->DataType != dtBoolean) {
        DataEngine()->RaiseError(errors.ErrorCode, "", "", errors.DatabaseName, errors.TableName, "", "",
                                 "filter expression must be a boolean expression", "", "",
                                 parsed != nullptr ? parsed->Line : 1, parsed != nullptr ? parsed->Column : 1);
      }
      // Must run before the build, because the caller receives the built tree and not the parsed
      // one.
      NormalizeFilter(parsed);
      TExpToken* filter = BuildNextFilterExpression(parsed, &source, ReadRecordField, source.GetLocaleID(),
                                                    case_insensitive, no_partial_match);
      nuxtor::FreeExpressionTokens(parsed);
      if (filter == nullptr) {
        DataEngine()->RaiseError(errors.ErrorCode, "", "", errors.DatabaseName, errors.TableName, "", "",
                                 "filter expression must be a boolean expression", "", "", 1, 1);
      }
      return filter;
    } catch (...) {
      // Verification, the type check and the build can all throw while this method still owns the
      // parsed tree.
      nuxtor::FreeExpressionTokens(parsed);
      throw;
    }
  }

  // REQUIRES: `filter` is not null. The evaluator accepts a null tree, but the result is read from
  // the root token afterwards.
  bool EvaluateCursorFilter(TExpToken* filter, TDataCursor& cursor, const uint8_t* record) override {
    TCursorRecordSource source(cursor);
    nuxtor::EvaluateExpressionToken(filter, record, &source, ReadRecordField, source.GetLocaleID());
    // A null outcome rejects the record, just as false does.
    return !filter->IsNull && expression_values::ReadWordValue(*filter) != 0;
  }

  void DescribeFilter(TExpToken* filter, TFilterNode& node) override { DescribeFilterTree(filter, node); }

  void CalculateField(const void* tokens, TDataCursor& cursor, uint8_t* record,
                      const TFieldDefinition& field) override {
    // The calculation is the caller's compiled tree; evaluation only uses
    // its value buffers as working storage.
    auto* tree = const_cast<TExpToken*>(static_cast<const TExpToken*>(tokens));
    TCursorRecordSource source(cursor);
    std::vector<uint8_t> value;
    // `value` receives the bytes and the return value says whether there is a result; a null
    // result is stored by passing a null pointer instead of the buffer.
    const bool present = CalculatedFieldValue(tree, field, record, &source, ReadRecordField, source.GetLocaleID(), value);
    cursor.InternalPutField(field, record, present ? value.data() : nullptr, true, false);
  }

  // Converts in place: `buffer` holds the source value on entry and the converted one afterwards,
  // so `buffer_size` must cover the larger of the two.
  bool ConvertValue(uint8_t source_type, int32_t source_size, int32_t source_decimals, uint8_t dest_type,
                    int32_t dest_size, int32_t dest_decimals, uint8_t* buffer, size_t buffer_size) override {
    return ConvertExpression(source_type, source_size, source_decimals, dest_type, dest_size, dest_decimals,
                             std::span<uint8_t>(buffer, buffer_size));
  }
};

}  // namespace

std::unique_ptr<TExpressionServices> MakeExpressionServices() {
  return std::make_unique<TEngineExpressionServices>();
}

// Ownership of the new services object passes to the engine.
void InstallExpressionServices(TDataEngine& engine) { engine.SetExpressionServices(MakeExpressionServices()); }

}  // namespace nuxtor
