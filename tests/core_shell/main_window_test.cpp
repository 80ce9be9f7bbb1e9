// The main window after a login: the large buttons and their texts, the
// stored menu visibility, the branch menus, single-instance master files,
// the company-data library and the screenshot.
#include <filesystem>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "core/branch_config.h"
#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "core/shell/button_text.h"
#include "core/shell/menu_bar.h"
#include "core/shell/window_factory.h"
#include "core/menu_tables.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_prop.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Adds nothing to ShellTest; the window, menus, requests, waits, shown and screen members used
// below all come from that base. The separate name gives these tests a suite of their own, and
// googletest builds a new fixture object for each of them.
class MainWindowTest : public ShellTest {};

// Needs no window, so it is a plain TEST. Sentence case applies to the whole caption after the
// accelerator mark is dropped: "Tarjetas de &WWW" becomes "Tarjetas de www", so capitals inside a
// caption are not kept. An empty caption stays empty.
TEST(ButtonTextTest, TheWholeCaptionInSentenceCase) {
  const struct {
    const char* caption;
    const char* text;
  } cases[] = {
      {"&Compra de Mercancia", "Compra de mercancia"},
      {"&Ordenes de compra", "Ordenes de compra"},
      {"&Salir", "Salir"},
      {"Tarjetas de &WWW", "Tarjetas de www"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(ButtonText(QString::fromUtf8(c.caption)).toStdString(), c.text);
  }
  // One sample width for each font step. With steps ordered by width, the switches fall somewhere
  // between 1024 and 1100 and between 1100 and 1200.
  EXPECT_EQ(ToolBarFontFor(1200), TToolBarFont::Unchanged);
  EXPECT_EQ(ToolBarFontFor(1100), TToolBarFont::Small);
  EXPECT_EQ(ToolBarFontFor(1024), TToolBarFont::NoCaptions);
}

TEST_F(MainWindowTest, ButtonsFollowTheirItemsAndMenus) {
  CreateMainWindow();
  // The whole caption: the button is as wide as it needs.
  EXPECT_EQ(window->B_Compras->text().toStdString(), "Compra de mercancia");
  EXPECT_EQ(window->B_Salida->text().toStdString(), "Salir");
  EXPECT_EQ(window->B_Cheques->toolTip().toStdString(), "Transacciones");
  EXPECT_EQ(ComponentTag(window->B_Ventas), 0);
  EXPECT_TRUE(window->B_Ventas->isVisible());
  EXPECT_TRUE(window->Separator2->isVisible());

  // A hidden "&Ventas" menu hides its buttons; a separator whose group is
  // empty goes with them.
  window->Item(kMenuVentas)->setVisible(false);
  // Hidden along with the sales menu, so that nothing is left in the group Separator2 belongs to.
  window->Item("Menu_Clientes")->setVisible(false);
  // The buttons are worked out from the items' visibility in this call, so both items have to be
  // hidden before it.
  window->InitMenu();
  EXPECT_FALSE(window->B_Ventas->isVisible());
  EXPECT_FALSE(window->B_Presupuestos->isVisible());
  EXPECT_FALSE(window->Separator2->isVisible());
  // The exit button shows that only the buttons of the hidden items went away.
  EXPECT_TRUE(window->B_Salida->isVisible());

  // A button runs its item's handler.
  window->B_Compras->trigger();
  // Stops the test here when nothing was asked for, because the next lines index the first
  // request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoComprasMercanciaForm");
  // The wait text has the button's sentence case, with a small m, while the message below keeps
  // the item's own "Mercancia".
  EXPECT_EQ(waits.back(), "Espere ejecutando, Compra de mercancia ...");
  // A window not built yet names the option, never its class.
  EXPECT_EQ(WindowNotAvailableText(requests[0]), "Opción en construcción: Compra de Mercancia");
}

TEST_F(MainWindowTest, TheMenuBarOpensWithAltAndMovesWithTheArrows) {
  CreateMainWindow();
  window->show();
  window->activateWindow();
  // Shortcuts only reach an active window, so without this stop a missing activation would look
  // like a broken menu.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QMenu* ventas = window->Item(kMenuVentas)->menu();
  QMenu* compras = window->Item(kMenuCompras)->menu();
  ASSERT_NE(ventas, nullptr);
  ASSERT_NE(compras, nullptr);
  // V is the letter marked in "&Ventas".
  QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
  // The menu may open only after further events, so the check is repeated while the event loop
  // runs.
  QTRY_VERIFY(ventas->isVisible());
  // The key goes to the open popup, which takes the keyboard while it is up. Compras follows
  // Ventas in the menu bar, so one step to the right reaches it.
  QTest::keyClick(ventas, Qt::Key_Right);
  QTRY_VERIFY(compras->isVisible());
  EXPECT_FALSE(ventas->isVisible());
  QTest::keyClick(compras, Qt::Key_Escape);
  QTRY_VERIFY(!compras->isVisible());
  // Escape has to leave the whole bar closed, not step back to the menu opened first.
  EXPECT_FALSE(ventas->isVisible());
}

// A stored list is one line per item, the caption followed by 1 for visible or 0 for hidden. Lines
// are matched to items by their place in the depth-first walk, not by name, so the second line
// both hides and renames Menu_Categorias.
TEST_F(MainWindowTest, AShortVisibilityListHidesTheRest) {
  CreateMainWindow();
  const std::vector<QAction*> items = MenuItemsDepthFirst(menus->AdminMenu());
  // Three lines are loaded below, so at least two items are left over to prove that the rest is
  // hidden.
  ASSERT_GT(items.size(), 4u);
  // The walk gives a top item before its children, which is what ties line one to the menu and
  // line two to its first entry.
  ASSERT_EQ(items[0], window->Item(kMenuMantenimiento));
  ASSERT_EQ(items[1], window->Item("Menu_Categorias"));
  // The stored lines are single-byte text.
  const std::string list = Utf8ToWin1252("&Mantenimiento1\r\nDe&pósitos viejos0\r\n&Inventario1\r\n");
  // The bytes are passed on undecoded; the accented caption checked below shows that the loader
  // turns them into text itself.
  window->LoadMenuOptions(std::vector<uint8_t>(list.begin(), list.end()));
  EXPECT_TRUE(items[0]->isVisible());
  EXPECT_FALSE(items[1]->isVisible());
  EXPECT_EQ(items[1]->text().toStdString(), "De&pósitos viejos");
  EXPECT_TRUE(items[2]->isVisible());
  for (std::size_t i = 3; i < items.size(); ++i) EXPECT_FALSE(items[i]->isVisible()) << i;
  // Loading changes the items in place, so the bar must still show the same menu object.
  EXPECT_EQ(window->MenuBar1->Menu(), menus->AdminMenu());

  // An empty list is the shortest of all: nothing stays visible.
  window->LoadMenuOptions({});
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_FALSE(items[i]->isVisible()) << i;

  // The list the demo administrator is installed with shows every item but
  // the branch menus, which follow the branch role.
  const std::string full = DesignedMenuVisibility();
  // Loading is not cumulative: the full list brings back the items the shorter lists hid, and also
  // restores the caption replaced above.
  window->LoadMenuOptions(std::vector<uint8_t>(full.begin(), full.end()));
  for (QAction* item : items) {
    const bool branch = item == window->Item(kMenuCasaMatriz) || item == window->Item(kMenuSucursal);
    if (!branch) {
      EXPECT_TRUE(item->isVisible()) << item->objectName().toStdString();
    }
  }
  EXPECT_EQ(items[1]->text().toStdString(), "De&partamentos");
}

// Among the top captions only "&Sistema" marks the S; the two branch menus also start with S but
// mark the u and the r.
TEST_F(MainWindowTest, AltAndTheMarkedLetterOpenATopMenu) {
  CreateMainWindow();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The menu runs its own loop once open: a timer looks for it and closes it.
  QPointer<QWidget> opened;
  QTimer poll;
  poll.setInterval(10);
  // Closing the popup ends its loop, which lets the key click return. The timer then stops itself,
  // so no later popup is touched.
  QObject::connect(&poll, &QTimer::timeout, [&opened, &poll] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = popup;
      popup->close();
      poll.stop();
    }
  });
  // Has to run before the key press, since nothing after that line executes while the menu's loop
  // is active.
  poll.start();
  QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
  QTRY_VERIFY_WITH_TIMEOUT(opened != nullptr, 5000);
  EXPECT_EQ(opened, window->Item(kMenuSistema)->menu());
  window->close();
}

// Role 0 has neither branch menu, role 1 the head-office one and role 2 the branch-office one.
TEST_F(MainWindowTest, BranchMenusFollowTheBranchRole) {
  const struct {
    int tipo;
    bool head_office;
    bool branch_office;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tipo);
    Settings().TipoSucursal = c.tipo;
    // A new module for each role, so that menus taken out for one role are not missing in the
    // next.
    TMenuDataModule module;
    module.InitMenuDeSucursales(c.tipo);
    EXPECT_EQ(module.Item(kMenuCasaMatriz) != nullptr, c.head_office);
    EXPECT_EQ(module.Item(kMenuSucursal) != nullptr, c.branch_office);
    EXPECT_EQ(TMenuDataModule::FindItem(module.TemplateMenu(), kMenuSucursal) != nullptr, c.branch_office);
  }

  // A branch office whose head office does not allow both changes gets its
  // menu shown, with the items' tags and handler.
  Settings().TipoSucursal = 2;
  // The role must be 2 before the window is built, because the branch-office menu exists in that
  // role only.
  CreateMainWindow();
  // Hidden first, so that its visibility afterwards can only come from the call being tested.
  window->Item(kMenuSucursal)->setVisible(false);
  window->ActivarMenuDeSucursales();
  EXPECT_TRUE(window->Item(kMenuSucursal)->isVisible());
  EXPECT_EQ(ComponentTag(window->Item("Sucursal_RecibirTransacciones")), 12);
  Trigger("Sucursal_EnviarTransacciones");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TqzSucursalUnitForm");
  EXPECT_EQ(requests[0].Caption.toStdString(), "Sucursales - Enviar Transacciones");
  // The item's tag travels as the page to open: "&Enviar Transacciones" has tag 10.
  EXPECT_EQ(requests[0].Properties.value("ActivePagina").toInt(), 10);

  // With both permissions granted the same call must leave the menu hidden.
  window->MainRegistroMatriz = {true, true, "", ""};
  window->Item(kMenuSucursal)->setVisible(false);
  window->ActivarMenuDeSucursales();
  EXPECT_FALSE(window->Item(kMenuSucursal)->isVisible());

  // A branch takes its permissions from its own record; without one (not
  // registered) nothing is granted.
  kelvo_test::TempDir company;
  Settings().DATABASEPATH = company.path() + "/";
  // No record exists in the new folder yet, so the read has to clear the permissions set to true
  // above.
  window->LeerRegistroSucursal();
  EXPECT_FALSE(window->MainRegistroMatriz.AllowModSistemas);
  EXPECT_EQ(window->MainRegistroMatriz.PoliticasMaestras, "");
  TRegCasaMatriz record;
  record.AllowModSistemas = true;
  record.PoliticasMaestras = std::string(36, '0');
  record.PrefixCliente = "VAL";
  const TKelvoSettings& s = Settings();
  // Built from the same settings the window reads its record with. If the two paths drifted apart,
  // the read would find nothing and every permission would stay off.
  const std::string path = ResolvePath(CompanyFolder(s.DATAPATH + s.SUCURSALPATH + s.SUCURSALCONFIGPATH +
                                                     "qzMatConfig" + s.EXTCONFIG));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // An empty result means the record was written; other text is an error.
  ASSERT_EQ(GrabarRegCasaMatriz(path, record), "");
  window->LeerRegistroSucursal();
  EXPECT_TRUE(window->MainRegistroMatriz.AllowModSistemas);
  // Never set in the record, so it shows that one permission does not spill into the other.
  EXPECT_FALSE(window->MainRegistroMatriz.AllowModUsuarios);
  EXPECT_EQ(window->MainRegistroMatriz.PoliticasMaestras, std::string(36, '0'));
  EXPECT_EQ(window->MainRegistroMatriz.PrefixCliente, "VAL");
}

// The first Trigger stays inside the dialog's modal loop until the dialog closes. The second click
// therefore has to come from a zero timer, which fires inside that loop.
TEST_F(MainWindowTest, ASecondClickOnAnOpenMasterFileRestoresIt) {
  int created = 0;
  QPointer<QDialog> opened;
  TWindowClass master;
  master.Subsystem = 13;
  master.Create = [&](const TWindowRequest& request) {
    ++created;
    auto* dialog = new QDialog(request.Owner);
    opened = dialog;
    return dialog;
  };
  RegisterWindowClass("TCategoriaFile", master);
  CreateMainWindow();
  bool restored = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(opened);
    // Minimised first, so that restoring it makes a difference that can be seen.
    opened->showMinimized();
    Trigger("Menu_Categorias");
    restored = !opened->isMinimized();
    // Ends the loop of the outer Trigger; without it the test would never get past that call.
    opened->reject();
  });
  Trigger("Menu_Categorias");
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(restored);
  EXPECT_FALSE(opened) << "the master window is freed once closed";
  // Closed, the next click opens a new one.
  QTimer::singleShot(0, [&] { opened->reject(); });
  Trigger("Menu_Categorias");
  // The count goes from 1 to 2 only here, since the click on the open window built nothing.
  EXPECT_EQ(created, 2);
}

TEST_F(MainWindowTest, DocumentWindowsLoadMetricsAndMayRefuseToShow) {
  std::vector<int> metrics;
  bool shown_modally = false;
  TWindowClass documents;
  documents.Subsystem = 6;
  documents.LoadMetrics = [&](int kind) { metrics.push_back(kind); };
  documents.Create = [&](const TWindowRequest& request) {
    auto* dialog = new QDialog(request.Owner);
    // The timer can fire only once an event loop runs, so the flag proves the dialog was run by
    // the window and not just created. The dialog is captured by value because the local pointer
    // is gone by then, and as context object it cancels the timer if it is destroyed first.
    QTimer::singleShot(0, dialog, [&, dialog] {
      shown_modally = true;
      dialog->reject();
    });
    return dialog;
  };
  RegisterWindowClass("TKelvoVentasFacturasForm", documents);
  CreateMainWindow();
  Trigger("Menu_Facturas");
  // Loaded exactly once, with the document kind 11 that belongs to Menu_Facturas.
  EXPECT_EQ(metrics, std::vector<int>{11});
  EXPECT_TRUE(shown_modally);
  // A registered class must not bring up the message for windows not built yet.
  EXPECT_TRUE(shown.empty());
  // The two spaces before the dots are part of the expected text.
  EXPECT_EQ(waits, std::vector<std::string>{"Espere ejecutando, Facturas  ..."});
}

TEST_F(MainWindowTest, WithoutTheCompanyDataLibraryTheWindowIsNotCreated) {
  UnregisterBuiltInModule("qzdll00.dll");
  TMenuDataModule module;
  try {
    TMenuPrincipal main(module);
    // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "created without the company-data library";
  } catch (const ErrorMessages& error) {
    EXPECT_STREQ(error.what(), "QZDll00.Dll No puede ser Cargado");
  }
}

TEST_F(MainWindowTest, MenuConfigurationTreeEditsTheSourceMenu) {
  CreateMainWindow();
  // The tree is loaded from a copy, and the edits below are looked up in that same copy.
  QMenu* source = menus->CopyMenuActual();
  window->LoadMenuTree(source);
  QTreeWidget* tree = window->TreeMenuConfig;
  QTreeWidgetItem* ventas = nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    // The tree shows captions with their accelerator mark, so the mark is part of the comparison.
    if (tree->topLevelItem(i)->text(0) == QLatin1String("&Ventas")) ventas = tree->topLevelItem(i);
  }
  ASSERT_NE(ventas, nullptr);
  EXPECT_TRUE(ventas->font(0).bold());
  QTreeWidgetItem* facturas = ventas->child(0);
  QAction* item = TMenuDataModule::FindItem(source, "Menu_Facturas");
  // The check box stands for enabled, not for visible, and the change reaches the menu item at
  // once.
  facturas->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(item->isEnabled());
  facturas->setText(0, QString(50, QLatin1Char('x')));
  // Captions are cut at 40 characters, so 50 typed letters leave 40 in the item.
  EXPECT_EQ(item->text(), QString(40, QLatin1Char('x')));
  facturas->setText(0, QString());
  EXPECT_EQ(facturas->text(0), item->text()) << "an emptied caption takes the item's back";
  // Positions count from 0 and include separators, so an entry added earlier in the sales menu
  // shifts this index.
  QTreeWidgetItem* separator = ventas->child(7);
  ASSERT_EQ(separator->text(0), QLatin1String("-"));
  EXPECT_FALSE(separator->flags() & Qt::ItemIsEditable);
  // Command 2 enables the item unchecked above; command 3, below, disables an item nobody touched,
  // so both act beyond a single edited row.
  window->TreeCommand(2);
  EXPECT_TRUE(item->isEnabled());
  window->TreeCommand(3);
  EXPECT_FALSE(TMenuDataModule::FindItem(source, "Menu_Apartados")->isEnabled());
  EXPECT_TRUE(tree->isEnabled());
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
  Settings().ActiveUserName = "Administrador";
  Settings().FechaSistema = "12/12/2026";
  // Set before the window is created, so that its sizes are worked out for 1280 pixels, wider than
  // the 1200 that leave the toolbar font unchanged.
  screen = QSize(1280, 800);
  CreateMainWindow();
  window->GetToolBarFont();
  window->SetCaption(Settings().ModuloName + " - " + Settings().Nombre_Empresa);
  window->SetStatusPanelText(2, Settings().ActiveUserName);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(window->windowTitle().toStdString(), "Módulo Administrativo - EMPRESA DEMOSTRACION, C.A.");
  // Taken only after the window is exposed, when its layout is settled.
  const QPixmap shot = window->grab();
  // The screen is the offscreen one (800 × 600): the window stays inside it
  // whatever size its sizing rules are worked out for.
  EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
  const QString path = QDir(QStringLiteral(KELVO_SCREENSHOT_DIR)).filePath(QStringLiteral("main_window.png"));
  // Saving fails when the target folder is missing or cannot be written; the message then gives
  // the path.
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
  // The menu bar shows AdminMenu's top items as buttons.
  const auto buttons = window->MenuBar1->actions();
  // Asking an empty list for its first element is undefined, hence the hard stop.
  ASSERT_FALSE(buttons.isEmpty());
  EXPECT_EQ(buttons.front(), window->Item(kMenuMantenimiento));
}

}  // namespace
