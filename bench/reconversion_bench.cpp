// The reconversion's heavy units, each beside its comparison in the same
// run (counter "ratio": wall-clock time over the comparison's; "cpu_ratio"
// the same on processor time):
// - one table unit (copy, conversion, safe replacement) on a 100,000-row
//   SOperacionInv beside CopyTable of it;
// - the SFixed unit over products with statistics and cost records beside
//   CopyTable of that table (the argument is the number of products);
// - step 9 (the documents' totals recalculated) over 50,000 headers with
//   250,000 items beside a bare walk reading the same rows.
// The units run without a journal, as a simulation runs them: a real run
// adds three flushed journal lines per unit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/closing_bench.h"
#include "closing/reconversion_fixed.h"
#include "closing/reconversion_recalc.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_units.h"
#include "closing/reconversion_walk.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"

namespace {

namespace fs = std::filesystem;
using kelvo_bench::TClosingCompany;
using kelvo_bench::TTimes;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr TDateTime kFecha = 46023;
constexpr int kHeadersKind = 31;  // the catalogue's kind of SOperacionInv

TReconversionContext Context(const TClosingCompany& company) {
  TReconversionContext context;
  context.Amounts = TReconversionAmounts(1000);
  context.Folder = company.StoredData();
  context.PrefijoInv = Settings().PREFIJOINV;
  context.Conditions.LocalCurrency = "1";
  context.Options.DataFolder = company.StoredData();
  return context;
}

// CopyTable of `table` to "<table>BENCH", timed, the copy then removed.
TTimes TimeCopyTable(const TClosingCompany& company, const std::string& table) {
  TNUXTORTable live;
  if (!OpenFolderTable(live, company.StoredData(), table, true)) return {};
  const TTimes times = kelvo_bench::Time([&] { live.CopyTable("", table + "BENCH"); });
  live.Close();
  for (const char* extension : {".DAT", ".IDX", ".BLB", ".dat", ".idx", ".blb"}) fs::remove(fs::path(company.Data()) / (table + "BENCH" + extension));
  return times;
}

void BM_ReconversionTableUnit(benchmark::State& state) {
  TClosingCompany company("recon_unit");
  const double build_start = kelvo_bench::WallSeconds();
  kelvo_bench::WriteDocuments(company.Data(), {static_cast<int>(state.range(0)), 0, 0}, kFecha);
  state.counters["build_s"] = kelvo_bench::WallSeconds() - build_start;
  nuxtor::FreeDefaultComponents();
  for (auto _ : state) {
    const TTimes base = TimeCopyTable(company, "SOperacionInv");
    TReconversionContext context = Context(company);
    TCompanyReconversionSteps steps;
    TReconversionUnits units(context, steps, nullptr, nullptr);
    const TTimes work = kelvo_bench::Time([&] { units.Table(context.Folder, "SOperacionInv", kHeadersKind, true); });
    kelvo_bench::SetRatios(state, work, base);
  }
}
BENCHMARK(BM_ReconversionTableUnit)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReconversionFixedUnit(benchmark::State& state) {
  TClosingCompany company("recon_fixed");
  const double build_start = kelvo_bench::WallSeconds();
  kelvo_bench::WriteProducts(company.Data(), static_cast<int>(state.range(0)), 1);
  state.counters["build_s"] = kelvo_bench::WallSeconds() - build_start;
  nuxtor::FreeDefaultComponents();
  for (auto _ : state) {
    const TTimes base = TimeCopyTable(company, "SFixed" + Settings().PREFIJOINV);
    TReconversionContext context = Context(company);
    TCompanyReconversionSteps steps;
    TReconversionUnits units(context, steps, nullptr, nullptr);
    const TTimes work = kelvo_bench::Time([&] { TFixedConversion(context).Run(units); });
    kelvo_bench::SetRatios(state, work, base);
  }
}
BENCHMARK(BM_ReconversionFixedUnit)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReconversionRecalcular(benchmark::State& state) {
  TClosingCompany company("recon_recalc");
  const double build_start = kelvo_bench::WallSeconds();
  kelvo_bench::WriteDocuments(company.Data(), {static_cast<int>(state.range(0)), 5, 0}, kFecha);
  state.counters["build_s"] = kelvo_bench::WallSeconds() - build_start;
  nuxtor::FreeDefaultComponents();
  for (auto _ : state) {
    // The bare walk: every header, its items by their header's number, and
    // the fields the recalculation reads.
    const TTimes base = kelvo_bench::Time([&] {
      TNUXTORTable headers, items;
      OpenFolderTable(headers, company.StoredData(), "SOperacionInv", true);
      OpenFolderTable(items, company.StoredData(), "SDetalleVenta", true);
      items.SetIndexName("FDI_KEYDELETE");
      Currency sum;
      for (headers.First(); !headers.Eof(); headers.Next()) {
        benchmark::DoNotOptimize(headers.FieldByName("FTI_TIPO")->AsInteger());
        benchmark::DoNotOptimize(headers.FieldByName("FTI_MONEDA")->AsString());
        const int32_t id = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
        items.SetRange({Variant(id)}, {Variant(id)});
        for (items.First(); !items.Eof(); items.Next()) {
          const Currency q = Currency::FromDouble(items.FieldByName("FDI_CANTIDAD")->AsFloat());
          for (const char* f : {"FDI_COSTOOPERACION", "FDI_PRECIOCONDESCUENTO", "FDI_PRECIOSINDESCUENTO", "FDI_COSTO",
                                "FDI_MONTOIMPUESTO1", "FDI_COSTOACTUALNACIONAL"})
            sum += items.FieldByName(f)->AsCurrency() * q;
        }
        items.CancelRange();
      }
      benchmark::DoNotOptimize(sum);
    });
    TReconversionContext context = Context(company);
    const TTimes work = kelvo_bench::Time([&] { TReconversionRecalc(context).RecalcularOperacionesInventario(); });
    kelvo_bench::SetRatios(state, work, base);
  }
}
BENCHMARK(BM_ReconversionRecalcular)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
