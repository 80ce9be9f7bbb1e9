// Fixture of the transfer window's tests: a copied demo company whose
// working date lies in its period, the company's tables open for the test
// to add rows before a window opens them, and the window opened from
// "&Transferencias" of the main window as the program does.
#pragma once

#include <functional>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "core/kelvo_library.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_list.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

class TrasladosWindowTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.NamePeriodo = "Período 2026";
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
  }
  void TearDown() override {
    TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    DepSource = DepTarget = 0;
    ResetUserOptions();
    ResetWindowFactory();
    PostingTest::TearDown();
  }

  // Opens the window of the main menu's `item`; `drive` runs on the shown,
  // active window, which is then closed without asking. Answers whether a
  // `Window` showed.
  template <typename Window>
  bool OpenFromMenu(const char* item, const std::function<void(Window&)>& drive) {
    TMenuDataModule menus;
    TMenuPrincipal main_window(menus);
    main_window.InitMenu();
    main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      shown = true;
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      window->Random = [this] { return next_key_++; };
      if (drive) drive(*window);
      window->Lines.Clear();
      // The test is over: a question the window still asks before closing
      // (a document printed and not posted) is answered Yes; any other goes
      // to the test's own handler, which is back in place afterwards.
      auto previous = std::make_shared<TMessageDlgHandler>();
      *previous = SetMessageDlgHandler(
          [this, previous](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
            if (text != kImpresoSinRegistrarText) return (*previous)(text, type, buttons);
            prompts.push_back(text);
            return mrYes;
          });
      window->CloseWindow();
      SetMessageDlgHandler(*previous);
    });
    main_window.Item(item)->trigger();
    QApplication::processEvents();
    return shown;
  }

  // Opens "&Transferencias" as the program does.
  bool OpenTransferencias(const std::function<void(TKelvoTrasladosForm&)>& drive = {}) {
    RegisterTrasladosForm(*modules);
    return OpenFromMenu<TKelvoTrasladosForm>("TransferenciasOption", drive);
  }

  // The clerk's keys go to whatever has the focus.
  static QWidget* Focused() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) ADD_FAILURE() << "nothing has the focus";
    return focus;
  }
  static void Type(const std::string& text) {
    for (char c : text)
      if (QWidget* focus = Focused()) QTest::keyClick(focus, c);
  }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focus = Focused()) QTest::keyClick(focus, key, modifiers);
  }
  // The clerk clicks a line, then double-clicks it.
  static void DoubleClickRow(TKelvoTrasladosForm& w, int row) {
    const QPoint at = w.MasterItems->visualItemRect(w.MasterItems->item(row)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
  }
  // A click into a field of the row.
  static void SetFocusTo(QWidget* field) { QTest::mouseClick(field, Qt::LeftButton); }
  // Opens the entry row as the clerk does: a click on the empty row.
  static void OpenRow(TKelvoTrasladosForm& w) {
    const int row = w.Lines.Count() - 1;
    const QRect rect = w.MasterItems->visualItemRect(w.MasterItems->item(row));
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(w.ItemsPanel->isVisible());
  }
  // A stock row of `code` in `warehouse` (lot id `lot_id`, no lot name).
  void AddStockRow(const char* code, int32_t warehouse, int32_t lot_id, const char* stock, bool visible = true) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", code);
    w.I("FT_CODIGODEPOSITO", warehouse);
    w.S("FT_LOTE", "");
    w.I("FT_LOTEAUTOINCREMENT", lot_id);
    w.B("FT_VISIBLE", visible);
    w.C("FT_EXISTENCIA", Curr(stock));
    w.C("FT_EXISTENCIADETALLADA", Curr(stock));
    t.Post();
  }

  // A visible lot `lot` of `code` under key `id`, costing `cost`.
  void AddLotRow(const char* code, const char* lot, int32_t id, const char* cost, bool active = true) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FL_INVLOTES;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FL_TIPO", 3);
    w.S("FL_CODIGO", code);
    w.S("FL_LOTE", lot);
    w.I("FL_RANDOM", id);
    w.B("FL_STATUS", active);
    w.B("FL_VISIBLE", true);
    w.C("FL_COSTO", Curr(cost));
    t.Post();
  }

  // A visible serial of `product` in state `state`; `more` sets the rest.
  void AddSerialRow(int state, const char* product, const char* serial,
                    const std::function<void(posting::TRowWriter&)>& more = {}) {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FS_SERIALES;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FS_TIPO", state);
    w.S("FS_CODIGOP", product);
    w.S("FS_SERIAL", serial);
    w.B("FS_VISIBLE", true);
    if (more) more(w);
    t.Post();
  }

  void AddProduct(const char* code, const char* description, int manejo = 0, const char* stock = nullptr) {
    if (stock != nullptr) AddStockRow(code, 1, 0, stock);
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FI_INVENTARIOS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FI_CODIGO", code);
    w.S("FI_DESCRIPCION", description);
    w.S("FI_CATEGORIA", "GEN");
    w.B("FI_STATUS", true);
    w.S("FI_MONEDA", "1");
    w.B("FI_DEPOSITOS", true);
    w.I("FI_MANEJOINVENTARIO", manejo);
    t.Post();
  }

  // The demo administrator may authorise restricted documents of `kind`.
  void GrantAuthorisation(TOpInventario kind = _Traslados) {
    nuxtor::TNUXTORTable& users = modules->SistemaFiles.F_USUARIOS;
    for (users.First(); !users.Eof(); users.Next()) {
      if (users.FieldByName("Nombre")->AsString() != "ADMIN") continue;
      TUserRecords rights = ReadFlagTransaccion(users.FieldByName("FlagTransaccion")->AsBytes());
      rights[static_cast<std::size_t>(MathUsersTransaccion(kind))].ValoresDefecto |= 0x200000;
      users.Edit();
      users.FieldByName("FlagTransaccion")->SetAsBytes(FlagTransaccionImage(rights));
      users.Post();
      return;
    }
    ADD_FAILURE() << "no ADMIN";
  }

  int32_t next_key_ = 1000;  // the keys the window draws for its lines
};
