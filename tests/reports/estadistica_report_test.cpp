// The statistics report: the selection's SQL and bound values, the column
// widths, the row figures, and the prepared pages with their totals, a
// cancelled run and the data-only lines.
#include "reports/reporte_estadistica.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/report/text_measurer.h"
#include "reports/runner/report_content.h"

namespace estadistica_tests {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Figures are formatted with "%15.2N", which pads them to fifteen characters; trimming lets the
// tests compare the text without its padding.
QStringList Trimmed(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) out << t.trimmed();
  return out;
}

TEST(StatisticsQueryTest, BuildsTheSelectionWithBoundValues) {
  struct Case {
    const char* name;
    TStatisticsSelection selection;
    const char* where;  // expected part of the text; "" means no WHERE
    const char* order;
  };
  // Currency codes are compared as numbers. As text "10" sorts before "2" and the range 2 to 10
  // would be empty, so the limits must arrive as amounts.
  TStatisticsSelection currencies;
  currencies.Type = 7;
  currencies.Desde = "2";
  currencies.Hasta = "10";
  // With only a lower limit the condition is >= instead of BETWEEN. The status is joined with AND
  // and bound as a flag.
  TStatisticsSelection by_name;
  by_name.Type = 5;
  by_name.Orden = 1;
  by_name.Desde = "ANA";
  by_name.Status = 1;
  // Both sides are put in upper case: the column by UPPER in the statement, the value before it is
  // bound, so "D'Mayor" travels as "D'MAYOR".
  TStatisticsSelection category;
  category.Type = kStatisticsProducts;
  category.Productos.Categoria = "D'Mayor";
  const Case cases[] = {
      {"all", TStatisticsSelection{}, "", " Order by FD_CODIGO "},
      {"currencies", currencies, " WHERE (FM_CODE BETWEEN :lcDesde AND :lcHasta) ", " Order by FM_CODE "},
      {"by name", by_name, " WHERE (FV_DESCRIPCION >= :lcDesde)  AND (FV_STATUS = :lcActivo) ",
       " Order by FV_DESCRIPCION "},
      {"category", category, " WHERE  (UPPER(FI_CATEGORIA) = :lcFI_CATEGORIA) ", " Order by FI_CODIGO "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStatisticsQuery query(c.selection);
    // An empty text is contained in any string, so the case without a condition needs its own
    // check that WHERE is absent.
    if (*c.where == '\0') {
      EXPECT_THAT(query.Sql(), Not(HasSubstr("WHERE")));
    } else {
      EXPECT_THAT(query.Sql(), HasSubstr(c.where));
    }
    EXPECT_THAT(query.Sql(), HasSubstr(c.order));
    EXPECT_THAT(query.Sql(), Not(HasSubstr("'")));  // no typed text inside the statement
  }
  // Parameters come in the order of their conditions: the lower limit before the upper one, and
  // the name before the status flag.
  const std::vector<TStatisticsParam> numbers = TStatisticsQuery(currencies).Params();
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].Type, TStatisticsParam::Kind::Amount);
  EXPECT_EQ(numbers[0].Amount, 2);
  EXPECT_EQ(numbers[1].Amount, 10);
  const std::vector<TStatisticsParam> names = TStatisticsQuery(by_name).Params();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].Text, "ANA");
  EXPECT_TRUE(names[1].Flag);
  const std::vector<TStatisticsParam> filter = TStatisticsQuery(category).Params();
  ASSERT_EQ(filter.size(), 1u);
  EXPECT_EQ(filter[0].Text, "D'MAYOR");
}

TEST(StatisticsQueryTest, TitlesLoseTheirFirstMarker) {
  // Only the marker goes; the blank before it stays. A title without a marker comes back
  // unchanged.
  EXPECT_EQ(StatisticsTitleWithoutMarker("Compras Unidades #"), "Compras Unidades ");
  EXPECT_EQ(StatisticsTitleWithoutMarker("No. Cheques ?"), "No. Cheques ");
  EXPECT_EQ(StatisticsTitleWithoutMarker("Ventas $"), "Ventas ");
  EXPECT_EQ(StatisticsTitleWithoutMarker("Tasa de cambio"), "Tasa de cambio");
  EXPECT_EQ(StatisticsTitles(7).size(), 21u);
}

TEST(StatisticsColumnsTest, FewColumnsWidenAndTurnThePagePortrait) {
  TStatisticsColumns columns;
  // Periods 9 to 11 and one more column stay on, so 11 of the 15 are off.
  columns.Enabled = TStatisticsColumns::EnabledFor(9, 11, false, false);
  columns.Compute(1008, 560);
  EXPECT_EQ(columns.Extra, 15);  // 11 disabled × 3 = 33, held at 15
  EXPECT_TRUE(columns.Portrait);
  // The plain width is 53, as the full layout below shows with its pitch of 54 including one unit
  // between columns. Adding the 15 extra gives 68, so these columns stand 69 apart.
  EXPECT_DOUBLE_EQ(columns.Width[9], 68);
  EXPECT_FALSE(columns.Enabled[13]);
  // The code column gets what the others leave: 4 × 69 + 1 = 277, and 560 - 277 - 1 = 282. The
  // first figure column then starts at 284 and the next at 353.
  EXPECT_DOUBLE_EQ(columns.CodeWidth, 560 - (4 * 69 + 1) - 1);
  EXPECT_DOUBLE_EQ(columns.Left[9], columns.CodeWidth + 2);
  EXPECT_DOUBLE_EQ(columns.Left[10], columns.Left[9] + 69);

  // Portrait leaves 490 for the code column: cut to 290, 200 spread over 4.
  columns.Compute(1008, 768);
  EXPECT_DOUBLE_EQ(columns.Width[9], 68 + 50);
  EXPECT_DOUBLE_EQ(columns.CodeWidth, 290);

  // With all 15 columns on, nothing is widened and the page stays landscape: 15 × 54 + 1 = 811,
  // and 1008 - 811 - 1 = 196 remain for the code. The same object is computed again, so widths
  // must start afresh and not build on the last result.
  columns.Enabled = TStatisticsColumns::EnabledFor(0, 11, true, true);
  columns.Compute(1008, 768);
  EXPECT_EQ(columns.Extra, 0);
  EXPECT_FALSE(columns.Portrait);
  EXPECT_DOUBLE_EQ(columns.CodeWidth, 1008 - (15 * 54 + 1) - 1);
}

TEST(StatisticsRowsTest, TotalAndAverageCountTheChosenPeriodsOnly) {
  TStatisticsRecord record;
  // The arguments are year, slot, value kind and amount. Slots 9 to 11 are the chosen periods
  // here, and kind 4 is the one the rows below read.
  record.Set(0, 9, 4, 10);
  record.Set(0, 10, 4, 20);
  record.Set(0, 11, 4, 30);
  record.Set(0, 2, 4, 1000);  // outside the periods chosen
  record.Set(0, 16, 4, 7.5);
  record.Set(1, 9, 4, 99);  // another year
  TStatisticsRows rows(0, 4, 9, 11);
  const std::array<Currency, 17> row = rows.Row(record);
  // 10 + 20 + 30 = 60, and divided by three periods 20. Slot 2 still appears in the row although
  // it is left out of both, and slot 16 is carried over as it is.
  EXPECT_EQ(row[13], Currency::FromInteger(60));
  EXPECT_EQ(row[14], Currency::FromInteger(20));
  EXPECT_EQ(row[2], Currency::FromInteger(1000));
  EXPECT_EQ(row[16], Currency::FromDouble(7.5));
  // AddLastRow adds the row that Row computed last, so the two are called in pairs. The empty
  // record must replace that row with zeros; if the old one remained, the total would be 120
  // instead of 60.
  rows.AddLastRow();
  rows.Row(TStatisticsRecord{});  // a record without statistics: zeros
  rows.AddLastRow();
  EXPECT_EQ(rows.Totals()[13], Currency::FromInteger(60));

  TStatisticsRecord department, first, second;
  first.Set(0, 0, 4, 5);
  second.Set(0, 0, 4, 7.5);
  second.Set(0, 0, 13, 100);  // not a product value kind
  // Each product is added onto the department's record: 5 + 7.5 = 12.5. The 100 stored under kind
  // 13 is not carried over.
  TStatisticsRows::AddProduct(department, first);
  TStatisticsRows::AddProduct(department, second);
  EXPECT_DOUBLE_EQ(department.Get(0, 0, 4), 12.5);
  EXPECT_DOUBLE_EQ(department.Get(0, 0, 13), 0);
}

// Cancels on the first step whose count exceeds the limit and stays cancelled from then on. With a
// limit of 10, the step for 11 returns false.
class TStopAfter : public TReportProgress {
 public:
  explicit TStopAfter(int64_t rows) : rows_(rows) {}
  bool Step(int64_t done, int64_t) override {
    if (done > rows_) cancelled_ = true;
    return !cancelled_;
  }
  bool Cancelled() const override { return cancelled_; }

 private:
  int64_t rows_;
  bool cancelled_ = false;
};

// The settings are reset before each test so that none inherits another's company. The measurer is
// declared before the report because the report is constructed with it, and members are
// initialised in the order of their declaration.
class StatisticsReportTest : public ::testing::Test {
 protected:
  StatisticsReportTest() {
    ResetSettings();
    Settings().Nombre_Empresa = "Comercial Demo, C.A.";
    report.Options.Value = 1;
    report.Options.Estadistica = "Inventario";
    report.Options.PeriodNames[0] = "Enero 2026";
  }
  // The first period holds the row's own code as a number, so n rows add up to n(n+1)/2 there; the
  // second holds 1 for every row. The code must be numeric or std::stod throws. Kind 1 matches
  // Options.Value set above.
  static TStatisticsRecord Record(const TStatisticsMaster& master) {
    TStatisticsRecord record;
    record.Set(0, 0, 1, std::stod(master.Codigo));
    record.Set(0, 1, 1, 1);
    return record;
  }
  static std::vector<TStatisticsMaster> Masters(int count) {
    std::vector<TStatisticsMaster> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "PRODUCTO " + std::to_string(i)});
    return rows;
  }
  FontTextMeasurer measurer;
  TqzReporteEstadisticaForm report{measurer};
};

TEST_F(StatisticsReportTest, PagesCarryRowsFooterTotalsSoFarAndGrandTotals) {
  const std::vector<TStatisticsMaster> rows = Masters(100);
  const PreparedPages pages = report.Prepare(rows, Record);
  // More than one page is needed, or the first footer would already hold the grand total and prove
  // nothing about running totals.
  ASSERT_GT(pages.PageCount(), 1);
  EXPECT_THAT(pages.TextsOf(0, "BandaTitulo"), Contains("Estadisticas de Venta"));
  EXPECT_THAT(pages.TextsOf(0, "BandaTitulo"), Contains("Enero 2026"));
  EXPECT_THAT(Trimmed(pages.TextsOf(0, "BandaDetalle")), Contains("7-PRODUCTO 7"));
  EXPECT_THAT(Trimmed(pages.TextsOf(0, "BandaDetalle")), Contains(QString::fromStdString(Format("%15.2N", {Currency::FromInteger(2)})).trimmed()));
  // The first footer: the rows on page 1, and their January sum n(n+1)/2.
  const QStringList footer = Trimmed(pages.TextsOf(0, "QRBand3"));
  const QStringList details = pages.TextsOf(0, "BandaDetalle");
  // A detail row gives 16 texts, so the count divided by 16 is the number of rows on the page. The
  // expected footer follows from it and does not rely on a fixed page capacity.
  const int on_first = static_cast<int>(details.size() / 16);
  EXPECT_THAT(footer, Contains(QString::number(on_first)));
  const QString january = QString::fromStdString(Format("%15.2N", {Currency::FromInteger(on_first * (on_first + 1) / 2)}));
  EXPECT_THAT(footer, Contains(january.trimmed()));
  const QStringList summary = Trimmed(pages.TextsOf(pages.PageCount() - 1, "SummaryBand1"));
  EXPECT_THAT(summary, Contains("100"));
  // All 100 rows: 100 × 101 / 2 = 5050.
  EXPECT_THAT(summary, Contains(QString::fromStdString(Format("%15.2N", {Currency::FromInteger(5050)})).trimmed()));
  EXPECT_EQ(report.NumRegistros, 100);
}

TEST_F(StatisticsReportTest, CancelKeepsTheRowsSoFarAndTheirTotals) {
  TStopAfter stop(10);
  report.Progress = &stop;
  const PreparedPages pages = report.Prepare(Masters(1000), Record);
  // The eleventh step is refused before its row counts, so 10 rows remain and their sum is 10 × 11
  // / 2 = 55. The summary is still printed.
  EXPECT_EQ(report.NumRegistros, 10);
  const QStringList summary = Trimmed(pages.TextsOf(pages.PageCount() - 1, "SummaryBand1"));
  EXPECT_THAT(summary, Contains(QString::fromStdString(Format("%15.2N", {Currency::FromInteger(55)})).trimmed()));
}

TEST_F(StatisticsReportTest, DataLinesLeaveDisabledColumnsOut) {
  report.Options.Desde = 0;
  report.Options.Hasta = 1;
  report.Options.Actual = false;
  // Set before Prepare, which fills DataLines while it runs.
  report.ActiveFileTexto = true;
  report.Prepare(Masters(2), Record);
  const auto a = [](int v) { return QByteArray::fromStdString(Format("%15.2N", {Currency::FromInteger(v)})).trimmed(); };
  // Row 1 has 1 in both periods, hence total 2 and average 1. Each field is followed by a tab, and
  // the columns that are off leave no empty field behind. Two rows give exactly two line ends, so
  // there is no heading line.
  const QByteArray expected_first = "1-PRODUCTO 1\t" + a(1) + "\t" + a(1) + "\t" + a(2) + "\t" + a(1) + "\t\r\n";
  EXPECT_TRUE(report.DataLines.startsWith(expected_first)) << report.DataLines.toStdString();
  EXPECT_EQ(report.DataLines.count("\r\n"), 2);
}

}  // namespace estadistica_tests
