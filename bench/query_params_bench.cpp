// Megabytes per second through ParseSQL: a 1 MB script of INSERT and UPDATE
// statements with parameters, comments and quoted texts, cut statement by
// statement as a query runs it, the parameters rebuilt for each one.
//
// What the query component costs over the bare statement: 10,000 runs of
// a prepared INSERT with four parameters, once through ParamByName and
// ExecSQL, once through TQueryStatement with a parameter buffer built once
// by hand (only the values change). Each runs once on a fresh table; the
// query's run reports its processor-time ratio to the statement's
// ("x_statement", to be at most 1.3).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/field_definition.h"
#include "bench/bench_database.h"

namespace {

using namespace nuxtor;

std::string MakeScript(size_t size) {
  const std::string statements[] = {
      "INSERT INTO SInventario (FI_CODIGO, FI_DESCRIPCION, FI_PRECIO, FI_FECHA)\r\n"
      "  VALUES (:Codigo, 'Caf\xE9 molido; 250 g', :Precio, :Fecha);\r\n",
      "-- precio de oferta: :NoEsParametro\r\n"
      "UPDATE SInventario SET FI_PRECIO = :Precio * 0.9 WHERE FI_CODIGO = :\"C\xF3" "digo\";\r\n",
      "/* l\xEDnea con [corchetes] y :nada */ SELECT * FROM [SOperacionInv] WHERE FTI_DOCUMENTO = :Doc;\r\n",
  };
  std::string script;
  script.reserve(size + 256);
  for (size_t i = 0; script.size() < size; ++i) script += statements[i % 3];
  return script;
}

void BM_ParseSQLScript(benchmark::State& state) {
  const std::string script = MakeScript(1 << 20);
  TNUXTORParams params;
  size_t statements = 0;
  for (auto _ : state) {
    int32_t position = 1, line = 1, column = 1, statement_line = 0, statement_column = 0;
    while (position <= static_cast<int32_t>(script.size())) {
      benchmark::DoNotOptimize(
          params.ParseSQLAnsi(script, position, line, column, statement_line, statement_column, true));
      ++statements;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
  state.counters["statements"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseSQLScript)->Unit(benchmark::kMillisecond);

constexpr int32_t kInserts = 10000;
constexpr const char* kInsertText = "INSERT INTO ventas VALUES (:Codigo, :Nombre, :Monto, :Fecha)";
constexpr int32_t kFirstDay = 740000;  // a day number of the engine

// A database component "Bench" on a fresh directory holding
// ventas(codigo INTEGER, nombre VARCHAR(30), monto FLOAT, fecha DATE).
class QueryBenchDatabase {
 public:
  explicit QueryBenchDatabase(const std::string& name) : component_("query_bench_", name) {
    TNUXTORQuery create;
    create.SetDatabaseName("Bench");
    create.SetSQL({"CREATE TABLE ventas (codigo INTEGER, nombre VARCHAR(30), monto FLOAT, fecha DATE)"});
    create.ExecSQL();
  }
  TDataDirectory* Handle() const { return component_.Handle(); }

 private:
  kelvo_bench::BenchDatabaseComponent component_;
};

double g_statement_seconds = 0;

using kelvo_bench::ProcessSeconds;

void BM_StatementPreparedInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QueryBenchDatabase database("statement");
    auto* statement = new TQueryStatement(database.Handle());  // the database frees it
    statement->PrepareStatement("INSERT INTO ventas VALUES (?, ?, ?, ?)", 1, 1);
    // Not-null byte and data of each value, one after the other.
    const std::string name = "Cliente de contado";
    const struct {
      uint8_t type;
      uint16_t size;
    } params[] = {{kFieldTypeInteger, 4}, {kFieldTypeString, static_cast<uint16_t>(name.size() + 1)},
                  {kFieldTypeFloat, 8}, {kFieldTypeDate, 4}};
    std::vector<uint8_t> packed(4 * kFieldDefinitionSize);
    std::vector<const uint8_t*> definitions;
    std::vector<uint16_t> offsets;
    uint16_t offset = 0;
    for (int i = 0; i < 4; ++i) {
      TFieldDefinition definition;
      definition.FieldNum = static_cast<uint16_t>(i + 1);
      definition.DataType = params[i].type;
      definition.DataSize = params[i].size;
      definition.Offset = offset;
      PackFieldDefinition(definition, packed.data() + i * kFieldDefinitionSize, TFieldPacking::Complete);
      definitions.push_back(packed.data() + i * kFieldDefinitionSize);
      offsets.push_back(offset);
      offset = static_cast<uint16_t>(offset + params[i].size + 1);
    }
    std::vector<uint8_t> buffer(offset, 0);
    for (uint16_t at : offsets) buffer[at] = 1;
    std::memcpy(&buffer[offsets[1] + 1], name.c_str(), name.size() + 1);
    state.ResumeTiming();
    const double start = ProcessSeconds();
    for (int32_t i = 0; i < kInserts; ++i) {
      const double amount = i * 1.5;
      const int32_t day = kFirstDay + i % 365;
      std::memcpy(&buffer[offsets[0] + 1], &i, 4);
      std::memcpy(&buffer[offsets[2] + 1], &amount, 8);
      std::memcpy(&buffer[offsets[3] + 1], &day, 4);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 4, definitions.data(), buffer.data(), false, plan);
    }
    g_statement_seconds = ProcessSeconds() - start;
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

void BM_QueryPreparedInsert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QueryBenchDatabase database("query");
    TNUXTORQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQL({kInsertText});
    query.Prepare();
    state.ResumeTiming();
    const double start = ProcessSeconds();
    for (int32_t i = 0; i < kInserts; ++i) {
      query.ParamByName("Codigo")->SetAsInteger(i);
      query.ParamByName("Nombre")->SetAsString("Cliente de contado");
      query.ParamByName("Monto")->SetAsFloat(i * 1.5);
      query.ParamByName("Fecha")->SetAsDate(static_cast<TDateTime>(45000 + i % 365));
      query.ExecSQL();
    }
    const double seconds = ProcessSeconds() - start;
    if (g_statement_seconds > 0) state.counters["x_statement"] = seconds / g_statement_seconds;
  }
  state.SetItemsProcessed(state.iterations() * kInserts);
}

BENCHMARK(BM_StatementPreparedInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryPreparedInsert)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
