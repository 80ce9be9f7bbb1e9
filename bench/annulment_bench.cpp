// Annulling a posted 1,000-line credit invoice of C0001 (its receivable,
// header, stock, statistics and lines reversed in one transaction, the
// annulment copy kept) beside posting that invoice through PostingRun. Each
// iteration posts an invoice of its own ("InvoicePosting", timed), then
// annuls it ("InvoiceAnnulment", timed). The counter "ratio" is the
// annulment's processor time over the posting's in the same run (goal: at
// most 1.5).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "closing/anulacion_run.h"
#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"

namespace {

constexpr int kLines = 1000;
constexpr const char* kCodes[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// A credit invoice of kLines lines of 1 unit at 10.00 (cost 6.00), tax
// 16 %, all of it owed.
void FillInvoice(PostingRun& run) {
  run.TipoOperacion = _Ventas;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = _Ventas;
  h.NameDocumento = "NO_FACTURA";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.MonedaOp = 1;
  h.Total_MonedaPago = 1;
  h.Responsable = "C0001";
  h.Total_PersonaContacto = "CLIENTE MOSTRADOR";
  h.Total_FactorCambio = Curr("1");
  TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
  h.Total_Bruto = h.Total_BaseImponible = Curr("10") * kLines;
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("1.6") * kLines;
  h.Total_Neto = h.Total_SaldoOperacion = Curr("11.6") * kLines;
  h.Total_CostoDeVenta = Curr("6") * kLines;
  h.Total_ActivarHistorico = true;
  for (int i = 0; i < kLines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodes[i % 5];
    item->Cantidad = item->CantOriginal = Curr("1");
    item->CantDescarga = item->Capacity = Curr("1");
    item->CostoPrecio = item->PrecioSinDescuento = item->PrecioConDescuento = Curr("10");
    item->CostoReal = item->RealCostoEnVentas = Curr("6");
    item->IVA1 = Curr("16");
    item->IVA1PORCENT = true;
    item->MontoImpuesto1 = Curr("1.6");
    item->PrecioDeVenta = Curr("11.6");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
}

void BM_InvoicePostingThenAnnulment(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TKelvoSettings& s = Settings();
  s.FechaInitPeriodo = "01/03/2026";
  s.FechaFinPeriodo = "31/03/2026";
  s.InTraining = false;
  double posting = 0, annulment = 0;
  for (auto _ : state) {
    PostingRun run(m);
    FillInvoice(run);
    run.DeriveSwitches();
    double start = kelvo_bench::ProcessSeconds();
    run.Run();
    posting += kelvo_bench::ProcessSeconds() - start;
    if (!run.OkUpdate) {
      state.SkipWithError("not posted");
      return;
    }
    const std::string number = run.EncabezadoOperacion.NumeroDocumento.str();
    start = kelvo_bench::ProcessSeconds();
    TAnulacionRun annul(m);
    if (!annul.CheckDocumento(number, 0)) {
      state.SkipWithError("posted invoice not found");
      return;
    }
    const TAnulacionResultado result = annul.AnularTransaccion("Anulada en la prueba de rendimiento");
    annulment += kelvo_bench::ProcessSeconds() - start;
    if (result.Fin != TAnulacionFin::Anulado) {
      state.SkipWithError(result.Mensaje.c_str());
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["posting_s"] = posting / n;
  state.counters["annulment_s"] = annulment / n;
  if (posting > 0) state.counters["ratio"] = annulment / posting;
}

BENCHMARK(BM_InvoicePostingThenAnnulment)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
