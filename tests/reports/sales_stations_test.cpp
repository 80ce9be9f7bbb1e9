// The sales launcher's station search on an installed demo company: the
// stations of one day's invoices and returns, the next midnight excluded.
#include "reports/sales_stations.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "core/document_kinds.h"
#include "tests/core/installed_company.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture that opens the operation headers table beside the application's own tables, so that a
// test can write rows straight into it and then ask which stations sold that day. Tests close the
// table before they query.
class SalesStationsTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TKelvoSettings& s = Settings();
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    headers = std::make_unique<nuxtor::TNUXTORTable>();
    modules->SistemaFiles.Openfiles(*headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    &modules->SistemaFiles.qzDataBaseIII, true);
  }
  void TearDown() override {
    // The table goes before the base class takes down the company it was opened on.
    headers.reset();
    InstalledCompanyTest::TearDown();
  }
  // Status and visibility are the same in each row, so kind, time and station alone decide which
  // rows the search returns.
  void Add(int kind, const std::string& number, TDateTime when, const std::string& station) {
    headers->Insert();
    headers->FieldByName("FTI_TIPO")->SetAsInteger(kind);
    headers->FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    headers->FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers->FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    headers->FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
    headers->FieldByName("FTI_MACHINENAME")->SetAsString(station);
    headers->Post();
  }
  std::unique_ptr<nuxtor::TNUXTORTable> headers;
};

TEST_F(SalesStationsTest, TheDaysInvoicesAndReturnsGroupedByStationWithoutTheNextMidnight) {
  const TDateTime day = EncodeDate(2024, 3, 4);
  Add(_Ventas, "00000901", day + 9.0 / 24, "CAJA1");
  Add(_Ventas, "00000902", day + 10.0 / 24, "CAJA2");
  // 23 * 60 + 59 is 1439 minutes, and 1439 / 1440 of a day is 23:59, which must still count as the
  // 4th.
  Add(_Ventas, "00000903", day + (23 * 60 + 59) / 1440.0, "CAJA2");
  Add(_DevVentas, "00000904", day + 11.0 / 24, "CAJA1");
  Add(_Presupuestos, "00000905", day + 12.0 / 24, "CAJA3");
  // Exactly midnight of the 5th: left out of the 4th and found when the 5th is asked for.
  Add(_Ventas, "00000906", EncodeDate(2024, 3, 5), "CAJA4");
  headers->Close();

  // Noon is passed on purpose. If the range began at the given time instead of at midnight, CAJA1,
  // with rows at 09:00 and 11:00, would be missing. CAJA3 is absent because of its kind.
  EXPECT_THAT(SalesStations(*modules, day + 0.5), ElementsAre("CAJA1", "CAJA2"));
  EXPECT_THAT(SalesStations(*modules, EncodeDate(2024, 3, 5)), ElementsAre("CAJA4"));
  EXPECT_THAT(SalesStations(*modules, EncodeDate(2024, 3, 6)), IsEmpty());
  EXPECT_FALSE(modules->SistemaFiles.LocalQuerySession.Active());
}

TEST(SalesStationsSqlTest, TheDatesAreParametersOfAHalfOpenRange) {
  EXPECT_EQ(SalesStationsSql("H2024"),
            "SELECT FTI_MACHINENAME  FROM H2024SOperacionInv WHERE((FTI_TIPO=11) OR (FTI_TIPO=12) ) AND  "
            "(FTI_FECHAEMISION >= :FechaInic) AND (FTI_FECHAEMISION < :FechaFin) Group By FTI_MACHINENAME");
}

}  // namespace
