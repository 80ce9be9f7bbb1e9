// The supplier document window on a copied demo company, through a test
// leaf that is a purchase order with the order's default options: what
// refuses the window, a window without suppliers, the currency of the
// chosen supplier, the inactive-supplier check of "Totalizar" (the supplier
// made inactive by a second process), the cost test, and both line panels
// driven by keys.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/when_modal.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// A purchase order made of the common window alone.
class TComprasPrueba : public TKelvoComprasForm {
 public:
  explicit TComprasPrueba(TKelvoDataModules& modules) : TKelvoComprasForm(modules, _OrdenCompra) {}

  // The base call and SourceOperacion run at every call, but the user options are copied only the
  // first time, so a later call does not overwrite flags that were changed on the window
  // meanwhile.
  void FormCreate() override {
    TKelvoComprasForm::FormCreate();
    SourceOperacion = _OrdenCompra;
    if (created_) return;
    created_ = true;
    PrxDocumento = "NO_ORDENCOMPRA";
    const TUserOptions& o = UserOptions();
    ApplyUsersOtros(o.SpecialOrdenCompraItem, *this);
    ApplyEntryFlags(o.OrdenCompraItem, *this);
    const TOptionFlags& g = o.OrdenCompraItemSpecial;
    // The flags are copies of the user's options. A test that wants another value sets
    // OrdenCompraItemSpecial before Open, or the member itself once the window exists. Indexes 7
    // to 11 are not read here.
    ChangeDepositos = g[0], ModifyCosto = g[1], CostoMenorPromedio = g[2], NewProductos = g[3];
    NewProveedor = g[4], InactiveProveedor = g[5], ModifyWindows = g[6], ChangeFactor = g[12];
    AllowDescuentosParcial = g[13], AllowDetallados = g[14], AllowPlanificaCompras = g[15];
    ShowEstadisticasdeCompra = g[16];
  }
  bool AllowCreateProductos() override { return NewProductos; }
  bool AllowCreateProveedores(TKelvoLookupCombo* sender) override { return AbrirSinProveedores(sender); }
  // Only counts the calls, so a test can tell whether the checks behind "Totalizar" let the
  // document through without any totals window opening.
  void TotalizaLaTransaccion() override { ++Totalizadas; }
  // Stands in for the password prompt: the answer is whatever the test put in Supervisor, so no
  // dialog blocks the run.
  bool MasterPassWordTransaction(const std::string&, bool) override { return Supervisor; }

  int Totalizadas = 0;
  bool Supervisor = false;

 private:
  bool created_ = false;
};

// Clears FP_STATUS of supplier `args[1]` from another process.
KELVO_SCENARIO(deactivate_supplier) {
  // This runs in a process of its own, which shares no settings or open tables with the test, so
  // the company is set up from nothing. args[0] is the company folder.
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  ConnectCompany(modules);
  TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(table, "Sproveedor" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  // An unknown supplier ends with code 2, which the waiting test sees as a failure because it
  // expects 0.
  if (!table.FindKey({Variant(args.at(1))})) return 2;
  table.Edit();
  table.FieldByName("FP_STATUS")->SetAsBoolean(false);
  table.Post();
  // Said only after Post, so whoever reads this line knows the changed row has been written.
  kelvo_test::ScenarioSay("done");
  return 0;
}

// Adds to the base fixture the currency settings, direct access to the company's tables and a way
// to open the test window. A test first changes tables or options, then calls Open with the steps
// to run on the window, and finally looks in prompts for the messages that were shown.
class ComprasTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    // Currency 1 is the local one, so a supplier whose FP_MONEDA is "2" buys in foreign currency.
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = true;
    s.FactorAplicar = 0;
  }
  void TearDown() override {
    // A window creator registered by a test captures the fixture, so the registrations are dropped
    // before the fixture is torn down.
    ResetWindowFactory();
    TrasladosWindowTest::TearDown();
  }

 public:

  // Opens the caller's table and returns the same reference, so a call can be chained as in
  // Data(t, name).First(). The table must outlive that use.
  TNUXTORTable& Data(TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    return t;
  }
  // Sets `field` of the row of key `key` in table `name`.
  template <typename Value>
  void Set(const std::string& name, const Variant& key, const char* field, Value value) {
    TNUXTORTable t;
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure recorded
    // and the row unchanged.
    ASSERT_TRUE(Data(t, name).FindKey({key})) << name;
    t.Edit();
    if constexpr (std::is_same_v<Value, bool>)
      t.FieldByName(field)->SetAsBoolean(value);
    else
      t.FieldByName(field)->SetAsString(value);
    t.Post();
  }
  void DeleteAll(const std::string& name) {
    TNUXTORTable t;
    // There is no Next in the loop: each Delete has to bring the following row under the cursor,
    // until Eof ends it.
    for (Data(t, name).First(); !t.Eof();) t.Delete();
  }

 protected:
  // The leaf made as the menu makes it: refused (false) or shown with
  // `drive` run on it, then closed without asking.
  bool Open(const std::function<void(TComprasPrueba&)>& drive) {
    TKelvoMainTransacciones::LoadMetrics(_OrdenCompra);
    auto window = std::make_unique<TComprasPrueba>(*modules);
    // On refusal the window is never shown and `drive` never runs, which is why the refusal tests
    // can pass nullptr.
    if (window->NoShowModule(false)) return false;
    TComprasPrueba& w = *window;
    // exec blocks, so the steps are queued first and run inside its event loop. Capturing by
    // reference holds because window and `drive` both live until exec returns.
    QTimer::singleShot(0, [&] {
      w.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
      if (drive) drive(w);
      // The lines go first, so that closing finds an empty document and has nothing to ask about.
      w.Lines.Clear();
      w.CloseWindow();
    });
    w.exec();
    return true;
  }
  static void Choose(TKelvoLookupCombo* combo, const std::string& start) {
    // The click puts the focus in the combo; the typed letters then find the entry by the start of
    // its name, and Return takes it. "Mol", for example, leads to PR002.
    QTest::mouseClick(combo, Qt::LeftButton);
    Type(start);
    Key(Qt::Key_Return);
  }
  bool Said(int message) const {
    // The stored message carries one extra leading character, which is dropped before comparing.
    // The message must not be empty, since substr(1) would throw on an empty string.
    const std::string text = KelvoMessageString()[message].substr(1);
    // Looks for the exact text among all prompts gathered since the last clear, not just the
    // latest one.
    return std::find(prompts.begin(), prompts.end(), text) != prompts.end();
  }
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
};

TEST_F(ComprasTest, AnInactiveLocalCurrencyRefusesTheWindow) {
  Set("Smoneda", Variant(1), "FM_STATUS", false);
  EXPECT_FALSE(Open(nullptr));
  EXPECT_TRUE(Said(54));
}

TEST_F(ComprasTest, NoProductOrNoWarehouseRefusesTheWindow) {
  UserOptions().OrdenCompraItemSpecial[3] = false;  // products may not be created
  DeleteAll("Sinventario");
  EXPECT_FALSE(Open(nullptr));
  EXPECT_TRUE(Said(9));

  // Without this, the message left by the first refusal would satisfy the second check as well.
  prompts.clear();
  // The product table is still empty, but products may now be created, so the second refusal comes
  // from the missing warehouses.
  UserOptions().OrdenCompraItemSpecial[3] = true;
  DeleteAll("Sdepositos");
  EXPECT_FALSE(Open(nullptr));
  EXPECT_TRUE(Said(9));
}

TEST_F(ComprasTest, WithoutSuppliersASupplierCreatedFromTheWindowIsTaken) {
  DeleteAll("Sproveedor");
  // The supplier master: it creates "PR900" and closes.
  TWindowClass master;
  master.Subsystem = 13;
  master.Create = [this](const TWindowRequest& request) {
    EXPECT_TRUE(request.Properties.value("InsideComprasVenta").toBool());
    TNUXTORTable t;
    Data(t, "Sproveedor").Append();
    t.FieldByName("FP_CODIGO")->SetAsString("PR900");
    t.FieldByName("FP_DESCRIPCION")->SetAsString("Papelera Andina");
    t.FieldByName("FP_RIF")->SetAsString("J-40000900-0");
    t.FieldByName("FP_STATUS")->SetAsBoolean(true);
    t.FieldByName("FP_MONEDA")->SetAsString("1");
    t.FieldByName("FP_DIASCREDITO")->SetAsInteger(30);
    t.Post();
    // The row is already posted when the dialog is returned. The queued accept fires once an event
    // loop runs, so the dialog closes by itself, as if the user had finished. The request's owner
    // becomes its parent and deletes it.
    auto* dialog = new QDialog(request.Owner);
    QTimer::singleShot(0, dialog, &QDialog::accept);
    return dialog;
  };
  RegisterWindowClass("TProveedorFile", master);
  EXPECT_TRUE(Open([this](TComprasPrueba& w) {
    EXPECT_TRUE(w.NoExistenProveedores);
    EXPECT_FALSE(w.DepositoTarget->isEnabled());
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    EXPECT_TRUE(Said("No existen proveedores  registrados."));
    // A disabled button ignores the click, so it is enabled by hand; the same is done before other
    // clicks on "Totalizar".
    w.B_Totalizar013->setEnabled(true);
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Totalizadas, 1);  // a window without suppliers totals at once

    // Opens the supplier master registered above and comes back when it has closed. The new
    // supplier must then be the chosen one, and the controls that were off without suppliers come
    // alive.
    w.B_ProveedoresClick();
    EXPECT_FALSE(w.NoExistenProveedores);
    EXPECT_TRUE(w.DepositoTarget->isEnabled());
    EXPECT_TRUE(w.B_InfoProveedor006->isEnabled());
    EXPECT_EQ(w.DepositoTarget->Text(), "Papelera Andina");
    EXPECT_EQ(w.KeyProveedor, "PR900");
    EXPECT_EQ(w.NDiasVctoProv, 30);
  }));
}

TEST_F(ComprasTest, TheSupplierBringsItsCurrency) {
  // Both suppliers share currency 2, so the test can move from one to the other without a change
  // of currency.
  Set("Sproveedor", Variant("PR001"), "FP_MONEDA", "2");
  Set("Sproveedor", Variant("PR002"), "FP_MONEDA", "2");
  UserOptions().OrdenCompraItemSpecial[12] = true;  // ChangeFactor
  EXPECT_TRUE(Open([this](TComprasPrueba& w) {
    // The window opens on the first supplier by name, PR001.
    EXPECT_EQ(w.KeyProveedor, "PR001");
    EXPECT_FALSE(w.ComboMonedas->isHidden());
    // Index 0 is the local currency and index 1 the supplier's.
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_EQ(w.ComboMonedas->itemText(1).toStdString(), "Dólares");
    EXPECT_EQ(w.FactorMonedaCurso, Curr("36.5"));
    EXPECT_EQ(w.MonedaOperacion, 2);
    EXPECT_EQ(w.Label_FactordeCambio->text().toStdString(), "Factor de Cambio Actual : 36.5 US$");
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/compras_moneda.png"));
#endif

    QTest::mouseClick(w.Edit_FactorCambio, Qt::LeftButton);
    w.Edit_FactorCambio->selectAll();
    Type("40");
    Key(Qt::Key_Return);
    EXPECT_EQ(w.FactorMonedaCurso, Curr("40"));
    // PR002 uses the same currency as PR001, so the typed factor 40 stays and the stored 36.5 is
    // not loaded again.
    Choose(w.DepositoTarget, "Mol");
    EXPECT_EQ(w.KeyProveedor, "PR002");
    EXPECT_EQ(w.FactorMonedaCurso, Curr("40"));

    // PR003 buys in local currency: the currency controls disappear and the factor falls back to
    // 1.
    Choose(w.DepositoTarget, "Imp");
    EXPECT_EQ(w.KeyProveedor, "PR003");
    EXPECT_TRUE(w.ComboMonedas->isHidden());
    EXPECT_TRUE(w.Edit_FactorCambio->isHidden());
    EXPECT_EQ(w.FactorMonedaCurso, Curr("1"));
    EXPECT_EQ(w.MonedaOperacion, 1);

    // The currency is made inactive while the window is open. Choosing PR001 again must notice it
    // and treat the document as local, although the supplier's own row still says 2.
    Set("Smoneda", Variant(2), "FM_STATUS", false);
    Choose(w.DepositoTarget, "Ali");
    EXPECT_EQ(w.KeyProveedor, "PR001");
    EXPECT_TRUE(w.ComboMonedas->isHidden());
    EXPECT_EQ(w.MonedaOperacion, 1);

    // The header's totals follow the lines.
    for (auto [q, cost] : {std::pair{"10", "1.20"}, {"5", "3.00"}}) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Cantidad = Curr(q);
      line->CostoPrecio = Curr(cost);
      // Inserting at Count() - 1 puts the line before the last entry, the blank row that stays at
      // the end.
      w.Lines.InsertLine(w.Lines.Count() - 1, "", line);
    }
    w.UpdateStatusCosto();
    // 10 × 1.20 + 5 × 3.00 = 27.00. The item count adds quantities, 10 + 5 = 15, not lines.
    EXPECT_EQ(w.Label_Costo->text().toStdString(), "27.00");
    EXPECT_EQ(w.LabelItems->text().toStdString(), "Items: 15");
    // With lines in the document the currency can no longer be changed, as their costs were
    // entered in it.
    EXPECT_FALSE(w.ComboMonedas->isEnabled());
  }));
}

TEST_F(ComprasTest, AnInactiveSupplierIsNotTotalled) {
  EXPECT_TRUE(Open([this](TComprasPrueba& w) {
    // A failed ASSERT in here leaves only the lambda; Open still clears the lines and closes the
    // window.
    ASSERT_EQ(w.KeyProveedor, "PR001");
    w.B_Totalizar013->setEnabled(true);
    {
      // The supplier was active when the window opened, so the refusal below can come only from
      // reading the table again at the click. Waiting for the process to end makes sure the change
      // comes first.
      kelvo_test::ScenarioProcess other("deactivate_supplier", {folder, "PR001"});
      ASSERT_EQ(other.ReadLine(), "done");
      ASSERT_EQ(other.Wait(), 0);
    }
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_TRUE(Said("Proveedores  inactivos, no pueden ser incluidos en esta transacción."));
    EXPECT_EQ(w.Totalizadas, 0);

    // With this permission the same inactive supplier passes, and the count rises from 0 to 1.
    w.InactiveProveedor = true;
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Totalizadas, 1);

    // A supplier gone from the table totals nothing and says nothing.
    w.InactiveProveedor = false;
    w.KeyProveedor = "PR999";
    prompts.clear();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Totalizadas, 1);
    EXPECT_TRUE(prompts.empty());
  }));
}

TEST_F(ComprasTest, ACostBelowTheAverageNeedsTheSupervisor) {
  EXPECT_TRUE(Open([this](TComprasPrueba& w) {
    ASSERT_TRUE(w.ModifyCosto);
    // With no password allowed, 1.19 against an average of 1.20 is refused outright and the box
    // goes back to the average.
    w.AllowPassWord = false;
    w.CostoPromedio = Curr("1.20");
    w.SelectCostoPrecio->setEditText("1.19");
    EXPECT_FALSE(w.OkNewCost());
    EXPECT_TRUE(Said(52));
    EXPECT_EQ(w.SelectCostoPrecio->currentText().toStdString(), "1.20");

    // Now the supervisor's answer decides: 1.19 passes with a yes and is refused with a no. A cost
    // equal to the average, 1.20, needs no supervisor at all.
    w.AllowPassWord = true;
    w.Supervisor = true;
    w.SelectCostoPrecio->setEditText("1.19");
    EXPECT_TRUE(w.OkNewCost());
    w.Supervisor = false;
    EXPECT_FALSE(w.OkNewCost());
    w.SelectCostoPrecio->setEditText("1.20");
    EXPECT_TRUE(w.OkNewCost());
  }));
}

TEST_F(ComprasTest, BothPanelsByKeys) {
  UserOptions().OrdenCompraItemSpecial[13] = true;  // AllowDescuentosParcial
  EXPECT_TRUE(Open([](TComprasPrueba& w) {
    EXPECT_TRUE(ToolButtonShown(w.B_Descuento));
    // Freight: the lines hold 30 % and 50 %, the first being modified.
    for (const char* share : {"30", "50"}) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Cantidad = Curr("1");
      line->PorcentFleteItem = Curr(share);
      w.Lines.InsertLine(w.Lines.Count() - 1, "", line);
    }
    // The modified line's own share is left out of the accumulated figure: only the other line's
    // 50 % counts, so this one may take up to 100 - 50 = 50 and starts from its present 30.
    w.Lines.Entries[0].Item->IsModify = true;
    ShowToolButton(w.B_Flete, true);
    w.B_Flete->setEnabled(true);
    QTest::mouseClick(w.B_Flete, Qt::LeftButton);
    ASSERT_TRUE(w.PanelFlete->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.Edit_FleteGeneral);
    EXPECT_EQ(w.LabelPorcentAcumulado->text().toStdString(), "50%");
    EXPECT_EQ(w.Edit_FleteGeneral->KelvoNumberObject().MaxValor(), Curr("50"));
    EXPECT_EQ(w.Edit_FleteGeneral->Value(), Curr("30"));
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/compras_flete.png"));
#endif
    EXPECT_FALSE(w.MasterItems->isEnabled());
    // While the panel is open the window refuses to close. Escape closes just the panel and
    // accepts no freight.
    EXPECT_FALSE(w.FormCloseQuery());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.PanelFlete->isVisible());
    EXPECT_TRUE(w.MasterItems->isEnabled());
    EXPECT_EQ(w.FleteAceptado(), Currency());
    w.Lines.Clear();

    // Discounts on a cost of 100.
    w.SelectCostoPrecio->setEditText("100");
    w.B_Descuento->setEnabled(true);
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    ASSERT_TRUE(w.PanelDescuento->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w.EditDescuento1);
    // The discounts follow one another: 10 % of 100 is 10.00, 10 % of the remaining 90 is 9.00.
    // That leaves 81, a total discount of 19 % and not 20 %.
    Type("10%");
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.EditDescuento2);
    Type("10%");
    Key(Qt::Key_Tab);
    EXPECT_EQ(w.LabelDescuento1->text().toStdString(), "10.00");
    EXPECT_EQ(w.LabelDescuento2->text().toStdString(), "9.00");
    EXPECT_EQ(w.Edit_PrecioDescuento->Value(), Curr("81"));
    EXPECT_EQ(w.Label_Descuento->text().toStdString(), "19.00 %");
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/compras_descuento.png"));
#endif
    // Escape drops the discounts, so the cost keeps the very text typed, "100" without decimals.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.PanelDescuento->isVisible());
    EXPECT_EQ(w.SelectCostoPrecio->currentText().toStdString(), "100");

    // Accepted, the cost is the price after discounts; opened again on
    // that cost the panel keeps its values.
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    EXPECT_EQ(w.Edit_PrecioDescuento->Value(), Curr("100"));  // another cost: the panel starts over
    w.EditDescuento1->setText("10%");
    w.EditDescuento2->setText("10%");
    QTest::mouseClick(w.B_AceptarDescuento001, Qt::LeftButton);
    EXPECT_FALSE(w.PanelDescuento->isVisible());
    EXPECT_EQ(w.SelectCostoPrecio->currentText().toStdString(), "81.00");
    // The cost is now 81.00, the result the panel itself gave, so it shows the base price 100 and
    // both discounts again instead of taking 10 % off 81.
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    EXPECT_EQ(w.EditDescuento2->text().toStdString(), "10%");
    EXPECT_EQ(w.Edit_Precio->Value(), Curr("100"));
    QTest::mouseClick(w.B_CancelarDescuento002, Qt::LeftButton);

    // Amounts larger than the price keep the panel open.
    w.SelectCostoPrecio->setEditText("100");
    QTest::mouseClick(w.B_Descuento, Qt::LeftButton);
    // Without a percent sign the values are amounts: 60 + 50 = 110 exceeds the price of 100, so
    // accepting is refused. Cancel still closes the panel.
    w.EditDescuento1->setText("60");
    w.EditDescuento2->setText("50");
    QTest::mouseClick(w.B_AceptarDescuento001, Qt::LeftButton);
    EXPECT_TRUE(w.PanelDescuento->isVisible());
    QTest::mouseClick(w.B_CancelarDescuento002, Qt::LeftButton);
    EXPECT_FALSE(w.PanelDescuento->isVisible());
  }));
}

// A purchase (kind 6) or a purchase return (kind 7) made of the common
// window alone, whose totalling shows the purchase's totals-and-payment
// window as the purchase and return leaves will.
class TCompraPrueba : public TKelvoComprasForm {
 public:
  TCompraPrueba(TKelvoDataModules& modules, TOpInventario kind)
      : TKelvoComprasForm(modules, kind), modules_(modules), kind_(kind) {}

  // Purchases and returns each have their own set of user options; the kind given to the
  // constructor picks the set.
  void FormCreate() override {
    TKelvoComprasForm::FormCreate();
    SourceOperacion = kind_;
    const TUserOptions& o = UserOptions();
    const bool ret = kind_ == _DevCompras;
    ApplyUsersOtros(ret ? o.SpecialDevComprasItem : o.SpecialComprasItem, *this);
    ApplyEntryFlags(ret ? o.DevComprasItem : o.ComprasItem, *this);
  }
  void TotalizaLaTransaccion() override {
    const TUserOptions& o = UserOptions();
    const bool ret = kind_ == _DevCompras;
    // The totals window is local to this call, so its outcome is copied into Aceptada and
    // Documento before it is destroyed.
    TKelvoTotalCompraMercanciaForm t(&modules_, this);
    t.TipoOperacion = kind_;
    t.IndexUsersArray = ret ? 12 : 11;
    t.RealConfig = t.CMenuConfig = t.ExitCMenuConfig = ret ? o.InitDevComprasCamposTotal : o.InitComprasCamposTotal;
    t.RealReadOnly = t.CMenuReadOnlyConfig = t.ExitCReadOnlyConfig =
        ret ? o.InitDevComprasReadOnlyTotal : o.InitComprasReadOnlyTotal;
    t.ValoresDefecto = ret ? o.FixDevComprasTotal : o.FixComprasTotal;
    t.ReadOnlyDefecto = ret ? o.FixDevComprasReadOnly : o.FixComprasReadOnly;
    // The totals window starts from the amounts this document has gathered. They are set before
    // InitDetalleTotales, which also receives the supplier's key.
    t.RegTotal.T_Neto = CostoOperacion;
    t.RegTotal.T_Impuesto1 = Impuesto1Operacion;
    t.RegTotal.T_Impuesto2 = Impuesto2Operacion;
    t.RegTotal.T_BaseImponible = BaseImponibleOperacion;
    t.RegTotal.T_BaseImponible2 = BaseImponibleOperacion2;
    t.RegTotal.InitDetalleTotales(modules_, KeyProveedor);
    t.MonedasReg._TipoOperacion = kind_;
    t.MonedasReg._FactorCambio = kUno;
    t.setWindowTitle("Totalizar " + windowTitle());
    t.exec();
    Aceptada = t.OkTotal;
    Documento = t.Edit_Documento->text().toStdString();
  }

  bool Aceptada = false;
  std::string Documento;

 private:
  TKelvoDataModules& modules_;
  TOpInventario kind_;
};

class CompraLeafTest : public ComprasTest {
 protected:
  // Opens the leaf of `kind`, presses "Totalizar" with `totals` run on the
  // totals window, and closes the leaf.
  std::unique_ptr<TCompraPrueba> Totalize(TOpInventario kind,
                                          std::function<void(TKelvoTotalCompraMercanciaForm&)> totals) {
    TKelvoMainTransacciones::LoadMetrics(kind);
    auto window = std::make_unique<TCompraPrueba>(*modules, kind);
    EXPECT_FALSE(window->NoShowModule(false));
    TCompraPrueba& w = *window;
    // Armed before the click on "Totalizar", because that click does not return until the totals
    // window has closed. `totals` is captured by value, so the callback holds its own copy.
    WhenModal<TKelvoTotalCompraMercanciaForm>([totals](TKelvoTotalCompraMercanciaForm& t) {
      totals(t);
      if (t.isVisible()) t.reject();  // whatever went wrong, the test goes on
    });
    QTimer::singleShot(0, [&] {
      w.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
      w.B_Totalizar013->setEnabled(true);
      // By the time this returns, the totals window is gone and its outcome is in the leaf, so
      // clearing the lines does not disturb it.
      QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
      w.Lines.Clear();
      w.CloseWindow();
    });
    w.exec();
    // The closed window is handed to the caller, who can still read KeyProveedor, Aceptada and
    // Documento from it.
    return window;
  }
  void SetSistemaFlag(const char* name, bool value) {
    TNUXTORTable t;
    Data(t, "SSistema").First();
    t.Edit();
    t.FieldByName(name)->SetAsBoolean(value);
    t.Post();
  }
  // After a nested dialog closes, the window must be active again before it is sent more keys or
  // clicks.
  static void Back(QWidget& w) {
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
};

TEST_F(CompraLeafTest, APurchaseIsTotalledAndItsPaymentTakenByAClerksKeys) {
  // Set from inside the callbacks and checked at the end: if a window never appeared, its checks
  // would be skipped without a failure.
  bool paid = false, totalled = false;
  std::string supplier;
  auto w = Totalize(_Compras, [&](TKelvoTotalCompraMercanciaForm& t) {
    totalled = true;
    supplier = t.RegTotal.T_KeyProveedor;
    EXPECT_EQ(QApplication::focusWidget(), t.Edit_Documento);
    Type("A-500");
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), t.Edit_Control);
    Type("00-500");
    // Armed before "Forma de Pago" is pressed, since the payment window keeps that call waiting
    // until it is closed. If accepting fails, the payment is cancelled so the test cannot hang.
    WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm& pago) {
      paid = true;
      AltClick(pago.B_Aceptar001, Qt::Key_A);  // "&Aceptar" of the payment
      if (pago.isVisible()) pago.done(mrCancel);
    });
    AltClick(t.DetalleCancelado013, Qt::Key_F);  // "&Forma de Pago"
    Back(t);
    EXPECT_TRUE(t.HasShowMonto);
    AltClick(t.B_Aceptar001, Qt::Key_A);  // "&Aceptar"
  });
  EXPECT_TRUE(totalled);
  EXPECT_TRUE(paid);
  EXPECT_EQ(supplier, w->KeyProveedor);
  EXPECT_TRUE(w->Aceptada);
  EXPECT_EQ(w->Documento, "A-500");
}

// A return: the supplier's numbers are not asked again when its debit
// notes follow the return's own counter, and a number the supplier already
// used is no refusal.
TEST_F(CompraLeafTest, AReturnTakesItsNumberFromTheCounterWhenTheSettingSaysSo) {
  for (bool same : {true, false}) {
    SCOPED_TRACE(same);
    // Written before the leaf is opened. With true the document number is locked and nothing is
    // typed into it; with false it is open and the test enters one. Both ways the return must be
    // accepted.
    SetSistemaFlag("IGUALARCORRELATIVOCOMPRA", same);
    bool enabled = !same;
    auto w = Totalize(_DevCompras, [&](TKelvoTotalCompraMercanciaForm& t) {
      enabled = t.Edit_Documento->isEnabled();
      if (enabled) {
        t.Edit_Documento->setFocus();
        Type("A-100");
      }
      t.Edit_Control->setFocus();
      Type("1");
      AltClick(t.B_Aceptar001, Qt::Key_A);
    });
    EXPECT_EQ(enabled, !same);
    EXPECT_TRUE(w->Aceptada);
    prompts.clear();
  }
}

}  // namespace
