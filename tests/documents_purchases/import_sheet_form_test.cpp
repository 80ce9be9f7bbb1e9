// Both import cost sheets as windows, driven offscreen by keys (a test
// window hosts them until the purchase does): the general sheet's columns
// through the factor and its spread total, a sheet posted with a purchase
// header and the sheets of loaded orders read back, the item sheet's shares
// and prices, and the read-only showings the purchase browsers ask of the
// window factory.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/purchases/planilla_importacion_form.h"
#include "documents/purchases/planilla_importacion_items_form.h"
#include "documents/purchases/stored_import_sheet.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// Each test fills a sheet or a stored record, lets a window or a posting run work on it, and
// compares the outcome. In the keyed tests Show runs the driving code inside the modal loop and
// TypeInto fills one cell; a result is read only after Tab or Return has left that cell, because
// leaving it is what recalculates the sheet. The posting tests hand a sheet's address to a
// TRecordingRun, run it, and read the header table before the transaction files are closed. The
// last test goes from a record's bytes through a window request to windows it can reach only as
// the active modal widget.
class ImportSheetFormTest : public TrasladosWindowTest {
 protected:
  // Shows `window` modally with `drive` run on it, then closes it.
  template <typename Window>
  void Show(Window& window, const std::function<void(Window&)>& drive) {
    // Queued before exec() because exec() blocks: the timer fires inside the modal loop, and
    // reject() there is what lets exec() return. An ASSERT that fails in `drive` leaves only
    // `drive`, so the window is still closed.
    QTimer::singleShot(0, [&] {
      window.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
      drive(window);
      window.reject();
    });
    window.exec();
  }
  static void TypeInto(QLineEdit* edit, const char* text) {
    // Type takes no widget, so the click must first bring the focus here. It also makes the cell
    // that had the focus count as left. Selecting all lets the new text replace the old instead of
    // joining it.
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    Type(text);
  }
};

TEST_F(ImportSheetFormTest, TheGeneralSheetByKeys) {
  TKelvoPlanillaImportacionForm sheet;
  sheet.Sheet().ArrayPlanillaCells[0] = Curr("6.5");
  sheet.InitTabladeValores();
  Show<TKelvoPlanillaImportacionForm>(sheet, [](TKelvoPlanillaImportacionForm& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Costos y Gastos Generales de Importación");
    // Cells 1 and 13 have no edit in the general sheet, so code that walks Edits must expect null
    // entries.
    EXPECT_EQ(w.Edits[1], nullptr);
    EXPECT_EQ(w.Edits[13], nullptr);
    EXPECT_FALSE(w.B_Borrar010->isEnabled());
    TypeInto(w.Edits[2], "100");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.Edits[12]->text().toStdString(), "650.00");
    EXPECT_TRUE(w.B_Borrar010->isEnabled());
    for (auto [cell, value] : {std::pair{4, "50"}, {9, "10"}}) {
      TypeInto(w.Edits[cell], value);
      Key(Qt::Key_Tab);
    }
    // 100 + 50 + 10, complete only once Tab has left cell 9.
    EXPECT_EQ(w.Label_Extranjera->text().toStdString(), "160.00");
    // A typed total is spread over the cells in order, each keeping at most what it had: of 120,
    // cell 2 keeps 100, cell 4 gets the remaining 20 of its 50, and cell 9 gets nothing. The local
    // column follows at 6.5, so cell 14 is 130 and the total 780.
    TypeInto(w.Edits[10], "120");
    Key(Qt::Key_Return);
    EXPECT_EQ(w.Edits[2]->text().toStdString(), "100.00");
    EXPECT_EQ(w.Edits[4]->text().toStdString(), "20.00");
    EXPECT_EQ(w.Edits[9]->text().toStdString(), "0.00");
    EXPECT_EQ(w.Edits[14]->text().toStdString(), "130.00");  // the total converted all
    EXPECT_EQ(w.Label_Nacional->text().toStdString(), "780.00");
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/planilla_importacion.png"));
#endif
    QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
    // The factor does not count as content: the sheet is empty although cell 0 still holds 6.50.
    EXPECT_TRUE(w.Sheet().IsEmpty());
    EXPECT_EQ(w.Edits[0]->text().toStdString(), "6.50");
  });
}

TEST_F(ImportSheetFormTest, APurchaseHeaderStoresTheSheet) {
  TKelvoPlanillaImportacionForm sheet;
  // One sheet serves both passes, the filled one first, so the second also shows that Borrar
  // leaves no amount behind. That pass still has a factor and a number, yet the header must not be
  // flagged as having a sheet.
  for (bool filled : {true, false}) {
    SCOPED_TRACE(filled);
    ImportSheet& s = sheet.Sheet();
    s.Borrar();
    s.ArrayPlanillaCells[0] = Curr("6.5");
    s.Numero = "PL-2026-0001";
    if (filled) {
      // ClearMark stands for the typing and sets the flag that has the local twin converted;
      // CeldaDejada then does the leaving. Together they give cell 12 its 650, which is 100 × 6.5.
      s.ClearMark(2);
      s.CeldaDejada(2, Curr("100"));
    }
    TRecordingRun run(*modules);
    run.TipoOperacion = _Compras;
    run.AumentaCorrelativo = true;
    run.EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
    run.EncabezadoOperacion.StatusOp = 1;
    run.ListUpdate = {{"", nullptr}};
    // The run gets a pointer, so the sheet has to outlive Run().
    run.PlanillaImportacion = &s;
    run.DeriveSwitches();
    run.Run();
    nuxtor::TNUXTORTable& header = LastHeader();
    EXPECT_EQ(header.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean(), filled);
    if (filled) {
      const RegPlanillaImportacion stored = PlanillaFromImage(header.FieldByName("FTI_PLANILLAIMPORTACION")->AsBytes());
      EXPECT_EQ(stored._NumeroPlanilla, "PL-2026-0001");
      EXPECT_EQ(stored._FactorCambio, Curr("6.5"));
      EXPECT_EQ(stored.ValorPlanilla[2], Curr("100"));
      EXPECT_EQ(stored.ValorPlanilla[12], Curr("650"));
    }
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  }
}

// Two orders posted with their sheets (100 in cell 5 at factor 4, 50 at
// factor 5), read back as a purchase loading them does: cell 5 adds up to
// 150, the factor is the last one's (cell 0 and Tasa 5, not 9), and the
// header table keeps its index. An order without a sheet, or a key
// not there, adds nothing.
TEST_F(ImportSheetFormTest, LoadedOrdersSheetsAddUp) {
  std::vector<int32_t> keys;
  const struct {
    const char* factor;
    const char* cell5;
  } orders[] = {{"4", "100"}, {"5", "50"}, {"6", nullptr}};
  for (const auto& order : orders) {
    ImportSheet sheet;
    sheet.ArrayPlanillaCells[0] = sheet.TasaCambio = Curr(order.factor);
    // The third order has a factor but no amount, so it is posted without a sheet. Were one
    // stored, its factor 6 would end up in cell 0 below.
    if (order.cell5 != nullptr) sheet.ArrayPlanillaCells[5] = Curr(order.cell5);
    TRecordingRun run(*modules);
    run.TipoOperacion = _Compras;
    run.AumentaCorrelativo = true;
    run.EncabezadoOperacion.NameDocumento = "NO_COMPRAS";
    run.EncabezadoOperacion.StatusOp = 1;
    run.ListUpdate = {{"", nullptr}};
    run.PlanillaImportacion = &sheet;
    run.DeriveSwitches();
    run.Run();
    keys.push_back(LastHeader().FieldByName("FTI_AUTOINCREMENT")->AsInteger());
  }
  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  // Chosen before the lookups so that the check on IndexName can tell whether PlanillaGuardada
  // puts back the index it found, also after a lookup that returns nothing.
  headers.SetIndexName("FTI_KEYDOCUMENTO");

  ImportSheet general;
  // The order of the keys matters: amounts add up, but each sheet added replaces the factor, so 5
  // stays only because keys[1] comes after keys[0].
  for (int32_t key : {keys[0], keys[1], keys[2], keys[2] + 100})
    if (const std::optional<RegPlanillaImportacion> stored = PlanillaGuardada(headers, key)) general.AddStored(*stored);
  EXPECT_EQ(general.ArrayPlanillaCells[5], Curr("150"));
  EXPECT_EQ(general.ArrayPlanillaCells[0], Curr("5"));
  EXPECT_EQ(general.Tasa(), Curr("5"));
  EXPECT_FALSE(PlanillaGuardada(headers, keys[2]).has_value());
  EXPECT_EQ(headers.IndexName(), "FTI_KEYDOCUMENTO");
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
}

TEST_F(ImportSheetFormTest, TheItemSheetByKeys) {
  Settings().UtilidadDecimal = 2;
  TKelvoPlanillaImportacionItemsForm sheet;
  sheet.Sheet().ArrayPlanillaCells[0] = Curr("6.5");
  // The general sheet's amounts, the base for shares typed in the item sheet. Cell 16 is the local
  // twin of cell 6: 500 × 6.5 = 3250.
  sheet.Sheet().ArrayFromTable[6] = Curr("500");
  sheet.Sheet().ArrayFromTable[16] = Curr("3250");
  sheet.InitTabladeValores();
  Show<TKelvoPlanillaImportacionItemsForm>(sheet, [](TKelvoPlanillaImportacionItemsForm& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Planilla de Importación");
    // Cell 3 is the subtotal of cells 1 and 2 and cell 13 its local twin, so neither is there to
    // be typed in.
    EXPECT_FALSE(w.Edits[3]->isEnabled());
    EXPECT_EQ(w.Edits[13]->focusPolicy(), Qt::NoFocus);
    // The quantity has the focus from the start, which is why the next Type needs no click.
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_Cantidad);
    Type("10");
    TypeInto(w.Edits[1], "1000");
    TypeInto(w.Edits[2], "100");
    // The percent sign makes this a share of the general amount: 20% of 500 leaves 100.00 in the
    // cell, where a bare 20 would be the amount itself.
    TypeInto(w.Edits[6], "20%");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.Edits[3]->text().toStdString(), "1,100.00");
    EXPECT_EQ(w.Edits[6]->text().toStdString(), "100.00");
    QTest::mouseClick(w.Edits[16], Qt::LeftButton);  // its twin shows the share again
    EXPECT_EQ(w.Edits[16]->text().toStdString(), "20%");
    // The margin is taken on the price, not on the cost. The unit cost is (1,100 + 100) / 10 =
    // 120, so 25% gives 120 / 0.75 = 160.
    TypeInto(w.Edit_Utilidad[0], "25%");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.Label_ExtranjeraUnitario->text().toStdString(), "120.00");
    EXPECT_EQ(w.Edit_Precio[0]->text().toStdString(), "160.00");
    // The other way round, a typed price moves its margin: (240 - 120) / 240 = 50%.
    TypeInto(w.Edit_Precio[0], "240");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.Edit_Utilidad[0]->text().toStdString(), "50.00%");
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/planilla_importacion_items.png"));
#endif
  });
}

TEST_F(ImportSheetFormTest, TheBrowsersShowStoredSheetsReadOnly) {
  // Comes first because the requests below name their windows only by class name.
  RegisterImportSheets();
  RegPlanillaImportacion stored;
  stored._NumeroPlanilla = "PL-9";
  stored._FactorCambio = Curr("4");
  stored._Cantidad = Curr("2");
  stored.ValorPlanilla[0] = Curr("4");
  stored.ValorPlanilla[1] = Curr("300");
  // The foreign total; divided by the quantity of 2 it gives the 150.00 unit cost expected in the
  // item sheet.
  stored.ValorPlanilla[10] = Curr("300");
  stored.PreciosImp[0] = Curr("200");
  const auto image = PlanillaImage(stored);
  const QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
  // The checks sit in timer callbacks, so these flags prove that both callbacks really met their
  // window.
  bool general_seen = false, items_seen = false;
  // Queued first, since ShowRegisteredWindow does not return until the window is closed. The
  // factory creates the window, so the callback has to look it up.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TKelvoPlanillaImportacionForm*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    general_seen = true;
    EXPECT_FALSE(w->Edits[2]->isEnabled());
    EXPECT_EQ(w->Label_Extranjera->text().toStdString(), "300.00");
    w->reject();
  });
  TWindowRequest request;
  request.ClassName = "TKelvoPlanillaImportacionForm";
  request.Properties["Planilla"] = bytes;
  request.Properties["SoloConsulta"] = true;
  EXPECT_TRUE(ShowRegisteredWindow(request));
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TKelvoPlanillaImportacionItemsForm*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    items_seen = true;
    EXPECT_TRUE(w->B_General028->isHidden());
    EXPECT_FALSE(w->Edit_Precio[0]->isEnabled());
    EXPECT_EQ(w->Edit_Precio[0]->text().toStdString(), "200.00");
    EXPECT_EQ(w->Edit_Planilla->text().toStdString(), "PL-9");
    EXPECT_EQ(w->Label_ExtranjeraUnitario->text().toStdString(), "150.00");
    EXPECT_TRUE(w->Edit_Precio[4]->isHidden());  // a lot line: four rows
    w->reject();
  });
  // The same request is used again: the image and SoloConsulta carry over, and only the class and
  // the number of price rows change.
  request.ClassName = "TKelvoPlanillaImportacionItemsForm";
  request.Properties["NMaxIndex"] = 4;
  EXPECT_TRUE(ShowRegisteredWindow(request));
  // NMax_Index is static, so the row count is not tied to one window; six is set again for
  // whatever opens the class next.
  TKelvoPlanillaImportacionItemsForm::NMax_Index(6);
  EXPECT_TRUE(general_seen);
  EXPECT_TRUE(items_seen);
}

}  // namespace
