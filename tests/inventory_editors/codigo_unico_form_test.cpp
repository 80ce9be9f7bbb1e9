// The associated codes window offscreen with a clerk's keys: plain codes
// typed and included with Enter, an offer's code kept (Alt+B: message 4);
// matrix cells generated with Alt+G and a cell's code typed in place, a code
// another product holds refused; the rows written back to the code table.
#include "inventory/editors/codigo_unico_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/matrix_cells.h"
#include "core/settings.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class CodigoUnicoFormTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    codes = &Open("SCodeBar");
    for (const TCodeRow& row : std::vector<TCodeRow>{{"P1", "P1", 0, ""}, {"X1", "P1", 0, ""},
                                                     {"OF1", "P1", 2, ""}, {"P105", "P2", 0, ""}}) {
      Add(*codes, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FBARRA_CODE")->SetAsString(row.Code);
        t.FieldByName("FBARRA_PRODUCTO")->SetAsString(row.Producto);
        t.FieldByName("FBARRA_TIPO")->SetAsInteger(row.Tipo);
        t.FieldByName("FBARRA_LOTETALLA")->SetAsString(row.LoteTalla);
      });
    }
    form = std::make_unique<TKelvoCodigoUnicoForm>(*codes);
    form->LoadInterval = 0;
    form->Model().SourceCode = "P1";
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
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int row = 0; row < form->ListCode->rowCount(); ++row)
      out.push_back(form->ListCode->item(row, column)->text().toStdString());
    return out;
  }
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (const TCodeRow& row : UniqueCodesModel::ProductRows(*codes, "P1")) out.push_back(row.Code + ":" + row.LoteTalla);
    std::sort(out.begin(), out.end());
    return out;
  }
  nuxtor::TNUXTORTable* codes = nullptr;
  std::unique_ptr<TKelvoCodigoUnicoForm> form;
};

TEST_F(CodigoUnicoFormTest, PlainCodesTypedAndAnOffersCodeKept) {
  Show();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"X1", "OF1 (Oferta o Presentación)"}));
  ASSERT_EQ(QApplication::focusWidget(), form->EditCodigo);
  QTest::keyClicks(form->EditCodigo, "n7");
  Key(Qt::Key_Return);
  EXPECT_EQ(Column(1).back(), "N7");
  EXPECT_TRUE(form->EditCodigo->text().isEmpty());
  // Another product's code is refused by name.
  QTest::keyClicks(form->EditCodigo, "p105");
  prompts.clear();
  Alt(form->B_Incluir, Qt::Key_I);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "El código único asociado ya existe para el producto <P2>");
  // The offer's line stays: message 4.
  form->EditCodigo->clear();
  form->ListCode->setCurrentCell(1, 1);
  prompts.clear();
  Alt(form->B_Borrar, Qt::Key_B);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("no puede ser eliminado"), std::string::npos) << prompts[0];
  form->ListCode->setCurrentCell(0, 1);  // X1 goes
  Alt(form->B_Borrar, Qt::Key_B);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"OF1 (Oferta o Presentación)", "N7"}));
  form->Model().ReloadData(*codes);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"N7:", "OF1:", "P1:"}));
}

TEST_F(CodigoUnicoFormTest, MatrixCellsGeneratedAndTypedInPlace) {
  form->Model().TipoInventario = 2;
  form->Cells = [] { return MatrixCellTitles({"S", "M", "L"}, {"Rojo", "Azul", "Verde"}); };
  Show();
  ASSERT_EQ(Column(0).size(), 9u);
  EXPECT_EQ(form->B_Incluir->text(), "&Generar");
  // Alt+G: P11 … P19.
  Alt(form->B_Incluir, Qt::Key_G);
  EXPECT_EQ(Column(1).front(), "P11");
  EXPECT_EQ(Column(1).back(), "P19");
  // Cell 5's code typed in place: another product's is refused, Esc keeps it.
  form->ListCode->setFocus();
  form->ListCode->setCurrentCell(4, 1);
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), form->EditTalla);
  form->EditTalla->selectAll();
  QTest::keyClicks(form->EditTalla, "p105");
  prompts.clear();
  Key(Qt::Key_Return);
  EXPECT_EQ(prompts, std::vector<std::string>{"El código ya existe para el producto "});
  EXPECT_EQ(form->ListCode->currentRow(), 4);
  EXPECT_EQ(Column(1)[4], "P15");
  EXPECT_EQ(QApplication::focusWidget(), form->ListCode);
  Key(Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), form->EditTalla) << form->ListCode->currentRow();
  form->EditTalla->selectAll();
  QTest::keyClicks(form->EditTalla, "zz5");
  Key(Qt::Key_Return);
  EXPECT_EQ(Column(1)[4], "ZZ5") << ::testing::PrintToString(Column(1)) << ::testing::PrintToString(prompts);
  Key(Qt::Key_Return);
  QTest::keyClicks(form->EditTalla, "x");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Column(1)[4], "ZZ5");
  EXPECT_TRUE(form->EditTalla->isHidden());
  // Saved: every cell's code with its cell.
  form->Model().ReloadData(*codes);
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored.size(), 11u);  // nine cells, the own code, the offer's
  EXPECT_NE(std::find(stored.begin(), stored.end(), "ZZ5:M/Azul"), stored.end());
}

}  // namespace
