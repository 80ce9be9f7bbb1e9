// The purchase browser and the item window as a clerk drives them,
// offscreen, through ChoosePurchaseDocument on a copied demo company: the
// annulment of an open delivery note, training mode, the document's lines
// with the line table given back as it was, choosing a document, and the
// chooser when no browser is installed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/prompt_service.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "inquiry/documents/info_items_form.h"
#include "inquiry/documents/info_operaciones_compras_form.h"
#include "tests/inquiry_documents/purchase_fixture.h"

namespace {

// Opens the real purchase browser and item window on stored documents and works them from timers,
// since each window blocks its caller until it closes. SetUp opens the company's files, registers
// both windows and gathers message texts in prompts, so that no dialog waits for a person. A test
// stores its documents first, because the browser lists what it finds on opening, then passes
// Choose a function that acts on the window. TearDown undoes the registrations and closes the
// files in the reverse order. The sales test builds its browser itself and records the request
// meant for the item window.
class PurchaseBrowserTest : public PurchaseTest {
 protected:
  void SetUp() override {
    PurchaseTest::SetUp();
    TKelvoSettings& s = Settings();
    // AddDocument dates its documents 1 March 2026, inside this period.
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    ActiveIndex = 0;
    FirstIndex = 0;
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      // Yes goes only to the confirmation question, matched by its ending so that the words before
      // it may vary. Other messages get OK.
      return text.ends_with("Confirme su selección ?") ? mrYes : mrOk;
    });
    RegisterInfoOperacionesCompras(*modules);
    RegisterInfoItems(*modules);
  }
  void TearDown() override {
    SetPurchaseDocumentBrowser(nullptr);
    SetDefaultItemBrowser(nullptr);
    UnregisterWindowClass("TKelvoInfoOperacionesComprasForm");
    UnregisterWindowClass("TKelvoInfoItemsForm");
    // The training test switches this on; left on, it would hide the annul button from later
    // tests.
    Settings().InTraining = false;
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    // Comes last because the lines above still use modules, which the base fixture provides.
    PurchaseTest::TearDown();
  }

  // The open delivery notes of a purchase window that may delete and annul.
  static TPurchaseBrowserRequest OpenNotes() {
    TPurchaseBrowserRequest request;
    request.ActualOperacion = _NEntregaCompras;
    request.AllowDelete = true;
    request.AllowShareDocument = true;
    request.EnabledOpt = CheckedType{5, 6, 7, 8, 23};
    request.CheckedOpt = CheckedType{_NEntregaCompras};
    request.EnabledStatus = CheckedType{1, 2, 4};
    request.CheckedStatus = CheckedType{4};
    return request;
  }
  // Runs `act` on the browser (or the item window over it) once it is the
  // modal window, then closes it; the chooser's answer.
  template <typename Window>
  TDocumentBrowserResult Choose(const TPurchaseBrowserRequest& request, const std::function<void(Window&)>& act) {
    bool acted = false;
    QTimer timer;
    timer.setInterval(10);
    // ChoosePurchaseDocument does not return while its window is open, so the work is done from
    // this timer, inside the window's own event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
      if (acted || window == nullptr) return;
      // Set before act runs: act may open a second modal window, whose loop fires this timer
      // again.
      acted = true;
      act(*window);
      // An act that chose a row has already closed the window. One that stopped at a failed ASSERT
      // has only left the lambda, and this reject keeps the test from hanging.
      if (window->isVisible()) window->reject();
    });
    timer.start();
    const TDocumentBrowserResult result = ChoosePurchaseDocument(nullptr, request);
    // Fails the test if the chooser returned without the expected window having come up, in which
    // case no check in act ran.
    EXPECT_TRUE(acted);
    return result;
  }
  // A tool bar shows or hides a widget through the action that holds it, so the tests ask this
  // action and not the button.
  static QAction* BorrarAction(TKelvoInfoOperacionesComprasForm& b) {
    for (QAction* action : b.ToolBar1->actions())
      if (b.ToolBar1->widgetForAction(action) == b.Boton_Borrar) return action;
    return nullptr;
  }
};

TEST_F(PurchaseBrowserTest, AnularAnnulsTheChosenDeliveryNote) {
  const int32_t note = AddDocument(_NEntregaCompras, "NP-20", {{"P0001", "10", "10"}});
  AddDocument(_NEntregaCompras, "NP-21", {{"P0001", "1", "1"}}, 1);  // received: not listed
  Choose<TKelvoInfoOperacionesComprasForm>(OpenNotes(), [&](TKelvoInfoOperacionesComprasForm& b) {
    EXPECT_EQ(b.windowTitle().toStdString(), "Información de Notas de entrega Proveedores  Tránsito");
    ASSERT_EQ(b.ArrayUnico.size(), 1u);
    ASSERT_NE(b.Boton_Borrar, nullptr);
    EXPECT_TRUE(BorrarAction(b)->isVisible());
    EXPECT_EQ(b.Boton_Borrar->text(), "&Anular");
    // A real click in the middle of the first row selects it, and the selection enables the
    // button; a click on a disabled button would do nothing.
    QTest::mouseClick(b.ListItems->viewport(), Qt::LeftButton, {},
                      b.ListItems->visualRect(b.ListItems->model()->index(0, 0)).center());
    ASSERT_TRUE(b.Boton_Borrar->isEnabled());
    QTest::mouseClick(b.Boton_Borrar, Qt::LeftButton);
    // Checked with the window still open, so the list was refreshed by the annulment and not by a
    // new opening.
    EXPECT_TRUE(b.ArrayUnico.empty()) << "the annulled note left the in-transit view";
  });
  EXPECT_EQ(prompts, std::vector<std::string>{"Anular Transacción. Confirme su selección ?"});
  EXPECT_EQ(HeaderStatus(note), 5);
  // 120 in the demo less the note's 10, in the warehouse row and in the item's total.
  EXPECT_EQ(Stock("P0001", "FT_EXISTENCIA"), Curr("110"));
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), Curr("110"));
}

TEST_F(PurchaseBrowserTest, TrainingModeNeverShowsTheDeleteOrAnnulButton) {
  AddDocument(_NEntregaCompras, "NP-30", {{"P0001", "1", "1"}});
  AddDocument(_NEntregaCompras, "NP-31", {{"P0001", "1", "1"}}, 2);
  Settings().InTraining = true;
  Choose<TKelvoInfoOperacionesComprasForm>(OpenNotes(), [&](TKelvoInfoOperacionesComprasForm& b) {
    ASSERT_NE(b.Boton_Borrar, nullptr);
    EXPECT_FALSE(BorrarAction(b)->isVisible());
    // Switching views works out the buttons afresh. The pending view lists NP-31, stored with
    // status 2, and the button must still stay hidden.
    b.Menu_Pendientes->trigger();
    EXPECT_EQ(b.ArrayUnico.size(), 1u);
    EXPECT_FALSE(BorrarAction(b)->isVisible());
  });
  EXPECT_TRUE(prompts.empty());
}

TEST_F(PurchaseBrowserTest, TheItemWindowListsTheLinesAndGivesTheLineTableBack) {
  const int32_t purchase = AddDocument(_Compras, "C-40",
                                       {{"P0001", "4", "4", 1, false, "0", 0, "2.50"},
                                        {"P0003", "2", "2", 1, false, "0", 0, "3.00"}},
                                       1);
  // The module's own table, which the item window borrows instead of opening another. It is put on
  // an index other than the window's, so the last checks can tell whether the order was restored.
  nuxtor::TNUXTORTable& module_lines = modules->DataModuleTrans.FTI_ITEMSCOMP;
  module_lines.SetIndexName("FDI_KEYFECHA");
  TPurchaseBrowserRequest request = OpenNotes();
  request.ActualOperacion = _Compras;
  request.CheckedOpt = CheckedType{_Compras};
  // The request's status numbers differ from the stored ones: 2 here lists the purchase stored
  // with status 1.
  request.CheckedStatus = CheckedType{2};
  std::vector<std::string> cells;
  std::string caption;
  // -1 means the item window has not been seen; even 0 lines would count as seen.
  int lines_shown = -1;
  Choose<TKelvoInfoOperacionesComprasForm>(request, [&](TKelvoInfoOperacionesComprasForm& b) {
    ASSERT_EQ(b.ArrayUnico.size(), 1u);
    b.ListItems->setCurrentIndex(b.ListItems->model()->index(0, 0));
    // A second timer is needed because the trigger below blocks in the item window's loop, while
    // Choose's timer has already done its one run.
    QTimer items;
    items.setInterval(10);
    QObject::connect(&items, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TKelvoInfoItemsForm*>(QApplication::activeModalWidget());
      if (window == nullptr || lines_shown >= 0) return;
      caption = window->windowTitle().toStdString();
      lines_shown = static_cast<int>(window->ArrayUnico.size());
      EXPECT_EQ(window->TableSource, &module_lines);
      EXPECT_EQ(module_lines.IndexName(), "FDI_KEYINFO");
      for (int row = 0; row < lines_shown; ++row) cells.push_back(window->Rows().RecordArray[0][row][0]);
      // Lets pending paint events run before the picture is taken.
      QApplication::processEvents();
      window->grab().save(KELVO_SCREENSHOT_DIR "/compras_detalle_documento.png");
      window->reject();
    });
    items.start();
    b.findChild<QAction*>("Detalle_Documento")->trigger();
  });
  EXPECT_EQ(caption, "Detalle de Documento C-40");
  EXPECT_EQ(lines_shown, 2);
  EXPECT_EQ(cells, (std::vector<std::string>{"Harina de maíz 1 kg -  P0001", "Aceite vegetal 1 l -  P0003"}));
  // Back on the index set before the window opened, and with no filter left on the borrowed table.
  EXPECT_EQ(module_lines.IndexName(), "FDI_KEYFECHA");
  EXPECT_FALSE(module_lines.Filtered());
  (void)purchase;
}

// The sales browser's "&Detalle documento" asks for a sales document's
// price columns, and for the factor column only with a factor above 1.
TEST_F(PurchaseBrowserTest, TheSalesBrowserAsksForTheLinesOfASale) {
  // A header without lines is enough, as the item window is never opened. The last argument is
  // written as the document's responsible party, here a customer.
  AddDocument(_Ventas, "00000301", {}, 1, "C001");
  TKelvoInfoOperacionesVentasForm browser(*modules);
  browser.ActualOperacion = _Ventas;
  browser.EnabledOpt = CheckedType{9, 10, 11, 12, 13, 14};
  browser.CheckedOpt = CheckedType{_Ventas};
  browser.EnabledStatus = CheckedType{1, 2, 4};
  browser.CheckedStatus = CheckedType{2};
  std::vector<TItemBrowserSettings> asked;
  // Takes the place of the item window: the settings are recorded and nothing opens.
  browser.ItemBrowserOpener = [&](const TItemBrowserSettings& settings) { asked.push_back(settings); };
  bool acted = false;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (acted || QApplication::activeModalWidget() != &browser) return;
    acted = true;
    ASSERT_EQ(browser.ArrayUnico.size(), 1u);
    browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
    browser.findChild<QAction*>("Detalle_Documento")->trigger();
    browser.reject();
  });
  timer.start();
  // Blocks until the timer's function rejects the browser, so asked is complete on return.
  browser.ShowModule(nullptr, true, "", "");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].EsVenta);
  // AddDocument stores a factor of 1, which is not above 1, so no factor column is asked for.
  EXPECT_FALSE(asked[0].IncluirFactor);
  EXPECT_EQ(asked[0].SourceOperation, _Ventas);
}

TEST_F(PurchaseBrowserTest, AChosenRowIsHandedBackAndNoBrowserSaysItIsNotAvailable) {
  const int32_t order = AddDocument(_OrdenCompra, "OC-50", {{"P0001", "1", "1"}});
  TPurchaseBrowserRequest request = OpenNotes();
  request.ActualOperacion = _OrdenCompra;
  request.AllowDelete = false;
  request.CheckedOpt = CheckedType{_OrdenCompra};
  const TDocumentBrowserResult result =
      Choose<TKelvoInfoOperacionesComprasForm>(request, [&](TKelvoInfoOperacionesComprasForm& b) {
        ASSERT_EQ(b.ArrayUnico.size(), 1u);
        b.ListItems->setCurrentIndex(b.ListItems->model()->index(0, 0));
        // Chooses the row and closes the window itself, so Choose finds it hidden and does not
        // reject it.
        b.ListItemsDblClick();
      });
  ASSERT_TRUE(result.Chosen);
  EXPECT_EQ(result.Chosen->NAutoInc, order);
  EXPECT_EQ(result.Chosen->U_Code, "OC-50");

  // With the browser taken away the same request answers with a message and no document. The count
  // of one prompt also shows that the choice above raised none.
  SetPurchaseDocumentBrowser(nullptr);
  EXPECT_FALSE(ChoosePurchaseDocument(nullptr, request).Chosen);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].starts_with("Opción en construcción")) << prompts[0];
}

}  // namespace
