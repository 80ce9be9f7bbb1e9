// The price engine over a fake of its data: the price cases of a sale at 2
// amount decimals with tax 1 at 16 % as a percentage, worked by hand.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "documents/sales/line_pricing.h"
#include "documents/sales/price_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_sales/fake_price_data.h"

namespace {

// The prices of level "Mayor" (50.00) less its department's 10 %, with tax
// 1 at 16 %, as a line holds them.
void ExpectMayorLessTenPercent(const RegItemsProducto& line) {
  // The line holds the discount both ways, as the percentage 10 and as the amount 5 (10 % of 50).
  // The tax is worked on the discounted price, not on the level's own 8.00: 16 % of 45 is 7.20,
  // and 45 + 7.20 = 52.20.
  EXPECT_EQ(line.DescuentoParcial, Curr("10"));
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("5"));
  EXPECT_EQ(line.PrecioSinDescuento, Curr("50"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("45"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("7.20"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("52.20"));
  EXPECT_EQ(line.IVA1, Curr("16"));
  EXPECT_TRUE(line.IVA1PORCENT);
}

// Only the price without tax and tax 1 are filled. A test that needs another field, such as
// TotalPrecioEx, sets it itself.
RegUnPrecio Level(const char* price, const char* tax) {
  RegUnPrecio set;
  set.SinImpuesto = Curr(price);
  set.MtoImpuesto1 = Curr(tax);
  return set;
}

// The engine is built over the context and the fake data and reads them again at each run, so a
// test changes either one, or the product, and calls Run to see the effect.
class PriceEngineTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    context = std::make_unique<TPriceContext>(window);
    data = std::make_unique<FakePriceData>(window);
    engine = std::make_unique<TPriceEngine>(*context, *data, sources);
    // Positions 0 to 2 pair with the first three names of PreciosInv. Each tax is 16 % of its
    // price, for example 9.60 on 60.
    data->Costos.Precios[0] = Level("60", "9.60");
    data->Costos.Precios[1] = Level("50", "8.00");
    data->Costos.Precios[2] = Level("45", "7.20");
    // 8320 is 8192 + 128, bits 13 and 7: level 2 has a department discount and it is a percentage.
    // The discount itself sits at position 1 of the array, counted from 0.
    data->Departments["D1"] = TDepartmentDiscounts{8320, {Curr("0"), Curr("10")}};
    context->PreciosInv = {"Detal", "Mayor", "Distribuidor", "", "", ""};
    context->ModifyPrecio = true;
    // InitPrices fills the selector from PreciosInv and puts the selection back to the first name,
    // so "Mayor" has to be chosen after it.
    engine->InitPrices();
    context->MasterPrices.ItemIndex = 1;  // "Mayor"
    product.KeyValue = product.Codigo = "P1";
    product.Categoria = "D1";
    // Makes the engine take the product from the code side of the entry row. With false it takes
    // the description side, as ProductChosenByDescription does.
    window.FromCodeSelected = true;
    engine->EditCantidad = Curr("3");
  }
  void Run() {
    // The row points at the fixture's product rather than a copy, so a change to the product
    // counts at the next run.
    row.CodeText = product.Codigo;
    row.CodeProduct = &product;
    engine->GetThePricesNormal(row);
  }
  // The accepted line of the entry row.
  RegItemsProducto Accept() {
    RegItemsProducto line;
    line.Code = product.Codigo;
    // The line is built from the options, the selected position and the panel that the last run
    // left in the engine, so Run must come first.
    TLinePricing::TakeOption(line, engine->DetallePrecios, engine->ItemIndex, engine->Panel);
    return line;
  }
  // Switches the sale to the transaction currency (code 2) at `factor`.
  void TransaccionSale(const char* factor) {
    context->Moneda.SelectorVisible = true;
    context->Moneda.SelectorIndex = 1;
    context->Moneda.CodeMonedaCurso = 2;
    context->Moneda.FactorCambio = Curr(factor);
  }

  // Members are destroyed in reverse order, so the engine goes before the context, data, sources
  // and window it was built over.
  TTransaccionData window;
  TNoPriceSources sources;
  std::unique_ptr<TPriceContext> context;
  std::unique_ptr<FakePriceData> data;
  std::unique_ptr<TPriceEngine> engine;
  TPriceProduct product;
  TPriceEntryRow row;
};

TEST_F(PriceEngineTest, DepartmentPercentageOnTheSelectedLevel) {
  Run();
  // Stops the test here if an option is missing, since the lines below index all three.
  ASSERT_EQ(engine->DetallePrecios.size(), 3u);
  const std::vector<uint8_t> origins = {engine->DetallePrecios[0].Origen, engine->DetallePrecios[1].Origen,
                                        engine->DetallePrecios[2].Origen};
  // Origin 4 marks the level that got the department's discount and 3 a plain level. Only level 2
  // has its bit set, so only the middle option is 4.
  EXPECT_EQ(origins, (std::vector<uint8_t>{3, 4, 3}));
  EXPECT_EQ(engine->ItemIndex, 1);
  const TRegDetallePrecios& mayor = engine->DetallePrecios[1];
  EXPECT_EQ(mayor.Descripcion, "Mayor");
  EXPECT_EQ(mayor.Descuento, Curr("10"));
  EXPECT_TRUE(mayor.PorcentD);
  // The option keeps the level's price and tax before the discount, 50 + 8 = 58. The discount is
  // worked out in the panel, not here.
  EXPECT_EQ(mayor.Precio, Curr("50"));
  EXPECT_EQ(mayor.Tax1, Curr("8"));
  EXPECT_EQ(mayor.Precio_Taxes, Curr("58"));
  EXPECT_EQ(engine->DetallePrecios[0].Tax1, Curr("9.60"));

  const TPartialDiscount& panel = engine->Panel;
  // The label shows the other form of the discount: for a percentage it gives the amount, 10 % of
  // 50 = 5.00, and for an amount the percentage, as the next test shows.
  EXPECT_EQ(panel.LabelDescuento, Curr("5"));
  EXPECT_EQ(panel.LabelDescuentoText(), "5.00");
  EXPECT_EQ(panel.PrecioDescuento, Curr("45"));
  EXPECT_EQ(panel.Taxes[0].Amount, Curr("7.20"));
  EXPECT_EQ(panel.PrecioFinal, Curr("52.20"));
  EXPECT_EQ(engine->EditPrecio, Curr("45"));
  // The total is the price after discount times the quantity set up: 45 × 3 = 135.
  EXPECT_EQ(engine->EditTotal, Curr("135"));
  EXPECT_EQ(data->DepartmentReads, 1) << "the department is read once per run";

  const RegItemsProducto line = Accept();
  ExpectMayorLessTenPercent(line);
  EXPECT_EQ(line.OrigenPrice, 4);
  // The position counts from 0 and the commission level from 1, so "Mayor" is 1 in one field and 2
  // in the other.
  EXPECT_EQ(line.PosIndexPrices, 1);
  EXPECT_EQ(line.PriceForComision, 2);
  EXPECT_EQ(line.CategoriaProducto, "D1");
}

TEST_F(PriceEngineTest, DepartmentAmountAndItsDropInATransactionCurrencySale) {
  // 8192 is bit 13 without bit 7, so the department's 10 is now an amount: 50 − 10 = 40, tax 6.40,
  // final 46.40. The label gives it as a percentage, 10 of 50 = 20 %.
  data->Departments["D1"].IndexPorcent = 8192;
  Run();
  const TPartialDiscount& panel = engine->Panel;
  EXPECT_FALSE(engine->DetallePrecios[1].PorcentD);
  EXPECT_EQ(panel.LabelDescuentoText(), "20.00 %");
  EXPECT_EQ(panel.PrecioDescuento, Curr("40"));
  EXPECT_EQ(panel.Taxes[0].Amount, Curr("6.40"));
  EXPECT_EQ(panel.PrecioFinal, Curr("46.40"));
  const RegItemsProducto line = Accept();
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("10"));
  // The line stores a percentage here even though the department gave an amount.
  EXPECT_EQ(line.DescuentoParcial, Curr("20"));

  TransaccionSale("36.50");
  Run();
  // A fixed amount is dropped in a transaction currency sale. The option then has no discount, and
  // its origin falls back from 4 to 3.
  EXPECT_EQ(engine->DetallePrecios[1].Descuento, Currency());
  EXPECT_EQ(engine->DetallePrecios[1].Origen, 3);
}

TEST_F(PriceEngineTest, PricesWithTaxInTheGrid) {
  window.DisplayIVAGrid = true;
  Run();
  // With tax shown in the grid, the edit fields take the final price instead of the discounted
  // one: 45 + 7.20 = 52.20, and 52.20 × 3 = 156.60.
  EXPECT_EQ(engine->EditPrecio, Curr("52.20"));
  EXPECT_EQ(engine->EditTotal, Curr("156.60"));
}

TEST_F(PriceEngineTest, TransactionCurrencySale) {
  // Without a department the level's price reaches the panel undiscounted, so the figures below
  // come from the conversion alone.
  data->Departments.clear();
  TransaccionSale("36.50");
  Run();
  const TRegDetallePrecios& mayor = engine->DetallePrecios[1];
  EXPECT_EQ(mayor.Precio, Curr("1.37"));  // 50.00 ÷ 36.50 = 1.3699
  // The converted option carries no tax of its own. The panel works it out from the rounded price:
  // 16 % of 1.37 is 0.2192, cut to 0.22, and 1.37 + 0.22 = 1.59.
  EXPECT_EQ(mayor.Tax1, Currency());
  EXPECT_EQ(mayor.Precio_Taxes, Curr("1.37"));
  EXPECT_EQ(engine->Panel.Taxes[0].Amount, Curr("0.22"));  // 0.2192
  EXPECT_EQ(engine->Panel.PrecioFinal, Curr("1.59"));

  // A factor of zero gives zero prices instead of a division by zero.
  TransaccionSale("0");
  Run();
  EXPECT_EQ(engine->DetallePrecios[1].Precio, Currency());
  EXPECT_EQ(engine->Panel.PrecioFinal, Currency());

  TransaccionSale("36.50");
  // The product is now priced in the sale's own currency, code 2, so the option takes
  // TotalPrecioEx as it stands, without dividing by the factor. Here the option does carry tax: 16
  // % of 2 is 0.32.
  product.Moneda = 2;
  data->Costos.Precios[1].TotalPrecioEx = Curr("2");
  Run();
  EXPECT_EQ(engine->DetallePrecios[1].Precio, Curr("2"));
  EXPECT_EQ(engine->DetallePrecios[1].Tax1, Curr("0.32"));
  EXPECT_EQ(engine->DetallePrecios[1].Precio_Taxes, Curr("2.32"));
}

TEST_F(PriceEngineTest, ExemptCustomer) {
  // The exemption removes the tax from the options, the panel and the accepted line, including the
  // line's rate and its percentage flag. The department's discount still applies, so the final
  // price is 45.
  window.ExcentoImpuestos = true;
  Run();
  for (const TRegDetallePrecios& option : engine->DetallePrecios) {
    EXPECT_EQ(option.Tax1, Currency()) << option.Descripcion;
    EXPECT_EQ(option.Precio_Taxes, option.Precio) << option.Descripcion;
  }
  EXPECT_FALSE(engine->Panel.Taxes[0].Shown);
  EXPECT_FALSE(engine->Panel.Taxes[1].Shown);
  EXPECT_EQ(engine->Panel.PrecioFinal, Curr("45"));
  const RegItemsProducto line = Accept();
  EXPECT_EQ(line.MontoImpuesto1, Currency());
  EXPECT_EQ(line.IVA1, Currency());
  EXPECT_FALSE(line.IVA1PORCENT);
}

TEST_F(PriceEngineTest, OneLevelWithoutSelector) {
  // With ModifyPrecio off the engine offers one option instead of the list. No level is selected
  // either (−1), so it falls back to the first one, 60, and leaves the description empty.
  context->ModifyPrecio = false;
  context->MasterPrices.ItemIndex = -1;
  Run();
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->DetallePrecios[0].Descripcion, "");
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("60"));
  EXPECT_EQ(engine->DetallePrecios[0].Origen, 3);
  EXPECT_EQ(engine->ItemIndex, 0);
  EXPECT_EQ(engine->EditPrecio, Curr("60"));
  // Without a panel load the line takes the option's own prices.
  const RegItemsProducto line = Accept();
  EXPECT_EQ(line.PrecioConDescuento, Curr("60"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("9.60"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("69.60"));

  // With the selector on "Mayor" the one option is that level, discounted.
  context->MasterPrices.ItemIndex = 1;
  Run();
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->DetallePrecios[0].Descripcion, "Mayor");
  EXPECT_EQ(engine->DetallePrecios[0].Origen, 4);
  EXPECT_EQ(engine->EditPrecio, Curr("45"));
}

TEST_F(PriceEngineTest, ProductChosenByDescription) {
  window.FromCodeSelected = false;
  // The code side of the row stays unset, so the prices can only come through DescriptionProduct.
  product.KeyValue = "P1";
  row.DescriptionProduct = &product;
  row.DescriptionText = "";
  engine->GetThePricesNormal(row);
  EXPECT_TRUE(engine->DetallePrecios.empty()) << "no description and no lot selector: nothing";
  row.DescriptionText = "Harina";
  engine->GetThePricesNormal(row);
  EXPECT_EQ(engine->DetallePrecios.size(), 3u);
  EXPECT_EQ(engine->Panel.ActualCodeDescuento, "P1") << "the code is the key field's value";
}

TEST_F(PriceEngineTest, GapsInTheLevelNamesKeepEachLevel) {
  EXPECT_FALSE(context->MasterPrices.Enabled) << "SelectPrices is off";
  context->SelectPrices = true;
  // The empty second name leaves a gap: the selector shows two items, but they stand for levels 1
  // and 3.
  context->PreciosInv = {"Detal", "", "Mayor", "", "", ""};
  engine->InitPrices();
  EXPECT_TRUE(context->MasterPrices.Enabled);
  EXPECT_EQ(context->MasterPrices.ItemIndex, 0);
  EXPECT_EQ(context->MasterPrices.Items, (std::vector<std::string>{"Detal", "Mayor"}));
  context->MasterPrices.ItemIndex = 1;
  // Level() counts from 1 and TotalIndexPrice() from 0. The second item is level 3, so its price
  // is Precios[2], 45, and not the 50 found at the item's own position.
  EXPECT_EQ(context->MasterPrices.Level(), 3);
  EXPECT_EQ(context->MasterPrices.TotalIndexPrice(), 2);
  context->ModifyPrecio = false;
  Run();
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("45"));
  EXPECT_EQ(engine->DetallePrecios[0].PriceForComision, 3);
  EXPECT_EQ(engine->DetallePrecios[0].Origen, 3) << "bits 14 and 8 are not set";
}

TEST_F(PriceEngineTest, LotProductHasOneLevel) {
  product.ManejoInventario = 1;
  // The lot costs 8 and sells at 12 with tax 1.92, which is 16 % of 12. These replace the
  // product's level prices, and 12 + 1.92 = 13.92.
  data->Lots["P1|L1"] = TLotRow{"P1", "L1", 77, true, Curr("8"), Curr("1"), Curr("12"), Curr("0"), Curr("1.92"), {}};
  // The lot has to be selected before the run, because the one option is priced from the selected
  // lot.
  engine->InitComboLotesPrecios("P1", "L1");
  ASSERT_NE(context->SelectDescripcion.Selected(), nullptr);
  EXPECT_EQ(context->SelectDescripcion.Selected()->NRandomLote, 77);
  Run();
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->ItemIndex, 0) << "fewer than 2 levels select position 0";
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("12"));
  EXPECT_EQ(engine->DetallePrecios[0].Tax1, Curr("1.92"));
  EXPECT_EQ(engine->DetallePrecios[0].Precio_Taxes, Curr("13.92"));

  context->SelectDescripcion.Visible = true;
  EXPECT_EQ(engine->InitCostoProducto(), Curr("8"));
  // A lot that is not found leaves nothing selected, rather than keeping L1.
  engine->InitComboLotesPrecios("P1", "nothing");
  EXPECT_EQ(context->SelectDescripcion.Selected(), nullptr);
}

TEST_F(PriceEngineTest, ReEditRestoresTheLinesPriceAndPosition) {
  Run();
  auto line = std::make_shared<RegItemsProducto>(Accept());
  line->IsModify = true;
  // 44 differs from the 45 a fresh calculation gives, so the checks can tell a restored price from
  // a recalculated one. The price with tax agrees with it: 44 × 1.16 = 51.04.
  line->PrecioConDescuento = Curr("44");
  line->PrecioDeVenta = Curr("51.04");
  context->LineaActual = line;
  // The selector is moved to the first level, so position 1 after the run can only come from the
  // line's PosIndexPrices.
  context->MasterPrices.ItemIndex = 0;
  Run();
  EXPECT_EQ(engine->ItemIndex, 1);
  EXPECT_EQ(engine->EditPrecio, Curr("44"));
  EXPECT_EQ(engine->EditTotal, Curr("132"));
  // The discount comes back as the amount stored in the line, not as the department's percentage,
  // so the label turns round and shows 5 of 50 as 10.00 %.
  EXPECT_EQ(engine->Panel.Descuento, Curr("5"));
  EXPECT_FALSE(engine->Panel.DescuentoPorcent);
  EXPECT_EQ(engine->Panel.LabelDescuentoText(), "10.00 %");

  window.DisplayIVAGrid = true;
  line->PosIndexPrices = 3;  // past the last option: the selection stays
  Run();
  // Position 0 is the selector's level. The price is still the line's own, and with tax shown it
  // is PrecioDeVenta instead of PrecioConDescuento.
  EXPECT_EQ(engine->ItemIndex, 0);
  EXPECT_EQ(engine->EditPrecio, Curr("51.04"));
}

TEST_F(PriceEngineTest, LoadingRebuildsAStoredLineWithoutStock) {
  // The stock display is on, so a count of zero reads shows that loading itself skips the stock
  // and not that the window has it off.
  window.ShowExistencia = true;
  RegItemsProducto line;
  // The stored line brings only its codes and quantity. Prices, discount, tax, origin and position
  // are rebuilt from the product and the level selected in the context.
  line.Code = line.RealCode = "P1";
  line.Cantidad = Curr("2");
  engine->GetThePricesInLoading(product, line);
  EXPECT_EQ(data->StockReads, 0);
  ExpectMayorLessTenPercent(line);
  EXPECT_EQ(line.CostoPrecio, Curr("45"));
  EXPECT_EQ(line.OrigenPrice, 4);
  EXPECT_EQ(line.CantDescarga, Curr("1"));
  EXPECT_EQ(line.Capacity, Curr("1"));
  EXPECT_EQ(line.PosIndexPrices, 1);

  // The entry row shows the stock with each level, read once.
  Run();
  EXPECT_EQ(data->StockReads, 1);
  EXPECT_EQ(engine->DetallePrecios[2].ExistNormal, Curr("7"));
}

}  // namespace
