// The header of a sales document built from the window's values and the
// totals calculator as a clerk left it; the layaways that arrive with an
// invoice's lines; the advance built from change left in the shop. Amounts
// worked out by hand with two amount decimals and tax 1 at 16 %.
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/sales/payment_handover.h"
#include "documents/sales/sales_header_builder.h"

namespace {

// Checks how a sales document's header is put together from window values, a totals calculator and
// the payment lines. The fixture wires a real calculator into the builder; tests type discounts or
// payments into it and then call Build, which reads its state at that moment. The later tests call
// the neighbouring steps directly: converting payment lines, choosing the origin document, adding
// up layaways and prepaid services, and turning change left in the shop into an advance. Layaways
// are read through a fake source keyed by sequence number.
class SalesHeaderBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.ManageCentimos = true;
    s.CodigoMonedaLocal = "1";
    s.FechaSistema = "15/03/2026";
    // Lines of 135.00 with 21.60 of tax.
    c.Reg.T_Neto = Curr("135");
    c.Reg.T_BaseImponible = Curr("135");
    c.Reg.T_Impuesto1 = Curr("21.60");
    c.Reg.T_CostoDeVentas = Curr("90");
    // The second tax and the squaring discount are hidden, so discount 1 and tax 1 alone shape the
    // totals worked out below.
    c.Edit_Impuesto2.Visible = false;
    c.Edit_DescuentoCuadre.Visible = false;
    c.MonedasReg._AllowCredito = true;
    c.InitFields();
    b.Window.PrxDocumento = "NO_FACTURA";
    b.Window.DepSource = 1;
    b.Window.DepSourceName = "Almacén principal";
    b.Window.DepTargetName = "Inversiones La Esquina, C.A.";
    b.Window.MonedaOperacion = 1;
    b.Window.KeyCliente = "C0001";
    b.Window.CostoOperacion = Curr("135");
    b.Window.ActiveSerieVentas = "A";
    // The builder keeps a pointer to the fixture's calculator, so whatever Enter or Pay changes
    // later is seen by the next Build.
    b.Totals.Calc = &c;
    // A fixed number in place of a random one, so the placeholder can be compared exactly.
    b.RandomNumber = [] { return 4711; };
  }
  void TearDown() override { ResetSettings(); }

  // Follows the order of a clerk's work: enter the field, type, leave it. The calculator gets its
  // enter and exit events around the typing, as it would from a window.
  void Enter(TAmountEdit& edit, const std::string& text) {
    c.EditEnter(edit);
    TTotalVentasCalculator::Type(edit, text);
    c.EditExit(edit);
  }
  // The amount goes to two places that must agree: the calculator's paid total, from which the
  // change and balance follow, and one cash line, which ends up in the header's payment slots. The
  // total is set before ActualizarVuelto so that the handover works with the new amount. A second
  // call replaces the line rather than adding one.
  void Pay(const char* amount) {
    PaymentSession session;
    TPaymentHandover handover(c, session);
    TTotalVentasCalculator::SetValue(c.Edit_TotalCancelado, Curr(amount));
    handover.ActualizarVuelto();
    TRegMontoCancelado cash;
    cash.Monto = Curr(amount);
    b.Totals.Pagos.Exists = true;
    b.Totals.Pagos.Lines = {cash};
  }

  TTotalVentasCalculator c;
  TSalesHeaderBuilder b;
};

TEST_F(SalesHeaderBuilderTest, AFinalInvoiceTakesTheTotalsAndThePayment) {
  // 5 % of 135 is 6.75, leaving a base of 128.25; 16 % of that is 20.52, so the net is 148.77.
  // After paying 100, 48.77 stays owed.
  Enter(c.Edit_Descuento1, "5%");
  Pay("100");
  RegEncOperacion h;
  h.StatusOp = 1;
  b.Build(h);
  EXPECT_EQ(h.NameDocumento, "NO_FACTURA");
  EXPECT_EQ(h.NumeroDocumento.str(), "4711") << "a placeholder until posting numbers it";
  EXPECT_EQ(h.Responsable, "C0001");
  EXPECT_EQ(h.Dep_Source, 1);
  EXPECT_EQ(h.Total_FactorCambio, Curr("1"));
  EXPECT_EQ(h.Total_VentaBruta, Curr("135"));
  EXPECT_EQ(h.Total_Bruto, Curr("135"));
  EXPECT_EQ(h.Total_Dcto1Porcent, Curr("5"));
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("6.75"));
  // Origin 0 records that a percentage was typed; the amount was derived from it.
  EXPECT_EQ(h.Total_Dcto1Origen, 0);
  EXPECT_EQ(h.Total_BaseImponible, Curr("128.25"));
  EXPECT_EQ(h.Total_Imp1Moneda, Curr("20.52"));
  EXPECT_EQ(h.Total_Imp1Porcent, Curr("16"));
  EXPECT_EQ(h.Total_Neto, Curr("148.77"));
  EXPECT_EQ(h.Total_SaldoOperacion, Curr("48.77"));
  EXPECT_EQ(h.Total_Vuelto, Currency());
  EXPECT_EQ(h.AutorizadoPor, "Crédito");
  EXPECT_EQ(h.Total_CostoDeVenta, Curr("90"));
  EXPECT_EQ(h.Total_Serie, "A");
  EXPECT_EQ(h.Total_MonedaPago, 1);
  EXPECT_EQ(h.Total_RegistroCancelado[0].TipoPago, 0);
  EXPECT_EQ(h.Total_RegistroCancelado[0].MontoPago, Curr("100"));
  // Slot 0 holds the cash. The other nine must equal an untouched record, so nothing stray is
  // stored as a payment.
  for (int i = 1; i < 10; ++i) EXPECT_EQ(h.Total_RegistroCancelado[i], RegFormadePago()) << i;
  EXPECT_TRUE(b.PideGaveta) << "paid: the drawer opens once printed and posted";

  // The amount typed instead: origin 1 and the label's percentage.
  Enter(c.Edit_Descuento1, "6.75");
  b.Build(h);
  EXPECT_EQ(h.Total_Dcto1Origen, 1);
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("6.75"));
  EXPECT_EQ(h.Total_Dcto1Porcent, Curr("5"));
}

TEST_F(SalesHeaderBuilderTest, UnpaidAndStoredDocuments) {
  Pay("0");
  // Pay leaves a cash line of zero and marks the payment as existing; clearing it afterwards makes
  // the document truly unpaid. The whole 135 + 21.60 = 156.60 is then the balance.
  b.Totals.Pagos = {};
  RegEncOperacion h;
  h.StatusOp = 1;
  b.Build(h);
  EXPECT_EQ(h.Total_Neto, h.Total_SaldoOperacion);
  EXPECT_FALSE(b.PideGaveta) << "sold on credit: no drawer";

  // A stored document keeps only the first fields.
  RegEncOperacion stored;
  // Status 2 stops the filling early: the number reads PENDIENTE instead of 4711, and the gross
  // sale is set while net, gross total and series stay empty.
  stored.StatusOp = 2;
  b.Build(stored);
  EXPECT_EQ(stored.NumeroDocumento.str(), "PENDIENTE");
  EXPECT_EQ(stored.Responsable, "C0001");
  EXPECT_EQ(stored.Total_VentaBruta, Curr("135"));
  EXPECT_EQ(stored.Total_Neto, Currency());
  EXPECT_EQ(stored.Total_Bruto, Currency());
  EXPECT_EQ(stored.Total_Serie, "");
}

TEST_F(SalesHeaderBuilderTest, PaymentLinesOfTheInvoice) {
  TSalesPayment p;
  p.Exists = true;
  TRegMontoCancelado withholding;  // 75 % of a VAT base of 160.00
  withholding.EsNodoIVA = true;
  withholding.PorcentMonto = true;
  withholding.Monto = Curr("75");
  withholding.RandomPosTran = 12345;
  withholding.MontoBaseRet = Curr("160");
  TRegMontoCancelado card;  // 10 % of 250.00
  card.OrigenPago = 1;
  card.Tipo = 3;
  card.PorcentMonto = true;
  card.Monto = Curr("250");
  card.MontoPorcent = Curr("10");
  card.CodeBanco = "B01";
  card.CodeDetalle = "REF-9";
  card.CodeMonedaItem = "2";
  p.Lines = {withholding, card};
  // The base is meant for the withholding alone. The 999 would give the card 99.90 instead of
  // 25.00 if it were used there too.
  p.LineBase = [](const TRegMontoCancelado& line) { return line.EsNodoIVA ? Curr("160") : Curr("999"); };
  RegEncOperacion h;
  TSalesHeaderBuilder::LoadFormadePago(p, 1, true, h);
  // 75 % of 160 is 120. The rate that was typed is not lost: it moves to MontoBsViejos.
  EXPECT_EQ(h.Total_RegistroCancelado[0].MontoPago, Curr("120"));
  EXPECT_EQ(h.Total_RegistroCancelado[0].MontoBsViejos, Curr("75"));
  EXPECT_TRUE(h.Total_RegistroCancelado[0].RetencionIVA);
  // The line's random key becomes the voucher code, as text.
  EXPECT_EQ(h.Total_RegistroCancelado[0].CodeAutoRetencion.str(), "12345");
  EXPECT_EQ(h.Total_RegistroCancelado[0].BaseRetencion, Curr("160"));
  // The card takes its percentage from its own amount: 10 % of 250.
  EXPECT_EQ(h.Total_RegistroCancelado[1].MontoPago, Curr("25"));
  EXPECT_EQ(h.Total_RegistroCancelado[1].OrigenPago, 1);
  EXPECT_EQ(h.Total_RegistroCancelado[1].BancoTarjeta.str(), "B01");
  EXPECT_EQ(h.Total_RegistroCancelado[1].CodeMoneda.str(), "2");
  // The other kinds carry neither the voucher code nor the withholding rule.
  RegEncOperacion other;
  TSalesHeaderBuilder::LoadFormadePago(p, 1, false, other);
  EXPECT_EQ(other.Total_RegistroCancelado[0].CodeAutoRetencion.str(), "");
  EXPECT_EQ(other.Total_RegistroCancelado[0].MontoPago, Curr("0")) << "75 × 0 % of the line's own percentage";
  // The payment currency of an imported document follows the chosen currency.
  p.EsImportada = true;
  p.MonedaUno = 1;
  p.MonedaDos = 2;
  p.GroupMoneda = 1;
  TSalesHeaderBuilder::LoadFormadePago(p, 1, true, h);
  EXPECT_EQ(h.Total_MonedaPago, 2);
}

TEST_F(SalesHeaderBuilderTest, BalanceInTheOtherCurrencyAndFiscalOrigin) {
  Pay("50");
  b.Window.AllowSaveSaldoDolares = true;
  b.Window.MonedasVisible = true;
  b.Window.CodeMonedaCurso = 2;
  // Currency 2 is a number in the window but is looked up by the text "2". Other codes are not
  // found.
  b.BuscarMoneda = [](const std::string& code, TMonedaFactor& m) {
    if (code != "2") return false;
    m = {Curr("36.5"), 0};
    return true;
  };
  RegEncOperacion h;
  h.StatusOp = 1;
  b.Build(h);
  EXPECT_EQ(h.Total_MonedaSaldo, "2");
  EXPECT_DOUBLE_EQ(h.Total_FactorSaldo, 36.5);
  // The origin of a fiscal invoice: its own receipt's number once printed
  // (print first), empty before (posted first: written after the print),
  // never the station's previous receipt; a clerk's origin stays.
  std::string origin;
  // The same variable runs through the next calls: still empty here, it can be filled by the
  // following one, and once it holds a value it is left alone.
  TSalesHeaderBuilder::AsignarDocumentoOrigen(true, "", origin);
  EXPECT_EQ(origin, "");
  TSalesHeaderBuilder::AsignarDocumentoOrigen(true, "121", origin);
  EXPECT_EQ(origin, "121");
  origin = "OC-7";
  TSalesHeaderBuilder::AsignarDocumentoOrigen(true, "121", origin);
  EXPECT_EQ(origin, "OC-7");
  origin.clear();
  TSalesHeaderBuilder::AsignarDocumentoOrigen(false, "121", origin);
  EXPECT_EQ(origin, "");
}

// Layaway 40 (customer C0001, "00000007") paid 50.00 in cash and 10.00 in
// currency "2" at 36.50.
class FakeLayaways : public ILayawaySource {
 public:
  // The first payment has no currency code and counts as local; the second is converted. The
  // layaway is worth 50 + 10 × 36.50 = 415.
  FakeLayaways() {
    TLayawayHeader h;
    h.Responsable = "C0001";
    h.Documento = "00000007";
    h.Pagos[0].MontoPago = Curr("50");
    h.Pagos[1].MontoPago = Curr("10");
    h.Pagos[1].MontoBsViejos = Curr("10");
    h.Pagos[1].CodeMoneda = "2";
    headers[40] = h;
  }
  bool Header(int32_t key, TLayawayHeader& out) override {
    // Looked up with count first, because indexing a missing key would create an empty layaway and
    // report it as found.
    if (!headers.count(key)) return false;
    out = headers[key];
    return true;
  }
  // Customer and number must both match, so the caller has to read the layaway's header first to
  // learn them.
  std::vector<TLayawayDeposit> Deposits(const std::string& customer, const std::string& document) override {
    return customer == "C0001" && document == "00000007" ? deposits : std::vector<TLayawayDeposit>{};
  }
  bool Moneda(const std::string& code, TMonedaFactor& out) override {
    if (code != "2") return false;
    out = {Curr("36.5"), 0};
    return true;
  }
  bool Inicial(int32_t key, Currency& out) override {
    if (!iniciales.count(key)) return false;
    out = iniciales[key];
    return true;
  }
  std::map<int32_t, TLayawayHeader> headers;
  std::vector<TLayawayDeposit> deposits;
  std::map<int32_t, Currency> iniciales;
};

// A line taken from an open layaway. The amount paid is what the line itself claims, which may
// differ from what the layaway's payments add up to.
std::shared_ptr<RegItemsProducto> LayawayLine(const char* document, int32_t key, const char* paid) {
  auto line = std::make_shared<RegItemsProducto>();
  line->DocumentoOrigen = document;
  line->AutoIncOrigen = key;
  line->MontoApartados = Curr(paid);
  line->OrigenTrans = _Apartados;
  line->OrigenStatus = 4;
  return line;
}

TEST_F(SalesHeaderBuilderTest, LayawaysCountOnceInLocalCurrency) {
  FakeLayaways source;
  TSalesLayaways layaways(source, "1", true);
  TDocumentEntries lines{{"a", LayawayLine("00000007", 40, "60")}, {"b", LayawayLine("00000007", 40, "60")}, {"", {}}};
  // A leftover from an earlier run: the list must be rebuilt, not appended to.
  std::vector<TNodosApartados> nodes{{"stale", Curr("1")}};
  // The lines' own 60 is ignored in favour of the layaway's payments. Counting both lines would
  // give 830.
  EXPECT_EQ(layaways.LoadApartadosTransaccion(lines, nodes), Curr("415"));
  ASSERT_EQ(nodes.size(), 1u) << "two lines of one layaway are one node";
  EXPECT_EQ(nodes[0].Documento, "00000007");
  EXPECT_EQ(nodes[0].Monto, Curr("415"));

  // A later deposit of 20.00; another of 2.00 in currency "2" (73.00); one
  // entered elsewhere (not from the deposit window) does not count.
  source.deposits = {{1, Currency(), Curr("20"), "1"}, {6, Currency(), Curr("999"), "1"}};
  // 415 + 20 = 435; the 999 is left out.
  EXPECT_EQ(layaways.ConvertMontoApartados(40, Curr("60")), Curr("435"));
  source.deposits.push_back({1, Curr("2"), Curr("73"), "2"});
  // Currency "9" is unknown to the source, so this deposit adds nothing: 435 + 73 = 508, not 581.
  source.deposits.push_back({1, Curr("2"), Curr("73"), "9"});
  EXPECT_EQ(layaways.ConvertMontoApartados(40, Curr("60")), Curr("508"));
  EXPECT_EQ(layaways.ConvertMontoApartados(41, Curr("60")), Currency()) << "the layaway no longer exists";

  // Without the new payment window the line's own amount counts.
  TSalesLayaways classic(source, "1", false);
  // Layaway 41 does not exist, yet the answer is 60, so the source plays no part in this mode.
  EXPECT_EQ(classic.ConvertMontoApartados(41, Curr("60")), Curr("60"));

  // Prepaid services of stored invoices: once per source invoice.
  auto service = std::make_shared<RegItemsProducto>();
  service->OrigenTrans = _Ventas;
  service->OrigenStatus = 2;
  service->AutoIncOrigen = 9;
  source.iniciales[9] = Curr("-12.50");
  // Both entries come from invoice 9, so its -12.50 counts once and with the sign turned: 12.50,
  // not 25.
  TDocumentEntries stored{{"s", service}, {"t", service}, {"", {}}};
  EXPECT_EQ(layaways.LoadServiciosGarantias(stored), Curr("12.5"));
}

TEST_F(SalesHeaderBuilderTest, AdvanceFromChangeLeftInTheShop) {
  RegEncOperacion h;
  h.Responsable = "C0001";
  h.NumeroDocumento = "00000001";
  RegNodoVuelto v;
  v.MontoVuelto = Curr("5");
  v.CodeMoneda = "2";
  v.FactorVuelto = 36.5;
  v.CodeVuelto = "6";
  EXPECT_TRUE(EsAdelantoXCambio(true, true, v));
  // One of the two switches being off is enough for the change not to become an advance.
  EXPECT_FALSE(EsAdelantoXCambio(true, false, v));
  TAdelantoContext context;
  context.MonedaLocal = "1";
  context.CodeClasificacion = 3;
  context.CentroCosto = "CC1";
  const RegCuentasX x = FillDatosCuentasX(h, v, context);
  EXPECT_EQ(x.Cx_Tipo, 6);
  EXPECT_EQ(x.Cx_Codigo, "C0001");
  EXPECT_EQ(x.Cx_Descripcion[0].str(), "Adelanto x Cambio Documento #00000001");
  EXPECT_EQ(x.Cx_MonedaOperacion, 2);
  EXPECT_EQ(x.Cx_MontoExt, Curr("5"));
  EXPECT_EQ(x.Cx_SaldoExt, Curr("5"));
  // The foreign amount stays in the Ext fields, while the account itself is kept in local
  // currency: 5 × 36.5 = 182.50. Nothing has been used yet, so each balance equals its amount.
  EXPECT_EQ(x.Cx_Monto, Curr("182.50"));
  EXPECT_EQ(x.Cx_Saldo, Curr("182.50"));
  EXPECT_EQ(x.Cx_VieneDe, 1);
  EXPECT_EQ(x.Cx_Posicion, -1);
  EXPECT_EQ(x.Cx_FormadePago[0].MontoPago, Curr("5"));
  // The payment slot holds both sides: the amount as left in currency 2 and its local value.
  EXPECT_EQ(x.Cx_FormadePago[0].MontoBsViejos, Curr("182.50"));
  // Change in local currency: no conversion.
  v.CodeMoneda = "1";
  const RegCuentasX local = FillDatosCuentasX(h, v, context);
  EXPECT_EQ(local.Cx_Monto, Curr("5"));
  EXPECT_EQ(local.Cx_MontoExt, Currency());
  EXPECT_EQ(local.Cx_FormadePago[0].MontoPago, Curr("5"));
}

}  // namespace
