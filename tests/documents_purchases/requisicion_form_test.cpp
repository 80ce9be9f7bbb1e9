// Requisitions and quotation requests on a copied demo company: the
// requisition's hidden warehouse and filters, "Detallado" by mouse and by
// a function key, a requisition typed and posted as a clerk does it and
// read back; a quotation request loaded from two requisitions, its
// suppliers chosen on the totals window, posted, printed one copy per
// supplier, and the requisitions it took; a failed posting that takes
// none; and the reprint of a request of twelve suppliers.
#include <gtest/gtest.h>

#include <QAction>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "core/path_mapper.h"
#include "core/shell/document_browser.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/print_form.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_solicitud_cotizacion_form.h"
#include "documents/purchases/supplier_list_text.h"
#include "printing/shipped_formats.h"
#include "tests/support/shipped_formats_install.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// One printed copy: the supplier handed to the print engine and the items
// marked for it.
struct TCopia {
  std::string Proveedor;
  // Codes in line order, repeated when two lines carry the same product, so two requisitions that
  // both ask for P0001 give it twice. The comparison below counts order and repeats.
  std::vector<std::string> Items;
  bool operator==(const TCopia&) const = default;
};

// Stands in for the print window. The factory set in RequisicionTest::SetUp makes each one with a
// reference to the fixture's vector, so what was printed can still be read after the posting
// window has destroyed the form. ShowModal returns at once, so no dialog blocks the test.
class TRecordingPrintForm : public IPrintForm {
 public:
  explicit TRecordingPrintForm(std::vector<TCopia>& copies) : copies_(copies) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    TCopia copy{CodeSolicitud, {}};
    // Entries with a null Item are the blank row that ends a list. For a quotation request just
    // the lines flagged EsCuota belong to the current supplier; for other kinds of document the
    // flag is ignored and every line is recorded.
    for (const TDocumentEntry& entry : ArrayItems)
      if (entry.Item && (SourceOpePrint != _Solicitudes || entry.Item->EsCuota))
        copy.Items.push_back(entry.Item->RealCode.str());
    copies_.push_back(copy);
    OkImpresion = true;
  }

 private:
  // Not owned: the vector belongs to the fixture and has to outlive the form.
  std::vector<TCopia>& copies_;
};

// A quotation request taking requisitions `args[1]` and `args[2]` posts and
// stops in its last step, inside the transaction, for the parent to kill.
KELVO_SCENARIO(post_request_and_hang) {
  // Has to come before the QApplication is built, because Qt chooses its platform plugin in that
  // constructor.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  // QApplication keeps referring to argc and argv, so both are locals that live as long as it
  // does.
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TKelvoSolicitudCotizacionForm window(modules);
  window.FormCreate();
  // Filled directly instead of through "Cargar". These are the headers' auto-increment keys, not
  // the printed document numbers.
  window.RequisicionesOrigen = {std::stoi(args.at(1)), std::stoi(args.at(2))};
  PostingRun run(modules);
  run.TipoOperacion = _Solicitudes;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.NameDocumento = "NO_SOLCOTIZA";
  h.StatusOp = 4;
  h.Dep_Source = 1;
  h.Total_FactorCambio = Curr("1");
  auto line = std::make_shared<RegItemsProducto>();
  line->Code = line->RealCode = "P0001";
  line->Cantidad = Curr("10");
  line->CantDescarga = Curr("1");
  line->RandomPosTran = 77;
  // The list ends with an entry that has no item, as in PostRequisicion and like the blank last
  // row of the window.
  run.ListUpdate = {{"P0001", line}, {"", nullptr}};
  // Comes before the holding step is appended, so that steps the window adds to the run stand
  // ahead of the hold and have been carried out when the parent kills the process.
  window.InitVariablesParticulares(run);
  // "held" releases the parent's ReadLine; the wait then keeps the transaction open until the kill
  // arrives.
  run.AfterSteps.push_back([](PostingRun&) {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  });
  run.DeriveSwitches();
  run.Run();
  return 0;
}

// Runs the two windows against the copied company, with the outside world replaced: printing goes
// to `copies`, the document browser is answered by a lambda, and the totals window is driven from
// a timer. Documents are checked by reading the tables back through Rows and Tomada, not through
// the window's own state.
class RequisicionTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    InstallShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS));
    SetPrintFormFactory([this](const RegLoadFormatos&, bool, QWidget*, int32_t) {
      return std::make_unique<TRecordingPrintForm>(copies);
    });
    RegisterRequisicionForm(*modules);
    RegisterSolicitudCotizacionForm(*modules);
  }
  void TearDown() override {
    // Both hooks are global and hold lambdas that capture this fixture, so they are cleared before
    // it goes away; a later test would otherwise call into a destroyed object.
    SetPrintFormFactory(nullptr);
    SetDocumentBrowser(nullptr);
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }

  // Opens the company table `name` into `t`, with the folder and extension taken from the
  // settings, and returns the same `t` so that First or FindKey can be chained. The caller owns
  // the table and must keep it alive while using the result.
  TNUXTORTable& Data(TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    return t;
  }
  void SetProduct(const char* code, const char* field, const char* value) {
    TNUXTORTable& t = modules->InventarioFiles.FI_INVENTARIOS;
    t.SetIndexName("");
    // A failed ASSERT leaves just this helper, not the test that called it; the code is streamed
    // so the log tells which product was not found.
    ASSERT_TRUE(t.FindKey({Variant(code)})) << code;
    t.Edit();
    t.FieldByName(field)->SetAsString(value);
    t.Post();
  }
  // Adds one row saying that `supplier` sells `product`. "Generar" proposes suppliers from these
  // rows, and they also decide which items a supplier's copy asks for.
  void Carries(const char* product, const char* supplier) {
    TNUXTORTable& t = modules->InventarioFiles.FTP_PROVEEDOR;
    t.Append();
    t.FieldByName("FTP_TIPO")->SetAsInteger(0);
    t.FieldByName("FTP_CODEPRODUCTO")->SetAsString(product);
    t.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
    t.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(Curr("1.15"));
    t.Post();
  }
  // Sets the number the next posted document will take: with NO_REQUISICION at 1, the requisition
  // posted next is stored as 00000001.
  void SetCounter(const char* field, int32_t value) {
    TNUXTORTable t;
    Data(t, "SSistema").First();
    t.Edit();
    t.FieldByName(field)->SetAsInteger(value);
    t.Post();
  }
  // Rows of `table` with `fields`, "|" between them, in primary order.
  std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& fields) {
    TNUXTORTable t;
    std::vector<std::string> rows;
    for (Data(t, table).First(); !t.Eof(); t.Next()) {
      std::string row;
      // The bar is added once the row already has text, so an empty field further on shows as two
      // bars, as in "30|4|00000001||Compras|". List first a field that is never empty, or its bar
      // will be missing.
      for (const std::string& f : fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  // A requisition numbered `number` posted by the posting run; its key.
  int32_t PostRequisicion(int32_t number, std::vector<std::pair<const char*, const char*>> items) {
    // Posts without opening a window, so a test can start from requisitions already stored. The
    // counter is set first because the run takes the document's number from it.
    SetCounter("NO_REQUISICION", number);
    PostingRun run(*modules);
    run.TipoOperacion = _Requisiciones;
    run.AumentaCorrelativo = true;
    RegEncOperacion& h = run.EncabezadoOperacion;
    h.NameDocumento = "NO_REQUISICION";
    h.StatusOp = 4;
    h.Dep_Source = 1;
    h.Total_FactorCambio = Curr("1");
    for (const auto& [code, quantity] : items) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Code = line->RealCode = code;
      line->Cantidad = Curr(quantity);
      line->CantDescarga = Curr("1");
      line->CostoPrecio = line->CostoReal = Curr("1.2");
      line->DepositoUpdateS = 1;
      // Taken from a running counter so that no two lines posted by one test share the value.
      line->RandomPosTran = next_key_++;
      run.ListUpdate.push_back({code, line});
    }
    run.ListUpdate.push_back({"", nullptr});
    run.DeriveSwitches();
    run.Run();
    // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(run.OkUpdate);
    return run.EncabezadoOperacion.AutoCode;
  }
  // The browser answers the stored document `key` of `kind` numbered `number`.
  void BrowserAnswers(int32_t key, int kind, const std::string& number) {
    // The key, kind and number are captured by value because the lambda runs later, when the
    // clerk's click opens the browser. The answer stays in force until another one is set, so
    // loading two documents takes two calls, each before its own click.
    SetDocumentBrowser([this, key, kind, number](QWidget*, const TDocumentBrowserRequest& request) {
      last_request = request;
      TDocumentBrowserResult result;
      RegUnicoOperacion chosen;
      chosen.NAutoInc = key;
      chosen.Tipo_Document = kind;
      chosen.U_Code = number;
      chosen.U_DepositoSource = 1;
      result.Chosen = chosen;
      return result;
    });
  }
  // FTI_FCTDCUOTA of the header of key `key`.
  std::string Tomada(int32_t key) {
    TNUXTORTable t;
    Data(t, "SOperacionInv");
    // "-" tells a header that does not exist from one that is not taken. The text is built from
    // the integer, so a blank field reads "0": a freshly posted requisition shows an empty
    // FTI_FCTDCUOTA in Rows but "0" here.
    if (!t.FindKey({Variant(key)})) return "-";
    return std::to_string(t.FieldByName("FTI_FCTDCUOTA")->AsInteger());
  }
  // Runs `drive` on the totals window once it is shown modally.
  static void OnTotales(const std::function<void(TKelvoTotales&)>& drive) {
    // Must be called before the click that opens the totals window, because that click does not
    // return until the window closes. The zero timer fires inside the window's own event loop,
    // when it is already the active modal widget. `drive` is copied, as this function has returned
    // by then.
    QTimer::singleShot(0, [drive] {
      auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
      if (totales == nullptr) {
        ADD_FAILURE() << "no totals window";
        return;
      }
      totales->activateWindow();
      // Simulated keys depend on focus, which the window has once it is active.
      EXPECT_TRUE(QTest::qWaitForWindowActive(totales));
      drive(*totales);
      // Ends the modal loop when `drive` left the window open, either because the posting was
      // refused or because an ASSERT in it returned early. Without this the click on "Totalizar"
      // would never return and the test would hang.
      if (totales->isVisible()) totales->reject();
    });
  }
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
  static std::vector<std::string> Listed(QTreeWidget* list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      rows.push_back(item->text(0).toStdString() + "|" + item->text(1).toStdString() +
                     (item->checkState(0) == Qt::Checked ? "|x" : ""));
    }
    return rows;
  }
  // The lines' codes and quantities.
  static std::vector<std::string> Lineas(TKelvoTrasladosForm& w) {
    std::vector<std::string> lines;
    for (const TDocumentEntry& entry : w.Lines.Entries)
      if (entry.Item) lines.push_back(entry.Item->RealCode.str() + " " + entry.Item->Cantidad.ToPlainString());
    return lines;
  }
  // Enter on code, then the quantity and Enter: one line.
  static void TypeLine(const char* code, const char* quantity) {
    Type(code);
    Key(Qt::Key_Return);
    // Selects the quantity already in the field so that the typed one replaces it instead of being
    // added to its digits.
    if (auto* edit = qobject_cast<QLineEdit*>(Focused())) edit->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
  }

  std::vector<TCopia> copies;
  TDocumentBrowserRequest last_request;
};

TEST_F(RequisicionTest, TheWarehouseNeverShowsAndLoadingOffersRequisitionsOnly) {
  EXPECT_TRUE(OpenFromMenu<TKelvoRequisicionForm>("Requisicion_Emitir", [this](TKelvoRequisicionForm& w) {
    EXPECT_EQ(w.windowTitle(), "Requisiciones ");
    EXPECT_EQ(w.SourceOperacion, _Requisiciones);
    EXPECT_LT(w.DepositoSource->geometry().bottom(), 0) << "above the client area";
    EXPECT_FALSE(w.DepositoSource->isEnabled());
    EXPECT_FALSE(w.Label_Deposito->isVisible());
    EXPECT_FALSE(w.DepositoTarget->isVisible());
    EXPECT_EQ(DepSource, 1) << "Almacén principal, the first by description";
    EXPECT_EQ(w.FilterString, FiltroProductosRequisicion(w.StatusP, w.ProductosSinDeposito ? "" : " AND FI_DEPOSITOS = True"));
    EXPECT_FALSE(w.ManageSeriales);
    EXPECT_EQ(w.PrxDocumento, "NO_REQUISICION");
    // Answers with no document chosen: nothing is to be loaded here, the test just keeps the
    // request to see which kinds and states the browser was asked to offer.
    SetDocumentBrowser([this](QWidget*, const TDocumentBrowserRequest& request) {
      last_request = request;
      return TDocumentBrowserResult{};
    });
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_EQ(last_request.EnabledOpt, (CheckedType{_Requisiciones, _Solicitudes}));
    EXPECT_EQ(last_request.CheckedOpt, CheckedType{_Requisiciones});
    EXPECT_TRUE(last_request.CheckedStatus.Contains(4)) << "waiting in transit";
  }));
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

TEST_F(RequisicionTest, WithoutWarehousesOnlyProductsKeptOutsideThemAreListed) {
  TNUXTORTable warehouses;
  // No Next in the loop: deleting a record leaves the table on the following one, and the loop
  // ends when none is left.
  for (Data(warehouses, "Sdepositos").First(); !warehouses.Eof();) warehouses.Delete();
  UserOptions().SpecialRequisicionItem.T_ProductosSinDeposito = true;
  UserOptions().RequisicionItem[30] = true;  // the look-ups list what the filter lets through
  UserOptions().RequisicionItem[3] = true;   // products without stock too
  AddProduct("P0090", "Servicio de flete");
  TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({Variant("P0090")}));
  products.Edit();
  products.FieldByName("FI_DEPOSITOS")->SetAsBoolean(false);
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
  products.Post();
  EXPECT_TRUE(OpenFromMenu<TKelvoRequisicionForm>("Requisicion_Emitir", [](TKelvoRequisicionForm& w) {
    EXPECT_TRUE(w.FilterString.ends_with(" AND FI_DEPOSITOS = False"));
    std::vector<std::string> listed;
    for (w.TNCode.First(); !w.TNCode.Eof(); w.TNCode.Next()) listed.push_back(w.TNCode.FieldByName("FI_CODIGO")->AsString());
    EXPECT_EQ(listed, std::vector<std::string>{"P0090"});
  }));

  // With no warehouse left and the option off there is nothing the window could work on, so it
  // refuses to open with one message. The driver can be null because it is not reached.
  UserOptions().SpecialRequisicionItem.T_ProductosSinDeposito = false;
  EXPECT_FALSE(OpenFromMenu<TKelvoRequisicionForm>("Requisicion_Emitir", nullptr));
  EXPECT_EQ(prompts.size(), 1u) << "message 9";
}

TEST_F(RequisicionTest, DetalladoOnAProductWithoutDetailedUnitsWarnsOnceByMouseAndByKey) {
  UserOptions().RequisicionItemSpecial[5] = true;  // "Detallado" offered
  SetProduct("P0001", "FI_CAPACIDAD", "1");
  SetProduct("P0004", "FI_CAPACIDAD", "12");
  EXPECT_TRUE(OpenFromMenu<TKelvoRequisicionForm>("Requisicion_Emitir", [this](TKelvoRequisicionForm& w) {
    ASSERT_TRUE(ToolButtonShown(w.B_Detallado));
    // The function key a clerk may bind to the button clicks it.
    auto* key = new QAction(&w);
    key->setShortcut(Qt::Key_F9);
    w.addAction(key);
    QObject::connect(key, &QAction::triggered, w.B_Detallado, &QToolButton::click);
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), w.EditCantidad);
    ASSERT_TRUE(w.B_Detallado->isEnabled());
    QTest::mouseClick(w.B_Detallado, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{kNoManejaDetallados});
    EXPECT_FALSE(w.B_Detallado->isChecked());
    // The second press warns again, so the count goes from 1 to 2: one warning for each press,
    // none kept back and none doubled by the shortcut going through the button's click.
    Key(Qt::Key_F9);
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_FALSE(w.B_Detallado->isChecked());
    EXPECT_EQ(Focused(), w.EditCantidad);

    // A product of 12 to the package: its detailed line costs one twelfth.
    Key(Qt::Key_Escape);
    OpenRow(w);
    Type("P0004");
    Key(Qt::Key_Return);
    Key(Qt::Key_F9);
    EXPECT_TRUE(w.B_Detallado->isChecked());
    EXPECT_EQ(prompts.size(), 2u);
    RegItemsProducto line;
    // The cost goes in by reference for the whole package and comes back for one unit: 60 / 12 =
    // 5. The line receives the same 5 as CostoReal, along with the capacity of 12 and the detailed
    // mark.
    Currency cost = Curr("60");
    EXPECT_EQ(w.OkEditandoPrecios(cost, line, 0), 0);
    EXPECT_EQ(cost, Curr("5"));
    EXPECT_EQ(line.CostoReal, Curr("5"));
    EXPECT_EQ(line.Capacity, Curr("12"));
    EXPECT_TRUE(line.VentaDetallada);
  }));
}

TEST_F(RequisicionTest, ARequisitionTypedAndPostedWaitsWithoutMovingStock) {
  // Stock by warehouse and the product statistics are copied before posting and compared
  // afterwards, since a requisition asks for goods without moving any.
  const auto stock = Rows("SinvDep", {"FT_TIPO", "FT_CODIGOPRODUCTO", "FT_CODIGODEPOSITO", "FT_EXISTENCIA"});
  const auto fixed = Rows("SFixed", {"FX_TIPO", "FX_CODIGO", "FX_ESTADISTICA"});
  SetCounter("NO_REQUISICION", 1);
  bool posted = false;
  EXPECT_TRUE(OpenFromMenu<TKelvoRequisicionForm>("Requisicion_Emitir", [&](TKelvoRequisicionForm& w) {
    OpenRow(w);
    TypeLine("P0001", "10");
    TypeLine("P0004", "2");
    // Leaves the empty row that opens after the second line, so that just the two typed lines
    // remain to be posted.
    Key(Qt::Key_Escape);
    ASSERT_EQ(Lineas(w), (std::vector<std::string>{"P0001 10", "P0004 2"}));
    OnTotales([](TKelvoTotales& t) {
      EXPECT_FALSE(t.B_Proveedores036->isVisible()) << "a requisition asks no supplier";
      QTest::keyClicks(t.EditResponsable, "Compras");
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    posted = true;
    // Back to the blank row alone: the window has cleared itself for the next requisition.
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  ASSERT_TRUE(posted);
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  const auto headers = Rows("SOperacionInv", {"FTI_TIPO", "FTI_STATUS", "FTI_DOCUMENTO", "FTI_FCTDCUOTA",
                                              "FTI_RESPONSABLE", "FTI_AUTOINCREMENT"});
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_TRUE(headers[0].starts_with("30|4|00000001||Compras|")) << headers[0];
  // FTI_AUTOINCREMENT was listed last so that the key can be cut from behind the last bar; the
  // detail rows below must point to it.
  const std::string key = headers[0].substr(headers[0].rfind('|') + 1);
  // The whole quantity is still pending, 10 of 10 and 2 of 2, and the lines carry status 4 like
  // their header.
  EXPECT_EQ(Rows("SDetalleInv", {"FDI_CODIGO", "FDI_CANTIDAD", "FDI_CANTIDADPENDIENTE", "FDI_STATUS",
                                 "FDI_OPERACION_AUTOINCREMENT"}),
            (std::vector<std::string>{"P0001|10|10|4|" + key, "P0004|2|2|4|" + key}));
  EXPECT_EQ(Rows("SinvDep", {"FT_TIPO", "FT_CODIGOPRODUCTO", "FT_CODIGODEPOSITO", "FT_EXISTENCIA"}), stock);
  EXPECT_EQ(Rows("SFixed", {"FX_TIPO", "FX_CODIGO", "FX_ESTADISTICA"}), fixed);
  EXPECT_EQ(copies.size(), 1u) << "printed once";
  EXPECT_EQ(Tomada(std::stoi(key)), "0") << "not taken by a quotation request";
}

// Starts each test with two posted requisitions still waiting, 12 (P0001 and P0004) and 15 (P0001
// again), and one supplier for each product: PR001 sells P0001 and PR002 sells P0004. PR003 sells
// neither, so it can enter a request just by hand.
class SolicitudTest : public RequisicionTest {
 protected:
  void SetUp() override {
    RequisicionTest::SetUp();
    Carries("P0001", "PR001");
    Carries("P0004", "PR002");
    doce = PostRequisicion(12, {{"P0001", "10"}, {"P0004", "2"}});
    quince = PostRequisicion(15, {{"P0001", "5"}});
    SetCounter("NO_SOLCOTIZA", 1);
  }
  // "Cargar" of requisition 12 then 15 into the request.
  void LoadBoth(TKelvoSolicitudCotizacionForm& w) {
    // The browser's answer is changed between the clicks. The second load adds its lines after
    // those of the first, giving P0001 10, P0004 2, P0001 5.
    BrowserAnswers(doce, _Requisiciones, "00000012");
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    BrowserAnswers(quince, _Requisiciones, "00000015");
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
  }
  // Proveedores, Generar, PR003 added by hand, Aceptar: the request accepted.
  static void ChooseSuppliers(TKelvoTotales& t) {
    ASSERT_TRUE(t.B_Proveedores036->isVisible());
    QTest::mouseClick(t.B_Proveedores036, Qt::LeftButton);
    ASSERT_EQ(t.MainPage->currentWidget(), t.TabProveedor);
    QTest::mouseClick(t.B_Generar025, Qt::LeftButton);
    // The list comes from the Carries rows of SetUp. PR003 is absent because it has none, and both
    // proposals arrive checked.
    EXPECT_EQ(Listed(t.ListaProveedores), (std::vector<std::string>{"PR001|Alimentos del Centro, C.A.|x",
                                                                   "PR002|Molinos Nacionales, S.A.|x"}));
    QTest::mouseClick(t.EditProveedor, Qt::LeftButton);
    QTest::keyClicks(t.EditProveedor, "PR003");
    // Enter looks the typed code up: the supplier's name appears and "Incluir" becomes available,
    // so the click on it has to come after.
    QTest::keyClick(t.EditProveedor, Qt::Key_Return);
    EXPECT_EQ(t.LabelName->text(), "Importadora Caribe, C.A.");
    ASSERT_TRUE(t.B_Incluir009->isEnabled());
    QTest::mouseClick(t.B_Incluir009, Qt::LeftButton);
    QTest::mouseClick(t.B_Acepta001, Qt::LeftButton);
    QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
  }
  // Keys of requisitions 12 and 15 as returned by the posting run. They are not the numbers 12 and
  // 15, which appear in the stored text as 00000012 and 00000015.
  int32_t doce = 0, quince = 0;
};

TEST_F(SolicitudTest, RequestFromTwoRequisitionsPrintsOneCopyPerSupplierAndTakesThem) {
  bool posted = false;
  EXPECT_TRUE(OpenFromMenu<TKelvoSolicitudCotizacionForm>("Menu_SolicitarCotizacion",
                                                          [&](TKelvoSolicitudCotizacionForm& w) {
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Solicitud de Cotización "));
    EXPECT_FALSE(ToolButtonShown(w.B_Consolidar));
    LoadBoth(w);
    ASSERT_EQ(Lineas(w), (std::vector<std::string>{"P0001 10", "P0004 2", "P0001 5"}));
    OnTotales([](TKelvoTotales& t) { ChooseSuppliers(t); });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    posted = true;
    EXPECT_EQ(w.Lines.Count(), 1);
    EXPECT_TRUE(w.LocalTString.empty()) << "the next request starts afresh";
  }));
  ASSERT_TRUE(posted);
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  const auto requests = Rows("SOperacionInv", {"FTI_TIPO", "FTI_STATUS", "FTI_DOCUMENTO", "FTI_DIRECCIONDESPACHO"});
  ASSERT_EQ(requests.size(), 3u);
  // The header keeps suppliers and source requisitions in one text: supplier codes each followed
  // by a tab, then "@", then requisition numbers each followed by a tab, then CR LF. The bytes C2
  // BB are the UTF-8 "»" that marks PR003 as added by hand; a reprint needs that mark to know it
  // is asked for every item.
  EXPECT_EQ(requests[2], "31|4|00000001|PR001\tPR002\tPR003\xC2\xBB\t@00000012\t00000015\t\r\n");
  EXPECT_EQ(Tomada(doce), "1");
  EXPECT_EQ(Tomada(quince), "1");
  // Lines of different requisitions stay apart; PR003, added by hand, is
  // asked for every item.
  EXPECT_EQ(copies, (std::vector<TCopia>{{"PR001", {"P0001", "P0001"}},
                                         {"PR002", {"P0004"}},
                                         {"PR003", {"P0001", "P0004", "P0001"}}}));

  // A taken requisition (still in transit) is not loaded again.
  prompts.clear();
  EXPECT_TRUE(OpenFromMenu<TKelvoSolicitudCotizacionForm>("Menu_SolicitarCotizacion",
                                                          [&](TKelvoSolicitudCotizacionForm& w) {
    BrowserAnswers(doce, _Requisiciones, "00000012");
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    // Just the blank row: the refused requisition left no lines behind.
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{kYaProcesada});
}

TEST_F(SolicitudTest, AFailedPostingTakesNoRequisition) {
  // Replaces the run the window creates with one holding a step that throws, so the posting fails
  // from inside. The checks after it look for traces in the tables: no third header, and neither
  // requisition marked.
  TKelvoMainTransacciones::SetPostingRunFactory([](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->AfterSteps.push_back([](PostingRun&) { throw std::runtime_error("disco lleno"); });
    return run;
  });
  EXPECT_TRUE(OpenFromMenu<TKelvoSolicitudCotizacionForm>("Menu_SolicitarCotizacion",
                                                          [&](TKelvoSolicitudCotizacionForm& w) {
    LoadBoth(w);
    OnTotales([](TKelvoTotales& t) { ChooseSuppliers(t); });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    // The three loaded lines and the blank row, kept so that the clerk can try again without
    // loading everything anew.
    EXPECT_EQ(w.Lines.Count(), 4) << "the request stays";
  }));
  EXPECT_EQ(Tomada(doce), "0");
  EXPECT_EQ(Tomada(quince), "0");
  EXPECT_EQ(Rows("SOperacionInv", {"FTI_TIPO"}), (std::vector<std::string>{"30", "30"}));
  EXPECT_TRUE(copies.empty());

  // A requisition marked taken but no longer waiting may be loaded.
  TNUXTORTable t;
  ASSERT_TRUE(Data(t, "SOperacionInv").FindKey({Variant(doce)}));
  t.Edit();
  t.FieldByName("FTI_FCTDCUOTA")->SetAsInteger(1);
  t.FieldByName("FTI_STATUS")->SetAsInteger(2);
  t.Post();
  TKelvoSolicitudCotizacionForm w(*modules);
  w.FormCreate();
  // Refusal needs both conditions. Taken (1) with status 2 is accepted here; the same header put
  // back to status 4 is refused below with kYaProcesada.
  EXPECT_TRUE(w.OkParametrosTransaccion(doce));
  t.Edit();
  t.FieldByName("FTI_STATUS")->SetAsInteger(4);
  t.Post();
  prompts.clear();
  EXPECT_FALSE(w.OkParametrosTransaccion(doce));
  EXPECT_EQ(prompts, std::vector<std::string>{kYaProcesada});
}

TEST_F(SolicitudTest, AKillBeforeTheCommitTakesNoRequisition) {
  // This process lets go of the company's files so that the child can open and post to them; they
  // are opened again after it has died.
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  modules->InventarioFiles.InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  {
    kelvo_test::ScenarioProcess child("post_request_and_hang", {folder, std::to_string(doce), std::to_string(quince)});
    // Waiting for this line makes sure the child is already inside its last step. A kill sent
    // earlier could hit it before it had written anything, and the test would then pass without
    // proving a thing.
    ASSERT_EQ(child.ReadLine(), "held");
    ::kill(child.Pid(), SIGKILL);
    // The child must be gone before the files are opened again, so that the tables are read as the
    // kill left them.
    child.Wait();
  }
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  EXPECT_EQ(Tomada(doce), "0");
  EXPECT_EQ(Tomada(quince), "0");
  EXPECT_EQ(Rows("SOperacionInv", {"FTI_TIPO"}), (std::vector<std::string>{"30", "30"}));
}

TEST_F(SolicitudTest, TheTotalsWindowRefusesUncoveredProductsNoSupplierAndAnOverlongList) {
  AddProduct("P0091", "Tornillos");
  EXPECT_TRUE(OpenFromMenu<TKelvoSolicitudCotizacionForm>("Menu_SolicitarCotizacion",
                                                          [&](TKelvoSolicitudCotizacionForm& w) {
    LoadBoth(w);
    // P0091 has no Carries row, so "Generar" finds nobody for it. That sets off the first of three
    // refusals, tried one after another in the same window.
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = "P0091";
    line->Descripcion = "Tornillos";
    line->Cantidad = Curr("4");
    w.Lines.InsertLine(0, "Tornillos", line);
    w.RefreshLines();
    OnTotales([&](TKelvoTotales& t) {
      QTest::mouseClick(t.B_Proveedores036, Qt::LeftButton);
      QTest::mouseClick(t.B_Generar025, Qt::LeftButton);
      QTest::mouseClick(t.B_Acepta001, Qt::LeftButton);
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
      EXPECT_EQ(prompts, std::vector<std::string>{
                             "Los siguientes productos no tienen Proveedores  asignados.\rP0091-Tornillos"});
      // With no supplier checked the second refusal applies. The prompts pile up from here on, so
      // the checks look at the last one.
      for (int i = 0; i < t.ListaProveedores->topLevelItemCount(); ++i)
        t.ListaProveedores->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
      EXPECT_EQ(prompts.back(), "Debe indicar Proveedores  para realizar la transacción.");
      // Two hundred and ten suppliers by hand do not fit the header.
      t.Proveedores.clear();
      for (int i = 0; i < 210; ++i) {
        TNodoTotales node;
        // Each code is PROV plus five digits and the two-byte mark, 11 bytes, or 12 with its tab:
        // 210 of them come to 2520 bytes.
        node.Code = "PROV" + std::to_string(10000 + i) + "\xC2\xBB";
        t.Proveedores.push_back(node);
      }
      t.ListaProveedores->clear();
      // The visible list is rebuilt in the same order as Proveedores, with every row checked, so
      // that the two agree and the length of the list is what gets refused.
      for (const TNodoTotales& node : t.Proveedores) {
        auto* item = new QTreeWidgetItem(t.ListaProveedores, {QString::fromStdString(node.Code)});
        item->setCheckState(0, Qt::Checked);
      }
      t.ListaProveedores->setEnabled(true);
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
      EXPECT_EQ(prompts.back(), kListaProveedoresExcede);
      EXPECT_TRUE(t.isVisible()) << "the window stays";
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  }));
  EXPECT_EQ(Tomada(doce), "0");
  EXPECT_EQ(Rows("SOperacionInv", {"FTI_TIPO"}), (std::vector<std::string>{"30", "30"}));
}

TEST_F(SolicitudTest, AReprintCountsTheStoredSuppliersAndMarksEachCopysItems) {
  TKelvoSolicitudCotizacionForm w(*modules);
  w.FormCreate();
  for (const char* code : {"P0001", "P0004"}) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = code;
    w.Lines.AddLine(code, line);
  }
  std::vector<std::string> codes = {"PR001", "PR002", std::string("PR003") + kMarcaManual};
  // Adds PR94 to PR912, nine suppliers that sell neither product and carry no manual mark, which
  // makes twelve in all.
  for (int i = 4; i <= 12; ++i) codes.push_back("PR9" + std::to_string(i));
  const auto stored = EscribirListaProveedores(codes, {"00000012"});
  ASSERT_TRUE(stored);
  EXPECT_EQ(w.GetCopyFormatos(true, *stored), 12);
  // Reads the same EsCuota flag by which TRecordingPrintForm picks the items of a request.
  auto marked = [&] {
    std::vector<std::string> items;
    for (const TDocumentEntry& entry : w.Lines.Entries)
      if (entry.Item && entry.Item->EsCuota) items.push_back(entry.Item->RealCode.str());
    return items;
  };
  // Copies are numbered from 1, and each call marks the lines afresh. Copy 1 is PR001, which sells
  // P0001; copy 3 is PR003, returned without its mark and asked for both products; copy 12 is
  // PR912, which sells neither, so the marks of copy 3 have to be gone.
  EXPECT_EQ(w.InitDataProveedores(1, *stored), "PR001");
  EXPECT_EQ(marked(), std::vector<std::string>{"P0001"});
  EXPECT_EQ(w.InitDataProveedores(3, *stored), "PR003");
  EXPECT_EQ(marked(), (std::vector<std::string>{"P0001", "P0004"}));
  EXPECT_EQ(w.InitDataProveedores(12, *stored), "PR912");
  EXPECT_TRUE(marked().empty());
  EXPECT_EQ(w.GetCopyFormatos(false, *stored), 1) << "a first print without a totals window";
  EXPECT_EQ(w.GetCopyFormatos(true, ArrayDetalle{}), 0) << "no suppliers stored: no copy";
}

}  // namespace
