// The item editor as the transfer window, offscreen on a copied demo
// company: its creation from the user's transfer options, the grid widths,
// the equal-warehouse warning, its registration and the main menu's
// "&Transferencias".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/trans_seriales_form.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Exercises TKelvoTrasladosForm both as a bare object and as the window the main menu opens. Most
// tests build the form directly, set its fields or the user options, call one operation and check
// the fields, the returned value or the texts collected in prompts. The last test goes through
// registration, the menu item and a modal window instead. The warehouses DepSource and DepTarget,
// the user options and the window registration live outside the form, so they have to be reset
// after each test.
class TrasladosFormTest : public PostingTest {
 protected:
  // The base set-up runs first and the period is written over its settings. The year 2026 contains
  // the working date 15/03/2026 that the menu test finds on the window.
  void SetUp() override {
    PostingTest::SetUp();
    // The period the login reads from the company.
    Settings().FechaInitPeriodo = "01/01/2026";
    Settings().FechaFinPeriodo = "31/12/2026";
  }
  // Undoes what would outlive a window and reach the next test, before the base class takes down
  // its own part.
  void TearDown() override {
    DepSource = DepTarget = 0;
    ResetUserOptions();
    ResetWindowFactory();
    PostingTest::TearDown();
  }
};

TEST_F(TrasladosFormTest, CreationCopiesTheTransferOptions) {
  TUserOptions& o = UserOptions();
  // Options must be in place before FormCreate, which copies them into the window. Flag 0 is set
  // and flag 1 is not, so the inverted pair gives StatusD false and StatusP true.
  o.TrasladosItem = FlagsAt({0, 2, 5, 8, 28, 31});
  o.TrasladosItemSpecial = FlagsAt({0, 1, 4});
  o.SpecialTrasladoItem.T_CantidadPorDefecto = 3;
  o.SpecialTrasladoItem.T_Primary_Key = "FI_REFERENCIA";
  TKelvoTrasladosForm window(*modules);
  window.FormCreate();
  EXPECT_FALSE(window.StatusD);  // flags 0 and 1 are inverted
  EXPECT_TRUE(window.StatusP);
  EXPECT_TRUE(window.AllowNegative);
  EXPECT_FALSE(window.ShowEmpty);
  EXPECT_TRUE(window.ShowExistencia);
  EXPECT_TRUE(window.ManageSeriales);
  EXPECT_TRUE(window.AllowNewCode);
  EXPECT_TRUE(window.DeleteGuardadas);
  EXPECT_FALSE(window.LookUpFill);
  EXPECT_TRUE(window.ChangeDepositos);
  EXPECT_FALSE(window.AllowCentrosCosto);  // no accounting module installed
  EXPECT_TRUE(window.AllowEntradaAcelerada);
  EXPECT_EQ(window.CantidadPorDefecto, Curr("3"));
  EXPECT_EQ(window.PrimaryKey, "FI_REFERENCIA");
  EXPECT_EQ(window.PrxDocumento, "NO_TRANSFERENCIAS");
  EXPECT_EQ(window.windowTitle(), "Transferencias ");
  EXPECT_EQ(window.IConosPos[0], 11);
  EXPECT_EQ(window.IConosPos[8], 27);
  // FormCreate alone leaves the button hidden although AllowEntradaAcelerada is already true; the
  // menu test checks that the two agree once the window is open.
  EXPECT_FALSE(ToolButtonShown(window.B_Consolidar));
  ASSERT_NE(window.SerialesForm(), nullptr);
  EXPECT_EQ(KelvoTransSerialesForm, window.SerialesForm());
  // The serials form points at the window's own list rather than a copy, so both work on the same
  // serials.
  EXPECT_EQ(window.SerialesForm()->SourceList, &window.ItemsSeriales);
  EXPECT_TRUE(window.SerialesForm()->LoadSeriales);
  window.FormCreate();  // created once per window
  // A repeated FormCreate must not add a second serials form; a second one would show up here as
  // another child of the window.
  EXPECT_EQ(window.findChildren<TKelvoTransSerialesForm*>().size(), 1);
}

TEST_F(TrasladosFormTest, GridWidthsFollowTheColumnCount) {
  struct Case {
    int columns;
    std::vector<std::string> prefixes;
  };
  // Each case gives the column count and the width prefixes expected from the second header entry
  // onwards.
  for (const Case& c : {Case{3, {"00140", "00040"}}, Case{5, {"00110", "00030", "00050", "00050"}},
                        Case{4, {"00180", "00060", "00060"}}}) {
    TKelvoTrasladosForm window(*modules);
    // The count has to be set before PrepareGrid, which builds the titles and widths from it.
    window.TitElementos = c.columns;
    window.PrepareGrid();
    ASSERT_EQ(window.HeaderTitle.size(), static_cast<std::size_t>(c.columns));
    // A header entry starts with its width as five digits, followed by the title: a width of 110
    // is written "00110". Entry 0 is not compared, hence i + 1.
    for (std::size_t i = 0; i < c.prefixes.size(); ++i)
      EXPECT_EQ(window.HeaderTitle[i + 1].substr(0, 5), c.prefixes[i]) << c.columns << " column " << i + 1;
    EXPECT_EQ(window.HeaderTitle[2].substr(5), "Cantidad");
  }
  // The same widths as plain numbers, matching the prefixes of the five-column case above.
  EXPECT_EQ(AnchosPorColumnas(5), (std::vector<int>{110, 30, 50, 50}));
}

TEST_F(TrasladosFormTest, EqualWarehousesBlockStoringWithTheProgramsWording) {
  TKelvoTrasladosForm window(*modules);
  // Any equal pair will do; the form reads these two shared values, not its own look-ups.
  DepSource = DepTarget = 1;
  EXPECT_FALSE(window.EnabledGuardar_Cargar());
  EXPECT_FALSE(window.CompleteOperation());
  Currency price;
  RegItemsProducto line;
  // -1 refuses the price edit; the same call answers 0 once the warehouses differ.
  EXPECT_EQ(window.OkEditandoPrecios(price, line, 0), -1);
  // Each of the three refused calls warns by itself, so the text is expected three times.
  EXPECT_EQ(prompts, std::vector<std::string>(
                         3, "Las operaciones de Transferencias deben realizarse entre Depositos  diferentes."));
  DepTarget = 2;
  EXPECT_TRUE(window.EnabledGuardar_Cargar());
  EXPECT_EQ(window.OkEditandoPrecios(price, line, 0), 0);
  EXPECT_TRUE(window.AcceptCantidadCero(Curr("1"), false));
  EXPECT_FALSE(window.AcceptCantidadCero(Curr("1"), true));  // its flag refuses every quantity
  EXPECT_FALSE(window.AcceptCantidadCero(Currency(), false));
}

TEST_F(TrasladosFormTest, OperationsOfferedToTheLeaves) {
  TKelvoTrasladosForm window(*modules);
  EXPECT_TRUE(window.OkActivarSerie(_Ventas));
  EXPECT_TRUE(window.OkActivarSerie(_DevVentas));
  EXPECT_FALSE(window.OkActivarSerie(_Traslados));
  EXPECT_FALSE(window.ExisteContabInstalada());
  EXPECT_EQ(SoloProductosText({0, 3}), "Solo productos y Ensamblaje pueden ser incluidos en la transacción.");
  // The names are joined with " y ", but not in the order of their codes: the kinds of {0, 3} come
  // first, then 1, then 2.
  EXPECT_EQ(SoloProductosText({0, 1, 2, 3}),
            "Solo productos y Ensamblaje y Servicios y Compuestos pueden ser incluidos en la transacción.");
  window.SetProductosAllow = {1};
  window.DisplayMessageCompras();
  EXPECT_EQ(prompts, std::vector<std::string>{"Solo Servicios pueden ser incluidos en la transacción."});
  // The test keeps its own pointer to the line it hands to the window, so it can read the changes
  // afterwards.
  auto line = std::make_shared<RegItemsProducto>();
  line->DepositoUpdateD = 5;
  window.Lines.AddLine("P0001", line);
  DepSource = 3;
  DepTarget = 4;
  // 0 writes the source warehouse into the lines and leaves the target alone: S becomes 3 while D
  // keeps its 5. 1 writes the target, so D becomes 4.
  window.UpdateDepositosDestinos(0);
  EXPECT_EQ(line->DepositoUpdateS, 3);
  EXPECT_EQ(line->DepositoUpdateD, 5);
  window.UpdateDepositosDestinos(1);
  EXPECT_EQ(line->DepositoUpdateD, 4);
  window.EnabledDisablesEx("editcode", 0);
  ASSERT_NE(window.ListaExistencia, nullptr);
  // A 1 removes the stock list only for certain fields: "Otro" leaves it standing,
  // "EditDescripcion" takes it away.
  window.EnabledDisablesEx("Otro", 1);
  EXPECT_NE(window.ListaExistencia, nullptr);
  window.EnabledDisablesEx("EditDescripcion", 1);
  EXPECT_EQ(window.ListaExistencia, nullptr);
  std::string text;
  window.DepositoOrigenTransaccion(text);
  EXPECT_EQ(text, "");
}

TEST_F(TrasladosFormTest, TransferenciasOpensTheWindowFromTheMenuAsANewUserSeesIt) {
  // The window class must be registered before the menu item is triggered, because the menu finds
  // the window through the factory.
  RegisterTrasladosForm(*modules);
  UserOptions().TrasladosItemSpecial = FlagsAt({4});  // "Consolidar" offered, as the demo's user has it
  const TWindowClass* window_class = FindWindowClass("TKelvoTrasladoInventarioForm");
  ASSERT_NE(window_class, nullptr);
  EXPECT_TRUE(static_cast<bool>(window_class->LoadMetrics));
  // The main window after a login with every item visible, as the program has it.
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  QString title;
  QString label;
  bool seriales_hidden = false;
  // trigger() does not return while the modal window is open, so the checks are queued beforehand
  // and run inside the window's own event loop.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TKelvoTrasladosForm*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    title = window->windowTitle();
    label = window->Label_Descripcion->text();
    seriales_hidden = !ToolButtonShown(window->B_Seriales);
    // Compared with the option rather than with true, so the check is that the button follows it.
    EXPECT_EQ(ToolButtonShown(window->B_Consolidar), window->AllowEntradaAcelerada);
    // "Consolidar" follows "Totalizar": an empty document has nothing to merge.
    EXPECT_FALSE(window->B_Totalizar013->isEnabled());
    EXPECT_FALSE(window->B_Consolidar->isEnabled());
    EXPECT_EQ(window->TitulosHeader->model()->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(window->Label_Fecha->text(), "15/03/2026");
    EXPECT_EQ(window->DepositoSource->Text(), "Almacén principal");  // the look-ups are filled
    EXPECT_EQ(window->DepositoTarget->Text(), "Depósito de tienda");
    EXPECT_EQ(window->EditCantidad->KelvoNumberObject().Decimales(), 0);
    EXPECT_EQ(window->TitulosHeader->model()->columnCount(), 3);
    QApplication::processEvents();  // the tool bar lays its buttons out
    for (QAction* action : window->ToolBar1->actions()) {
      if (QWidget* button = window->ToolBar1->widgetForAction(action)) {
        EXPECT_EQ(button->isVisible(), action->isVisible()) << button->objectName().toStdString();
      }
    }
    window->grab().save(KELVO_SCREENSHOT_DIR "/transferencias.png");
    // Ends the modal loop; without it trigger() below would not return.
    window->CloseWindow();
  });
  QAction* transferencias = main_window.Item("TransferenciasOption");
  ASSERT_NE(transferencias, nullptr);
  EXPECT_EQ(transferencias->text(), "&Transferencias");
  transferencias->trigger();
  // The title is filled only inside the queued checks, so an empty one means that no transfer
  // window was found there.
  EXPECT_FALSE(title.isEmpty());  // the window was shown
  // The window's title carries a trailing space, which is trimmed before comparing.
  EXPECT_EQ(title.trimmed(), "Transferencias");
  EXPECT_EQ(label, "Transferencias");
  EXPECT_TRUE(seriales_hidden);
}

}  // namespace
