// The price column of the product look-ups: the level's price in the
// document's currency, a lot product's first visible lot at every level,
// and one cost-record read per product per window.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "documents/sales/lookup_prices.h"
#include "tests/core/core_fixture.h"

namespace {

class FakeReader : public TLookupPriceReader {
 public:
  std::map<std::string, RegCostos> Records;
  std::map<std::string, TLotePrecio> Lots;
  int Reads = 0;
  std::optional<RegCostos> ReadCostos(const std::string& code) override {
    ++Reads;
    auto found = Records.find(code);
    if (found == Records.end()) return std::nullopt;
    return found->second;
  }
  std::optional<TLotePrecio> PrimerLote(const std::string& code) override {
    auto found = Lots.find(code);
    if (found == Lots.end()) return std::nullopt;
    return found->second;
  }
};

class LookupPricesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    RegCostos record;
    record.MImpuesto1 = Curr("16");
    record.PorcentImp1 = true;
    record.Precios[1].SinImpuesto = Curr("10");
    record.Precios[1].MtoImpuesto1 = Curr("1.60");
    record.Precios[1].TotalPrecio = Curr("11.60");
    record.Precios[1].TotalPrecioEx = Curr("2.50");
    reader.Records["P1"] = record;
    reader.Records["L1"] = record;
    TLotePrecio lot;
    lot.PrecioSinImpuesto = Curr("8");
    lot.MontoImpuesto1 = Curr("1.28");
    lot.Impuesto1Visible = true;
    lot.PrecioImportado = Curr("10");
    reader.Lots["L1"] = lot;
    column.Level = 2;
    column.Impuesto1 = true;
  }
  FakeReader reader;
  TLookupPrices column{reader};
};

TEST_F(LookupPricesTest, TheLevelsPriceInTheDocumentsCurrency) {
  const TLookupProduct local{"P1", 0, 1};
  EXPECT_EQ(column.Text(local), "           10.00");
  column.DisplayIVAGrid = true;
  EXPECT_EQ(column.Value(local), Curr("11.60"));
  // In the transaction currency (code 2 at 4.00): a local product ÷ factor,
  // a product in that currency its foreign price plus tax 1.
  column.Moneda.SelectorVisible = true;
  column.Moneda.SelectorIndex = 1;
  column.Moneda.CodeMonedaCurso = 2;
  column.Moneda.FactorCambio = Curr("4");
  EXPECT_EQ(column.Value(local), Curr("2.90"));
  EXPECT_EQ(column.Value({"P1", 0, 2}), Curr("2.90"));  // 2.50 + 0.40
  column.DisplayIVAGrid = false;
  EXPECT_EQ(column.Value(local), Curr("2.50"));
  EXPECT_EQ(column.Value({"P1", 0, 2}), Curr("2.50"));
  column.Moneda.FactorCambio = Currency();
  EXPECT_EQ(column.Value(local), Currency());
  // A product without a cost record shows 0.
  column.Moneda = TSaleCurrency{};
  EXPECT_EQ(column.Value({"NADA", 0, 1}), Currency());
}

TEST_F(LookupPricesTest, ALotProductShowsItsFirstLotAtEveryLevel) {
  const TLookupProduct lots{"L1", 1, 1};
  EXPECT_EQ(column.Value(lots), Curr("8"));
  column.Level = 5;
  column.DisplayIVAGrid = true;
  EXPECT_EQ(column.Value(lots), Curr("9.28"));
  // With the company's factor 4.5 the imported 10.00 gives 45.00 + 7.20.
  column.Clear();
  column.FactorAplicar = Curr("4.5");
  EXPECT_EQ(column.Value(lots), Curr("52.20"));
  column.DisplayIVAGrid = false;
  EXPECT_EQ(column.Value(lots), Curr("45"));
  // A fixed tax is its amount; an exempt product or an inactive tax none.
  RegCostos record;
  record.MImpuesto1 = Curr("3");
  EXPECT_EQ(column.GetImpuesto(record, 1, Curr("45")), Curr("3"));
  record.Excento1 = true;
  EXPECT_EQ(column.GetImpuesto(record, 1, Curr("45")), Currency());
  record.Excento1 = false;
  column.Impuesto1 = false;
  EXPECT_EQ(column.GetImpuesto(record, 1, Curr("45")), Currency());
}

TEST_F(LookupPricesTest, EachProductsRecordIsReadOncePerWindow) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 20000; ++i) column.Value({"P" + std::to_string(i), 0, 1});
  }
  EXPECT_EQ(column.Reads(), 20000);
  EXPECT_EQ(reader.Reads, 20000);
}

}  // namespace
