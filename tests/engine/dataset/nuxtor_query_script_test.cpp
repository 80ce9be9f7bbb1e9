// The query component's script: statements cut out one at a time with
// their parameters, retried, restarted, and positioned within the whole
// script when the statement handle parses them.
#include "engine/dataset/nuxtor_query_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sql/query_statement.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "tests/engine/dataset/params_checks.h"

namespace nuxtor {
namespace {

TEST(QueryScriptTest, StatementsAreCutOutWithTheirParameters) {
  TNUXTORParams params;
  TNUXTORQueryScript script(params);
  // Setting the lines already cuts out the first statement; each ParseParams after that goes on to
  // the next.
  script.SetSQL({"INSERT INTO T VALUES (:a, :b);", "UPDATE T SET x = :B", "  WHERE y = :c; SELECT * FROM T"}, true);
  // The lines are joined with CR LF, the last one included, and the break after a ";" stays with
  // the statement before it.
  EXPECT_EQ(script.Text(), "INSERT INTO T VALUES (?, ?)\r\n");
  EXPECT_EQ(Names(params), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(script.AtEnd());
  params.ParamByName("a")->SetAsInteger(1);
  params.ParamByName("b")->SetAsString("dos");

  script.ParseParams(true);
  EXPECT_EQ(script.Text(), "UPDATE T SET x = ?\r\n  WHERE y = ? ");
  EXPECT_EQ(script.SQLLastTextLine(), 2);
  EXPECT_EQ(script.SQLLastTextColumn(), 1);
  // Values follow their names into the new list; new names start unbound.
  EXPECT_EQ(Names(params), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(params.Items(0)->AsString(), "dos");
  EXPECT_TRUE(params.Items(0)->Bound());
  EXPECT_FALSE(params.Items(1)->Bound());

  // A retry cuts the same statement out again.
  script.RestorePositions();
  // RestorePositions goes back to where the current statement began. Without it this call would
  // cut out the SELECT.
  script.ParseParams(false);
  EXPECT_EQ(script.Text(), "UPDATE T SET x = ?\r\n  WHERE y = ? ");

  script.ParseParams(true);
  EXPECT_EQ(script.Text(), "SELECT * FROM T\r\n");
  EXPECT_EQ(script.SQLLastTextLine(), 3);
  // "  WHERE y = :c;" fills columns 1 to 15 and a blank column 16, so the SELECT starts at 17.
  EXPECT_EQ(script.SQLLastTextColumn(), 17);
  EXPECT_TRUE(params.Count() == 0);
  EXPECT_TRUE(script.AtEnd());

  script.Restart(false);
  EXPECT_EQ(script.Text(), "INSERT INTO T VALUES (?, ?)\r\n");
  // Counted in the script as written, not in the text with "?": 30 characters for the first line
  // and 2 for its break put the next statement at 33.
  EXPECT_EQ(script.SQLTextPos(), 33);
}

TEST(QueryScriptTest, EmptyStatementsAndRefusedTexts) {
  TNUXTORParams params;
  TNUXTORQueryScript script(params);
  script.SetSQL({"DELETE FROM A;;DELETE FROM B"}, true);
  script.ParseParams(true);
  // Nothing between two ";" still counts as a statement of its own.
  EXPECT_TRUE(script.StatementEmpty());
  EXPECT_FALSE(script.AtEnd());

  EXPECT_THROW(script.SetSQL({"SELECT 'Ω' FROM T WHERE A = :p"}, true), EDatabaseError);
  EXPECT_EQ(script.SQL(), (std::vector<std::string>{"DELETE FROM A;;DELETE FROM B"}));
  EXPECT_EQ(params.Count(), 0);
}

TEST(QueryScriptTest, ErrorsAreReportedWithinTheWholeScript) {
  TDataEngine* engine = DataEngine();
  // The engine is shared by the whole process, so it is started and reset here only if no one else
  // had it running.
  const bool was_active = engine->Initialized();
  if (!was_active) engine->Initialize("nuxtor.lck");
  // Kept outside the block because the statement and the session must be gone before the engine is
  // reset.
  int32_t error_line = 0, error_column = 0;
  {
    TDataSession session(engine);
    TDataDirectory* database = session.OpenDataDirectory("Memory", "", false, false, false);
    TNUXTORParams params;
    TNUXTORQueryScript script(params);
    script.SetSQL({"SELECT * FROM T;", "SELECT a,", "  b", "FROM T WHERE a = = 1"}, true);
    script.ParseParams(true);
    auto statement = std::make_unique<TQueryStatement>(database);
    try {
      statement->PrepareStatement(script.AnsiText(), script.SQLLastTextLine(), script.SQLLastTextColumn());
    } catch (const ENUXTOREngineError& error) {
      error_line = error.ErrorLine;
      error_column = error.ErrorColumn;
    }
  }
  if (!was_active) engine->Reset();
  EXPECT_EQ(error_line, 4);
  EXPECT_EQ(error_column, 18);
}

}  // namespace
}  // namespace nuxtor
