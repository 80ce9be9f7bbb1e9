// Posting a processed purchase of 500 lines through PostingRun with the
// sale prices recomputed after the new costs ("UpdatePrecios" 1) and
// without (0), beside the bare cursor writes of the same rows and blobs in
// one transaction ("BarePurchaseWrites"): the header, each line's item row,
// its stock row and the SFixed rows of the product (cost record and
// statistics blobs), its category, warehouse and currency (statistics
// blobs). The counter "ratio" of the posting is its processor time per line
// over the bare writes' in the same run (targets: 3x with prices, 2x
// without); "posts" counts the rows each posts per line, so both sides are
// seen to write the same rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "bench/post_counter.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"

namespace {

using nuxtor::Variant;

// Divisor of all the per-line figures. With five codes, each product receives 100 lines per pass.
constexpr int kLines = 500;
constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// Builds the purchase in memory; nothing is posted until Run. The bare writes repeat its codes,
// quantities and costs, so a change here must be made there too.
void FillPurchase(PostingRun& run, bool prices) {
  run.TipoOperacion = _Compras;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = _Compras;
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.MonedaOp = 1;
  h.Total_FactorCambio = Curr("1");
  h.NumeroDocumento = "BENCH-C";
  h.Total_NumeroDocumento = "BENCH-C";
  run.UpdatePrecios = prices;
  for (int i = 0; i < kLines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodes[i % 5];
    item->Cantidad = item->CantOriginal = Curr("2");
    item->CantDescarga = item->Capacity = Curr("1");
    item->CostoPrecio = Curr(i % 2 == 0 ? "7" : "5.5");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  // A closing entry with an empty code and no item follows the lines, so the list holds 501
  // entries for 500 lines.
  run.ListUpdate.push_back({"", nullptr});
}

// Rewrites one SFixed row found by kind and code: the statistics blob, and with costs set the cost
// record too, both between one Edit and one Post. Units must not be zero when costs is set, as the
// new cost is amount / units.
void EditFixed(nuxtor::TNUXTORTable& fixed, const std::string& kind, const std::string& code, double units,
               double amount, bool costs) {
  // A missing row is passed over without a post, which shows as a lower "posts" figure.
  if (!fixed.FindKey({Variant(kind), Variant(code)})) return;
  fixed.Edit();
  if (costs) {
    RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    // The old cost must be saved before it is overwritten, and the average uses the new one. With
    // cost and average at 7, units 2 and amount 11: previous 7, current 5.5, average (7 + 5.5) / 2
    // = 6.25.
    record.CostoAnteriorBs = record.CostoActualBs;
    record.CostoActualBs = Currency::FromDouble(amount / units);
    record.CostoPromedioBs = (record.CostoPromedioBs + record.CostoActualBs) / Currency::FromInteger(2);
    const auto image = FixedCostosImage(record);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  }
  kelvo_bench::AddStatistics(fixed, units, amount);
  fixed.Post();
}

// Stays zero until the bare benchmark has run; no ratio is reported before that.
double bare_per_line = 0;  // the comparison

void BM_BarePurchaseWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& rows = m.DataModuleTrans.FTI_ITEMSCOMP;
  double seconds = 0;
  int64_t posts = 0;
  for (auto _ : state) {
    // Lives for one pass: its destructor clears the AfterPost handlers, so the next pass can
    // attach its own.
    kelvo_bench::TPostCounter counter({&stock, &fixed, &header, &rows});
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&stock, &fixed});
    header.Insert();
    header.FieldByName("FTI_DOCUMENTO")->SetAsString("BARE");
    header.FieldByName("FTI_TIPO")->SetAsInteger(_Compras);
    header.Post();
    // The FindKey calls below pass their values in the field order of the index chosen here, so
    // both tables must be on it before the loop.
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int i = 0; i < kLines; ++i) {
      const char* code = kCodes[i % 5];
      // The line total for two units: 2 x 7 = 14 or 2 x 5.5 = 11, the same costs as in
      // FillPurchase.
      const double amount = i % 2 == 0 ? 14 : 11;
      rows.Insert();
      rows.FieldByName("FDI_CODIGO")->SetAsString(code);
      rows.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(_Compras);
      rows.FieldByName("FDI_LINEA")->SetAsInteger(i);
      rows.FieldByName("FDI_DOCUMENTO")->SetAsString("BARE");
      rows.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
      rows.FieldByName("FDI_COSTO")->SetAsCurrency(Currency::FromDouble(amount / 2));
      rows.Post();
      if (stock.FindKey({Variant(4), Variant(code), Variant(1), Variant(""), Variant(0)})) {
        stock.Edit();
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(stock.FieldByName("FT_EXISTENCIA")->AsCurrency() +
                                                         Curr("2"));
        stock.Post();
      }
      EditFixed(fixed, "B", code, 2, amount, true);
      // These three rows are the same for all lines, so each is read, changed and posted 500 times
      // per pass.
      EditFixed(fixed, "1", "GEN", 2, amount, false);
      EditFixed(fixed, "3", "1", 2, amount, false);
      EditFixed(fixed, "4", "1", 2, amount, false);
    }
    // The commit belongs to the timed work.
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
    posts += counter.posts;
  }
  const double iterations = static_cast<double>(state.iterations());
  bare_per_line = seconds / iterations / kLines;
  state.counters["per_line"] = bare_per_line;
  // With all keys found, a pass makes one header post and six per line (item, stock, four SFixed),
  // so (1 + 500 x 6) / 500 = 6.002.
  state.counters["posts"] = static_cast<double>(posts) / iterations / kLines;
}

void BM_PurchasePosting(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const bool prices = state.range(0) != 0;
  double seconds = 0;
  int64_t posts = 0;
  for (auto _ : state) {
    // Pauses the library's clock only; the ratio rests on the seconds summed around Run.
    state.PauseTiming();
    PostingRun run(m);
    FillPurchase(run, prices);
    run.DeriveSwitches();
    // Cleared after DeriveSwitches, so that nothing derived there can set it again.
    run.UpdateCtasXPagar = false;  // the payables side is measured elsewhere
    // Declared after run, so it is destroyed first and can still reach the run's stock table to
    // clear its handler. It also counts FI_INVENTARIOS, which the bare side does not write.
    kelvo_bench::TPostCounter counter({&run.StockPoster().Stock(), &m.SistemaFiles.FX_FIXED, &m.DataModuleTrans.FTI_OPERACIONINV,
                          &m.DataModuleTrans.FTI_ITEMSCOMP, &m.InventarioFiles.FI_INVENTARIOS});
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    run.Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    posts += counter.posts;
    if (!run.OkUpdate) state.SkipWithError("posting failed");
  }
  const double iterations = static_cast<double>(state.iterations());
  const double per_line = seconds / iterations / kLines;
  state.counters["per_line"] = per_line;
  state.counters["posts"] = static_cast<double>(posts) / iterations / kLines;
  // Both arguments, with prices and without, are divided by the same bare figure.
  if (bare_per_line > 0) state.counters["ratio"] = per_line / bare_per_line;
}

// The bare writes are registered first so that their figure exists when the posting forms its
// ratio.
BENCHMARK(BM_BarePurchaseWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchasePosting)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
