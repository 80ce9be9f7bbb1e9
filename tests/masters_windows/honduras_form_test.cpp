// The Honduran numbering editor of a series on a demo company: the
// delivery-note range's warning, a counter drawn meanwhile by a posting
// kept by the save, and a counter the user changed refused with message 44
// when another process moved it.
#include "masters/honduras_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "engine/dataset/fields.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

class HondurasFormTest : public MasterCompanyTest {
 protected:
  void Fill(TqzHondurasForm& form) {
    form.EditPunto->setText("001-002");
    for (std::size_t i = 0; i < 5; ++i) {
      form.EditDesde[i]->setText("1");
      form.EditHasta[i]->setText("100000");
    }
  }
  int32_t Stored(const char* field) {
    nuxtor::TNUXTORTable& table = Open("SSistema");
    EXPECT_TRUE(table.FindKey({Variant(std::string())}));
    return table.FieldByName(field)->AsInteger();
  }
};

TEST_F(HondurasFormTest, SavesOnlyTheCountersTheUserChanged) {
  nuxtor::TNUXTORTable& table = Open("SSistema");
  TqzHondurasForm form(table);
  form.GetDatosAdicionales("");
  form.show();
  EXPECT_TRUE(form.CheckTraslados->isVisible());  // the company row
  Fill(form);
  for (std::size_t i = 0; i < 5; ++i) form.EditTipo[i]->setText("01");
  const int32_t shown = form.EditNumero[0]->text().toInt();

  // The delivery-note range names the menu's caption.
  form.EditDesde[3]->setText("100000");
  QTest::mouseClick(form.B_Aceptar, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{"Valor asignado a Rango de Notas de Entrega  no es válido."});
  EXPECT_TRUE(form.isVisible());
  form.EditDesde[3]->setText("1");

  // A posting draws an invoice number meanwhile: kept by the save.
  ASSERT_EQ(kelvo_test::RunScenario("series_counter_set",
                                    {folder, "", "NO_FACTURA", std::to_string(shown + 5)}),
            0);
  prompts.clear();
  QTest::mouseClick(form.B_Aceptar, Qt::LeftButton);
  EXPECT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_TRUE(form.UpdateDone);
  EXPECT_EQ(Stored("NO_FACTURA"), shown + 5);
  EXPECT_EQ(Stored("NO_RANGOFACTURAFIN"), 100000);
}

TEST_F(HondurasFormTest, AChangedCounterMovedMeanwhileGivesMessage44) {
  nuxtor::TNUXTORTable& table = Open("SSistema");
  TqzHondurasForm form(table);
  form.GetDatosAdicionales("");
  form.show();
  Fill(form);
  for (std::size_t i = 0; i < 5; ++i) form.EditTipo[i]->setText("01");
  form.EditNumero[0]->setText("50000");
  ASSERT_EQ(kelvo_test::RunScenario("series_counter_set", {folder, "", "NO_FACTURA", "77"}), 0);
  QTest::mouseClick(form.B_Aceptar, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{kMessage44});
  EXPECT_FALSE(form.UpdateDone);
  EXPECT_EQ(form.EditNumero[0]->text(), "77");
  EXPECT_EQ(Stored("NO_FACTURA"), 77);
  prompts.clear();
  form.EditNumero[0]->setText("50000");
  QTest::mouseClick(form.B_Aceptar, Qt::LeftButton);
  EXPECT_TRUE(form.UpdateDone);
  EXPECT_EQ(Stored("NO_FACTURA"), 50000);
}

}  // namespace
