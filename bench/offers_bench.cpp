// The offers editor's work, each beside the bare work it is made of:
//  - a rounding kind chosen on 1,000,000 offer prices (taxes, the rounded
//    total, the price worked back, the total kept) beside Currency::MulDiv
//    of the same prices by the tax rate (counter "ratio"; goal at most 3);
//  - LoadData of a product with 500 offers and presentations beside the
//    cursor walking the same range reading the same fields (counter
//    "ratio"; goal at most 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "inventory/editors/offer_price.h"
#include "inventory/editors/offers.h"
#include "inventory/pricing/price_arithmetic.h"

namespace {

// Both price benches go through this many prices in a pass, so their ratio can be taken from the
// times of whole passes.
constexpr int kPrices = 1000000;
constexpr int kOffers = 500;
// OfferRows writes under this code, and the walk and LoadData read by it.
constexpr const char* kProduct = "OFERTAS500";

// Tax 1 "16%" applying, tax 2 off; the shared price rules.
class TBenchSource : public TOfferCostSource {
 public:
  // Taxes are numbered from 0 here: 0 is the first tax, at 16%, and another number gives an empty
  // text and a zero rate.
  std::string RateText(int tax) const override { return tax == 0 ? "16%" : ""; }
  Currency RateValue(int tax) const override { return tax == 0 ? Currency::FromInteger(16) : Currency(); }
  bool Exempt(int) const override { return false; }
  Currency ResultImpuesto(Currency price, int tax) const override {
    // The leading :: picks the shared price rule; without it the name would find this member,
    // which takes other arguments.
    return ::ResultImpuesto(price, TTaxRate{RateValue(tax), true, false, tax == 0});
  }
  // Here the :: also prevents endless recursion, since the member has the same name and the same
  // arguments.
  Currency Redondear(int kind, Currency value) const override { return ::Redondear(kind, value); }
};

// Changes the process-wide settings. The benches that depend on these values set them again, so
// they do not rely on what ran before.
void TaxSettings() {
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.Impuesto1 = true;
  s.Impuesto2 = false;
}

// Prices from 1.01 to about 10,000, with cents that rounding changes.
const std::vector<Currency>& Prices() {
  static const std::vector<Currency> prices = [] {
    std::vector<Currency> out;
    out.reserve(kPrices);
    // Scaled values carry four decimals: i = 1 gives 10100 + 99937 = 110037, or 11.0037, and i =
    // 1001 wraps to 36937 + 10100 = 47037, or 4.7037. The product is taken in 64 bits because
    // 999,999 * 99,937 is far beyond a 32-bit int.
    for (int i = 0; i < kPrices; ++i) out.push_back(Currency::FromScaled(10100 + int64_t{i} * 99937 % 100000000));
    return out;
  }();
  return prices;
}

// Seconds per pass of the bare multiplication, kept for BM_RoundingChange; while it is 0 no ratio
// is given.
double muldiv_seconds = 0;

void BM_MulDivPrices(benchmark::State& state) {
  // Fetched before the clock is read, so building the million prices is not counted.
  const std::vector<Currency>& prices = Prices();
  const Currency rate = Currency::FromInteger(16), hundred = Currency::FromInteger(100);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency sum;
    // The running sum, handed to DoNotOptimize afterwards, keeps the compiler from dropping the
    // multiplications.
    for (const Currency price : prices) sum += Currency::MulDiv(price, rate, hundred);
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(sum);
  }
  muldiv_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_RoundingChange(benchmark::State& state) {
  TaxSettings();
  const std::vector<Currency>& prices = Prices();
  TBenchSource source;
  OfferPriceModel model;
  // The model keeps a pointer to source, which therefore has to live as long as the model is used;
  // both are locals of this function.
  model.SetSource(&source);
  model._Impuesto1Mto = "16%";
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    Currency sum;
    int kind = 0;
    for (const Currency price : prices) {
      model.SetValue(TOfferField::SinImpuesto, price);
      // Starts each price with a fresh value, so what the last rounding left here does not enter
      // the next.
      model.RoundFracOf = Currency();
      // Runs through 1, 2, ... 6 and back to 1, so the kinds get equal shares and two neighbouring
      // prices never have the same one.
      kind = kind % 6 + 1;
      model.TipoRedondeo1Change(kind);
      sum += model.Value(TOfferField::Total);
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(sum);
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  if (muldiv_seconds > 0) state.counters["ratio"] = per_run / muldiv_seconds;
}

// The product's 500 rows (every fifth a presentation), written once.
nuxtor::TNUXTORTable& OfferRows() {
  // The table is shared by the process; without this flag a second call would append the 500 rows
  // again and the row checks below would fail.
  static bool filled = false;
  nuxtor::TNUXTORTable& offers = kelvo_bench::Company().modules->InventarioFiles.FII_OFERTAS;
  if (!filled) {
    filled = true;
    TaxSettings();
    const TOfferTaxSource taxes{"16%", "", true, false};
    for (int n = 0; n < kOffers; ++n) {
      TOfferNode node;
      // Starting at 1000 gives the names equal length, so sorting them as text also sorts them by
      // number.
      node._Code = "Oferta " + std::to_string(1000 + n);
      node.EnPresenta = n % 5 == 0;
      node.SinImpuesto = Currency::FromInteger(10 + n);
      // Offer 5, for example, has price 15, tax 2.40 and total 17.40, and is a presentation
      // because 5 % 5 is 0.
      node.Impuesto1 = node.SinImpuesto * Curr("0.16");
      node.Total = node.SinImpuesto + node.Impuesto1;
      node.LoteTalla = node.EnPresenta ? "" : "08:00&06:00";
      node.Frecuencia = 2;
      offers.Append();
      // Writes into the record that Append has opened, so it must stand between Append and Post.
      WriteOfferRow(offers, node, kProduct, n, taxes);
      offers.Post();
    }
  }
  return offers;
}

double bare_walk_seconds = 0;

void BM_WalkOfferRows(benchmark::State& state) {
  nuxtor::TNUXTORTable& offers = OfferRows();
  enum Kind { Int, Bool, Money, Text, Date, Float };
  struct Read {
    const char* name;
    Kind kind;
  };
  // Pairs each field with the accessor used to read it. The list has to keep to the fields
  // LoadData reads, or the walk stops being its bare equivalent.
  static const Read kFields[] = {
      {"FO_CODE", Int},           {"FO_DESCRIPCION", Text},      {"FO_TIPOPRECIO", Int},
      {"FO_TIPOOFERTA", Int},     {"FO_INICIOPM", Bool},         {"FO_FINALPM", Bool},
      {"FO_PORCENTCHAR", Bool},   {"FO_FECHAINICIO", Date},      {"FO_FECHAFINAL", Date},
      {"FO_DIASSEMANAOFERTA", Int}, {"FO_HORAINICIO", Date},     {"FO_HORAFINAL", Date},
      {"FO_PRECIODESC", Money},   {"FO_MTOIMPUESTO1", Money},    {"FO_MTOIMPUESTO2", Money},
      {"FO_MTOTOTAL", Money},     {"FO_CANTIDADLIMITADA", Money}, {"FO_CANTIDADVENDIDA", Money},
      {"FO_TIPOROUND", Int},      {"FO_UNDDESCARGA", Money},     {"FO_STATUS", Bool},
      {"FO_UNICAOFERTAPRESENTACION", Bool}, {"FO_UNICOPUNTOVENTA", Bool}, {"FO_COMISION", Money},
      {"FO_COMISIONPORCENT", Bool}, {"FO_CODIGOUNICO", Text},    {"FO_FACTORPRECIO", Float},
      {"FO_SOURCEIMP1", Text},    {"FO_SOURCEIMP2", Text},       {"FO_SOURCEIMP1VISIBLE", Bool},
      {"FO_SOURCEIMP2VISIBLE", Bool}, {"FO_VISIBLE", Bool},      {"FO_LINEA", Int}};
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    offers.Refresh();
    offers.SetIndexName("FO_KEYLOAD");
    const nuxtor::TKeyValues key{nuxtor::Variant(kProduct)};
    // The same key as both ends limits the walk to this product, so other offers in the shared
    // table are not counted.
    offers.SetRange(key, key);
    int rows = 0;
    for (offers.First(); !offers.Eof(); offers.Next()) {
      for (const Read& read : kFields) {
        nuxtor::TField& field = *offers.FieldByName(read.name);
        switch (read.kind) {
          case Int: benchmark::DoNotOptimize(field.AsInteger()); break;
          case Bool: benchmark::DoNotOptimize(field.AsBoolean()); break;
          case Money: benchmark::DoNotOptimize(field.AsCurrency()); break;
          case Text: benchmark::DoNotOptimize(field.AsString()); break;
          // A null date counts as 0.0, so AsDateTime is not asked for a value that is not there.
          case Date: benchmark::DoNotOptimize(field.IsNull() ? 0.0 : field.AsDateTime()); break;
          case Float: benchmark::DoNotOptimize(field.AsFloat()); break;
        }
      }
      ++rows;
    }
    // Lifts the range, which would otherwise stay on the shared table for its next user.
    offers.CancelRange();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (rows != kOffers) state.SkipWithError("offer rows missing");
  }
  bare_walk_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_LoadOffers(benchmark::State& state) {
  OfferRows();
  // Needed although OfferRows sets the same values, because that happens just on the call that
  // fills the table.
  TaxSettings();
  OfferPriceModel prices;
  prices._Impuesto1Mto = "16%";
  double seconds = 0;
  for (auto _ : state) {
    // A new store for each pass, so LoadData starts with no lines. It is created before the clock
    // starts and destroyed after the time is added, so neither is counted.
    OffersStore store;
    const double start = kelvo_bench::ProcessSeconds();
    store.LoadData(*kelvo_bench::Company().modules, kProduct, prices);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (store.Lines.size() != static_cast<size_t>(kOffers)) state.SkipWithError("offers missing");
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  if (bare_walk_seconds > 0) state.counters["ratio"] = per_load / bare_walk_seconds;
}

// Each bare bench is registered before the one that divides by its time.
BENCHMARK(BM_MulDivPrices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundingChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkOfferRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOffers)->Unit(benchmark::kMillisecond);

}  // namespace
