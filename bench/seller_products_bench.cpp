// The items sold by seller and product (code 4 of "QZDLL05.DLL") over a
// year of 10,000 invoices with 100,000 lines (20 sellers, 2,000 products)
// of the demo company, from the launcher's block to the report table,
// beside SQLite's GROUP BY seller and product on the same rows (counter
// x_sqlite, the ratio of the times; the goal is 3 at most). Counter rows:
// the report's rows; same_units: 1 when both give the same units.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/pascal_format.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_table.h"
#include "reports/runner/seller_reports.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::TNoProgress;
using kelvo_bench::HistoryTable;

constexpr int kDocuments = 10000;
constexpr int kLinesPerDocument = 10;
constexpr int kSellers = 20;
constexpr int kProducts = 2000;

struct TSellerYear {
  TSellerYear() {
    Company();
    RegisterSellerReports();
    nuxtor::TNUXTORTable& sellers = Company().modules->ClientesFiles.FV_VENDEDORE;
    for (int s = 0; s < kSellers; ++s) {
      sellers.Insert();
      sellers.FieldByName("FV_CODIGO")->SetAsString(Code("V%02d", s));
      sellers.FieldByName("FV_DESCRIPCION")->SetAsString("Vendedor " + std::to_string(s));
      sellers.FieldByName("FV_STATUS")->SetAsBoolean(true);
      sellers.Post();
    }
    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = HistoryTable("SDetalleVenta");
    sqlite3_open(":memory:", &sqlite);
    sqlite3_exec(sqlite,
                 "CREATE TABLE SOperacionInv (FTI_AUTOINCREMENT INTEGER PRIMARY KEY, FTI_TIPO INTEGER,"
                 " FTI_STATUS INTEGER, FTI_FECHAEMISION REAL, FTI_VENDEDORASIGNADO TEXT);"
                 "CREATE TABLE SDetalleVenta (FDI_OPERACION_AUTOINCREMENT INTEGER, FDI_CODIGO TEXT,"
                 " FDI_CANTIDAD INTEGER, FDI_PRECIOCONDESCUENTO INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* doc = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,?,?)", -1, &doc, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleVenta VALUES (?,?,?,?)", -1, &line, nullptr);
    int line_number = 0;
    for (int i = 0; i < kDocuments; ++i) {
      const int kind = i % 20 == 0 ? 12 : 11;  // one return in twenty
      const std::string seller = Code("V%02d", i % kSellers);
      const TDateTime when = EncodeDate(2024, 1, 1) + (i * 365) / kDocuments + 0.5;
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(Code("%08d", i));
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
      documents.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString(seller);
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
      documents.Post();
      const int key = documents.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      sqlite3_bind_int(doc, 1, key);
      sqlite3_bind_int(doc, 2, kind);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_bind_text(doc, 4, seller.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(doc);
      sqlite3_reset(doc);
      for (int j = 0; j < kLinesPerDocument; ++j) {
        const std::string product = Code("P%05d", (i * 7 + j * 13) % kProducts);
        const int units = 1 + (i + j) % 5;
        lines.Insert();
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Code("%08d", i));
        lines.FieldByName("FDI_CODIGO")->SetAsString(product);
        lines.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Currency::FromInteger(units));
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Currency::FromInteger(10));
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_int(line, 1, key);
        sqlite3_bind_text(line, 2, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(line, 3, units);
        sqlite3_bind_int(line, 4, 10);
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(line);
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);

    bytes.assign(dll_block::kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "Productos por Vendedor";
    FillCommonPart(b, Settings(), fields);
    using namespace dll_block;
    b.SetText(Dll_MonedaLocal, "1");
    b.SetText(Dll_InitPeriodo, "01/01/2024");
    b.SetText(Dll_FinPeriodo, "31/12/2024");
    b.SetText(Dll_FiltroClasifica, "001");
    b.SetText(Dll_Operaciones, "1100010");
    b.SetText(Dll_FechaVencimiento, "0010");
    b.SetText(Dll_StatusOperaciones, "20000");
    b.SetText(Dll_Field6, "0");
    b.SetFlag(Dll_IncludeCosto, true);
  }
  ~TSellerYear() { sqlite3_close(sqlite); }

  TReportTable Ours() {
    TReportBlock block(bytes);
    std::string wrong;
    const auto dates = ReadReportDates(block, dll_block::Dll_InitPeriodo, dll_block::Dll_FinPeriodo, wrong);
    TNoProgress progress;
    return CreateReportContent("QZDLL05.DLL", 4)->Select(TReportRequest{block, 4, true, dates}, progress);
  }

  // The same sums in SQLite, every column of every group read; the units.
  int64_t Theirs(int64_t& groups) const {
    static const char* text =
        "SELECT d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO,"
        " SUM(CASE WHEN d.FTI_TIPO = 12 THEN -l.FDI_CANTIDAD ELSE l.FDI_CANTIDAD END),"
        " SUM(CASE WHEN d.FTI_TIPO = 12 THEN -1 ELSE 1 END * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO)"
        " FROM SDetalleVenta l JOIN SOperacionInv d ON d.FTI_AUTOINCREMENT = l.FDI_OPERACION_AUTOINCREMENT"
        " WHERE d.FTI_TIPO IN (11, 12) AND d.FTI_STATUS = 1 AND d.FTI_FECHAEMISION >= ?1 AND d.FTI_FECHAEMISION < ?2"
        " GROUP BY d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO ORDER BY d.FTI_VENDEDORASIGNADO, l.FDI_CODIGO";
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(sqlite, text, -1, &query, nullptr);
    sqlite3_bind_double(query, 1, EncodeDate(2024, 1, 1));
    sqlite3_bind_double(query, 2, EncodeDate(2025, 1, 1));
    int64_t units = 0;
    groups = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
      units += sqlite3_column_int64(query, 2);
      ++groups;
    }
    sqlite3_finalize(query);
    return units;
  }

  sqlite3* sqlite = nullptr;
  std::vector<uint8_t> bytes;
};

TSellerYear& Year() {
  static TSellerYear year;
  return year;
}

void BM_SellerProducts(benchmark::State& state) {
  TSellerYear& year = Year();
  double ours = 0, theirs = 0;
  std::size_t rows = 0;
  Currency our_units;
  int64_t their_units = 0, groups = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const TReportTable table = year.Ours();
    const auto middle = std::chrono::steady_clock::now();
    their_units = year.Theirs(groups);
    const auto end = std::chrono::steady_clock::now();
    rows = table.Rows.size();
    our_units = Currency();
    for (const auto& row : table.Rows) our_units += row.Cells[2].Value;
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["x_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["sqlite_rows"] = static_cast<double>(groups);
  state.counters["same_units"] = our_units == Currency::FromInteger(their_units) ? 1 : 0;
}
BENCHMARK(BM_SellerProducts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
