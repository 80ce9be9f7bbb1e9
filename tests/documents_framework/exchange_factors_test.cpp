// The exchange factors without display: date windows, the statement, the
// average, the choice of rows a close writes and the column sizing.
#include "documents/framework/exchange_factors.h"

#include <gtest/gtest.h>

namespace {

std::string Sql(TDateTime date) {
  std::string text;
  ConvertSQLDate(text, date);
  return text;
}

TEST(ExchangeFactors, DateWindowsOfTheWorkingDate) {
  struct Case {
    int kind;
    TDateTime working;
    const char* from;
    const char* to;
  } cases[] = {
      {kCambiosSemana, EncodeDate(2024, 4, 14), "2024-04-08", "2024-04-14"},  // a Sunday
      {kCambiosSemana, EncodeDate(2024, 4, 8), "2024-04-08", "2024-04-14"},   // the Monday itself
      {kCambiosSemana, EncodeDate(2024, 3, 2), "2024-02-26", "2024-03-03"},   // across a month
      {kCambiosMes, EncodeDate(2024, 2, 10), "2024-02-01", "2024-02-29"},
      {kCambiosMes, EncodeDate(2023, 2, 10), "2023-02-01", "2023-02-28"},
      {kCambiosMes, EncodeDate(2024, 12, 31), "2024-12-01", "2024-12-31"},
      {kCambiosDia, EncodeDate(2024, 4, 14) + 0.75, "2024-04-14", "2024-04-14"},
      {kCambiosPeriodo, EncodeDate(2024, 4, 14), "2024-01-01", "2024-12-31"},
  };
  for (const Case& c : cases) {
    const TRangoFechas r = RangoCambios(c.kind, c.working, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
    EXPECT_EQ(Sql(r.Desde), c.from) << c.kind << " " << Sql(c.working);
    EXPECT_EQ(Sql(r.Hasta), c.to) << c.kind << " " << Sql(c.working);
  }
  EXPECT_EQ(Sql(EncodeDate(987, 3, 4)), "0987-03-04");
}

TEST(ExchangeFactors, StatementAsTheWindowJoinsIt) {
  EXPECT_EQ(SentenciaCambios(EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29)),
            "SELECT DISTINCT FTI_FACTORREFERENCIA,FTI_FECHAEMISION FROM SOperacionInv WHERE (FTI_TIPO=11) AND "
            "(FTI_FACTORREFERENCIA>0.00) AND  (FTI_FECHAEMISION>='2024-02-01') AND "
            "(FTI_FECHAEMISION<='2024-02-29')  ORDER BY FTI_FECHAEMISION DESC");
}

TEST(ExchangeFactors, AverageAndChangedFactors) {
  auto node = [](const char* actual, const char* nuevo) {
    TNodoNonedas n;
    n.ActualFactor = Curr(actual);
    n.NewFactor = Curr(nuevo);
    return n;
  };
  EXPECT_EQ(PromedioCambios({node("0", "36.10"), node("0", "36.20"), node("0", "36.60")}), Curr("36.30"));
  EXPECT_EQ(PromedioCambios({node("0", "1"), node("0", "1"), node("0", "2")}), Curr("1.3333"));
  EXPECT_EQ(PromedioCambios({}), Currency());
  EXPECT_FALSE(FactorCambiado(node("36.5", "36.5")));
  EXPECT_TRUE(FactorCambiado(node("36.5", "36.5001")));
  EXPECT_TRUE(FactorCambiado(node("36.5", "30")));
}

TEST(ExchangeFactors, ColumnsTakeTheTitlesWidthsAndFillTheHeader) {
  auto widths = [](int32_t header) {
    std::vector<int32_t> w;
    for (const TGridSection& s : ColumnasMonedas(header, 0.2, TitulosMonedas())) w.push_back(s.Width);
    return w;
  };
  // 100, 30, 50, 50 (230) widened by 370: parts 160, 48, 80, 80 and the
  // remainder 2 to the first column.
  EXPECT_EQ(widths(600), (std::vector<int32_t>{262, 78, 130, 130}));
  // The first column capped at trunc(200 x 0.2) = 40: 170 widened by 30.
  EXPECT_EQ(widths(200), (std::vector<int32_t>{49, 35, 58, 58}));
  // Narrowed: the first capped at 23, 153 narrowed by 38 (parts 5, 7, 12,
  // 12, truncated; narrowing gives no remainder).
  EXPECT_EQ(widths(115), (std::vector<int32_t>{18, 23, 38, 38}));
  const std::vector<TGridSection> sections = ColumnasMonedas(600, 0.2, TitulosMonedas());
  EXPECT_EQ(sections[1].Text, "Ultima actualización");
}

}  // namespace
