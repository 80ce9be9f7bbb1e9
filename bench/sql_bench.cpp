// SQL beside SQLite in the same binary, over the same rows and indexes.
// Planned reads: an indexed lookup (invoices of one customer, about 10 of
// 100,000 rows; also at 1,000,000 rows, where its time should grow by a
// small factor, not tenfold), a range on an indexed field, and a join of
// 10,000 customers with 100,000 invoices filtered by the customers' city;
// the range and the join again with a column outside the index selected
// (BM_SqlRangeRows, BM_SqlJoinRows), where SQLite too reads the rows.
// Both prepare each statement once. An iteration of ours places the
// filters (WHERE, join optimisation) and reads every planned row through
// the join forest; SQLite steps its prepared statement to the end. SQLite
// runs in WAL mode with synchronous=NORMAL; both get 2 MB of cache
// (sqlite_caches.h).
//
// Whole statements through the statement handle (BM_Statement*): each
// iteration executes the prepared statement and reads its result to the
// end: the lookup (canned, and live on the table's own cursor, where the
// whole row is selected so that the cursor's own filter takes the WHERE) and the
// join above; GROUP BY of 100,000 sales rows into 1,000 groups; INSERT ...
// SELECT of those rows into an emptied table; an UPDATE of all of them.
// The GROUP BY and the UPDATE again at 10,000, 100,000 and 1,000,000 rows
// (BM_Statement*Scale, the argument), whose time per row should stay
// about the same.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/sqlite_caches.h"
#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/sql/query_plan_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace {

using namespace nuxtor;

// Loads the same generated rows into our engine and into SQLite, then times equal SQL text on
// both. BenchDatabases opens the pair in one temporary directory; its two subclasses fill it, and
// DatabasesFor and Sales keep one filled pair per size, so that repeated benchmarks share it.
// RunOurs and RunSqlite time planned reads; RunStatement and RunSqliteStatement time whole
// executions. Rows are computed from a counter n alone, which makes both sides equal and lets the
// "rows" counters be checked against each other. Updates stay in the shared data.
constexpr int32_t kCustomers = 10000;

// Codes repeat every 10,000: 42 and 10042 both give "C0042". Counting invoices with the same
// function spreads them evenly, 10 per customer at 100,000 invoices and 100 at 1,000,000. The
// result is 5 characters long and fits the 8 of the Code and Customer fields.
std::string CustomerCode(int64_t n) {
  char code[16];
  std::snprintf(code, sizeof code, "C%04lld", static_cast<long long>(n % kCustomers));
  return code;
}

// The last digit of n picks the city, so each city has 1,000 of the 10,000 customers; "Maracay"
// takes those ending in 1.
const char* CityOf(int64_t n) {
  static const char* const kCities[] = {"Caracas", "Maracay", "Valencia", "Barquisimeto", "Merida",
                                        "Maracaibo", "Cumana", "Coro", "Barinas", "Puerto Ordaz"};
  return kCities[n % 10];
}

// The process number keeps simultaneous runs apart. A directory left under the same name is
// removed first, so tables are always created in an empty place.
std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("sql_bench_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// The engine with its expression services (a live result's WHERE becomes
// a cursor filter through them).
void StartEngine() {
  // The engine is shared by the whole process, while each new pair of databases calls this; only
  // the first call sets it up. Services and cache sizes are put in place before Initialize.
  if (DataEngine()->Initialized()) return;
  InstallExpressionServices(*DataEngine());
  kelvo_bench::UseSqliteSizedCaches();
  DataEngine()->Initialize("");
}

// Fills only these four properties and leaves the rest at their defaults. Integer fields pass a
// length of 0, string fields their size in characters.
TFieldDefinition Field(uint16_t number, const char* name, uint8_t type, uint16_t length) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// A fresh directory with a session of ours and an SQLite database in it.
class BenchDatabases {
 public:
  // The directory is made in the initialiser list, before the engine, the session and the SQLite
  // file that need it.
  explicit BenchDatabases(const std::string& name) : directory_(FreshDirectory(name)) {
    StartEngine();
    session_ = std::make_unique<TDataSession>(DataEngine());
    session_->SetPrivateDirectory(directory_);
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    sqlite3_open((directory_ + "/sqlite.db").c_str(), &sqlite_);
    sqlite3_exec(sqlite_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  }
  ~BenchDatabases() {
    // Both sides let go of their files before the directory is removed. db_ was obtained from the
    // session and must not be used once that is reset.
    sqlite3_close(sqlite_);
    session_.reset();
    std::filesystem::remove_all(directory_);
  }
  TDataDirectory* Database() const { return db_; }
  sqlite3* Sqlite() const { return sqlite_; }

 protected:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  // Obtained from session_ and not deleted here; the subclasses open their cursors on it.
  TDataDirectory* db_ = nullptr;
  sqlite3* sqlite_ = nullptr;
};

// customers (Code primary, City indexed) and invoices (Id primary, Customer
// indexed, Amount indexed) in both engines, built once per invoice count.
class Databases : public BenchDatabases {
 public:
  // The base constructor has finished by now, so db_ and sqlite_ are open when the builders use
  // them. The invoice count names the directory, which keeps the sizes apart.
  explicit Databases(int32_t invoices) : BenchDatabases(std::to_string(invoices)) {
    BuildOurs(invoices);
    BuildSqlite(invoices);
  }

 private:
  void BuildOurs(int32_t invoices) {
    {
      // The block limits the life of the customers cursor, which was opened for exclusive use, and
      // lets the names be used again for invoices.
      TTableCreateParams params;
      params.FieldDefinitions = {Field(1, "Code", kFieldTypeString, 8), Field(2, "City", kFieldTypeString, 20)};
      params.IndexDefinitions[0].KeyUnique = true;
      params.IndexDefinitions[0].KeyFieldCount = 1;
      params.IndexDefinitions[0].KeyFields[0] = 1;
      // Counts the indexes beyond the primary one at position 0: customers fills positions 0 and 1
      // and gives 1 here, invoices fills 0 to 2 and gives 2.
      params.NumberOfIndexes = 1;
      params.IndexDefinitions[1].IndexName = "ByCity";
      params.IndexDefinitions[1].KeyFieldCount = 1;
      params.IndexDefinitions[1].KeyFields[0] = 2;
      TDataCursor cursor(db_);
      cursor.SetTableName("customers");
      cursor.SetExclusive(true);
      cursor.CreateTable(params, false, true);
      // One buffer serves all rows, which is why InitRecord clears it before each row's fields are
      // put in.
      std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
      for (int32_t n = 0; n < kCustomers; ++n) {
        cursor.InitRecord(record.data());
        const std::string code = CustomerCode(n);
        cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(code.c_str()));
        cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(CityOf(n)));
        cursor.AppendRecord(record.data());
      }
    }
    TTableCreateParams params;
    params.FieldDefinitions = {Field(1, "Id", kFieldTypeInteger, 0), Field(2, "Customer", kFieldTypeString, 8),
                               Field(3, "Amount", kFieldTypeInteger, 0)};
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.NumberOfIndexes = 2;
    params.IndexDefinitions[1].IndexName = "ByCustomer";
    params.IndexDefinitions[1].KeyFieldCount = 1;
    params.IndexDefinitions[1].KeyFields[0] = 2;
    params.IndexDefinitions[2].IndexName = "ByAmount";
    params.IndexDefinitions[2].KeyFieldCount = 1;
    params.IndexDefinitions[2].KeyFields[0] = 3;
    TDataCursor cursor(db_);
    cursor.SetTableName("invoices");
    cursor.SetExclusive(true);
    cursor.CreateTable(params, false, true);
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t n = 0; n < invoices; ++n) {
      cursor.InitRecord(record.data());
      // PutField takes the address of the value in its native form: the four bytes of an integer
      // here, a zero-terminated text for the string fields.
      cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&n));
      const std::string customer = CustomerCode(n);
      cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(customer.c_str()));
      // Amounts run from 0 to 99,999 and then repeat, so each occurs once at 100,000 invoices and
      // ten times at 1,000,000.
      const int32_t amount = n % 100000;
      cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>(&amount));
      cursor.AppendRecord(record.data());
    }
  }

  void BuildSqlite(int32_t invoices) {
    // The same tables and indexes as on our side. The final BEGIN leaves a transaction open for
    // both loads, since otherwise SQLite would commit after every inserted row.
    sqlite3_exec(sqlite_,
                 "CREATE TABLE customers (Code TEXT PRIMARY KEY, City TEXT);"
                 "CREATE INDEX ByCity ON customers (City);"
                 "CREATE TABLE invoices (Id INTEGER PRIMARY KEY, Customer TEXT, Amount INTEGER);"
                 "CREATE INDEX ByCustomer ON invoices (Customer);"
                 "CREATE INDEX ByAmount ON invoices (Amount);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* customer = nullptr;
    sqlite3_prepare_v2(sqlite_, "INSERT INTO customers VALUES (?, ?)", -1, &customer, nullptr);
    for (int32_t n = 0; n < kCustomers; ++n) {
      const std::string code = CustomerCode(n);
      // SQLITE_TRANSIENT makes SQLite copy the code, whose string ends with this turn of the loop.
      // The city is a literal that lives as long as the program, so it is bound without a copy.
      sqlite3_bind_text(customer, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(customer, 2, CityOf(n), -1, SQLITE_STATIC);
      sqlite3_step(customer);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(customer);
    }
    sqlite3_finalize(customer);
    sqlite3_stmt* invoice = nullptr;
    sqlite3_prepare_v2(sqlite_, "INSERT INTO invoices VALUES (?, ?, ?)", -1, &invoice, nullptr);
    for (int32_t n = 0; n < invoices; ++n) {
      const std::string code = CustomerCode(n);
      sqlite3_bind_int(invoice, 1, n);
      sqlite3_bind_text(invoice, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(invoice, 3, n % 100000);
      sqlite3_step(invoice);
      sqlite3_reset(invoice);
    }
    sqlite3_finalize(invoice);
    // ANALYZE follows the load so that the planner has statistics on the filled indexes when the
    // benchmarks prepare their queries.
    sqlite3_exec(sqlite_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
};

// Builds a pair on the first request for a size and returns the same one afterwards. Callers ask
// for it before their timed loop, so the loading is not measured, and the reference stays valid
// because the map holds pointers.
Databases& DatabasesFor(int32_t invoices) {
  static std::map<int32_t, std::unique_ptr<Databases>> built;
  auto& entry = built[invoices];
  if (!entry) entry = std::make_unique<Databases>(invoices);
  return *entry;
}

// Finds the invoices with n = 42, 10042, 20042 and so on: 10 rows at 100,000 invoices and 100 at
// 1,000,000.
const char* const kLookup = "SELECT Id, Amount FROM invoices WHERE Customer = 'C0042'";
const char* const kLookupAll = "SELECT * FROM invoices WHERE Customer = 'C0042'";
// BETWEEN includes both ends, so at 100,000 invoices this yields 100 rows, the amounts 5000 to
// 5099.
const char* const kRange = "SELECT Id FROM invoices WHERE Amount BETWEEN 5000 AND 5099";
// The city leaves 1,000 customers with 10 invoices each at the smaller size, hence 10,000 joined
// rows.
const char* const kJoin =
    "SELECT c.Code, i.Id FROM customers c JOIN invoices i ON i.Customer = c.Code WHERE c.City = 'Maracay'";
// The range and the join above select only what SQLite's indexes hold
// (an index there keeps the row's Id), so it never reads an invoice row;
// ours reads every invoice the range yields. These select a column outside
// the index, so that both read the rows.
const char* const kRangeRows = "SELECT Id, Customer FROM invoices WHERE Amount BETWEEN 5000 AND 5099";
const char* const kJoinRows =
    "SELECT c.Code, i.Amount FROM customers c JOIN invoices i ON i.Customer = c.Code WHERE c.City = 'Maracay'";

void RunOurs(benchmark::State& state, const char* text) {
  Databases& databases = DatabasesFor(static_cast<int32_t>(state.range(0)));
  auto* statement = new TQueryStatement(databases.Database());
  // Prepared once, outside the loop; the loop only reads the plan again. The size comes from the
  // benchmark's argument, so every user of this function must be registered with Arg.
  statement->PrepareStatement(text, 1, 1);
  int64_t rows = 0;
  for (auto _ : state) {
    rows = ReadPlannedRows(*statement->GetDataQuery());
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  delete statement;
}

void RunSqlite(benchmark::State& state, const char* text) {
  Databases& databases = DatabasesFor(static_cast<int32_t>(state.range(0)));
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(databases.Sqlite(), text, -1, &statement, nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // Reads one column of each row so that the step is not without a consumer. In the joins this
      // is the text Code, which converts to 0; the value itself does not matter.
      benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
      ++rows;
    }
    // Rewinds the statement, so that the next iteration runs the query from its start.
    sqlite3_reset(statement);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sqlite3_finalize(statement);
}

void BM_SqlLookup_Ours(benchmark::State& state) { RunOurs(state, kLookup); }
void BM_SqlLookup_Sqlite(benchmark::State& state) { RunSqlite(state, kLookup); }
void BM_SqlRange_Ours(benchmark::State& state) { RunOurs(state, kRange); }
void BM_SqlRange_Sqlite(benchmark::State& state) { RunSqlite(state, kRange); }
void BM_SqlJoin_Ours(benchmark::State& state) { RunOurs(state, kJoin); }
void BM_SqlJoin_Sqlite(benchmark::State& state) { RunSqlite(state, kJoin); }
void BM_SqlRangeRows_Ours(benchmark::State& state) { RunOurs(state, kRangeRows); }
void BM_SqlRangeRows_Sqlite(benchmark::State& state) { RunSqlite(state, kRangeRows); }
void BM_SqlJoinRows_Ours(benchmark::State& state) { RunOurs(state, kJoinRows); }
void BM_SqlJoinRows_Sqlite(benchmark::State& state) { RunSqlite(state, kJoinRows); }

// ---- Whole statements ---------------------------------------------------------------

constexpr int32_t kSales = 100000;

// sales (Id primary, Grp = Id mod 1,000, Qty) and an empty copy, in both.
class SalesDatabases : public BenchDatabases {
 public:
  // The "sales" prefix separates this directory from the one Databases makes for the same number,
  // "sales100000" beside "100000".
  explicit SalesDatabases(int32_t sales = kSales) : BenchDatabases("sales" + std::to_string(sales)) {
    for (const char* name : {"sales", "sales_copy"}) {
      TTableCreateParams params;
      params.FieldDefinitions = {Field(1, "Id", kFieldTypeInteger, 0), Field(2, "Grp", kFieldTypeInteger, 0),
                                 Field(3, "Qty", kFieldTypeInteger, 0)};
      // Only Id is indexed, here and in SQLite. GROUP BY Grp therefore has no index to follow on
      // either side, and changing Qty touches no index key.
      params.IndexDefinitions[0].KeyUnique = true;
      params.IndexDefinitions[0].KeyFieldCount = 1;
      params.IndexDefinitions[0].KeyFields[0] = 1;
      TDataCursor cursor(db_);
      cursor.SetTableName(name);
      cursor.SetExclusive(true);
      cursor.CreateTable(params, false, true);
      // The copy is created with the same structure but left empty, as the target of INSERT ...
      // SELECT.
      if (std::strcmp(name, "sales") != 0) continue;
      std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
      for (int32_t n = 0; n < sales; ++n) {
        cursor.InitRecord(record.data());
        // At 100,000 rows each of the 1,000 groups gets 100 rows, at 10,000 rows 10. Row 1005 has
        // group 5 and quantity 1005 - 27 × 37 = 6.
        const int32_t group = n % 1000;
        const int32_t qty = n % 37;
        cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&n));
        cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(&group));
        cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>(&qty));
        cursor.AppendRecord(record.data());
      }
    }
    // The open BEGIN covers the whole load, which is committed after the last insert.
    sqlite3_exec(sqlite_,
                 "CREATE TABLE sales (Id INTEGER PRIMARY KEY, Grp INTEGER, Qty INTEGER);"
                 "CREATE TABLE sales_copy (Id INTEGER PRIMARY KEY, Grp INTEGER, Qty INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sqlite_, "INSERT INTO sales VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (int32_t n = 0; n < sales; ++n) {
      // The three values are the same functions of n as above; a change to one load has to be made
      // in the other, or the results stop being comparable.
      sqlite3_bind_int(insert, 1, n);
      sqlite3_bind_int(insert, 2, n % 1000);
      sqlite3_bind_int(insert, 3, n % 37);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(sqlite_, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
};

// Like DatabasesFor, one pair per size. Benchmarks of 100,000 rows with and without an argument
// share theirs, including the quantities that earlier updates have raised; the number of rows and
// groups is unaffected by those.
SalesDatabases& Sales(int32_t rows = kSales) {
  static std::map<int32_t, std::unique_ptr<SalesDatabases>> built;
  auto& entry = built[rows];
  if (!entry) entry = std::make_unique<SalesDatabases>(rows);
  return *entry;
}

// Executes the prepared statement each iteration and reads a SELECT's
// result to the end; `before` runs untimed ahead of each iteration.
void RunStatement(benchmark::State& state, TDataDirectory* database, const char* text, bool live,
                  const char* before = nullptr) {
  auto* statement = new TQueryStatement(database);
  // The wish for a live result is given before the statement is prepared.
  statement->SetWantLiveResult(live);
  statement->PrepareStatement(text, 1, 1);
  // Holds the statement that restores the starting state; it stays null when no such text is
  // given, and the loop then never pauses the clock.
  std::unique_ptr<TQueryStatement> reset;
  if (before != nullptr) {
    reset.reset(new TQueryStatement(database));
    reset->PrepareStatement(before, 1, 1);
  }
  int64_t rows = 0;
  std::string plan;
  for (auto _ : state) {
    if (reset) {
      // The clock stands still while the starting state is restored, so that only the measured
      // statement counts.
      state.PauseTiming();
      TDataCursor* ignored = nullptr;
      reset->ExecuteStatement(ignored, 0, nullptr, nullptr, false, plan);
      state.ResumeTiming();
    }
    TDataCursor* result = nullptr;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    // Stands for statements without a result cursor, INSERT and UPDATE. If there is a cursor, the
    // count starts again from zero and comes from the rows read.
    rows = statement->GetRowsAffected();
    if (result != nullptr) {
      // The buffer is sized from the result's own record, whose layout depends on the selected
      // columns. Reading stops at the first non-zero return.
      std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
      rows = 0;
      result->SetToBegin();
      while (result->GetNextRecord(record.data()) == 0) ++rows;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  reset.reset();
  delete statement;
}

void RunSqliteStatement(benchmark::State& state, sqlite3* database, const char* text, const char* before = nullptr) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(database, text, -1, &statement, nullptr);
  int64_t rows = 0;
  for (auto _ : state) {
    if (before != nullptr) {
      state.PauseTiming();
      sqlite3_exec(database, before, nullptr, nullptr, nullptr);
      state.ResumeTiming();
    }
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    // INSERT and UPDATE return no rows, so their count comes from the last change. A SELECT that
    // found nothing would show the count of an earlier change here, but the queries passed in all
    // return rows.
    if (rows == 0) rows = sqlite3_changes(database);
    // Needed before the statement can be executed again in the next iteration.
    sqlite3_reset(statement);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sqlite3_finalize(statement);
}

// Gives 1,000 result rows at each size used, because the smallest, 10,000 rows, already fills
// every group.
const char* const kGroupBy = "SELECT Grp, COUNT(*), SUM(Qty) FROM sales GROUP BY Grp";
// Copies the Ids into the copy's unique primary key, so a second run needs the copy emptied first;
// that is what the DELETE passed as `before` does.
const char* const kInsertSelect = "INSERT INTO sales_copy SELECT Id, Grp, Qty FROM sales";
// Changes every row and is not undone: after three iterations each quantity is 3 higher. The work
// stays the same, since the row count does not change.
const char* const kUpdate = "UPDATE sales SET Qty = Qty + 1";

void BM_StatementLookup_Ours(benchmark::State& state) {
  RunStatement(state, DatabasesFor(100000).Database(), kLookup, false);
}
// Selects all columns and asks for a live result; the other lookup takes two columns as a canned
// one. Both find the same 10 invoices.
void BM_StatementLookupLive_Ours(benchmark::State& state) {
  RunStatement(state, DatabasesFor(100000).Database(), kLookupAll, true);
}
void BM_StatementLookup_Sqlite(benchmark::State& state) {
  RunSqliteStatement(state, DatabasesFor(100000).Sqlite(), kLookup);
}
void BM_StatementJoin_Ours(benchmark::State& state) {
  RunStatement(state, DatabasesFor(100000).Database(), kJoin, false);
}
void BM_StatementJoin_Sqlite(benchmark::State& state) {
  RunSqliteStatement(state, DatabasesFor(100000).Sqlite(), kJoin);
}
void BM_StatementGroupBy_Ours(benchmark::State& state) { RunStatement(state, Sales().Database(), kGroupBy, false); }
void BM_StatementGroupBy_Sqlite(benchmark::State& state) { RunSqliteStatement(state, Sales().Sqlite(), kGroupBy); }
// Each iteration must start from an empty copy, or the Ids of the previous one would collide.
void BM_StatementInsertSelect_Ours(benchmark::State& state) {
  RunStatement(state, Sales().Database(), kInsertSelect, false, "DELETE FROM sales_copy");
}
void BM_StatementInsertSelect_Sqlite(benchmark::State& state) {
  RunSqliteStatement(state, Sales().Sqlite(), kInsertSelect, "DELETE FROM sales_copy");
}
void BM_StatementUpdate_Ours(benchmark::State& state) { RunStatement(state, Sales().Database(), kUpdate, false); }
void BM_StatementUpdate_Sqlite(benchmark::State& state) { RunSqliteStatement(state, Sales().Sqlite(), kUpdate); }

// Time per row at each size, for comparing the sizes.
void PerRow(benchmark::State& state) {
  // Must follow the run, when the iteration count is final. Three iterations over 10,000 rows
  // report 30,000 items; the library turns that into items per second, so a steady rate across the
  // sizes means a steady time per row.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_StatementGroupByScale_Ours(benchmark::State& state) {
  RunStatement(state, Sales(static_cast<int32_t>(state.range(0))).Database(), kGroupBy, false);
  PerRow(state);
}
void BM_StatementGroupByScale_Sqlite(benchmark::State& state) {
  RunSqliteStatement(state, Sales(static_cast<int32_t>(state.range(0))).Sqlite(), kGroupBy);
  PerRow(state);
}
// The argument chooses the database, so each size updates its own table; the 100,000 one is the
// table BM_StatementUpdate_Ours uses as well.
void BM_StatementUpdateScale_Ours(benchmark::State& state) {
  RunStatement(state, Sales(static_cast<int32_t>(state.range(0))).Database(), kUpdate, false);
  PerRow(state);
}
void BM_StatementUpdateScale_Sqlite(benchmark::State& state) {
  RunSqliteStatement(state, Sales(static_cast<int32_t>(state.range(0))).Sqlite(), kUpdate);
  PerRow(state);
}

// These take no argument, because their functions fix the size at 100,000 rows themselves.
BENCHMARK(BM_StatementLookup_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementLookupLive_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementLookup_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementJoin_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementJoin_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementGroupBy_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementGroupBy_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementInsertSelect_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementInsertSelect_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementUpdate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementUpdate_Sqlite)->Unit(benchmark::kMillisecond);
// Each argument is a separate benchmark with its own table size. The first one to ask for a size
// also builds it, which can take a while at 1,000,000 rows but happens before the timed loop.
BENCHMARK(BM_StatementGroupByScale_Ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementGroupByScale_Sqlite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementUpdateScale_Ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementUpdateScale_Sqlite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The number of customers is the same at both sizes, so the larger one returns 100 rows per lookup
// instead of 10; compare the times with the "rows" counter in view.
BENCHMARK(BM_SqlLookup_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlLookup_Sqlite)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlRange_Ours)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlRange_Sqlite)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlJoin_Ours)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlJoin_Sqlite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlRangeRows_Ours)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlRangeRows_Sqlite)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlJoinRows_Ours)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlJoinRows_Sqlite)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
