// The offers window offscreen, driven by keys: a description, a price, a
// rounding kind picked with the arrow keys, Alt+I recording the entry; a
// second entry's advanced panel opened with Alt+A, the window refusing to
// close until its "&Aceptar"; the entries written and read back. Dates left
// empty are written null, typed ones as typed.
#include "inventory/editors/ofertas_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <map>
#include <optional>
#include <utility>

#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "inventory/pricing/price_arithmetic.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

// Tax 1 "16%" applying, tax 2 off.
class TFixedSource : public TOfferCostSource {
 public:
  std::string RateText(int tax) const override { return tax == 0 ? "16%" : ""; }
  Currency RateValue(int tax) const override { return tax == 0 ? Curr("16") : Currency(); }
  bool Exempt(int) const override { return false; }
  Currency ResultImpuesto(Currency price, int tax) const override {
    return ::ResultImpuesto(price, TTaxRate{RateValue(tax), true, false, tax == 0});
  }
  Currency Redondear(int kind, Currency value) const override { return ::Redondear(kind, value); }
};

class OfertasFormTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    FormatSettings().ThousandSeparator = ',';
    FormatSettings().DecimalSeparator = '.';
    Settings().DecimalAllowMto = 2;
    Settings().DecimalAllowCtd = 2;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
  }
  void Prepare(TKelvoOfertasPromocionesForm& form) {
    OfferPriceModel& p = form.Precios();
    p.SetSource(&source);
    p._Impuesto1Mto = "16%";
    p._Impuesto2Mto = "";
    p.Capacidad = Currency::FromInteger(1);
    p.PrecioBase = Curr("100");
    p.CheckCosto = Curr("10");
    form.CodeOrigenPrd = "P0003";
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  static void Type(QLineEdit* edit, const char* text) {
    QApplication::setActiveWindow(edit->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit->window()));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  // Alt with the button's accelerator, pressed where the focus is; the
  // button answers once its animation ends.
  static void Alt(QPushButton* button, int key) {
    bool clicked = false;
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    QObject::disconnect(c);
  }

  // An item chosen in the open list: F4, arrows, Enter.
  static void Pick(TKelvoOfertasPromocionesForm& form, QComboBox* combo, int item) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000));
    for (int i = combo->currentIndex(); i < item; ++i) QTest::keyClick(combo->view(), Qt::Key_Down);
    for (int i = combo->currentIndex(); i > item; --i) QTest::keyClick(combo->view(), Qt::Key_Up);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, 2000));
    // The offscreen platform does not give the window back its focus.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    combo->setFocus();
  }
  static void PickKind(TKelvoOfertasPromocionesForm& form, int kind) { Pick(form, form.TipoRedondeo1, kind); }

  TFixedSource source;
};

TEST_F(OfertasFormTest, OfferByKeysRoundedAndWritten) {
  TKelvoOfertasPromocionesForm form(modules.get());
  Prepare(form);
  // The proposed price is the base price with its tax.
  EXPECT_EQ(form.TotalPrecio1->text(), "116.00");

  Type(form.DescripOferta, "Promo");
  Type(form.SinImpuestoPrecio1, "100.40");
  QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
  EXPECT_EQ(form.Impuesto1Precio1->text(), "16.06");
  EXPECT_EQ(form.TotalPrecio1->text(), "116.46");
  PickKind(form, 3);  // "Unidad Superior"
  EXPECT_EQ(form.TipoRedondeo1->currentIndex(), 3);
  EXPECT_EQ(form.TotalPrecio1->text(), "117.00");
  Alt(form.Bo_Incluir009, Qt::Key_I);
  ASSERT_EQ(form.Store().Lines.size(), 1u);
  const TOfferNode& promo = form.Store().Lines[0];
  EXPECT_EQ(promo._Code, "Promo");
  EXPECT_EQ(promo.SinImpuesto, Curr("100.8621"));
  EXPECT_EQ(promo.Impuesto1, Curr("16.1379"));
  EXPECT_EQ(promo.Total, Curr("117"));
  EXPECT_EQ(promo.Cuotas, 3);
  EXPECT_EQ(form.ListSustitutos->count(), 1);
  EXPECT_TRUE(form.DescripOferta->text().isEmpty());  // the entry reset

  // The same offer again is refused.
  Type(form.DescripOferta, "Promo");
  Type(form.SinImpuestoPrecio1, "100.40");
  QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
  EXPECT_EQ(form.TotalPrecio1->text(), "116.46");
  PickKind(form, 3);
  EXPECT_EQ(form.TotalPrecio1->text(), "117.00");
  Alt(form.Bo_Incluir009, Qt::Key_I);
  EXPECT_EQ(form.Store().Lines.size(), 1u);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), kMsgOfertaRepetida);

  // No description: refused.
  prompts.clear();
  form.DescripOferta->clear();
  form.B_IncluirClick(0);
  EXPECT_EQ(prompts.back(), kMsgSinDescripcion);

  // The advanced panel: no closing while it shows.
  Type(form.DescripOferta, "Tarde");
  Alt(form.B_Avanzado025, Qt::Key_A);
  ASSERT_TRUE(form.PanelAvanzado->isVisible());
  EXPECT_FALSE(form.Bo_Salir016->isVisible());
  form.B_Salir016Click();
  EXPECT_TRUE(form.isVisible());
  Type(form.HoraInicio, "1575");
  QTest::keyClick(form.HoraInicio, Qt::Key_Tab);
  EXPECT_EQ(form.HoraInicio->text(), "12:59");
  Alt(form.B_AceptarAvanzado001, Qt::Key_A);
  EXPECT_FALSE(form.PanelAvanzado->isVisible());
  Type(form.SinImpuestoPrecio1, "50");
  QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
  Alt(form.Bo_Incluir009, Qt::Key_I);
  ASSERT_EQ(form.Store().Lines.size(), 2u);
  EXPECT_EQ(form.Store().Lines[1].LoteTalla, "12:59&11:59");
  EXPECT_EQ(form.Store().Lines[1].Total, Curr("58"));

  // Enter on the first line brings it back; "&Grabar" keeps it as a line.
  form.ListSustitutos->setFocus();
  form.ListSustitutos->setCurrentRow(0);
  QTest::keyClick(form.ListSustitutos, Qt::Key_Return);
  EXPECT_EQ(form.DescripOferta->text(), "Promo");
  EXPECT_EQ(form.TotalPrecio1->text(), "117.00");
  Type(form.DescripOferta, "Promo 2");
  Alt(form.B_Grabar012, Qt::Key_G);
  ASSERT_EQ(form.Store().Lines.size(), 2u);
  EXPECT_EQ(form.Store().Lines[0]._Code, "Promo 2");
  EXPECT_EQ(form.Store().Lines[0].Total, Curr("117"));

  form.done(0);
  EXPECT_FALSE(form.isVisible());
  form.SaveData("P0003");
  // Written as the fields hold them, and listed again on loading.
  TKelvoOfertasPromocionesForm again(modules.get());
  again.Precios()._Impuesto1Mto = "16%";
  again.LoadData("P0003");
  ASSERT_EQ(again.Store().Lines.size(), 2u);
  EXPECT_EQ(again.Store().Lines[0]._Code, "Promo 2");
  EXPECT_EQ(again.Store().Lines[0].SinImpuesto, Curr("100.8621"));
  EXPECT_EQ(again.Store().Lines[0].Total, Curr("117"));
  EXPECT_EQ(again.Store().Lines[1]._Code, "Tarde");
  EXPECT_EQ(again.ListSustitutos->count(), 2);
}

// After a discount, a price offer chosen from the list and the presentations
// tab show the price with its tax, total and units again, so a presentation
// can be priced.
TEST_F(OfertasFormTest, PriceControlsComeBackAfterADiscount) {
  TKelvoOfertasPromocionesForm form(modules.get());
  Prepare(form);
  auto price_shown = [&form] {
    for (QWidget* w : std::initializer_list<QWidget*>{form.SinImpuestoPrecio1, form.Impuesto1Precio1,
                                                      form.TotalPrecio1, form.EditDescarga})
      if (!w->isVisible()) return false;
    return !form.KelvoPorcentEdit->isVisible();
  };
  ASSERT_TRUE(price_shown());
  Type(form.DescripOferta, "Diez");
  Pick(form, form.TipoOferta, 1);
  ASSERT_EQ(form.TipoOferta->currentText(), "Descuento");
  EXPECT_TRUE(form.KelvoPorcentEdit->isVisible());
  Type(form.KelvoPorcentEdit, "10%");
  Alt(form.Bo_Incluir009, Qt::Key_I);
  Type(form.DescripOferta, "Doce");
  Pick(form, form.TipoOferta, 0);
  ASSERT_EQ(form.TipoOferta->currentText(), "Precio");
  EXPECT_TRUE(price_shown());
  Type(form.SinImpuestoPrecio1, "12");
  QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
  Alt(form.Bo_Incluir009, Qt::Key_I);
  ASSERT_EQ(form.Store().Lines.size(), 2u);

  auto choose = [&form](int row) {
    form.ListSustitutos->setFocus();
    form.ListSustitutos->setCurrentRow(row);
    QTest::keyClick(form.ListSustitutos, Qt::Key_Return);
  };
  choose(0);
  EXPECT_EQ(form.KelvoPorcentEdit->text(), "10.00%");
  EXPECT_FALSE(form.SinImpuestoPrecio1->isVisible());
  EXPECT_FALSE(form.Impuesto1Precio1->isVisible()) << "a discount shows a tax";
  choose(1);
  EXPECT_EQ(form.Impuesto1Precio1->text(), "1.92");
  EXPECT_TRUE(price_shown()) << "the price offer's tax and units stay hidden";

  choose(0);
  QTest::mouseClick(form.TabControl1, Qt::LeftButton, {}, form.TabControl1->tabRect(1).center());
  ASSERT_EQ(form.TabControl1->currentIndex(), 1);
  EXPECT_EQ(form.TipoPresenta->currentText(), "Unidad Completa");
  EXPECT_TRUE(price_shown()) << "the presentation has no price to type";
  Type(form.DescripOferta, "Caja");
  Type(form.SinImpuestoPrecio1, "60");
  QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
  Alt(form.Bo_Incluir009, Qt::Key_I);
  ASSERT_EQ(form.Store().Lines.size(), 3u);
  const TOfferNode& caja = form.Store().Lines[2];
  EXPECT_TRUE(caja.EnPresenta);
  EXPECT_EQ(caja.SinImpuesto, Curr("60"));
  EXPECT_EQ(caja.Impuesto1, Curr("9.6"));
  EXPECT_EQ(caja.Total, Curr("69.6"));
  form.done(0);
}

// The offer's dates as written, by description; nullopt for a null field.
using TStoredDates = std::map<std::string, std::pair<std::optional<TDateTime>, std::optional<TDateTime>>>;

TEST_F(OfertasFormTest, EmptyDatesAreWrittenNullAndTypedOnesKept) {
  auto stored = [this] {
    nuxtor::TNUXTORTable& t = Open("SInvOferta");
    TStoredDates out;
    auto date = [&](const char* name) -> std::optional<TDateTime> {
      nuxtor::TField* f = t.FieldByName(name);
      if (f->IsNull()) return std::nullopt;
      return f->AsDateTime();
    };
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("FO_PRODUCTO")->AsString() == "P0003")
        out[t.FieldByName("FO_DESCRIPCION")->AsString()] = {date("FO_FECHAINICIO"), date("FO_FECHAFINAL")};
    t.Close();
    return out;
  };
  {
    TKelvoOfertasPromocionesForm form(modules.get());
    Prepare(form);
    // Recorded without opening the advanced panel: no dates at all.
    Type(form.DescripOferta, "Siempre");
    Type(form.SinImpuestoPrecio1, "50");
    QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
    Alt(form.Bo_Incluir009, Qt::Key_I);
    // Dates typed in the panel; it opens with both empty.
    Type(form.DescripOferta, "Marzo");
    Alt(form.B_Avanzado025, Qt::Key_A);
    EXPECT_TRUE(form.FechaInicio->text().isEmpty());
    EXPECT_TRUE(form.FechaFinal->text().isEmpty());
    Type(form.FechaInicio, "01032026");
    Type(form.FechaFinal, "31032026");
    QTest::keyClick(form.FechaFinal, Qt::Key_Tab);
    EXPECT_EQ(form.FechaFinal->text(), "31/03/2026");
    Alt(form.B_AceptarAvanzado001, Qt::Key_A);
    Type(form.SinImpuestoPrecio1, "40");
    QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
    Alt(form.Bo_Incluir009, Qt::Key_I);
    // Only an end date; an impossible start is cleared when left.
    Type(form.DescripOferta, "Hasta");
    Alt(form.B_Avanzado025, Qt::Key_A);
    EXPECT_TRUE(form.FechaFinal->text().isEmpty()) << "the previous entry's date stays behind";
    Type(form.FechaInicio, "31022026");
    Type(form.FechaFinal, "15042026");
    QTest::keyClick(form.FechaFinal, Qt::Key_Tab);
    EXPECT_TRUE(form.FechaInicio->text().isEmpty());
    Alt(form.B_AceptarAvanzado001, Qt::Key_A);
    Type(form.SinImpuestoPrecio1, "30");
    QTest::keyClick(form.SinImpuestoPrecio1, Qt::Key_Tab);
    Alt(form.Bo_Incluir009, Qt::Key_I);
    ASSERT_EQ(form.Store().Lines.size(), 3u);
    form.done(0);
    form.SaveData("P0003");
  }
  const std::optional<TDateTime> none;
  const TStoredDates written = {
      {"Siempre", {none, none}},
      {"Marzo", {EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)}},
      {"Hasta", {none, EncodeDate(2026, 4, 15)}},
  };
  EXPECT_EQ(stored(), written);

  // Loaded again, the undated offer shows empty dates and stays undated
  // when recorded and written again.
  TKelvoOfertasPromocionesForm again(modules.get());
  Prepare(again);
  again.LoadData("P0003");
  ASSERT_EQ(again.ListSustitutos->count(), 3);
  again.ListSustitutos->setFocus();
  again.ListSustitutos->setCurrentRow(0);
  QTest::keyClick(again.ListSustitutos, Qt::Key_Return);
  ASSERT_EQ(again.DescripOferta->text(), "Siempre");
  Alt(again.B_Avanzado025, Qt::Key_A);
  EXPECT_TRUE(again.FechaInicio->text().isEmpty());
  EXPECT_TRUE(again.FechaFinal->text().isEmpty());
  Alt(again.B_AceptarAvanzado001, Qt::Key_A);
  Type(again.DescripOferta, "Siempre 2");
  Alt(again.B_Grabar012, Qt::Key_G);
  // A dated one keeps its dates through the same round.
  again.ListSustitutos->setFocus();
  again.ListSustitutos->setCurrentRow(1);
  QTest::keyClick(again.ListSustitutos, Qt::Key_Return);
  ASSERT_EQ(again.DescripOferta->text(), "Marzo");
  Type(again.DescripOferta, "Marzo 2");
  Alt(again.B_Grabar012, Qt::Key_G);
  again.done(0);
  again.ReloadData("P0003");
  const TStoredDates rewritten = {
      {"Siempre 2", {none, none}},
      {"Marzo 2", {EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)}},
      {"Hasta", {none, EncodeDate(2026, 4, 15)}},
  };
  EXPECT_EQ(stored(), rewritten);
}

}  // namespace
