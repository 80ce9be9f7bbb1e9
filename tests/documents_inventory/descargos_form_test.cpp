// The discharge window opened from the main menu: a transformation typed as
// a clerk does it, its outputs charged inside the discharge's own posting,
// read back from the tables; a cancelled transformation page posts nothing.
#include <gtest/gtest.h>

#include <tuple>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "core/cost_record.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/inventory/kelvo_descargos_form.h"
#include "documents/framework/kelvo_totales_form.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Plays a clerk in the discharge window and checks the result in the tables themselves. Costs and
// stock are written before the window opens; TypeDocument then fills the document, and OnTotales
// is armed ahead of the click on B_Totalizar013, because that click blocks while the modal totals
// window is up. Output fills one line of the transformation page. Once the window has closed,
// Rows, Stock and Costs open the tables anew, so they see what was stored and not what the window
// holds.
class DescargosTest : public TrasladosWindowTest {
 protected:
  bool OpenDescargos(const std::function<void(TKelvoDescargosForm&)>& drive) {
    RegisterDescargosForm(*modules);
    return OpenFromMenu<TKelvoDescargosForm>("DescargosOption", drive);
  }
  // The caller owns the table and gets the same one back, which lets FindKey be chained on the
  // call. `history` picks the folder: SinvDep and the document tables are read with true, SFixed
  // and Sinvlote with false.
  TNUXTORTable& Open(TNUXTORTable& t, const std::string& file, bool history) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, file + s.EXTDATOS, s.DATABASEPATH + (history ? s.HISTORIADATAPATH : s.DATAPATH),
                        &sistema().qzDataBaseI, true);
    return t;
  }
  RegCostos Costs(const char* code) {
    TNUXTORTable t;
    // EXPECT and not ASSERT: a function that returns a value cannot use ASSERT, so a missing
    // product is reported and the read still goes on.
    EXPECT_TRUE(Open(t, "SFixed", false).FindKey({Variant("B"), Variant(code)}));
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  }
  void SetCosts(const char* code, const char* average) {
    // The stored record is read first and just these three costs are replaced, so the other values
    // in the image are written back with it. Setting the three alike gives a test one known
    // starting cost.
    RegCostos record = Costs(code);
    record.CostoPromedioBs = record.CostoAnteriorBs = record.CostoActualBs = Curr(average);
    TNUXTORTable t;
    ASSERT_TRUE(Open(t, "SFixed", false).FindKey({Variant("B"), Variant(code)}));
    // The record has to be in edit mode before the field is set, and Post is what stores it.
    t.Edit();
    const auto image = FixedCostosImage(record);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  // FT_EXISTENCIA of `code` in warehouse 1; `set` replaces it first.
  Currency Stock(const char* code, const char* set = nullptr) {
    TNUXTORTable t;
    // Finds the row without a lot: empty lot name and lot number 0. A missing row gives -1, which
    // tells it from a stock of zero, and `set` does not create one; a test that adds to the result
    // needs the row to exist.
    if (!Open(t, "SinvDep", true).FindKey({Variant(4), Variant(code), Variant(1), Variant(""), Variant(0)}))
      return Curr("-1");
    if (set != nullptr) {
      t.Edit();
      t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(set));
      t.Post();
    }
    return t.FieldByName("FT_EXISTENCIA")->AsCurrency();
  }
  std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& fields) {
    TNUXTORTable t;
    Open(t, table, true);
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      // The separator depends on the row having text already, so the first field asked for must
      // not be empty. Later empty fields still show, as in "3|00000001|3||1|1000|".
      for (const std::string& f : fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    return rows;
  }

  // Types 10 x P0001 into the open window and chooses "Transformación".
  static void TypeDocument(TKelvoDescargosForm& w) {
    // End jumps to the last entry of the list; the check on the text catches a new entry added
    // after it.
    w.Combo_Tipo->setFocus();
    QTest::keyClick(w.Combo_Tipo, Qt::Key_End);
    ASSERT_EQ(w.Combo_Tipo->currentText(), "Transformación");
    // In a new document row 0 is the blank one, and a click on it starts the entry of a line.
    const QRect empty_row = w.MasterItems->visualItemRect(w.MasterItems->item(0));
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, empty_row.center());
    Type("P0001");
    Key(Qt::Key_Return);
    // Escape ends the entry of the next line; the line just taken stays.
    Key(Qt::Key_Escape);
    const QPoint first = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    // The line was taken without typing a quantity, so it is opened again by a double click to set
    // 10.
    QTest::mouseDClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    // The click gives the quantity field the focus, which Type and Key depend on.
    QTest::mouseClick(w.EditCantidad, Qt::LeftButton);
    w.EditCantidad->selectAll();
    Type("10");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    ASSERT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("10"));
  }
  // Runs `drive` on the totals window once it is shown modally on `page`
  // (the transformation page, then the basic one, are two modal showings).
  static void OnTotales(QWidget* TKelvoTotales::*page, const std::function<void(TKelvoTotales&)>& drive,
                        int tries = 500) {
    // Looks at once the first time, then every 10 ms for up to 500 more tries, about five seconds
    // in all. Call it before the click that opens the window, since the timer has to fire inside
    // the modal event loop.
    QTimer::singleShot(tries == 500 ? 0 : 10, [page, drive, tries] {
      auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
      // The page is compared as well as the window: both showings use the same window type, and a
      // step meant for the basic page must not run on the transformation page.
      if (totales == nullptr || !totales->isVisible() || totales->MainPage->currentWidget() != totales->*page) {
        if (tries > 0) return OnTotales(page, drive, tries - 1);
        ADD_FAILURE() << "no totals window on the page";
        return;
      }
      // Keys sent to a window that is not active yet could be lost, so the drive waits for
      // activation.
      totales->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(totales));
      drive(*totales);
    });
  }
  // One output typed on the transformation page and included.
  static void Output(TKelvoTotales& t, const char* code, const char* quantity, const char* percent) {
    // The code is typed without selecting the old text, so the field must be empty. Including an
    // output leaves it so, but after a refusal the caller clears it.
    QTest::keyClicks(t.EditCode, code);
    // Leaving the field with Tab has the code taken before the quantity is typed.
    QTest::keyClick(t.EditCode, Qt::Key_Tab);
    t.EditCtd->selectAll();
    QTest::keyClicks(t.EditCtd, quantity);
    t.EditPorcent->selectAll();
    QTest::keyClicks(t.EditPorcent, percent);
    QTest::mouseClick(t.B_TIncluir009, Qt::LeftButton);
  }
};

TEST_F(DescargosTest, ATransformationChargesItsOutputsInsideTheDischarge) {
  // 10 x P0001 at 100.00: a discharge cost of 1,000.00. X = P0002 had 10 at
  // 50.00 and takes 60 % for 10 units; Y = P0003 takes 40 % for 20 units.
  SetCosts("P0001", "100");
  SetCosts("P0002", "50");
  Stock("P0002", "10");
  // Kept as a starting value because this stock is not set by the test; the check at the end adds
  // the 20 units to it.
  const Currency y_stock = Stock("P0003");
  // Reads the table anew at each call, so the same lambda serves for before and after.
  const auto headers = [&] { return Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO"}); };
  const auto before = headers();

  // The transformation page cancelled: nothing is posted, the document stays.
  EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
    EXPECT_EQ(w.windowTitle(), "Descargos");
    EXPECT_FALSE(w.DepositoTarget->isVisible()) << "one warehouse only";
    TypeDocument(w);
    OnTotales(&TKelvoTotales::TabTransformacion, [](TKelvoTotales& t) {
      QTest::mouseClick(t.B_TCancelar002, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    // One line and the blank row: the cancelled document is still there to be totalled again.
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  EXPECT_EQ(headers(), before);

  EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
    TypeDocument(w);
    OnTotales(&TKelvoTotales::TabTransformacion, [](TKelvoTotales& t) {
      // 60 % of 1,000.00 is 600.00, or 60.00 for each of 10 units; the next output gets 400.00, or
      // 20.00 for each of 20.
      Output(t, "P0002", "10", "60");
      Output(t, "P0003", "20", "40");
      EXPECT_EQ(t.Transformacion.size(), 2u);
      // Each output's share of the 1,000.00 and their sum, to the cent.
      EXPECT_EQ(t.LabelTPorcen->text().toStdString(), "100%");
      EXPECT_EQ(t.LabelTMonto->text().toStdString(), "1,000.00");
      ASSERT_EQ(t.ListaTransformacion->count(), 2);
      for (const auto& [row, shown] : {std::pair{0, "  10  60%  600.00"}, std::pair{1, "  20  40%  400.00"}}) {
        const std::string line = t.ListaTransformacion->item(row)->text().toStdString();
        // The end of the row alone is compared, so the text shown before the quantity may change
        // freely.
        EXPECT_TRUE(line.ends_with(shown)) << line;
      }
#ifdef KELVO_SCREENSHOT_DIR
      t.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/descargo_transformacion.png"));
#endif
      // Armed from within the first page's drive and before the click on B_TSiguiente032, because
      // that click leads to the second modal showing.
      OnTotales(&TKelvoTotales::TabBasico, [](TKelvoTotales& basic) {
        QTest::keyClicks(basic.EditResponsable, "PLANTA");
        QTest::mouseClick(basic.B_Aceptar001, Qt::LeftButton);
      });
      QTest::mouseClick(t.B_TSiguiente032, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted: the window is empty again";
    // A number above zero shows that a charge was made; a withdrawal leaves it at 0.
    EXPECT_GT(w.NoAutoXTransformacion, 0);
    EXPECT_EQ(w.DocumentoxTransformacion, "00000001");
  }));

  // The discharge (type 3) and its charge, one "NO_CARGOS" document.
  const auto rows = Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO", "FTI_AUTORIZADOS", "FTI_PROPOSITO",
                                           "FTI_TOTALITEMS", "FTI_TOTALCOSTO", "FTI_DOCUMENTOORIGEN"});
  // Two new headers: the discharge and the charge that goes with it.
  ASSERT_EQ(rows.size(), before.size() + 2);
  // FTI_AUTORIZADOS carries the kind of discharge chosen: 3 for a transformation, 2 for a
  // withdrawal.
  EXPECT_EQ(rows[rows.size() - 2], "3|00000001|3||1|1000|");
  // Both documents are number 00000001, each type by its own count. The last field links the
  // charge to its discharge, and the cost of 1000 is the same on both sides.
  EXPECT_EQ(rows.back(), "2|00000001||Transformación de Productos|2|1000|00000001");
  // The detail table also holds the discharge's own line, so the rows are filtered by type 2. The
  // costs are per unit: 600 / 10 = 60 and 400 / 20 = 20.
  std::vector<std::string> charged;
  for (const std::string& row :
       Rows("SDetalleInv", {"FDI_TIPOOPERACION", "FDI_CODIGO", "FDI_CANTIDAD", "FDI_COSTOOPERACION"}))
    if (row.starts_with("2|")) charged.push_back(row);
  EXPECT_EQ(charged, (std::vector<std::string>{"2|P0002|10|60", "2|P0003|20|20"}));
  EXPECT_EQ(Stock("P0001"), Curr("110"));
  EXPECT_EQ(Stock("P0002"), Curr("20"));
  EXPECT_EQ(Stock("P0003"), y_stock + Curr("20"));
  const RegCostos x = Costs("P0002");
  // The former current cost of 50 moves to the previous cost when 60 becomes the current one.
  EXPECT_EQ(x.CostoAnteriorBs, Curr("50"));
  EXPECT_EQ(x.CostoPromedioBs, Curr("55"));  // (10 x 50 + 10 x 60) / 20
  EXPECT_EQ(x.CostoActualBs, Curr("60"));
  EXPECT_EQ(Costs("P0003").CostoActualBs, Curr("20"));
}

TEST_F(DescargosTest, AnOutputKeptByLotOrSizeIsChargedToTheOneChosen) {
  // The transformation page offered no lot nor size: an output kept by lot
  // was charged to a stock row without one and its lots' cost never moved.
  // 10 x P0001 at 100.00 become 10 of lot B-2 (10 in stock at 8.00) for
  // 60 % and 5 of size M in red for 40 %.
  SetCosts("P0001", "100");
  AddProduct("L0001", "Jarabe para la tos 120 ml", 1);
  // A-1 costs 7 and the others 8, so a cost written to the wrong lot would show. C-3 is inactive
  // and must not be offered.
  for (const auto& [lot, id, active] : {std::tuple{"A-1", 11, true}, {"B-2", 22, true}, {"C-3", 33, false}})
    AddLotRow("L0001", lot, id, id == 11 ? "7" : "8", active);
  nuxtor::TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  // Gives lot B-2 its 10 units under the same key that is looked up after posting: 4, code,
  // warehouse 1, lot name, lot number. Without this stock the average below would have nothing to
  // weigh the old cost with.
  stock.Append();
  posting::TRowWriter row{stock};
  row.I("FT_TIPO", 4);
  row.S("FT_CODIGOPRODUCTO", "L0001");
  row.I("FT_CODIGODEPOSITO", 1);
  row.S("FT_LOTE", "B-2");
  row.I("FT_LOTEAUTOINCREMENT", 22);
  row.B("FT_VISIBLE", true);
  row.C("FT_EXISTENCIA", Curr("10"));
  stock.Post();

  nuxtor::TNUXTORTable& categories = modules->InventarioFiles.FD_CATEGORIAS;
  categories.Append();
  posting::TRowWriter c{categories};
  c.S("FD_CODIGO", "TALLAS");
  c.S("FD_DESCRIPCION", "Franelas");
  c.I("FD_TALLAS_EJEX", 2);
  c.I("FD_TALLAS_EJEY", 1);
  // The names of an axis are separated by line breaks. Two on X and one on Y give two
  // combinations, S/Rojo and M/Rojo.
  c.S("FD_DETALLE_EJEX", "S\r\nM");
  c.S("FD_DETALLE_EJEY", "Rojo");
  categories.Post();
  AddProduct("T0001", "Franela de algodón", 2);
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({Variant("T0001")}));
  products.Edit();
  // Ties the product to the category, from which its sizes and colours come.
  products.FieldByName("FI_CATEGORIA")->SetAsString("TALLAS");
  products.Post();

  EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
    TypeDocument(w);
    OnTotales(&TKelvoTotales::TabTransformacion, [](TKelvoTotales& t) {
      QTest::keyClicks(t.EditCode, "L0001");
      QTest::keyClick(t.EditCode, Qt::Key_Return);  // the code is looked up
      EXPECT_TRUE(t.DbDetalle->isEnabled());
      // itemText gives an empty string past the end, so the empty third entry shows that no third
      // choice is listed.
      const std::vector<QString> listed{t.DbDetalle->itemText(0), t.DbDetalle->itemText(1), t.DbDetalle->itemText(2)};
      EXPECT_EQ(listed, (std::vector<QString>{"Lote : A-1", "Lote : B-2", ""})) << "the inactive lot is left out";
      t.DbDetalle->setCurrentIndex(1);
      t.EditCtd->selectAll();
      QTest::keyClicks(t.EditCtd, "10");
      t.EditPorcent->selectAll();
      QTest::keyClicks(t.EditPorcent, "60");
      QTest::mouseClick(t.B_TIncluir009, Qt::LeftButton);
      QTest::keyClicks(t.EditCode, "T0001");
      QTest::keyClick(t.EditCode, Qt::Key_Return);
      EXPECT_EQ((std::vector<QString>{t.DbDetalle->itemText(0), t.DbDetalle->itemText(1), t.DbDetalle->itemText(2)}),
                (std::vector<QString>{"S/Rojo", "M/Rojo", ""}));
      // Index 1 is M/Rojo.
      t.DbDetalle->setCurrentIndex(1);
      t.EditCtd->selectAll();
      QTest::keyClicks(t.EditCtd, "5");
      // No share is typed for this output: after the 60 % the page offers the remaining 40 by
      // itself.
      QTest::mouseClick(t.B_TIncluir009, Qt::LeftButton);  // the 40 % left
      std::vector<std::string> taken;
      // A size is carried in the same text field as a lot name, with lot number 0.
      for (const TNodoTotales& node : t.Transformacion)
        taken.push_back(node.Code + " " + node.DetalleTallaLote + " " + std::to_string(node.AutoIncLote));
      EXPECT_EQ(taken, (std::vector<std::string>{"L0001 B-2 22", "T0001 M/Rojo 0"}))
          << "each output keeps what was chosen";
      // With no output taken the page is cancelled, so that the modal window closes and the test
      // can end.
      if (t.Transformacion.empty()) return QTest::mouseClick(t.B_TCancelar002, Qt::LeftButton);
      OnTotales(&TKelvoTotales::TabBasico,
                [](TKelvoTotales& basic) { QTest::mouseClick(basic.B_Aceptar001, Qt::LeftButton); });
      QTest::mouseClick(t.B_TSiguiente032, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_GT(w.NoAutoXTransformacion, 0);
  }));

  TNUXTORTable charged;
  Open(charged, "SinvDep", true);
  ASSERT_TRUE(charged.FindKey({Variant(4), Variant("L0001"), Variant(1), Variant("B-2"), Variant(22)}));
  // 10 in stock plus the 10 charged.
  EXPECT_EQ(charged.FieldByName("FT_EXISTENCIA")->AsCurrency(), Curr("20"));
  EXPECT_FALSE(charged.FindKey({Variant(4), Variant("L0001"), Variant(1), Variant(""), Variant(0)}))
      << "nothing charged without a lot";
  ASSERT_TRUE(charged.FindKey({Variant(4), Variant("T0001"), Variant(1), Variant("M/Rojo"), Variant(0)}));
  EXPECT_EQ(charged.FieldByName("FT_EXISTENCIA")->AsCurrency(), Curr("5"));
  TNUXTORTable costed;
  Open(costed, "Sinvlote", false);
  ASSERT_TRUE(costed.FindKey({Variant("L0001"), Variant("B-2"), Variant(22)}));
  EXPECT_EQ(costed.FieldByName("FL_COSTO")->AsCurrency(), Curr("34"));  // (10 x 8 + 10 x 60) / 20
  ASSERT_TRUE(costed.FindKey({Variant("L0001"), Variant("A-1"), Variant(11)}));
  // The lot that was not chosen keeps its cost.
  EXPECT_EQ(costed.FieldByName("FL_COSTO")->AsCurrency(), Curr("7"));
}

TEST_F(DescargosTest, AnOutputOfNoOrNegativeQuantityOrShareIsRefused) {
  // A negative output was charged as taken out: -5 units at a cost of
  // -0.24 lowered the output's stock by 5 and raised its average cost; a
  // share of -50 % let another output take 150 % of the cost.
  const auto headers = [&] { return Rows("SOperacionInv", {"FTI_TIPO", "FTI_DOCUMENTO"}); };
  const auto before = headers();
  EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
    TypeDocument(w);
    OnTotales(&TKelvoTotales::TabTransformacion, [this](TKelvoTotales& t) {
      // Each case has one wrong value, so the prompt shows which field was refused: the third has
      // a valid quantity and fails on the share.
      for (const auto& [quantity, percent, refusal] :
           {std::tuple{"-5", "100", kIndiqueCantidad}, std::tuple{"0", "100", kIndiqueCantidad},
            std::tuple{"10", "-50", kIndiquePorcentaje}}) {
        // A refused output leaves its code in the field, and prompts would pile up from one case
        // to the next.
        t.EditCode->clear();
        prompts.clear();
        Output(t, "P0002", quantity, percent);
        EXPECT_TRUE(t.Transformacion.empty()) << quantity << " x " << percent << " %";
        EXPECT_EQ(prompts, std::vector<std::string>{refusal}) << quantity << " x " << percent << " %";
      }
      QTest::mouseClick(t.B_TCancelar002, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 2) << "nothing posted: the document stays";
  }));
  EXPECT_EQ(headers(), before);
}

TEST_F(DescargosTest, AWithdrawalGoesStraightToTheTotalsAndKeepsItsType) {
  const auto before = Rows("SOperacionInv", {"FTI_TIPO"});
  EXPECT_TRUE(OpenDescargos([&](TKelvoDescargosForm& w) {
    w.Combo_Tipo->setFocus();
    QTest::keyClick(w.Combo_Tipo, Qt::Key_R);  // the entry by its initial
    ASSERT_EQ(w.Combo_Tipo->currentText(), "Retiro");
    const QRect empty_row = w.MasterItems->visualItemRect(w.MasterItems->item(0));
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, empty_row.center());
    Type("P0001");
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    ASSERT_EQ(w.Lines.Count(), 2);
    // Waits for the basic page straight away: if the transformation page came up instead, the wait
    // would run out and report a failure.
    OnTotales(&TKelvoTotales::TabBasico,
              [](TKelvoTotales& t) { QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton); });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1);
    EXPECT_EQ(w.NoAutoXTransformacion, 0) << "no charge";
  }));
  const auto rows = Rows("SOperacionInv", {"FTI_TIPO", "FTI_AUTORIZADOS"});
  ASSERT_EQ(rows.size(), before.size() + 1);
  // Type 3, a discharge, of kind 2.
  EXPECT_EQ(rows.back(), "3|2");
  // One unit went out: the quantity was not typed, so the line kept its default of 1.
  EXPECT_EQ(Stock("P0001"), Curr("119"));
}

}  // namespace
