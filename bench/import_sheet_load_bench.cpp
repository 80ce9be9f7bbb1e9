// The general import cost sheet of a purchase summing the stored sheets of
// 200 loaded orders (each looked up in the document headers, decoded and
// added), beside the bare reads of their 544-byte sheets through the same
// table component (counter x_bare: ours over the bare reads).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/import_sheet_record.h"
#include "documents/purchases/import_sheet.h"
#include "documents/purchases/stored_import_sheet.h"

namespace {

constexpr int kOrders = 200;

// 200 order headers, each with a sheet whose cells hold its number; their keys.
std::vector<int32_t> StoredOrders() {
  nuxtor::TNUXTORTable& headers = kelvo_bench::Company().modules->DataModuleTrans.FTI_OPERACIONINV;
  std::vector<int32_t> keys;
  for (int n = 0; n < kOrders; ++n) {
    RegPlanillaImportacion sheet;
    sheet._NumeroPlanilla = "PL-" + std::to_string(n);
    sheet._FactorCambio = Currency::FromInteger(4 + n % 3);
    for (int cell = 1; cell < kLineasPlanilla; ++cell) sheet.ValorPlanilla[cell] = Currency::FromInteger(n + cell);
    const auto image = PlanillaImage(sheet);
    headers.Insert();
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString("OC" + std::to_string(100000 + n));
    headers.FieldByName("FTI_TIPO")->SetAsInteger(5);
    headers.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->SetAsBoolean(true);
    headers.FieldByName("FTI_PLANILLAIMPORTACION")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    headers.Post();
    keys.push_back(headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
  }
  return keys;
}

void BM_LoadedOrdersSheetsBesideBareReads(benchmark::State& state) {
  static const std::vector<int32_t> keys = StoredOrders();
  nuxtor::TNUXTORTable& headers = kelvo_bench::Company().modules->DataModuleTrans.FTI_OPERACIONINV;
  headers.SetIndexName("");
  double bare = 0, ours = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t key : keys) {
      if (headers.FindKey({nuxtor::Variant(key)}) && headers.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean())
        bytes += headers.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes().size();
    }
    bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    ImportSheet sheet;
    for (int32_t key : keys)
      if (const auto stored = PlanillaGuardada(headers, key)) sheet.AddStored(*stored);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Cell 5 of sheet n holds n + 5: the 200 of them sum to 20,900.
    if (sheet.ArrayPlanillaCells[5] != Currency::FromInteger(20900)) state.SkipWithError("the sheets did not add up");
  }
  if (bytes != static_cast<std::size_t>(kOrders) * kRegPlanillaImportacionSize * state.iterations())
    state.SkipWithError("the bare reads did not find every sheet");
  state.counters["x_bare"] = ours / bare;
}
BENCHMARK(BM_LoadedOrdersSheetsBesideBareReads)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
