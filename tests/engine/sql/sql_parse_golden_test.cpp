// The golden corpus: every statement form and the parsing edge cases, each
// with the canonical dump of its query object (or its error), as nxtool
// sql-parse prints them. Blocks of sql_parse_golden.txt:
//   ===            a new case
//   statement lines (joined with line feeds)
//   ---
//   the expected dump
// With KELVO_UPDATE_GOLDEN=1 the test rewrites the file from what the parser
// gives; review the difference before keeping it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/sql/sql_statement_fixture.h"

namespace {

struct GoldenCase {
  std::string statement;
  std::string expected;
};

std::filesystem::path CorpusPath() {
  return std::filesystem::path(__FILE__).parent_path() / "sql_parse_golden.txt";
}

// Comment lines (#) before the first case are kept as the file's header.
std::vector<GoldenCase> ReadCorpus(std::string& header) {
  std::ifstream in(CorpusPath());
  std::vector<GoldenCase> cases;
  std::string line;
  enum { Header, Statement, Dump } state = Header;
  while (std::getline(in, line)) {
    if (line == "===") {
      cases.emplace_back();
      state = Statement;
    } else if (state == Header) {
      header += line + "\n";
    } else if (state == Statement && line == "---") {
      state = Dump;
    } else if (state == Statement) {
      GoldenCase& current = cases.back();
      current.statement += (current.statement.empty() ? "" : "\n") + line;
    } else {
      cases.back().expected += line + "\n";
    }
  }
  return cases;
}

class SqlParseGoldenTest : public sql_test::SqlStatementTest {};

TEST_F(SqlParseGoldenTest, EveryStatementGivesItsDump) {
  std::string header;
  std::vector<GoldenCase> cases = ReadCorpus(header);
  ASSERT_GT(cases.size(), 50u) << "corpus not found at " << CorpusPath();
  const bool update = std::getenv("KELVO_UPDATE_GOLDEN") != nullptr;
  for (GoldenCase& golden : cases) {
    std::string actual = Parse(golden.statement);
    if (actual.empty() || actual.back() != '\n') actual += "\n";
    if (update)
      golden.expected = actual;
    else
      EXPECT_EQ(actual, golden.expected) << "statement: " << golden.statement;
  }
  if (update) {
    std::ofstream out(CorpusPath());
    out << header;
    for (const GoldenCase& golden : cases) out << "===\n" << golden.statement << "\n---\n" << golden.expected;
  }
}

}  // namespace
