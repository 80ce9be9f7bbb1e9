// A purchase posted with the price editor holding 500 changed offers and
// presentations (100 of each of the five demo products), beside what that
// step is made of: the bare edits of the same 500 SInvOferta rows, each
// found on the table's primary key and its four amounts and rounding kind
// written, in one transaction. The same one-line purchase is also posted
// without the editor, so the step's own time is the difference.
// Counter "ratio": (purchase with the editor − purchase without) over the
// bare edits (goal at most 1.5); "ratio_whole": the purchase with the
// editor over the purchase without plus the bare edits.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/settings.h"
#include "documents/posting/offer_price_editor.h"
#include "documents/posting/posting_run.h"

namespace {

constexpr int kNodes = 500;
const char* const kProducts[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

struct TOfferRow {
  int32_t Code;
  std::string Product;
};

// The 500 rows, written once.
const std::vector<TOfferRow>& OfferRows() {
  static std::vector<TOfferRow> rows;
  if (rows.empty()) {
    nuxtor::TNUXTORTable& offers = kelvo_bench::Company().modules->InventarioFiles.FII_OFERTAS;
    for (int n = 0; n < kNodes; ++n) {
      const std::string product = kProducts[n % 5];
      offers.Append();
      offers.FieldByName("FO_TIPO")->SetAsInteger(8);
      offers.FieldByName("FO_PRODUCTO")->SetAsString(product);
      offers.FieldByName("FO_DESCRIPCION")->SetAsString("Oferta " + std::to_string(1000 + n));
      offers.FieldByName("FO_TIPOPRECIO")->SetAsInteger(n % 4 == 0 ? 1 : 0);
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
      offers.FieldByName("FO_STATUS")->SetAsBoolean(true);
      offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("10"));
      offers.FieldByName("FO_MTOTOTAL")->SetAsCurrency(Curr("11.6"));
      offers.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(Curr("1"));
      offers.Post();
      rows.push_back({offers.FieldByName("FO_CODE")->AsInteger(), product});
    }
  }
  return rows;
}

// The editor's changed prices, all `price` + 12 %.
void ChangedPrices(OfferPriceEditorModel& editor, Currency price) {
  editor.ListaPreciosVarios.clear();
  const Currency tax = Currency::MulDiv(price, Currency::FromInteger(12), Currency::FromInteger(100));
  for (const TOfferRow& row : OfferRows()) {
    auto node = std::make_shared<TNodoComprasOferta>();
    node->OrigenNodo = kListaOfertas;
    node->CodeAuto = row.Code;
    node->CodeProducto = row.Product;
    node->PrecioSinIva = price;
    node->Impuesto1 = tax;
    node->TotalPrecio = price + tax;
    editor.ListaPreciosVarios.push_back(node);
  }
}

// A stored purchase of one line of P0001.
void FillPurchase(PostingRun& run) {
  run.TipoOperacion = _Compras;
  run.AumentaCorrelativo = true;
  run.EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
  run.EncabezadoOperacion.StatusOp = StatusPendiente;
  run.EncabezadoOperacion.Total_FactorCambio = Curr("1");
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = "P0001";
  item->Cantidad = Curr("2");
  item->CostoPrecio = item->CostoReal = Curr("1.25");
  item->RandomPosTran = 1;
  item->DepositoUpdateS = 1;
  run.ListUpdate.push_back({item->RealCode.str(), item});
  run.ListUpdate.push_back({"", nullptr});
}

int price_step = 0;  // every pass writes other amounts
double bare_seconds = 0, without_seconds = 0;

void BM_BareOfferEdits(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& offers = m.InventarioFiles.FII_OFERTAS;
  const std::vector<TOfferRow>& rows = OfferRows();
  double seconds = 0;
  for (auto _ : state) {
    const Currency price = Currency::FromInteger(20 + ++price_step);
    const Currency tax = Currency::MulDiv(price, Currency::FromInteger(12), Currency::FromInteger(100));
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&offers});
    offers.SetIndexName("");
    for (const TOfferRow& row : rows) {
      if (!offers.FindKey({nuxtor::Variant(row.Code), nuxtor::Variant(row.Product)})) continue;
      offers.Edit();
      offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(price);
      offers.FieldByName("FO_MTOIMPUESTO1")->SetAsCurrency(tax);
      offers.FieldByName("FO_MTOIMPUESTO2")->SetAsCurrency(Currency());
      offers.FieldByName("FO_MTOTOTAL")->SetAsCurrency(price + tax);
      offers.FieldByName("FO_TIPOROUND")->SetAsInteger(0);
      offers.Post();
    }
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_seconds = seconds / static_cast<double>(state.iterations());
}

// The purchase posted, with the editor's prices when `editor` is given;
// processor seconds per run.
double TimePurchase(benchmark::State& state, OfferPriceEditorModel* editor) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<PostingRun>(m);
    FillPurchase(*run);
    if (editor != nullptr) {
      ChangedPrices(*editor, Currency::FromInteger(20 + ++price_step));
      run->EditorPrecios = editor;
    }
    run->DeriveSwitches();
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    run->Run();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!run->OkUpdate) {
      state.SkipWithError("the purchase was not posted");
      break;
    }
  }
  return seconds / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

void BM_PurchaseWithoutEditor(benchmark::State& state) {
  OfferRows();
  without_seconds = TimePurchase(state, nullptr);
}

void BM_PurchaseWithEditor(benchmark::State& state) {
  OfferPriceEditorModel editor;
  const double with = TimePurchase(state, &editor);
  if (bare_seconds > 0 && without_seconds > 0) {
    state.counters["ratio"] = (with - without_seconds) / bare_seconds;
    state.counters["ratio_whole"] = with / (without_seconds + bare_seconds);
  }
}

BENCHMARK(BM_BareOfferEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseWithoutEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseWithEditor)->Unit(benchmark::kMillisecond);

}  // namespace
