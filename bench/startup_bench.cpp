// The program's start-up on the demo company, up to the main window shown:
// the components created, the company loaded, the branch menus trimmed and
// the main window on screen (offscreen platform). Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/kelvo_components.h"
#include "bench/bench_application.h"
#include "bench/bench_main_window.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/shell/module_registry.h"
#include "core/startup/startup.h"

namespace {

void BM_StartupToMainWindow(benchmark::State& state) {
  BenchApplication();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kelvo_startup_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  InstallCompany(folder.string(), true);
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
  for (auto _ : state) {
    state.PauseTiming();
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(folder.string());
    InitializeKelvoLibrary();
    state.ResumeTiming();

    TKelvoComponents components;
    if (!KelvoMainBlock(components, {})) {
      state.SkipWithError("the start-up failed");
      break;
    }
    ShowMainWindowThenDestroy(components, state);
  }
  SetMessageDlgHandler(nullptr);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartupToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
