// The purchase launcher's model and the block it fills: kinds by mode and
// counters, the layout and reactions, the VAT panel, and the block's kinds,
// pieces, user restriction and identification index.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "reports/purchase_block.h"
#include "reports/purchase_launcher_model.h"

namespace {

using namespace dll_block;
using ::testing::ElementsAre;
using K = TPurchaseKind;
using O = TPurchaseOption;
using R = TSalesFilterRow;

// Checks the purchase launcher in two stages: the model built from a context, and the report block
// written from that model. Data runs from context to model, from the model's Fill into a snapshot,
// and from there with the filter snapshot through FillPurchaseBlock into a byte buffer whose
// fields are read back as text. The global Settings() supplies the default period and the
// logged-in user, so it is reset before and after each test. Within one test the block and the
// filter are reused, so a later Fill works on what the earlier ones left.
class PurchaseLauncherTest : public ::testing::Test {
 protected:
  // The block is a view over bytes, which works because bytes is declared before block and is
  // therefore constructed first. Swapping the two members would hand the block a vector that does
  // not exist yet.
  PurchaseLauncherTest() : block(bytes) {
    ResetSettings();
    Settings().FechaInitPeriodo = "01/03/2024";
    Settings().FechaFinPeriodo = "31/03/2024";
    filter.Row(R::Usuario) = {true, "Usuario :", ""};
    filter.Row(R::Proveedor) = {true, "Proveedor :", "PR001"};
  }
  // Settings() is global, so the period and the active user set here would otherwise leak into the
  // next test.
  ~PurchaseLauncherTest() override { ResetSettings(); }

  // The block as the launcher of `model` fills it.
  void Fill(const TPurchaseLauncherModel& model, const std::string& desde = "01/03/2024",
            const std::string& hasta = "31/03/2024") {
    // The model writes its choices first and the two dates are put in afterwards, so the arguments
    // win over whatever the model stored. The pair returned by FillPurchaseBlock is the period in
    // effect, which can differ from the arguments.
    TPurchaseLauncherSnapshot s;
    model.Fill(s);
    s.Desde = desde;
    s.Hasta = hasta;
    dates = FillPurchaseBlock(block, s, filter);
  }
  // One character per option, so piece n is found at index n - 1.
  std::string Pieces() const { return block.Text(Dll_StatusOperaciones); }

  std::vector<uint8_t> bytes = std::vector<uint8_t>(kSize, 0);
  TReportBlock block;
  TSalesFilterSnapshot filter;
  std::pair<std::string, std::string> dates;
};

TEST_F(PurchaseLauncherTest, KindsByModeAndCounters) {
  TPurchaseLauncherContext c;
  c.Mode = 3;
  TPurchaseLauncherModel plain(c);
  EXPECT_EQ(plain.Caption(), "Transacciones de Compras ");
  EXPECT_EQ(plain.HelpContext(), 46000);
  EXPECT_FALSE(plain.KindShown(K::Orders));
  EXPECT_FALSE(plain.KindShown(K::ServiceOrders));
  EXPECT_TRUE(plain.KindShown(K::DeliveryNotes));
  EXPECT_TRUE(plain.StatusEnabled(0));  // "Tránsito": the delivery notes are always offered
  // With the purchase order counter at 2 the orders appear in mode 3. The service order counter is
  // left alone, which keeps that kind hidden for the "Marcar Todas" checks below.
  c.NoOrdenCompra = 2;
  TPurchaseLauncherModel orders(c);
  EXPECT_TRUE(orders.KindShown(K::Orders));
  EXPECT_TRUE(orders.KindChecked(K::Orders));
  EXPECT_EQ(orders.KindCaption(K::Orders), "Ordenes de Compra");
  EXPECT_FALSE(orders.CondicionesVisible());
  EXPECT_TRUE(orders.StatusVisible());

  // "Marcar Todas" leaves a hidden box unticked.
  orders.MarkAll(false);
  // Orders start out ticked, so everything is cleared first; the tick found afterwards can then
  // come only from this call.
  orders.MarkAll(true);
  EXPECT_TRUE(orders.KindChecked(K::Orders));
  EXPECT_FALSE(orders.KindChecked(K::ServiceOrders));
  // Ticking a hidden kind directly is ignored as well, not just through MarkAll.
  orders.SetKind(K::ServiceOrders, true);
  EXPECT_FALSE(orders.KindChecked(K::ServiceOrders));

  // Outside mode 3 the commitments are neither shown nor ticked.
  c.Mode = 0;
  // Both counters are now above zero (2 and 5), so it is the mode alone that hides the
  // commitments.
  c.NoOrdenServicio = 5;
  TPurchaseLauncherModel general(c);
  for (const K k : {K::Orders, K::DeliveryNotes, K::ServiceOrders}) EXPECT_FALSE(general.KindShown(k));
  EXPECT_FALSE(general.StatusVisible());
}

TEST_F(PurchaseLauncherTest, LayoutAndReactionsPerMode) {
  TPurchaseLauncherContext c;
  c.HasSerials = true;
  c.NameFleteCompra = "Fletes:";
  TPurchaseLauncherModel general(c);
  EXPECT_THAT(general.VisibleOptions(),
              ElementsAre("Detallar Items ", "Incluir costos de los items detallado", "Incluir Fletes",
                          "Detallar Seriales", "Detallar Nombre de Proveedores", "Detallar descuentos parciales"));
  // The serials depend on the items: they are shown from the start but can be ticked only once the
  // items are.
  EXPECT_FALSE(general.Option(O::Seriales).Enabled);
  general.SetOption(O::DetallarItems, true);
  EXPECT_TRUE(general.Option(O::Seriales).Enabled);
  general.SetOption(O::Seriales, true);
  general.SetOption(O::NameProveedor, true);
  // A grouping other than each document drops the per-document details.
  general.AlignWithFilter(false);
  EXPECT_FALSE(general.Option(O::DetallarItems).Checked);
  EXPECT_FALSE(general.Option(O::Seriales).Checked);
  EXPECT_FALSE(general.Option(O::NameProveedor).Checked);

  // Mode 1 reuses the Fletes option for the grouping by department, so the same key carries
  // another caption and other reactions.
  c.Mode = 1;
  TPurchaseLauncherModel products(c);
  EXPECT_EQ(products.Option(O::Fletes).Caption, "Agrupados por Departamentos");
  EXPECT_FALSE(products.Option(O::Fletes).Checked);
  // The items are ticked before the grouping, so the loop below proves that turning the grouping
  // on both clears and disables the three options.
  products.SetOption(O::DetallarItems, true);
  products.SetOption(O::Existencias, true);
  products.SetOption(O::Fletes, true);
  for (const O o : {O::DetallarItems, O::Seriales, O::Existencias}) {
    EXPECT_FALSE(products.Option(o).Enabled);
    EXPECT_FALSE(products.Option(o).Checked);
  }
  // Lifting the grouping enables the items again but does not bring their tick back, hence the
  // serials stay disabled.
  products.SetOption(O::Fletes, false);
  EXPECT_TRUE(products.Option(O::DetallarItems).Enabled);
  EXPECT_FALSE(products.Option(O::Seriales).Enabled);  // items not ticked again

  c.Mode = 2;
  c.HasPaymentForms = true;
  TPurchaseLauncherModel daily(c);
  EXPECT_FALSE(daily.FechaHastaVisible());
  EXPECT_FALSE(daily.KindsVisible());
  EXPECT_THAT(daily.VisibleOptions(),
              ElementsAre("Incluir detalle de los Cheques y Tarjetas de Débito",
                          "Incluir detalle de las tarjetas de crédito", "Detallar otras formas de pago"));
  EXPECT_TRUE(daily.Option(O::Costos).Checked);

  // Currencies: the reference factor unticks "Activar Monedas" and keeps it
  // off; a preset currency locks it on.
  c.Mode = 0;
  c.Monedas = true;
  c.FactorAplicar = true;
  TPurchaseLauncherModel monedas(c);
  monedas.SetActivarMonedas(true);
  EXPECT_TRUE(monedas.MonedaLocalEnabled());
  // Re-expressing overrides the tick set two lines above and moves the choice to local currency.
  monedas.SetReexpresar(true);
  EXPECT_FALSE(monedas.ActivarMonedas());
  EXPECT_FALSE(monedas.ActivarMonedasEnabled());
  EXPECT_TRUE(monedas.MonedaLocal());
  TPurchaseLauncherModel locked(c);
  // Once locked, the attempt to untick is dropped and the currencies stay active.
  locked.LockActivarMonedas();
  locked.SetActivarMonedas(false);
  EXPECT_TRUE(locked.ActivarMonedas());
}

TEST_F(PurchaseLauncherTest, TheVatPanelAndTheCode) {
  TPurchaseLauncherContext c;
  c.Mode = 4;
  c.Impuesto2 = true;
  c.Formats = {"Libro Compras Carta"};
  c.TitleNit = "";
  TPurchaseLauncherModel book(c);
  EXPECT_TRUE(book.VatPanelVisible());
  EXPECT_TRUE(book.ImpuestosVisible());
  EXPECT_FALSE(book.FiscalesOffered());
  EXPECT_EQ(book.Fiscal(), 1);  // the first title is empty
  EXPECT_THAT(book.FormatItems(), ElementsAre("<Por Defecto>", "Libro Compras Carta"));
  EXPECT_EQ(book.ReportCode(), 4);
  // Condition 0 is chosen first so that the named format has something to override: it forces the
  // condition to 2 and locks it, and the later choice of 1 has no effect. The report code turns
  // from 4 to -1 at the same time.
  book.ChooseCondicion(0);
  book.ChooseFormat(1);
  EXPECT_EQ(book.ReportCode(), -1);
  EXPECT_FALSE(book.CondicionesEnabled());
  EXPECT_EQ(book.Condicion(), 2);
  book.ChooseCondicion(1);
  EXPECT_EQ(book.Condicion(), 2);

  // One tax, no fiscal titles, no formats: no panel, tax 1.
  c.Impuesto2 = false;
  c.Formats.clear();
  TPurchaseLauncherModel bare(c);
  EXPECT_FALSE(bare.VatPanelVisible());
  // The tax is an item index, so 0 stands for tax 1 and the 1 expected further down stands for tax
  // 2.
  EXPECT_EQ(bare.Impuesto(), 0);
  // The reduced base hides "Impuestos" on tax 2.
  c.Impuesto2 = true;
  c.ModoIva = "1";
  TPurchaseLauncherModel reduced(c);
  EXPECT_TRUE(reduced.IncluirBaseReducida());
  EXPECT_FALSE(reduced.ImpuestosVisible());
  EXPECT_EQ(reduced.Impuesto(), 1);
  c.ContribuyenteEsp = c.ModoRetencionCompra = true;
  EXPECT_TRUE(TPurchaseLauncherModel(c).IncludeRetOutRange());
}

TEST_F(PurchaseLauncherTest, TheBlocksKindsAndPieces) {
  TPurchaseLauncherContext c;
  TPurchaseLauncherModel general(c);
  Fill(general);
  // The digits do not follow the order of the titles below. Returns hold the second digit and
  // purchases the fourth, as the "01000" left after unticking purchases shows.
  EXPECT_EQ(block.Text(Dll_Operaciones), "01010");
  EXPECT_EQ(block.Text(Dll_TitleProveedor),
            "Ordenes de Compra\tCompras\tNotas de Entrega\tDevoluciones\tOrdenes de Servicio\t");
  EXPECT_EQ(block.Text(Dll_NameOferta), " Compras  Devoluciones ");
  //                 1  2  3  4  5  6  7  8  9  10 11 12 13 14 15
  EXPECT_EQ(Pieces(), "2" "0" "1" "0" "0" "0" "0" "0" "0" "0" "0" "1" "1" "0" "0");
  EXPECT_EQ(block.Text(Dll_Field4), "Notas de Débito");
  EXPECT_EQ(block.Text(Dll_FechaVencimiento), "Proveedor :");
  EXPECT_EQ(block.Text(Dll_FilterProveedor), "PR001");
  EXPECT_EQ(block.Text(Dll_Field1), "0");

  // Unticking "Compras" empties its place; the blank after it stays.
  general.SetKind(K::Purchases, false);
  Fill(general);
  EXPECT_EQ(block.Text(Dll_NameOferta), "   Devoluciones ");
  EXPECT_EQ(block.Text(Dll_Operaciones), "01000");

  // Piece 1 stays "2" wherever "Condiciones" is hidden.
  for (const int mode : {1, 2, 3}) {
    c.Mode = mode;
    Fill(TPurchaseLauncherModel(c));
    EXPECT_EQ(Pieces()[0], '2') << mode;
    EXPECT_EQ(Pieces()[12], '1') << mode;
  }
  // Mode 4: piece 13 "0"; piece 3 follows the freight settings.
  c.Mode = 4;
  // Piece 3 needs a tax together with its own freight flag. Tax 1 with flag 1 gives "1"; turning
  // tax 1 off gives "0" although the flag is still set; tax 2 with flag 2 brings back "1".
  c.FleteSCompras1 = true;
  Fill(TPurchaseLauncherModel(c));
  EXPECT_EQ(Pieces()[12], '0');
  EXPECT_EQ(Pieces()[2], '1');
  c.Impuesto1 = false;
  Fill(TPurchaseLauncherModel(c));
  EXPECT_EQ(Pieces()[2], '0');
  c.Impuesto2 = c.FleteSCompras2 = true;
  Fill(TPurchaseLauncherModel(c));
  EXPECT_EQ(Pieces()[2], '1');
}

TEST_F(PurchaseLauncherTest, TheDailyDatesTheUserAndTheIdentification) {
  TPurchaseLauncherContext c;
  c.Mode = 2;
  TPurchaseLauncherModel daily(c);
  // The daily mode covers one day, so the upper date passed here is discarded and the lower one is
  // written to both fields.
  Fill(daily, "04/03/2024", "31/03/2024");
  EXPECT_EQ(block.Text(Dll_FiltroDesde), "04/03/2024");
  EXPECT_EQ(block.Text(Dll_FiltroHasta), "04/03/2024");
  // An empty start falls back to the period start in the settings, and the end follows it rather
  // than the 31/03 given.
  Fill(daily, "", "31/03/2024");
  EXPECT_EQ(dates, (std::pair<std::string, std::string>{"01/03/2024", "01/03/2024"}));

  // A logged-in user with the filter's user box hidden restricts to himself.
  Settings().ActiveUser = "7";
  Settings().ActiveUserName = "COMPRADOR";
  c.Mode = 0;
  filter.Row(R::Usuario).Visible = false;
  Fill(TPurchaseLauncherModel(c));
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "7");
  EXPECT_EQ(block.Text(Dll_FiltroActivo), "COMPRADOR");
  // With the user box visible, the key chosen in the filter (3) takes precedence over the
  // logged-in user (7), and the box's caption replaces the user's name.
  filter.Row(R::Usuario) = {true, "Usuario :", "ANA"};
  filter.KeyUsuario = "3";
  Fill(TPurchaseLauncherModel(c));
  EXPECT_EQ(block.Text(Dll_FilterCodeMarca), "3");
  EXPECT_EQ(block.Text(Dll_TitleActivo), "Usuario :");

  // An empty first identification title gives 20 unless the second item
  // is chosen.
  c.Mode = 4;
  c.TitleNit = "";
  TPurchaseLauncherModel book(c);
  Fill(book);
  EXPECT_EQ(block.Byte(Dll_IndexName), 1);
  TPurchaseLauncherSnapshot s;
  book.Fill(s);
  // The model on its own would pick index 1 here, so the first item is forced into the snapshot to
  // reach the special value.
  s.IdentFiscalIndex = 0;
  s.IdentFiscalText = "";
  FillPurchaseBlock(block, s, filter);
  EXPECT_EQ(block.Byte(Dll_IndexName), 20);
  // A group without a selection keeps its default piece.
  s.Condicion = -1;
  s.Impuesto = -1;
  s.Orientacion = -1;
  s.TotalIVACompras = Curr("12.16");
  FillPurchaseBlock(block, s, filter);
  // A -1 written out as text would take two characters and shift the later pieces, so the length
  // is checked along with the defaults of pieces 1, 7 and 9.
  EXPECT_EQ(Pieces().size(), 15u);
  EXPECT_EQ(Pieces().substr(0, 1) + Pieces().substr(6, 1) + Pieces().substr(8, 1), "200");
  EXPECT_EQ(block.Text(Dll_Field1), "12.16");
}

}  // namespace
