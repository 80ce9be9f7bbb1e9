// Voiding a 1,000-line open delivery note (each line's pending quantity
// given back to the statistics row and the stock row, the line and the
// header marked void) in one transaction, beside a bare pass making the
// same edits of the same rows through the cursors in one transaction
// ("BareVoidEdits"). Each run voids a delivery note of its own, made
// before the clock starts. The counter "ratio" is the void's processor time
// over the bare pass's, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bare_void.h"
#include "bench/bench_database.h"
#include "core/data/module_support.h"
#include "documents/framework/sales_void.h"
#include "documents/posting/posting_support.h"

namespace {

constexpr int kLineas = 1000;
const char* const kCodigo = "P0001";

// An open delivery note of kLineas lines of one unit; its header's key.
int32_t NuevaNotaDeEntrega(TKelvoDataModules& m, int n) {
  const std::string number = "NE-BENCH-" + std::to_string(n);
  nuxtor::TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  h.Append();
  posting::TRowWriter w{h};
  w.S("FTI_DOCUMENTO", number);
  w.I("FTI_TIPO", _NEntregaClientes);
  w.I("FTI_STATUS", 4);
  w.B("FTI_VISIBLE", true);
  w.I("FTI_DEPOSITOSOURCE", 1);
  w.I("FTI_TOTALITEMS", kLineas);
  h.Post();
  const int32_t row = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  for (int i = 1; i <= kLineas; ++i) {
    items.Append();
    posting::TRowWriter r{items};
    r.I("FDI_TIPOOPERACION", _NEntregaClientes);
    r.S("FDI_CODIGO", kCodigo);
    r.I("FDI_LINEA", i);
    r.S("FDI_DOCUMENTO", number);
    r.I("FDI_OPERACION_AUTOINCREMENT", row);
    r.I("FDI_STATUS", 4);
    r.B("FDI_VISIBLE", true);
    r.C("FDI_CANTIDAD", Currency::FromInteger(1));
    r.C("FDI_CANTIDADPENDIENTE", Currency::FromInteger(1));
    r.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    r.I("FDI_DEPOSITOSOURCE", 1);
    items.Post();
  }
  return row;
}

int documents = 0;
double bare_seconds = 0;

void BM_BareVoidEdits(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  double seconds = 0;
  for (auto _ : state) {
    const int32_t row = NuevaNotaDeEntrega(m, ++documents);
    const double start = kelvo_bench::ProcessSeconds();
    kelvo_bench::BareVoidEdits(m, m.DataModuleTrans.FTI_ITEMSVTA, row, kCodigo, Currency::FromInteger(1), false, false);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_VoidDeliveryNote(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  TAnulacionContexto context;
  context.Fecha = posting::FechaSistemaDate();
  double seconds = 0;
  for (auto _ : state) {
    const int32_t row = NuevaNotaDeEntrega(m, ++documents);
    const double start = kelvo_bench::ProcessSeconds();
    TSalesVoid sales_void(m, context);
    const TAnulacion outcome = sales_void.AnularTransaccion(row);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (outcome != TAnulacion::Anulada) state.SkipWithError("not voided");
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

BENCHMARK(BM_BareVoidEdits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VoidDeliveryNote)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
