// The print job's source tables on an installed demo company.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/path_mapper.h"
#include "printing/band_events.h"
#include "printing/document_amounts.h"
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

TEST_F(SourceTablesTest, TheAuthorisedPersonsBandPrintsTheCustomersActivePersonsOnEveryPass) {
  const TKelvoSettings& s = Settings();
  const QString spr = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "FACTURAS\\P.SPR"));
  QDir().mkpath(QFileInfo(spr).path());
  LayoutDocument layout;
  const int band = layout.AddBand(LayoutBand{"Autorizados", BandType::SubDetail, 7, 16, false, {}, {}});
  LayoutComponent label;
  label.Name = "Persona";
  label.Caption = "persona";
  label.Width = 100;
  label.Height = 14;
  layout.AddComponent(band, label);
  ASSERT_TRUE(layout.SaveToFile(spr));
  RegLoadFormatos entry;
  entry.FileName = "FACTURAS\\P.SPR";
  entry.DataFile.NCopias = 2;

  TDataModuleTrans& t = modules->DataModuleTrans;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  job.SourceOpePrint = 11;
  job.FormatEnc.Responsable = "C0002";
  job.ActiveFileOperation();
  for (const auto& [customer, name, active] : {std::tuple{"C0002", "Ana", true}, std::tuple{"C0002", "Luis", false},
                                               std::tuple{"C0002", "Rosa", true}, std::tuple{"C0003", "Otro", true}}) {
    t.FSOURCE_AUTO.Append();
    t.FSOURCE_AUTO.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(customer);
    t.FSOURCE_AUTO.FieldByName("FCA_DESCRIPCION")->SetAsString(name);
    t.FSOURCE_AUTO.FieldByName("FCA_STATUS")->SetAsBoolean(active);
    t.FSOURCE_AUTO.Post();
  }
  InstallBandEvents();
  std::vector<int> bands;
  job.PrintSink = [&bands](const PreparedPages& pages, const QString&, const QString&, int) {
    bands.push_back(pages.CountOf(0, "Autorizados"));
  };
  job.TotalCargos = 5;
  job.Run();
  EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  EXPECT_EQ(bands, (std::vector<int>{2, 2}));
  EXPECT_EQ(job.TotalCargos, 0);

  // The line of the current person's product.
  TDocumentEntries items;
  for (const auto& [code, person] : {std::pair{"P1", 0}, std::pair{"p2", 0}, std::pair{"P2", 0}}) {
    auto line = std::make_shared<RegItemsProducto>();
    line->RealCode = code;
    line->KeyAutorizado = person;
    items.push_back({code, line});
  }
  t.FSOURCE_AUTO.SetIndexName("FCA_KEYCLIENTE");
  t.FSOURCE_AUTO.SetRange({nuxtor::Variant("C0002")}, {nuxtor::Variant("C0002")});
  t.FSOURCE_AUTO.First();
  const int32_t rosa = [&t] {
    for (t.FSOURCE_AUTO.First(); !t.FSOURCE_AUTO.Eof(); t.FSOURCE_AUTO.Next())
      if (t.FSOURCE_AUTO.FieldByName("FCA_DESCRIPCION")->AsString() == "Rosa")
        return t.FSOURCE_AUTO.FieldByName("FCA_CODIGOAUTORIZADO")->AsInteger();
    return -1;
  }();
  items[2].Item->KeyAutorizado = rosa;
  job.ArrayItems = &items;
  EXPECT_EQ(TDocumentAmounts(job).FindLotePos("p2"), 3);
  EXPECT_EQ(TDocumentAmounts(job).FindLotePos("P1"), -1);
  job.DeActiveFileOperation();
  t.FSOURCE_AUTO.Close();
}

TEST_F(SourceTablesTest, LinePricesComeFromTheCostRecordOncePerLineOrFromTheBatch) {
  modules->SistemaFiles.SistemaOpenFiles();
  modules->InventarioFiles.InventarioOpenFiles();
  nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
  const auto write_costs = [&fixed](const char* price, bool insert) {
    RegCostos costos;
    costos.Precios[0].SinImpuesto = Curr(price);
    costos.Precios[0].MtoImpuesto1 = Curr("16");
    const auto image = FixedCostosImage(costos);
    if (insert) {
      fixed.Insert();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString("PX9");
    } else {
      ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant("PX9")}));
      fixed.Edit();
    }
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
  };
  write_costs("100", true);
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  lots.Insert();
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_CODIGO")->SetAsString("PX9");
  lots.FieldByName("FL_LOTE")->SetAsString("L1");
  lots.FieldByName("FL_RANDOM")->SetAsInteger(7);
  lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Curr("30"));
  lots.FieldByName("FL_PRECIOIMPORTADO")->SetAsCurrency(Curr("10"));
  lots.Post();

  RegLoadFormatos entry;
  entry.DataFile.NCopias = 1;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  TDocumentEntries items;
  auto line = std::make_shared<RegItemsProducto>();
  line->RealCode = "PX9";
  items.push_back({"PX9", line});
  job.ArrayItems = &items;
  TDocumentAmounts amounts(job);
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 0, 1, 0, false), 100.0);
  // The second price column of the same line reads the record loaded for the first.
  write_costs("200", false);
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 1, 1, 0, false), 116.0);
  job.CostosHasLoad = false;
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 1, 1, 0, false), 216.0);
  EXPECT_FALSE(amounts.GetBlobCosto("NOEXISTE"));
  EXPECT_EQ(job.CostosProducto.Precios[0].SinImpuesto, Currency());

  // A batch line in dollars, in national currency: the imported price times the factor.
  line->_SourceItem = 1;
  line->NloteMatriz = "L1";
  line->RandomLote = 7;
  job.FormatEnc.Total_FactorCambio = Curr("4");
  entry.DataFile.AlwaysMonedaNacional = true;
  job.CostosHasLoad = false;
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 2, 3, 0, true), 40.0);
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 0, 3, 0, true), 30.0);
  entry.DataFile.AlwaysMonedaNacional = false;
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 2, 3, 0, true), 10.0);
  modules->InventarioFiles.InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
}

TEST_F(SourceTablesTest, AccountBalancesAddAndSubtractByEntryType) {
  modules->ClientesFiles.ClientesCxCOpenFiles();
  nuxtor::TNUXTORTable& ledger = modules->ClientesFiles.FCC_CLIENTE;
  const auto count_rows = [&ledger] {
    int rows = 0;
    for (ledger.First(); !ledger.Eof(); ledger.Next()) ++rows;
    return rows;
  };
  const int before = count_rows();
  for (const auto& [code, type, amount] : {std::tuple{"C0002", 1, "100"}, std::tuple{"C0002", 3, "50"},
                                           std::tuple{"C0002", 7, "30"}, std::tuple{"C0002", 6, "20"},
                                           std::tuple{"C0003", 1, "999"}}) {
    ledger.Append();
    ledger.FieldByName("FCC_CODIGO")->SetAsString(code);
    ledger.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(type);
    ledger.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(amount));
    ledger.FieldByName("FCC_SALDOMONEDAEXT")->SetAsCurrency(Curr(amount) / Currency::FromInteger(10));
    ledger.Post();
  }
  ledger.SetIndexName("FCC_KEYFECHA");
  RegLoadFormatos entry;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  TDocumentAmounts amounts(job);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 1, 0), 120.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 1, 1), 12.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 0, 0), 20.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 2, 0), 0.0);
  EXPECT_EQ(ledger.IndexName(), "FCC_KEYFECHA");
  EXPECT_EQ(count_rows(), before + 5);  // no range left behind
  modules->ClientesFiles.ClientesCxCCloseFiles();
}

}  // namespace
