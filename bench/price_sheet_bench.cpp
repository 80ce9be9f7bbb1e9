// The price sheet: filling it from 20,000 products, each with its cost
// record, +10 % on price 1 with rounding, through TPriceSheetFill, beside
// the bare reads of the same cost records and the same row inserts
// ("BarePriceFillWork"; goal at most 2); and applying 10,000 rows through
// TPriceSheetApply beside the bare writes of the same cost records in one
// transaction ("BarePriceCostosWrites"; goal at most 1.5). The counter "ratio" is
// ours over the bare work's processor time, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/price_sheet_apply.h"
#include "documents/worksheets/price_sheet_fill.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

constexpr int kProducts = 20000;
constexpr int kApplied = 10000;

// One worksheet for the whole process, made at the first call and opened again whenever it is
// found closed. All four benchmarks that need rows go through the same table, so each must empty
// it before filling it.
TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) sheet.Open('C');
  return sheet;
}

// A cost record that depends on i alone, so it can be rebuilt anywhere without reading the table.
// For i = 45 the cost is 50 + 5 = 55, and each price level has 145 before tax, 23.20 tax and
// 168.20 in total.
RegCostos Record(int i) {
  RegCostos r;
  r.CostoActualBs = r.CostoAnteriorBs = r.CostoPromedioBs = Currency::FromInteger(50 + i % 40);
  r.MImpuesto1 = Currency::FromInteger(16);
  r.PorcentImp1 = r.VImpuesto1 = true;
  for (RegUnPrecio& level : r.Precios) {
    level.SinImpuesto = Currency::FromInteger(100 + i % 50);
    level.MtoImpuesto1 = Currency::MulDiv(level.SinImpuesto, Currency::FromInteger(16), Currency::FromInteger(100));
    level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1;
  }
  return r;
}

// Counting from 100000 keeps the codes at seven characters, B100000 to B119999, so their text
// order is also their numeric order.
std::string Code(int i) {
  std::string code(1, 'B');
  code += std::to_string(100000 + i);
  return code;
}

// The products and their cost records, once.
void Products() {
  // Each benchmark calls this function, but only the first call in the process appends the rows;
  // the later ones return here.
  static bool made = false;
  if (made) return;
  made = true;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  for (int i = 0; i < kProducts; ++i) {
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(Code(i));
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + Code(i));
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(Code(i));
    const auto image = FixedCostosImage(Record(i));
    // The image is copied into a byte vector because that is what the field takes. The readers
    // undo it with CostosFromImage followed by ReadFixedCostos.
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
}

TPriceAdjustInputs TenPercent() {
  TPriceAdjustInputs in;
  // The percent sign is part of the text. Only entry 0 is filled and checked, which limits the
  // adjustment to price 1.
  in.Amounts[0] = "10%";
  in.Checked[0] = true;
  in.Redondeo = true;
  in.TipoRedondeo = 3;
  return in;
}

// Left by BM_BarePriceFillWork for BM_PriceSheetFill; while it is 0 no ratio is reported.
double bare_fill_per_row = 0;

void BM_BarePriceFillWork(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  // The first lambda empties the sheet, so that rows of an earlier pass do not add up; the second
  // does the work and returns whether the row count is plausible.
  bare_fill_per_row = kelvo_bench::TimePerLine(
      state, kProducts, [] { Sheet().Empty(); },
      [&] {
        nuxtor::TNUXTORTable& sheet = Sheet().Table();
        // Set before the loop because the lookups by type and code below rely on this index.
        fixed.SetIndexName("");
        for (products.First(); !products.Eof(); products.Next()) {
          const std::string code = products.FieldByName("FI_CODIGO")->AsString();
          RegCostos record;
          // A product without a cost record keeps the default record and still gets its row, so
          // the number of inserts equals the number of products.
          if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
            record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
            ReadFixedCostos(record);
          }
          sheet.Append();
          sheet.FieldByName("FA_CODIGO")->SetAsString(code);
          sheet.FieldByName("FA_DESCRIPCION")->SetAsString(products.FieldByName("FI_DESCRIPCION")->AsString());
          sheet.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
          sheet.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(record.Precios[0].SinImpuesto);
          const auto image = CostosImage(record);
          sheet.FieldByName("FA_PRECIOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
          sheet.Post();
        }
        // At least, not exactly, kProducts: the walk covers the whole product table, which also
        // holds rows that Products() did not append.
        return sheet.RecordCount() >= kProducts;
      });
}

void BM_PriceSheetFill(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const double per_row = kelvo_bench::TimePerLine(
      state, kProducts, [] { Sheet().Empty(); },
      [&] {
        TPriceSheetFill fill(m, Sheet().Table());
        fill.DepSource = 1;
        fill.Inputs = TenPercent();
        // The demo's own few products are listed too.
        return fill.MakeFileAjuste() >= kProducts;
      });
  // Both values are per row over the same kProducts, so they divide directly.
  if (bare_fill_per_row > 0) state.counters["ratio"] = per_row / bare_fill_per_row;
}

// kApplied rows as the fill leaves them: each product's record with its
// new price 1.
void FillApplied() {
  // Must come first: BM_PriceSheetApply refuses to run unless the sheet holds exactly kApplied
  // rows, and the fill benchmarks leave more.
  Sheet().Empty();
  nuxtor::TNUXTORTable& sheet = Sheet().Table();
  for (int i = 0; i < kApplied; ++i) {
    RegCostos record = Record(i);
    // Makes the new price differ from the stored one: product B100000 goes from 100 to 101.
    record.Precios[0].SinImpuesto += Currency::FromInteger(1);
    sheet.Append();
    sheet.FieldByName("FA_CODIGO")->SetAsString(Code(i));
    sheet.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(0);
    sheet.FieldByName("FA_PRESENTACION")->SetAsBoolean(false);
    sheet.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    const auto image = CostosImage(record);
    sheet.FieldByName("FA_PRECIOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    sheet.Post();
  }
}

// Filled by BM_BarePriceCostosWrites and read through SetRatio in BM_PriceSheetApply.
kelvo_bench::TBareTimes bare;

void BM_BarePriceCostosWrites(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  // The lambda edits the cost records of the first kApplied codes one by one, the same products
  // that FillApplied puts on the sheet.
  kelvo_bench::TimeBareWrites(state, bare, kApplied, {&fixed}, [&] {
    fixed.SetIndexName("");
    for (int i = 0; i < kApplied; ++i)
      kelvo_bench::BareCostosEdit(fixed, Code(i), [](RegCostos& r) { r.Precios[0].SinImpuesto += kUno; });
  });
}

void BM_PriceSheetApply(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  // FillApplied is passed as the preparing step, so a full sheet awaits each pass; a wrong row
  // count returns false before anything is applied.
  const double per_row = kelvo_bench::TimePerLine(state, kApplied, FillApplied, [&] {
    if (Sheet().Table().RecordCount() != kApplied) return false;
    TPriceSheetApply apply(m, Sheet().Table());
    apply.Run();
    return true;
  });
  kelvo_bench::SetRatio(state, bare, kApplied, per_row);
}

}  // namespace

// The order matters twice: each bare benchmark has to run before the one that divides by its
// result.
BENCHMARK(BM_BarePriceFillWork)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PriceSheetFill)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BarePriceCostosWrites)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PriceSheetApply)->Unit(benchmark::kMillisecond)->Iterations(1);
