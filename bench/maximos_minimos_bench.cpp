// The minimum/maximum sheet applied: 10,000 changed rows (the five demo
// products in turn) written into the products' balance rows by
// TMaximosPosting, beside the bare edits of the same 10,000 SFixed rows in
// one transaction (counter "ratio"; goal at most 1.5).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/maximos_minimos.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

// Both benches take product i % 5, so the 10,000 rows fall on five balance rows, 2,000 times each.
constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// One sheet for the whole process, opened on first use and opened again if something has closed
// it.
TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) sheet.Open('B');
  return sheet;
}

// Empties the sheet first, so repeated passes do not pile up rows. The values follow the same rule
// as the bare edits: row 12 is P0003 with minimum 5 and maximum 10. Change the two together, or
// the ratio compares different work.
void FillSheet(int rows) {
  TWorksheetTable& sheet = Sheet();
  sheet.Empty();
  nuxtor::TNUXTORTable& t = sheet.Table();
  for (int i = 0; i < rows; ++i) {
    t.Append();
    t.FieldByName("FA_CODIGO")->SetAsString(kCodes[i % 5]);
    t.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Currency::FromInteger(i % 7));
    t.FieldByName("FA_EXISTENCIAMAXIMA")->SetAsCurrency(Currency::FromInteger(i % 7 + 5));
    t.FieldByName("FA_DIASENTREGA")->SetAsCurrency(Currency::FromInteger(15));
    t.FieldByName("FA_COMPRASANO")->SetAsCurrency(Currency::FromInteger(4));
    t.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    t.Post();
  }
}

// Filled by BM_BareBalanceEdits and read by BM_MaximosApply for its ratio, so the bare bench has
// to run first.
kelvo_bench::TBareTimes bare;

void BM_BareBalanceEdits(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  kelvo_bench::TimeBareWrites(state, bare, rows, {&fixed}, [&] {
    fixed.SetIndexName("");
    for (int i = 0; i < rows; ++i) {
      // The key is the pair "B" and product code. A product without a balance row is passed over,
      // since Edit needs a current record.
      if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(kCodes[i % 5])})) continue;
      fixed.Edit();
      fixed.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(Currency::FromInteger(i % 7 + 5));
      fixed.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Currency::FromInteger(i % 7));
      fixed.FieldByName("FX_DIASENTREGA")->SetAsInteger(15);
      fixed.FieldByName("FX_COMPRASANO")->SetAsInteger(4);
      fixed.Post();
    }
  });
}

void BM_MaximosApply(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  // Declared outside the two steps because the first creates the posting and the second runs it.
  // Each preparation fills the sheet before it builds a new posting over that table, so no posting
  // is used for two fillings.
  std::unique_ptr<TMaximosPosting> posting;
  RegEncOperacion header;
  const double per_line = kelvo_bench::TimePerLine(
      state, rows,
      [&] {
        FillSheet(rows);
        posting = std::make_unique<TMaximosPosting>(m, Sheet().Table());
      },
      [&] { return posting->UpdateTransaccion(header); });
  kelvo_bench::SetRatio(state, bare, rows, per_line);
}

}  // namespace

// Registration order matters: this one supplies the bare times for the next.
BENCHMARK(BM_BareBalanceEdits)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaximosApply)->Arg(10000)->Unit(benchmark::kMillisecond);
