// Annulling a posted 1,000-line credit invoice of C0001 (its receivable,
// header, stock, statistics and lines reversed in one transaction, the
// annulment copy kept) beside posting that invoice through PostingRun. Each
// iteration posts an invoice of its own (timed: "posting_s"), then annuls
// it (timed: "annulment_s"). The counter "ratio" is the annulment's
// processor time over the posting's in the same run (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "closing/anulacion_run.h"
#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"

namespace {

constexpr int kLines = 1000;

void BM_InvoicePostingThenAnnulment(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/03/2026";
  s.FechaFinPeriodo = "31/03/2026";
  s.InTraining = false;
  double posting = 0, annulment = 0;
  for (auto _ : state) {
    PostingRun run(m);
    kelvo_bench::FillCreditInvoice(run, kLines);
    run.EncabezadoOperacion.Total_MonedaPago = 1;
    run.EncabezadoOperacion.Total_PersonaContacto = "CLIENTE MOSTRADOR";
    run.DeriveSwitches();
    double start = kelvo_bench::ProcessSeconds();
    run.Run();
    posting += kelvo_bench::ProcessSeconds() - start;
    if (!run.OkUpdate) {
      state.SkipWithError("not posted");
      return;
    }
    const std::string number = run.EncabezadoOperacion.NumeroDocumento.str();
    start = kelvo_bench::ProcessSeconds();
    TAnulacionRun annul(m);
    if (!annul.CheckDocumento(number, 0)) {
      state.SkipWithError("posted invoice not found");
      return;
    }
    const TAnulacionResultado result = annul.AnularTransaccion("Anulada en la prueba de rendimiento");
    annulment += kelvo_bench::ProcessSeconds() - start;
    if (result.Fin != TAnulacionFin::Anulado) {
      state.SkipWithError(result.Mensaje.c_str());
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["posting_s"] = posting / n;
  state.counters["annulment_s"] = annulment / n;
  if (posting > 0) state.counters["ratio"] = annulment / posting;
}

BENCHMARK(BM_InvoicePostingThenAnnulment)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
