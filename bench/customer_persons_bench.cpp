// The customer screen's authorised persons and price history on the demo
// company:
//  - "MovePersons": 1,000 persons of a work copy moved into Sautorizados
//    (every field copied by name, the customer's code set) in one
//    transaction, beside "BarePersonCopies", the same rows appended with
//    the same fields assigned by hand. Both roll back. Goal: ratio at most
//    1.5.
//  - "HistoryPage": the price-history range of one customer with 5,000 of
//    1,000,000 rows (ApplyPrefixSearchRange with a search text) and its
//    first page of 20 rows read, beside "BareHistoryPage", the same range
//    set on the index and the same rows read. Goal: ratio at most 1.5.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "masters/autorizados_move.h"
#include "masters/master_screen_parts.h"

namespace {

using nuxtor::Variant;

// Times two pairs of benchmarks, each a hand-written baseline followed by the routine measured
// against it. The person pair reads a work copy on disk and appends to the persons table inside a
// transaction that each iteration rolls back; the history pair only reads, over rows committed
// once before the timing. Each baseline stores its mean seconds per iteration in a shared variable
// that its partner divides by, so the order of registration at the end matters.
constexpr int kPersons = 1000;
constexpr int kHistoryCustomers = 200;
constexpr int kHistoryPerCustomer = 5000;
constexpr int kPage = 20;

TKelvoDataModules& Modules() { return *kelvo_bench::Company().modules; }

// A work copy of 1,000 persons in the temporary folder.
nuxtor::TNUXTORTable& WorkCopy() {
  static nuxtor::TNUXTORTable copy;
  // An open table means an earlier call has already prepared it, so both person benchmarks read
  // the same 1,000 rows.
  if (copy.Active()) return copy;
  const TKelvoSettings& s = Settings();
  const std::string tmp = s.DATABASEPATH + "Empre001/Tmp";
  std::filesystem::create_directories(tmp);
  nuxtor::TNUXTORTable model;
  Modules().SistemaFiles.Openfiles(model, "SAuto" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, nullptr, true);
  model.CopyTable(tmp, "SAutoBENCH");
  model.Close();
  Modules().SistemaFiles.Openfiles(copy, "SAutoBENCH" + s.EXTDATOS, tmp, nullptr, true);
  for (int n = 0; n < kPersons; ++n) {
    copy.Append();
    copy.FieldByName("FCA_DESCRIPCION")->SetAsString("PERSONA " + std::to_string(n));
    copy.FieldByName("FCA_CEDULA")->SetAsString("V-" + std::to_string(1000000 + n));
    copy.FieldByName("FCA_TELEFONO")->SetAsString("0212-555" + std::to_string(n));
    copy.FieldByName("FCA_DIRECCION")->SetAsString("Av. Bolívar, Caracas");
    // Differs from the target customer, so a moved row must have this code replaced with C0001.
    copy.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("0000");
    copy.FieldByName("FCA_STATUS")->SetAsBoolean(true);
    copy.Post();
  }
  return copy;
}

double bare_persons_seconds = 0;
double bare_history_seconds = 0;

void BM_BarePersonCopies(benchmark::State& state) {
  nuxtor::TNUXTORTable& copy = WorkCopy();
  nuxtor::TNUXTORTable& persons = Modules().ClientesFiles.FCA_AUTORIZADO;
  // FCA_CODIGOCLIENTE is left out of the list because the target customer is set separately after
  // the copying.
  const char* fields[] = {"FCA_DESCRIPCION", "FCA_STATUS", "FCA_TIPO", "FCA_FECHANACIMIENTO", "FCA_DIRECCION",
                          "FCA_CEDULA", "FCA_TELEFONO", "FCA_LIMITECREDITO", "ZZCAMPO_011", "FCA_EMISION"};
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    {
      TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&persons});
      for (copy.First(); !copy.Eof(); copy.Next()) {
        persons.Append();
        for (const char* field : fields) {
          nuxtor::TField* from = copy.FieldByName(field);
          // Null fields are skipped, so a field without a value in the work copy stays as Append
          // left it in the new row.
          if (!from->IsNull()) persons.FieldByName(field)->SetAsVariant(from->AsVariant());
        }
        persons.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("C0001");
        persons.Post();
      }
      // Undoing the appends lets each iteration start from the same persons table; the rollback is
      // part of the measured time here and in the partner benchmark.
      transaction.Rollback();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_persons_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_MovePersons(benchmark::State& state) {
  nuxtor::TNUXTORTable& copy = WorkCopy();
  nuxtor::TNUXTORTable& persons = Modules().ClientesFiles.FCA_AUTORIZADO;
  double seconds = 0;
  size_t moved = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    {
      TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&persons});
      // The size of the result is taken as the number of persons moved. It is overwritten in each
      // iteration, so the check after the loop would also fail if an earlier pass had emptied the
      // work copy.
      moved = MovePersons(copy, persons, "C0001").size();
      transaction.Rollback();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (moved != kPersons) state.SkipWithError("not every person moved");
  if (bare_persons_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_persons_seconds;
}

// 1,000,000 history rows: 200 customers of 5,000 products each.
void AddHistory() {
  // Both history benchmarks call this before their loop, so either can run alone and the rows are
  // added just once per process.
  static bool ready = false;
  if (ready) return;
  ready = true;
  nuxtor::TNUXTORTable& history = Modules().ClientesFiles.FHC_HISTORICO;
  TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&history});
  char customer[12], product[12];
  for (int c = 0; c < kHistoryCustomers; ++c) {
    std::snprintf(customer, sizeof customer, "H%04d", c);
    for (int p = 0; p < kHistoryPerCustomer; ++p) {
      // The letter cycles with the number: 0 gives A00000, 1 gives B00001, 26 gives A00026. One
      // product in 26 thus starts with B, 193 of each customer's 5,000, more than enough to fill a
      // page.
      std::snprintf(product, sizeof product, "%c%05d", 'A' + p % 26, p);
      history.Append();
      history.FieldByName("FHC_Tipo")->SetAsInteger(0);
      history.FieldByName("FHC_CODCLIENTE")->SetAsString(customer);
      history.FieldByName("FHC_CODEPRODUCTO")->SetAsString(product);
      history.FieldByName("FHC_DOCUMENTO")->SetAsString("00000001");
      history.Post();
    }
  }
  transaction.Commit();
}

// Needs the range set beforehand, as First goes to its first row. With fewer than 20 rows the loop
// ends at Eof, and an empty range gives 0 bytes.
size_t ReadPage(nuxtor::TNUXTORTable& history) {
  size_t bytes = 0;
  int rows = 0;
  for (history.First(); !history.Eof() && rows < kPage; history.Next(), ++rows)
    bytes += history.FieldByName("FHC_CODEPRODUCTO")->AsString().size() +
             history.FieldByName("FHC_DOCUMENTO")->AsString().size();
  return bytes;
}

void BM_BareHistoryPage(benchmark::State& state) {
  AddHistory();
  nuxtor::TNUXTORTable& history = Modules().ClientesFiles.FHC_HISTORICO;
  double seconds = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    history.SetIndexName("FHC_KEYLOAD");
    // The bounds take in the codes that begin with B: B00001 lies between B and C, while C00002
    // sorts after the bare C and stays outside.
    history.SetRange({Variant("H0100"), Variant("B")}, {Variant("H0100"), Variant("C")});
    bytes = ReadPage(history);
    history.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  // A full page gives 280 bytes: 20 rows, each with a 6-character product code and an 8-character
  // document.
  state.counters["bytes"] = static_cast<double>(bytes);
  bare_history_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_HistoryPage(benchmark::State& state) {
  AddHistory();
  nuxtor::TNUXTORTable& history = Modules().ClientesFiles.FHC_HISTORICO;
  double seconds = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    ApplyPrefixSearchRange(history, "FHC_KEYLOAD", "H0100", "B");
    bytes = ReadPage(history);
    // Lifted inside the timed part, so each iteration pays for setting the range anew, as in the
    // baseline.
    history.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  // Zero bytes means the search found nothing, and the time of an empty page would say nothing
  // about reading a full one.
  if (bytes == 0) state.SkipWithError("no row in the range");
  if (bare_history_seconds > 0)
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_history_seconds;
}

BENCHMARK(BM_BarePersonCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovePersons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHistoryPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPage)->Unit(benchmark::kMicrosecond);

}  // namespace
