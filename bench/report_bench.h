// What the report benchmarks share: a progress that never stops a run,
// fixed-width codes for the rows they write, and one code's run from the
// block to its table or to its prepared pages, as the runner does it.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "printing/report/text_measurer.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_layout.h"

namespace kelvo_bench {

class TNoProgress : public TReportProgress {
 public:
  bool Step(int64_t, int64_t) override { return true; }
  bool Cancelled() const override { return false; }
};

// `n` written by the printf `format` ("P%05d").
inline std::string Code(const char* format, int n) {
  char text[24];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// One run of (`library`, `code`) on the block `bytes`: its table, and with
// `pages` its prepared pages too (the sheet, the layout, every band).
struct TReportRunResult {
  TReportTable Table;
  int Pages = 0;
};
inline TReportRunResult RunReportCode(const char* library, int32_t code, std::vector<uint8_t> bytes, bool pages) {
  TReportBlock block(bytes);
  std::unique_ptr<TReportContent> content = CreateReportContent(library, code);
  TReportRunResult result;
  if (!content) return result;
  TReportRequest request{block, code, true, std::nullopt};
  if (const auto fields = content->DateFields()) {
    std::string wrong;
    request.Dates = ReadReportDates(block, fields->first, fields->second, wrong);
  }
  TNoProgress progress;
  result.Table = content->Select(request, progress);
  if (!pages) return result;
  BenchApplication();
  const FontTextMeasurer measurer;  // one per run, as the runner makes it
  const QDateTime now(QDate(2026, 3, 15), QTime(10, 30));
  const TReportSheet sheet = MakeReportSheet(block, content->SheetLines(request), request.Dates, now);
  result.Pages = content->Prepare(result.Table, sheet, TReportPageSetup{}, measurer, now, {}).PageCount();
  return result;
}

// `count` products "<prefix>00000"… in the company's Sinventario (department
// "GEN", unit "UND") and in the SQLite table Sinventario (FI_CODIGO,
// FI_DESCRIPCION, FI_UNIDAD), made here.
inline void AddReportProducts(sqlite3* sqlite, const std::string& prefix, int count) {
  sqlite3_exec(sqlite, "CREATE TABLE Sinventario (FI_CODIGO TEXT PRIMARY KEY, FI_DESCRIPCION TEXT, FI_UNIDAD TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* product = nullptr;
  sqlite3_prepare_v2(sqlite, "INSERT INTO Sinventario VALUES (?,?,'UND')", -1, &product, nullptr);
  nuxtor::TNUXTORTable& products = Company().modules->InventarioFiles.FI_INVENTARIOS;
  for (int p = 0; p < count; ++p) {
    const std::string code = Code((prefix + "%05d").c_str(), p), name = "Producto " + code;
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString(name);
    products.FieldByName("FI_UNIDAD")->SetAsString("UND");
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_MONEDA")->SetAsInteger(1);
    products.Post();
    sqlite3_bind_text(product, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(product, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(product);
    sqlite3_reset(product);
  }
  sqlite3_finalize(product);
}

// Runs the query `text` (?1 and ?2 bound to `from` and `to`) to its end,
// every column of every row read; the sum of its column `summed` and, in
// `rows`, its rows.
inline int64_t SqliteSum(sqlite3* sqlite, const char* text, double from, double to, int summed, int64_t& rows) {
  sqlite3_stmt* query = nullptr;
  rows = 0;
  if (sqlite3_prepare_v2(sqlite, text, -1, &query, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "SQLite: %s\n", sqlite3_errmsg(sqlite));
    return -1;
  }
  sqlite3_bind_double(query, 1, from);
  sqlite3_bind_double(query, 2, to);
  int64_t sum = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(query); ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
    sum += sqlite3_column_int64(query, summed);
    ++rows;
  }
  sqlite3_finalize(query);
  return sum;
}

// The column titled `title` of `table` (0 when none is).
inline std::size_t ReportColumn(const TReportTable& table, const std::string& title) {
  for (std::size_t c = 0; c < table.Columns.size(); ++c)
    if (table.Columns[c].Title == title) return c;
  return 0;
}

// The sum of column `title` over the summed rows of `table`.
inline Currency ReportColumnSum(const TReportTable& table, const std::string& title) {
  const std::size_t c = ReportColumn(table, title);
  Currency sum;
  for (const TReportRow& row : table.Rows)
    if (row.Summed) sum += row.Cells[c].Value;
  return sum;
}

// Our run of (`library`, `code`) on `block` beside `theirs`, once per
// iteration: counters x_sqlite (the ratio of the times), rows,
// sqlite_rows, pages (with `pages`) and same_sums (1 when the sum of our
// column `column` equals what `theirs` answers, in units of 0.0001).
inline void CompareReportWithSqlite(benchmark::State& state, const char* library, int32_t code,
                                    const std::vector<uint8_t>& block, bool pages, const std::string& column,
                                    const std::function<int64_t(int64_t& rows)>& theirs) {
  double our_seconds = 0, their_seconds = 0;
  TReportRunResult result;
  int64_t their_sum = 0, their_rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = RunReportCode(library, code, block, pages);
    const auto middle = std::chrono::steady_clock::now();
    their_sum = theirs(their_rows);
    const auto end = std::chrono::steady_clock::now();
    our_seconds += std::chrono::duration<double>(middle - start).count();
    their_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["x_sqlite"] = their_seconds > 0 ? our_seconds / their_seconds : 0;
  state.counters["rows"] = static_cast<double>(result.Table.Rows.size());
  state.counters["sqlite_rows"] = static_cast<double>(their_rows);
  if (pages) state.counters["pages"] = result.Pages;
  state.counters["same_sums"] = ReportColumnSum(result.Table, column).Scaled() == their_sum ? 1 : 0;
}

}  // namespace kelvo_bench
