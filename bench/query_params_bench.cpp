// Megabytes per second through ParseSQL: a 1 MB script of INSERT and UPDATE
// statements with parameters, comments and quoted texts, cut statement by
// statement as a query runs it, the parameters rebuilt for each one.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dataset/nuxtor_params.h"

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

}  // namespace
