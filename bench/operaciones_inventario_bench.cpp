// The inventory operations with their products (code 1 of "QZDLL10.DLL")
// over a year of 10,000 charges and discharges with 100,000 item lines
// (2,000 products) of the demo company, from the launcher's block to the
// report table, beside SQLite grouping the same lines by product (counter
// x_sqlite, the ratio of the times; the goal is 3 at most). Counter rows:
// the report's rows; sqlite_rows: the products SQLite gives.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/pascal_format.h"
#include "reports/operaciones_block.h"
#include "reports/runner/operaciones_reports.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_table.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::TNoProgress;
using kelvo_bench::HistoryTable;

// With kLinesPerDocument this makes 10,000 * 10 = 100,000 lines.
constexpr int kDocuments = 10000;
constexpr int kLinesPerDocument = 10;
constexpr int kProducts = 2000;

// Holds the same year twice, in the company's history tables and in an SQLite database in memory,
// along with the filled launcher block. The constructor writes both copies in one loop from the
// same values, and Ours and Theirs then query them without changing them.
struct TOperationsYear {
  TOperationsYear() {
    // Makes sure the demo company exists before its history tables are asked for.
    Company();
    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = HistoryTable("SDetalleInv");
    sqlite3_open(":memory:", &sqlite);
    // The primary key on the documents serves the join in Theirs. The closing BEGIN puts the
    // inserts below into a single transaction, which is much quicker than one for each row.
    sqlite3_exec(sqlite,
                 "CREATE TABLE SOperacionInv (FTI_TIPO INTEGER, FTI_DOCUMENTO TEXT, FTI_STATUS INTEGER,"
                 " FTI_FECHAEMISION REAL, PRIMARY KEY (FTI_TIPO, FTI_DOCUMENTO));"
                 "CREATE TABLE SDetalleInv (FDI_TIPOOPERACION INTEGER, FDI_DOCUMENTO TEXT, FDI_CODIGO TEXT,"
                 " FDI_CANTIDAD INTEGER, FDI_COSTO INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* doc = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,?)", -1, &doc, nullptr);
    sqlite3_stmt* line = nullptr;
    // The fixed cost 12000 is 1.20 with four decimals, the same amount the engine's lines get from
    // Currency::Parse.
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleInv VALUES (?,?,?,?,12000)", -1, &line, nullptr);
    int line_number = 0;
    for (int i = 0; i < kDocuments; ++i) {
      // Documents 0, 3, 6 and so on are discharges: 3,334 of them against 6,666 charges.
      const int kind = i % 3 == 0 ? 3 : 2;  // a discharge for two charges
      const std::string number = Code("%08d", i);
      // Whole-number division spreads the documents over days 0 to 364: document 5000 gets 5000 *
      // 365 / 10000 = 182, which is 1 July, and the last one falls on 30 December 2024. None lies
      // outside the report's dates.
      const TDateTime when = EncodeDate(2024, 1, 1) + (i * 365) / kDocuments;
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
      documents.Post();
      sqlite3_bind_int(doc, 1, kind);
      // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on how
      // long the string lives.
      sqlite3_bind_text(doc, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_step(doc);
      // A stepped statement has to be reset before it can take new values.
      sqlite3_reset(doc);
      for (int j = 0; j < kLinesPerDocument; ++j) {
        const std::string product = Code("P%05d", (i * 7 + j * 13) % kProducts);
        const int units = 1 + (i + j) % 5;
        lines.Insert();
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
        lines.FieldByName("FDI_CODIGO")->SetAsString(product);
        // Runs on across documents and never restarts, so no two lines have the same number.
        lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
        lines.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Currency::FromInteger(units));
        lines.FieldByName("FDI_COSTO")->SetAsCurrency(Currency::Parse("1.20"));
        lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(when);
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_int(line, 1, kind);
        sqlite3_bind_text(line, 2, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(line, 4, units);
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(line);
    // ANALYZE comes after the rows are in, so SQLite plans its join from their real distribution.
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);

    // Sized before the block is laid over it. The Fill calls write the launcher's values here, and
    // Ours reads them back through a block of its own.
    bytes.assign(dll_block::kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = "Operaciones";
    fields.PriceNames = true;
    FillCommonPart(block, Settings(), fields);
    TOperacionesInventarioState l;
    l.Mode = 1;
    l.KindCaptions = {"Transferencias", "Cargos", "Descargos", "Ajustes", "Requisiciones", "Solicitudes de Cotización"};
    // The same days as in Theirs, where the end is written as before 1 January 2025.
    l.FechaDesde = "01/01/2024";
    l.FechaHasta = "31/12/2024";
    FillOperacionesInventarioBlock(block, l, {});
  }
  ~TOperationsYear() { sqlite3_close(sqlite); }

  // Starts from the block's bytes on each call, so reading the dates and creating the report are
  // part of the measured time, just as Theirs prepares its query anew.
  TReportTable Ours() {
    TReportBlock block(bytes);
    std::string wrong;
    const auto dates = ReadReportDates(block, dll_block::Dll_FiltroDesde, dll_block::Dll_FiltroHasta, wrong);
    TNoProgress progress;
    return MakeOperacionesReport(1)->Select({block, 1, true, dates}, progress);
  }

  // The same lines grouped by product in SQLite, every column read.
  int64_t Theirs() const {
    // One pass over the lines gives units and cost for charges (2) and discharges (3). The joined
    // document supplies the date and status, so a line without its document would not count.
    static const char* text =
        "SELECT l.FDI_CODIGO, SUM(CASE WHEN l.FDI_TIPOOPERACION = 2 THEN l.FDI_CANTIDAD ELSE 0 END),"
        " SUM(CASE WHEN l.FDI_TIPOOPERACION = 2 THEN l.FDI_CANTIDAD * l.FDI_COSTO ELSE 0 END),"
        " SUM(CASE WHEN l.FDI_TIPOOPERACION = 3 THEN l.FDI_CANTIDAD ELSE 0 END),"
        " SUM(CASE WHEN l.FDI_TIPOOPERACION = 3 THEN l.FDI_CANTIDAD * l.FDI_COSTO ELSE 0 END)"
        " FROM SDetalleInv l JOIN SOperacionInv d"
        " ON d.FTI_TIPO = l.FDI_TIPOOPERACION AND d.FTI_DOCUMENTO = l.FDI_DOCUMENTO"
        " WHERE d.FTI_TIPO IN (1, 2, 3, 4) AND d.FTI_STATUS = 1 AND d.FTI_FECHAEMISION >= ?1"
        " AND d.FTI_FECHAEMISION < ?2 GROUP BY l.FDI_CODIGO ORDER BY l.FDI_CODIGO";
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(sqlite, text, -1, &query, nullptr);
    sqlite3_bind_double(query, 1, EncodeDate(2024, 1, 1));
    sqlite3_bind_double(query, 2, EncodeDate(2025, 1, 1));
    int64_t products = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      // Reading the columns as text makes SQLite produce the values, as the report has to for its
      // table.
      for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
      ++products;
    }
    sqlite3_finalize(query);
    return products;
  }

  // Owned here. The statements are finalized where they are used, so the destructor can close the
  // connection.
  sqlite3* sqlite = nullptr;
  std::vector<uint8_t> bytes;
};

// The year is built on the first call, which BM_OperacionesInventario makes before its loop.
TOperationsYear& Year() {
  static TOperationsYear year;
  return year;
}

void BM_OperacionesInventario(benchmark::State& state) {
  TOperationsYear& year = Year();
  double ours = 0, theirs = 0;
  std::size_t rows = 0;
  int64_t products = 0;
  for (auto _ : state) {
    // The two sides run in turn within a pass and share the middle reading, so a slow spell of the
    // machine tends to touch both. The table lives until the end of the pass, so freeing it is in
    // neither time.
    const auto start = std::chrono::steady_clock::now();
    const TReportTable table = year.Ours();
    const auto middle = std::chrono::steady_clock::now();
    products = year.Theirs();
    const auto end = std::chrono::steady_clock::now();
    rows = table.Rows.size();
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  // A ratio of the summed times, which gives longer passes more weight than a mean of ratios
  // would.
  state.counters["x_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["sqlite_rows"] = static_cast<double>(products);
}
// The time the library reports covers both sides together; the counter holds the comparison.
BENCHMARK(BM_OperacionesInventario)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
