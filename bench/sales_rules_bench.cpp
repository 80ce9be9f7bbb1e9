// The sales rules that run on every drawn row or accepted line, each beside
// a bare pass over the same data, measured in the same run (counter
// "ratio" = the rule's processor time over its comparison's):
//  - the look-up price column over 20,000 products, beside one bare FindKey
//    and blob read per product ("BareCostReads");
//  - the quantity check of a line in a 1,000-line document, beside one bare
//    pass over the lines summing the product's quantities ("BareLinePass");
//  - the offers of a product with 50 rows qualified, beside the bare range
//    read of those rows, each of the fields an offer uses read once by
//    name ("BareOfferRange").
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/environment.h"
#include "documents/framework/document_lines.h"
#include "documents/sales/lookup_prices.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/sales_stock.h"

namespace {

// Times three sales rules against bare passes over the same data: looking up a price per product,
// checking a line's quantity and qualifying a product's offers. RulesCompany fills the company's
// tables and LongDocument builds the document, each once, for the benchmarks that share them. A
// bare benchmark leaves its mean time in a shared variable and the rule after it divides its own
// mean by that, so the registration order at the end matters. Apart from the bare line pass, the
// loops also check their result, so that a fast but wrong run is reported as an error.
constexpr int kProductos = 20000;
constexpr int kLineas = 1000;
constexpr int kOfertas = 50;
const char* const kOfertado = "OFERTAS50";

// Adding 100000 keeps six digits, from BP100000 to BP119999, so the text order of the codes is
// also their number order.
std::string Codigo(int i) { return "BP" + std::to_string(100000 + i); }

// The company with 20,000 cost records and a product with 50 offers, made once.
TKelvoDataModules& RulesCompany() {
  static bool filled = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (!filled) {
    filled = true;
    RegCostos costos;
    costos.MImpuesto1 = Curr("16");
    costos.PorcentImp1 = true;
    costos.Precios[0].SinImpuesto = Curr("10");
    // This is 10 plus 16 percent; BM_LookupPriceColumn expects exactly this price for each
    // product.
    costos.Precios[0].TotalPrecio = Curr("11.60");
    // One image serves all the products, since only the code differs between the records.
    const auto image = FixedCostosImage(costos);
    const std::vector<uint8_t> bytes(image.begin(), image.end());
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    for (int i = 0; i < kProductos; ++i) {
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(Codigo(i));
      fixed.FieldByName("FX_COSTOS")->SetAsBytes(bytes);
      fixed.Post();
    }
    nuxtor::TNUXTORTable& offers = m.InventarioFiles.FII_OFERTAS;
    for (int i = 0; i < kOfertas; ++i) {
      offers.Append();
      offers.FieldByName("FO_PRODUCTO")->SetAsString(kOfertado);
      offers.FieldByName("FO_DESCRIPCION")->SetAsString("Oferta " + std::to_string(100 + i));
      offers.FieldByName("FO_CODE")->SetAsInteger(i + 1);
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
      offers.FieldByName("FO_STATUS")->SetAsBoolean(true);
      offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("2"));
      offers.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(Curr("1"));
      offers.FieldByName("FO_DIASSEMANAOFERTA")->SetAsInteger(2);
      // The start is 12:00 with FO_INICIOPM not set and the end 11:59:59 with FO_FINALPM set.
      // BM_QualifyOffers fails unless all 50 rows qualify, so a change to these hours must keep
      // that true.
      offers.FieldByName("FO_HORAINICIO")->SetAsDateTime(EncodeTime(12, 0, 0, 0));
      offers.FieldByName("FO_HORAFINAL")->SetAsDateTime(EncodeTime(11, 59, 59, 0));
      offers.FieldByName("FO_FINALPM")->SetAsBoolean(true);
      offers.Post();
    }
  }
  return m;
}

// They stay 0 when the bare benchmark has not run, for example under a filter, and the rule then
// shows no ratio.
double bare_costs = 0, bare_lines = 0, bare_offers = 0;  // the comparisons, per iteration

void BM_BareCostReads(benchmark::State& state) {
  nuxtor::TNUXTORTable& fixed = RulesCompany().SistemaFiles.FX_FIXED;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    std::size_t read = 0;
    fixed.SetIndexName("");
    for (int i = 0; i < kProductos; ++i)
      if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(Codigo(i))}))
        read += fixed.FieldByName("FX_COSTOS")->AsBytes().size();
    seconds += kelvo_bench::ProcessSeconds() - start;
    // A missing record or a shorter blob lowers the sum, so this one test covers both.
    if (read != static_cast<std::size_t>(kProductos) * kRegCostosSize) state.SkipWithError("records missing");
  }
  bare_costs = seconds / static_cast<double>(state.iterations());
}

void BM_LookupPriceColumn(benchmark::State& state) {
  TLookupPriceTables reader(RulesCompany());
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    TLookupPrices column(reader);  // a new window: every record read once
    column.DisplayIVAGrid = true;
    column.Impuesto1 = true;
    Currency total;
    for (int i = 0; i < kProductos; ++i) total += column.Value({Codigo(i), 0, 1});
    seconds += kelvo_bench::ProcessSeconds() - start;
    // The price with tax is wanted: 20,000 * 11.60 = 232,000. Without tax the sum would be
    // 200,000.
    if (total != Curr("11.60") * kProductos) state.SkipWithError("prices missing");
  }
  const double per_pass = seconds / static_cast<double>(state.iterations());
  if (bare_costs > 0) state.counters["ratio"] = per_pass / bare_costs;
}

// A document of 1,000 lines over 100 products, 10 lines each.
TDocumentLines& LongDocument() {
  // The lambda runs on the first call only; both line benchmarks then read the same document.
  static TDocumentLines lines = [] {
    TDocumentLines made;
    for (int i = 0; i < kLineas; ++i) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Code = line->RealCode = Codigo(i % 100);
      line->Cantidad = Curr("1");
      line->CantDescarga = Curr("1");
      line->DepositoUpdateS = 1;
      line->DetalleItem = -1;
      made.AddLine(line->Code.str(), line);
    }
    return made;
  }();
  return lines;
}

void BM_BareLinePass(benchmark::State& state) {
  const TDocumentLines& lines = LongDocument();
  const std::string code = Codigo(7);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency sum;
    // The pointer is tested first because an entry need not have an item; the sum here comes to
    // 10.
    for (const TDocumentEntry& entry : lines.Entries)
      if (entry.Item && entry.Item->RealCode.str() == code && entry.Item->DepositoUpdateS == 1) sum += entry.Item->Cantidad;
    benchmark::DoNotOptimize(sum);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_lines = seconds / static_cast<double>(state.iterations());
}

void BM_CheckExistenciaItems(benchmark::State& state) {
  const TDocumentLines& lines = LongDocument();
  const std::string code = Codigo(7);
  const std::vector<TNodosCompuestos> parts;
  const std::vector<TRegDetallePrecios> options(6);
  double seconds = 0;
  for (auto _ : state) {
    // The timed part includes gathering the input, as the searches through the 1,000 lines belong
    // to the check.
    const double start = kelvo_bench::ProcessSeconds();
    TStockCheckInput in;
    in.Quantity = Curr("3");
    in.Available = Curr("12");
    // The lines hold 10 of the product and the empty parts list adds nothing, so 12 - 10 leaves 2,
    // the remainder tested below; the 3 asked for are more than that.
    in.InList = TSalesStock::InsideTheList(lines, code, -1, 0, 1) + TSalesStock::InsideCompuesto(parts, lines, code, 1);
    in.LooseInList = TSalesStock::InsideTheList(lines, code, -1, 1, 1);
    TSalesStock::GetExistDetallada(options, in.LooseStock, in.LooseCapacity);
    in.CantidadPromocion = TSalesStock::CantidadPromocion(options, 0);
    const TStockCheckResult result = TSalesStock::CheckExistenciaItems(in);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (result.Remaining != Curr("2")) state.SkipWithError("wrong remainder");
  }
  const double per_check = seconds / static_cast<double>(state.iterations());
  if (bare_lines > 0) state.counters["ratio"] = per_check / bare_lines;
}

void BM_BareOfferRange(benchmark::State& state) {
  nuxtor::TNUXTORTable& offers = RulesCompany().InventarioFiles.FII_OFERTAS;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    int rows = 0;
    offers.SetIndexName("FO_KEYLOAD");
    // Equal bounds keep only this product's rows; the index has to be chosen first, because the
    // range applies to its key.
    offers.SetRange({nuxtor::Variant(kOfertado)}, {nuxtor::Variant(kOfertado)});
    for (offers.First(); !offers.Eof(); offers.Next()) {
      std::size_t read = 0;
      for (const char* field : {"BASE_AUTOINCREMENT", "FO_VISIBLE", "FO_STATUS", "FO_TIPOPRECIO", "FO_TIPOOFERTA",
                                "FO_CODE", "FO_TIPOROUND", "FO_DIASSEMANAOFERTA", "FO_PORCENTCHAR", "FO_INICIOPM",
                                "FO_FINALPM", "FO_COMISIONPORCENT", "FO_UNICAOFERTAPRESENTACION"})
        read += offers.FieldByName(field)->AsInteger() != 0;
      for (const char* field : {"FO_PRECIODESC", "FO_UNDDESCARGA", "FO_CANTIDADLIMITADA", "FO_CANTIDADVENDIDA",
                                "FO_COMISION"})
        read += offers.FieldByName(field)->AsCurrency() != Currency();
      for (const char* field : {"FO_FECHAINICIO", "FO_FECHAFINAL", "FO_HORAINICIO", "FO_HORAFINAL", "FO_FACTORPRECIO"})
        read += offers.FieldByName(field)->AsFloat() != 0;
      const bool mine = offers.FieldByName("FO_PRODUCTO")->AsString() == kOfertado;
      read += offers.FieldByName("FO_DESCRIPCION")->AsString().size();
      benchmark::DoNotOptimize(read);
      if (mine) ++rows;
    }
    // The table object is shared with the other benchmarks, so the range and the index are taken
    // off again.
    offers.CancelRange();
    offers.SetIndexName("");
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (rows != kOfertas) state.SkipWithError("offers missing");
  }
  bare_offers = seconds / static_cast<double>(state.iterations());
}

void BM_QualifyOffers(benchmark::State& state) {
  TOfferTables rows(RulesCompany());
  TOfferSources sources(rows);
  // A fixed date keeps the result from depending on the day the benchmark runs.
  sources.FechaSistema = EncodeDate(2026, 3, 16);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    int qualified = 0;
    // The callback answers true for each row, qualified or not, so that all 50 are visited.
    rows.ForEachOferta(kOfertado, [&](const TOfertaRow& row) {
      if (sources.OkOfertas(row, 0, true)) ++qualified;
      return true;
    });
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (qualified != kOfertas) state.SkipWithError("offers not qualified");
  }
  const double per_product = seconds / static_cast<double>(state.iterations());
  if (bare_offers > 0) state.counters["ratio"] = per_product / bare_offers;
}

// Google Benchmark runs these in the order registered, so each bare pass comes before the rule
// that divides by it.
BENCHMARK(BM_BareCostReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupPriceColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLinePass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckExistenciaItems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOfferRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QualifyOffers)->Unit(benchmark::kMicrosecond);

}  // namespace
