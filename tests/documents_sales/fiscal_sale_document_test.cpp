// The sale as the fiscal printer's document and as 40-column tickets,
// worked out by hand at 2 amount decimals: "Arroz" 2 × 10.00 at 16 %,
// "Harina" 1 × 5.00 exempt, gross 25.00, a discount of "10%" (2.50),
// freight 3.00 taxed by tax 1, net 25 − 2.50 + 3 + (18 + 3) × 16 % = 28.86.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/sales/fiscal_menu.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/fiscal_ticket.h"
#include "fiscal/qz_printer_fiscal.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_sales/fiscal_item_line.h"

namespace {

using fiscal_sale_test::Line;

// Holds the sale window's state as the cashier would leave it, plus the station. The tests change
// a few fields and call Document again. The paid 20 and 5 leave 3.86 of the net 28.86 open, so
// amounts here must be changed together.
class FiscalSaleTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.MtoIva1 = Curr("16");
    s.MtoIva2 = Curr("8");
    // Freight is taxed by tax 1 alone, which is why IvaFlete is expected as 16 although a second
    // rate is configured.
    s.FleteSVentas1 = true;
    s.FleteSVentas2 = false;
    s.NameFleteVenta = "Flete:";
    s.TituloImpuesto1 = "I.V.A.";
    station.Modelo = 7;
    station.ModoIva = "1";
    sale.Items.push_back(Line("P1", "Arroz", "2", "10", "16", 11));
    // The keys 11 and 12 tell the two lines apart when serials are matched to them.
    sale.Items.push_back(Line("P2", "Harina", "1", "5", "0", 12));
    Amount(sale.Bruto, "25.00");
    Amount(sale.Descuento1, "10%");
    // The edit's text holds the percentage and its label the money: 10 % of 25.00. Freight below
    // is the other way round, 3.00 in the text and its share of the gross, 12.00%, in the label.
    sale.Descuento1.Label = "2.50";
    Amount(sale.Flete, "3.00");
    sale.Flete.Label = "12.00%";
    Amount(sale.TotalNeto, "28.86");
    Amount(sale.Saldo, "3.86");
    sale.FVencimiento = 46000;
    sale.Contacto = "José Pérez";
    sale.Fiscal2 = "V-12345678";
    // The second number of a payment arrives in the fiscal record as TipoPago, 3 for the card
    // line.
    sale.Pagos = {{0, 0, " ", Curr("20")}, {0, 3, "Visa 1234", Curr("5")}};
  }
  // Fills an edit as typed text would: "10%" keeps its sign in Text, while Value becomes 10. The
  // label is left alone, so a test that changes an amount must set the label itself if it matters.
  static void Amount(TAmountEdit& edit, const char* text) {
    edit.Text = text;
    std::string plain = text;
    if (!plain.empty() && plain.back() == '%') plain.pop_back();
    edit.Value = Curr(plain);
  }
  // The whole document: header, items, totals.
  std::vector<RegUnicoFiscal> Document() {
    // Facade and document are local, so nothing carries over between calls except exento_. The
    // records are copied before DisposeNodosFiscales is called, and the tests then work on the
    // copies.
    TqzPrinterFiscal facade;
    FiscalSaleDocument(sale, station).Fill(facade);
    std::vector<RegUnicoFiscal> nodes;
    for (const TEntradaFiscal& e : facade.DataFiscal) nodes.push_back(e.Objeto->RegistroFiscal);
    // Kept in the fixture because the facade is gone once this method returns.
    exento_ = facade.LocalClienteExento;
    facade.DisposeNodosFiscales();
    return nodes;
  }

  TFiscalSaleWindow sale;
  TFiscalStation station;
  bool exento_ = false;
};

// Follows the default sale through header, two items and totals. The payments fill entries 0 and
// 1, the balance follows as entry 90, and together they make MontoCancelado: 20 + 5 + 3.86 =
// 28.86.
TEST_F(FiscalSaleTest, AnInvoiceOnModelSevenAndThirteen) {
  const auto doc = Document();
  ASSERT_EQ(doc.size(), 4u);
  const RegUnicoFiscal& h = doc[0];
  EXPECT_EQ(h.CharOperacion, 'F');
  EXPECT_EQ(h.PersonaContacto.str(), "José Pérez");
  EXPECT_EQ(h.RifCliente.str(), "V-12345678");
  EXPECT_EQ(h.NoCompDevolucion.str(), "");
  EXPECT_EQ(h.FechaVencimiento, 46000) << "a balance is due";
  const RegUnicoFiscal& arroz = doc[1];
  EXPECT_EQ(arroz.TipoRecord, 1);
  EXPECT_EQ(arroz.CodeProducto.str(), "P1");
  EXPECT_EQ(arroz.DetalleProducto.str(), "Arroz");
  EXPECT_EQ(arroz.Cantidad, Curr("2"));
  EXPECT_EQ(arroz.PrecioConDcto, Curr("10"));
  EXPECT_EQ(arroz.Iva1Producto, Curr("16"));
  EXPECT_EQ(arroz.Iva2Producto, Currency());
  EXPECT_EQ(doc[2].Iva1Producto, Currency());
  const RegUnicoFiscal& t = doc[3];
  EXPECT_EQ(t.CharOperacion, 'F');
  EXPECT_EQ(t.PorcentDescuento, Curr("10"));
  EXPECT_EQ(t.MontoBrutoOperacion, Curr("25"));
  // Comes from the discount's label, while PorcentDescuento above comes from its text.
  EXPECT_EQ(t.StringDescuento, Curr("2.50"));
  EXPECT_EQ(t.MontoDescuento, Curr("2.82")) << "10 % of (20 + 3.20) + 5";
  EXPECT_EQ(t.MontoFlete, Curr("3"));
  EXPECT_EQ(t.IvaFlete, Curr("16"));
  EXPECT_FALSE(t.EsFleteEspecial);
  EXPECT_EQ(t.TotalOperacion, Curr("28.86"));
  struct Entry {
    int tipo;
    const char* detalle;
    const char* monto;
  } entries[] = {{0, " ", "20"}, {3, "Visa 1234", "5"}, {90, "", "3.86"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.DetalleDePago[i].TipoPago, entries[i].tipo);
    EXPECT_EQ(t.DetalleDePago[i].Detalle.str(), entries[i].detalle);
    EXPECT_EQ(t.DetalleDePago[i].MontoPago, Curr(entries[i].monto));
  }
  EXPECT_EQ(t.DetalleDePago[3], RegFormadePago());
  EXPECT_EQ(t.MontoCancelado, Curr("28.86"));

  station.Modelo = 13;
  // The taxed base gave 2.82 on model 7; model 13 starts from the gross of 25.00.
  EXPECT_EQ(Document()[3].MontoDescuento, Curr("2.50")) << "10 % of the lines without tax";
}

// Two factors act separately: F0 on prices, freight and the open balance, F1 on the payment lines.
// The net total is taken as shown and gets neither.
TEST_F(FiscalSaleTest, ASaleInTransactionCurrencyMultipliesOnce) {
  sale.F0 = Curr("4.5");
  auto doc = Document();
  EXPECT_EQ(doc[1].PrecioSinDcto, Curr("45"));
  EXPECT_EQ(doc[1].PrecioConDcto, Curr("45"));
  EXPECT_EQ(doc[2].PrecioConDcto, Curr("22.50"));
  const RegUnicoFiscal& t = doc[3];
  EXPECT_EQ(t.MontoFlete, Curr("13.50"));
  EXPECT_EQ(t.TotalOperacion, Curr("28.86")) << "the net total as shown";
  EXPECT_EQ(t.DetalleDePago[0].MontoPago, Curr("20")) << "the payment group on local currency";
  EXPECT_EQ(t.DetalleDePago[1].MontoPago, Curr("5"));
  EXPECT_EQ(t.DetalleDePago[2].MontoPago, Curr("17.37")) << "3.86 × 4.5";
  // With both factors at 4.5 the entries are 90 + 22.50 + 17.37 = 129.87, which equals 28.86 ×
  // 4.5.
  sale.F1 = Curr("4.5");
  doc = Document();
  EXPECT_EQ(doc[3].DetalleDePago[0].MontoPago, Curr("90"));
  EXPECT_EQ(doc[3].DetalleDePago[1].MontoPago, Curr("22.50"));
  EXPECT_EQ(doc[3].MontoCancelado, Curr("129.87"));
}

// The check box's hint holds the reduction in points, so 16 − 2 = 14 for the taxed line and for
// freight. The exempt line stays at 0 instead of dropping below it.
TEST_F(FiscalSaleTest, TheVatReductionLowersRateAndFreight) {
  sale.CheckDescuento = true;
  sale.CheckDescuentoHint = "2";
  const auto doc = Document();
  EXPECT_EQ(doc[1].Iva1Producto, Curr("14"));
  EXPECT_TRUE(doc[1].EsAlicuotaEspecial);
  EXPECT_EQ(doc[1].MtoDescuentoIVA, Curr("2"));
  EXPECT_FALSE(doc[2].EsAlicuotaEspecial) << "an exempt line keeps no reduction";
  EXPECT_EQ(doc[3].IvaFlete, Curr("14"));
  EXPECT_TRUE(doc[3].EsFleteEspecial);
}

// Calls the tax rule directly, without building a document. An exempt customer gets 0 for both
// rates, yet EsPercibido still follows the line.
TEST_F(FiscalSaleTest, TaxRuleCases) {
  // Both taxes on one line: only tax 1; tax 2 alone only where MODO_IVA allows.
  RegItemsProducto both = Line("P3", "Ambos", "1", "10", "16", 13);
  both.IVA2 = Curr("8");
  both.MontoImpuesto2 = Curr("0.80");
  RegItemsProducto second = Line("P4", "Licor", "1", "10", "0", 14);
  // Line fills tax 1 only, so the second rate and its amount (8 % of 10) are set by hand.
  second.IVA2 = Curr("8");
  second.MontoImpuesto2 = Curr("0.80");
  second.IVAPERCIBIDO = true;
  struct Case {
    const RegItemsProducto* line;
    bool exento;
    bool iva2;
    const char *iva1, *iva2_rate;
  } cases[] = {{&both, false, true, "16", "0"}, {&second, false, true, "0", "8"}, {&second, false, false, "0", "0"},
               {&both, true, true, "0", "0"},   {&second, true, true, "0", "0"}};
  for (const Case& c : cases) {
    // A new node for each case, so that no rate is left over from the case before.
    RegUnicoFiscal node;
    ImpuestoFiscalDelProducto(*c.line, c.exento, c.iva2, TReduccionIVA{}, node);
    SCOPED_TRACE(c.line->DetalleDescr.str() + (c.exento ? " exento" : "") + (c.iva2 ? " iva2" : ""));
    EXPECT_EQ(node.Iva1Producto, Curr(c.iva1));
    EXPECT_EQ(node.Iva2Producto, Curr(c.iva2_rate));
    EXPECT_EQ(node.EsPercibido, c.line->IVAPERCIBIDO);
  }
  EXPECT_TRUE(ImpuestoDosPermitido("2"));
  EXPECT_FALSE(ImpuestoDosPermitido("0"));
}

// The same sale goes first to an exempt customer, then back as a return. The origin number and
// date reach the header as the texts held by the window.
TEST_F(FiscalSaleTest, AnExemptCustomerAndAReturn) {
  sale.ExcentoImpuestos = true;
  auto doc = Document();
  EXPECT_TRUE(exento_) << "the facade knows before the first item";
  EXPECT_TRUE(doc[0].ClienteExento);
  EXPECT_EQ(doc[1].Iva1Producto, Currency());

  sale.ExcentoImpuestos = false;
  sale.Kind = 12;
  sale.DocumentoOrigen = "00000031";
  sale.FechaOrigen = "02/03/2025";
  doc = Document();
  EXPECT_EQ(doc[0].CharOperacion, 'D');
  EXPECT_EQ(doc[3].CharOperacion, 'D');
  EXPECT_EQ(doc[0].NoCompDevolucion.str(), "00000031");
  EXPECT_EQ(doc[0].FechaCompDevolucion.str(), "02/03/2025");
  // The two payments take entries 0 and 1, so entry 2 is where the balance of 3.86 would go.
  EXPECT_EQ(doc[3].DetalleDePago[2].TipoPago, 0) << "a return's balance is no entry 90 on model 7";
  station.Modelo = 12;
  doc = Document();
  EXPECT_EQ(doc[3].DetalleDePago[2].TipoPago, 90) << "model 12 sends it";
  EXPECT_EQ(doc[3].DetalleDePago[2].MontoPago, Curr("3.86"));
}

// Entries are counted by payments above zero, not by the length of the list. Ten of them fill the
// record, and an eleventh is refused.
TEST_F(FiscalSaleTest, PaidInFullTenLinesAndAnEleventh) {
  Amount(sale.Saldo, "0");
  // One payment covers the whole net total. FVencimiento is still 46000 in the window, but the
  // header must not carry it when nothing is owed.
  sale.Pagos = {{0, 0, " ", Curr("28.86")}};
  auto doc = Document();
  EXPECT_EQ(doc[0].FechaVencimiento, 0) << "no due date";
  EXPECT_EQ(doc[3].DetalleDePago[1], RegFormadePago()) << "no entry 90";
  EXPECT_EQ(doc[3].MontoCancelado, Curr("28.86"));

  // Ten lines above zero and a balance: no room for entry 90; a line of 0 takes no entry.
  Amount(sale.Saldo, "18.86");
  sale.Pagos.assign(10, TFiscalPago{0, 0, " ", Curr("1")});
  // The list now has eleven lines, but the zero one takes no entry: the ten others still fit, and
  // the last of them sits in entry 9.
  sale.Pagos.insert(sale.Pagos.begin() + 3, TFiscalPago{0, 0, " ", Currency()});
  EXPECT_EQ(FiscalSaleDocument(sale, station).Refusal(), "");
  doc = Document();
  EXPECT_EQ(doc[3].DetalleDePago[9].MontoPago, Curr("1"));
  // Ten payments of 1; the balance of 18.86 found no entry and is not in the sum.
  EXPECT_EQ(doc[3].MontoCancelado, Curr("10"));
  sale.Pagos.push_back(TFiscalPago{0, 0, " ", Curr("1")});
  // Now eleven lines are above zero. Refusal is a separate question to the document and does not
  // need Fill to be called first.
  EXPECT_EQ(FiscalSaleDocument(sale, station).Refusal(), "más de diez formas de pago");
}

// Each code has ten characters plus a dash. The first detail line holds two because of its prefix,
// the other nineteen hold three: 2 + 19 × 3 = 59, so the last of the 60 serials does not fit.
TEST_F(FiscalSaleTest, SerialLinesAndMemoLines) {
  for (int i = 0; i < 60; ++i) {
    TNodosSeriales node;
    node.RandomTrans = 11;
    node.Data.Code = Format("SER%7.7d", {i + 1});
    sale.Seriales.push_back(node);
  }
  TNodosSeriales deleted;
  deleted.RandomTrans = 11;
  deleted.Data.Code = "BORRADO000";
  deleted.Data.EstaBorrado = true;
  // Placed between the first and second serial, so a deleted one that slipped through would show
  // at once in the first detail line.
  sale.Seriales.insert(sale.Seriales.begin() + 1, deleted);
  station.IncluirSeriales = true;
  auto doc = Document();
  const auto& detail = doc[1].DetalleDelItem;
  EXPECT_EQ(detail[1].str(), "S/N:SER0000001-SER0000002-");
  EXPECT_EQ(detail[2].str(), "SER0000003-SER0000004-SER0000005-");
  EXPECT_EQ(detail[20].str(), "SER0000057-SER0000058-SER0000059-") << "the 60th is dropped";
  // The serials carry key 11, which belongs to "Arroz".
  EXPECT_EQ(doc[2].DetalleDelItem[1].str(), "") << "the other line has none";

  // Memo lines first (blank ones skipped), then the serials.
  station.IncluirDetalleItem = true;
  sale.Items[0].DetalleMemo[0] = "Grano largo";
  sale.Items[0].DetalleMemo[2] = "Tipo A";
  doc = Document();
  EXPECT_EQ(doc[1].DetalleDelItem[1].str(), "Grano largo");
  EXPECT_EQ(doc[1].DetalleDelItem[2].str(), "Tipo A");
  EXPECT_EQ(doc[1].DetalleDelItem[3].str(), "S/N:SER0000001-SER0000002-");
  EXPECT_EQ(doc[1].DetalleDelItem[20].str(), "SER0000051-SER0000052-SER0000053-");
}

// The serial text joins the serial and the number, padded to eight digits, with a tab. The refusal
// needs the flag, model 3 or 6, and both freight and discount above zero; its message shows the
// freight name without the colon.
TEST_F(FiscalSaleTest, SmallRules) {
  EXPECT_EQ(SerialFiscalText("ZPA1234567", 7), "ZPA1234567\t00000007");
  const std::string refusal =
      "El manejo de Flete y descuentos al mismo tiempo no es soportado por el dispositivo fiscal.";
  EXPECT_EQ(MontosBematechRefusal(true, 3, Curr("3"), Curr("2.5"), "Flete:"), refusal);
  EXPECT_EQ(MontosBematechRefusal(true, 6, Curr("3"), Curr("2.5"), "Flete:"), refusal);
  EXPECT_EQ(MontosBematechRefusal(true, 3, Curr("3"), Currency(), "Flete:"), "");
  EXPECT_EQ(MontosBematechRefusal(true, 7, Curr("3"), Curr("2.5"), "Flete:"), "");
  EXPECT_EQ(MontosBematechRefusal(false, 3, Curr("3"), Curr("2.5"), "Flete:"), "");
  // Kind 0 gives 4.5 when importada is set, else 1. Kind 1 depends on the group instead: 1 for
  // group 0, 4.5 for group 1. Kind 2 uses its own value, with 0 counting as 1, and kind 3 gives 1.
  struct Factor {
    int kind;
    const char* value;
    bool importada;
    int group;
    const char* expected;
  } factors[] = {{0, "0", true, 0, "4.5"}, {0, "0", false, 0, "1"}, {1, "0", true, 0, "1"}, {1, "0", true, 1, "4.5"},
                 {2, "3", true, 0, "3"},   {2, "0", true, 0, "1"},  {3, "0", true, 1, "1"}};
  for (const Factor& f : factors)
    EXPECT_EQ(FactorExportacion(f.kind, Curr(f.value), f.importada, Curr("4.5"), f.group), Curr(f.expected))
        << f.kind << " " << f.group;
}

// A file with model 0 does not count as a fiscal printer. User "1" still sees the menu and the
// configuration without one, so that it can be set up, while user "2" sees nothing. Among these
// models the date option appears for 7 and the jornada option for 13.
TEST_F(FiscalSaleTest, MenuRules) {
  struct Case {
    bool file;
    int model;
    const char* user;
    bool fiscal, menu, enabled, config, jornada, fecha;
  } cases[] = {
      {false, 0, "1", false, true, false, true, false, false},  {false, 0, "2", false, false, false, false, false, false},
      {true, 0, "2", false, false, false, false, false, false},  {true, 7, "2", true, true, true, false, false, true},
      {true, 13, "2", true, true, true, false, true, false},     {true, 3, "1", true, true, true, true, false, false},
      {true, 6, "2", true, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.user);
    const TMenuFiscalEstado e = ReglasMenuFiscal(c.file, c.model, c.user);
    EXPECT_EQ(e.OkUsandoFiscal, c.fiscal);
    EXPECT_EQ(e.MenuVisible, c.menu);
    EXPECT_EQ(e.Habilitadas, c.enabled);
    EXPECT_EQ(e.ConfiguracionVisible, c.config);
    EXPECT_EQ(e.JornadaVisible, c.jornada);
    EXPECT_EQ(e.FechaVisible, c.fecha);
  }
}

// ---- Tickets ----------------------------------------------------------------------

// A total line: the title padded to 20 and the amount right-aligned in 12.
std::string Total(const std::string& title, const std::string& amount) {
  // The amount may have at most 12 characters: the subtraction is unsigned and would wrap for a
  // longer one.
  std::string t = title + ":";
  t.resize(20, ' ');
  return t + std::string(12 - amount.size(), ' ') + amount;
}
// An item line: 24 + 1, 6 + 1, 8.
std::string Item(const std::string& name, const std::string& q, const std::string& amount) {
  // resize counts bytes, so this helper suits plain ASCII names; an accented name would come out
  // short of 24 columns. Quantity and amount must fit in 6 and 8.
  std::string n = name;
  n.resize(24, ' ');
  return n + " " + std::string(6 - q.size(), ' ') + q + " " + std::string(8 - amount.size(), ' ') + amount;
}

// Adds the company heading to the same sale, so the ticket totals can be compared with the fiscal
// document's. The base SetUp must run first, because the freight name is then replaced by one
// without a colon: the ticket adds its own.
class TicketTest : public FiscalSaleTest {
 protected:
  void SetUp() override {
    FiscalSaleTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Nombre_Empresa = "EMPRESA DEMO, C.A.";
    s.Direccion01 = "Av. Principal";
    // Blank on purpose: the heading is expected to go from the first address line straight to the
    // telephone.
    s.Direccion02 = "  ";
    s.Telefonos = "0212-5551234";
    s.IdentFiscal1 = "N.I.T.";
    s.IdentFiscal2 = "R.I.F.";
    s.RIF = "J-12345678-9";
    s.NameFleteVenta = "Flete";
  }
};

// Checks the 40 columns piece by piece: 24 for the name, 6 for the quantity, 8 for the amount and
// two spaces. Decimals show only for a fractional quantity, and the amount is printed as given,
// not multiplied by the quantity.
TEST_F(TicketTest, Columns) {
  EXPECT_EQ(TicketBuilder::FormatCantidad(Curr("2.5")), "  2.50");
  EXPECT_EQ(TicketBuilder::FormatCantidad(Curr("3")), "     3");
  EXPECT_EQ(TicketBuilder::FormatTitulos("SubTotal"), "SubTotal:" + std::string(11, ' '));
  EXPECT_EQ(TicketBuilder::LineaItem("Arroz", Curr("2"), Curr("20")),
            "Arroz" + std::string(19, ' ') + " " + "     2" + " " + "   20.00");
  // Thirty characters cut to 24 (characters, not bytes).
  EXPECT_EQ(TicketBuilder::LineaItem("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", Curr("1"), Curr("5")),
            "ABCDEFGHIJKLMNOPQRSTUVWX" + std::string(" ") + "     1" + " " + "    5.00");
  // "Año ñandú papá mamá bebé" is exactly 24 characters but more bytes, so a cut by bytes would
  // end too early.
  EXPECT_EQ(TicketBuilder::LineaItem("Año ñandú papá mamá bebé café", Curr("2.5"), Curr("5")),
            "Año ñandú papá mamá bebé" + std::string(" ") + "  2.50" + " " + "    5.00");
  EXPECT_EQ(TicketBuilder::LineaItem("Arroz", Curr("2"), Curr("20")).size(), 40u);
}

TEST_F(TicketTest, ThePreliminary) {
  sale.FEmision = 46000;
  // The blank middle line is dropped, so the two texts follow each other directly.
  sale.MemoDetalle = {"Gracias", " ", "Vuelva pronto"};
  const auto lines = TicketBuilder::Preliminar(sale, station, "Facturas ", "09/12/2025");
  // The title is put in upper case, and the date is printed as the text passed in. The totals add
  // up in the order shown: 25.00 − 2.50 + 3.36 + 3.00 = 28.86.
  const std::vector<std::string> expected = {
      "EMPRESA DEMO, C.A.",
      "Av. Principal",
      "0212-5551234",
      "N.I.T. J-12345678-9",
      "FACTURAS -PRELIMINAR",
      "Fecha       : 09/12/2025",
      "CLIENTE     : José Pérez",
      "RIF/C.I.    : V-12345678",
      "Descripcion              Cant.     Monto",
      "------------------------ ------ --------",
      Item("Arroz", "2", "20.00"),
      Item("Harina", "1", "5.00"),
      "-------------------- ------ ------------",
      Total("SubTotal", "25.00"),
      Total("Descuento", "2.50"),
      Total("I.V.A.", "3.36"),  // 3.20 less 10 % = 2.88, plus 0.48 of the freight
      Total("Flete", "3.00"),
      Total("Total", "28.86"),
      "Gracias",
      "Vuelva pronto",
  };
  EXPECT_EQ(lines, expected);
}

// Unlike the preliminary, the reprint takes discount, tax, freight and net from the stored header,
// prints the discount with a minus sign and puts freight before tax. Total_Bruto is left unset, so
// the subtotal of 25.00 does not come from it: the lines give 2 × 10.00 + 5.00.
TEST_F(TicketTest, TheReprintPrintsTheStoredTotalsAtTheStoredFactor) {
  RegEncOperacion h;
  h.Tipo_Documento = _Ventas;
  h.NumeroDocumento = "00000101";
  h.TotalF_Emision = 46000;
  h.Total_PersonaContacto = "José Pérez";
  h.Total_RifCliente = "V-12345678";
  h.Total_OrdenCompra = "PED-7";
  h.Total_Dcto1Porcent = Curr("10");
  h.Total_Dcto1Moneda = Curr("2.50");
  h.Total_FleteMoneda = Curr("3");
  h.Total_Imp1Moneda = Curr("3.36");
  h.Total_Neto = Curr("28.86");
  // Slot 0 stays empty and prints nothing, so "Gracias" directly follows the total.
  h.Total_DetalleComentario[1] = "Gracias";
  // Pointers into sale.Items, valid as long as that vector is not changed before the second
  // reprint.
  std::vector<const RegItemsProducto*> items = {&sale.Items[0], &sale.Items[1]};
  auto lines = TicketBuilder::Reimpresion(h, items, {}, station, "Facturas ");
  const std::vector<std::string> tail = {
      "-------------------- ------ ------------",
      Total("SubTotal", "25.00"),
      Total("Descuento", "-2.50"),
      Total("Flete", "3.00"),
      Total("I.V.A.", "3.36"),
      Total("Total", "28.86"),
      "Gracias",
  };
  // Guards the fixed indexes and the step back from the end below, which would leave the vector if
  // it were too short.
  ASSERT_GE(lines.size(), tail.size() + 4);
  EXPECT_EQ(lines[3], "R.I.F. J-12345678-9");
  EXPECT_EQ(lines[4], "FACTURAS -00000101");
  EXPECT_EQ(lines[5], "Doc.Origen  : PED-7");
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
  // A stored factor multiplies; none (0) counts as 1.
  h.Total_FactorCambio = Curr("2");
  lines = TicketBuilder::Reimpresion(h, items, {}, station, "Facturas ");
  // Five heading lines, the origin, date, customer, tax number and two column lines come before
  // it, so index 11 is the first item: 2 × 10.00 × 2.
  EXPECT_EQ(lines[11], Item("Arroz", "2", "40.00"));
  EXPECT_EQ(lines.back(), "Gracias");
  // The comment is last, so the total is the line before it: 28.86 × 2 = 57.72.
  EXPECT_EQ(lines[lines.size() - 2], Total("Total", "57.72"));
}

}  // namespace
