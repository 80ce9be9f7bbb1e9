// The control numbers window driven by keys on the demo company: "&Iniciar"
// lists the documents with their proposed numbers, the inline editor opens
// with Enter and moves with Page Down, End and Home, Esc closes it keeping
// the list; an edited number renumbers the rows after it; "&Grabar" writes
// them; no match says "Archivo sin información.".
#include "closing/generar_controles_form.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "core/prompt_service.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

using nuxtor::Variant;

class GenerarControlesFormTest : public AnulacionTest {
 protected:
  void AddInvoices(int count) {
    for (int i = 0; i < count; ++i) {
      header.Append();
      posting::TRowWriter w{header};
      w.S("FTI_DOCUMENTO", NumeroDocumento(200 + i, 8));
      w.I("FTI_TIPO", 11);
      w.I("FTI_STATUS", 1);
      w.B("FTI_VISIBLE", true);
      w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 10));
      w.I("FTI_TOTALPAGINAS", i == 1 ? 3 : 1);
      header.Post();
    }
  }
};

TEST_F(GenerarControlesFormTest, ListEditRenumberAndSaveByKeys) {
  AddInvoices(20);
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return text.find("Confirme") != std::string::npos ? mrYes : mrOk;
  });
  TKelvoGenerarControlesForm form(*modules);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.EditControl->setText("1001");
  QTest::mouseClick(form.B_Inicio015, Qt::LeftButton);
  ASSERT_EQ(form.Rows().size(), 20u);
  EXPECT_EQ(form.Rows()[0].Control, "1001");
  EXPECT_EQ(form.Rows()[1].Control, "1002-1004");
  EXPECT_EQ(form.Rows()[2].Control, "1005");
  EXPECT_TRUE(form.B_Guardar012->isEnabled());

  QTreeView* list = form.ListaOperaciones;
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(form.PanelEdit->isVisible());
  EXPECT_EQ(form.ItemControl->text(), "1001");
  QTest::keyClick(form.ItemControl, Qt::Key_PageDown);
  EXPECT_EQ(form.CurrentRow(), 8);
  EXPECT_TRUE(form.PanelEdit->isVisible());
  QTest::keyClick(form.ItemControl, Qt::Key_End);
  EXPECT_EQ(form.CurrentRow(), 19);
  QTest::keyClick(form.ItemControl, Qt::Key_Home);
  EXPECT_EQ(form.CurrentRow(), 0);
  QTest::keyClick(form.ItemControl, Qt::Key_Escape);
  EXPECT_FALSE(form.PanelEdit->isVisible());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Rows().size(), 20u);

  // Row 5 edited to 2000, renumbered from there.
  for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(form.CurrentRow(), 4);
  form.ItemControl->selectAll();
  QTest::keyClicks(form.ItemControl, "2000");
  QTest::keyClick(form.ItemControl, Qt::Key_Return);
  EXPECT_EQ(form.Rows()[4].Control, "2000");
  form.Menu_NumerarClick();
  EXPECT_EQ(form.Rows()[3].Control, "1006");  // rows 1 to 4 kept
  EXPECT_EQ(form.Rows()[5].Control, "2001");
  // From a range: refused.
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(form.ItemControl, Qt::Key_Down);
  QTest::keyClick(form.ItemControl, Qt::Key_Escape);
  prompts.clear();
  form.Menu_NumerarClick();
  EXPECT_EQ(prompts, std::vector<std::string>{"No es posible iniciar el proceso."});

  prompts.clear();
  QTest::mouseClick(form.B_Guardar012, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito.");
  header.Refresh();
  header.SetIndexName("FTI_KEYDOCUMENTO");
  ASSERT_TRUE(header.FindKey({Variant(11), Variant(1), Variant("00000205")}));
  EXPECT_EQ(header.FieldByName("FTI_NUMEROCONTROL")->AsString(), "2001");

  // Nothing matches now but the parked kinds: the message, list disabled.
  form.CheckVentas->setChecked(false);
  prompts.clear();
  QTest::mouseClick(form.B_Inicio015, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  EXPECT_FALSE(list->isEnabled());
}

}  // namespace
