// Totalling and posting a cash invoice of 10, 100 and 1,000 lines headless:
// the totals computed, the header built from them (TSalesHeaderBuilder)
// and the invoice posted through PostingRun (number, header, lines, stock,
// costs, statistics, receivables), beside the bare writes of the same rows
// through the same table components in one transaction (the header, the
// lines, one stock edit per line, the counter: "BareInvoiceWrites"). The
// counter "ratio" is the invoice's processor time per line over the bare
// writes' at the same size, measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/sales/sales_header_builder.h"

namespace {

const char* const kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

nuxtor::TNUXTORTable& StockTable() {
  static nuxtor::TNUXTORTable table;
  if (!table.Active()) {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    const TKelvoSettings& s = Settings();
    m.SistemaFiles.Openfiles(table, "SinvDep" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                             &m.SistemaFiles.qzDataBaseI, true);
  }
  return table;
}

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

std::map<int64_t, double> bare_per_line;

void BM_BareInvoiceWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  nuxtor::TNUXTORTable& stock = StockTable();
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&stock, &sistema});
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("NO_FACTURA")->SetAsInteger(sistema.FieldByName("NO_FACTURA")->AsInteger() + 1);
    sistema.Post();
    nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
    header.Insert();
    header.FieldByName("FTI_DOCUMENTO")->SetAsString("BARE");
    header.FieldByName("FTI_TIPO")->SetAsInteger(11);
    header.Post();
    nuxtor::TNUXTORTable& rows = m.DataModuleTrans.FTI_ITEMSVTA;
    stock.SetIndexName("");
    for (int i = 0; i < lines; ++i) {
      const char* code = kCodes[i % 5];
      rows.Insert();
      rows.FieldByName("FDI_CODIGO")->SetAsString(code);
      rows.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      rows.FieldByName("FDI_LINEA")->SetAsInteger(i);
      rows.FieldByName("FDI_DOCUMENTO")->SetAsString("BARE");
      rows.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
      rows.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(Curr("1.74"));
      rows.Post();
      if (stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1), nuxtor::Variant(""),
                         nuxtor::Variant(0)})) {
        stock.Edit();
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(stock.FieldByName("FT_EXISTENCIA")->AsCurrency() -
                                                          Curr("1"));
        stock.Post();
      }
    }
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_per_line[lines] = seconds / static_cast<double>(state.iterations()) / lines;
  state.counters["per_line"] = bare_per_line[lines];
}

void BM_InvoiceTotalizeAndPost(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    PostingRun run(m);
    FillInvoice(run, lines);
    run.DeriveSwitches();
    run.Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!run.OkUpdate) state.SkipWithError("posting failed");
  }
  const double per_line = seconds / static_cast<double>(state.iterations()) / lines;
  state.counters["per_line"] = per_line;
  if (bare_per_line.count(lines) != 0) state.counters["ratio"] = per_line / bare_per_line[lines];
}

BENCHMARK(BM_BareInvoiceWrites)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceTotalizeAndPost)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
