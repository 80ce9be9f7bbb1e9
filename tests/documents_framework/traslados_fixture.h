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

#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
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

  // Opens "&Transferencias"; `drive` runs on the shown, active window,
  // which is then closed without asking. Answers whether it showed.
  bool OpenTransferencias(const std::function<void(TKelvoTrasladosForm&)>& drive = {}) {
    RegisterTrasladosForm(*modules);
    TMenuDataModule menus;
    TMenuPrincipal main_window(menus);
    main_window.InitMenu();
    main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<TKelvoTrasladosForm*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      shown = true;
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      window->Random = [this] { return next_key_++; };
      if (drive) drive(*window);
      window->Lines.Clear();
      window->CloseWindow();
    });
    main_window.Item("TransferenciasOption")->trigger();
    QApplication::processEvents();
    return shown;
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

  int32_t next_key_ = 1000;  // the keys the window draws for its lines
};
