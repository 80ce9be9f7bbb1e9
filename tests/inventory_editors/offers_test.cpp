// The offer entries without display: when two entries are the same offer,
// the hour rule, the weekday list, and an entry's row in the offers table.
#include "inventory/editors/offers.h"

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "tests/core/core_fixture.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

class OffersTest : public CoreTest {};

TOfferNode PriceOffer() {
  TOfferNode n;
  n._Code = "Promo";
  n.SinImpuesto = Curr("100");
  n.Impuesto1 = Curr("16");
  n.Total = Curr("116");
  n.Frecuencia = 2;
  n.LoteTalla = "08:00&06:00";
  return n;
}

TEST_F(OffersTest, SameOfferIsRefusedWhateverCommissionOrExclusivity) {
  const std::vector<TOfferNode> list = {PriceOffer()};
  TOfferNode again = PriceOffer();
  again.Comision = Curr("5");
  again.PComision = true;
  again.UnicoActivo = true;
  again.ExclusivoPto = true;
  EXPECT_FALSE(OkNodoOferta(list, again));
  EXPECT_TRUE(OkNodoOferta({}, again));
  // Each field that tells offers apart.
  const std::vector<void (*)(TOfferNode&)> changes = {
      [](TOfferNode& n) { n._Code = "Promo 2"; },
      [](TOfferNode& n) { n.Descarga = Curr("6"); },
      [](TOfferNode& n) { n.Descuento = Curr("1"); },
      [](TOfferNode& n) { n.Status = false; },
      [](TOfferNode& n) { n.DateS = 46000; },
      [](TOfferNode& n) { n.DateH = 46000; },
      [](TOfferNode& n) { n.Frecuencia = 4; },
      [](TOfferNode& n) { n.DCorte = 1; },
      [](TOfferNode& n) { n.PmDia = 1; },
      [](TOfferNode& n) { n.LoteTalla = "08:00&07:00"; },
      [](TOfferNode& n) { n.LocalAutoCode = "X1"; },
      [](TOfferNode& n) { n.ActivePrice = 1; },
      [](TOfferNode& n) { n.Cuotas = 3; },
      [](TOfferNode& n) { n.SinImpuesto = Curr("100.01"); },
      [](TOfferNode& n) { n.Impuesto1 = Curr("16.01"); },
      [](TOfferNode& n) { n.Impuesto2 = Curr("0.01"); },
      [](TOfferNode& n) { n.Total = Curr("116.01"); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    TOfferNode other = PriceOffer();
    changes[i](other);
    EXPECT_TRUE(OkNodoOferta(list, other));
  }
}

TEST_F(OffersTest, HourRule) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"15:75", "12:59"}, {"08:30", "08:30"}, {"12:60", "12:59"}, {" 9: 5", "09:05"},
      {"ab:cd", "00:00"}, {"", "00:00"},      {"7", "07:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(HourExit(c.typed), c.shown);
  }
  FormatSettings().TimeSeparator = '.';
  EXPECT_EQ(HourExit("15.75"), "12.59");
}

TEST_F(OffersTest, FillTime) {
  struct Case {
    const char* text;
    const char* filled;
  };
  const Case cases[] = {
      {"03:05 PM", "03:05"}, {"3:05 PM", "03:05"}, {"0305", "00305"}, {"a1:2b", "01:20"}, {"", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillTime(c.text), c.filled);
  }
}

TEST_F(OffersTest, WeekdayList) {
  TWeekdayList days;
  ASSERT_EQ(days.Items().size(), 9u);
  EXPECT_EQ(days.Bits(), 2);  // "Todos los días"
  // Unchecking "Todos los días" offers the seven days.
  days.ClickCheck(1, false);
  EXPECT_EQ(days.Items().size(), 9u);
  days.ClickCheck(2, true);  // Lunes
  days.ClickCheck(8, true);  // Domingo
  EXPECT_EQ(days.Bits(), (1 << 2) | (1 << 8));
  // "Inactiva" reduces the list to the two first items.
  days.ClickCheck(0, true);
  EXPECT_EQ(days.Items(), (std::vector<std::string>{"Inactiva", "Todos los días"}));
  EXPECT_EQ(days.Bits(), 1);
  days.ClickCheck(0, false);
  EXPECT_EQ(days.Items().size(), 9u);
  EXPECT_EQ(days.Bits(), 0);
  // Stored bits rebuild the list.
  days.FromBits((1 << 3) | (1 << 7));
  EXPECT_EQ(days.Items().size(), 9u);
  EXPECT_TRUE(days.Checked(3));
  EXPECT_TRUE(days.Checked(7));
  EXPECT_EQ(days.Bits(), (1 << 3) | (1 << 7));
  days.FromBits(2);
  EXPECT_EQ(days.Items().size(), 2u);
  EXPECT_EQ(days.Bits(), 2);
}

}  // namespace

// --- The row, through the dataset layer ---

namespace {

class OfferRowTest : public EditorsTest {
 protected:
  TOfferNode RoundTrip(const TOfferNode& node, TOfferTaxSource& read_taxes) {
    nuxtor::TNUXTORTable& offers = Open("SInvOferta");
    const TOfferTaxSource taxes{"16.00%", "", true, false};
    Add(offers, [&](nuxtor::TNUXTORTable& t) { WriteOfferRow(t, node, "P0003", 4, taxes); });
    nuxtor::TNUXTORTable& again = Open("SInvOferta");
    again.Last();
    EXPECT_EQ(again.FieldByName("FO_TIPO")->AsInteger(), kOfferRowType);
    EXPECT_EQ(again.FieldByName("FO_PRODUCTO")->AsString(), "P0003");
    EXPECT_EQ(again.FieldByName("FO_LINEA")->AsInteger(), 4);
    EXPECT_TRUE(again.FieldByName("FO_VISIBLE")->AsBoolean());
    return ReadOfferRow(again, read_taxes);
  }
};

TEST_F(OfferRowTest, OfferRowRoundTrip) {
  TOfferNode n;
  n._Code = std::string(50, 'D');  // the whole description fits
  n.SinImpuesto = Curr("100.8621");
  n.Impuesto1 = Curr("16.1379");
  n.Total = Curr("117");
  n.Cuotas = 3;
  n.Descarga = Curr("6");
  n.DateS = EncodeDate(2026, 12, 1);
  n.LoteTalla = "08:30&06:15";
  n.DCorte = 0;
  n.PmDia = 1;
  n.Frecuencia = (1 << 2) | (1 << 8);
  n.CtdLimitada = Curr("40");
  n.Comision = Curr("2.5");
  n.PComision = true;
  n.LocalAutoCode = "PROMO-1";
  n.UnicoActivo = true;
  TOfferTaxSource taxes;
  const TOfferNode r = RoundTrip(n, taxes);
  EXPECT_TRUE(r.OldItem);
  EXPECT_TRUE(SameOffer(n, r));
  EXPECT_EQ(r.PmDia, 1);
  EXPECT_EQ(r.DateH, 0);
  EXPECT_EQ(r.Comision, Curr("2.5"));
  EXPECT_TRUE(r.PComision);
  EXPECT_TRUE(r.UnicoActivo);
  EXPECT_EQ(r.AntLocalAuto, "PROMO-1");
  EXPECT_EQ(r.CtdLimitada, Curr("40"));
  EXPECT_EQ(taxes.Rate1Text, "16.00%");
  EXPECT_TRUE(taxes.Active1);
  EXPECT_FALSE(taxes.Active2);
}

TEST_F(OfferRowTest, DiscountAndPresentationRows) {
  TOfferNode discount;
  discount._Code = "Diez por ciento";
  discount.ActivePrice = 1;
  discount.Descuento = Curr("10");
  discount.PorcentDesc = true;
  TOfferTaxSource taxes;
  TOfferNode r = RoundTrip(discount, taxes);
  EXPECT_EQ(r.ActivePrice, 1);
  EXPECT_EQ(r.Descuento, Curr("10"));
  EXPECT_TRUE(r.PorcentDesc);
  EXPECT_EQ(r.LoteTalla, "");

  TOfferNode presentation;
  presentation._Code = "Caja";
  presentation.EnPresenta = true;
  presentation.DCorte = 1;  // detailed
  presentation.PmDia = 1;   // not a presentation's: not written
  presentation.SinImpuesto = Curr("10");
  presentation.Impuesto1 = Curr("1.6");
  presentation.Total = Curr("11.6");
  presentation.ExistenciaAct = 1.5;
  r = RoundTrip(presentation, taxes);
  EXPECT_TRUE(r.EnPresenta);
  EXPECT_EQ(r.DCorte, 1);
  EXPECT_EQ(r.PmDia, 0);
  EXPECT_EQ(r.Total, Curr("11.6"));
  EXPECT_DOUBLE_EQ(r.ExistenciaAct, 1.5);
}

}  // namespace
