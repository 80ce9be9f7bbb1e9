// Posting an invoice of one line paid with two advances of a customer whose
// ledger holds 5,000 rows (the two advances last in the customer's range),
// beside a bare walk of the same range that reads each row's kind and row
// number ("BareAdvanceWalk"). The counter "ratio" of the posting is its
// processor time over the bare walk's, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/posting_run.h"

namespace {

constexpr int kLedgerRows = 5000;
constexpr const char* kCustomer = "C0001";

// The receivable ledger as the posting opens it: through the data database.
nuxtor::TNUXTORTable& Ledger() {
  static nuxtor::TNUXTORTable table;
  if (!table.Active()) {
    TSistemaFiles& sistema = kelvo_bench::Company().modules->SistemaFiles;
    sistema.Openfiles(table, HistoryFile("Scuentasxcobrar"), HistoryFolder(), &sistema.qzDataBaseI, true);
  }
  return table;
}

// A row of the customer on day `day` of March 2026; its row number.
int32_t AddRow(int32_t kind, int day, Currency amount) {
  nuxtor::TNUXTORTable& table = Ledger();
  TDateTime date = 0;
  TryEncodeDate(2026, 3, day, date);
  table.Insert();
  table.FieldByName("FCC_CODIGO")->SetAsString(kCustomer);
  table.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
  table.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(date);
  table.FieldByName("FCC_MONEDA")->SetAsInteger(1);
  table.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(amount);
  table.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(amount);
  table.Post();
  return table.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
}

// The customer's 5,000 rows (invoices and payments of earlier days), once.
void FillLedger() {
  static bool filled = false;
  if (filled) return;
  Settings().ActiveUser = "1";
  Settings().DecimalAllowMto = 2;
  Settings().CodigoMonedaLocal = "1";
  for (int i = 0; i < kLedgerRows; ++i) AddRow(i % 2 == 0 ? 1 : 4, 1 + i % 10, Curr("10"));
  filled = true;
}

double bare_seconds = 0;  // the comparison

void BM_BareAdvanceWalk(benchmark::State& state) {
  FillLedger();
  nuxtor::TNUXTORTable& table = Ledger();
  double seconds = 0;
  int64_t advances = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    table.SetIndexName("FCC_KEYAUTORIZADOS");
    table.SetRange({nuxtor::Variant(kCustomer)}, {nuxtor::Variant(kCustomer)});
    nuxtor::TField& kind = *table.FieldByName("FCC_TIPOTRANSACCION");
    nuxtor::TField& id = *table.FieldByName("BASE_AUTOINCREMENT");
    for (table.First(); !table.Eof(); table.Next())
      if (kind.AsInteger() == 6 && id.AsInteger() > 0) ++advances;
    table.CancelRange();
    table.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(advances);
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_AdvanceInvoice(benchmark::State& state) {
  BenchApplication();
  FillLedger();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Two fresh advances of 30.00 and 20.00, the last rows of the range.
    const std::vector<int32_t> advances = {AddRow(6, 20, Curr("30")), AddRow(6, 21, Curr("20"))};
    PaymentSession session;
    session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(m, 0);
    ClassicPaymentModel& model = *session.Classic();
    model.ClienteOrigen = kCustomer;
    for (int32_t id : advances) {
      ClassicPaymentModel::TNodoAplicarAdelanto node;
      node.Marcado = true;
      node.NAutoInc = id;
      model.DisplayAdelantos.push_back(node);
    }
    PostingRun run(m);
    run.TipoOperacion = _Ventas;
    run.AumentaCorrelativo = true;
    run.Pagos = &session;
    RegEncOperacion& h = run.EncabezadoOperacion;
    h.NameDocumento = "NO_FACTURA";
    h.StatusOp = StatusProcesada;
    h.Dep_Source = 1;
    h.Responsable = kCustomer;
    h.Total_FactorCambio = Curr("1");
    h.Total_Bruto = h.Total_BaseImponible = h.Total_Neto = Curr("50");
    h.Total_RegistroCancelado[0].TipoPago = 6;
    h.Total_RegistroCancelado[0].MontoPago = Curr("50");
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = "P0001";
    item->Cantidad = Curr("1");
    item->CostoPrecio = item->CostoReal = Curr("10");
    item->DepositoUpdateS = 1;
    run.ListUpdate = {{"P0001", item}, {"", nullptr}};
    run.DeriveSwitches();
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    run.Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!run.OkUpdate) state.SkipWithError("posting failed");
  }
  const double per_invoice = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_invoice;
  if (bare_seconds > 0) state.counters["ratio"] = per_invoice / bare_seconds;
}

BENCHMARK(BM_BareAdvanceWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvanceInvoice)->Unit(benchmark::kMillisecond);

}  // namespace
