// Posting a transfer of 500 lines through PostingRun (header, item rows,
// two stock rows and two warehouse statistics blobs per line) beside the
// bare cursor writes of the same rows and blobs in one transaction
// ("BareTransferWrites"). The counter "ratio" of the posting is its
// processor time per line over the bare writes' in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "core/statistics_record.h"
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

void AddStock(nuxtor::TNUXTORTable& stock, const char* code, int32_t warehouse, Currency q) {
  if (stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse), nuxtor::Variant(""),
                     nuxtor::Variant(0)})) {
    stock.Edit();
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(stock.FieldByName("FT_EXISTENCIA")->AsCurrency() + q);
  } else {
    stock.Insert();
    stock.FieldByName("FT_TIPO")->SetAsInteger(4);
    stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
    stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
    stock.FieldByName("FT_LOTE")->SetAsString("");
    stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(q);
  }
  stock.Post();
}

void AddStatistics(nuxtor::TNUXTORTable& fixed, const std::string& warehouse, double units, double amount) {
  if (!fixed.FindKey({nuxtor::Variant("3"), nuxtor::Variant(warehouse)})) return;
  fixed.Edit();
  kelvo_bench::AddStatistics(fixed, units, amount);
  fixed.Post();
}

std::map<int64_t, double> bare_per_line;

void BM_BareTransferWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&stock, &fixed});
    nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
    header.Insert();
    header.FieldByName("FTI_DOCUMENTO")->SetAsString("BARE");
    header.FieldByName("FTI_TIPO")->SetAsInteger(1);
    header.Post();
    nuxtor::TNUXTORTable& rows = m.DataModuleTrans.FTI_ITEMINV;
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int i = 0; i < lines; ++i) {
      const char* code = kCodes[i % 5];
      rows.Insert();
      rows.FieldByName("FDI_CODIGO")->SetAsString(code);
      rows.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(1);
      rows.FieldByName("FDI_LINEA")->SetAsInteger(i);
      rows.FieldByName("FDI_DOCUMENTO")->SetAsString("BARE");
      rows.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
      rows.FieldByName("FDI_COSTO")->SetAsCurrency(Curr("1.2"));
      rows.Post();
      AddStock(stock, code, 1, Curr("-1"));
      AddStatistics(fixed, "1", -1, -1.2);
      AddStock(stock, code, 2, Curr("1"));
      AddStatistics(fixed, "2", 1, 1.2);
    }
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_per_line[lines] = seconds / static_cast<double>(state.iterations()) / lines;
  state.counters["per_line"] = bare_per_line[lines];
}

void BM_TransferPosting(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PostingRun run(m);
    FillTransfer(run, lines);
    run.DeriveSwitches();
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    run.Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!run.OkUpdate) state.SkipWithError("posting failed");
  }
  const double per_line = seconds / static_cast<double>(state.iterations()) / lines;
  state.counters["per_line"] = per_line;
  if (bare_per_line.count(lines) != 0) state.counters["ratio"] = per_line / bare_per_line[lines];
}

BENCHMARK(BM_BareTransferWrites)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransferPosting)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
