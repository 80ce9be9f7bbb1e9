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
#include <filesystem>
#include <string>

#include "tests/engine/sql/golden_corpus.h"
#include "tests/engine/sql/sql_prepare_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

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
  sql_test::CheckGoldenCorpus(std::filesystem::path(__FILE__).parent_path() / "sql_prepare_golden.txt", 10u,
                              [this](const std::string& statement) { return Dump(statement); });
}

}  // namespace
