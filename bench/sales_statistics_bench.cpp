// The statistics by period and the customer summary's balances, each beside
// the bare work on the same rows (counter x_bare: ours over the bare one):
// - the sales totals over 100,000 document headers of a year, beside the
//   same query walked with a plain sum of one amount;
// - the consolidated balances over 500,000 receivables, beside a bare walk
//   of the ledger that reads the same two fields.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "bench/bench_company.h"
#include "core/company_folder.h"
#include "core/date_time.h"
#include "core/path_mapper.h"
#include "engine/dataset/nuxtor_query.h"
#include "inquiry/history/sales_statistics.h"
#include "inquiry/history/sales_statistics_run.h"
#include "inquiry/leaves/returned_cheques.h"

namespace {

// Each benchmark stores its rows once, through a static that also keeps the totals added up while
// storing. Each round then times a bare pass and the program's own pass over the same rows with a
// steady clock, and checks the own pass against the stored totals, so a quick but different answer
// is reported as an error. The times add up over the rounds and x_bare is the quotient of the two
// sums. The time the benchmark library prints covers both passes together.
constexpr int kHeaders = 100000;
constexpr int kReceivables = 500000;

// Invoices (and one return in ten) over 2025, ten an hour; the sum of their gross amounts.
Currency StoreHeaders() {
  nuxtor::TNUXTORTable& headers = kelvo_bench::Company().modules->DataModuleTrans.FTI_OPERACIONINV;
  const TDateTime start = EncodeDate(2025, 1, 1);
  Currency gross;
  for (int n = 0; n < kHeaders; ++n) {
    const bool devolucion = n % 10 == 9;
    // Amounts run from 10 to 99 and repeat after 90 headers. Header n = 9 is a return of 19, so it
    // takes 19 off the expected sum.
    const Currency bruto = Currency::FromInteger(10 + n % 90);
    headers.Insert();
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString(std::to_string(10000000 + n));
    headers.FieldByName("FTI_TIPO")->SetAsInteger(devolucion ? 12 : 11);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    // The factor 0.875 keeps the last header inside the year: n = 99,999 falls 364.58 days after 1
    // January, where n / 240 alone would give 416.7 days.
    headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(start + n / 240.0 * 0.875);
    headers.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
    headers.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(bruto);
    headers.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(bruto * Currency::FromInteger(16) /
                                                            Currency::FromInteger(100));
    headers.FieldByName("FTI_COSTODEVENTA")->SetAsCurrency(bruto / Currency::FromInteger(2));
    headers.Post();
    gross += devolucion ? -bruto : bruto;
  }
  return gross;
}

void BM_SalesTotalsBesideBareQuery(benchmark::State& state) {
  // Static, so that a repeated call of the benchmark does not insert the headers again; a second
  // set would double the rows while the expected sum stayed that of one set.
  static const Currency expected = StoreHeaders();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const TKelvoSettings& s = Settings();
  const TDateTime desde = EncodeDate(2025, 1, 1), hasta = EncodeDate(2025, 12, 31);
  double bare = 0, ours = 0;
  for (auto _ : state) {
    TSalesStatistics stats;
    auto begin = std::chrono::steady_clock::now();
    {
      m.SistemaFiles.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
      m.SistemaFiles.LocalQuerySession.SetActive(true);
      nuxtor::TNUXTORQuery query;
      query.SetSessionName(m.SistemaFiles.LocalQuerySession.SessionName());
      query.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.DATAPATH));
      // The query text comes from the same stats object the timed run uses below, so both passes
      // ask for the same rows.
      query.SetSQLText(stats.Sql(""));
      query.ParamByName("FechaInic")->SetAsDateTime(TSalesStatistics::FechaInic(desde));
      // Headers n = 99,840 to 99,999 carry a time on 31 December, so both sum checks hold only if
      // this bound takes in that whole day and not just its midnight.
      query.ParamByName("FechaFin")->SetAsDateTime(TSalesStatistics::FechaFin(hasta));
      query.Prepare();
      query.Open();
      Currency sum;
      for (; !query.Eof(); query.Next()) {
        const Currency bruto = query.FieldByName("FTI_TOTALBRUTO")->AsCurrency();
        sum += query.FieldByName("FTI_TIPO")->AsInteger() == 12 ? -bruto : bruto;
      }
      query.Close();
      if (sum != expected) state.SkipWithError("the bare sum differs");
    }
    bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    begin = std::chrono::steady_clock::now();
    TSalesStatisticsRun run(m.SistemaFiles, stats);
    run.LoadOperaciones(desde, hasta);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    Currency total;
    // The run groups the headers into nodes; adding Valores[1] over the nodes must give back the
    // signed sum of the single headers, with returns subtracted.
    for (const TNodoValores& node : stats.ListaOperaciones) total += node.Valores[1];
    if (total != expected) state.SkipWithError("the statistics' gross differs");
  }
  state.counters["x_bare"] = ours / bare;
}
BENCHMARK(BM_SalesTotalsBesideBareQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// 500,000 ledger rows of 5,000 customers: documents, advances and payments;
// the balance and advance sums.
std::pair<Currency, Currency> StoreReceivables() {
  nuxtor::TNUXTORTable& ledger = kelvo_bench::Company().modules->ClientesFiles.FCC_CLIENTE;
  Currency saldo, adelanto;
  for (int n = 0; n < kReceivables; ++n) {
    // The eight kinds take turns, 62,500 rows each. Kind 4 belongs to neither sum: row n = 7, of
    // amount 8, is stored but must not show up in the result.
    const int kind = std::array{1, 2, 3, 5, 6, 7, 11, 4}[n % 8];
    const Currency amount = Currency::FromInteger(1 + n % 50);
    ledger.Insert();
    // Both 8 and 50 divide 5,000, so a customer's 100 rows share one kind and one amount: C10000
    // has 100 rows of kind 1 at 1.
    ledger.FieldByName("FCC_CODIGO")->SetAsString("C" + std::to_string(10000 + n % 5000));
    ledger.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
    ledger.FieldByName("FCC_NUMERO")->SetAsString(std::to_string(n));
    ledger.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(amount);
    ledger.Post();
    if (kind >= 1 && kind <= 3) saldo += amount;
    else if ((kind >= 5 && kind <= 7) || kind == 11) adelanto += amount;
  }
  return {saldo, adelanto};
}

void BM_ConsolidatedBalancesBesideBareWalk(benchmark::State& state) {
  static const std::pair<Currency, Currency> expected = StoreReceivables();
  nuxtor::TNUXTORTable& ledger = kelvo_bench::Company().modules->ClientesFiles.FCC_CLIENTE;
  double bare = 0, ours = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    // Choosing the index is part of the bare time, and First() comes after it so that the walk
    // starts at the beginning of that order.
    ledger.SetIndexName("FCC_KEYTIPO");
    Currency saldo, adelanto;
    for (ledger.First(); !ledger.Eof(); ledger.Next()) {
      const int kind = ledger.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
      const Currency amount = ledger.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency();
      if (kind <= 3) saldo += amount;
      else adelanto += amount;
    }
    bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The bare totals are not compared with the expected ones; handing them over here keeps the
    // compiler from dropping the additions.
    benchmark::DoNotOptimize(saldo);
    benchmark::DoNotOptimize(adelanto);

    // Reset each round, so a 100 left from the round before cannot satisfy the check that progress
    // ended at 100.
    int percent = 0;
    begin = std::chrono::steady_clock::now();
    const TReturnedCheques::TSaldos s = TReturnedCheques::ReadSaldos(
        ledger, "", [] { return false; }, [&](int p) { percent = p; });
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (s.Saldo != expected.first || s.Adelanto != expected.second || percent != 100)
      state.SkipWithError("the balances differ");
  }
  state.counters["x_bare"] = ours / bare;
}
BENCHMARK(BM_ConsolidatedBalancesBesideBareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
