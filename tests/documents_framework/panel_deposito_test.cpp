// The item editor's per-line panel, driven in the transfer window opened
// from the menu: the line's warehouses, its cost centre and the associated
// code it was scanned by.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/system_messages.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/trans_seriales_form.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// Drives the panel inside the real transfer window. The options are set before OpenTransferencias
// runs a test's lambda on the open window. A test that needs other flags assigns the whole set
// again, since FlagsAt gives a complete value and adds nothing to the old one.
class PanelDepositoTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    UserOptions().TrasladosItem = FlagsAt({4, 5, 26, 27, 28});
    UserOptions().TrasladosItemSpecial = FlagsAt({0});  // the line's own warehouses
    // The default quantity of 1 lets a test finish the line with a single Return on the quantity,
    // without typing one.
    UserOptions().SpecialTrasladoItem.T_CantidadPorDefecto = 1;
  }
  // The entry row with `code` chosen, the quantity focused.
  static void EnterCode(TKelvoTrasladosForm& w, const char* code) {
    OpenRow(w);
    Type(code);
    Key(Qt::Key_Return);
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the call still run and may fail as a consequence.
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
  }
  // True only when all six parts are disabled. A false answer therefore means that at least one is
  // enabled, not that the whole window is free again.
  static bool Blocked(TKelvoTrasladosForm& w) {
    return !w.ToolBar1->isEnabled() && !w.MasterItems->isEnabled() && !w.PanelEncabezado->isEnabled() &&
           !w.PanelTools->isEnabled() && !w.MenuArchivos->menuAction()->isEnabled() &&
           !w.MenuOtros->menuAction()->isEnabled();
  }
  // Stores an associated code for a product. The offer and the lot written here are the values
  // that come back in CodeOfertaUnico and CodeLoteTallaUnico when the code is accepted.
  void AddCodeBar(const char* code, const char* product, int32_t offer, const char* lot) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FDB_CODEBAR;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FBARRA_CODE", code);
    w.S("FBARRA_PRODUCTO", product);
    w.I("FBARRA_TIPO", offer);
    w.S("FBARRA_LOTETALLA", lot);
    t.Post();
  }
};

TEST_F(PanelDepositoTest, TheLinesWarehousesRefuseEqualOnesInATransferAndBlockTheWindow) {
  EXPECT_TRUE(OpenTransferencias([this](TKelvoTrasladosForm& w) {
    EnterCode(w, "P0001");
    ASSERT_TRUE(w.B_Depositos->isEnabled());
    w.B_Depositos->click();
    ASSERT_TRUE(w.PanelDeposito->isVisible());
    EXPECT_TRUE(w.Title_Particular->text().startsWith("Cambio "));
    EXPECT_TRUE(w.DepositoParticularDestino->isVisible());
    EXPECT_FALSE(w.Edit_CentroDeCosto->isVisible());
    EXPECT_EQ(w.DepositoParticularOrigen->Text(), "Almacén principal");
    EXPECT_EQ(w.DepositoParticularDestino->Text(), "Depósito de tienda");
    EXPECT_EQ(QApplication::focusWidget(), w.DepositoParticularOrigen);
    // Centred, halves rounded down, over a disabled window that stays open.
    EXPECT_EQ(w.PanelDeposito->x(), (w.width() - w.PanelDeposito->width()) / 2);
    EXPECT_TRUE(Blocked(w));
    EXPECT_FALSE(w.FormCloseQuery());
    w.grab().save(KELVO_SCREENSHOT_DIR "/panel_deposito.png");

    // Makes the destination equal to the origin. Accept must refuse the pair with a message and
    // leave the panel open so that it can be corrected.
    ASSERT_TRUE(w.DepositoParticularDestino->SetValue("Almacén principal"));
    w.B_Aceptar001->click();
    EXPECT_EQ(prompts, std::vector<std::string>{"Operación no válida."});
    EXPECT_TRUE(w.PanelDeposito->isVisible());

    // The destination is still the main warehouse, so moving the origin to the shop gives a valid
    // pair, the reverse of the starting one: from 1 to 2 it becomes from 2 to 1.
    ASSERT_TRUE(w.DepositoParticularOrigen->SetValue("Depósito de tienda"));
    w.B_Aceptar001->click();
    EXPECT_FALSE(w.PanelDeposito->isVisible());
    EXPECT_EQ(w.DepParticularOrigen, 2);
    EXPECT_EQ(w.DepParticularDestino, 1);
    EXPECT_FALSE(Blocked(w));
    EXPECT_EQ(QApplication::focusWidget(), w.EditCantidad);

    // The line takes the panel's warehouses.
    Key(Qt::Key_Return);
    ASSERT_FALSE(w.Lines.Entries.empty());
    ASSERT_TRUE(w.Lines.Entries[0].Item);
    // The line must carry the chosen pair, 2 and 1. Checking the window's fields alone would not
    // show that they reach the stored item.
    EXPECT_EQ(w.Lines.Entries[0].Item->DepositoUpdateS, 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->DepositoUpdateD, 1);
  }));
}

TEST_F(PanelDepositoTest, CancelKeepsTheLinesWarehouses) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    EnterCode(w, "P0001");
    w.B_Depositos->click();
    // Only the combo changes here. DepParticularOrigen and DepParticularDestino take the panel's
    // values on accept, so after Cancel they are still 1 and 2.
    ASSERT_TRUE(w.DepositoParticularOrigen->SetValue("Depósito de tienda"));
    w.B_Cancelar002->click();
    EXPECT_FALSE(w.PanelDeposito->isVisible());
    EXPECT_EQ(w.DepParticularOrigen, 1);
    EXPECT_EQ(w.DepParticularDestino, 2);
  }));
}

TEST_F(PanelDepositoTest, AChosenWarehouseDropsTheRowsSerialsWhenSerialsAreKeptPerWarehouse) {
  Settings().AllowSerialesXDeposito = true;
  // The earlier flags are repeated with 8 added, because the assignment replaces the set made in
  // SetUp.
  UserOptions().TrasladosItem = FlagsAt({4, 5, 8, 26, 27, 28});  // serials managed
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    EnterCode(w, "P0001");
    w.B_Depositos->click();
    ASSERT_TRUE(ToolButtonShown(w.B_Seriales));
    TKelvoTransSerialesForm* dialog = w.SerialesForm();
    ASSERT_NE(dialog, nullptr);
    // Lowered by hand, so that finding it true afterwards can only be the work of the close-up
    // handler called next.
    dialog->LoadSeriales = false;
    w.DepositoParticularOrigenCloseUp();
    EXPECT_TRUE(dialog->LoadSeriales);  // emptied: read again for the new warehouse
    EXPECT_TRUE(w.HasModifyParticular);
    w.B_Cancelar002->click();
  }));
}

TEST_F(PanelDepositoTest, AnAssociatedCodeFillsAnEmptyRowAndAnUnknownOneKeepsThePanelOpen) {
  // Has to be set before the window opens, as the test expects the B_CodeUnico button to be shown
  // there.
  Settings().ActiveCodigoUnico = true;
  AddCodeBar("7590001", "P0002", 2, "L5");
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    OpenRow(w);
    ASSERT_TRUE(ToolButtonShown(w.B_CodeUnico));
    w.B_CodeUnico->click();
    ASSERT_TRUE(w.PanelDeposito->isVisible());
    EXPECT_EQ(w.Title_Particular->text(), "Código Unico asociado");
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_CentroDeCosto);
    EXPECT_FALSE(w.Edit_CentroDeCosto->isReadOnly());

    // The panel has put the focus in its edit, so the typed text lands there. No row was added for
    // 999, so Accept reports it on the label and keeps the panel open.
    Type("999");
    w.B_Aceptar001->click();
    EXPECT_TRUE(w.PanelDeposito->isVisible());
    EXPECT_EQ(w.Label_DescAsociado->text(), "Código no existe");
    w.grab().save(KELVO_SCREENSHOT_DIR "/panel_codigo_asociado.png");

    // Esc closes the panel without a check.
    SetFocusTo(w.Edit_CentroDeCosto);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.PanelDeposito->isVisible());
    EXPECT_TRUE(w.EditCode->text().isEmpty());

    // The row's code is still empty after Esc, so accepting 7590001 fills in its product, P0002,
    // and takes over offer 2 and lot L5 from the row added above.
    w.B_CodeUnico->click();
    Type("7590001");
    w.B_Aceptar001->click();
    EXPECT_FALSE(w.PanelDeposito->isVisible());
    EXPECT_EQ(w.EditCode->text(), "P0002");
    EXPECT_EQ(w.CodeOfertaUnico, 2);
    EXPECT_EQ(w.CodeLoteTallaUnico, "L5");
  }));
}

TEST_F(PanelDepositoTest, TheCostCentreModeShowsTheLinesCentreAndKeepsIt) {
  EXPECT_TRUE(OpenTransferencias([](TKelvoTrasladosForm& w) {
    EnterCode(w, "P0001");
    w.CtoCostoOrigen = "CC-01";
    // Opens the panel directly in mode 2. The edit only shows the line's centre: the focus goes to
    // the button that looks one up, and the edit itself accepts no typing.
    w.ActivarDepositosParticulares(2);
    EXPECT_EQ(w.Title_Particular->text(), "Asignación de centros de costos particular");
    EXPECT_EQ(w.Edit_CentroDeCosto->text(), "CC-01");
    EXPECT_TRUE(w.Edit_CentroDeCosto->isReadOnly());
    EXPECT_TRUE(w.BInfoCentro_006->isVisible());
    EXPECT_FALSE(w.DepositoParticularOrigen->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.BInfoCentro_006);
    // Backspace empties the read-only edit.
    SetFocusTo(w.Edit_CentroDeCosto);
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(w.Edit_CentroDeCosto->text().isEmpty());
    w.B_Aceptar001->click();
    // The emptied edit is stored on accept, so clearing it with Backspace is how a line loses its
    // centre.
    EXPECT_EQ(w.CtoCostoOrigen, "");
  }));
}

TEST_F(PanelDepositoTest, ACompanyWithoutAccountingHasNoCentresAndTheProgramGoesOn) {
  // Points accounting at a folder that this test never creates, so the lookup of centres finds no
  // files.
  Settings().CONTABILIDADPATH = folder + "/SinContabilidad/";
  EXPECT_TRUE(OpenTransferencias([this](TKelvoTrasladosForm& w) {
    EnterCode(w, "P0001");
    w.ActivarDepositosParticulares(2);
    w.BInfoCentro_006->click();
    EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
    // A missing accounting file must end in a message and not in a request to stop the program.
    // OmitirHalt is expected to be down again afterwards, so that the leniency does not reach
    // beyond this lookup.
    EXPECT_EQ(terminator.Requests(), 0);
    EXPECT_FALSE(modules->SistemaFiles.OmitirHalt);
    EXPECT_TRUE(w.PanelDeposito->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.B_Aceptar001);
    // The panel has to be closed before the lambda ends, because the window refuses to close while
    // it is open.
    w.B_Cancelar002->click();
  }));
}

}  // namespace
