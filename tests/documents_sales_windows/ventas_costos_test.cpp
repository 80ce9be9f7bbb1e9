// "Actualización de Costos" opened from the invoice window's Items menu,
// driven with the clerk's keys: a margin typed in the row editor, a price
// with tax, Esc, "&Aplicar" and the lines it leaves in the sale; and its
// printout on the "PDF" printer, read back with pdftotext.
#include <QGroupBox>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <filesystem>

#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "documents/sales/ventas_update_costos_form.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

namespace fs = std::filesystem;

class VentasCostosTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    // Markup on cost: the screen's margin and the printout's differ.
    Settings().TipoCalculoUtilidad = 1;
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return text.starts_with("Aplicar los cambios") ? mrYes : mrOk;
    });
  }
  void TearDown() override {
    TPrinterCatalogue::SetShared(nullptr);
    FacturasTest::TearDown();
  }

  // A line of the demo product `code` (16 % tax) at `price` without tax.
  static std::shared_ptr<RegItemsProducto> Line(const char* code, const char* description, const char* quantity,
                                                const char* price, const char* tax) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = code;
    line->Descripcion = line->DetalleDescr = description;
    line->Cantidad = Curr(quantity);
    line->CantDescarga = Curr("1");
    line->MonedaOriginalProd = 1;
    line->IVA1 = Curr("16");
    line->IVA1PORCENT = true;
    line->DescuentoParcial = Curr("5");
    line->PrecioSinDescuento = line->PrecioConDescuento = Curr(price);
    line->MontoImpuesto1 = Curr(tax);
    line->PrecioDeVenta = Curr(price) + Curr(tax);
    return line;
  }
  // Two lines: P0003 (cost 3.00) 2 × 3.80 + 0.61, P0004 (cost 4.50) 1 × 5.60 + 0.90.
  static void TwoLines(TKelvoVentasForm& w) {
    w.Lines.InsertLine(0, "Aceite", Line("P0003", "Aceite vegetal 1 l", "2", "3.80", "0.61"));
    w.Lines.InsertLine(1, "Cafe", Line("P0004", "Café molido 500 g", "1", "5.60", "0.90"));
    w.RefreshLines();
  }
  // Opens the dialog from the Items menu; `drive` runs once its lines are
  // loaded.
  static void OpenCostos(TKelvoVentasForm& w, const std::function<void(TKelvoVentasUpdateCostosForm&)>& drive) {
    bool driven = false;
    WhenModal<TKelvoVentasUpdateCostosForm>([&](TKelvoVentasUpdateCostosForm& d) {
      EXPECT_TRUE(WaitFor([&] { return d.ListaItems->isEnabled(); }));
      EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Actualización de Costos"));
      driven = true;
      drive(d);
      if (d.isVisible()) d.reject();
    });
    ASSERT_TRUE(w.MenuCostos->isEnabled());
    w.MenuCostos->trigger();
    EXPECT_TRUE(driven);
  }
  static std::string Shown(QLabel* label) { return label->text().toStdString(); }
};

TEST_F(VentasCostosTest, AMarginAndAPriceWithTaxReachTheSaleOnlyOnApply) {
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    w.AllowModifyByCostos = true;
    w.DisplayIVAGrid = false;
    TwoLines(w);
    OpenCostos(w, [&](TKelvoVentasUpdateCostosForm& d) {
      ASSERT_EQ(d.ListaItems->count(), 2);
      // 2 × 3.80 + 5.60; costs 2 × 3.00 + 4.50.
      EXPECT_EQ(Shown(d.LabelMonto), "13.20");
      EXPECT_EQ(Shown(d.LabelCostoP), "10.50");
      EXPECT_EQ(Shown(d.LabelUtilidadP), "2.70");
      EXPECT_EQ(Shown(d.LabelMontoEt), "Total Bruto :");
      EXPECT_FALSE(d.B_Aceptar001->isEnabled());
      ASSERT_EQ(QApplication::focusWidget(), d.ListaItems);
      // Enter opens the row editor on the first line's price; "25%" is a
      // markup of 25 % over its cost 3.00.
      Key(Qt::Key_Return);
      ASSERT_TRUE(d.EditorOpen());
      ASSERT_EQ(QApplication::focusWidget(), d.EditMonto);
      d.EditMonto->selectAll();
      Type("25%");
      Key(Qt::Key_Return);
      EXPECT_FALSE(d.EditorOpen());
      EXPECT_EQ(d.Ajuste.Node(0).Precio, Curr("3.75"));
      EXPECT_EQ(d.Ajuste.Node(0).IVA1, Curr("0.60"));  // cut(3.75 × 16 %)
      EXPECT_EQ(d.Ajuste.Fila(0).Margen, Curr("25"));
      EXPECT_EQ(Shown(d.LabelMonto), "13.10");
      EXPECT_TRUE(d.B_Aceptar001->isEnabled());
      // Esc closes an opened editor and changes nothing.
      Key(Qt::Key_Return);
      ASSERT_TRUE(d.EditorOpen());
      Type("9");
      Key(Qt::Key_Escape);
      EXPECT_FALSE(d.EditorOpen());
      EXPECT_EQ(d.Ajuste.Node(0).Precio, Curr("3.75"));
      // The second line's price typed with tax: 11.60 = 10.00 + 1.60.
      Key(Qt::Key_Down);
      QTest::mouseClick(d.Precios[1], Qt::LeftButton);
      EXPECT_EQ(Shown(d.LabelMontoEt), "Total con Impuesto :");
      EXPECT_EQ(Shown(d.LabelMonto), "15.20");  // 2 × 4.35 + 6.50
      d.ListaItems->setFocus();
      d.ListaItems->setCurrentRow(1);
      Key(Qt::Key_Return);
      d.EditMonto->selectAll();
      Type("11.60");
      Key(Qt::Key_Return);
      EXPECT_EQ(d.Ajuste.Node(1).Precio, Curr("10.00"));
      EXPECT_EQ(d.Ajuste.Node(1).IVA1, Curr("1.60"));
      EXPECT_EQ(Shown(d.LabelMonto), "20.30");
      d.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/actualizacion_costos.png"));
      // Nothing reached the sale yet.
      EXPECT_EQ(w.Lines.Entries[0].Item->PrecioConDescuento, Curr("3.80"));
      QTest::mouseClick(d.B_Aceptar001, Qt::LeftButton);
      EXPECT_FALSE(d.isVisible());
      EXPECT_TRUE(d.UpdateDone());
    });
    const RegItemsProducto& first = *w.Lines.Entries[0].Item;
    const RegItemsProducto& second = *w.Lines.Entries[1].Item;
    EXPECT_EQ(first.DescuentoParcial, Currency());
    EXPECT_EQ(first.PrecioSinDescuento, Curr("3.75"));
    EXPECT_EQ(first.PrecioConDescuento, Curr("3.75"));
    EXPECT_EQ(first.MontoImpuesto1, Curr("0.60"));
    EXPECT_EQ(first.PrecioDeVenta, Curr("4.35"));
    EXPECT_EQ(first.CostoPrecio, Curr("3.75"));  // the grid shows prices without tax
    EXPECT_EQ(second.PrecioConDescuento, Curr("10.00"));
    EXPECT_EQ(second.PrecioDeVenta, Curr("11.60"));
    // The sale's amount without tax: 2 × 3.75 + 10.00.
    EXPECT_EQ(w.Label_Costo->text().toStdString(), "17.50");
  }));
  EXPECT_TRUE(Prompted("Aplicar los cambios efectuados a la transacción ?\rConfirme su selección."));
}

TEST_F(VentasCostosTest, CancelLeavesTheSaleAsItWas) {
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    w.AllowModifyByCostos = true;
    TwoLines(w);
    OpenCostos(w, [&](TKelvoVentasUpdateCostosForm& d) {
      QTest::mouseClick(d.B_Ajustar024, Qt::LeftButton);
      d.EditTotal->selectAll();
      QTest::keyClicks(d.EditTotal, "20");
      QTest::mouseClick(d.B_Aju015, Qt::LeftButton);
      EXPECT_EQ(Shown(d.LabelMonto), "20.00");
      QTest::mouseClick(d.B_Cancel002, Qt::LeftButton);
      QTest::mouseClick(d.B_Cancelar002, Qt::LeftButton);
      EXPECT_FALSE(d.UpdateDone());
    });
    EXPECT_EQ(w.Lines.Entries[0].Item->PrecioConDescuento, Curr("3.80"));
    EXPECT_EQ(w.Lines.Entries[0].Item->DescuentoParcial, Curr("5"));
  }));
}

// The list's pop-up inquiries on a line's product: a service has no stock
// (message 14); the stock window is not there yet; a product without
// supplier links or substitutes says so (message 9) and opens nothing.
TEST_F(VentasCostosTest, TheSideInquiriesSayWhatTheyCannotShow) {
  SetRows("Sinventario", "FI_CODIGO", "P0004", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
  });
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    w.AllowModifyByCostos = true;
    TwoLines(w);
    OpenCostos(w, [&](TKelvoVentasUpdateCostosForm& d) {
      struct TCase {
        int Row, Tag;
        std::string Expected;
      };
      const std::string sin_informacion = "Archivo sin información.";
      const std::vector<TCase> cases = {
          {1, 0, "Los Productos compuestos y Servicios no manejan existencias."},
          {0, 0, "Opción en construcción: Costos y precios de productos."},
          {0, 1, sin_informacion},
          {0, 2, sin_informacion},
      };
      for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        prompts.clear();
        d.ListaItems->setCurrentRow(c.Row);
        d.Histrico1Click(c.Tag);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_TRUE(prompts[0].starts_with(c.Expected)) << prompts[0];
        EXPECT_EQ(QApplication::activeModalWidget(), &d);
      }
    });
  }));
}

TEST_F(VentasCostosTest, TheAdjustmentPrintsToThePdfPrinter) {
  class NoPrinters : public TPrinterSource {
   public:
    QStringList Printers() const override { return {}; }
    QString DefaultPrinter() const override { return {}; }
  };
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  Settings().Nombre_Empresa = "Comercial Kelvo de Prueba, C.A.";
  const fs::path reports = ResolvePath(CompanyFolder(Settings().REPORTPATH));
  fs::create_directories(reports);
  EXPECT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    w.AllowModifyByCostos = true;
    TwoLines(w);
    OpenCostos(w, [&](TKelvoVentasUpdateCostosForm& d) {
      Key(Qt::Key_Return);
      d.EditMonto->selectAll();
      Type("25%");
      Key(Qt::Key_Return);
      // Printed straight away without the choice of printer; with it, a
      // cancelled choice prints nothing.
      Settings().AllowSelectPrinter = false;
      QTest::mouseClick(d.B_Imprimir004, Qt::LeftButton);
      Settings().AllowSelectPrinter = true;
      QTimer::singleShot(0, [] {
        auto* chooser = qobject_cast<TSelectPrinter*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        QTest::mouseClick(chooser->B_Cancelar, Qt::LeftButton);
      });
      QTest::mouseClick(d.B_Imprimir004, Qt::LeftButton);
    });
  }));
  ASSERT_TRUE(fs::exists(reports / "Costos.Pdf"));
  EXPECT_FALSE(fs::exists(reports / "Costos (2).Pdf"));
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString((reports / "Costos.Pdf").string()), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  // The first line at 3.75 over a cost of 3.00 is 25 % markup on screen and
  // 20 % margin on its price here; the second 100 − 4.50 ÷ 5.60 × 100.
  for (const char* expected :
       {"Comercial Kelvo de Prueba, C.A.", "Ajuste de Precios", "Tipo de Operación :Facturas",
        "Tipo de Costo :Costo Promedio", "Impuesto :Sin Impuesto", "Cantidad", "Precio sin Impuesto",
        "Costo Promedio", "%Utilidad",
        "P0003", "Aceite vegetal 1 l", "3.75", "3.00", "0.75", "20.00%", "P0004", "Café molido 500 g", "5.60",
        "4.50", "1.10", "19.64%", "Total Items :", "Total Bruto :", "13.10", "10.50", "2.60"}) {
    EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
  }
  EXPECT_FALSE(out.contains("25.00%")) << out.toStdString();
}

}  // namespace
