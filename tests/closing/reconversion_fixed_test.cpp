// The fixed-balances unit: its former copy, the rows it converts by type,
// and a second pass of the same journal.
#include "closing/reconversion_fixed.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/cost_record.h"
#include "core/maintenance/running_totals.h"
#include "core/statistics_record.h"
#include "tests/closing/reconversion_fixture.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

// The account the copy test lists in NationalBanks; AddRow finds its row already present and edits
// it.
constexpr const char* kNacional = "0102-0000-00-0000000001";

class ReconversionFixedTest : public ReconversionTest {
 protected:
  // Writes one SFixed row whose statistics hold 7 in every cell but one. The uniform 7 shows which
  // columns a conversion touched: a count column still reads 7 afterwards, an amount column does
  // not.
  void AddRow(const char* type, const char* code, const char* saldo, double amount_column) {
    TStatisticsRecord statistics;
    for (int year = 0; year < 3; ++year)
      for (int row = 0; row < 17; ++row)
        for (int column = 0; column < 21; ++column) statistics.Set(year, row, column, 7);
    // Year 0, row 16 is the row Statistic reads back, so this value is the one seen at column 1.
    statistics.Set(0, 16, 1, amount_column);
    const std::string blob = statistics.ToBlob();
    // The demo company has the row of its national account already.
    TNUXTORTable t;
    ASSERT_TRUE(OpenFolderTable(t, Data(), "SFixed", true));
    t.SetIndexName("");
    // The key is type, then code. An existing row is edited and keeps its key; adding a second row
    // with the same key is avoided.
    if (t.FindKey({nuxtor::Variant(std::string(type)), nuxtor::Variant(std::string(code))})) {
      t.Edit();
    } else {
      t.Append();
      t.FieldByName("FX_TIPO")->SetAsString(type);
      t.FieldByName("FX_CODIGO")->SetAsString(code);
    }
    {
      t.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FX_SALDO")->SetAsCurrency(Curr(saldo));
      t.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(Curr(saldo));
      t.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
      // Arbitrary bytes that the conversion has to carry over unchanged; the copy test compares
      // them afterwards.
      t.FieldByName("FX_LASTOPERATION")->SetAsBytes({1, 2, 3});
    }
    t.Post();
  }
  // Leaves the table positioned on the row found, ready for field reads. It uses EXPECT because
  // googletest's ASSERT macros need a function returning void; a missing row is thus reported, but
  // the caller still goes on.
  TNUXTORTable& Fixed(const std::string& type, const std::string& code) {
    TNUXTORTable& t = Open("SFixed");
    t.SetIndexName("");
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(type), nuxtor::Variant(code)})) << type << code;
    return t;
  }
  double Statistic(TNUXTORTable& t, int column) {
    const std::vector<uint8_t> bytes = t.FieldByName("FX_ESTADISTICA")->AsBytes();
    // The view borrows the local vector's memory, so bytes has to be a named variable that
    // outlives the parse.
    return TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .Get(0, 16, column);
  }
};

// Margins are worked out again from the converted average cost, 6, and not from the current cost,
// 6.5, which would give 18.75 and 2.5 in place of 25 and 3. The tax is 16 % of 8, or 1.28, and the
// total 8 + 1.28 = 9.28.
TEST(ReconversionFixedCosts, MarginsTaxesAndTotalsFollowTheConvertedPrice) {
  TReconversionContext context;
  TFixedConversion fixed(context);
  // Zeroing everything leaves PorcUtil false in the second price, which is what makes its margin
  // an amount rather than a percentage.
  RegCostos costs{};
  costs.CostoPromedioBs = Curr("6000");
  costs.CostoActualBs = Curr("6500");
  costs.MImpuesto1 = Curr("16");
  costs.PorcentImp1 = true;
  costs.Precios[0].SinImpuesto = Curr("8000");
  costs.Precios[0].PorcUtil = true;
  costs.Precios[0].TipoRound = 3;
  costs.Precios[1].SinImpuesto = Curr("9000");
  fixed.ConvertCostos(costs);
  EXPECT_EQ(costs.CostoPromedioBs, Curr("6"));
  EXPECT_EQ(costs.CostoActualBs, Curr("6.5"));
  EXPECT_EQ(costs.Precios[0].SinImpuesto, Curr("8"));
  EXPECT_EQ(costs.Precios[0].Utilidad, Curr("25")) << "100 − 6 ÷ 8 × 100";
  EXPECT_EQ(costs.Precios[0].MtoImpuesto1, Curr("1.28"));
  EXPECT_EQ(costs.Precios[0].TotalPrecio, Curr("9.28"));
  EXPECT_EQ(costs.Precios[0].TipoRound, 0);
  EXPECT_EQ(costs.Precios[1].Utilidad, Curr("3")) << "an amount margin: 9 − 6";
}

// Two rows of the same type and figures differ only in whether their code is in NationalBanks, so
// any difference in the outcome comes from that list. The same journal is then used for a second
// run.
TEST_F(ReconversionFixedTest, TheCopyConvertsNationalBanksKeepsEveryFieldAndTheFormerTableSurvivesOnce) {
  AddRow("6", kNacional, "500000", 1000);
  AddRow("6", "EXTRANJERA", "500000", 1000);
  // Taken before the conversion, as it is later compared with SFixedORG after both the first and
  // the second run.
  const std::vector<std::string> former = Rows("SFixed");
  TReconversionJournal journal(Data());
  journal.Create({}, "", {});
  TReconversionContext context = Context();
  context.Conditions.NationalBanks = {kNacional};
  {
    TFakeSteps steps;
    // The last argument is null on this first run; the second run passes the journal's contents
    // there instead.
    TReconversionUnits units(context, steps, &journal, nullptr);
    TFixedConversion(context).Run(units);
  }
  {
    TNUXTORTable& national = Fixed("6", kNacional);
    EXPECT_EQ(national.FieldByName("FX_SALDO")->AsCurrency(), Curr("500"));
    EXPECT_EQ(national.FieldByName("FX_SALDOMONEDAEXT")->AsCurrency(), Curr("500"));
    EXPECT_DOUBLE_EQ(Statistic(national, 1), 1.0) << "an amount column";
    EXPECT_DOUBLE_EQ(Statistic(national, 2), 7.0) << "a count column stays";
    // 7 ÷ 1,000 is 0.007, which rounds to 0.01 at two decimals.
    EXPECT_DOUBLE_EQ(Statistic(national, 0), 0.01) << "7 ÷ 1,000 by the amount rule";
    EXPECT_EQ(national.FieldByName("FX_LASTOPERATION")->AsBytes(), (std::vector<uint8_t>{1, 2, 3}));
    TNUXTORTable& foreign = Fixed("6", "EXTRANJERA");
    EXPECT_EQ(foreign.FieldByName("FX_SALDO")->AsCurrency(), Curr("500000")) << "a foreign account is left";
    EXPECT_DOUBLE_EQ(Statistic(foreign, 1), 1000.0);
    // The tables opened through Fixed are closed before the folder's tables are compared and the
    // conversion runs again.
    CloseAll();
  }
  EXPECT_EQ(Rows("SFixedORG"), former) << "the former table, BLOBs included";
  EXPECT_EQ(Rows("SFixed").size(), former.size());
  // The working copy must not stay behind under its temporary name once the converted table is in
  // place.
  for (const fs::directory_entry& entry : fs::directory_iterator(DataDir()))
    EXPECT_EQ(entry.path().filename().string().find("SFixedTMP"), std::string::npos);

  // The same journal again (a resume): nothing is divided twice and the
  // former copy is not replaced by the converted table.
  const std::vector<std::string> converted = Rows("SFixed");
  // Read after the first run, so it holds what that run recorded. Without it the second pass could
  // not tell the unit was done: a balance of 500 divided again would be 0.5.
  const TJournalContents read = journal.Read();
  TFakeSteps steps;
  TReconversionUnits again(context, steps, &journal, &read);
  TFixedConversion(context).Run(again);
  EXPECT_EQ(Rows("SFixed"), converted);
  // Had the second pass copied the table again, the national balance here would be 500 instead of
  // 500,000.
  EXPECT_EQ(Rows("SFixedORG"), former);
}

}  // namespace

namespace {

// A title names a count ("No. …", "… #", "… ?") or the currency's rate:
// its column is not converted; every other column holds an amount.
template <size_t N>
std::vector<int> AmountColumnsByTitle(const std::array<std::string, N>& titles) {
  // Indexes are gathered in ascending order, and the vector comparison in the test depends on
  // order as well as content. An empty title matches none of the count marks, so its column is
  // taken as an amount.
  std::vector<int> columns;
  for (size_t i = 0; i < N; ++i) {
    const std::string& title = titles[i];
    const bool count = title.starts_with("No. ") || title.find('#') != std::string::npos ||
                       title.find('?') != std::string::npos || title.starts_with("Tasa de cambio");
    if (!count) columns.push_back(static_cast<int>(i));
  }
  return columns;
}

// Ties the columns chosen by StatisticsAmountColumns to the titles in the settings: a title
// changed from an amount to a count, or a column added, fails here until both agree. The
// characters are the row types AddRow stores in FX_TIPO, such as '6' for the bank rows and '9' for
// the customer's.
TEST(ReconversionFixedCosts, EveryRowTypeConvertsExactlyTheAmountColumnsOfItsTitles) {
  const TKelvoSettings& s = Settings();
  const std::vector<std::pair<char, std::vector<int>>> types = {
      {'1', AmountColumnsByTitle(s.TitCategoria)},    {'B', AmountColumnsByTitle(s.TitInventario)},
      {'2', AmountColumnsByTitle(s.TitZonas)},        {'3', AmountColumnsByTitle(s.TitDepositos)},
      {'4', AmountColumnsByTitle(s.TitMonedas)},      {'5', AmountColumnsByTitle(s.TitVendedores)},
      {'6', AmountColumnsByTitle(s.TitBancos)},       {'7', AmountColumnsByTitle(s.TitBeneficiarios)},
      {'8', AmountColumnsByTitle(s.TitConceptos)},    {'9', AmountColumnsByTitle(s.TitClientes)},
      {'A', AmountColumnsByTitle(s.TitProveedores)},  {'C', AmountColumnsByTitle(s.TitTarjetas)},
  };
  for (const auto& [type, expected] : types) EXPECT_EQ(StatisticsAmountColumns(type), expected) << type;
}

}  // namespace

namespace {

// The customer's stored balance is deliberately unrelated to the ledger. Dividing 999,999,999 by
// 1,000 would give about 1,000,000, so the expected 4,000 can only come from summing the
// receivables.
TEST_F(ReconversionFixedTest, CustomerBalancesComeFromTheConvertedLedger) {
  Add("Scuentasxcobrar", [](TNUXTORTable& t) {
    t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    t.FieldByName("FCC_NUMERO")->SetAsString("SALDO");
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("4000000"));
  });
  // Transaction type 6 is summed apart as an advance: it reaches Adelanto and does not reduce the
  // 4,000 of Saldo.
  Add("Scuentasxcobrar", [](TNUXTORTable& t) {
    t.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    t.FieldByName("FCC_NUMERO")->SetAsString("ADELANTO");
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(6);
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("1000000"));
  });
  AddRow("9", "C0001", "999999999", 0);
  TReconversionContext context = Context();
  TFakeSteps steps;
  TReconversionUnits units(context, steps, nullptr, nullptr);
  // The ledger is converted before the fixed balances, because Run takes the customer's sums from
  // it; unconverted rows would still add up to 4,000,000.
  units.Table(Data(), "Scuentasxcobrar", 8, false);
  TFixedConversion(context).Run(units);
  TNUXTORTable& ledger = Open("Scuentasxcobrar");
  const TLedgerBalances sums = SumLedgerBalances(ledger, "FCC", "C0001");
  // Checked against literal amounts first, so that the later comparisons with sums rest on known
  // figures.
  EXPECT_EQ(sums.Saldo, Curr("4000")) << "4,000,000.00 converted";
  EXPECT_EQ(sums.Adelanto, Curr("1000"));
  TNUXTORTable& customer = Fixed("9", "C0001");
  EXPECT_EQ(customer.FieldByName("FX_SALDO")->AsCurrency(), sums.Saldo) << "equal to the converted receivables";
  // AddRow does not set this field, so the 1,000 has to be written by the conversion.
  EXPECT_EQ(customer.FieldByName("FX_SALDOADELANTO")->AsCurrency(), sums.Adelanto);
}

}  // namespace
