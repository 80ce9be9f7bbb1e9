// The sales launcher's block fields from snapshots of its window and filter.
#include "reports/sales_block.h"

#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

using namespace dll_block;
using K = TSalesKind;
using O = TSalesOption;
using R = TSalesFilterRow;

// Each test gets its own block, launcher and filter snapshots, with the seven kinds ticked and
// March 2024 as both the period and the chosen dates. A test changes the snapshots, calls Fill and
// reads the fields back from the block.
class SalesBlockTest : public ::testing::Test {
 protected:
  SalesBlockTest() : block(bytes) {
    // Settings and format settings are shared by the whole process, so they are reset before and
    // after each test. Without that, the comma separator set by one test would reach the next.
    ResetSettings();
    ResetFormatSettings();
    Settings().ActiveUser = "7";
    Settings().ActiveUserName = "CAJERA";
    Settings().FechaInitPeriodo = "01/03/2024";
    Settings().FechaFinPeriodo = "31/03/2024";
    // Listed in the order of the TSalesKind values, because the loop uses k both here and as the
    // index into KindCaptions and KindChecked.
    const char* captions[] = {"Presupuestos", "Facturas", "Facturas en lote", "Apartados",
                              "Notas de Entrega", "Pedidos", "Devoluciones"};
    for (int k = 0; k < kSalesKinds; ++k) {
      launcher.KindCaptions[static_cast<std::size_t>(k)] = captions[k];
      launcher.KindChecked[static_cast<std::size_t>(k)] = true;
    }
    launcher.Desde = "01/03/2024";
    launcher.Hasta = "31/03/2024";
    launcher.IdentFiscalText = "R.I.F.";
    filter.Row(R::Usuario) = {true, "Usuario :", ""};
  }
  ~SalesBlockTest() override {
    ResetFormatSettings();
    ResetSettings();
  }
  std::pair<std::string, std::string> Fill() { return FillSalesBlock(block, launcher, filter); }
  // Positions count from 1, so the thirtieth digit of the status text is Position(30).
  char Position(int p) const { return block.Digit(Dll_StatusOperaciones, p); }

  // Must stay declared before block. Members are built in declaration order, and the constructor
  // hands these bytes to the block.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize, 0);
  TReportBlock block;
  TSalesLauncherSnapshot launcher;
  TSalesFilterSnapshot filter;
};

TEST_F(SalesBlockTest, TheKindsTheirCaptionsAndDigits) {
  Fill();
  EXPECT_EQ(block.Text(Dll_Operaciones), "1111111");
  // The block has an order of its own: invoices first, although their caption is the second in the
  // launcher. The tabbed title below uses another order again, with Pedidos before Facturas en
  // lote, and ends in a tab.
  EXPECT_EQ(block.Text(Dll_NameOferta),
            "Facturas Devoluciones Apartados Presupuestos Facturas en lote Notas de Entrega Pedidos");
  EXPECT_EQ(block.Text(Dll_TitleProveedor),
            "Facturas\tDevoluciones\tApartados\tPresupuestos\tPedidos\tFacturas en lote\tNotas de Entrega\t");

  launcher.KindChecked.fill(false);
  launcher.KindChecked[static_cast<std::size_t>(K::Invoices)] = true;
  Fill();
  EXPECT_EQ(block.Text(Dll_Operaciones), "1000000");
  // An unticked kind leaves an empty text but keeps its separator. Seven captions have six spaces
  // between them, so "Facturas" is followed by six spaces.
  EXPECT_EQ(block.Text(Dll_NameOferta), "Facturas      ");
}

TEST_F(SalesBlockTest, TheDailyCloseDates) {
  launcher.Mode = 2;
  launcher.Desde = "04/03/2024";
  launcher.Hasta = "31/03/2024";
  // The daily close covers one day. Hasta is replaced by Desde, so 31/03 becomes 04/03 in the
  // returned pair and in the block alike.
  EXPECT_EQ(Fill(), (std::pair<std::string, std::string>{"04/03/2024", "04/03/2024"}));
  EXPECT_EQ(block.Text(Dll_FiltroHasta), "04/03/2024");
  // With no date typed, the day falls back on the first day of the period in Settings, 01/03/2024.
  launcher.Desde = "";
  EXPECT_EQ(Fill(), (std::pair<std::string, std::string>{"01/03/2024", "01/03/2024"}));

  // The fiscal option turns the daily close back into a range. Desde stays 04/03, and the empty
  // Hasta takes the end of the period, 31/03, instead of copying Desde.
  launcher.Options[static_cast<std::size_t>(O::Fiscal)].Checked = true;
  launcher.Desde = "04/03/2024";
  launcher.Hasta = "";
  Fill();
  EXPECT_EQ(block.Text(Dll_FiltroDesde), "04/03/2024");
  EXPECT_EQ(block.Text(Dll_FiltroHasta), "31/03/2024");
  // Other modes take the boxes as they are.
  launcher.Mode = 0;
  Fill();
  EXPECT_EQ(block.Text(Dll_FiltroHasta), "");
}

TEST_F(SalesBlockTest, TheGroupingItsCaptionAndTheFixedPositions) {
  // The group number is written as plain text, so a group of two digits such as 12 must arrive
  // whole.
  const struct {
    int Group;
    const char* Caption;
    const char* Clasifica;
  } cases[] = {{4, "Depósitos", "4"}, {12, "Series de Factura", "12"}};
  for (const auto& c : cases) {
    filter.Group = c.Group;
    filter.GroupCaption = c.Caption;
    Fill();
    EXPECT_EQ(block.Text(Dll_FiltroClasifica), c.Clasifica);
    EXPECT_EQ(block.Text(Dll_TitleClasifica), c.Caption);
  }
  // None ticked: 0, the caption left as it was.
  filter.Group = 0;
  Fill();
  EXPECT_EQ(block.Text(Dll_FiltroClasifica), "0");
  EXPECT_EQ(block.Text(Dll_TitleClasifica), "Series de Factura");

  for (const int mode : {0, 1, 2, 3, 4, 7}) {
    launcher.Mode = mode;
    Fill();
    // The length is asserted before single positions are read, since the checks below mean
    // something only on a text of 30 digits.
    ASSERT_EQ(block.Text(Dll_StatusOperaciones).size(), 30u);
    for (const int p : {14, 27, 28}) EXPECT_EQ(Position(p), '0') << mode << " p" << p;
    // Position 22 depends on the mode alone here: modes 0 to 3 give 1, modes 4 and 7 give 0.
    EXPECT_EQ(Position(22), mode <= 3 ? '1' : '0') << mode;
  }
  EXPECT_EQ(block.Byte(Dll_IndexName), 0);
  launcher.IdentFiscalIndex = 1;
  Fill();
  EXPECT_EQ(block.Byte(Dll_IndexName), 1);
  // An empty identifier text wins over the index. The index is still 1, yet the byte becomes 20.
  launcher.IdentFiscalText = "";
  Fill();
  EXPECT_EQ(block.Byte(Dll_IndexName), 20);
}

TEST_F(SalesBlockTest, OptionsStatusesAndTheCustomerNameNeedEachDocument) {
  launcher.Condicion = 1;
  for (const O option : {O::Freight, O::ItemDetail, O::CustomerName, O::PaymentForm, O::Serials})
    launcher.Options[static_cast<std::size_t>(option)].Checked = true;
  // A status counts when it is both ticked and enabled. The first is ticked but disabled and the
  // third is enabled but not ticked, which leaves the second and the fourth.
  launcher.StatusChecked = {true, true, false, true};
  launcher.StatusEnabled = {false, true, true, true};
  filter.Criterion = 3;
  filter.SubtotalsChecked = true;
  filter.SubtotalsEnabled = true;
  launcher.FactorReferencia = true;
  Fill();
  // Position 1 holds the condition, 1, and position 5 the sort criterion, 3. Positions 13, 15, 22
  // and 30 are also set, and position 14 stays 0 as in the other modes.
  EXPECT_EQ(block.Text(Dll_StatusOperaciones), "111130000000101000000100000001");
  EXPECT_EQ(block.Text(Dll_FiltroOrden), "0011");  // transit ticked but disabled
  EXPECT_TRUE(block.Flag(Dll_IncludeSeriales));
  filter.Group = 6;
  Fill();
  // Grouping by 6 takes position 13 away although the launcher's options are still ticked, so the
  // digit depends on both snapshots.
  EXPECT_EQ(Position(13), '0');
}

TEST_F(SalesBlockTest, TheUserFilterAndTheHours) {
  // The filter's user box hidden: the report is the logged-in user's.
  filter.Row(R::Usuario).Visible = false;
  launcher.HoursVisible = true;
  launcher.HoraInicio = "04:00";
  launcher.HalfInicio = "P.M.";
  launcher.HoraFinal = "05:00";
  launcher.HalfFinal = "P.M.";
  Fill();
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "7");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "CAJERA");
  // The title is filled even with the row hidden, unlike the customer row, whose title is emptied
  // when it is not visible.
  EXPECT_EQ(block.Text(Dll_TitleActivo), "Usuario :");
  // Start and end are joined behind an at sign, with the half of the day attached to its hour. The
  // same field carries the supplier caption when no hours are shown.
  EXPECT_EQ(block.Text(Dll_FechaVencimiento), "@04:00P.M.-05:00P.M.");

  // Shown: its chosen user, or nobody.
  filter.Row(R::Usuario) = {true, "Usuario :", "PEDRO"};
  filter.KeyUsuario = "3";
  Fill();
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "3");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "PEDRO");
  filter.Row(R::Usuario).Text = "";
  Fill();
  // The key is still "3", but without a name in the row the code is dropped.
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "");
}

TEST_F(SalesBlockTest, CaptionsOnlyForVisibleRowsAndTheFiltersTexts) {
  // Old text is planted so that an empty result proves the fill clears a title instead of skipping
  // it.
  block.SetText(Dll_TitleCliente, "antes");
  block.SetText(Dll_TitleMoneda, "antes");
  filter.Row(R::Cliente) = {false, "Clientes :", "C0001"};
  filter.Row(R::Tarjetas) = {true, "Tarjetas de crédito :", ""};
  filter.KeyTarjetas = "01";
  filter.Row(R::Proveedor) = {true, "Proveedores :", ""};
  Fill();
  EXPECT_EQ(block.Text(Dll_TitleCliente), "");
  // Hiding the row removes its caption but not its value, so the customer still filters the
  // report.
  EXPECT_EQ(block.Text(Dll_FilterCliente), "C0001");
  EXPECT_EQ(block.Text(Dll_TitleMoneda), "");
  EXPECT_EQ(block.Text(Dll_TitleTarjeta), "Tarjetas de crédito :");
  EXPECT_EQ(block.Text(Dll_FilterCodeTarjetas), "");  // no card named
  EXPECT_EQ(block.Text(Dll_FechaVencimiento), "Proveedores :");  // no hours shown

  filter.Row(R::Tarjetas).Text = "Visa";
  launcher.CurrencyVisible = true;
  launcher.ActivarMonedas = true;
  launcher.CurrencyCode = 2;
  launcher.CurrencyText = "Dólares";
  launcher.MonedaLocal = true;
  Fill();
  EXPECT_EQ(block.Text(Dll_FilterCodeTarjetas), "01");
  EXPECT_EQ(block.Text(Dll_TitleMoneda), "Monedas :");
  EXPECT_EQ(block.Integer(Dll_FilterCodeMoneda), 2);
  EXPECT_EQ(block.Text(Dll_FilterMoneda), "Dólares");
  EXPECT_TRUE(block.Flag(Dll_SinExistencia));
}

TEST_F(SalesBlockTest, TheLastBookTotalWithTheProgramsSeparator) {
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  Fill();
  // A zero total is written as a bare "0", without decimals.
  EXPECT_EQ(block.Text(Dll_TitleField2), "0");
  launcher.TotalIVAVentas = Currency::Parse("1234.56");
  Fill();
  // The decimal comma is used, but the thousands point is not, although both are set: the text is
  // 1234,56 and not 1.234,56.
  EXPECT_EQ(block.Text(Dll_TitleField2), "1234,56");
}

TEST_F(SalesBlockTest, TheSeriesFromTheDialogElseFromTheFilter) {
  filter.SeriesVisible = true;
  filter.SeriesIndex = 1;
  filter.SeriesText = "B";
  Fill();
  EXPECT_EQ(block.Text(Dll_TitleField1), "B");
  launcher.SeriesVisible = true;
  launcher.SeriesIndex = 2;
  launcher.SeriesText = "Todas";
  Fill();
  EXPECT_EQ(block.Text(Dll_TitleField1), "Todas");
  // Index 0 in the dialog counts as no choice even though its text is still "Todas". The filter is
  // asked next, and as it is now disabled its "B" is not used either.
  launcher.SeriesIndex = 0;  // "<Ninguna>": the filter's
  filter.SeriesEnabled = false;
  Fill();
  EXPECT_EQ(block.Text(Dll_TitleField1), "");
}

}  // namespace
