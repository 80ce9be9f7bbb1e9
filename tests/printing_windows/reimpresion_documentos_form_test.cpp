// The reprint window driven offscreen: its kind list after the visible menu,
// the status list per kind, the document look-ups and what a cancel or a
// Backspace leaves, the default dates.
#include "printing/windows/reimpresion_documentos_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/live_menu.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/shell/document_browser.h"
#include "tests/support/fake_leaf.h"
#include "tests/core/installed_company.h"

namespace {

// Drives the reprint window on an installed company. The menu source and the document browsers are
// process-wide hooks, so they are cleared after each test, before the base class takes the company
// down; otherwise a later test could call a lambda whose captured locals are gone.
class ReimpresionFormTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
  }
  void TearDown() override {
    SetLiveMenuSource(nullptr);
    SetDocumentBrowser(nullptr);
    SetSalesDocumentBrowser(nullptr);
    SetPurchaseDocumentBrowser(nullptr);
    InstalledCompanyTest::TearDown();
  }
  // Opens the window in purchases (0), sales (1) or banks (2) mode. The mode travels as a property
  // and is set before show(), so the window has it when it appears. Waiting for exposure makes the
  // later visibility checks and mouse clicks meaningful. The caller owns the form.
  std::unique_ptr<TKelvoReimpresionDocumentosForm> Show(int mode) {
    auto form = std::make_unique<TKelvoReimpresionDocumentosForm>(*modules);
    form->setProperty("SourceOperacion", mode);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
};

TEST_F(ReimpresionFormTest, TheKindsFollowTheVisibleMenuAndTheStatusListTheKind) {
  // Invoices hidden from this user: layaways come first.
  SetLiveMenuSource([](const std::string& name) -> std::optional<TLiveMenuItem> {
    // The second value is the item's visibility, false for invoices alone. The "&" of a caption
    // does not reach the kind list, where "&Apartados" reads "Apartados " with a blank at the end.
    return TLiveMenuItem{name == "Menu_Facturas" ? "&Facturas" : name == "Menu_Apartados" ? "&Apartados" : "&Otro",
                         name != "Menu_Facturas"};
  });
  auto sales = Show(1);
  ASSERT_GT(sales->DbTipo->count(), 0);
  EXPECT_EQ(sales->DbTipo->itemText(0), "Apartados ");
  EXPECT_EQ(sales->DbTipo->count(), 5);
  // The kind comes from the entry and not from its position: the first row gives 14 here because
  // invoices are hidden.
  EXPECT_EQ(sales->Selection().Kind, 14);
  EXPECT_EQ(Items(sales->DbStatus), (QStringList{"Procesada", "Pendiente", "Tránsito"}));
  EXPECT_FALSE(sales->ComboEmail->isVisible());
  EXPECT_FALSE(sales->DbTipoImpresion->isVisible());
  EXPECT_EQ(sales->FechaDesde->text(), QString::fromStdString(Settings().FechaSistema));
  sales->close();
  // Clears the menu source, so the purchases window is not filtered by the lambda above.
  SetLiveMenuSource(nullptr);

  auto purchases = Show(0);
  // The entry is found by its stored data, so the test does not depend on the row it lands on.
  // findData gives -1 when it is absent, which the next check catches.
  const int order = purchases->DbTipo->findData(QString::fromStdString(ReprintSelection::KindEntries(0)[2]));
  ASSERT_GE(order, 0);
  purchases->DbTipo->setCurrentIndex(order);  // purchase orders (5)
  EXPECT_EQ(purchases->Selection().Kind, 5);
  EXPECT_EQ(Items(purchases->DbStatus), (QStringList{"Procesada", "Pendiente", "Tránsito"}));
  // The third status is chosen on purpose: the next kind has only two, so index 2 would be out of
  // range and the selection has to return to 0.
  purchases->DbStatus->setCurrentIndex(2);
  purchases->DbTipo->setCurrentIndex(0);  // purchases (6)
  EXPECT_EQ(Items(purchases->DbStatus), (QStringList{"Procesada", "Pendiente"}));
  EXPECT_EQ(purchases->DbStatus->currentIndex(), 0);
  purchases->close();
}

TEST_F(ReimpresionFormTest, LookupsFillTheNumbersACancelAndBackspaceEmptyThem) {
  RegUnicoOperacion chosen;
  chosen.NAutoInc = 77;
  chosen.U_Code = "00000042";
  chosen.FEmision = EncodeDate(2026, 2, 3);
  // The opener captures this by reference, so flipping it turns the following look-ups into
  // cancels without installing a new browser.
  bool answer = true;
  std::vector<TDocumentBrowserRequest> requests;
  const TDocumentBrowserOpener opener = [&](QWidget*, const TDocumentBrowserRequest& request) {
    requests.push_back(request);
    TDocumentBrowserResult result;
    // A result whose Chosen is left unset is what the window takes as a cancel.
    if (answer) result.Chosen = chosen;
    return result;
  };
  SetSalesDocumentBrowser(opener);
  SetDocumentBrowser(opener);
  // The purchases are chosen in their own browser, told it is for a reprint.
  std::vector<TPurchaseBrowserRequest> purchase_requests;
  SetPurchaseDocumentBrowser([&](QWidget* owner, const TPurchaseBrowserRequest& request) {
    purchase_requests.push_back(request);
    // Passes on to the common opener, so both browsers share one answer.
    return opener(owner, request);
  });

  auto sales = Show(1);
  QTest::mouseClick(sales->B_Desde, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].SourceName, "Información de Ventas");
  EXPECT_TRUE(requests[0].CheckedOpt.Contains(static_cast<TOpInventario>(11)));
  EXPECT_TRUE(requests[0].CheckedStatus.Contains(2));  // the browser's "Procesadas"
  EXPECT_FALSE(requests[0].CheckedStatus.Contains(1));
  EXPECT_EQ(sales->EditDesde->text(), "00000042");
  // One look-up on "Desde" fills both ends of the range as well as the date, shown day first: 3
  // February 2026 becomes 03/02/2026.
  EXPECT_EQ(sales->EditHasta->text(), "00000042");
  EXPECT_EQ(sales->FechaHasta->text(), "03/02/2026");
  TReprintRange range = ReprintSelection(sales->Selection()).Range();
  // With both numbers present the range names no index; once one is emptied it falls back to the
  // date index.
  EXPECT_EQ(range.Index, "");
  // Backspace empties the field; without both numbers the keys are not used.
  sales->EditDesde->setFocus();
  // A single Backspace clears all eight digits, not just the last one.
  QTest::keyClick(sales->EditDesde, Qt::Key_Backspace);
  EXPECT_EQ(sales->EditDesde->text(), "");
  range = ReprintSelection(sales->Selection()).Range();
  EXPECT_EQ(range.Index, "FTI_KEYFECHA");
  // A cancelled sales look-up leaves the field empty.
  answer = false;
  QTest::mouseClick(sales->B_Hasta, Qt::LeftButton);
  // The field held 00000042 from the first look-up, so an empty text shows the cancel cleared it.
  EXPECT_EQ(sales->EditHasta->text(), "");
  sales->close();

  // A cancelled purchases look-up leaves it as it was.
  answer = true;
  auto purchases = Show(0);
  QTest::mouseClick(purchases->B_Desde, Qt::LeftButton);
  EXPECT_EQ(purchases->EditDesde->text(), "00000042");
  ASSERT_EQ(purchase_requests.size(), 1u);
  EXPECT_TRUE(purchase_requests[0].InsideReprint);
  EXPECT_TRUE(purchase_requests[0].CheckedOpt.Contains(static_cast<TOpInventario>(6)));
  answer = false;
  QTest::mouseClick(purchases->B_Desde, Qt::LeftButton);
  EXPECT_EQ(purchases->EditDesde->text(), "00000042");
  purchases->close();
}

}  // namespace

namespace {

// The banks mode, the e-mail box and the mail account command.
class ReimpresionBancosCorreoTest : public ReimpresionFormTest {
 protected:
  // Undoes what the banks test registers before the parent clears its own hooks.
  void TearDown() override {
    SetRecordChooser(nullptr);
    UnregisterWindowClass("TKelvoInfoBeneficiariosForm");
    ReimpresionFormTest::TearDown();
  }
};

TEST_F(ReimpresionBancosCorreoTest, BanksNeedABankAndThePayeeIsForChequesAlone) {
  auto banks = Show(2);
  EXPECT_FALSE(banks->ComboEmail->isVisible());
  // Both the start button and the document look-up must refuse while no bank is chosen. The
  // prompts are cleared on each turn, so exactly one message is expected per button.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{banks->B_Iniciar015, banks->B_Desde}) {
    prompts.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{"Seleccione un banco primero."});
  }
  nuxtor::TNUXTORTable& bancos = modules->BancosFiles.FB_BANCO;
  bancos.First();
  ASSERT_FALSE(bancos.Eof()) << "the demo has banks";
  const QString bank = QString::fromStdString(bancos.FieldByName("FB_NOCUENTA")->AsString());
  banks->EditCliente->setFocus();
  QTest::keyClicks(banks->EditCliente, bank);
  // Return commits the typed account number; the description and the filter are then filled from
  // the matching row.
  QTest::keyClick(banks->EditCliente, Qt::Key_Return);
  EXPECT_EQ(banks->Label4->text().toStdString(), bancos.FieldByName("FB_DESCRIPCION")->AsString());
  EXPECT_EQ(banks->FiltrosBanco().Banco, bank.toStdString());

  nuxtor::TNUXTORTable& payees = modules->BancosFiles.FBB_BENEFICIA;
  // The fake payee window answers only with a code, so a row with that code has to exist for its
  // name to be found.
  payees.Append();
  payees.FieldByName("FBB_CODIGO")->SetAsString("B900");
  payees.FieldByName("FBB_DESCRIPCION")->SetAsString("Servicios Eléctricos");
  payees.Post();
  // The program's own payees without the accounting data: their browser.
  RegisterFakeLeaf("TKelvoInfoBeneficiariosForm", [](const QDialog&) { return std::string("B900"); });
  QTest::mouseClick(banks->B_Beneficiario, Qt::LeftButton);
  EXPECT_EQ(banks->EditBeneficiario->text(), "B900");
  EXPECT_EQ(banks->LabelNameBeneficiario->text(), "Servicios Eléctricos");
  // An unknown code typed and left empties both.
  banks->EditBeneficiario->setFocus();
  QTest::keyClick(banks->EditBeneficiario, Qt::Key_X);
  QTest::keyClick(banks->EditBeneficiario, Qt::Key_Return);
  EXPECT_EQ(banks->EditBeneficiario->text(), "");
  EXPECT_EQ(banks->LabelNameBeneficiario->text(), "");
  // Fills the payee again, so that the emptying by the change of type can be seen.
  QTest::mouseClick(banks->B_Beneficiario, Qt::LeftButton);
  banks->DbTipo->setCurrentIndex(kBancoDepositos);
  EXPECT_EQ(banks->EditBeneficiario->text(), "") << "a new type empties the payee";
  EXPECT_FALSE(banks->B_Beneficiario->isEnabled());
  banks->close();
}

TEST_F(ReimpresionBancosCorreoTest, TheEmailBoxGivesTheCustomersAddressOrTheTypedOne) {
  // Set before the window opens; the second window below, opened with it off, hides the box.
  Settings().AllowEnvioEmail = true;
  auto sales = Show(1);
  ASSERT_TRUE(sales->ComboEmail->isVisible());
  nuxtor::TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  customers.First();
  ASSERT_FALSE(customers.Eof());
  const std::string customer = customers.FieldByName("FC_CODIGO")->AsString();
  // Writes a known address to the first customer, so the look-up does not depend on the demo data.
  customers.Edit();
  customers.FieldByName("FC_EMAIL")->SetAsString("compras@cliente.com");
  customers.Post();
  EXPECT_EQ(sales->GetEmailDisponibles(customer), "compras@cliente.com");
  // Without a customer code there is no row to take an address from, and the answer is empty.
  EXPECT_EQ(sales->GetEmailDisponibles(""), "");
  sales->ComboEmail->setEditText("otro@cliente.com");
  // A typed address wins over the customer's stored one.
  EXPECT_EQ(sales->GetEmailDisponibles(customer), "otro@cliente.com");
  EXPECT_EQ(sales->ComboEmail->count(), 2) << "a valid typed address joins the list";
  // A text that is not an address is kept for the mail to fail on (not
  // printed instead); opening the list empties it.
  sales->ComboEmail->setEditText("no es correo");
  EXPECT_EQ(sales->GetEmailDisponibles(customer), "no es correo");
  // Still 2: the invalid text was returned but not added to the list.
  EXPECT_EQ(sales->ComboEmail->count(), 2);
  sales->ComboEmail->showPopup();
  EXPECT_EQ(sales->ComboEmail->currentText(), "");
  sales->ComboEmail->hidePopup();
  sales->close();
  Settings().AllowEnvioEmail = false;
  auto plain = Show(1);
  EXPECT_FALSE(plain->ComboEmail->isVisible());
  plain->close();
}

TEST_F(ReimpresionBancosCorreoTest, TheMailCommandOpensTheAccountDialogWhenTheMetricsFolderExists) {
  // Puts the metrics folder under the company's data folder, where the test can create and remove
  // it. It must exist before the window opens for the command to be in the menu.
  Settings().EXECPATH = Settings().DATABASEPATH;
  const QString metrics = QString::fromStdString(ResolvePath(Settings().EXECPATH + Settings().METRICSPATH));
  QDir().mkpath(metrics);
  auto sales = Show(1);
  QStringList commands;
  for (QAction* action : sales->findChild<QMenu*>("CommandMenu")->actions())
    if (action->data().toInt() == kCmdEmail) commands << action->text();
  EXPECT_EQ(commands, QStringList{"Configurar Correos"});
  QString title;
  // The account dialog is modal and would hold up the command below, so its closing is queued
  // first. If no dialog appears the title stays empty and the check after it fails.
  QTimer::singleShot(0, [&title] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    title = dialog->windowTitle();
    QTest::mouseClick(dialog->findChild<QPushButton*>("B_Salida005"), Qt::LeftButton);
  });
  sales->WMSysCommand(kCmdEmail);
  EXPECT_EQ(title, "Panel de Configuración");
  sales->close();
  // With the folder gone, a newly opened window must leave the command out of its menu.
  QDir(metrics).removeRecursively();
  auto without = Show(1);
  for (QAction* action : without->findChild<QMenu*>("CommandMenu")->actions())
    EXPECT_NE(action->data().toInt(), kCmdEmail);
  without->close();
}

}  // namespace
