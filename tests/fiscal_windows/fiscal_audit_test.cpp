// The gap walk of the fiscal numbering audit, its statement and its series,
// without a display or a database.
#include "fiscal/windows/fiscal_audit.h"

#include <gtest/gtest.h>

#include "core/prompt_service.h"

namespace {

// Each pair is a number and a day of March 2025. The order is kept as written, and tests use that
// to hand over rows in text order.
std::vector<TFilaAuditoria> Rows(std::initializer_list<std::pair<const char*, int>> rows) {
  std::vector<TFilaAuditoria> filas;
  for (const auto& [number, day] : rows) filas.push_back({number, EncodeDate(2025, 3, day)});
  return filas;
}

std::vector<std::string> Numbers(const TResultadoAuditoria& r) {
  std::vector<std::string> numbers;
  for (const TNodoAuditoria& n : r.Faltantes) numbers.push_back(n.Numero);
  return numbers;
}

// Questions are kept in `asked`, so a test can prove both that a large gap asks and that a small
// one does not.
class FiscalAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(text);
      return answer;
    });
  }
  // The handler holds `this`, so it is removed before the fixture goes.
  void TearDown() override { SetMessageDlgHandler({}); }
  TAuditoriaFiscal audit;
  std::vector<std::string> asked;
  TModalResult answer = mrYes;
};

TEST_F(FiscalAuditTest, GapsAreListedDatedAsTheDocumentAfterThem) {
  const auto r = audit.Recorrer(Rows({{"00000101", 1}, {"00000102", 2}, {"00000105", 5}, {"00000106", 6}}));
  EXPECT_EQ(Numbers(r), (std::vector<std::string>{"00000103", "00000104"}));
  EXPECT_EQ(r.Faltantes[0].Fecha, EncodeDate(2025, 3, 5));
  EXPECT_EQ(r.Faltantes[1].Fecha, EncodeDate(2025, 3, 5));
  EXPECT_TRUE(asked.empty());

  // Ultimo is the last number read, 110, although 104 to 109 are missing before it.
  const auto complete = audit.Recorrer(Rows({{"00000101", 1}, {"00000102", 1}, {"00000103", 1}, {"00000110", 2}}));
  EXPECT_EQ(complete.Primero, "00000101");
  EXPECT_EQ(complete.Ultimo, "00000110");
  const auto whole = audit.Recorrer(Rows({{"00000101", 1}, {"00000102", 1}, {"00000103", 1}}));
  EXPECT_TRUE(whole.HayFilas);
  EXPECT_TRUE(whole.Faltantes.empty());
  EXPECT_EQ(whole.Ultimo, "00000103");
  // HayFilas tells an empty range from one without gaps, since both have no missing numbers.
  EXPECT_FALSE(audit.Recorrer({}).HayFilas);
}

TEST_F(FiscalAuditTest, ALargeGapIsAskedForAndARefusalLeavesOnlyIt) {
  answer = mrNo;
  // From 100 to 251 there are 251 - 100 - 1 = 150 missing numbers. Refusing them does not stop the
  // walk: it goes on from 251 and still finds 252.
  const auto r = audit.Recorrer(Rows({{"00000100", 1}, {"00000251", 2}, {"00000253", 3}}));
  EXPECT_EQ(asked, (std::vector<std::string>{"Serán insertados un total de 150. Confirme su selección."}));
  EXPECT_EQ(Numbers(r), (std::vector<std::string>{"00000252"}));
  answer = mrYes;
  EXPECT_EQ(audit.Recorrer(Rows({{"00000100", 1}, {"00000251", 2}})).Faltantes.size(), 150u);
}

TEST_F(FiscalAuditTest, NumbersThatDoNotConvertTakeNoPart) {
  // A first row that does not convert used to leave the expected number at 0.
  auto r = audit.Recorrer(Rows({{"ANULA", 1}, {"00000101", 2}, {"00000103", 3}}));
  EXPECT_EQ(Numbers(r), (std::vector<std::string>{"00000102"}));
  // The first number is that of the first row that converts, and the text row before it creates no
  // gap.
  EXPECT_EQ(r.Primero, "00000101");
  EXPECT_TRUE(asked.empty());
  // Text order puts "100" before "99": a gap below zero lists nothing.
  r = audit.Recorrer(Rows({{"100", 1}, {"99", 2}}));
  // After 100 comes 99, a gap of 99 - 100 - 1 = -2. The row still counts as the last one read.
  EXPECT_TRUE(r.Faltantes.empty());
  EXPECT_EQ(r.Ultimo, "99");
}

TEST_F(FiscalAuditTest, AHugeGapReportsProgressAndYieldsEveryThousandNumbers) {
  int yields = 0;
  // Starting below zero lets a first report of 0 pass the check that progress never goes back.
  int last = -1;
  audit.ProcesarMensajes = [&yields] { ++yields; };
  audit.Progreso = [&last](int percent) {
    EXPECT_GE(percent, last);
    last = percent;
  };
  const auto r = audit.Recorrer(Rows({{"00000001", 1}, {"01000002", 2}}));
  ASSERT_EQ(r.Faltantes.size(), 1000000u);
  EXPECT_EQ(r.Faltantes.front().Numero, "00000002");
  // The eight digits with their leading zeros are kept through the whole gap.
  EXPECT_EQ(r.Faltantes.back().Numero, "01000001");
  EXPECT_EQ(last, 100);
  // One yield per thousand of the 1,000,000 numbers listed.
  EXPECT_EQ(yields, 1000);
}

TEST_F(FiscalAuditTest, StatementAndSeries) {
  // The kind is written into the text twice, while the dates are parameters.
  EXPECT_EQ(TAuditoriaFiscal::Sentencia("", 11, false),
            "SELECT FTI_DOCUMENTO, FTI_FECHAEMISION FROM SOperacionInv WHERE((FTI_TIPO=11) OR (FTI_TIPO=11) ) AND  "
            "(FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin)  AND (FTI_STATUS=1)  AND (FTI_VISIBLE=True) "
            "ORDER BY FTI_DOCUMENTO ");
  // The first argument goes straight before the table's name.
  EXPECT_NE(TAuditoriaFiscal::Sentencia("H2024", 12, true).find("FROM H2024SOperacionInv WHERE((FTI_TIPO=12)"),
            std::string::npos);
  // The series is a parameter, so a quote inside it cannot break the statement.
  EXPECT_NE(TAuditoriaFiscal::Sentencia("", 12, true).find(" AND (FTI_SERIE=:Serie) ORDER BY"), std::string::npos);
  // The first entry is not a series and is skipped, so a list with nothing else has none.
  EXPECT_TRUE(TAuditoriaFiscal::SeriesActivas({"EMPRESA"}).empty());
  EXPECT_EQ(TAuditoriaFiscal::SeriesActivas({"EMPRESA", "A", "B'1"}), (std::vector<std::string>{"A", "B'1"}));
}

}  // namespace
