// The sales-person filter's layout per option and the launcher offscreen
// on the demo company, with the recording library in place of
// "QZDLL05.DLL".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "core/data/data_modules.h"
#include "core/shell/module_registry.h"
#include "engine/dataset/engine_component.h"
#include "reports/runner/report_tables.h"
#include "reports/seller_filter_layout.h"
#include "reports/vendedores_form.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Row = TSellerRow;

// A company with every table filled and quotes numbered.
TSellerFilterFacts Everything(int option) {
  TSellerFilterFacts f;
  f.Option = option;
  // A counter of 1 means that nothing of that kind was ever numbered. Any value above 1 would do
  // here to make the kinds count as used.
  f.NoPresupuesto = f.NoFacturaLote = f.NoApartado = f.NoNotaEntrega = f.NoPedido = f.NoDevolucion = 5;
  f.HasDepositos = f.HasZonas = f.HasTarjetas = f.ContabInstalada = f.ShareDocument = f.UserLoggedIn = true;
  f.ClasificacionEnabled = true;
  return f;
}

// Checks the rows, the two groups and the height for each option in the table, then takes away one
// fact at a time to see its row go.
TEST(SellerFilterLayoutTest, RowsPerOption) {
  const struct {
    int Option;
    std::vector<Row> Rows;
    bool Kinds, Status;
  } cases[] = {
      {0, {Row::Cliente, Row::Zonas}, false, false},
      {1, {Row::Cliente, Row::Deposito, Row::Zonas, Row::Tarjetas, Row::Usuario, Row::Clasificacion}, true, false},
      {3, {Row::Cliente, Row::Deposito, Row::Zonas, Row::Tarjetas, Row::Usuario, Row::Clasificacion}, true, true},
      {4,
       {Row::Categorias, Row::Inventario, Row::Cliente, Row::Deposito, Row::Zonas, Row::Usuario, Row::Clasificacion},
       true,
       true},
      {5, {Row::Cliente, Row::Zonas}, false, false},
      {6,
       {Row::Cliente, Row::Deposito, Row::Zonas, Row::Tarjetas, Row::CentroCosto, Row::Usuario, Row::Clasificacion},
       true,
       false},
  };
  for (const auto& c : cases) {
    const TSellerFilterLayout layout(Everything(c.Option));
    EXPECT_THAT(layout.ShownRows(), ElementsAreArray(c.Rows)) << "option " << c.Option;
    EXPECT_EQ(layout.GroupTipoVisible(), c.Kinds) << "option " << c.Option;
    EXPECT_EQ(layout.GroupStatusVisible(), c.Status) << "option " << c.Option;
    // There are nine rows in all, and for a height of 21 each hidden one saves 28. Option 0 shows
    // two, so 7 × 28 = 196.
    EXPECT_EQ(layout.RowHeightSaved(21), static_cast<int>(9 - c.Rows.size()) * 28);
  }
  // No zones: option 0 keeps the customer alone; no chart: no cost centre.
  TSellerFilterFacts bare = Everything(0);
  bare.HasZonas = false;
  EXPECT_THAT(TSellerFilterLayout(bare).ShownRows(), ElementsAre(Row::Cliente));
  TSellerFilterFacts no_chart = Everything(6);
  // Option 6 is the one in the table that shows the cost centre, so the missing chart has to be
  // tried on it.
  no_chart.ContabInstalada = false;
  EXPECT_FALSE(TSellerFilterLayout(no_chart).RowShown(Row::CentroCosto));
}

TEST(SellerFilterLayoutTest, KindsByCounterAndOption) {
  using K = TSellerKind;
  TSellerFilterFacts f = Everything(3);
  EXPECT_TRUE(TSellerFilterLayout(f).KindOffered(K::Presupuestos));
  EXPECT_TRUE(TSellerFilterLayout(f).KindOffered(K::FacturasLote));
  // The counter is 5 here too, so it is the option that withholds the kind, not the counter.
  EXPECT_FALSE(TSellerFilterLayout(Everything(4)).KindOffered(K::FacturasLote));
  EXPECT_FALSE(TSellerFilterLayout(Everything(1)).KindOffered(K::Pedidos));
  // A quote never numbered: the counter stays at 1.
  f.NoPresupuesto = 1;
  const TSellerFilterLayout three(f);
  EXPECT_FALSE(three.KindOffered(K::Presupuestos));
  // One hidden kind saves 21 for a height of 17, so the space between the boxes goes along with
  // the box.
  EXPECT_EQ(three.KindHeightSaved(17), 21);
  f.Option = 4;
  EXPECT_FALSE(TSellerFilterLayout(f).KindOffered(K::Presupuestos));
  // The facts set no counter for plain invoices, and they are still offered.
  EXPECT_TRUE(TSellerFilterLayout(f).KindOffered(K::Facturas));
}

// Choose takes the row, the key and the name. The tests cover a row with both, shown joined by a
// dash, and one with an empty name, shown as the key alone.
TEST(SellerFilterLayoutTest, BackspaceEmptiesReadOnlyRowsAndKeepsTheKey) {
  TSellerFilterLayout layout(Everything(3));
  layout.Choose(3, "2", "ALMACEN NORTE");
  layout.Choose(7, "CC1", "VENTAS");
  layout.Choose(2, "C0001", "");
  EXPECT_EQ(layout.Texts[7], "CC1-VENTAS");
  EXPECT_TRUE(layout.Backspace(3));
  EXPECT_EQ(layout.Texts[3], "");
  // Emptying the text leaves the key behind. Code that reads KeyDeposito cannot tell from it
  // whether the row still shows a deposit.
  EXPECT_EQ(layout.KeyDeposito, "2");
  EXPECT_FALSE(layout.Backspace(2));  // an editable row edits itself
  EXPECT_EQ(layout.Texts[2], "C0001");
}

// Each test opens the real window for an option, clicks the button and reads what the recording
// library wrote: a log line per run and the bytes of the block. Nothing is printed, so the tests
// check what the launcher hands over.
class VendedoresLauncherTest : public ReportFixture {
 protected:
  VendedoresLauncherTest() {
    UseSharedCompany("demo-inventory-launcher", [](const std::string& to) { InstallCompany(to, true); });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    QDir().mkpath(QString::fromStdString(dir_.File("lib")));
    // Points the module search at the test's own folder, so the launcher loads the copy made
    // below.
    SetModuleSearchFolders({QString::fromStdString(dir_.File("lib"))});
    // The recording library takes the name under which the launcher looks for "QZDLL05.DLL".
    // QFile::copy does not overwrite, so a file left in that folder would fail here.
    EXPECT_TRUE(QFile::copy(KELVO_TEST_REPORT_LIBRARY, QString::fromStdString(dir_.File("lib/qzdll05.so"))));
    log_ = dir_.File("report.log");
    // The library learns the log's path from the environment, so this must be set before the first
    // run.
    setenv("KELVO_TEST_REPORT_LOG", log_.c_str(), 1);
  }
  ~VendedoresLauncherTest() override {
    // The window was built on the modules, so it goes first, then the modules and the engine's
    // default components.
    window.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    unsetenv("KELVO_TEST_REPORT_LOG");
  }
  // A log that was never written reads as an empty list, which is how a test sees that the library
  // did not run.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<uint8_t> Received() const {
    std::ifstream in(log_ + ".block", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void Open(int option) {
    // The new window is built before the old one is released. Tests that open a second one reset
    // the pointer first, so that two never exist together.
    window = std::make_unique<TKelvoSelectReportesVendedoresForm>(*modules, option);
    window->show();
    QApplication::processEvents();
  }
  std::vector<uint8_t> Preliminar() {
    QTest::mouseClick(window->B_Pantalla003, Qt::LeftButton);
    std::vector<uint8_t> bytes = Received();
    EXPECT_EQ(bytes.size(), kSize);
    // The wrong size is already reported above. Filling up to kSize lets the caller lay a block
    // over the bytes and go on to its own checks.
    if (bytes.size() != kSize) bytes.assign(kSize, 0);
    return bytes;
  }
  // Empties the seller table. Call it before Open, so that the window is created on the empty
  // table.
  void NoSellers() {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock block(bytes);
    FillCommonPart(block, Settings(), {});
    nuxtor::TNUXTORTable sellers;
    OpenReportMaster(sellers, block, "Svendedores");
    // The table has to be closed to change its read-only state, and the deletes need it writable.
    sellers.Close();
    sellers.SetReadOnly(false);
    sellers.Open();
    // Deleting shortens the table, so the count is read again and the first record taken each
    // time.
    while (sellers.RecordCount() > 0) {
      sellers.First();
      sellers.Delete();
    }
  }

  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  // Declared after the modules it uses, so that it would also be destroyed before them without the
  // explicit reset.
  std::unique_ptr<TKelvoSelectReportesVendedoresForm> window;
  std::string log_;
};

TEST_F(VendedoresLauncherTest, GeneralRunsCodeZeroWithTheHiddenPeriod) {
  Open(0);
  EXPECT_TRUE(window->FechaDesde->isHidden());
  EXPECT_TRUE(window->PanelOperaciones->isHidden());
  EXPECT_TRUE(window->GroupCondiciones->isHidden());
  // The dates are set although their fields are hidden: option 0 still sends the period, and the
  // block must carry it.
  window->FechaDesde->setText(QStringLiteral("01/02/2024"));
  window->FechaHasta->setText(QStringLiteral("29/02/2024"));
  std::vector<uint8_t> bytes = Preliminar();
  // The first number is the report code, the same as the option the window was opened with.
  EXPECT_THAT(Log(), ElementsAre("run 0 0 1"));
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_InitPeriodo), "01/02/2024");
  EXPECT_EQ(block.Text(Dll_FinPeriodo), "29/02/2024");
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "001");
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "");
  EXPECT_EQ(block.Byte(Dll_IndexName), 0);
  EXPECT_EQ(block.Text(Dll_TitleReport), window->windowTitle().toStdString());
  EXPECT_EQ(window->windowTitle(), "Reporte General");
}

TEST_F(VendedoresLauncherTest, OrderByDescriptionAndTheRange) {
  Open(0);
  window->Orden_Nombre->setChecked(true);
  window->EditDesde->setText(QStringLiteral("ANA"));
  // "Desde" chosen with an empty "Hasta": both hold it (no browser here,
  // so nothing new is chosen and the text stays).
  window->DetalleHasta006Click(0);
  EXPECT_EQ(window->EditHasta->text(), "ANA");
  std::vector<uint8_t> bytes = Preliminar();
  TReportBlock block(bytes);
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "FV_KEYDESCRIPCION");
  // The same byte that makes the seller list compare its range with names, so ANA is sent as a
  // description and not as a code.
  EXPECT_EQ(block.Byte(Dll_IndexName), 1);
  EXPECT_EQ(block.Text(Dll_FiltroDesde), "ANA");
  EXPECT_EQ(block.Text(Dll_FiltroHasta), "ANA");
}

TEST_F(VendedoresLauncherTest, CurrencyOffAndOperationsWithProducts) {
  Open(1);
  EXPECT_FALSE(window->CheckMoneda->isChecked());
  EXPECT_FALSE(window->CheckExpresar->isEnabled());
  // Disabled but still checked. Switching the currency on and off again must not lose that mark.
  EXPECT_TRUE(window->CheckExpresar->isChecked());
  window->CheckMoneda->setChecked(true);
  EXPECT_TRUE(window->CheckExpresar->isEnabled());
  window->CheckMoneda->setChecked(false);
  EXPECT_TRUE(window->CheckExpresar->isChecked());
  std::vector<uint8_t> one = Preliminar();
  TReportBlock b1(one);
  // With the currency off, both its text and its code are sent empty, whatever CheckExpresar
  // shows.
  EXPECT_EQ(b1.Text(Dll_FilterMoneda), "");
  EXPECT_EQ(b1.Integer(Dll_FilterCodeMoneda), 0);
  // The leading 2 is the condition for both cash and credit, and the other four digits start at 0.
  EXPECT_EQ(b1.Text(Dll_StatusOperaciones), "20000");
  EXPECT_EQ(b1.Text(Dll_Operaciones).size(), 7u);
  EXPECT_EQ(b1.Text(Dll_FechaVencimiento), "0010");

  window.reset();
  Open(4);
  EXPECT_TRUE(window->CheckDetallarItems->isHidden());
  // The user cannot see this box in option 4, but its mark is sent: the third digit of the status
  // text is 1 further down.
  EXPECT_TRUE(window->CheckDetallarItems->isChecked());
  EXPECT_EQ(window->CheckCostos->text(), "Incluir precios de la operación");
  std::vector<uint8_t> four = Preliminar();
  TReportBlock b4(four);
  EXPECT_FALSE(b4.Flag(Dll_IncludePartes));
  EXPECT_FALSE(b4.Flag(Dll_IncludeSeriales));
  EXPECT_EQ(b4.Text(Dll_StatusOperaciones).substr(2, 1), "1");
  // The log is carried on from one window to the next, so both runs are in it, in order.
  EXPECT_THAT(Log(), ElementsAre("run 1 0 1", "run 4 0 1"));
}

TEST_F(VendedoresLauncherTest, WithoutSellersOnlySalesByCustomerRuns) {
  NoSellers();
  for (int option : {0, 1, 3, 4, 5}) {
    Open(option);
    // Emptied for each option, so the message found afterwards comes from this click and not from
    // the round before.
    messages.clear();
    QTest::mouseClick(window->B_Pantalla003, Qt::LeftButton);
    ASSERT_FALSE(messages.empty()) << option;
    EXPECT_EQ(messages.back(), "Archivo sin información.");
    window.reset();
  }
  // The message alone is not enough: the library must not have been called for any of the five
  // options.
  EXPECT_THAT(Log(), ElementsAre());
  Open(6);
  // Sales by customer does not use the seller range, so it has no need of sellers and runs on the
  // empty table.
  EXPECT_TRUE(window->GroupRango->isHidden());
  Preliminar();
  EXPECT_THAT(Log(), ElementsAre("run 6 0 1"));
}

}  // namespace
