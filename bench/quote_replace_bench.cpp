// Replacing an open 500-line quote: posting the new quote through
// PostingRun with the earlier quote's header, lines and composite parts
// deleted inside its transaction ("ReplaceQuote"), beside posting the same
// quote fresh ("FreshQuote") plus the bare cursor deletes of an earlier
// quote's rows in one transaction ("BareQuoteDeletes"). The counter "ratio"
// of the replacement is its processor time over the sum of the two, in the
// same run. Each run replaces a quote of its own, made before the clock
// starts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_company.h"
#include "core/data/data_transaction.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/presupuesto_rules.h"

namespace {

constexpr int kLineas = 500;

TKelvoDataModules& QuoteCompany() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (!m.DataModuleTrans.FTI_OPERACIONINV.Active())
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  return m;
}

int quotes = 0;

// An open quote of kLineas lines; its key and number.
TPresupuestoOriginal EarlierQuote(TKelvoDataModules& m) {
  TPresupuestoOriginal q;
  q.Numero = "PB-" + std::to_string(++quotes);
  nuxtor::TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  h.Append();
  posting::TRowWriter w{h};
  w.S("FTI_DOCUMENTO", q.Numero);
  w.I("FTI_TIPO", _Presupuestos);
  w.I("FTI_STATUS", 4);
  w.B("FTI_VISIBLE", true);
  h.Post();
  q.Clave = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  for (int i = 1; i <= kLineas; ++i) {
    items.Append();
    posting::TRowWriter r{items};
    r.I("FDI_TIPOOPERACION", _Presupuestos);
    r.S("FDI_CODIGO", "P0001");
    r.I("FDI_LINEA", i);
    r.S("FDI_DOCUMENTO", q.Numero);
    r.I("FDI_OPERACION_AUTOINCREMENT", q.Clave);
    r.I("FDI_STATUS", 4);
    r.C("FDI_CANTIDAD", Currency::FromInteger(1));
    items.Post();
  }
  return q;
}

// The new quote of kLineas lines, open, under the counter.
void FillQuote(PostingRun& run) {
  run.TipoOperacion = _Presupuestos;
  run.AumentaCorrelativo = true;
  run.EncabezadoOperacion.NameDocumento = "NO_PRESUPUESTO";
  run.EncabezadoOperacion.StatusOp = 4;
  run.EncabezadoOperacion.Total_FactorCambio = Currency::FromInteger(1);
  for (int i = 0; i < kLineas; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = "P0001";
    item->Cantidad = Currency::FromInteger(1);
    item->PrecioConDescuento = item->PrecioSinDescuento = Currency::FromInteger(2);
    item->RandomPosTran = i + 1;
    item->DepositoUpdateS = 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
}

double fresh = 0, deletes = 0;

double TimeQuote(benchmark::State& state, bool replace) {
  TKelvoDataModules& m = QuoteCompany();
  std::unique_ptr<PostingRun> run;
  return kelvo_bench::TimePerLine(
      state, kLineas,
      [&] {
        run = std::make_unique<PostingRun>(m);
        FillQuote(*run);
        if (replace) {
          const TPresupuestoOriginal q = EarlierQuote(m);
          run->AfterSteps.push_back([&m, q](PostingRun&) {
            TDataModuleTrans& t = m.DataModuleTrans;
            DeletePresupuestoOriginal(t.FTI_OPERACIONINV, t.FTI_ITEMSVTA, &t.FTI_PARTES, q);
          });
        }
        run->DeriveSwitches();
      },
      [&] {
        run->Run();
        return run->OkUpdate;
      });
}

void BM_FreshQuote(benchmark::State& state) { fresh = TimeQuote(state, false); }

void BM_BareQuoteDeletes(benchmark::State& state) {
  TKelvoDataModules& m = QuoteCompany();
  TDataModuleTrans& t = m.DataModuleTrans;
  TPresupuestoOriginal q;
  deletes = kelvo_bench::TimePerLine(
      state, kLineas, [&] { q = EarlierQuote(m); },
      [&] {
        TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&t.FTI_OPERACIONINV, &t.FTI_ITEMSVTA});
        t.FTI_OPERACIONINV.SetIndexName("");
        if (t.FTI_OPERACIONINV.FindKey({nuxtor::Variant(q.Clave)})) t.FTI_OPERACIONINV.Delete();
        t.FTI_ITEMSVTA.SetIndexName("FDI_KEYDELETE");
        const nuxtor::TKeyValues key{nuxtor::Variant(q.Clave), nuxtor::Variant(q.Numero)};
        t.FTI_ITEMSVTA.SetRange(key, key);
        for (t.FTI_ITEMSVTA.First(); !t.FTI_ITEMSVTA.Eof();) t.FTI_ITEMSVTA.Delete();
        t.FTI_ITEMSVTA.CancelRange();
        transaction.Commit();
        return true;
      });
}

void BM_ReplaceQuote(benchmark::State& state) {
  const double replace = TimeQuote(state, true);
  if (fresh + deletes > 0) state.counters["ratio"] = replace / (fresh + deletes);
}

BENCHMARK(BM_FreshQuote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQuoteDeletes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceQuote)->Unit(benchmark::kMillisecond);

}  // namespace
