/*
 * Exercises the batch line builder against tables held in memory. Run() stores the charges, makes
 * a new builder with a cut-off of 15/03/2024 and a second date of 20/03/2024, and takes it through
 * its steps in a fixed order; the tests then read its lines, totals, advances and dates. Steps
 * that write, such as counting instalments or moving the billing date, go back into the same
 * tables, so a later Run() sees their effect.
 */
#include "documents/batch/batch_lines.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/settings.h"

namespace {

// Parsing from text keeps expected amounts such as 28.80 free of binary rounding.
Currency C(const char* text) { return Currency::Parse(text); }

// The tables a run reads, held in memory; writes are recorded.
struct FakeTables : IBatchTables {
  // By customer. A row with default values means never billed, while no row at all means never
  // due, so Fixed() has to tell the two apart.
  std::map<std::string, TBatchFixed> fixed;
  std::map<std::string, std::vector<TBatchCharge>> charges;
  std::map<std::string, TBatchProduct> products;
  // The key is kind, customer and a third part that depends on the kind: a product code, a
  // category, or "0" for a general agreement.
  std::map<std::tuple<int, std::string, std::string>, TBatchAgreement> agreements;
  std::optional<int> valida;
  // One list for whichever customer is asked about; the tests use a single customer.
  std::vector<TBatchAdvance> advances;
  std::map<int32_t, TBatchPerson> persons;
  std::map<int32_t, double> factors;
  std::map<std::string, TDateTime> ult_corte;

  std::optional<TBatchFixed> Fixed(const std::string& c) override {
    auto it = fixed.find(c);
    return it == fixed.end() ? std::nullopt : std::optional(it->second);
  }
  // An unknown customer gets an empty list, which operator[] also stores.
  std::vector<TBatchCharge> Charges(const std::string& c) override { return charges[c]; }
  std::optional<TBatchProduct> Product(const std::string& code) override {
    auto it = products.find(code);
    return it == products.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<TBatchAgreement> Agreement(int kind, const std::string& c, const std::string& key) override {
    auto it = agreements.find({kind, c, key});
    return it == agreements.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<int> ConvenioValida() override { return valida; }
  std::vector<TBatchAdvance> Advances(const std::string&) override { return advances; }
  std::optional<TBatchPerson> Person(int32_t code) override {
    auto it = persons.find(code);
    return it == persons.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<double> CurrencyFactor(int32_t code) override {
    auto it = factors.find(code);
    return it == factors.end() ? std::nullopt : std::optional(it->second);
  }
  void WriteFixed(const std::string& c, const TBatchFixed& row) override { fixed[c] = row; }
  void WriteUltCorte(const std::string& c, TDateTime date) override { ult_corte[c] = date; }
  // Both product and id must match, since a customer can have several charges of one product.
  // False tells the caller that no such charge exists.
  bool AddInstalment(const std::string& c, const std::string& product, int32_t id) override {
    for (TBatchCharge& charge : charges[c])
      if (charge.Producto == product && charge.AutoIncrement == id) {
        ++charge.CuotasAplicadas;
        return true;
      }
    return false;
  }
};

class BatchLinesTest : public ::testing::Test {
 protected:
  // Settings are global, so they are reset both before and after each test to keep one test's
  // values out of the next.
  void SetUp() override {
    ResetSettings();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    Settings().CodigoMonedaLocal = "1";
    TBatchProduct p;
    p.Codigo = "P0001";
    p.Descripcion = "Servicio mensual";
    p.Moneda = "1";
    p.Categoria = "SERV";
    p.Costos.MImpuesto1 = C("16");
    p.Costos.PorcentImp1 = true;
    p.Costos.CostoPromedioBs = C("50");
    // 200, 95 and 450 differ on purpose: the price on a line shows whether it came from level 0,
    // the foreign price or level 1.
    p.Costos.Precios[0].SinImpuesto = C("200");
    p.Costos.Precios[0].TotalPrecioEx = C("95");
    p.Costos.Precios[1].SinImpuesto = C("450");
    tables.products["P0001"] = p;
    customer.Codigo = "C0002";
    // The customer's currency is not the local one, yet charges are billed at home until
    // MonedaCargosFijo is set.
    customer.Moneda = "2";
    // A default row: present but without a date, so the customer counts as never billed.
    tables.fixed["C0002"] = {};
  }
  void TearDown() override { ResetSettings(); }

  // A negative discount is a percentage and a positive one an amount. The level is an index into
  // Precios, so 1 picks the price of 450.
  TBatchCharge Charge(double discount, const char* quantity = "1", int level = 0) {
    TBatchCharge c;
    c.Producto = "P0001";
    c.Cantidad = C(quantity);
    c.Precio = level;
    c.Descuento = discount;
    // Comes back as the line's RandomPosTran, which ties a line to its charge.
    c.AutoIncrement = 7;
    return c;
  }
  // The one line a customer with `charges` gets.
  TBatchLineBuilder& Run(std::vector<TBatchCharge> charges, TBatchOptions options = {}) {
    // Replaces the customer's charges, while the other tables keep what earlier calls left in
    // them.
    tables.charges["C0002"] = std::move(charges);
    // Each call destroys the previous builder, so references to its lines or totals must not be
    // kept across calls.
    builder.emplace(tables, std::move(options), EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 20));
    // Extra lines are added before charge lines, and InstalmentsAreCountedForLimitedChargesOnly
    // depends on this order. The currency is chosen first because the prices of both depend on it.
    builder->Begin(customer);
    builder->ChooseCurrency();
    builder->AddExtraLines();
    builder->AddChargeLines();
    return *builder;
  }
  // at() throws when there is no line, where operator[] would be undefined.
  const RegItemsProducto& Line() { return builder->Lines().at(0); }

  FakeTables tables;
  TBatchCustomer customer;
  std::optional<TBatchLineBuilder> builder;
};

// For -10, 10 % of 200 is 20, leaving 180; 16 % tax is 28.80 and the sale price 208.80. For 15 the
// tax comes from the exact 185 and not from the rounded 8 %, which would leave 184. A discount
// beyond the price is cut to 200 and 100 %.
TEST_F(BatchLinesTest, DiscountPriceAndTaxOfALine) {
  struct Case {
    double discount;
    const char *monto, *porcent, *precio, *impuesto, *venta;
  } cases[] = {
      {-10, "20", "10", "180", "28.80", "208.80"},
      {15, "15", "8", "185", "29.60", "214.60"},  // 15 / 200 = 0.075 -> 0.08
      {250, "200", "100", "0", "0", "0"},         // never below 0
      {-150, "200", "100", "0", "0", "0"},
      {0, "0", "0", "200", "32", "232"},
  };
  for (const Case& c : cases) {
    Run({Charge(c.discount)});
    SCOPED_TRACE(c.discount);
    ASSERT_EQ(builder->Lines().size(), 1u);
    EXPECT_EQ(Line().PrecioSinDescuento, C("200"));
    EXPECT_EQ(Line().DescuentoParcialMonto, C(c.monto));
    EXPECT_EQ(Line().DescuentoParcial, C(c.porcent));
    EXPECT_EQ(Line().PrecioConDescuento, C(c.precio));
    EXPECT_EQ(Line().MontoImpuesto1, C(c.impuesto));
    EXPECT_EQ(Line().PrecioDeVenta, C(c.venta));
    EXPECT_EQ(Line().OrigenPrice, 3);
    EXPECT_EQ(Line().RandomPosTran, 7);
    EXPECT_EQ(Line().PriceForComision, 1);
  }
}

TEST_F(BatchLinesTest, TotalsGrowByQuantity) {
  // Each unit figure is doubled: 180 to 360, 28.80 to 57.60, 208.80 to 417.60, and the average
  // cost of 50 to 100.
  const TBatchTotals& t = Run({Charge(-10, "2")}).Totals();
  EXPECT_EQ(t.MtoBrutoCliente, C("360"));
  EXPECT_EQ(t.MtoFactura, C("360"));
  EXPECT_EQ(t.MtoNetoCliente, C("417.60"));
  EXPECT_EQ(t.MtoImpuesto1Clie, C("57.60"));
  EXPECT_EQ(t.MtoCostoVenta, C("100"));
}

TEST_F(BatchLinesTest, ExemptCustomerPaysNoPercentageButKeepsAFixedTax) {
  customer.Exento = true;
  // The second tax is a plain amount, not a percentage, so the exemption does not remove it: 180 +
  // 3.5 = 183.5.
  tables.products["P0001"].Costos.MImpuesto2 = C("3.5");
  // SetUp turns the second tax off, and the product's 3.5 would not be charged without this.
  Settings().Impuesto2 = true;
  Run({Charge(-10)});
  EXPECT_EQ(Line().MontoImpuesto1, C("0"));
  EXPECT_EQ(Line().MontoImpuesto2, C("3.5"));
  EXPECT_EQ(Line().PrecioDeVenta, C("183.5"));
}

TEST_F(BatchLinesTest, ForeignBillingPrices) {
  customer.MonedaCargosFijo = true;
  // Units of local currency for one of currency 2: local prices are divided by it.
  tables.factors[2] = 4.5;
  Run({Charge(0, "1", 1)});
  EXPECT_TRUE(builder->EsImportadoLote());
  EXPECT_EQ(builder->RealMonedaVenta(), 2);
  EXPECT_EQ(Line().PrecioSinDescuento, C("100"));  // 450.00 / 4.5

  // A product priced in the billing currency uses TotalPrecioEx as it stands, with no division by
  // the factor.
  tables.products["P0001"].Moneda = "2";
  Run({Charge(0)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("95"));  // the product's own foreign price

  tables.products["P0001"].Moneda = "1";
  // A factor of zero gives a price of zero instead of a division by it.
  tables.factors[2] = 0;
  Run({Charge(0, "1", 1)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("0"));

  tables.factors[2] = 4.5;
  // The agreed 90.00 is in local currency and replaces the level's 450.00 before the conversion.
  tables.agreements[{kConvenioProducto, "C0002", "P0001"}] = {true, EncodeDate(2024, 12, 31), 0, false, 90};
  Run({Charge(0, "1", 1)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("20"));  // 90.00 / 4.5

  // Ticking "Desactivar cargos" with the currency "Nacional" bills at home
  // and leaves out the charges.
  TBatchOptions options;
  options.Shown = options.DesactivarCargos = true;
  Run({Charge(0)}, options);
  EXPECT_FALSE(builder->EsImportadoLote());
  EXPECT_TRUE(builder->Lines().empty());
}

TEST_F(BatchLinesTest, Agreements) {
  // The values are visible, end date, kind (0 a price, 1 a discount), whether the value is a
  // percentage, and the value.
  auto& a = tables.agreements;
  const TDateTime later = EncodeDate(2024, 12, 31);
  a[{kConvenioProducto, "C0002", "P0001"}] = {true, later, 0, false, 170};
  a[{kConvenioGeneral, "C0002", "0"}] = {true, later, 0, false, 150};
  Run({Charge(-10)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("150")) << "general beats product";
  EXPECT_EQ(Line().DescuentoParcialMonto, C("15")) << "a price agreement keeps the charge's discount";

  a.clear();
  // 5 % of 200 gives 10, where the charge's own 10 % would give 20.
  a[{kConvenioCategoria, "C0002", "SERV"}] = {true, later, 1, true, 5};
  Run({Charge(-10)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("200"));
  EXPECT_EQ(Line().DescuentoParcialMonto, C("10")) << "a discount agreement replaces the charge's";

  // The end date is held against 20/03/2024. With no setting, or with 7, the full date counts.
  // With 1 the day of the month decides: 25 passes and 15 does not, though both dates are past.
  // With 2 the month decides: March 2023 passes and April 2024 does not.
  struct Case {
    std::optional<int> valida;
    TDateTime end;
    const char* price;
  } cases[] = {
      {std::nullopt, EncodeDate(2024, 3, 19), "200"},  // expired
      {std::nullopt, EncodeDate(2024, 3, 20), "150"},
      {1, EncodeDate(2024, 1, 15), "200"},
      {1, EncodeDate(2023, 12, 25), "150"},
      {2, EncodeDate(2023, 3, 1), "150"},
      {2, EncodeDate(2024, 4, 30), "200"},
      {7, EncodeDate(2024, 3, 19), "200"},
  };
  for (const Case& c : cases) {
    a.clear();
    a[{kConvenioProducto, "C0002", "P0001"}] = {true, c.end, 0, false, 150};
    tables.valida = c.valida;
    Run({Charge(0)});
    EXPECT_EQ(Line().PrecioSinDescuento, C(c.price)) << c.valida.value_or(0) << " " << c.end;
  }
  a[{kConvenioProducto, "C0002", "P0001"}].Visible = false;
  Run({Charge(0)});
  EXPECT_EQ(Line().PrecioSinDescuento, C("200"));
}

TEST_F(BatchLinesTest, ExtraLinesIgnoreAgreementsAndOtherCustomers) {
  // A charge would take this agreed price of 150; the extra line below still shows 200.
  tables.agreements[{kConvenioGeneral, "C0002", "0"}] = {true, EncodeDate(2024, 12, 31), 0, false, 150};
  // Person 4 belongs to another customer and person 5 to this one, so only a line naming 5 can
  // pass.
  tables.persons[4] = {true, "C0009"};
  tables.persons[5] = {true, "C0002"};
  TBatchOptions options;
  options.Shown = true;
  // The 10 is marked as a percentage, giving 20 off the price of 200.
  TBatchExtraLine mine{"P0001", C("1"), 0, C("10"), true, 5, ""};
  TBatchExtraLine other_customer{"P0001", C("1"), 0, {}, false, 0, "C0009"};
  TBatchExtraLine other_person{"P0001", C("1"), 0, {}, false, 4, ""};
  TBatchExtraLine missing{"NOEXISTE", C("1"), 0, {}, false, 0, ""};
  options.Extra = {mine, other_customer, other_person, missing};
  // No charges are passed, so the single line can only come from the extras.
  Run({}, options);
  ASSERT_EQ(builder->Lines().size(), 1u);
  EXPECT_EQ(Line().PrecioSinDescuento, C("200"));
  EXPECT_EQ(Line().DescuentoParcialMonto, C("20"));
  EXPECT_EQ(Line().KeyAutorizado, 5);
  // An extra line has no charge id to carry, so only a positive value is required.
  EXPECT_GT(Line().RandomPosTran, 0);
}

TEST_F(BatchLinesTest, ChargesThatGiveNoLine) {
  // The person belongs to this customer but is not active, which is enough to block the charge.
  tables.persons[3] = {false, "C0002"};
  // Each charge departs from a valid one in a single respect, so each rule is tested alone.
  TBatchCharge hidden = Charge(0), stopped = Charge(0), used_up = Charge(0), retired = Charge(0), person = Charge(0);
  hidden.Visible = false;
  stopped.Status = false;
  used_up.Cuotas = used_up.CuotasAplicadas = 3;
  retired.Producto = "P0009";
  // A copy of a valid product, so its status is all that can keep the line out.
  tables.products["P0009"] = tables.products["P0001"];
  tables.products["P0009"].Status = false;
  person.Autorizado = "3";
  TBatchCharge not_a_number = Charge(0);
  not_a_number.Autorizado = "X1";
  Run({hidden, stopped, used_up, retired, person, not_a_number});
  ASSERT_EQ(builder->Lines().size(), 1u) << "a person code that is not a number blocks nothing";
}

TEST_F(BatchLinesTest, InstalmentsAreCountedForLimitedChargesOnly) {
  TBatchCharge limited = Charge(0);
  // Two of three instalments are used, so this charge still bills once. The other charge keeps the
  // default Cuotas, which sets no limit.
  limited.Cuotas = 3;
  limited.CuotasAplicadas = 2;
  TBatchCharge open = Charge(0);
  // A different id, so that counting can tell the two charges of P0001 apart.
  open.AutoIncrement = 8;
  TBatchOptions options;
  options.Shown = true;
  options.Extra = {{"P0001", C("1"), 0, {}, false, 0, ""}};
  Run({limited, open}, options);
  ASSERT_EQ(builder->Lines().size(), 3u);
  // Added in the order extra, 7, 8, the lines read 8, 7, extra.
  EXPECT_EQ(builder->Lines()[0].RandomPosTran, 8) << "newest line first";
  // Counting is a separate step after the lines are built. The extra line matches no charge and
  // changes no count.
  builder->CountInstalments();
  EXPECT_EQ(tables.charges["C0002"][0].CuotasAplicadas, 3);
  EXPECT_EQ(tables.charges["C0002"][1].CuotasAplicadas, 0);
  // Runs again on the updated counts: the limited charge drops out and the open one remains.
  Run(tables.charges["C0002"]);
  EXPECT_EQ(builder->Lines().size(), 1u) << "3 of 3 gives no line";
}

TEST_F(BatchLinesTest, AdvancesUpToTheNet) {
  // The third advance carries foreign amounts, so home billing leaves it out, though its first
  // amount is 99: 30 + 50 = 80.
  tables.advances = {{C("30"), {}, {}}, {C("50"), {}, {}}, {C("99"), C("22"), C("22")}};
  TBatchOptions options;
  options.AplicarAdelantos = true;
  Run({Charge(0, "1")}, options);  // a net of 232.00
  EXPECT_EQ(builder->Advances(), C("80"));
  // A net of 60.00: no tax, price 60.
  tables.products["P0001"].Costos.Precios[0].SinImpuesto = C("60");
  // Both the rate and its percentage flag are cleared, so the net equals the price and falls below
  // the 80 available.
  tables.products["P0001"].Costos.PorcentImp1 = false;
  tables.products["P0001"].Costos.MImpuesto1 = {};
  Run({Charge(0)}, options);
  EXPECT_EQ(builder->Totals().MtoNetoCliente, C("60"));
  EXPECT_EQ(builder->Advances(), C("60"));
  Run({Charge(0)});
  EXPECT_EQ(builder->Advances(), C("0")) << "not asked for";
  // The review lists each currency's own advances.
  EXPECT_EQ(PendingAdvances(tables.advances, false), C("80"));
  EXPECT_EQ(PendingAdvances(tables.advances, true), C("22"));
}

// Twice-monthly dates go from the 15th to the month's end and from there to the next 15th; other
// days move 15 days. Month-based periods keep the day, cut to the length of the target month:
// 31/01 gives 29/02. An unknown frequency returns the date unchanged.
TEST(NextBillingDate, OnePeriodForward) {
  struct Case {
    int frequency;
    TDateTime from, to;
  } cases[] = {
      {kSemanal, EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 17)},
      {kQuincenal, EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 31)},
      {kQuincenal, EncodeDate(2024, 3, 31), EncodeDate(2024, 4, 15)},
      {kQuincenal, EncodeDate(2024, 4, 15), EncodeDate(2024, 4, 30)},
      {kQuincenal, EncodeDate(2024, 4, 30), EncodeDate(2024, 5, 15)},
      {kQuincenal, EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 25)},
      {kQuincenal, EncodeDate(2024, 12, 31), EncodeDate(2025, 1, 15)},
      {kMensual, EncodeDate(2024, 1, 31), EncodeDate(2024, 2, 29)},
      {kMensual, EncodeDate(2024, 12, 5), EncodeDate(2025, 1, 5)},
      {kTrimestral, EncodeDate(2023, 11, 30), EncodeDate(2024, 2, 29)},
      {kSemestral, EncodeDate(2024, 8, 31), EncodeDate(2025, 2, 28)},
      {kAnual, EncodeDate(2024, 2, 29), EncodeDate(2025, 2, 28)},
      {9, EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(NextBillingDate(c.from, c.frequency), c.to) << c.frequency << " " << c.from;
}

TEST_F(BatchLinesTest, BillingDateAndDueTest) {
  const TDateTime cut_off = EncodeDate(2024, 3, 15);
  // Never billed: due in any run, then due again only a period later.
  Run({Charge(-10)});
  ASSERT_TRUE(builder->IsDueForBilling());
  builder->AdvanceBillingDate();
  // With no earlier date, the month is counted from the cut-off, 15/03, not from the second date,
  // 20/03.
  EXPECT_EQ(tables.fixed["C0002"].UltimoCorte, EncodeDate(2024, 4, 15));
  // Holds the last net billed, which the next run reports through UltFacturacion().
  EXPECT_EQ(tables.fixed["C0002"].ComprasAno, C("208.80"));
  EXPECT_EQ(tables.ult_corte["C0002"], EncodeDate(2024, 4, 15));
  Run({Charge(-10)});
  EXPECT_FALSE(builder->IsDueForBilling()) << "the same cut-off does not bill the period again";

  // Several periods behind: one period per run.
  tables.fixed["C0002"] = {EncodeDate(2024, 1, 1), C("116.40")};
  Run({Charge(-10)});
  ASSERT_TRUE(builder->IsDueForBilling());
  EXPECT_EQ(builder->UltFacturacion(), C("116.40"));
  builder->AdvanceBillingDate();
  EXPECT_EQ(tables.fixed["C0002"].UltimoCorte, EncodeDate(2024, 2, 1));
  tables.fixed["C0002"].UltimoCorte = cut_off;
  Run({});
  EXPECT_TRUE(builder->IsDueForBilling()) << "due on the cut-off itself";

  // Without the running-totals row: never due, never written, unless the
  // editor asked not to look at dates.
  tables.fixed.clear();
  Run({});
  EXPECT_FALSE(builder->IsDueForBilling());
  builder->AdvanceBillingDate();
  // Advancing must not create a row for a customer who has none.
  EXPECT_TRUE(tables.fixed.empty());
  TBatchOptions options;
  options.Shown = true;
  // Turns the date test off, so even a customer without a row is due.
  options.ActualizarFechas = false;
  Run({}, options);
  EXPECT_TRUE(builder->IsDueForBilling());
}

}  // namespace
