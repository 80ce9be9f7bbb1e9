// The price engine on a copy of the demo company, through the framework's
// stock look-up: the product row, its cost record and stock, its
// department's discount and its lots. Demo product P0003 sells at 3.80 on
// every level with tax 1 at 16 % (0.608) and has 45 in stock in warehouse 1.
#include <gtest/gtest.h>

#include "documents/framework/stock_lookup.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/price_tables.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::Variant;

// The window's hooks as a local-currency sale answers them.
class TSaleHooks : public IStockLookupHooks {
 public:
  // An empty Currency is zero: no stock is held by other operations.
  Currency ExistenciaEnOtrasOperaciones() override { return {}; }
  bool LaVentaEsImportada() override { return false; }
  // The price passes through unchanged, so no import conversion enters the figures expected below.
  Currency ReturnPrecioImportado(int32_t, Currency price, Currency) override { return price; }
  void DisplayCodeForma(int) override {}
  const RegItemsProducto* LineaAnteriorSeleccionada() override { return nullptr; }
};

// The product, department, lot and stock figures come from real tables here. TStockLookup reads
// through the modules, the window and the hooks, TPriceTables wraps it, and the engine asks the
// tables. Tests edit rows in the copied company and then run the engine.
class PriceTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().FechaSistema = "15/03/2026";
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    // The connections are set up first, then the system files are opened and then the inventory
    // files. TearDown closes them in the reverse order.
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    stock = std::make_unique<TStockLookup>(*modules, window, hooks);
    tables = std::make_unique<TPriceTables>(*modules, *stock);
    context = std::make_unique<TPriceContext>(window);
    engine = std::make_unique<TPriceEngine>(*context, *tables, sources);
    // Two names mean two options, whatever further prices the cost record holds.
    context->PreciosInv = {"Detal", "Mayor", "", "", "", ""};
    context->ModifyPrecio = true;
    engine->InitPrices();
    // Chosen after InitPrices, which resets the selection.
    context->MasterPrices.ItemIndex = 1;
    window.FromCodeSelected = true;
    window.ShowExistencia = true;
    // The warehouse whose 45 units the demo company has in stock.
    window.DepParticularOrigen = 1;
  }
  void TearDown() override {
    // Each object was built over the ones released after it, so they go in reverse order, and all
    // of them before the files they read are closed.
    engine.reset();
    context.reset();
    tables.reset();
    stock.reset();
    if (modules) {  // none when the company could not be copied
      modules->InventarioFiles.InventarioCloseFiles();
      modules->SistemaFiles.SistemaCloseFiles();
    }
    InstalledCompanyTest::TearDown();
  }
  // The product row of P0003, after `change` edits it.
  TPriceProduct Product(const std::function<void(nuxtor::TNUXTORTable&)>& change = {}) {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing product is
    // only recorded as a failure here.
    EXPECT_TRUE(products.FindKey({Variant("P0003")}));
    if (change) {
      // The edit is posted to the table, so it stays for later calls in the same test.
      products.Edit();
      change(products);
      products.Post();
    }
    return ReadPriceProduct(products, "FI_CODIGO");
  }
  void Run(const TPriceProduct& product) {
    TPriceEntryRow row;
    row.CodeText = product.Codigo;
    row.CodeProduct = &product;
    engine->GetThePricesNormal(row);
  }
  // Every lot belongs to P0003 and costs 8. The arguments are the figures in which the lots
  // differ; `imported` is the price that takes the company factor, and "0" means there is none.
  void AddLot(const char* lot, int32_t random, const char* price, const char* tax, const char* imported) {
    nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
    lots.Insert();
    lots.FieldByName("FL_TIPO")->SetAsInteger(3);
    lots.FieldByName("FL_CODIGO")->SetAsString("P0003");
    lots.FieldByName("FL_LOTE")->SetAsString(lot);
    lots.FieldByName("FL_RANDOM")->SetAsInteger(random);
    lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
    lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("8"));
    lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr(price));
    lots.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(Curr(imported));
    lots.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr(tax));
    lots.Post();
  }

  TSaleHooks hooks;
  TNoPriceSources sources;
  TTransaccionData window;
  std::unique_ptr<TStockLookup> stock;
  std::unique_ptr<TPriceTables> tables;
  std::unique_ptr<TPriceContext> context;
  std::unique_ptr<TPriceEngine> engine;
};

TEST_F(PriceTablesTest, LevelsWithTheDepartmentsDiscountAndTheStock) {
  // This is the same table object the engine reads through the modules, so an index changed here
  // is the one it finds and must put back.
  nuxtor::TNUXTORTable& departments = modules->InventarioFiles.FD_CATEGORIAS;
  ASSERT_TRUE(departments.FindKey({Variant("GEN")}));
  departments.Edit();
  // 8320 sets bits 13 and 7: level 2 gets a discount and it is a percentage, the 10 in the second
  // discount field.
  departments.FieldByName("FD_INDEXPORCENT")->SetAsInteger(8320);
  departments.FieldByName("FD_PORCENTAJEDESCUENTO2")->SetAsCurrency(Curr("10"));
  departments.Post();
  // Set last, after the row was found and posted under the index in force before. The engine now
  // starts from an index it did not choose, and the last check on this table sees whether it
  // restores it.
  departments.SetIndexName("FD_KEYDESCRIPCION");

  const TPriceProduct product = Product([](nuxtor::TNUXTORTable& products) {
    products.FieldByName("FI_SUJETOACOMISION")->SetAsBoolean(true);
    products.FieldByName("FI_MONTOCOMISION")->SetAsCurrency(Curr("2.5"));
    products.FieldByName("FI_MONTOCOMISIONP")->SetAsBoolean(true);
  });
  EXPECT_EQ(product.Moneda, 1);
  EXPECT_EQ(product.Comision, Curr("2.5"));
  engine->EditCantidad = Curr("2");
  Run(product);
  ASSERT_EQ(engine->DetallePrecios.size(), 2u);
  const TRegDetallePrecios& detal = engine->DetallePrecios[0];
  EXPECT_EQ(detal.Precio, Curr("3.80"));
  // The record's tax of 0.608 is rounded to the two amount decimals.
  EXPECT_EQ(detal.Tax1, Curr("0.61"));
  EXPECT_EQ(detal.Origen, 3);
  EXPECT_EQ(detal.ExistNormal, Curr("45"));
  EXPECT_TRUE(detal.ComisionFijaP);
  const TRegDetallePrecios& mayor = engine->DetallePrecios[1];
  EXPECT_EQ(mayor.Origen, 4);
  EXPECT_EQ(engine->ItemIndex, 1);
  // 10 % of 3.80 is 0.38, which leaves 3.42. The tax is taken on that and rounded to 0.55 before
  // it is added, so the final price is 3.97. The total is 3.42 × 2 = 6.84, without tax.
  EXPECT_EQ(engine->Panel.LabelDescuento, Curr("0.38"));
  EXPECT_EQ(engine->Panel.PrecioDescuento, Curr("3.42"));
  EXPECT_EQ(engine->Panel.Taxes[0].Amount, Curr("0.55"));  // 0.5472
  EXPECT_EQ(engine->Panel.PrecioFinal, Curr("3.97"));
  EXPECT_EQ(engine->EditTotal, Curr("6.84"));
  EXPECT_EQ(departments.IndexName(), "FD_KEYDESCRIPCION") << "the departments' index is put back";

  const TPriceProduct other = Product([](nuxtor::TNUXTORTable& products) {
    products.FieldByName("FI_MONEDA")->SetAsString("US$");
    // The 2.5 posted earlier is still in the row, so the zero commission below comes from this
    // flag and not from an empty amount.
    products.FieldByName("FI_SUJETOACOMISION")->SetAsBoolean(false);
  });
  EXPECT_EQ(other.Moneda, 0) << "an unreadable currency counts as 0";
  EXPECT_EQ(other.Comision, Currency()) << "no commission unless the product is subject to one";
}

TEST_F(PriceTablesTest, LotPrices) {
  // The lots differ in their imported price: L-7 has 10 and L-8 has none. That decides which of
  // them follows the company factor further down.
  AddLot("L-7", 4711, "12", "1.92", "10");
  AddLot("L-8", 4712, "20", "3.20", "0");
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  // An index set on purpose, so that the check near the end can tell whether the lot look-ups
  // restore it.
  lots.SetIndexName("FL_KEYLOAD");
  const TPriceProduct product = Product([](nuxtor::TNUXTORTable& products) {
    products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);
  });
  window.ShowExistencia = false;

  // Selects the lot that the run then prices. The selection is made again for each lot and after
  // the factor changes.
  engine->InitComboLotesPrecios("P0003", "L-7");
  Run(product);
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->ItemIndex, 0);
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("12"));
  EXPECT_EQ(engine->DetallePrecios[0].Tax1, Curr("1.92"));
  ASSERT_NE(context->SelectDescripcion.Selected(), nullptr);
  EXPECT_EQ(context->SelectDescripcion.Selected()->NRandomLote, 4711);

  // At the company factor 4.5 the lot sells at its imported price.
  Settings().FactorAplicar = 4.5;
  engine->InitComboLotesPrecios("P0003", "L-7");
  Run(product);
  // 10 × 4.5 = 45 replaces the lot's 12. The tax follows the new price, 16 % of 45 = 7.20, instead
  // of the stored 1.92.
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("45"));
  EXPECT_EQ(engine->DetallePrecios[0].Tax1, Curr("7.20"));
  engine->InitComboLotesPrecios("P0003", "L-8");  // no imported price
  Run(product);
  // A zero imported price leaves the lot at its own 20 with its stored tax of 3.20. The factor is
  // not applied to the local price.
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("20"));
  EXPECT_EQ(engine->DetallePrecios[0].Tax1, Curr("3.20"));
  EXPECT_EQ(lots.IndexName(), "FL_KEYLOAD") << "the lots' index is put back";

  // This lot was not added, so the earlier selection is cleared instead of kept.
  engine->InitComboLotesPrecios("P0003", "L-9");
  EXPECT_EQ(context->SelectDescripcion.Selected(), nullptr);
}

}  // namespace
