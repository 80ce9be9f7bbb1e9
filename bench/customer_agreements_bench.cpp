// A customer's price agreements rewritten on the demo company:
//  - "RebuildAgreements": a customer with 1,000 stored rows saved from a
//    list of 1,000 lines, 500 of them stored rows with new values and 500
//    new (ReconstruirConvenios): 1,000 rows edited (500 of them hidden) and
//    500 appended in one transaction, beside "BareAgreementRows", the same
//    edits and appends written field by field on the same range, the lines
//    found through a hash map. Both roll back. Goal: ratio at most 1.5.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "masters/agreement_rules.h"

namespace {

using nuxtor::Variant;

// Generates its data on first use, with the stored rows committed once, then times two ways of
// writing the same list over them. Each iteration works in its own transaction and rolls it back,
// so the next one meets the same rows. Stored rows and list lines take their codes from the same
// prefix and number, which is how half of the lines find a match. The hand-written pass leaves its
// mean time in a shared variable that the other divides by, so it has to run first.
constexpr int kStored = 1000;
constexpr int kKept = 500;
constexpr int kNew = 500;
constexpr const char* kCustomer = "A0001";

TKelvoDataModules& Modules() { return *kelvo_bench::Company().modules; }

std::string Code(char prefix, int n) {
  char code[12];
  std::snprintf(code, sizeof code, "%c%04d", prefix, n);
  return code;
}

// The customer's 1,000 stored product rows, committed once.
nuxtor::TNUXTORTable& Agreements() {
  // Later calls return the table without appending again; a second fill would double the
  // customer's rows and break the count of written rows checked below.
  static bool ready = false;
  nuxtor::TNUXTORTable& convenios = Modules().ClientesFiles.FCV_CONVENIO;
  if (ready) return convenios;
  ready = true;
  TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&convenios});
  for (int n = 0; n < kStored; ++n) {
    convenios.Append();
    convenios.FieldByName("FCV_TIPO")->SetAsInteger(kConvenioProducto);
    convenios.FieldByName("FCV_CLIENTE")->SetAsString(kCustomer);
    convenios.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(Code('P', n));
    convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
    convenios.FieldByName("FCV_LINEA")->SetAsInteger(n);
    convenios.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(Currency::FromInteger(10));
    convenios.Post();
  }
  transaction.Commit();
  return convenios;
}

// Every second stored row kept with a new price, then 500 new products.
const RelatedItemsList& Lines() {
  static RelatedItemsList list;
  if (list.Enabled()) return list;
  list.MaxSustitutos = kMaxSustitutosLimit;
  list.TipoOperacion = 3;
  const TDateTime today = EncodeDate(2026, 3, 10);
  auto add = [&](const std::string& code, int n) {
    RegPartes& line = *list.Add(LineaRelacionada(1, code, code), nullptr);
    // The line is set up first and its stored flag and price are assigned after, so the values
    // given here are the ones that stay.
    NuevaLineaConvenio(line, kConvenioProducto, code, today);
    line.OldItem = code[0] == 'P';
    // Prices run from 11 to 17 (n = 6 gives 17, n = 7 gives 11 again), never the 10 of the stored
    // rows, so each kept row really changes.
    line._RegCCosto.CostoPromedioBs = Currency::FromInteger(11 + n % 7);
  };
  // Even numbers only: P0000, P0002 up to P0998 match stored rows, while the odd ones are absent
  // from the list and end up hidden.
  for (int n = 0; n < kKept; ++n) add(Code('P', 2 * n), n);
  for (int n = 0; n < kNew; ++n) add(Code('N', n), n);
  return list;
}

// Expects the table to be in edit or append state already and leaves the Post to the caller.
// Customer and product code are not written here: a matched row already has them and a new one
// gets them before the call.
void WriteFields(nuxtor::TNUXTORTable& t, const RegPartes& line, int position) {
  t.FieldByName("FCV_LINEA")->SetAsInteger(position);
  t.FieldByName("FCV_TIPO")->SetAsInteger(kConvenioProducto);
  t.FieldByName("FCV_STATUS")->SetAsBoolean(true);
  t.FieldByName("FCV_VISIBLE")->SetAsBoolean(true);
  t.FieldByName("FCV_PORCPRECIO1")->SetAsCurrency(line._RegCCosto.CostoPromedioBs);
  t.FieldByName("FCV_FECHAFIN")->SetAsDateTime(line.DateS);
  t.FieldByName("FCV_ESPORCENT")->SetAsBoolean(line.Esporcent);
  t.FieldByName("FCV_PRECIODESCUENTO")->SetAsInteger(line.Status ? 1 : 0);
}

double bare_seconds = 0;

void BM_BareAgreementRows(benchmark::State& state) {
  nuxtor::TNUXTORTable& convenios = Agreements();
  const std::vector<TNodo> nodos = Lines().Nodos();
  double seconds = 0;
  int written = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    written = 0;
    {
      TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&convenios});
      std::unordered_map<std::string, size_t> lines;
      // try_emplace keeps the first position when a code occurs twice; the later line would stay
      // unmatched and be appended.
      for (size_t n = 0; n < nodos.size(); ++n) lines.try_emplace(nodos[n]->_Code, n);
      std::vector<bool> matched(nodos.size(), false);
      convenios.SetIndexName("FCV_KEYCODE");
      convenios.SetRange({Variant(kCustomer)}, {Variant(kCustomer)});
      for (convenios.First(); !convenios.Eof(); convenios.Next()) {
        const auto found = lines.find(convenios.FieldByName("FCV_DPTOPRODUCTO")->AsString());
        convenios.Edit();
        if (found != lines.end()) {
          matched[found->second] = true;
          WriteFields(convenios, *nodos[found->second], static_cast<int>(found->second));
        } else {
          convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(false);
        }
        convenios.Post();
        ++written;
      }
      convenios.CancelRange();
      convenios.SetIndexName("");
      for (size_t n = 0; n < nodos.size(); ++n) {
        // Lines met during the walk are already written, so this pass appends just the 500 N
        // codes, at their list positions 500 to 999.
        if (matched[n]) continue;
        convenios.Append();
        convenios.FieldByName("FCV_CLIENTE")->SetAsString(kCustomer);
        convenios.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(nodos[n]->_Code);
        WriteFields(convenios, *nodos[n], static_cast<int>(n));
        convenios.Post();
        ++written;
      }
      transaction.Rollback();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  // 1,000 edits plus 500 appends make 1,500; the counter restarts in each iteration, so it is the
  // last one that is checked.
  if (written != kStored + kNew) state.SkipWithError("not every row written");
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_RebuildAgreements(benchmark::State& state) {
  nuxtor::TNUXTORTable& convenios = Agreements();
  const RelatedItemsList& list = Lines();
  convenios.SetIndexName("");
  // Counted with an empty index name, and again in the same way after the loop, so that appended
  // rows surviving the rollback show up as a difference.
  const int rows = convenios.RecordCount();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    {
      TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&convenios});
      ReconstruirConvenios(convenios, list, kCustomer, 0);
      transaction.Rollback();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  convenios.SetIndexName("");
  if (convenios.RecordCount() != rows) state.SkipWithError("the rows were not rolled back");
  // Left out when the baseline has not run, for example when a filter selects this benchmark
  // alone, since there is nothing to divide by.
  if (bare_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_seconds;
}

BENCHMARK(BM_BareAgreementRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAgreements)->Unit(benchmark::kMillisecond);

}  // namespace
