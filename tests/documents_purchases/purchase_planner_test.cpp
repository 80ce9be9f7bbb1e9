// The purchase planner on a copied demo company with its supplier links:
// which closed periods fill the slots, the settings file, the units sold per
// slot (returns, invisible rows, detailed units, history rows outside their
// period), stock with detailed units, the minimum filter, the replacement
// cost, open orders of every supplier, and the replacement costs written
// back all or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cost_record.h"
#include "core/data/data_transaction.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/schema/company_installer.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/planning_proposals.h"
#include "documents/purchases/purchase_planner.h"
#include "documents/framework/serial_trace.h"
#include "tests/core/period_summary.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Builds a company folder for each test and writes sales, stock, costs and closed periods straight
// into its tables. The planner then reads them from disk, so rows and the settings file must be
// written before it loads.
class PurchasePlannerTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    SeedDemoLotsAndMatrix(folder);
    SeedDemoSupplierLinks(folder);
    TKelvoSettings& s = Settings();
    s.EXECPATH = folder + "/";
    // The settings hold paths with backslashes, while the helpers below write to the same folders
    // with forward slashes; the two spellings have to name the same place.
    s.METRICSPATH = "Metrics\\";
    s.HISTORICOPATH = "Empre001\\Historia\\";
    // An ofstream does not create folders: without this one WriteSettings would write nothing and
    // raise no error.
    fs::create_directories(folder + "/Metrics");
  }

  std::string HistoryFolder(const std::string& name) { return folder + "/Empre001/Historia/" + name; }

  // A closed period `name` with its summary and an empty sales table.
  void AddPeriod(const std::string& name, TDateTime from, TDateTime to, const std::string& title) {
    // Goes first because copy_file needs the period's folder to exist already.
    WritePeriodSummary(HistoryFolder(name), from, to, title);
    // The prefix with its dot takes each file of the sales table, whatever its extension, and no
    // table with a longer name. The live table is copied as it stands, so add periods before
    // sales, or the current rows end up in the history too.
    for (const auto& entry : fs::directory_iterator(folder + "/Empre001/Data")) {
      const std::string file = entry.path().filename().string();
      if (file.rfind("SDetalleVenta.", 0) == 0)
        fs::copy_file(entry.path(), HistoryFolder(name) + "/HIST_" + file);
    }
  }
  void WriteSettings(const std::string& text) {
    // Binary mode keeps the \r\n as given on any platform. Opening replaces the earlier content,
    // and the temporary stream closes at the end of the statement, so a planner created next reads
    // the new text.
    std::ofstream(folder + "/Metrics/ConfigCompras1.qz", std::ios::binary) << text;
  }

  // A sales line of `kind` in the current period or in closed period `period`.
  void AddSale(int kind, const char* code, double quantity, int status, TDateTime date,
               const std::function<void(posting::TRowWriter&)>& more = {}, const std::string& period = "") {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    if (period.empty()) {
      sistema().Openfiles(t, "SDetalleVenta" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    } else {
      // History tables carry the HIST_ prefix and are opened by folder and name, not through the
      // company's database as the current table is.
      const TTableLocation at = LocateTableFile(s.DATABASEPATH + s.HISTORICOPATH + period + "\\HIST_SDetalleVenta.DAT");
      t.SetDatabaseName(at.Directory + "/");
      t.SetTableName(at.TableName);
      t.Open();
    }
    t.Append();
    posting::TRowWriter w{t};
    w.I("FDI_TIPOOPERACION", kind);
    w.S("FDI_CODIGO", code);
    // One counter numbers the rows of a test across tables and periods, so no two rows share a
    // line or a document number.
    w.I("FDI_LINEA", ++line_);
    w.S("FDI_DOCUMENTO", "V-" + std::to_string(line_));
    w.F("FDI_CANTIDAD", quantity);
    w.I("FDI_STATUS", status);
    w.B("FDI_VISIBLE", true);
    w.D("FDI_FECHAOPERACION", date);
    w.C("FDI_UNDDESCARGA", kUno);
    // Runs after the defaults and before Post, so a test can override a field set above, such as
    // FDI_VISIBLE or FDI_UNDDESCARGA.
    if (more) more(w);
    t.Post();
  }
  // Edits one product's fixed row: the cost record is decoded from its binary field, changed and
  // encoded again. The callback gets the table as well because the minimum, maximum and stock are
  // columns of their own. A missing product ends just this helper; the test goes on, with the
  // failure recorded.
  void SetFixed(const char* code, const std::function<void(TNUXTORTable&, RegCostos&)>& edit) {
    TNUXTORTable& fixed = sistema().FX_FIXED;
    ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant(code)})) << code;
    fixed.Edit();
    RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    edit(fixed, record);
    const auto image = FixedCostosImage(record);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  RegCostos Costos(const char* code) {
    TNUXTORTable& fixed = sistema().FX_FIXED;
    // Refreshed first so that costs written elsewhere are seen. The table is left standing on the
    // product found, which the last test relies on.
    fixed.Refresh();
    EXPECT_TRUE(fixed.FindKey({Variant("B"), Variant(code)})) << code;
    RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  }
  int line_ = 0;
  // The pointer leads into the caller's list and is good only while that list lives; null means
  // the product was not listed.
  const TNodoCompra* Find(const std::vector<TNodoCompra>& nodes, const std::string& code) {
    for (const TNodoCompra& n : nodes)
      if (n.Codigo == code) return &n;
    return nullptr;
  }
  std::vector<TNodoCompra> Load(PurchasePlanner& planner) {
    // The order matters: the configuration settles which periods are read, the movement files
    // follow from it, and the products are loaded last.
    planner.LoadConfiguracion();
    planner.InitArchivosDeMovimiento();
    return planner.LoadProductos();
  }
};

TEST_F(PurchasePlannerTest, LatestClosedPeriodsFillSlotsTwoAndThree) {
  // The dates are dummies here, since this test compares just the names placed in the slots.
  for (int n : {1, 2, 3, 4}) AddPeriod("PERIODO_" + std::to_string(n), 0, 1, "Cierre " + std::to_string(n));
  fs::create_directories(HistoryFolder("PERIODO_7"));  // no summary: skipped
  {
    PurchasePlanner planner(*modules, "PR001");
    planner.LoadConfiguracion();
    // Without the settings file only the current period is read.
    EXPECT_EQ(planner.ListaPeriodos[0].Name, "Período 2026");
    EXPECT_TRUE(planner.ListaPeriodos[1].Name.empty());
    EXPECT_TRUE(planner.ListaPeriodos[2].Name.empty());
  }
  // The four lines are, in order: include history, include delivery notes, include the current
  // period, and the minimum to reach.
  WriteSettings("1\r\n1\r\n1\r\n0\r\n");
  {
    PurchasePlanner planner(*modules, "PR001");
    planner.LoadConfiguracion();
    EXPECT_EQ(planner.ListaPeriodos[1].Name, "Cierre 4");
    EXPECT_EQ(planner.ListaPeriodos[2].Name, "Cierre 3");
    EXPECT_TRUE(planner.VariosPeriodos);
  }
  AddPeriod("PERIODO_9", 0, 1, "Cierre 9");
  // Periods are ordered by number, not by text, where "PERIODO_10" would come before "PERIODO_9".
  AddPeriod("PERIODO_10", 0, 1, "Cierre 10");
  {
    PurchasePlanner planner(*modules, "PR001");
    planner.LoadConfiguracion();
    EXPECT_EQ(planner.ListaPeriodos[1].Name, "Cierre 10");
    EXPECT_EQ(planner.ListaPeriodos[2].Name, "Cierre 9");
  }
  // Current period off, history off: no slot at all.
  WriteSettings("0\r\n1\r\n0\r\n0\r\n");
  {
    PurchasePlanner planner(*modules, "PR001");
    planner.LoadConfiguracion();
    for (const TRegPeriodo& slot : planner.ListaPeriodos) EXPECT_TRUE(slot.Name.empty());
  }
}

// The program links the planner and the serial search together: each keeps
// its own record (a period slot, a serial's movement) and frees its own
// strings, long ones included, which a shared definition of one name broke.
TEST_F(PurchasePlannerTest, PlannerAndSerialTraceKeepTheirOwnRecordsInOneProgram) {
  const std::string title(40, 'C');  // past the short-string buffer
  // Dates are day numbers: 46023 is 1 January 2026 and 46053 the 31st; the second period runs from
  // 1 to 28 February.
  AddPeriod("PERIODO_1", 46023, 46053, title + " 1");
  AddPeriod("PERIODO_2", 46054, 46081, title + " 2");
  WriteSettings("1\r\n1\r\n1\r\n0\r\n");
  PurchasePlanner planner(*modules, "PR001");
  planner.LoadConfiguracion();
  planner.LoadConfiguracion();  // the slots read before are freed
  EXPECT_EQ(planner.ListaPeriodos[1].Name, title + " 2");
  EXPECT_EQ(planner.ListaPeriodos[2].Name, title + " 1");
  EXPECT_EQ(planner.ListaPeriodos[2].FechaI, 46023);

  std::vector<TRegConsulta> rows(2);
  rows[0].Serial = "SN-" + std::string(30, '7');
  rows[0].Numero = "NE-4";
  rows[0].Tipo = 15;
  rows[0].TipoOp = 8;  // a supplier's delivery note
  rows[0].FechaCompra = 46032;
  rows[0].Proveedor = "PR002, " + std::string(30, 'M');
  rows[0].CostoCompra = Currency::FromInteger(50);
  // Copies a row with long strings, so two rows hold equal text that each must free for itself.
  // The list now has three rows, the count expected after the search.
  rows.push_back(rows[0]);
  const TTextosSerial texts = TextosSerial(rows[0], 2);
  EXPECT_EQ(texts.Estado, "***ANULADA***");
  EXPECT_EQ(texts.Tercero, rows[0].Proveedor);
  // Day 46032 is nine days after 46023, 1 January 2026, hence the 10th.
  EXPECT_EQ(FechaEntrada(rows[0]), "10/01/2026");
  TSerialTrace trace(*modules);
  trace.FindHistorico(rows[0].Serial, rows);  // no serial history: nothing added
  EXPECT_EQ(rows.size(), 3u);
}

TEST_F(PurchasePlannerTest, SettingsFileReadsUntilABadLineAndWritesBack) {
  TPlanningSettings read;
  // The first line is applied before the bad second one stops the reading, so a false result can
  // still leave settings changed. The 5 is never reached, and EvaluaMinima stays 0.
  EXPECT_FALSE(ParsePlanningSettings("0\r\nx\r\n0\r\n5\r\n", read));
  EXPECT_FALSE(read.IncludeHistoria);
  EXPECT_TRUE(read.IncludeNotas);  // not reached: the default stays
  EXPECT_TRUE(read.IncludeActual);
  EXPECT_EQ(read.EvaluaMinima, 0);
  PurchasePlanner planner(*modules, "PR001");
  planner.Config = {false, true, true, 12};
  // An empty text means the file was written; the field order of Config is also the order of its
  // lines.
  EXPECT_EQ(planner.GrabarConfiguracion(), "");
  TPlanningSettings back;
  std::ifstream input(folder + "/Metrics/ConfigCompras1.qz", std::ios::binary);
  std::stringstream text;
  text << input.rdbuf();
  EXPECT_EQ(text.str(), "0\r\n1\r\n1\r\n12\r\n");
  EXPECT_TRUE(ParsePlanningSettings(text.str(), back));
  EXPECT_EQ(back.EvaluaMinima, 12);
}

TEST_F(PurchasePlannerTest, SalesPerSlotCountReturnsDetailedUnitsAndPeriodDates) {
  const TDateTime enero = EncodeDate(2025, 1, 1), junio = EncodeDate(2025, 6, 30);
  AddPeriod("PERIODO_1", enero, junio, "Primer semestre 2025");
  WriteSettings("1\r\n0\r\n1\r\n0\r\n");
  const TDateTime hoy = EncodeDate(2026, 3, 10);
  // Kind 11 adds and kind 12, a return, subtracts: 5 − 3 = 2 in slot 1. The next three rows must
  // leave that 2 alone.
  AddSale(11, "P0001", 5, 1, hoy);
  AddSale(12, "P0001", 3, 1, hoy);
  AddSale(11, "P0001", 4, 1, hoy, [](posting::TRowWriter& w) { w.B("FDI_VISIBLE", false); });
  AddSale(11, "P0001", 4, 4, hoy);  // another status
  AddSale(13, "P0001", 7, 4, hoy);  // a delivery note: "notas" are off
  // Slot 1 counts whatever the date.
  AddSale(11, "P0002", 1, 1, EncodeDate(2020, 1, 1));
  // Two units of 6 out of a box of 12 count as 2 × 6 / 12 = 1 box, which with the 1 above makes 2.
  AddSale(11, "P0002", 2, 1, hoy, [](posting::TRowWriter& w) {
    w.C("FDI_UNDDESCARGA", Curr("6"));
    w.C("FDI_UNDCAPACIDAD", Curr("12"));
    w.B("FDI_UNDDETALLADA", true);
  });
  // Dated inside January to June 2025, these 6 count for slot 2; the 9 of 1 July lie in the same
  // table but after the period's end.
  AddSale(11, "P0001", 6, 1, EncodeDate(2025, 3, 1), {}, "PERIODO_1");
  AddSale(11, "P0001", 9, 1, EncodeDate(2025, 7, 1), {}, "PERIODO_1");  // outside its period
  PurchasePlanner planner(*modules, "PR001");
  const std::vector<TNodoCompra> nodes = Load(planner);
  const TNodoCompra* p1 = Find(nodes, "P0001");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->ArrayVtas[0], Curr("2"));
  EXPECT_EQ(p1->ArrayVtas[1], Curr("6"));
  EXPECT_EQ(p1->ArrayVtas[2], Currency());
  const TNodoCompra* p2 = Find(nodes, "P0002");
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->ArrayVtas[0], Curr("2"));  // 1 + one half-box of 12 as 1
  // PR002's products are not PR001's.
  EXPECT_EQ(Find(nodes, "P0004"), nullptr);
  // The delivery note counts once "notas" are on.
  WriteSettings("1\r\n1\r\n1\r\n0\r\n");
  PurchasePlanner with_notes(*modules, "PR001");
  // The 7 of the delivery note now join the 2 from before. The list is a temporary, but it lives
  // until the end of the whole expression, so the pointer may be used here.
  EXPECT_EQ(Find(Load(with_notes), "P0001")->ArrayVtas[0], Curr("9"));
}

TEST_F(PurchasePlannerTest, StockMinimumFilterCostsAndOpenOrders) {
  // P0003: stock 10 and 6 loose units of a box of 12 in warehouse 2.
  {
    TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({Variant("P0003")}));
    products.Edit();
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr("12"));
    products.Post();
  }
  TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  ASSERT_TRUE(stock.FindKey({Variant(int32_t{4}), Variant("P0003"), Variant(int32_t{1}), Variant(""), Variant(int32_t{0})}));
  stock.Edit();
  // 4 here plus 6 in the next row make 10, and the 6 loose units add 6 / 12 = 0.5, giving the 10.5
  // expected below.
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("4"));
  stock.Post();
  AddStockRow("P0003", 2, 0, "6");  // stock 6, detailed 6
  // The final false keeps this row out of the count, or the stock would be 50 higher.
  AddStockRow("P0003", 3, 0, "50", false);
  SetFixed("P0002", [](TNUXTORTable& f, RegCostos& r) {
    f.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Curr("10"));
    f.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(Curr("40"));
    // With no reference cost the replacement cost falls back to the current one, 12.50; P0001
    // below has a reference of 3.75 and uses that.
    r.CostoReferencia = 0;
    r.CostoActualBs = Curr("12.50");
  });
  SetFixed("P0001", [](TNUXTORTable&, RegCostos& r) { r.CostoReferencia = 3.75; });
  // Open orders of any supplier; a received one does not count.
  {
    TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SDetalleCompra" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    // Two open rows of 2.5 pending make 5. They belong to PR003 and the received one to the
    // planner's own PR001, so counting by supplier instead of by status would not give 5.
    for (int status : {4, 4, 1}) {
      t.Append();
      posting::TRowWriter w{t};
      w.I("FDI_TIPOOPERACION", 5);
      w.S("FDI_CODIGO", "P0001");
      w.I("FDI_LINEA", ++line_);
      w.S("FDI_DOCUMENTO", "OC-1");
      w.I("FDI_STATUS", status);
      w.B("FDI_VISIBLE", true);
      w.F("FDI_CANTIDADPENDIENTE", 2.5);
      w.S("FDI_CLIENTEPROVEEDOR", status == 1 ? "PR001" : "PR003");
      t.Post();
    }
  }
  PurchasePlanner planner(*modules, "PR001");
  std::vector<TNodoCompra> nodes = Load(planner);
  EXPECT_EQ(Find(nodes, "P0003")->Existencia, Curr("10.5"));
  const TNodoCompra* p2 = Find(nodes, "P0002");
  EXPECT_EQ(p2->CostoReposi, Curr("12.50"));
  EXPECT_EQ(p2->CostoOrgReposi, Curr("12.50"));
  EXPECT_EQ(p2->ExistMax, Curr("40"));
  EXPECT_EQ(Find(nodes, "P0001")->CostoReposi, Curr("3.75"));
  EXPECT_EQ(Find(nodes, "P0001")->OrdenCompra, Curr("5"));
  // Minimum 5 with stock 3: a minimum of 10 lists it, 7 drops it.
  ASSERT_TRUE(stock.FindKey({Variant(int32_t{4}), Variant("P0002"), Variant(int32_t{1}), Variant(""), Variant(int32_t{0})}));
  stock.Edit();
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("3"));
  stock.Post();
  WriteSettings("0\r\n0\r\n1\r\n5\r\n");
  for (const char* minimum : {"10", "7"}) {
    // The shortfall must reach the 5 in the settings: 10 − 3 = 7 does and the product is listed, 7
    // − 3 = 4 does not.
    SetFixed("P0002", [minimum](TNUXTORTable& f, RegCostos&) {
      f.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Curr(minimum));
    });
    PurchasePlanner filtered(*modules, "PR001");
    EXPECT_EQ(Find(Load(filtered), "P0002") != nullptr, std::string(minimum) == "10") << minimum;
  }
}

TEST_F(PurchasePlannerTest, ReplacementCostsAreWrittenBackAllOrNothing) {
  // Another station's stock change made after the list was loaded survives.
  SetFixed("P0002", [](TNUXTORTable& f, RegCostos&) { f.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("77")); });
  const std::vector<std::pair<std::string, Currency>> costs{{"P0001", Curr("2.40")}, {"P0002", Curr("6.10")}};
  EXPECT_THROW(UpdateCostosDeReposicion(*modules, costs,
                                        [](int row) {
                                          // Fails on the second product, so the zeros below show
                                          // that the first one's cost does not stay written
                                          // either.
                                          if (row == 1) throw std::runtime_error("falla");
                                        }),
               std::runtime_error);
  EXPECT_EQ(Costos("P0001").CostoReferencia, 0);
  EXPECT_EQ(Costos("P0002").CostoReferencia, 0);
  // Taken before the successful update to show that only the reference cost changes in the record,
  // not the current cost.
  const Currency before = Costos("P0001").CostoActualBs;
  UpdateCostosDeReposicion(*modules, costs);
  EXPECT_EQ(Costos("P0001").CostoReferencia, 2.40);
  EXPECT_EQ(Costos("P0002").CostoReferencia, 6.10);
  EXPECT_EQ(Costos("P0001").CostoActualBs, before);
  // Called for its side effect: the check above left the table on P0001, and this moves it to
  // P0002 before the stock is read. The 77 shows that the update left the stock column as it was.
  Costos("P0002");
  EXPECT_EQ(sistema().FX_FIXED.FieldByName("FX_EXISTENCIA")->AsCurrency(), Curr("77"));
}

}  // namespace
