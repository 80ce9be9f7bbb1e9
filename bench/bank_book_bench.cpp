// The bank book (code 5 of "QZDLL09.DLL") over 100,000 movements of a year
// on 50 accounts of the demo company, from 01/02 to 31/12 (January's
// movements make each account's "Saldo anterior"), from the launcher's
// block to the prepared pages, beside SQLite selecting and ordering the
// same rows: each account's signed sum before the start, then the
// movements of the dates by account, date and row (counter x_sqlite, the
// ratio of the times; the goal is 3 at most). Counters rows and
// sqlite_rows: the book's rows (movements and openings) and SQLite's;
// pages; same_sums: 1 when both give the same credits.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "reports/runner/bank_report.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;

constexpr int kMovements = 100000;
constexpr int kAccounts = 50;

// Days counted from 30/12/1899, the day zero of TDateTime: 01/01/2023 gives 44927.
double DateOf(int year, int month, int day) {
  return static_cast<double>(QDate(year, month, day).toJulianDay() - 2415019);
}

// Writes the same accounts and movements to the company's tables and to a SQLite database in
// memory, then prepares the block the report is launched with. Both sides must receive identical
// values, or their rows and sums could not be compared.
struct TBankYear {
  TBankYear() {
    TKelvoDataModules& m = *Company().modules;
    RegisterBankReports();
    const TKelvoSettings& s = Settings();
    const auto open = [&](nuxtor::TNUXTORTable& table, const char* name) {
      m.SistemaFiles.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &m.SistemaFiles.qzDataBaseI,
                               true);
    };
    sqlite3_open(":memory:", &sqlite);
    // The BEGIN at the end keeps the inserts below in one transaction, closed by the COMMIT after
    // the last movement. FTB_MONTO is an integer, so SQLite's sums are exact.
    sqlite3_exec(sqlite,
                 "CREATE TABLE Sbancos (FB_NOCUENTA TEXT PRIMARY KEY, FB_DESCRIPCION TEXT);"
                 "CREATE TABLE Stransbanco (FTB_ROW INTEGER PRIMARY KEY, FTB_BANCO TEXT, FTB_TIPO INTEGER,"
                 " FTB_DOCUMENTO TEXT, FTB_FECHA REAL, FTB_BENEFICIARIO TEXT, FTB_MONTO INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    nuxtor::TNUXTORTable banks, moves;
    open(banks, "Sbancos");
    open(moves, "Stransbanco");
    sqlite3_stmt* bank = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Sbancos VALUES (?,?)", -1, &bank, nullptr);
    for (int a = 0; a < kAccounts; ++a) {
      const std::string account = Code("0199-0000-00-%010d", a), name = "Banco " + std::to_string(a);
      banks.Append();
      banks.FieldByName("FB_NOCUENTA")->SetAsString(account);
      banks.FieldByName("FB_DESCRIPCION")->SetAsString(name);
      banks.FieldByName("FB_MONEDA")->SetAsString("1");
      banks.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
      banks.Post();
      // SQLITE_TRANSIENT makes SQLite keep its own copy of the text, as the strings live for one
      // pass of the loop.
      sqlite3_bind_text(bank, 1, account.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(bank, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(bank);
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(bank);
    }
    sqlite3_finalize(bank);
    sqlite3_stmt* move = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Stransbanco VALUES (?,?,?,?,?,?,?)", -1, &move, nullptr);
    for (int i = 0; i < kMovements; ++i) {
      // 7 and 50 have no common factor, so the movements rotate over all the accounts, 2,000 to
      // each.
      const std::string account = Code("0199-0000-00-%010d", (i * 7) % kAccounts);
      const int kind = i % 6;
      const std::string document = Code("D%07d", i), payee = "Beneficiario " + std::to_string(i % 300);
      // The integer division spreads the movements over days 0 to 364 in rising order: movement
      // 50,000 falls on day 182 (2 July) and the last one on 31 December.
      const double when = DateOf(2023, 1, 1) + (i * 365) / kMovements;
      // In units of 0.0001, so the amounts are whole numbers from 1 to 997. The same integer goes
      // to SQLite and, through FromScaled, to the table.
      const int64_t amount = 10000 * (1 + i % 997);
      moves.Append();
      moves.FieldByName("FTB_BANCO")->SetAsString(account);
      moves.FieldByName("FTB_TIPO")->SetAsInteger(kind);
      moves.FieldByName("FTB_DOCUMENTO")->SetAsString(document);
      moves.FieldByName("FTB_FECHA")->SetAsFloat(when);
      moves.FieldByName("FTB_BENEFICIARIO")->SetAsString(payee);
      moves.FieldByName("FTB_MONTO")->SetAsCurrency(Currency::FromScaled(amount));
      moves.FieldByName("FTB_USER")->SetAsInteger(1);
      moves.Post();
      // Numbers the rows from 1 in the order they are appended; the movements query uses it to
      // order those of one account and day.
      sqlite3_bind_int(move, 1, i + 1);
      sqlite3_bind_text(move, 2, account.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(move, 3, kind);
      sqlite3_bind_text(move, 4, document.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(move, 5, when);
      sqlite3_bind_text(move, 6, payee.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(move, 7, amount);
      sqlite3_step(move);
      sqlite3_reset(move);
    }
    sqlite3_finalize(move);
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);

    bytes.assign(dll_block::kSize, 0);
    TReportBlock b(bytes);
    FillCommonPart(b, Settings(), {});
    using namespace dll_block;
    b.SetText(Dll_Operaciones, "111111");
    b.SetText(Dll_StatusOperaciones, "5");
    // These two dates must agree with `from` and `to` in Theirs, which select the same period in
    // SQLite.
    b.SetText(Dll_FilterMarca, "01/02/2023");
    b.SetText(Dll_FilterUnidad, "31/12/2023");
    b.SetText(Dll_PreciosIncluidos, "0");
    b.SetText(Dll_Precios1, "0");
    b.SetInteger(Dll_DecimalAllowMto, 2);
  }
  // The statements were finalized in the constructor; sqlite3_close refuses to close a connection
  // that still has open ones.
  ~TBankYear() { sqlite3_close(sqlite); }

  // The openings, then the movements in the book's order; the credits of
  // the movements in units of 0.0001.
  int64_t Theirs(int64_t& rows) const {
    // Kinds 0, 1 and 4 subtract and the others add. The condition on ?2 always holds here; it lets
    // this query take the same two parameters as the next one. January holds 8,494 movements that
    // reach every account, so this gives 50 rows.
    static const char* openings =
        "SELECT FTB_BANCO, b.FB_DESCRIPCION, SUM(CASE WHEN FTB_TIPO IN (0, 1, 4) THEN -FTB_MONTO ELSE FTB_MONTO END)"
        " FROM Stransbanco LEFT JOIN Sbancos b ON b.FB_NOCUENTA = FTB_BANCO"
        " WHERE FTB_FECHA < ?1 AND ?2 > 0 GROUP BY FTB_BANCO ORDER BY FTB_BANCO";
    static const char* movements =
        "SELECT FTB_BANCO, FTB_FECHA, FTB_TIPO, FTB_DOCUMENTO, FTB_BENEFICIARIO,"
        " CASE WHEN FTB_TIPO IN (0, 1, 4) THEN FTB_MONTO ELSE 0 END,"
        " CASE WHEN FTB_TIPO IN (0, 1, 4) THEN 0 ELSE FTB_MONTO END"
        " FROM Stransbanco WHERE FTB_FECHA >= ?1 AND FTB_FECHA < ?2 ORDER BY FTB_BANCO, FTB_FECHA, FTB_ROW";
    // `to` is the day after the last one because the query compares with "<", which takes in the
    // whole of 31/12.
    const double from = DateOf(2023, 2, 1), to = DateOf(2024, 1, 1);
    int64_t opening_rows = 0;
    // The sum of the openings is not used; the query runs for its work and its row count.
    kelvo_bench::SqliteSum(sqlite, openings, from, to, 2, opening_rows);
    // Column 6, counting from 0, is the second CASE: the amounts of the kinds other than 0, 1 and
    // 4. The period selects 91,506 movements.
    const int64_t credits = kelvo_bench::SqliteSum(sqlite, movements, from, to, 6, rows);
    rows += opening_rows;
    return credits;
  }

  sqlite3* sqlite = nullptr;
  std::vector<uint8_t> bytes;
};

void BM_BankBookToPages(benchmark::State& state) {
  // Static, so the year is loaded once, before the comparison starts, and the lambda can use it
  // without a capture.
  static TBankYear year;
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL09.DLL", 5, year.bytes, true, "Créditos",
                                       [](int64_t& rows) { return year.Theirs(rows); });
}
BENCHMARK(BM_BankBookToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
