// The price checks of an accepted sales line: below cost, below the
// option's minimum, the units of a presentation, lines from a source
// document and the cost of a composite; and the discounts of lines built
// outside the panel.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "documents/sales/line_discounts.h"
#include "documents/sales/price_validation.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_sales/fake_price_data.h"

namespace {

// The part lists are returned whatever product or document is asked for, so a test chooses the
// outcome by filling Normal or Stored. A part whose code is not in Costs has no cost record.
class FakeParts : public TCompositeParts {
 public:
  std::vector<TParteCosto> Normal, Stored;
  std::map<std::string, RegCostos> Costs;
  std::vector<TParteCosto> PartesNormal(const std::string&) override { return Normal; }
  std::vector<TParteCosto> PartesDocumento(int32_t, int32_t) override { return Stored; }
  std::optional<RegCostos> CostosParte(const std::string& code) override {
    auto found = Costs.find(code);
    if (found == Costs.end()) return std::nullopt;
    return found->second;
  }
};

// By default a plain level without discount. Tests of a discounted level pass its origin and its
// discount, as an amount unless `percent` is true.
TRegDetallePrecios Level(const char* price, uint8_t origin = OrigenNivel, const char* discount = "0",
                         bool percent = false) {
  TRegDetallePrecios option;
  option.Precio = Curr(price);
  option.Origen = origin;
  option.Descuento = Curr(discount);
  option.PorcentD = percent;
  return option;
}

class PriceValidationTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    // Lets a refused price be put to the supervisor. When it is false, the message comes without
    // asking.
    check.AllowPassWord = true;
    // The check keeps a pointer to the fixture's vector, so a test that assigns `options` changes
    // what the next check sees.
    check.Options = &options;
    // Stands in for the supervisor's key: it records each request and answers with `grant`, so the
    // size of `asked` is the number of times the user was asked.
    check.Supervisor = [this](const std::string& caption) {
      asked.push_back(caption);
      return grant;
    };
    check.PrecioNoValido = [this] { ++message75; };
  }
  // A line priced at `price` after discount, costing `cost`, from `origin`.
  static RegItemsProducto Line(const char* price, const char* cost, uint8_t origin = OrigenNivel) {
    RegItemsProducto line;
    line.PrecioConDescuento = Curr(price);
    line.CostoReal = Curr(cost);
    line.OrigenPrice = origin;
    // One unit taken from stock and a capacity of one make the cost of the unit sold equal to
    // CostoReal. Presentation tests change one of the two.
    line.CantDescarga = line.Capacity = Curr("1");
    return line;
  }
  // The line is taken by value, so the costs the check writes into it are lost. Tests that read
  // them call OkPrecioDeVenta directly. The false means the line does not come from a source
  // document.
  bool Passes(RegItemsProducto line) { return check.OkPrecioDeVenta(line, false); }

  TTransaccionData window;
  TPriceContext context{window};
  FakeParts parts;
  TPriceValidation check{context, parts};
  std::vector<TRegDetallePrecios> options;
  std::vector<std::string> asked;
  bool grant = false;
  int message75 = 0;
};

TEST_F(PriceValidationTest, BelowCost) {
  // The only option is priced like the line, so the minimum is met and a refusal can come only
  // from the cost.
  options = {Level("9.99")};
  check.ItemIndex = 0;
  EXPECT_FALSE(Passes(Line("9.99", "10")));
  ASSERT_EQ(asked, std::vector<std::string>{"Precio inválido. Clave requerido"});
  // The message follows a refused key. When the key is granted below, the count stays at 1.
  EXPECT_EQ(message75, 1);
  grant = true;
  EXPECT_TRUE(Passes(Line("9.99", "10")));
  EXPECT_EQ(message75, 1);
  // An offer, or a company that sells below cost, is not asked.
  grant = false;
  asked.clear();
  // Both the option and the line carry the offer's origin, and 9.99 then passes against a cost of
  // 10.
  options = {Level("9.99", OrigenOferta)};
  EXPECT_TRUE(Passes(Line("9.99", "10", OrigenOferta)));
  options = {Level("9.99")};
  check.PrecioMenorPromedio = true;
  EXPECT_TRUE(Passes(Line("9.99", "10")));
  EXPECT_TRUE(asked.empty());
  // Without the key the message comes at once.
  check.PrecioMenorPromedio = false;
  check.AllowPassWord = false;
  EXPECT_FALSE(Passes(Line("9.99", "10")));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(message75, 2);
  // Equal once cut to the amount decimals is not below.
  EXPECT_TRUE(Passes(Line("10", "10.0040")));
}

TEST_F(PriceValidationTest, BelowTheMinimum) {
  // The selected option costs 12, yet 10 passes and 9.50 does not: a plain level may go down to
  // the lowest price in the list. The cost of 5 keeps the cost check out of the way.
  options = {Level("12"), Level("11"), Level("10"), Level("11", OrigenNivelDepartamento, "10", true)};
  check.ItemIndex = 0;
  EXPECT_FALSE(Passes(Line("9.50", "5")));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Passes(Line("10", "5")));
  // With this permission a price under the minimum passes without a request.
  check.AllowPrecioMinimo = true;
  EXPECT_TRUE(Passes(Line("9.50", "5")));
  check.AllowPrecioMinimo = false;
  // A discounted level may go down to its price less its discount.
  check.ItemIndex = 3;
  // 11 less 10 % is 9.90, which just passes. One cent less is refused.
  EXPECT_TRUE(Passes(Line("9.90", "5", OrigenNivelDepartamento)));
  EXPECT_FALSE(Passes(Line("9.89", "5", OrigenNivelDepartamento)));
  // The same level with a fixed discount: 11 − 1.50 = 9.50 is now the lowest price allowed.
  options[3] = Level("11", OrigenNivelDepartamento, "1.50");  // an amount
  EXPECT_TRUE(Passes(Line("9.50", "5", OrigenNivelDepartamento)));
  // No option selected: no minimum.
  check.ItemIndex = -1;
  EXPECT_TRUE(Passes(Line("1", "0")));
  // Only the refusals at 9.50 and 9.89 asked for the key.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(PriceValidationTest, TheCostOfTheUnitSold) {
  RegItemsProducto piece = Line("3", "24");
  // A piece sold out of a pack of 12: the pack's cost is divided by the capacity, 24 / 12 = 2, and
  // the current cost likewise, 25.20 / 12 = 2.10. The price of 3 is compared with the 2, not with
  // the 24.
  piece.VentaDetallada = true;
  piece.Capacity = Curr("12");
  piece.CostoActualMonedaBs = Curr("25.20");
  ASSERT_TRUE(check.OkPrecioDeVenta(piece, false));
  EXPECT_EQ(piece.RealCostoEnVentas, Curr("2"));
  EXPECT_EQ(piece.CostoActualMonedaBs, Curr("2.10"));
  RegItemsProducto six = Line("13", "2");
  // A presentation of six units multiplies instead: 2 × 6 = 12 and 2.10 × 6 = 12.60. The price of
  // 13 covers the 12.
  six.CantDescarga = Curr("6");
  six.CostoActualMonedaBs = Curr("2.10");
  ASSERT_TRUE(check.OkPrecioDeVenta(six, false));
  EXPECT_EQ(six.RealCostoEnVentas, Curr("12"));
  EXPECT_EQ(six.CostoActualMonedaBs, Curr("12.60"));
  // Six units at 11.00 are below their cost of 12.00.
  six.PrecioConDescuento = Curr("11");
  six.CantDescarga = Curr("6");
  EXPECT_FALSE(check.OkPrecioDeVenta(six, false));
}

TEST_F(PriceValidationTest, LinesFromASourceDocumentAreNeverRefused) {
  // The line's price of 1 is under both this minimum of 12 and its cost of 10, so it would fail
  // either check if it were not from a source document.
  options = {Level("12")};
  check.ItemIndex = 0;
  // For these lines the current costs are taken from the window, in both currencies, and written
  // into the line.
  window.CostoActualNacional = Curr("10.50");
  window.CostoActualDolares = Curr("1.25");
  RegItemsProducto line = Line("1", "10");
  EXPECT_TRUE(check.OkPrecioDeVenta(line, true));
  EXPECT_TRUE(asked.empty());
  // The price is not checked, but the line still gets its cost.
  EXPECT_EQ(line.RealCostoEnVentas, Curr("10"));
  EXPECT_EQ(line.CostoActualMonedaBs, Curr("10.50"));
  EXPECT_EQ(line.CostoActualMonedaUS, Curr("1.25"));
}

TEST_F(PriceValidationTest, TheCostOfAComposite) {
  RegCostos a, b;
  a.CostoPromedioBs = Curr("3");
  a.CostoActualBs = Curr("3.50");
  b.CostoPromedioBs = Curr("5");
  b.CostoActualBs = Curr("6");
  parts.Costs = {{"A", a}, {"B", b}};
  // The average costs add up to 2 × 3 + 1 × 5 = 11 and the current ones to 2 × 3.50 + 6 = 13.
  // "GONE" has no cost record and adds nothing to either sum.
  parts.Normal = {{"A", Curr("2")}, {"B", Curr("1")}, {"GONE", Curr("4")}};
  // Passed by reference: the normal parts leave it true, and a stored part with a false flag turns
  // it off further down.
  bool serials = true;
  Currency current;
  EXPECT_EQ(check.GetCostoRealCompuesto(serials, false, "K", 0, 0, current), Curr("11"));
  EXPECT_EQ(current, Curr("13"));
  EXPECT_TRUE(serials);
  // A sale in the transaction currency at 4.00: 2 × 0.75 + 1.25; the
  // current cost stays local.
  context.Moneda.SelectorVisible = true;
  context.Moneda.SelectorIndex = 1;
  context.Moneda.FactorCambio = Curr("4");
  EXPECT_EQ(check.GetCostoRealCompuesto(serials, false, "K", 0, 0, current), Curr("2.75"));
  EXPECT_EQ(current, Curr("13"));
  // From a source document the stored parts count, and their serials.
  context.Moneda.SelectorVisible = false;
  // Only the stored list is used now: 3 × 5 = 15. The false in this part is what ends up in
  // `serials`.
  parts.Stored = {{"B", Curr("3"), false}};
  EXPECT_EQ(check.GetCostoRealCompuesto(serials, true, "K", 7, 9, current), Curr("15"));
  EXPECT_FALSE(serials);
  // With the detail of parts off, even a line from a source document is costed from the normal
  // parts, so the result is 11 again.
  check.AllowDetallePartes = false;
  EXPECT_EQ(check.GetCostoRealCompuesto(serials, true, "K", 7, 9, current), Curr("11"));

  // The line of a composite takes that cost.
  RegItemsProducto line = Line("12", "0");
  // Type 2 makes the line a composite. Its cost then comes from the parts, 11, and not from the 0
  // in CostoReal.
  line.TipoProducto = 2;
  line.CostoActualMonedaUS = Curr("9");
  EXPECT_TRUE(check.OkPrecioDeVenta(line, false));
  EXPECT_EQ(line.RealCostoEnVentas, Curr("11"));
  EXPECT_EQ(line.CostoActualMonedaBs, Curr("13"));
  // The 9 set above is cleared, because the current cost of the parts is given in local currency
  // only.
  EXPECT_EQ(line.CostoActualMonedaUS, Currency());
  // One cent under the parts' cost of 11 is enough to refuse the line.
  line.PrecioConDescuento = Curr("10.99");
  EXPECT_FALSE(check.OkPrecioDeVenta(line, false));
}

TEST_F(PriceValidationTest, ACompositeRepricedAfterItsPartsChanged) {
  RegCostos source;
  // Position 1 is level 2: the level passed to ReviewPrecioDeVenta counts from 1, the array from
  // 0.
  source.Precios[1].SinImpuesto = Curr("20");
  source.Precios[1].MtoImpuesto1 = Curr("3.20");
  source.Precios[1].TotalPrecio = Curr("23.20");
  RegItemsProducto line = Line("18", "11");
  line.CostoPrecio = Curr("18");
  line.Cantidad = Curr("3");
  line.DescuentoParcial = Curr("10");
  Currency price, total;
  // The 14 becomes the line's current cost and the 12 its real cost. The price is read again from
  // the source's level, 20, and the last two arguments return it and the total, 20 × 3 = 60.
  check.ReviewPrecioDeVenta(line, Curr("14"), Curr("12"), source, 2, price, total);
  EXPECT_EQ(line.CostoPrecio, Curr("20"));
  EXPECT_EQ(line.CostoReal, Curr("12"));
  EXPECT_EQ(line.RealCostoEnVentas, Curr("12"));
  EXPECT_EQ(line.CostoActualMonedaBs, Curr("14"));
  EXPECT_EQ(price, Curr("20"));
  EXPECT_EQ(total, Curr("60"));
  // The old 10 % is dropped, so the price after discount is the full level price, and the tax and
  // price with tax are the source's own.
  EXPECT_EQ(line.DescuentoParcial, Currency());
  EXPECT_EQ(line.PrecioConDescuento, Curr("20"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("3.20"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("23.20"));
  window.DisplayIVAGrid = true;
  check.ReviewPrecioDeVenta(line, Curr("14"), Curr("12"), source, 2, price, total);
  // With tax shown in the grid, the price returned is the one with tax.
  EXPECT_EQ(price, Curr("23.20"));
}

// ---- Lines built outside the panel.

class FakeOfferRows : public TOfferRows {
 public:
  // The customer is ignored, so an agreement is found by its key and type alone. A row of another
  // type under the same key counts as not found.
  std::map<std::string, TConvenioRow> Agreements;  // by key
  std::optional<TConvenioRow> FindConvenio(int32_t tipo, const std::string&, const std::string& key) override {
    auto found = Agreements.find(key);
    if (found == Agreements.end() || found->second.Tipo != tipo) return std::nullopt;
    return found->second;
  }
  // There are no offers here, so only agreements and department discounts compete.
  void ForEachOferta(const std::string&, const std::function<bool(const TOfertaRow&)>&) override {}
  std::optional<TOfertaRow> FindOferta(int32_t) override { return std::nullopt; }
  int32_t TipoConvenioValida() override { return 0; }
  Currency DetalleStock(const std::string&, int32_t) override { return Currency(); }
};

class LineDiscountsTest : public PriceValidationTest {
 protected:
  void SetUp() override {
    PriceValidationTest::SetUp();
    context.Impuesto1 = true;
    // The selector is filled by hand instead of by InitPrices. Both lists must keep the same
    // order: item 1, "Mayor", stands for level 2.
    context.MasterPrices.Items = {"Detal", "Mayor"};
    context.MasterPrices.Levels = {1, 2};
    context.MasterPrices.ItemIndex = 1;
    offers.KeyCliente = "C1";
    // The agreements below are valid or expired against this date: 1 January 2027 is still ahead,
    // 1 December 2026 is past.
    offers.FechaSistema = EncodeDate(2026, 12, 13);
  }
  // A template line at 40.00 with tax 1 at 16 %.
  static RegItemsProducto Template() {
    RegItemsProducto line;
    line.RealCode = "P1";
    line.CategoriaProducto = "D1";
    line.PrecioSinDescuento = line.PrecioConDescuento = Curr("40");
    line.IVA1 = Curr("16");
    line.IVA1PORCENT = true;
    return line;
  }

  // Declaration order matters, since members are built in it: the offers need the rows, and the
  // discounts need the offers and the data. The context and window come from the base class and
  // exist before them.
  FakeOfferRows rows;
  TOfferSources offers{rows};
  FakePriceData data{window};
  TLineDiscounts discounts{context, offers, data};
};

TEST_F(LineDiscountsTest, TheDepartmentsDiscountOfTheLevel) {
  TDepartmentDiscounts department;
  // Bit 13 grants level 2 a discount and bit 7 makes it a percentage: 10 % of 40 is 4, which
  // leaves 36, and 16 % of 36 is 5.76.
  department.IndexPorcent = (1 << 13) | (1 << 7);
  department.PorcentajeDescuento[1] = Curr("10");
  data.Departments["D1"] = department;
  RegItemsProducto line = Template();
  discounts.CalcularDescuentosDeProductos(line);
  EXPECT_EQ(line.DescuentoParcial, Curr("10"));
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("4"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("36"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("5.76"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("41.76"));

  // An amount (bit 7 off): 5.00 of 40.00 is 12.5 %.
  data.Departments["D1"].IndexPorcent = 1 << 13;
  data.Departments["D1"].PorcentajeDescuento[1] = Curr("5");
  line = Template();
  discounts.CalcularDescuentosDeProductos(line);
  // The line stores the amount as a percentage, 5 / 40 = 12.50. The tax on 35 is 5.60, so the
  // price with tax is 40.60.
  EXPECT_EQ(line.DescuentoParcial, Curr("12.50"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("35"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("40.60"));

  // Not for this level, or no department: no discount.
  data.Departments["D1"].IndexPorcent = 1 << 12;
  line = Template();
  discounts.CalcularDescuentosDeProductos(line);
  EXPECT_EQ(line.PrecioConDescuento, Curr("40"));
  data.Departments.clear();
  discounts.CalcularDescuentosDeProductos(line);
  EXPECT_EQ(line.DescuentoParcialMonto, Currency());
}

TEST_F(LineDiscountsTest, TheAgreementComesFirst) {
  TDepartmentDiscounts department;
  department.IndexPorcent = (1 << 13) | (1 << 7);
  department.PorcentajeDescuento[1] = Curr("10");
  data.Departments["D1"] = department;
  TConvenioRow general;
  general.Tipo = 2;
  // "0" in place of a department is also the key under which the row is stored below. The line's
  // department is "D1", so a match here means the general agreement was reached.
  general.DptoProducto = "0";
  general.Visible = true;
  general.FechaFin = EncodeDate(2027, 1, 1);
  general.PrecioDescuento = 1;
  general.PorcPrecio1 = Curr("5");
  general.EsPorcent = true;
  rows.Agreements["0"] = general;
  RegItemsProducto line = Template();
  discounts.CalcularDescuentosDeProductos(line);
  // Origin 2 marks a price set by an agreement. Its 5 % of 40 is 2, leaving 38. The department's
  // 10 % is not added to it, nor does it win for being larger.
  EXPECT_EQ(line.OrigenPrice, 2);
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("2"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("38"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("6.08"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("44.08"));
  // An expired agreement gives way to the department.
  rows.Agreements["0"].FechaFin = EncodeDate(2026, 12, 1);
  line = Template();
  discounts.CalcularDescuentosDeProductos(line);
  EXPECT_EQ(line.PrecioConDescuento, Curr("36"));
}

TEST_F(LineDiscountsTest, TaxesOfALineBuiltOutsideThePanel) {
  RegItemsProducto line = Template();
  // IVA2PORCENT is left unset, so the 1.50 is added as it stands and not as a percentage of 40.
  line.IVA2 = Curr("1.50");  // a fixed amount, tax 2 inactive
  discounts.RecalcularLosPrecios(line);
  EXPECT_EQ(line.MontoImpuesto1, Curr("6.40"));
  EXPECT_EQ(line.MontoImpuesto2, Currency());
  // The line's tax 2 counts only once the company uses tax 2: 40 + 6.40 + 1.50 = 47.90.
  context.Impuesto2 = true;
  discounts.RecalcularLosPrecios(line);
  EXPECT_EQ(line.MontoImpuesto2, Curr("1.50"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("47.90"));
  // The exemption overrides both taxes, though the line still arrives with its rates and the
  // amounts worked out before.
  window.ExcentoImpuestos = true;
  discounts.RecalcularLosPrecios(line);
  EXPECT_EQ(line.PrecioDeVenta, Curr("40"));
}

}  // namespace
