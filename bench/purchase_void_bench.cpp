// Annulling a 2,000-line open supplier delivery note (each line's pending
// quantity taken back out of the statistics row and the stock row, the line
// and the header marked annulled) in one transaction, beside a bare pass
// making the same edits of the same rows through the cursors in one
// transaction ("BarePurchaseVoidEdits"). Each run annuls a note of its own,
// made before the clock starts. The counter "ratio" is the annulment's
// processor time over the bare pass's, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bare_void.h"
#include "bench/bench_database.h"
#include "core/data/module_support.h"
#include "documents/posting/posting_support.h"
#include "inquiry/documents/purchase_void.h"

namespace {

constexpr int kLineas = 2000;
const char* const kProducto = "P0002";

// An open delivery note of kLineas lines of one unit; its header's key.
int32_t NuevaNota(TKelvoDataModules& m, int n) {
  const std::string number = "NP-BENCH-" + std::to_string(n);
  nuxtor::TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  posting::WriteRow(h, false, [&] {
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", _NEntregaCompras);
    w.I("FTI_STATUS", 4);
    w.B("FTI_VISIBLE", true);
    w.I("FTI_TOTALITEMS", kLineas);
  });
  const int32_t row = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& lines = m.DataModuleTrans.FTI_ITEMSCOMP;
  for (int i = 1; i <= kLineas; ++i) {
    posting::WriteRow(lines, false, [&] {
      posting::TRowWriter r{lines};
      r.I("FDI_TIPOOPERACION", _NEntregaCompras);
      r.S("FDI_CODIGO", kProducto);
      r.I("FDI_LINEA", i);
      r.S("FDI_DOCUMENTO", number);
      r.I("FDI_OPERACION_AUTOINCREMENT", row);
      r.I("FDI_STATUS", 4);
      r.B("FDI_VISIBLE", true);
      r.C("FDI_CANTIDADPENDIENTE", Currency::FromInteger(1));
      r.I("FDI_DEPOSITOSOURCE", 1);
    });
  }
  return row;
}

int notes = 0;
double bare_seconds = 0;

void BM_BarePurchaseVoidEdits(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  double seconds = 0;
  for (auto _ : state) {
    const int32_t row = NuevaNota(m, ++notes);
    const double start = kelvo_bench::ProcessSeconds();
    kelvo_bench::BareVoidEdits(m, m.DataModuleTrans.FTI_ITEMSCOMP, row, kProducto, -Currency::FromInteger(1), true,
                               true);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_AnnulPurchaseDeliveryNote(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  double seconds = 0;
  for (auto _ : state) {
    const int32_t row = NuevaNota(m, ++notes);
    const double start = kelvo_bench::ProcessSeconds();
    TPurchaseVoid purchase_void(m);
    const TAnulacion outcome = purchase_void.AnularTransaccion(row);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (outcome != TAnulacion::Anulada) state.SkipWithError("not annulled");
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

BENCHMARK(BM_BarePurchaseVoidEdits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnnulPurchaseDeliveryNote)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
