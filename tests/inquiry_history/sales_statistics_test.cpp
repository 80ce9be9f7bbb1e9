/*
 * Feeds made-up document headers to the sales statistics and checks the sums, titles and chart
 * buckets that come out, with no database behind them. CalcularMontos adds a header to the node of
 * its day and widens the query range to its date; MoveDataActual then totals the nodes for the
 * current mode into ArregloTotales, whose values are numbered from 1. A test that wants another
 * range has to set it after loading the documents. Tests that page through periods or average them
 * also sort the nodes first.
 */
#include "inquiry/history/sales_statistics.h"

#include <map>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"

namespace {

// A document header of the statistics query.
class FakeDocument : public THistoryRecordSource {
 public:
  // The exchange factor starts at 1 because an amount that was never set reads as zero, and the
  // amounts are multiplied by the factor.
  FakeDocument(int32_t kind, TDateTime emission) : kind_(kind), emission_(emission) {
    amounts["FTI_FACTORCAMBIO"] = Curr("1");
  }
  // Returns the document itself so that several fields can be set in one chain.
  FakeDocument& Set(const std::string& field, const char* value) {
    amounts[field] = Curr(value);
    return *this;
  }
  std::string Text(std::string_view) const override { return {}; }
  // The map's transparent comparison allows the lookup by string_view without building a string.
  // An absent field gives zero, not an error.
  Currency Amount(std::string_view field) const override {
    auto it = amounts.find(field);
    return it == amounts.end() ? Currency() : it->second;
  }
  // The field name is ignored: whatever integer is asked for, the answer is the document's kind.
  // Date() does the same with the emission date.
  int32_t Integer(std::string_view) const override { return kind_; }
  TDateTime Date(std::string_view) const override { return emission_; }
  std::string DatabaseName() const override { return {}; }

  std::map<std::string, Currency, std::less<>> amounts;

 private:
  int32_t kind_;
  TDateTime emission_;
};

class SalesStatisticsTest : public CoreTest {
 protected:
  // The expected texts and percentages depend on these two settings, so they are fixed here, after
  // the base has set up its own.
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().TipoCalculoUtilidad = 0;
  }
  // The totals of every node, consolidated.
  TArregloTotales Totals() {
    // Loading has narrowed the range to the documents' own dates. Opening it to 1900-3000 lets
    // every node in, so call this after CalcularMontos.
    stats.FInitQuery = EncodeDate(1900, 1, 1);
    stats.FFinQuery = EncodeDate(3000, 1, 1);
    stats.Mode = kModoConsolidado;
    stats.MoveDataActual(0, true);
    return stats.ArregloTotales;
  }
  static std::vector<double> Values(const TArregloTotales& v) {
    std::vector<double> out;
    // Starts at 1 because position 0 holds none of the thirteen values.
    for (int i = 1; i <= 13; ++i) out.push_back(v[static_cast<std::size_t>(i)].ToDouble());
    return out;
  }

  TSalesStatistics stats;
};

TEST_F(SalesStatisticsTest, AnInvoiceGivesTheThirteenValuesAndThePercentages) {
  FakeDocument invoice(11, EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 0));
  invoice.Set("FTI_TOTALBRUTO", "100")
      .Set("FTI_DESCUENTO1MONTO", "3")
      .Set("FTI_DESCUENTO2MONTO", "2")
      .Set("FTI_FLETEMONEDA", "2")
      .Set("FTI_IMPUESTO1MONTO", "16")
      .Set("FTI_SALDOOPERACION", "40")
      .Set("FTI_COSTODEVENTA", "60");
  stats.CalcularMontos(invoice, 0);
  // Gross 100, discounts 3 + 2 = 5, freight 2, net 100 - 5 + 2 = 97, tax 16, total 113, balance
  // 40, paid 113 - 40 = 73. Then come one invoice, no returns, no voided documents, cost 60 and
  // profit 100 - 5 - 60 = 35, which leaves the freight out.
  EXPECT_EQ(Values(Totals()), (std::vector<double>{100, 5, 2, 97, 16, 113, 40, 73, 1, 0, 0, 60, 35}));
  // In order: 5 / 100, 40 / 113, 73 / 113 and 35 / 95. The last divides the profit by the net
  // without freight.
  EXPECT_EQ(stats.Percentages(), (std::array<std::string, 4>{"5.00%", "35.40%", "64.60%", "36.84%"}));
  EXPECT_EQ(stats.ValueText(1), Format("%18.2N", {Curr("100")}));  // untrimmed
  EXPECT_EQ(stats.ValueText(9), Format("%18.0N", {Curr("1")}));
}

TEST_F(SalesStatisticsTest, ReturnsVoidedDocumentsAndTheExchangeFactor) {
  // Kind 12 is a return: its amounts are subtracted and it counts in value 10 instead of value 9.
  FakeDocument ret(12, EncodeDate(2024, 3, 5));
  ret.Set("FTI_TOTALBRUTO", "100").Set("FTI_SALDOOPERACION", "100");
  stats.CalcularMontos(ret, 0);
  TArregloTotales v = Totals();
  EXPECT_EQ(v[1], Curr("-100"));
  EXPECT_EQ(v[7], Curr("-100"));
  EXPECT_EQ(v[10], Curr("1"));
  EXPECT_EQ(v[9], Currency());

  // Drops the return's node and totals, so the second half starts from nothing.
  stats = {};
  FakeDocument voided(11, EncodeDate(2024, 3, 5));
  // A gross of zero is what makes this document count as voided, in value 11. Its tax still
  // reaches value 5.
  voided.Set("FTI_TOTALBRUTO", "0").Set("FTI_IMPUESTO1MONTO", "4");
  stats.CalcularMontos(voided, 0);
  FakeDocument foreign(11, EncodeDate(2024, 3, 5));
  foreign.Set("FTI_TOTALBRUTO", "10").Set("FTI_FACTORCAMBIO", "36.50");
  stats.CalcularMontos(foreign, 0);
  v = Totals();
  EXPECT_EQ(v[11], Curr("1"));
  EXPECT_EQ(v[9], Curr("1"));  // the foreign one only
  EXPECT_EQ(v[10], Currency());
  EXPECT_EQ(v[5], Curr("4"));  // still added
  // 10 x 36.50 = 365; the voided document of the same day adds nothing to the gross.
  EXPECT_EQ(v[1], Curr("365"));
  // Purchases count kinds 6 and 7.
  TSalesStatistics purchases;
  purchases.ActivarCompras = true;
  EXPECT_EQ(purchases.Kinds(), (std::array<int32_t, 2>{6, 7}));
}

TEST_F(SalesStatisticsTest, TheQueryEndsJustBeforeTheNextMidnight) {
  EXPECT_EQ(stats.Sql(""),
            "Select FTI_TIPO, FTI_FECHAEMISION, FTI_TOTALBRUTO, FTI_DESCUENTO1MONTO, FTI_DESCUENTO2MONTO, "
            "FTI_FLETEMONEDA, FTI_IMPUESTO1MONTO, FTI_IMPUESTO2MONTO, FTI_SALDOOPERACION, FTI_SALDOFINANCIAR, "
            "FTI_COSTODEVENTA, FTI_FACTORCAMBIO from SOperacionInv where (FTI_STATUS in ((1))) AND (FTI_TIPO in "
            "((11),(12))) AND (FTI_VISIBLE=TRUE) AND (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ");
  const TDateTime to = EncodeDate(2024, 3, 31);
  // BETWEEN includes both ends, so the upper limit must stay strictly below the next midnight or
  // that day's first documents would slip in.
  const TDateTime end = TSalesStatistics::FechaFin(to);
  EXPECT_LT(end, EncodeDate(2024, 4, 1));                          // the next midnight is out
  EXPECT_GE(end, to + EncodeTime(23, 59, 59, 998));                // the day's last moments are in
  EXPECT_EQ(TSalesStatistics::FechaInic(0), EncodeDate(1900, 1, 1));
  EXPECT_EQ(TSalesStatistics::CacheFileName(true, "3"), "SResumen013.DAT");
}

TEST_F(SalesStatisticsTest, NodesAreOneADayAndPeriod) {
  FakeDocument a(11, EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
  FakeDocument b(11, EncodeDate(2024, 3, 5) + EncodeTime(17, 0, 0, 0));
  stats.CalcularMontos(a, 0);
  stats.CalcularMontos(b, 0);
  // The 17:00 document joins the node opened at 9:00, which keeps the first one's date and time,
  // while the query range stretches to cover both hours.
  ASSERT_EQ(stats.ListaOperaciones.size(), 1u);
  EXPECT_EQ(stats.ListaOperaciones[0].OrderDate, "20240305");
  EXPECT_EQ(stats.ListaOperaciones[0].DateOperation, EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
  EXPECT_EQ(stats.FInitQuery, EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
  EXPECT_EQ(stats.FFinQuery, EncodeDate(2024, 3, 5) + EncodeTime(17, 0, 0, 0));
  FakeDocument c(11, EncodeDate(2023, 6, 1));
  FakeDocument d(11, EncodeDate(2022, 6, 1));
  stats.CalcularMontos(c, 111);
  stats.CalcularMontos(d, 222);
  // New nodes go to the end in order of arrival, even with earlier dates; putting them in order is
  // left to Sort().
  ASSERT_EQ(stats.ListaOperaciones.size(), 3u);
  EXPECT_EQ(stats.ListaOperaciones[1].RandomNodo, 111);
  EXPECT_EQ(stats.ListaOperaciones[2].RandomNodo, 222);
}

TEST_F(SalesStatisticsTest, TheAverageDividesTheSumInRangeByEveryNode) {
  for (int day = 1; day <= 10; ++day) {
    FakeDocument doc(11, EncodeDate(2024, 3, day));
    doc.Set("FTI_TOTALBRUTO", "10");
    stats.CalcularMontos(doc, 0);
  }
  stats.Sort();
  stats.FInitQuery = EncodeDate(2024, 3, 1);
  stats.FFinQuery = EncodeDate(2024, 3, 6);  // four days out of range
  stats.Mode = kModoPromedio;
  stats.MoveDataActual(0, true);
  // The six days in range sum 60, but the divisor is all ten nodes, so the average is 6 and not
  // 10.
  EXPECT_EQ(stats.ArregloTotales[1], Curr("6"));  // 60 / 10
  EXPECT_EQ(stats.Title(), " Promedio x día ");
  EXPECT_FALSE(stats.Pages());
}

TEST_F(SalesStatisticsTest, YearsMonthsAndWeeksPageWithinTheRange) {
  for (TDateTime date : {EncodeDate(2023, 11, 15), EncodeDate(2024, 2, 28), EncodeDate(2024, 3, 4),
                         EncodeDate(2024, 3, 6)}) {
    FakeDocument doc(11, date);
    doc.Set("FTI_TOTALBRUTO", "10");
    stats.CalcularMontos(doc, 0);
  }
  stats.Sort();
  stats.Mode = kModoAnio;
  // Moving with 0 and true lands on the latest date, 06/03/2024. Three of the four documents are
  // of 2024, hence 30.
  stats.MoveDataActual(0, true);
  EXPECT_EQ(stats.Title(), " Totales año : 2024");
  EXPECT_EQ(stats.ArregloTotales[1], Curr("30"));
  stats.Siguiente();  // past the last date: stops at the range's end
  EXPECT_EQ(stats.InitDate, stats.FFinQuery);

  stats.Mode = kModoMes;
  stats.MoveDataActual(0, true);
  EXPECT_EQ(stats.Title(), " Totales al mes de Marzo del 2024");
  EXPECT_EQ(stats.ArregloTotales[1], Curr("20"));

  // 06/03/2024 is a Wednesday: its week runs from Monday 04/03.
  stats.Mode = kModoSemana;
  stats.MoveDataActual(0, true);
  EXPECT_EQ(stats.EndDate, EncodeDate(2024, 3, 4));
  EXPECT_EQ(stats.ArregloTotales[1], Curr("20"));
  stats.Anterior();
  // InitDate is the later end of the span and EndDate the earlier one. Going back from Monday
  // 04/03 gives Sunday 03/03 down to Monday 26/02, which holds the document of 28/02.
  EXPECT_EQ(stats.InitDate, EncodeDate(2024, 3, 3));
  EXPECT_EQ(stats.EndDate, EncodeDate(2024, 2, 26));
  EXPECT_EQ(stats.ArregloTotales[1], Curr("10"));

  stats.Mode = kModoDia;
  stats.MoveDataActual(0, true);
  EXPECT_EQ(stats.Title(), " Totales al Miercoles 06/03/2024");
}

TEST_F(SalesStatisticsTest, TheChartBucketsCountBackAndKnowTheLengthOfFebruary) {
  struct Case {
    int year;
    int february;
  };
  // 1900 and 2100 divide by 4 but are not leap years, being centuries not divisible by 400; 2024
  // is one and 2023 is not.
  for (const Case c : {Case{1900, 28}, Case{2100, 28}, Case{2024, 29}, Case{2023, 28}}) {
    TSalesStatistics s;
    FakeDocument doc(11, EncodeDate(c.year, 3, 10) + EncodeTime(15, 0, 0, 0));
    doc.Set("FTI_TOTALBRUTO", "7");
    s.CalcularMontos(doc, 0);
    // The bucket's end is a date without a time, so a document at 18:00 that day is later than
    // FechaF and would be lost if the hours were compared.
    FakeDocument late(11, EncodeDate(c.year, 2, c.february) + EncodeTime(18, 0, 0, 0));
    late.Set("FTI_TOTALBRUTO", "5");
    s.CalcularMontos(late, 0);
    std::vector<TNodoGrafico> months = s.CrearPeriodos(1);
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[1].FechaF, EncodeDate(c.year, 2, c.february)) << c.year;
    EXPECT_EQ(months[0].Titulo, "Mar-" + std::to_string(c.year));
    s.GrabarMontos(months, 1);
    EXPECT_EQ(months[0].Monto, Curr("7"));
    EXPECT_EQ(months[1].Monto, Curr("5")) << "a document late on the bucket's last day";
  }
  // 10/03/2024 is a Sunday, the last day of a week that starts on Monday, so bucket 0 runs from
  // 04/03 to 10/03.
  FakeDocument sunday(11, EncodeDate(2024, 3, 10));
  stats.CalcularMontos(sunday, 0);
  const std::vector<TNodoGrafico> weeks = stats.CrearPeriodos(2);
  EXPECT_EQ(weeks[0].FechaI, EncodeDate(2024, 3, 4));
  EXPECT_EQ(weeks[1].FechaF, EncodeDate(2024, 3, 3));
  EXPECT_EQ(weeks[1].FechaI, EncodeDate(2024, 2, 26));
  EXPECT_EQ(weeks[0].Titulo, "04/03-10/03");
  // Bucket 0 is the latest year, 2024, and bucket 11 lies eleven years back.
  EXPECT_EQ(stats.CrearPeriodos(0)[11].Titulo, "2013");
}

}  // namespace
