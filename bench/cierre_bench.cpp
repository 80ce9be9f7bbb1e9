// The period closing's heavy steps, each beside its comparison in the same
// run (counter "ratio": wall-clock time over the comparison's; "cpu_ratio"
// the same on processor time):
// - the snapshot and the history copies of a 500 MB data folder beside `cp`
//   of the same files (the folder's table files hold plain bytes: both
//   sides only copy them);
// - ProcessFixed over 20,000 products in 2 warehouses with 50,000 open
//   delivery-note lines beside a bare read and write of the same SFixed
//   BLOBs and stock rows;
// - rows 10 and 3 of a closing (documents, receivables) over 50,000
//   documents with 250,000 lines (10 % open) and 50,000 receivables beside
//   `cp` of the tables they copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/closing_bench.h"
#include "closing/cierre_cuentas.h"
#include "closing/cierre_documentos.h"
#include "closing/cierre_pasos.h"
#include "closing/cierre_run.h"
#include "closing/cierre_snapshot.h"
#include "closing/cierre_tables.h"
#include "closing/cierre_totales.h"
#include "closing/history_folders.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

namespace fs = std::filesystem;
using kelvo_bench::TClosingCompany;
using kelvo_bench::TTimes;
using nuxtor::TNUXTORTable;

constexpr TDateTime kInicio = 46023;  // the new period's first day

// ---- Snapshot and history copies.

// The share of the 500 MB each table holds, in MB (data, index), the rest
// of the snapshot's tables 1 MB each.
struct TTableShare {
  const char* Name;
  int Data;
  int Index;
};
constexpr TTableShare kShares[] = {
    {"SDetalleVenta", 90, 30}, {"SOperacionInv", 45, 15}, {"SDetalleCompra", 40, 15}, {"SDetalleInv", 30, 10},
    {"Scuentasxcobrar", 30, 10}, {"Scuentasxpagar", 20, 8}, {"SFixed", 40, 4},       {"SinvDep", 15, 5},
    {"Stransbanco", 15, 5},    {"Sinventario", 15, 5},   {"SDetallePartes", 5, 2},  {"SCierresCaja", 5, 1},
};

void WriteFile(const fs::path& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 17);
  for (uint64_t written = 0; written < bytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), bytes - written)));
}

void BM_CierreSnapshotAndHistory(benchmark::State& state) {
  TClosingCompany company("cierre_snapshot");
  TCierrePasos steps(company.Modules().SistemaFiles);
  TCierreRun run(company.Modules(), steps);
  const std::vector<std::string> snapshot_tables = run.SnapshotTables();
  const std::vector<std::string> history_tables = TCierreRun::HistoryTables();
  company.CloseModules();

  // A data folder of its own: every table of both lists, 500 MB in all.
  const fs::path root = company.Folder() / "bench";
  const fs::path data = root / "data";
  fs::create_directories(data / "Anulaciones");
  uint64_t total = 0;
  std::vector<std::string> all = snapshot_tables;
  all.insert(all.end(), history_tables.begin(), history_tables.end());
  for (const std::string& table : all) {
    if (fs::exists(data / (table + ".DAT"))) continue;
    uint64_t dat = 1 << 20, idx = 256 << 10;
    for (const TTableShare& share : kShares)
      if (table == share.Name) dat = uint64_t(share.Data) << 20, idx = uint64_t(share.Index) << 20;
    fs::create_directories((data / (table + ".DAT")).parent_path());
    WriteFile(data / (table + ".DAT"), dat);
    WriteFile(data / (table + ".IDX"), idx);
    total += dat + idx;
  }
  // The two copies a closing makes, as the files cp is given.
  const std::vector<fs::path> snapshot_files = kelvo_bench::TableFiles(data.string(), snapshot_tables);
  const std::vector<fs::path> history_files = kelvo_bench::TableFiles(data.string(), history_tables);
  uint64_t copied = 0;
  for (const auto* files : {&snapshot_files, &history_files})
    for (const fs::path& file : *files) copied += fs::file_size(file);

  for (auto _ : state) {
    ::sync();
    const TTimes base = kelvo_bench::Time([&] {
      if (!kelvo_bench::CopyWithCp(snapshot_files, root / "cp_snapshot") ||
          !kelvo_bench::CopyWithCp(history_files, root / "cp_history"))
        state.SkipWithError("cp failed");
    });
    ::sync();  // cp's pages reach the disk before the closing's copies start
    const fs::path history = root / "PERIODO_1";
    fs::create_directories(history);
    TCierreSnapshot snapshot(data.string());
    const TTimes work = kelvo_bench::Time([&] {
      snapshot.Take(history.string(), snapshot_tables);
      for (const std::string& table : history_tables) CopyToHistory(data.string(), table, history.string());
    });
    kelvo_bench::SetRatios(state, work, base);
    state.counters["folder_mb"] = static_cast<double>(total) / 1048576.0;
    state.counters["copied_mb"] = static_cast<double>(copied) / 1048576.0;
    snapshot.Finish();
    fs::remove_all(history);
    fs::remove_all(root / "cp_snapshot");
    fs::remove_all(root / "cp_history");
  }
}
BENCHMARK(BM_CierreSnapshotAndHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- ProcessFixed.

constexpr int kProducts = 20000;
constexpr int kNoteLines = 50000;

// Open customer delivery notes (kind 13, status 4) over the products,
// alternately from warehouses 1 and 2.
void WriteDeliveryNotes(const std::string& data, int lines) {
  TNUXTORTable items;
  kelvo_bench::OpenBenchTable(items, data, "SDetalleVenta");
  for (int i = 0; i < lines; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "Q%06d", i % kProducts + 1);
    items.Append();
    items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(i / 5 + 1);
    items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(13);
    items.FieldByName("FDI_STATUS")->SetAsInteger(4);
    items.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    items.FieldByName("FDI_LINEA")->SetAsInteger(i % 5 + 1);
    items.FieldByName("FDI_DOCUMENTO")->SetAsString(kelvo_bench::Numbered("N", i / 5 + 1));
    items.FieldByName("FDI_CODIGO")->SetAsString(code);
    items.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(i % 2 + 1);
    items.FieldByName("FDI_CANTIDAD")->SetAsFloat(3);
    items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(3);
    items.FieldByName("FDI_UNDDESCARGA")->SetAsCurrency(Curr("12"));
    items.Post();
  }
}

void BM_CierreProcessFixed(benchmark::State& state) {
  TClosingCompany company("cierre_fixed");
  const double build_start = kelvo_bench::WallSeconds();
  kelvo_bench::WriteProducts(company.Data(), kProducts, 2);
  WriteDeliveryNotes(company.Data(), kNoteLines);
  state.counters["build_s"] = kelvo_bench::WallSeconds() - build_start;
  nuxtor::FreeDefaultComponents();
  TSistemaFiles& sistema = company.Modules().SistemaFiles;

  for (auto _ : state) {
    // The bare side: every SFixed row's statistics and cost record read and
    // the statistics written back, every stock row's four initial values
    // written, through the tables the closing uses.
    const TTimes base = kelvo_bench::Time([&] {
      TNUXTORTable& fixed = sistema.FX_FIXED;
      fixed.Refresh();
      for (fixed.First(); !fixed.Eof(); fixed.Next()) {
        fixed.Edit();
        const std::vector<uint8_t> statistics = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
        const std::vector<uint8_t> costs = fixed.FieldByName("FX_COSTOS")->AsBytes();
        benchmark::DoNotOptimize(costs.data());
        fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(statistics);
        fixed.Post();
      }
      TNUXTORTable stock;
      OpenCierreData(sistema, stock, "SinvDep" + Settings().PREFIJOINV);
      for (stock.First(); !stock.Eof(); stock.Next()) {
        const Currency e = stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
        stock.Edit();
        for (const char* f : {"FT_INVENTARIOINICIALUND", "FT_INVENTARIOINICIALCIERRE", "FT_INVENTARIOINICIALBS",
                              "FT_INVENTARIOINICIALBSCIERRE"})
          stock.FieldByName(f)->SetAsCurrency(e);
        stock.Post();
      }
    });
    TCierreTotales totales(sistema);
    totales.Options.NuevoInicio = kInicio;
    const TTimes work = kelvo_bench::Time([&] { totales.ProcessFixed(); });
    kelvo_bench::SetRatios(state, work, base);
  }
}
BENCHMARK(BM_CierreProcessFixed)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Documents and receivables.

constexpr int kDocuments = 50000;
constexpr int kReceivables = 50000;

void BM_CierreDocumentos(benchmark::State& state) {
  TClosingCompany company("cierre_documentos");
  const double build_start = kelvo_bench::WallSeconds();
  kelvo_bench::WriteDocuments(company.Data(), {kDocuments, 5, 10}, kInicio);
  kelvo_bench::WriteReceivables(company.Data(), kReceivables, 10);
  state.counters["build_s"] = kelvo_bench::WallSeconds() - build_start;
  nuxtor::FreeDefaultComponents();
  const std::string data = company.Data();
  const fs::path root = company.Folder() / "bench";
  const std::vector<std::string> copied = {"SCierresCaja",   "SOperacionInv",     "SDetalleInv",
                                           "SDetalleVenta",  "SDetalleCompra",    "SDetallePartes",
                                           "SRetencioncliente", "Scuentasxcobrar"};

  for (auto _ : state) {
    const std::vector<fs::path> files = kelvo_bench::TableFiles(data, copied);
    ::sync();
    const TTimes base = kelvo_bench::Time([&] {
      if (!kelvo_bench::CopyWithCp(files, root / "cp")) state.SkipWithError("cp failed");
    });
    ::sync();
    const fs::path history = root / "PERIODO_1";
    fs::create_directories(history);
    TSistemaFiles& sistema = company.Modules().SistemaFiles;
    TCierreContext context;
    context.Options.Check_Mantenimiento = false;
    context.Options.Check_EstadosCuentasxCobrar = true;
    context.NuevoInicio = kInicio;
    context.NoPeriodoExtendido = true;
    context.DataFolder = data;
    context.HistoryFolder = history.string();
    context.CopyToHistory = [&](const std::string& t) { CopyToHistory(data, t, history.string()); };
    TCierreDocumentos documentos(sistema);
    TCierreCuentas cuentas(sistema);
    const TTimes work = kelvo_bench::Time([&] {
      documentos.Row(context);
      cuentas.Row(3, context);
    });
    kelvo_bench::SetRatios(state, work, base);
    state.counters["carried"] = static_cast<double>(documentos.Documentos.size());
    state.counters["receivables_carried"] = static_cast<double>(cuentas.Identidades.size());
    company.CloseModules();
  }
}
BENCHMARK(BM_CierreDocumentos)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
