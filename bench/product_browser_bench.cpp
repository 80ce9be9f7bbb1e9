// The product browser with all sixteen configured columns (six prices, six
// margins, the stock and three costs) over 100,000 products, beside the
// bare reads of the same rows: every field of the row, its cost record
// found and decoded, its stock rows ranged and summed. The counter "ratio"
// is the browser's processor time over the bare reads' (measured first).
// Goal: the first page and 100 Page Down at most 2.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "core/pascal_format.h"
#include "core/browser/browser_rows.h"
#include "inquiry/leaves/product_columns.h"

namespace {

constexpr int kProducts = 100'000;
// Both sides of each ratio use this height: a page holds 27 + 5 = 32 rows and page p starts 27 * p
// rows down. Changing it moves the bare and the browser passes together.
constexpr int kVisible = 27;
// Sixteen of the 21 flags are 1, as many as the columns measured. Browser stores the string in
// Settings() before it calls SetUp.
constexpr const char* kAllColumns = "111111111111010001110";

// Zeros pad the number to six digits, so 42 gives B000042 and the last product is B099999. With
// equal lengths, string order is also creation order.
std::string Code(int i) { return "B" + Format("%6.6d", {i}); }

// The products, their cost records and their stock rows, added once.
struct ProductData {
  ProductData() {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
    RegCostos costs;
    costs.CostoActualBs = costs.CostoAnteriorBs = costs.CostoPromedioBs = Curr("1.20");
    costs.MImpuesto1 = Curr("16");
    costs.PorcentImp1 = true;
    for (RegUnPrecio& level : costs.Precios) {
      level.SinImpuesto = Curr("1.50");
      level.MtoImpuesto1 = Curr("0.24");
    }
    // The image is encoded once and its bytes go into every product's cost record, so decoding
    // takes the same work whichever rows a page shows.
    const auto image = FixedCostosImage(costs);
    const std::vector<uint8_t> bytes(image.begin(), image.end());
    for (int i = 0; i < kProducts; ++i) {
      const std::string code = Code(i);
      products.Append();
      products.FieldByName("FI_CODIGO")->SetAsString(code);
      products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
      products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
      products.FieldByName("FI_STATUS")->SetAsBoolean(true);
      products.FieldByName("FI_MONEDA")->SetAsString("1");
      products.Post();
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
      fixed.FieldByName("FX_COSTOS")->SetAsBytes(bytes);
      fixed.Post();
      for (int warehouse = 1; warehouse <= 2; ++warehouse) {
        stock.Append();
        stock.FieldByName("FT_TIPO")->SetAsInteger(4);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
        stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
        stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
        // Both warehouses get i % 50 units: product 73 has 23 in each, so its stock rows add up to
        // 46.
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(i % 50));
        stock.Post();
      }
    }
    products.SetIndexName("");
    products.First();
  }
};

// The static fills the tables on the first call and later calls skip it. Each benchmark gets here
// before its clock starts, so the filling is not measured, and ReadRows can call it inside the
// timed part at little cost.
TKelvoDataModules& Modules() {
  static ProductData data;
  return *kelvo_bench::Company().modules;
}

// The browser's hooks as the product leaf gives them.
class ProductHooks : public TBrowserHooks {
 public:
  explicit ProductHooks(TKelvoDataModules& modules) : columns(modules) {}
  int GetExtraFieldInventario() override { return columns.GetExtraFieldInventario(); }
  std::vector<TExtraColumn> ExtraColumns() override { return columns.Headers(); }
  // Forget is called at row 0 and not at later rows, so whatever the columns hold stays in place
  // for the rest of a pass.
  void SpecialRecord(int row) override {
    if (row == 0) columns.Forget();
  }
  std::string GetStringConfigurada(nuxtor::TDataSet& dataset, uint8_t column) override {
    // The column arrives as an unsigned byte that may carry a negative number: 253 is read as -3
    // and becomes 3, while 3 stays 3. Without the cast, 253 would be passed on unchanged.
    return columns.GetStringConfigurada(dataset, std::abs(static_cast<int8_t>(column)));
  }
  TProductColumns columns;
};

struct Browser {
  Browser() : hooks(Modules()) {
    Settings().ActiveInfoString = kAllColumns;
    rows.TableSource = &Modules().InventarioFiles.FI_INVENTARIOS;
    // A character counts as 7 units whatever the font, so "GEN" measures 21 and the layout does
    // not depend on the machine.
    rows.Measure = {[](std::string_view text) { return static_cast<int>(text.size()) * 7; }, 8};
    rows.MaxItem = kVisible;
    rows.MaxRecordBuffer = kVisible + 5;
    int width = 1200;
    rows.SetUp(1190, width);
  }
  // Must stay declared before rows, which is constructed from it; members are built in declaration
  // order and destroyed in reverse.
  ProductHooks hooks;
  TBrowserRows rows{hooks};
};

// What the browser reads of the rows shown, bare: every shown field, the
// cost record found and decoded, the stock rows of the product summed.
void ReadRows(nuxtor::TNUXTORTable& products, int count) {
  TKelvoDataModules& m = Modules();
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  // Reading starts wherever the caller left the cursor and ends just past the last row read, so
  // callers position products first. The end of the table stops it early.
  for (int i = 0; i < count && !products.Eof(); ++i, products.Next()) {
    for (int f = 0; f < products.FieldCount(); ++f)
      if (products.Fields()[f]->Visible()) benchmark::DoNotOptimize(products.Fields()[f]->AsString());
    const std::string code = products.FieldByName("FI_CODIGO")->AsString();
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
      RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(record);
      benchmark::DoNotOptimize(record);
    }
    stock.SetRange({nuxtor::Variant(4), nuxtor::Variant(code)}, {nuxtor::Variant(4), nuxtor::Variant(code)});
    Currency sum;
    for (stock.First(); !stock.Eof(); stock.Next()) sum += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    // The stock table is shared with the browser, so the range is lifted before the next reader
    // uses it.
    stock.CancelRange();
    benchmark::DoNotOptimize(sum);
  }
}

// Seconds per pass, left by the bare benchmarks for the browser ones. They stay 0 if a bare
// benchmark is filtered out, and then no ratio is reported.
double bare_first_page = 0, bare_page_down = 0;

// Runs `pass` once per iteration; the processor seconds of one.
template <class Pass>
double Measure(benchmark::State& state, Pass pass) {
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    pass();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  return seconds / static_cast<double>(state.iterations());
}

void BM_BareFirstPage(benchmark::State& state) {
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  bare_first_page = Measure(state, [&] {
    products.First();
    ReadRows(products, kVisible + 5);
  });
}
void BM_ProductBrowserFirstPage(benchmark::State& state) {
  Browser browser;
  const double seconds = Measure(state, [&] {
    // Emptying Items and calling Forget makes each iteration load the page again instead of
    // starting from the rows the previous one left.
    browser.rows.Items.clear();
    browser.hooks.columns.Forget();
    browser.rows.LoadRegister(true);
  });
  if (bare_first_page > 0) state.counters["ratio"] = seconds / bare_first_page;
}

void BM_BarePageDown100(benchmark::State& state) {
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  bare_page_down = Measure(state, [&] {
    for (int p = 1; p <= 100; ++p) {
      // Page 1 starts at record 28 and page 100 at 2701, well inside the table, so each page is a
      // full 32 rows. Neighbouring pages overlap by five: 28 to 59, then 55 to 86.
      products.SetRecNo(p * kVisible + 1);
      ReadRows(products, kVisible + 5);
    }
  });
}
void BM_ProductBrowserPageDown100(benchmark::State& state) {
  Browser browser;
  const double seconds = Measure(state, [&] {
    for (int p = 1; p <= 100; ++p) browser.rows.ShowFrom(p * kVisible);
  });
  if (bare_page_down > 0) state.counters["ratio"] = seconds / bare_page_down;
}

}  // namespace

// Benchmarks run in the order they are registered, so each bare one must stand before the browser
// one that divides by it.
BENCHMARK(BM_BareFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductBrowserFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePageDown100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductBrowserPageDown100)->Unit(benchmark::kMillisecond);
