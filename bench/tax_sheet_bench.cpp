// A tax-rate sheet of 10,000 rows (the five demo products in turn) applied
// through TTaxSheetApply ("Ajustar", tax 1 to 12 %) beside the bare writes
// of the same cost records in one transaction. The counter "ratio" is the
// apply's processor time per row over the bare writes' in the same run
// (goal 1.5).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/tax_sheet_apply.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

// Both benchmarks take these by i % 5, so 10,000 rows touch each product's cost record 2,000
// times.
constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// One sheet shared by all runs, made on first use and opened again if it was closed in between.
TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) sheet.Open('D');
  return sheet;
}

// A record that agrees with itself: 100 before tax plus 16 % is 116. The apply asks for 12 %, so
// the rate it sets differs from the one stored.
RegCostos Record() {
  RegCostos r;
  r.VImpuesto1 = true;
  r.PorcentImp1 = true;
  r.MImpuesto1 = Currency::FromInteger(16);
  r.CostoPromedioBs = Currency::FromInteger(50);
  for (RegUnPrecio& p : r.Precios) {
    p.PorcUtil = true;
    p.SinImpuesto = Currency::FromInteger(100);
    p.MtoImpuesto1 = Currency::FromInteger(16);
    p.TotalPrecio = Currency::FromInteger(116);
    p.TipoRound = 3;
  }
  return r;
}

// Emptying first gives a sheet of exactly `rows` rows however often it is called. The cost image
// is the same for all rows, so it is built once, ahead of the loop.
void FillSheet(int rows) {
  TWorksheetTable& sheet = Sheet();
  sheet.Empty();
  nuxtor::TNUXTORTable& t = sheet.Table();
  const auto image = CostosImage(Record());
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  for (int i = 0; i < rows; ++i) {
    t.Append();
    t.FieldByName("FA_CODIGO")->SetAsString(kCodes[i % 5]);
    t.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(0);
    t.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    t.FieldByName("FA_PRECIOS")->SetAsBytes(bytes);
    t.Post();
  }
}

kelvo_bench::TBareTimes bare;

void BM_BareTaxWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  // FX_COSTOS takes the FixedCostosImage form, while the sheet's FA_PRECIOS is filled from
  // CostosImage; the two are not interchangeable here. Building it before TimeBareWrites leaves
  // only find, edit and post per row.
  const auto image = FixedCostosImage(Record());
  const std::vector<uint8_t> bytes(image.begin(), image.end());
  kelvo_bench::TimeBareWrites(state, bare, rows, {&fixed}, [&] {
    fixed.SetIndexName("");
    for (int i = 0; i < rows; ++i) {
      if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(kCodes[i % 5])})) continue;
      fixed.Edit();
      fixed.FieldByName("FX_COSTOS")->SetAsBytes(bytes);
      fixed.Post();
    }
  });
}

void BM_TaxSheetApply(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  Settings().Impuesto1 = true;
  // Filling and applying are passed as separate steps, since an apply needs a freshly filled
  // sheet. The TTaxSheetApply is made anew in each run, so no state carries over.
  const double per_line = kelvo_bench::TimePerLine(state, rows, [&] { FillSheet(rows); }, [&] {
    TTaxSheetApply apply(m, Sheet().Table());
    apply.Change.Value = Currency::FromInteger(12);
    apply.Change.Impuesto1 = true;
    apply.Run();
    return true;
  });
  kelvo_bench::SetRatio(state, bare, rows, per_line);
}

// Has to run before the apply, whose ratio is taken against `bare`; both use 10,000 rows.
BENCHMARK(BM_BareTaxWrites)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaxSheetApply)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
