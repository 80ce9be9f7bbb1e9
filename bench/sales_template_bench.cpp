// "Plantillas" of a sale: a template of 100 and of 1,000 lines loaded
// through SalesTemplateLoader into an empty document, the template window
// and the tables answered from memory so only the loader's own work is
// timed. Counter "per_line": processor seconds per line; on 1,000 lines,
// "ratio": its time per line over that of 100 lines in the same run (goal
// at most 1.2: nothing the loader does per line grows with the document).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "core/settings.h"
#include "documents/sales/sales_template_loader.h"

namespace {

constexpr int kProducts = 1000;

std::string Code(int n) { return "T" + std::to_string(10000 + n); }

class TMemorySource final : public ISalesTemplateSource {
 public:
  TMemorySource() {
    for (int n = 0; n < kProducts; ++n) {
      TProductoPlantilla p;
      // Codigo and Clave hold the same text, so a lookup by either one finds the product in the
      // map.
      p.Codigo = p.Clave = Code(n);
      p.Descripcion = "PRODUCTO " + p.Codigo;
      p.Capacidad = Currency::FromInteger(1);
      products_[p.Codigo] = p;
    }
    // One cost record serves all the products: cost 6, price 10 and a 16 percent tax, which makes
    // the 1.6 stored beside the price.
    costs_.CostoPromedioBs = costs_.CostoActualBs = Curr("6");
    costs_.MImpuesto1 = Curr("16");
    costs_.PorcentImp1 = true;
    costs_.Precios[0].SinImpuesto = Curr("10");
    costs_.Precios[0].MtoImpuesto1 = Curr("1.6");
  }
  std::optional<TProductoPlantilla> Producto(const std::string& code) override {
    const auto found = products_.find(code);
    if (found == products_.end()) return std::nullopt;
    return found->second;
  }
  RegCostos Costos(const std::string&) override { return costs_; }
  std::optional<TLotePlantilla> Lote(const std::string&, const std::string&, int32_t) override { return std::nullopt; }
  std::vector<std::pair<std::string, int32_t>> Lotes(const std::string&, int32_t) override { return {}; }
  std::vector<TPartePlantilla> Partes(const std::string&) override { return {}; }

 private:
  std::map<std::string, TProductoPlantilla> products_;
  RegCostos costs_;
};

// One ticked template of `lines` rows.
class TMemoryTemplates final : public IPlantillaVentasForm {
 public:
  // Keeps a reference, not a copy: the rows belong to BM_LoadTemplate and must outlive this object
  // and the sale that creates it.
  explicit TMemoryTemplates(const std::vector<TDetallePlantilla>& rows) : rows_(rows) {}
  bool OkPlantillasDeVenta() override { return true; }
  bool OkCargosAutomaticos(const std::string&) override { return false; }
  bool ShowModal(int32_t, bool, bool) override { return true; }
  std::vector<TNodoPartePlantilla> ListaSeleccion() override {
    TNodoPartePlantilla node;
    node.Codigo = "BENCH";
    return {node};
  }
  std::vector<TNodoPartePlantilla> ListaPrecios() override { return {}; }
  // Ignores the code, since there is just one template, and returns a copy of the rows.
  std::vector<TDetallePlantilla> Detalle(const std::string&) override { return rows_; }

 private:
  const std::vector<TDetallePlantilla>& rows_;
};

// The sale: a grid that takes the lines as the sales window does.
class TMemorySale final : public ISalesTemplateWindow {
 public:
  explicit TMemorySale(const std::vector<TDetallePlantilla>& rows) : rows_(rows) {}
  // The grid starts with one entry that has no line, so a template of 100 lines must leave 101
  // entries.
  TDocumentEntries Grid{{"", nullptr}};
  std::vector<TNodosCompuestos> Parts;
  std::unique_ptr<IPlantillaVentasForm> CrearPlantillas() override {
    return std::make_unique<TMemoryTemplates>(rows_);
  }
  TDocumentEntries& Entries() override { return Grid; }
  std::vector<TNodosCompuestos>& ItemsCompuesto() override { return Parts; }
  void InsertLine(int32_t position, std::shared_ptr<RegItemsProducto> line, const std::string& text) override {
    // The position must lie between 0 and the grid's size; the new entry goes before the one now
    // there, and the grid takes over the caller's share of the line.
    Grid.insert(Grid.begin() + position, TDocumentEntry{text, std::move(line)});
  }
  bool PuedeIncluirElProducto(const RegItemsProducto&) override { return true; }
  void CalcularDescuentosDeProductos(RegItemsProducto&) override {}
  bool BuscarOfertasYPresentaciones(int32_t, bool, const RegCostos&, RegItemsProducto&, Currency&) override {
    return false;
  }
  void UpdateStatusCosto() override {}
  void Message(const std::string&, TMsgDlgType) override {}
  void UsersMessage(int) override {}
  void OpcionNoDisponible() override {}

 private:
  const std::vector<TDetallePlantilla>& rows_;
};

// Outlives the single runs. The library may call a benchmark several times while it settles the
// iteration count, and each call overwrites its size's figure, so the last one stays.
std::map<int64_t, double> per_line_by_size;

void BM_LoadTemplate(benchmark::State& state) {
  // These are the program's shared settings, and the values set here stay in force after the
  // benchmark ends.
  TKelvoSettings& s = Settings();
  s.Impuesto1 = true;
  s.Impuesto2 = false;
  s.DecimalAllowMto = 2;
  const int64_t lines = state.range(0);
  std::vector<TDetallePlantilla> rows;
  for (int64_t n = 0; n < lines; ++n) {
    // With at most 1,000 lines the remainder never wraps, so each line names a different product.
    rows.push_back(TDetallePlantilla{Code(static_cast<int>(n % kProducts)), Curr("2"), 0, "", {}});
  }
  TMemorySource source;
  // The template state is kept across the rounds, while the sale, and with it the grid, is new
  // each time.
  TTemplateState document;
  double seconds = 0;
  for (auto _ : state) {
    TMemorySale sale(rows);
    SalesTemplateLoader loader(document, sale, source);
    const double start = kelvo_bench::ProcessSeconds();
    loader.B_PlantillasClick();
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (sale.Grid.size() != static_cast<size_t>(lines) + 1) state.SkipWithError("lines missing");
  }
  const double per_line = seconds / static_cast<double>(state.iterations()) / static_cast<double>(lines);
  state.counters["per_line"] = per_line;
  per_line_by_size[lines] = per_line;
  // There is no ratio when the 100-line run was filtered out or its measured time was zero, which
  // would otherwise be the divisor.
  const auto small = per_line_by_size.find(100);
  if (lines != 100 && small != per_line_by_size.end() && small->second > 0)
    state.counters["ratio"] = per_line / small->second;
}

// The order matters: 100 must run before 1,000, which reads its figure.
BENCHMARK(BM_LoadTemplate)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
