// Loading "Aplicando Notas" (NoteSpreader::ReadTransacciones) and filling the
// advances page of the classic payment window (TimerAdelantosTimer) for a
// customer whose receivables hold 20,000 rows, 5,000 of them open, each
// beside a bare walk of the same range reading the same fields
// ("BareNoteWalk", "BareAdvancePageWalk"). The counter "ratio" is the
// window's processor time over its bare walk's, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/payments/classic_payment_model.h"
#include "documents/payments/note_spreader.h"

namespace {

// The pass checks below depend on this count being a multiple of 8: FillLedger leaves two rows
// open in each group of eight, one invoice and one advance, so 20000 / 8 = 2500 open rows of each
// type are expected.
constexpr int kRows = 20000;
constexpr const char* kCustomer = "CBENCH";

// Returns a reference to the table component that the fill and both bare walks share, so an index
// or range set through it stays in force until it is cancelled.
nuxtor::TNUXTORTable& Ledger() { return AccountLedger(*kelvo_bench::Company().modules, false); }

// Half invoices, half advances; one row in four open of each.
void FillLedger() {
  // The benchmarks all call FillLedger, and the library may call each of them several times while
  // it settles the iteration count. The flag keeps the rows from being inserted again, which would
  // break the 2500 checks.
  static bool filled = false;
  if (filled) return;
  Settings().ActiveUser = "1";
  Settings().DecimalAllowMto = 2;
  // Matches the "1" written to FCC_MONEDA below and tested by the bare advances walk.
  Settings().CodigoMonedaLocal = "1";
  nuxtor::TNUXTORTable& table = Ledger();
  for (int i = 0; i < kRows; ++i) {
    // Remainders 0 and 1 are open. Row 8 is even, so it is an open invoice (type 1); row 9 is an
    // open advance (type 6); rows 10 to 15 are closed with a zero balance.
    const bool open = i % 8 < 2;
    TDateTime date = 0;
    // The day runs from 1 to 28, so it exists in every month, February included. Row 27 gives
    // month 1 + 27 % 12 = 4 and day 28.
    TryEncodeDate(2026, 1 + i % 12, 1 + i % 28, date);
    table.Insert();
    table.FieldByName("FCC_CODIGO")->SetAsString(kCustomer);
    table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(i % 2 == 0 ? 1 : 6);
    table.FieldByName("FCC_NUMERO")->SetAsString("D" + std::to_string(100000 + i));
    table.FieldByName("FCC_CODIGOUNICO")->SetAsInteger(500000 + i);
    table.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(date);
    table.FieldByName("FCC_FECHAVENCIMIENTO")->SetAsDateTime(date + 30);
    table.FieldByName("FCC_MONEDA")->SetAsString("1");
    table.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("10"));
    table.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(open ? Curr("10") : Curr("0"));
    table.FieldByName("FCC_DESCRIPCIONMOV")->SetAsString("Movimiento " + std::to_string(i));
    table.Post();
  }
  filled = true;
}

// Zero means the bare walk has not run, for instance when a filter leaves it out; the window
// benchmarks then report no ratio.
double bare_notes = 0, bare_advances = 0;  // the comparisons

// The note dialog's range and fields, walked by hand.
void BM_BareNoteWalk(benchmark::State& state) {
  FillLedger();
  nuxtor::TNUXTORTable& t = Ledger();
  double seconds = 0;
  int64_t listed = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    t.SetIndexName("FCC_KEYAUTORIZADOS");
    // The range fixes the customer only, so the loop passes over all 20,000 rows and must test
    // type and balance itself.
    t.SetRange({nuxtor::Variant(kCustomer)}, {nuxtor::Variant(kCustomer)});
    // The fields are looked up once per pass, not once per row, so the row loop costs only the
    // cursor steps and the value reads.
    nuxtor::TField& tipo = *t.FieldByName("FCC_TIPOTRANSACCION");
    nuxtor::TField& saldo = *t.FieldByName("FCC_SALDODOCUMENTO");
    nuxtor::TField& unico = *t.FieldByName("FCC_CODIGOUNICO");
    nuxtor::TField& emision = *t.FieldByName("FCC_FECHAEMISION");
    nuxtor::TField& vence = *t.FieldByName("FCC_FECHAVENCIMIENTO");
    nuxtor::TField& numero = *t.FieldByName("FCC_NUMERO");
    for (t.First(); !t.Eof(); t.Next()) {
      if (tipo.AsInteger() != 1 || saldo.AsCurrency() <= Currency()) continue;
      // The values are not used otherwise; this keeps the compiler from dropping the reads that
      // the comparison is meant to pay for.
      benchmark::DoNotOptimize(unico.AsInteger() + emision.AsDateTime() + vence.AsDateTime());
      benchmark::DoNotOptimize(numero.AsString());
      ++listed;
    }
    // The table is shared, so range and index are put back before the next user. This is inside
    // the timed span.
    t.CancelRange();
    t.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(listed);
  // Average per pass. A later call with more iterations overwrites it, so the last call's figure
  // is the one compared.
  bare_notes = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_notes;
}

void BM_AplicandoNotas(benchmark::State& state) {
  FillLedger();
  double seconds = 0;
  for (auto _ : state) {
    // A fresh spreader is built for each pass, outside the span summed in seconds, so the ratio
    // covers ReadTransacciones alone.
    NoteSpreader spreader(*kelvo_bench::Company().modules, _DevVentas, kCustomer, "");
    spreader.SourceMonto = Curr("100");
    spreader.FactorAplicado = Curr("1");
    const double start = kelvo_bench::ProcessSeconds();
    spreader.ReadTransacciones();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // Guards the comparison: the load must list the same 2500 open invoices that the bare walk
    // selects, or the ratio would compare different work.
    if (spreader.ListaTransacciones.size() != kRows / 8) state.SkipWithError(("listed " + std::to_string(spreader.ListaTransacciones.size())).c_str());
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_load;
  if (bare_notes > 0) state.counters["ratio"] = per_load / bare_notes;
}

// The advances page's range and fields, walked by hand.
void BM_BareAdvancePageWalk(benchmark::State& state) {
  FillLedger();
  nuxtor::TNUXTORTable& t = Ledger();
  double seconds = 0;
  int64_t listed = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    t.SetIndexName("FCC_KEYTIPO");
    // Both ends name the customer and type 6, so only the 10,000 advances are visited and the loop
    // needs no type test.
    t.SetRange({nuxtor::Variant(kCustomer), nuxtor::Variant(int32_t{6})},
               {nuxtor::Variant(kCustomer), nuxtor::Variant(int32_t{6})});
    nuxtor::TField& saldo = *t.FieldByName("FCC_SALDODOCUMENTO");
    nuxtor::TField& moneda = *t.FieldByName("FCC_MONEDA");
    nuxtor::TField& numero = *t.FieldByName("FCC_NUMERO");
    nuxtor::TField& fecha = *t.FieldByName("FCC_FECHAEMISION");
    nuxtor::TField& memo = *t.FieldByName("FCC_DESCRIPCIONMOV");
    nuxtor::TField& id = *t.FieldByName("BASE_AUTOINCREMENT");
    for (t.First(); !t.Eof(); t.Next()) {
      // Closed rows are passed over here: of the 10,000 advances 2500 remain, since the fill
      // writes only currency "1".
      if (saldo.AsCurrency() <= Currency() || moneda.AsString() != "1") continue;
      benchmark::DoNotOptimize(numero.AsString());
      benchmark::DoNotOptimize(memo.AsString());
      benchmark::DoNotOptimize(fecha.AsDateTime() + id.AsInteger());
      ++listed;
    }
    t.CancelRange();
    t.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(listed);
  bare_advances = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_advances;
}

void BM_AdvancesPage(benchmark::State& state) {
  BenchApplication();
  FillLedger();
  // One model serves all passes, so the time measured is that of refilling the page, not of
  // building the model.
  ClassicPaymentModel model(*kelvo_bench::Company().modules, 0);
  model.SourceDocument = _Ventas;
  model.ClienteOrigen = kCustomer;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    model.TimerAdelantosTimer();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // The size is checked after each refill. A fill that added to the old list instead of
    // replacing it would show 5000 on the second pass and be reported.
    if (model.DisplayAdelantos.size() != kRows / 8) state.SkipWithError(("listed " + std::to_string(model.DisplayAdelantos.size())).c_str());
  }
  const double per_fill = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_fill;
  if (bare_advances > 0) state.counters["ratio"] = per_fill / bare_advances;
}

// Registration order matters: each bare walk stands before its window benchmark, which reads the
// bare figure to form its ratio.
BENCHMARK(BM_BareNoteWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AplicandoNotas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareAdvancePageWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvancesPage)->Unit(benchmark::kMillisecond);

}  // namespace
