// "Totalizar" of the purchase of merchandise on a copied demo company,
// opened from Compras → "Compra de Mercancia", with a fake of its totals
// window's clerk and of the printer: the preliminary print, posting first
// and printing first with their failures, the supervisor outside the
// period, and what the posting wrote, read back from the tables.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "core/cost_record.h"
#include "core/numbering_service.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_compras_mercancia_form.h"
#include "documents/purchases/kelvo_dev_compras_form.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "documents/purchases/purchase_windows.h"
#include "inventory/pricing/windows/costos_form.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/documents_purchases/pdf_printing.h"
#include "tests/documents_purchases/when_modal.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;

// Drives the purchase and return windows from the menu to the stored tables. Both fixtures
// register a subclass of the real window, so the menu opens one whose printer and supervisor the
// test controls, and a callback in MostrarTotales plays the clerk at the totals window. A test
// inserts or types lines, clicks "Totalizar", then reads headers, counters, stock and ledger again
// and compares them with values taken beforehand. An emptied document, with only its entry line
// left, is the sign of success. The scenario does the same work in a child process that is killed
// during its commit.
struct TImpresion {
  std::string Numero;
  int32_t Status = 0;
  bool Preview = false, Draws = false;
};

// The purchase whose printer and supervisor the test answers.
class TCompraFlujo : public TKelvoComprasMercanciaForm {
 public:
  using TKelvoComprasMercanciaForm::TKelvoComprasMercanciaForm;

  // The base call comes first so that a number drawn at the print is already in the heading when
  // it is recorded. FallaImpresion then turns the result into a failure after the real work is
  // done, and the failed attempt still counts in Impresiones.
  bool PrintTransaccion(bool preliminary, bool sorted, bool preview, const std::string& correlativo,
                        bool update_fiscal_number) override {
    // The real print draws the number (no layout prints: PrintDocument is off).
    const bool drawn =
        TKelvoComprasMercanciaForm::PrintTransaccion(preliminary, sorted, preview, correlativo, update_fiscal_number);
    Impresiones.push_back({PrintEncabezado.NumeroDocumento.str(), PrintEncabezado.StatusOp, preview,
                           update_fiscal_number});
    return drawn && !FallaImpresion;
  }
  // Keeps the question asked and answers with Autoriza. As that starts false, a question a test
  // did not expect ends in a refusal.
  bool MasterPassWordTransaction(const std::string& caption, bool) override {
    Supervisor.push_back(caption);
    return Autoriza;
  }

  std::vector<TImpresion> Impresiones;
  std::vector<std::string> Supervisor;
  bool FallaImpresion = false, Autoriza = false;
};

// A run that fails before it writes anything.
class TFallida : public PostingRun {
 public:
  using PostingRun::PostingRun;
  // The exception leaves before the run reaches its writing steps, which is why the tests can
  // demand unchanged headers and counter.
  void CheckPasosDisponibles() override { throw EPostingError("fallo simulado"); }
};

// Holds the purchase window's setup, the ways to enter lines and answer the totals window, and the
// readers that the tests compare with.
class ComprasTotalizarTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    // These settings fix the arithmetic of the tests: one local currency and tax 1 alone, so a net
    // is the base plus its 16 %.
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = true;
    s.FactorAplicar = 0;
    s.Impuesto1 = true;
    s.Impuesto2 = false;
    // The menu finds its window by class name, so registering that name again puts TCompraFlujo in
    // its place. The cast in Open depends on this.
    RegisterWindowClass("TKelvoComprasMercanciaForm",
                        DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                          return new TCompraFlujo(data, request.Owner);
                        }));
    // Taken after the base setup has the company open and before a test posts, as the baseline for
    // "nothing was written".
    counter_ = Counter("NO_COMPRAS");
    headers_ = Headers();
  }

  // Starts the window with printing off and posting first; a test that needs otherwise changes it
  // inside drive. An ASSERT failing in drive leaves only that lambda, so the code after Open still
  // runs.
  bool Open(const std::function<void(TCompraFlujo&)>& drive) {
    return OpenFromMenu<TKelvoComprasMercanciaForm>("Menu_Compras", [&](TKelvoComprasMercanciaForm& w) {
      auto* flujo = dynamic_cast<TCompraFlujo*>(&w);
      ASSERT_NE(flujo, nullptr);
      flujo->PrintDocument = false;
      flujo->FirstPrint = false;
      drive(*flujo);
    });
  }
  // P0003 × 10 at 3.00, taxed 16 %.
  static void Lines(TCompraFlujo& w) {
    // 10 × 3.00 = 30.00, plus 16 % = 4.80, gives the net of 34.80 that the tests look for.
    auto line = std::make_shared<RegItemsProducto>();
    line->RealCode = line->Code = "P0003";
    line->Cantidad = Curr("10");
    line->CostoPrecio = Curr("3");
    line->IVA1 = Curr("16");
    line->IVA1PORCENT = true;
    line->DepositoUpdateS = 1;
    // Inserting at Count() - 1 keeps the blank entry line last. The count goes from 1 to 2, so 2
    // later means "still there" and 1 means "cleared".
    w.Lines.InsertLine(w.Lines.Count() - 1, "P0003", line);
    w.UpdateStatusCosto();
  }
  // A line of P0003 typed by the clerk at 3.00, the calculator accepted
  // when it shows; back on the window.
  static void KeyedLine(TKelvoComprasMercanciaForm& w, const char* quantity) {
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    Type(quantity);
    SetFocusTo(w.SelectCostoPrecio);
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type("3.00");
    Key(Qt::Key_Return);
    // Queued before the key press because a modal calculator would hold up this function until it
    // closes. The timer fires inside the calculator's own event loop; if none shows, the cast
    // gives null and nothing is clicked.
    QTimer::singleShot(0, [] {
      if (auto* calculator = qobject_cast<TKelvoCostosForm*>(QApplication::activeModalWidget()))
        QTest::mouseClick(calculator->findChild<QPushButton*>("B_Aceptar"), Qt::LeftButton);
    });
    Key(Qt::Key_Return);
    // Typed keys go to the widget with the focus, so the window has to be active again before the
    // caller goes on.
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // The clerk of the totals window: the supplier's numbers, then `answer`.
  void Clerk(TCompraFlujo& w, const std::string& number, std::function<void(TKelvoTotalCompraMercanciaForm&)> answer) {
    // Number and answer are captured by value because the callback runs later, at the click on
    // "Totalizar", when Clerk has already returned.
    w.MostrarTotales = [this, number, answer](TKelvoTotalCompraMercanciaForm& t) {
      ++shown_;
      // Shown without exec, so the answer runs straight away in the same call instead of waiting
      // in a modal loop.
      t.show();
      t.Edit_Documento->setText(QString::fromStdString(number));
      t.Edit_Control->setText("00-1");
      answer(t);
      // An answer that leaves the window open counts as a cancel, and the window does not outlast
      // the callback.
      if (t.isVisible()) t.reject();
    };
  }
  // Goes through the button's handler, where 0 accepts and 2 asks for the preliminary print. Tests
  // that set OkTotal and call accept() themselves pass this handler by.
  static void Accept(TKelvoTotalCompraMercanciaForm& t) { t.B_Aceptar001Click(0); }
  static void Totalizar(TKelvoComprasMercanciaForm& w) {
    // Qt ignores a click on a disabled button, so it is enabled by force for lines inserted
    // without typing. Tests that type their lines check the enabled state instead.
    w.B_Totalizar013->setEnabled(true);
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  }
  // Purchases share their table with other operations and are picked by FTI_TIPO. Callers take
  // back() as the purchase just posted, so they rely on a walk that ends with it.
  std::vector<std::pair<std::string, Currency>> Headers() {
    std::vector<std::pair<std::string, Currency>> rows;
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_TIPO")->AsInteger() == _Compras)
        rows.push_back({t.FieldByName("FTI_DOCUMENTO")->AsString(), t.FieldByName("FTI_TOTALNETO")->AsCurrency()});
    return rows;
  }
  bool Said(int message) const {
    // The first character of a stored message is not part of the text shown, so it is cut off
    // before the comparison with the prompts.
    const std::string text = KelvoMessageString()[message].substr(1);
    return std::find(prompts.begin(), prompts.end(), text) != prompts.end();
  }
  // Formats a counter value to the configured document length, as it is stored and shown in the
  // heading.
  static std::string Numero(int32_t n) { return FormatNumeroDocumento(n, Settings().LenDocument); }

  int32_t counter_ = 0;
  std::vector<std::pair<std::string, Currency>> headers_;
  // Counts how often the totals window came up, which shows whether a second "Totalizar" went
  // straight to the step left undone.
  int shown_ = 0;
};

TEST_F(ComprasTotalizarTest, APreliminaryPrintPostsNothing) {
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    Lines(w);
    Clerk(w, "A-1", [](TKelvoTotalCompraMercanciaForm& t) { t.B_Aceptar001Click(2); });  // "&Preliminar"
    Totalizar(w);
    ASSERT_EQ(w.Impresiones.size(), 1u);
    EXPECT_EQ(w.Impresiones[0].Numero, "PRELIMINAR");
    EXPECT_EQ(w.Impresiones[0].Status, 1);
    EXPECT_TRUE(w.Impresiones[0].Preview);
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    // Two entries are the purchase line and the blank entry line.
    EXPECT_EQ(w.Lines.Count(), 2) << "the purchase stays";
  }));
  // Compares whole lists of numbers and nets, so a changed row would show as well as an added one.
  EXPECT_EQ(Headers(), headers_);
  EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
}

// "Documento #" of the purchase window shows the number the next purchase
// takes from "NO_COMPRAS" when it carries no supplier's number: a purchase
// posted under the supplier's F-24110 keeps that number and leaves both the
// counter and the heading alone; one without takes the shown number, and the
// heading moves on to the next.
TEST_F(ComprasTotalizarTest, DocumentoShowsTheNumberTheNextPurchaseTakesFromItsCounter) {
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    EXPECT_EQ(w.EtiquetaDocumento->text(), "Documento #");
    EXPECT_EQ(w.Label_Documento->text().toStdString(), Numero(counter_));
    Lines(w);
    Clerk(w, "F-24110", Accept);
    Totalizar(w);
    ASSERT_EQ(w.Lines.Count(), 1) << "posted";
    EXPECT_EQ(Headers().back().first, "F-24110");
    // The supplier's number was used, so the counter has not moved and the heading still offers
    // the same number.
    EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
    EXPECT_EQ(w.Label_Documento->text().toStdString(), Numero(counter_));

    Lines(w);
    Clerk(w, "", [](TKelvoTotalCompraMercanciaForm& t) {
      t.OkTotal = true;  // accepted with the number field left empty
      t.accept();
    });
    Totalizar(w);
    ASSERT_EQ(w.Lines.Count(), 1) << "posted";
    // With the counter at 12, this purchase is stored as 12, the counter becomes 13 and the
    // heading shows 13.
    EXPECT_EQ(Headers().back().first, Numero(counter_));
    EXPECT_EQ(Counter("NO_COMPRAS"), counter_ + 1);
    EXPECT_EQ(w.Label_Documento->text().toStdString(), Numero(counter_ + 1));
  }));
  EXPECT_EQ(Headers().size(), headers_.size() + 2);
}

TEST_F(ComprasTotalizarTest, PostFirstAFailedPostingPrintsNothing) {
  // The factory is static and has to be in place before "Totalizar" asks for a run.
  TKelvoMainTransacciones::SetPostingRunFactory(
      [](TKelvoDataModules& m) -> std::unique_ptr<PostingRun> { return std::make_unique<TFallida>(m); });
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    Lines(w);
    Clerk(w, "A-2", Accept);
    Totalizar(w);
    // Message 36 reports the failed posting, and 37 in the next test the failed print.
    EXPECT_TRUE(Said(36));
    // Posting comes first here, so its failure must stop the print from being tried at all.
    EXPECT_TRUE(w.Impresiones.empty());
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  EXPECT_EQ(Headers(), headers_);
  EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
}

TEST_F(ComprasTotalizarTest, PostFirstAFailedPrintIsOnlyPrintedAgain) {
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    Lines(w);
    Clerk(w, "A-3", Accept);
    // Only the print fails: the posting before it goes through and its header is already stored
    // when the message appears.
    w.FallaImpresion = true;
    Totalizar(w);
    EXPECT_TRUE(Said(37));
    EXPECT_EQ(Headers().size(), headers_.size() + 1);
    EXPECT_EQ(w.Lines.Count(), 2) << "kept for its print";
    // The next "Totalizar" prints the posted purchase, under its number.
    w.FallaImpresion = false;
    // The window remembers that the purchase is posted, so this click skips both the totals window
    // and the posting and repeats the print alone.
    Totalizar(w);
    EXPECT_EQ(shown_, 1) << "no totals window the second time";
    ASSERT_EQ(w.Impresiones.size(), 2u);
    EXPECT_EQ(w.Impresiones[1].Numero, "A-3");
    // The number was settled when posting, so the second print must not be told to draw one.
    EXPECT_FALSE(w.Impresiones[1].Draws);
    EXPECT_EQ(w.Lines.Count(), 1) << "cleared once printed";
  }));
  // Stored once, under the supplier's number.
  const auto rows = Headers();
  ASSERT_EQ(rows.size(), headers_.size() + 1);
  EXPECT_EQ(rows.back().first, "A-3");
  // 10 × 3.00 and its 16 %: 30.00 + 4.80.
  EXPECT_EQ(rows.back().second, Curr("34.8"));
  EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
}

// Printed first, a purchase goes by the supplier's number; one without it
// draws its own from the counter at the print, once, and keeps it.
TEST_F(ComprasTotalizarTest, PrintFirstDrawsANumberOnlyWithoutTheSuppliersOnce) {
  // With "A-4" the print carries that number and the counter stays. With an empty number the print
  // draws the counter's value and moves it on by one.
  struct TCase {
    const char* supplier;
    bool draws;
  } cases[] = {{"A-4", false}, {"", true}};
  // Counter and stored carry the expected state from one case to the next, since both cases post
  // to the same company.
  int32_t counter = counter_;
  std::size_t stored = headers_.size();
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.supplier);
    // The counter holds the next number.
    const std::string number = k.draws ? Numero(counter) : std::string(k.supplier);
    ASSERT_TRUE(Open([&](TCompraFlujo& w) {
      // Open has just set this to false, so it has to be changed inside the callback.
      w.FirstPrint = true;
      Lines(w);
      Clerk(w, k.supplier, [](TKelvoTotalCompraMercanciaForm& t) {
        t.OkTotal = true;  // the clerk's acceptance, the number field left empty
        t.accept();
      });
      Totalizar(w);
      // One print per purchase also shows that the posting afterwards does not start another.
      ASSERT_EQ(w.Impresiones.size(), 1u);
      EXPECT_EQ(w.Impresiones[0].Draws, k.draws);
      EXPECT_EQ(w.Impresiones[0].Numero, number);
      EXPECT_EQ(w.Lines.Count(), 1);
    }));
    if (k.draws) ++counter;
    const auto rows = Headers();
    // The expected size grows inside the assertion: either case must add exactly one header.
    ASSERT_EQ(rows.size(), ++stored);
    EXPECT_EQ(rows.back().first, number);
    EXPECT_EQ(Counter("NO_COMPRAS"), counter);
  }
}

TEST_F(ComprasTotalizarTest, PrintFirstAFailedPostingIsOnlyPostedAgainUnderThePrintedNumber) {
  TKelvoMainTransacciones::SetPostingRunFactory(
      [](TKelvoDataModules& m) -> std::unique_ptr<PostingRun> { return std::make_unique<TFallida>(m); });
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    w.FirstPrint = true;
    Lines(w);
    Clerk(w, "A-5", Accept);
    Totalizar(w);
    EXPECT_TRUE(Said(36));
    EXPECT_EQ(w.Impresiones.size(), 1u);
    // The flag records that the paper is out but the tables are not written. It makes the next
    // "Totalizar" post without printing.
    EXPECT_TRUE(w.PrintedNotPosted());
    // Clearing the factory brings the normal run back, so the second attempt can succeed in the
    // same window.
    TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
    Totalizar(w);
    // The totals accepted the first time are used again, without asking the clerk.
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(w.Impresiones.size(), 1u) << "not printed twice";
    EXPECT_FALSE(w.PrintedNotPosted());
  }));
  const auto rows = Headers();
  ASSERT_EQ(rows.size(), headers_.size() + 1);
  EXPECT_EQ(rows.back().first, "A-5");
  EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
}

TEST_F(ComprasTotalizarTest, OutsideThePeriodTheSupervisorDecides) {
  // The refusal runs first and leaves the table as it was, so one header more after the second
  // pass belongs to the approved purchase alone.
  for (bool autoriza : {false, true}) {
    SCOPED_TRACE(autoriza);
    ASSERT_TRUE(Open([&](TCompraFlujo& w) {
      w.Autoriza = autoriza;
      Lines(w);
      Clerk(w, autoriza ? "A-7" : "A-6", [](TKelvoTotalCompraMercanciaForm& t) {
        // The emission date lies in December 2025 and the book date in January 2026, so the two
        // dates disagree about the year.
        t.Edit_FEmision->SetDate(EncodeDate(2025, 12, 20));
        t.EditLibro->SetDate(EncodeDate(2026, 1, 2));
        t.OkTotal = true;
        t.accept();
      });
      Totalizar(w);
      // The list belongs to the window opened in this pass, so one entry means one question,
      // whether granted or refused.
      EXPECT_EQ(w.Supervisor, std::vector<std::string>{"La transacción requiere clave de aprobación."});
    }));
    EXPECT_EQ(Headers().size(), headers_.size() + (autoriza ? 1 : 0));
    EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
  }
}

// The whole purchase by a clerk's keys: the line through the calculator,
// a click on "Totalizar", the supplier's numbers, "&Siguiente" and 40.00 in cash in
// the newer payment window (a fake answers it), the change left with the
// supplier as his advance. Read back from the tables.
TEST_F(ComprasTotalizarTest, APurchasePaidInCashLeavesItsChangeAsTheSuppliersAdvance) {
  // Opens the table anew on each call, so the second reading sees what the posting wrote. The key
  // must be found, or the value read would belong to another row.
  auto stock = [this] {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SinvDep" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(4), nuxtor::Variant("P0003"), nuxtor::Variant(1), nuxtor::Variant(""),
                           nuxtor::Variant(0)}));
    return t.FieldByName("FT_EXISTENCIA")->AsCurrency();
  };
  // The average is not a column of its own: the stored bytes are turned into a cost record, and
  // ReadFixedCostos has to run on it before the average is read.
  auto average = [this] {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SFixed" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0003")}));
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record.CostoPromedioBs;
  };
  // Both values are read before the window opens; the stock is checked as a difference, so the
  // demo company's own quantity does not matter.
  const Currency before = stock();
  const Currency cost = average();
  std::string supplier;
  ASSERT_TRUE(Open([&](TCompraFlujo& w) {
    // The first flag leads to the newer payment window, the second allows change to be handled
    // there.
    w.AllowActivarNewPago = w.AllowGestionVuelto = true;
    supplier = w.KeyProveedor;
    ASSERT_EQ(w.DepositoTarget->Text(), "Alimentos del Centro, C.A.");
    KeyedLine(w, "10");
    ASSERT_EQ(w.Lines.Count(), 2);
    w.MostrarTotales = [&](TKelvoTotalCompraMercanciaForm& t) {
      // Creating and showing the payment window are separate hooks. The real form is built, and
      // only its display is replaced by filling in its model.
      t.CreateNueva = [this] { return std::make_unique<TqzNewPagosForm>(*modules); };
      t.ShowNueva = [](TqzNewPagosForm& pagos) {
        TNodoLocalPago cash;
        cash.CodePago = "0";
        cash.MontoPago = Curr("40");
        NewPaymentModel& m = pagos.Model();
        m.Lines = {cash};
        m.NodoVuelto.CodeMoneda = "1";
        // 40.00 paid less the net of 34.80 leaves 5.20 in change.
        m.NodoVuelto.MontoVuelto = Curr("5.2");
        m.NodoVuelto.CodeVuelto = "6";
        m.OkPagos = true;
      };
      // Has to be set up before exec(), which does not return until the window closes; the steps
      // run while it is open.
      WhenModal<TKelvoTotalCompraMercanciaForm>([](TKelvoTotalCompraMercanciaForm& shown) {
        EXPECT_EQ(shown.Edit_TotalNeto->Value(), Curr("34.8"));
        EXPECT_EQ(shown.Edit_Impuesto1->Value(), Curr("4.8"));
        // The clerk starts typing without a click, so the number field must hold the focus. Tab
        // then leads to the control number.
        EXPECT_EQ(QApplication::focusWidget(), shown.Edit_Documento);
        Type("F-900");
        Key(Qt::Key_Tab);
        Type("00-900");
#ifdef KELVO_SCREENSHOT_DIR
        shown.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/totalizar_compra.png"));
#endif
        AltClick(shown.B_Next015, Qt::Key_S);  // "&Siguiente"
        // If "&Siguiente" did not close the window, this ends exec() so that the test fails
        // instead of hanging.
        if (shown.isVisible()) shown.reject();
      });
      t.exec();
    };
    // The button is not forced on here: the typed line must have enabled it.
    ASSERT_TRUE(w.B_Totalizar013->isEnabled());
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted and cleared";
  }));
  // The purchase goes by the supplier's number.
  const std::string number = "F-900";
  const auto rows = Headers();
  ASSERT_EQ(rows.size(), headers_.size() + 1);
  EXPECT_EQ(rows.back().first, number);
  EXPECT_EQ(rows.back().second, Curr("34.8"));
  EXPECT_EQ(Counter("NO_COMPRAS"), counter_);
  EXPECT_EQ(stock() - before, Curr("10"));
  EXPECT_EQ(cost, Curr("3"));
  // Adding 10 units at 3.00 to a stock that averages 3.00 leaves the average at 3.00, whatever the
  // quantity was.
  EXPECT_EQ(average(), Curr("3")) << "bought at its average";
  {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SDetalleCompra" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    int found = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FDI_DOCUMENTO")->AsString() != number) continue;
      ++found;
      EXPECT_EQ(t.FieldByName("FDI_CODIGO")->AsString(), "P0003");
      EXPECT_EQ(t.FieldByName("FDI_CANTIDAD")->AsCurrency(), Curr("10"));
      EXPECT_EQ(t.FieldByName("FDI_COSTOOPERACION")->AsCurrency(), Curr("3"));
    }
    EXPECT_EQ(found, 1);
  }
  std::vector<ledger_test::TRow> advances, documents;
  for (const ledger_test::TRow& row : ledger_test::Rows(*modules, "FCP")) {
    if (row.Codigo != supplier) continue;
    // The advance is looked for by supplier and kind alone, so the count of one below also
    // requires that he had none before.
    if (row.Tipo == 6) advances.push_back(row);
    if (row.Tipo == 1 && row.Numero == "F-900") documents.push_back(row);
  }
  ASSERT_EQ(advances.size(), 1u);
  EXPECT_EQ(advances[0].Monto, Curr("5.2"));
  // An open balance equal to the amount means that none of the advance has been used.
  EXPECT_EQ(advances[0].Saldo, Curr("5.2"));
  // The space at the end belongs to the stored text.
  EXPECT_EQ(ledger_test::FirstLine(advances[0].Memo), "Adelanto x Cambio Documento #" + number + " ");
  ASSERT_EQ(documents.size(), 1u);
  // The supplier's document stands at the net of 34.80, not the 40.00 handed over; the difference
  // is in the advance.
  EXPECT_EQ(documents[0].Monto, Curr("34.8"));
}

// Posted first and printed on the "PDF" printer with the shipped format:
// the file holds the purchase's number, its line and its net.
TEST_F(ComprasTotalizarTest, APostedPurchasePrintsOnThePdfPrinter) {
  // The printing hook adds the path of each file it makes, so the list has to live until the
  // window is closed.
  std::vector<QString> files;
  purchase_pdf::InstallPdfPrinting(*modules, files);
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    // Without a layout in the list nothing would be printed, and the missing file would point to
    // the wrong cause.
    ASSERT_FALSE(w.ListaImpresion.empty());
    w.PrintDocument = true;
    Lines(w);
    Clerk(w, "F-777", Accept);
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted, printed and cleared";
  }));
  // The printing hooks reach beyond this test, so they are put back before the first ASSERT that
  // could leave it early.
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({5, 6, 7, 8, 23});
  ASSERT_EQ(Headers().size(), headers_.size() + 1);
  ASSERT_EQ(files.size(), 1u);
  const QString text = purchase_pdf::PdfText(files[0]);
  // The net, the tax and the base of the purchase: 30.00 + 4.80 = 34.80.
  for (const char* expected : {"F-777", "P0003", "34.80", "4.80", "30.00"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
}

// ---- The purchase return.

// P0003 × 2 at 3.00, taxed 16 %, from purchase `origin`.
void ReturnLine(TKelvoComprasMercanciaForm& w, const char* origin = "") {
  auto line = std::make_shared<RegItemsProducto>();
  line->RealCode = line->Code = "P0003";
  line->Cantidad = Curr("2");
  line->CostoPrecio = Curr("3");
  line->IVA1 = Curr("16");
  line->IVA1PORCENT = true;
  line->DepositoUpdateS = 1;
  line->UsaDepositos = true;
  line->DocumentoOrigen = origin;
  w.Lines.InsertLine(w.Lines.Count() - 1, "P0003", line);
  w.UpdateStatusCosto();
}

// args: company folder, the commit step to die at. The return window
// posts 2 × P0003 to its supplier under "NC-9", its debit note on.
KELVO_SCENARIO(purchase_return_killed_at) {
  // Qt chooses its platform when the application is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  // QApplication keeps references to argc and argv, so both stay in this function for as long as
  // it runs.
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  TKelvoSettings& s = Settings();
  // The period covers all of 2026.
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  s.CodigoMonedaLocal = "1";
  s.ManageMonedas = true;
  s.FactorAplicar = 0;
  s.Impuesto1 = true;
  s.Impuesto2 = false;
  SameRunEveryTime();
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TKelvoDevComprasForm w(modules);
  // Exit code 2 marks a window that would not open, apart from 1 for a return that was not posted.
  if (w.NoShowModule(false)) return 2;
  // Keys count up from 1000 instead of being random, so the children write the same keys whichever
  // step they die at.
  int32_t next_key = 1000;
  w.Random = [&next_key] { return next_key++; };
  w.PrintDocument = w.FirstPrint = false;
  w.show();
  QApplication::processEvents();
  w.EmitirCheque = true;
  ReturnLine(w);
  w.MostrarTotales = [](TKelvoTotalCompraMercanciaForm& t) {
    t.show();
    t.Edit_Documento->setText("NC-9");
    t.Edit_Control->setText("00-9");
    t.B_Aceptar001Click(0);
    if (t.isVisible()) t.reject();
  };
  // Armed after the files and the window are open, right before the click, so that the kill falls
  // in the posting of the return.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  w.B_Totalizar013->setEnabled(true);
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  // Reached only if the process survived: 0 when the document was cleared after posting, 1 when
  // its line is still there.
  return w.Lines.Count() == 1 ? 0 : 1;
}

// The return whose printer and supervisor the test answers.
class TDevolucionFlujo : public TKelvoDevComprasForm {
 public:
  using TKelvoDevComprasForm::TKelvoDevComprasForm;

  bool PrintTransaccion(bool preliminary, bool sorted, bool preview, const std::string& correlativo,
                        bool update_fiscal_number) override {
    ++Impresiones;
    return TKelvoDevComprasForm::PrintTransaccion(preliminary, sorted, preview, correlativo, update_fiscal_number);
  }
  // The question about a document returned before comes here, the general one to
  // MasterPassWordTransaction. Both fill one list, so an empty list proves that neither was asked.
  bool SupervisorDevolucion(const std::string& caption) override {
    Supervisor.push_back(caption);
    return Autoriza;
  }
  bool MasterPassWordTransaction(const std::string& caption, bool) override {
    Supervisor.push_back(caption);
    return Autoriza;
  }

  int Impresiones = 0;
  std::vector<std::string> Supervisor;
  bool Autoriza = false;
};

// Adds the return window to the purchase fixture, whose window stays registered, so one test can
// buy and then return.
class DevolucionTest : public ComprasTotalizarTest {
 protected:
  void SetUp() override {
    ComprasTotalizarTest::SetUp();
    RegisterWindowClass("TKelvoDevComprasForm",
                        DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                          return new TDevolucionFlujo(data, request.Owner);
                        }));
  }
  bool OpenDevolucion(const std::function<void(TDevolucionFlujo&)>& drive) {
    // The return form derives from the purchase form, so it is opened under that type and then
    // cast to the test's own class.
    return OpenFromMenu<TKelvoComprasMercanciaForm>("Menu_Devolucion_Compras", [&](TKelvoComprasMercanciaForm& w) {
      auto* flujo = dynamic_cast<TDevolucionFlujo*>(&w);
      ASSERT_NE(flujo, nullptr);
      flujo->PrintDocument = false;
      flujo->FirstPrint = false;
      drive(*flujo);
    });
  }
  static void Line(TKelvoComprasMercanciaForm& w, const char* origin = "") { ReturnLine(w, origin); }
  // Changes the first row of the settings table on disk. Callers do this before they open the
  // window that depends on it.
  void SetSistemaFlag(const char* name, bool value) {
    TNUXTORTable t;
    const TKelvoSettings& st = Settings();
    sistema().Openfiles(t, "SSistema" + st.EXTDATOS, st.DATABASEPATH + st.DATAPATH, &sistema().qzDataBaseI, true);
    t.First();
    t.Edit();
    t.FieldByName(name)->SetAsBoolean(value);
    t.Post();
  }
  // Returns lie in the same table as purchases and differ only by FTI_TIPO. As with Headers,
  // back() is taken as the newest.
  std::vector<std::string> Returns() {
    std::vector<std::string> rows;
    TNUXTORTable t;
    const TKelvoSettings& st = Settings();
    sistema().Openfiles(t, "SOperacionInv" + st.EXTDATOS, st.DATABASEPATH + st.DATAPATH, &sistema().qzDataBaseI,
                        true);
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_TIPO")->AsInteger() == _DevCompras) rows.push_back(t.FieldByName("FTI_DOCUMENTO")->AsString());
    return rows;
  }
  Currency Stock() {
    TNUXTORTable t;
    const TKelvoSettings& st = Settings();
    sistema().Openfiles(t, "SinvDep" + st.EXTDATOS, st.DATABASEPATH + st.DATAPATH, &sistema().qzDataBaseI, true);
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(4), nuxtor::Variant("P0003"), nuxtor::Variant(1), nuxtor::Variant(""),
                           nuxtor::Variant(0)}));
    return t.FieldByName("FT_EXISTENCIA")->AsCurrency();
  }
};

TEST_F(DevolucionTest, AReturnGoesBackToItsSupplierWithItsOwnCounter) {
  // With the flag off, the clerk's "NC-1" is stored and the counter rests. With it on, the number
  // field is locked and the number comes from the debit notes' counter, which moves on by one.
  for (bool same : {false, true}) {
    SCOPED_TRACE(same);
    SetSistemaFlag("IGUALARCORRELATIVOCOMPRA", same);
    const char* counter = same ? "NO_NOTASDEBITOPROV" : "NO_DEVOLUCIONCOMPRA";
    const int32_t before = Counter(counter);
    const Currency stock = Stock();
    const std::size_t returns = Returns().size();
    ASSERT_TRUE(OpenDevolucion([&](TDevolucionFlujo& w) {
      EXPECT_EQ(w.windowTitle().toStdString(), "Devoluciones de Compras");
      EXPECT_EQ(w.Label_Descripcion->text().toStdString(), "Devolución en compras");
      EXPECT_EQ(w.PrxDocumento, counter);
      // Each pass returns another purchase: the second would be a document
      // returned already.
      const std::string origin = same ? "00000008" : "00000007";
      Line(w, origin.c_str());
      Line(w, origin.c_str());
      // One source per line is joined with "/", and a repeated source is not merged: two lines
      // from 00000007 give 00000007/00000007.
      EXPECT_EQ(w.ChainOrdenCompra, origin + "/" + origin);
      w.MostrarTotales = [&](TKelvoTotalCompraMercanciaForm& t) {
        t.show();
        EXPECT_EQ(t.TipoOperacion, 7);
        EXPECT_EQ(t.Edit_OrdenCompra->text().toStdString(), origin + "/" + origin);
        EXPECT_EQ(t.Edit_Documento->isEnabled(), !same);
        if (!same) t.Edit_Documento->setText("NC-1");
        t.Edit_Control->setText("00-1");
        t.B_Aceptar001Click(0);
        if (t.isVisible()) t.reject();
      };
      Totalizar(w);
      EXPECT_EQ(w.Lines.Count(), 1) << "posted and cleared";
      EXPECT_TRUE(w.Supervisor.empty());
    }));
    const auto rows = Returns();
    ASSERT_EQ(rows.size(), returns + 1);
    EXPECT_EQ(rows.back(), same ? Numero(before) : std::string("NC-1"));
    EXPECT_EQ(Counter(counter), before + (same ? 1 : 0));
    // Two lines of 2 units each take 4 out of stock.
    EXPECT_EQ(stock - Stock(), Curr("4"));
  }
}

TEST_F(DevolucionTest, ADocumentReturnedAlreadyAsksTheSupervisor) {
  // A final return of "00123" of PR001 on 02/03/2026.
  {
    TNUXTORTable t;
    const TKelvoSettings& st = Settings();
    sistema().Openfiles(t, "SOperacionInv" + st.EXTDATOS, st.DATABASEPATH + st.DATAPATH, &sistema().qzDataBaseI,
                        true);
    t.Append();
    posting::TRowWriter r{t};
    // Written straight to the table as a return with status 1, so the window finds an earlier
    // return that it did not post itself.
    r.I("FTI_TIPO", 7);
    r.I("FTI_STATUS", 1);
    r.S("FTI_DOCUMENTOORIGEN", "00123");
    r.S("FTI_DOCUMENTO", "NC-0");
    r.S("FTI_RESPONSABLE", "PR001");
    r.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 2));
    t.Post();
  }
  const std::size_t returns = Returns().size();
  struct TCase {
    // "FAC-00123" has to find the stored "00123", so the match looks past the prefix. An unknown
    // number and an empty one raise no question.
    const char* origin;
    bool asked;
  } cases[] = {{"FAC-00123", true}, {"00999", false}, {"", false}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.origin);
    std::vector<std::string> asked;
    ASSERT_TRUE(OpenDevolucion([&](TDevolucionFlujo& w) {
      Line(w);
      w.MostrarTotales = [&](TKelvoTotalCompraMercanciaForm& t) {
        t.show();
        t.Edit_OrdenCompra->setText(k.origin);
        // Gives each case its own number; the empty origin becomes "NC-X".
        t.Edit_Documento->setText(QString::fromStdString(std::string("NC-") + (*k.origin ? k.origin : "X")));
        t.Edit_Control->setText("00-1");
        t.B_Aceptar001Click(0);
        if (t.isVisible()) t.reject();
      };
      Totalizar(w);
      // The list belongs to the window, so it is copied out for the checks after closing.
      asked = w.Supervisor;
    }));
    if (k.asked) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], "El documento ya ha sido devuelto en Fecha : 02/03/2026, clave requerida.");
      // Autoriza is still false, so the question ends in a refusal. This case comes first, which
      // is why the count from before the loop still holds.
      EXPECT_EQ(Returns().size(), returns) << "refused: nothing posted";
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST_F(DevolucionTest, OutsideThePeriodAReturnIsNotPosted) {
  const std::size_t returns = Returns().size();
  ASSERT_TRUE(OpenDevolucion([&](TDevolucionFlujo& w) {
    // The supervisor would say yes, so the return can only have failed because the period is
    // closed to it without a question.
    w.Autoriza = true;
    Line(w);
    w.MostrarTotales = [](TKelvoTotalCompraMercanciaForm& t) {
      t.show();
      t.Edit_FEmision->SetDate(EncodeDate(2025, 12, 20));
      t.OkTotal = true;
      t.accept();
    };
    Totalizar(w);
    EXPECT_TRUE(w.Supervisor.empty()) << "no supervisor for a return";
    // The line stays in the window with the entry line, so the clerk does not lose the document.
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  EXPECT_EQ(Returns().size(), returns);
}

// The whole return by a clerk's keys: a purchase of 10 × P0003 at 3.00
// posted on credit, then 2 of them returned under the supplier's "NC-800"
// with cheques on, printed on the "PDF" printer. Read back from the tables:
// the kind-7 header, the stock back down by 2, the supplier's debit note
// of 6.96 (2 × 3.00 and its 16 %).
TEST_F(DevolucionTest, AReturnByAClerksKeysWritesItsHeaderStockDebitNoteAndPrint) {
  ASSERT_TRUE(Open([this](TCompraFlujo& w) {
    Lines(w);
    Clerk(w, "F-800", Accept);
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 1) << "the purchase posted";
  }));
  // Read after the purchase, so that the later difference is the return's 2 units and not the 10
  // bought.
  const Currency bought = Stock();
  const int32_t debit_notes = Counter("NO_NOTASDEBITOPROV");
  std::vector<QString> files;
  // Installed after the purchase is done, so the one file expected below can only be the return's.
  purchase_pdf::InstallPdfPrinting(*modules, files);
  std::string supplier;
  ASSERT_TRUE(OpenDevolucion([&](TDevolucionFlujo& w) {
    w.PrintDocument = true;
    w.EmitirCheque = true;
    supplier = w.KeyProveedor;
    KeyedLine(w, "2");
    ASSERT_EQ(w.Lines.Count(), 2);
    w.MostrarTotales = [](TKelvoTotalCompraMercanciaForm& t) {
      WhenModal<TKelvoTotalCompraMercanciaForm>([](TKelvoTotalCompraMercanciaForm& shown) {
        EXPECT_EQ(shown.TipoOperacion, 7);
        // 2 × 3.00 = 6.00 plus 0.96 tax.
        EXPECT_EQ(shown.Edit_TotalNeto->Value(), Curr("6.96"));
        // The focus is set by hand here; only the step by Tab to the control number is under test.
        shown.Edit_Documento->setFocus();
        Type("NC-800");
        Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), shown.Edit_Control);
        Type("00-800");
        AltClick(shown.B_Aceptar001, Qt::Key_A);  // "&Aceptar"
        if (shown.isVisible()) shown.reject();
      });
      t.exec();
    };
    ASSERT_TRUE(w.B_Totalizar013->isEnabled());
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 1) << "posted, printed and cleared";
  }));
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({5, 6, 7, 8, 23});
  {
    TNUXTORTable t;
    const TKelvoSettings& st = Settings();
    sistema().Openfiles(t, "SOperacionInv" + st.EXTDATOS, st.DATABASEPATH + st.DATAPATH, &sistema().qzDataBaseI,
                        true);
    int found = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      // Rows are picked by number alone and their kind is checked afterwards, so a header stored
      // under the wrong kind fails instead of being passed over.
      if (t.FieldByName("FTI_DOCUMENTO")->AsString() != "NC-800") continue;
      ++found;
      EXPECT_EQ(t.FieldByName("FTI_TIPO")->AsInteger(), _DevCompras);
      EXPECT_EQ(t.FieldByName("FTI_STATUS")->AsInteger(), 1);
      EXPECT_EQ(t.FieldByName("FTI_RESPONSABLE")->AsString(), supplier);
      EXPECT_EQ(t.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("6.96"));
    }
    EXPECT_EQ(found, 1);
  }
  EXPECT_EQ(bought - Stock(), Curr("2"));
  std::vector<ledger_test::TRow> notes;
  // The note has a number of its own and is found through Origen, which holds the return's number.
  for (const ledger_test::TRow& row : ledger_test::Rows(*modules, "FCP"))
    if (row.Codigo == supplier && row.Origen == "NC-800") notes.push_back(row);
  // The note takes the debit notes' counter; the return keeps the supplier's number.
  ASSERT_EQ(notes.size(), 1u) << "the debit note";
  EXPECT_EQ(notes[0].Tipo, 8);
  // The counter held the next number, so the value read before the return is the one the note
  // received.
  EXPECT_EQ(notes[0].Numero, Numero(debit_notes));
  EXPECT_EQ(Counter("NO_NOTASDEBITOPROV"), debit_notes + 1);
  EXPECT_EQ(notes[0].Monto, Curr("6.96"));
  // The whole 6.96 is still open, so the note has not been set against any purchase.
  EXPECT_EQ(notes[0].Saldo, Curr("6.96"));
  EXPECT_NE(notes[0].Memo.find("Nota de Débito x Devolución en compras"), std::string::npos) << notes[0].Memo;
  ASSERT_EQ(files.size(), 1u);
  const QString text = purchase_pdf::PdfText(files[0]);
  // Number, item, net, tax and base of the return: 6.00 + 0.96 = 6.96.
  for (const char* expected : {"NC-800", "P0003", "6.96", "0.96", "6.00"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
}

// A station killed at every commit step of a return: another process sees
// its header, lines, stock, counter and debit note together, or none.
TEST_F(DevolucionTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  // The parent lets go of its tables before the child processes work on company files. Inventory
  // closes before system and opens after it, the same order the child uses.
  modules->InventarioFiles.InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  // Asking for at least 3 steps keeps the test from passing when the kills hardly reached the
  // commit.
  EXPECT_GE(KillAtEveryCommitStep("purchase_return_killed_at", {}, {"SinvDep", "SFixed", "Scuentasxpagar"}), 3);
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
}

}  // namespace
