/*
 * Checks which closed periods LoadPeriodosHistorico picks for a date range and in what order.
 * AddPeriod writes a summary with the first and last day into a folder under the history path; the
 * call is given the dates alone, so settings and folders must be in place before it. The end days
 * of a period and of the range count as included.
 */
#include "inquiry/history/history_periods.h"

#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/core/period_summary.h"
#include "tests/support/temp_dir.h"

namespace {

class HistoryPeriodsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    Settings().HISTORICOPATH = "Empre001\\Historia\\";
  }
  void AddPeriod(const std::string& folder, TDateTime inicio, TDateTime final) {
    WritePeriodSummary(dir.File("Empre001/Historia/" + folder), inicio, final, folder,
                       2 * kRegMasterOperacionesSize);
  }
  static std::vector<std::string> Names(const std::vector<TNodoHistorico>& periods) {
    std::vector<std::string> names;
    for (const auto& period : periods) names.push_back(period.Name);
    return names;
  }

  kelvo_test::TempDir dir;
};

TEST_F(HistoryPeriodsTest, PeriodsSharingADayWithTheRangeTakePartNewestFirst) {
  AddPeriod("PERIODO_1", EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31));
  AddPeriod("PERIODO_2", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
  AddPeriod("PERIODO_3", EncodeDate(2025, 1, 1), EncodeDate(2025, 6, 30));
  // Has the dates of PERIODO_2, so the first three cases would list it too if its lower-case name
  // were accepted.
  AddPeriod("periodo_4", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));  // not a period folder here
  // The second range is two days long, the last of one period and the first of the next, and so
  // takes both. The fourth begins the day after PERIODO_3 ends and takes none.
  const struct {
    const char* name;
    TDateTime desde, hasta;
    std::vector<std::string> periods;
  } cases[] = {
      {"inside one period", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31), {"PERIODO_2"}},
      {"across two", EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1), {"PERIODO_2", "PERIODO_1"}},
      {"all", EncodeDate(2020, 1, 1), EncodeDate(2030, 1, 1), {"PERIODO_3", "PERIODO_2", "PERIODO_1"}},
      {"none", EncodeDate(2025, 7, 1), EncodeDate(2025, 7, 31), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Names(LoadPeriodosHistorico(c.desde, c.hasta)), c.periods);
  }
}

}  // namespace
