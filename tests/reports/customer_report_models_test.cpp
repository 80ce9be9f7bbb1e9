// The customer and supplier launcher and filter without their windows: the
// report codes, captions and interlocks, the filter's rows and kinds, the
// due-date brackets and their file, and the block the launcher fills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "reports/customer_block.h"
#include "reports/customer_filter_model.h"
#include "reports/customer_launcher_model.h"
#include "reports/due_brackets.h"
#include "reports/withholding_voucher_header.h"
#include "tests/support/temp_dir.h"

namespace {

using O = TCustomerOption;
using K = TCustomerKind;

// The code starts as the mode, and a term is added where the mode knows it. Mode 6 adds ten times
// Tipo, so Tipo 4 gives 6 + 40 = 46. Mode 3 adds one for Pagos, giving 4, while the same tick
// leaves mode 2 at 2. Alone turns mode 0 into 20. A Tipo of -1 stands for no kind chosen and adds
// nothing.
TEST(CustomerReportCode, TermsAddToTheMode) {
  struct Case {
    int Mode, Tipo;
    bool Pagos, Alone;
    int Code;
  } cases[] = {
      {0, -1, false, true, 20}, {0, -1, false, false, 0}, {1, -1, false, false, 1}, {3, -1, true, false, 4},
      {3, -1, false, false, 3}, {2, -1, true, false, 2},  {6, 0, false, false, 6},  {6, 1, false, false, 16},
      {6, 3, false, false, 36}, {6, 4, false, false, 46}, {8, -1, false, false, 8}, {5, -1, false, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CustomerReportCode(c.Mode, c.Tipo, c.Pagos, c.Alone), c.Code) << c.Mode << " " << c.Tipo;
  }
}

// Sets the mode and the side and leaves the rest of the context at its defaults, so a test that
// needs another field builds its own context.
TCustomerLauncherModel Launcher(int mode, bool clientes) {
  TCustomerLauncherContext c;
  c.Mode = mode;
  c.Clientes = clientes;
  return TCustomerLauncherModel(c);
}

// The trailing blanks are part of the expected captions, so trimming them in the model would fail
// here.
TEST(CustomerLauncherModel, CaptionsOfTheModes) {
  EXPECT_EQ(Launcher(1, true).Caption(), "ESTADO DE CUENTA ");
  EXPECT_EQ(Launcher(7, true).Caption(), "Etiquetas de Clientes ");
  // The menu entry keeps its own blank, then one more.
  EXPECT_EQ(Launcher(5, false).Caption(), "RELACIÓN DE PAGOS  ");
  EXPECT_EQ(Launcher(3, true).Caption(), "ANÁLISIS DE VENCIMIENTOS ");
  EXPECT_EQ(Launcher(4, true).Caption(), "Reportes de Clientes");
  EXPECT_EQ(Launcher(2, false).HelpContext(), 44250);
  // Of these three, the general listing (mode 0) of suppliers is the one without the filter
  // button; the same mode for customers has it.
  EXPECT_FALSE(Launcher(0, false).FiltrarVisible());
  EXPECT_TRUE(Launcher(0, true).FiltrarVisible());
  EXPECT_TRUE(Launcher(1, false).FiltrarVisible());
}

// The order of the ticks matters: Autorizados is ticked first so that the next call has something
// to clear.
TEST(CustomerLauncherModel, AuthorisedAloneGivesTwentyAndLocksTheDetail) {
  TCustomerLauncherModel m = Launcher(0, true);
  ASSERT_TRUE(m.Option(O::AutorizadosAlone).Visible);
  EXPECT_EQ(m.Option(O::AutorizadosAlone).Caption, "Elaborar reporte de Autorizados sin detallar CLIENTES");
  m.SetOption(O::Autorizados, true);
  m.SetOption(O::AutorizadosAlone, true);
  EXPECT_EQ(m.ReportCode(), 20);
  EXPECT_FALSE(m.Option(O::Autorizados).Enabled);
  // The lock clears the tick as well as disabling the box, so a stale detail option cannot reach
  // the report.
  EXPECT_FALSE(m.Option(O::Autorizados).Checked);
  EXPECT_FALSE(m.Option(O::CargosAutomaticos).Enabled);
  m.SetOption(O::AutorizadosAlone, false);
  // Unticking releases the lock, and the code falls from 20 back to the plain mode 0.
  EXPECT_TRUE(m.Option(O::Autorizados).Enabled);
  EXPECT_EQ(m.ReportCode(), 0);
}

// Pagos and Consolida both lock Cargos, and Pagos decides between codes 3 and 4. The steps below
// move from one lock to the other.
TEST(CustomerLauncherModel, AgingOpensWithTheMovementDetailAndConsolidationDropsIt) {
  TCustomerLauncherModel m = Launcher(3, true);
  EXPECT_EQ(m.Option(O::Pagos).Caption, "Incluir detalle de los movimientos");
  EXPECT_TRUE(m.Option(O::Pagos).Checked);
  // Mode 3 plus one for the movement detail, which is ticked from the start without any call.
  EXPECT_EQ(m.ReportCode(), 4);
  EXPECT_FALSE(m.Option(O::Cargos).Enabled);
  m.SetOption(O::Pagos, false);
  EXPECT_EQ(m.ReportCode(), 3);
  EXPECT_TRUE(m.Option(O::Cargos).Enabled);
  // Ticked while it is free, to show that consolidating clears it again.
  m.SetOption(O::Cargos, true);
  m.SetOption(O::Consolida, true);
  EXPECT_FALSE(m.Option(O::Cargos).Enabled);
  EXPECT_FALSE(m.Option(O::Cargos).Checked);
  // The tick can be set under consolidation; BeforeRun is what drops it, so the code has to be
  // read after that call to be the 3 of the consolidated report.
  m.SetOption(O::Pagos, true);
  m.BeforeRun();
  EXPECT_FALSE(m.Option(O::Pagos).Checked);
  EXPECT_EQ(m.ReportCode(), 3);
  EXPECT_EQ(m.Option(O::CargosAutomaticos).Caption, "Imprimir cada Clientes  en una página aparte.");
}

// The index given to ChooseTipo is the tens digit of the code: 1 gives 16, 3 gives 36 and 4 gives
// 46. Customers have three kinds and suppliers five.
TEST(CustomerLauncherModel, WithholdingKindsAndTheirButtons) {
  TCustomerLauncherModel c = Launcher(6, true);
  EXPECT_THAT(c.TipoItems(), ::testing::ElementsAre("Retenciones x Clientes", "Retenciones del período",
                                                     "Formato de Retención"));
  EXPECT_TRUE(c.RetencionRowVisible());
  c.ChooseTipo(1);
  EXPECT_EQ(c.ReportCode(), 16);
  EXPECT_FALSE(c.Option(O::CargosAutomaticos).Enabled);

  TCustomerLauncherModel s = Launcher(6, false);
  EXPECT_EQ(s.TipoItems().size(), 5u);
  EXPECT_FALSE(s.RetencionRowVisible());  // not a special taxpayer
  s.ChooseTipo(3);
  EXPECT_EQ(s.ReportCode(), 36);
  EXPECT_TRUE(s.ImpresoraEnabled());
  // Kind 4 locks both the printer and the export button, where kind 3 just above still had the
  // printer.
  s.ChooseTipo(4);
  EXPECT_EQ(s.ReportCode(), 46);
  EXPECT_FALSE(s.ImpresoraEnabled());
  EXPECT_FALSE(s.ExportarEnabled());
  // Index 2 is the voucher layout entry, and FormatoRetencion tells the caller that this kind is
  // chosen.
  s.ChooseTipo(2);
  EXPECT_TRUE(s.FormatoRetencion());
}

// ManageMonedas is on throughout, so what hides the currency group in the loop is the mode. Mode 8
// also keeps the flag out of the block, while modes 0 and 7 hide the group and still pass it on.
TEST(CustomerLauncherModel, TheCurrencyGroupAndModeEight) {
  TCustomerLauncherContext c;
  c.ManageMonedas = true;
  for (const auto& [mode, shown] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {7, false}, {8, false}}) {
    c.Mode = mode;
    c.Clientes = mode != 8;
    TCustomerLauncherModel m(c);
    EXPECT_EQ(m.CurrencyGroupVisible(), shown) << mode;
    EXPECT_EQ(m.ManageMonedasInBlock(), mode != 8) << mode;
  }
  // Clientes is still false from the last pass of the loop, so this is the supplier statement.
  c.Mode = 1;
  TCustomerLauncherModel m(c);
  EXPECT_FALSE(m.ExpresarEnabled());
  // Expresar is locked on until the currencies are activated, so this call has no effect.
  m.SetExpresar(false);
  EXPECT_TRUE(m.Expresar());
  m.SetActivarMonedas(true);
  m.SetExpresar(false);
  EXPECT_FALSE(m.Expresar());
  // Switching the currencies off ticks Expresar again, and the false set before it is not kept.
  m.SetActivarMonedas(false);
  EXPECT_TRUE(m.Expresar());
}

// An empty birth title is the default and means a filter without the birth date row.
TCustomerFilterModel Filter(int mode, bool proveedores, std::string birth = {}) {
  TCustomerFilterContext c;
  c.Mode = mode;
  c.Proveedores = proveedores;
  c.BirthTitle = std::move(birth);
  return TCustomerFilterModel(c);
}

// Which kinds are shown depends on both mode and side, and HideFacturas then takes more away; the
// checks come after it.
TEST(CustomerFilterModel, SupplierWithholdingsHideTheCustomerKinds) {
  TCustomerFilterModel f = Filter(6, true);
  EXPECT_EQ(f.Caption(), "Fitro Operaciones de Proveedores ");
  f.HideFacturas();
  EXPECT_FALSE(f.Kind(K::NotasCredito).Visible);
  EXPECT_FALSE(f.Kind(K::AbonoApartados).Visible);
  EXPECT_FALSE(f.Kind(K::Facturas).Visible);
  EXPECT_FALSE(f.Kind(K::Adelantos).Visible);
  EXPECT_TRUE(f.Kind(K::Pagos).Visible);
  EXPECT_TRUE(f.FechaLibroVisible());
  EXPECT_TRUE(f.AdvancedVisible());

  // The same call on customer payments leaves credit notes and layaway payments in view, so hiding
  // them above belongs to the supplier withholdings.
  TCustomerFilterModel payments = Filter(5, false);
  payments.HideFacturas();
  EXPECT_FALSE(payments.Kind(K::NotasDebito).Visible);
  EXPECT_TRUE(payments.Kind(K::NotasCredito).Visible);
  EXPECT_TRUE(payments.Kind(K::AbonoApartados).Visible);
  EXPECT_FALSE(payments.FechaLibroVisible());
}

TEST(CustomerFilterModel, TheGeneralListingHasNoDatesKindsNorClassification) {
  TCustomerFilterModel f = Filter(0, false, "Fecha de Nacimiento");
  f.ActivarOtros(true);
  EXPECT_FALSE(f.DatesVisible());
  EXPECT_FALSE(f.KindsVisible());
  EXPECT_FALSE(f.RowVisible(TCustomerFilterRow::Clasificacion));
  // This row follows the birth title: shown with one, hidden in the model without one two lines
  // below.
  EXPECT_TRUE(f.RowVisible(TCustomerFilterRow::Fecha));
  EXPECT_FALSE(f.RowVisible(TCustomerFilterRow::Autorizado));
  EXPECT_FALSE(Filter(0, false).RowVisible(TCustomerFilterRow::Fecha));
  EXPECT_EQ(Filter(3, false).DateGroupCaption(), "Vencimiento del documento");
  EXPECT_EQ(Filter(1, false).DateGroupCaption(), "Emisión del documento");
  TCustomerFilterModel list = Filter(8, true);
  EXPECT_FALSE(list.KindsVisible());
  EXPECT_TRUE(list.ShowEgresos());
  // Ticking all passes over the layaway payments in the supplier invoice list.
  list.MarcarTodas();
  EXPECT_FALSE(list.Kind(K::AbonoApartados).Checked);
  // The code goes into the entry beside its description and comes back unchanged.
  EXPECT_EQ(WithholdingCode(WithholdingEntry("Honorarios", "HON")), "HON");
}

// The path is built from dir, so dir must stay declared before it: members are initialised in
// declaration order.
class DueBracketsTest : public ::testing::Test {
 protected:
  kelvo_test::TempDir dir;
  std::string path = dir.path() + "/SVenceC.qz";
  static std::string Read(const std::string& path) {
    // Binary mode keeps the CR LF pairs, which the tests compare literally.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

// The brackets are Values 2 to 7, in pairs of an upper limit and the next lower one: 30/31, 60/61,
// 90/91. UpperLimits joins Values 2, 4 and 6 with tabs.
TEST_F(DueBracketsTest, DefaultsReviewAndTheFile) {
  TDueBrackets b;
  b.Load(path);  // no file
  EXPECT_EQ(b.UpperLimits(), "30\t60\t90");
  // An empty string means the save succeeded; otherwise the result is not empty.
  EXPECT_EQ(b.Save(path), "");
  EXPECT_EQ(Read(path), "30\r\n31\r\n60\r\n61\r\n90\r\n91\r\n");
  // Leaving an upper limit moves the lower limit after it to one more: 45 makes Value 3 46.
  b.Leave(2, 45);
  EXPECT_EQ(b.Value(3), 46);
  // 40 would fall below the 46 where this bracket starts, so it is raised to 47 and the next lower
  // limit becomes 48. The 90 further on is still above and stays.
  b.Leave(4, 40);
  EXPECT_EQ(b.Value(4), 47);
  EXPECT_EQ(b.Value(5), 48);
  EXPECT_EQ(b.Value(6), 90);
  b.Restablecer();
  EXPECT_EQ(b.Value(3), 31);
  EXPECT_EQ(b.Value(7), 91);
}

// The first two lines replace Values 2 and 3, and "x" ends the read. The later values keep their
// defaults, and the 99 after the bad line is not taken.
TEST_F(DueBracketsTest, AReadStopsAtTheFirstBadLineAndAFailedWriteKeepsTheFile) {
  std::ofstream(path, std::ios::binary) << "10\r\n11\r\nx\r\n99\r\n";
  TDueBrackets b;
  b.Load(path);
  EXPECT_EQ(b.Value(2), 10);
  EXPECT_EQ(b.Value(3), 11);
  EXPECT_EQ(b.Value(4), 60);
  EXPECT_EQ(b.Value(7), 91);
  // A folder in the file's place cannot be replaced: the folder stays.
  const std::string folder = dir.path() + "/SVenceP.qz";
  std::filesystem::create_directory(folder);
  // A file inside makes the folder non-empty, so it cannot be removed as an empty one could, and
  // it shows afterwards that the contents survived.
  std::ofstream(folder + "/keep") << "x";
  EXPECT_NE(b.Save(folder), "");
  EXPECT_TRUE(std::filesystem::exists(folder + "/keep"));
}

// The block works on these bytes, so they must be declared first and outlive it. A test that fills
// twice sees what the first fill left.
class CustomerBlockTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> bytes = std::vector<uint8_t>(dll_block::kSize, 0);
  TReportBlock block{bytes};
};

TEST_F(CustomerBlockTest, OrderStatusBracketsAndDigits) {
  TCustomerLauncherState l;
  l.Clientes = false;
  l.Mode = 2;
  l.ByDescription = true;
  l.Caption = "CUENTAS POR PAGAR ";
  TCustomerFilterState f;
  FillCustomerBlock(block, l, f);
  using namespace dll_block;
  EXPECT_EQ(block.Byte(Dll_IndexName), 1);
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "FP_KEYDESCRIPCION");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "001");
  // The filter names no brackets, so the default limits are written.
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "30\t60\t90");
  EXPECT_FALSE(block.Flag(Dll_SinExistencia));
  EXPECT_EQ(block.Text(Dll_PreciosIncluidos), "CLIENTES ");
  EXPECT_EQ(block.Text(Dll_TitleReport), "CUENTAS POR PAGAR ");

  // Customers, mode 1 with the design ticks.
  l.Clientes = true;
  l.Mode = 1;
  // The eight ticks become the first eight digits, and five zeros complete the thirteen.
  f.Kinds = {true, true, true, true, true, true, true, true};
  FillCustomerBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_Operaciones), "1111111100000");
  EXPECT_TRUE(block.Flag(Dll_SinExistencia));
  // Mode 3: "Expresar" ticked, "Incluir otras Retenciones" ticked.
  l.Mode = 3;
  // Nothing is ticked on this copy, so both ones below come from the defaults or from the fill
  // itself.
  TCustomerLauncherState aging = l;
  FillCustomerBlock(block, aging, f);
  EXPECT_EQ(block.Text(Dll_StatusOperaciones), "10000001");
}

TEST_F(CustomerBlockTest, UserFieldsOnlyWithTheUserRowAndModeEightCarriesNoCurrencies) {
  using namespace dll_block;
  // A marker to tell a field left alone from one written empty. Without a user title the name
  // keeps it, although UsuarioName is set.
  block.SetText(Dll_FilterDepositoName, "antes");
  TCustomerLauncherState l;
  l.Mode = 8;
  l.ManageMonedas = false;
  TCustomerFilterState f;
  f.UsuarioName = "Administrador";
  f.KeyUsuario = "1";
  FillCustomerBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_TitleDeposito), "");
  EXPECT_EQ(block.Text(Dll_FilterDepositoName), "antes");
  EXPECT_FALSE(block.Flag(Dll_ManageMonedas));
  // The title is what turns the user row on; name and key were there in the first fill too.
  f.TitleUsuario = "Usuario :";
  FillCustomerBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_FilterDepositoName), "Administrador");
  EXPECT_EQ(block.Text(Dll_FilterDepositoCode), "1");
}

TEST_F(CustomerBlockTest, WithholdingKinds) {
  using namespace dll_block;
  TCustomerLauncherState l;
  TCustomerFilterState f;
  // Three ticked out of three writes no list at all: an empty list stands for no restriction.
  f.RetencionesLoaded = true;
  f.Retenciones = {{"C1", true}, {"C2", true}, {"C3", true}};
  FillCustomerBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_Field4), "");
  EXPECT_EQ(block.Text(Dll_Field7), "");
  // One unticked kind is enough to write the list of the ticked ones, each closed by a slash.
  f.Retenciones[1].second = false;
  FillCustomerBlock(block, l, f);
  EXPECT_EQ(block.Text(Dll_Field4), "C1/C3/");

  // 100 codes of ten characters and one unticked: more than four fields.
  f.Retenciones.clear();
  // Each code takes eleven characters with its slash, so 100 need 1100, more than the 4 x 255 =
  // 1020 of the fields.
  for (int i = 0; i < 100; ++i) f.Retenciones.emplace_back("K" + std::string(8, '0') + std::to_string(i % 10), true);
  // Without an unticked entry the list would be left empty and nothing could overflow.
  f.Retenciones.emplace_back("OFF", false);
  // A fresh zeroed block, so that the empty field after the throw shows the overflow was found
  // before the list was written.
  std::vector<uint8_t> other(dll_block::kSize, 0);
  TReportBlock fresh(other);
  EXPECT_THROW(FillCustomerBlock(fresh, l, f), TTooManyWithholdings);
  EXPECT_EQ(fresh.Text(Dll_Field4), "");
  EXPECT_EQ(fresh.Text(Dll_TitleReport), "");
  // Eighty fit: every field filled, none beyond 255.
  f.Retenciones.resize(80);
  f.Retenciones.emplace_back("OFF", false);
  FillCustomerBlock(fresh, l, f);
  EXPECT_EQ(fresh.Text(Dll_Field4).size() + fresh.Text(Dll_Field5).size() + fresh.Text(Dll_Field6).size() +
                fresh.Text(Dll_Field7).size(),
            80u * 11u);
}

// The tax is local and is divided by the factor: 16 / 4 = 4, which leaves 100 - 4 = 96 as the
// base. The withheld amount keeps its four decimals and is not converted.
TEST(VoucherHeader, ForeignAmountsAreConvertedByTheVouchersFactor) {
  TVoucherRecord r;
  r.MasterCode = "PR001";
  r.MontoExt = Curr("100");
  r.Imp1 = Curr("16");
  r.Factor = Curr("4");
  r.MontoRetencion = Curr("12.3456");
  RegEncOperacion h = VoucherHeader(r, 2, [](const std::string&) { return std::string("Compras"); });
  EXPECT_EQ(h.TotalCosto, Curr("96"));
  EXPECT_EQ(h.Total_Imp1Moneda, Curr("4"));
  EXPECT_EQ(h.Total_Neto, Curr("100"));
  EXPECT_EQ(h.Total_FleteMoneda, Curr("12.3456"));
  EXPECT_EQ(h.Responsable, "PR001");
  EXPECT_EQ(h.DescripClasify, "Compras");
  // A zero factor must not be divided by: the tax becomes zero and the base is the whole 100. The
  // empty lookup function is accepted as well.
  r.Factor = Currency();
  h = VoucherHeader(r, 2, {});
  EXPECT_EQ(h.Total_Imp1Moneda, Currency());
  EXPECT_EQ(h.TotalCosto, Curr("100"));
  // A local voucher keeps its amounts.
  TVoucherRecord local;
  local.MontoDocumento = Curr("116");
  local.Imp1 = Curr("16");
  EXPECT_EQ(VoucherHeader(local, 2, {}).TotalCosto, Curr("100"));
}

// Every third line is blank, so 20 of 30 remain, and "linea 29" lands at index 19 because blanks
// take no slot.
TEST(VoucherHeader, TheMemoKeepsTwentyOneNonBlankLinesOfAHundredCharacters) {
  std::string memo;
  for (int i = 0; i < 30; ++i) memo += (i % 3 == 0 ? std::string("   ") : "linea " + std::to_string(i) + std::string(120, 'x')) + "\r\n";
  const ArrayDetalle lines = VoucherMemo(memo);
  EXPECT_EQ(lines[0].str(), ("linea 1" + std::string(120, 'x')).substr(0, 100));
  EXPECT_EQ(lines[19].str().substr(0, 8), "linea 29");
  EXPECT_TRUE(lines[20].str().empty());  // only 20 of the 30 lines hold text
  // Plain line feeds are accepted too. With more text than room, index 20 is the last one kept and
  // l21 onwards are dropped.
  std::string long_memo;
  for (int i = 0; i < 30; ++i) long_memo += "l" + std::to_string(i) + "\n";
  const ArrayDetalle cut = VoucherMemo(long_memo);
  EXPECT_EQ(cut[20].str(), "l20");
}

}  // namespace
