// A line's import sheet handed over and taken back, worked by hand at two
// amount decimals.
#include <gtest/gtest.h>

#include "core/import_sheet_record.h"
#include "core/settings.h"
#include "documents/purchases/line_import_sheet.h"
#include "tests/core/core_fixture.h"

namespace {

class LineImportSheetTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
  }
};

// 4 × 12.5000 at factor 6.5: FOB 50.0000, local 325.00; unit costs 12.50
// foreign and 81.25 local. The general sheet's cells are the base of the
// line's percentages.
TEST_F(LineImportSheetTest, OpenedFromTheLineAndTakenBack) {
  ImportSheet general;
  general.ArrayPlanillaCells[5] = Curr("300");
  ImportItemSheet sheet;
  TLineImportSheet::Abrir(sheet, Curr("4"), Curr("12.5"), Curr("6.5"), &general);
  EXPECT_EQ(sheet.ArrayPlanillaCells[1], Curr("50.0000"));
  EXPECT_EQ(sheet.ArrayPlanillaCells[0], Curr("6.5"));
  EXPECT_EQ(sheet.ArrayFromTable[5], Curr("300"));
  sheet.UpdateXFactorDeCambio();
  sheet.InitTabladeValores();
  EXPECT_EQ(sheet.ArrayPlanillaCells[11], Curr("325"));

  sheet.NumeroItem = "PL-7";
  const TLineImportSheet::TRegreso back = TLineImportSheet::Regresar(sheet);
  EXPECT_EQ(back.CostoFromPlanilla, Curr("12.50"));
  EXPECT_EQ(back.CostoPromedio, Curr("81.25"));
  EXPECT_EQ(back.Registro._Cantidad, Curr("4"));
  EXPECT_EQ(back.Registro._FactorCambio, Curr("6.5"));
  EXPECT_EQ(back.Registro.ValorPlanilla[1], Curr("50"));
  // The line keeps its 544 bytes whole.
  EXPECT_EQ(PlanillaFromImage(PlanillaImage(back.Registro)), back.Registro);
}

TEST_F(LineImportSheetTest, ALabelThatIsNoNumberGivesZero) {
  EXPECT_EQ(TLineImportSheet::CostoDeEtiqueta("81.25"), Curr("81.25"));
  EXPECT_EQ(TLineImportSheet::CostoDeEtiqueta(""), Currency());
  EXPECT_EQ(TLineImportSheet::CostoDeEtiqueta("abc"), Currency());
}

// Cost 1.20 at price 1.50: 20 % on the price, 25 % on the cost, 0.30 as an
// amount; a price of 0 keeps its margin.
TEST_F(LineImportSheetTest, MarginsFromThePriceAndTheNewCost) {
  const struct {
    int scheme;
    const char* percent;
  } cases[] = {{0, "20"}, {1, "25"}};
  for (const auto& c : cases) {
    Settings().TipoCalculoUtilidad = c.scheme;
    RegCostos costs;
    costs.Precios[0].TotalPrecioEx = costs.Precios[0].SinImpuesto = Curr("1.50");
    costs.Precios[0].PorcUtilEx = costs.Precios[0].PorcUtil = true;
    costs.Precios[1].TotalPrecioEx = costs.Precios[1].SinImpuesto = Curr("1.50");
    costs.Precios[2].UtilidadEx = costs.Precios[2].Utilidad = Curr("7");
    TLineImportSheet::MargenesExtranjeros(costs, Curr("1.20"));
    TLineImportSheet::MargenesNacionales(costs, Curr("1.20"));
    EXPECT_EQ(costs.Precios[0].UtilidadEx, Curr(c.percent)) << c.scheme;
    EXPECT_EQ(costs.Precios[0].Utilidad, Curr(c.percent)) << c.scheme;
    EXPECT_EQ(costs.Precios[1].UtilidadEx, Curr("0.30"));
    EXPECT_EQ(costs.Precios[1].Utilidad, Curr("0.30"));
    EXPECT_EQ(costs.Precios[2].UtilidadEx, Curr("7"));
    EXPECT_EQ(costs.Precios[2].Utilidad, Curr("7"));
  }
}

}  // namespace
