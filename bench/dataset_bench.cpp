// What the dataset bridge costs over the bare cursor: 10,000 appends and
// 10,000 edits of the same records, once through a dataset (Append/Post,
// Edit/Post with field objects) and once through the cursor's own
// AppendRecord and ModifyRecord. Each benchmark runs once on a fresh table;
// the dataset's runs report their ratio to the cursor's ("x_cursor", to be
// at most 1.3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_db_dataset.h"
#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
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

// A database component "Bench" on a fresh directory holding table
// ventas(Codigo auto-increment primary, Nombre string 30, Monto float).
class BenchDatabase {
 public:
  explicit BenchDatabase(const std::string& name) : component_("dataset_bench_", name) {
    TTableCreateParams params;
    params.FieldDefinitions.resize(3);
    params.FieldDefinitions[0].FieldNum = 1;
    params.FieldDefinitions[0].FieldName = "Codigo";
    params.FieldDefinitions[0].DataType = kFieldTypeInteger;
    params.FieldDefinitions[0].SubType = 29;  // auto-increment
    params.FieldDefinitions[1].FieldNum = 2;
    params.FieldDefinitions[1].FieldName = "Nombre";
    params.FieldDefinitions[1].DataType = kFieldTypeString;
    params.FieldDefinitions[1].Length = 30;
    params.FieldDefinitions[2].FieldNum = 3;
    params.FieldDefinitions[2].FieldName = "Monto";
    params.FieldDefinitions[2].DataType = kFieldTypeFloat;
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    TDataCursor creator(component_.Handle());
    creator.SetTableName("ventas");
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

}  // namespace
