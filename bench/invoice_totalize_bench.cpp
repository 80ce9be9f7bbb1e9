// Totalling and posting a cash invoice of 10, 100 and 1,000 lines headless:
// the totals computed, the header built from them (TSalesHeaderBuilder)
// and the invoice posted through PostingRun, beside the bare writes of the
// same rows through the same table components in one transaction
// ("BareInvoiceWrites"): the counter, the header, per line its item row,
// its stock edit and the statistics of its product, category, warehouse
// and currency, then the customer's statistics. The counter "ratio" is the
// invoice's processor time per line over the bare writes' at the same
// size, measured in the same run; "posts" counts the rows each side posts
// per invoice, so both are seen to write the same rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/post_counter.h"
#include "core/data/data_modules.h"
#include "core/last_operations.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/receivable_poster.h"
#include "documents/posting/stock_poster.h"
#include "documents/sales/sales_header_builder.h"

namespace {

const char* const kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// The invoice of `lines` lines at 1.50 (tax 0.24) each, totalled and paid
// in cash, into `run`.
void FillInvoice(PostingRun& run, int lines) {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.Impuesto1 = s.PorcentImpuesto1 = true;
  s.MtoIva1 = Curr("16");
  run.TipoOperacion = _Ventas;
  run.AumentaCorrelativo = true;
  Currency gross, tax;
  for (int i = 0; i < lines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodes[i % 5];
    item->Cantidad = Curr("1");
    item->CostoReal = Curr("1.2");
    item->PrecioSinDescuento = item->PrecioConDescuento = Curr("1.5");
    item->MontoImpuesto1 = Curr("0.24");
    item->IVA1 = Curr("16");
    item->PrecioDeVenta = item->CostoPrecio = Curr("1.74");
    item->RandomPosTran = i + 1;
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    gross += Curr("1.5");
    tax += Curr("0.24");
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
  // The totalling: the totals computed from the lines, paid in full.
  TTotalVentasCalculator c;
  c.Reg.T_Neto = c.Reg.T_BaseImponible = gross;
  c.Reg.T_Impuesto1 = tax;
  c.Edit_Impuesto2.Visible = false;
  c.MonedasReg._AllowCredito = true;
  c.InitFields();
  TTotalVentasCalculator::SetValue(c.Edit_TotalCancelado, c.Edit_TotalNeto.Value);
  TTotalVentasCalculator::SetValue(c.Edit_Saldo, Currency());
  TSalesHeaderBuilder b;
  b.Window.PrxDocumento = "NO_FACTURA";
  b.Window.DepSource = 1;
  b.Window.MonedaOperacion = 1;
  b.Window.KeyCliente = "C0001";
  b.Window.CostoOperacion = gross;
  b.Totals.Calc = &c;
  TRegMontoCancelado cash;
  cash.Monto = c.Edit_TotalNeto.Value;
  b.Totals.Pagos.Exists = true;
  b.Totals.Pagos.Lines = {cash};
  run.EncabezadoOperacion.StatusOp = 1;
  b.Build(run.EncabezadoOperacion);
  run.EncabezadoOperacion.TotalF_Emision = 46096;  // 15/03/2026
}

// Every table component either side writes through (the run's own stock
// and ledger components on its side), so "posts" shows both write the same
// rows.
std::vector<nuxtor::TNUXTORTable*> WrittenTables(TKelvoDataModules& m, nuxtor::TNUXTORTable& stock,
                                                 nuxtor::TNUXTORTable& ledger) {
  return {&m.SistemaFiles.F_CONFIGINIT, &m.DataModuleTrans.FTI_OPERACIONINV,
          &m.DataModuleTrans.FTI_ITEMSVTA, &m.SistemaFiles.FX_FIXED,
          &stock,  &ledger, &m.ClientesFiles.FHC_HISTORICO};
}

kelvo_bench::TBareTimes bare;
int bare_number = 0;

// The rows the posting writes, bare: the counter, the header, per line its
// item row, its stock edit and the statistics of its product, category,
// warehouse and currency (cost of sale among them), then the customer's
// statistics and last operation (an invoice paid in full in cash writes
// no ledger row).
void BM_BareInvoiceWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  nuxtor::TNUXTORTable& ledger = kelvo_bench::HistoryTable("Scuentasxcobrar");
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  kelvo_bench::TPostCounter counter(WrittenTables(m, stock, ledger));
  kelvo_bench::TimeBareWrites(state, bare, lines, {&stock, &sistema, &fixed}, [&] {
    const std::string number = "B" + std::to_string(++bare_number);
    kelvo_bench::BareCounter(sistema, "NO_FACTURA");
    kelvo_bench::BareHeader(m.DataModuleTrans.FTI_OPERACIONINV, number, _Ventas);
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int i = 0; i < lines; ++i) {
      const char* code = kCodes[i % 5];
      kelvo_bench::BareItemRow(m.DataModuleTrans.FTI_ITEMSVTA, code, _Ventas, i, number, 1, Curr("1.2"));
      kelvo_bench::BareStock(stock, code, 1, Curr("-1"));
      kelvo_bench::BareStatistics(fixed, "B", code, 1, 1.5);
      kelvo_bench::BareStatistics(fixed, "1", "GEN", 1, 1.5);
      kelvo_bench::BareStatistics(fixed, "3", "1", 1, 1.5);
      kelvo_bench::BareStatistics(fixed, "4", "1", 1, 1.5);
    }
    if (fixed.FindKey({nuxtor::Variant("9"), nuxtor::Variant("C0001")})) {
      fixed.Edit();
      kelvo_bench::AddStatistics(fixed, 1, 1.74 * lines);
      nuxtor::TField& operations = *fixed.FieldByName("FX_LASTOPERATION");
      RegUltimasOperaciones entry;
      entry.Documento = number;
      entry.Monto = Curr("1.74") * static_cast<int64_t>(lines);
      operations.SetAsBytes(
          UltimasOperacionesImage(operations.IsNull() ? std::vector<uint8_t>() : operations.AsBytes(), 5, entry));
      fixed.Post();
    }
  });
  state.counters["posts"] = static_cast<double>(counter.posts) / static_cast<double>(state.iterations());
}

// The totalling timed with the posting; the run made beforehand.
void BM_InvoiceTotalizeAndPost(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  std::unique_ptr<PostingRun> run;
  std::unique_ptr<kelvo_bench::TPostCounter> counter;
  int64_t posts = 0;
  auto count = [&] {
    if (counter) posts += counter->posts;
    counter.reset();
  };
  const double per_line = kelvo_bench::TimePerLine(
      state, lines,
      [&] {
        count();
        run = std::make_unique<PostingRun>(m);
        counter = std::make_unique<kelvo_bench::TPostCounter>(
            WrittenTables(m, run->StockPoster().Stock(), run->ReceivablePoster().Cuentas()));
      },
      [&] {
        FillInvoice(*run, lines);
        run->DeriveSwitches();
        run->Run();
        return run->OkUpdate;
      });
  count();
  kelvo_bench::SetRatio(state, bare, lines, per_line);
  state.counters["posts"] = static_cast<double>(posts) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_BareInvoiceWrites)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceTotalizeAndPost)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
