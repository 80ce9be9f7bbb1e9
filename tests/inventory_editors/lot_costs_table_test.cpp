// The lot costs model on the lot table of a company: lots inserted once,
// rewritten only while no other station changed them, read back.
#include <gtest/gtest.h>

#include "inventory/editors/lot_costs.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class LotCostsTableTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
    Settings().TipoCalculoUtilidad = 0;
    Settings().FactorAplicar = 0;
    lots = &Open("Sinvlote" + Settings().PREFIJOINV);
    products = &Open("Sinventario" + Settings().PREFIJOINV);
    record.MImpuesto1 = Curr("12");
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
  }
  // A lot of cost `cost` and margin 30 % typed and included.
  static void Include(LotCostsModel& model, const char* lote, const char* cost) {
    model.KeyPress(TLotField::Costo);
    model.SetText(TLotField::Costo, cost);
    model.FieldLeft(TLotField::Costo);
    model.KeyPress(TLotField::Utilidad);
    model.SetText(TLotField::Utilidad, "30%");
    model.FieldLeft(TLotField::Utilidad);
    model.EditLote = lote;
    ASSERT_EQ(model.Incluir(), 0);
  }
  // FL_LOTE, FL_COSTO and FL_PRECIO of the product's rows, in key order.
  std::vector<std::string> Stored() {
    std::vector<std::string> rows;
    nuxtor::TNUXTORTable& t = Open("Sinvlote" + Settings().PREFIJOINV);
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FL_CODIGO")->AsString() != "L1") continue;
      rows.push_back(t.FieldByName("FL_LOTE")->AsString() + " " + t.FieldByName("FL_COSTO")->AsCurrency().ToFixedString(2) +
                     " " + t.FieldByName("FL_PRECIO")->AsCurrency().ToFixedString(2) +
                     (t.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean() ? " %" : ""));
    }
    return rows;
  }

  nuxtor::TNUXTORTable* lots = nullptr;
  nuxtor::TNUXTORTable* products = nullptr;
  RegCostos record;
};

TEST_F(LotCostsTableTest, SavedOnceRewrittenUnlessChangedElsewhere) {
  LotCostsModel model;
  model.LoadData(record, *products, *lots, "L1", Currency());
  EXPECT_FALSE(model.ListEnabled());
  Include(model, "A", "7.00");  // 10.00 + 1.20
  Include(model, "B", "14.00");  // 20.00 + 2.40
  model.SaveData(*lots, "L1");
  // Saving changes nothing in the editor; the product screen reloads it
  // after the commit, and a second save then inserts nothing again.
  model.LoadData(record, *products, *lots, "L1", Currency());
  model.SaveData(*lots, "L1");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"A 7.00 11.20 %", "B 14.00 22.40 %"}));

  ASSERT_EQ(model.Lots().size(), 2u);
  EXPECT_EQ(model.Lots()[1].Precios[0].Utilidad, "30.00%");
  EXPECT_FALSE(model.Lots()[0].AddNodo);
  // Both rewritten with cost 8.00 and 16.00; meanwhile another station
  // changes A's cost.
  for (int index : {0, 1}) {
    model.SelectLot(index);
    model.KeyPress(TLotField::Costo);
    model.SetText(TLotField::Costo, index == 0 ? "8.00" : "16.00");
    model.FieldLeft(TLotField::Costo);
    ASSERT_EQ(model.Incluir(index), 0);
  }
  nuxtor::TNUXTORTable& other = Open("Sinvlote" + Settings().PREFIJOINV);
  for (other.First(); !other.Eof(); other.Next()) {
    if (other.FieldByName("FL_LOTE")->AsString() != "A") continue;
    other.Edit();
    other.FieldByName("FL_COSTO")->SetAsCurrency(Curr("7.50"));
    other.Post();
  }
  model.RebuildData(*products, *lots, "L1");
  EXPECT_TRUE(model.WarningCosto);
  // 16 ÷ 0.7 = 22.8571 + 12 % 2.7429 = 25.60.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"A 7.50 11.20 %", "B 16.00 25.60 %"}));
}

}  // namespace
