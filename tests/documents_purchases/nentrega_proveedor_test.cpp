// The supplier delivery note on a copied demo company, opened from
// Compras → "&Notas de entrega Proveedores": an open purchase order loaded
// through a fake of the purchase browser, the parking refusal, the totals
// window's supplier numbers, and what the posting wrote, read back from the
// tables; the prices revised in the calculator reach the product.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/cost_record.h"
#include "core/numbering_service.h"
#include "core/shell/document_browser.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "documents/purchases/kelvo_nentrega_proveedor_form.h"
#include "documents/purchases/kelvo_ordenes_compras_form.h"
#include "documents/purchases/kelvo_total_notas_entrega_prov_form.h"
#include "documents/purchases/purchase_windows.h"
#include "inventory/pricing/price_calculator.h"
#include "inventory/pricing/windows/costos_form.h"
#include "core/widgets/kelvo_number_edit.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/when_modal.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The note's settings and options, in the test and in its children.
void NoteSettings() {
  TKelvoSettings& s = Settings();
  s.CodigoMonedaLocal = "1";
  s.ManageMonedas = false;
  s.LenDocument = 8;
  s.FechaInitPeriodo = "01/01/2026";
  s.FechaFinPeriodo = "31/12/2026";
  UserOptions().OrdenCompraItemSpecial[1] = true;   // the order's cost may be typed
  UserOptions().NotaEntregaPItemSpecial[1] = true;  // and the note's
  UserOptions().NotaEntregaPItem[18] = true;        // "&Cargar"
  UserOptions().NotaEntregaPItem[19] = true;        // "&Guardar"
}

// The browser answers the open order of `key`, numbered `number`.
void BrowserAnswersOrder(int32_t key, const std::string& number, int* browsed = nullptr) {
  SetPurchaseDocumentBrowser([key, number, browsed](QWidget*, const TPurchaseBrowserRequest& request) {
    if (browsed != nullptr) ++*browsed;
    EXPECT_TRUE(request.CheckedOpt.Contains(5));
    EXPECT_TRUE(request.CheckedStatus.Contains(4));
    TDocumentBrowserResult result;
    RegUnicoOperacion chosen;
    chosen.NAutoInc = key;
    chosen.Tipo_Document = _OrdenCompra;
    chosen.U_Code = number;
    chosen.U_Proveedor = "PR001";
    chosen.U_Moneda = 1;
    chosen.U_DepositoSource = 1;
    result.Chosen = chosen;
    return result;
  });
}

// args: company folder, the order's key and number, the commit step to
// die at. The note window loads the order and posts it, accepted.
KELVO_SCENARIO(delivery_note_killed_at) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany company(args.at(0));
  NoteSettings();
  SameRunEveryTime();
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
  BrowserAnswersOrder(std::stoi(args.at(1)), args.at(2));
  TKelvoNEntregaProveedorForm w(modules);
  if (w.NoShowModule(false)) return 2;
  int32_t next_key = 1000;
  w.Random = [&next_key] { return next_key++; };
  w.PrintDocument = false;
  w.show();
  QApplication::processEvents();
  WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) { t.B_Cancelar002Click(); });
  w.LoadItems(true);
  if (w.Lines.Count() != 2) return 3;
  WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) {
    t.B_Aceptar001Click();
    if (t.isVisible()) t.reject();
  });
  kelvo_test::KillAtCommitStep(std::stoi(args.at(3)));
  w.B_Totalizar013Click();
  QApplication::processEvents();
  return w.Lines.Count() == 1 ? 0 : 1;
}

class NotaEntregaProveedorTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    NoteSettings();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    RegisterPurchaseWindows(*modules);
  }
  void TearDown() override {
    SetPurchaseDocumentBrowser(nullptr);
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }
  TNUXTORTable& Data(TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    return t;
  }
  // A line as the entry row accepts it.
  static void Linea(TKelvoComprasForm& w, const char* code, const char* quantity, const char* cost) {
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
  // An open order of P0001 × 10 at 1.20 posted through its window; its key.
  int32_t OrdenAbierta() {
    auto w = std::make_unique<TKelvoOrdenesComprasForm>(*modules);
    EXPECT_FALSE(w->NoShowModule(false));
    w->Random = [this] { return next_key_++; };
    w->PrintDocument = false;
    w->show();
    QApplication::processEvents();
    Linea(*w, "P0001", "10", "1.20");
    QTimer::singleShot(0, [] {
      if (auto* t = qobject_cast<TKelvoTotalComprasForm*>(QApplication::activeModalWidget())) t->B_Aceptar001Click();
    });
    w->B_Totalizar013Click();
    QApplication::processEvents();
    EXPECT_EQ(w->Lines.Count(), 1) << "the order posted";
    TNUXTORTable t;
    int32_t key = 0;
    for (Data(t, "SOperacionInv").First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_TIPO")->AsInteger() == _OrdenCompra) key = t.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    return key;
  }
  // The browser answers the order of `key`, numbered `number`.
  void BrowserAnswers(int32_t key, const std::string& number) { BrowserAnswersOrder(key, number, &browsed_); }
  // A header's kind, status, number and purchase-order text, by key.
  struct THeader {
    int Tipo = -1, Status = -1;
    std::string Documento, OrdenCompra;
  };
  THeader Header(int32_t key) {
    TNUXTORTable t;
    THeader h;
    if (!Data(t, "SOperacionInv").FindKey({Variant(key)})) return h;
    h.Tipo = t.FieldByName("FTI_TIPO")->AsInteger();
    h.Status = t.FieldByName("FTI_STATUS")->AsInteger();
    h.Documento = t.FieldByName("FTI_DOCUMENTO")->AsString();
    h.OrdenCompra = t.FieldByName("FTI_ORDENCOMPRA")->AsString();
    return h;
  }
  std::vector<int32_t> Notas() {
    TNUXTORTable t;
    std::vector<int32_t> keys;
    for (Data(t, "SOperacionInv").First(); !t.Eof(); t.Next())
      if (t.FieldByName("FTI_TIPO")->AsInteger() == _NEntregaCompras)
        keys.push_back(t.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
    return keys;
  }
  Currency Stock(const char* code) {
    TNUXTORTable t;
    Currency total;
    for (Data(t, "SinvDep").First(); !t.Eof(); t.Next())
      if (t.FieldByName("FT_CODIGOPRODUCTO")->AsString() == code && t.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == 1)
        total += t.FieldByName("FT_EXISTENCIA")->AsCurrency();
    return total;
  }
  RegCostos Costos(const char* code) {
    TNUXTORTable t;
    EXPECT_TRUE(Data(t, "SFixed").FindKey({Variant("B"), Variant(code)}));
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  }
  int browsed_ = 0;
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
  bool Open(const std::function<void(TKelvoNEntregaProveedorForm&)>& drive) {
    return OpenFromMenu<TKelvoNEntregaProveedorForm>("Menu_NotasProveedor", [&](TKelvoNEntregaProveedorForm& w) {
      w.PrintDocument = false;
      drive(w);
    });
  }
};

TEST_F(NotaEntregaProveedorTest, AnOpenOrderLoadedIsNotParkedAndIsConsumedByThePostedNote) {
  const int32_t orden = OrdenAbierta();
  ASSERT_GT(orden, 0);
  const std::string numero = Header(orden).Documento;
  ASSERT_EQ(numero, "00000001");
  const int32_t counter = Counter("NO_NOTAENTREGAPROV");
  const Currency before = Stock("P0001");
  BrowserAnswers(orden, numero);
  ASSERT_TRUE(Open([&](TKelvoNEntregaProveedorForm& w) {
    EXPECT_EQ(w.PrxDocumento, "NO_NOTAENTREGAPROV");
    EXPECT_EQ(w.SourceOperacion, _NEntregaCompras);
    EXPECT_EQ(ComponentTag(&w), 51);
    ASSERT_TRUE(w.B_Cargar011->isVisible());
    // A complete order goes to its totals at once: the clerk cancels them.
    WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) { t.B_Cancelar002Click(); });
    w.B_Cargar011->setEnabled(true);
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    // With the sales menu shown, purchases or sales are offered first.
    if (w.PanelTipo->isVisible()) {
      w.RadioCompras->setChecked(true);
      QTest::mouseClick(w.B_AceptarV001, Qt::LeftButton);
    }
    EXPECT_EQ(browsed_, 1);
    ASSERT_EQ(w.Lines.Count(), 2) << "the order's line and the entry row";
    EXPECT_EQ(w.ChainOrdenCompra, "OC:00000001/");
    EXPECT_EQ(Notas().size(), 0u);
    // Parked, it would hold the order: refused.
    prompts.clear();
    w.B_Guardar012->setEnabled(true);
    QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
    EXPECT_TRUE(Said("La transacción no puede ser guardada ya que contiene una operación de ordenes de compra  "
                     "pendiente por su procesamiento."))
        << (prompts.empty() ? "" : prompts.back());
    EXPECT_EQ(w.Lines.Count(), 2);
    // Totalled with the layout a new user has: the origin shown, the
    // supplier's numbers hidden (the note takes the counter's).
    WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) {
      EXPECT_EQ(t.Edit_OrdenCompra->text().toStdString(), "OC:00000001/");
      if (auto* label = t.findChild<QLabel*>("LEdit_FEmision")) {
        EXPECT_EQ(label->text().toStdString(), "Fecha Recepción :");
      }
      EXPECT_FALSE(t.Edit_Documento->isVisible());
      t.B_Aceptar001Click();
      if (t.isVisible()) t.reject();
    });
    w.B_Totalizar013->setEnabled(true);
    w.B_Totalizar013Click();
    QApplication::processEvents();
    EXPECT_EQ(w.Lines.Count(), 1) << "posted and cleared";
  }));
  const std::vector<int32_t> notas = Notas();
  ASSERT_EQ(notas.size(), 1u);
  const THeader nota = Header(notas[0]);
  EXPECT_EQ(nota.Status, 4);
  EXPECT_EQ(nota.Documento, FormatNumeroDocumento(counter, 8));
  EXPECT_EQ(nota.OrdenCompra, "OC:00000001/");
  EXPECT_EQ(Counter("NO_NOTAENTREGAPROV"), counter + 1);
  EXPECT_EQ(Stock("P0001") - before, Curr("10"));
  EXPECT_NE(Header(orden).Status, 4) << "the order consumed";
}

// With the prices editable, a line typed by the clerk goes through the
// calculator: price 1 raised there from 1.50 to 1.80 is what the posted note
// leaves in the product's cost record, beside the landed stock.
TEST_F(NotaEntregaProveedorTest, APriceRaisedInTheCalculatorReachesTheProduct) {
  UserOptions().NotaEntregaPItemSpecial[17] = true;  // EditPrecios
  ASSERT_EQ(Costos("P0001").Precios[0].SinImpuesto, Curr("1.50"));
  const Currency before = Stock("P0001");
  bool shown = false;
  ASSERT_TRUE(Open([&](TKelvoNEntregaProveedorForm& w) {
    ASSERT_TRUE(w.EditPrecios);
    WhenModal<TKelvoCostosForm>([&](TKelvoCostosForm& calculator) {
      shown = true;
      auto* price = calculator.findChild<TKelvoNumberEdit*>("SinImpuestoPrecio1");
      ASSERT_NE(price, nullptr);
      price->setFocus();
      price->selectAll();
      QTest::keyClicks(price, "1.80");
      QTest::mouseClick(calculator.findChild<QPushButton*>("B_Aceptar"), Qt::LeftButton);
      EXPECT_FALSE(calculator.isVisible()) << (prompts.empty() ? "" : prompts.back());
    });
    Linea(w, "P0001", "10", "1.20");
    ASSERT_TRUE(shown);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    ASSERT_TRUE(line.NewCostos);
    EXPECT_EQ(line.NewCostos->Precios[0].SinImpuesto, Curr("1.80"));
    WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) {
      t.B_Aceptar001Click();
      if (t.isVisible()) t.reject();
    });
    w.activateWindow();
    w.B_Totalizar013->setEnabled(true);
    w.B_Totalizar013Click();
    QApplication::processEvents();
    EXPECT_EQ(w.Lines.Count(), 1) << "posted and cleared";
  }));
  ASSERT_EQ(Notas().size(), 1u);
  EXPECT_EQ(Stock("P0001") - before, Curr("10"));
  const RegCostos after = Costos("P0001");
  EXPECT_EQ(after.Precios[0].SinImpuesto, Curr("1.80"));
  EXPECT_EQ(after.Precios[1].SinImpuesto, Curr("1.50")) << "price 2 left alone";
}

// A failure at each write of the note's posting: the note, the order's
// consumption, the stock and the counter land together or not at all.
TEST_F(NotaEntregaProveedorTest, AFailureAtEachWriteLeavesNothing) {
  const int32_t orden = OrdenAbierta();
  BrowserAnswers(orden, Header(orden).Documento);
  int writes = 0, fail_at = 0;
  const auto write = [&](nuxtor::TDataSet&) {
    if (++writes == fail_at) throw std::runtime_error("fallo simulado");
  };
  TDataModuleTrans& trans = modules->DataModuleTrans;
  const std::vector<TNUXTORTable*> tables{&sistema().F_CONFIGINIT, &trans.FTI_OPERACIONINV, &trans.FTI_ITEMSCOMP,
                                          &sistema().FX_FIXED};
  struct TUnhook {
    const std::vector<TNUXTORTable*>& tables;
    ~TUnhook() {
      for (TNUXTORTable* table : tables) table->BeforePost = nullptr;
    }
  } unhook{tables};
  const auto snapshot = [&] {
    return std::make_tuple(Notas().size(), Header(orden).Status, Counter("NO_NOTAENTREGAPROV"), Stock("P0001"));
  };
  const auto before = snapshot();
  int k = 1;
  ASSERT_TRUE(Open([&](TKelvoNEntregaProveedorForm& w) {
    WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) { t.B_Cancelar002Click(); });
    w.LoadItems(true);
    ASSERT_EQ(w.Lines.Count(), 2);
    for (TNUXTORTable* table : tables) table->BeforePost = write;
    TKelvoMainTransacciones::SetPostingRunFactory([&](TKelvoDataModules& m) {
      auto run = std::make_unique<PostingRun>(m);
      run->StockPoster().Stock().BeforePost = write;
      return run;
    });
    for (;; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      writes = 0;
      fail_at = k;
      WhenModal<TKelvoTotalNotasEntregaProvForm>([](TKelvoTotalNotasEntregaProvForm& t) {
        t.B_Aceptar001Click();
        if (t.isVisible()) t.reject();
      });
      w.B_Totalizar013Click();
      QApplication::processEvents();
      if (w.Lines.Count() == 1) break;  // every write went through
      EXPECT_EQ(snapshot(), before);
      ASSERT_LT(k, 60);
    }
  }));
  EXPECT_GT(k, 4) << "header, lines, stock and counter each failed once";
  EXPECT_EQ(Notas().size(), 1u);
  EXPECT_NE(Header(orden).Status, 4);
  EXPECT_EQ(Stock("P0001") - std::get<3>(before), Curr("10"));
}

// Both supplier numbers are required when shown, also for a preliminary
// print; the cost centre only for an acceptance.
TEST_F(NotaEntregaProveedorTest, TheTotalsWindowWantsTheSuppliersNumbers) {
  TKelvoTotalNotasEntregaProvForm t(modules.get());
  t.show();
  t.Edit_Documento->show();
  t.InitFields();
  EXPECT_TRUE(t.Edit_Control->isVisible()) << "beside the document number";
  struct Case {
    const char *documento, *control, *said;
  } cases[] = {{"", "00-1", "Incluya el número de documento."},
               {"NE-1", " ", "Incluya el número de control del documento."},
               {"NE-1", "00-1", nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.documento);
    prompts.clear();
    t.Edit_Documento->setText(k.documento);
    t.Edit_Control->setText(k.control);
    EXPECT_EQ(t.OkUpdate(true), k.said == nullptr);
    if (k.said != nullptr) {
      EXPECT_TRUE(Said(k.said));
    }
  }
  EXPECT_EQ(t.TipoOperacion, 8);
  EXPECT_EQ(t.IndexUsersArray, 13);
  // "&Aceptar" by its Alt key from the control number: pressed, no letter typed.
  t.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
  t.Edit_Control->setFocus();
  AltClick(t.B_Aceptar001, Qt::Key_A);
  EXPECT_EQ(t.Edit_Control->text().toStdString(), "00-1");
}

// A station killed at every commit step of the note's posting: another
// process sees the note, the order consumed, the stock and the counter all
// together, or none of them.
TEST_F(NotaEntregaProveedorTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  const int32_t orden = OrdenAbierta();
  ASSERT_GT(orden, 0);
  const std::string numero = Header(orden).Documento;
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  modules->InventarioFiles.InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  EXPECT_GE(KillAtEveryCommitStep("delivery_note_killed_at", {std::to_string(orden), numero},
                                  {"SinvDep", "SFixed"}),
            3);
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
}

}  // namespace
