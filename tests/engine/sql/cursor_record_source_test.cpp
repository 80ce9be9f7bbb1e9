// Filters evaluated over a real table: records read through a cursor and
// handed to the evaluator by the cursor adapter, memo values included.
#include "engine/sql/cursor_record_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/filter_preparation.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "tests/support/temp_dir.h"

namespace nuxtor {
namespace {

// Runs filter text through the whole expression pipeline against a three-record table that the
// fixture creates anew for each test. Select parses and verifies the text with field names
// resolved by the cursor's record source, turns it into a prepared filter, then walks the table
// and evaluates that filter on each record buffer. The same source serves name lookup, preparation
// and evaluation, so all of them see the one cursor. Results come back as a single string of
// codes, which lets a test check both selection and order in one comparison.
TFieldDefinition SourceField(uint16_t number, const std::string& name, uint8_t type, uint8_t sub_type = 0,
                       uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = sub_type;
  field.Length = length;
  return field;
}

class CursorRecordSourceTest : public ::testing::Test {
 protected:
  CursorRecordSourceTest() {
    // Tables need the engine's locales; an engine started here is stopped again.
    started_ = !DataEngine()->Initialized();
    if (started_) DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* db = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    cursor_ = std::make_unique<TDataCursor>(db);
    cursor_->SetTableName("clientes");
    cursor_->SetExclusive(true);
    TTableCreateParams params;
    params.FieldDefinitions = {SourceField(1, "Codigo", dtString, 0, 20), SourceField(2, "Cantidad", dtInteger),
                               SourceField(3, "Notas", dtBlob, stMemo)};
    cursor_->CreateTable(params, false, true);
    Append("A1", 5, "hola mundo");
    Append("B2", 12, "");
    Append("A3", -1, std::string(2000, 'x'));
  }
  // The cursor goes before its session, and both before the engine is reset. Left to member
  // destruction they would outlive the Reset, since members are destroyed after this body has run.
  ~CursorRecordSourceTest() override {
    cursor_.reset();
    session_.reset();
    if (started_) DataEngine()->Reset();
  }

  // A negative quantity is stored as null.
  void Append(const std::string& code, int32_t quantity, const std::string& notes) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->InitRecord(record.data());
    cursor_->PutField(1, record.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
    uint8_t value[4];
    WriteI32(value, 0, quantity);
    // A null pointer instead of a value stores null, so the -1 given for A3 never reaches the
    // table as a number.
    cursor_->PutField(2, record.data(), quantity < 0 ? nullptr : value);
    // With empty notes the blob is never opened and the field keeps its initial null, which is why
    // B2 matches "Notas IS NULL".
    if (!notes.empty()) {
      int32_t size = 0;
      cursor_->OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
      cursor_->PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                       static_cast<int32_t>(notes.size()));
    }
    cursor_->AppendRecord(record.data());
    // The blob was opened on this record buffer, so it is freed with the same buffer, and only
    // after the append has used it.
    if (!notes.empty()) cursor_->FreeBlob(3, record.data());
  }

  // The codes of the records the prepared filter selects, and the value of
  // `shown` for each record, in table order.
  std::string Select(const std::string& filter_text, const std::string& shown = "") {
    TCursorRecordSource source(*cursor_);
    // Returns a verified tree owned by the caller. NextToken must load the first token before
    // parsing starts, and the field callback must be set before verification, which resolves the
    // column names.
    auto parse = [&](const std::string& text, bool filter) {
      TExpressionParser parser;
      parser.ErrorCode = NUXTOR_INVALIDFILTER;
      parser.ErrorContext = "filter expression";
      parser.SetExpression(text, 1, 1);
      parser.NextToken();
      TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates));
      TExpressionVerifier verifier;
      verifier.ErrorCode = NUXTOR_INVALIDFILTER;
      verifier.ErrorContext = "filter expression";
      verifier.SetFieldCallback(&source, ResolveRecordField);
      if (filter)
        verifier.VerifyFilterExpression(tree.get());
      else
        verifier.VerifyExpression(tree.get(), false, true);
      return tree;
    };
    TExpTokenTree checked = parse(filter_text, true);
    // Preparation yields a second tree with its own owner; evaluation below uses this one, not the
    // checked tree.
    TExpTokenTree filter(BuildNextFilterExpression(checked.get(), &source, ReadRecordField, source.GetLocaleID(),
                                                   false, false));
    TExpTokenTree value = shown.empty() ? nullptr : parse(shown, false);
    std::string result;
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    cursor_->SetToBegin();
    while (cursor_->GetNextRecord(record.data()) == 0) {
      EvaluateExpressionToken(filter.get(), record.data(), &source, ReadRecordField, source.GetLocaleID());
      // The filter's result is read as a 16-bit boolean, where zero means the record is not
      // selected.
      if (ReadU16(std::span<const uint8_t>(filter->Value(), 2), 0) == 0) continue;
      bool blank = true;
      // Room for the 20 characters of Codigo and a terminating zero; a longer field needs a larger
      // buffer.
      char code[21] = {};
      cursor_->GetField(1, record.data(), blank, reinterpret_cast<uint8_t*>(code));
      result += std::string(result.empty() ? "" : " ") + code;
      if (value) {
        EvaluateExpressionToken(value.get(), record.data(), &source, ReadRecordField, source.GetLocaleID());
        // The null flag is tested before the bytes are read. Values are taken as 32-bit integers,
        // so `shown` must be an expression with an integer result.
        result += "=" + (value->IsNull ? std::string("NULL")
                                       : std::to_string(ReadI32(std::span<const uint8_t>(value->Value(), 4), 0)));
      }
    }
    return result;
  }

  bool started_ = false;
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_;
  std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(CursorRecordSourceTest, FiltersReadFieldsAndMemosThroughTheCursor) {
  EXPECT_EQ(Select("Codigo = 'A*'"), "A1 A3");
  // A1 holds 5 and fails both sides, B2 passes with 12, and A3 passes only through its null.
  EXPECT_EQ(Select("Cantidad > 6 OR Cantidad IS NULL"), "B2 A3");
  EXPECT_EQ(Select("Notas LIKE '%mundo'"), "A1");
  EXPECT_EQ(Select("Notas IS NULL"), "B2");
  // Column names match whatever their case. LENGTH of B2's null memo gives 0, while in the next
  // check a null Cantidad times 2 stays NULL.
  EXPECT_EQ(Select("CODIGO <> ''", "LENGTH(notas)"), "A1=10 B2=0 A3=2000");
  EXPECT_EQ(Select("Codigo LIKE 'A%'", "Cantidad * 2"), "A1=10 A3=NULL");
}

}  // namespace
}  // namespace nuxtor
