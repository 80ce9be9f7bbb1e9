// The sales year the sales report benchmarks share: 10,000 documents of 10
// lines each (100,000 lines) of 2023 in the demo company, on 2,000 products
// and 500 customers, one document in twenty a return, and the same rows in
// an SQLite database beside them; 20 sellers V00-V19 take the documents in
// turn:
//   Sinventario (FI_CODIGO, FI_DESCRIPCION, FI_UNIDAD)
//   Sclientes (FC_CODIGO, FC_DESCRIPCION)
//   SOperacionInv (FTI_AUTOINCREMENT, FTI_TIPO, FTI_STATUS, FTI_FECHAEMISION,
//     FTI_RESPONSABLE, FTI_VENDEDORASIGNADO, FTI_TOTALBRUTO, FTI_BASEIMPONIBLE, FTI_IMPUESTO1MONTO,
//     FTI_TOTALNETO, FTI_SALDOOPERACION, FTI_TOTALCOSTOREAL)
//   SDetalleVenta (FDI_OPERACION_AUTOINCREMENT, FDI_CODIGO, FDI_CANTIDAD,
//     FDI_PRECIOCONDESCUENTO, FDI_COSTODEVENTAS, FDI_MONTOIMPUESTO1)
//   SPagos (FP_OPERACION, FP_ORIGEN, FP_TIPO, FP_LOCAL): the payment lines of
//     each document's FTI_FORMADEPAGO in local currency, and its balance as
//     the form (2, 90).
// Amounts in SQLite are in units of 0.0001. Every line is 1-5 units at
// 10.00, cost 7.50, tax 1.60; an invoice in three is on credit (its whole
// total the balance), the others paid in cash, one in four of those half
// by card (kind 3) and one in five a tenth in dollars (form 1, 2; factor
// 4.5).
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/document_records.h"

namespace kelvo_bench {

// Builds one year of sales twice, in the program's tables and in an in-memory SQLite database, so
// that a report can be timed and checked against plain SQL. The first Get() does the work in the
// constructor: customers and sellers first, then each document with its payments and lines. A
// document is posted to the table first, and the key read back from it ties together its rows on
// both sides. The values follow from the loop counters alone, so each run gets the same data and
// totals can be worked out by hand. The object owns the SQLite handle, which benchmarks borrow.
class TSalesYear {
 public:
  // Spread over 365 days this gives 27 or 28 documents a day.
  static constexpr int kDocuments = 10000;
  static constexpr int kLinesPerDocument = 10;
  static constexpr int kProducts = 2000;
  static constexpr int kCustomers = 500;
  static constexpr int kSellers = 20;

  // The first call pays for building the year, so make it before a clock starts; later calls
  // return the same object.
  static TSalesYear& Get() {
    static TSalesYear year;
    return year;
  }
  // SQLite refuses to close a connection that still has open statements, so a benchmark must
  // finalize those it prepares on this handle.
  ~TSalesYear() { sqlite3_close(sqlite); }

  // 01/01/2023 and 01/01/2024 as dates.
  static double From() { return EncodeDate(2023, 1, 1); }
  // The last documents are dated noon of 31/12/2023, so an exclusive upper bound at this date
  // keeps the whole year.
  static double To() { return EncodeDate(2024, 1, 1); }

  sqlite3* sqlite = nullptr;

 private:
  TSalesYear() {
    TKelvoDataModules& m = *Company().modules;
    // An in-memory database belongs to its connection; opening ":memory:" again would give an
    // empty one, so queries must go through this handle.
    sqlite3_open(":memory:", &sqlite);
    // The prefix and count must agree with the product codes built for the lines below, VP00000 to
    // VP01999.
    AddReportProducts(sqlite, "VP", kProducts);
    sqlite3_exec(sqlite,
                 "CREATE TABLE Sclientes (FC_CODIGO TEXT PRIMARY KEY, FC_DESCRIPCION TEXT);"
                 "CREATE TABLE SOperacionInv (FTI_AUTOINCREMENT INTEGER PRIMARY KEY, FTI_TIPO INTEGER,"
                 " FTI_STATUS INTEGER, FTI_FECHAEMISION REAL, FTI_RESPONSABLE TEXT, FTI_VENDEDORASIGNADO TEXT,"
                 " FTI_TOTALBRUTO INTEGER,"
                 " FTI_BASEIMPONIBLE INTEGER, FTI_IMPUESTO1MONTO INTEGER, FTI_TOTALNETO INTEGER,"
                 " FTI_SALDOOPERACION INTEGER, FTI_TOTALCOSTOREAL INTEGER);"
                 "CREATE TABLE SDetalleVenta (FDI_OPERACION_AUTOINCREMENT INTEGER, FDI_CODIGO TEXT,"
                 " FDI_CANTIDAD INTEGER, FDI_PRECIOCONDESCUENTO INTEGER, FDI_COSTODEVENTAS INTEGER,"
                 " FDI_MONTOIMPUESTO1 INTEGER);"
                 "CREATE TABLE SPagos (FP_OPERACION INTEGER, FP_ORIGEN INTEGER, FP_TIPO INTEGER, FP_LOCAL INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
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
      // SQLITE_TRANSIENT makes SQLite copy the text, as the strings last only for this pass of the
      // loop.
      sqlite3_bind_text(customer, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(customer, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(customer);
      sqlite3_reset(customer);
    }
    sqlite3_finalize(customer);
    // Sellers go into the program's tables only; SQLite has just their codes, in the documents.
    nuxtor::TNUXTORTable& sellers = m.ClientesFiles.FV_VENDEDORE;
    for (int n = 0; n < kSellers; ++n) {
      sellers.Insert();
      sellers.FieldByName("FV_CODIGO")->SetAsString(Code("V%02d", n));
      sellers.FieldByName("FV_DESCRIPCION")->SetAsString("Vendedor " + std::to_string(n));
      sellers.FieldByName("FV_STATUS")->SetAsBoolean(true);
      sellers.Post();
    }

    nuxtor::TNUXTORTable& documents = HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = HistoryTable("SDetalleVenta");
    sqlite3_stmt* doc = nullptr;
    // The status is the literal 1 in the third column, so the parameter numbers fall one behind
    // the columns after it: the date is parameter 3 but column 4.
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,?,?,?,?,?,?,?,?,?)", -1, &doc, nullptr);
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleVenta VALUES (?,?,?,?,?,?)", -1, &line, nullptr);
    sqlite3_stmt* payment = nullptr;
    sqlite3_prepare_v2(sqlite, "INSERT INTO SPagos VALUES (?,?,?,?)", -1, &payment, nullptr);
    int line_number = 0;
    for (int i = 0; i < kDocuments; ++i) {
      // A return is also a document with i % kSellers equal to 0, so seller V00 has returns only
      // and the other sellers have none.
      const int kind = i % 20 == 0 ? 12 : 11;
      // 37 and 500 share no factor, so 500 documents in a row go to 500 different customers, 20
      // documents each over the year.
      const std::string party = Code("VC%04d", (i * 37) % kCustomers), seller = Code("V%02d", i % kSellers);
      // The integer division gives a whole day from 0 to 364 and 0.5 sets noon: documents 0 to 27
      // fall on 1 January, document 28 on the 2nd.
      const TDateTime when = From() + (i * 365) / kDocuments + 0.5;
      std::vector<std::pair<std::string, int>> items;
      int64_t units = 0;
      for (int j = 0; j < kLinesPerDocument; ++j) {
        // The steps of 13 keep the ten products of a document distinct. Ten quantities in a row
        // pass twice through 1 to 5, so each document has 30 units.
        items.emplace_back(Code("VP%05d", (i * 7 + j * 13) % kProducts), 1 + (i + j) % 5);
        units += items.back().second;
      }
      // In units of 0.0001, 30 units make a base of 3,000,000 (300.00), tax 480,000 (48.00), cost
      // 2,250,000 (225.00) and total 3,480,000 (348.00).
      const int64_t base = units * 100000, tax = units * 16000, cost = units * 75000, total = base + tax;
      const bool credit = i % 3 == 0;
      // The payment lines: (origin, kind, local amount, amount in its currency, currency).
      struct TPay {
        uint8_t Origen, Tipo;
        int64_t Local, Own;
        const char* Moneda;
      };
      std::vector<TPay> pays;
      if (!credit) {
        // Cash is what the other forms leave, so the payments add up to the total exactly,
        // whatever the rounding.
        int64_t cash = total;
        if (i % 4 == 1) {
          pays.push_back({0, 3, total / 2, total / 2, ""});
          cash -= total / 2;
        }
        if (i % 5 == 2) {
          // Rounding down to a multiple of 45 makes the division by 4.5 exact: 348,000 becomes
          // 347,985, which is 77,330 in dollars.
          const int64_t local = total / 10 - (total / 10) % 45;  // whole cents in dollars at 4.5
          pays.push_back({1, 2, local, local * 10 / 45, "2"});
          cash -= local;
        }
        // Added last, when the remainder is known, but put first in the list. Document 17 has all
        // three forms: cash 1,392,015, card 1,740,000 and dollars 347,985.
        pays.insert(pays.begin(), {0, 0, cash, cash, ""});
      }
      // Unused entries stay empty; a credit document has no payments, so its whole array is stored
      // that way.
      AFormadePago formas{};
      for (std::size_t p = 0; p < pays.size(); ++p) {
        formas[p].OrigenPago = pays[p].Origen;
        formas[p].TipoPago = pays[p].Tipo;
        formas[p].CodeMoneda = std::string(pays[p].Moneda);
        formas[p].MontoPago = Currency::FromScaled(pays[p].Local);
        formas[p].MontoBsViejos = Currency::FromScaled(pays[p].Own);
      }
      const int64_t balance = credit ? total : 0;
      documents.Insert();
      documents.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      documents.FieldByName("FTI_DOCUMENTO")->SetAsString(Code("%08d", i));
      documents.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      documents.FieldByName("FTI_RESPONSABLE")->SetAsString(party);
      documents.FieldByName("FTI_VENDEDORASIGNADO")->SetAsString(seller);
      documents.FieldByName("FTI_STATUS")->SetAsInteger(1);
      documents.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      documents.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      documents.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
      documents.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Currency::FromScaled(base));
      documents.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Currency::FromScaled(base));
      documents.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Currency::FromInteger(16));
      documents.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Currency::FromScaled(tax));
      documents.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Currency::FromScaled(total));
      documents.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Currency::FromScaled(balance));
      documents.FieldByName("FTI_TOTALCOSTOREAL")->SetAsCurrency(Currency::FromScaled(cost));
      documents.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(formas));
      documents.Post();
      // The table assigns this key, so it is read only after Post; SQLite stores the same number,
      // and joins match on both sides.
      const int key = documents.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      // The order follows SQLite's columns from FTI_TOTALBRUTO on; base stands twice because the
      // gross and the taxable base are equal here.
      const int64_t values[] = {base, base, tax, total, balance, cost};
      sqlite3_bind_int(doc, 1, key);
      sqlite3_bind_int(doc, 2, kind);
      sqlite3_bind_double(doc, 3, when);
      sqlite3_bind_text(doc, 4, party.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(doc, 5, seller.c_str(), -1, SQLITE_TRANSIENT);
      for (int v = 0; v < 6; ++v) sqlite3_bind_int64(doc, 6 + v, values[v]);
      sqlite3_step(doc);
      sqlite3_reset(doc);
      // Added after the payment forms were encoded, so the credit line exists only in SPagos; the
      // program's table shows it as FTI_SALDOOPERACION. In SPagos each document thus adds up to
      // its total.
      if (credit) pays.push_back({2, 90, balance, balance, ""});
      for (const TPay& p : pays) {
        sqlite3_bind_int(payment, 1, key);
        sqlite3_bind_int(payment, 2, p.Origen);
        sqlite3_bind_int(payment, 3, p.Tipo);
        sqlite3_bind_int64(payment, 4, p.Local);
        sqlite3_step(payment);
        sqlite3_reset(payment);
      }
      for (const auto& [product, count] : items) {
        lines.Insert();
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Code("%08d", i));
        lines.FieldByName("FDI_CODIGO")->SetAsString(product);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(count);
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Currency::FromInteger(10));
        // Price, cost and tax are per unit, so a report must multiply them by the quantity to
        // reach the document's totals.
        lines.FieldByName("FDI_COSTODEVENTAS")->SetAsCurrency(Currency::Parse("7.50"));
        lines.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Currency::Parse("1.60"));
        lines.FieldByName("FDI_MONEDA")->SetAsInteger(1);
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
        // The line keeps the day without the noon that its document carries.
        lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(std::floor(when));
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.Post();
        sqlite3_bind_int(line, 1, key);
        sqlite3_bind_text(line, 2, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(line, 3, count);
        // The quantity is a plain count, not scaled like the money, so 3 units times 100,000 gives
        // 300,000, or 30.00, directly.
        sqlite3_bind_int64(line, 4, 100000);
        sqlite3_bind_int64(line, 5, 75000);
        sqlite3_bind_int64(line, 6, 16000);
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(line);
    sqlite3_finalize(payment);
    // Closes the transaction opened with the tables, which spares a commit per row. ANALYZE comes
    // last because the planner's statistics need the finished rows.
    sqlite3_exec(sqlite, "COMMIT; ANALYZE;", nullptr, nullptr, nullptr);
  }
};

}  // namespace kelvo_bench
