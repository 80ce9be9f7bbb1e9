// The supplier documents' totals window on a copied demo company, alone (as
// a purchase order's): the layout of the order's default masks, the
// configuration copy with what it stores read back from the users table,
// acceptance, a stored header reloaded, dates and the keys of a clerk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/kelvo_total_compras_form.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/documents_purchases/when_modal.h"

namespace {

// Shows the purchase order's totals window with chosen masks and checks its layout, amounts, dates
// and messages, and what its configuration copy stores. Two bit masks decide which fields are
// shown and which are read-only; their stored form is an entry in the user's FlagTransaccion
// bytes. Open fills in masks and totals before Show lays the window out. Configure runs the modal
// copy, and Flag reads the stored bytes back. Messages collect in prompts and are answered with
// the current value of answer.
constexpr int32_t kOrdenShown = 0x10F89, kOrdenReadOnly = 1;
// Byte offset of entry 10, the index that Open also puts in IndexUsersArray; the two must agree.
// Within the entry the shown mask is read at +12 and the read-only mask at +16.
constexpr std::size_t kEntry = 10 * kRegUsersConfigEspecialSize;  // the purchase order's

// Reads four bytes with the lowest first, so 81 1F 21 00 gives 0x211F81. Each byte is widened to
// unsigned before the shift, so a high top byte cannot overflow a signed int.
int32_t At(const std::vector<uint8_t>& b, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}


class TotalComprasFormTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.FleteScompras1 = false;
    s.ShowShadow = true;
    if (!modules->SistemaFiles.F_USUARIOS.Active()) modules->SistemaFiles.SistemaOpenFiles();
    modules->ProveedoresFiles.ProveedoresOpenFiles(false);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      // The value is read when the message appears, so a test can change answer between two runs
      // of the same window.
      return answer;
    });
  }
  void TearDown() override {
    windows.clear();
    modules->ProveedoresFiles.ProveedoresCloseFiles();
    PaymentTest::TearDown();
  }

  nuxtor::TNUXTORTable& Users() {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.F_USUARIOS;
    // Selects the index by code and leaves the table on user 1, so that callers can read or edit
    // the current row at once. Both the index and the position stay as set here.
    t.SetIndexName("CODIGO");
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(std::string("1"))}));
    return t;
  }
  std::vector<uint8_t> Flag() { return Users().FieldByName("FlagTransaccion")->AsBytes(); }
  void SetFlag(const std::vector<uint8_t>& bytes) {
    nuxtor::TNUXTORTable& t = Users();
    t.Edit();
    t.FieldByName("FlagTransaccion")->SetAsBytes(bytes);
    t.Post();
  }

  // The purchase order's totals window with its default masks, lines of
  // 1,000.00 taxed 160.00.
  TKelvoTotalComprasForm& Open(int32_t shown = kOrdenShown, int32_t read_only = kOrdenReadOnly) {
    windows.push_back(std::make_unique<TKelvoTotalComprasForm>(modules.get()));
    TKelvoTotalComprasForm& f = *windows.back();
    f.TipoOperacion = 5;
    f.IndexUsersArray = 10;
    f.RealConfig = f.CMenuConfig = f.ExitCMenuConfig = shown;
    f.RealReadOnly = f.CMenuReadOnlyConfig = f.ExitCReadOnlyConfig = read_only;
    // The defaults are always the order's own, whatever masks the caller passes, so a test can
    // start from other masks and see the defaults restored.
    f.ValoresDefecto = kOrdenShown;
    f.ReadOnlyDefecto = kOrdenReadOnly;
    f.RegTotal.T_Neto = Curr("1000");
    f.RegTotal.T_BaseImponible = Curr("1000");
    f.RegTotal.T_Impuesto1 = Curr("160");
    f.setWindowTitle("Totalizar Orden de Compra");
    return f;
  }
  void Show(TKelvoTotalComprasForm& f) {
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  }
  // Runs the configuration copy of `f` with `act`.
  void Configure(TKelvoTotalComprasForm& f, std::function<void(TKelvoTotalComprasForm&)> act) {
    bool seen = false;
    WhenModal<TKelvoTotalComprasForm>([&](TKelvoTotalComprasForm& copy) {
      seen = true;
      act(copy);
      if (copy.isVisible()) QTest::mouseClick(copy.B_Cancelar002, Qt::LeftButton);
    });
    f.ConfigurarVentana();
    EXPECT_TRUE(seen);
  }
  static int Top(TKelvoTotalComprasForm& f, int tab) { return f.FieldOfTab(tab)->y(); }

  std::vector<std::unique_ptr<TKelvoTotalComprasForm>> windows;
  TModalResult answer = mrOk;
};

TEST_F(TotalComprasFormTest, TheOrderDefaultsShowTheirEightFieldsAndShrinkTheWindow) {
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  std::vector<int> shown;
  for (int tab = 0; tab <= 21; ++tab)
    if (tab != 12 && tab != 19 && f.FieldOfTab(tab)->isVisible()) shown.push_back(tab);
  // The tabs are the bits set in the shown mask: 0x10F89 has bits 0, 3, 7 to 11 and 16.
  EXPECT_EQ(shown, (std::vector<int>{0, 3, 7, 8, 9, 10, 11, 16}));
  // The due days beside the due date; the gross shown and not changeable.
  EXPECT_TRUE(f.Edit_DiasVencimiento->isVisible());
  EXPECT_EQ(f.Edit_DiasVencimiento->y(), f.Edit_FVencimiento->y());
  EXPECT_EQ(f.Label_DiasVencimiento->y(), f.findChild<QLabel*>("LEdit_FVencimiento")->y());
  // The read-only mask of 1 sets bit 0, the gross. Being disabled it cannot take the focus, so the
  // first control is the next shown field, the freight.
  EXPECT_FALSE(f.Edit_Bruto->isEnabled());
  EXPECT_EQ(f.FirstControl, f.Edit_Flete);
  EXPECT_EQ(f.LastControl, f.Memo_Despacho);
  // Stacked from 8, 31 pixels a row; the freight's label 3 below it.
  EXPECT_EQ(Top(f, 0), 8);
  EXPECT_EQ(Top(f, 3), 39);
  EXPECT_EQ(f.findChild<QLabel*>("LEdit_Flete")->y(), 42);
  EXPECT_EQ(f.DetalleFlete->y(), 42);
  EXPECT_EQ(Top(f, 7), 70);
  EXPECT_FALSE(f.ShapeDivisor->isVisible());
  EXPECT_FALSE(f.Edit_CentroDeCosto->isVisible());
  EXPECT_FALSE(f.BInfoCentro_006->isVisible());
  // The taxes are not shown: the net is the gross.
  EXPECT_EQ(f.Edit_TotalNeto->Value(), Curr("1000"));
}

TEST_F(TotalComprasFormTest, TheCostCentreShowsOnlyWithCentresInUseAndEndsTheFields) {
  TKelvoTotalComprasForm& f = Open();
  // Set before Show, since the layout decides then whether the cost centre appears. Its button
  // then takes the place of the dispatch text as the last control.
  f.ActiveCentroCosto = true;
  Show(f);
  EXPECT_TRUE(f.Edit_CentroDeCosto->isVisible());
  EXPECT_TRUE(f.BInfoCentro_006->isVisible());
  EXPECT_EQ(f.BInfoCentro_006->y(), f.Edit_CentroDeCosto->y());
  EXPECT_EQ(f.LastControl, f.BInfoCentro_006);
}

TEST_F(TotalComprasFormTest, AClerkTabsThroughTheShownFieldsAndPageDownGoesToTheLast) {
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  ASSERT_EQ(QApplication::focusWidget(), f.Edit_Flete);
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* w = QApplication::focusWidget();
    // The focus may sit on a part inside a compound field, so the walk goes up to the widget that
    // lies directly on the scroll content and takes its name. If the focus is lost, an empty name
    // is recorded and the comparison fails.
    while (w != nullptr && w->parentWidget() != nullptr && w->parentWidget()->objectName() != "BackScrollContent")
      w = w->parentWidget();
    order.push_back(w != nullptr ? w->objectName().toStdString() : "");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ComboOperacion", "Edit_FEmision", "EditLibro", "Edit_FVencimiento",
                                              "Edit_DiasVencimiento", "Memo_Despacho"}));
  f.Edit_Flete->setFocus();
  QTest::keyClick(f.Edit_Flete, Qt::Key_PageDown);
  EXPECT_EQ(QApplication::focusWidget(), f.Memo_Despacho);
  QTest::keyClick(f.Memo_Despacho, Qt::Key_PageUp);
  EXPECT_EQ(QApplication::focusWidget(), f.Edit_Flete);
}

TEST_F(TotalComprasFormTest, FreightTypedByKeysIsAddedToTheNet) {
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  f.Edit_Flete->setFocus();
  QTest::keyClicks(f.Edit_Flete, "5%");
  QTest::keyClick(f.Edit_Flete, Qt::Key_Tab);
  // 5 % of the gross of 1,000.00 is 50.00, worked out when Tab leaves the field.
  EXPECT_EQ(f.DetalleFlete->text(), "50.00");
  EXPECT_TRUE(f.DetalleFlete->isVisible());
  EXPECT_EQ(f.Edit_TotalNeto->Value(), Curr("1050"));  // no tax shown
}

TEST_F(TotalComprasFormTest, TheConfigurationCopyShowsEveryFieldWhereDesignedAndStoresOneHiddenField) {
  // A 600-byte field: written back whole, the bytes outside the entry kept.
  std::vector<uint8_t> before(600);
  // The pattern i * 7, cut to a byte, gives neighbouring bytes different values, so a shifted or
  // overwritten part of the field shows up in the comparison below.
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 7);
  SetFlag(before);
  // This window is never shown, so its fields keep their designed places and serve as the measure
  // for the copy, which must not stack its fields as a working window does.
  TKelvoTotalComprasForm designed(modules.get());
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  Configure(f, [&](TKelvoTotalComprasForm& copy) {
    EXPECT_EQ(copy.windowTitle(), "Configuración de Totalizar Orden de Compra");
    EXPECT_EQ(copy.B_Aceptar001->text(), "&Grabar");
    EXPECT_TRUE(copy.Label_Config->isVisible());
    // The setting is off while the copy is open and must be on again once it has closed, as
    // checked after Configure.
    EXPECT_FALSE(Settings().AllowAsociar);
    for (int tab : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20}) {
      SCOPED_TRACE(tab);
      EXPECT_TRUE(copy.FieldOfTab(tab)->isVisible());
      EXPECT_EQ(copy.FieldOfTab(tab)->y(), designed.FieldOfTab(tab)->y());
    }
    // A field the masks hide is marked off; the fixed fields are disabled.
    EXPECT_EQ(ComponentTag(copy.Edit_Descuento1), kTagCampoApagado);
    EXPECT_EQ(ComponentTag(copy.Edit_Flete), kTagCampo);
    EXPECT_FALSE(copy.Edit_TotalNeto->isEnabled());
    // The menu works on the focused field, so the focus is set before each popup: the freight is
    // first found included and then hidden, and the gross is found not modifiable.
    copy.Edit_Flete->setFocus();
    copy.MenuConfigFormaPopup();
    EXPECT_TRUE(copy.Incluir1->isChecked());
    copy.Ocultar1->trigger();
    copy.Edit_Bruto->setFocus();
    copy.MenuConfigFormaPopup();
    EXPECT_TRUE(copy.Nomodificable1->isChecked());
    QTest::mouseClick(copy.B_Aceptar001, Qt::LeftButton);
    EXPECT_FALSE(copy.isVisible());
  });
  const std::vector<uint8_t> after = Flag();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(kFlagTransaccionSize));
  // Hiding the freight clears bit 3, which turns 0x10F89 into 0x10F81. Adding bits 12 and 21 gives
  // 0x211F81; bit 7 was already set.
  EXPECT_EQ(At(after, kEntry + 12), 0x211F81);  // fixed fields 7, 12 and 21 included
  EXPECT_EQ(At(after, kEntry + 16), 1);
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Only the eight bytes of the two masks may differ. Past the 600 bytes written at the start,
    // the stored field must hold zeros.
    if (i >= kEntry + 12 && i < kEntry + 20) continue;
    ASSERT_EQ(after[i], i < before.size() ? before[i] : 0) << i;
  }
  EXPECT_EQ(f.ExitCMenuConfig, 0x211F81);
  EXPECT_EQ(f.ExitCReadOnlyConfig, 1);
  EXPECT_TRUE(Settings().AllowAsociar);
  // The working window keeps its layout.
  EXPECT_TRUE(f.Edit_Flete->isVisible());
}

TEST_F(TotalComprasFormTest, RestoringTheDefaultsAsksAndOnlyYesWrites) {
  // The window starts from masks other than the defaults, so a write of the defaults can be told
  // apart from no write.
  TKelvoTotalComprasForm& f = Open(0x7FFF, 0);
  const std::vector<uint8_t> before = Flag();
  Show(f);
  // After either refusal the copy is still open and Configure cancels it, so each round also shows
  // that cancelling stores nothing.
  for (TModalResult a : {mrNo, mrCancel}) {
    answer = a;
    Configure(f, [&](TKelvoTotalComprasForm& copy) {
      copy.Restablecer1->trigger();
      EXPECT_EQ(prompts.back(), "Restablecer valores por defecto. Confirme su selección ?");
      EXPECT_TRUE(copy.isVisible());
    });
    EXPECT_EQ(Flag(), before);
  }
  answer = mrYes;
  Configure(f, [&](TKelvoTotalComprasForm& copy) {
    copy.Restablecer1->trigger();
    EXPECT_FALSE(copy.isVisible());
  });
  const std::vector<uint8_t> after = Flag();
  EXPECT_EQ(At(after, kEntry + 12), 0x10F89);
  EXPECT_EQ(At(after, kEntry + 16), 1);
  EXPECT_EQ(f.ExitCMenuConfig, 0x10F89);
}

TEST_F(TotalComprasFormTest, AFailedWriteIsShownAndLeavesTheRowAsItWas) {
  const std::vector<uint8_t> before = Flag();
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  // The hook throws as the row is about to be posted, which makes the store fail after the edit
  // has begun. The copy must show the text and stay open, and Configure then cancels it.
  modules->SistemaFiles.F_USUARIOS.BeforePost = [](nuxtor::TDataSet&) {
    throw std::runtime_error("fallo simulado");
  };
  Configure(f, [&](TKelvoTotalComprasForm& copy) {
    copy.Edit_Flete->setFocus();
    copy.MenuConfigFormaPopup();
    copy.Ocultar1->trigger();
    QTest::mouseClick(copy.B_Aceptar001, Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "fallo simulado");
    EXPECT_TRUE(copy.isVisible());
  });
  // The hook is taken off so that later posts on this table work again.
  modules->SistemaFiles.F_USUARIOS.BeforePost = nullptr;
  EXPECT_EQ(Flag(), before);
}

TEST_F(TotalComprasFormTest, AcceptanceRefusesANegativeNetAndABlankRequiredCostCentre) {
  {
    TKelvoTotalComprasForm& f = Open(0x7F);
    Show(f);
    f.Edit_Descuento1->setText("100%");
    // Setting the text by code does not leave the field, so the exit handler is called by hand.
    // The discount of 100 % uses up the 1,000.00 and the further 500 takes the net below zero.
    f.Edit_BrutoExit(f.Edit_Descuento1);
    f.Edit_Descuento2->setText("500");
    f.Edit_BrutoExit(f.Edit_Descuento2);
    // Makes sure that the net really is negative; otherwise the refusal checked next would prove
    // nothing.
    ASSERT_LT(f.Edit_TotalNeto->Value(), Currency());
    f.B_Aceptar001Click(1);
    EXPECT_EQ(prompts, (std::vector<std::string>{"No se pueden registrar transacciones con montos negativos"}));
    EXPECT_FALSE(f.OkTotal);
  }
  prompts.clear();
  {
    TKelvoTotalComprasForm& f = Open();
    f.ActiveCentroCosto = f.AllowCObligatorio = true;
    Show(f);
    QTest::mouseClick(f.B_Aceptar001, Qt::LeftButton);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Debe incluir un centro de costo para la transacción",
                                                 "Transacción incompleta. La transacción no puede ser actualizada"}));
    EXPECT_FALSE(f.OkTotal);
    EXPECT_TRUE(f.isVisible());
    // The preliminary print needs no cost centre.
    prompts.clear();
    // The argument chooses the kind of acceptance: 1 in the case above, 2 for the preliminary
    // print. The same blank cost centre that was just refused now passes.
    f.B_Aceptar001Click(2);
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(f.OkTotal);
    EXPECT_TRUE(f.ImprimirPreliminar);
  }
}

TEST_F(TotalComprasFormTest, AStoredHeaderGivesBackItsDiscountFreightAndTexts) {
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  headers.Append();
  posting::TRowWriter h{headers};
  h.S("FTI_DOCUMENTO", "00000077");
  h.I("FTI_TIPO", 5);
  h.I("FTI_STATUS", 2);
  // The origin tells which stored value counts: with 0 the discount comes back as its percentage,
  // 10%, and with 1 the freight comes back as its amount, 50.00.
  h.I("FTI_DESCUENTO1ORIGEN", 0);
  h.C("FTI_DESCUENTO1PORCENT", Curr("10"));
  h.I("FTI_FLETEORIGEN", 1);
  h.C("FTI_FLETEMONEDA", Curr("50"));
  h.S("FTI_AUTORIZADOPOR", "Contado");
  // The stored net differs on purpose from the 1,094.00 expected below, so the check shows that
  // the window works the net out again instead of taking this one.
  h.C("FTI_TOTALNETO", Curr("1004"));
  // The reload must turn the byte F3 into ó and the two line breaks into one, dropping the empty
  // line between the texts.
  const std::string memo = "Galp\xf3n 3\r\n\r\nMuelle norte";  // Windows-1252
  h.Field("FTI_DIRECCIONDESPACHO").SetAsBytes(std::vector<uint8_t>(memo.begin(), memo.end()));
  headers.Post();
  TKelvoTotalComprasForm& f = Open(0x1FFFF);
  // Set before Show, because the stored header is read back while the window opens.
  f.RebuildMontoCancelados = true;
  Show(f);
  EXPECT_EQ(f.Edit_Descuento1->text(), "10%");
  EXPECT_EQ(f.Edit_Flete->Value(), Curr("50"));
  EXPECT_EQ(f.Edit_Condiciones->text(), "Contado");
  EXPECT_EQ(f.Memo_Despacho->toPlainText(), QString::fromUtf8("Galpón 3\nMuelle norte"));
  // 1,000.00 − 100.00 + 50.00 + 16 % of 900.00.
  EXPECT_EQ(f.Edit_TotalNeto->Value(), Curr("1094"));
  // The window is destroyed before the transaction tables it was loaded from are closed.
  windows.clear();
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
}

TEST_F(TotalComprasFormTest, DueDatesTypedByTheClerk) {
  TKelvoTotalComprasForm& f = Open(0x7FFF, 0);
  Show(f);
  EXPECT_EQ(f.Edit_FEmision->text(), "15/03/2026");
  // 30 days give the emission + 30.
  f.Edit_DiasVencimiento->setFocus();
  f.Edit_DiasVencimiento->selectAll();
  // No Tab follows the 30: the due date must change while the days are being typed. From 15 March,
  // 16 days reach the end of the month and 14 more give 14 April.
  QTest::keyClicks(f.Edit_DiasVencimiento, "30");
  EXPECT_EQ(f.Edit_FVencimiento->text(), "14/04/2026");
  // A due date before the emission moves the emission to it.
  f.Edit_FVencimiento->setFocus();
  f.Edit_FVencimiento->selectAll();
  QTest::keyClicks(f.Edit_FVencimiento, "10/03/2026");
  QTest::keyClick(f.Edit_FVencimiento, Qt::Key_Tab);
  EXPECT_EQ(f.Edit_FEmision->text(), "10/03/2026");
  // Once the emission has moved to 10 March both dates are equal, so the days fall to 0 and never
  // go negative.
  EXPECT_EQ(f.Edit_DiasVencimiento->value(), 0);
}

TEST_F(TotalComprasFormTest, TextMessagesNeedTheSupplierPhones) {
  TKelvoTotalComprasForm& f = Open();
  Show(f);
  f.WMSysCommand(kCmdAbstracto380);
  EXPECT_EQ(prompts, (std::vector<std::string>{"No existen teléfonos asignados para el servicio."}));
  // With phones the composer is asked for by class; until it exists, the
  // clerk is told so.
  prompts.clear();
  f.RegTotal.T_PhoneMensajes = "Oficina@0212-5550000\t";
  f.RegTotal.T_KeyProveedor = "PR001";
  std::vector<TWindowRequest> requests;
  SetWindowFactorySpy([&](const TWindowRequest& r) { requests.push_back(r); });
  f.WMSysCommand(kCmdAbstracto380);
  // The spy refers to the local list of requests, so it is removed before that list goes out of
  // scope.
  SetWindowFactorySpy(nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TqzMensajesEnviosForm");
  EXPECT_EQ(requests[0].Properties.value("SourceCode").toString(), "PR001");
  ASSERT_EQ(prompts.size(), 1u);
  // Finding the text at position 0 makes this a test of how the message begins; what follows may
  // vary.
  EXPECT_EQ(prompts[0].rfind("Opción en construcción", 0), 0u);
}

}  // namespace

namespace {

TEST_F(TotalComprasFormTest, TheRegisterTakesTheSuppliersRowAndKeepsItsValuesForAnUnknownCode) {
  nuxtor::TNUXTORTable& t = modules->ProveedoresFiles.FP_PROVEEDOR;
  t.First();
  ASSERT_FALSE(t.Eof());
  const std::string code = t.FieldByName("FP_CODIGO")->AsString();
  t.Edit();
  t.FieldByName("FP_DIRECCION3")->SetAsString("Zona Industrial, galpón 4");
  t.FieldByName("FP_CODERETENCION")->SetAsString("R01");
  t.Post();
  // The table is put on the description index first, so that the later check can tell whether the
  // lookup by code gave the caller's index back.
  t.SetIndexName("FP_KEYDESCRIPCION");
  TKelvoTotalComprasRegister r;
  ASSERT_TRUE(r.InitDetalleTotales(*modules, code));
  EXPECT_EQ(r.T_KeyProveedor, code);
  // This reads the table's current row, so it also needs the lookup to have left the table on the
  // supplier that was asked for.
  EXPECT_EQ(r.T_NameProveedor, t.FieldByName("FP_DESCRIPCION")->AsString());
  EXPECT_EQ(r.T_DireccionDespacho, "Zona Industrial, galpón 4");
  EXPECT_EQ(r.T_CodeRetencion, "R01");
  EXPECT_EQ(t.IndexName(), "FP_KEYDESCRIPCION");  // put back
  // A failed lookup must answer false before it touches the register, so the code from the first
  // call is still there.
  EXPECT_FALSE(r.InitDetalleTotales(*modules, "NO-EXISTE"));
  EXPECT_EQ(r.T_KeyProveedor, code);
}

}  // namespace
