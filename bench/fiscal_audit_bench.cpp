// The audit of fiscal numbering. Listing a gap of 1,000,000 numbers (the
// walk and the list's model filled, no widget) beside formatting the same
// numbers with Format("%8.8d") into a vector ("BareFormat"); and filing
// 1,000 annulled documents (each number looked up first) beside 1,000 bare
// Insert/Post of rows with the same fields ("BareInserts"). The counter
// "ratio" is processor time over the comparison's, measured in the same
// run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/document_kinds.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "fiscal/windows/audit_list_model.h"
#include "fiscal/windows/fiscal_audit_store.h"

namespace {

// Runs two pairs of benchmarks, each a plain baseline followed by the audit code doing comparable
// work. A baseline leaves its mean processor seconds per iteration in a global, and its partner
// divides its own mean by it, so the order of registration matters. If the baseline was not run
// the global is still 0 and the ratio is left out. Both filing benchmarks draw document numbers
// from one rising counter, so neither meets a number the other used.
constexpr int kHueco = 1000000;
constexpr int kAnulados = 1000;

double bare_format_seconds = 0;
double bare_insert_seconds = 0;

void BM_BareFormat(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    std::vector<std::string> numbers;
    // Formats 2 to 1,000,001, exactly the numbers missing between the two rows of BM_ListGap:
    // "00000002" first, "01000001" last.
    for (int n = 2; n < kHueco + 2; ++n) numbers.push_back(Format("%8.8d", {n}));
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(numbers.data());
  }
  // The library may call a benchmark several times while it settles the iteration count; each call
  // overwrites the mean, so the last one stands.
  bare_format_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_ListGap(benchmark::State& state) {
  // Answers yes to any message dialog raised during the run, so that it never waits for a user.
  // The handler is global and is cleared after the loop.
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  // Only the two ends of the gap exist, 1 and 1,000,002, which leaves 1,000,002 - 1 - 1 =
  // 1,000,000 numbers between them.
  const std::vector<TFilaAuditoria> rows = {{"00000001", 46000}, {Format("%8.8d", {kHueco + 2}), 46001}};
  TAuditoriaFiscal audit;
  TAuditoriaListModel model;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    model.Asignar(audit.Recorrer(rows).Faltantes);
    seconds += kelvo_bench::ProcessSeconds() - start;
    // Checked after the clock has been read, so the check does not count towards the ratio.
    if (model.rowCount() != kHueco) state.SkipWithError("gap not listed");
  }
  SetMessageDlgHandler({});
  if (bare_format_seconds > 0) {
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_format_seconds;
  }
}

int next_number = 10000000;  // each iteration files numbers nobody filed

// Moves the shared counter on by 1,000 per call: the first call yields 10000000 to 10000999, the
// next starts at 10001000.
std::vector<TNodoAuditoria> Nodes() {
  std::vector<TNodoAuditoria> nodes;
  for (int i = 0; i < kAnulados; ++i) nodes.push_back({std::to_string(next_number++), 46000});
  return nodes;
}

// Both filing benchmarks take their values from here, which keeps the rows comparable.
TDocumentoAnulado Datos() {
  TDocumentoAnulado datos;
  datos.Tipo = _Ventas;
  datos.Moneda = "1";
  datos.Usuario = 1;
  datos.Maquina = "CAJA1";
  datos.SerialFiscal = "ZPA1234567";
  return datos;
}

void BM_BareInserts(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& table = m.DataModuleTrans.FTI_OPERACIONINV;
  const TDocumentoAnulado datos = Datos();
  double seconds = 0;
  for (auto _ : state) {
    // Built before the clock is read, so making the number strings is not charged to the inserts.
    const std::vector<TNodoAuditoria> nodes = Nodes();
    const double start = kelvo_bench::ProcessSeconds();
    for (const TNodoAuditoria& nodo : nodes) {
      // Each row is its own Insert and Post, with every field looked up by name again, so those
      // lookups are part of the baseline.
      table.Insert();
      table.FieldByName("FTI_DOCUMENTO")->SetAsString(nodo.Numero);
      table.FieldByName("FTI_TIPO")->SetAsInteger(datos.Tipo);
      table.FieldByName("FTI_STATUS")->SetAsInteger(1);
      table.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      table.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(nodo.Fecha);
      table.FieldByName("FTI_FECHALIBRO")->SetAsDateTime(nodo.Fecha);
      table.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
      table.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      table.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
      table.FieldByName("FTI_USER")->SetAsInteger(datos.Usuario);
      table.FieldByName("FTI_MACHINENAME")->SetAsString(datos.Maquina);
      table.FieldByName("FTI_MAQUINAFISCAL")->SetAsString(datos.SerialFiscal);
      table.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString("DOCUMENTO ANULADO");
      table.FieldByName("FTI_PERSONACONTACTO")->SetAsString("****ANULADO****");
      table.Post();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_insert_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_FileAnnulled(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const TDocumentoAnulado datos = Datos();
  double seconds = 0;
  for (auto _ : state) {
    const std::vector<TNodoAuditoria> nodes = Nodes();
    const double start = kelvo_bench::ProcessSeconds();
    // The timed part includes constructing the store object as well as filing. The numbers are
    // new, so all 1,000 must be filed; a smaller result fails the run.
    const int filed = TAuditoriaTablas(m).Incluir(nodes, datos);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (filed != kAnulados) state.SkipWithError("numbers not filed");
  }
  if (bare_insert_seconds > 0) {
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_insert_seconds;
  }
}

// Benchmarks run in the order they are registered, so each baseline has to stay ahead of the
// benchmark that divides by it.
BENCHMARK(BM_BareFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAnnulled)->Unit(benchmark::kMillisecond);

}  // namespace
