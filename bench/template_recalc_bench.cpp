// Recalculating 1,000 manual-price sales templates of 5 lines (P0001 to
// P0005) whose stored prices differ from the current ones
// ("TemplateRecalculate": every line and every header rewritten, each
// template in its own transaction), beside "BareTemplateReadsWrites": the
// same header, line, product and cost rows read and the same line and
// header rows written through the same cursors, one transaction per
// template, with no rule between them. One run each; the counter "ratio" is
// the recalculation's processor time over the bare pass's (goal: at most 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bare_charges.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "documents/batch/template_prices.h"
#include "documents/batch/template_store.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr int kTemplates = 1000;
constexpr const char* kProducts[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

std::string TemplateCode(int n) { return "PB" + std::to_string(10000 + n); }

std::vector<std::string> Codes() {
  std::vector<std::string> codes;
  for (int n = 0; n < kTemplates; ++n) codes.push_back(TemplateCode(n));
  return codes;
}

// The store over the bench company, its templates saved once: each line's
// stored level 1 one unit above the product's current price.
TTemplateStore& Store() {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  static TTemplateStore store(m);
  static bool seeded = false;
  if (seeded) return store;
  seeded = true;
  TTemplateTables source(m);
  const TTemplatePrices prices(TTemplateTaxRules::FromSettings(false));
  std::vector<TTemplateLine> lines;
  for (const char* code : kProducts) {
    TTemplateLine line = prices.NewLine(*source.Product(code), Currency::FromInteger(2));
    line.CostoProducto.Precios[0].SinImpuesto += Currency::FromInteger(1);
    lines.push_back(line);
  }
  TTemplateHeader header;
  header.TipoUpdate = 1;
  header.Costos = prices.UpgradePrecioPlantilla(lines);
  for (int n = 0; n < kTemplates; ++n) {
    header.Codigo = TemplateCode(n);
    header.Descripcion = "PLANTILLA " + header.Codigo;
    store.Save(header, lines, true);
  }
  return store;
}

double bare_seconds = 0;

void BM_BareTemplateReadsWrites(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TTemplateStore& store = Store();
  TNUXTORTable& header = store.Plantilla();
  TNUXTORTable& detail = store.Detalle();
  TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  const std::vector<std::string> codes = Codes();
  double seconds = 0;
  Currency sum;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    for (const std::string& code : codes) {
      header.SetIndexName("");
      if (!header.FindKey({Variant(code)})) continue;
      const std::vector<uint8_t> header_image = header.FieldByName("FPV_COSTOS")->AsBytes();
      struct TRow {
        int32_t Auto;
        std::string Product;
        std::vector<uint8_t> Image;
      };
      std::vector<TRow> rows;
      detail.SetIndexName("");
      detail.SetRange({Variant(code)}, {Variant(code)});
      for (detail.First(); !detail.Eof(); detail.Next()) {
        sum += detail.FieldByName("FDP_CANTIDAD")->AsCurrency();
        rows.push_back({detail.FieldByName("FPD_AUTO")->AsInteger(),
                        detail.FieldByName("FDP_CODEPRODUCTO")->AsString(),
                        detail.FieldByName("FDP_COSTOS")->AsBytes()});
      }
      detail.CancelRange();
      std::vector<std::string> codes;
      for (const TRow& row : rows) codes.push_back(row.Product);
      kelvo_bench::BareProductReads(products, fixed, codes, sum);
      // The same rows written back with what they hold: the prices stay
      // changed for the recalculation that follows.
      TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&header, &detail});
      for (const TRow& row : rows) {
        if (!detail.FindKey({Variant(code), Variant(row.Auto)})) continue;
        detail.Edit();
        detail.FieldByName("FDP_COSTOS")->SetAsBytes(row.Image);
        detail.Post();
      }
      if (header.FindKey({Variant(code)})) {
        header.Edit();
        header.FieldByName("FPV_COSTOS")->SetAsBytes(header_image);
        header.Post();
      }
      transaction.Commit();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(sum);
  bare_seconds = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = bare_seconds;
}

void BM_TemplateRecalculate(benchmark::State& state) {
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TTemplateStore& store = Store();
  TTemplateTables source(m);
  const TTemplatePrices prices(TTemplateTaxRules::FromSettings(false));
  const std::vector<std::string> codes = Codes();
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const int32_t rewritten = store.Recalculate(codes, prices, source);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (rewritten != kTemplates) {
      state.SkipWithError("templates not rewritten");
      return;
    }
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.counters["seconds"] = per_run;
  if (bare_seconds > 0) state.counters["ratio"] = per_run / bare_seconds;
}

BENCHMARK(BM_BareTemplateReadsWrites)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TemplateRecalculate)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
