// Custom function declarations: the collections, the declaration records
// the engine receives, and the engine instance offering them when it starts.
#include "engine/dataset/nuxtor_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/params_checks.h"

namespace nuxtor {
namespace {

// Sharing goes both ways: the second declaration keeps a place of its own in the list but reads
// and writes through the first, so a result type set on either one shows on both. Names match
// without regard to case.
TEST(NUXTORFunctionsTest, FunctionsOfOneNameShareTheFirstOnesNameAndType) {
  TNUXTORFunctions functions;
  TNUXTORFunction* first = functions.CreateFunction(ftCurrency, "Impuesto");
  TNUXTORFunction* second = functions.CreateFunction(ftString, "IMPUESTO");
  EXPECT_EQ(second->Name(), "Impuesto");
  EXPECT_EQ(second->ResultType(), ftCurrency);
  second->SetResultType(ftInteger);
  EXPECT_EQ(first->ResultType(), ftInteger);
  EXPECT_EQ(functions.FunctionByName("impuesto"), first);
  EXPECT_EQ(functions.FindFunction("Otra"), nullptr);
  // FindFunction answers an unknown name with null, while FunctionByName raises, so only the
  // latter's result can be used unchecked.
  EXPECT_EQ(Error([&] { functions.FunctionByName("Otra"); }), "Function 'Otra' not found");
  EXPECT_EQ(first->GetDisplayName(), "Impuesto");
  // An empty name is accepted at creation, and the display name then falls back to the class name.
  EXPECT_EQ(functions.CreateFunction(ftInteger, "")->GetDisplayName(), "TNUXTORFunction");
}

TEST(NUXTORFunctionsTest, EqualityAndCopies) {
  TNUXTORFunctions source;
  TNUXTORFunction* f = source.CreateFunction(ftFloat, "Redondeo");
  f->Params().CreateFunctionParam(ftFloat);
  f->Params().CreateFunctionParam(ftInteger);
  TNUXTORFunctions copy;
  // Assign makes a deep copy: the parameter change below touches the copy's list and leaves the
  // parameters of f as they were.
  copy.Assign(source);
  EXPECT_TRUE(copy.IsEqual(source));
  EXPECT_TRUE(copy.Items(0)->Params().IsEqual(f->Params()));
  copy.Items(0)->Params().Items(1)->SetDataType(ftSmallint);
  EXPECT_FALSE(copy.Items(0)->Params().IsEqual(f->Params()));
  // Lists compare names with their case and result types only.
  EXPECT_TRUE(copy.IsEqual(source));
  // Lookup ignores case but equality does not, so a change of case alone makes two lists differ.
  copy.Items(0)->SetName("REDONDEO");
  EXPECT_FALSE(copy.IsEqual(source));
}

TEST(NUXTORFunctionsTest, DeclarationRecords) {
  TNUXTORFunctions functions;
  // The name is 129 characters in Windows-1252 but 131 bytes in UTF-8. Cutting after the
  // conversion keeps 127 + 1 characters and drops the last one; cutting the UTF-8 bytes at 128
  // would split the "ñ".
  TNUXTORFunction* f = functions.CreateFunction(ftMemo, std::string(127, 'f') + "ñó");
  f->Params().CreateFunctionParam(ftCurrency);
  f->Params().CreateFunctionParam(ftFixedChar);
  f->Params().CreateFunctionParam(ftGraphic);
  functions.CreateFunction(ftAutoInc, "Dos");
  std::vector<TFunctionDefinition> records;
  ASSERT_EQ(functions.GetNativeBuffer(records, 1023), 2);
  // The name is cut to 128 characters of its Windows-1252 form.
  EXPECT_EQ(records[0].FunctionName, std::string(127, 'f') + "\xF1");
  EXPECT_EQ(records[0].ResultType, 3);
  EXPECT_EQ(records[0].ResultSubType, 22);
  EXPECT_EQ(records[0].ParamCount, 3);
  // Each pair is a data type and its subtype, in the order the parameters were created. The fourth
  // pair lies past ParamCount and checks that unused entries stay zero.
  const std::pair<int, int> params[] = {{7, 21}, {1, 31}, {3, 26}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[0].ParamDefinitions[i].DataType, params[i].first);
    EXPECT_EQ(records[0].ParamDefinitions[i].SubType, params[i].second);
  }
  EXPECT_EQ(records[1].ResultType, 6);
  EXPECT_EQ(records[1].ResultSubType, 29);
  // The second argument caps the records written: two functions are declared, one is returned, and
  // no error is raised.
  EXPECT_EQ(functions.GetNativeBuffer(records, 1), 1);
  // A name the engine cannot hold is refused rather than turned into "?".
  functions.Items(1)->SetName("Σuma");
  EXPECT_EQ(Error([&] { functions.GetNativeBuffer(records, 1023); }),
            "Function 'Σuma' has a name that Windows-1252 cannot hold");
}

// A declaration may stay incomplete while it is being built, so ftUnknown passes at creation and
// the check waits for GetNativeBuffer.
TEST(NUXTORFunctionsTest, UndeclaredTypesAreRefusedOnlyWhenTheEngineAsks) {
  TNUXTORFunctions functions;
  functions.CreateFunction(ftUnknown, "SinTipo");
  std::vector<TFunctionDefinition> records;
  EXPECT_EQ(Error([&] { functions.GetNativeBuffer(records, 1023); }),
            "No function result type for function 'SinTipo'");
  // The result type must be set first, or its error would still come up and hide the one about the
  // parameter.
  functions.Items(0)->SetResultType(ftInteger);
  functions.Items(0)->Params().CreateFunctionParam(ftUnknown);
  EXPECT_EQ(Error([&] { functions.GetNativeBuffer(records, 1023); }),
            "Function parameter data type missing for function 'SinTipo'");
}

TEST(NUXTORFunctionsTest, ARecordHoldsSixtyFourParameters) {
  TNUXTORFunctions functions;
  TNUXTORFunction* f = functions.CreateFunction(ftInteger, "Muchos");
  for (int i = 0; i < 64; ++i) f->Params().CreateFunctionParam(ftInteger);
  // The 65th parameter is refused at creation, not when the records are built, and the count below
  // shows that the refused one is not left in the list.
  EXPECT_EQ(Error([&] { f->Params().CreateFunctionParam(ftInteger); }), "Too many parameters for function 'Muchos'");
  EXPECT_EQ(f->Params().Count(), 64);
}

// The process-wide engine instance, left inactive without functions.
class EngineFunctionsTest : public ::testing::Test {
 protected:
  // The instance is shared by all tests of the process, so each test must hand it back clean. It
  // is stopped first because declarations refuse changes while the engine runs; Initialize then
  // drops them.
  void TearDown() override {
    instance->SetActive(false);
    instance->Initialize();
  }

  // Parses and type-checks `text` as a filter; the typed tree or the error.
  static std::string Check(const std::string& text) {
    TExpressionParser parser;
    parser.ErrorCode = NUXTOR_INVALIDFILTER;
    parser.ErrorContext = "filter expression";
    TExpressionVerifier verifier;
    verifier.ErrorCode = NUXTOR_INVALIDFILTER;
    verifier.ErrorContext = "filter expression";
    // An engine error becomes the returned text, so a test can compare one string whether the
    // expression passes or fails. Exceptions of other kinds escape and fail the test.
    try {
      parser.SetExpression(text, 1, 1);
      parser.NextToken();
      TExpTokenTree tree(parser.ParseExpression1(pmAllowAggregates | pmAllowAllFields | pmAllowExtPredicates));
      // Verification comes before the dump, so a tree is printed only for an expression that
      // passed both parsing and type checks.
      verifier.VerifyExpression(tree.get(), true, true);
      return DumpExpressionTokens(tree.get(), true);
    } catch (const ENUXTOREngineError& error) {
      return error.ErrorMessage;
    }
  }

  TNUXTOREngineInstance* instance = EngineInstance();
};

TEST_F(EngineFunctionsTest, TheEngineStartsWithTheDeclaredFunctions) {
  TNUXTORFunctions declared;
  TNUXTORFunction* tax = declared.CreateFunction(ftCurrency, "Impuesto");
  tax->Params().CreateFunctionParam(ftCurrency);
  tax->Params().CreateFunctionParam(ftString);
  // The functions must be in place before the start, since SetFunctions is refused once the engine
  // is active.
  instance->SetFunctions(declared);
  EXPECT_TRUE(instance->Functions().IsEqual(declared));

  instance->SetActive(true);
  // The call is written in another case than the declaration and still resolves: the Currency
  // result comes from the declared type, while the dump keeps the name as written.
  EXPECT_EQ(Check("IMPUESTO(2.5, 'IVA') > 1"),
            "GT:Boolean/2(IMPUESTO:Currency/8(float(2.5):Float/8, 'IVA':String/4), 1:Integer/4)");

  // Declarations stay as they are while the engine runs.
  const std::string active = "Cannot perform this operation when the engine is active";
  // This is a reference to the instance's own list, not a copy, so the attempts below reach the
  // live declarations. The refusal covers the list, its functions, their parameter lists and the
  // single parameters.
  TNUXTORFunctions& functions = instance->Functions();
  EXPECT_EQ(Error([&] { functions.CreateFunction(ftInteger, "Otra"); }), active);
  EXPECT_EQ(Error([&] { functions.Items(0)->SetName("Otra"); }), active);
  EXPECT_EQ(Error([&] { functions.Items(0)->SetResultType(ftFloat); }), active);
  EXPECT_EQ(Error([&] { functions.Items(0)->Params().CreateFunctionParam(ftInteger); }), active);
  EXPECT_EQ(Error([&] { functions.Items(0)->Params().Items(0)->SetDataType(ftFloat); }), active);
  // Replacing the whole list is refused even though the new one holds the same declarations,
  // unlike the setters below, which let an equal value through.
  EXPECT_EQ(Error([&] { instance->SetFunctions(declared); }), active);
  // The same value again is no change.
  EXPECT_EQ(Error([&] { functions.Items(0)->SetName("Impuesto"); }), "no error");
  EXPECT_EQ(Error([&] { functions.Items(0)->SetResultType(ftCurrency); }), "no error");

  instance->SetActive(false);
  instance->Initialize();
  EXPECT_EQ(instance->Functions().Count(), 0);
  // The second start shows that the data engine keeps nothing from the first run: a function
  // dropped by Initialize can no longer be found there.
  instance->SetActive(true);
  EXPECT_EQ(DataEngine()->GetFunctionDefinitionByName("Impuesto"), nullptr);
}

TEST_F(EngineFunctionsTest, AnUndeclaredResultTypeStopsTheStart) {
  instance->Functions().CreateFunction(ftUnknown, "SinTipo");
  // A failed start leaves the engine inactive, which is what allows the declaration to be
  // corrected below and the start to be tried again on the same instance.
  EXPECT_EQ(Error([&] { instance->SetActive(true); }), "No function result type for function 'SinTipo'");
  EXPECT_FALSE(instance->GetActive());
  instance->Functions().Items(0)->SetResultType(ftBoolean);
  instance->SetActive(true);
  EXPECT_TRUE(instance->GetActive());
}

}  // namespace
}  // namespace nuxtor
