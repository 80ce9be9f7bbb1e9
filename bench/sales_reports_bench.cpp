// The general sales reports of "QZDLL03.DLL" over a year of 10,000 invoices
// of 10 lines each (100,000 lines; 2,000 products, 500 customers, one
// document in twenty a return) of the demo company, from the launcher's
// block, beside SQLite on the same rows (counter x_sqlite, the ratio of
// the times; the goal is 3 at most):
//  - SalesProductsToPages: code 1 (one row per product, with costs) to its
//    prepared pages, beside the same GROUP BY product in SQLite;
//  - SalesDocumentsByCustomer: code 0 grouped by customer and ordered by
//    amount, its selection and grouping, beside SQLite selecting the same
//    columns summed per customer in the same order.
// Counters rows and sqlite_rows: the rows of each; same_sums: 1 when both
// give the same amount.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "reports/runner/report_table.h"
#include "reports/runner/sales_reports.h"

namespace {

using kelvo_bench::Code;
using kelvo_bench::Company;
using kelvo_bench::HistoryTable;

constexpr int kDocuments = 10000;
constexpr int kLinesPerDocument = 10;
constexpr int kProducts = 2000;
constexpr int kCustomers = 500;

struct TSalesYear {
  TSalesYear() {
    Company();
    RegisterSalesReports();
    TKelvoDataModules& m = *Company().modules;
    sqlite3_open(":memory:", &sqlite);
    sqlite3_exec(sqlite,
                 "CREATE TABLE Sclientes (FC_CODIGO TEXT PRIMARY KEY, FC_DESCRIPCION TEXT);"
                 "CREATE TABLE SOperacionInv (FTI_AUTOINCREMENT INTEGER PRIMARY KEY, FTI_TIPO INTEGER,"
                 " FTI_STATUS INTEGER, FTI_FECHAEMISION REAL, FTI_RESPONSABLE TEXT, FTI_TOTALBRUTO INTEGER,"
                 " FTI_BASEIMPONIBLE INTEGER, FTI_IMPUESTO1MONTO INTEGER, FTI_TOTALNETO INTEGER,"
                 " FTI_SALDOOPERACION INTEGER, FTI_TOTALCOSTOREAL INTEGER);"
                 "CREATE TABLE SDetalleVenta (FDI_OPERACION_AUTOINCREMENT INTEGER, FDI_CODIGO TEXT,"
                 " FDI_CANTIDAD INTEGER, FDI_PRECIOCONDESCUENTO INTEGER, FDI_COSTODEVENTAS INTEGER,"
                 " FDI_MONTOIMPUESTO1 INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    kelvo_bench::AddReportProducts(sqlite, "VP", kProducts);
    sqlite3_stmt* customer = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO Sclientes VALUES (?,?)", -1, &customer, nullptr);
    nuxtor::TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
    for (int c = 0; c < kCustomers; ++c) {
      const std::string code = Code("VC%04d", c), name = "Cliente " + std::to_string(c);
      customers.Insert();
      customers.FieldByName("FC_CODIGO")->SetAsString(code);
      customers.FieldByName("FC_DESCRIPCION")->SetAsString(name);
      customers.FieldByName("FC_STATUS")->SetAsBoolean(true);
      customers.Post();
      sqlite3_bind_text(customer, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(customer, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(customer);
      sqlite3_reset(customer);
    }
    sqlite3_finalize(customer);

    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = HistoryTable("SDetalleVenta");
    sqlite3_stmt* doc = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,?,?,?,?,?,?,?,?)", -1, &doc, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleVenta VALUES (?,?,?,?,?,?)", -1, &line, nullptr);
    int line_number = 0;
    for (int i = 0; i < kDocuments; ++i) {
      const int kind = i % 20 == 0 ? 12 : 11;
      const std::string party = Code("VC%04d", (i * 37) % kCustomers);
      const TDateTime when = EncodeDate(2023, 1, 1) + (i * 365) / kDocuments + 0.5;
      // Units of 0.0001: ten lines of 1-5 units at 10.00, cost 7.50, tax 1.60.
      struct TLine {
        std::string Product;
        int Units;
      };
      std::vector<TLine> items;
      int64_t units = 0;
      for (int j = 0; j < kLinesPerDocument; ++j) {
        items.push_back({Code("VP%05d", (i * 7 + j * 13) % kProducts), 1 + (i + j) % 5});
        units += items.back().Units;
      }
      const int64_t base = units * 100000, tax = units * 16000, cost = units * 75000;
      const int64_t balance = i % 3 == 0 ? base + tax : 0;
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(Code("%08d", i));
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_RESPONSABLE")->SetAsString(party);
      documents.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString("01");
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      documents.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
      documents.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Currency::FromScaled(base));
      documents.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Currency::FromScaled(base));
      documents.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Currency::FromInteger(16));
      documents.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Currency::FromScaled(tax));
      documents.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Currency::FromScaled(base + tax));
      documents.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Currency::FromScaled(balance));
      documents.FieldByName("FTI_TOTALCOSTOREAL")->SetAsCurrency(Currency::FromScaled(cost));
      documents.Post();
      const int key = documents.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      sqlite3_bind_int(doc, 1, key);
      sqlite3_bind_int(doc, 2, kind);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_bind_text(doc, 4, party.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(doc, 5, base);
      sqlite3_bind_int64(doc, 6, base);
      sqlite3_bind_int64(doc, 7, tax);
      sqlite3_bind_int64(doc, 8, base + tax);
      sqlite3_bind_int64(doc, 9, balance);
      sqlite3_bind_int64(doc, 10, cost);
      sqlite3_step(doc);
      sqlite3_reset(doc);
      for (const TLine& item : items) {
        lines.Insert();
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Code("%08d", i));
        lines.FieldByName("FDI_CODIGO")->SetAsString(item.Product);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(item.Units);
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Currency::FromInteger(10));
        lines.FieldByName("FDI_COSTODEVENTAS")->SetAsCurrency(Currency::Parse("7.50"));
        lines.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Currency::Parse("1.60"));
        lines.FieldByName("FDI_MONEDA")->SetAsInteger(1);
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_int(line, 1, key);
        sqlite3_bind_text(line, 2, item.Product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(line, 3, item.Units);
        sqlite3_bind_int64(line, 4, 100000);
        sqlite3_bind_int64(line, 5, 75000);
        sqlite3_bind_int64(line, 6, 16000);
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(line);
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
  ~TSalesYear() { sqlite3_close(sqlite); }

  // The launcher's block for the year: invoices and returns, processed,
  // condition "Ambas", costs on, grouping `group` ordered by `order`.
  static std::vector<uint8_t> Block(const char* group, char order) {
    std::vector<uint8_t> bytes(dll_block::kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "General de Ventas";
    FillCommonPart(b, Settings(), fields);
    using namespace dll_block;
    std::string digits(30, '0');
    digits[0] = '2';
    digits[4] = order;
    b.SetText(Dll_MonedaLocal, "1");
    b.SetText(Dll_FiltroDesde, "01/01/2023");
    b.SetText(Dll_FiltroHasta, "31/12/2023");
    b.SetText(Dll_Operaciones, "1100000");
    b.SetText(Dll_FiltroOrden, "0010");
    b.SetText(Dll_StatusOperaciones, digits);
    b.SetText(Dll_FiltroClasifica, group);
    b.SetText(Dll_Field6, "0");
    b.SetFlag(Dll_IncludeCosto, true);
    return bytes;
  }

  int64_t Theirs(const char* text, int summed, int64_t& rows) const {
    return kelvo_bench::SqliteSum(sqlite, text, EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1), summed, rows);
  }

  sqlite3* sqlite = nullptr;
};

TSalesYear& Year() {
  static TSalesYear year;
  return year;
}

void Compare(benchmark::State& state, const std::vector<uint8_t>& block, int code, bool pages, const char* sql,
             int summed, const char* column) {
  TSalesYear& year = Year();
  kelvo_bench::CompareReportWithSqlite(state, "QZDLL03.DLL", code, block, pages, column,
                                       [&](int64_t& rows) { return year.Theirs(sql, summed, rows); });
}

void BM_SalesProductsToPages(benchmark::State& state) {
  // Signed per line: returns take away.
  static const char* text =
      "SELECT l.FDI_CODIGO, p.FI_DESCRIPCION, p.FI_UNIDAD,"
      " SUM(s.sign * l.FDI_CANTIDAD), SUM(s.sign * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO),"
      " SUM(s.sign * l.FDI_CANTIDAD * l.FDI_MONTOIMPUESTO1), SUM(s.sign * l.FDI_CANTIDAD * l.FDI_COSTODEVENTAS)"
      " FROM SDetalleVenta l"
      " JOIN (SELECT FTI_AUTOINCREMENT AS k, CASE WHEN FTI_TIPO = 12 THEN -1 ELSE 1 END AS sign FROM SOperacionInv"
      "   WHERE FTI_TIPO IN (11, 12, 15) AND FTI_STATUS = 1 AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2) s"
      "   ON s.k = l.FDI_OPERACION_AUTOINCREMENT"
      " LEFT JOIN Sinventario p ON p.FI_CODIGO = l.FDI_CODIGO"
      " GROUP BY l.FDI_CODIGO ORDER BY l.FDI_CODIGO";
  Compare(state, TSalesYear::Block("1", '0'), 1, true, text, 4, "Monto");
}
BENCHMARK(BM_SalesProductsToPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesDocumentsByCustomer(benchmark::State& state) {
  static const char* text =
      "SELECT d.FTI_RESPONSABLE, c.FC_DESCRIPCION, COUNT(*), SUM(d.sign * d.FTI_TOTALBRUTO),"
      " SUM(d.sign * d.FTI_BASEIMPONIBLE), SUM(d.sign * d.FTI_IMPUESTO1MONTO), SUM(d.sign * d.FTI_TOTALNETO) AS total,"
      " SUM(d.sign * d.FTI_SALDOOPERACION), SUM(d.sign * d.FTI_TOTALCOSTOREAL),"
      " SUM(d.sign * (d.FTI_BASEIMPONIBLE - d.FTI_TOTALCOSTOREAL))"
      " FROM (SELECT *, CASE WHEN FTI_TIPO = 12 THEN -1 ELSE 1 END AS sign FROM SOperacionInv"
      "   WHERE FTI_TIPO IN (11, 12) AND FTI_STATUS = 1 AND FTI_FECHAEMISION >= ?1 AND FTI_FECHAEMISION < ?2) d"
      " LEFT JOIN Sclientes c ON c.FC_CODIGO = d.FTI_RESPONSABLE"
      " GROUP BY d.FTI_RESPONSABLE ORDER BY total DESC";
  Compare(state, TSalesYear::Block("7", '1'), 0, false, text, 6, "Total");
}
BENCHMARK(BM_SalesDocumentsByCustomer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
