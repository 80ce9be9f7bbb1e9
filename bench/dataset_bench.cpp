// What the dataset bridge costs over the bare cursor: 10,000 appends and
// 10,000 edits of the same records, once through a dataset (Append/Post,
// Edit/Post with field objects) and once through the cursor's own
// AppendRecord and ModifyRecord; and what the table component costs when
// walking, searching keys and ranging (at the end, see there). The append
// and edit benchmarks run once on a fresh table; the dataset's runs report
// their ratio to the cursor's ("x_cursor", to be at most 1.3).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_db_dataset.h"
#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "bench/bench_database.h"

namespace {

using namespace nuxtor;

constexpr int32_t kRecords = 10000;

class TBenchTable : public TNUXTORDBDataSet {
 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override {
    auto cursor = std::make_unique<TDataCursor>(DBHandle());
    cursor->SetTableName("ventas");
    cursor->OpenCursor();
    return cursor;
  }
};

std::string NameOf(int32_t i) { return "Cliente " + std::to_string(i); }

TFieldDefinition BenchField(uint16_t number, const char* name, uint8_t type, uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// ventas(Codigo auto-increment primary, Nombre string 30, Monto float).
TTableCreateParams VentasParams() {
  TTableCreateParams params;
  params.FieldDefinitions = {BenchField(1, "Codigo", kFieldTypeInteger), BenchField(2, "Nombre", kFieldTypeString, 30),
                             BenchField(3, "Monto", kFieldTypeFloat)};
  params.FieldDefinitions[0].SubType = 29;  // auto-increment
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  return params;
}

// A database component "Bench" on a fresh directory holding one table.
class BenchDatabase {
 public:
  BenchDatabase(const std::string& name, const char* table = "ventas", TTableCreateParams params = VentasParams())
      : component_("dataset_bench_", name) {
    TDataCursor creator(component_.Handle());
    creator.SetTableName(table);
    creator.SetExclusive(true);
    creator.CreateTable(params, false, false);
  }
  TDataDirectory* Handle() const { return component_.Handle(); }

 private:
  kelvo_bench::BenchDatabaseComponent component_;
};

// Processor time of the cursor's runs, which the dataset's are measured
// against (processor time: the machine may be busy with other work).
double g_cursor_append_seconds = 0;
double g_cursor_modify_seconds = 0;

using kelvo_bench::ProcessSeconds;

template <typename Work>
double Seconds(Work work) {
  const double start = ProcessSeconds();
  work();
  return ProcessSeconds() - start;
}

void AppendThroughDataSet(TBenchTable& table) {
  TField* name = table.FieldByName("Nombre");
  TField* amount = table.FieldByName("Monto");
  for (int32_t i = 0; i < kRecords; ++i) {
    table.Append();
    name->SetAsString(NameOf(i));
    amount->SetAsFloat(i * 1.5);
    table.Post();
  }
}

void AppendThroughCursor(TDataCursor& cursor) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int32_t i = 0; i < kRecords; ++i) {
    cursor.InitRecord(record.data());
    const std::string name = NameOf(i);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    uint8_t amount[8];
    const double value = i * 1.5;
    std::memcpy(amount, &value, sizeof value);
    cursor.PutField(3, record.data(), amount);
    cursor.AppendRecord(record.data());
  }
}

void BM_DataSetAppendPost(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDatabase database("append_dataset");
    TBenchTable table;
    table.SetDatabaseName("Bench");
    table.Open();
    state.ResumeTiming();
    const double seconds = Seconds([&] { AppendThroughDataSet(table); });
    if (g_cursor_append_seconds > 0) state.counters["x_cursor"] = seconds / g_cursor_append_seconds;
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CursorAppendRecord(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDatabase database("append_cursor");
    TDataCursor cursor(database.Handle());
    cursor.SetTableName("ventas");
    cursor.OpenCursor();
    state.ResumeTiming();
    g_cursor_append_seconds = Seconds([&] { AppendThroughCursor(cursor); });
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_DataSetEditPost(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDatabase database("edit_dataset");
    TBenchTable table;
    table.SetDatabaseName("Bench");
    table.Open();
    AppendThroughDataSet(table);
    table.First();
    TField* amount = table.FieldByName("Monto");
    state.ResumeTiming();
    const double seconds = Seconds([&] {
      for (; !table.Eof(); table.Next()) {
        table.Edit();
        amount->SetAsFloat(amount->AsFloat() + 1);
        table.Post();
      }
    });
    if (g_cursor_modify_seconds > 0) state.counters["x_cursor"] = seconds / g_cursor_modify_seconds;
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CursorModifyRecord(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchDatabase database("edit_cursor");
    TDataCursor cursor(database.Handle());
    cursor.SetTableName("ventas");
    cursor.OpenCursor();
    AppendThroughCursor(cursor);
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    state.ResumeTiming();
    g_cursor_modify_seconds = Seconds([&] {
      while (cursor.GetNextRecord(record.data()) == 0) {
        cursor.GetCurrentRecord(record.data(), true);
        bool blank = true;
        uint8_t amount[8];
        cursor.GetField(3, record.data(), blank, amount);
        double value = 0;
        std::memcpy(&value, amount, sizeof value);
        value += 1;
        std::memcpy(amount, &value, sizeof value);
        cursor.PutField(3, record.data(), amount);
        cursor.ModifyRecord(record.data());
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The cursor first: each dataset benchmark reports its time over the
// cursor's doing the same as the counter "x_cursor".
BENCHMARK(BM_CursorAppendRecord)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetAppendPost)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorModifyRecord)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetEditPost)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The table component over the cursor: 100,000 products walked from
// first to last reading three fields, 10,000 random key searches, and
// 1,000 ranges of 100 products walked. The products are built once and
// every benchmark of a pair opens that same table afresh, makes one
// untimed pass (so both sides start with the same pages loaded) and then
// times kPasses passes; the table's runs report the median of their
// passes' processor time over the median of the cursor's ("x_cursor", at
// most 1.3).

constexpr int32_t kProducts = 100000;
constexpr int32_t kGroupSize = 100;
constexpr int32_t kSearches = 10000;
constexpr int32_t kRanges = 1000;
constexpr int kPasses = 15;

// productos(Codigo integer primary, Nombre string 30, Precio float, Grupo
// integer); "PorGrupo" on Grupo;Codigo, kGroupSize products a group.
TTableCreateParams ProductosParams() {
  TTableCreateParams params;
  params.FieldDefinitions = {BenchField(1, "Codigo", kFieldTypeInteger), BenchField(2, "Nombre", kFieldTypeString, 30),
                             BenchField(3, "Precio", kFieldTypeFloat), BenchField(4, "Grupo", kFieldTypeInteger)};
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  TIndexDefinition& group = params.IndexDefinitions[1];
  group.IndexName = "PorGrupo";
  group.KeyFieldCount = 2;
  group.KeyFields[0] = 4;
  group.KeyFields[1] = 1;
  params.NumberOfIndexes = 1;
  return params;
}

template <typename T>
void PutValue(TDataCursor& cursor, int32_t field, uint8_t* record, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof value);
  cursor.PutField(field, record, bytes);
}

// The directory holding the filled products table, built on first use and
// removed when the program ends.
class ProductosFiles {
 public:
  ProductosFiles()
      : directory_(std::filesystem::temp_directory_path() / ("dataset_bench_" + std::to_string(getpid()) + "_productos")) {
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    kelvo_bench::BenchDatabaseComponent database(directory_);
    {
      TDataCursor creator(database.Handle());
      creator.SetTableName("productos");
      creator.SetExclusive(true);
      TTableCreateParams params = ProductosParams();
      creator.CreateTable(params, false, false);
    }
    TDataCursor cursor(database.Handle());
    cursor.SetTableName("productos");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t i = 0; i < kProducts; ++i) {
      cursor.InitRecord(record.data());
      PutValue<int32_t>(cursor, 1, record.data(), i);
      const std::string name = "Producto " + std::to_string(i);
      cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
      PutValue<double>(cursor, 3, record.data(), i * 0.25);
      PutValue<int32_t>(cursor, 4, record.data(), i / kGroupSize);
      cursor.AppendRecord(record.data());
    }
  }
  ~ProductosFiles() { std::filesystem::remove_all(directory_); }
  ProductosFiles(const ProductosFiles&) = delete;
  ProductosFiles& operator=(const ProductosFiles&) = delete;
  const std::filesystem::path& Directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

// The database component "Bench" on the products built once.
struct ProductosDatabase : kelvo_bench::BenchDatabaseComponent {
  ProductosDatabase() : BenchDatabaseComponent(Files().Directory()) {}
  static const ProductosFiles& Files() {
    static const ProductosFiles files;
    return files;
  }
};

// The same codes for both sides of the key search.
std::vector<int32_t> SearchCodes() {
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int32_t> code(0, kProducts - 1);
  std::vector<int32_t> codes(kSearches);
  for (int32_t& value : codes) value = code(random);
  return codes;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A cursor benchmark: one untimed pass, then one timed pass an iteration.
template <typename CursorPass>
void RunPasses(benchmark::State& state) {
  ProductosDatabase database;
  CursorPass cursor(database.Handle());
  cursor();
  for (auto _ : state) cursor();
  if (cursor.done != CursorPass::kDone) state.SkipWithError(CursorPass::kIncomplete);
  state.SetItemsProcessed(state.iterations() * CursorPass::kItems);
}

// A table benchmark: each iteration times one pass of the table and, with
// the timer paused, one pass of the cursor doing the same; taking them in
// turn gives both the same pages, caches and load. "x_cursor" is the
// median of the table's passes' processor time over the median of the
// cursor's.
template <typename CursorPass, typename TablePass>
void RunPairs(benchmark::State& state) {
  ProductosDatabase database;
  CursorPass cursor(database.Handle());
  TablePass table;
  cursor();
  table();
  std::vector<double> cursor_seconds;
  std::vector<double> table_seconds;
  for (auto _ : state) {
    state.PauseTiming();
    cursor_seconds.push_back(Seconds([&] { cursor(); }));
    state.ResumeTiming();
    table_seconds.push_back(Seconds([&] { table(); }));
  }
  if (cursor.done != CursorPass::kDone || table.done != CursorPass::kDone) state.SkipWithError(CursorPass::kIncomplete);
  const double cursor_median = Median(cursor_seconds);
  if (cursor_median > 0) state.counters["x_cursor"] = Median(table_seconds) / cursor_median;
  state.SetItemsProcessed(state.iterations() * CursorPass::kItems);
}

// What the walks read of each record, so the compiler keeps the reads.
struct WalkSums {
  int64_t codes = 0;
  size_t name_bytes = 0;
  double prices = 0;
};

void ReadThrough(TDataCursor& cursor, const uint8_t* record, WalkSums& sums) {
  bool blank = true;
  int32_t code = 0;
  cursor.GetField(1, record, blank, reinterpret_cast<uint8_t*>(&code));
  char name[31] = {};
  cursor.GetField(2, record, blank, reinterpret_cast<uint8_t*>(name));
  double price = 0;
  cursor.GetField(3, record, blank, reinterpret_cast<uint8_t*>(&price));
  sums.codes += code;
  sums.name_bytes += std::strlen(name);
  sums.prices += price;
}

struct TableFields {
  explicit TableFields(TNUXTORTable& table)
      : code(table.FieldByName("Codigo")), name(table.FieldByName("Nombre")), price(table.FieldByName("Precio")) {}
  void Read(WalkSums& sums) const {
    sums.codes += code->AsInteger();
    sums.name_bytes += name->AsString().size();
    sums.prices += price->AsFloat();
  }
  TField* code;
  TField* name;
  TField* price;
};

// The products through a cursor of their own, in the order of `index`.
struct ProductosCursor {
  ProductosCursor(TDataDirectory* database, const char* index) : cursor(database) {
    cursor.SetTableName("productos");
    cursor.OpenCursor();
    if (*index != '\0') cursor.SetIndexName(index);
    record.resize(static_cast<size_t>(cursor.GetRecordSize()));
    key.resize(cursor.GetKeySize());
  }
  TDataCursor cursor;
  std::vector<uint8_t> record;
  std::vector<uint8_t> key;
  WalkSums sums;
  int32_t done = 0;  // records walked or keys found in the last pass
};

// The products through a table component, in the order of `index`.
struct ProductosTable {
  explicit ProductosTable(const char* index) : fields(Opened(table, index)) {}
  static TNUXTORTable& Opened(TNUXTORTable& table, const char* index) {
    table.SetDatabaseName("Bench");
    table.SetTableName("productos");
    table.SetIndexName(index);
    table.Open();
    return table;
  }
  TNUXTORTable table;
  const TableFields fields;  // after the table: looked up once it is open
  WalkSums sums;
  int32_t done = 0;  // records walked or keys found in the last pass
};

// ---- The walk: every product from first to last, three fields read.

struct CursorWalk : ProductosCursor {
  static constexpr const char* kIncomplete = "the walk missed records";
  static constexpr int64_t kItems = kProducts;
  static constexpr int32_t kDone = kProducts;
  explicit CursorWalk(TDataDirectory* database) : ProductosCursor(database, "") {}
  void operator()() {
    done = 0;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      ReadThrough(cursor, record.data(), sums);
      ++done;
    }
    benchmark::DoNotOptimize(sums);
  }
};

struct TableWalk : ProductosTable {
  TableWalk() : ProductosTable("") {}
  void operator()() {
    done = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      fields.Read(sums);
      ++done;
    }
    benchmark::DoNotOptimize(sums);
  }
};

void BM_CursorWalk(benchmark::State& state) { RunPasses<CursorWalk>(state); }
void BM_TableWalk(benchmark::State& state) { RunPairs<CursorWalk, TableWalk>(state); }

// ---- The key search: kSearches random codes on the primary index.

struct CursorFind : ProductosCursor {
  static constexpr const char* kIncomplete = "a key was not found";
  static constexpr int64_t kItems = kSearches;
  static constexpr int32_t kDone = kSearches;
  explicit CursorFind(TDataDirectory* database) : ProductosCursor(database, ""), found(record.size()) {}
  void operator()() {
    done = 0;
    for (const int32_t code : codes) {
      cursor.InitRecord(record.data());
      PutValue<int32_t>(cursor, 1, record.data(), code);
      cursor.GetKeyValues(record.data(), key.data());
      if (cursor.Find(true, key.data(), 1, false, 0, found.data())) ++done;
    }
  }
  const std::vector<int32_t> codes = SearchCodes();
  std::vector<uint8_t> found;
};

struct TableFindKey : ProductosTable {
  TableFindKey() : ProductosTable("") {}
  void operator()() {
    done = 0;
    for (const int32_t code : codes)
      if (table.FindKey({Variant(code)})) ++done;
  }
  const std::vector<int32_t> codes = SearchCodes();
};

void BM_CursorFind(benchmark::State& state) { RunPasses<CursorFind>(state); }
void BM_TableFindKey(benchmark::State& state) { RunPairs<CursorFind, TableFindKey>(state); }

// ---- The ranges: each of kRanges groups of "PorGrupo" set as the range
// and walked whole, three fields read.

struct CursorSetRange : ProductosCursor {
  static constexpr const char* kIncomplete = "a range was not walked whole";
  static constexpr int64_t kItems = kRanges;
  static constexpr int32_t kDone = kRanges * kGroupSize;
  explicit CursorSetRange(TDataDirectory* database) : ProductosCursor(database, "PorGrupo") {}
  void operator()() {
    done = 0;
    for (int32_t group = 0; group < kRanges; ++group) {
      cursor.InitRecord(record.data());
      PutValue<int32_t>(cursor, 4, record.data(), group);
      cursor.GetKeyValues(record.data(), key.data());
      cursor.SetRange(true, key.data(), 1, key.data(), 1);
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) {
        ReadThrough(cursor, record.data(), sums);
        ++done;
      }
    }
    benchmark::DoNotOptimize(sums);
  }
};

struct TableSetRange : ProductosTable {
  TableSetRange() : ProductosTable("PorGrupo") {}
  void operator()() {
    done = 0;
    for (int32_t group = 0; group < kRanges; ++group) {
      table.SetRange({Variant(group)}, {Variant(group)});
      for (table.First(); !table.Eof(); table.Next()) {
        fields.Read(sums);
        ++done;
      }
    }
    benchmark::DoNotOptimize(sums);
  }
};

void BM_CursorSetRange(benchmark::State& state) { RunPasses<CursorSetRange>(state); }
void BM_TableSetRange(benchmark::State& state) { RunPairs<CursorSetRange, TableSetRange>(state); }

BENCHMARK(BM_CursorWalk)->Iterations(kPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableWalk)->Iterations(kPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorFind)->Iterations(kPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFindKey)->Iterations(kPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorSetRange)->Iterations(kPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSetRange)->Iterations(kPasses)->Unit(benchmark::kMillisecond);

}  // namespace
