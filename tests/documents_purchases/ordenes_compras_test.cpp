// The purchase order: its options table, product filter and header without
// a display; then on a copied demo company an order typed by keys,
// totalled in the purchase totals window and posted open, read back from
// the tables; the order of printing and posting and what each failure
// leaves; a taken payment reference; an issue date outside the period.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/path_mapper.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/totales_rules.h"
#include "documents/payments/payment_references.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "documents/purchases/kelvo_ordenes_compras_form.h"
#include "documents/purchases/kelvo_ordenes_servicio_form.h"
#include "documents/purchases/kelvo_total_compras_form.h"
#include "documents/purchases/purchase_filters.h"
#include "documents/purchases/purchase_header.h"
#include "documents/purchases/purchase_options.h"
#include "documents/purchases/purchase_windows.h"
#include "documents/framework/print_form.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/document_variables.h"
#include "printing/print_job.h"
#include "printing/purchase_variables.h"
#include "printing/report/layout_cache.h"
#include "printing/report/printer_catalogue.h"
#include "printing/shipped_formats.h"
#include "tests/support/shipped_formats_install.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/pdf_printing.h"
#include "tests/printing/print_job_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The stored message loses its first character here, so the rest can be compared with the recorded
// prompts. An index outside the list throws.
std::string Mensaje(int n) { return KelvoMessageString().at(static_cast<std::size_t>(n)).substr(1); }

// ---- Without a display.

TEST(OrdenCompraRulesTest, TheOptionsTable) {
  // Position 0 of the general flags works inversely on StatusD: set, it turns StatusD off, and
  // StatusP is on.
  TOptionFlags general{};
  general[0] = true;  // inactive warehouses shown
  TTransaccionData data;
  ApplyEntryFlags(general, data);
  EXPECT_FALSE(data.StatusD);
  EXPECT_TRUE(data.StatusP);

  // Three positions are set at once: 7 blocks services, 8 allows cost centres and 16 shows the
  // purchase statistics. Position 8 counts only when the second argument is true, so the same
  // flags are read twice.
  TOptionFlags special{};
  special[7] = true;
  special[8] = true;
  special[16] = true;
  const TPurchaseFlags without = OrdenCompraOptions(special, false);
  EXPECT_TRUE(without.BloqueaServicios);
  EXPECT_FALSE(without.AllowCentrosCosto) << "cost centres need the accounting data";
  EXPECT_TRUE(without.ShowEstadisticasdeCompra);
  EXPECT_FALSE(without.ObligarCentrosCosto);
  EXPECT_TRUE(OrdenCompraOptions(special, true).AllowCentrosCosto);
  // Clearing the table first keeps positions 7, 8 and 16 out of this check, so only 10
  // (preliminary print) and 12 (change of factor) can switch something on.
  special = {};
  special[10] = special[12] = true;
  const TPurchaseFlags f = OrdenCompraOptions(special, true);
  EXPECT_TRUE(f.AllowPreliminarDoc);
  EXPECT_TRUE(f.ChangeFactor);
  EXPECT_FALSE(f.AllowReimpresionParcial);
  EXPECT_FALSE(f.BloqueaServicios);
}

TEST(OrdenCompraRulesTest, TheProductFilterExactly) {
  // The first argument fills the first FI_STATUS comparison: true leaves active products only,
  // false lets both states through. The second argument drops class 1, the services. The text is
  // compared to the letter, including the missing space after AND and the trailing one in the
  // second form.
  EXPECT_EQ(FiltroOrdenCompra(true, true),
            "((FI_STATUS = True) OR (FI_STATUS = True)) AND((FI_CLASIFICACION = 0) OR (FI_CLASIFICACION = 3))");
  EXPECT_EQ(FiltroOrdenCompra(false, false),
            "((FI_STATUS = False) OR (FI_STATUS = True)) AND((FI_CLASIFICACION = 0) OR (FI_CLASIFICACION = 3) OR "
            "(FI_CLASIFICACION = 1)) ");
}

TEST(OrdenCompraRulesTest, TheHeaderFromTheWindowAndTheCalculator) {
  // A discount is either typed as a percentage, with the amount in the label (origin 0), or typed
  // as an amount, with the percentage in the label (origin 1). On a base of 27.00, 10% and 2.70
  // are the same discount. An empty field counts as an amount of zero.
  struct Case {
    const char* text;
    const char* label;
    const char* porcent;
    const char* monto;
    int origen;
  } cases[] = {{"10%", "2.70", "10", "2.7", 0}, {"2.70", "10.00%", "10", "2.7", 1}, {"", "0.00%", "0", "0", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TPurchaseEdit edit;
    // Type fills only what the user entered; the label, which holds the other half of the pair, is
    // set by hand on the next line.
    PurchaseTotalsCalculator::Type(edit, c.text);
    edit.Label = c.label;
    const TPorcentMonto r = LocatePorcent(edit);
    EXPECT_EQ(r.Porcent, Curr(c.porcent));
    EXPECT_EQ(r.Monto, Curr(c.monto));
    EXPECT_EQ(r.Origen, c.origen);
  }

  TOrderHeaderWindow w;
  w.NameDocumento = "NO_ORDENCOMPRA";
  w.DepSource = 1;
  w.KeyProveedor = "PR001";
  w.SupplierName = "Alimentos del Centro, C.A.";
  w.MonedaOperacion = 1;
  w.FactorMonedaCurso = Curr("36.5");
  PurchaseTotalsCalculator calc;
  // The figures agree with each other: 27.00 less 10% (2.70) is 24.30.
  PurchaseTotalsCalculator::Type(calc.Edit_Bruto, "27.00");
  PurchaseTotalsCalculator::Type(calc.Edit_BaseImponible, "27.00");
  PurchaseTotalsCalculator::Type(calc.Edit_TotalNeto, "24.30");
  PurchaseTotalsCalculator::Type(calc.Edit_Descuento1, "10%");
  calc.Edit_Descuento1.Label = "2.70";
  TPurchaseHeaderTotals t;
  t.Calc = &calc;
  t.Condiciones = "Crédito";
  t.Comentario = std::vector<std::string>(25, std::string(120, 'x'));

  // Status 2 is a parked order. It still gets its supplier, but its number reads PENDIENTE, and
  // the exchange factor stays 1 although the window holds 36.5, since EnMonedaProveedor has not
  // been set yet.
  RegEncOperacion parked;
  parked.StatusOp = 2;
  BuildPurchaseHeader(w, &t, 77, parked);
  EXPECT_EQ(parked.NumeroDocumento.str(), "PENDIENTE");
  EXPECT_EQ(parked.Total_Neto, Currency()) << "a parked order takes nothing from the totals";
  EXPECT_EQ(parked.Responsable, "PR001");
  EXPECT_EQ(parked.Total_FactorCambio, Curr("1"));

  // Status 4 takes the totals over, and with EnMonedaProveedor set the window's factor of 36.5
  // applies. The key 77 stands as the number.
  RegEncOperacion open;
  open.StatusOp = 4;
  w.EnMonedaProveedor = true;
  BuildPurchaseHeader(w, &t, 77, open);
  EXPECT_EQ(open.NumeroDocumento.str(), "77");
  EXPECT_EQ(open.Total_FactorCambio, Curr("36.5"));
  EXPECT_EQ(open.Dep_TargetName, "Alimentos del Centro, C.A.");
  EXPECT_EQ(open.AutorizadoPor, "Crédito");
  EXPECT_EQ(open.Total_Bruto, Curr("27"));
  EXPECT_EQ(open.Total_Dcto1Porcent, Curr("10"));
  EXPECT_EQ(open.Total_Dcto1Moneda, Curr("2.7"));
  EXPECT_EQ(open.Total_Dcto1Origen, 0);
  EXPECT_EQ(open.Total_Neto, Curr("24.3"));
  EXPECT_EQ(open.Total_DetalleComentario[20].str().size(), 100u);
}

// ---- The window.

// The order with its printing recorded (and failing on demand), and the
// verified references of a payment the test gives it.
class TOrdenPrueba : public TKelvoOrdenesComprasForm {
 public:
  using TKelvoOrdenesComprasForm::TKelvoOrdenesComprasForm;
  // One entry per print call: the word Print, the flags that were set, the document number and the
  // status, for example "Print 00000012 4".
  std::vector<std::string> Calls;
  bool PrintFails = false;
  std::vector<TPaymentReference> Referencias;
  // A print told to fail draws no number, but it is still logged and returns false, so a test can
  // count the attempts as well as the successes.
  bool PrintTransaccion(bool preliminary, bool, bool preview, const std::string&, bool number) override {
    // As the print plan does: a numbering print draws as it prints.
    if (number && !PrintFails) UpdateCorrelativoOperacion("");
    Calls.push_back(std::string("Print") + (preliminary ? " preliminar" : "") + (preview ? " preview" : "") +
                    (number ? " numero" : "") + " " + PrintEncabezado.NumeroDocumento.str() + " " +
                    std::to_string(PrintEncabezado.StatusOp));
    return !PrintFails;
  }
  std::vector<TPaymentReference> ReferenciasVerificadas(int32_t kind) override {
    // Works on a copy, so the references a test gave stay as they were and can be handed out again
    // at the next totalling.
    std::vector<TPaymentReference> r = Referencias;
    for (TPaymentReference& one : r) one.Modulo = kind;
    return r;
  }
};

class OrdenesComprasTest : public TrasladosWindowTest {
 protected:
  // The base fixture must come first, since it provides the modules used below. The options are
  // set here, before a test opens a window, so that each window starts with them.
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = false;
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    RegisterPurchaseWindows(*modules);
    UserOptions().OrdenCompraItemSpecial[1] = true;   // the cost may be typed
    UserOptions().OrdenCompraItemSpecial[10] = true;  // preliminary print offered
    // With the company's own orders gone, Ordenes() lists just what the test itself posts, and
    // tests can compare it with a complete list.
    BorrarOrdenes();
  }
  // The company's own orders out of the way (their lines stay).
  void BorrarOrdenes() {
    TNUXTORTable t;
    // Delete leaves the cursor on the record that follows, so Next is called only when nothing was
    // deleted; calling it in both cases would skip a record.
    for (Data(t, "SOperacionInv").First(); !t.Eof();) {
      if (t.FieldByName("FTI_TIPO")->AsInteger() == _OrdenCompra)
        t.Delete();
      else
        t.Next();
    }
  }
  // The transaction tables opened in SetUp are closed before the base fixture takes its part down.
  void TearDown() override {
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }
  // Opens the company's data table in the caller's own object and returns that same object, so the
  // caller must keep it alive while using the reference.
  TNUXTORTable& Data(TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    return t;
  }
  // The orders' headers: kind, status, number.
  std::vector<std::string> Ordenes() {
    TNUXTORTable t;
    std::vector<std::string> rows;
    for (Data(t, "SOperacionInv").First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FTI_TIPO")->AsInteger() != _OrdenCompra) continue;
      rows.push_back(std::to_string(t.FieldByName("FTI_STATUS")->AsInteger()) + " " +
                     t.FieldByName("FTI_DOCUMENTO")->AsString());
    }
    return rows;
  }
  int Referencias() {
    TNUXTORTable t;
    int n = 0;
    for (Data(t, "SFormasPagoFlag").First(); !t.Eof(); t.Next()) ++n;
    return n;
  }
  // The quantity on order for one product in warehouse 1, added up over its stock rows. It moves
  // the cursor of the shared stock table, and refreshes it first so that rows just posted are
  // counted.
  Currency Pedido(const char* code) {
    TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    t.Refresh();
    Currency total;
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FT_CODIGOPRODUCTO")->AsString() == code && t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == 1)
        total += t.FieldByName("FT_EXISTENCIAORDENCOMPRA")->AsCurrency();
    return total;
  }
  // The keys come from a counter instead of chance, so each draw within a test gets a different
  // one and runs can be repeated.
  std::unique_ptr<TOrdenPrueba> ShowWindow() {
    auto window = std::make_unique<TOrdenPrueba>(*modules);
    EXPECT_FALSE(window->NoShowModule(false));
    window->Random = [this] { return next_key_++; };
    window->show();
    QApplication::processEvents();
    return window;
  }
  // A line as the entry row accepts it.
  static void Linea(TKelvoComprasForm& w, const char* code, const char* quantity, const char* cost) {
    // The keys go to whichever field has the focus, so the window must be active. Quantity and
    // cost are selected first, so that typing replaces what the field shows instead of adding to
    // it. The cost can be typed only because SetUp turned that option on.
    OpenRow(w);
    Type(code);
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type(cost);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
  }
  // "Totalizar"; the totals window runs `drive` (default: Aceptar).
  void Totalizar(TKelvoOrdenesComprasForm& w, std::function<void(TKelvoTotalComprasForm&)> drive = {}) {
    // The click below does not return while the modal totals window is open, so the driver is
    // queued beforehand and runs inside that window's event loop. If no totals window opens, the
    // timer still fires, at the latest in processEvents, and records a failure.
    QTimer::singleShot(0, [drive] {
      auto* t = qobject_cast<TKelvoTotalComprasForm*>(QApplication::activeModalWidget());
      if (t == nullptr) {
        ADD_FAILURE() << "no totals window";
        return;
      }
      t->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(t));
      if (drive)
        drive(*t);
      else
        t->B_Aceptar001Click();
    });
    w.B_Totalizar013Click();
    QApplication::processEvents();
  }
  // Matches a whole prompt; tests that know only part of the text search the prompts themselves.
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
  // Modulo is left unset: the test window fills it in with the kind of document, and a test that
  // registers the cheque directly must set it itself.
  static TPaymentReference Cheque() {
    TPaymentReference r;
    r.Code = "2";
    r.Tipo = 1;
    r.Banco = "B01";
    r.Referencia = "000123";
    r.Cliente = "PR001";
    r.Nombre = "Cheque";
    return r;
  }
};

TEST_F(OrdenesComprasTest, OpenedFromTheMenu) {
  // The menu creates the real window, found through the registration made in SetUp, and the checks
  // run on it while it is open.
  ASSERT_TRUE(OpenFromMenu<TKelvoOrdenesComprasForm>("Menu_OrdenesCompra", [](TKelvoOrdenesComprasForm& w) {
    EXPECT_EQ(w.SourceOperacion, _OrdenCompra);
    EXPECT_EQ(w.PrxDocumento, "NO_ORDENCOMPRA");
    EXPECT_EQ(w.KeyProveedor, "PR001");
    EXPECT_TRUE(w.AllowPreliminarDoc);
  }));
}

TEST_F(OrdenesComprasTest, WithServicesBlockedAServiceIsNeitherOfferedNorAccepted) {
  AddProduct("S0001", "Servicio de flete");
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.SetIndexName("");
  ASSERT_TRUE(products.FindKey({Variant("S0001")}));
  products.Edit();
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
  products.Post();
  // Must be set before the window opens, as the flag, the filter and the allowed classes are all
  // checked on the window as it starts.
  UserOptions().OrdenCompraItemSpecial[7] = true;
  auto w = ShowWindow();
  EXPECT_TRUE(w->BloqueaServicios);
  EXPECT_TRUE(w->FilterString.starts_with(FiltroOrdenCompra(w->StatusP, true))) << w->FilterString;
  // Class 1 is missing here as it is from the filter. The filter governs what is offered, while
  // this set is what stops a code typed by hand, tried on the next line.
  EXPECT_EQ(w->SetProductosAllow, (std::set<uint8_t>{0, 3}));
  Linea(*w, "S0001", "1", "10.00");
  EXPECT_TRUE(Said("Solo productos y Ensamblaje pueden ser incluidos en la transacción."));
  // Just the empty entry row, which Lines always counts: one accepted line would make 2.
  EXPECT_EQ(w->Lines.Count(), 1);
}

TEST_F(OrdenesComprasTest, AnOrderTypedTotalledAndPostedOpen) {
  // The counter holds the number the next order will get, so the order posted here carries this
  // value and leaves the counter one higher.
  const int32_t counter = Counter("NO_ORDENCOMPRA");
  const Currency pedido1 = Pedido("P0001"), pedido3 = Pedido("P0003");
  auto w = ShowWindow();
  Linea(*w, "P0001", "10", "1.20");
  Linea(*w, "P0003", "5", "3.00");
  ASSERT_EQ(w->Lines.Count(), 3);
#ifdef KELVO_SCREENSHOT_DIR
  w->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/orden_compra.png"));
#endif
  // Filled in by the driver while the totals window is open, since its fields cannot be counted on
  // once it has closed. 10 × 1.20 + 5 × 3.00 = 12 + 15 = 27, with no discount to set net apart
  // from gross.
  Currency bruto, neto;
  Totalizar(*w, [&](TKelvoTotalComprasForm& t) {
#ifdef KELVO_SCREENSHOT_DIR
    t.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/orden_compra_totales.png"));
#endif
    bruto = t.Edit_Bruto->Value();
    neto = t.Edit_TotalNeto->Value();
    EXPECT_EQ(t.IndexUsersArray, 10);
    t.B_Aceptar001Click();
  });
  EXPECT_EQ(bruto, Curr("27"));
  EXPECT_EQ(neto, Curr("27"));
  EXPECT_EQ(w->Lines.Count(), 1) << "posted and printed: the window is empty";
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), counter + 1);
  const std::string number = NumeroConAncho(counter, 8);
  EXPECT_EQ(Ordenes(), std::vector<std::string>{"4 " + number});
  ASSERT_EQ(w->Calls.size(), 1u);
  EXPECT_EQ(w->Calls[0], "Print " + number + " 4") << "posted first, then printed under its number";

  TNUXTORTable h;
  Data(h, "SOperacionInv");
  // The empty body just moves the cursor to the first purchase order, the only one there is after
  // SetUp.
  for (h.First(); !h.Eof() && h.FieldByName("FTI_TIPO")->AsInteger() != _OrdenCompra; h.Next()) {
  }
  ASSERT_FALSE(h.Eof());
  EXPECT_EQ(h.FieldByName("FTI_RESPONSABLE")->AsString(), "PR001");
  EXPECT_EQ(h.FieldByName("FTI_TOTALBRUTO")->AsCurrency(), Curr("27"));
  EXPECT_EQ(h.FieldByName("FTI_TOTALNETO")->AsCurrency(), Curr("27"));
  // The lines refer to their header by this key. Lines of the deleted orders are still in the
  // table, so reading it without the key would mix them in.
  const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  TNUXTORTable items;
  std::vector<std::string> lines;
  for (Data(items, "SDetalleCompra").First(); !items.Eof(); items.Next()) {
    if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() != key) continue;
    // Code, quantity, cost, quantity pending and status. Nothing has been received yet, so the
    // pending quantity equals the ordered one: "P0001 10 1.2 10 4".
    lines.push_back(items.FieldByName("FDI_CODIGO")->AsString() + " " +
                    items.FieldByName("FDI_CANTIDAD")->AsCurrency().ToPlainString() + " " +
                    items.FieldByName("FDI_COSTOOPERACION")->AsCurrency().ToPlainString() + " " +
                    items.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency().ToPlainString() + " " +
                    std::to_string(items.FieldByName("FDI_STATUS")->AsInteger()));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"P0001 10 1.2 10 4", "P0003 5 3 5 4"}));
  // An open order raises the quantity on order by what was ordered, measured against the figure
  // read before the window opened.
  EXPECT_EQ(Pedido("P0001"), pedido1 + Curr("10"));
  EXPECT_EQ(Pedido("P0003"), pedido3 + Curr("5"));
}

TEST_F(OrdenesComprasTest, PreliminaryPrintPostsNothing) {
  const int32_t counter = Counter("NO_ORDENCOMPRA");
  auto w = ShowWindow();
  Linea(*w, "P0001", "10", "1.20");
  // Argument 2 asks for the preliminary print instead of accepting the order.
  Totalizar(*w, [](TKelvoTotalComprasForm& t) { t.B_Aceptar001Click(2); });
  ASSERT_EQ(w->Calls.size(), 1u);
  // PRELIMINAR is the document number given to this print, with status 1. The print is a preview
  // and does not ask for a number, which is why the counter stays where it was.
  EXPECT_EQ(w->Calls[0], "Print preview PRELIMINAR 1");
  EXPECT_TRUE(Ordenes().empty());
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), counter);
  EXPECT_EQ(w->Lines.Count(), 2) << "the order stays";
  EXPECT_TRUE(w->B_Totalizar013->isEnabled());
}

TEST_F(OrdenesComprasTest, PrintingAndPostingInBothOrdersAndWhatAFailureLeaves) {
  // A run whose first stock write throws, to stand for a disk error in the middle of a posting.
  const auto failing_posting = [](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->StockPoster().Stock().BeforePost = [](nuxtor::TDataSet&) { throw std::runtime_error("disco lleno"); };
    return run;
  };
  struct Case {
    const char* name;
    bool first_print, print_fails, post_fails;
    int message;
    std::size_t orders;  // after the first "Totalizar"
    std::size_t prints;  // after the first
    bool owes;           // the next "Totalizar" only finishes it
    std::size_t prints_after;
  };
  // What counts is whether the first half was completed. Posted but not printed, the next click
  // only prints, making 2 prints. Printed but not posted, it only posts, and prints stay at 1.
  // When the first half itself failed, nothing is owed and the whole totalling is done again.
  // Message 36 goes with a failed posting, 37 with a failed print.
  const Case cases[] = {
      {"post first, posting fails", false, false, true, 36, 0, 0, false, 1},
      {"post first, print fails", false, true, false, 37, 1, 1, true, 2},
      {"print first, print fails", true, true, false, 37, 0, 1, false, 2},
      {"print first, posting fails", true, false, true, 36, 0, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise a message left by an earlier case could satisfy the check in this one.
    prompts.clear();
    const int32_t before = Counter("NO_ORDENCOMPRA");
    const std::string drawn = NumeroConAncho(before, 8);
    auto w = ShowWindow();
    w->FirstPrint = c.first_print;
    w->PrintFails = c.print_fails;
    if (c.post_fails) TKelvoMainTransacciones::SetPostingRunFactory(failing_posting);
    Linea(*w, "P0001", "10", "1.20");
    Totalizar(*w);
    // Back to the normal run, so that the second attempt can post.
    TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
    EXPECT_TRUE(Said(Mensaje(c.message)));
    EXPECT_EQ(w->Calls.size(), c.prints);
    EXPECT_EQ(Ordenes().size(), c.orders);
    // The typed line and the empty entry row.
    EXPECT_EQ(w->Lines.Count(), 2) << "the order stays";

    w->PrintFails = false;
    // The Totalizar helper would record a failure here, because its timer expects a totals window
    // and none opens for an owed step.
    if (c.owes) {
      // No totals window: only what is owed.
      w->B_Totalizar013Click();
      QApplication::processEvents();
    } else {
      Totalizar(*w);
    }
    // From here the four cases must end alike: an empty window, one order and one number used,
    // whichever half failed and in whichever order they ran.
    EXPECT_EQ(w->Lines.Count(), 1);
    EXPECT_EQ(Counter("NO_ORDENCOMPRA"), before + 1) << "one number drawn in all";
    // The number was read from the counter before the first attempt, so a retry that drew a new
    // one would show up here.
    EXPECT_EQ(Ordenes(), std::vector<std::string>{"4 " + drawn}) << "one order, under the number it was given";
    EXPECT_EQ(w->Calls.size(), c.prints_after);
    BorrarOrdenes();  // the next case starts without orders
  }
}

TEST_F(OrdenesComprasTest, ATakenReferenceAndAnIssueDateOutsideThePeriod) {
  TPaymentReference taken = Cheque();
  // Cheque() leaves the kind out, and the window will offer its own cheque with the purchase
  // order's kind; the registered one must carry the same to count as taken.
  taken.Modulo = _OrdenCompra;
  TNUXTORTable flags;
  RegisterReferences(Data(flags, "SFormasPagoFlag"), {taken});
  // Counted after the registration, so the taken cheque is part of the starting figure.
  const int before = Referencias();
  const int32_t counter = Counter("NO_ORDENCOMPRA");
  auto w = ShowWindow();
  w->Referencias = {Cheque()};
  Linea(*w, "P0001", "10", "1.20");
  Totalizar(*w);
  // Only the beginning is compared, as the prompt may go on after it.
  EXPECT_TRUE(std::any_of(prompts.begin(), prompts.end(), [](const std::string& p) {
    return p.starts_with("Las forma de pago ya han sido incluidas con anterioridad.");
  }));
  EXPECT_TRUE(w->Calls.empty());
  EXPECT_TRUE(Ordenes().empty());
  EXPECT_EQ(Referencias(), before);

  // A free reference is registered with the order, in its posting.
  TPaymentReference free = Cheque();
  // One digit of the reference is all that differs from the refused cheque. The typed line is
  // still in the window after the refusal, so the order is totalled again without typing it anew.
  free.Referencia = "000124";
  w->Referencias = {free};
  Totalizar(*w);
  EXPECT_EQ(Ordenes().size(), 1u);
  EXPECT_EQ(Referencias(), before + 1);
  // One number for two attempts: the refused one used none.
  EXPECT_EQ(Counter("NO_ORDENCOMPRA"), counter + 1);

  // An issue date outside the period: its warning, nothing done.
  prompts.clear();
  // The totals window had the focus, and the keys typed next need the order window to be active
  // again.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  Linea(*w, "P0001", "1", "1.20");
  ASSERT_EQ(w->Lines.Count(), 2);
  // Without references the period is the only reason left for a refusal.
  w->Referencias.clear();
  // (The date field keeps to the period: the period moves instead.)
  Settings().FechaInitPeriodo = "01/01/2025";
  Settings().FechaFinPeriodo = "31/12/2025";
  Totalizar(*w);
  EXPECT_TRUE(std::any_of(prompts.begin(), prompts.end(), [](const std::string& p) {
    return p.find("no corresponde al período") != std::string::npos;
  }));
  EXPECT_EQ(Ordenes().size(), 1u);
  EXPECT_EQ(w->Lines.Count(), 2);
}

TEST_F(OrdenesComprasTest, AFailureAtEachWriteOfThePostingLeavesNothing) {
  // Shared by the hooks below: writes counts the writes of the current attempt and fail_at names
  // the one that is to fail.
  int writes = 0, fail_at = 0;
  // BeforePost runs ahead of the write, so the chosen record is never stored. With fail_at at 3,
  // two writes go through and the third throws, which leaves two to be undone.
  const auto write = [&](nuxtor::TDataSet&) {
    if (++writes == fail_at) throw std::runtime_error("fallo simulado");
  };
  TDataModuleTrans& trans = modules->DataModuleTrans;
  const std::vector<TNUXTORTable*> tables{&sistema().F_CONFIGINIT, &trans.FTI_OPERACIONINV, &trans.FTI_ITEMSCOMP,
                                          &sistema().FX_FIXED};
  for (TNUXTORTable* table : tables) table->BeforePost = write;
  // The stock table belongs to the run, and each attempt builds a new run, so its hook has to be
  // set on each one; the tables above live in the modules and keep theirs.
  TKelvoMainTransacciones::SetPostingRunFactory([&](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->StockPoster().Stock().BeforePost = write;
    return run;
  });
  // Takes the hooks off the tables however the test ends, including an ASSERT that returns early.
  // They refer to local variables of this test, while the tables belong to the fixture and outlive
  // it.
  struct TUnhook {
    const std::vector<TNUXTORTable*>& tables;
    ~TUnhook() {
      for (TNUXTORTable* table : tables) table->BeforePost = nullptr;
    }
  } unhook{tables};
  auto w = ShowWindow();
  w->Referencias = {Cheque()};
  Linea(*w, "P0001", "10", "1.20");
  // Orders, references, counter, quantity on order and number of detail lines, in that order; the
  // checks at the end pick out references as 1 and quantity on order as 3.
  const auto snapshot = [&] {
    return std::make_tuple(Ordenes(), Referencias(), Counter("NO_ORDENCOMPRA"), Pedido("P0001"),
                           TableRows(*modules, "SDetalleCompra").size());
  };
  const auto before = snapshot();
  int k = 1;
  // Each round fails one write later than the round before. A failed posting leaves the order in
  // the window, so it can be totalled again without retyping. The loop ends when k is greater than
  // the number of writes, and the limit of 40 stops it if that never happens.
  for (;; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    writes = 0;
    fail_at = k;
    prompts.clear();
    Totalizar(*w);
    // An emptied window, with just its entry row, is the sign that the posting succeeded.
    if (w->Lines.Count() == 1) break;  // this time every write went through
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(Said(Mensaje(36)));
    ASSERT_LT(k, 40);
  }
  // The last k is the attempt that succeeded, so more than 4 means at least four different writes
  // failed before it and were undone.
  EXPECT_GT(k, 4) << "header, lines, stock and counter each failed once";
  EXPECT_EQ(Ordenes().size(), 1u);
  // A single reference in the end, though the same cheque was offered in every attempt: none of
  // the failed ones left it registered as taken.
  EXPECT_EQ(Referencias(), std::get<1>(before) + 1);
  EXPECT_EQ(Pedido("P0001"), std::get<3>(before) + Curr("10"));
}

TEST_F(OrdenesComprasTest, APostedOrderPrintsOnThePdfPrinterWithTheShippedFormat) {
  // Passed by reference and filled as documents are printed, so it must outlive the printing.
  std::vector<QString> files;
  purchase_pdf::InstallPdfPrinting(*modules, files);
  // The number is searched for in the printed text with eight digits, so the document length is
  // set to match.
  Settings().LenDocument = 8;
  const int32_t counter = Counter("NO_ORDENCOMPRA");
  {
    // This test uses the real window, because TOrdenPrueba replaces the printing with a log. The
    // inner scope destroys it before the print form factory and the printing seams are reset.
    auto w = std::make_unique<TKelvoOrdenesComprasForm>(*modules);
    ASSERT_FALSE(w->NoShowModule(false));
    w->Random = [this] { return next_key_++; };
    w->show();
    QApplication::processEvents();
    ASSERT_FALSE(w->ListaImpresion.empty());
    Linea(*w, "P0001", "10", "1.20");
    Linea(*w, "P0003", "5", "3.00");
    Totalizar(*w);
    EXPECT_EQ(w->Lines.Count(), 1);
  }
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({5, 6, 7, 8, 23});
  ASSERT_FALSE(files.empty());
  ASSERT_FALSE(files[0].isEmpty());
  const QString text = purchase_pdf::PdfText(files[0]);
  EXPECT_TRUE(text.contains(QString::fromStdString(NumeroConAncho(counter, 8)))) << text.toStdString();
  // The total of the two lines, 12.00 + 15.00, as it reads on the page.
  EXPECT_TRUE(text.contains("27.00")) << text.toStdString();
  EXPECT_TRUE(text.contains("P0001")) << text.toStdString();
}

}  // namespace

namespace {

// ---- The service order.

TEST(OrdenServicioRulesTest, OptionsOnePositionShorterAndTheFilter) {
  // Cost centres and preliminary print sit at 7 and 9 here, against 8 and 10 for the purchase
  // order. Position 7 blocks services there, so BloqueaServicios staying false shows that the
  // tables are not mixed up.
  TOptionFlags special{};
  special[7] = true;
  special[9] = true;
  EXPECT_FALSE(OrdenServicioOptions(special, false).AllowCentrosCosto);
  const TPurchaseFlags f = OrdenServicioOptions(special, true);
  EXPECT_TRUE(f.AllowCentrosCosto);
  EXPECT_TRUE(f.AllowPreliminarDoc);
  EXPECT_FALSE(f.BloqueaServicios);
  EXPECT_FALSE(f.ObligarCentrosCosto);
  EXPECT_EQ(FiltroOrdenServicio(true), "((FI_STATUS = True) OR (FI_STATUS = True)) AND(FI_CLASIFICACION = 1) ");
}

// Adds nothing of its own: it reuses the setup and helpers of the purchase order under a separate
// suite name.
class OrdenesServicioTest : public OrdenesComprasTest {};

TEST_F(OrdenesServicioTest, OnlyServicesPostedAsKind23WithItsOwnLayout) {
  AddProduct("S0001", "Servicio de flete");
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.SetIndexName("");
  ASSERT_TRUE(products.FindKey({Variant("S0001")}));
  products.Edit();
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
  products.Post();
  // The service order has its own option table; the cost option set in SetUp applies to the
  // purchase order only.
  UserOptions().OrdenServicioItemSpecial[1] = true;  // the cost may be typed
  const int32_t counter = Counter("NO_ORDENSERVICIO");
  const int32_t order_layout = UserOptions().InitOrdenCamposTotal;
  ASSERT_TRUE(OpenFromMenu<TKelvoOrdenesServicioForm>("Menu_OrdenServicio", [&](TKelvoOrdenesServicioForm& w) {
    EXPECT_EQ(w.SourceOperacion, _OrdenServicio);
    EXPECT_EQ(w.SetProductosAllow, (std::set<uint8_t>{1}));
    EXPECT_TRUE(w.FilterString.starts_with(FiltroOrdenServicio(w.StatusP)));
    Linea(w, "P0001", "1", "1.00");
    EXPECT_TRUE(Said("Solo Servicios pueden ser incluidos en la transacción."));
    EXPECT_EQ(w.Lines.Count(), 1) << "a product is no service";
    // Clears the refused code from the entry row before the next line is typed.
    Key(Qt::Key_Escape);
    Linea(w, "S0001", "2", "15.00");
    ASSERT_EQ(w.Lines.Count(), 2);
    Totalizar(w, [](TKelvoTotalComprasForm& t) {
      EXPECT_EQ(t.IndexUsersArray, 14);
      EXPECT_EQ(t.TipoOperacion, _OrdenServicio);
      // A field hidden in this totalling.
      t.ExitCMenuConfig = 0x55;
      t.B_Aceptar001Click();
    });
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_EQ(Counter("NO_ORDENSERVICIO"), counter + 1);
  TNUXTORTable h;
  // SetUp removes purchase orders only, so a single expected row also relies on the copied company
  // having no service orders of its own.
  std::vector<std::string> rows;
  for (Data(h, "SOperacionInv").First(); !h.Eof(); h.Next())
    if (h.FieldByName("FTI_TIPO")->AsInteger() == _OrdenServicio)
      rows.push_back(std::to_string(h.FieldByName("FTI_STATUS")->AsInteger()) + " " +
                     h.FieldByName("FTI_DOCUMENTO")->AsString() + " " +
                     h.FieldByName("FTI_TOTALNETO")->AsCurrency().ToPlainString());
  // Status, number and net total: 2 × 15.00 = 30.
  EXPECT_EQ(rows, std::vector<std::string>{"4 " + NumeroConAncho(counter, 8) + " 30"});
  // The value set in the totals window comes back in the service order's option, while the
  // purchase order's option, read before the window opened, must not change.
  EXPECT_EQ(UserOptions().InitOrdenServicioCamposTotal, 0x55) << "the next service order's layout";
  EXPECT_EQ(UserOptions().InitOrdenCamposTotal, order_layout) << "the purchase order's stays";
}

}  // namespace
