// Loading a stored transfer of 2,000 lines into the transfer window
// (ReadAndLoadItems: each row turned into a line with the product's data,
// its costs, its lot and its stock checked against the list, its serials
// taken over), beside a bare pass making the same reads per row through
// the cursors: the item row, the product, its cost record and its stock
// row ("BareStoredReads"). Lots are on half the lines, serials on a tenth.
// The counter "ratio" of the load is its processor time per row over the
// bare pass's, measured in the same run: it stays flat only while no step
// sums over the list as it grows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/prompt_service.h"
#include "core/startup/user_options.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/stored_items.h"
#include "documents/posting/posting_support.h"

namespace {

using nuxtor::Variant;

// Both benchmarks check their result against this count: the bare pass wants 2,000 rows worth
// 5,000 in cost, the load 2,001 list lines and 200 serials. It has to stay a multiple of 10, as
// the load expects exactly kFilas / 10 serials. The pattern made by Fila repeats after 200 rows,
// so the document runs through it ten times.
constexpr int kFilas = 2000;
constexpr int32_t kOperacion = 7001;
const char* const kDocumento = "BENCH-7001";
constexpr int kPlanos = 100;    // products without lots
constexpr int kLotes = 50;      // products by lot, two lots each
constexpr int kSeriales = 20;   // products with serials

// Starting at 1000 keeps the number four digits wide, so Codigo("BP", 7) gives "BP1007". The
// prefix alone keeps the three product families apart, since their numbers overlap.
std::string Codigo(const char* prefix, int n) { return prefix + std::to_string(1000 + n); }

// What row `i` of the document carries.
struct TFilaBench {
  std::string code;
  std::string lot;  // empty without lots
  // Must equal the FL_RANDOM of the lot and the FT_LOTEAUTOINCREMENT of its stock row; 0 goes with
  // the empty lot name. Name and number are both part of the stock key, so a mismatch in either
  // makes the lookup miss.
  int32_t lot_id = 0;
  bool serial = false;
};

// A pure function of `i`, so the stored rows come out the same in any run. Odd rows walk the 50
// lot products and change lot after a full round: row 1 is BL1000 with L1, row 101 has i / 2 = 50
// and is BL1000 with L2, row 201 is back at L1.
TFilaBench Fila(int i) {
  if (i % 2 == 1) {
    const int lot = (i / 2 / kLotes) % 2;
    return {Codigo("BL", (i / 2) % kLotes), "L" + std::to_string(lot + 1), lot + 1, false};
  }
  // Tested after the odd rows have returned, so it takes 200 of the 1,000 even rows: row 30 is
  // BS1003. The other 800 are plain products, row 32 being BP1016.
  if (i % 10 == 0) return {Codigo("BS", (i / 10) % kSeriales), "", 0, true};
  return {Codigo("BP", (i / 2) % kPlanos), "", 0, false};
}

// Adds two rows under one code: the product itself and its "B" row in FX_FIXED, where the bare
// pass looks for the costs. `manejo` is 1 for the products that get lots and 0 for the rest. The
// average cost of 2.5 is what the bare pass's expected total is built on, so the two change
// together.
void AddProduct(TKelvoDataModules& m, const std::string& code, int manejo) {
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  products.Append();
  posting::TRowWriter w{products};
  w.S("FI_CODIGO", code);
  w.S("FI_DESCRIPCION", "Producto de prueba " + code);
  w.S("FI_CATEGORIA", "GEN");
  w.B("FI_STATUS", true);
  w.S("FI_MONEDA", "1");
  w.B("FI_DEPOSITOS", true);
  w.I("FI_MANEJOINVENTARIO", manejo);
  products.Post();
  RegCostos costs;
  costs.CostoActualBs = costs.CostoPromedioBs = Currency::Parse("2.5");
  costs.MImpuesto1 = Currency::FromInteger(16);
  costs.PorcentImp1 = true;
  const auto image = FixedCostosImage(costs);
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  fixed.Append();
  posting::TRowWriter f{fixed};
  f.S("FX_TIPO", "B");
  f.S("FX_CODIGO", code);
  f.B("FX_VISIBLE", true);
  fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  fixed.Post();
}

// Fills the five fields by which the bare pass finds stock: 4, product, warehouse 1, lot and lot
// number. Warehouse 1 is also the source of the stored items and the DepSource of the load.
void AddStock(TKelvoDataModules& m, const std::string& code, const std::string& lot, int32_t lot_id) {
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  stock.Append();
  posting::TRowWriter w{stock};
  w.I("FT_TIPO", 4);
  w.S("FT_CODIGOPRODUCTO", code);
  w.I("FT_CODIGODEPOSITO", 1);
  w.S("FT_LOTE", lot);
  w.I("FT_LOTEAUTOINCREMENT", lot_id);
  w.B("FT_VISIBLE", true);
  // Far above what the document asks for: the 2,000 rows take one unit each, so even together they
  // can't run a stock row short and the stock check passes on every row.
  w.C("FT_EXISTENCIA", Currency::FromInteger(100000));
  w.C("FT_EXISTENCIADETALLADA", Currency::FromInteger(100000));
  stock.Post();
}

// The company with the products, their lots, stock and costs, and the
// stored transfer with its serials, made once.
TKelvoDataModules& StoredCompany() {
  // Google Benchmark may call a benchmark function several times while it settles the iteration
  // count, and both benchmarks come here. The flag keeps a later call from appending the same
  // products and items again.
  static bool filled = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (filled) return m;
  filled = true;
  for (int n = 0; n < kPlanos; ++n) {
    AddProduct(m, Codigo("BP", n), 0);
    AddStock(m, Codigo("BP", n), "", 0);
  }
  for (int n = 0; n < kSeriales; ++n) {
    AddProduct(m, Codigo("BS", n), 0);
    AddStock(m, Codigo("BS", n), "", 0);
  }
  nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
  for (int n = 0; n < kLotes; ++n) {
    const std::string code = Codigo("BL", n);
    AddProduct(m, code, 1);
    // Two lots per product, with the names and numbers Fila returns: "L1" with 1 and "L2" with 2.
    // Each lot gets its own stock row.
    for (int lot = 1; lot <= 2; ++lot) {
      lots.Append();
      posting::TRowWriter w{lots};
      w.I("FL_TIPO", 3);
      w.S("FL_CODIGO", code);
      w.S("FL_LOTE", "L" + std::to_string(lot));
      w.I("FL_RANDOM", lot);
      w.B("FL_STATUS", true);
      w.B("FL_VISIBLE", true);
      w.C("FL_COSTO", Currency::Parse("2.5"));
      lots.Post();
      AddStock(m, code, "L" + std::to_string(lot), lot);
    }
  }
  // The item table has to be open before the rows are appended below.
  m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMINV;
  nuxtor::TNUXTORTable& serials = m.InventarioFiles.FS_SERIALES;
  for (int i = 0; i < kFilas; ++i) {
    const TFilaBench fila = Fila(i);
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", _Traslados);
    w.S("FDI_CODIGO", fila.code);
    w.I("FDI_LINEA", i + 1);
    w.S("FDI_DOCUMENTO", kDocumento);
    w.I("FDI_OPERACION_AUTOINCREMENT", kOperacion);
    w.I("FDI_STATUS", 2);
    w.B("FDI_VISIBLE", true);
    w.F("FDI_CANTIDAD", 1);
    w.F("FDI_CANTIDADPENDIENTE", 1);
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_DEPOSITOTARGET", 2);
    // Ties a serial to its line: the serial row stores the same 5000 + i in FS_RANDOMITEM. Row 30
    // gives 5030 in both tables.
    w.I("FDI_SERIALNUMBER", 5000 + i);
    w.I("FDI_MONEDA", 1);
    w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    w.S("FDI_LOTE", fila.lot);
    w.I("FDI_LOTERANDOM", fila.lot_id);
    w.B("FDI_USASERIALES", fila.serial);
    items.Post();
    if (!fila.serial) continue;
    serials.Append();
    posting::TRowWriter s{serials};
    s.I("FS_TIPO", 9);
    s.S("FS_CODIGOP", fila.code);
    s.S("FS_SERIAL", "SN" + std::to_string(100000 + i));
    s.B("FS_VISIBLE", true);
    s.I("FS_RANDOMITEM", 5000 + i);
    s.I("FS_OPERACIONAUTOINCREMENT", kOperacion);
    s.I("FS_TIPOOPERACION", _Traslados);
    serials.Post();
  }
  return m;
}

// Stays 0 until the bare pass has run, for instance when a filter leaves it out; the load then
// reports no ratio. If the bare pass is called more than once, the last call's figure stands.
double bare_per_row = 0;  // the comparison

void BM_BareStoredReads(benchmark::State& state) {
  TKelvoDataModules& m = StoredCompany();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMINV;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency total;
    int rows = 0;
    items.SetIndexName("FDI_KEYINFO");
    // Start and end are the same operation number, so the cursor visits the rows of that operation
    // alone and not the whole item table.
    items.SetRange({Variant(kOperacion)}, {Variant(kOperacion)});
    products.SetIndexName("");
    fixed.SetIndexName("");
    stock.SetIndexName("");
    for (items.First(); !items.Eof(); items.Next()) {
      if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() || items.FieldByName("FDI_DOCUMENTO")->AsString() != kDocumento)
        continue;
      const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
      const std::string lot = items.FieldByName("FDI_LOTE")->AsString();
      const int32_t lot_id = items.FieldByName("FDI_LOTERANDOM")->AsInteger();
      const int32_t warehouse = items.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
      Currency quantity = Currency::FromDouble(items.FieldByName("FDI_CANTIDAD")->AsFloat());
      // A row whose product is missing isn't counted, so the check after the pass notices it.
      if (!products.FindKey({Variant(code)})) continue;
      benchmark::DoNotOptimize(products.FieldByName("FI_DESCRIPCION")->AsString());
      RegCostos costs;
      if (fixed.FindKey({Variant("B"), Variant(code)})) {
        costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
        ReadFixedCostos(costs);
      }
      // The cost is added only when the stock row exists and covers the quantity. A missed stock
      // or cost lookup therefore shows up as a total below 5,000, even though the row is still
      // counted.
      if (stock.FindKey({Variant(4), Variant(code), Variant(warehouse), Variant(lot), Variant(lot_id)}) &&
          stock.FieldByName("FT_EXISTENCIA")->AsCurrency() >= quantity)
        total += costs.CostoPromedioBs * quantity;
      ++rows;
    }
    items.CancelRange();
    items.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
    // Proves that the pass did all its reads: 2,000 rows at 2.5 times one unit make 5,000. Without
    // it, failed lookups would make the pass look faster and spoil the ratio.
    if (rows != kFilas || total != Currency::Parse("2.5") * Currency::FromInteger(kFilas))
      state.SkipWithError("rows missing");
  }
  bare_per_row = seconds / static_cast<double>(state.iterations()) / kFilas;
  state.counters["per_row"] = bare_per_row;
}

void BM_ReadAndLoadItems(benchmark::State& state) {
  BenchApplication();
  TKelvoDataModules& m = StoredCompany();
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  s.AllowSerialesXDeposito = true;
  UserOptions().TrasladosItem = FlagsAt({4, 5, 8, 9, 26, 27, 28});  // serials managed
  std::vector<std::string> prompts;
  // Answers prompts at once, so no dialog waits for a user during the load, and keeps their texts:
  // a single prompt fails the run. The handler refers to the local `prompts`, so it has to be
  // removed before this function returns.
  SetMessageDlgHandler([&prompts](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrOk;
  });
  double seconds = 0;
  {
    // The inner block ends the window's life before the handler and the options are reset and the
    // tables opened again. Showing it and handling the pending events happens ahead of the timed
    // loop.
    auto window = std::make_unique<TKelvoTrasladosForm>(m);
    window->show();
    QApplication::processEvents();
    // The same warehouses as in the stored rows, 1 to 2. These are globals, so they are set back
    // to 0 at the end.
    DepSource = 1;
    DepTarget = 2;
    for (auto _ : state) {
      // Each load starts from an empty list, otherwise lines and serials would add up over the
      // iterations. The clearing lies outside `seconds`, and so outside per_row and the ratio, but
      // inside the time the library itself reports.
      window->Lines.Clear();
      window->ItemsSeriales.clear();
      const double start = kelvo_bench::ProcessSeconds();
      const bool all = window->Stored().ReadAndLoadItems(_Traslados, kOperacion, kDocumento, {});
      seconds += kelvo_bench::ProcessSeconds() - start;
      // The list holds one line more than the rows loaded, hence kFilas + 1 here and the - 1 in
      // the message.
      if (!all || window->Lines.Count() != kFilas + 1 || window->ItemsSeriales.size() != kFilas / 10 ||
          !prompts.empty()) {
        state.SkipWithError(("load incomplete: " + std::to_string(window->Lines.Count() - 1) + " lines, " +
                             std::to_string(window->ItemsSeriales.size()) + " serials" +
                             (prompts.empty() ? std::string() : ", said: " + prompts.front()))
                                .c_str());
        // Leaves only the loop, so the window is still closed and the globals are still reset
        // below.
        break;
      }
    }
    window->Lines.Clear();
    window->close();
  }
  SetMessageDlgHandler({});
  ResetUserOptions();
  DepSource = DepTarget = 0;
  // The window closed the company's tables: open again, as the company keeps them.
  m.SistemaFiles.SistemaOpenFiles();
  m.InventarioFiles.InventarioOpenFiles();
  m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  const double per_row = seconds / static_cast<double>(state.iterations()) / kFilas;
  state.counters["per_row"] = per_row;
  if (bare_per_row > 0) state.counters["ratio"] = per_row / bare_per_row;
}

// Registered first so that it runs first: the load divides by the bare_per_row it leaves behind.
BENCHMARK(BM_BareStoredReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndLoadItems)->Unit(benchmark::kMillisecond);

}  // namespace
