// A count sheet of 10,000 changed rows posted through TAdjustmentPosting
// (header, a line, the stock row and the product's totals per row) beside
// the bare writes of the same rows in one transaction; and serial mode
// with 5,000 counted serials of one product against 5,000 stored, half of
// them withdrawn. The counter "ratio" is the posting's processor time per
// row over the bare writes' in the same run (goals: 1.5 and 2).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/adjustment_posting.h"
#include "documents/worksheets/worksheet_table.h"

namespace {

// The sheet and the bare writes both pick from this list with i % 5, so the 5 must follow its
// length. With 10,000 rows each product gets 2,000; row 7 is P0003.
constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// One sheet serves both posting benchmarks: it is opened at the first call and again whenever it
// is found closed. Rows can remain from an earlier call, which is why FillSheet empties it first.
TWorksheetTable& Sheet() {
  static TWorksheetTable sheet(kelvo_bench::Company().modules->SistemaFiles);
  if (!sheet.Active()) sheet.Open('A');
  return sheet;
}

// `rows` changed rows counted at 7, the five products in turn; with
// `serial_line` one row carrying that serial list instead.
void FillSheet(int rows, int32_t serial_line = 0) {
  TWorksheetTable& sheet = Sheet();
  sheet.Empty();
  nuxtor::TNUXTORTable& t = sheet.Table();
  for (int i = 0; i < rows; ++i) {
    t.Append();
    t.FieldByName("FA_CODIGO")->SetAsString(serial_line > 0 ? "P0003" : kCodes[i % 5]);
    t.FieldByName("FA_DEPOSITOSOURCE")->SetAsInteger(1);
    // 10 here against 7 in the next field makes a difference of -3 per row, the quantity
    // BM_BareCountWrites writes, so both sides post the same movement.
    t.FieldByName("FA_EXISTENCIATEORICA")->SetAsCurrency(Currency::FromInteger(10));
    t.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(Currency::FromInteger(7));
    t.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    // In serial mode this field ties the row to its serials: FillSheet(1, 7) stores 7, which
    // matches RandomTrans = 7 in the nodes of Counted.
    t.FieldByName("FA_EXISTENCIAMINIMA")->SetAsCurrency(Currency::FromInteger(serial_line));
    t.FieldByName("FA_EXISTENCIAMAXIMA")->SetAsCurrency(Currency::FromInteger(serial_line > 0 ? 1 : 0));
    t.Post();
  }
}

// Filled by BM_BareCountWrites and read by BM_CountPosting for its ratio, so the bare benchmark
// has to run first.
kelvo_bench::TBareTimes bare;

void BM_BareCountWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  if (!sistema.Active()) {
    const TKelvoSettings& s = Settings();
    m.SistemaFiles.Openfiles(sistema, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                             &m.SistemaFiles.qzDataBaseI, true);
  }
  kelvo_bench::TimeBareWrites(state, bare, rows, {&stock, &fixed, &sistema}, [&] {
    kelvo_bench::BareCounter(sistema, "NO_AJUSTESINV");
    kelvo_bench::BareHeader(m.DataModuleTrans.FTI_OPERACIONINV, "BARE", 4);
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int i = 0; i < rows; ++i) {
      const char* code = kCodes[i % 5];
      kelvo_bench::BareItemRow(m.DataModuleTrans.FTI_ITEMINV, code, 4, i, "BARE", -3, Curr("-3.6"));
      kelvo_bench::BareStock(stock, code, 1, Curr("0"));
      // A product without this row is passed over. One that has it loses 3 per line, which makes
      // 6,000 in a pass of 10,000 rows.
      if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
        fixed.Edit();
        fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(fixed.FieldByName("FX_EXISTENCIA")->AsCurrency() - Curr("3"));
        fixed.Post();
      }
    }
  });
}

void BM_CountPosting(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int rows = static_cast<int>(state.range(0));
  // Held outside the two lambdas because the first builds it and the second runs it. Each
  // preparation makes a new posting object over a refilled sheet.
  std::unique_ptr<TAdjustmentPosting> posting;
  const double per_line = kelvo_bench::TimePerLine(
      state, rows,
      [&] {
        FillSheet(rows);
        posting = std::make_unique<TAdjustmentPosting>(m, Sheet().Table());
        posting->Dep_Source = 1;
        posting->EncabezadoOperacion.NameDocumento = "NO_AJUSTESINV";
        posting->EncabezadoOperacion.StatusOp = 1;
      },
      [&] { return posting->Run(); });
  kelvo_bench::SetRatio(state, bare, rows, per_line);
}

// Serial mode: the stored serials (half of them counted) are made once.
std::vector<TNodosSeriales>& Counted(int serials) {
  static std::vector<TNodosSeriales> counted;
  // Only the first call builds the list; a later call gets it back whatever its `serials`, so
  // callers must keep to one size.
  if (!counted.empty()) return counted;
  for (int i = 0; i < serials; ++i) {
    const std::string serial = "S" + std::to_string(100000 + i);
    // Even numbers only: of 5,000 serials, 2,500 are counted, S100000 to S104998, while
    // StoreSerials stores the odd ones as well.
    if (i % 2 == 0) {
      TNodosSeriales node;
      node.ProductoOrigen = "P0003";
      node.RandomTrans = 7;
      node.Data.Code = serial;
      counted.push_back(node);
    }
  }
  return counted;
}

// Uses the same numbering as Counted, so the counted serials are found among the stored ones. A
// serial already in the table is edited, not inserted again, which lets this run before each pass.
void StoreSerials(int serials) {
  nuxtor::TNUXTORTable& table = kelvo_bench::Company().modules->InventarioFiles.FS_SERIALES;
  table.SetIndexName("");
  for (int i = 0; i < serials; ++i) {
    const std::string serial = "S" + std::to_string(100000 + i);
    if (table.FindKey({nuxtor::Variant(2), nuxtor::Variant("P0003"), nuxtor::Variant(serial)})) {
      table.Edit();
    } else {
      table.Insert();
      table.FieldByName("FS_TIPO")->SetAsInteger(2);
      table.FieldByName("FS_CODIGOP")->SetAsString("P0003");
      table.FieldByName("FS_SERIAL")->SetAsString(serial);
    }
    // Written for found rows too, so each pass starts with these serials visible whatever the one
    // before left.
    table.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
    table.Post();
  }
}

// The serial counterpart of `bare`, kept apart because its times are per serial, not per sheet
// row.
kelvo_bench::TBareTimes bare_serials;

void BM_BareSerialWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int serials = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& table = m.InventarioFiles.FS_SERIALES;
  StoreSerials(serials);
  kelvo_bench::TimeBareWrites(state, bare_serials, serials, {&table}, [&] {
    table.SetIndexName("");
    // Equal bounds on the first two key fields keep the loop to the serials stored under 2 and
    // P0003.
    table.SetRange({nuxtor::Variant(2), nuxtor::Variant("P0003")}, {nuxtor::Variant(2), nuxtor::Variant("P0003")});
    int i = 0;
    for (table.First(); !table.Eof(); table.Next(), ++i) {
      table.Edit();
      table.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(i);
      table.Post();
    }
    // StoreSerials works on this same table object, so the range must not stay on it.
    table.CancelRange();
  });
}

void BM_SerialPosting(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int serials = static_cast<int>(state.range(0));
  std::unique_ptr<TAdjustmentPosting> posting;
  const double per_line = kelvo_bench::TimePerLine(
      state, serials,
      [&] {
        StoreSerials(serials);
        // One sheet row stands for the whole list, yet the time is divided by `serials`: with
        // 5,000 the figure is per serial, as in BM_BareSerialWrites.
        FillSheet(1, 7);
        posting = std::make_unique<TAdjustmentPosting>(m, Sheet().Table());
        posting->Dep_Source = 1;
        posting->AjusteDeSeriales = true;
        // Counted returns a reference to a static list, so this pointer stays valid after the
        // lambda ends.
        posting->ListSerialesUpdate = &Counted(serials);
        posting->EncabezadoOperacion.NameDocumento = "NO_AJUSTESINV";
        posting->EncabezadoOperacion.StatusOp = 1;
      },
      [&] { return posting->Run(); });
  kelvo_bench::SetRatio(state, bare_serials, serials, per_line);
}

// Google Benchmark runs these in the order of registration, so each bare benchmark must stand
// before the posting that reads its times.
BENCHMARK(BM_BareCountWrites)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountPosting)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSerialWrites)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialPosting)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
