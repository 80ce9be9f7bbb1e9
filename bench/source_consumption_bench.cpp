// Consuming a 1,000-line open purchase order line by line, as a purchase
// posting does it (CheckPreviousLoad with the purchasing rule: each line's
// pending quantity taken, its committed stock given back in the statistics
// row and the stock row, the header's count kept), in one transaction,
// beside a bare pass making the same edits of the same rows through the
// cursors in one transaction ("BareConsumptionEdits"). The counter "ratio"
// is the consumption's processor time over the bare pass's, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/source_consumption.h"
#include "documents/framework/stored_items.h"
#include "documents/posting/posting_support.h"

namespace {

using nuxtor::Variant;

// Times two ways of taking one unit from each line of the same stored order and relates their
// processor times. Both benchmarks get their company from OrderCompany, which stores the order on
// its first call and leaves the header's number in order_row for later key look-ups. The bare pass
// edits four tables directly and leaves its mean in bare_seconds. The other builds document lines
// that point back at the order and sends them through CheckPreviousLoad, with TConsumer handing
// the calls on to TStoredItems. The bare pass has to run first, or no ratio is reported.
constexpr int kLineas = 1000;
const char* const kOrden = "OC-BENCH";
const char* const kCodigo = "P0001";

// Zero means that the order is not stored yet. Afterwards this is the header's FTI_AUTOINCREMENT,
// which links the lines to it and starts their search key.
int32_t order_row = 0;

TKelvoDataModules& OrderCompany() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  // Both benchmarks come through here, and the library may call each of them more than once while
  // it settles the iteration count. Without this return every call would append another order with
  // the same document number.
  if (order_row != 0) return m;
  m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  h.Append();
  posting::TRowWriter w{h};
  w.S("FTI_DOCUMENTO", kOrden);
  w.I("FTI_TIPO", _OrdenCompra);
  w.I("FTI_STATUS", 4);
  w.B("FTI_VISIBLE", true);
  w.I("FTI_TOTALITEMS", kLineas);
  w.I("FTI_TOTALITEMSINICIAL", kLineas);
  h.Post();
  // Taken before the lines are written, because each of them stores it in
  // FDI_OPERACION_AUTOINCREMENT.
  order_row = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSCOMP;
  for (int i = 1; i <= kLineas; ++i) {
    items.Append();
    posting::TRowWriter r{items};
    r.I("FDI_TIPOOPERACION", _OrdenCompra);
    r.S("FDI_CODIGO", kCodigo);
    r.I("FDI_LINEA", i);
    r.S("FDI_DOCUMENTO", kOrden);
    r.I("FDI_OPERACION_AUTOINCREMENT", order_row);
    r.I("FDI_STATUS", 4);
    r.B("FDI_VISIBLE", true);
    // The pending quantity is far above what the runs take. Each iteration of either benchmark
    // takes 1 from a line, so after 300 iterations 999,700 are still pending and the order never
    // has to be rebuilt between runs.
    r.C("FDI_CANTIDAD", Currency::FromInteger(1000000));
    r.C("FDI_CANTIDADPENDIENTE", Currency::FromInteger(1000000));
    r.I("FDI_DEPOSITOSOURCE", 1);
    items.Post();
  }
  return m;
}

// Hooks that do no work of their own, so that the time measured is that of the stored items: the
// insertion reports success, the reserved quantity is zero, dates come back unchanged and progress
// is ignored.
struct TNoHooks : IStoredItemsHooks {
  bool InsertItemsControlados(nuxtor::TNUXTORTable&, bool&, Currency, const TLoadArguments&) override { return true; }
  Currency GetApartadosOperacion(nuxtor::TNUXTORTable&) override { return Currency(); }
  TDateTime GetDateFromVentas(TDateTime date) override { return date; }
  void ProgressStart(int, bool) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
};

// Adapter between CheckPreviousLoad and the stored items. It keeps references only, so the stored
// items, the lines and the partial flag must outlive it; writes to partial reach the caller's
// variable.
struct TConsumer : ISourceConsumer {
  TStoredItems& stored;
  const TDocumentLines& lines;
  bool& partial;
  TConsumer(TStoredItems& s, const TDocumentLines& l, bool& p) : stored(s), lines(l), partial(p) {}
  bool IsOrdenCompra(bool& remove_orden, int index, bool whole) override {
    // The index is a position in lines.Entries, so the consumer must be given the same lines that
    // are passed to CheckPreviousLoad.
    return TSourceConsumption::IsOrdenCompraBase(_Compras, *lines.Entries[static_cast<size_t>(index)].Item, whole,
                                                 remove_orden, partial);
  }
  void ShowProgress(int, int) override {}
  void HideProgress() override {}
  bool DeleteTransaccion(const TConsumoOrigen& s) override {
    // Starts false, so the deletion counts as failed unless the call below reports success through
    // this variable.
    bool ok = false;
    stored.DeleteTransaccion(_Compras, s.Code, s.AutoIncOrigen, s.Documento, s.Cantidad, s.Linea, s.Whole, ok,
                             s.RemoveOrden, s.UsaSeriales, s.OrigenTrans);
    return ok;
  }
};

// Mean processor seconds of one bare pass, kept between the two benchmarks. While it is zero the
// ratio is left out, which also avoids a division by zero.
double bare_seconds = 0;

void BM_BareConsumptionEdits(benchmark::State& state) {
  TKelvoDataModules& m = OrderCompany();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSCOMP;
  nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  const Currency one = Currency::FromInteger(1);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // Opened after the clock starts and committed before it stops, so the cost of the transaction
    // counts here just as it does in the consumption.
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&items, &header, &fixed, &stock});
    // FindKey takes its values in the order of the active index. This one serves the four-part
    // search by order row, document, code and line; the other three tables are searched through
    // the index with the empty name.
    items.SetIndexName("FDI_KEYDELETE");
    header.SetIndexName("");
    fixed.SetIndexName("");
    stock.SetIndexName("");
    for (int i = 1; i <= kLineas; ++i) {
      if (!items.FindKey({Variant(order_row), Variant(kOrden), Variant(kCodigo), Variant(i)})) continue;
      items.Edit();
      nuxtor::TField* pending = items.FieldByName("FDI_CANTIDADPENDIENTE");
      pending->SetAsCurrency(pending->AsCurrency() - one);
      items.Post();
      if (fixed.FindKey({Variant("B"), Variant(kCodigo)})) {
        fixed.Edit();
        nuxtor::TField* committed = fixed.FieldByName("FX_EXISTENCIAORDENCOMPRA");
        // The committed stock is held at zero or above: from 5 it goes to 4, but from 0 the
        // subtraction gives -1 and zero is stored.
        committed->SetAsCurrency(std::max(Currency(), committed->AsCurrency() - one));
        fixed.Post();
      }
      if (stock.FindKey({Variant(4), Variant(kCodigo), Variant(1)})) {
        stock.Edit();
        nuxtor::TField* committed = stock.FieldByName("FT_EXISTENCIAORDENCOMPRA");
        committed->SetAsCurrency(std::max(Currency(), committed->AsCurrency() - one));
        stock.Post();
      }
      if (header.FindKey({Variant(order_row)})) {
        header.Edit();
        // The count is written back unchanged. What matters is the edit and post of the header
        // once per line, so that the bare pass does that row's work too.
        header.FieldByName("FTI_TOTALITEMS")->SetAsInteger(header.FieldByName("FTI_TOTALITEMS")->AsInteger());
        header.Post();
      }
    }
    transaction.Commit();
    // Puts the lines table back on its unnamed index, so that the next user of this shared cursor
    // does not inherit the deletion order.
    items.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_PartialConsumption(benchmark::State& state) {
  TKelvoDataModules& m = OrderCompany();
  TTransaccionData data;
  TNoHooks hooks;
  TStoredItems stored(m, data, hooks);
  TDocumentLines lines;
  for (int i = 1; i <= kLineas; ++i) {
    // One document line per order line, built once before the timing. Each asks for 1 unit and
    // names its source by row, document, type and line number i, so the 1,000 entries reach 1,000
    // different order lines although they share one product code.
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kCodigo;
    item->Cantidad = Currency::FromInteger(1);
    item->AutoIncOrigen = order_row;
    item->DocumentoOrigen = kOrden;
    item->OrigenTrans = _OrdenCompra;
    item->OrigenStatus = 4;
    item->OrigenLinea = i;
    lines.AddLine(kCodigo, item);
  }
  double seconds = 0;
  for (auto _ : state) {
    // Set again for each iteration, since both the consumer and CheckPreviousLoad receive this
    // variable and a value left by one run would otherwise steer the next.
    bool partial = true;
    const bool whole = false;
    TConsumer consumer(stored, lines, partial);
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&m.DataModuleTrans.FTI_OPERACIONINV});
    const bool ok = TSourceConsumption::CheckPreviousLoad(whole, partial, _Compras, lines.Entries, consumer);
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // A failed run marks the benchmark as failed, so that its time is not taken for a valid
    // result.
    if (!ok) state.SkipWithError("consumption failed");
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  // Compares the means of one pass each, so the two benchmarks may run different numbers of
  // iterations. With 0.30 s here and 0.20 s bare the ratio is 1.5.
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

// Registered ahead of the consumption because benchmarks run in this order by default and the
// second one reads bare_seconds.
BENCHMARK(BM_BareConsumptionEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartialConsumption)->Unit(benchmark::kMillisecond);

}  // namespace
