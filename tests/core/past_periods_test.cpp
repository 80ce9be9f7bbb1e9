// Closed periods as period closing leaves them: folders listed in key order,
// folders without a summary left out, the summary's first record read field
// by field, a damaged summary reported with its file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/date_time.h"
#include "core/past_periods.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/core/period_summary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PastPeriodsTest : public CoreTest {
 protected:
  // The base SetUp runs first, then the settings are pointed at this test's own directory. The
  // history path stays relative and in backslash form, as the program stores it.
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    Settings().HISTORICOPATH = "Empre001\\Historia\\";
  }

  // The folder is written with forward slashes directly on disk, while the listing reaches it
  // through the stored backslash path. The default size is two full records; a smaller one cuts
  // the file.
  void AddPeriod(const std::string& folder, TDateTime inicio, TDateTime final, const std::string& name,
                 std::size_t size = 2 * kRegMasterOperacionesSize) {
    WritePeriodSummary(dir.File("Empre001/Historia/" + folder), inicio, final, name, size);
  }

  kelvo_test::TempDir dir;
};

TEST_F(PastPeriodsTest, PeriodKeysAndFolderDigits) {
  struct Case {
    const char* folder;
    const char* key;
    const char* digits;
  };
  // Keys are padded to 15 digits so that comparing them as text gives numeric order, with 2 before
  // 10. The two functions read names differently: "periodo-2024" has a key but yields no folder
  // digits.
  for (const Case& c : {Case{"Empre001\\Historia\\PERIODO_2\\", "000000000000002", "2/"},
                        Case{"Empre001\\Historia\\PERIODO_10", "000000000000010", "10/"},
                        Case{"Historia\\periodo-2024", "000000000002024", ""},
                        Case{"Historia\\Otros", "000000000000000", ""}}) {
    EXPECT_EQ(ExtractPeriodo(c.folder), c.key) << c.folder;
    EXPECT_EQ(ProcesarDirectorio(c.folder), c.digits) << c.folder;
  }
}

TEST_F(PastPeriodsTest, PeriodsWithASummaryAreListedInKeyOrder) {
  const TDateTime enero = EncodeDate(2025, 1, 1);
  const TDateTime marzo = EncodeDate(2025, 3, 31);
  // Period 10 is created before period 2, and plain name order would put it first too, so only
  // ordering by key gives the expected list.
  AddPeriod("PERIODO_10", enero, marzo, "Primer trimestre");
  AddPeriod("PERIODO_2", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31), "Año 2024");
  fs::create_directories(dir.File("Empre001/Historia/PERIODO_5"));  // no summary
  fs::create_directories(dir.File("Empre001/Historia/Respaldo"));
  const std::vector<TNodoHistorico> periods = ListPeriodos();
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0].DataPathL, "Empre001\\Historia\\PERIODO_2\\");
  // The name is stored in Windows-1252 and must come back as UTF-8, which the "ñ" reveals.
  EXPECT_EQ(periods[0].Name, "Año 2024");
  EXPECT_EQ(periods[1].DataPathL, "Empre001\\Historia\\PERIODO_10\\");
  EXPECT_EQ(periods[1].FechaI, enero);
  EXPECT_EQ(periods[1].FechaF, marzo);
  EXPECT_EQ(periods[1].Name, "Primer trimestre");
}

TEST_F(PastPeriodsTest, AShortSummaryIsAnErrorNamingItsFile) {
  // One byte less than a single record: the smallest shortage that must be noticed.
  AddPeriod("PERIODO_3", 1, 2, "Corto", kRegMasterOperacionesSize - 1);
  try {
    ListPeriodos();
    // Without this, a call that returns normally would let the test pass.
    ADD_FAILURE() << "a short summary was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("PERIODO_3\\SResumen.DAT"), std::string::npos) << error.what();
  }
}

}  // namespace
