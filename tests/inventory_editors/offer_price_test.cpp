// The offer's price line without display: taxes cut in fixed point, the
// rounding kinds through the calculator, the kept total, typed totals,
// presentation kinds, the cost question and stored entries after a tax
// change.
#include "inventory/editors/offer_price.h"

#include "tests/inventory/pricing/plain_price_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "inventory/editors/product_editors.h"
#include "tests/core/core_fixture.h"

namespace {

using F = TOfferField;

// Every test starts with two amount decimals, tax 1 at 16 % and tax 2 off. The helpers drive the
// offer through the same calls its edits make, so a test body reads as typing, leaving the field
// and choosing a rounding kind.
class OfferPriceTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Taxes(true, "16", true, false, "0", true);
  }
  // The company's taxes; the calculator and the offer follow them.
  void Taxes(bool active1, const char* rate1, bool percent1, bool active2, const char* rate2, bool percent2) {
    TKelvoSettings& s = Settings();
    s.Impuesto1 = active1;
    s.MtoIva1 = Curr(rate1);
    s.PorcentImpuesto1 = percent1;
    s.Impuesto2 = active2;
    s.MtoIva2 = Curr(rate2);
    s.PorcentImpuesto2 = percent2;
    // The settings are written first, then all three objects are rebuilt in the order they depend
    // on one another. A second call from a test body therefore leaves no source or offer tied to
    // the calculator of the first.
    calculator = std::make_unique<PriceCalculatorModel>();
    source = std::make_unique<TCalculatorCostSource>(*calculator);
    offer = std::make_unique<OfferPriceModel>();
    offer->SetSource(source.get());
    // The empty list means no stored entries to recompute; the call is made for the rates and
    // exempt flags the offer takes from its source.
    offer->ChangeExento({});
  }
  // Taxes are numbered from 0 here, so Exempt(0) is tax 1. The box is ticked in the calculator,
  // and ChangeExento then carries it over to the offer.
  void Exempt(int tax) {
    calculator->ExemptClicked(tax, true);
    offer->ChangeExento({});
  }
  // The whole text is in place before the key arrives. The '0' adds nothing to it: a digit key is
  // what drops the kept total and the rounding kind, and leaving the field then computes the line.
  void Type(F field, const char* text) {
    offer->SetText(field, text);
    offer->KeyPress('0');
    offer->SinImpuestoPrecio1Exit(field);
  }
  Currency V(F field) const { return offer->Value(field); }
  // Amounts are compared to all four decimals, not as shown. The last check holds the parts to the
  // total, so an expected line that does not add up fails as well.
  void ExpectLine(const char* price, const char* tax1, const char* tax2, const char* total) {
    EXPECT_EQ(V(F::SinImpuesto), Curr(price));
    EXPECT_EQ(V(F::Impuesto1), Curr(tax1));
    EXPECT_EQ(V(F::Impuesto2), Curr(tax2));
    EXPECT_EQ(V(F::Total), Curr(total));
    EXPECT_EQ(V(F::SinImpuesto) + V(F::Impuesto1) + V(F::Impuesto2), V(F::Total));
  }

  // Members are destroyed in reverse order: the offer goes before its source, and the source
  // before the calculator.
  std::unique_ptr<PriceCalculatorModel> calculator;
  std::unique_ptr<TCalculatorCostSource> source;
  std::unique_ptr<OfferPriceModel> offer;
};

// price, tax1 and total are the exact four-decimal amounts, while shown_price is the edit's text,
// cut to two decimals with thousands separators.
struct RoundingCase {
  const char* typed;
  int kind;
  bool stored;  // the kind came from a stored row (past the list's seven)
  const char* price;
  const char* tax1;
  const char* total;
  const char* shown_price;
};

TEST_F(OfferPriceTest, TypedPriceThenRoundingKind) {
  // Kind 3 on 100.40: the tax is 16.06 and the total 116.46, which goes up to 117. Then 117 / 1.16
  // gives the price 100.8621, whose tax is 16.14; that is 0.0021 too much, so tax 1 ends as
  // 16.1379.
  const RoundingCase cases[] = {
      {"100.40", 0, false, "100.40", "16.06", "116.46", "100.40"},
      {"100.40", 1, false, "100.00", "16.00", "116.00", "100.00"},
      {"10.37", 2, false, "10.3879", "1.6621", "12.05", "10.39"},
      {"100.40", 3, false, "100.8621", "16.1379", "117.00", "100.86"},
      {"105.00", 4, false, "107.7586", "17.2414", "125.00", "107.76"},
      {"105.00", 5, false, "112.0690", "17.9310", "130.00", "112.07"},
      {"105.00", 6, false, "172.4138", "27.5862", "200.00", "172.41"},
      {"1,234.00", 7, true, "1724.1379", "275.8621", "2000.00", "1,724.14"},
      {"9,000.00", 8, true, "17241.3793", "2758.6207", "20000.00", "17,241.38"},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.typed + std::string(" kind ") + std::to_string(c.kind));
    offer->Clear();
    if (c.stored) offer->SetTipoRedondeo1(c.kind);
    Type(F::SinImpuesto, c.typed);
    // The digit key inside Type has put the kind back to 0, so a stored kind must be set a second
    // time before it is chosen.
    if (c.stored) offer->SetTipoRedondeo1(c.kind);  // the row's kind, shown while selected
    offer->TipoRedondeo1Change(c.kind);
    ExpectLine(c.price, c.tax1, "0", c.total);
    EXPECT_EQ(offer->RoundFracOf, Curr(c.total));  // kept, also with kind 0
    EXPECT_EQ(offer->Number(F::SinImpuesto).Text, c.shown_price);
    // A stored kind adds one item to the seven of the list.
    EXPECT_EQ(offer->RoundingItems().size(), c.stored ? 8u : 7u);
    // A later recalculation ends on the kept total.
    offer->SinImpuestoPrecio1Exit(F::SinImpuesto);
    EXPECT_EQ(V(F::Total), Curr(c.total));
  }
}

// ResultImpuestoInt takes the rate, its text and whether the tax applies; the base is the price
// typed at the start. So 7.71875 % of 100.375 is about 7.7477, which gives 7.75.
TEST_F(OfferPriceTest, TaxCutInFixedPointKeepsTheCent) {
  // 100.375 × 16 % is 16.06 exactly; through a double it cuts to 16.05.
  Type(F::SinImpuesto, "100.375");
  EXPECT_EQ(V(F::Impuesto1), Curr("16.06"));
  // A half cent above the second decimal rounds up, below it is cut.
  EXPECT_EQ(offer->ResultImpuestoInt(Curr("7.71875"), "7.71875%", true), Curr("7.75"));
  // With false as the last argument the tax does not apply, and the 16 % gives 0.
  EXPECT_EQ(offer->ResultImpuestoInt(Curr("16"), "16%", false), Currency());
  // A fixed amount is cut to the amount decimals, never below 0.
  EXPECT_EQ(offer->ResultImpuestoInt(Curr("5.009"), "5.009", true), Curr("5.00"));
  EXPECT_EQ(offer->ResultImpuestoInt(Curr("-3"), "-3", true), Currency());
}

// 100.00 with its tax is already 116.00, so the change stops before it recomputes or keeps
// anything. That is why RoundFracOf stays 0 here, although even kind 0 sets it on other lines.
TEST_F(OfferPriceTest, WholeTotalUnderKindsOneToThreeChangesNothing) {
  Type(F::SinImpuesto, "100.00");
  offer->TipoRedondeo1Change(3);
  ExpectLine("100.00", "16.00", "0", "116.00");
  EXPECT_EQ(offer->RoundFracOf, Currency());
}

// 20.40 + 1.63 = 22.03 goes to 22.05, and 22.05 / 1.08 gives 20.4167. Its tax is 1.63 again, and
// the missing 0.0033 goes to tax 2 because an exempt tax 1 cannot carry it.
TEST_F(OfferPriceTest, DifferenceFallsOnTaxTwoWhenTaxOneExempt) {
  Taxes(true, "16", true, true, "8", true);
  Exempt(0);
  Type(F::SinImpuesto, "20.40");
  offer->TipoRedondeo1Change(2);
  ExpectLine("20.4167", "0", "1.6333", "22.05");
}

// Kind 2 goes to the nearest five cents, which is down here. With no percentage to take out, the
// rounded total itself becomes the price.
TEST_F(OfferPriceTest, DifferenceFallsOnThePriceWithoutTaxes) {
  Taxes(false, "0", true, false, "0", true);
  Type(F::SinImpuesto, "10.37");
  offer->TipoRedondeo1Change(2);
  ExpectLine("10.35", "0", "0", "10.35");
}

// 100.33 + 5 = 105.33 goes to 105.35. The fixed 5 is subtracted rather than divided out, leaving
// 100.35.
TEST_F(OfferPriceTest, FixedTaxAmount) {
  Taxes(true, "5", false, false, "0", true);
  Type(F::SinImpuesto, "100.33");
  offer->TipoRedondeo1Change(2);
  ExpectLine("100.35", "5.00", "0", "105.35");
}

// 117 / 1.16 is cut to the two amount decimals here, 100.86, unlike the four decimals a rounding
// kind leaves; the tax of 16.14 completes the total.
TEST_F(OfferPriceTest, TypedTotalGivesThePrice) {
  Type(F::Total, "117.00");
  ExpectLine("100.86", "16.14", "0", "117.00");
}

TEST_F(OfferPriceTest, TypingAfterRoundingDropsTheKeptTotal) {
  Type(F::SinImpuesto, "100.40");
  offer->TipoRedondeo1Change(3);
  EXPECT_EQ(offer->RoundFracOf, Curr("117"));
  offer->SetText(F::SinImpuesto, "100.405");
  // The key alone drops the kept total and the kind, before the field is left. Otherwise the new
  // price would be pulled back to 117.
  offer->KeyPress('5');
  EXPECT_EQ(offer->RoundFracOf, Currency());
  EXPECT_EQ(offer->TipoRedondeo1(), 0);
  offer->SinImpuestoPrecio1Exit(F::SinImpuesto);
  ExpectLine("100.405", "16.06", "0", "116.465");
  // Delete shows "Sin Redondeo"; a letter the edit let through keeps it.
  offer->SetTipoRedondeo1(2);
  offer->KeyPress('x');
  EXPECT_EQ(offer->TipoRedondeo1(), 2);
  offer->DeleteKey();
  EXPECT_EQ(offer->TipoRedondeo1(), 0);
}

// Kind 8 is the eighth item, at position 7, so a stored kind's number is not its position in the
// list.
TEST_F(OfferPriceTest, StoredKindShowsOnlyWhileSelected) {
  offer->SetTipoRedondeo1(8);
  ASSERT_EQ(offer->RoundingItems().size(), 8u);
  EXPECT_EQ(offer->RoundingItems().back(), "Unidad de Diez Mil");
  offer->TipoRedondeo1Change(1);
  EXPECT_EQ(offer->RoundingItems().size(), 7u);
}

TEST_F(OfferPriceTest, PresentationDetalladaStartsAtTheUnitPrice) {
  offer->Capacidad = Curr("12");
  offer->PrecioBase = Curr("120");
  // A kept total is planted to show that changing the presentation drops it; the line must come
  // from 120 / 12 = 10.00, not end on 50.
  offer->RoundFracOf = Curr("50");
  offer->TipoPresentaChange(true);
  ExpectLine("10.00", "1.60", "0", "11.60");
  EXPECT_EQ(offer->OldCapacidad, Curr("12"));
  EXPECT_EQ(offer->RoundFracOf, Currency());
  EXPECT_FALSE(offer->InsideCombo);
  offer->TipoPresentaChange(false);
  ExpectLine("120.00", "19.20", "0", "139.20");
}

// The tax is still 16.06 without a source, since the rate was taken over earlier by ChangeExento.
TEST_F(OfferPriceTest, ReadOnlyWithoutSourceRoundsNothing) {
  offer->SetSource(nullptr);
  Type(F::SinImpuesto, "100.40");
  offer->TipoRedondeo1Change(3);
  // No source: nothing is rounded or kept.
  ExpectLine("100.40", "16.06", "0", "116.46");
  EXPECT_EQ(offer->RoundFracOf, Currency());
  offer->_ReadOnly = true;
  offer->SetText(F::SinImpuesto, "5");
  offer->SinImpuestoPrecio1Exit(F::SinImpuesto);
  EXPECT_EQ(V(F::SinImpuesto), Curr("100.40"));
}

struct CostCase {
  const char* cost;
  const char* capacity;  // OldCapacidad: 1 whole unit, else Detallada
  const char* descarga;
  const char* price;
  bool asks;
};

// The question comes when the price is below cost / capacity × units discharged; an equal price
// does not ask. 120 / 12 × 1 = 10, so 9.50 asks and 10.00 does not. A capacity of 0 gives no unit
// cost and never asks.
TEST_F(OfferPriceTest, CostQuestion) {
  const CostCase cases[] = {
      {"80", "1", "6", "450.00", true},  // a pack of 6 below the cost of 6 units
      {"80", "1", "6", "480.00", false},
      {"80", "1", "1", "79.99", true},
      {"120", "12", "1", "9.50", true},
      {"120", "12", "1", "10.00", false},
      {"120", "12", "0", "0.01", false},  // nothing discharged: never asks
      {"120", "0", "1", "0.01", false},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(std::string(c.cost) + " / " + c.capacity + " × " + c.descarga + " at " + c.price);
    offer->CheckCosto = Curr(c.cost);
    offer->OldCapacidad = Curr(c.capacity);
    offer->EditDescarga = Curr(c.descarga);
    offer->SetValue(F::SinImpuesto, Curr(c.price));
    EXPECT_EQ(offer->CostoQuestion(), c.asks);
  }
  offer->PriceKind = false;  // a discount is not checked
  offer->SetValue(F::SinImpuesto, Curr("0.01"));
  EXPECT_FALSE(offer->CostoQuestion());
}

TEST_F(OfferPriceTest, StoredEntriesRecomputedAfterTaxChange) {
  // The fields are the price-kind flag, price, tax 1, tax 2, total and rounding kind. ChangeExento
  // rewrites a price entry in place: 100 + 16 + 0 = 116, with its kind back to 0 as the total is
  // no longer a rounded one. A discount keeps its amounts and kind.
  TOfferAmounts price_offer{true, Curr("100"), Curr("16"), Curr("5"), Curr("121"), 3};
  TOfferAmounts discount{false, Curr("10"), Curr("1"), Curr("2"), Curr("13"), 1};
  // Tax 2 is off in the company now.
  offer->ChangeExento({&price_offer, &discount});
  EXPECT_EQ(price_offer.Impuesto1, Curr("16"));
  EXPECT_EQ(price_offer.Impuesto2, Currency());
  EXPECT_EQ(price_offer.Total, Curr("116"));
  EXPECT_EQ(price_offer.TipoRound, 0);
  EXPECT_EQ(discount.Total, Curr("13"));
  EXPECT_EQ(discount.TipoRound, 1);
  // The product becomes exempt from tax 1 in the calculator.
  calculator->ExemptClicked(0, true);
  offer->ChangeExento({&price_offer});
  EXPECT_TRUE(offer->_Excento1);
  EXPECT_EQ(price_offer.Total, Curr("100"));
}

TEST_F(OfferPriceTest, OkCostoAsksAndTakesTheAnswer) {
  std::vector<std::string> asked;
  TModalResult answer = mrNo;
  // The handler reads answer by reference, so setting it to mrYes later changes the next reply
  // without installing a new handler.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    asked.push_back(text);
    EXPECT_EQ(buttons, static_cast<TMsgDlgButtons>(mbYes | mbNo));
    return answer;
  });
  offer->CheckCosto = Curr("80");
  offer->OldCapacidad = Curr("1");
  offer->EditDescarga = Curr("6");
  offer->SetValue(F::SinImpuesto, Curr("450"));
  EXPECT_FALSE(offer->OkCosto());
  answer = mrYes;
  EXPECT_TRUE(offer->OkCosto());
  offer->SetValue(F::SinImpuesto, Curr("480"));
  EXPECT_TRUE(offer->OkCosto());
  // Three calls but two questions: 480 equals the cost of six units at 80, so the last call passes
  // without asking.
  EXPECT_EQ(asked, (std::vector<std::string>(2, kMsgPrecioMenorCostoOferta)));
}

// The lot editor's side an offer reads: rate texts and exempt boxes.
class FakeLots : public TLotEditor {
 public:
  // The missing "%" makes tax 2 a fixed amount of 3.
  std::string texts[2] = {"16%", "3"};
  bool exempt[2] = {false, false};
  bool Show(QWidget*, const TEditorContext&) override { return false; }
  bool Shown() const override { return true; }
  void CleanForm() override {}
  int Count() const override { return 0; }
  std::string TaxText(int tax) const override { return texts[tax]; }
  bool Exempt(int tax) const override { return exempt[tax]; }
  void SetMargin(Currency, bool) override {}
  void SaveData(nuxtor::TNUXTORTable&, const std::string&) override {}
  bool RebuildData(nuxtor::TNUXTORTable&, const std::string&) override { return false; }
};

TEST_F(OfferPriceTest, LotEditorAsSource) {
  Taxes(true, "16", true, true, "3", false);
  FakeLots lots;
  TLotCostSource lot_source(lots);
  offer->SetSource(&lot_source);
  offer->SourceCosto = 1;
  // The rate texts are taken over here, so this must follow SetSource; until then the offer holds
  // what the calculator gave it.
  offer->ChangeExento({});
  EXPECT_EQ(offer->_Impuesto2Mto, "3");
  // 100.40 + 16.06 + 3.00 = 119.46, to the next five: 120.00, the fixed 3
  // taken off before the 16 %.
  Type(F::SinImpuesto, "100.40");
  offer->TipoRedondeo1Change(4);
  ExpectLine("100.8621", "16.1379", "3.00", "120.00");
  // Exempt from tax 1 in the lot editor: the remainder moves to tax 2.
  lots.exempt[0] = true;
  TOfferAmounts stored{true, Curr("100"), Curr("16"), Curr("3"), Curr("119"), 4};
  offer->ChangeExento({&stored});
  EXPECT_TRUE(offer->_Excento1);
  EXPECT_EQ(stored.Total, Curr("103"));
  // 10.37 + 3.00 = 13.37 goes to 13.35, and taking off the fixed 3 leaves 10.35 with no remainder.
  Type(F::SinImpuesto, "10.37");
  offer->TipoRedondeo1Change(2);
  ExpectLine("10.35", "0", "3.00", "13.35");
}

// --- The rounding change beside its plain form ---

using plain_price::i128;
// One tax of the line: its rate text's value, "%", the product's exempt box.
struct PlainTax {
  const char* text;
  // Scaled by 10000 like every amount in the plain form: 16 % is 160000 and a fixed 5 is 50000.
  int64_t rate;
  bool percent;
  bool exempt;
  bool active;
  bool Applies() const { return active && !exempt; }
};

// The source's tax (its own rule: exempt gives 0, a fixed rate as it is).
int64_t PlainSourceTax(int64_t price, const PlainTax& tax, int decimals) {
  // Unlike PlainLineTax this does not look at active, so a rate whose tax is switched off still
  // enters the total that gets rounded.
  if (!tax.percent) return tax.exempt ? 0 : tax.rate;
  return tax.exempt ? 0 : plain_price::Percent(price, tax.rate, decimals);
}

// The line's tax: nothing when it does not apply, a percentage cut with
// rounding, a fixed amount cut; never below 0.
int64_t PlainLineTax(int64_t price, const PlainTax& tax, int decimals) {
  if (!tax.Applies()) return 0;
  const int64_t amount = tax.percent ? plain_price::Percent(price, tax.rate, decimals) : tax.rate;
  // A fixed amount loses its extra decimals without rounding: 0.75 with one decimal is 0.7, though
  // the source counted the full 0.75.
  return std::max<int64_t>(plain_price::Cut(amount, decimals, false), 0);
}

struct PlainLine {
  int64_t price, tax1, tax2, total, kept;
};

// The rounding kind chosen, every step written out by hand.
PlainLine PlainRoundingChange(PlainLine line, int kind, const PlainTax (&taxes)[2], int decimals) {
  // This is the total left from before the change, not one recomputed from the price. A multiple
  // of 10000 is a whole unit, and the line returns untouched, its kept total included.
  if (line.total % 10000 == 0 && kind >= 1 && kind <= 3) return line;
  // The source's taxes and rounding, the total kept.
  line.tax1 = std::max<int64_t>(PlainSourceTax(line.price, taxes[0], decimals), 0);
  line.tax2 = std::max<int64_t>(PlainSourceTax(line.price, taxes[1], decimals), 0);
  line.total = plain_price::Redondear(kind, plain_price::Checked(static_cast<i128>(line.price) + line.tax1 + line.tax2));
  line.kept = line.total;
  // The price is solved back from the rounded total: fixed taxes come off first, then the
  // percentages are divided out together. For 117 at 16 %, 1170000 × 1000000 / 1160000 gives
  // 1008621. Kind 0 leaves the price alone.
  if (kind > 0) {
    i128 fixed = 0, percent = 0;
    for (const PlainTax& tax : taxes) {
      if (tax.Applies()) (tax.percent ? percent : fixed) += tax.rate;
    }
    const i128 base = line.total - fixed;
    if (percent <= 0) {
      line.price = plain_price::Checked(base);
    } else if (1000000 + percent != 0) {
      line.price = plain_price::Checked(plain_price::DivideRoundedEven(base * 1000000, 1000000 + percent));
    } else {
      line.price = 0;
    }
  }
  // The source's taxes served only to find the total; the line's own rule now replaces them, for
  // kind 0 too.
  line.tax1 = PlainLineTax(line.price, taxes[0], decimals);
  line.tax2 = PlainLineTax(line.price, taxes[1], decimals);
  // The remainder to the kept total.
  if (line.kept > 0) {
    const int64_t difference = line.kept - (line.price + line.tax1 + line.tax2);
    // Tax 1 takes the remainder if it can, then tax 2, and the price only when neither does. A tax
    // with rate 0 cannot carry it, even when active and not exempt.
    auto counts = [](const PlainTax& tax) { return tax.rate > 0 && tax.active && !tax.exempt; };
    if (difference == 0) {
    } else if (counts(taxes[0])) {
      line.tax1 = std::max<int64_t>(line.tax1 + difference, 0);
    } else if (counts(taxes[1])) {
      line.tax2 = std::max<int64_t>(line.tax2 + difference, 0);
    } else {
      line.price += difference;
    }
  }
  // Summed from the parts rather than copied from the kept total, because a tax held at 0 may not
  // absorb the whole remainder.
  line.total = line.price + line.tax1 + line.tax2;
  return line;
}

// A source of fixed rates and boxes with the shared price rules, as the
// lot editor's.
class PlainRatesSource : public TOfferCostSource {
 public:
  explicit PlainRatesSource(const PlainTax (&taxes)[2]) : taxes_(taxes) {}
  std::string RateText(int tax) const override { return taxes_[tax].text; }
  Currency RateValue(int tax) const override { return Currency::FromScaled(taxes_[tax].rate); }
  bool Exempt(int tax) const override { return taxes_[tax].exempt; }
  Currency ResultImpuesto(Currency price, int tax) const override {
    const PlainTax& t = taxes_[tax];
    return ::ResultImpuesto(price, TTaxRate{RateValue(tax), t.percent, t.exempt, t.active});
  }
  Currency Redondear(int kind, Currency value) const override { return ::Redondear(kind, value); }

 private:
  // Only a reference, so the array must outlive the source; the random test declares its taxes
  // before it.
  const PlainTax (&taxes_)[2];
};

TEST_F(OfferPriceTest, RoundingChangeMatchesItsPlainFormOnRandomLines) {
  struct Rate {
    const char* text;
    int64_t scaled;
    bool percent;
  };
  const Rate rates[] = {{"16%", 160000, true}, {"8%", 80000, true},  {"12.5%", 125000, true},
                        {"0%", 0, true},       {"5", 50000, false},  {"0.75", 7500, false},
                        {"", 0, false},        {"99%", 990000, true}};
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937_64 random(7331);
  auto below = [&](uint64_t n) { return static_cast<int64_t>(random() % n); };
  for (int round = 0; round < 100000; ++round) {
    PlainTax taxes[2];
    for (PlainTax& tax : taxes) {
      const Rate& rate = rates[below(std::size(rates))];
      tax = PlainTax{rate.text, rate.scaled, rate.percent, below(4) == 0, below(3) != 0};
    }
    // Settings come before the model is built and reads its taxes. The rates themselves come from
    // plain_source, so MtoIva1 and MtoIva2 need no values here.
    TKelvoSettings& s = Settings();
    s.Impuesto1 = taxes[0].active;
    s.Impuesto2 = taxes[1].active;
    s.DecimalAllowMto = static_cast<int>(below(5));
    PlainRatesSource plain_source(taxes);
    OfferPriceModel model;
    model.SetSource(&plain_source);
    model.ChangeExento({});
    // Prices of every size, many on a whole unit or a cent; the total left
    // by the line before (whole or not), a kept total or none.
    const int64_t magnitude[] = {100, 10000, 1000000, 100000000, 10000000000};
    // The old total is drawn independently of the price. About a third are whole units, so the
    // early return for kinds 1 to 3 is met often.
    PlainLine line{below(magnitude[below(5)]), 0, 0, below(3) == 0 ? below(1000) * 10000 : below(100000000), 0};
    if (below(4) == 0) line.price = line.price / 100 * 100;
    if (below(8) == 0) line.kept = below(100000000);
    model.SetValue(F::SinImpuesto, Currency::FromScaled(line.price));
    model.SetValue(F::Total, Currency::FromScaled(line.total));
    model.RoundFracOf = Currency::FromScaled(line.kept);
    // Kinds 0 to 8, including the two that come only from stored rows.
    const int kind = static_cast<int>(below(9));
    const PlainLine expected = PlainRoundingChange(line, kind, taxes, s.DecimalAllowMto);
    model.TipoRedondeo1Change(kind);
    const PlainLine got{model.Value(F::SinImpuesto).Scaled(), model.Value(F::Impuesto1).Scaled(),
                        model.Value(F::Impuesto2).Scaled(), model.Value(F::Total).Scaled(),
                        model.RoundFracOf.Scaled()};
    if (got.price != expected.price || got.tax1 != expected.tax1 || got.tax2 != expected.tax2 ||
        got.total != expected.total || got.kept != expected.kept) {
      // Stops at the first mismatch and prints the inputs; amounts are in ten-thousandths, so
      // 1170000 reads as 117.
      FAIL() << "price " << line.price << " kind " << kind << " taxes " << taxes[0].text << "/" << taxes[1].text
             << " exempt " << taxes[0].exempt << taxes[1].exempt << " active " << taxes[0].active
             << taxes[1].active << " decimals " << s.DecimalAllowMto << ": got " << got.price << " + "
             << got.tax1 << " + " << got.tax2 << " = " << got.total << ", expected " << expected.price << " + "
             << expected.tax1 << " + " << expected.tax2 << " = " << expected.total;
    }
  }
}

}  // namespace
