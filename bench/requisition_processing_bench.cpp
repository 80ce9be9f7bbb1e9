// Loading the lines of a pending requisition against the lines the user
// edited (RequisitionProcessing::LoadItems looks each line up in
// ListaNodos): 2,000 lines against 5,000 edited nodes beside 200 lines
// against 500. The counter "ratio" is the large run's processor time over
// the small one's (goal at most 12: linear, not quadratic).
#include <benchmark/benchmark.h>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "documents/purchases/requisition_processing.h"

namespace {

using kelvo_bench::Company;
using nuxtor::TNUXTORTable;

// A requisition of `lines` lines; answers its key.
int32_t Requisition(const std::string& number, int lines) {
  TKelvoDataModules& m = *Company().modules;
  TNUXTORTable& h = m.DataModuleTrans.FTI_OPERACIONINV;
  h.Append();
  h.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
  h.FieldByName("FTI_TIPO")->SetAsInteger(30);
  h.FieldByName("FTI_STATUS")->SetAsInteger(4);
  h.Post();
  const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  TNUXTORTable& t = m.DataModuleTrans.FTI_ITEMINV;
  for (int i = 0; i < lines; ++i) {
    t.Append();
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(30);
    t.FieldByName("FDI_LINEA")->SetAsInteger(i + 1);
    t.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(i + 1);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    t.FieldByName("FDI_CODIGO")->SetAsString("P0001");
    t.FieldByName("FDI_CANTIDAD")->SetAsFloat(5);
    t.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(5);
    t.Post();
  }
  return key;
}

double small_seconds = 0;

double Run(benchmark::State& state, int lines, int nodes) {
  static std::map<int, int32_t> keys;
  const std::string number = "R-" + std::to_string(lines);
  if (!keys.count(lines)) keys[lines] = Requisition(number, lines);
  RequisitionProcessing p(*Company().modules, 30);
  std::vector<RRNodoSolicitudes> edited;
  for (int i = 0; i < nodes; ++i) {
    RRNodoSolicitudes n;
    n.NAutoInc = i + 1;
    n.NDocumentoOrigen = i < lines ? number : "OTRA";
    n.Documento = n.NDocumentoOrigen;
    n.NumeroProveedor = "PR001\xC2\xBB";
    n.Cantidad = Curr("2");
    edited.push_back(n);
  }
  p.SetListaNodos(edited);
  return kelvo_bench::TimePerLine(state, 1, nullptr, [&] {
    return p.LoadItems(keys[lines], number, "PR001\xC2\xBB", true).size() == static_cast<std::size_t>(lines);
  });
}

void BM_RequisitionLinesSmall(benchmark::State& state) { small_seconds = Run(state, 200, 500); }

void BM_RequisitionLinesLarge(benchmark::State& state) {
  const double seconds = Run(state, 2000, 5000);
  if (small_seconds > 0) state.counters["ratio"] = seconds / small_seconds;
}

BENCHMARK(BM_RequisitionLinesSmall)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RequisitionLinesLarge)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
