// Optimizing a table of 100,000 records (three indexes and a memo, one
// record in ten deleted) measured in one run beside two yardsticks on the
// same machine and disk: copying its three files whole with the file
// registry's CopyToFile (the least a rewrite can cost) and SQLite's VACUUM
// of the same rows and indexes. The benchmark's time is the optimize's; the
// counters give the three times and the ratios optimize / copy and
// optimize / VACUUM. Each iteration optimizes the table it left behind
// (backups suppressed), so every one starts from the same records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/field_types.h"

namespace {

using namespace nuxtor;
using Clock = std::chrono::steady_clock;

constexpr int32_t kRecords = 100000;
// 4 << 20 is 4,194,304 bytes, given to the data buffer and to the index buffer alike.
constexpr int32_t kCacheBytes = 4 << 20;

// Scatters the names so that they do not arrive in index order: record 7 is "Cliente 5412" (55433
// - 50021). Records 50021 apart share a name, so the name index has to accept duplicates. The
// largest product, 791,900,000, still fits 32 bits.
std::string NameOf(int32_t i) { return "Cliente " + std::to_string((i * 7919) % 50021); }
// With 97 cities there are about 1,030 records for each, so ByCity leans on its second field, the
// name.
std::string CityOf(int32_t i) { return "Ciudad " + std::to_string(i % 97); }
// Memos of 40 to 400 bytes: most fit one BLOB block, some take two.
std::string NotesOf(int32_t i) { return std::string(static_cast<size_t>(40 + (i * 31) % 361), 'a' + i % 26); }
// Picks 10,000 of the ids 1 to 100,000. The SQLite side states the same rule in SQL, so both must
// change together, along with the expected count in the benchmark.
bool Deleted(int32_t i) { return i % 10 == 0; }

// The process id keeps two runs at once apart, and leftovers under the same name are removed
// first. The filesystem calls throw when they fail, so a returned path exists.
std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("optimize_bench_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Builds the table once in its constructor and leaves the cursor closed but ready, so that
// Optimize can be run on it again and again and CopyFiles can read its files from disk.
class EngineClientes {
 public:
  EngineClientes() : directory_(FreshDirectory("engine")) {
    // The engine is shared by the process, so an earlier setup is cleared first, and the buffer
    // sizes are set before Initialize.
    if (DataEngine()->Initialized()) DataEngine()->Reset();
    DataEngine()->SetMaxDataBufferSize(kCacheBytes);
    DataEngine()->SetMaxIndexBufferSize(kCacheBytes);
    DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    db_ = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    const auto field = [](uint16_t number, const char* name, uint8_t type, uint8_t sub_type, uint16_t length) {
      TFieldDefinition f;
      f.FieldNum = number;
      f.FieldName = name;
      f.DataType = type;
      f.SubType = sub_type;
      f.Length = length;
      return f;
    };
    TTableCreateParams params;
    params.FieldDefinitions = {field(1, "Id", kFieldTypeInteger, 0, 0), field(2, "Name", kFieldTypeString, 0, 30),
                               field(3, "City", kFieldTypeString, 0, 20),
                               field(4, "Notes", kFieldTypeBlob, kMemoSubType, 0)};
    // Slot 0 is the unique key on Id and is not counted in NumberOfIndexes, which covers slots 1
    // and 2. KeyFields holds field numbers, so 3 then 2 means City then Name, as in SQLite's
    // ByCity.
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.NumberOfIndexes = 2;
    params.IndexDefinitions[1].IndexName = "ByName";
    params.IndexDefinitions[1].KeyFieldCount = 1;
    params.IndexDefinitions[1].KeyFields[0] = 2;
    params.IndexDefinitions[2].IndexName = "ByCity";
    params.IndexDefinitions[2].KeyFieldCount = 2;
    params.IndexDefinitions[2].KeyFields[0] = 3;
    params.IndexDefinitions[2].KeyFields[1] = 2;
    cursor_ = std::make_unique<TDataCursor>(db_);
    cursor_->SetTableName("clientes");
    cursor_->SetExclusive(true);
    cursor_->CreateTable(params, true, false);
    cursor_->OpenCursor();
    // The record size is asked for after the table is created and open, when its layout is known.
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    for (int32_t i = 1; i <= kRecords; ++i) {
      cursor_->InitRecord(record.data());
      uint8_t id[4];
      // PutField takes the field's bytes, so the id is first put into the engine's byte order;
      // ReadI32 undoes this in the deleting loop.
      WriteI32(id, 0, i);
      const std::string name = NameOf(i);
      const std::string city = CityOf(i);
      const std::string notes = NotesOf(i);
      cursor_->PutField(1, record.data(), id);
      cursor_->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      cursor_->PutField(3, record.data(), reinterpret_cast<const uint8_t*>(city.c_str()));
      int32_t size = 0;
      // The memo is opened for writing and filled before AppendRecord stores the record, and it is
      // freed before InitRecord reuses the same buffer for the next one.
      cursor_->OpenBlob(4, record.data(), TDataCursor::kBlobWrite, false, false, size);
      cursor_->PutBlob(4, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                       static_cast<int32_t>(notes.size()));
      cursor_->AppendRecord(record.data());
      cursor_->FreeBlob(4, record.data());
    }
    // Deleted records leave free slots and BLOB blocks for the optimize to
    // reclaim.
    cursor_->SetToBegin();
    while (cursor_->GetNextRecord(record.data()) == 0) {
      // The value of a field starts one byte after its Offset, hence the + 1 before the four bytes
      // of the id.
      if (Deleted(ReadI32({record.data() + cursor_->GetFieldDefinitionByPos(1).Offset + 1, 4}, 0))) {
        cursor_->DeleteRecord(record.data());
      }
    }
    cursor_->CloseCursor(false);
  }
  // Works back from the last thing built: the cursor uses a directory opened through the session,
  // so it goes first, and the files are removed once nothing here holds them.
  ~EngineClientes() {
    cursor_.reset();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Returns the number of records carried over, which the benchmark compares with the live ones.
  int32_t Optimize() { return cursor_->OptimizeTable("", true, false); }

  // The three files copied whole beside themselves, then the copies deleted.
  void CopyFiles() {
    for (const std::string* extension :
         {&DataEngine()->DataExtension(), &DataEngine()->IndexExtension(), &DataEngine()->BlobExtension()}) {
      TEngineFile file;
      file.SetFileName(directory_ + "/clientes" + *extension);
      file.OpenFile();
      const std::string target = directory_ + "/copia" + *extension;
      file.CopyToFile(target, false, 0);
      file.CloseFile();
      // Removed at once, so the next pass writes a new file again. The removal falls within the
      // copy's time.
      std::filesystem::remove(target);
    }
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  // Not owned: it comes from session_, so it must not be used after that is reset.
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDataCursor> cursor_;
};

// The same rows from the same three functions, in a file on disk rather than in memory, so that
// VACUUM also has files to rewrite.
class SqliteClientes {
 public:
  SqliteClientes() : directory_(FreshDirectory("sqlite")) {
    sqlite3_open((directory_ + "/clientes.db").c_str(), &db_);
    // An INTEGER PRIMARY KEY is SQLite's own row id and needs no separate index, so the two
    // indexes below bring it to the engine's three keys.
    Exec("CREATE TABLE clientes(Id INTEGER PRIMARY KEY, Name TEXT, City TEXT, Notes TEXT)");
    Exec("CREATE INDEX ByName ON clientes(Name)");
    Exec("CREATE INDEX ByCity ON clientes(City, Name)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO clientes VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
    // One transaction for the inserts and the delete. It has to be committed before Vacuum is
    // called, because VACUUM refuses to run inside a transaction.
    Exec("BEGIN");
    for (int32_t i = 1; i <= kRecords; ++i) {
      const std::string name = NameOf(i);
      const std::string city = CityOf(i);
      const std::string notes = NotesOf(i);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, city.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, notes.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    Exec("DELETE FROM clientes WHERE Id % 10 = 0");
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }
  ~SqliteClientes() {
    sqlite3_close(db_);
    std::filesystem::remove_all(directory_);
  }

  bool Vacuum() { return Exec("VACUUM"); }

 private:
  // True when SQLite reports SQLITE_OK, which is how Vacuum tells the benchmark of a failure.
  bool Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

  std::string directory_;
  sqlite3* db_ = nullptr;
};

void BM_OptimizeBesideFileCopyAndVacuum(benchmark::State& state) {
  // Both tables are static and built before the loop, so their long setup is done once and stays
  // outside the times.
  static EngineClientes engine;
  static SqliteClientes sqlite;
  double optimize = 0;
  double copy = 0;
  double vacuum = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int32_t copied = engine.Optimize();
    const Clock::time_point optimized = Clock::now();
    engine.CopyFiles();
    const Clock::time_point files_copied = Clock::now();
    const bool vacuumed = sqlite.Vacuum();
    const Clock::time_point end = Clock::now();
    // 100,000 - 10,000 = 90,000 live records are expected on each pass, the first as well as the
    // later ones, which find the table already compacted. Otherwise the run stops before its times
    // are added.
    if (copied != kRecords - kRecords / 10 || !vacuumed) {
      state.SkipWithError("the optimize or the VACUUM did not take every live record");
      break;
    }
    optimize += Seconds(start, optimized);
    copy += Seconds(optimized, files_copied);
    vacuum += Seconds(files_copied, end);
    // With UseManualTime this is the time the library reports, so the copy and the VACUUM show up
    // in the counters alone.
    state.SetIterationTime(Seconds(start, optimized));
  }
  const double runs = static_cast<double>(state.iterations());
  // A run stopped on its first pass leaves the sums at zero, so it ends here before the divisions.
  if (runs == 0 || copy == 0 || vacuum == 0) return;
  state.counters["optimize_ms"] = optimize / runs * 1000;
  state.counters["copy_files_ms"] = copy / runs * 1000;
  state.counters["vacuum_ms"] = vacuum / runs * 1000;
  state.counters["x_copy_files"] = optimize / copy;
  state.counters["x_vacuum"] = optimize / vacuum;
  // Counts the live records, so the rate reads as records kept per second of optimizing.
  state.SetItemsProcessed(state.iterations() * (kRecords - kRecords / 10));
}
BENCHMARK(BM_OptimizeBesideFileCopyAndVacuum)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
