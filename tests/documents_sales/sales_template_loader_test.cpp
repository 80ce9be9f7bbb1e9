// Sales templates and automatic charges loaded into a sale without a
// window: the prices each kind of template line takes, the cost of a
// presentation, a lot or a composite, the line limit, the unique line keys,
// and the refusals.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/price_level_image.h"
#include "core/settings.h"
#include "documents/sales/sales_template_loader.h"
#include "tests/core/core_fixture.h"

namespace {

// Answers the loader from maps that a test fills beforehand. A code missing from Products gives
// nullopt, which is how a template row naming a product that does not exist is simulated. Lots are
// found by their text alone, whatever product is asked about.
class TFakeSource final : public ISalesTemplateSource {
 public:
  std::map<std::string, TProductoPlantilla> Products;
  std::map<std::string, RegCostos> Costs;
  std::map<std::string, TLotePlantilla> Lots;  // by lot text
  std::map<std::string, std::vector<TPartePlantilla>> Parts;
  std::optional<TProductoPlantilla> Producto(const std::string& code) override {
    auto found = Products.find(code);
    if (found == Products.end()) return std::nullopt;
    return found->second;
  }
  // operator[] adds a default record for an unknown code, so a product without an entry reads as
  // default costs instead of failing.
  RegCostos Costos(const std::string& code) override { return Costs[code]; }
  std::optional<TLotePlantilla> Lote(const std::string&, const std::string& lot, int32_t) override {
    auto found = Lots.find(lot);
    if (found == Lots.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::pair<std::string, int32_t>> Lotes(const std::string&, int32_t) override {
    std::vector<std::pair<std::string, int32_t>> lots;
    // The counter is raised before use, so ids start at 701 and follow the map's sorted lot texts,
    // not the order of insertion. With L-07 as the one lot, 701 is the id expected in RandomLote.
    int32_t id = 700;
    for (const auto& [text, row] : Lots) lots.emplace_back(text, ++id);
    return lots;
  }
  std::vector<TPartePlantilla> Partes(const std::string& code) override { return Parts[code]; }
};

// What the user would pick is placed in Seleccion and Precios beforehand, and ShowModal just
// answers Confirm. Rows is keyed by template code; a code without an entry yields an empty detail.
class TFakeTemplates final : public IPlantillaVentasForm {
 public:
  bool Confirm = true, HasTemplates = true, HasCharges = true;
  std::vector<TNodoPartePlantilla> Seleccion, Precios;
  std::map<std::string, std::vector<TDetallePlantilla>> Rows;
  bool OkPlantillasDeVenta() override { return HasTemplates; }
  bool OkCargosAutomaticos(const std::string&) override { return HasCharges; }
  bool ShowModal(int32_t, bool, bool) override { return Confirm; }
  std::vector<TNodoPartePlantilla> ListaSeleccion() override { return Seleccion; }
  std::vector<TNodoPartePlantilla> ListaPrecios() override { return Precios; }
  std::vector<TDetallePlantilla> Detalle(const std::string& code) override { return Rows[code]; }
};

// Keeps the document in plain vectors and logs in Seen, in call order, what the loader reports:
// message texts as they are, numbered messages as M plus the number. Tests read the front, the
// back or the whole log to tell which path was taken.
class TFakeSaleWindow final : public ISalesTemplateWindow {
 public:
  // A document ends with a blank entry whose Item is null, so the grid's size is the number of
  // lines plus one: three loaded lines make 4.
  TDocumentEntries Grid{{"", nullptr}};
  std::vector<TNodosCompuestos> Parts;
  TFakeTemplates Templates;
  bool WindowBuilt = true;
  Currency Discount;        // percentage the customer's agreement takes off
  Currency OfferFactor = Currency::FromInteger(1);
  std::vector<std::string> Seen;
  std::unique_ptr<IPlantillaVentasForm> CrearPlantillas() override {
    if (!WindowBuilt) return nullptr;
    // The loader gets a copy, so the form it works on can be destroyed and the next load still
    // starts from what the test set up.
    return std::make_unique<TFakeTemplates>(Templates);
  }
  TDocumentEntries& Entries() override { return Grid; }
  std::vector<TNodosCompuestos>& ItemsCompuesto() override { return Parts; }
  void InsertLine(int32_t position, std::shared_ptr<RegItemsProducto> line, const std::string& text) override {
    // Inserts before the given position and moves later entries down, which lets the blank entry
    // stay last.
    Grid.insert(Grid.begin() + position, TDocumentEntry{text, std::move(line)});
  }
  bool PuedeIncluirElProducto(const RegItemsProducto&) override { return true; }
  void CalcularDescuentosDeProductos(RegItemsProducto& line) override {
    // A discount of 10 on a price of 10.00 takes off 10 × 10 / 100 = 1.00 and leaves 9.00; the
    // default Discount of zero leaves the price as it is.
    line.PrecioConDescuento = line.PrecioSinDescuento - Currency::MulDiv(line.PrecioSinDescuento, Discount,
                                                                         Currency::FromInteger(100));
  }
  bool BuscarOfertasYPresentaciones(int32_t id, bool, const RegCostos&, RegItemsProducto& line,
                                    Currency& factor) override {
    Seen.push_back("oferta " + std::to_string(id));
    line.CantDescarga = Currency::FromInteger(3);
    factor = OfferFactor;
    return true;
  }
  void UpdateStatusCosto() override { Seen.push_back("status"); }
  void Message(const std::string& text, TMsgDlgType) override { Seen.push_back(text); }
  void UsersMessage(int number) override { Seen.push_back("M" + std::to_string(number)); }
  void OpcionNoDisponible() override { Seen.push_back("en construccion"); }
  // Must not be asked for the closing blank entry, whose Item is null; at() guards the index but
  // not that pointer.
  const RegItemsProducto& Line(std::size_t i) const { return *Grid.at(i).Item; }
};

// Handling 1 makes a product kept by lots and kind 2 a composite in these tests; the defaults give
// a plain product.
TProductoPlantilla Product(const char* code, int32_t handling = 0, int32_t kind = 0) {
  TProductoPlantilla p;
  p.Codigo = p.Clave = code;
  p.Descripcion = std::string("PRODUCTO ") + code;
  p.Manejo = handling;
  p.Clasificacion = kind;
  p.Capacidad = Currency::FromInteger(12);
  return p;
}

// Average cost `average`, tax 1 at 16 %, level 1 at `price`.
RegCostos Costs(const char* average, const char* price) {
  RegCostos r;
  // Average and current cost get the same figure, so expectations hold whichever of the two is
  // read. Price 10 gives level 1 a tax of 1.60; the other levels keep their defaults.
  r.CostoPromedioBs = r.CostoActualBs = Curr(average);
  r.MImpuesto1 = Curr("16");
  r.PorcentImp1 = true;
  r.Precios[0].SinImpuesto = Curr(price);
  r.Precios[0].MtoImpuesto1 = Curr(price) * Curr("0.16");
  r.Precios[0].TipoRound = 2;
  return r;
}

class SalesTemplateLoaderTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    Settings().DecimalAllowMto = 2;
    source.Products["A"] = Product("A");
    source.Costs["A"] = Costs("6", "10");
    source.Products["B"] = Product("B");
    source.Costs["B"] = Costs("1", "2");
  }
  // An update of 1 makes the rows keep the prices stored with them, 0 takes the product's current
  // ones. Templates load in the order they are added here, which fixes the line indexes the tests
  // check.
  void AddTemplate(const char* code, int32_t update, std::vector<TDetallePlantilla> rows) {
    TNodoPartePlantilla node;
    node.Codigo = code;
    node.OrigenAutoInc = update;
    window.Templates.Seleccion.push_back(node);
    window.Templates.Rows[code] = std::move(rows);
  }
  static TDetallePlantilla Row(const char* product, const char* quantity, int32_t offer = 0) {
    return TDetallePlantilla{product, Curr(quantity), offer, "", {}};
  }
  // Each call builds a new loader, so whatever carries over between two loads lives in state,
  // window or source.
  void Load() { SalesTemplateLoader(state, window, source).B_PlantillasClick(); }

  TTemplateState state;
  TFakeSaleWindow window;
  TFakeSource source;
};

TEST_F(SalesTemplateLoaderTest, StoredOrCurrentPrices) {
  // The template fixed A at 8.00 + 1.28 when A cost 10.00.
  std::vector<uint8_t> fixed;
  // A stored row holds one price image per level, back to back, so each level must be written even
  // though they are equal here.
  for (int level = 0; level < kPriceLevels; ++level) {
    RegUnPrecio p;
    p.SinImpuesto = Curr("8");
    p.MtoImpuesto1 = Curr("1.28");
    const auto image = PrecioImage(p);
    fixed.insert(fixed.end(), image.begin(), image.end());
  }
  TDetallePlantilla stored = Row("A", "2");
  stored.Costos = fixed;
  AddTemplate("FIJA", 1, {stored, Row("FALTA", "1")});
  AddTemplate("ACTUAL", 0, {Row("A", "1"), Row("B", "5")});
  window.Discount = Curr("10");
  Load();
  ASSERT_EQ(window.Grid.size(), 4u);  // the missing product skipped
  const RegItemsProducto& a_fixed = window.Line(0);
  // The customer's 10 % is set but does not touch a stored price: 8.00 stays 8.00, and 8.00 + 1.28
  // gives 9.28.
  EXPECT_EQ(a_fixed.PrecioConDescuento, Curr("8"));
  EXPECT_EQ(a_fixed.MontoImpuesto1, Curr("1.28"));
  EXPECT_EQ(a_fixed.PrecioDeVenta, Curr("9.28"));
  EXPECT_EQ(a_fixed.DocumentoOrigen.str(), "FIJA");
  EXPECT_EQ(a_fixed.OrigenPrice, 3);
  const RegItemsProducto& a_now = window.Line(1);
  EXPECT_EQ(a_now.PrecioSinDescuento, Curr("10"));
  EXPECT_EQ(a_now.PrecioConDescuento, Curr("9"));  // the customer's 10 %
  EXPECT_EQ(a_now.RoundDesctParcial, 2);
  EXPECT_EQ(a_now.CostoReal, Curr("6"));
  EXPECT_EQ(window.Line(2).RealCode.str(), "B");
  EXPECT_EQ(window.Line(2).Cantidad, Curr("5"));
  EXPECT_EQ(window.Seen.back(), "status");
  std::set<int32_t> keys;
  // Stops one short of the size because the last entry has no line to read a key from.
  for (std::size_t i = 0; i + 1 < window.Grid.size(); ++i) keys.insert(window.Line(i).RandomPosTran);
  EXPECT_EQ(keys.size(), 3u);
}

TEST_F(SalesTemplateLoaderTest, PresentationLotAndCompositeCosts) {
  // A detailed presentation of a box of 12 costing 24.00, 3 units a sale.
  source.Costs["A"] = Costs("24", "30");
  window.OfferFactor = Curr("0.25");  // 3 units of 12
  // A lot product with an imported price of 10.00 and tax 1 on its lot.
  source.Products["L"] = Product("L", 1);
  source.Costs["L"] = Costs("3", "5");
  source.Lots["L-07"] = TLotePlantilla{Curr("3"), Curr("5"), Curr("0.8"), Currency(), Curr("10")};
  state.FactorAplicar = Curr("4.5");
  // A composite of 2 x A and 1 x B.
  source.Products["K"] = Product("K", 0, 2);
  // The parts carry their own costs, and A's 6.00 differs on purpose from the 24.00 set above for
  // A sold alone, so the composite's cost shows which one was used.
  source.Parts["K"] = {TPartePlantilla{"A", "PRODUCTO A", Curr("2"), false, false, 0, Costs("6", "10")},
                       TPartePlantilla{"B", "PRODUCTO B", Curr("1"), true, false, 0, Costs("1", "2")}};
  TDetallePlantilla lot = Row("L", "1");
  lot.CodePresenta = "L-07";
  AddTemplate("T", 0, {Row("A", "1", 55), lot, Row("K", "3")});
  Load();
  ASSERT_EQ(window.Grid.size(), 4u);
  EXPECT_EQ(window.Seen.front(), "oferta 55");
  EXPECT_EQ(window.Line(0).RealCostoEnVentas, Curr("6"));  // 2.00 a unit x 3
  const RegItemsProducto& l = window.Line(1);
  // The imported price is converted with the factor, 10.00 × 4.5 = 45.00, and the tax is taken
  // from the converted price: 45.00 × 16 % = 7.20.
  EXPECT_EQ(l.PrecioConDescuento, Curr("45"));
  EXPECT_EQ(l.MontoImpuesto1, Curr("7.2"));
  EXPECT_EQ(l.CostoReal, Curr("3"));
  EXPECT_EQ(l.DetalleItem, 1);
  EXPECT_EQ(l.RandomLote, 701);
  EXPECT_EQ(window.Grid[1].Text, "L-07 PRODUCTO L");
  const RegItemsProducto& k = window.Line(2);
  // Cost of one composite, not of the 3 sold: 2 × 6.00 + 1 × 1.00 = 13.00. One part with the flag
  // set, B, is enough to mark the whole line.
  EXPECT_EQ(k.RealCostoEnVentas, Curr("13"));
  EXPECT_TRUE(k.PartesUsanSeriales);
  ASSERT_EQ(window.Parts.size(), 2u);
  // Two of A in each composite times 3 sold. The part points back to its line through the line's
  // unique key, so that key must be settled before parts are recorded.
  EXPECT_EQ(window.Parts[0].ParteXcantidad, Curr("6"));
  EXPECT_EQ(window.Parts[0].RandomTrans, k.RandomPosTran);
}

TEST_F(SalesTemplateLoaderTest, RefusalsLeaveTheDocumentAsItWas) {
  // A full document: no line, no composite parts left behind.
  state.MaxNumeroItems = 100;
  window.Grid.clear();
  for (int i = 0; i < 100; ++i) {
    auto line = std::make_shared<RegItemsProducto>();
    line->RandomPosTran = i + 1;
    window.Grid.push_back({"x", line});
  }
  window.Grid.push_back({"", nullptr});
  source.Products["K"] = Product("K", 0, 2);
  // A composite is among the refused rows because its parts live in a separate list, which could
  // keep orphans even when the grid is unchanged.
  source.Parts["K"] = {TPartePlantilla{"A", "PRODUCTO A", Curr("2"), false, false, 0, Costs("6", "10")}};
  AddTemplate("T", 0, {Row("A", "1"), Row("K", "1")});
  Load();
  EXPECT_EQ(window.Grid.size(), 101u);
  EXPECT_TRUE(window.Parts.empty());

  window.Seen.clear();
  state.MonedaTransaccion = true;
  Load();
  EXPECT_EQ(window.Seen, (std::vector<std::string>{kMsgSoloMonedaLocal}));
  state.MonedaTransaccion = false;
  window.Seen.clear();
  window.Templates.HasTemplates = false;
  Load();
  EXPECT_EQ(window.Seen.front(), "M9");
  window.Seen.clear();
  // HasTemplates is still false here, yet the answer is the unavailable option: without a form
  // there is nothing to ask about templates.
  window.WindowBuilt = false;
  Load();
  EXPECT_EQ(window.Seen.front(), "en construccion");
}

TEST_F(SalesTemplateLoaderTest, AutomaticChargesLoadOnce) {
  TNodoPartePlantilla period;
  period.Texto = "PERIODO DEL 01/02/2026 AL 28/02/2026";
  period.OrigenAutoInc = 2;
  TNodoPartePlantilla other = period;
  other.OrigenAutoInc = 3;
  window.Templates.Seleccion = {period};
  TNodoPartePlantilla charge;
  charge.Codigo = "B";
  charge.OrigenAutoInc = 2;
  charge.FechaCorte = 46081;
  charge.Cantidad = Curr("1");
  charge.OldNodo = 1;
  charge.CostoProducto = Costs("1", "20");
  TNodoPartePlantilla later = charge;
  // Belongs to period 3, while the selection holds just period 2, so this charge must stay out and
  // the grid ends with one line and the blank entry.
  later.OrigenAutoInc = 3;
  window.Templates.Precios = {charge, later};
  SalesTemplateLoader(state, window, source).LoadCargosAtomaticos();
  ASSERT_EQ(window.Grid.size(), 2u);
  const RegItemsProducto& b = window.Line(0);
  EXPECT_EQ(b.UltimaFechaCorte, 46081);
  EXPECT_EQ(b.DetalleMemo[0].str(), period.Texto);
  EXPECT_EQ(b.OrigenPrice, 0);
  // The charge's own price applies, 20.00 + 3.20 = 23.20, not the 2.00 that the source holds for
  // B.
  EXPECT_EQ(b.PrecioDeVenta, Curr("23.2"));
  window.Seen.clear();
  // A second loader over the same document must notice the charges already there: one message, no
  // status update and no new line.
  SalesTemplateLoader(state, window, source).LoadCargosAtomaticos();
  EXPECT_EQ(window.Seen, (std::vector<std::string>{kMsgCargosExisten}));
  EXPECT_EQ(window.Grid.size(), 2u);
}

}  // namespace
