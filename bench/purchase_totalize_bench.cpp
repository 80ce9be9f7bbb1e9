// Totalling and posting a 500-line purchase paid in cash headless: the
// totals computed from the lines (PurchaseTotalsCalculator), the header
// built from them (TPurchaseHeaderBuilder), the change left with the
// supplier as his advance, and the purchase posted through PostingRun;
// beside PostingRun alone on the same lines and header
// ("PurchasePostingRunAlone"). The counter "ratio" is the purchase's
// processor time per line over PostingRun's alone at the same size,
// measured in the same run (the aim: at most 1.3).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/purchase_header_builder.h"
#include "documents/sales/adelanto_x_cambio.h"

namespace {

const char* const kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

int purchase_number = 0;

// The purchase's lines of 1.20 (tax 0.192) each, into `run`.
void FillLines(PostingRun& run, int lines) {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.Impuesto1 = s.PorcentImpuesto1 = true;
  s.MtoIva1 = Curr("16");
  run.TipoOperacion = _Compras;
  for (int i = 0; i < lines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodes[i % 5];
    item->Cantidad = Curr("1");
    item->CostoPrecio = item->CostoReal = Curr("1.2");
    item->IVA1 = Curr("16");
    item->IVA1PORCENT = true;
    item->RandomPosTran = i + 1;
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
}

// The header as a totalling leaves it, for PostingRun alone: the same
// amounts and number the builder gives.
void FillHeader(PostingRun& run, int lines, const std::string& number) {
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = _Compras;
  h.StatusOp = 1;
  h.NameDocumento = "NO_COMPRAS";
  h.NumeroDocumento = number;
  h.Total_NumeroDocumento = number;
  h.Dep_Source = 1;
  h.MonedaOp = h.Total_MonedaPago = 1;
  h.Responsable = "PR001";
  h.Total_FactorCambio = Curr("1");
  h.Total_Bruto = h.Total_BaseImponible = Curr("1.2") * static_cast<int64_t>(lines);
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("0.192") * static_cast<int64_t>(lines);
  h.Total_Neto = h.Total_Bruto + h.Total_Imp1Moneda;
  h.Total_RegistroCancelado[0].MontoPago = h.Total_Neto;
  h.TotalF_Emision = 46096;  // 15/03/2026
}

kelvo_bench::TBareTimes alone;

void BM_PurchasePostingRunAlone(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  kelvo_bench::TimePostingRun(state, {}, lines, [lines](PostingRun& run) {
    FillLines(run, lines);
    FillHeader(run, lines, "R" + std::to_string(++purchase_number));
  });
  alone[lines] = state.counters["per_line"];
}

// The totalling (totals, header, advance step) timed with the posting.
void BM_PurchaseTotalizeAndPost(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  const int lines = static_cast<int>(state.range(0));
  std::unique_ptr<PostingRun> run;
  const double per_line = kelvo_bench::TimePerLine(
      state, lines,
      [&] {
        run = std::make_unique<PostingRun>(m);
        FillLines(*run, lines);
      },
      [&] {
        // The totals from the lines, as the totals window computes them.
        PurchaseTotalsCalculator c;
        Currency gross, tax;
        for (const TDocumentEntry& entry : run->ListUpdate) {
          if (!entry.Item) continue;
          gross += entry.Item->CostoPrecio * entry.Item->Cantidad;
          tax += Currency::MulDiv(entry.Item->CostoPrecio * entry.Item->Cantidad, entry.Item->IVA1,
                                  Currency::FromInteger(100));
        }
        c.Reg.T_Neto = c.Reg.T_BaseImponible = gross;
        c.Reg.T_Impuesto1 = tax;
        c.Edit_Impuesto2.Visible = false;
        c.InitFields();
        c.FirstCompute();
        TPurchaseHeaderBuilder b;
        b.Window.PrxDocumento = "NO_COMPRAS";
        b.Window.DepSource = 1;
        b.Window.MonedaOperacion = 1;
        b.Window.KeyProveedor = "PR001";
        b.Totals.Calc = &c;
        b.Totals.Documento = "T" + std::to_string(++purchase_number);
        TRegMontoCancelado cash;
        cash.Monto = c.Edit_TotalNeto.Value + Curr("5");
        b.Totals.Pagos.Exists = true;
        b.Totals.Pagos.Lines = {cash};
        b.Totals.TotalVuelto = Curr("5");
        b.Totals.Vuelto.CodeMoneda = "1";
        b.Totals.Vuelto.MontoVuelto = Curr("5");
        b.Totals.Vuelto.CodeVuelto = "6";
        run->EncabezadoOperacion.StatusOp = 1;
        b.Build(run->EncabezadoOperacion);
        run->EncabezadoOperacion.Tipo_Documento = _Compras;
        run->EncabezadoOperacion.TotalF_Emision = 46096;
        AgregarAdelantoXCambio(*run, m, b.Totals.Vuelto, TAdelantoContext{0, "", 46096, "1"}, {},
                               kAdelantoProveedor);
        run->DeriveSwitches();
        run->Run();
        return run->OkUpdate;
      });
  kelvo_bench::SetRatio(state, alone, lines, per_line);
}

BENCHMARK(BM_PurchasePostingRunAlone)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseTotalizeAndPost)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
