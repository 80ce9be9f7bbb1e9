// The stored-format sales book's selections and rows on a month of 50,000
// sales documents and 5,000 receivable entries of the demo company
// (TVatBookSelection::Run: both selections, one withholding look-up per
// row, the book order) beside the same two queries in SQLite on the same
// rows, every row's columns read (counter x_sqlite, the ratio of the
// times; the goal is 3 at most). Counter progress_calls: the progress the
// run reported; stopped: 1 when a progress answer of "stop" ended the run
// without rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench/bench_company.h"
#include "reports/runner/vat_book_selection.h"

namespace {

using kelvo_bench::Company;
using kelvo_bench::HistoryTable;

// Fills one month of rows twice, once in the demo company's tables and once in an in-memory SQLite
// database, then times the sales book selection on the first against two plain queries on the
// second. TBookMonth holds both copies and the date filter, and Month() builds it once, before the
// timed loop. Each iteration runs the selection and then SqliteRows, adding up the two times
// separately, so the final ratio compares totals over the same rows. A last untimed run checks
// that a refused progress call ends the selection empty.
constexpr int kDocuments = 50000;
constexpr int kEntries = 5000;

// Spreads the rows evenly and in rising order over the 31 days, at noon. With 50,000 rows, i = 0
// gives day 1, i = 25,000 gives 1 + 15 = day 16 and i = 49,999 gives 1 + 30 = day 31, so the day
// stays inside March.
TDateTime DayOf(int i, int count) { return EncodeDate(2024, 3, 1 + (i * 31) / count) + 0.5; }

struct TBookMonth {
  TBookMonth() {
    Company();
    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& entries = HistoryTable("Scuentasxcobrar");
    sqlite3_open(":memory:", &sqlite);
    // The indexes give SQLite a path by date, and the closing BEGIN puts all 55,000 inserts into
    // one transaction instead of one each. The COMMIT after the second loop ends it.
    sqlite3_exec(sqlite,
                 "CREATE TABLE SOperacionInv (FTI_TIPO INTEGER, FTI_DOCUMENTO TEXT, FTI_FECHAEMISION REAL,"
                 " FTI_RESPONSABLE TEXT, FTI_SERIE TEXT, FTI_STATUS INTEGER, FTI_VISIBLE INTEGER,"
                 " FTI_AUTOINCREMENT INTEGER, FTI_IMPUESTO1MONTO INTEGER, FTI_IMPUESTO2MONTO INTEGER,"
                 " FTI_BASEIMPONIBLE INTEGER, FTI_TOTALNETO INTEGER);"
                 "CREATE INDEX FTI_FECHA ON SOperacionInv(FTI_FECHAEMISION);"
                 "CREATE TABLE Scuentasxcobrar (FCC_TIPOTRANSACCION INTEGER, FCC_NUMERO TEXT,"
                 " FCC_FECHAEMISION REAL, FCC_CODIGO TEXT, FCC_SERIE TEXT, FCC_AFECTALIBROVENTAS INTEGER,"
                 " FCC_VIENEDE INTEGER, FCC_CODIGOUNICO INTEGER, FCC_MTOIMPUESTO1 INTEGER, FCC_MTOIMPUESTO2 INTEGER);"
                 "CREATE INDEX FCC_FECHA ON Scuentasxcobrar(FCC_FECHAEMISION);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* doc = nullptr;
    // The literals must match what the loop writes to the company's table. Amounts are whole
    // numbers in ten-thousandths, so 16 is 160000 and 116 is 1160000.
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,?,?,'',1,1,?,160000,0,1000000,1160000)", -1,
                       &doc, nullptr);
    for (int i = 0; i < kDocuments; ++i) {
      // One document in 25 has type 12, which gives 2,000 of them beside 48,000 of type 11; both
      // types pass the query's filter.
      const int kind = i % 25 == 0 ? 12 : 11;
      // The leading 1 keeps the zeros and is then cut off: i = 7 gives 100000007 and so 00000007,
      // eight digits for the whole range.
      const std::string number = std::to_string(100000000 + i).substr(1);
      const std::string customer = "C" + std::to_string(i % 2000);
      const TDateTime when = DayOf(i, kDocuments);
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_RESPONSABLE")->SetAsString(customer);
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Currency::Parse("16"));
      documents.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Currency::Parse("100"));
      documents.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Currency::Parse("116"));
      documents.Post();
      sqlite3_bind_int(doc, 1, kind);
      // SQLITE_TRANSIENT makes SQLite copy the text, because a binding outlives sqlite3_reset
      // while the string dies with this turn of the loop.
      sqlite3_bind_text(doc, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_bind_text(doc, 4, customer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(doc, 5, i + 1);
      sqlite3_step(doc);
      sqlite3_reset(doc);
    }
    sqlite3_finalize(doc);
    sqlite3_stmt* entry = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Scuentasxcobrar VALUES (?,?,?,?,'',1,1,?,16000,0)", -1, &entry, nullptr);
    for (int i = 0; i < kEntries; ++i) {
      // Types 5 and 7 alternate, 2,500 of each, and both are in the second query's list.
      const int kind = i % 2 == 0 ? 5 : 7;
      const std::string number = "N" + std::to_string(i);
      const std::string customer = "C" + std::to_string(i % 2000);
      const TDateTime when = DayOf(i, kEntries);
      entries.Insert();
      entries.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
      entries.FieldByName("FCC_NUMERO")->SetAsString(number);
      entries.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(when);
      entries.FieldByName("FCC_CODIGO")->SetAsString(customer);
      entries.FieldByName("FCC_AFECTALIBROVENTAS")->SetAsBoolean(true);
      entries.FieldByName("FCC_VIENEDE")->SetAsInteger(1);
      entries.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Currency::Parse("1.60"));
      entries.Post();
      sqlite3_bind_int(entry, 1, kind);
      sqlite3_bind_text(entry, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(entry, 3, when);
      sqlite3_bind_text(entry, 4, customer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(entry, 5, i + 1);
      sqlite3_step(entry);
      sqlite3_reset(entry);
    }
    sqlite3_finalize(entry);
    // ANALYZE runs after the rows are in, so that SQLite plans its queries with statistics of the
    // full tables.
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
    options.Filters.Desde = EncodeDate(2024, 3, 1);
    // This is midnight at the start of the 31st, while the rows lie at noon. SqliteRows therefore
    // adds a day and compares with "less than", which lets in the whole of the 31st.
    options.Filters.Hasta = EncodeDate(2024, 3, 31);
  }
  ~TBookMonth() { sqlite3_close(sqlite); }

  // The two selections in SQLite, every column of every row read.
  int64_t SqliteRows() const {
    // All the rows made above meet the filters, so the count comes to 50,000 + 5,000 = 55,000.
    int64_t rows = 0;
    const char* queries[] = {
        "SELECT FTI_TIPO,FTI_DOCUMENTO,FTI_FECHAEMISION,FTI_RESPONSABLE,FTI_SERIE,FTI_AUTOINCREMENT,"
        "FTI_IMPUESTO1MONTO,FTI_IMPUESTO2MONTO,FTI_BASEIMPONIBLE,FTI_TOTALNETO FROM SOperacionInv"
        " WHERE (FTI_TIPO=11 OR FTI_TIPO=12) AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2"
        " AND FTI_STATUS=1 AND FTI_VISIBLE=1 ORDER BY FTI_FECHAEMISION",
        "SELECT FCC_CODIGO,FCC_SERIE,FCC_TIPOTRANSACCION,FCC_FECHAEMISION,FCC_CODIGOUNICO,FCC_MTOIMPUESTO1,"
        "FCC_MTOIMPUESTO2,FCC_NUMERO FROM Scuentasxcobrar WHERE FCC_TIPOTRANSACCION IN (1,2,5,7)"
        " AND FCC_AFECTALIBROVENTAS=1 AND FCC_VIENEDE=1 AND FCC_FECHAEMISION >= ?1 AND FCC_FECHAEMISION < ?2"
        " ORDER BY FCC_FECHAEMISION"};
    for (const char* text : queries) {
      sqlite3_stmt* query = nullptr;
      sqlite3_prepare_v2(sqlite, text, -1, &query, nullptr);
      sqlite3_bind_double(query, 1, options.Filters.Desde);
      sqlite3_bind_double(query, 2, options.Filters.Hasta + 1);
      while (sqlite3_step(query) == SQLITE_ROW) {
        // Asking for text makes SQLite convert the numbers and dates as well, so the comparison
        // pays for reading the columns and not just for stepping.
        for (int c = 0; c < sqlite3_column_count(query); ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
        ++rows;
      }
      sqlite3_finalize(query);
    }
    return rows;
  }

  sqlite3* sqlite = nullptr;
  TVatBookSelectionOptions options;
};

TBookMonth& Month() {
  static TBookMonth month;
  return month;
}

void BM_SalesBookSelection(benchmark::State& state) {
  TBookMonth& month = Month();
  double ours = 0, theirs = 0;
  int64_t progress_calls = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    TVatBookSelectionOptions options = month.options;
    // Answering true lets the run go on; the count adds up over the iterations and is divided by
    // them at the end.
    options.Progress = [&progress_calls](int) {
      ++progress_calls;
      return true;
    };
    const auto start = std::chrono::steady_clock::now();
    TVatBookSelection selection(*Company().modules);
    selection.Run(options);
    rows = selection.Rows.size();
    const auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(month.SqliteRows());
    const auto end = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  // A key pressed at the first progress: the run stops with no rows.
  TVatBookSelectionOptions stop = month.options;
  stop.Progress = [](int) { return false; };
  TVatBookSelection stopped(*Company().modules);
  const bool finished = stopped.Run(stop);
  state.counters["x_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["progress_calls"] = static_cast<double>(progress_calls) / static_cast<double>(state.iterations());
  // Both signs are needed: Run must answer false and leave Rows empty, otherwise the counter shows
  // 0.
  state.counters["stopped"] = !finished && stopped.Rows.empty() ? 1 : 0;
}
BENCHMARK(BM_SalesBookSelection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
