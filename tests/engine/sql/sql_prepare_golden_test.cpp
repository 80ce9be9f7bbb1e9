// Planning on a three-table fixture, as nxtool sql-prepare prints it: the
// join forest, what is left of WHERE, scan conditions, filters and their
// levels, the result table and the plan lines. Blocks of
// sql_prepare_golden.txt:
//   ===            a new case
//   statement lines (joined with line feeds)
//   ---
//   the expected dump (or the error)
// With KELVO_UPDATE_GOLDEN=1 the test rewrites the file from what the
// planner gives; review the difference before keeping it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace sql_test;

struct GoldenCase {
  std::string statement;
  std::string expected;
};

std::filesystem::path CorpusPath() {
  return std::filesystem::path(__FILE__).parent_path() / "sql_prepare_golden.txt";
}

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

// A (x primary, z indexed, k plain, name indexed), six rows; B (y primary,
// w plain, code), three rows; C (q primary, v plain), two rows.
class SqlPrepareGoldenTest : public SqlPrepareTest {
 protected:
  SqlPrepareGoldenTest() {
    CreateTable("A", {{"x"}, {"z"}, {"k"}, {"name", 10}}, {{"", {1}}, {"ByZ", {2}}, {"ByName", {4}}});
    CreateTable("B", {{"y"}, {"w"}, {"code", 10}}, {{"", {1}}});
    CreateTable("C", {{"q"}, {"v"}}, {{"", {1}}});
    for (int32_t x = 1; x <= 6; ++x) Insert("A", {{x, x % 3, x * 2, "n" + std::to_string(x)}});
    Insert("B", {{2, 1, std::string("b2")}, {4, 2, std::string("b4")}, {7, 1, std::string("b7")}});
    Insert("C", {{1, 4}, {4, 2}});
  }
};

TEST_F(SqlPrepareGoldenTest, EveryStatementGivesItsPlan) {
  std::string header;
  std::vector<GoldenCase> cases = ReadCorpus(header);
  ASSERT_GT(cases.size(), 10u) << "corpus not found at " << CorpusPath();
  const bool update = std::getenv("KELVO_UPDATE_GOLDEN") != nullptr;
  for (GoldenCase& golden : cases) {
    std::string actual = Dump(golden.statement);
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
