// The held-apart agreement set: the rows of agreement/agreement_data.sql and
// the statements of agreement/agreement_queries.sql run here and in SQLite
// on the same rows; every SELECT must give the same rows (as multisets, or
// as lists where ORDER BY fixes the order; floats within 1e-9 relative).
// A seeded generator then adds random queries of the same subset:
// KELVO_AGREEMENT_QUERIES sets how many (a few hundred by default) and
// KELVO_AGREEMENT_SEED the seed.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tests/engine/sql/sql_execute_fixture.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

// One value: null, an integer, a float or a text.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Cell>;

// Numbers of either kind meet as doubles, since SQLite may give an integer where the engine gives
// a float: 2 equals 2.0. Null and text fall through to the variant's own comparison, which needs
// the same kind on both sides, so NULL equals NULL but never 0 or ''.
bool SameCell(const Cell& a, const Cell& b) {
  const auto number = [](const Cell& c, double& out) {
    if (const auto* i = std::get_if<int64_t>(&c)) {
      out = static_cast<double>(*i);
      return true;
    }
    if (const auto* f = std::get_if<double>(&c)) {
      out = *f;
      return true;
    }
    return false;
  };
  double x = 0, y = 0;
  // The tolerance scales with the larger value: 1000.0 and 1000.0000005 differ by 5e-7, within the
  // allowed 1e-6, so they agree. The exact test comes first because two equal infinities have a
  // NaN difference.
  if (number(a, x) && number(b, y)) return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
  return a == b;
}

// Serves both as sort key and as failure text. A float 3.0 prints as "3", just like the integer 3,
// so both sort alike. The quotes keep the text 'NULL' apart from a null.
std::string CellText(const Cell& c) {
  if (std::holds_alternative<std::monostate>(c)) return "NULL";
  if (const auto* i = std::get_if<int64_t>(&c)) return std::to_string(*i);
  if (const auto* f = std::get_if<double>(&c)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", *f);
    return text;
  }
  return "'" + std::get<std::string>(c) + "'";
}

std::string RowText(const Row& row) {
  std::string text;
  // An empty accumulator marks the first cell reliably, because CellText gives at least two quotes
  // even for an empty string.
  for (const Cell& c : row) text += (text.empty() ? "" : ", ") + CellText(c);
  return "(" + text + ")";
}

// Rows sorted by a key that rounds floats, so near-equal rows line up.
void SortRows(std::vector<Row>& rows) {
  // The order itself is arbitrary, with "(10)" before "(9)"; it only has to be the same for both
  // result lists.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return RowText(a) < RowText(b); });
}

// A plain text search, so the statements must spell ORDER BY in capitals with one space.
bool IsOrdered(const std::string& statement) { return statement.find("ORDER BY") != std::string::npos; }

class AgreementTest : public SqlExecuteTest {
 protected:
  AgreementTest() {
    EXPECT_EQ(sqlite3_open(":memory:", &lite_), SQLITE_OK);
    Lite("PRAGMA case_sensitive_like=ON");
  }
  ~AgreementTest() override { sqlite3_close(lite_); }

  void Lite(const std::string& statement) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(lite_, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << statement << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  std::vector<Row> LiteRows(const std::string& query) {
    std::vector<Row> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(lite_, query.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << query << ": " << sqlite3_errmsg(lite_);
    // A failed prepare leaves the handle null; the failure is already recorded, and there is
    // nothing to step or finalize.
    if (statement == nullptr) return rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // SQLite types each value rather than each column, so one column can yield integers,
        // floats and nulls in different rows.
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement, i))); break;
          case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
          case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
          default: row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
        }
      }
      rows.push_back(std::move(row));
    }
    // Every statement is finalized here, as sqlite3_close refuses to close a connection that still
    // has open ones.
    sqlite3_finalize(statement);
    return rows;
  }

  // Reads one field in its native binary form and widens it to a Cell. The value must fit the
  // 1024-byte buffer.
  static Cell OurCell(TDataCursor& cursor, int32_t number, const uint8_t* record) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(number);
    bool blank = true;
    uint8_t value[1024] = {};
    cursor.GetField(number, record, blank, value);
    if (blank) return std::monostate{};
    // The argument only supplies the type to read; memcpy avoids any alignment demand on the byte
    // buffer.
    const auto read = [&](auto sample) {
      decltype(sample) v;
      std::memcpy(&v, value, sizeof v);
      return v;
    };
    switch (field.DataType) {
      case kFieldTypeString: return std::string(reinterpret_cast<const char*>(value));
      case kFieldTypeSmallInt: return static_cast<int64_t>(read(int16_t{}));
      case kFieldTypeWord: return static_cast<int64_t>(read(uint16_t{}));
      case kFieldTypeInteger: return static_cast<int64_t>(read(int32_t{}));
      case kFieldTypeLargeInt: return read(int64_t{});
      case kFieldTypeFloat: return read(double{});
      // An unlisted type becomes a marker text, so the mismatch report shows its type number
      // instead of a misread value.
      default: return std::string("?type ") + std::to_string(field.DataType);
    }
  }

  // Our rows, or an empty list with `error` set.
  std::vector<Row> OurRows(const std::string& query, std::string& error) {
    std::vector<Row> rows;
    TQueryStatement* statement = Prepare(query, &error);
    if (statement == nullptr) return rows;
    try {
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
      result->SetToBegin();
      while (result->GetNextRecord(record.data()) == 0) {
        Row row;
        // Field numbers start at 1. Hidden fields are left out, since SQLite's rows have no
        // counterpart for them.
        for (int32_t number = 1; number <= result->GetFieldCount(); ++number)
          if (!result->GetFieldDefinition(number).Hidden) row.push_back(OurCell(*result, number, record.data()));
        rows.push_back(std::move(row));
      }
    } catch (const ENUXTOREngineError& e) {
      // Rows read before the throw stay in the list, so a caller must test `error` before using
      // them.
      error = ErrorText(e);
    }
    delete statement;
    return rows;
  }

  // Runs `statement` in both; a SELECT's rows must agree.
  void Both(const std::string& statement) {
    if (statement.rfind("SELECT", 0) != 0) {
      Lite(statement);
      const Rows ours = Run(statement);
      // Run reports an engine error as a first row starting with "error"; a success starts with
      // the affected-row count, so the prefix cannot be confused.
      ASSERT_FALSE(!ours.empty() && ours.front().rfind("error", 0) == 0) << statement << "\n" << ours.front();
      return;
    }
    std::string error;
    std::vector<Row> ours = OurRows(statement, error);
    ASSERT_TRUE(error.empty()) << statement << "\n" << error;
    std::vector<Row> theirs = LiteRows(statement);
    // Without ORDER BY the two engines may return rows in any order, so both lists are sorted;
    // duplicates still count.
    if (!IsOrdered(statement)) {
      SortRows(ours);
      SortRows(theirs);
    }
    bool same = ours.size() == theirs.size();
    for (size_t i = 0; same && i < ours.size(); ++i) {
      same = ours[i].size() == theirs[i].size();
      for (size_t j = 0; same && j < ours[i].size(); ++j) same = SameCell(ours[i][j], theirs[i][j]);
    }
    if (same) return;
    std::string ours_text, theirs_text;
    for (const Row& row : ours) ours_text += RowText(row) + " ";
    for (const Row& row : theirs) theirs_text += RowText(row) + " ";
    // Non-fatal, so a disagreement is reported and the following queries still run.
    ADD_FAILURE() << statement << "\n here:   " << ours.size() << " rows " << ours_text.substr(0, 2000)
                  << "\n sqlite: " << theirs.size() << " rows " << theirs_text.substr(0, 2000);
  }

  // The statements of a file: one a line, without the ';', comments skipped.
  static std::vector<std::string> Statements(const std::string& file) {
    // Found beside this source file through its compile-time path, so the source tree must be in
    // place when the test runs.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "agreement" / file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<std::string> statements;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.rfind("--", 0) == 0) continue;
      while (!line.empty() && (line.back() == ';' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
      // By now the trailing ';', blanks and the '\r' of a CRLF file are gone: "SELECT 1; \r" is
      // stored as "SELECT 1".
      statements.push_back(line);
    }
    return statements;
  }

  // Runs in file order, so a table must be created before its rows. Each test calls it first,
  // because its SQLite database starts empty.
  void LoadData() {
    for (const std::string& statement : Statements("agreement_data.sql")) Both(statement);
  }

  sqlite3* lite_ = nullptr;
};

TEST_F(AgreementTest, TheHeldApartSetAgreesWithSqlite) {
  LoadData();
  for (const std::string& statement : Statements("agreement_queries.sql")) {
    SCOPED_TRACE(statement);
    Both(statement);
    // A fatal assertion only returns from Both, so the loop must stop itself. This also catches a
    // fatal failure in LoadData, after one query.
    if (HasFatalFailure()) return;
  }
}

// Random queries of the shared subset over the same rows.
class QueryGenerator {
 public:
  explicit QueryGenerator(uint32_t seed) : random_(seed) {}

  std::string Next() {
    switch (Pick(5)) {
      case 0: return "SELECT " + EmpColumns() + " FROM emp WHERE " + Condition("", 3);
      case 1: {
        // Picked once and used twice, so the selected column is also the grouped one.
        const std::string group = Choose({"dept", "grade"});
        std::string query = "SELECT " + group + ", COUNT(*), SUM(grade), MIN(name), MAX(salary) FROM emp WHERE " +
                            Condition("", 2) + " GROUP BY " + group;
        if (Pick(2) == 0) query += " HAVING COUNT(*) > " + std::to_string(Pick(4));
        return query;
      }
      case 2:
        // The "e." prefix is needed because emp and dept both have an id. The condition tests only
        // emp, so a LEFT OUTER JOIN keeps employees without a department, with a NULL dname.
        return "SELECT e.id, d.dname, e.salary FROM emp e " + Choose({"INNER", "LEFT OUTER"}) +
               " JOIN dept d ON e.dept = d.id WHERE " + Condition("e.", 2);
      case 3:
        // Condition returns a single term, a NOT (...) or a parenthesised pair, so the appended
        // AND applies to the whole of it.
        return "SELECT e.id, p.pid, p.hours FROM emp e INNER JOIN proj p ON p.emp = e.id WHERE " +
               Condition("e.", 2) + " AND p.hours " + Compare() + " " + std::to_string(Pick(40));
      default:
        // The ORDER BY covers every selected column, so tied rows are identical and the lists
        // compare position by position.
        return "SELECT " + std::string(Pick(2) ? "DISTINCT " : "") + "dept, grade FROM emp WHERE " +
               Condition("", 2) + " ORDER BY dept, grade";
    }
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Choose(std::initializer_list<const char*> items) {
    return *(items.begin() + Pick(static_cast<int>(items.size())));
  }
  std::string Compare() { return Choose({"=", "<>", "<", ">", "<=", ">="}); }
  std::string EmpColumns() { return Choose({"id", "id, name", "name, salary, grade", "*"}); }
  std::string Term(const std::string& q) {
    switch (Pick(7)) {
      case 0: return q + "dept " + Compare() + " " + std::to_string(1 + Pick(9));
      case 1: return q + "salary " + Compare() + " " + std::to_string(400 + Pick(3600));
      // The lower bound is 1 to 3 and the upper 2 to 5, so "BETWEEN 3 AND 2" can occur; it matches
      // nothing, and both engines must say so.
      case 2: return q + "grade BETWEEN " + std::to_string(1 + Pick(3)) + " AND " + std::to_string(2 + Pick(4));
      case 3: return q + "grade IN (" + std::to_string(1 + Pick(5)) + ", " + std::to_string(1 + Pick(5)) + ")";
      case 4: return q + "name LIKE '" + Choose({"A", "M", "J", "C", "%x", "_a", "%1"}) + "%'";
      case 5: return q + "id " + Compare() + " " + std::to_string(Pick(62));
      default:
        return q + "dept IN (SELECT id FROM dept WHERE region = " + std::to_string(1 + Pick(3)) + ")";
    }
  }
  // Recursion ends at depth 0, or earlier one time in three, so a condition of depth 3 holds at
  // most 8 terms.
  std::string Condition(const std::string& q, int depth) {
    if (depth == 0 || Pick(3) == 0) return Term(q);
    const int shape = Pick(3);
    if (shape == 2) return "NOT (" + Condition(q, depth - 1) + ")";
    return "(" + Condition(q, depth - 1) + (shape == 0 ? " AND " : " OR ") + Condition(q, depth - 1) + ")";
  }

  // One stream feeds every choice, so adding or reordering a Pick changes all later queries for
  // the same seed.
  std::mt19937 random_;
};

TEST_F(AgreementTest, RandomQueriesOfTheSubsetAgree) {
  LoadData();
  const char* count_text = std::getenv("KELVO_AGREEMENT_QUERIES");
  const char* seed_text = std::getenv("KELVO_AGREEMENT_SEED");
  // A value that is not a number reads as 0, which loads the data and runs no queries.
  const int count = count_text ? std::atoi(count_text) : 300;
  const uint32_t seed = seed_text ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 20261212u;
  QueryGenerator generator(seed);
  for (int i = 0; i < count; ++i) {
    const std::string query = generator.Next();
    // To replay a failure at seed 7, query 12, set that seed and a count of at least 13, as each
    // query depends on the draws before it.
    SCOPED_TRACE("seed " + std::to_string(seed) + " query " + std::to_string(i));
    Both(query);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
