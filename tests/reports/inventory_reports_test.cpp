// The product-table inventory reports on the demo company: its five
// products of "GEN" (stock 120, 80, 45, 30, 60; average cost 1.20, 1.10,
// 3.00, 4.50, 1.00; price 1 1.50, 1.40, 3.80, 5.60, 1.30 without tax, 16 %
// tax), the filters of the block one at a time, and code 0 to the files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "core/data/data_modules.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/schema/company_installer.h"
#include "core/shell/module_registry.h"
#include "engine/dataset/engine_component.h"
#include "reports/inventory_block.h"
#include "reports/runner/department_report.h"
#include "reports/runner/inventory_reports.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_dates.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Runs the reports without a window. Launcher() gives a state, Block() turns the two states into
// the byte block, and Select() or Sheet() hands that block to the report of a code. Tests change
// the tables beforehand through WithTables, which closes them again before a report reads them.
class InventoryReportsTest : public ReportFixture {
 protected:
  // With `details` the demo also holds its composite K0001 (2 × P0001 and
  // P0004), the lot product P0006 (lots A100 and B200) and the size/colour
  // product P0007.
  explicit InventoryReportsTest(bool details = false) {
    // The two variants use different company names, so the additional products of the detailed one
    // can't reach tests that expect exactly five.
    if (details) {
      UseSharedCompany("demo-inventory-details", [](const std::string& to) {
        InstallCompany(to, true);
        SeedDemoSupplierLinks(to);
        AddDemoComposite(to);
        SeedDemoLotsAndMatrix(to);
      });
    } else {
      UseSharedCompany("demo-inventory-reports", [](const std::string& to) {
        InstallCompany(to, true);
        SeedDemoSupplierLinks(to);
      });
    }
    RegisterInventoryReports();
  }
  // The stock the March sales leave: 112, 80, 43, 29, 60, in the one
  // warehouse row of each product and, unless `rows_only`, in its running
  // total too.
  void MarchStock(bool rows_only = false) {
    WithTables([&](TKelvoDataModules& m) {
      const char* stock[] = {"112", "80", "43", "29", "60"};
      for (int i = 0; i < 5; ++i) SetStock(m, "P000" + std::to_string(i + 1), stock[i], rows_only);
    });
  }
  // A product's stock in its one warehouse row (warehouse 1) and, unless
  // `rows_only`, in its running total.
  void SetStock(TKelvoDataModules& m, const std::string& code, const char* units, bool rows_only = false) {
    // Writes the same figure in both places where stock is kept: the running total under the key
    // ("B", code) and the row of warehouse 1. Leaving the total out makes the two disagree, which
    // shows which of them a report reads. Both records must exist already, since Edit() looks them
    // up and doesn't add any.
    if (!rows_only)
      Edit(m.SistemaFiles.FX_FIXED, {nuxtor::Variant(std::string("B")), nuxtor::Variant(code)},
           [&](auto& t) { t.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr(units)); });
    Edit(m.InventarioFiles.FT_INVDEPO,
         {nuxtor::Variant(int32_t{4}), nuxtor::Variant(code), nuxtor::Variant(int32_t{1}), nuxtor::Variant(""),
          nuxtor::Variant(int32_t{0})},
         [&](auto& t) { t.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(units)); });
  }
  ~InventoryReportsTest() override {
    // Registration is process-wide, so each code listed here is taken out again before the next
    // fixture registers its own.
    for (const int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 21}) UnregisterReportContent("QZDLL02.DLL", code);
    nuxtor::FreeDefaultComponents();
  }

  // Writes `set` over the record of `code` in a table of the data modules.
  void Edit(nuxtor::TNUXTORTable& table, const nuxtor::TKeyValues& key,
            const std::function<void(nuxtor::TNUXTORTable&)>& set) {
    // The index is reset before the search, so the key values are matched against the same index
    // whatever the table was last used for. A failed ASSERT leaves just this function: the test is
    // marked as failed but goes on.
    table.SetIndexName("");
    ASSERT_TRUE(table.FindKey(key));
    table.Edit();
    set(table);
    table.Post();
  }
  // Opens the company's tables, lets `f` change them and closes them before returning, so a report
  // run afterwards opens them afresh and finds the changes. `f` must not keep the modules, which
  // are destroyed on return.
  template <class F>
  void WithTables(F f) {
    TRecordingTerminator terminator;
    TKelvoDataModules modules(terminator);
    modules.SistemaFiles.SistemaOpenFiles();
    modules.InventarioFiles.InventarioOpenFiles();
    f(modules);
    modules.InventarioFiles.InventarioCloseFiles();
    modules.SistemaFiles.SistemaCloseFiles();
  }

  // Fills the common part from the settings first and the inventory part after it. It passes no
  // operation kinds, so tests of code 7 that depend on ticked kinds build their block themselves.
  // The bytes are returned instead of the TReportBlock, because that is a view which would dangle
  // once they were gone.
  std::vector<uint8_t> Block(const TInventoryLauncherState& l, const TInventoryFilterState& f) {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = l.Caption;
    fields.PriceNames = fields.SerialsPerWarehouse = fields.CostKind = true;
    FillCommonPart(block, Settings(), fields);
    FillInventoryBlock(block, l, f, std::nullopt);
    return bytes;
  }
  // The bytes stay in a local variable because the request looks at them through the block while
  // the report runs. No dates are passed; reports over a period go through helpers that read the
  // dates from the block first.
  TReportTable Select(int32_t code, const TInventoryLauncherState& l, const TInventoryFilterState& f = {}) {
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    TScriptedProgress progress(-1);
    const TReportRequest request{block, code, true, std::nullopt};
    return MakeInventoryReport(code)->Select(request, progress);
  }
  std::vector<std::string> Sheet(int32_t code, const TInventoryLauncherState& l, const TInventoryFilterState& f) {
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    return MakeInventoryReport(code)->SheetLines({block, code, true, std::nullopt});
  }
  // Reads the cell's Text, which suits codes, names and dates. Numeric cells are compared through
  // Value instead.
  static std::vector<std::string> Column(const TReportTable& table, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }
  // Adds the Value of every row. Lines listed under a product would be added as well, so the tests
  // with such lists take their total from ReportLines.
  static Currency Sum(const TReportTable& table, std::size_t column) {
    Currency total;
    for (const TReportRow& row : table.Rows) total += row.Cells[column].Value;
    return total;
  }
  // Ticks all four kinds of product, so nothing is filtered by kind unless a test asks for it.
  static TInventoryLauncherState Launcher(int mode) {
    TInventoryLauncherState l;
    l.Mode = mode;
    l.Caption = "Reporte General ";
    l.Kinds = {true, true, true, true};
    return l;
  }
};

TEST_F(InventoryReportsTest, GeneralCountsUnitsAndValueAtCost) {
  MarchStock();
  TInventoryLauncherState l = Launcher(0);
  l.CheckCostos = true;
  // Order 1 sorts by description, so the rows don't follow the codes: the first is P0003 and the
  // last P0001. Column 3 holds the units, 4 the unit cost and 5 the value.
  l.Order = 1;
  const TReportTable table = Select(0, l);
  EXPECT_THAT(Column(table, 1), ElementsAre("Aceite vegetal 1 l", "Arroz blanco 1 kg", "Azúcar refinada 1 kg",
                                            "Café molido 500 g", "Harina de maíz 1 kg"));
  // 43 + 80 + 60 + 29 + 112 = 324.
  EXPECT_EQ(Sum(table, 3), Curr("324"));
  // 43×3.00 + 80×1.10 + 60×1.00 + 29×4.50 + 112×1.20
  EXPECT_EQ(Sum(table, 5), Curr("541.90"));
  // The grand total sums units and value, never the unit costs.
  const TReportLine summary = ReportLines(table).back();
  EXPECT_EQ(summary.Sums[3], Curr("324"));
  EXPECT_EQ(summary.Sums[4], Currency());
  EXPECT_EQ(summary.Sums[5], Curr("541.90"));
}

TEST_F(InventoryReportsTest, StockIsWhatTheWarehouseRowsHoldWhateverTheRunningTotalSays) {
  // The rows moved (324 units) while the running totals still say 335.
  MarchStock(true);
  TInventoryLauncherState l = Launcher(0);
  l.CheckCostos = true;
  EXPECT_EQ(Sum(Select(0, l), 3), Curr("324"));
  EXPECT_EQ(Sum(Select(0, l), 5), Curr("541.90"));
  // One warehouse: its rows (all of them are warehouse 1's).
  std::vector<uint8_t> bytes = Block(l, {});
  TReportBlock block(bytes);
  // The filter is written straight into the finished block, which makes the second and third runs
  // differ from the first in this field alone.
  block.SetText(Dll_FilterDepositoCode, "1");
  TScriptedProgress progress(-1);
  EXPECT_EQ(Sum(MakeInventoryReport(0)->Select({block, 0, true, std::nullopt}, progress), 3), Curr("324"));
  // The demo products have no rows in warehouse 2 here, so its units add up to zero although the
  // running totals are not zero.
  block.SetText(Dll_FilterDepositoCode, "2");
  block.SetFlag(Dll_SinExistencia, true);
  EXPECT_EQ(Sum(MakeInventoryReport(0)->Select({block, 0, true, std::nullopt}, progress), 3), Currency());
  // The departments' consolidation: "Víveres" 324 units, at cost 541.90 and
  // at price 1 112×1.50 + 80×1.40 + 43×3.80 + 29×5.60 + 60×1.30 = 683.80.
  std::vector<uint8_t> departments(kSize, 0);
  TReportBlock d(departments);
  TCommonFields fields;
  fields.TaxesPeriodAndCurrency = false;
  // The department report reads another set of common fields, so its block is filled here and not
  // by Block(). It must reach the same 324 units and 541.90 as the general report, since both take
  // the stock from the warehouse rows.
  FillCommonPart(d, Settings(), fields);
  d.SetText(Dll_FiltroActivo, "001");
  d.SetText(Dll_FiltroClasifica, "1111");
  const TReportTable by_department = MakeDepartmentReport()->Select({d, 1, true, std::nullopt}, progress);
  // The row is looked up by its code because other departments may stand before it. The ASSERT
  // keeps the test from reading past the end when it isn't found.
  const auto viveres = std::find_if(by_department.Rows.begin(), by_department.Rows.end(),
                                    [](const TReportRow& r) { return r.Cells[0].Text == "GEN"; });
  ASSERT_NE(viveres, by_department.Rows.end());
  EXPECT_EQ(viveres->Cells[7].Value, Curr("324"));
  EXPECT_EQ(viveres->Cells[8].Value, Curr("541.90"));
  EXPECT_EQ(viveres->Cells[9].Value, Curr("683.80"));
}

// One launcher state is carried through all the steps, so each step also has to switch off what
// the former one left on. Column 3 is the first price, until CheckCostos puts the cost there.
TEST_F(InventoryReportsTest, PriceListWithAndWithoutTax) {
  TInventoryLauncherState l = Launcher(2);
  TReportTable table = Select(2, l);
  ASSERT_EQ(table.Rows.size(), 5u);
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("1.50"));
  EXPECT_EQ(table.Rows[3].Cells[3].Value, Curr("5.60"));
  l.Precios[6] = true;  // tax 1 included
  table = Select(2, l);
  // 1.50 × 1.16 = 1.74. The other price, 5.60 × 1.16 = 6.496, is rounded before it is compared
  // with 6.50.
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("1.74"));
  EXPECT_EQ(table.Rows[3].Cells[3].Value.RoundTo(2), Curr("6.50"));
  // The margin on the price: (1 − 1.20 ÷ 1.50) × 100.
  l.CheckCostos = true;
  table = Select(2, l);
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("1.20"));
  // The tax is still ticked here, yet the margin is worked out on the price without it: 1 − 1.20 ÷
  // 1.50 gives 20 %, while 1.74 would give about 31 %.
  EXPECT_EQ(table.Rows[0].Cells[5].Value, Curr("20"));
  // "Incluir Bs.F.": each price beside it × 1000.
  l.CheckCostos = false;
  l.Precios[6] = false;
  l.Precios[8] = true;
  table = Select(2, l);
  // Four columns of the plain list plus one more, placed right after the price it repeats.
  ASSERT_EQ(table.Columns.size(), 5u);
  EXPECT_THAT(table.Columns[4].Title, ::testing::EndsWith(" Bs.F."));
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("1500"));
  EXPECT_EQ(table.Rows[3].Cells[4].Value, Curr("5600"));
}

// P0004 holds 29 against a minimum of 40 and is listed. Its 20 units on order would bring it to
// 49, so the minimum is compared with the stock alone, while the order lowers the quantity to buy.
// P0005 holds 60 against a minimum of 50 and isn't listed until all items are asked for.
TEST_F(InventoryReportsTest, ReplenishmentOrdersUpToTheMaximum) {
  WithTables([this](TKelvoDataModules& m) {
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    SetStock(m, "P0004", "29");
    Edit(fixed, {nuxtor::Variant(std::string("B")), nuxtor::Variant(std::string("P0004"))}, [](auto& t) {
      t.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Curr("40"));
      t.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(Curr("100"));
      t.FieldByName("FX_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Curr("20"));
    });
    Edit(fixed, {nuxtor::Variant(std::string("B")), nuxtor::Variant(std::string("P0005"))}, [](auto& t) {
      t.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Curr("50"));
      t.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(Curr("90"));
    });
  });
  TInventoryLauncherState l = Launcher(4);
  // Takes the units on order into account: without them the quantity would be 100 − 29 = 71
  // instead of 51.
  l.OrdenesCompra = true;
  l.CheckCostos = true;
  TReportTable table = Select(4, l);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Cells[0].Text, "P0004");
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("51"));      // 100 − 29 − 20
  EXPECT_EQ(table.Rows[0].Cells[5].Value, Curr("229.50"));  // 51 × 4.50, the current cost
  l.Todos = true;
  table = Select(4, l);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0001", "P0002", "P0003", "P0004", "P0005"));
  // P0005 is above its minimum, but the full list still shows what is lacking to its maximum: 90 −
  // 60 = 30.
  EXPECT_EQ(table.Rows[4].Cells[4].Value, Curr("30"));
}

// One filter of the table test. Set changes fresh states, Kept lists the product codes that must
// remain, in order, and Sheet the lines the filter adds to the parameter sheet.
struct TFilterCase {
  const char* Name;
  std::function<void(TInventoryLauncherState&, TInventoryFilterState&)> Set;
  std::vector<std::string> Kept;
  std::vector<std::string> Sheet;  // the sheet's filter lines beside the order
};

// Each case sets one filter on new states, so a wrong result points to that filter. The changes to
// the tables make the products differ: P0002 gets a brand, P0003 leaves the department and becomes
// an inactive service, P0001 gets a location and P0005 a row in warehouse 2.
TEST_F(InventoryReportsTest, EachFilterAloneKeepsItsProducts) {
  WithTables([this](TKelvoDataModules& m) {
    Edit(m.InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant(std::string("P0002"))},
         [](auto& t) { t.FieldByName("FI_MARCA")->SetAsString("1"); });
    // One product carries three changes, so the department, active and services cases all turn on
    // P0003: the first two drop it, the last keeps it alone.
    Edit(m.InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant(std::string("P0003"))}, [](auto& t) {
      t.FieldByName("FI_STATUS")->SetAsBoolean(false);
      t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);
      t.FieldByName("FI_CATEGORIA")->SetAsString("MED");
    });
    nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
    Edit(stock, {nuxtor::Variant(int32_t{4}), nuxtor::Variant(std::string("P0001")), nuxtor::Variant(int32_t{1}),
                 nuxtor::Variant(std::string("")), nuxtor::Variant(int32_t{0})},
         [](auto& t) { t.FieldByName("FT_PUESTO")->SetAsString("A1"); });
    // A new row instead of an edit, because the demo gives P0005 just its row in warehouse 1. With
    // it the filter for warehouse 2 has a product with stock to keep.
    stock.Append();
    stock.FieldByName("FT_TIPO")->SetAsInteger(4);
    stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("P0005");
    stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(2);
    stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("7"));
    stock.Post();
  });
  // The filter value and the text on the sheet can differ: the brand is matched by its code "1"
  // and printed as "Acme", warehouse 2 is printed with its name, and the location "a1" finds the
  // stored "A1".
  const std::vector<TFilterCase> cases = {
      {"department", [](auto&, auto& f) { f.TitleCategoria = "Departamento : ", f.Categoria = "GEN"; },
       {"P0001", "P0002", "P0004", "P0005"}, {"Departamento: GEN"}},
      {"supplier through its links", [](auto&, auto& f) { f.TitleProveedor = "Proveedores :", f.Proveedor = "PR002"; },
       {"P0004", "P0005"}, {"Proveedores: PR002"}},
      {"brand through its option", [](auto&, auto& f) { f.TitleMarca = "Marca : ", f.Marca = "Acme", f.CodeMarca = "1"; },
       {"P0002"}, {"Marca: Acme"}},
      {"warehouse 2 without empty stock",
       [](auto&, auto& f) { f.FilterDeposito = "2", f.DepositoName = "Depósito Este", f.CheckExistencias = false; },
       {"P0003", "P0005"}, {"Depositos: Depósito Este"}},  // the service has no stock to leave out
      {"location", [](auto&, auto& f) { f.Puesto = "a1"; }, {"P0001"}, {"Puesto: a1"}},
      {"active only", [](auto& l, auto&) { l.Status = {true, false, false}; }, {"P0001", "P0002", "P0004", "P0005"},
       {"Activos: Si"}},
      {"services only", [](auto& l, auto&) { l.Kinds = {false, true, false, false}; }, {"P0003"},
       {"Tipos: Servicios"}},
      {"a range", [](auto& l, auto&) { l.Desde = "P0003"; }, {"P0003", "P0004", "P0005"}, {"Desde: P0003"}},
  };
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInventoryLauncherState l = Launcher(0);
    // The caption has a mnemonic ampersand, as on the form; the sheet must print "Depositos:"
    // without it.
    l.TitleDeposito = "&Depositos";
    TInventoryFilterState f;
    c.Set(l, f);
    const TReportTable table = Select(0, l, f);
    EXPECT_THAT(Column(table, 0), ElementsAreArray(c.Kept));
    // The order line comes first and the options line last. The options line appears when empty
    // stock is included, which is the default that the warehouse case switches off.
    std::vector<std::string> expected = {"Orden: Código"};
    expected.insert(expected.end(), c.Sheet.begin(), c.Sheet.end());
    if (f.CheckExistencias) expected.push_back("Opciones: Incluir items sin existencia");
    EXPECT_THAT(Sheet(0, l, f), ElementsAreArray(expected));
  }
}

// P0003 still has 45 units in its warehouse row. As a service it shows a dash, and its cell must
// hold no value either: 335 − 45 = 290.
TEST_F(InventoryReportsTest, AServiceShowsNoStockAndStaysOutOfTheUnits) {
  WithTables([this](TKelvoDataModules& m) {
    Edit(m.InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant(std::string("P0003"))},
         [](auto& t) { t.FieldByName("FI_CLASIFICACION")->SetAsInteger(1); });
  });
  const TReportTable table = Select(0, Launcher(0));
  ASSERT_EQ(table.Rows.size(), 5u);
  EXPECT_EQ(table.Rows[2].Cells[3].Text, "—");
  EXPECT_EQ(Sum(table, 3), Curr("290"));
}

TEST_F(InventoryReportsTest, GeneralToPdfAndDataText) {
  MarchStock();
  TInventoryLauncherState l = Launcher(0);
  l.CheckCostos = true;
  std::vector<uint8_t> bytes = Block(l, {});
  TReportBlock block(bytes);
  // The name without extension; each output adds its own, so all the formats can be written from
  // the same block.
  block.SetText(Dll_FileNameExport, "General");
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 0, 6, true), 0);
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(Disk(Settings().REPORTPATH, "General.Pdf")),
                                           QStringLiteral("-")});
  // Also false when the program can't be started, so a machine without pdftotext stops here and
  // not at an empty text.
  ASSERT_TRUE(text.waitForFinished());
  EXPECT_THAT(text.readAllStandardOutput().toStdString(), HasSubstr("541,90"));
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 0, 8, true), 0);
  const QByteArray data = ReadFile(Disk(Settings().REPORTPATH, "General.TXT"));
  // One line of titles and five products. This output carries data alone, so the total that the
  // other formats are searched for isn't expected in it.
  EXPECT_EQ(data.count("\r\n"), 6);
  EXPECT_TRUE(data.startsWith("C"));
  // The text grid, RTF, spreadsheet, HTML and the pages JSON carry the total too.
  for (const int output : {2, 3, 4, 5, 7}) {
    SCOPED_TRACE(output);
    ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 0, output, true), 0);
    EXPECT_TRUE(ReadFile(ReportOutputPath(block, output).toStdString()).contains("541,90"));
  }
}

}  // namespace

namespace {

class InventoryNoMovementTest : public InventoryReportsTest {};

// PanelFiltro picks among the products without movement: 0 lists them all, 1 those with stock zero
// and 2 those below zero. P0002 at −3 and P0005 at 0 have no lines, so choice 1 gives the one and
// choice 2 the other.
TEST_F(InventoryNoMovementTest, TheThreeChoicesOfProductsWithoutMovement) {
  // A sale of P0001 and P0003, a transfer of P0004 in the period; P0002 at
  // −3, P0005 at 0.
  WithTables([this](TKelvoDataModules& m) {
    SetStock(m, "P0002", "-3");
    SetStock(m, "P0005", "0");
  });
  int line = 0;
  const auto add_line = [this, &line](const char* table_name, const char* code, int day) {
    std::vector<uint8_t> bytes = Block(Launcher(8), {});
    TReportBlock block(bytes);
    nuxtor::TNUXTORTable lines;
    // The table is opened the way the report opens it, so the new line lands in the same files the
    // report will read. It is then closed to lift the read-only flag and opened again for writing.
    ASSERT_TRUE(OpenPeriodTable(lines, block, table_name));
    lines.Close();
    lines.SetReadOnly(false);
    lines.Open();
    lines.Append();
    lines.FieldByName("FDI_CODIGO")->SetAsString(code);
    // Kind 1 is a transfer and 11 an invoice. The kind goes with the table: stock operations are
    // in SDetalleInv and sales in SDetalleVenta.
    lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(std::string(table_name) == "SDetalleInv" ? 1 : 11);
    lines.FieldByName("FDI_LINEA")->SetAsInteger(++line);
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("00000" + std::to_string(line));
    lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2026, 3, day));
    lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    lines.Post();
  };
  add_line("SDetalleVenta", "P0001", 5);
  add_line("SDetalleVenta", "P0003", 9);
  add_line("SDetalleVenta", "P0001", 12);
  add_line("SDetalleInv", "P0004", 2);
  TInventoryLauncherState l = Launcher(8);
  TInventoryFilterState f;
  // Switched off to show that it doesn't empty this report: P0005 has no stock and is still
  // expected in the list.
  f.CheckExistencias = false;
  TReportTable table = Select(8, l, f);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0002", "P0005"));
  EXPECT_EQ(table.Rows[0].Cells[4].Text, "—");
  l.PanelFiltro = 1;
  table = Select(8, l, f);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0005"));
  l.PanelFiltro = 2;
  table = Select(8, l, f);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0002"));
  EXPECT_EQ(table.Rows[0].Cells[2].Value, Curr("-3"));
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("-3.30"));  // −3 × 1.10
  l.PanelFiltro = 0;
  // A closed period chosen that holds a line of P0005: P0005 has moved.
  {
    // Makes a closed period out of the current one: finds the folder of the live sales table,
    // copies its files under a HIST_ name into PERIODO_2025 and adds a line of P0005 to the copy.
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    nuxtor::TNUXTORTable current;
    ASSERT_TRUE(OpenPeriodTable(current, block, "SDetalleVenta"));
    // The folder is read while the table is open, and the table is closed before its files are
    // copied.
    const std::filesystem::path from = ResolvePath(current.DatabaseName());
    current.Close();
    const TKelvoSettings& s = Settings();
    const std::filesystem::path period =
        std::filesystem::path(ResolvePath(s.DATABASEPATH + s.HISTORICOPATH)) / "PERIODO_2025";
    std::filesystem::create_directories(period);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      // The dot belongs to the prefix: without it the files of another table whose name merely
      // begins the same way would be copied too.
      if (name.rfind("SDetalleVenta.", 0) == 0) std::filesystem::copy_file(entry.path(), period / ("HIST_" + name));
    }
    const TTableLocation at = LocateTableFile(s.DATABASEPATH + s.HISTORICOPATH + "PERIODO_2025\\HIST_SDetalleVenta" + s.EXTDATOS);
    nuxtor::TNUXTORTable closed;
    closed.SetSessionName("");
    closed.SetDatabaseName(at.Directory + "/");
    closed.SetTableName(at.TableName);
    closed.Open();
    // Checks that the copied files really open as the sales table before the new line is added;
    // otherwise the result below would prove nothing.
    ASSERT_GT(closed.RecordCount(), 0);  // the copy holds the period's lines
    closed.Append();
    closed.FieldByName("FDI_CODIGO")->SetAsString("P0005");
    closed.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
    closed.FieldByName("FDI_LINEA")->SetAsInteger(99);
    closed.FieldByName("FDI_DOCUMENTO")->SetAsString("00000099");
    closed.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2025, 11, 20));
    closed.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    closed.Post();
    closed.Close();
  }
  // The launcher gives the period as "2025/", and the report finds the folder PERIODO_2025. P0005
  // now counts as moved. P0004 stays out as well, although its transfer is in the current period
  // alone, so the current lines still count beside those of the chosen period.
  l.Directorios = "2025/";
  table = Select(8, l, f);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0002"));
  // A missing period is no failure: the report runs on the current lines and P0005 is back in the
  // list.
  l.Directorios = "2024/";  // a period that is not there
  table = Select(8, l, f);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0002", "P0005"));
  l.Directorios.clear();
  {
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    EXPECT_THAT(MakeInventoryReport(8)->SheetLines({block, 8, true, std::nullopt}),
                ::testing::Contains("Filtro: Items sin Movimiento"));
  }
}

}  // namespace

namespace {

class InventoryOffersTest : public InventoryReportsTest {};

TEST_F(InventoryOffersTest, OnlyActiveDropsAnOfferThatEnded) {
  WithTables([](TKelvoDataModules& m) {
    nuxtor::TNUXTORTable& offers = m.InventarioFiles.FII_OFERTAS;
    // A date of 0 leaves the field unset, which makes an offer without limits in time.
    const auto add = [&offers](const char* product, const char* name, int kind, TDateTime from, TDateTime to) {
      offers.Append();
      offers.FieldByName("FO_PRODUCTO")->SetAsString(product);
      offers.FieldByName("FO_DESCRIPCION")->SetAsString(name);
      offers.FieldByName("FO_TIPOOFERTA")->SetAsInteger(kind);
      offers.FieldByName("FO_STATUS")->SetAsBoolean(true);
      offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
      if (from > 0) offers.FieldByName("FO_FECHAINICIO")->SetAsDateTime(from);
      if (to > 0) offers.FieldByName("FO_FECHAFINAL")->SetAsDateTime(to);
      offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("1.35"));
      offers.FieldByName("FO_MTOIMPUESTO1")->SetAsCurrency(Curr("0.216"));
      offers.FieldByName("FO_MTOTOTAL")->SetAsCurrency(Curr("1.566"));
      offers.Post();
    };
    // Both offers have the active flag, so the flag can't tell them apart. What drops "Marzo" is
    // its last day, 31/03/2024, against the system date of 15/04/2024; "Caja de 12" has no dates
    // and so doesn't end.
    add("P0001", "Marzo", 0, EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31));
    add("P0001", "Caja de 12", 1, 0, 0);
  });
  // Must come before the first Select, because the block is filled from the settings at that
  // moment.
  Settings().FechaSistema = "15/04/2024";
  TInventoryLauncherState l = Launcher(3);
  l.OfertaImpuesto1 = true;
  TReportTable table = Select(3, l);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Cells[2].Text, "Caja de 12");
  EXPECT_EQ(table.Rows[0].Cells[3].Text, "Presentación");
  // The price with its tax: 1.35 + 0.216 = 1.566.
  EXPECT_EQ(table.Rows[0].Cells[12].Value, Curr("1.566"));
  // SoloActivas is on by default, as the first run relied on. Without it both offers are listed,
  // sorted by name although "Marzo" was added first.
  l.SoloActivas = false;
  table = Select(3, l);
  EXPECT_THAT(Column(table, 2), ElementsAre("Caja de 12", "Marzo"));
}

}  // namespace

namespace {

class InventoryOperationsTest : public InventoryReportsTest {
 protected:
  // Adds one operation line of 2026 to the current period's table. It changes no stock, so a test
  // that needs the stock to agree with its lines sets it as well. Warehouse 1 is the default
  // source and the target is empty unless given, as a transfer does. A failed ASSERT leaves this
  // function and not the test.
  void Line(const char* table_name, int kind, int status, const char* code, const char* quantity, const char* cost,
            int day, int month = 3, const char* source = "1", const char* target = "") {
    std::vector<uint8_t> bytes = Block(Launcher(7), {});
    TReportBlock block(bytes);
    nuxtor::TNUXTORTable lines;
    ASSERT_TRUE(OpenPeriodTable(lines, block, table_name));
    lines.Close();
    lines.SetReadOnly(false);
    lines.Open();
    lines.Append();
    lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
    lines.FieldByName("FDI_STATUS")->SetAsInteger(status);
    lines.FieldByName("FDI_CODIGO")->SetAsString(code);
    // Counted across calls, so each line of a test has its own number and document.
    lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_);
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("0000" + std::to_string(line_));
    lines.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Curr(quantity));
    lines.FieldByName("FDI_COSTO")->SetAsCurrency(Curr(cost));
    // The cost goes into both cost fields, so the expected figures don't depend on which of them a
    // report reads.
    lines.FieldByName("FDI_COSTODEVENTAS")->SetAsCurrency(Curr(cost));
    lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr(price_));
    lines.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr(tax_));
    lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
    lines.FieldByName("FDI_DEPOSITOSOURCE")->SetAsString(source);
    lines.FieldByName("FDI_DEPOSITOTARGET")->SetAsString(target);
    lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(EncodeDate(2026, month, day));
    lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
    lines.Post();
  }
  int line_ = 0;
  // Price and tax are members and not parameters: they stay in force for the following calls of
  // Line until a test changes them. They hold pointers, so give them string literals.
  const char* price_ = "0";  // the price of the next lines
  const char* tax_ = "0";    // and their tax 1 per unit
};

// Each line that must stay out fails one condition alone: one is pending, one is a transfer, one
// is dated in April. The four that remain are grouped by kind first and by date within the kind,
// so the return of 10 March comes after the invoice of 20 March.
TEST_F(InventoryOperationsTest, InvoicesAndReturnsByKindThenDate) {
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);  // 12.00
  Line("SDetalleVenta", 11, 1, "P0003", "2", "3.00", 4);   //  6.00
  Line("SDetalleVenta", 11, 1, "P0004", "1", "4.50", 20);  //  4.50
  Line("SDetalleVenta", 12, 1, "P0001", "2", "1.20", 10);  //  2.40
  Line("SDetalleVenta", 11, 2, "P0002", "5", "1.10", 11);  // pending: not ticked
  Line("SDetalleInv", 1, 1, "P0005", "3", "1.00", 3);      // a transfer: not ticked
  Line("SDetalleVenta", 11, 1, "P0002", "1", "1.10", 5, 4);  // April: out of the dates
  TInventoryLauncherState l = Launcher(7);
  l.FechaDesde = "01/03/2026";
  l.FechaHasta = "31/03/2026";
  TOperationKindFilterModel model;
  model.Layout([](const std::string&) { return TLiveMenuItem{"", true}; });
  // Layout leaves boxes ticked by default, so every group is cleared before the two wanted kinds
  // are ticked. The positions 11 and 12 are the same numbers that Line stores as the kind. The
  // status boxes keep their default, which lets processed operations through.
  model.MarkGroup(kOperacionesInventario, false);
  model.MarkGroup(kOperacionesCompras, false);
  model.MarkGroup(kOperacionesVentas, false);
  model.Boxes[11].Ticked = model.Boxes[12].Ticked = true;  // Facturas, Devoluciones
  // Built by hand and not with Block(), which has no way to pass the ticked kinds.
  std::vector<uint8_t> bytes(kSize, 0);
  TReportBlock block(bytes);
  TCommonFields fields;
  fields.CostKind = true;
  FillCommonPart(block, Settings(), fields);
  FillInventoryBlock(block, l, {}, model.ReadOut());
  std::string wrong;
  // The two dates travel in the fields that other modes use for offers. They are parsed back from
  // the block, so the test covers the same path as a real run. On failure the optional is empty,
  // which the ASSERT catches.
  const std::optional<TReportDates> dates = ReadReportDates(block, Dll_NameOferta, Dll_ConfigOferta, wrong);
  ASSERT_TRUE(dates);
  TScriptedProgress progress(-1);
  const TReportTable table = MakeInventoryReport(7)->Select({block, 7, true, dates}, progress);
  EXPECT_THAT(Column(table, 1), ElementsAre("FAC", "FAC", "FAC", "DEVVEN"));
  EXPECT_THAT(Column(table, 0), ElementsAre("04/03/2026", "09/03/2026", "20/03/2026", "10/03/2026"));
  Currency invoices;
  // The first three rows are the invoices: 6.00 + 12.00 + 4.50 = 22.50. The return is checked
  // apart and keeps a positive value of 2.40.
  for (std::size_t i = 0; i < 3; ++i) invoices += table.Rows[i].Cells[9].Value;
  EXPECT_EQ(invoices, Curr("22.50"));
  EXPECT_EQ(table.Rows[3].Cells[9].Value, Curr("2.40"));
  EXPECT_THAT(MakeInventoryReport(7)->SheetLines({block, 7, true, dates}),
              ::testing::IsSupersetOf({"Operaciones: FAC, DEVVEN", "Status: Procesadas"}));
}

}  // namespace

namespace {

class InventoryKardexTest : public InventoryOperationsTest {
 protected:
  // Runs a stock report on P0001 over March 2026. The state is taken by value, so the dates and
  // the product set here don't reach the caller's copy. The code is separate from the mode because
  // codes 5, 20 and 21 all work from a mode 5 state.
  TReportTable Kardex(int32_t code, TInventoryLauncherState l, const TInventoryFilterState& f = {}) {
    l.FechaDesde = "01/03/2026";
    l.FechaHasta = "31/03/2026";
    l.Desde = l.Hasta = "P0001";
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    std::string wrong;
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_NameOferta, Dll_ConfigOferta, wrong);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(dates);
    TScriptedProgress progress(-1);
    return MakeInventoryReport(code)->Select({block, code, true, dates}, progress);
  }
};

TEST_F(InventoryKardexTest, OpeningIsTheStockNowLessWhatMovedSinceDesde) {
  // Line moves no stock, so the figure after the March operations is set by hand: 120 − 10 + 2 =
  // 112. The report has to go back from it.
  WithTables([this](TKelvoDataModules& m) { SetStock(m, "P0001", "112"); });
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);
  Line("SDetalleVenta", 12, 1, "P0001", "2", "1.20", 10);
  Line("SDetalleVenta", 11, 2, "P0001", "4", "1.20", 11);  // pending: moves nothing
  TReportTable table = Kardex(5, Launcher(5));
  ASSERT_EQ(table.Rows.size(), 1u);
  // Pairs of units and value at 1.20: opening, entries, exits and closing. The opening is worked
  // backwards from the stock, 112 + 10 − 2 = 120, and its value is 120 × 1.20 = 144. The pending
  // sale of 4 would make it 124 if it counted.
  const std::vector<Currency> expected = {Curr("120"), Curr("144"),  Curr("2"),   Curr("2.40"),
                                          Curr("10"),  Curr("12"),   Curr("112"), Curr("134.40")};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.Rows[0].Cells[i + 2].Value, expected[i]) << i;
  for (const int32_t code : {20, 21}) {
    const TReportTable fiscal = Kardex(code, Launcher(5));
    ASSERT_EQ(fiscal.Rows.size(), 1u);
    // 21 shows the withdrawals (none here) before the closing.
    const std::size_t closing = code == 21 ? 10 : 8;
    // The first three pairs sit in the same columns in all the formats. The closing pair moves two
    // columns to the right in code 21, and the average cost follows it.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(fiscal.Rows[0].Cells[i + 2].Value, expected[i]) << code;
    EXPECT_EQ(fiscal.Rows[0].Cells[closing].Value, expected[6]) << code;
    EXPECT_EQ(fiscal.Rows[0].Cells[closing + 1].Value, expected[7]) << code;
    EXPECT_EQ(fiscal.Rows[0].Cells[closing + 2].Value, Curr("1.20")) << code;
  }
  // The kardex: each movement with its running balance.
  TInventoryLauncherState l = Launcher(5);
  // With the costs ticked, code 5 changes from one line per product to one row per movement. The
  // first row is the opening balance, and the pending sale gets no row, so there are three: 120,
  // then 110, then 112.
  l.CheckCostos = true;
  table = Kardex(5, l);
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_EQ(table.Rows[0].Cells[5].Value, Curr("120"));
  EXPECT_EQ(table.Rows[1].Cells[1].Text, "FAC");
  EXPECT_EQ(table.Rows[1].Cells[5].Value, Curr("110"));
  EXPECT_EQ(table.Rows[2].Cells[1].Text, "DEVVEN");
  EXPECT_EQ(table.Rows[2].Cells[5].Value, Curr("112"));
}

// A transfer counts as an entry for the warehouse that receives it. Seen from warehouse 2 the
// opening is 5 − 5 = 0, and the sale from warehouse 1 doesn't appear at all.
TEST_F(InventoryKardexTest, AWarehouseFilterKeepsThatWarehousesMovementsOnly) {
  // 5 units moved from warehouse 1 to 2 on 12 March; warehouse 2 now holds them.
  WithTables([](TKelvoDataModules& m) {
    nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
    stock.Append();
    stock.FieldByName("FT_TIPO")->SetAsInteger(4);
    stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString("P0001");
    stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(2);
    stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("5"));
    stock.Post();
  });
  Line("SDetalleInv", 1, 1, "P0001", "5", "1.20", 12, 3, "1", "2");
  Line("SDetalleVenta", 11, 1, "P0001", "3", "1.20", 13);  // sold from warehouse 1
  TInventoryFilterState f;
  f.FilterDeposito = "2";
  TReportTable table = Kardex(5, Launcher(5), f);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Cells[2].Value, Curr("0"));  // opening
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("5"));  // entries
  EXPECT_EQ(table.Rows[0].Cells[6].Value, Curr("0"));  // exits
  EXPECT_EQ(table.Rows[0].Cells[8].Value, Curr("5"));  // closing
  // The whole company: the transfer moves nothing, the sale goes out.
  table = Kardex(5, Launcher(5));
  // For the company as a whole both ends of the transfer lie inside, so it is neither an entry nor
  // an exit; the 3 units sold are the one exit.
  EXPECT_EQ(table.Rows[0].Cells[4].Value, Curr("0"));
  EXPECT_EQ(table.Rows[0].Cells[6].Value, Curr("3"));
}

TEST_F(InventoryKardexTest, TheSecondFiscalFormatPrintsOnLegalPaperAcross) {
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);
  TInventoryLauncherState l = Launcher(5);
  l.CheckFiscal = true;
  l.Formato = 1;
  l.FechaDesde = "01/03/2026";
  l.FechaHasta = "31/03/2026";
  std::vector<uint8_t> bytes = Block(l, {});
  TReportBlock block(bytes);
  block.SetText(Dll_FileNameExport, "Fiscal");
  // Output 7 writes the laid-out pages as JSON, from which the paper size can be read without
  // drawing anything. The code 21 is given directly, as the launcher would derive it from the
  // fiscal tick and format 1.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 21, 7, true), 0);
  const QByteArray json = ReadFile(ReportOutputPath(block, 7).toStdString());
  // 14 × 8.5 inches in 1/96 inch.
  const QString text = QString::fromUtf8(json).remove(u' ');
  // The blanks were taken out of the text beforehand, so the match doesn't depend on how the JSON
  // is spaced. Width 14 × 96 = 1344 and height 8.5 × 96 = 816: the wide side is across.
  EXPECT_TRUE(text.contains("\"Width\":1344")) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains("\"Height\":816")) << text.left(400).toStdString();
}

}  // namespace

namespace {

class InventoryProfitTest : public InventoryOperationsTest {};

// March sales: P0001 10 at 1.50 less 2 returned; P0003 2 at 3.80; P0004 1
// at 5.60. Profit 8 × 0.30 = 2.40, 2 × 0.80 = 1.60, 1.10.
TEST_F(InventoryProfitTest, ByProfitAndByPercentage) {
  // Applies to both lines of P0001, the sale and the return, so that the return takes back the
  // same price: 8 units are left at 1.50.
  price_ = "1.50";
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);
  Line("SDetalleVenta", 12, 1, "P0001", "2", "1.20", 10);
  price_ = "3.80";
  Line("SDetalleVenta", 11, 1, "P0003", "2", "3.00", 4);
  price_ = "5.60";
  Line("SDetalleVenta", 11, 1, "P0004", "1", "4.50", 20);
  TInventoryLauncherState l = Launcher(6);
  l.FechaDesde = "01/03/2026";
  l.FechaHasta = "31/03/2026";
  // Criterion 2 orders by profit and 3 by percentage. The lambda changes the shared state, so the
  // criterion of the last run stays in it.
  const auto run = [&](int criterion) {
    l.Criterio = criterion;
    std::vector<uint8_t> bytes = Block(l, {});
    TReportBlock block(bytes);
    std::string wrong;
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_NameOferta, Dll_ConfigOferta, wrong);
    TScriptedProgress progress(-1);
    return MakeInventoryReport(6)->Select({block, 6, true, dates}, progress);
  };
  TReportTable table = run(2);
  // The last row has no code: it carries the percentage of the whole and stays at the end whatever
  // the order.
  EXPECT_THAT(Column(table, 0), ElementsAre("P0001", "P0003", "P0004", ""));
  EXPECT_EQ(table.Rows[0].Cells[5].Value, Curr("2.40"));
  EXPECT_EQ(table.Rows[1].Cells[5].Value, Curr("1.60"));
  EXPECT_EQ(table.Rows[2].Cells[5].Value, Curr("1.10"));
  // The grand sums' percentage: (1 − 20.10 ÷ 25.20) × 100, outside the sums.
  EXPECT_EQ(table.Rows[3].Cells[1].Text, "% del total");
  // The sales are 12.00 + 7.60 + 5.60 = 25.20 and their cost 9.60 + 6.00 + 4.50 = 20.10. The share
  // is worked out from these sums, not as an average of the three percentages.
  EXPECT_EQ(table.Rows[3].Cells[6].Value, Curr("20.24"));
  EXPECT_EQ(ReportLines(table).back().Sums[3], Curr("25.20"));
  {
    // "Texto - Solo Datos": the titles and the three products, not the share.
    l.Criterio = 2;
    std::vector<uint8_t> bytes = Block(l, {});
    TReportBlock block(bytes);
    block.SetText(Dll_FileNameExport, "Rentabilidad");
    ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 6, 8, true), 0);
    const QByteArray data = ReadFile(ReportOutputPath(block, 8).toStdString());
    // One line of titles and three products make four line ends. The share row would be a fifth.
    EXPECT_EQ(data.count("\r\n"), 4) << data.toStdString();
    EXPECT_FALSE(data.contains("del total")) << data.toStdString();
    EXPECT_TRUE(data.contains("P0004\t")) << data.toStdString();
  }
  table = run(3);
  // By percentage P0003 passes P0001, although it earns less: 0.80 ÷ 3.80 = 21.05 %, 0.30 ÷ 1.50 =
  // 20 % and 1.10 ÷ 5.60 = 19.64 %.
  EXPECT_THAT(Column(table, 0), ElementsAre("P0003", "P0001", "P0004", ""));
  EXPECT_EQ(table.Rows[0].Cells[6].Value, Curr("21.05"));
  EXPECT_EQ(table.Rows[1].Cells[6].Value, Curr("20"));
  EXPECT_EQ(table.Rows[2].Cells[6].Value, Curr("19.64"));
}

}  // namespace

namespace {

class InventoryFiscalKardexTest : public InventoryKardexTest {};

// A sale of 10 and a discharge of 4 of P0001 in March (stock now 106): the
// legal-size format shows the discharge apart; with a foreign currency
// filtered the values stay in it unless expressed in the local one.
TEST_F(InventoryFiscalKardexTest, WithdrawalsApartAndValuesInTheFilteredCurrency) {
  WithTables([this](TKelvoDataModules& m) {
    SetStock(m, "P0001", "106");
    Edit(m.SistemaFiles.FX_FIXED, {nuxtor::Variant(std::string("B")), nuxtor::Variant(std::string("P0001"))},
         [](auto& t) {
           // The costs are stored as one binary image in a single field. It is decoded, one cost
           // is changed and the whole is encoded again, so the other costs in it are kept.
           RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
           ReadFixedCostos(record);
           // A tenth of the local average of 1.20, so the two currencies can't be confused in the
           // results.
           record.CostoPromedioEx = Curr("0.12");
           const auto image = FixedCostosImage(record);
           t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
         });
    // The product has to belong to currency 2, the one filtered further down, to remain in the
    // report.
    Edit(m.InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant(std::string("P0001"))},
         [](auto& t) { t.FieldByName("FI_MONEDA")->SetAsString("2"); });
  });
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);
  Line("SDetalleInv", 3, 1, "P0001", "4", "1.20", 15);
  TReportTable table = Kardex(20, Launcher(5));
  ASSERT_EQ(table.Rows.size(), 1u);
  // Code 20 has a single pair for what goes out, so the sale and the discharge are added: 10 + 4 =
  // 14 units, 14 × 1.20 = 16.80.
  EXPECT_EQ(table.Rows[0].Cells[6].Value, Curr("14"));
  EXPECT_EQ(table.Rows[0].Cells[7].Value, Curr("16.80"));
  EXPECT_EQ(table.Rows[0].Cells[8].Value, Curr("106"));
  table = Kardex(21, Launcher(5));
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Columns[8].Title, "Retiros Und.");
  // The same 14 units split in two: 10 sold for 12.00 and 4 withdrawn for 4.80, followed by the
  // closing, 106 × 1.20 = 127.20.
  const std::vector<Currency> legal = {Curr("10"), Curr("12"), Curr("4"), Curr("4.80"), Curr("106"), Curr("127.20")};
  for (std::size_t i = 0; i < legal.size(); ++i) EXPECT_EQ(table.Rows[0].Cells[i + 6].Value, legal[i]) << i;

  TInventoryFilterState f;
  // Both flags are needed for the currency to reach the block; the launcher tests leave
  // EnabledMoneda off and get code 0.
  f.EnabledMoneda = f.HasMonedas = true;
  f.MonedaCode = 2;
  f.MonedaName = "Dólares";
  table = Kardex(5, Launcher(5), f);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("14.40"));  // 120 × 0.12
  EXPECT_EQ(table.Rows[0].Cells[9].Value, Curr("12.72"));  // 106 × 0.12
  TInventoryLauncherState local = Launcher(5);
  // The filter by currency stays, so the same product is listed; what changes is the cost used,
  // 1.20 instead of 0.12.
  local.CheckPeso = true;  // "Expresar el reporte en" the local currency
  table = Kardex(5, local, f);
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("144"));
  EXPECT_EQ(table.Rows[0].Cells[9].Value, Curr("127.20"));
}

class InventoryOperationsTaxTest : public InventoryOperationsTest {};

// An invoice of 10 × P0001 at 1.50 + 0.24 tax (cost 1.20) and a transfer of
// 3 × P0005 (cost 1.00): with the sales expressed with their tax the
// invoice's unit is 1.74, the transfer keeps its cost.
TEST_F(InventoryOperationsTaxTest, SalesWithTheirTaxIncluded) {
  price_ = "1.50";
  tax_ = "0.24";
  Line("SDetalleVenta", 11, 1, "P0001", "10", "1.20", 9);
  Line("SDetalleInv", 1, 1, "P0005", "3", "1.00", 3, 3, "1", "2");
  TInventoryLauncherState l = Launcher(7);
  l.FechaDesde = "01/03/2026";
  l.FechaHasta = "31/03/2026";
  TOperationKindFilterModel model;
  model.Layout([](const std::string&) { return TLiveMenuItem{"", true}; });
  // Clears what Layout ticked by default, so that just the two kinds marked below are read out.
  for (const TOperationGroup group : {kOperacionesInventario, kOperacionesCompras, kOperacionesVentas})
    model.MarkGroup(group, false);
  model.Boxes[0].Ticked = model.Boxes[11].Ticked = true;  // Transferencias, Facturas
  for (const bool with_tax : {false, true}) {
    SCOPED_TRACE(with_tax);
    // A fresh copy in each pass, so the tax option of one pass doesn't remain in the model for the
    // next.
    TOperationKindReadOut r = model.ReadOut();
    r.Impuestos = with_tax;
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.CostKind = true;
    FillCommonPart(block, Settings(), fields);
    FillInventoryBlock(block, l, {}, r);
    std::string wrong;
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_NameOferta, Dll_ConfigOferta, wrong);
    TScriptedProgress progress(-1);
    const TReportTable table = MakeInventoryReport(7)->Select({block, 7, true, dates}, progress);
    // Stops the test unless both rows are there in this order, because the checks below address
    // them by position.
    ASSERT_THAT(Column(table, 1), ElementsAre("TRA", "FAC"));
    // The same in both passes: 3 × 1.00. The tax option concerns sales alone.
    EXPECT_EQ(table.Rows[0].Cells[9].Value, Curr("3"));
    EXPECT_EQ(table.Rows[1].Cells[8].Value, Curr(with_tax ? "1.74" : "1.20"));
    EXPECT_EQ(table.Rows[1].Cells[9].Value, Curr(with_tax ? "17.40" : "12"));
    const std::vector<std::string> sheet = MakeInventoryReport(7)->SheetLines({block, 7, true, dates});
    // The option may share its sheet line with others, so it is searched for as part of a line.
    const auto options = std::find_if(sheet.begin(), sheet.end(), [](const std::string& line) {
      return line.find("Expresar las operaciones de venta con el impuesto incluido") != std::string::npos;
    });
    EXPECT_EQ(options != sheet.end(), with_tax);
  }
}

class InventoryReplenishmentSalesTest : public InventoryOperationsTest {};

// P0004 sold 3 and returned 1 in March, sold 2 in January; the "Ventas
// día" date is 01/03/2026. Every product is listed ("Incluir Todos los
// items").
TEST_F(InventoryReplenishmentSalesTest, UnitsSoldSinceTheDateAndInTheThreeMonthsBefore) {
  // Returns are taken off the sales: 3 − 1 = 2 since 1 March. The January sale lies before that
  // date and shows up in the monthly comparison alone.
  Line("SDetalleVenta", 11, 1, "P0004", "3", "4.50", 9);
  Line("SDetalleVenta", 12, 1, "P0004", "1", "4.50", 10);
  Line("SDetalleVenta", 11, 1, "P0004", "2", "4.50", 15, 1);
  Line("SDetalleVenta", 11, 2, "P0002", "5", "1.10", 11);  // pending: not sold
  TInventoryLauncherState l = Launcher(4);
  l.Todos = true;
  l.VentasDia = "01/03/2026";
  l.DetallarVendidas = true;
  TReportTable table = Select(4, l);
  // Asking for all items isn't enough here: once a sales date is given, products without sales are
  // dropped unless SinVentas is ticked as well. P0002 has just a pending invoice, which doesn't
  // count as a sale.
  ASSERT_THAT(Column(table, 0), ElementsAre("P0004"));  // without sales: left out
  EXPECT_EQ(table.Columns[3].Title, "Vendidas");
  EXPECT_EQ(table.Rows[0].Cells[3].Value, Curr("2"));
  l.SinVentas = true;
  table = Select(4, l);
  EXPECT_THAT(Column(table, 0), ElementsAre("P0001", "P0002", "P0003", "P0004", "P0005"));
  l.DetallarVendidas = false;
  // The meaning of this member depends on the mode: here it asks for the monthly comparison, while
  // in mode 5 it asks for values in the local currency.
  l.CheckPeso = true;  // "Elaborar reporte comparativo"
  table = Select(4, l);
  ASSERT_EQ(table.Columns.size(), 7u);
  // The three months before March 2026 run back over the turn of the year, so the first one is
  // December 2025. The March sales themselves belong to none of the three columns.
  EXPECT_EQ(table.Columns[3].Title, "Vendidas 12/2025");
  EXPECT_EQ(table.Columns[5].Title, "Vendidas 02/2026");
  EXPECT_EQ(table.Rows[3].Cells[3].Value, Curr("0"));
  EXPECT_EQ(table.Rows[3].Cells[4].Value, Curr("2"));  // January
  EXPECT_EQ(table.Rows[3].Cells[5].Value, Curr("0"));
}

}  // namespace

namespace {

// The lists under a product in the general report: the lots of P0006 (A100
// with 4 units expiring 1 June next year, B200 with 6 expiring 1 December),
// the cells of P0007 (S Rojo 3, M Azul 0), the serials of P0003 (SN1 and
// SN2 in stock, SN0 sold), the suppliers and warehouses of P0005 (7 units
// in warehouse 2) and the parts of the composite K0001.
class InventoryDetailsTest : public InventoryReportsTest {
 protected:
  // Asks the base for the detailed company and then adds the stock and serials that the lists
  // print. The tables are closed again when the constructor ends, before a test runs a report.
  InventoryDetailsTest() : InventoryReportsTest(true) {
    WithTables([this](TKelvoDataModules& m) {
      nuxtor::TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
      // The lot text does two jobs: for P0006 it names a lot and comes with the lot's number, for
      // P0007 it names a size and colour and the number is 0.
      const auto row = [&stock](const char* code, int32_t warehouse, const char* lot, int32_t number, const char* units) {
        stock.Append();
        stock.FieldByName("FT_TIPO")->SetAsInteger(4);
        stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
        stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
        stock.FieldByName("FT_LOTE")->SetAsString(lot);
        stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(number);
        stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
        stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(units));
        stock.Post();
      };
      row("P0006", 1, "A100", 1001, "4");
      row("P0006", 1, "B200", 2002, "6");
      row("P0007", 1, "S Rojo", 0, "3");
      row("P0007", 1, "M Azul", 0, "0");
      row("P0005", 2, "", 0, "7");
      // Brings the running totals into line with the rows just added: 4 + 6 = 10 for P0006 and 3 +
      // 0 = 3 for P0007.
      for (const auto& [code, units] : {std::pair{"P0006", "10"}, std::pair{"P0007", "3"}})
        Edit(m.SistemaFiles.FX_FIXED, {nuxtor::Variant(std::string("B")), nuxtor::Variant(std::string(code))},
             [units](auto& t) { t.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr(units)); });
      Edit(m.InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant(std::string("P0003"))},
           [](auto& t) { t.FieldByName("FI_SERIALES")->SetAsBoolean(true); });
      nuxtor::TNUXTORTable& serials = m.InventarioFiles.FS_SERIALES;
      // Appended out of order, so that the sorted list in the test is the work of the report. Kind
      // 2 is a serial in stock and 9 one that was sold.
      for (const auto& [serial, kind] : {std::pair{"SN2", 2}, std::pair{"SN0", 9}, std::pair{"SN1", 2}}) {
        serials.Append();
        serials.FieldByName("FS_TIPO")->SetAsInteger(kind);
        serials.FieldByName("FS_SERIAL")->SetAsString(serial);
        serials.FieldByName("FS_CODIGOP")->SetAsString("P0003");
        serials.FieldByName("FS_DEPOSITO")->SetAsInteger(1);
        serials.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
        serials.Post();
      }
    });
  }
  // Code 0 of the products `from`..`to`, every kind.
  TReportTable General(const char* from, const char* to, const std::function<void(TInventoryFilterState&)>& set,
                       const std::function<void(TInventoryLauncherState&)>& launcher = nullptr) {
    TInventoryLauncherState l = Launcher(0);
    l.Desde = from;
    l.Hasta = to;
    if (launcher) launcher(l);
    TInventoryFilterState f;
    set(f);
    return Select(0, l, f);
  }
  // "code|description|stock" of each row; a list's line has no code.
  static std::vector<std::string> Lines(const TReportTable& table) {
    // Cell 3 is given by its text when it has one, such as a dash or a blank, and otherwise by its
    // value. That cell is the stock in the general report but the price in the price list, so the
    // last part of a line means one or the other.
    std::vector<std::string> lines;
    for (const TReportRow& row : table.Rows)
      lines.push_back(row.Cells[0].Text + "|" + row.Cells[1].Text + "|" +
                      (row.Cells[3].Text.empty() ? row.Cells[3].Value.ToPlainString() : row.Cells[3].Text));
    return lines;
  }
  // The seeded lots expire in the year after the one in which the test runs, so the expected dates
  // are worked out from today's date and not written as constants.
  static std::string NextYear(int month) {
    int year = 0, m = 0, d = 0;
    DecodeDate(Date(), year, m, d);
    return DateToStr(EncodeDate(year + 1, month, 1));
  }
};

TEST_F(InventoryDetailsTest, LotsWithTheirExpiryAndCellsUnderTheirProduct) {
  TReportTable table = General("P0006", "P0007", [](auto& f) { f.DetallarLotes = true; });
  EXPECT_THAT(Lines(table), ElementsAre("P0006|Jarabe para la tos 120 ml|10",
                                        "|   Lote A100 Vence " + NextYear(6) + "|4",
                                        "|   Lote B200 Vence " + NextYear(12) + "|6",
                                        "P0007|Franela de algodón|3"));
  // The lines count in no total.
  EXPECT_EQ(ReportLines(table).back().Sums[3], Curr("13"));
  // Two products, although the table has four rows: the lot lines are neither counted nor summed,
  // or the total would be 23 instead of 13.
  EXPECT_EQ(ReportLines(table).back().Count, 2);
  // Up to an expiry date: the June lot only.
  table = General("P0006", "P0006", [](auto& f) {
    // The limit is 1 July, which lets the June lot through and keeps the December one out. The
    // product's own line still shows its full stock of 10, not the 4 units of the lot shown.
    f.DetallarLotes = f.Vencimientos = true;
    f.FechaVencimiento = NextYear(7);
  });
  EXPECT_THAT(Lines(table), ElementsAre("P0006|Jarabe para la tos 120 ml|10", "|   Lote A100 Vence " + NextYear(6) + "|4"));
  // The cells; one without stock only with the products without stock.
  table = General("P0007", "P0007", [](auto& f) { f.DetallarMatrices = true; });
  EXPECT_THAT(Lines(table),
              ElementsAre("P0007|Franela de algodón|3", "|   Talla/Color M Azul|0", "|   Talla/Color S Rojo|3"));
  // Leaving out empty stock also works on the cells: M Azul, with 0 units, disappears from under
  // its product.
  table = General("P0007", "P0007", [](auto& f) { f.DetallarMatrices = true, f.CheckExistencias = false; });
  EXPECT_THAT(Lines(table), ElementsAre("P0007|Franela de algodón|3", "|   Talla/Color S Rojo|3"));
}

// The price list: the lots' prices (A100 10.00 + 1.60, B200 11.50 + 1.84)
// and a presentation (110.00 + 17.60) under P0006.
TEST_F(InventoryDetailsTest, PriceListWithLotsAndPresentations) {
  WithTables([](TKelvoDataModules& m) {
    nuxtor::TNUXTORTable& offers = m.InventarioFiles.FII_OFERTAS;
    offers.Append();
    offers.FieldByName("FO_PRODUCTO")->SetAsString("P0006");
    offers.FieldByName("FO_DESCRIPCION")->SetAsString("Caja de 12");
    offers.FieldByName("FO_TIPOOFERTA")->SetAsInteger(1);
    offers.FieldByName("FO_STATUS")->SetAsBoolean(true);
    offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
    offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(Curr("110"));
    offers.FieldByName("FO_MTOIMPUESTO1")->SetAsCurrency(Curr("17.60"));
    offers.Post();
  });
  // Both lists are on P0006 with its lots; the flags add the tax to the prices and the
  // presentations to the list. The codes in Lines() are followed by prices here.
  const auto run = [this](bool tax, bool presentations) {
    TInventoryLauncherState l = Launcher(2);
    l.Desde = l.Hasta = "P0006";
    l.Precios[6] = tax;
    TInventoryFilterState f;
    f.DetallarLotes = true;
    f.IncluirPresentaciones = presentations;
    return Lines(Select(2, l, f));
  };
  EXPECT_THAT(run(false, false),
              ElementsAre("P0006|Jarabe para la tos 120 ml|10", "|   Lote A100|10", "|   Lote B200|11.5"));
  // Each line gets its own tax: 10.00 + 1.60 = 11.60, 11.50 + 1.84 = 13.34 and 110.00 + 17.60 =
  // 127.60. The values print without trailing zeros.
  EXPECT_THAT(run(true, true), ElementsAre("P0006|Jarabe para la tos 120 ml|11.6", "|   Lote A100|11.6",
                                           "|   Lote B200|13.34", "|   Presentación Caja de 12|127.6"));
}

TEST_F(InventoryDetailsTest, SerialsSuppliersWarehousesAndParts) {
  TReportTable table = General("P0003", "P0003", [](auto& f) { f.Seriales = true; });
  // SN0 was sold and isn't listed. The cell of a serial holds a blank, so that no zero is printed
  // where a quantity doesn't apply.
  EXPECT_THAT(Lines(table), ElementsAre("P0003|Aceite vegetal 1 l|45", "|   Serial SN1| ", "|   Serial SN2| "));
  // "Diferencia de seriales": only a serial product whose stock is not its
  // count of serials.
  table = General("P0001", "P0007", [](auto& f) { f.FallaSeriales = true; });
  // P0003 has 45 units but two serials in stock. The other products have no serials at all and
  // still aren't reported, because they don't carry serials. Once the stock is set to 2 the
  // difference is gone and the report is empty.
  EXPECT_THAT(Column(table, 0), ElementsAre("P0003"));
  WithTables([this](TKelvoDataModules& m) { SetStock(m, "P0003", "2"); });
  EXPECT_TRUE(General("P0001", "P0007", [](auto& f) { f.FallaSeriales = true; }).Empty());

  // With both lists asked for, the warehouses come before the suppliers. The product's 67 units
  // are 60 in warehouse 1 and 7 in warehouse 2.
  table = General("P0005", "P0005", [](auto& f) { f.DetallarProveedores = f.DetallarDepositos = true; });
  // Its stock is both warehouses' rows.
  EXPECT_THAT(Lines(table), ElementsAre("P0005|Azúcar refinada 1 kg|67", "|   Depósito Almacén principal|60",
                                        "|   Depósito Depósito de tienda|7",
                                        "|   Proveedor PR002 Molinos Nacionales, S.A.| "));

  table = General("K0001", "K0001", [](auto& f) { f.Compuestos = true; });
  // The composite has no stock of its own and shows a dash. The figures beside its parts are the
  // quantities that one composite takes, not their stock.
  EXPECT_THAT(Lines(table), ElementsAre("K0001|Combo desayuno|—", "|   Parte P0001 Harina de maíz 1 kg|2",
                                        "|   Parte P0004 Café molido 500 g|1"));
  TInventoryLauncherState l = Launcher(0);
  l.Desde = l.Hasta = "K0001";
  // The lots are ticked along with the parts to see both options joined on one sheet line.
  std::vector<uint8_t> bytes = Block(l, [] {
    TInventoryFilterState f;
    f.Compuestos = f.DetallarLotes = true;
    return f;
  }());
  TReportBlock block(bytes);
  // The pages: the parts print under the composite, which alone is counted.
  block.SetText(Dll_FileNameExport, "Partes");
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL02.DLL", block, 0, 7, true), 0);
  const QString pages = QString::fromUtf8(ReadFile(ReportOutputPath(block, 7).toStdString()));
  EXPECT_TRUE(pages.contains(QStringLiteral("   Parte P0004 Café molido 500 g")));
  EXPECT_TRUE(pages.contains(QStringLiteral("Registros: 1"))) << pages.toStdString().substr(0, 300);
  EXPECT_THAT(MakeInventoryReport(0)->SheetLines({block, 0, true, std::nullopt}),
              ::testing::Contains("Opciones: Incluir items sin existencia, Incluir partes de los compuestos, Detallar Lotes"));
}

}  // namespace
