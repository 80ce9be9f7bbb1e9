// The closed periods of the earlier-periods comparative on fixture folders
// (their SResumen.DAT as period closing leaves them), the six-column check,
// the column lists and the current period's sub-period dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "reports/comparative_periods.h"
#include "tests/core/period_summary.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;

// Builds closed periods as folders under the fixture's temporary directory. Settings is shared, so
// the constructor points both paths there before a test calls Load.
class ComparativePeriodsTest : public ReportFixture {
 protected:
  ComparativePeriodsTest() {
    Settings().DATABASEPATH = dir_.path() + "/";
    Settings().HISTORICOPATH = "Empre001\\Historia\\";
  }
  // Every period gets the same dates, so the tests can tell old from new only by the number in the
  // folder name. A smaller size makes a summary cut short.
  void AddPeriod(const std::string& folder, std::size_t size = 2 * kRegMasterOperacionesSize) {
    WritePeriodSummary(dir_.File("Empre001/Historia/" + folder), EncodeDate(2020, 1, 1), EncodeDate(2020, 12, 31),
                       "Período " + folder, size);
  }
  void AddPeriods(int count) {
    for (int i = 1; i <= count; ++i) AddPeriod("PERIODO_" + std::to_string(i));
  }
  static std::vector<std::string> Numbers(const TComparativePeriods& p) {
    std::vector<std::string> out;
    for (const auto& e : p.Entries()) out.push_back(e.Number);
    return out;
  }
  static std::vector<bool> Ticks(const TComparativePeriods& p) {
    std::vector<bool> out;
    for (const auto& e : p.Entries()) out.push_back(e.Ticked);
    return out;
  }
  // Ticks exactly the periods numbered in `numbers`.
  static void Tick(TComparativePeriods& p, const std::vector<std::string>& numbers) {
    // Sets every entry, on or off, because Load has already ticked some by itself and those would
    // otherwise stay.
    for (std::size_t i = 0; i < p.Entries().size(); ++i) {
      const std::string& n = p.Entries()[i].Number;
      p.SetTicked(i, std::find(numbers.begin(), numbers.end(), n) != numbers.end());
    }
  }
};

TEST_F(ComparativePeriodsTest, SevenPeriodsTickTheFiveNewestAndPassWithTheCurrentPeriod) {
  AddPeriods(7);
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  // Five earlier periods and the current one fill the six columns, so Load ticks only the five
  // with the highest numbers, 3 to 7. Current() is the index of the newest, 6.
  EXPECT_EQ(Ticks(p), (std::vector<bool>{false, false, true, true, true, true, true}));
  EXPECT_EQ(p.Current(), 6);
  EXPECT_EQ(p.Entries()[6].Node.Name, "Período PERIODO_7");
  EXPECT_EQ(p.Entries()[6].Node.DataPathL, "Empre001\\Historia\\PERIODO_7\\");
  EXPECT_EQ(p.OkAgrupa(1, true), "");
  EXPECT_TRUE(p.Warning().empty());
}

TEST_F(ComparativePeriodsTest, NumbersSortPaddedAndTheLowerCaseWordIsNotAPeriod) {
  AddPeriods(13);
  AddPeriod("periodo_14");
  AddPeriod("Otros");
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  // The order comes from Key, the number padded with zeros on the left. Sorted as plain text, "10"
  // would come before "2".
  EXPECT_EQ(Numbers(p), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                  "13"}));
  EXPECT_EQ(p.Entries()[1].Key, "000000000000002");
}

TEST_F(ComparativePeriodsTest, AShortSummaryIsNamedAndTheOtherPeriodsStayListed) {
  AddPeriods(3);
  AddPeriod("PERIODO_4", 100);
  // Both sizes are too short to be read. Load still succeeds with the other three, and the warning
  // must name each folder left out.
  AddPeriod("PERIODO_5", 3279);
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  EXPECT_EQ(Numbers(p), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_NE(p.Warning().find("PERIODO_4"), std::string::npos) << p.Warning();
  EXPECT_NE(p.Warning().find("PERIODO_5"), std::string::npos) << p.Warning();
}

TEST_F(ComparativePeriodsTest, NoFolderAtAllListsNothing) {
  TComparativePeriods p;
  // False means there is nothing to list, and Current() is then -1, which must not be used as an
  // index.
  EXPECT_FALSE(p.Load());
  EXPECT_EQ(p.Current(), -1);
  EXPECT_EQ(p.OkAgrupa(1, true), "") << "the other options: the current period alone";
}

TEST_F(ComparativePeriodsTest, TheSixColumnCheck) {
  AddPeriods(13);
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  struct Case {
    int ticked, groups;
    bool actual;
    const char* message;
  };
  // The ticked count is divided by the group size without the remainder, and the current period
  // adds one column. 12 in twos gives 6 + 1 = 7, too many; 11 gives 5 + 1 = 6 and passes; 13
  // without the current period gives 6. With nothing ticked, the current period alone is enough.
  for (const Case& c : {Case{12, 2, true, "Solo pueden incluirse un máximo de 6 períodos."},
                        Case{11, 2, true, ""}, Case{13, 2, false, ""}, Case{6, 1, true, "Solo pueden incluirse un máximo de 6 períodos."},
                        Case{0, 1, false, "No existen períodos seleccionados."}, Case{0, 1, true, ""}}) {
    for (std::size_t i = 0; i < p.Entries().size(); ++i) p.SetTicked(i, static_cast<int>(i) < c.ticked);
    EXPECT_EQ(p.OkAgrupa(c.groups, c.actual), c.message) << c.ticked << " / " << c.groups << " / " << c.actual;
  }
}

TEST_F(ComparativePeriodsTest, ColumnListsGroupTheTickedPeriodsOldestFirst) {
  AddPeriods(13);
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  Tick(p, {"3", "4", "5", "7", "9"});
  // Groups run over the ticked periods, not over consecutive numbers, so 5 and 7 share a column.
  // Each number is followed by a comma, a last group may be incomplete, and unused columns stay
  // empty.
  EXPECT_EQ(p.Agrupar(2), (std::array<std::string, 6>{"3,4,", "5,7,", "9,", "", "", ""}));
  // Thirteen in twos: the thirteenth (newest) is not sent.
  p.MarcarTodos();
  const std::array<std::string, 6> columns = p.Agrupar(2);
  EXPECT_EQ(columns[0], "1,2,");
  EXPECT_EQ(columns[5], "11,12,");
}

TEST_F(ComparativePeriodsTest, PopUpMarking) {
  AddPeriods(13);
  TComparativePeriods p;
  ASSERT_TRUE(p.Load());
  // The result is not the number of ticks left: it is 1 with nothing ticked.
  EXPECT_EQ(p.DesmarcarTodos(), 1);
  EXPECT_EQ(p.TickedCount(), 0);
  EXPECT_EQ(p.MarcarTodos(), 13);
  EXPECT_EQ(p.TickedCount(), 13);
  // The marking starts afresh from the newest end: of 13 ticked periods the ten newest stay,
  // indexes 3 to 12, and index 2 loses its tick.
  p.MarcarXPeriodos(2, true);  // 2 × (6 − 1)
  EXPECT_EQ(p.TickedCount(), 10);
  EXPECT_FALSE(p.Entries()[2].Ticked);
  EXPECT_TRUE(p.Entries()[3].Ticked);
  p.MarcarXPeriodos(3, false);  // 18 asked, 13 there
  EXPECT_EQ(p.TickedCount(), 13);
  // Text that is no number, an empty text and zero all give 1, so the group size can be used as a
  // divisor.
  EXPECT_EQ(TComparativePeriods::GroupSize("x"), 1);
  EXPECT_EQ(TComparativePeriods::GroupSize(""), 1);
  EXPECT_EQ(TComparativePeriods::GroupSize("0"), 1);
  EXPECT_EQ(TComparativePeriods::GroupSize("12"), 12);
}

TEST_F(ComparativePeriodsTest, SubPeriodDates) {
  struct Case {
    TDateTime start, end;
    std::vector<std::string> dates;
  };
  // Six columns need six starts and the last one's end, a day before a seventh start. A year steps
  // by months. A single month steps by seven days and may pass its own end, here to 11/04. Each
  // step starts from the date before it: 31/01 becomes 29/02, and the day then stays 29, ending on
  // 28/07.
  for (const Case& c :
       {Case{EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31),
             {"01/01/2026", "01/02/2026", "01/03/2026", "01/04/2026", "01/05/2026", "01/06/2026", "30/06/2026"}},
        Case{EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31),
             {"01/03/2026", "08/03/2026", "15/03/2026", "22/03/2026", "29/03/2026", "05/04/2026", "11/04/2026"}},
        Case{EncodeDate(2024, 1, 31), EncodeDate(2024, 12, 31),
             {"31/01/2024", "29/02/2024", "29/03/2024", "29/04/2024", "29/05/2024", "29/06/2024", "28/07/2024"}}}) {
    const std::array<TDateTime, 7> dates = InitFechasComparacion(c.start, c.end);
    std::vector<std::string> texts;
    for (TDateTime d : dates) texts.push_back(FormatDateTime("dd/mm/yyyy", d));
    EXPECT_EQ(texts, c.dates);
  }
}

}  // namespace
