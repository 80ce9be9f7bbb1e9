// The transaction history's paging beside the bare query, on the demo
// company with 200,000 sales lines of one product in the current period
// and two closed periods of 200,000 lines each ("HIST_" copies in their
// PERIODO_ folders). "FirstPages" runs the history cursor as the view does
// for its first page and 20 "&Siguiente" (21 pages of 20 rows, each row
// built with its column values); "BareQuery" opens the same statement on
// the same session and reads the same 420 rows. The counter "ratio" is
// FirstPages' processor time over BareQuery's in the same run (expected
// within 1.5x).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/company_folder.h"
#include "core/past_periods.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/storage/byte_order.h"
#include "inquiry/history/history_cursor.h"

namespace {

constexpr int kLines = 200'000;
constexpr int kPage = 20;
// Twenty-one pages of kPage rows make 420 rows, the number both benchmarks read on each pass and
// the one FirstPages checks at the end.
constexpr int kPages = 21;

namespace fs = std::filesystem;

// Both benchmarks call this first. The static flag lets the first call do the work and makes later
// ones return at once; a second fill would add another 600,000 lines and change what is measured.
void FillCurrentAndClosedPeriods() {
  static bool done = false;
  if (done) return;
  done = true;
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  s.HISTORICOPATH = "Empre001\\Historia\\";
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const fs::path data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  const fs::path history = ResolvePath(s.DATABASEPATH + s.HISTORICOPATH);
  // Adds kLines lines to the current sales table, dated from the given 1 January onwards. i % 360
  // adds at most 359 days, so the last date is 25 December in 2024 and 26 December in 2025 and
  // 2026, and no line leaves its year.
  auto fill = [&](TDateTime first) {
    nuxtor::TNUXTORTable lines;
    m.SistemaFiles.Openfiles(lines, "SDetalleVenta" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                             &m.SistemaFiles.qzDataBaseI, true);
    for (int i = 0; i < kLines; ++i) {
      lines.Append();
      lines.FieldByName("FDI_CODIGO")->SetAsString("P0001");
      // The number restarts at 00000001 in each fill, so the same document numbers come back in
      // all three years.
      lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Format("%8.8d", {i + 1}));
      // Operation 11 and status 1 are among the values Filter() asks for. Change them here and
      // there together, or the queries find none of these lines.
      lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
      lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(1 + i % 7);
      // Currency counts in units of 0.0001, so the prices run from 1 to 50: i = 49 gives 500,000
      // units, which is 50.
      lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Currency::FromScaled(int64_t{1 + i % 50} * 10000));
      lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(first + i % 360);
      lines.FieldByName("FDI_FECHALIBRO")->SetAsDateTime(first + i % 360);
      lines.FieldByName("FDI_LINEA")->SetAsInteger(0);
      lines.Post();
    }
    // The table is closed before the files of the folder are copied, so the copies are not taken
    // from a table this function still has open.
    lines.Close();
  };
  // Each closed period: its lines added to the current tables, which are
  // then copied under the "HIST_" names with the period's summary (a
  // period's query reads its own dates only).
  int year = 2024;
  // The fills accumulate: the 2024 copy takes one fill (200,000 lines) and the 2025 copy two
  // (400,000). The list and the year counter advance together, so a new period must keep the years
  // consecutive.
  for (const char* period : {"PERIODO_2024", "PERIODO_2025"}) {
    fill(EncodeDate(year, 1, 1));
    const fs::path folder = history / period;
    fs::create_directories(folder);
    // Two zeroed records, of which just the first 16 bytes are set: the period's first day at
    // offset 0 and its last day at offset 8, both as doubles.
    std::vector<uint8_t> summary(2 * kRegMasterOperacionesSize, 0);
    nuxtor::WriteDouble(summary, 0, EncodeDate(year, 1, 1));
    nuxtor::WriteDouble(summary, 8, EncodeDate(year, 12, 31));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(folder / "SResumen.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(summary.data()), static_cast<std::streamsize>(summary.size()));
    for (const auto& entry : fs::directory_iterator(data)) {
      std::string upper = entry.path().filename().string();
      // The name is compared in capitals, while the copy keeps its own spelling. The cast matters
      // because toupper is undefined for negative char values.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The final dot makes the whole table name match, whatever the extension, and keeps out
      // longer names that merely begin the same way.
      for (const char* table : {"SDETALLEINV.", "SDETALLEVENTA.", "SDETALLECOMPRA.", "SOPERACIONINV."})
        if (upper.rfind(table, 0) == 0)
          fs::copy_file(entry.path(), folder / ("HIST_" + entry.path().filename().string()),
                        fs::copy_options::overwrite_existing);
    }
    ++year;
  }
  // This runs after both copies, so no 2026 line reaches a closed period's folder. The current
  // table ends with the lines of all three fills.
  fill(EncodeDate(2026, 1, 1));
}

// Shared by both benchmarks, so that the two sides of the ratio select on the same product,
// operations and status.
void Filter(THistoryQuery& q) {
  q.OrigenDisplay = 0;
  q.CodeProducto = "P0001";
  q.RFilterVentas = MakeArrayOperaciones({11, 13, 12});
  q.RFilterCompras = MakeArrayOperaciones({});
  q.RFilterInventario = MakeArrayOperaciones({});
  q.RFilterStatus = MakeArrayOperaciones({1});
}

// Seconds per pass, left by BareQuery for FirstPages. It stays 0 when BareQuery has not run, and
// the ratio is then not reported.
double bare_seconds = 0;

void BM_HistoryView_BareQuery(benchmark::State& state) {
  FillCurrentAndClosedPeriods();
  TSistemaFiles& files = kelvo_bench::Company().modules->SistemaFiles;
  const TKelvoSettings& s = Settings();
  THistoryQuery q;
  Filter(q);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    nuxtor::TNUXTORQuery query;
    files.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
    files.LocalQuerySession.SetActive(true);
    query.SetSessionName(files.LocalQuerySession.SessionName());
    query.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.DATAPATH));
    query.SetSQLText(q.Sql("", "SDetalleVenta", 0));
    // The dates keep the 200,000 lines of 2026 out of the 600,000 the table holds after the fills.
    query.ParamByName("FechaInic")->SetAsDate(EncodeDate(2026, 1, 1));
    query.ParamByName("FechaFin")->SetAsDate(EncodeDate(2026, 12, 31));
    query.Prepare();
    query.Open();
    size_t bytes = 0;
    for (int row = 0; row < kPage * kPages && !query.Eof(); ++row, query.Next()) {
      // Reading every field as text makes the loop pay for the column values too, and the byte
      // total keeps that work from being optimized away.
      for (int f = 0; f < query.FieldCount(); ++f) bytes += query.Fields()[f]->AsString().size();
    }
    query.Close();
    query.UnPrepare();
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(bytes);
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_HistoryView_FirstPages(benchmark::State& state) {
  FillCurrentAndClosedPeriods();
  TSistemaFiles& files = kelvo_bench::Company().modules->SistemaFiles;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    THistoryCursor cursor(files);
    Filter(cursor.Filter);
    cursor.RFilterDesde = EncodeDate(2024, 1, 1);
    cursor.RFilterHasta = EncodeDate(2026, 12, 31);
    cursor.ItemT = kPage;
    THistoryRows rows;
    rows.PrepareFormats();
    int listed = 0;
    size_t bytes = 0;
    // Set before the cursor starts, because the rows are delivered through it. It captures this
    // pass's locals by reference, so it must not outlive the pass.
    cursor.OnRow = [&](nuxtor::TNUXTORQuery& query, const std::string& prefix) {
      THistoryRow row;
      TQueryRecordSource record(query);
      rows.ConstructNodoOperaciones(prefix, record, row);
      // Points at a local of this call, so it is valid just until the callback returns; the next
      // row sets it again before its fields are read.
      rows.NodoDisplay = &row;
      bool numeric = false;
      for (int id : {3, 0, 1, 2, 4, 12, 6, 15}) bytes += rows.GetFieldToPrint(id, numeric).size();
      ++listed;
    };
    cursor.Start();
    // This lists the first page; the loop below asks for the other 20.
    cursor.EjecutarQuery(cursor.ActivePath, cursor.PrefixFile, cursor.Queries, cursor.RFilterDesde,
                         cursor.LocalDateIni, cursor.RFilterHasta, cursor.LocalDateFin, true);
    for (int page = 1; page < kPages; ++page) cursor.PrintRenglon();
    cursor.Close();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (listed != kPage * kPages) state.SkipWithError("not every page was listed");
    benchmark::DoNotOptimize(bytes);
  }
  if (bare_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seconds;
}

// Registered before FirstPages because benchmarks run in registration order and the ratio needs
// this one's time.
BENCHMARK(BM_HistoryView_BareQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryView_FirstPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
