// The order proposal of marked requisitions (OrderProposal): 500
// requisitions of 20 lines, each line offered by 5 suppliers, beside 50 of
// the same shape; the proposal by cost and the supplier summary. The same
// 20 products run through every requisition, so each product gathers the
// offers of every document. The counter "ratio" is the large run's
// processor time over the small one's (goal at most 12: linear).
#include <benchmark/benchmark.h>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/purchases/order_proposal.h"

namespace {

using kelvo_bench::Company;
using nuxtor::TNUXTORTable;

constexpr int kLines = 20;
constexpr int kOffers = 5;

struct TPrepared {
  std::vector<TDocumentoPendiente> Documents;
  std::vector<RRNodoSolicitudes> Offers;
};

TPrepared Prepare(int requisitions) {
  TKelvoDataModules& m = *Company().modules;
  TPrepared out;
  for (int r = 0; r < requisitions; ++r) {
    const std::string number = "OP" + std::to_string(requisitions) + "-" + std::to_string(r);
    TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    h.FieldByName("FTI_TIPO")->SetAsInteger(30);
    h.FieldByName("FTI_STATUS")->SetAsInteger(4);
    h.Post();
    TDocumentoPendiente d;
    d.Numero = number;
    d.NAutoInc = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    d.Marcado = true;
    out.Documents.push_back(d);
    TNUXTORTable& t = m.DataModuleTrans.FTI_ITEMINV;
    for (int i = 0; i < kLines; ++i) {
      const std::string product = "B" + std::to_string(100 + i);
      t.Append();
      t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(d.NAutoInc);
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(30);
      t.FieldByName("FDI_LINEA")->SetAsInteger(i + 1);
      t.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(i + 1);
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      t.FieldByName("FDI_CODIGO")->SetAsString(product);
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(5);
      t.Post();
      for (int o = 0; o < kOffers; ++o) {
        RRNodoSolicitudes n;
        n.Numero = product;
        n.NAutoInc = i + 1;
        n.NDocumentoOrigen = n.Documento = number;
        n.NumeroProveedor = "PR00" + std::to_string(o + 1);
        n.Cantidad = Currency::FromInteger(5);
        n.NDiasEntrega = 1 + (r + o) % 7;
        n.Costo = Currency::FromInteger(10 + (r * 3 + o) % 11);
        out.Offers.push_back(n);
      }
    }
  }
  return out;
}

double small_seconds = 0;

double Run(benchmark::State& state, int requisitions) {
  const TPrepared prepared = Prepare(requisitions);
  RequisitionProcessing processing(*Company().modules, 30);
  processing.SetListaNodos(prepared.Offers);
  return kelvo_bench::TimePerLine(state, 1, nullptr, [&] {
    OrderProposal proposal(*Company().modules, processing);
    return proposal.PreliminarDeOrden(5, prepared.Documents) && proposal.ActiveResumen() &&
           proposal.Lineas().size() == static_cast<std::size_t>(kLines);
  });
}

void BM_OrderProposalSmall(benchmark::State& state) { small_seconds = Run(state, 50); }

void BM_OrderProposalLarge(benchmark::State& state) {
  const double seconds = Run(state, 500);
  if (small_seconds > 0) state.counters["ratio"] = seconds / small_seconds;
}

BENCHMARK(BM_OrderProposalSmall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrderProposalLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
