// The due charges offered to the sales window, worked by hand from a
// working date of 15/04/2024: the period walk of each frequency with its
// horizon, instalments used one per period, a period of amount 0 merged
// into the next entry, an unknown frequency; the chronological rule of the
// ticked periods; the templates offered on the working date.
#include "documents/batch/due_charges.h"

#include <gtest/gtest.h>

#include <map>

#include "documents/batch/template_store.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Stands in for the company's tables with data held in memory, so the expected periods can be
// worked out by hand. Agreements, advances, persons and currency factors come back empty, which
// leaves the product's price as it is. The offer only reads, so any write fails the test.
class FakeTables final : public IBatchTables {
 public:
  std::optional<TBatchFixed> fixed;
  std::vector<TBatchCharge> charges;
  std::map<std::string, TBatchProduct> products;

  // A product whose level 1 sells at `total` with taxes.
  void Product(const std::string& code, const char* total, bool active = true) {
    TBatchProduct p;
    p.Codigo = code;
    p.Descripcion = "Producto " + code;
    p.Status = active;
    // The total is put on every level, so the amount is the same whichever level is used.
    for (RegUnPrecio& level : p.Costos.Precios) level.TotalPrecio = C(total);
    products[code] = p;
  }
  // Returns the stored charge so that a test can change it at once. The reference does not survive
  // the next call, since the vector may move its elements when it grows.
  TBatchCharge& Charge(const std::string& product, int cuotas = 0, int aplicadas = 0, const char* qty = "1") {
    TBatchCharge c;
    c.Producto = product;
    c.Cuotas = cuotas;
    c.CuotasAplicadas = aplicadas;
    c.Cantidad = C(qty);
    // Numbered from 1, which tells apart two charges of the same product.
    c.AutoIncrement = static_cast<int32_t>(charges.size()) + 1;
    return charges.emplace_back(c);
  }

  std::optional<TBatchFixed> Fixed(const std::string&) override { return fixed; }
  std::vector<TBatchCharge> Charges(const std::string&) override { return charges; }
  std::optional<TBatchProduct> Product(const std::string& code) override {
    auto it = products.find(code);
    return it == products.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<TBatchAgreement> Agreement(int, const std::string&, const std::string&) override { return {}; }
  std::optional<int> ConvenioValida() override { return {}; }
  std::vector<TBatchAdvance> Advances(const std::string&) override { return {}; }
  std::optional<TBatchPerson> Person(int32_t) override { return {}; }
  std::optional<double> CurrencyFactor(int32_t) override { return {}; }
  void WriteFixed(const std::string&, const TBatchFixed&) override { ADD_FAILURE() << "nothing is written"; }
  void WriteUltCorte(const std::string&, TDateTime) override { ADD_FAILURE() << "nothing is written"; }
  bool AddInstalment(const std::string&, const std::string&, int32_t) override {
    ADD_FAILURE() << "nothing is written";
    return false;
  }
};

const TDateTime kWorking = EncodeDate(2024, 4, 15);

class DueChargesTest : public ::testing::Test {
 protected:
  void LastCut(int y, int m, int d) { tables.fixed = TBatchFixed{EncodeDate(y, m, d), {}}; }
  bool Build(int frequency) { return due.Build("C0002", frequency); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const TDuePeriod& p : due.Periods()) out.push_back(p.Descripcion);
    return out;
  }

  FakeTables tables;
  // Declared after the tables it is built on. It reads them again at each Build, so a test may
  // change them between two calls.
  TDueCharges due{tables, kWorking};
};

// With 1 of 3 instalments billed two are left, and each uses up one period. From 31/01 the next
// date is 29/02, the last day of that month, so the first period ends on 28/02. The second counts
// from the 29th and not from the 31st, and ends on 28/03.
TEST_F(DueChargesTest, MonthlyChargeWithInstalmentsLeftAndUnlimited) {
  LastCut(2024, 1, 31);
  tables.Product("P0004", "116");
  tables.Charge("P0004", 3, 1);
  ASSERT_TRUE(Build(kMensual));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"PERIODO DEL 31/01/2024 AL 28/02/2024",
                                              "PERIODO DEL 29/02/2024 AL 28/03/2024"}));
  ASSERT_EQ(due.Lines().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(due.Periods()[i].Monto, C("116"));
    EXPECT_EQ(due.Periods()[i].Numero, i);
    // A line points to its period by the period's number.
    EXPECT_EQ(due.Lines()[i].Periodo, i);
    EXPECT_EQ(due.Lines()[i].Codigo, "P0004");
    EXPECT_EQ(due.Lines()[i].Nivel, 1);
  }
  EXPECT_EQ(due.Lines()[0].ProximaFecha, EncodeDate(2024, 2, 29)) << "the next billing date";
  EXPECT_EQ(due.Lines()[1].ProximaFecha, EncodeDate(2024, 3, 29));

  // Unlimited: every period whose start is at most 05/04/2026 (+720 days).
  tables.charges[0].Cuotas = 0;
  ASSERT_TRUE(Build(kMensual));
  const TDuePeriod& last = due.Periods().back();
  // The day of the month shrinks and does not grow back: 31 becomes 29 in February 2024 and 28 in
  // February 2025, so the last start is a 28th.
  EXPECT_EQ(last.Desde, EncodeDate(2026, 3, 28));
  EXPECT_GT(NextBillingDate(last.Desde, kMensual), EncodeDate(2026, 4, 5));
  // 12 periods start in 2024, 12 in 2025 and 3 in 2026.
  EXPECT_EQ(due.Periods().size(), 27u) << "January 2024 to March 2026";
  EXPECT_EQ(due.Lines().size(), 27u);
}

TEST_F(DueChargesTest, EachFrequencyWalksItsPeriodsUpToItsHorizon) {
  tables.Product("P0001", "10");
  tables.Charge("P0001");
  LastCut(2024, 3, 15);
  ASSERT_TRUE(Build(kQuincenal));
  const std::vector<std::string> texts = Texts();
  ASSERT_GE(texts.size(), 3u);
  // The fortnights run between the 15th and the last day of the month, so their length varies: 16
  // days from 15/03, 15 days from 31/03.
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"PERIODO DEL 15/03/2024 AL 30/03/2024", "PERIODO DEL 31/03/2024 AL 14/04/2024",
                                      "PERIODO DEL 15/04/2024 AL 29/04/2024"}));

  struct Case {
    int frequency;
    // Days after the working date up to which a period may still start.
    int horizon;
  } cases[] = {{kSemanal, 168},     {kQuincenal, 360},  {kMensual, 720},
               {kTrimestral, 2160}, {kSemestral, 4320}, {kAnual, 8760}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    EXPECT_EQ(OfferHorizonDays(c.frequency), c.horizon);
    ASSERT_TRUE(Build(c.frequency));
    const TDuePeriod& last = due.Periods().back();
    EXPECT_LE(last.Desde, kWorking + c.horizon);
    // Together with the check above this fixes the last period exactly: it starts within the
    // horizon and its successor would not.
    EXPECT_GT(last.Hasta + 1, kWorking + c.horizon) << "the next period starts past the horizon";
    for (size_t i = 1; i < due.Periods().size(); ++i)
      EXPECT_EQ(due.Periods()[i].Desde, due.Periods()[i - 1].Hasta + 1) << "periods follow each other";
  }

  // An unknown frequency would repeat its first period: nothing is offered.
  EXPECT_FALSE(Build(7));
  // The Builds before this one filled both lists; a refused Build must not leave their entries
  // behind.
  EXPECT_TRUE(due.Periods().empty());
  EXPECT_TRUE(due.Lines().empty());
  EXPECT_FALSE(OfferHorizonDays(-1));
  // Never billed: no last cut date, no row.
  LastCut(1899, 12, 30);
  // 30/12/1899 is day 0 of the date count, so a row with that date is treated as having no last
  // cut, the same as no row at all.
  EXPECT_FALSE(Build(kMensual));
  tables.fixed.reset();
  EXPECT_FALSE(Build(kMensual));
}

// April comes to 10 - 10 + 5 = 5, May to 10 - 10 = 0 and June to 10, as the credit has used its
// two instalments. May gets no entry of its own, so the second entry is June.
TEST_F(DueChargesTest, AZeroPeriodMergesIntoTheNextAndSkippedChargesOfferNothing) {
  LastCut(2024, 4, 1);
  tables.Product("A", "10");
  tables.Product("C", "5");
  tables.Product("OFF", "99", false);
  tables.Charge("A");                 // every period: 10
  tables.Charge("A", 2, 0, "-1");     // a credit of 10 in the first two periods
  tables.Charge("C", 1);              // 5 in the first period only
  tables.Charge("OFF");               // an inactive product
  tables.Charge("GONE");              // a product that no longer exists
  tables.Charge("C").Status = false;  // an inactive charge
  tables.Charge("C").Visible = false; // a deleted one
  ASSERT_TRUE(Build(kMensual));
  ASSERT_GE(due.Periods().size(), 3u);
  // 5, then 0 (no entry), then 10: the second entry starts on 01/06.
  EXPECT_EQ(due.Periods()[0].Monto, C("5"));
  EXPECT_EQ(due.Periods()[1].Monto, C("10"));
  EXPECT_EQ(due.Periods()[1].Descripcion, "PERIODO DEL 01/06/2024 AL 30/06/2024");
  // Entries are numbered without a gap, although a calendar period was passed over.
  EXPECT_EQ(due.Periods()[1].Numero, 1);
  std::vector<std::pair<std::string, int>> first_lines;
  // Three lines for April; then the two of May that cancel out and the one of June, all in entry
  // 1; then July in entry 2. The inactive, missing and deleted ones add no line.
  for (size_t i = 0; i < 7; ++i) first_lines.emplace_back(due.Lines()[i].Codigo, due.Lines()[i].Periodo);
  EXPECT_EQ(first_lines, (std::vector<std::pair<std::string, int>>{
                             {"A", 0}, {"A", 0}, {"C", 0}, {"A", 1}, {"A", 1}, {"A", 1}, {"A", 2}}))
      << "the zero period's lines belong to the next entry";
}

// The list runs from the oldest period on. It is refused as soon as a ticked period follows an
// unticked one, as in {true, false, true}; no tick at all and an empty list are accepted.
TEST(DueChargesRuleTest, TickedPeriodsMustBeTheOldest) {
  struct Case {
    std::vector<bool> ticked;
    bool ok;
  } cases[] = {
      {{false, true, true}, false}, {{true, true, false}, true}, {{false, false, false}, true},
      {{true, false, true}, false}, {{true, true, true}, true},  {{}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(OkCargosMarcados(c.ticked), c.ok);
}

// A date of 0 means no limit on that side, and an inactive template is not offered whatever its
// dates say.
TEST(DueChargesRuleTest, TemplatesOfferedOnTheWorkingDate) {
  TTemplateHeader h;
  EXPECT_TRUE(OfferedOn(h, kWorking)) << "no limits";
  h.FechaFinal = kWorking;
  // 0.75 of a day is 18:00. The end date counts as a whole day, so the time is left out of the
  // comparison.
  EXPECT_TRUE(OfferedOn(h, kWorking + 0.75)) << "ending today";
  // Takes the end limit away again, so that the following checks depend on the start date alone.
  h.FechaFinal = 0;
  h.FechaInicio = kWorking + 1;
  EXPECT_FALSE(OfferedOn(h, kWorking)) << "starting tomorrow";
  h.FechaInicio = kWorking - 30;
  EXPECT_TRUE(OfferedOn(h, kWorking));
  // The dates still allow the template, as the check before shows, so the refusal comes from the
  // status.
  h.Status = false;
  EXPECT_FALSE(OfferedOn(h, kWorking)) << "inactive";
}

}  // namespace
