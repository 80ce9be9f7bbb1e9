// The matrix window offscreen with a clerk's keys: axis values typed and
// entered (commas dropped, a case-blind duplicate not added), Alt+I, a
// loaded value kept (Alt+B: message 4) while one added since goes, and the
// axes written into the category row.
#include "inventory/editors/select_matriz.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/settings.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class SelectMatrizTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    form = std::make_unique<TSelectMatriz>();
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
  std::vector<std::string> Listed(int axis) const {
    std::vector<std::string> out;
    for (int row = 0; row < form->EjeArray[axis]->count(); ++row)
      out.push_back(form->EjeArray[axis]->item(row)->text().toStdString());
    return out;
  }
  std::unique_ptr<TSelectMatriz> form;
};

TEST_F(SelectMatrizTest, ValuesEnteredKeptAndWritten) {
  nuxtor::TNUXTORTable& categories = Open("Scategoria" + Settings().PREFIJOINV);
  categories.Append();
  categories.FieldByName("FD_CODIGO")->SetAsString("ROPA2");
  categories.FieldByName("FD_DESCRIPCION")->SetAsString("Ropa de niños");
  form->Model().LoadData(categories);  // a new row: no values
  form->Model()._Modify = false;
  Show();
  ASSERT_EQ(QApplication::focusWidget(), form->Buscar[0]);
  for (const char* typed : {"S", "m,l"}) {
    QTest::keyClicks(form->Buscar[0], typed);
    Key(Qt::Key_Return);
  }
  QTest::keyClicks(form->Buscar[0], "ML");
  Alt(form->B_Incluir, Qt::Key_I);
  EXPECT_EQ(Listed(0), (std::vector<std::string>{"S", "ml"}));
  EXPECT_TRUE(form->Buscar[0]->text().isEmpty());
  form->Buscar[1]->setFocus();
  QTest::keyClicks(form->Buscar[1], "Rojo");
  Key(Qt::Key_Return);
  QTest::keyClicks(form->Buscar[1], "Ni");
  QTest::sendKeyEvent(QTest::Click, form->Buscar[1], Qt::Key_Ntilde, QString::fromUtf8("ñ"), Qt::NoModifier);
  QTest::keyClicks(form->Buscar[1], "o");
  Key(Qt::Key_Return);
  // Added since loading: removable without _Modify.
  form->EjeArray[1]->setFocus();
  form->EjeArray[1]->setCurrentRow(0);
  Alt(form->B_Borrar, Qt::Key_B);
  EXPECT_EQ(Listed(1), std::vector<std::string>{"Niño"});
  categories.FieldByName("FD_TALLAS_EJEY")->SetAsInteger(0);
  form->Model().SaveData(categories);
  categories.Post();
  EXPECT_EQ(categories.FieldByName("FD_TALLAS_EJEX")->AsInteger(), 2);
  EXPECT_EQ(categories.FieldByName("FD_DETALLE_EJEY")->AsString(), std::string("Ni\xF1o\r\n"));
  // Loaded again: a stored value is kept (message 4).
  form->close();
  form->Model().LoadData(categories);
  form->Refresh();
  Show();
  form->EjeArray[0]->setFocus();
  form->EjeArray[0]->setCurrentRow(0);
  prompts.clear();
  Alt(form->B_Borrar, Qt::Key_B);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("no puede ser eliminado"), std::string::npos) << prompts[0];
  EXPECT_EQ(Listed(0), (std::vector<std::string>{"S", "ml"}));
}

}  // namespace
