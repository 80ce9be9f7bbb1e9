// The customers' aging by brackets ("Análisis de Vencimientos", code 3 of
// "QZDLL06.DLL") over 20,000 customers and 200,000 receivable rows of the
// demo company, from the block the launcher fills to the report table,
// beside the same aggregation in SQLite on the same rows: the open debit
// and credit-note balances, signed, summed per customer into the five
// brackets of the working date and the total, in code order (counter
// x_sqlite, the ratio of the times; the goal is 3 at most). Counter rows:
// the report's rows (the customers with a balance and the percentages);
// same_total: 1 when both give the same grand total.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/pascal_format.h"
#include "reports/customer_block.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_table.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::TNoProgress;
using kelvo_bench::HistoryTable;

constexpr int kCustomers = 20000;
constexpr int kRowsPerCustomer = 10;
// The working date of the company: 15/03/2026.
const TDateTime kToday = EncodeDate(2026, 3, 15);

struct TLedgerRowSpec {
  int Kind;
  int64_t Balance;  // in units of 0.0001
  int DueOffset;    // days from the working date
};

// Row i of customer c: invoices due from 120 days ago to 40 days ahead,
// half of them partly paid, a payment (balance 0) and a credit note.
TLedgerRowSpec Spec(int c, int i) {
  const int kind = i == 8 ? 4 : i == 9 ? 7 : 1;
  const int64_t balance = kind == 4 ? 0 : kind == 7 ? 25000 : (i % 2 == 0 ? 1000000 + c : 500000);
  return {kind, balance, ((c * 7 + i * 17) % 160) - 120};
}

struct TAgingData {
  TAgingData() {
    Company();
    RegisterCustomerReports();
    nuxtor::TNUXTORTable& customers = Company().modules->ClientesFiles.FC_CLIENTE;
    nuxtor::TNUXTORTable& ledger = HistoryTable("Scuentasxcobrar");
    sqlite3_open(":memory:", &sqlite);
    sqlite3_exec(sqlite,
                 "CREATE TABLE Sclientes (FC_CODIGO TEXT PRIMARY KEY, FC_DESCRIPCION TEXT, FC_STATUS INTEGER,"
                 " FC_RIF TEXT, FC_VENDEDOR TEXT, FC_ZONA TEXT, FC_COBRADOR TEXT);"
                 "CREATE TABLE Scuentasxcobrar (FCC_CODIGO TEXT, FCC_TIPOTRANSACCION INTEGER, FCC_NUMERO TEXT,"
                 " FCC_FECHAEMISION REAL, FCC_FECHAVENCIMIENTO REAL, FCC_MONTODOCUMENTO INTEGER,"
                 " FCC_SALDODOCUMENTO INTEGER, FCC_MONEDA INTEGER);"
                 "CREATE INDEX FCC_CLIENTE ON Scuentasxcobrar(FCC_CODIGO);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* customer = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Sclientes VALUES (?,?,1,'J-1','','','')", -1, &customer, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Scuentasxcobrar VALUES (?,?,?,?,?,?,?,1)", -1, &row, nullptr);
    for (int c = 0; c < kCustomers; ++c) {
      const std::string code = Code("B%06d", c);
      const std::string name = "Cliente " + std::to_string(c);
      customers.Insert();
      customers.FieldByName("FC_CODIGO")->SetAsString(code);
      customers.FieldByName("FC_DESCRIPCION")->SetAsString(name);
      customers.FieldByName("FC_STATUS")->SetAsBoolean(true);
      customers.FieldByName("FC_RIF")->SetAsString("J-1");
      customers.Post();
      sqlite3_bind_text(customer, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(customer, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(customer);
      sqlite3_reset(customer);
      for (int i = 0; i < kRowsPerCustomer; ++i) {
        const TLedgerRowSpec spec = Spec(c, i);
        const std::string number = Code("%08d", c * kRowsPerCustomer + i);
        const TDateTime due = kToday + spec.DueOffset;
        const TDateTime emission = due - 30;
        const Currency balance = Currency::FromScaled(spec.Balance);
        ledger.Insert();
        ledger.FieldByName("FCC_CODIGO")->SetAsString(code);
        ledger.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(spec.Kind);
        ledger.FieldByName("FCC_NUMERO")->SetAsString(number);
        ledger.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(emission);
        if (spec.Kind != 4) ledger.FieldByName("FCC_FECHAVENCIMIENTO")->SetAsDateTime(due);
        ledger.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Currency::FromScaled(1000000 + c));
        ledger.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(balance);
        ledger.FieldByName("FCC_MONEDA")->SetAsInteger(1);
        ledger.Post();
        sqlite3_bind_text(row, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(row, 2, spec.Kind);
        sqlite3_bind_text(row, 3, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 4, emission);
        if (spec.Kind != 4) sqlite3_bind_double(row, 5, due);
        else sqlite3_bind_null(row, 5);
        sqlite3_bind_int64(row, 6, 1000000 + c);
        sqlite3_bind_int64(row, 7, spec.Balance);
        sqlite3_step(row);
        sqlite3_reset(row);
      }
    }
    sqlite3_finalize(customer);
    sqlite3_finalize(row);
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);

    bytes.assign(dll_block::kSize, 0);
    TReportBlock block(bytes);
    TCustomerLauncherState launcher;
    launcher.Mode = 3;
    launcher.Caption = "Análisis de Vencimientos ";
    launcher.Desde = "B000000";  // the demo's own customers left out
    launcher.Hasta = "B999999";
    TCommonFields fields;
    fields.Title = launcher.Caption;
    fields.Accounting = true;
    fields.PriceNames = true;
    FillCommonPart(block, Settings(), fields);
    FillCustomerBlock(block, launcher, TCustomerFilterState{});
  }
  ~TAgingData() { sqlite3_close(sqlite); }

  // The report table of code 3, as the runner asks for it.
  TReportTable Ours() const {
    TReportBlock block(const_cast<std::vector<uint8_t>&>(bytes));
    std::unique_ptr<TReportContent> content = CreateReportContent("QZDLL06.DLL", 3);
    std::optional<TReportDates> dates;
    std::string wrong;
    if (auto date_fields = content->DateFields())
      dates = ReadReportDates(block, date_fields->first, date_fields->second, wrong);
    TNoProgress progress;
    return content->Select(TReportRequest{block, 3, true, dates}, progress);
  }

  // The same brackets in SQLite: one row per customer, every column read;
  // the grand total in units of 0.0001.
  int64_t Theirs(int64_t& customers) const {
    static const char* text =
        "SELECT c.FC_CODIGO, c.FC_DESCRIPCION,"
        " SUM(CASE WHEN b.days < 1 THEN b.v ELSE 0 END), SUM(CASE WHEN b.days BETWEEN 1 AND 30 THEN b.v ELSE 0 END),"
        " SUM(CASE WHEN b.days BETWEEN 31 AND 60 THEN b.v ELSE 0 END),"
        " SUM(CASE WHEN b.days BETWEEN 61 AND 90 THEN b.v ELSE 0 END), SUM(CASE WHEN b.days > 90 THEN b.v ELSE 0 END),"
        " SUM(b.v)"
        " FROM (SELECT FCC_CODIGO AS code,"
        "   CASE WHEN FCC_FECHAVENCIMIENTO IS NULL THEN 0 ELSE CAST(?1 - FCC_FECHAVENCIMIENTO AS INTEGER) END AS days,"
        "   CASE WHEN FCC_TIPOTRANSACCION IN (5, 7) THEN -FCC_SALDODOCUMENTO ELSE FCC_SALDODOCUMENTO END AS v"
        "   FROM Scuentasxcobrar WHERE FCC_SALDODOCUMENTO > 0 AND FCC_TIPOTRANSACCION IN (1, 2, 3, 5, 7, 8, 10)) b"
        " JOIN Sclientes c ON c.FC_CODIGO = b.code WHERE c.FC_STATUS = 1 AND c.FC_CODIGO BETWEEN 'B000000' AND 'B999999'"
        " GROUP BY c.FC_CODIGO ORDER BY c.FC_CODIGO";
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(sqlite, text, -1, &query, nullptr);
    sqlite3_bind_double(query, 1, kToday);
    int64_t total = 0;
    customers = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      for (int c = 0; c < 7; ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
      total += sqlite3_column_int64(query, 7);
      ++customers;
    }
    sqlite3_finalize(query);
    return total;
  }

  sqlite3* sqlite = nullptr;
  std::vector<uint8_t> bytes;
};

TAgingData& Data() {
  static TAgingData data;
  return data;
}

void BM_CustomerAging(benchmark::State& state) {
  TAgingData& data = Data();
  double ours = 0, theirs = 0;
  std::size_t rows = 0;
  Currency our_total;
  int64_t their_total = 0, their_customers = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const TReportTable table = data.Ours();
    const auto middle = std::chrono::steady_clock::now();
    their_total = data.Theirs(their_customers);
    const auto end = std::chrono::steady_clock::now();
    rows = table.Rows.size();
    our_total = Currency();
    for (const auto& row : table.Rows)
      if (row.Summed) our_total += row.Cells.back().Value;
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["x_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["sqlite_rows"] = static_cast<double>(their_customers);
  state.counters["same_total"] = our_total.Scaled() == their_total ? 1 : 0;
}
BENCHMARK(BM_CustomerAging)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
