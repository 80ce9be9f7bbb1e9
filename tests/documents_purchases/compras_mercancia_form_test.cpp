// The purchase of merchandise on a copied demo company, opened from
// Compras → "Compra de Mercancia" as the program does: its currency and
// import button, the heading's taxes and rows, the storing refusal, and a
// line entered by keys through the cost calculator and its price editor.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/import_sheet_record.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/purchases/compras_mercancia_rules.h"
#include "documents/purchases/kelvo_compras_mercancia_form.h"
#include "documents/purchases/planilla_importacion_form.h"
#include "documents/purchases/planilla_importacion_items_form.h"
#include "documents/purchases/purchase_windows.h"
#include "inventory/pricing/price_calculator.h"
#include "inventory/pricing/windows/costos_form.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/documents_purchases/when_modal.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using Window = TKelvoComprasMercanciaForm;

constexpr const char* kAvisoLineas =
    "Los items ya incluidos en la transacción no serán afectados por los valores que se incluyan en la planilla de "
    "importación a menos que los mismos sean modificados";

class ComprasMercanciaTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    TKelvoSettings& s = Settings();
    s.CodigoMonedaLocal = "1";
    s.ManageMonedas = true;
    s.FactorAplicar = 0;
    s.Impuesto1 = true;
    s.Impuesto2 = false;
    RegisterPurchaseWindows(*modules);
  }

  TNUXTORTable& Data(TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    return t;
  }
  void SupplierCurrency(const char* supplier, const char* currency) {
    TNUXTORTable t;
    ASSERT_TRUE(Data(t, "Sproveedor").FindKey({Variant(supplier)}));
    t.Edit();
    t.FieldByName("FP_MONEDA")->SetAsString(currency);
    t.Post();
  }
  bool Open(const std::function<void(Window&)>& drive) { return OpenFromMenu<Window>("Menu_Compras", drive); }
  static std::shared_ptr<RegItemsProducto> AddLine(Window& w, const char* code, const char* q, const char* cost) {
    auto line = std::make_shared<RegItemsProducto>();
    line->RealCode = code;
    line->Cantidad = Curr(q);
    line->CostoPrecio = Curr(cost);
    w.Lines.InsertLine(w.Lines.Count() - 1, code, line);
    return line;
  }
  bool Said(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }
};

TEST_F(ComprasMercanciaTest, TheSuppliersCurrencyAndTheImportButton) {
  SupplierCurrency("PR001", "2");
  ASSERT_TRUE(Open([this](Window& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Compra de Mercancia");
    ASSERT_EQ(w.KeyProveedor, "PR001");
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_TRUE(w.LaCompraEsImportada());
    EXPECT_EQ(w.FactorMonedaCurso, Curr("36.5"));
    EXPECT_TRUE(w.ModifyCosto);
    EXPECT_TRUE(w.B_PlanillaImportacion->isEnabled());
    EXPECT_TRUE(w.MenuImportacion->isEnabled());
    // The general sheet: made with the document's factor at its first
    // opening, which it keeps when opened again after the factor changed.
    int shown = 0;
    w.MostrarPlanilla = [&shown, &w](TKelvoPlanillaImportacionForm& sheet) {
      ++shown;
      EXPECT_EQ(sheet.Sheet().Tasa(), Curr("36.5"));
      EXPECT_EQ(sheet.Label_MonedaNacional->text(), w.ComboMonedas->itemText(0));
      EXPECT_EQ(sheet.Label_MonedaExtranjera->text(), w.ComboMonedas->itemText(1));
    };
    QTest::mouseClick(w.B_PlanillaImportacion, Qt::LeftButton);
    ASSERT_NE(w.PlanillaGeneral(), nullptr);
    w.FactorMonedaCurso = Curr("40");
    QTest::mouseClick(w.B_PlanillaImportacion, Qt::LeftButton);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(Said(kAvisoLineas));
    w.PlanillaGeneral()->Sheet().ArrayPlanillaCells[5] = Curr("100");
    w.FactorMonedaCurso = Curr("36.5");

    // Two lines of 10.00 US$: 730.00 in local currency; with both lines'
    // sheets at 40, 800.00.
    auto first = AddLine(w, "P0001", "1", "10.00");
    auto second = AddLine(w, "P0002", "1", "10.00");
    w.UpdateStatusCosto();
    EXPECT_EQ(w.CostoOperacionMonedaLocal, Curr("730.0000"));
    for (auto& line : {first, second}) {
      line->NewCostos = std::make_shared<RegCostos>();
      line->NewPlanill = std::make_shared<RegPlanillaImportacion>();
      line->NewPlanill->_FactorCambio = Curr("40");
    }
    w.UpdateStatusCosto();
    EXPECT_EQ(w.CostoOperacionMonedaLocal, Curr("800.0000"));
    // Lines taken already are not touched by the sheet: the warning.
    QTest::mouseClick(w.B_PlanillaImportacion, Qt::LeftButton);
    EXPECT_TRUE(Said(kAvisoLineas));
    w.Lines.Clear();
    w.UpdateStatusCosto();

    // Back in local currency the import sheet is out of reach.
    QTest::mouseClick(w.ComboMonedas, Qt::LeftButton);
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 0);
    EXPECT_FALSE(w.LaCompraEsImportada());
    EXPECT_FALSE(w.B_PlanillaImportacion->isEnabled());
    EXPECT_FALSE(w.MenuImportacion->isEnabled());
    // ... and its costs are gone, the factor kept.
    EXPECT_TRUE(w.PlanillaGeneral()->Sheet().Vacia());
    EXPECT_EQ(w.PlanillaGeneral()->Sheet().Tasa(), Curr("36.5"));
  }));

  UserOptions().ComprasItemSpecial[1] = false;  // costs may not change
  ASSERT_TRUE(Open([](Window& w) {
    EXPECT_TRUE(w.LaCompraEsImportada());
    EXPECT_FALSE(w.B_PlanillaImportacion->isEnabled());
  }));
}

// The purchase return of the same supplier: the stored factor, the import
// button shown only in the supplier's currency, and "Moneda :" kept when
// the currency is inactive.
TEST_F(ComprasMercanciaTest, TheReturnsCurrencyFactorAndImportButton) {
  SupplierCurrency("PR001", "2");
  const auto open_return = [this](const std::function<void(Window&)>& drive) {
    return OpenFromMenu<Window>("Menu_Devolucion_Compras", drive);
  };
  ASSERT_TRUE(open_return([this](Window& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Devoluciones de Compras");
    ASSERT_EQ(w.KeyProveedor, "PR001");
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 1);
    EXPECT_EQ(w.FactorMonedaCurso, Curr("36.5"));
    EXPECT_TRUE(w.B_PlanillaImportacion->isVisibleTo(&w));
    EXPECT_TRUE(w.LabelMonedas->isVisibleTo(&w));
    // A factor typed, then the supplier chosen again: the stored one.
    w.Moneda.FactorCambioExit(Curr("40"));
    w.ActiveGroupMonedas();
    EXPECT_EQ(w.FactorMonedaCurso, Curr("36.5"));
    // Back in local currency the button goes.
    QTest::mouseClick(w.ComboMonedas, Qt::LeftButton);
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    EXPECT_EQ(w.ComboMonedas->currentIndex(), 0);
    EXPECT_FALSE(w.B_PlanillaImportacion->isVisibleTo(&w));
    EXPECT_FALSE(w.MenuImportacion->isVisible());
  }));
  {
    TNUXTORTable t;
    ASSERT_TRUE(Data(t, "Smoneda").FindKey({Variant(2)}));
    t.Edit();
    t.FieldByName("FM_STATUS")->SetAsBoolean(false);
    t.Post();
  }
  ASSERT_TRUE(open_return([](Window& w) {
    EXPECT_FALSE(w.ComboMonedas->isVisibleTo(&w));
    EXPECT_TRUE(w.LabelMonedas->isVisibleTo(&w));
    EXPECT_EQ(w.FactorMonedaCurso, Curr("1"));
    EXPECT_FALSE(w.B_PlanillaImportacion->isVisibleTo(&w));
  }));
}

TEST_F(ComprasMercanciaTest, TheHeadingShowsTheTaxesAndShrinksWithoutTaxTwo) {
  int without_tax2 = 0, label_height = 0;
  ASSERT_TRUE(Open([&](Window& w) {
    auto line = AddLine(w, "P0003", "10", "3.00");
    line->IVA1 = Curr("16");
    line->IVA1PORCENT = true;
    w.UpdateStatusCosto();
    EXPECT_EQ(w.Label_Impuesto1->text().toStdString(), "4.80");
    EXPECT_EQ(w.Label_TotalOperacion->text().toStdString(), "34.80");
    EXPECT_EQ(w.Etiqueta_Impuesto1->text().toStdString(), "I.V.A. :");
    EXPECT_TRUE(w.Label_Impuesto2->isHidden());
    // The total takes tax 2's row.
    EXPECT_EQ(w.Label_TotalOperacion->y(), THeadingRows::Top(1, w.Label_TotalOperacion->height()));
    without_tax2 = w.BevelBack->height();
    label_height = w.Label_TotalOperacion->height();
  }));
  Settings().Impuesto2 = true;
  ASSERT_TRUE(Open([&](Window& w) {
    EXPECT_FALSE(w.Label_Impuesto2->isHidden());
    EXPECT_EQ(w.BevelBack->height() - without_tax2, label_height + 6);
  }));
}

TEST_F(ComprasMercanciaTest, ALineOfAnOpenSourceDocumentIsNotStored) {
  ASSERT_TRUE(Open([this](Window& w) {
    auto line = AddLine(w, "P0001", "10", "1.20");
    EXPECT_TRUE(w.AllowSaveTransaction());  // a document of one line stores
    line->DocumentoOrigen = "00000001";
    line->OrigenStatus = 4;
    line->OrigenTrans = 5;
    w.B_Guardar012->setEnabled(true);
    QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
    EXPECT_TRUE(Said("La transacción no puede ser guardada ya que contiene una operación de ordenes de compra  "
                     "pendiente por su procesamiento."));
    line->OrigenTrans = 8;
    EXPECT_FALSE(w.AllowSaveTransaction());
    EXPECT_TRUE(Said("La transacción no puede ser guardada ya que contiene una operación de notas de entrega "
                     "proveedores  pendiente por su procesamiento."));
  }));
}

// An imported purchase's line through the calculator's import sheet: 4 ×
// 12.50 at factor 36.5 is FOB 50.0000 and 1,825.00 local; the calculator's
// average cost becomes the local unit cost 456.25 and the line's cost the
// foreign unit cost 12.50; the line keeps its sheet.
TEST_F(ComprasMercanciaTest, TheLinesImportSheetFromTheCalculator) {
  SupplierCurrency("PR001", "2");
  // The stored prices (3.80) stay below the new cost: the calculator would
  // not close otherwise.
  UserOptions().ComprasItemSpecial[10] = true;
  int sheets = 0;
  Currency average;
  ASSERT_TRUE(Open([&](Window& w) {
    ASSERT_TRUE(w.LaCompraEsImportada());
    w.MostrarPlanillaItems = [&](TKelvoPlanillaImportacionItemsForm& form) {
      ++sheets;
      const ImportItemSheet& sheet = form.Sheet();
      EXPECT_EQ(sheet.ArrayPlanillaCells[ImportSheet::Index_CostoFOB], Curr("50"));
      EXPECT_EQ(sheet.ArrayPlanillaCells[ImportSheet::Index_Cambio], Curr("36.5"));
      EXPECT_EQ(form.Label_MonedaExtranjeraUnitario->text(), w.ComboMonedas->itemText(1) + " / Cantidad");
      EXPECT_EQ(form.Label_NacionalUnitario->text().toStdString(), "456.25");
    };
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    w.EditCantidad->selectAll();
    Type("4");
    SetFocusTo(w.SelectCostoPrecio);
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type("12.50");
    Key(Qt::Key_Return);
    WhenModal<TKelvoCostosForm>([&](TKelvoCostosForm& calculator) {
      // An imported purchase's calculator opens the line's sheet as it shows.
      EXPECT_EQ(sheets, 1);
      average = calculator.Model().Number({TCostField::CostoPromedio, 0}).Value;
      QTest::mouseClick(calculator.findChild<QPushButton*>("B_Aceptar"), Qt::LeftButton);
      EXPECT_FALSE(calculator.isVisible()) << (prompts.empty() ? "" : prompts.back());
    });
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.CostoPrecio, Curr("12.5"));
    ASSERT_TRUE(line.NewPlanill);
    EXPECT_EQ(line.NewPlanill->_Cantidad, Curr("4"));
    EXPECT_EQ(line.NewPlanill->ValorPlanilla[1], Curr("50"));
    EXPECT_EQ(PlanillaFromImage(PlanillaImage(*line.NewPlanill)), *line.NewPlanill);
  }));
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(average, Curr("456.25"));
}

TEST_F(ComprasMercanciaTest, ALineByKeysThroughTheCalculatorAndItsPriceEditor) {
  // An offer of P0003 for the price editor to list.
  {
    TNUXTORTable t;
    Data(t, "SInvOferta").Append();
    t.FieldByName("FO_TIPO")->SetAsInteger(8);
    t.FieldByName("FO_PRODUCTO")->SetAsString("P0003");
    t.FieldByName("FO_DESCRIPCION")->SetAsString("Aceite 2 x 1");
    t.FieldByName("FO_STATUS")->SetAsBoolean(true);
    t.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("3.50"));
    t.FieldByName("FO_MTOTOTAL")->SetAsCurrency(Curr("3.50"));
    t.FieldByName("FO_UNDDESCARGA")->SetAsCurrency(Curr("1"));
    t.Post();
  }
  bool calculator_shown = false, editor_shown = false;
  std::string caption;
  ASSERT_TRUE(Open([&](Window& w) {
    ASSERT_EQ(w.DepositoTarget->Text(), "Alimentos del Centro, C.A.");
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("10");
    SetFocusTo(w.SelectCostoPrecio);
    w.SelectCostoPrecio->lineEdit()->selectAll();
    Type("3.30");
    Key(Qt::Key_Return);  // to the line's total, whose Enter accepts the line
    ASSERT_EQ(QApplication::focusWidget(), w.EditTotal);
    QTimer::singleShot(0, [&] {
      auto* calculator = qobject_cast<TKelvoCostosForm*>(QApplication::activeModalWidget());
      if (calculator == nullptr) return;
      calculator_shown = true;
      caption = calculator->windowTitle().toStdString();
      EXPECT_EQ(calculator->Model().CostoFromCompras, Curr("3.30"));
      auto* ajustes = calculator->findChild<QPushButton*>("AjustesdePrecio1");
      EXPECT_TRUE(ajustes != nullptr && ajustes->isVisible());
      QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<TqzEditarOfertasForm*>(QApplication::activeModalWidget());
        if (editor == nullptr) return;
        editor_shown = true;
        editor->reject();
      });
      calculator->findChild<QAction*>("Ofertas1")->trigger();
      QTest::mouseClick(calculator->findChild<QPushButton*>("B_Aceptar"), Qt::LeftButton);
    });
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.RealCode.str(), "P0003");
    EXPECT_EQ(line.Cantidad, Curr("10"));
    EXPECT_EQ(line.CostoPrecio, Curr("3.30"));
    ASSERT_TRUE(line.NewCostos);
    EXPECT_EQ(line.NewCostos->CodeCompra, "P0003");
    EXPECT_EQ(line.OriginalPrices[0], Curr("3.80"));
    EXPECT_EQ(w.Label_Costo->text().toStdString(), "33.00");
    ASSERT_NE(w.EditorPrecios(), nullptr);
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/compras_mercancia.png"));
#endif

    // Cancelled, the calculator refuses the next line; the row stays open.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Return);  // quantity 1, to the cost
    Key(Qt::Key_Return);  // to the total
    QTimer::singleShot(0, [] {
      auto* calculator = qobject_cast<TKelvoCostosForm*>(QApplication::activeModalWidget());
      ASSERT_NE(calculator, nullptr);
      QTest::mouseClick(calculator->findChild<QPushButton*>("B_Cancelar"), Qt::LeftButton);
    });
    Key(Qt::Key_Return);
    EXPECT_EQ(w.Lines.Count(), 2);
    EXPECT_TRUE(w.ItemsPanel->isVisible());
    EXPECT_EQ(w.EditCode->Text(), "P0001");
  }));
  EXPECT_TRUE(calculator_shown);
  EXPECT_TRUE(editor_shown);
  EXPECT_EQ(caption, "Costos y Precios aceite vegetal 1 l en moneda nacional");
}

}  // namespace
