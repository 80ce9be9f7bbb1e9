// The statistics' reading on an installed company: the current period's
// headers through the query, and a closed period computed once, stored in
// its summary and read back without a query; purchases stored apart; a
// second station or a cancel stores nothing.
#include "inquiry/history/sales_statistics_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/path_mapper.h"
#include "core/period_day_records.h"
#include "tests/inquiry_history/history_fixture.h"

namespace {

class SalesStatisticsRunTest : public HistoryViewTest {
 protected:
  void AddHeader(int32_t kind, TDateTime emission, const char* bruto) {
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, "SOperacionInv" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    t.Append();
    t.FieldByName("FTI_DOCUMENTO")->SetAsString(Format("%8.8d", {++number_}));
    t.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(emission);
    t.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    t.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr(bruto));
    t.Post();
  }
  // Closing leaves the current period without the closed one's documents.
  void ClosePeriod() {
    ClosePeriod2025();
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, "SOperacionInv" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
  }
  std::vector<TNodoHistorico> Periods() { return ListPeriodos(); }
  std::string Summary() {
    std::ifstream file(folder + "/Empre001/Historia/PERIODO_2025/SResumen" + Settings().EXTDATOS, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // Sales (or purchases) of the whole of 2025 and 2026, consolidated value 1.
  Currency Run(bool compras, int& queries, const std::function<bool()>& cancelled = {}) {
    TSalesStatistics stats;
    stats.ActivarCompras = compras;
    TSalesStatisticsRun run(sistema(), stats);
    run.Cancelled = cancelled;
    run.LoadOperaciones(0, 0);
    run.QueryHistoricos(Periods(), 0, 0);
    queries = run.QueriesRun;
    stats.MoveDataActual(0, true);
    return stats.ArregloTotales[1];
  }
  int number_ = 0;
};

TEST_F(SalesStatisticsRunTest, TheCurrentPeriodEndsBeforeTheNextMidnight) {
  AddHeader(11, EncodeDate(2026, 2, 1) + EncodeTime(10, 0, 0, 0), "100");
  AddHeader(12, EncodeDate(2026, 2, 2) + EncodeTime(23, 59, 59, 0), "30");
  AddHeader(11, EncodeDate(2026, 2, 3), "1000");  // midnight after "to"
  AddHeader(6, EncodeDate(2026, 2, 1), "7");      // a purchase
  TSalesStatistics stats;
  TSalesStatisticsRun run(sistema(), stats);
  run.LoadOperaciones(EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 2));
  EXPECT_EQ(run.QueriesRun, 1);
  ASSERT_EQ(stats.ListaOperaciones.size(), 2u);
  stats.Sort();
  stats.MoveDataActual(0, true);
  EXPECT_EQ(stats.ArregloTotales[1], Curr("70"));
  EXPECT_EQ(stats.ArregloTotales[9], Curr("1"));
  EXPECT_EQ(stats.ArregloTotales[10], Curr("1"));
}

TEST_F(SalesStatisticsRunTest, AClosedPeriodIsComputedOnceStoredAndReadBackKindByKind) {
  AddHeader(11, EncodeDate(2025, 3, 1), "100");
  AddHeader(11, EncodeDate(2025, 3, 1) + EncodeTime(15, 0, 0, 0), "20");
  AddHeader(7, EncodeDate(2025, 4, 1), "5");
  ClosePeriod();
  const std::vector<TNodoHistorico> periods = Periods();
  ASSERT_EQ(periods.size(), 1u);
  TPeriodDayRecords records(ResolvePath(Settings().DATABASEPATH + periods[0].DataPathL));
  ASSERT_FALSE(records.Done(false));

  int queries = -1;
  EXPECT_EQ(Run(false, queries), Curr("120"));
  EXPECT_EQ(queries, 2);  // the current period and the closed one
  EXPECT_TRUE(records.Done(false));
  EXPECT_FALSE(records.Done(true));
  ASSERT_EQ(records.Read(false).size(), 1u);
  EXPECT_EQ(records.Read(false)[0].OrderDate, "20250301");
  const std::string stored = Summary();

  EXPECT_EQ(Run(false, queries), Curr("120"));
  EXPECT_EQ(queries, 1);  // the closed period read back
  EXPECT_EQ(Summary(), stored);

  EXPECT_EQ(Run(true, queries), Curr("-5"));
  EXPECT_TRUE(records.Done(true));
  EXPECT_EQ(records.Read(true).size(), 1u);
  EXPECT_EQ(records.Read(false).size(), 1u);  // the sales days kept
  EXPECT_EQ(Run(true, queries), Curr("-5"));
  EXPECT_EQ(queries, 1);
  // No temporary or lock file is left beside the summary.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/Empre001/Historia/PERIODO_2025"))
    files += entry.path().filename().string().rfind("SResumen", 0) == 0 ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(SalesStatisticsRunTest, ACancelOrAnotherStationStoringLeavesTheSummaryAsItWas) {
  AddHeader(11, EncodeDate(2025, 3, 1), "100");
  ClosePeriod();
  const std::string before = Summary();
  int queries = 0;
  int asked = 0;
  Run(false, queries, [&] { return ++asked > 0; });  // the first question stops it
  EXPECT_EQ(Summary(), before);

  const std::string lock = folder + "/Empre001/Historia/PERIODO_2025/SResumen.lck";
  std::ofstream(lock) << "";
  EXPECT_EQ(Run(false, queries), Curr("100"));  // shown, not stored
  EXPECT_EQ(Summary(), before);
  std::filesystem::remove(lock);
  EXPECT_EQ(Run(false, queries), Curr("100"));
  EXPECT_NE(Summary(), before);
}

}  // namespace
