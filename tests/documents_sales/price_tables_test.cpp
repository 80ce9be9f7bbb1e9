// The price engine's table reads on a copy of the demo company: the
// department's discounts, a lot, and the product row.
#include <gtest/gtest.h>

#include "documents/sales/price_engine.h"
#include "documents/sales/price_tables.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::Variant;

// The table reads alone; the stock look-up's operations are not used here.
class TTablesOnly : public TPriceTables {
 public:
  using TPriceTables::TPriceTables;
  void GetCostosProducto(const std::string&) override {}
  Currency FindExistencia(const std::string&, int32_t) override { return {}; }
  bool ReviewPrecioDolares(RegItemCombo&, const TLotRow&) override { return false; }
};

class PriceTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().FechaSistema = "15/03/2026";
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->InventarioFiles.InventarioOpenFiles();
  }
  void TearDown() override {
    modules->InventarioFiles.InventarioCloseFiles();
    InstalledCompanyTest::TearDown();
  }
};

TEST_F(PriceTablesTest, DepartmentLotAndProductRows) {
  TInventarioFiles& inventario = modules->InventarioFiles;
  nuxtor::TNUXTORTable& departments = inventario.FD_CATEGORIAS;
  ASSERT_TRUE(departments.FindKey({Variant("GEN")}));
  departments.Edit();
  departments.FieldByName("FD_INDEXPORCENT")->SetAsInteger(8320);
  departments.FieldByName("FD_PORCENTAJEDESCUENTO2")->SetAsCurrency(Curr("10"));
  departments.Post();
  nuxtor::TNUXTORTable& lots = inventario.FL_INVLOTES;
  lots.Insert();
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_CODIGO")->SetAsString("AB'1");
  lots.FieldByName("FL_LOTE")->SetAsString("L-7");
  lots.FieldByName("FL_RANDOM")->SetAsInteger(4711);
  lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
  lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("8"));
  lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("12"));
  lots.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(Curr("10"));
  lots.FieldByName("FL_MONTOIMPUESTO1")->SetAsCurrency(Curr("1.92"));
  lots.Post();
  lots.SetIndexName("FL_KEYLOAD");

  TTablesOnly tables(*modules);
  const std::optional<TDepartmentDiscounts> department = tables.FindDepartamento("GEN");
  ASSERT_TRUE(department.has_value());
  EXPECT_EQ(department->IndexPorcent, 8320);
  EXPECT_EQ(department->PorcentajeDescuento[1], Curr("10"));
  EXPECT_FALSE(tables.FindDepartamento("NADA").has_value());

  const std::optional<TLotRow> lot = tables.FindLote("AB'1", "L-7");
  ASSERT_TRUE(lot.has_value());
  EXPECT_EQ(lot->Random, 4711);
  EXPECT_TRUE(lot->Visible);
  EXPECT_EQ(lot->Costo, Curr("8"));
  EXPECT_EQ(lot->PrecioSinImpuesto, Curr("12"));
  EXPECT_EQ(lot->PrecioImportado, Curr("10"));
  EXPECT_EQ(lot->MontoImpuesto1, Curr("1.92"));
  EXPECT_EQ(lots.IndexName(), "FL_KEYLOAD") << "the lots' index is put back";
  EXPECT_FALSE(tables.FindLote("AB'1", "L-8").has_value());

  nuxtor::TNUXTORTable& products = inventario.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({Variant("P0003")}));
  products.Edit();
  products.FieldByName("FI_MANEJOINVENTARIO")->SetAsInteger(1);
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(3);
  products.FieldByName("FI_SUJETOACOMISION")->SetAsBoolean(true);
  products.FieldByName("FI_MONTOCOMISION")->SetAsCurrency(Curr("2.5"));
  products.FieldByName("FI_MONTOCOMISIONP")->SetAsBoolean(true);
  products.Post();
  TPriceProduct product = ReadPriceProduct(products, "FI_CODIGO");
  EXPECT_EQ(product.KeyValue, "P0003");
  EXPECT_EQ(product.Categoria, "GEN");
  EXPECT_EQ(product.ManejoInventario, 1);
  EXPECT_EQ(product.Clasificacion, 3);
  EXPECT_EQ(product.Comision, Curr("2.5"));
  EXPECT_TRUE(product.ComisionPorcent);
  EXPECT_EQ(product.Moneda, 1);
  products.Edit();
  products.FieldByName("FI_MONEDA")->SetAsString("US$");
  products.FieldByName("FI_SUJETOACOMISION")->SetAsBoolean(false);
  products.Post();
  product = ReadPriceProduct(products, "FI_CODIGO");
  EXPECT_EQ(product.Moneda, 0) << "an unreadable currency counts as 0";
  EXPECT_EQ(product.Comision, Currency()) << "no commission unless the product is subject to one";
  EXPECT_FALSE(product.ComisionPorcent);
}

}  // namespace
