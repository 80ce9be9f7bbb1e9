/*
 * Takes a filter expression through the services that an engine offers to storage code: parse,
 * verify, pack, unpack, evaluate and free. A fresh engine refuses to parse until
 * InstallExpressionServices has been called on it, so that call must come first.
 */
#include "engine/sql/expression_engine_services.h"

#include <gtest/gtest.h>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_values.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "expression_test_record.h"

namespace nuxtor {
namespace {

using testing_support::TTestRecordSource;

TEST(ExpressionEngineServices, FillTheStorageSeam) {
  TDataEngine engine;
  TExpressionErrorContext errors;
  errors.ErrorCode = NUXTOR_INVALIDFILTER;
  errors.TableName = "clientes";
  EXPECT_THROW(engine.ExpressionServices().ParseExpression("1", 1, 1, true, errors), ENUXTOREngineError);

  InstallExpressionServices(engine);
  TExpressionServices& services = engine.ExpressionServices();
  TTestRecordSource source({{"Qty", dtInteger}, {"Name", dtString, 0, 11}});
  std::vector<uint8_t> record = source.NewRecord();
  source.SetInteger(record, "Qty", 4);
  source.SetText(record, "Name", "Ana");

  TExpToken* tree = services.ParseExpression("Qty * 2 > 7 AND Name LIKE 'A%'", 1, 1, true, errors);
  services.VerifyExpression(tree, &source, ResolveRecordField, 1, 1, errors);
  // The packed form travels and evaluates the same.
  const std::vector<uint8_t> packed = services.PackExpressionTokens(tree);
  TExpToken* copy = services.UnpackExpressionTokens(packed.data(), packed.size());
  for (TExpToken* root : {tree, copy}) {
    // Qty is 4, so 4 * 2 > 7 holds, and "Ana" matches 'A%'; the true result is read as the word 1.
    // The unpacked copy gets here without being verified again.
    services.EvaluateExpressionToken(root, record.data(), &source, ReadRecordField, 0);
    EXPECT_EQ(expression_values::ReadWordValue(*root), 1);
  }
  services.FreeExpressionTokens(tree);
  services.FreeExpressionTokens(copy);
  // Freeing also sets the caller's pointer to null.
  EXPECT_EQ(tree, nullptr);

  // Errors carry the caller's code, table and context.
  errors.Context = "default expression";
  try {
    TExpToken* bad = services.ParseExpression("Qty +", 1, 1, true, errors);
    // Reached only if the faulty text parses after all; the tree is freed before the test fails.
    services.FreeExpressionTokens(bad);
    FAIL() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_INVALIDFILTER);
    EXPECT_EQ(error.ErrorTableName, "clientes");
    EXPECT_NE(error.ErrorMessage.find(" in default expression"), std::string::npos) << error.ErrorMessage;
  }
  // Parsing does not look names up, so an unknown column passes here and is refused by
  // VerifyExpression. The tree outlives that error and still has to be freed.
  TExpToken* unknown = services.ParseExpression("Nope = 1", 1, 1, true, errors);
  EXPECT_THROW(services.VerifyExpression(unknown, &source, ResolveRecordField, 1, 1, errors), ENUXTOREngineError);
  services.FreeExpressionTokens(unknown);
}

}  // namespace
}  // namespace nuxtor
