// The lot window offscreen, driven with a clerk's keys: a cost and a margin
// typed and left with Tab, a lot numbered and included with Alt+I, the same
// lot chosen in the list, its cost retyped and rewritten with Alt+G; a
// repeated number refused; the lots written to the lot table and read back.
#include "inventory/editors/lot_costs_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class LotCostsFormTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    Settings().PorcentImpuesto1 = true;
    Settings().DecimalAllowMto = 2;
    Settings().UtilidadDecimal = 2;
    Settings().TipoCalculoUtilidad = 0;
    Settings().FactorAplicar = 0;
    record.MImpuesto1 = Curr("12");
    record.PorcentImp1 = true;
    record.VImpuesto1 = true;
    form = std::make_unique<TKelvoCostosLoteForm>();
  }
  void TearDown() override {
    form.reset();
    EditorsTest::TearDown();
  }
  void Show() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  static void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Focus to the cost; its text typed over; Tab to the margin, its text
  // typed over; Tab leaves it.
  void CostAndMargin(const char* cost, const char* margin) {
    form->Field(TLotField::Costo)->setFocus();
    form->Field(TLotField::Costo)->selectAll();
    Type(cost);
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Field(TLotField::Utilidad));
    form->Field(TLotField::Utilidad)->selectAll();
    Type(margin);
    Key(Qt::Key_Tab);
  }
  void Number(const char* lote) {
    form->EditLote->setFocus();
    Type(lote);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> rows;
    const std::vector<RegCostosLote>& lots = form->Model().Lots();
    for (const RegCostosLote& lot : lots)
      rows.push_back(lot.Lote + " " + lot.Costo.ToFixedString(2) + " " + lot.Precios[0].SinImpuesto.ToFixedString(2) +
                     " " + lot.Precios[0].Total.ToFixedString(2));
    return rows;
  }
  std::unique_ptr<TKelvoCostosLoteForm> form;
  RegCostos record;
};

TEST_F(LotCostsFormTest, LotIncludedRewrittenAndWrittenWithKeys) {
  nuxtor::TNUXTORTable& lots = Open("Sinvlote" + Settings().PREFIJOINV);
  nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
  form->LoadData(record, products, lots, "L1", Currency());
  Show();
  EXPECT_EQ(QApplication::focusWidget(), form->Field(TLotField::Costo));
  EXPECT_FALSE(form->ListLotes->isEnabled());
  // 7.00 at 30 %: 10.00 + 1.20 = 11.20.
  CostAndMargin("7", "30%");
  EXPECT_EQ(form->Model().Number(TLotField::SinImpuesto).Value, Curr("10"));
  EXPECT_EQ(form->Model().Number(TLotField::Total).Value, Curr("11.2"));
  Number("a");
  Alt(form->B_Incluir, Qt::Key_I);
  EXPECT_EQ(Listed(), std::vector<std::string>{"A 7.00 10.00 11.20"});
  EXPECT_TRUE(form->ListLotes->isEnabled());
  EXPECT_EQ(form->ListLotes->item(0, 0)->text(), "A");
  EXPECT_EQ(QApplication::focusWidget(), form->Field(TLotField::Costo));
  // The same number again: message 21, the list unchanged; none: message 20.
  CostAndMargin("8", "30%");
  Number("A");
  prompts.clear();
  Alt(form->B_Incluir, Qt::Key_I);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Ya existe un lote"), std::string::npos) << prompts[0];
  prompts.clear();
  Alt(form->B_Incluir, Qt::Key_I);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Indique un número de lote"), std::string::npos) << prompts[0];
  EXPECT_EQ(Listed().size(), 1u);
  // An expiry that is no date: refused before it reaches the list.
  form->EditVencimiento->setText("30%");
  Number("C");
  prompts.clear();
  Alt(form->B_Incluir, Qt::Key_I);
  EXPECT_EQ(prompts, std::vector<std::string>{kVencimientoInvalido});
  EXPECT_EQ(Listed().size(), 1u);
  form->EditVencimiento->clear();
  form->EditLote->clear();
  // Lot A chosen in the list fills the fields; "&Grabar" rewrites it.
  EXPECT_FALSE(form->B_Grabar->isEnabled());
  form->ListLotes->setFocus();
  form->ListLotes->clearSelection();
  form->ListLotes->setCurrentCell(-1, -1);
  Key(Qt::Key_Down);
  ASSERT_EQ(form->ListLotes->currentRow(), 0);
  EXPECT_EQ(form->Model().EditLote, "A");
  EXPECT_EQ(form->Model().Number(TLotField::Costo).Value, Curr("7"));
  EXPECT_TRUE(form->B_Grabar->isEnabled());
  CostAndMargin("14", "30%");
  form->EditVencimiento->setText(QString::fromStdString(DateToStr(EncodeDate(2027, 6, 1))));
  Alt(form->B_Grabar, Qt::Key_G);
  EXPECT_EQ(Listed(), std::vector<std::string>{"A 14.00 20.00 22.40"});
  // Inserted once, read back with its margin a percentage.
  form->Model().SaveData(lots, "L1");
  TKelvoCostosLoteForm again;
  again.LoadData(record, products, lots, "L1", Currency());
  ASSERT_EQ(again.Model().Lots().size(), 1u);
  const RegCostosLote& stored = again.Model().Lots()[0];
  EXPECT_EQ(stored.Costo, Curr("14"));
  EXPECT_EQ(stored.FechaVcto, DateToStr(EncodeDate(2027, 6, 1)));
  EXPECT_EQ(stored.Precios[0].Total, Curr("22.4"));
  EXPECT_TRUE(LotCostsModel::RowOf(stored).PorcentUtilidad);
  EXPECT_EQ(again.ListLotes->item(0, 3)->text().toStdString().find("22"), 0u);
}

TEST_F(LotCostsFormTest, RoundingChosenRoundsTheTotalAndExemptClearsTheTax) {
  nuxtor::TNUXTORTable& lots = Open("Sinvlote" + Settings().PREFIJOINV);
  nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
  form->LoadData(record, products, lots, "L1", Currency());
  Show();
  CostAndMargin("7", "30%");
  // "Unidad Superior" (kind 3): 12.00 = 10.71 + 1.29.
  ASSERT_EQ(QApplication::focusWidget(), form->TipoRedondeo);
  form->TipoRedondeo->setCurrentIndex(3);
  emit form->TipoRedondeo->activated(3);
  EXPECT_EQ(form->Model().Number(TLotField::Total).Value, Curr("12"));
  EXPECT_EQ(form->Model().Number(TLotField::SinImpuesto).Value, Curr("10.71"));
  // Set from code, the list changes nothing.
  form->Refresh();
  EXPECT_EQ(form->TipoRedondeo->currentIndex(), 3);
  // Exempt: no tax, kind back to none.
  form->CheckExento[0]->click();
  EXPECT_EQ(form->Model().Number(TLotField::Impuesto1).Value, Currency());
  EXPECT_EQ(form->TipoRedondeo->currentIndex(), 0);
}

}  // namespace
