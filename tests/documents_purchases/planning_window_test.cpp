// The planning window on a copied demo company with its supplier links,
// driven by a clerk's keys: the supplier's products listed, a proposal from
// the popup, typing, the size/colour cells of a matrix product, and
// "&Importar" into a purchase order made of the common window, whose new
// lines are read back (the lot product on its first lot with stock, the
// matrix product one line per cell with a quantity).
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "core/schema/company_installer.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/planning_lines.h"
#include "documents/purchases/purchase_options.h"
#include "documents/purchases/qz_leer_compras_form.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/when_modal.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// A purchase order made of the common window alone, with planning allowed.
class TOrdenPrueba : public TKelvoComprasForm {
 public:
  explicit TOrdenPrueba(TKelvoDataModules& modules) : TKelvoComprasForm(modules, _OrdenCompra) {}
  void FormCreate() override {
    TKelvoComprasForm::FormCreate();
    SourceOperacion = _OrdenCompra;
    if (created_) return;
    created_ = true;
    PrxDocumento = "NO_ORDENCOMPRA";
    const TUserOptions& o = UserOptions();
    ApplyUsersOtros(o.SpecialOrdenCompraItem, *this);
    ApplyEntryFlags(o.OrdenCompraItem, *this);
    AllowPlanificaCompras = true;
  }

 private:
  bool created_ = false;
};

class PlanningWindowTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    SeedDemoLotsAndMatrix(folder);
    SeedDemoSupplierLinks(folder);
    TKelvoSettings& s = Settings();
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = true;
    s.FactorAplicar = 0;
    s.EXECPATH = folder + "/";
    // Questions are answered Yes; every text is recorded.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrYes;
    });
    // Sales of the current period: P0001 sold 8, P0002 sold 3.
    TNUXTORTable t;
    sistema().Openfiles(t, "SDetalleVenta" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    for (auto [code, quantity] : {std::pair{"P0001", 8.0}, {"P0002", 3.0}}) {
      t.Append();
      posting::TRowWriter w{t};
      w.I("FDI_TIPOOPERACION", 11);
      w.S("FDI_CODIGO", code);
      w.I("FDI_LINEA", 1);
      w.S("FDI_DOCUMENTO", std::string("V-") + code);
      w.F("FDI_CANTIDAD", quantity);
      w.I("FDI_STATUS", 1);
      w.B("FDI_VISIBLE", true);
      w.C("FDI_UNDDESCARGA", kUno);
      t.Post();
    }
  }
  void TearDown() override {
    ResetWindowFactory();
    TrasladosWindowTest::TearDown();
  }

  // The order window for PR001, `drive` run on it, then closed.
  void OpenOrder(const std::function<void(TOrdenPrueba&)>& drive) {
    TKelvoMainTransacciones::LoadMetrics(_OrdenCompra);
    auto window = std::make_unique<TOrdenPrueba>(*modules);
    ASSERT_FALSE(window->NoShowModule(false));
    TOrdenPrueba& w = *window;
    QTimer::singleShot(0, [&] {
      w.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
      drive(w);
      w.Lines.Clear();
      w.CloseWindow();
    });
    w.exec();
  }
  // The planner shown and loaded.
  static void Loaded(TqzLeerComprasForm& p) {
    EXPECT_TRUE(QTest::qWaitFor([&p] { return !p.TimerLoad->isActive() && p.ListaItems->isEnabled(); }));
  }
  static int Row(const TqzLeerComprasForm& p, const std::string& code) {
    for (std::size_t i = 0; i < p.Nodos.size(); ++i)
      if (p.Nodos[i]->Codigo == code) return static_cast<int>(i);
    return -1;
  }
  static void Choose(TKelvoLookupCombo* combo, const std::string& start) {
    QTest::mouseClick(combo, Qt::LeftButton);
    Type(start);
    Key(Qt::Key_Return);
  }
  static void TypeOn(QWidget* list, const std::string& keys) {
    for (char c : keys) QTest::keyClick(list, c);
  }
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
};

TEST_F(PlanningWindowTest, ProposalTypingAndCellsGoIntoTheOrder) {
  // P0006's second lot (of the demo's two) holds stock; the first has none.
  {
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", "P0006");
    w.I("FT_CODIGODEPOSITO", 1);
    w.S("FT_LOTE", "B200");
    w.I("FT_LOTEAUTOINCREMENT", 2002);
    w.B("FT_VISIBLE", true);
    w.C("FT_EXISTENCIA", Curr("5"));
    t.Post();
  }
  OpenOrder([this](TOrdenPrueba& order) {
    ASSERT_EQ(order.KeyProveedor, "PR001");
    ASSERT_TRUE(order.B_Plan->isVisible());
    WhenModal<TqzLeerComprasForm>([this](TqzLeerComprasForm& p) {
      Loaded(p);
      EXPECT_EQ(p.windowTitle().toStdString().rfind("Productos de PR001-", 0), 0u);
      ASSERT_EQ(p.Nodos.size(), 5u);
      EXPECT_EQ(p.LabelItems->text().toStdString(), "Total Items. 5");
      EXPECT_TRUE(p.B_Importar009->isVisible());
      EXPECT_FALSE(p.B_Grabar009->isVisible());
      // "Promedio" on every line: P0001 8, P0002 3, the rest nothing.
      p.PopUpMenuPopup(false);
      EXPECT_EQ(p.M_Actual->text().toStdString(), "Igualar cantidad con Ventas dePeríodo 2026");
      p.M_Promedio->trigger();
      EXPECT_EQ(p.Nodos[static_cast<std::size_t>(Row(p, "P0001"))]->Cantidad, Curr("8"));
      // The clerk types 2 on P0006 (lots) and its replacement cost 9.50.
      p.ListaItems->setCurrentRow(Row(p, "P0006"));
      TypeOn(p.ListaItems, "2");
      p.HeaderSeleccionSectionClick(5);
      TypeOn(p.ListaItems, "9.5");
      p.HeaderSeleccionSectionClick(4);
      const TNodoCompra& p6 = *p.Nodos[static_cast<std::size_t>(Row(p, "P0006"))];
      EXPECT_EQ(p6.Cantidad, Curr("2"));
      EXPECT_EQ(p6.CostoReposi, Curr("9.5"));
      // A key on P0007 opens its cells: S/Rojo 3, M/Azul 2.
      p.ListaItems->setCurrentRow(Row(p, "P0007"));
      TypeOn(p.ListaItems, "1");
      ASSERT_EQ(p.MainPage->currentWidget(), p.TabMatrices);
      ASSERT_EQ(p.Celdas.size(), 6u);
      p.ListaMatrices->setCurrentRow(0);
      TypeOn(p.ListaMatrices, "3");
      p.ListaMatrices->setCurrentRow(3);
      EXPECT_EQ(p.Celdas[3]->Nombre, "M/Azul");
      TypeOn(p.ListaMatrices, "2");
      QTest::mouseClick(p.B_Atrar016, Qt::LeftButton);
      EXPECT_EQ(p.MainPage->currentWidget(), p.TabBasico);
      EXPECT_EQ(p.Nodos[static_cast<std::size_t>(Row(p, "P0007"))]->Cantidad, Curr("5"));
      if (qEnvironmentVariableIsSet("KELVO_SHOT")) p.grab().save("/tmp/h173_planificacion.png");
      QTest::mouseClick(p.B_Importar009, Qt::LeftButton);
    });
    QTest::mouseClick(order.B_Plan, Qt::LeftButton);
    EXPECT_TRUE(Said(kConfirmarImportarText));
    std::vector<const RegItemsProducto*> lines;
    for (const TDocumentEntry& e : order.Lines.Entries)
      if (e.Item) lines.push_back(e.Item.get());
    ASSERT_EQ(lines.size(), 5u);  // P0001, P0002, P0006, P0007 × 2 cells
    EXPECT_EQ(lines[0]->RealCode.str(), "P0001");
    EXPECT_EQ(lines[0]->Cantidad, Curr("8"));
    EXPECT_EQ(lines[1]->RealCode.str(), "P0002");
    EXPECT_EQ(lines[2]->RealCode.str(), "P0006");
    EXPECT_EQ(lines[2]->NloteMatriz.str(), "B200");
    EXPECT_EQ(lines[2]->RandomLote, 2002);
    EXPECT_EQ(lines[2]->CostoPrecio, Curr("9.5"));
    EXPECT_EQ(lines[3]->NloteMatriz.str(), "S/Rojo");
    EXPECT_EQ(lines[3]->Cantidad, Curr("3"));
    EXPECT_EQ(lines[4]->NloteMatriz.str(), "M/Azul");
    EXPECT_EQ(lines[4]->Cantidad, Curr("2"));
    EXPECT_EQ(lines[4]->DetalleDescr.str(), "M/Azul Franela de algodón");
    // The imported order can be totalled and saved at once.
    EXPECT_TRUE(order.B_Totalizar013->isEnabled());
    EXPECT_TRUE(order.B_Guardar012->isEnabled());
  });
}

TEST_F(PlanningWindowTest, ASupplierWithoutProductsGetsMessageNine) {
  OpenOrder([this](TOrdenPrueba& order) {
    Choose(order.DepositoTarget, "Imp");  // PR003 supplies nothing
    ASSERT_EQ(order.KeyProveedor, "PR003");
    QTest::mouseClick(order.B_Plan, Qt::LeftButton);
    EXPECT_TRUE(Said(KelvoMessageString()[9].substr(1)));
  });
}

TEST(PlanningLinesTest, CostsInTheDocumentsCurrency) {
  TDocumentoPlan local;
  EXPECT_EQ(CostoPlanificado(local, "1", Currency(), Curr("12.50"), Curr("0.30")), Curr("12.50"));
  EXPECT_EQ(CostoPlanificado(local, "1", Curr("9"), Curr("12.50"), Curr("0.30")), Curr("9"));
  TDocumentoPlan foreign;
  foreign.EnMonedaProveedor = true;
  foreign.MonedaOperacion = "2";
  foreign.Factor = Curr("36.5");
  foreign.Decimales = 2;
  // 12.50 ÷ 36.5 = 0.34246…, cut to 0.34.
  EXPECT_EQ(CostoPlanificado(foreign, "1", Currency(), Curr("12.50"), Curr("0.30")), Curr("0.34"));
  EXPECT_EQ(CostoPlanificado(foreign, "2", Currency(), Curr("12.50"), Curr("0.30")), Curr("0.30"));
  foreign.Factor = Currency();
  EXPECT_EQ(CostoPlanificado(foreign, "1", Currency(), Curr("12.50"), Curr("0.30")), Currency());
  std::vector<RegItemCombo> lots(3);
  EXPECT_EQ(LotePlanificado(lots), 2);  // none with stock: the last
  lots[1].Existencia = Curr("1");
  EXPECT_EQ(LotePlanificado(lots), 1);
  EXPECT_EQ(LotePlanificado({}), -1);
  EXPECT_EQ(MaximoItemsText(3),
            "Se alcanzó el máximo de items de la transacción: 3 productos planificados no fueron incluidos.");
}

}  // namespace
