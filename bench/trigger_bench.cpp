// Appends through the table component with and without an (empty)
// before-insert trigger: the trigger's record is refreshed per call on the
// engine's buffers, never rebuilt, so the two should stay close. One run of
// 10^4 appends each; items per second count appended records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using namespace nuxtor;

// Times the append loop of one table twice, with the trigger flag as the only difference between
// the two runs. AppendRecords builds a fresh database in its own temporary directory, sets the
// trigger on the engine instance before the database is opened, and counts only the Append to Post
// loop. Session, engine and trigger are process-wide, so the default components are freed both
// before and after a run.
constexpr int kAppends = 10000;

void AppendRecords(benchmark::State& state, bool with_trigger) {
  // The process id and the suffix keep the two runs in separate directories, and remove_all clears
  // whatever an earlier process with the same id left behind.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("trigger_bench_" + std::to_string(getpid()) + (with_trigger ? "_t" : "_n"));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  FreeDefaultComponents();
  InstallSessionComponentFactory();
  if (with_trigger) {
    EngineInstance()->BeforeInsertTrigger = [](TNUXTOREngineInstance&, TNUXTORSession*, TNUXTORDatabase*,
                                               const std::string&, TNUXTORRecord&) {};
  }
  {
    auto* database = new TNUXTORDatabase(dynamic_cast<TNUXTORSession*>(Session()));
    database->SetDatabaseName("Bench");
    database->SetDirectory(path.string());
    database->Open();
    TNUXTORTable table;
    table.SetDatabaseName("Bench");
    table.SetTableName("ventas");
    table.NUXTORFieldDefs().Add("Numero", ftInteger);
    table.NUXTORFieldDefs().Add("Cliente", ftString, 30);
    table.IndexDefs().Add("", "Numero", {ixPrimary, ixUnique});
    table.CreateTable();
    table.SetExclusive(true);
    table.Open();
    // Declared outside the benchmark loop so that Numero, the unique primary key, keeps rising if
    // the iteration count is ever raised; restarting at 1 would repeat keys.
    int next = 0;
    for (auto _ : state) {
      for (int i = 0; i < kAppends; ++i) {
        table.Append();
        table.FieldByName("Numero")->SetAsInteger(++next);
        table.FieldByName("Cliente")->SetAsString("Cliente " + std::to_string(next % 977));
        table.Post();
      }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAppends);
  }
  // The closing brace above has already destroyed the table, so nothing here uses it when the
  // engine is deactivated; the directory goes last.
  EngineInstance()->SetActive(false);
  FreeDefaultComponents();
  std::filesystem::remove_all(path);
}

void BM_TableAppend(benchmark::State& state) { AppendRecords(state, false); }
void BM_TableAppendWithBeforeInsertTrigger(benchmark::State& state) { AppendRecords(state, true); }

BENCHMARK(BM_TableAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableAppendWithBeforeInsertTrigger)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
