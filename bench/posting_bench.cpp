// Posting a stored purchase of 50, 500 and 2,000 lines (a tenth with a
// serial, a twentieth with a new lot) through PostingRun, beside the bare
// writes of the same rows through the same table components in one
// transaction ("BareWrites"). The counter "ratio" of the posting is its
// processor time per line over the bare writes' at the same size, measured
// in the same run; "per_line" is its processor time per line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"

namespace {

int serial_seed = 0;

// A stored purchase of `lines` lines and its serial nodes.
void FillPurchase(PostingRun& run, int lines, std::vector<TNodosSeriales>& serials) {
  run.TipoOperacion = _Compras;
  run.AumentaCorrelativo = true;
  run.RepitSeriales = true;
  run.EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
  run.EncabezadoOperacion.StatusOp = StatusPendiente;
  run.EncabezadoOperacion.Total_FactorCambio = Curr("1");
  for (int i = 0; i < lines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = i % 2 == 0 ? "P0001" : "P0002";
    item->Cantidad = Curr("2");
    item->CostoPrecio = item->CostoReal = Curr("1.25");
    item->RandomPosTran = i + 1;
    item->DepositoUpdateS = 1;
    if (i % 10 == 0) {
      item->UsaSeriales = true;
      serials.push_back({item->RealCode.str(), "", 0, i + 1, false, false,
                         {0, "BS" + std::to_string(++serial_seed), false, 0, false}});
    }
    item->NewLoteCompras = i % 20 == 5;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
  run.ListSerialesUpdate = &serials;
}

kelvo_bench::TBareTimes bare;  // the comparison, by size

// The same rows as a posting writes, through the same components, in one
// transaction.
void BM_BareWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  kelvo_bench::TimeBareWrites(state, bare, lines, {}, [&] {
    kelvo_bench::BareHeader(m.DataModuleTrans.FTI_OPERACIONINV, "BARE", 6);
    for (int i = 0; i < lines; ++i) {
      kelvo_bench::BareItemRow(m.DataModuleTrans.FTI_ITEMSCOMP, i % 2 == 0 ? "P0001" : "P0002", 6, i, "BARE", 2,
                               Curr("1.25"));
      if (i % 10 == 0) {
        nuxtor::TNUXTORTable& serials = m.InventarioFiles.FS_SERIALES;
        serials.Insert();
        serials.FieldByName("FS_TIPO")->SetAsInteger(15);
        serials.FieldByName("FS_CODIGOP")->SetAsString("P0001");
        serials.FieldByName("FS_SERIAL")->SetAsString("BB" + std::to_string(++serial_seed));
        serials.Post();
      }
      if (i % 20 == 5) {
        nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
        lots.Insert();
        lots.FieldByName("FL_TIPO")->SetAsInteger(3);
        lots.FieldByName("FL_CODIGO")->SetAsString("P0002");
        lots.FieldByName("FL_LOTE")->SetAsString("B" + std::to_string(++serial_seed));
        lots.FieldByName("FL_RANDOM")->SetAsInteger(serial_seed);
        lots.Post();
      }
    }
  });
}

void BM_PostingRun(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  std::vector<TNodosSeriales> serials;
  kelvo_bench::TimePostingRun(state, bare, lines, [&](PostingRun& run) {
    serials.clear();
    FillPurchase(run, lines, serials);
  });
}

BENCHMARK(BM_BareWrites)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostingRun)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
