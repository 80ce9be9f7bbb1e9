// The batch window on the demo company, offscreen: it does not open without
// charges; "&Preliminar" asks, builds the preliminary of the due customers
// and shows its review; a second "&Preliminar" shows the stored one, whose
// "&Totalizar" posts every document, empties the tables and closes both
// windows; "&Avanzado" is refused while a preliminary is stored.
#include "documents/batch/ventas_lote_form.h"

#include <QApplication>
#include <QTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <functional>

#include "documents/batch/batch_list_report.h"
#include "documents/batch/batch_progress.h"
#include "documents/batch/ventas_preliminar_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QSpinBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "core/environment.h"
#include "core/shell/document_browser.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_date_edit.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class VentasLoteFormTest : public EditorsTest {
 protected:
  // The table is opened for the count and closed again, so the result shows what is stored at that
  // moment and nothing is held open while the windows work.
  int Rows(const char* name) {
    nuxtor::TNUXTORTable& t = Open(name);
    const int n = t.RecordCount();
    t.Close();
    return n;
  }
};

TEST_F(VentasLoteFormTest, WithoutChargesTheWindowDoesNotOpen) {
  {
    nuxtor::TNUXTORTable& charges = Open("Scargosfijos");
    // The loop below has no Next: it relies on each Delete leaving the cursor on the following
    // record until Eof is reached.
    charges.First();
    while (!charges.Eof()) charges.Delete();
    charges.Close();
  }
  TKelvoVentasLoteForm window(*modules);
  // True means that the window must not be shown, and the prompt gives the reason.
  EXPECT_TRUE(window.NoShowModule(false));
  EXPECT_EQ(prompts, std::vector<std::string>{"No existen cargos fijos configurados."});
}

// Runs `step` in the review once `open` shows it.
bool InReview(const std::function<void(TKelvoVentasPreliminarForm&)>& step, const std::function<void()>& open) {
  // A modal review does not let `open` return until it closes, so the step cannot simply follow
  // it. A timer keeps running inside the review's event loop and calls the step from there.
  bool shown = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* review = qobject_cast<TKelvoVentasPreliminarForm*>(QApplication::activeModalWidget());
    // No modal window yet, or a different one: try again at the next tick.
    if (review == nullptr) return;
    // Stopped before the step runs, because the step handles events itself and another tick could
    // start it a second time.
    poll.stop();
    shown = true;
    step(*review);
    // A step that leaves the review open would otherwise block `open` for good.
    if (review->isVisible()) review->done(mrOk);
  });
  poll.start();
  open();
  return shown;
}

TEST_F(VentasLoteFormTest, APreliminaryIsReviewedThenPostedAndTheTablesEmptied) {
  TKelvoVentasLoteForm window(*modules);
  ASSERT_FALSE(window.NoShowModule(false));
  std::vector<std::string> printed;
  // Takes the place of the printing and records each number. The suffix tells a reprint from a
  // first print, and returning true reports success.
  window.PrintDocument = [&](const std::string& number, bool reprint) {
    printed.push_back(number + (reprint ? " again" : ""));
    return true;
  };
  window.show();
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  // The eleventh of the current month, whatever day the test runs on.
  window.Edit_FechaTope->SetDate(EncodeDate(year, month, 1) + 10);
  ASSERT_GT(window.DepositoSourceLote->count(), 0) << "the demo's active warehouses";
  // Kept to compare with the warehouse on the posted invoices.
  const int deposito = window.DepositoSourceLote->currentData().toInt();
  EXPECT_FALSE(window.EditSerie->isEnabled()) << "no series: only <Ninguna>";
  // A classification not in the list is added when the run starts.
  window.ComboOperacion->setFocus();
  QTest::keyClicks(window.ComboOperacion, "Mensualidades");
  // One answer, for the question that starts the preliminary.
  answers = {mrYes};
  int listed = -1;
  QStringList rows;
  ASSERT_TRUE(InReview(
      [&](TKelvoVentasPreliminarForm& review) {
        ASSERT_EQ(review.Customers().size(), 2u);
        EXPECT_EQ(review.ListClientes->topLevelItemCount(), 2);
        EXPECT_EQ(review.ListItems->topLevelItemCount(), 1) << "the first customer's line";
        // "Im&primir": the list of every customer, with its items.
        review.PrintList = [&](TKelvoReportesVentasLoteForm& report) {
          const PreparedPages pages = report.Prepare();
          listed = report.TotalRecord;
          rows = pages.TextsOf(0, "DetailItems");
        };
        QTest::mouseClick(review.B_Imprimir, Qt::LeftButton);
        ASSERT_TRUE(review.PanelImpresion->isVisible());
        EXPECT_TRUE(review.RadioTodas->isChecked());
        // Ticks the detail option, without which the list would have no item rows to read.
        QTest::keyClick(review.CheckDetallar, Qt::Key_Space);
        QTest::mouseClick(review.B_AceptarImpresion, Qt::LeftButton);
        EXPECT_FALSE(review.PanelImpresion->isVisible());
        // A click on "Monto" sorts by amount (3.48 before 6.50), on "Código"
        // by code again; the first customer is selected with its lines.
        QHeaderView* header = review.ListClientes->header();
        // Clicks on the header as a user would. The position is taken from the section itself, so
        // it holds for any column width, and the five pixels keep the click off the section's
        // edge.
        auto click = [header](int column) {
          QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        click(3);
        // The customers themselves are sorted, not just the tree, so index 0 in both means the
        // same customer.
        EXPECT_EQ(review.Customers()[0].Codigo, "C0003");
        EXPECT_EQ(review.ListClientes->topLevelItem(0)->text(0), "C0003");
        EXPECT_EQ(review.ListClientes->currentItem(), review.ListClientes->topLevelItem(0));
        EXPECT_EQ(review.ListItems->topLevelItem(0)->text(0), "P0001");
        click(0);
        EXPECT_EQ(review.Customers()[0].Codigo, "C0002");
        // Leaving the review keeps the preliminary stored; the row counts below depend on it.
        QTest::mouseClick(review.B_Salir, Qt::LeftButton);
      },
      [&] { QTest::mouseClick(window.B_Preliminar, Qt::LeftButton); }));
  EXPECT_EQ(prompts, std::vector<std::string>{"Elaborar proceso preliminar de Facturas en lote\nConfirme su selección ? "});
  EXPECT_EQ(window.Edit_CantidadTransacciones->text(), "2");
  EXPECT_TRUE(window.PanelProgress->isHidden()) << "the progress panel goes with the run";
  EXPECT_EQ(listed, 2);
  EXPECT_TRUE(rows.contains("P0004") && rows.contains("P0001")) << "[" << rows.join('|').toStdString() << "]";
  EXPECT_EQ(Rows("SFactLote"), 2);
  EXPECT_EQ(Rows("SDetalleLote"), 2);

  // Emptied so that the next comparison sees just the prompts that come after this point.
  prompts.clear();
  QTest::mouseClick(window.B_Avanzado, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{TKelvoVentasLoteForm::kPreliminarExiste});
  EXPECT_TRUE(window.B_Iniciar->isHidden());

  // The stored preliminary again, no second run; "&Totalizar" posts it.
  prompts.clear();
  ASSERT_TRUE(InReview(
      [](TKelvoVentasPreliminarForm& review) {
        // The same two customers come back from the tables. No answer is queued for this click,
        // and the prompts checked afterwards hold no question, so nothing was built anew.
        ASSERT_EQ(review.Customers().size(), 2u);
        QTest::mouseClick(review.B_Totalizar, Qt::LeftButton);
        // The totalization panel, from the batch window's fields.
        ASSERT_TRUE(review.PanelUpdate->isVisible());
        EXPECT_EQ(review.ComboOperacion->currentText(), "Mensualidades");
        EXPECT_EQ(review.Edit_Condiciones->text(), "Crédito");
        // Differs from the issue date by a number that can be found again in the posted due dates.
        review.Edit_DiasVencimiento->setValue(15);
        QTest::mouseClick(review.B_AceptarUpdate, Qt::LeftButton);
        EXPECT_TRUE(review.OkClose);
      },
      [&] { QTest::mouseClick(window.B_Preliminar, Qt::LeftButton); }));
  EXPECT_EQ(prompts, std::vector<std::string>{"Proceso concluido con éxito"});
  EXPECT_EQ(Rows("SFactLote"), 0);
  EXPECT_EQ(Rows("SDetalleLote"), 0);
  EXPECT_FALSE(window.isVisible()) << "everything posted: the batch window closes";
  int invoices = 0;
  nuxtor::TNUXTORTable& headers = Open("SOperacionInv");
  for (headers.First(); !headers.Eof(); headers.Next()) {
    // The table holds other kinds of operation too; 11 is the invoice.
    if (headers.FieldByName("FTI_TIPO")->AsInteger() != 11) continue;
    ++invoices;
    EXPECT_EQ(headers.FieldByName("FTI_DESCRIPCLASIFY")->AsString(), "Mensualidades");
    // The classification typed by hand got a code of its own, and the invoice carries both the
    // code and the name.
    EXPECT_GT(headers.FieldByName("FTI_CLASIFICACION")->AsInteger(), 0);
    EXPECT_EQ(headers.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger(), deposito);
    // Dates count in days, so the difference is the number of days itself.
    EXPECT_EQ(headers.FieldByName("FTI_FECHAVENCIDO")->AsDateTime() - headers.FieldByName("FTI_FECHAEMISION")->AsDateTime(),
              15)
        << "the panel's days";
  }
  headers.Close();
  EXPECT_EQ(invoices, 2);
  int added = 0;
  nuxtor::TNUXTORTable& clasificaciones = Open("Sclasificacion");
  for (clasificaciones.First(); !clasificaciones.Eof(); clasificaciones.Next())
    added += clasificaciones.FieldByName("FCL_NOMBRE")->AsString() == "Mensualidades";
  clasificaciones.Close();
  // Two invoices were posted with the name, yet it was added once.
  EXPECT_EQ(added, 1) << "added once, found afterwards";
  EXPECT_EQ(printed, (std::vector<std::string>{"00000001", "00000002"})) << "each printed after its posting";

  // "&Reimprimir" of the range, both ends included, in number order.
  TKelvoVentasLoteForm again(*modules);
  again.PrintDocument = window.PrintDocument;
  again.show();
  printed.clear();
  QTest::mouseClick(again.B_Reimprimir, Qt::LeftButton);
  ASSERT_TRUE(again.PanelParcial->isVisible());
  EXPECT_FALSE(again.B_Preliminar->isEnabled()) << "the run panel waits";
  // Only the end of the range is filled in, which is not enough to accept.
  QTest::keyClicks(again.EditDocumentoHasta, "00000002");
  EXPECT_FALSE(again.B_AceptarRango->isEnabled()) << "both ends needed";
  // "Documento desde" from the sales documents' browser, final invoices only.
  std::string source;
  // Stands in for the browser: it notes which source was asked for and whether the filter was
  // exactly type 11, and answers as if the first invoice had been picked.
  SetDocumentBrowser([&source](QWidget*, const TDocumentBrowserRequest& request) {
    source = request.SourceName + (request.CheckedOpt == CheckedType{11} ? " 11" : " ?");
    TDocumentBrowserResult result;
    result.Chosen = RegUnicoOperacion{};
    result.Chosen->U_Code = "00000001";
    return result;
  });
  QTest::mouseClick(again.B_BuscarDesde, Qt::LeftButton);
  // Taken away at once, since the function is shared by the process and refers to a local variable
  // of this test.
  SetDocumentBrowser({});
  EXPECT_EQ(source, "Información de Ventas 11");
  EXPECT_EQ(again.EditDocumentodesde->text(), "00000001");
  ASSERT_TRUE(again.B_AceptarRango->isEnabled());
  QTest::mouseClick(again.B_AceptarRango, Qt::LeftButton);
  EXPECT_FALSE(again.PanelParcial->isVisible());
  EXPECT_TRUE(again.B_Preliminar->isEnabled());
  EXPECT_EQ(printed, (std::vector<std::string>{"00000001 again", "00000002 again"}));
}

TEST_F(VentasLoteFormTest, TheReviewDeletesALineOrTheWholePreliminary) {
  TKelvoVentasLoteForm window(*modules);
  ASSERT_FALSE(window.NoShowModule(false));
  window.show();
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  window.Edit_FechaTope->SetDate(EncodeDate(year, month, 1) + 10);
  // Three questions are answered with yes: building the preliminary, deleting the line, and
  // deleting the whole preliminary.
  answers = {mrYes, mrYes, mrYes};
  ASSERT_TRUE(InReview(
      [&](TKelvoVentasPreliminarForm& review) {
        // One P0004 at 5.60 + 16 % = 6.496, rounded to 6.50.
        ASSERT_EQ(review.Customers()[0].MontoNeto, Currency::Parse("6.50"));
        QTest::mouseClick(review.B_Borrar, Qt::LeftButton);
        // The customer stays in the list with no items and an amount of zero; the other customer's
        // line is not touched.
        EXPECT_EQ(review.Customers()[0].Items, 0);
        EXPECT_EQ(review.Customers()[0].MontoNeto, Currency());
        EXPECT_EQ(review.ListItems->topLevelItemCount(), 0);
        EXPECT_EQ(review.Customers()[1].Items, 1);
        QTest::mouseClick(review.B_Eliminar, Qt::LeftButton);
        EXPECT_TRUE(review.OkClose);
      },
      [&] { QTest::mouseClick(window.B_Preliminar, Qt::LeftButton); }));
  // Deleting the whole preliminary removes the header of the emptied customer as well as the
  // other's header and line.
  EXPECT_EQ(Rows("SFactLote"), 0);
  EXPECT_EQ(Rows("SDetalleLote"), 0);
}

TEST_F(VentasLoteFormTest, AChangedLineIsPostedAsEdited) {
  TKelvoVentasLoteForm window(*modules);
  ASSERT_FALSE(window.NoShowModule(false));
  window.show();
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  window.Edit_FechaTope->SetDate(EncodeDate(year, month, 1) + 10);
  answers = {mrYes};
  ASSERT_TRUE(InReview(
      [&](TKelvoVentasPreliminarForm& review) {
        // C0003: 2 x P0001 at 1.50 + 16 %.
        review.ListClientes->setCurrentItem(review.ListClientes->topLevelItem(1));
        // 2 × 1.74 = 3.48.
        ASSERT_EQ(review.Customers()[1].MontoNeto, Currency::Parse("3.48"));
        QTest::mouseClick(review.B_Modificar, Qt::LeftButton);
        ASSERT_FALSE(review.PanelEdicion->isHidden());
        // The total in the panel is for one unit with its tax, 1.50 + 0.24, and not for the line.
        EXPECT_EQ(review.EditTotal->text(), "1.74");
        review.EditCantidad->setFocus();
        // Selected first so that the typed digit replaces the old quantity instead of being added
        // to it.
        review.EditCantidad->selectAll();
        QTest::keyClicks(review.EditCantidad, "3");
        review.EditPrecio->selectAll();
        QTest::keyClicks(review.EditPrecio, "2");
        QTest::mouseClick(review.B_Aceptar, Qt::LeftButton);
        EXPECT_TRUE(review.PanelEdicion->isHidden());
        // 3 x (2.00 + 0.32).
        EXPECT_EQ(review.Customers()[1].MontoNeto, Currency::Parse("6.96"));

        // "&Insertar": a refused product first, then P0001 at the
        // customer's level, twice.
        QTest::mouseClick(review.B_Insertar, Qt::LeftButton);
        ASSERT_FALSE(review.PanelEdicion->isHidden());
        EXPECT_FALSE(review.B_Aceptar->isEnabled()) << "no product yet";
        QTest::keyClicks(review.EditCode, "NOEXISTE");
        // Return looks the code up. An unknown one leaves the accept button off, so a line without
        // a product cannot be entered.
        QTest::keyClick(review.EditCode, Qt::Key_Return);
        EXPECT_FALSE(review.B_Aceptar->isEnabled());
        review.EditCode->clear();
        QTest::keyClicks(review.EditCode, "P0001");
        QTest::keyClick(review.EditCode, Qt::Key_Return);
        ASSERT_TRUE(review.B_Aceptar->isEnabled());
        // The price arrives with the product, and the total for one unit follows from it.
        EXPECT_EQ(review.EditPrecio->text(), "1.5");
        EXPECT_EQ(review.EditTotal->text(), "1.74");
        review.EditCantidad->selectAll();
        QTest::keyClicks(review.EditCantidad, "2");
        QTest::mouseClick(review.B_Aceptar, Qt::LeftButton);
        EXPECT_TRUE(review.PanelEdicion->isHidden());
        // 6.96 + 2 x 1.74.
        EXPECT_EQ(review.Customers()[1].MontoNeto, Currency::Parse("10.44"));
        // The product is already on the customer's first line, but the insertion makes a second
        // line and does not merge the quantities.
        EXPECT_EQ(review.Customers()[1].Items, 2);
        EXPECT_EQ(review.ListItems->topLevelItemCount(), 2);
        QTest::mouseClick(review.B_Totalizar, Qt::LeftButton);
        // The panel's values are accepted as they stand; this test is about the amounts.
        QTest::mouseClick(review.B_AceptarUpdate, Qt::LeftButton);
      },
      [&] { QTest::mouseClick(window.B_Preliminar, Qt::LeftButton); }));
  nuxtor::TNUXTORTable& headers = Open("SOperacionInv");
  // Stays empty if no operation of the customer was posted, in which case the comparison fails
  // too.
  std::string posted;
  for (headers.First(); !headers.Eof(); headers.Next())
    if (headers.FieldByName("FTI_RESPONSABLE")->AsString() == "C0003")
      posted = headers.FieldByName("FTI_TOTALNETO")->AsCurrency().ToPlainString('.');
  headers.Close();
  // 3 × 2.32 + 2 × 1.74 = 6.96 + 3.48, so the posting used the reviewed lines and not the original
  // charge of 3.48.
  EXPECT_EQ(posted, "10.44") << "the edited and the inserted line";
}

}  // namespace
