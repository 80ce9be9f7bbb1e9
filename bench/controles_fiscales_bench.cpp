// Listing 100,000 invoices for their fiscal control numbers
// ("ControlesListing": TControlesFiscales::Leer, every value a parameter,
// a row of the list per document), beside "BareControlesQuery": the same
// parameterised statement through the same query session, its rows walked
// and the same seven fields read. The counter "ratio" is the listing's
// processor time over the bare query's in the same run (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "closing/controles_fiscales.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/history_query.h"
#include "core/date_time.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_query.h"

namespace {

// Measures what the listing adds to the query beneath it. Both benchmarks take the company from
// ListingCompany, which seeds the invoices on its first call, and the same filter from Filter. The
// bare one runs the statement itself and stores its mean seconds in bare_seconds; the listing one
// calls Leer and divides its mean by that value, so it depends on running second. Seeding happens
// before either timed loop.
constexpr int kDocuments = 100000;

// The range covers the whole of March 2026, and the seeded dates run from the 1st to the 28th, so
// every seeded invoice falls inside it.
TFiltroControles Filter() {
  TFiltroControles f;
  f.Ventas = true;
  f.Desde = EncodeDate(2026, 3, 1);
  f.Hasta = EncodeDate(2026, 3, 31);
  return f;
}

TKelvoDataModules& ListingCompany() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  static bool seeded = false;
  if (seeded) return m;
  seeded = true;
  nuxtor::TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  // Has to divide kDocuments exactly, because the inner loop always writes a full batch: 100,000 /
  // 10,000 gives ten transactions.
  constexpr int kPerTransaction = 10000;
  for (int first = 0; first < kDocuments; first += kPerTransaction) {
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&h});
    for (int n = first; n < first + kPerTransaction; ++n) {
      posting::WriteRow(h, false, [&] {
        posting::TRowWriter w{h};
        // Numbers run from 100000 to 199999, so no two seeded invoices share one.
        w.S("FTI_DOCUMENTO", NumeroDocumento(100000 + n, 8));
        w.I("FTI_TIPO", 11);
        w.I("FTI_STATUS", 1);
        w.B("FTI_VISIBLE", true);
        w.S("FTI_PERSONACONTACTO", "CLIENTE " + std::to_string(n));
        // The day cycles through 1 to 28: n = 27 gives the 28th and n = 28 the 1st again.
        w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 1 + n % 28));
        w.I("FTI_TOTALPAGINAS", 1 + n % 3);
      });
    }
    transaction.Commit();
  }
  return m;
}

// Mean seconds of one bare query, kept for the listing's ratio; 0 means it has not been measured.
double bare_seconds = 0;

void BM_BareControlesQuery(benchmark::State& state) {
  TKelvoDataModules& m = ListingCompany();
  const TFiltroControles f = Filter();
  double seconds = 0;
  // The row count restarts in each iteration, while bytes grows over all of them; it only gives
  // the field reads a result that is used.
  size_t rows = 0, bytes = 0;
  for (auto _ : state) {
    rows = 0;
    const double start = kelvo_bench::ProcessSeconds();
    nuxtor::TNUXTORQuery query;
    {
      // Declared after the query, the session ends before the query is destroyed. The inner braces
      // close it before the clock is read, so its ending is part of the measured time.
      const THistoryQuerySession session(m.SistemaFiles, query);
      query.SetSQLText(ControlesSql(f));
      query.ParamByName("FechaInic")->SetAsDate(f.Desde);
      query.ParamByName("FechaFin")->SetAsDate(f.Hasta);
      query.Prepare();
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        bytes += static_cast<size_t>(query.FieldByName("FTI_AUTOINCREMENT")->AsInteger() +
                                     query.FieldByName("FTI_TIPO")->AsInteger());
        bytes += query.FieldByName("FTI_DOCUMENTO")->AsString().size();
        bytes += static_cast<size_t>(query.FieldByName("FTI_FECHAEMISION")->AsDateTime());
        bytes += query.FieldByName("FTI_PERSONACONTACTO")->AsString().size();
        bytes += query.FieldByName("FTI_NUMEROCONTROL")->AsString().size();
        bytes += static_cast<size_t>(query.FieldByName("FTI_TOTALPAGINAS")->AsInteger());
        ++rows;
      }
      query.Close();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(bytes);
  // A lower bound, not an exact count, so other documents of the company that match the filter do
  // not fail the run.
  if (rows < static_cast<size_t>(kDocuments)) state.SkipWithError("rows missing");
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ControlesListing(benchmark::State& state) {
  TKelvoDataModules& m = ListingCompany();
  const TFiltroControles f = Filter();
  double seconds = 0;
  size_t listed = 0;
  for (auto _ : state) {
    TControlesFiscales controles(m);
    // Starts empty in each iteration, so filling it from nothing is part of the time; constructing
    // it and the reader is not.
    std::vector<TNodoControles> rows;
    const double start = kelvo_bench::ProcessSeconds();
    controles.Leer(f, nullptr, rows);
    seconds += kelvo_bench::ProcessSeconds() - start;
    listed = rows.size();
  }
  if (listed < static_cast<size_t>(kDocuments)) state.SkipWithError("rows missing");
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  state.counters["rows"] = static_cast<double>(listed);
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

// Registration order matters here: the bare query runs first and supplies the divisor. Three
// iterations are fixed for both, so their means rest on the same number of runs.
BENCHMARK(BM_BareControlesQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ControlesListing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
