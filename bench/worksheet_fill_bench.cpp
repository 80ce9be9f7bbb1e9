// Filling a count sheet from 20,000 products (18,667 plain, 1,000 by lots
// with five lots each: 5,000 lot rows, 333 in a 3 × 2 size/colour category:
// 1,998 cells) through TWorksheetFill, beside the same reads and inserts
// through the bare table components ("BareFillWork"). The counter "ratio"
// is the fill's processor time per row over the bare work's (goal 1.5).
#include <benchmark/benchmark.h>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/matrix_cells.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

// Measures the worksheet fill against a hand-written loop that has to produce the same number of
// rows. Products seeds the bench company once, and Sheet supplies the one worksheet table that
// both benchmarks empty and refill. The bare pass walks the products, branches on their handling
// code and writes through Insert with the quantity found by Stock. Its time per row stays in
// bare_per_row, from which the fill's benchmark derives the ratio.
constexpr int kPlain = 18667, kLotProducts = 1000, kLots = 5, kMatrixProducts = 333;
// 18,667 + 1,000 × 5 + 333 × 6 = 25,665 rows. The 6 is the 3 × 2 cells of the category made in
// Products, so a change to its axes must be carried over here.
constexpr int kRows = kPlain + kLotProducts * kLots + kMatrixProducts * 6;

TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) sheet.Open('A');
  return sheet;
}

// The products, once: only these fill (the demo's own are classified out).
void Products() {
  // Both benchmarks call this; a second seeding would append the same product codes again and
  // upset the expected row count.
  static bool made = false;
  if (made) return;
  made = true;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  // Has to run before the new products are appended, or they would be marked too and the bare
  // pass, which skips nonzero classifications, would write nothing.
  for (products.First(); !products.Eof(); products.Next()) {
    products.Edit();
    products.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
    products.Post();
  }
  nuxtor::TNUXTORTable& categories = m.InventarioFiles.FD_CATEGORIAS;
  categories.Append();
  categories.FieldByName("FD_CODIGO")->SetAsString("BENCH");
  categories.FieldByName("FD_DESCRIPCION")->SetAsString("Bench");
  // The sizes must agree with the number of titles encoded below: three on the X axis, two on the
  // Y axis.
  categories.FieldByName("FD_TALLAS_EJEX")->SetAsInteger(3);
  categories.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(2);
  categories.FieldByName("FD_DETALLE_EJEX")->SetAsString(EncodeAxis({"S", "M", "L"}));
  categories.FieldByName("FD_DETALLE_EJEY")->SetAsString(EncodeAxis({"Rojo", "Azul"}));
  categories.Post();
  nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  const int total = kPlain + kLotProducts + kMatrixProducts;
  for (int i = 0; i < total; ++i) {
    const std::string code = "B" + std::to_string(100000 + i);
    // By index: 0 to 18,666 are plain (0), 18,667 to 19,666 go by lots (1) and 19,667 to 19,999
    // use the size/colour category (2).
    const int handling = i < kPlain ? 0 : i < kPlain + kLotProducts ? 1 : 2;
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString(handling == 2 ? "BENCH" : "GEN");
    products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(handling);
    products.Post();
    // Every second plain product gets a stock row, 9,334 in all, so the lookups meet both hits and
    // misses.
    if (handling == 0 && i % 2 == 0) kelvo_bench::BareStock(stock, code, 1, Currency::FromInteger(5));
    for (int l = 0; handling == 1 && l < kLots; ++l) {
      lots.Append();
      lots.FieldByName("FL_TIPO")->SetAsInteger(3);
      lots.FieldByName("FL_CODIGO")->SetAsString(code);
      lots.FieldByName("FL_LOTE")->SetAsString("L" + std::to_string(l));
      // Lot numbers start at 1 because 0 is what the rows without a lot carry: L0 has number 1, L4
      // has 5.
      lots.FieldByName("FL_RANDOM")->SetAsInteger(l + 1);
      lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
      lots.Post();
    }
  }
}

// One sheet row as the fill writes it.
void Insert(nuxtor::TNUXTORTable& sheet, const std::string& code, const std::string& description,
            const std::string& lot, int32_t lot_number, Currency stock) {
  sheet.Append();
  sheet.FieldByName("FA_CODIGO")->SetAsString(code);
  sheet.FieldByName("FA_DESCRIPCION")->SetAsString(description);
  sheet.FieldByName("FA_LOTE")->SetAsString(lot);
  sheet.FieldByName("FA_LOTERANDOM")->SetAsInteger(lot_number);
  // The counted quantity starts equal to the theoretical one, so a fresh sheet shows no
  // differences.
  sheet.FieldByName("FA_EXISTENCIATEORICA")->SetAsCurrency(stock);
  sheet.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(stock);
  sheet.Post();
}

// Tries warehouse 1 first and then -1, and the first row found wins; with neither present the
// quantity is zero. FindKey uses the table's current index, so the caller must have selected the
// primary one.
Currency Stock(nuxtor::TNUXTORTable& stock, const std::string& code, const std::string& lot, int32_t lot_number) {
  for (int32_t warehouse : {1, -1}) {
    if (stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse), nuxtor::Variant(lot),
                       nuxtor::Variant(lot_number)})) {
      return stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    }
  }
  return Currency();
}

// Stays 0 until the bare benchmark has run; when a filter leaves that one out, the ratio is not
// reported.
double bare_per_row = 0;

void BM_BareFillWork(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& lots = m.InventarioFiles.FL_INVLOTES;
  nuxtor::TNUXTORTable& categories = m.InventarioFiles.FD_CATEGORIAS;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  // The sheet is shared, so it must be emptied before a pass: the closing RecordCount test would
  // otherwise count earlier rows too.
  bare_per_row = kelvo_bench::TimePerLine(
      state, kRows, [] { Sheet().Empty(); },
      [&] {
        nuxtor::TNUXTORTable& sheet = Sheet().Table();
        // The primary index serves the five-part key in Stock, while FL_KEYLOAD lets SetRange
        // select the lots of one product by type and code.
        stock.SetIndexName("");
        lots.SetIndexName("FL_KEYLOAD");
        for (products.First(); !products.Eof(); products.Next()) {
          if (products.FieldByName("FI_CLASIFICACION")->AsInteger() != 0) continue;
          const std::string code = products.FieldByName("FI_CODIGO")->AsString();
          const std::string description = products.FieldByName("FI_DESCRIPCION")->AsString();
          const int handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
          if (handling == 1) {
            lots.SetRange({nuxtor::Variant(3), nuxtor::Variant(code)}, {nuxtor::Variant(3), nuxtor::Variant(code)});
            for (lots.First(); !lots.Eof(); lots.Next()) {
              const std::string lot = lots.FieldByName("FL_LOTE")->AsString();
              const int32_t number = lots.FieldByName("FL_RANDOM")->AsInteger();
              Insert(sheet, code, description, lot, number, Stock(stock, code, lot, number));
            }
            lots.CancelRange();
          } else if (handling == 2) {
            // Left empty if the category is not found; the product then adds no rows and the final
            // count falls short of kRows.
            std::vector<std::string> cells;
            if (categories.FindKey({nuxtor::Variant(products.FieldByName("FI_CATEGORIA")->AsString())})) {
              cells = MatrixCellTitles(DecodeAxis(categories.FieldByName("FD_DETALLE_EJEX")->AsString()),
                                       DecodeAxis(categories.FieldByName("FD_DETALLE_EJEY")->AsString()));
            }
            // The cell title takes the place of the lot, with lot number 0, both in the stock key
            // and in the row.
            for (const std::string& cell : cells) Insert(sheet, code, description, cell, 0, Stock(stock, code, cell, 0));
          } else {
            Insert(sheet, code, description, "", 0, Stock(stock, code, "", 0));
          }
        }
        return sheet.RecordCount() == kRows;
      });
}

void BM_WorksheetFill(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const double per_row = kelvo_bench::TimePerLine(
      state, kRows, [] { Sheet().Empty(); },
      [&] {
        TWorksheetFill fill(m, Sheet().Table());
        fill.DepSource = 1;
        return fill.MakeFileAjuste() == kRows;
      });
  if (bare_per_row > 0) state.counters["ratio"] = per_row / bare_per_row;
}

// Registered first so that bare_per_row is set by the time the fill computes its ratio.
BENCHMARK(BM_BareFillWork)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorksheetFill)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
