// The sales report filter window driven offscreen: the rows and groupings
// of a side and mode, the lookups by tag with their key fields, Backspace
// in a read-only edit, and values kept from one opening to the next.
#include "reports/filtro_ventas_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/prompt_service.h"

namespace {

using ::testing::ElementsAre;

// Message boxes are replaced by a handler that records the text and answers OK, so no dialog waits
// for a user. The handler captures the fixture and is therefore removed in the destructor.
class FiltroVentasTest : public ::testing::Test {
 protected:
  FiltroVentasTest() {
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
  }
  ~FiltroVentasTest() override { SetMessageDlgHandler(nullptr); }

  // The lookup callback returns whatever the answer member holds when it is called, so a test
  // changes it between clicks. It also records which lookup was asked for and the customer passed
  // along.
  void Open(TSalesFilterContext context) {
    form = std::make_unique<TKelvoFiltroVentasForm>(
        std::move(context), [this](TLookupKind kind, const std::string& customer) {
          asked.push_back(static_cast<int>(kind));
          customers.push_back(customer);
          return answer;
        });
    Show();
  }
  // Kept apart from Open so that a test can show the same form a second time. The wait is needed
  // because keyboard focus works only once the window is active.
  void Show() {
    form->ActivarOtros(true);
    form->open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // Finds the button by its object name, such as Detallar1 for tag 1; the result is null if no
  // such child exists.
  QPushButton* Lookup(int tag) { return form->findChild<QPushButton*>(QStringLiteral("Detallar%1").arg(tag)); }

  std::unique_ptr<TKelvoFiltroVentasForm> form;
  std::vector<std::string> prompts;
  std::vector<int> asked;
  std::vector<std::string> customers;
  TLookupChoice answer;
};

TEST_F(FiltroVentasTest, SalesModeZeroOffersTheCustomerSideAndTheSeries) {
  TSalesFilterContext context;
  context.SeriesKeys = {"A", "B"};
  context.ManageMonedas = true;
  Open(context);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Filtro Operaciones de Ventas"));
  EXPECT_FALSE(form->EditCategoria->isVisible());
  EXPECT_FALSE(form->EditInventario->isVisible());
  EXPECT_FALSE(form->EditProveedor->isVisible());
  EXPECT_TRUE(form->EditCliente->isVisible());
  EXPECT_TRUE(form->EditSerie->isVisible());
  // The two series keys give four entries, with "Todas" selected at first.
  EXPECT_EQ(form->EditSerie->count(), 4);
  EXPECT_EQ(form->EditSerie->currentText(), QStringLiteral("Todas"));
  EXPECT_TRUE(form->Grupo(11)->isVisible());  // "Monedas", as the launcher asked
  EXPECT_TRUE(form->Grupo(12)->isVisible());

  // Months allow totals per group; detail takes them back and hides the order.
  EXPECT_FALSE(form->CheckSubtotales->isEnabled());
  EXPECT_FALSE(form->ComboCriterio->isVisible());
  QTest::mouseClick(form->Grupo(3), Qt::LeftButton);
  EXPECT_TRUE(form->CheckSubtotales->isEnabled());
  EXPECT_TRUE(form->ComboCriterio->isVisible());
  EXPECT_EQ(form->ComboCriterio->count(), 7);
  QTest::mouseClick(form->CheckSubtotales, Qt::LeftButton);
  EXPECT_TRUE(form->Model().Subtotals());
  // Going back to detail must clear the tick in the box and in the model alike; a tick left in a
  // disabled box would keep subtotals on with no way to remove them.
  QTest::mouseClick(form->Grupo(1), Qt::LeftButton);
  EXPECT_EQ(form->Agrupacion(), 1);
  EXPECT_FALSE(form->CheckSubtotales->isEnabled());
  EXPECT_FALSE(form->CheckSubtotales->isChecked());
  EXPECT_FALSE(form->Model().Subtotals());
  EXPECT_FALSE(form->ComboCriterio->isVisible());
}

TEST_F(FiltroVentasTest, ThePurchaseSideShowsTheSupplierAndFiveCriteria) {
  TSalesFilterContext context;
  context.Compras = true;
  context.Mode = 3;
  Open(context);
  EXPECT_FALSE(form->EditCliente->isVisible());
  EXPECT_FALSE(form->EditAutorizado->isVisible());
  EXPECT_FALSE(form->EditVendedor->isVisible());
  EXPECT_TRUE(form->EditProveedor->isVisible());
  // The caption is compared with the model's own, which ties each button's number to the model's
  // numbering of groups.
  EXPECT_EQ(form->Grupo(7)->text().toStdString(), form->Model().GroupCaption(7));
  EXPECT_EQ(form->ComboCriterio->count(), 5);
  EXPECT_FALSE(form->Grupo(11)->isVisible());  // one currency only
}

TEST_F(FiltroVentasTest, LookupsFillTheEditsAndKeysAndEveryValueStaysForTheNextOpening) {
  Open(TSalesFilterContext{});
  // The authorised person asks for a customer first.
  QTest::mouseClick(Lookup(1), Qt::LeftButton);
  // The prompt names the field by its label on the form, and the empty list checked below shows
  // that the lookup itself never ran.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Debe especificarse el campo de " + form->Label(TSalesFilterRow::Cliente)->text().toStdString());
  EXPECT_TRUE(asked.empty());

  form->EditCliente->setFocus();
  // Typed key by key, as a user would, so that the edit's own change handling takes part.
  QTest::keyClicks(form->EditCliente, QStringLiteral("C0001"));
  answer = {"A1", "Ana Pérez"};
  QTest::mouseClick(Lookup(1), Qt::LeftButton);
  // The lookup receives the customer typed in the edit. The edit then shows the person's name
  // while KeyAutorizado keeps the code.
  EXPECT_THAT(customers, ElementsAre("C0001"));
  EXPECT_EQ(form->EditAutorizado->text(), QStringLiteral("Ana Pérez"));
  EXPECT_EQ(form->KeyAutorizado, "A1");
  // Another customer drops the person chosen for the first.
  QTest::keyClick(form->EditCliente, Qt::Key_2);
  EXPECT_TRUE(form->EditAutorizado->text().isEmpty());
  EXPECT_TRUE(form->KeyAutorizado.empty());

  answer = {"D02", "Depósito Este"};
  QTest::mouseClick(Lookup(2), Qt::LeftButton);
  EXPECT_EQ(form->EditDeposito->text(), QStringLiteral("Depósito Este"));
  EXPECT_EQ(form->KeyDeposito, "D02");
  answer = {"V7", "Pedro"};
  QTest::mouseClick(Lookup(3), Qt::LeftButton);
  // The salesperson's edit shows the code, unlike the warehouse edit above, which shows the name.
  EXPECT_EQ(form->EditVendedor->text(), QStringLiteral("V7"));
  answer = {"T1", "Visa"};
  QTest::mouseClick(Lookup(9), Qt::LeftButton);
  // One Backspace empties the whole field together with its key, even though the edit held four
  // letters.
  QTest::keyClick(form->EditTarjetas, Qt::Key_Backspace);
  EXPECT_TRUE(form->EditTarjetas->text().isEmpty());
  EXPECT_TRUE(form->KeyTarjetas.empty());
  // Nothing chosen leaves the edit empty.
  answer = {};
  QTest::mouseClick(Lookup(3), Qt::LeftButton);
  EXPECT_TRUE(form->EditVendedor->text().isEmpty());

  QTest::mouseClick(form->Grupo(6), Qt::LeftButton);
  form->EditCliente->setFocus();
  // Alt+A presses the accept button by its shortcut. Focus is set first so that there is a focused
  // widget to receive the key.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
  // The button clicks once its press is shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
  EXPECT_EQ(form->result(), mrOk);
  EXPECT_FALSE(form->isVisible());
  Show();
  // The 2 typed earlier was appended to C0001, hence C00012. The same form object is shown again,
  // so edits, keys and the chosen grouping must all survive the closing.
  EXPECT_EQ(form->EditCliente->text(), QStringLiteral("C00012"));
  EXPECT_EQ(form->EditDeposito->text(), QStringLiteral("Depósito Este"));
  EXPECT_EQ(form->KeyDeposito, "D02");
  EXPECT_EQ(form->Agrupacion(), 6);
  EXPECT_TRUE(form->Grupo(6)->isChecked());
}

}  // namespace
