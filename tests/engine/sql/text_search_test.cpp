// TEXTSEARCH and TEXTOCCURS in a cursor's filters: evaluated record by
// record under the table's own stop words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/full_text_words.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/field_types.h"
#include "tests/engine/cursor/cursor_fixture.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

// The engine with its expression services, as it was found afterwards.
struct TextSearchEngine {
  TextSearchEngine() : was_initialized(DataEngine()->Initialized()) {
    if (was_initialized) DataEngine()->Reset();
    InstallExpressionServices(*DataEngine());
    DataEngine()->Initialize("");
  }
  ~TextSearchEngine() {
    DataEngine()->Reset();
    DataEngine()->SetExpressionServices(nullptr);
    if (was_initialized) DataEngine()->Initialize("");
  }
  TextSearchEngine(const TextSearchEngine&) = delete;
  TextSearchEngine& operator=(const TextSearchEngine&) = delete;
  bool was_initialized;
};

class TextSearchFilterTest : public ::testing::Test {
 protected:
  // "Notas" (Codigo, Titulo, Texto memo) created open and exclusive, the
  // full-text index over `text_fields`, Codigo the unique primary index
  // unless the automatic one is asked for.
  std::unique_ptr<TDataCursor> CreateNotas(std::vector<uint16_t> text_fields, bool code_index) {
    db_ = session_->OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    auto cursor = std::make_unique<TDataCursor>(db_);
    cursor->SetTableName("Notas");
    cursor->SetExclusive(true);
    TTableCreateParams params =
        Table({Field(1, "Codigo", kFieldTypeInteger), Field(2, "Titulo", kFieldTypeString, 0, 40),
               Field(3, "Texto", kFieldTypeBlob, kMemoSubType)});
    if (code_index) {
      params.IndexDefinitions[0].KeyFields[0] = 1;
      params.IndexDefinitions[0].KeyUnique = true;
    }
    for (size_t i = 0; i < text_fields.size(); ++i) params.IndexDefinitions[kFullTextIndexPos].KeyFields[i] = text_fields[i];
    cursor->CreateTable(params, false, true);
    return cursor;
  }

  TextSearchEngine engine_;
  kelvo_test::TempDir dir_;
  std::unique_ptr<TDataSession> session_ = std::make_unique<TDataSession>(DataEngine());
  TDataDirectory* db_ = nullptr;
};

void Append(TDataCursor& cursor, int32_t code, const std::string& title, const std::string& memo) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  uint8_t value[4];
  WriteI32(value, 0, code);
  cursor.PutField(1, record.data(), value);
  if (!title.empty()) cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(title.c_str()));
  int32_t size = 0;
  cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
  if (!memo.empty()) {
    cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(memo.data()),
                   static_cast<int32_t>(memo.size()));
  }
  cursor.AppendRecord(record.data());
  cursor.FreeBlob(3, record.data());
}

TEST_F(TextSearchFilterTest, FiltersAnswerUnderTheTablesWordRules) {
  auto cursor = CreateNotas({2, 3}, false);
  Append(*cursor, 1, "Cars are red", "");
  Append(*cursor, 2, "Bikes are blue", "");
  Append(*cursor, 3, "", "Red, red wine");
  auto count = [&](const std::string& expression) {
    TDataCursor::TFilter* filter = cursor->AddFilter(expression);
    cursor->ActivateFilter(filter);
    const int32_t result = cursor->GetRecordCount();
    cursor->DropFilter(filter);
    return result;
  };
  EXPECT_EQ(count("TEXTSEARCH('car*' IN Titulo)"), 1);
  EXPECT_EQ(count("TEXTSEARCH('the' IN Titulo)"), 3);
  EXPECT_EQ(count("TEXTSEARCH('red' IN Texto)"), 1);
  EXPECT_EQ(count("TEXTOCCURS('red' IN Texto) = 2"), 1);
  // The table's own stop words: "are" becomes one, "red" stops being one.
  const std::vector<std::string> stop = {"are"};
  cursor->SetTextIndexParams(&stop, DefaultTextSpaceChars(), DefaultTextIncludeChars());
  EXPECT_EQ(count("TEXTSEARCH('are' IN Titulo)"), 3);
  EXPECT_EQ(count("TEXTOCCURS('are red' IN Titulo) = 1"), 1);
  cursor.reset();
}

// The full-text index answers TEXTSEARCH inside the optimiser (no record is
// read for it) exactly when it gives what record-by-record evaluation
// gives: a search of stop words only, or a prefix a stop word begins with,
// is evaluated per record.
TEST_F(TextSearchFilterTest, TheFullTextIndexAnswersSearchesItCanAnswerExactly) {
  auto cursor = CreateNotas({2}, true);
  const char* titles[] = {"The red car", "A blue car", "Red wine", "", "Cars and theatre", "Thin red line"};
  for (int32_t code = 1; code <= 6; ++code) Append(*cursor, code, titles[code - 1], code % 2 == 0 ? "red car" : "");
  // Each search through the index where the optimiser takes it, and record
  // by record: the two sets must agree.
  struct Case {
    const char* search;
    TOptimizeLevel level;
  };
  const Case cases[] = {
      {"red", olFull},  {"car red", olFull},  {"car*", olFull},   {"wine car", olFull},
      {"the", olNone},  {"th*", olNone},      {"a*", olNone},     {"the red", olFull},
      {"zzz", olFull},  {"", olNone},
  };
  auto run = [&](const std::string& expression, TOptimizeLevel& level) {
    TDataCursor::TFilter* filter = cursor->AddFilter(expression);
    level = cursor->GetFilterOptimizeLevel(filter);
    cursor->ActivateFilter(filter);
    std::vector<int32_t> codes;
    std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      bool blank = true;
      uint8_t value[4] = {};
      cursor->GetField(1, record.data(), blank, value);
      codes.push_back(ReadI32(value, 0));
    }
    cursor->DropFilter(filter);
    return codes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    TOptimizeLevel level = olNone;
    const std::vector<int32_t> indexed = run(std::string("TEXTSEARCH('") + c.search + "' IN Titulo)", level);
    EXPECT_EQ(level, c.level);
    // The per-record answer, forced by an OR with a condition no index has.
    TOptimizeLevel unused = olNone;
    const std::vector<int32_t> evaluated =
        run(std::string("TEXTSEARCH('") + c.search + "' IN Titulo) OR (Codigo + 0 = 99)", unused);
    EXPECT_EQ(unused, olNone);
    EXPECT_EQ(indexed, evaluated);
  }
  // Under AND the index's records are the only candidates of the rest.
  TOptimizeLevel level = olNone;
  EXPECT_EQ(run("TEXTSEARCH('red' IN Titulo) AND (Codigo > 2)", level), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(level, olFull);
  EXPECT_EQ(run("NOT TEXTSEARCH('car' IN Titulo)", level), (std::vector<int32_t>{3, 4, 5, 6}));
  EXPECT_EQ(level, olPartial);
  cursor.reset();
}

}  // namespace
