// Posting a transfer of 500 lines through PostingRun (header, item rows,
// two stock rows and two warehouse statistics blobs per line) beside the
// bare cursor writes of the same rows and blobs in one transaction
// ("BareTransferWrites"). The counter "ratio" of the posting is its
// processor time per line over the bare writes' in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/posting/posting_run.h"

namespace {

constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

void FillTransfer(PostingRun& run, int lines) {
  run.TipoOperacion = _Traslados;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.NameDocumento = "NO_TRANSFERENCIAS";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Dep_Target = 2;
  h.Total_FactorCambio = Curr("1");
  for (int i = 0; i < lines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodes[i % 5];
    item->Cantidad = item->CantOriginal = Curr("1");
    item->CantDescarga = Curr("1");
    item->CostoPrecio = item->CostoReal = Curr("1.2");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->DepositoUpdateD = 2;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
}

kelvo_bench::TBareTimes bare;

void BM_BareTransferWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  kelvo_bench::TimeBareWrites(state, bare, lines, {&stock, &fixed}, [&] {
    kelvo_bench::BareHeader(m.DataModuleTrans.FTI_OPERACIONINV, "BARE", 1);
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int i = 0; i < lines; ++i) {
      const char* code = kCodes[i % 5];
      kelvo_bench::BareItemRow(m.DataModuleTrans.FTI_ITEMINV, code, 1, i, "BARE", 1, Curr("1.2"));
      kelvo_bench::BareStock(stock, code, 1, Curr("-1"));
      kelvo_bench::BareStatistics(fixed, "3", "1", -1, -1.2);
      kelvo_bench::BareStock(stock, code, 2, Curr("1"));
      kelvo_bench::BareStatistics(fixed, "3", "2", 1, 1.2);
    }
  });
}

void BM_TransferPosting(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  kelvo_bench::TimePostingRun(state, bare, lines, [&](PostingRun& run) { FillTransfer(run, lines); });
}

BENCHMARK(BM_BareTransferWrites)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferPosting)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
