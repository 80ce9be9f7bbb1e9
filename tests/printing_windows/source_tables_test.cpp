// The print job's source tables on an installed demo company.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/path_mapper.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"

namespace {

class SourceTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().FechaSistema = "15/03/2026";
    Settings().ActiveUser = "1";
    ASSERT_TRUE(sistema().InitConexionesDatos(false));
    LayoutCache::Shared().Clear();
  }
  void TearDown() override {
    SetBandBinder(nullptr);
    LayoutCache::Shared().Clear();
    InstalledCompanyTest::TearDown();
  }
};

TEST_F(SourceTablesTest, AnInvoiceStandsTheSourceTablesOnItsHeadersCodes) {
  const TKelvoSettings& s = Settings();
  const QString spr = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "FACTURAS\\A.SPR"));
  QDir().mkpath(QFileInfo(spr).path());
  ASSERT_TRUE(print_job_test::MarkLayout().SaveToFile(spr));
  RegLoadFormatos entry;
  entry.FileName = "FACTURAS\\A.SPR";
  entry.DataFile.NCopias = 1;

  TDataModuleTrans& t = modules->DataModuleTrans;
  std::vector<std::string> seen;
  SetBandBinder([&seen, &t](TPrintJob&, ReportRunner& runner) {
    runner.SetBandBeforePrint(0, [&seen, &t](LayoutBand&, bool&) {
      seen.push_back(t.FSOURCE_CLIE.FieldByName("FC_DESCRIPCION")->AsString());
      seen.push_back(t.FSOURCE_DEP.FieldByName("FDP_DESCRIPCION")->AsString());
    });
  });
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  job.SourceOpePrint = 11;
  job.FormatEnc.Responsable = "C0002";
  job.FormatEnc.Dep_Source = 2;
  int printed = 0;
  job.PrintSink = [&printed](const PreparedPages&, const QString&, const QString&, int) { ++printed; };
  job.ActiveFileOperation();
  for (nuxtor::TNUXTORTable* table : {&t.FSOURCE_INV, &t.FSOURCE_CLIE, &t.FSOURCE_AUTO, &t.FSOURCE_VEN,
                                      &t.FSOURCE_ZON, &t.FSOURCE_DEP})
    EXPECT_TRUE(table->Active());
  job.Run();
  EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Bodega El Sol", "Depósito de tienda"}));

  // The engine's look-up keeps the table's index.
  const std::vector<std::string> indexes = t.FSOURCE_CLIE.GetIndexNames();
  const auto secondary = std::find_if(indexes.begin(), indexes.end(), [](const std::string& n) { return !n.empty(); });
  ASSERT_NE(secondary, indexes.end());
  t.FSOURCE_CLIE.SetIndexName(*secondary);
  EXPECT_EQ(FindProveedorCliente(t.FSOURCE_CLIE, "C0003", "FC_DESCRIPCION"), "Distribuidora Oriente, S.R.L.");
  EXPECT_EQ(FindProveedorCliente(t.FSOURCE_CLIE, "C9999", "FC_DESCRIPCION"), "");
  EXPECT_EQ(t.FSOURCE_CLIE.IndexName(), *secondary);

  job.DeActiveFileOperation();
  EXPECT_FALSE(t.FSOURCE_CLIE.Active());
  EXPECT_FALSE(t.FSOURCE_DEP.Active());
  EXPECT_TRUE(t.FSOURCE_AUTO.Active());  // left open for the next engine
  t.FSOURCE_AUTO.Close();
}

}  // namespace
