// The returned-cheques window, reached by class name as the customer
// screens reach it, driven by a clerk's keys.
#include "inquiry/leaves/resumen_clientes_form.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "core/data/data_modules.h"
#include "core/shell/window_factory.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Drives the returned-cheques window from opening to closing and compares its labels, list and
// buttons with rows written beforehand. SetUp registers the window with the shared modules, and
// Open asks for it by class name with its properties. The window is modal, so a test hands its
// steps to WhenModal first and then calls Open, which returns once those steps have closed the
// window. The Add methods write cheques and the summary row to one table, told apart by FCH_TIPO,
// and the receivables to another.
Currency Money(const char* text) { return Currency::Parse(text); }

class ResumenClientesTest : public LeafTest {
 protected:
  void SetUp() override {
    LeafTest::SetUp();
    RegisterResumenClientesForm(*modules);
    // The working date, 10 March 2024. Days of cheques not yet replaced and of the last sale are
    // counted up to it, so the expected 9 and 5 depend on it.
    Settings().FechaSistema = "10/03/2024";
  }
  // Pass 0 as `replaced` for a cheque still outstanding: its payment date is then left unset.
  void AddCheque(TDateTime issued, TDateTime replaced, const char* amount) {
    AddRow("SClientesDetalle", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCH_CLIENTE")->SetAsString("C1");
      t.FieldByName("FCH_TIPO")->SetAsInteger(0);
      t.FieldByName("FCH_DOCUMENTO")->SetAsString("77");
      t.FieldByName("FCH_FECHA")->SetAsDateTime(issued);
      if (replaced > 0) t.FieldByName("FCH_FECHAPAGO")->SetAsDateTime(replaced);
      t.FieldByName("FCH_MONTO")->SetAsCurrency(Money(amount));
    });
  }
  void AddSummary() {
    AddRow("SClientesDetalle", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCH_CLIENTE")->SetAsString("C1");
      t.FieldByName("FCH_TIPO")->SetAsInteger(1);
      t.FieldByName("FCH_MAXVENTA")->SetAsCurrency(Money("900.00"));
      t.FieldByName("FCH_FECHA")->SetAsDateTime(EncodeDate(2024, 3, 5));
      t.FieldByName("FCH_MONTO")->SetAsCurrency(Money("113.00"));
      t.FieldByName("FCH_DOCUMENTO")->SetAsString("F-77");
    });
  }
  void AddReceivable(int kind, const char* balance) {
    nuxtor::TNUXTORTable& t = modules->ClientesFiles.FCC_CLIENTE;
    // Opened only on first use; later calls append to the same open table.
    if (!t.Active()) modules->ClientesFiles.ClientesCxCOpenFiles();
    t.Append();
    t.FieldByName("FCC_CODIGO")->SetAsString("C1");
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
    // The counter gives each receivable its own number: R1, R2 and so on.
    t.FieldByName("FCC_NUMERO")->SetAsString("R" + std::to_string(++receivable_));
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Money(balance));
    t.Post();
  }
  // Returns false when the window had nothing to show and never opened.
  bool Open(bool allow_delete, const std::string& code = "C1") {
    TWindowRequest request;
    request.ClassName = "TqzResumenClientesForm";
    request.Properties = {{"CodeCliente", QString::fromStdString(code)}, {"AllowDelete", allow_delete}};
    return ShowRegisteredWindow(request);
  }
  // Space activates a focused push button, so this works as a clerk's key would.
  static void Press(QPushButton* button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }
  using LeafTest::Open;
  int receivable_ = 0;
};

TEST_F(ResumenClientesTest, NothingToShowIsMessageNineAndNoWindow) {
  EXPECT_FALSE(Open(false, "NADIE"));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Archivo sin información.");
}

TEST_F(ResumenClientesTest, SummaryRowOnlyListsNothingAndOffersMas) {
  // A summary row alone is enough for the window to open, though there are no cheques to list.
  AddSummary();
  bool checked = false;
  WhenModal<TqzResumenClientesForm>([&](TqzResumenClientesForm& w) {
    // Waits with events running, since the label may be filled only after the window is up.
    QTRY_VERIFY(!w.LabelRegistros->text().isEmpty());
    EXPECT_FALSE(w.ListaCheques->isEnabled());
    EXPECT_EQ(w.LabelRegistros->text(), "Registros : 0");
    EXPECT_FALSE(w.B_Mas->isHidden());
    EXPECT_TRUE(w.B_Borrar->isHidden());  // AllowDelete false
    w.Seleccion(1);
    EXPECT_FALSE(w.B_Borrar->isEnabled());
    // Reached only if the steps above did not return early, so the check after Open proves that
    // they ran.
    checked = true;
    Press(w.B_Aceptar);
  });
  EXPECT_TRUE(Open(false));
  EXPECT_TRUE(checked);
}

TEST_F(ResumenClientesTest, ReplacedChequesDeletedAndTheBalancesRead) {
  AddSummary();
  // Written out of date order on purpose: the list must sort them as December, February, March.
  AddCheque(EncodeDate(2024, 3, 1), 0, "30.00");
  AddCheque(EncodeDate(2023, 12, 28), EncodeDate(2023, 12, 28), "20.00");
  AddCheque(EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 5), "15.00");
  AddReceivable(1, "100.00");
  AddReceivable(2, "20.00");
  AddReceivable(5, "30.00");
  AddReceivable(11, "10.00");
  AddReceivable(4, "50.00");
  // Queued before the window opens, because the confirmation appears while the modal steps are
  // running.
  answers = {mrYes};  // "Eliminar transacción(es). Confirme su selección ?"
  bool checked = false;
  WhenModal<TqzResumenClientesForm>([&](TqzResumenClientesForm& w) {
    QTRY_COMPARE(w.LabelRegistros->text(), QString("Registros : 3"));
    EXPECT_EQ(w.LabelMonto->text(), "Monto     : 65.00");
    const QTreeWidget& list = *w.ListaCheques;
    EXPECT_EQ(list.topLevelItem(0)->text(4), "0");   // replaced the day it was issued
    EXPECT_EQ(list.topLevelItem(1)->text(4), "4");   // 01/02 to 05/02
    EXPECT_EQ(list.topLevelItem(2)->text(4), "9");   // 01/03 to the working date
    // Marks the two cheques with a payment date, 20.00 and 15.00. Deleting them takes the total
    // from 65.00 to 30.00.
    w.Seleccion(3);  // "Marcar los repuestos"
    ASSERT_TRUE(w.B_Borrar->isEnabled());
    Press(w.B_Borrar);
    EXPECT_EQ(w.LabelRegistros->text(), "Registros : 1");
    EXPECT_EQ(w.LabelMonto->text(), "Monto     : 30.00");
    Press(w.B_Mas);
    // Kinds 1 and 2 make the balance, 100 + 20. Kinds 5 and 11 make the advances, 30 + 10. Kind 4
    // enters neither, and the net is 120 − 40 = 80.
    QTRY_COMPARE(w.LabelSaldo->text().trimmed(), QString("120.00"));
    EXPECT_EQ(w.LabelAdelanto->text().trimmed(), "40.00");
    EXPECT_EQ(w.LabelNeto->text().trimmed(), "80.00");
    EXPECT_EQ(w.LabelMaxVenta->text().trimmed(), "900.00");
    EXPECT_TRUE(w.LabelVenta->text().contains("F-77")) << w.LabelVenta->text().toStdString();
    EXPECT_TRUE(w.LabelVenta->text().endsWith("Días : 5")) << w.LabelVenta->text().toStdString();
    // On the balances page this button only leads back to the list; a second press is needed to
    // close the window.
    Press(w.B_Aceptar);  // back to the list
    EXPECT_EQ(w.windowTitle(), "Cheques Devueltos");
    checked = true;
    Press(w.B_Aceptar);
  });
  EXPECT_TRUE(Open(true));
  EXPECT_TRUE(checked);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Eliminar transacción(es). Confirme su selección ?"}));
  // Reads through a newly opened table, so the check rests on what was stored and not on what the
  // window shows.
  TReturnedCheques read_back(LeafTest::Open("SClientesDetalle"));
  ASSERT_TRUE(read_back.TieneChequesDevueltos("C1"));
  ASSERT_EQ(read_back.ReadCheques().size(), 1u);
  EXPECT_EQ(read_back.ReadCheques()[0].Monto, Money("30.00"));
}

}  // namespace
