// The print job's source tables on an installed demo company.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "core/data/module_support.h"
#include "core/path_mapper.h"
#include "printing/band_events.h"
#include "printing/dispatch_guide.h"
#include "printing/variable_registry.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "tests/core/installed_company.h"
#include "tests/printing/print_job_fixture.h"

namespace {

// Gives each test an installed company with open data connections. The band binder and the layout
// cache are shared beyond one test, so both are reset here and not left to the base class.
class SourceTablesTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    Settings().FechaSistema = "15/03/2026";
    Settings().ActiveUser = "1";
    ASSERT_TRUE(sistema().InitConexionesDatos(false));
    // Tests write their own layout files, so a layout cached earlier must not stand in for the one
    // on disk.
    LayoutCache::Shared().Clear();
  }
  void TearDown() override {
    // A binder set by a test may hold references to that test's locals and to the data modules, so
    // it is dropped before the base class tears the company down.
    SetBandBinder(nullptr);
    LayoutCache::Shared().Clear();
    InstalledCompanyTest::TearDown();
  }
};

TEST_F(SourceTablesTest, AnInvoiceStandsTheSourceTablesOnItsHeadersCodes) {
  const TKelvoSettings& s = Settings();
  // The tail of this path must equal entry.FileName below, since the job looks the layout up by
  // that name under the report configuration folder.
  const QString spr = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "FACTURAS\\A.SPR"));
  QDir().mkpath(QFileInfo(spr).path());
  ASSERT_TRUE(print_job_test::MarkLayout().SaveToFile(spr));
  RegLoadFormatos entry;
  entry.FileName = "FACTURAS\\A.SPR";
  entry.DataFile.NCopias = 1;

  TDataModuleTrans& t = modules->DataModuleTrans;
  std::vector<std::string> seen;
  // The binder gets the runner of the job and hooks band 0. Reading the fields inside the hook
  // shows where the tables stand at the moment the band prints, not merely after opening.
  SetBandBinder([&seen, &t](TPrintJob&, ReportRunner& runner) {
    runner.SetBandBeforePrint(0, [&seen, &t](LayoutBand&, bool&) {
      seen.push_back(t.FSOURCE_CLIE.FieldByName("FC_DESCRIPCION")->AsString());
      seen.push_back(t.FSOURCE_DEP.FieldByName("FDP_DESCRIPCION")->AsString());
    });
  });
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  job.SourceOpePrint = 11;
  // These two header codes decide the records: customer C0002 gives "Bodega El Sol" and deposit 2
  // gives "Depósito de tienda" in the hook above.
  job.FormatEnc.Responsable = "C0002";
  job.FormatEnc.Dep_Source = 2;
  int printed = 0;
  job.PrintSink = [&printed](const PreparedPages&, const QString&, const QString&, int) { ++printed; };
  // Opens the source tables, and has to come before Run(), whose bands read them.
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
  // The primary index has an empty name, so the first non-empty one is a secondary index. Starting
  // from it shows that the look-up can search by customer code whatever index is current.
  const auto secondary = std::find_if(indexes.begin(), indexes.end(), [](const std::string& n) { return !n.empty(); });
  ASSERT_NE(secondary, indexes.end());
  t.FSOURCE_CLIE.SetIndexName(*secondary);
  EXPECT_EQ(FindProveedorCliente(t.FSOURCE_CLIE, "C0003", "FC_DESCRIPCION"), "Distribuidora Oriente, S.R.L.");
  // An unknown code yields an empty string, and the check after it shows that the index is put
  // back on this path too.
  EXPECT_EQ(FindProveedorCliente(t.FSOURCE_CLIE, "C9999", "FC_DESCRIPCION"), "");
  EXPECT_EQ(t.FSOURCE_CLIE.IndexName(), *secondary);

  // Closes the customer and deposit tables but not FSOURCE_AUTO, so a test that opened it through
  // the job must close it itself.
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
  // Of these four rows two qualify for customer C0002: Luis is inactive and Otro belongs to C0003.
  // That makes the expected band count 2.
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
  // A leftover value put in on purpose: it is 0 after Run(), so a total from an earlier run does
  // not carry over.
  job.TotalCargos = 5;
  job.Run();
  EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  // One entry per copy. The second pass finds both persons again, which needs the table walk to
  // restart, since the first pass leaves it at its end.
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
  // The index comes first because the range applies to the key of the current index; the two equal
  // bounds then keep just the persons of C0002.
  t.FSOURCE_AUTO.SetIndexName("FCA_KEYCLIENTE");
  t.FSOURCE_AUTO.SetRange({nuxtor::Variant("C0002")}, {nuxtor::Variant("C0002")});
  t.FSOURCE_AUTO.First();
  // Returning from inside the loop leaves the table standing on Rosa. FindLotePos below depends on
  // that position, because it looks for a line of the current person.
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
  // Writes the cost record of product PX9, either as a new row or over the existing one. The
  // second form lets the test change the stored price behind the job's back.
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
      // Positions the table on the row by its type and code key before Edit(), which works on the
      // current record.
      ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant("PX9")}));
      fixed.Edit();
    }
    // The costs are stored as one binary image in a single field, so a changed price means
    // rewriting the whole image.
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    fixed.Post();
  };
  write_costs("100", true);
  nuxtor::TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  lots.Insert();
  lots.FieldByName("FL_TIPO")->SetAsInteger(3);
  lots.FieldByName("FL_CODIGO")->SetAsString("PX9");
  lots.FieldByName("FL_LOTE")->SetAsString("L1");
  // Batch name and this number together tie a document line to the row: the line set up below
  // carries L1 and 7 in NloteMatriz and RandomLote.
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
  // The second argument picks the price column: 0 gives the price without tax, 100, and 1 adds the
  // tax, 100 + 16 = 116.
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 0, 1, 0, false), 100.0);
  // The second price column of the same line reads the record loaded for the first.
  write_costs("200", false);
  // Still 116 although the stored price is now 200, because CostosHasLoad keeps the record in
  // memory.
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 1, 1, 0, false), 116.0);
  // Clearing the flag forces a new read, and the same call gives 200 + 16 = 216. Code that moves
  // on to another line has to clear it as well, or it would price that line with the old record.
  job.CostosHasLoad = false;
  EXPECT_DOUBLE_EQ(amounts.ReadRegistroBlob(false, 1, 1, 0, false), 216.0);
  // A failed look-up also empties CostosProducto, so the price of the previous product cannot be
  // taken for that of the missing one.
  EXPECT_FALSE(amounts.GetBlobCosto("NOEXISTE"));
  EXPECT_EQ(job.CostosProducto.Precios[0].SinImpuesto, Currency());

  // A batch line in dollars, in national currency: the imported price times the factor.
  line->_SourceItem = 1;
  line->NloteMatriz = "L1";
  line->RandomLote = 7;
  job.FormatEnc.Total_FactorCambio = Curr("4");
  entry.DataFile.AlwaysMonedaNacional = true;
  job.CostosHasLoad = false;
  // The imported price of 10 times the factor 4 gives 40. Column 0 is the batch's own price of 30,
  // to which the factor is not applied, and without AlwaysMonedaNacional the imported price stays
  // at 10.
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
  // Walks the table under whatever range is in force, so it doubles as a test for a forgotten
  // range. It moves the cursor to the end.
  const auto count_rows = [&ledger] {
    int rows = 0;
    for (ledger.First(); !ledger.Eof(); ledger.Next()) ++rows;
    return rows;
  };
  // The demo company may bring its own ledger rows, so the later check compares with this count
  // and not with a fixed number.
  const int before = count_rows();
  for (const auto& [code, type, amount] : {std::tuple{"C0002", 1, "100"}, std::tuple{"C0002", 3, "50"},
                                           std::tuple{"C0002", 7, "30"}, std::tuple{"C0002", 6, "20"},
                                           std::tuple{"C0003", 1, "999"}}) {
    ledger.Append();
    ledger.FieldByName("FCC_CODIGO")->SetAsString(code);
    ledger.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(type);
    ledger.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr(amount));
    // The foreign balance is a tenth of the national one, which makes it plain from a result which
    // of the two fields was summed.
    ledger.FieldByName("FCC_SALDOMONEDAEXT")->SetAsCurrency(Curr(amount) / Currency::FromInteger(10));
    ledger.Post();
  }
  // Set to a known index beforehand so that the check after the sums can tell whether
  // GetSaldoCuenta puts it back.
  ledger.SetIndexName("FCC_KEYFECHA");
  RegLoadFormatos entry;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  TDocumentAmounts amounts(job);
  // The third argument selects the group of entry types, giving 120, 20 and 0 for 1, 0 and 2. The
  // last one selects the balance field: 0 is national and 1 is foreign, 12 against 120. The 999 of
  // C0003 shows in none of them.
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 1, 0), 120.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 1, 1), 12.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 0, 0), 20.0);
  EXPECT_DOUBLE_EQ(amounts.GetSaldoCuenta("C0002", 1, 2, 0), 0.0);
  EXPECT_EQ(ledger.IndexName(), "FCC_KEYFECHA");
  EXPECT_EQ(count_rows(), before + 5);  // no range left behind
  modules->ClientesFiles.ClientesCxCCloseFiles();
}

// A stored invoice of the demo company: its key.
int32_t StoreInvoice(TDataModuleTrans& t, const std::string& number, int kind, int status,
                     const std::vector<std::pair<std::string, double>>& lines) {
  nuxtor::TNUXTORTable& headers = t.FTI_OPERACIONINV;
  headers.Append();
  headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
  headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
  headers.FieldByName("FTI_STATUS")->SetAsInteger(status);
  headers.FieldByName("FTI_RESPONSABLE")->SetAsString("C0002");
  headers.FieldByName("FTI_DEPOSITOSOURCE")->SetAsInteger(2);
  headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("116.50"));
  // The blank line in the middle matters: the loaded comment has "en la tarde" at index 1, so
  // empty lines are skipped when the text is split.
  headers.FieldByName("FTI_DETALLECOMENTARIO")->SetAsString("Entregar\r\n\r\nen la tarde");
  headers.Post();
  // Read after Post(), while the table still stands on the new header; the lines below are linked
  // to it by this key.
  const int32_t key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  int line_number = 0;
  for (const auto& [code, quantity] : lines) {
    nuxtor::TNUXTORTable& items = t.FTI_ITEMSVTA;
    items.Append();
    items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
    items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
    // Lines are numbered from 1 in the order given, and the guide test finds them again by invoice
    // key and this number.
    items.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
    items.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
    items.FieldByName("FDI_CODIGO")->SetAsString(code);
    items.FieldByName("FDI_CANTIDAD")->SetAsFloat(quantity);
    items.Post();
  }
  return key;
}

TEST_F(SourceTablesTest, ADispatchGuidePrintsItsCheckedInvoicesWithTheirGuideLines) {
  const TKelvoSettings& s = Settings();
  const QString spr = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "GUIAS\\G.SPR"));
  QDir().mkpath(QFileInfo(spr).path());
  LayoutDocument layout;
  // The last number in a label's name reaches the variable handler as call.Index: 0 for the
  // invoice label and 1 for the guide line label.
  const auto label = [](const QString& name) {
    LayoutComponent c;
    c.Name = name;
    c.Caption = "diseño";
    c.Width = 300;
    c.Height = 14;
    return c;
  };
  const int invoices = layout.AddBand(LayoutBand{"Facturas", BandType::SubDetail, 4, 16, false, {}, {}});
  layout.AddComponent(invoices, label("Label_1_2_0"));
  // Naming "Facturas" as its master makes this band print its lines under each invoice.
  const int lines = layout.AddBand(LayoutBand{"Renglones", BandType::SubDetail, 5, 16, false, "Facturas", {}});
  layout.AddComponent(lines, label("Label_1_2_1"));
  ASSERT_TRUE(layout.SaveToFile(spr));
  // The invoice band shows the loaded invoice, a guide line its product,
  // its quantity and the product table's description.
  TDataModuleTrans& t = modules->DataModuleTrans;
  // Registered under 27, the same number as the job's SourceOpePrint, which is how the job's
  // labels reach this handler. The handler captures the data module, so it is unregistered at the
  // end of the test.
  TVariableRegistry::Shared().Register(
      27, {nullptr,
           [&t](TPrintJob& job, const TVariableCall& call, LayoutComponent& c) {
             const RegEncOperacion& h = job.FacturaEncabezado;
             if (call.Index == 0) {
               c.Caption = QStringLiteral("%1 %2 %3 %4")
                               .arg(QString::fromStdString(h.NumeroDocumento.str()))
                               .arg(h.TotalItems)
                               .arg(QString::fromStdString(h.Total_DetalleComentario[1].str()))
                               .arg(h.Total_PesoDocumento.ToDouble());
               return;
             }
             // The line being printed is found through the job's current index, not through a
             // table. The code after the bar comes from the products table, to show that it moves
             // along with the lines.
             const TNodoDetalleGuiaDespacho& line =
                 job.ListaPartesLoadGuia[static_cast<std::size_t>(job.ActualIndexGDespacho)];
             c.Caption = QStringLiteral("%1 %2 %3|%4")
                             .arg(QString::fromStdString(line.CodeProducto))
                             .arg(line.CantidadOrden)
                             .arg(QString::fromStdString(line.DescrProducto))
                             .arg(QString::fromStdString(t.FSOURCE_INV.FieldByName("FI_CODIGO")->AsString()));
           },
           {}});
  // The transaction tables must be open before StoreInvoice appends to them.
  t.TransaccionesDeInventarioOpenFiles(nullptr, false);
  // Each invoice covers one case: the first is checked but has no lines, the second is checked and
  // has lines, the third has a line but is not checked. Just the second one is printed.
  const int32_t bare = StoreInvoice(t, "00000101", 11, 1, {});
  const int32_t full = StoreInvoice(t, "00000102", 11, 1, {{"P0001", 4}, {"P0002", 6}, {"P0003", 2}});
  const int32_t unchecked = StoreInvoice(t, "00000103", 11, 1, {{"P0004", 1}});

  // Of the invoice's three products, the guide dispatches two (one of them
  // in part) and leaves the third unmarked.
  std::vector<TNodoDetalleGuiaDespacho> dispatched;
  const auto part = [&t, full](const std::string& code, int line, double quantity, bool marked) {
    TNodoDetalleGuiaDespacho node;
    node.NoFactura = "00000102";
    node.CodeProducto = code;
    nuxtor::TNUXTORTable& items = t.FTI_ITEMSVTA;
    // This index finds an invoice line by invoice key and line number. The line's own automatic
    // key is then what links the guide's product to it, and the empty index name goes back
    // afterwards.
    items.SetIndexName("FDI_KEYINFO");
    EXPECT_TRUE(items.FindKey({nuxtor::Variant(full), nuxtor::Variant(line)}));
    node.NAutoOperacion = items.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
    items.SetIndexName("");
    node.CantidadGuia = quantity;
    node.Marcado = marked;
    return node;
  };
  // P0001 goes out with 3 of its 4 units, and the band prints that 3: the quantity comes from the
  // guide and not from the invoice.
  dispatched = {part("P0001", 1, 3, true), part("P0002", 2, 6, true), part("P0003", 3, 2, false)};
  TDocumentEntries check_list;
  for (const auto& [key, number, checked] : {std::tuple{bare, "00000101", true}, std::tuple{full, "00000102", true},
                                             std::tuple{unchecked, "00000103", false}}) {
    auto guide = std::make_shared<TNodoGuiaDespacho>();
    guide->AutoOperacion = key;
    guide->Documento = number;
    guide->Cliente = "C0002";
    guide->Peso = Curr("12.5");
    check_list.push_back({number, nullptr, checked, guide});
  }
  // An entry with no guide behind it: walking the check list must not assume that Guia is set.
  check_list.push_back({"A", nullptr, false, nullptr});

  RegLoadFormatos entry;
  entry.FileName = "GUIAS\\G.SPR";
  entry.DataFile.NCopias = 1;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  job.SourceOpePrint = 27;
  job.ArrayItems = &check_list;
  job.ListaPartesGuia = &dispatched;
  QStringList printed_invoices, printed_lines;
  job.PrintSink = [&](const PreparedPages& pages, const QString&, const QString&, int) {
    printed_invoices = pages.TextsOf(0, "Facturas");
    printed_lines = pages.TextsOf(0, "Renglones");
  };
  job.ActiveFileOperation();
  InstallBandEvents();
  job.Run();
  EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  // The 2 is the number of marked products, not the invoice's three lines, and the same number is
  // written back to NoItems in the check list.
  EXPECT_EQ(printed_invoices, QStringList{"00000102 2 en la tarde 12.5"});
  EXPECT_EQ(printed_lines, (QStringList{"P0001 3 Harina de maíz 1 kg|P0001", "P0002 6 Arroz blanco 1 kg|P0002"}));
  EXPECT_EQ(check_list[1].Guia->NoItems, 2);
  EXPECT_EQ(t.FTI_ITEMSVTA.IndexName(), "");

  // An invoice of another kind or status loads nothing.
  const int32_t quote = StoreInvoice(t, "00000104", 12, 1, {{"P0001", 1}});
  check_list[0].Guia->AutoOperacion = quote;
  check_list[0].Guia->Documento = "00000104";
  // Emptied so that the header values checked below can come only from the load that follows, not
  // from the printed run.
  job.FacturaEncabezado = RegEncOperacion();
  // The number matches the stored document, but its kind is 12 and not 11, so the load reports
  // failure.
  EXPECT_FALSE(LoadDataFacturaForPrint(job, 0));
  EXPECT_TRUE(LoadDataFacturaForPrint(job, 1));
  EXPECT_EQ(job.FacturaEncabezado.Total_Neto, Curr("116.50"));
  EXPECT_EQ(job.FacturaEncabezado.Dep_SourceName, "Depósito de tienda");
  check_list[1].Guia->Documento = "99999999";  // the key's document has another number
  EXPECT_FALSE(LoadDataFacturaForPrint(job, 1));

  // A stored guide prints the products it marked.
  nuxtor::TNUXTORTable& products = modules->ClientesFiles.FC_GUIAPRODUCTOS;
  modules->SistemaFiles.Openfiles(products, "SGuiaDespachoProductos" + s.EXTDATOS, DataFolder(),
                                  &modules->SistemaFiles.qzDataBaseI, true);
  ASSERT_TRUE(products.Active());
  // Two rows count for G0001 and this invoice: P0002 is not marked and P0004 is on another guide.
  for (const auto& [guide, invoice, code, marked] :
       {std::tuple{"G0001", "00000101", "P0001", true}, std::tuple{"G0001", "00000101", "P0002", false},
        std::tuple{"G0001", "00000101", "P0003", true}, std::tuple{"G0002", "00000101", "P0004", true}}) {
    products.Append();
    products.FieldByName("FGP_DOCUMENTO")->SetAsString(guide);
    products.FieldByName("FGP_FACTURA")->SetAsString(invoice);
    products.FieldByName("FGP_PRODUCTO")->SetAsString(code);
    products.FieldByName("FGP_PRODUCTONAME")->SetAsString("producto " + std::string(code));
    products.FieldByName("FGP_CANTIDAD")->SetAsCurrency(Curr("2"));
    products.FieldByName("FGP_MARCADO")->SetAsBoolean(marked);
    products.Post();
  }
  products.SetIndexName("FGP_KEYAUTO");
  check_list[0].Guia->Documento = "00000101";
  // With a guide number set, the lines come from the stored table, even though ListaPartesGuia
  // still points to the list used for the printed run. The descriptions "producto ..." show the
  // source.
  job.NoDocumentoGuiaDespacho = "G0001";
  EXPECT_EQ(TDocumentAmounts(job).LoadDetalleGuia(0), 2);
  ASSERT_EQ(job.ListaPartesLoadGuia.size(), 2u);
  EXPECT_EQ(job.ListaPartesLoadGuia[1].CodeProducto, "P0003");
  EXPECT_EQ(job.ListaPartesLoadGuia[1].DescrProducto, "producto P0003");
  EXPECT_DOUBLE_EQ(job.ListaPartesLoadGuia[1].CantidadOrden, 2.0);
  EXPECT_EQ(products.IndexName(), "FGP_KEYAUTO");
  products.Close();
  job.DeActiveFileOperation();
  t.FSOURCE_AUTO.Close();
  t.TransaccionesDeInventarioCloseFiles();
  TVariableRegistry::Shared().Unregister(27);
}

TEST_F(SourceTablesTest, ATableDrivenLayoutPrintsTheUpdatedRecordsOfItsWorkingTable) {
  const TKelvoSettings& s = Settings();
  {
    // The adjustment's working table in the company's temporary folder.
    nuxtor::TNUXTORTable work;
    // The block makes sure that the table is closed and gone before the job opens the same file by
    // its name, AJUSTE7.
    work.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.TMPPATH));
    work.SetTableName("AJUSTE7");
    work.NUXTORFieldDefs().Add("FA_CODIGO", nuxtor::ftString, 30);
    work.NUXTORFieldDefs().Add("FA_HASUPDATE", nuxtor::ftBoolean, 0);
    // A primary key on the code makes the walk go in code order, which the expected texts rely on.
    work.IndexDefs().Add("", "FA_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    work.CreateTable();
    work.Open();
    // P0002 has no update mark, so it must be missing from the print and from the item count.
    for (const auto& [code, updated] : {std::pair{"P0001", true}, std::pair{"P0002", false}, std::pair{"P0003", true}}) {
      work.Append();
      work.FieldByName("FA_CODIGO")->SetAsString(code);
      work.FieldByName("FA_HASUPDATE")->SetAsBoolean(updated);
      work.Post();
    }
    work.Close();
  }
  const QString spr = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + "AJUSTES\\T.SPR"));
  QDir().mkpath(QFileInfo(spr).path());
  LayoutDocument layout;
  const int band = layout.AddBand(LayoutBand{"Registros", BandType::SubDetail, 4, 16, false, {}, {}});
  LayoutComponent label;
  label.Name = "Label_1_2_0";
  label.Width = 300;
  label.Height = 14;
  layout.AddComponent(band, label);
  ASSERT_TRUE(layout.SaveToFile(spr));
  TDataModuleTrans& t = modules->DataModuleTrans;
  // A record shows its code and the product the products table stands on.
  TVariableRegistry::Shared().Register(
      4, {nullptr,
          [&t](TPrintJob& job, const TVariableCall&, LayoutComponent& c) {
            // The code is read from the working table the job opened, the description from the
            // products table. A wrong description would mean that the second table did not follow
            // the first.
            c.Caption = QString::fromStdString(job.TableAjuste->FieldByName("FA_CODIGO")->AsString() + " " +
                                               t.FSOURCE_INV.FieldByName("FI_DESCRIPCION")->AsString());
          },
          {}});
  RegLoadFormatos entry;
  entry.FileName = "AJUSTES\\T.SPR";
  entry.DataFile.NCopias = 2;
  TPrintJob job(PrintJobOptions{&entry, true, 0}, modules.get());
  job.SourceOpePrint = 4;
  // Makes the job take its records from the table named below instead of a list of items;
  // ArrayItems is not set here.
  job.FromFileUpdate = true;
  job.FromFileName = "AJUSTE7";
  std::vector<QStringList> passes;
  job.PrintSink = [&passes](const PreparedPages& pages, const QString&, const QString&, int) {
    passes.push_back(pages.TextsOf(0, "Registros"));
  };
  job.ActiveFileOperation();
  InstallBandEvents();
  job.Run();
  EXPECT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  // Both copies walk the whole table again.
  const QStringList expected{"P0001 Harina de maíz 1 kg", "P0003 Aceite vegetal 1 l"};
  EXPECT_EQ(passes, (std::vector<QStringList>{expected, expected}));
  // Two copies of two records still count as 2 items, not 4, so the second pass does not add to
  // the first.
  EXPECT_EQ(job.FormatEnc.TotalItems, 2);
  EXPECT_EQ(job.RealTotalItems, 0);
  job.DeActiveFileOperation();
  TVariableRegistry::Shared().Unregister(4);
}

}  // namespace
