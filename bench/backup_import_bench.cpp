// Backup, restore and import beside what they cannot beat: a table of
// 100,000 records backed up and restored at levels 0 and 6, each as a
// ratio to copying the table's files, and 100,000 delimited lines
// imported, as a ratio to appending the same records through the cursor.
// The baselines run first in the same binary; each benchmark runs once
// and reports its ratio as the counter "x_baseline"; run them together
// (--benchmark_filter=BM_Transfer).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"

namespace {

using namespace nuxtor;
using Clock = std::chrono::steady_clock;

// The import benchmark compares the count returned by ImportTable with this number, so the source
// table and that check change together.
constexpr int32_t kRecords = 100000;
// ExportTable and ImportTable both take this list, which keeps the columns of the text file in the
// same order on both sides. The names must match the fields CreateVentas defines.
const std::vector<std::string> kFields = {"Codigo", "Nombre", "Monto"};

// The process id keeps two runs at the same time out of each other's files, and gives the same
// path on each call within one run.
std::filesystem::path Root() {
  return std::filesystem::temp_directory_path() / ("backup_import_bench_" + std::to_string(getpid()));
}

// Whatever an earlier iteration left under `name` is deleted first, so a table can be created or
// copied there without meeting an old one. Missing parents are created too, Root() among them.
std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path = Root() / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// A session and database on `directory`.
struct Database {
  explicit Database(const std::string& directory) {
    session = std::make_unique<TDataSession>(DataEngine());
    db = session->OpenDataDirectory("Bench", directory, false, false, false);
  }
  std::unique_ptr<TDataSession> session;
  // Obtained from `session` and not deleted here; use it only while this Database lives.
  TDataDirectory* db = nullptr;
};

// ventas(Codigo integer primary, Nombre string 30, Monto float), empty.
void CreateVentas(TDataDirectory* db) {
  TTableCreateParams params;
  const auto field = [](uint16_t number, const char* name, uint8_t type, uint16_t length) {
    TFieldDefinition f;
    f.FieldNum = number;
    f.FieldName = name;
    f.DataType = type;
    f.Length = length;
    return f;
  };
  params.FieldDefinitions = {field(1, "Codigo", kFieldTypeInteger, 0), field(2, "Nombre", kFieldTypeString, 30),
                             field(3, "Monto", kFieldTypeFloat, 0)};
  // KeyFields holds field numbers, so 1 is Codigo. The key is unique, which AppendVentas respects
  // by numbering its records from 1 upwards.
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  // The exclusive cursor is local to this function, so it is gone before AppendVentas or the
  // import opens the table with a cursor of its own.
  TDataCursor creator(db);
  creator.SetTableName("ventas");
  creator.SetExclusive(true);
  creator.CreateTable(params, false, false);
}

// PutField receives a pointer to the raw value in the field's own form: a 32-bit integer, a
// zero-terminated string, a double. Record 4, for example, is 4, "Cliente 4" and 5.0. The longest
// name, "Cliente 100000", has 14 characters and fits the 30 of Nombre.
void AppendVentas(TDataDirectory* db) {
  TDataCursor cursor(db);
  cursor.SetTableName("ventas");
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int32_t i = 1; i <= kRecords; ++i) {
    // One buffer serves all the records, so it is initialised again before the fields of the next
    // one are put.
    cursor.InitRecord(record.data());
    cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&i));
    const std::string name = "Cliente " + std::to_string(i);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    const double amount = i * 1.25;
    cursor.PutField(3, record.data(), reinterpret_cast<const uint8_t*>(&amount));
    cursor.AppendRecord(record.data());
  }
}

// Numbers cross delimited text through the expression services.
void StartEngine() {
  // Another benchmark in the same binary may have left the engine initialised; it is reset before
  // the services are installed and it is started again.
  if (DataEngine()->Initialized()) DataEngine()->Reset();
  InstallExpressionServices(*DataEngine());
  DataEngine()->Initialize("");
}

// The filled table, its export and its backups, made once. No session is
// kept open between benchmarks: others may reset the engine meanwhile.
struct Source {
  // `directory` is initialised first, and making it also creates Root(), where the text file and
  // the backups are written. The cursor and the database close when the constructor ends, before
  // the files are copied or backed up.
  Source() : directory(FreshDirectory("source")), lines((Root() / "ventas.txt").string()) {
    StartEngine();
    Database database(directory);
    CreateVentas(database.db);
    AppendVentas(database.db);
    TDataCursor cursor(database.db);
    cursor.SetTableName("ventas");
    cursor.OpenCursor();
    cursor.ExportTable(lines, ',', kFields, "yyyy-mm-dd", "hh:nn:ss", '.', false, false);
  }
  // One file for each level (ventas0.bkp, ventas6.bkp), so a restore reads the backup made at its
  // own level.
  std::string Backup(int level) const { return (Root() / ("ventas" + std::to_string(level) + ".bkp")).string(); }
  std::string directory;
  std::string lines;
};

// Built on the first call, which the benchmarks make before their timed section, so filling the
// table is not measured.
Source& TheSource() {
  static Source source;
  return source;
}

// Removes the benchmark's files when the program ends.
struct RootCleanup {
  ~RootCleanup() {
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(Root(), ignored);
  }
} g_root_cleanup;

// Both baselines stay 0 until their benchmark has run, and Report then leaves the ratio out. The
// registrations below keep the needed order: copy before backup and restore, append before import.
double g_copy_seconds = 0;
double g_append_seconds = 0;

// Measures elapsed time, not processor time, so waiting for the disk counts.
template <typename Work>
double Seconds(Work work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// UseManualTime takes the iteration's time from SetIterationTime, so each iteration has to come
// through here. A work of 0.3 s over a baseline of 0.1 s reports 3; the baselines themselves pass
// 0 and get no ratio.
void Report(benchmark::State& state, double seconds, double baseline) {
  state.SetIterationTime(seconds);
  if (baseline > 0) state.counters["x_baseline"] = seconds / baseline;
}

void BM_TransferCopyFiles(benchmark::State& state) {
  Source& source = TheSource();
  for (auto _ : state) {
    const std::filesystem::path from = source.directory;
    // Emptied outside the timed part; copy_file without options fails when the target file already
    // exists.
    const std::filesystem::path target = FreshDirectory("copy");
    g_copy_seconds = Seconds([&] {
      // A table without BLOB fields has no BLOB file.
      for (const char* extension : {".dat", ".idx", ".blb"}) {
        const std::filesystem::path file = from / ("ventas" + std::string(extension));
        if (!std::filesystem::exists(file)) continue;
        std::filesystem::copy_file(file, target / file.filename());
      }
    });
    Report(state, g_copy_seconds, 0);
  }
}
BENCHMARK(BM_TransferCopyFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransferBackup(benchmark::State& state) {
  Source& source = TheSource();
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Drops the file of an earlier iteration; a missing file is no error for remove.
    std::filesystem::remove(source.Backup(level));
    Database database(source.directory);
    bool done = false;
    const double seconds = Seconds([&] {
      done = database.db->Backup(source.Backup(level), "bench", static_cast<uint8_t>(level), {"ventas"}, false,
                                 false);
    });
    if (!done) state.SkipWithError("backup failed");
    Report(state, seconds, g_copy_seconds);
  }
}
BENCHMARK(BM_TransferBackup)->Arg(0)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransferRestore(benchmark::State& state) {
  Source& source = TheSource();
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The table is not created beforehand: the restore starts from an empty directory, one for
    // each level.
    Database target(FreshDirectory("restore" + std::to_string(level)));
    bool done = false;
    const double seconds =
        Seconds([&] { done = target.db->Restore(source.Backup(level), {"ventas"}, false, false); });
    if (!done) state.SkipWithError("restore failed (run BM_TransferBackup first)");
    Report(state, seconds, g_copy_seconds);
  }
}
BENCHMARK(BM_TransferRestore)->Arg(0)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransferAppendRecords(benchmark::State& state) {
  // Called for its side effect: building the source starts the engine, which this benchmark needs
  // even when it is run alone.
  TheSource();
  for (auto _ : state) {
    Database target(FreshDirectory("append"));
    CreateVentas(target.db);
    // Opening the cursor and building the values count as part of this baseline; creating the
    // table does not.
    g_append_seconds = Seconds([&] { AppendVentas(target.db); });
    Report(state, g_append_seconds, 0);
  }
}
BENCHMARK(BM_TransferAppendRecords)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TransferImportLines(benchmark::State& state) {
  Source& source = TheSource();
  for (auto _ : state) {
    Database target(FreshDirectory("import"));
    CreateVentas(target.db);
    TDataCursor cursor(target.db);
    cursor.SetTableName("ventas");
    cursor.OpenCursor();
    int32_t count = 0;
    const double seconds = Seconds([&] {
      // The separator, the date and time masks and the decimal point must be those given to
      // ExportTable in Source, or the lines would be read differently from how they were written.
      count = cursor.ImportTable(source.lines, ',', kFields, "yyyy-mm-dd", "hh:nn:ss", '.', false, false);
    });
    if (count != kRecords) state.SkipWithError("import incomplete");
    Report(state, seconds, g_append_seconds);
  }
}
BENCHMARK(BM_TransferImportLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
