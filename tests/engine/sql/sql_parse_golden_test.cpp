// The golden corpus: every statement form and the parsing edge cases, each
// with the canonical dump of its query object (or its error), as nxtool
// sql-parse prints them. Blocks of sql_parse_golden.txt:
//   ===            a new case
//   statement lines (joined with line feeds)
//   ---
//   the expected dump
// With KELVO_UPDATE_GOLDEN=1 the test rewrites the file from what the parser
// gives; review the difference before keeping it.
#include <filesystem>
#include <string>

#include "tests/engine/sql/golden_corpus.h"
#include "tests/engine/sql/sql_statement_fixture.h"

namespace {

class SqlParseGoldenTest : public sql_test::SqlStatementTest {};

TEST_F(SqlParseGoldenTest, EveryStatementGivesItsDump) {
  sql_test::CheckGoldenCorpus(std::filesystem::path(__FILE__).parent_path() / "sql_parse_golden.txt", 50u,
                              [this](const std::string& statement) { return Parse(statement); });
}

}  // namespace
