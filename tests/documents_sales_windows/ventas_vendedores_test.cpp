// The salesman panel of the invoice window opened from "&Facturas" on a
// copied demo company: a salesman chosen for the line being entered (or
// none after cancel), and the number change of the document label, which
// moves the quote and order counters only.
#include <gtest/gtest.h>

#include <QFrame>
#include <QMenuBar>
#include <tuple>

#include "documents/sales/number_change.h"

#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

class VendedoresTest : public FacturasTest {
 protected:
  void SetUp() override {
    FacturasTest::SetUp();
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "Svendedores" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    for (auto [code, name, active] : {std::tuple{"V02", "Vendedora Dos", true}, {"V03", "Vendedor Retirado", false}}) {
      t.Append();
      posting::TRowWriter w{t};
      w.S("FV_CODIGO", code);
      w.S("FV_DESCRIPCION", name);
      w.B("FV_STATUS", active);
      t.Post();
    }
    t.Close();
  }
  int32_t Counter(const std::string& field) {
    const std::vector<TRow> rows = Rows("SSistema");
    return std::stoi(rows.at(0).S(field));
  }
  // What the panel covers is disabled exactly while it shows.
  static void ExpectCovered(TKelvoVentasForm& w, bool covered) {
    EXPECT_EQ(w.PanelVendedores->isVisible(), covered);
    EXPECT_EQ(w.ToolBar1->isEnabled(), !covered);
    EXPECT_EQ(w.MainMenu->isEnabled(), !covered);
    EXPECT_EQ(w.MasterItems->isEnabled(), !covered);
    EXPECT_EQ(w.PanelEncabezado->isEnabled(), !covered);
    EXPECT_EQ(w.B_AceptarVen001->isEnabled(), covered);
    EXPECT_EQ(w.B_CanVen002->isEnabled(), covered);
  }
};

TEST_F(VendedoresTest, AChosenSalesmanGoesOnTheNextLinesAndCancelTakesHimOff) {
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& invoice) {
    // The invoice window's change panel has labels and buttons of the same
    // names: the salesman panel's are the sales window's.
    TKelvoVentasForm& w = invoice;
    SellFromTheShop(w, "P0001", "1");
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->VendedorAsignado.str(), "");

    // On the empty entry row the item buttons have no line to act on; on
    // the next line's price the salesman is chosen.
    OpenRow(w);
    EXPECT_FALSE(w.B_Vendedores->isEnabled());
    EXPECT_FALSE(w.MenuVendedores->isEnabled());
    Sell(w, "P0003", "1");
    ASSERT_TRUE(w.B_Vendedores->isEnabled());
    QTest::mouseClick(w.B_Vendedores, Qt::LeftButton);
    ExpectCovered(w, true);
    EXPECT_EQ(w.Title_Vendedores->text(), "Cambio Vendedores ");
    EXPECT_EQ(w.Label4->text(), "Descripción");
    EXPECT_EQ(QApplication::focusWidget(), w.VendedorParticularOrigen);
    EXPECT_EQ(w.PanelVendedores->x(), (w.width() - w.PanelVendedores->width()) / 2);
    EXPECT_EQ(w.PanelVendedores->y(), (w.height() - w.PanelVendedores->height()) / 2);
    // Only active salesmen are offered.
    w.VendedorParticularOrigen->PopupOpen();
    std::vector<std::string> offered;
    for (int i = 0; i < w.VendedorParticularOrigen->RowCount(); ++i)
      offered.push_back(w.VendedorParticularOrigen->CellText(i, 0));
    EXPECT_EQ(offered, (std::vector<std::string>{"Vendedor de Mostrador", "Vendedora Dos"}));
    // The clerk types the start of the name in the open list and takes it.
    Type("Vendedora");
    Key(Qt::Key_Return);
    EXPECT_EQ(w.VendedorParticularOrigen->Value(), "V02");
    QTest::mouseClick(w.B_AceptarVen001, Qt::LeftButton);
    ExpectCovered(w, false);
    EXPECT_EQ(w.VendedorParticular, "V02");
    EXPECT_EQ(QApplication::focusWidget(), w.EditPrecio);

    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
    EXPECT_EQ(w.Lines.Entries[1].Item->VendedorAsignado.str(), "V02");

    // The entry row starts the next line without a particular salesman.
    EXPECT_EQ(w.VendedorParticular, "");
    // Opened again over a chosen salesman it shows him; cancel takes him off.
    Sell(w, "P0001", "2");
    QTest::mouseClick(w.B_Vendedores, Qt::LeftButton);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(w.VendedorParticularOrigen->PopupShown());
    Type("Vendedora");
    Key(Qt::Key_Return);
    QTest::mouseClick(w.B_AceptarVen001, Qt::LeftButton);
    ASSERT_EQ(w.VendedorParticular, "V02");
    QTest::mouseClick(w.B_Vendedores, Qt::LeftButton);
    ASSERT_TRUE(w.PanelVendedores->isVisible());
    EXPECT_EQ(w.VendedorParticularOrigen->Value(), "V02");
    EXPECT_EQ(w.VendedorParticularOrigen->Text(), "Vendedora Dos");
    EXPECT_FALSE(w.FormCloseQuery());
    QTest::mouseClick(w.B_CanVen002, Qt::LeftButton);
    ExpectCovered(w, false);
    EXPECT_EQ(w.VendedorParticular, "");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 4);
    EXPECT_EQ(w.Lines.Entries[2].Item->VendedorAsignado.str(), "");
  });
  EXPECT_TRUE(shown);
}

TEST_F(VendedoresTest, TheNumberChangeMovesTheQuoteCounterAndOnlyTheLabelElsewhere) {
  const int32_t factura = Counter("NO_FACTURA");
  const int32_t presupuesto = Counter("NO_PRESUPUESTO");
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& invoice) {
    TKelvoVentasForm& w = invoice;
    // An invoice: the label changes, no counter does.
    const std::string before = w.Label_Documento->text().toStdString();
    ASSERT_EQ(TNumberChange::NumberOfLabel(before), factura);
    w.ActivarCambioCorrelativo();
    ExpectCovered(w, true);
    EXPECT_EQ(w.Title_Vendedores->text(), "Cambio de Número de Documento");
    EXPECT_EQ(w.Label4->text(), "No.Documento");
    EXPECT_TRUE(w.VendedorParticularOrigen->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), w.EditCorrelativoNumber);
    EXPECT_EQ(w.EditCorrelativoNumber->Value(), Currency::FromInteger(factura));
    Type("500");
    QTest::mouseClick(w.B_AceptarVen001, Qt::LeftButton);
    ExpectCovered(w, false);
    EXPECT_EQ(w.Label_Documento->text(), "00000500");
    EXPECT_FALSE(w.VendedorParticularOrigen->isHidden());
    EXPECT_TRUE(w.EditCorrelativoNumber->isHidden());
    EXPECT_EQ(w.Label4->text(), "Descripción");
    EXPECT_EQ(Counter("NO_FACTURA"), factura);

    // Cancel changes nothing.
    w.ActivarCambioCorrelativo();
    Type("9");
    QTest::mouseClick(w.B_CanVen002, Qt::LeftButton);
    EXPECT_EQ(w.Label_Documento->text(), "00000500");

    // A quote showing "00000057": 100 moves its counter.
    w.SourceOperacion = _Presupuestos;
    w.Label_Documento->setText("00000057");
    w.ActivarCambioCorrelativo();
    EXPECT_EQ(w.EditCorrelativoNumber->Value(), Curr("57"));
    Type("100");
    QTest::mouseClick(w.B_AceptarVen001, Qt::LeftButton);
    EXPECT_EQ(w.Label_Documento->text(), "00000100");
    EXPECT_EQ(Counter("NO_PRESUPUESTO"), 100);
    // An empty label: the edit keeps the number it had.
    w.Label_Documento->setText("");
    w.ActivarCambioCorrelativo();
    EXPECT_EQ(w.EditCorrelativoNumber->Value(), Curr("100"));
    QTest::mouseClick(w.B_CanVen002, Qt::LeftButton);
    w.SourceOperacion = _Ventas;
  });
  EXPECT_TRUE(shown);
  EXPECT_NE(presupuesto, 100);
  EXPECT_EQ(Counter("NO_FACTURA"), factura);
}

}  // namespace
