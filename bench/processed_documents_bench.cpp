// The delivery of a 200-line invoice ("BM_Deliver200Lines": each row found
// by its key, locked and read again, its pending quantity lowered, all in
// one transaction) beside the bare edits of the same rows through the
// cursor in one transaction ("BM_BareDeliveryEdits"); and the serialisation
// of 1,000 serials of a purchase ("BM_Serialise1000": every target checked,
// then each available serial moved onto the document and its kind-2 copy
// inserted) beside the bare inserts and edits of the same rows
// ("BM_BareSerialRows"). Each run works on rows of its own, made before the
// clock starts. The counter "ratio" is the work's processor time over its
// bare pass's, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bare_void.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "documents/inventory/delivery_update.h"
#include "documents/inventory/serial_assignment.h"
#include "documents/posting/posting_support.h"

namespace {

using nuxtor::Variant;

constexpr int kLineas = 200;
constexpr int kSeriales = 1000;

// An invoice of kLineas lines of P0001 with 5 pending each; its lines as
// the delivery window takes them (3 of each dispatched).
TDocumentEntries NuevaFactura(TKelvoDataModules& m, int n) {
  const std::string number = "FB-" + std::to_string(n);
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  TDocumentEntries entries;
  for (int i = 1; i <= kLineas; ++i) {
    posting::WriteRow(items, false, [&] {
      posting::TRowWriter r{items};
      r.I("FDI_TIPOOPERACION", _Ventas);
      r.S("FDI_CODIGO", "P0001");
      r.I("FDI_LINEA", i);
      r.S("FDI_DOCUMENTO", number);
      r.I("FDI_OPERACION_AUTOINCREMENT", 900000 + n);
      r.B("FDI_VISIBLE", true);
      items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(5);
    });
    auto line = std::make_shared<RegItemsProducto>();
    line->FilePosItem = items.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
    line->RealCode = "P0001";
    line->CantOrigen = Currency::FromInteger(3);
    entries.push_back({"P0001", line});
  }
  entries.push_back({"", nullptr});
  return entries;
}

int runs = 0;
double bare_delivery = 0, bare_serials = 0;

void BM_BareDeliveryEdits(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  nuxtor::TNUXTORTable& items = m.DataModuleTrans.FTI_ITEMSVTA;
  double seconds = 0;
  for (auto _ : state) {
    const TDocumentEntries entries = NuevaFactura(m, ++runs);
    const double start = kelvo_bench::ProcessSeconds();
    {
      TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&items});
      items.SetIndexName("");
      for (const TDocumentEntry& entry : entries) {
        if (!entry.Item || !items.FindKey({Variant(entry.Item->FilePosItem)})) continue;
        items.Edit();
        nuxtor::TField* pending = items.FieldByName("FDI_CANTIDADPENDIENTE");
        pending->SetAsFloat(pending->AsFloat() - entry.Item->CantOrigen.ToDouble());
        items.Post();
      }
      transaction.Commit();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_delivery = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_delivery;
}

void BM_Deliver200Lines(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  double seconds = 0;
  for (auto _ : state) {
    const TDocumentEntries entries = NuevaFactura(m, ++runs);
    TDeliveryUpdate update(m);
    const double start = kelvo_bench::ProcessSeconds();
    const TDeliveryResult result = update.Entregar(entries);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!result.Ok) state.SkipWithError(result.Error.c_str());
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (bare_delivery > 0) state.counters["ratio"] = per_run / bare_delivery;
}

// kSeriales serials of P0002 in stock for run `n`; the document's nodes.
std::vector<TNodosSeriales> NuevosSeriales(nuxtor::TNUXTORTable& serials, int n) {
  std::vector<TNodosSeriales> nodes;
  for (int i = 0; i < kSeriales; ++i) {
    const std::string code = "B" + std::to_string(n) + "-" + std::to_string(i);
    posting::WriteRow(serials, false, [&] {
      posting::TRowWriter r{serials};
      r.I("FS_TIPO", 2);
      r.S("FS_CODIGOP", "P0002");
      r.S("FS_SERIAL", code);
      r.B("FS_VISIBLE", true);
      r.I("FS_DEPOSITO", 1);
    });
    TNodosSeriales node;
    node.ProductoOrigen = "P0002";
    node.RandomTrans = 77;
    node.Data.Code = code;
    nodes.push_back(node);
  }
  return nodes;
}

nuxtor::TNUXTORTable& SerialTable(TKelvoDataModules& m) {
  nuxtor::TNUXTORTable& serials = m.InventarioFiles.FS_SERIALES;
  if (!serials.Active()) m.InventarioFiles.InventarioOpenFiles();
  serials.SetIndexName("");
  return serials;
}

void BM_BareSerialRows(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  nuxtor::TNUXTORTable& serials = SerialTable(m);
  double seconds = 0;
  for (auto _ : state) {
    const std::vector<TNodosSeriales> nodes = NuevosSeriales(serials, ++runs);
    const double start = kelvo_bench::ProcessSeconds();
    {
      TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&serials});
      for (const TNodosSeriales& node : nodes) {
        if (!serials.FindKey({Variant(2), Variant(node.ProductoOrigen), Variant(node.Data.Code)})) continue;
        serials.Edit();
        serials.FieldByName("FS_TIPO")->SetAsInteger(9);
        serials.Post();
        serials.Insert();
        serials.FieldByName("FS_TIPO")->SetAsInteger(2);
        serials.FieldByName("FS_CODIGOP")->SetAsString(node.ProductoOrigen);
        serials.FieldByName("FS_SERIAL")->SetAsString(node.Data.Code);
        serials.Post();
      }
      transaction.Commit();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_serials = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_serials;
}

void BM_Serialise1000(benchmark::State& state) {
  TKelvoDataModules& m = kelvo_bench::DocumentCompany();
  nuxtor::TNUXTORTable& serials = SerialTable(m);
  double seconds = 0;
  for (auto _ : state) {
    const std::vector<TNodosSeriales> nodes = NuevosSeriales(serials, ++runs);
    TSerialAssignment assignment(m);
    TSerialDocumento document;
    document.Kind = _Compras;
    document.AutoCode = 800000 + runs;
    document.Numero = "CB-" + std::to_string(runs);
    document.Fecha = 46091;
    const double start = kelvo_bench::ProcessSeconds();
    const TSerialRun run = assignment.Escribir(document, {{"P0002", 77, "", 1}}, nodes, 46091);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!run.Ok) state.SkipWithError("not written");
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (bare_serials > 0) state.counters["ratio"] = per_run / bare_serials;
}

BENCHMARK(BM_BareDeliveryEdits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Deliver200Lines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareSerialRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Serialise1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
