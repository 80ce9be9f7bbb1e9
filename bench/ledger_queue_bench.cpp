// A receivable queue of 100 payments applied to 100 open documents (kind
// 54, one cash receipt for the run), beside the bare cursor writes of the
// same rows and updates in one transaction ("BareQueueWrites": the receipt
// number drawn, each payment row inserted, its document's balance lowered,
// the customer's balance lowered). The counter "ratio" of the queue is its
// processor time over the bare writes', measured in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "documents/posting/ledger_queue_poster.h"

namespace {

// Sets how many invoices Documents() creates, and so how many payments each side writes per
// iteration. The payment total in BM_LedgerQueue is the literal 100, which is 100 payments of
// 1.00, so the two values change together.
constexpr int kPayments = 100;
constexpr const char* kCustomer = "C0001";

// Documents() and both benchmarks share this one component, opened on first use and again whenever
// it is found inactive. Its selected index and cursor position therefore carry over from one user
// to the next.
nuxtor::TNUXTORTable& Ledger() {
  static nuxtor::TNUXTORTable table;
  if (!table.Active()) {
    TSistemaFiles& sistema = kelvo_bench::Company().modules->SistemaFiles;
    sistema.Openfiles(table, HistoryFile("Scuentasxcobrar"), HistoryFolder(), &sistema.qzDataBaseI, true);
  }
  return table;
}

// 100 open invoices of 1,000,000.00 each (paid 1.00 per iteration); their
// row codes.
const std::vector<int32_t>& Documents() {
  // Filled once per process, so both benchmarks pay against the same invoices and a later call
  // returns the same codes without inserting more rows.
  static std::vector<int32_t> codes;
  if (!codes.empty()) return codes;
  Settings().ActiveUser = "1";
  Settings().DecimalAllowMto = 2;
  Settings().CodigoMonedaLocal = "1";
  nuxtor::TNUXTORTable& table = Ledger();
  for (int i = 0; i < kPayments; ++i) {
    table.Insert();
    table.FieldByName("FCC_CODIGO")->SetAsString(kCustomer);
    table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
    table.FieldByName("FCC_NUMERO")->SetAsString("F-" + std::to_string(i));
    table.FieldByName("FCC_MONEDA")->SetAsInteger(1);
    table.FieldByName("FCC_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    table.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("1000000"));
    table.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("1000000"));
    table.Post();
    // Read after Post, while the table still stands on the new row. Payments refer to their
    // invoice by this code.
    codes.push_back(table.FieldByName("FCC_CODIGOUNICO")->AsInteger());
  }
  return codes;
}

TDateTime Today() {
  TDateTime date = 0;
  TryEncodeDate(2026, 3, 15, date);
  return date;
}

// Processor seconds per iteration of the bare writes, left by BM_BareQueueWrites for
// BM_LedgerQueue. It stays 0 when the bare benchmark has not run, and then no ratio is reported.
double bare_seconds = 0;  // the comparison

void BM_BareQueueWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const std::vector<int32_t>& documents = Documents();
  nuxtor::TNUXTORTable& table = Ledger();
  TSistemaFiles& sistema = m.SistemaFiles;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // Opened and committed inside the measured span, so the cost of the transaction counts towards
    // the bare time along with the rows.
    TDataTransaction transaction(sistema.qzDataBaseI, {&table, &sistema.FX_FIXED, &sistema.F_CONFIGINIT});
    NumberingService numbering(sistema);
    const std::string receipt = numbering.Draw("NO_RECIBOCAJA", "");
    for (int32_t code : documents) {
      table.Insert();
      table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(54);
      table.FieldByName("FCC_NUMERO")->SetAsString(receipt);
      table.FieldByName("FCC_CODIGO")->SetAsString(kCustomer);
      table.FieldByName("FCC_CODIGOUNICO2")->SetAsInteger(code);
      table.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(Today());
      table.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("1"));
      table.FieldByName("FCC_MONTOORIGINAL")->SetAsCurrency(Curr("1"));
      table.Post();
      // The insert leaves the table on the payment row, so the invoice has to be found by its
      // unique code through this index before its balance can be edited.
      table.SetIndexName("FCC_KEYAUTOINC");
      table.FindKey({nuxtor::Variant(code)});
      table.Edit();
      table.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(table.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency() -
                                                             Curr("1"));
      table.FieldByName("FCC_ULTABONODCTO")->SetAsString(receipt);
      table.Post();
      // Takes back the index change, so every payment starts from the same state and bears the
      // cost of both switches.
      table.SetIndexName("");
      sistema.FX_FIXED.FindKey({nuxtor::Variant("9"), nuxtor::Variant(kCustomer)});
      sistema.FX_FIXED.Edit();
      sistema.FX_FIXED.FieldByName("FX_SALDO")->SetAsCurrency(sistema.FX_FIXED.FieldByName("FX_SALDO")->AsCurrency() -
                                                              Curr("1"));
      sistema.FX_FIXED.Post();
    }
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

// Each iteration fills a new poster with one entry per invoice while the benchmark's timer is
// paused. The separate processor clock starts after that, so neither figure includes the setup.
void BM_LedgerQueue(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const std::vector<int32_t>& documents = Documents();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LedgerQueuePoster queue(m, "FCC");
    queue.FileCx = &Ledger();
    queue.FormadePago[0].MontoPago = Curr("100");
    for (int32_t code : documents) {
      TTransacciones t;
      RegCuentasX& r = t.TransCuentasX;
      r.Cx_Tipo = 54;
      r.Cx_Codigo = kCustomer;
      r.Cx_FechaEmision = Today();
      r.Cx_Monto = Curr("1");
      r.Cx_FactorCambio = Curr("1");
      r.Cx_Posicion = -1;
      // Links the payment to its invoice, as FCC_CODIGOUNICO2 does in the bare rows.
      r.Cx_CodigoUnico2 = code;
      queue.ListUpdate.push_back(t);
    }
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    const bool ok = queue.ActualizarTransacciones();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!ok) state.SkipWithError(queue.Error.c_str());
  }
  const double per_queue = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_queue;
  if (bare_seconds > 0) state.counters["ratio"] = per_queue / bare_seconds;
}

// Registered before the queue because benchmarks run in this order and the ratio needs
// bare_seconds already set.
BENCHMARK(BM_BareQueueWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerQueue)->Unit(benchmark::kMillisecond);

}  // namespace
