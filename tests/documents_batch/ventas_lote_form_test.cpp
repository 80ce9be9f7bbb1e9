// The batch window on the demo company, offscreen: it does not open without
// charges; "&Preliminar" asks, builds the preliminary of the due customers
// and, the review not being built, says so and keeps the tables; a second
// "&Preliminar" shows the stored one; "&Avanzado" is refused meanwhile.
#include "documents/batch/ventas_lote_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/environment.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_date_edit.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class VentasLoteFormTest : public EditorsTest {
 protected:
  int Rows(const char* name) {
    nuxtor::TNUXTORTable& t = Open(name);
    const int n = t.RecordCount();
    t.Close();
    return n;
  }
};

TEST_F(VentasLoteFormTest, WithoutChargesTheWindowDoesNotOpen) {
  {
    nuxtor::TNUXTORTable& charges = Open("Scargosfijos");
    charges.First();
    while (!charges.Eof()) charges.Delete();
    charges.Close();
  }
  TKelvoVentasLoteForm window(*modules);
  EXPECT_TRUE(window.NoShowModule(false));
  EXPECT_EQ(prompts, std::vector<std::string>{"No existen cargos fijos configurados."});
}

TEST_F(VentasLoteFormTest, APreliminaryIsBuiltOnceAndThenShownAndBlocksTheAdvancedOptions) {
  TKelvoVentasLoteForm window(*modules);
  ASSERT_FALSE(window.NoShowModule(false));
  window.show();
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  window.Edit_FechaTope->SetDate(EncodeDate(year, month, 1) + 10);
  answers = {mrYes};
  QTest::mouseClick(window.B_Preliminar, Qt::LeftButton);
  const std::string pending = OpcionEnConstruccionText(19);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Elaborar proceso preliminar de Facturas en lote\nConfirme su selección ? ",
                                               pending}));
  EXPECT_EQ(window.Edit_CantidadTransacciones->text(), "2");
  EXPECT_EQ(window.Edit_UltimaFecha->text().isEmpty(), false) << "the last run shown";
  EXPECT_EQ(Rows("SFactLote"), 2);
  EXPECT_EQ(Rows("SDetalleLote"), 2);

  prompts.clear();
  QTest::mouseClick(window.B_Preliminar, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{pending}) << "the stored preliminary, no second run";
  EXPECT_EQ(Rows("SFactLote"), 2);

  prompts.clear();
  QTest::mouseClick(window.B_Avanzado, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{TKelvoVentasLoteForm::kPreliminarExiste});
  EXPECT_TRUE(window.B_Iniciar->isHidden());
}

}  // namespace
