// Batch invoicing over 1,000 monthly customers with three automatic
// charges each (P0001, P0002 and P0004, level 1), due on the bench
// company's working date:
//  - "BatchChargeLines": the lines TBatchLineBuilder builds for every
//    customer (due test, currency, the charges with their products, cost
//    records, agreements and authorised persons), beside "BareChargeReads",
//    the same customer, running-totals, charge, product and cost rows read
//    through the same cursors with no rule between them (goal: ratio at
//    most 1.5);
//  - "BatchRun": a final run over the same customers (one document per
//    customer, each posted with its date advance in its own transaction),
//    beside "BatchDocumentsPosted", the same 1,000 documents posted one by
//    one straight through PostingRun (goal: ratio at most 1.3).
// One run each; the counter "ratio" is processor time over that of the
// comparison measured just before it in the same process.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bare_charges.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "core/settings.h"
#include "documents/batch/batch_lines.h"
#include "documents/batch/batch_run.h"
#include "documents/batch/batch_tables.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr int kCustomers = 1000;
constexpr const char* kProducts[] = {"P0001", "P0002", "P0004"};

std::string CustomerCode(int n) {
  std::string digits = std::to_string(n);
  return "L" + std::string(4 - digits.size(), '0') + digits;
}

TDateTime WorkingDate() { return EncodeDate(2026, 3, 15); }

TKelvoDataModules& BatchCompany() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  static bool seeded = false;
  if (seeded) return m;
  seeded = true;
  m.BancosFiles.MonedasOpenFiles();
  TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TNUXTORTable& charges = m.ClientesFiles.FCF_CARGOSFIJO;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&customers, &fixed, &charges});
  for (int n = 0; n < kCustomers; ++n) {
    const std::string code = CustomerCode(n);
    posting::WriteRow(customers, false, [&] {
      posting::TRowWriter w{customers};
      w.S("FC_CODIGO", code);
      w.S("FC_DESCRIPCION", "CLIENTE DE LOTE " + code);
      w.B("FC_STATUS", true);
      w.S("FC_RIF", "V-" + std::to_string(20000000 + n));
      w.S("FC_MONEDA", "1");
      w.I("FC_FRECUENCIA", kMensual);
      w.I("FC_DIACORTE", 1);
      w.S("FC_MONEDACARGOSFIJO", "0");
    });
    posting::WriteRow(fixed, false, [&] {
      posting::TRowWriter w{fixed};
      w.S("FX_TIPO", "9");
      w.S("FX_CODIGO", code);
      w.D("FX_ULTIMOCORTE", EncodeDate(2026, 3, 1));
    });
    for (const char* product : kProducts) {
      posting::WriteRow(charges, false, [&] {
        posting::TRowWriter w{charges};
        w.I("FCF_TIPO", 0);
        w.S("FCF_CLIENTE", code);
        w.S("FCF_CODIGOPRODUCTO", product);
        w.B("FCF_STATUS", true);
        w.B("FCF_VISIBLE", true);
        w.I("FCF_CUOTAS", 0);
        w.I("FCF_CUOTASAPLICADAS", 0);
        w.C("FCF_CANTIDAD", Currency::FromInteger(1));
        w.I("FCF_PRECIO", 0);
        w.B("FCF_EDITPRECIO", true);
        w.S("FCF_AUTORIZADO", "");
      });
    }
  }
  transaction.Commit();
  return m;
}

// The tables a batch reads, as its run opens them.
TBatchTables::TTables ReadTables(TKelvoDataModules& m) {
  TBatchTables::TTables t;
  t.Fixed = &m.SistemaFiles.FX_FIXED;
  t.Charges = &m.ClientesFiles.FCF_CARGOSFIJO;
  t.Products = &m.InventarioFiles.FI_INVENTARIOS;
  t.Agreements = &m.ClientesFiles.FCV_CONVENIO;
  t.Sistema = &m.SistemaFiles.F_CONFIGINIT;
  t.Receivables = &m.ClientesFiles.FCC_CLIENTE;
  t.Persons = &m.ClientesFiles.FCA_AUTORIZADO;
  t.Currencies = &m.BancosFiles.FM_MONEDAS;
  return t;
}

// Positions the customer table on the first bench customer, primary index.
void FirstCustomer(TNUXTORTable& customers) {
  customers.SetIndexName("");
  customers.FindNearest({Variant(CustomerCode(0))});
}

bool LastCustomerPassed(TNUXTORTable& customers) {
  return customers.Eof() || customers.FieldByName("FC_CODIGO")->AsString() > CustomerCode(kCustomers - 1);
}

double bare_reads = 0;

void BM_BareChargeReads(benchmark::State& state) {
  TKelvoDataModules& m = BatchCompany();
  TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  TNUXTORTable& charges = m.ClientesFiles.FCF_CARGOSFIJO;
  TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  double seconds = 0;
  Currency sum;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    for (FirstCustomer(customers); !LastCustomerPassed(customers); customers.Next()) {
      const TBatchCustomer customer = BatchCustomerOf(customers);
      fixed.SetIndexName("");
      if (!fixed.FindKey({Variant(std::string("9")), Variant(customer.Codigo)})) continue;
      sum += fixed.FieldByName("FX_COMPRASANO")->AsCurrency();
      kelvo_bench::BareProductReads(products, fixed, kelvo_bench::BareChargeProducts(charges, customer.Codigo, sum),
                                    sum);
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(sum);
  bare_reads = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_reads;
}

void BM_BatchChargeLines(benchmark::State& state) {
  TKelvoDataModules& m = BatchCompany();
  TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  TBatchTables tables(ReadTables(m));
  TBatchLineBuilder builder(tables, TBatchOptions{}, WorkingDate(), WorkingDate());
  double seconds = 0;
  size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const double start = kelvo_bench::ProcessSeconds();
    for (FirstCustomer(customers); !LastCustomerPassed(customers); customers.Next()) {
      builder.Begin(BatchCustomerOf(customers));
      if (!builder.IsDueForBilling()) continue;
      builder.ChooseCurrency();
      builder.AddExtraLines();
      builder.AddChargeLines();
      lines += builder.Lines().size();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (lines != static_cast<size_t>(kCustomers) * 3) state.SkipWithError("lines missing");
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  state.counters["lines"] = static_cast<double>(lines);
  if (bare_reads > 0) state.counters["ratio"] = per_run / bare_reads;
}

// ---- The run beside the same documents posted straight.

TBatchRunSettings RunSettings() {
  TBatchRunSettings s;
  s.CutOff = s.WorkingDate = WorkingDate();
  s.Desde = CustomerCode(0);
  s.Hasta = CustomerCode(kCustomers - 1);
  s.DiasVencimiento = 30;
  return s;
}

struct TCapturedDocument {
  RegEncOperacion Header;
  std::vector<TDocumentEntry> Lines;
};

// The documents a run would post, taken from inside each posting's first
// step; each posting is then abandoned, so nothing is written and no date
// moves.
std::vector<TCapturedDocument> CaptureDocuments(TKelvoDataModules& m) {
  std::vector<TCapturedDocument> documents;
  TBatchRun run(m, RunSettings());
  run.MakePosting = [&documents](TKelvoDataModules& modules) {
    auto posting = std::make_unique<PostingRun>(modules);
    posting->BeforeSteps.push_back([&documents](PostingRun& r) {
      TCapturedDocument d;
      d.Header = r.EncabezadoOperacion;
      for (const TDocumentEntry& entry : r.ListUpdate)
        d.Lines.push_back({entry.Text, entry.Item ? std::make_shared<RegItemsProducto>(*entry.Item) : nullptr});
      documents.push_back(std::move(d));
      throw std::runtime_error("captured");
    });
    return posting;
  };
  run.Run();
  return documents;
}

double posted_seconds = 0;

void BM_BatchDocumentsPosted(benchmark::State& state) {
  TKelvoDataModules& m = BatchCompany();
  const std::vector<TCapturedDocument> documents = CaptureDocuments(m);
  if (documents.size() != static_cast<size_t>(kCustomers)) {
    state.SkipWithError("documents missing");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    for (const TCapturedDocument& d : documents) {
      PostingRun run(m);
      run.TipoOperacion = d.Header.Tipo_Documento;
      run.AumentaCorrelativo = true;
      run.EncabezadoOperacion = d.Header;
      for (const TDocumentEntry& entry : d.Lines)
        run.ListUpdate.push_back({entry.Text, entry.Item ? std::make_shared<RegItemsProducto>(*entry.Item) : nullptr});
      run.DeriveSwitches();
      const double start = kelvo_bench::ProcessSeconds();
      run.Run();
      seconds += kelvo_bench::ProcessSeconds() - start;
      if (!run.OkUpdate) {
        state.SkipWithError("not posted");
        return;
      }
    }
  }
  posted_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = posted_seconds;
}

void BM_BatchRun(benchmark::State& state) {
  TKelvoDataModules& m = BatchCompany();
  double seconds = 0;
  for (auto _ : state) {
    TBatchRun run(m, RunSettings());
    const double start = kelvo_bench::ProcessSeconds();
    const TBatchOutcome outcome = run.Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (outcome.Documents != kCustomers || !outcome.Failed.empty()) {
      state.SkipWithError(outcome.Failed.empty() ? "documents missing" : outcome.Failed[0].Message.c_str());
      return;
    }
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (posted_seconds > 0) state.counters["ratio"] = per_run / posted_seconds;
}

BENCHMARK(BM_BareChargeReads)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BatchChargeLines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BatchDocumentsPosted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
