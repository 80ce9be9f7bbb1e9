// The company configuration's save on the demo company, display-free:
//  - "ConfigSave": one transaction, the company row locked, a price name
//    changed, posted, the company settings read back from the row into a
//    copy and applied; beside
//  - "BareConfigSave": Edit, the same change and Post of the row, then the
//    login's InitVariablesGLobales. Goal: ratio at most 1.3.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_company.h"
#include "core/startup/data_module_tables.h"
#include "core/startup/login_settings.h"

namespace {

double bare_seconds = 0;

nuxtor::TNUXTORTable& Row() {
  nuxtor::TNUXTORTable& row = kelvo_bench::Company().modules->SistemaFiles.F_CONFIGINIT;
  row.Refresh();
  row.First();
  return row;
}

void ChangeName(nuxtor::TNUXTORTable& row, int64_t n) {
  row.FieldByName("NOMBRE_PRECIO2")->SetAsString("Mayor " + std::to_string(n % 97));
}

void BM_BareConfigSave(benchmark::State& state) {
  TKelvoDataModules& modules = *kelvo_bench::Company().modules;
  TRecordingTerminator terminator;
  TDataModuleStartupTables tables(modules, terminator);
  double seconds = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    nuxtor::TNUXTORTable& row = Row();
    row.Edit();
    ChangeName(row, ++n);
    row.Post();
    InitVariablesGLobales(tables, false);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_ConfigSave(benchmark::State& state) {
  TKelvoDataModules& modules = *kelvo_bench::Company().modules;
  modules.BancosFiles.BancosOpenFiles();
  double seconds = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TKelvoSettings next;
    {
      nuxtor::TNUXTORTable& row = modules.SistemaFiles.F_CONFIGINIT;
      TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, {&row});
      Row();
      row.Edit();
      ChangeName(row, ++n);
      row.Post();
      next = ReloadCompanySettings(row, &modules.BancosFiles.FM_MONEDAS, true, Settings());
      transaction.Commit();
    }
    ApplyCompanySettings(std::move(next));
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (bare_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seconds;
}

BENCHMARK(BM_BareConfigSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMicrosecond);

}  // namespace
