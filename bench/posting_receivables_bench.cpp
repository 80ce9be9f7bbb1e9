// Posting 200 credit invoices of 10 lines to C0001 one after another
// through PostingRun (the number drawn, header, item rows, stock, the
// statistics of product, category, warehouse and currency, the receivable
// row with its payment blob, the customer's statistics and history), beside
// the bare cursor writes of the same rows and blobs, each invoice in its
// own transaction ("BareCreditInvoiceWrites"). The counter "ratio" of the
// posting is its processor time per invoice over the bare writes' in the
// same run (target: 2x); "posts" counts the rows each posts per invoice.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "bench/post_counter.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/date_time.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/receivable_poster.h"
#include "documents/posting/stock_poster.h"

namespace {

using nuxtor::Variant;

constexpr int kInvoices = 200;
constexpr int kLines = 10;
// A reference to the shared demo list, not a copy. BareInvoice indexes it with i % 5, so the list
// must keep at least five entries.
const auto& kCodes = kelvo_bench::kDemoProducts;

// Columns 13 and 14 of plane 0, row 16 of the statistics of the SFixed row
// (kind, code), the blob written back whole; `last` rewrites the
// last-operations blob too.
void AddStatistics(nuxtor::TNUXTORTable& fixed, const std::string& kind, const std::string& code, double units,
                   double amount, bool last = false) {
  // A statistics row that is not there is passed over, which lowers the bare run's "posts" counter
  // instead of ending the run.
  if (!fixed.FindKey({Variant(kind), Variant(code)})) return;
  fixed.Edit();
  // The three-argument helper of the same name changes only the open record; this function adds
  // the key lookup and the Edit and Post around it.
  kelvo_bench::AddStatistics(fixed, units, amount);
  // Only the customer's row at the end of BareInvoice asks for this; the four rows updated per
  // line leave that blob alone.
  if (last) {
    nuxtor::TField& operations = *fixed.FieldByName("FX_LASTOPERATION");
    if (operations.IsBlob()) {
      RegUltimasOperaciones entry;
      entry.Documento = "BARE";
      entry.Monto = Curr("116");
      // The existing image is read and passed on, so the new entry joins the stored ones; a null
      // blob counts as an empty image.
      operations.SetAsBytes(
          UltimasOperacionesImage(operations.IsNull() ? std::vector<uint8_t>() : operations.AsBytes(), 5, entry));
    }
  }
  fixed.Post();
}

// Counts on across iterations, so the bare documents run B1, B2, B3 and no number comes twice
// within one process.
int bare_number = 0;

// Writes one invoice in a fixed order: settings counter, header, ten lines with their stock,
// statistics and history, then the receivable and the customer's statistics. When all lookups
// succeed this function posts 1 + 1 + 10 × (1 + 1 + 4 + 1) + 1 = 73 rows itself; what
// AddTransaccion posts on the ledger comes on top.
void BareInvoice(TKelvoDataModules& m) {
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& rows = m.DataModuleTrans.FTI_ITEMSVTA;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& ledger = kelvo_bench::HistoryTable("Scuentasxcobrar");
  nuxtor::TNUXTORTable& history = m.ClientesFiles.FHC_HISTORICO;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&sistema, &stock, &fixed, &ledger, &history});
  // The document counter is raised inside the transaction to pay for drawing a number, though the
  // bare document takes its own from bare_number.
  sistema.First();
  sistema.Edit();
  sistema.FieldByName("NO_FACTURA")->SetAsInteger(sistema.FieldByName("NO_FACTURA")->AsInteger() + 1);
  sistema.Post();
  const std::string number = "B" + std::to_string(++bare_number);
  header.Insert();
  header.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
  header.FieldByName("FTI_TIPO")->SetAsInteger(_Ventas);
  header.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
  header.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("116"));
  header.Post();
  // FindKey matches its values against the current index, so the three indexes are chosen once
  // before the loop; changing one inside it would break the lookups of the next line.
  stock.SetIndexName("");
  fixed.SetIndexName("");
  history.SetIndexName("FHC_KEYLOAD");
  for (int i = 0; i < kLines; ++i) {
    const char* code = kCodes[i % 5];
    rows.Insert();
    rows.FieldByName("FDI_CODIGO")->SetAsString(code);
    rows.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(_Ventas);
    rows.FieldByName("FDI_LINEA")->SetAsInteger(i);
    rows.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    rows.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
    rows.FieldByName("FDI_COSTO")->SetAsCurrency(Curr("10"));
    rows.Post();
    // A product without a matching stock row gets no stock write, and the loop goes on with its
    // statistics.
    if (stock.FindKey({Variant(4), Variant(code), Variant(1), Variant(""), Variant(0)})) {
      stock.Edit();
      stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(stock.FieldByName("FT_EXISTENCIA")->AsCurrency() - Curr("1"));
      stock.Post();
    }
    // Four rows per line. The product's row changes with the code, but the other three keys are
    // the same on each line, so those rows are read and rewritten ten times per invoice.
    AddStatistics(fixed, "B", code, 1, 10);
    AddStatistics(fixed, "1", "GEN", 1, 10);
    AddStatistics(fixed, "3", "1", 1, 10);
    AddStatistics(fixed, "4", "1", 1, 10);
    if (history.FindKey({Variant("C0001"), Variant(code)})) {
      history.Edit();
    } else {
      history.Insert();
      history.FieldByName("FHC_Tipo")->SetAsInteger(0);
      history.FieldByName("FHC_CODCLIENTE")->SetAsString("C0001");
      history.FieldByName("FHC_CODEPRODUCTO")->SetAsString(code);
    }
    history.FieldByName("FHC_DOCUMENTO")->SetAsString(number);
    history.FieldByName("FHC_ULTCANTIDAD")->SetAsCurrency(Curr("1"));
    history.FieldByName("FHC_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("10"));
    history.Post();
  }
  RegCuentasX cx;
  cx.Cx_Codigo = "C0001";
  cx.Cx_Numero = number;
  cx.Cx_Tipo = 1;
  // The balance starts equal to the amount because nothing has been paid yet; 116 is also the
  // header's total, set as a constant and not summed from the lines.
  cx.Cx_Monto = cx.Cx_Saldo = Curr("116");
  cx.Cx_FactorCambio = Curr("1");
  cx.Cx_MonedaOperacion = 1;
  AddTransaccion(ledger, "FCC", cx, RegEncOperacion(), 0, 2);
  AddStatistics(fixed, "9", "C0001", 1, 116, true);
  // The commit falls inside the time the caller measures, so its cost is part of the bare figure.
  transaction.Commit();
}

// Set by BM_BareCreditInvoiceWrites and read by BM_CreditInvoicePosting. It stays 0 when a filter
// leaves the bare benchmark out, and the posting then reports no ratio.
double bare_per_invoice = 0;  // the comparison

void BM_BareCreditInvoiceWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  m.ClientesFiles.ClientesOpenFiles(false);
  double seconds = 0;
  int64_t posts = 0;
  for (auto _ : state) {
    kelvo_bench::TPostCounter counter({&m.SistemaFiles.F_CONFIGINIT, &m.DataModuleTrans.FTI_OPERACIONINV,
                                       &m.DataModuleTrans.FTI_ITEMSVTA, &m.SistemaFiles.FX_FIXED,
                                       &kelvo_bench::HistoryTable("SinvDep"), &kelvo_bench::HistoryTable("Scuentasxcobrar"),
                                       &m.ClientesFiles.FHC_HISTORICO});
    // Processor time is summed by hand around the 200 invoices, so building the counter above
    // stays out of it.
    const double start = kelvo_bench::ProcessSeconds();
    for (int n = 0; n < kInvoices; ++n) BareInvoice(m);
    seconds += kelvo_bench::ProcessSeconds() - start;
    posts += counter.posts;
  }
  // One iteration is 200 invoices, so both the seconds and the posts are divided by iterations ×
  // 200.
  const double invoices = static_cast<double>(state.iterations()) * kInvoices;
  bare_per_invoice = seconds / invoices;
  state.counters["per_invoice"] = bare_per_invoice;
  state.counters["posts"] = static_cast<double>(posts) / invoices;
}

void BM_CreditInvoicePosting(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  double seconds = 0;
  int64_t posts = 0;
  for (auto _ : state) {
    for (int n = 0; n < kInvoices; ++n) {
      state.PauseTiming();
      // A new run per invoice, built and filled while the library's clock is paused. The counter
      // below watches the stock and receivable tables owned by this run's posters, so it has to be
      // made anew too.
      PostingRun run(m);
      kelvo_bench::FillCreditInvoice(run, kLines);
      run.DeriveSwitches();
      kelvo_bench::TPostCounter counter({&m.SistemaFiles.F_CONFIGINIT, &m.DataModuleTrans.FTI_OPERACIONINV,
                                         &m.DataModuleTrans.FTI_ITEMSVTA, &m.SistemaFiles.FX_FIXED,
                                         &run.StockPoster().Stock(), &run.ReceivablePoster().Cuentas(),
                                         &m.ClientesFiles.FHC_HISTORICO});
      state.ResumeTiming();
      // The ratio rests on this clock and not on the library's, and only Run() lies between its
      // two readings.
      const double start = kelvo_bench::ProcessSeconds();
      run.Run();
      seconds += kelvo_bench::ProcessSeconds() - start;
      posts += counter.posts;
      // A failed posting ends the benchmark at once, before any counter is set, so no figure is
      // given for work that was not done.
      if (!run.OkUpdate) {
        state.SkipWithError("posting failed");
        return;
      }
    }
  }
  const double invoices = static_cast<double>(state.iterations()) * kInvoices;
  const double per_invoice = seconds / invoices;
  state.counters["per_invoice"] = per_invoice;
  state.counters["posts"] = static_cast<double>(posts) / invoices;
  if (bare_per_invoice > 0) state.counters["ratio"] = per_invoice / bare_per_invoice;
}

// Google Benchmark runs these in the order of registration; the bare writes must stay first, or
// the posting finds no figure to divide by.
BENCHMARK(BM_BareCreditInvoiceWrites)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditInvoicePosting)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
