// The inventory reports of "QZDLL02.DLL" on 20,000 products of the demo
// company, each with its consolidated row (stock and average cost) and a
// stock row in each of 5 warehouses, beside SQLite on the same rows
// (counter x_sqlite, the ratio of the times; the goal is 3 at most):
//  - InventoryGeneralByWarehouseToPages: code 0 with costs and warehouse 2
//    chosen, to its prepared pages, beside SQLite joining the products with
//    their warehouse-2 stock rows and costs, in code order;
//  - InventoryKardex: code 5 from 01/07/2023 to 31/12/2023 over a year of
//    100,000 lines (50,000 sales, 50,000 purchases) on the first 2,000
//    products, beside the SQLite GROUP BY product giving the same sums
//    (entries and exits of the dates, the net from the start on, the stock
//    now and the cost).
// Counters rows and sqlite_rows: the rows of each; pages; same_sums: 1 when
// both give the same value (code 0) or the same exits (code 5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/cost_record.h"
#include "reports/inventory_block.h"
#include "reports/runner/inventory_reports.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::HistoryTable;

constexpr int kProducts = 20000;
constexpr int kWarehouses = 5;
constexpr int kMoved = 2000;  // products with movements
// With 2,000 moved products this gives each of them 25 lines in each table.
constexpr int kLines = 50000;  // per table

// Units in warehouse `w` (1-5) of product `p`; the consolidated stock is
// their sum.
int StockOf(int p, int w) { return 1 + (p + w) % 9; }
// Average cost of product `p` in units of 0.0001.
int64_t CostOf(int p) { return 10000 * (1 + p % 50); }

// Holds the SQLite side and, while being built, writes the same rows to the company's tables and
// to SQLite. Any change to a value must be made on both sides, or the compared sums part.
struct TInventoryData {
  TInventoryData() {
    TKelvoDataModules& m = *Company().modules;
    RegisterInventoryReports();
    sqlite3_open(":memory:", &sqlite);
    // The Sinventario rows that both queries join come from this call; the statements below create
    // the other three tables.
    kelvo_bench::AddReportProducts(sqlite, "IQ", kProducts);
    // Quantities are whole units and costs are integers in units of 0.0001, so their product is
    // exact and already scaled like Currency. The transaction opened here holds all the inserts
    // until the COMMIT at the end; otherwise each insert would be a transaction of its own.
    sqlite3_exec(sqlite,
                 "CREATE TABLE SFixed (FX_CODIGO TEXT PRIMARY KEY, FX_EXISTENCIA INTEGER, FX_COSTOPROMEDIO INTEGER);"
                 "CREATE TABLE SinvDep (FT_CODIGOPRODUCTO TEXT, FT_CODIGODEPOSITO INTEGER, FT_EXISTENCIA INTEGER);"
                 "CREATE INDEX FT_KEY ON SinvDep(FT_CODIGOPRODUCTO, FT_CODIGODEPOSITO);"
                 "CREATE TABLE SLineas (FDI_CODIGO TEXT, FDI_TIPOOPERACION INTEGER, FDI_FECHAOPERACION REAL,"
                 " FDI_CANTIDAD INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    nuxtor::TNUXTORTable& stock = HistoryTable("SinvDep");
    sqlite3_stmt* fixed_row = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SFixed VALUES (?,?,?)", -1, &fixed_row, nullptr);
    sqlite3_stmt* stock_row = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SinvDep VALUES (?,?,?)", -1, &stock_row, nullptr);
    for (int p = 0; p < kProducts; ++p) {
      const std::string code = Code("IQ%05d", p);
      int total = 0;
      for (int w = 1; w <= kWarehouses; ++w) {
        // Product 0 has 2, 3, 4, 5 and 6 units in warehouses 1 to 5, so its consolidated row gets
        // 20.
        total += StockOf(p, w);
        stock.Insert();
        stock.FieldByName("FT_TIPO")->SetAsInteger(4);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(w);
        stock.FieldByName("FT_LOTE")->SetAsString("");
        stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
        stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(StockOf(p, w)));
        stock.Post();
        sqlite3_bind_text(stock_row, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stock_row, 2, w);
        sqlite3_bind_int(stock_row, 3, StockOf(p, w));
        sqlite3_step(stock_row);
        // A stepped statement must be reset before it can take new values, so each insert ends
        // with this.
        sqlite3_reset(stock_row);
      }
      RegCostos costs{};
      // Costs go from 1 to 50 and start again: product 49 costs 50.0000 and product 50 costs
      // 1.0000. The three costs are equal, so the value does not depend on which one a report
      // takes.
      costs.CostoPromedioBs = costs.CostoActualBs = costs.CostoAnteriorBs = Currency::FromScaled(CostOf(p));
      const auto image = FixedCostosImage(costs);
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
      fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(total));
      fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
      fixed.Post();
      sqlite3_bind_text(fixed_row, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(fixed_row, 2, total);
      sqlite3_bind_int64(fixed_row, 3, CostOf(p));
      sqlite3_step(fixed_row);
      sqlite3_reset(fixed_row);
    }
    // The statements are finalized because sqlite3_close refuses to close a connection that still
    // has some open.
    sqlite3_finalize(fixed_row);
    sqlite3_finalize(stock_row);

    sqlite3_stmt* line_row = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SLineas VALUES (?,?,?,?)", -1, &line_row, nullptr);
    // Both tables get the same products, dates and quantities, line by line. Each product's
    // purchases therefore cancel its sales, and its stock at the start of any range equals its
    // stock now.
    for (const auto& [table, kind] : {std::pair{"SDetalleVenta", 11}, std::pair{"SDetalleCompra", 6}}) {
      nuxtor::TNUXTORTable& lines = HistoryTable(table);
      for (int i = 0; i < kLines; ++i) {
        // 13 and 2,000 have no common factor, so every run of 2,000 lines touches each moved
        // product once, in scattered order.
        const std::string code = Code("IQ%05d", (i * 13) % kMoved);
        const TDateTime when = EncodeDate(2023, 1, 1) + (i * 365) / kLines;
        const int units = 1 + i % 4;
        lines.Insert();
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
        lines.FieldByName("FDI_CODIGO")->SetAsString(code);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(i + 1);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Code("%08d", i / 10));
        lines.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Currency::FromInteger(units));
        lines.FieldByName("FDI_COSTO")->SetAsCurrency(Currency::FromScaled(CostOf(i)));
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
        lines.FieldByName("FDI_DEPOSITOSOURCE")->SetAsString("1");
        lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(when);
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_text(line_row, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(line_row, 2, kind);
        // The date is stored as its day number, the same form in which the query's limits are
        // passed.
        sqlite3_bind_double(line_row, 3, when);
        sqlite3_bind_int(line_row, 4, units);
        sqlite3_step(line_row);
        sqlite3_reset(line_row);
      }
    }
    sqlite3_finalize(line_row);
    // ANALYZE runs once the rows are in, so that SQLite plans its queries with statistics of the
    // full tables.
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
  ~TInventoryData() { sqlite3_close(sqlite); }

  // Builds the parameter block a report is run with: a zeroed buffer, then the part common to the
  // reports, then the launcher's and filter's choices. The block writes into the returned bytes,
  // so both states must be complete before the call.
  static std::vector<uint8_t> Block(const TInventoryLauncherState& launcher, const TInventoryFilterState& filter) {
    std::vector<uint8_t> bytes(dll_block::kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = launcher.Caption;
    fields.PriceNames = fields.SerialsPerWarehouse = fields.CostKind = true;
    FillCommonPart(block, Settings(), fields);
    FillInventoryBlock(block, launcher, filter, std::nullopt);
    return bytes;
  }

  sqlite3* sqlite = nullptr;
};

// Built on the first call and kept until the program ends, so both benchmarks share one load and
// its time falls outside their comparison.
TInventoryData& Data() {
  static TInventoryData data;
  return data;
}

TInventoryLauncherState Launcher(int mode, const char* caption) {
  TInventoryLauncherState l;
  l.Mode = mode;
  l.Caption = caption;
  l.Kinds = {true, true, true, true};
  l.CheckCostos = true;
  return l;
}

void BM_InventoryGeneralByWarehouseToPages(benchmark::State& state) {
  TInventoryData& data = Data();
  TInventoryLauncherState l = Launcher(0, "Reporte General ");
  l.Desde = "IQ00000";
  l.Hasta = "IQ99999";
  TInventoryFilterState f;
  // Must name the same warehouse as the 2 written in the query's join.
  f.FilterDeposito = "2";
  f.DepositoName = "Depósito Este";
  // Static, so a repeated run reuses the first block; later changes to l or f would not reach it.
  static const std::vector<uint8_t> block = TInventoryData::Block(l, f);
  // This report has no dates, but SqliteSum takes two limits. The condition ?1 < ?2 uses them up
  // and, with 0 and 1, holds for every row.
  static const char* query =
      "SELECT p.FI_CODIGO, p.FI_DESCRIPCION, p.FI_UNIDAD, s.FT_EXISTENCIA, c.FX_COSTOPROMEDIO,"
      " s.FT_EXISTENCIA * c.FX_COSTOPROMEDIO"
      " FROM Sinventario p JOIN SinvDep s ON s.FT_CODIGOPRODUCTO = p.FI_CODIGO AND s.FT_CODIGODEPOSITO = 2"
      " JOIN SFixed c ON c.FX_CODIGO = p.FI_CODIGO"
      " WHERE p.FI_CODIGO BETWEEN 'IQ00000' AND 'IQ99999' AND ?1 < ?2 ORDER BY p.FI_CODIGO";
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL02.DLL", 0, block, true, "Valor", [&](int64_t& rows) {
    // Column 5, counting from 0, is stock times cost. It is already in units of 0.0001, so it
    // needs no scaling.
    return kelvo_bench::SqliteSum(data.sqlite, query, 0, 1, 5, rows);
  });
}
BENCHMARK(BM_InventoryGeneralByWarehouseToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InventoryKardex(benchmark::State& state) {
  TInventoryData& data = Data();
  TInventoryLauncherState l = Launcher(5, "Movimiento de Unidades ");
  l.CheckCostos = false;  // one row per product
  l.Desde = "IQ00000";
  // The last moved product, IQ01999; those after it have no lines.
  l.Hasta = Code("IQ%05d", kMoved - 1);
  l.FechaDesde = "01/07/2023";
  l.FechaHasta = "31/12/2023";
  static const std::vector<uint8_t> block = TInventoryData::Block(l, {});
  // Sales (11) go out, purchases (6) come in.
  static const char* query =
      "SELECT p.FI_CODIGO, p.FI_DESCRIPCION, c.FX_EXISTENCIA - m.after, (c.FX_EXISTENCIA - m.after) * c.FX_COSTOPROMEDIO,"
      " m.ins, m.ins * c.FX_COSTOPROMEDIO, m.outs, m.outs * c.FX_COSTOPROMEDIO,"
      " c.FX_EXISTENCIA - m.after + m.ins - m.outs, (c.FX_EXISTENCIA - m.after + m.ins - m.outs) * c.FX_COSTOPROMEDIO"
      " FROM (SELECT FDI_CODIGO AS code,"
      "   SUM(CASE WHEN FDI_FECHAOPERACION >= ?1 THEN"
      "     CASE WHEN FDI_TIPOOPERACION = 6 THEN FDI_CANTIDAD ELSE -FDI_CANTIDAD END ELSE 0 END) AS after,"
      "   SUM(CASE WHEN FDI_FECHAOPERACION >= ?1 AND FDI_FECHAOPERACION < ?2 AND FDI_TIPOOPERACION = 6"
      "     THEN FDI_CANTIDAD ELSE 0 END) AS ins,"
      "   SUM(CASE WHEN FDI_FECHAOPERACION >= ?1 AND FDI_FECHAOPERACION < ?2 AND FDI_TIPOOPERACION = 11"
      "     THEN FDI_CANTIDAD ELSE 0 END) AS outs"
      "   FROM SLineas GROUP BY FDI_CODIGO) m"
      " JOIN Sinventario p ON p.FI_CODIGO = m.code JOIN SFixed c ON c.FX_CODIGO = m.code"
      " WHERE m.ins + m.outs > 0 ORDER BY p.FI_CODIGO";
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL02.DLL", 5, block, false, "Salidas", [&](int64_t& rows) {
    // The upper limit is exclusive, so 1 January 2024 takes in all of 31 December. Column 6 is the
    // exits in whole units, and the factor 10000 brings them to Currency's scale.
    return kelvo_bench::SqliteSum(data.sqlite, query, EncodeDate(2023, 7, 1), EncodeDate(2024, 1, 1), 6, rows) *
           10000;
  });
}
BENCHMARK(BM_InventoryKardex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
