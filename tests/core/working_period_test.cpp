/*
 * Checks FechaPeriodoNoOk, which returns true and shows a warning when a date does not fit the
 * working period. The fixture sets the period to the year 2026 with a system date inside it, and
 * its handler collects the texts. The first argument turns on the check of the date passed in, the
 * last one that of the system date.
 */
#include "core/working_period.h"

#include <vector>

#include "tests/core/core_fixture.h"

namespace {

class WorkingPeriodTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
      shown.push_back(text);
      EXPECT_EQ(type, mtWarning);
      return mrOk;
    });
    Settings().FechaInitPeriodo = "01/01/2026";
    Settings().FechaFinPeriodo = "31/12/2026";
    Settings().NamePeriodo = "Año 2026";
    Settings().FechaSistema = "15/06/2026";
  }
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(WorkingPeriodTest, AMissingOrUnreadablePeriodShowsMessage82WhateverTheFlags) {
  for (const char* start : {"", "31/02/2026"}) {
    Settings().FechaInitPeriodo = start;
    for (const bool force : {false, true}) {
      for (const bool validate : {false, true}) {
        shown.clear();
        EXPECT_TRUE(FechaPeriodoNoOk(force, "15/06/2026", validate));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "La fechas de inicio y final para el período actual no son válidas.");
      }
    }
  }
}

TEST_F(WorkingPeriodTest, DatesOutsideThePeriodAreRefusedWithTheirTexts) {
  // The period's last day still belongs to it.
  EXPECT_FALSE(FechaPeriodoNoOk(true, "31/12/2026", true));
  EXPECT_FALSE(FechaPeriodoNoOk(false, "", false));
  EXPECT_TRUE(shown.empty());

  Settings().FechaSistema = "02/01/2027";
  EXPECT_TRUE(FechaPeriodoNoOk(false, "", true));
  // With both flags off, the same system date passes and adds no message.
  EXPECT_FALSE(FechaPeriodoNoOk(false, "", false));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            " La fecha actual del sistema 02/01/2027 no corresponde al período actual\n"
            " en curso : Año 2026 del 01/01/2026 al 31/12/2026");

  // An empty or unreadable date is refused like one outside the period and quoted as given. The
  // system date is still in 2027, but its check is off, so one message appears.
  for (const char* date : {"31/12/2025", "", "hoy"}) {
    shown.clear();
    EXPECT_TRUE(FechaPeriodoNoOk(true, date, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(" La fecha actual de la transacción ") + date +
                            " no corresponde al período \nen curso Año 2026 del 01/01/2026 al 31/12/2026");
  }
}
