// A product chosen for a new review line: refused when not kept at average
// cost (74) or inactive (47); priced at the customer's default level, in
// local currency or converted by the customer currency's factor.
#include "documents/batch/preliminary_insert.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/batch/batch_lines.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

TBatchProduct Product() {
  TBatchProduct p;
  p.Codigo = "P0001";
  p.Descripcion = "Servicio";
  p.Moneda = "1";
  p.Costos.MImpuesto1 = C("16");
  p.Costos.PorcentImp1 = true;
  p.Costos.CostoPromedioBs = C("90");
  p.Costos.Precios[0].SinImpuesto = C("100");
  p.Costos.Precios[1].SinImpuesto = C("450");
  p.Costos.Precios[1].TotalPrecioEx = C("80");
  return p;
}

class PreliminaryInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Settings();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    Settings().CodigoMonedaLocal = "1";
  }
  void TearDown() override { Settings() = saved_; }
  TKelvoSettings saved_;
};

TEST_F(PreliminaryInsert, RefusedProductsGiveTheirMessage) {
  TBatchProduct promedio = Product();
  promedio.ManejoInventario = 1;
  EXPECT_EQ(ChooseInsertProduct(promedio, {}).Message, 74);
  TBatchProduct inactive = Product();
  inactive.Status = false;
  EXPECT_EQ(ChooseInsertProduct(inactive, {}).Message, 47);
}

TEST_F(PreliminaryInsert, PricesFollowTheCustomersLevelAndCurrency) {
  // National, level 1, taxed: 100.00 + 16.00.
  TInsertChoice national = ChooseInsertProduct(Product(), {});
  ASSERT_EQ(national.Message, 0);
  EXPECT_EQ(national.Panel->Precio, C("100"));
  EXPECT_EQ(national.Panel->Impuesto1, C("16"));
  EXPECT_EQ(national.Panel->Total, C("116"));
  EXPECT_EQ(national.Line.CostoVenta, C("90"));
  EXPECT_EQ(national.Line.Moneda, 1);

  // Exempt: no tax.
  TInsertCustomer exempt;
  exempt.Exento = true;
  TInsertChoice free = ChooseInsertProduct(Product(), exempt);
  EXPECT_EQ(free.Panel->Impuesto1, Currency());
  EXPECT_EQ(free.Line.Iva, Currency());

  // Foreign at 4.5, level 2, the product in local currency: 450.00 / 4.5.
  TInsertCustomer foreign;
  foreign.Importado = true;
  foreign.Moneda = "2";
  foreign.CodigoMoneda = 2;
  foreign.Nivel = 2;
  foreign.FactorMoneda = C("4.5");
  TInsertChoice converted = ChooseInsertProduct(Product(), foreign);
  EXPECT_EQ(converted.Panel->Precio, C("100"));
  EXPECT_EQ(converted.Panel->Impuesto1, C("16"));
  EXPECT_EQ(converted.Line.CostoVenta, C("20")) << "90.00 / 4.5";
  EXPECT_EQ(converted.Line.Factor, C("4.5"));
  EXPECT_EQ(converted.Line.Moneda, 2);

  // The product in the customer's currency: its foreign price, factor 1.
  TBatchProduct own = Product();
  own.Moneda = "2";
  TInsertChoice same = ChooseInsertProduct(own, foreign);
  EXPECT_EQ(same.Panel->Precio, C("80"));
  EXPECT_EQ(same.Line.Factor, kUno);
}

}  // namespace
