// The related-items window offscreen, driven by keys: two parts typed and
// included, Enter on a part opening the quantity editor, Enter storing the
// typed quantity with the total following, Esc closing it, no closing while
// it is open; a sixth substitute refused with "&Incluir" off.
#include "inventory/pricing/windows/sustitutos_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "inventory/editors/related_editors.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class SustitutosFormTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    FormatSettings().ThousandSeparator = ',';
    FormatSettings().DecimalSeparator = '.';
    Settings().DecimalAllowMto = 2;
    Settings().DecimalAllowCtd = 2;
    for (const char* code : {"X", "Y", "S1", "S2", "S3", "S4", "S5", "S6"}) {
      Add(modules->InventarioFiles.FI_INVENTARIOS, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FI_CODIGO")->SetAsString(code);
        t.FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Item ") + code);
        t.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
        t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(true);
      });
    }
    Cost("X", "12.3456");
    Cost("Y", "3.3333");
  }
  void Cost(const char* code, const char* average) {
    RegCostos record{};
    record.CostoPromedioBs = Curr(average);
    const auto image = FixedCostosImage(record);
    Add(modules->SistemaFiles.FX_FIXED, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FX_TIPO")->SetAsString("B");
      t.FieldByName("FX_CODIGO")->SetAsString(code);
      t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    });
  }
  static void Activate(TSustitutosForm& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Types a code and leaves the field (the focus goes to "&Incluir"), then
  // presses it with the space bar.
  static void Include(TSustitutosForm& form, const char* code) {
    form.EditDesde->setFocus();
    QTest::keyClicks(form.EditDesde, code);
    QTest::keyClick(form.EditDesde, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  }
};

TEST_F(SustitutosFormTest, QuantityEditorByKeysAndTheTotal) {
  TSustitutosForm form(modules.get());
  form.SetTipoOperacion(1);
  form.MaxSustitutos = kMaxSustitutosLimit;
  form.SourceKey = "K1";
  Activate(form);
  Include(form, "X");
  Include(form, "Y");
  ASSERT_EQ(form.Lista().Count(), 2);
  EXPECT_EQ(form.Lista().Nodo(1)->_Code, "Y");
  // 1 × 12.3456 + 1 × 3.3333.
  EXPECT_EQ(form.LabelCostoMonto->text(), "15.68");

  form.ListSustitutos->setFocus();
  form.ListSustitutos->setCurrentRow(0);
  QTest::keyClick(form.ListSustitutos, Qt::Key_Return);
  ASSERT_TRUE(form.PanelEdit->isVisible());
  EXPECT_TRUE(form.ModList);
  EXPECT_TRUE(form.FNoAllowKey);
  // No closing while the editor is open.
  form.B_Salir016->click();
  EXPECT_TRUE(form.isVisible());
  form.EditNumber->selectAll();
  QTest::keyClicks(form.EditNumber, "2");
  QTest::keyClick(form.EditNumber, Qt::Key_Return);
  EXPECT_FALSE(form.PanelEdit->isVisible());
  EXPECT_FALSE(form.ModList);
  EXPECT_EQ(form.Lista().Nodo(0)->_Cantidad, Curr("2"));
  // 2 × 12.3456 + 3.3333 = 28.0245.
  EXPECT_EQ(form.LabelCostoMonto->text(), "28.02");
  EXPECT_EQ(form.TotalMostrado(), Curr("28.0245"));

  form.ListSustitutos->setCurrentRow(1);
  QTest::keyClick(form.ListSustitutos, Qt::Key_Return);
  ASSERT_TRUE(form.PanelEdit->isVisible());
  QTest::keyClick(form.EditNumber, Qt::Key_Escape);
  EXPECT_FALSE(form.PanelEdit->isVisible());
  EXPECT_TRUE(form.isVisible());
  // Delete the second part: the first is selected, the total follows.
  form.ListSustitutos->setCurrentRow(1);
  form.B_Borrar010->setFocus();
  QTest::keyClick(form.B_Borrar010, Qt::Key_Space);
  EXPECT_EQ(form.Lista().Count(), 1);
  EXPECT_EQ(form.LabelCostoMonto->text(), "24.69");
  form.B_Salir016->click();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(SustitutosFormTest, SixthSubstituteTurnsIncluirOff) {
  TSustitutosForm form(modules.get());
  form.SourceKey = "X";
  Activate(form);
  Include(form, "X");  // the product itself: refused silently
  EXPECT_EQ(form.Lista().Count(), 0);
  for (const char* code : {"S1", "S2", "S3", "S4", "S5"}) Include(form, code);
  EXPECT_EQ(form.Lista().Count(), 5);
  EXPECT_FALSE(form.B_Incluir009->isEnabled());
  EXPECT_TRUE(prompts.empty());
  form.B_Incluir009->setEnabled(true);
  Include(form, "S6");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "El número máximo de sustitutos ha sido alcanzado.");
  EXPECT_FALSE(form.B_Incluir009->isEnabled());
  EXPECT_EQ(form.Lista().Count(), 5);
}

TEST_F(SustitutosFormTest, TheProductScreensSubstitutesFillTheRowsFields) {
  // The product row's five substitute fields: a sixth line is refused.
  std::unique_ptr<TSubstitutesEditor> editor = SustitutosEditor(*modules, nullptr);
  nuxtor::TNUXTORTable& row = modules->InventarioFiles.FI_INVENTARIOS;
  row.SetIndexName("");
  ASSERT_TRUE(row.FindKey({nuxtor::Variant("X")}));
  ASSERT_EQ(CompositeParts::CamposSustitutos(row), 5);
  editor->LoadDataSustitutos(row);
  int listed = -1;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TSustitutosForm*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    poll.stop();
    // Shown is not yet active on a busy machine: the keys need the focus.
    Activate(*form);
    for (const char* code : {"S1", "S2", "S3", "S4", "S5", "S6"}) {
      form->B_Incluir009->setEnabled(true);
      Include(*form, code);
    }
    listed = form->Lista().Count();
    form->B_Salir016->click();
  });
  poll.start();
  TEditorContext context;
  context.Code = "X";
  editor->Show(nullptr, context);
  EXPECT_EQ(listed, 5);
  EXPECT_EQ(prompts, std::vector<std::string>{"El número máximo de sustitutos ha sido alcanzado."});
  // Written into the row, in list order.
  row.Edit();
  editor->SaveDataSustitutos(row);
  row.Post();
  EXPECT_EQ(row.FieldByName("FI_SUSTITUTO1")->AsString(), "S1");
  EXPECT_EQ(row.FieldByName("FI_SUSTITUTO5")->AsString(), "S5");
}

}  // namespace
