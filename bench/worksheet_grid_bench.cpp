// A 100,000-row count sheet shown through the grid's model: opening it
// (the first page) and 100 Page Downs, each reading every cell of the 27
// rows shown, beside the record browser's same walk over 100,000 rows
// (BM_Browser_PageDown100 of browser_bench.cpp, goal 2x). The model reads
// the table by position in blocks; "blocks" counts the blocks it read.
#include <benchmark/benchmark.h>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kVisible = 27;

TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) {
    sheet.Open('B');
    sheet.Empty();
    nuxtor::TNUXTORTable& t = sheet.Table();
    for (int i = 0; i < kRows; ++i) {
      t.Append();
      t.FieldByName("FA_CODIGO")->SetAsString("C" + std::to_string(1000000 + i));
      t.FieldByName("FA_DESCRIPCION")->SetAsString("Producto de prueba " + std::to_string(i));
      t.FieldByName("FA_PUESTO")->SetAsString("A-" + std::to_string(i % 50));
      t.FieldByName("FA_EXISTENCIATEORICA")->SetAsCurrency(Currency::FromInteger(i % 97));
      t.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(Currency::FromInteger(i % 89));
      t.Post();
    }
  }
  return sheet;
}

std::vector<TWorksheetColumn> Columns() {
  return {{"FA_CODIGO", "Código", 100, false, false},
          {"FA_DESCRIPCION", "Descripción", 80, false, false},
          {"FA_PUESTO", "Puesto", 40, false, false},
          {"FA_EXISTENCIATEORICA", "Disponible", 40, false, true},
          {"FA_EXISTENCIAFISICA", "Fisico", 40, true, true}};
}

void ShowPage(TWorksheetModel& model, int first) {
  for (int r = first; r < first + kVisible && r < model.rowCount(); ++r)
    for (int c = 0; c < model.columnCount(); ++c) benchmark::DoNotOptimize(model.data(model.index(r, c), Qt::DisplayRole));
}

void BM_Worksheet_OpenAndPageDown100(benchmark::State& state) {
  TWorksheetTable& sheet = Sheet();
  int blocks = 0;
  for (auto _ : state) {
    TWorksheetModel model(sheet.Table());
    model.SetColumns(Columns());
    model.Reload();
    ShowPage(model, 0);
    for (int p = 1; p <= 100; ++p) ShowPage(model, p * kVisible);
    blocks = model.BlocksRead();
  }
  state.counters["blocks"] = blocks;
}

BENCHMARK(BM_Worksheet_OpenAndPageDown100)->Unit(benchmark::kMillisecond);

}  // namespace
