// The purchases by product (code 1 of "QZDLL04.DLL") over a year of 10,000
// purchases of 10 lines each (100,000 purchase lines; 2,000 products, one
// document in twenty a return) of the demo company, from the launcher's
// block to the prepared pages, beside the same GROUP BY product in SQLite
// on the same rows: units, amount and average cost, returns taken away
// (counter x_sqlite, the ratio of the times; the goal is 3 at most).
// Counters rows and sqlite_rows: the rows of each; pages; same_sums: 1 when
// both give the same amount.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "reports/runner/purchase_reports.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::HistoryTable;

constexpr int kDocuments = 10000;
constexpr int kLinesPerDocument = 10;
constexpr int kProducts = 2000;

struct TPurchaseYear {
  TPurchaseYear() {
    Company();
    RegisterPurchaseReports();
    // The database lives in memory for as long as this object, which owns the handle and closes it
    // in the destructor.
    sqlite3_open(":memory:", &sqlite);
    kelvo_bench::AddReportProducts(sqlite, "CP", kProducts);
    // The tables must exist before the INSERT statements below can be prepared. BEGIN opens one
    // transaction around all the inserts, ended by the COMMIT after the loops.
    sqlite3_exec(sqlite,
                 "CREATE TABLE SOperacionInv (FTI_AUTOINCREMENT INTEGER PRIMARY KEY, FTI_TIPO INTEGER,"
                 " FTI_STATUS INTEGER, FTI_FECHAEMISION REAL, FTI_RESPONSABLE TEXT);"
                 "CREATE TABLE SDetalleCompra (FDI_OPERACION_AUTOINCREMENT INTEGER, FDI_CODIGO TEXT,"
                 " FDI_CANTIDAD INTEGER, FDI_COSTO INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = HistoryTable("SDetalleCompra");
    sqlite3_stmt* doc = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,?,?)", -1, &doc, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleCompra VALUES (?,?,?,?)", -1, &line, nullptr);
    int line_number = 0;
    for (int i = 0; i < kDocuments; ++i) {
      // Documents 0, 20, 40 and so on are returns, 500 of the 10,000; Theirs gives kind 7 a
      // negative sign.
      const int kind = i % 20 == 0 ? 7 : 6;
      const std::string supplier = Code("PR%03d", i % 50);
      // The integer division spreads the documents over whole days: 0 to 27 fall on 1 January, 28
      // is the first on 2 January, and 9,999 falls on 31 December. The half day puts each at noon,
      // so an upper limit at midnight of 31 December would lose that day's documents.
      const TDateTime when = EncodeDate(2023, 1, 1) + (i * 365) / kDocuments + 0.5;
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(Code("%08d", i));
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_FECHALIBRO")->SetAsDateTime(when);
      documents.FieldByName("FTI_RESPONSABLE")->SetAsString(supplier);
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      documents.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
      documents.Post();
      // The table numbers the document itself, so the key is read back after Post and then ties
      // the lines to it on both sides.
      const int key = documents.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      sqlite3_bind_int(doc, 1, key);
      sqlite3_bind_int(doc, 2, kind);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_bind_text(doc, 4, supplier.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(doc);
      // A statement has to be reset before it can be bound and stepped again. Bindings survive the
      // reset, but each round overwrites all of them.
      sqlite3_reset(doc);
      for (int j = 0; j < kLinesPerDocument; ++j) {
        // The ten products of a document differ, as j * 13 stays below 2,000. Since 7 and 2,000
        // share no factor, every product gets 50 lines over the year. At most five of those are
        // returns, so its net units stay above zero and the average in Theirs never divides by
        // zero.
        const std::string product = Code("CP%05d", (i * 7 + j * 13) % kProducts);
        const int units = 1 + (i + j) % 5;
        // The same scaled integer goes to Currency and to SQLite, from 50000 for j = 0 to 140000
        // for j = 9, so SQLite sums whole numbers without rounding.
        const int64_t cost = 10000 * (5 + j);  // 0.50 … 1.40
        lines.Insert();
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        // The number runs on through all documents up to 100,000 and does not restart with each
        // one.
        lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Code("%08d", i));
        lines.FieldByName("FDI_CODIGO")->SetAsString(product);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(units);
        lines.FieldByName("FDI_COSTO")->SetAsCurrency(Currency::FromScaled(cost));
        lines.FieldByName("FDI_MONEDA")->SetAsInteger(1);
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_int(line, 1, key);
        sqlite3_bind_text(line, 2, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(line, 3, units);
        sqlite3_bind_int64(line, 4, cost);
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    // Both statements must be finalized, as sqlite3_close refuses to close a connection that still
    // has prepared statements.
    sqlite3_finalize(doc);
    sqlite3_finalize(line);
    // ANALYZE gathers the table statistics SQLite uses to plan its joins, so it has to follow the
    // filling.
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);

    bytes.assign(dll_block::kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "Compras por Producto";
    FillCommonPart(b, Settings(), fields);
    using namespace dll_block;
    b.SetText(Dll_MonedaLocal, "1");
    // The block names the last day itself, while Theirs uses a limit below 1 January 2024; both
    // cover the same year.
    b.SetText(Dll_FiltroDesde, "01/01/2023");
    b.SetText(Dll_FiltroHasta, "31/12/2023");
    b.SetText(Dll_Operaciones, "01010");
    b.SetText(Dll_FiltroOrden, "0010");
    b.SetText(Dll_StatusOperaciones, "200000000000000");
    b.SetText(Dll_FiltroClasifica, "1");
  }
  ~TPurchaseYear() { sqlite3_close(sqlite); }

  // The same sums in SQLite; the amount in units of 0.0001.
  int64_t Theirs(int64_t& rows) const {
    // The inner query picks the year's documents and gives each its sign, which the outer sums
    // apply to every line. The average divides two integers, so SQLite drops its fraction. The
    // LEFT JOIN would keep the lines of a product without an inventory record.
    static const char* text =
        "SELECT l.FDI_CODIGO, p.FI_DESCRIPCION, p.FI_UNIDAD, SUM(s.sign * l.FDI_CANTIDAD),"
        " SUM(s.sign * l.FDI_CANTIDAD * l.FDI_COSTO), SUM(s.sign * l.FDI_CANTIDAD * l.FDI_COSTO) / SUM(s.sign * l.FDI_CANTIDAD)"
        " FROM SDetalleCompra l"
        " JOIN (SELECT FTI_AUTOINCREMENT AS k, CASE WHEN FTI_TIPO = 7 THEN -1 ELSE 1 END AS sign FROM SOperacionInv"
        "   WHERE FTI_TIPO IN (6, 7) AND FTI_STATUS = 1 AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2) s"
        "   ON s.k = l.FDI_OPERACION_AUTOINCREMENT"
        " LEFT JOIN Sinventario p ON p.FI_CODIGO = l.FDI_CODIGO"
        " GROUP BY l.FDI_CODIGO ORDER BY l.FDI_CODIGO";
    // Counted from zero, column 4 is the amount; the average after it is not the one summed.
    return kelvo_bench::SqliteSum(sqlite, text, EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1), 4, rows);
  }

  sqlite3* sqlite = nullptr;
  std::vector<uint8_t> bytes;
};

void BM_PurchaseProductsToPages(benchmark::State& state) {
  // Being static, the year is filled once, before any timing starts, and the lambda below can use
  // it without capturing it.
  static TPurchaseYear year;
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL04.DLL", 1, year.bytes, true, "Monto",
                                       [](int64_t& rows) { return year.Theirs(rows); });
}
BENCHMARK(BM_PurchaseProductsToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
