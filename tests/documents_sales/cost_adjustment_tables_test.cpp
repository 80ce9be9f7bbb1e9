// The price adjustment's costs read from a copy of the demo company: the
// product's cost record, a lot's row, and the currencies' factors (demo
// currency 2 is the dollar at 36.5).
#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "documents/sales/cost_adjustment.h"
#include "tests/core/installed_company.h"

namespace {

using nuxtor::Variant;

// Writes known costs into the opened tables of a company, then reads them back twice: through the
// table source's own lookups, and through an adjustment loaded from two lines. Both lines sell the
// same product, so differing costs can only come from where each line takes its stock. The system
// tables open before the inventory ones and close after them.
class CostAdjustmentTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().DecimalAllowMto = 2;
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
  }
  void TearDown() override {
    // A failed SetUp still leads here, possibly with no modules to close.
    if (modules) {
      modules->InventarioFiles.InventarioCloseFiles();
      modules->SistemaFiles.SistemaCloseFiles();
    }
    InstalledCompanyTest::TearDown();
  }
};

TEST_F(CostAdjustmentTablesTest, CostsLotsAndFactors) {
  nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
  ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant("P0003")}));
  // Starting from the stored image keeps whatever the record holds beyond the four costs set
  // below.
  RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  record.CostoPromedioBs = Curr("2.75");
  record.CostoActualBs = Curr("3.10");
  record.CostoActualEx = Curr("0.085");
  record.CostoReferencia = 3.5;
  fixed.Edit();
  const auto image = FixedCostosImage(record);
  fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  fixed.Post();

  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  lots.Insert();
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_CODIGO")->SetAsString("P0003");
  lots.FieldByName("FL_LOTE")->SetAsString("L-7");
  lots.FieldByName("FL_RANDOM")->SetAsInteger(41);
  lots.FieldByName("FL_COSTO")->SetAsCurrency(Curr("2.20"));
  lots.FieldByName("FL_COSTOIMPORTADO")->SetAsCurrency(Curr("0.06"));
  lots.Post();

  TCostAdjustmentTables tables(*modules);
  EXPECT_EQ(tables.CurrencyFactor(2), Curr("36.5"));
  EXPECT_EQ(tables.CurrencyFactor(9), Curr("0"));
  EXPECT_FALSE(tables.FixedCosts("NO-EXISTE").has_value());
  // Same product and lot as the row above, but random 40 against its 41: all three must match.
  EXPECT_FALSE(tables.LotCost("P0003", "L-7", 40).has_value());

  // A dollar line from the fixed record and one from the lot, in a local sale.
  RegItemsProducto plain, lot;
  for (RegItemsProducto* line : {&plain, &lot}) {
    line->Code = line->RealCode = "P0003";
    line->Cantidad = line->CantDescarga = Curr("1");
    line->MonedaOriginalProd = 2;
    line->PrecioConDescuento = line->PrecioDeVenta = Curr("3.80");
  }
  // These three fields lead this line to the lot's row; the plain line falls to the product's
  // record.
  lot._SourceItem = 1;
  lot.NloteMatriz = "L-7";
  lot.RandomLote = 41;
  CostAdjustment adj;
  adj.SourceFactor = Curr("1");
  adj.Load({&plain, &lot}, tables, "1");
  EXPECT_EQ(adj.MonedaReferencia, 2);
  EXPECT_EQ(adj.FactorReferencia, Curr("36.5"));
  EXPECT_EQ(adj.Node(0).Costo, Curr("2.75"));
  EXPECT_EQ(adj.Node(0).CostoActual, Curr("3.10"));
  EXPECT_EQ(adj.Node(0).CostoRefere, Curr("3.5"));
  EXPECT_EQ(adj.Node(0).CostoExt, Curr("0.085"));
  EXPECT_EQ(adj.Node(1).Costo, Curr("2.20"));
  // A lot holds one local cost, so it serves as both average and current.
  EXPECT_EQ(adj.Node(1).CostoActual, Curr("2.20"));
  // The lot's stored foreign cost, not a conversion: 2.20 ÷ 36.5 would be 0.0603.
  EXPECT_EQ(adj.Node(1).CostoExt, Curr("0.06"));
}

}  // namespace
