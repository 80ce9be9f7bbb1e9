// The stock editor's window driven by keys offscreen: Enter opens a line,
// the stock typed, Enter, the location typed, Enter closes it, Esc closes
// the window; the rows it writes read back.
#include "inventory/editors/existencias_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/widgets/kelvo_number_edit.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class ExistenciasFormTest : public EditorsTest {
 protected:
  // Runs `drive` on the window once it is modal.
  void WhenShown(std::function<void(TKelvoExistenciasForm&)> drive) {
    poll.setInterval(10);
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [this, drive] {
      auto* form = qobject_cast<TKelvoExistenciasForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      poll.stop();
      drive(*form);
    });
    poll.start();
  }
  TEditorContext Context() {
    TEditorContext c;
    c.Operation = 2;
    c.Code = "P0001";
    c.Depositos = true;
    c.Name = "Harina";
    c.Capacidad = Curr("12");
    return c;
  }
  QTimer poll;
};

TEST_F(ExistenciasFormTest, KeysTypeAStockAndALocationThatTheSaveWrites) {
  TProductEditors editors = DefaultProductEditors();
  std::unique_ptr<TStockEditor> editor = ExistenciasStockEditor(*modules, editors);
  TStockFigures figures;
  figures.Minima = Curr("5");
  editor->Figures = &figures;
  std::string first;  // the first line's warehouse
  int32_t warehouse = 0;
  Currency before;
  WhenShown([&](TKelvoExistenciasForm& form) {
    if (form.ListProductos->rowCount() == 0) {
      ADD_FAILURE() << "sin lineas";
      return form.done(mrOk);
    }
    // Focus moves by keys only in the active window; a busy machine may not have activated it yet.
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    first = form.ListProductos->item(0, 0)->text().toStdString();
    warehouse = form.Lines.Lines()[0]._Deposito;
    before = form.Lines.Lines()[0].Existencia;
    form.ListProductos->setFocus();
    QTest::keyClick(form.ListProductos, Qt::Key_Return);
    EXPECT_TRUE(form.PanelEdit->isVisible());
    EXPECT_TRUE(form.focusWidget() == form.EditNumber);
    form.EditNumber->selectAll();
    QTest::keyClicks(form.EditNumber, "25");
    QTest::keyClick(form.EditNumber, Qt::Key_Return);
    EXPECT_TRUE(form.focusWidget() == form.EditPuesto);
    QTest::keyClicks(form.EditPuesto, "B-7");
    QTest::keyClick(form.EditPuesto, Qt::Key_Return);
    EXPECT_FALSE(form.PanelEdit->isVisible());
    EXPECT_EQ(form.ListProductos->item(0, 2)->text(), "B-7");
    // A maximum below the minimum becomes the minimum on leaving it.
    form.E_Maxima->setFocus();
    form.E_Maxima->selectAll();
    QTest::keyClicks(form.E_Maxima, "2");
    form.E_Minima->setFocus();
    if (const char* path = std::getenv("KELVO_SCREENSHOT")) form.grab().save(path);
    // Esc goes where the clerk's keys go: to the field that has the focus.
    QTest::keyClick(form.E_Minima, Qt::Key_Escape);
    if (form.isVisible()) {
      ADD_FAILURE() << "Esc no cerró la ventana";
      form.done(mrOk);
    }
  });
  editor->Show(nullptr, Context());
  ASSERT_FALSE(poll.isActive());
  EXPECT_EQ(figures.Maxima, Curr("5"));
  const Currency total = figures.Existencia;
  EXPECT_EQ(editor->Lines()->Lines()[0].Existencia, Curr("25"));
  EXPECT_EQ(total, editor->Lines()->TotExistencia());
  nuxtor::TNUXTORTable& stock = Open("SinvDep" + Settings().PREFIJOINV);
  editor->SaveData(stock, "P0001", true, 0);
  ASSERT_TRUE(stock.FindKey({nuxtor::Variant(4), nuxtor::Variant("P0001"), nuxtor::Variant(warehouse),
                             nuxtor::Variant(""), nuxtor::Variant(0)}))
      << first;
  EXPECT_EQ(stock.FieldByName("FT_EXISTENCIA")->AsCurrency(), Curr("25")) << before.ToPlainString();
  EXPECT_EQ(stock.FieldByName("FT_PUESTO")->AsString(), "B-7");
}

TEST_F(ExistenciasFormTest, AProductWithMovementsChangesOnlyLocationsAndLotsDoNotOpen) {
  TProductEditors editors = DefaultProductEditors();
  std::unique_ptr<TStockEditor> editor = ExistenciasStockEditor(*modules, editors);
  TStockFigures figures;
  figures.NoModify = true;
  editor->Figures = &figures;
  WhenShown([&](TKelvoExistenciasForm& form) {
    EXPECT_TRUE(form.Warning_Existencia->isVisible());
    QTest::keyClick(form.ListProductos, Qt::Key_Return);
    EXPECT_TRUE(form.PanelEdit->isVisible());
    EXPECT_TRUE(form.EditNumber->isReadOnly());
    EXPECT_TRUE(form.focusWidget() == form.EditPuesto);
    QTest::keyClick(form.EditPuesto, Qt::Key_Escape);
    EXPECT_FALSE(form.PanelEdit->isVisible());
    form.done(mrOk);
  });
  editor->Show(nullptr, Context());
  // A lot product without lots: message 22, no line to open.
  editor->CleanForm();
  TEditorContext lots = Context();
  lots.CostKind = 1;
  WhenShown([&](TKelvoExistenciasForm& form) {
    EXPECT_EQ(form.ListProductos->rowCount(), 0);
    QTest::keyClick(form.ListProductos, Qt::Key_Return);
    EXPECT_FALSE(form.PanelEdit->isVisible());
    form.done(mrOk);
  });
  prompts.clear();
  editor->Show(nullptr, lots);
  EXPECT_EQ(prompts, std::vector<std::string>{"No existen lotes asignados."});
}

}  // namespace
