// The purchase's header built from fakes of its totals and payment windows:
// a stored purchase, percentages against amounts, the other costs in
// another currency, the VAT reduction's points, a VAT withholding line, the
// number a print drew first, and the switches the run gets.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/posting/payable_poster.h"
#include "documents/purchases/purchase_header_builder.h"

namespace {

// Hands out its public list by reference, so a test changes the other costs by assigning the list
// and the next Build sees them.
class TOtrasFake : public IOtrasCuentasXPagar {
 public:
  const std::vector<TRegOtrasTransacciones>& ListTransacciones() const override { return list; }
  std::vector<TRegOtrasTransacciones> list;
};

// SetUp describes one complete purchase; a test then changes just the fields it is about and calls
// Build. The builder holds pointers to calc and otras, so changes made to them after SetUp still
// count.
class PurchaseHeaderBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b.ManageMonedas = true;
    b.MonedaLocal = "1";
    // A fixed number in place of a random one, so the placeholder for a missing supplier's number
    // can be compared exactly.
    b.RandomNumber = [] { return 4711; };
    TPurchaseHeaderWindow& w = b.Window;
    w.PrxDocumento = "NO_COMPRAS";
    w.DepSource = 1;
    w.DepSourceName = "Almacén principal";
    w.MonedaOperacion = 1;
    w.KeyProveedor = "PR001";
    // A purchase of 1,000.00 less 10 % (100.00), taxed 16 % (144.00).
    PurchaseTotalsCalculator& c = calc;
    c.Edit_Bruto.Value = Curr("1000");
    Set(c.Edit_Descuento1, "10%", "10", "100.00");
    Set(c.Edit_Descuento2, "0", "0", "0.00%");
    Set(c.Edit_Flete, "0", "0", "0.00%");
    c.Edit_BaseImponible.Value = Curr("900");
    Set(c.Edit_Impuesto1, "16%", "16", "144.00");
    Set(c.Edit_Impuesto2, "0", "0", "0.00%");
    c.Edit_TotalNeto.Value = Curr("1044");
    TryEncodeDate(2026, 3, 15, c.Fechas.FEmision);
    TryEncodeDate(2026, 4, 14, c.Fechas.FVencimiento);
    c.Fechas.Libro = c.Fechas.FEmision;
    c.Fechas.Dias = 30;
    TPurchaseTotalsSnapshot& t = b.Totals;
    t.Calc = &calc;
    t.Documento = "A-500";
    t.Control = "00-500";
    t.Condiciones = "Crédito";
    t.Saldo = Curr("1044");
    // The blank middle line must keep its place: the posted header is expected to hold "tres" at
    // index 2, not moved up to 1.
    t.MemoDetalle = {"uno", "", "tres"};
    t.OtrasCuentas = &otras;
  }
  // Sets the three sides of a field apart, since no calculation runs here. With a % sign in the
  // text, the value is the percentage and the label the amount ("10%", 10, "100.00"); without it,
  // the value is the amount and the label the percentage ("10", 10, "1.00%").
  static void Set(TPurchaseEdit& e, const char* text, const char* value, const char* label) {
    e.Text = text;
    e.Value = Curr(value);
    e.Label = label;
  }
  static TRegOtrasTransacciones Otra(const char* amount, int32_t currency, const char* factor, bool cost = true) {
    TRegOtrasTransacciones t;
    t.Monto = Curr(amount);
    t.MonedaOperacion = currency;
    t.FactorCambio = Curr(factor);
    t.AfectaCostoOp = cost;
    return t;
  }
  // The status goes in before the builder runs because the result depends on it: 2 gives a stored
  // purchase without totals, 1 a posted one. A fresh header each time keeps several builds in one
  // test apart.
  RegEncOperacion Build(int32_t status) {
    RegEncOperacion h;
    h.StatusOp = status;
    b.Build(h);
    return h;
  }

  // Declared before b, which points to calc and otras, so both are destroyed after it.
  PurchaseTotalsCalculator calc;
  TOtrasFake otras;
  TPurchaseHeaderBuilder b;
};

TEST_F(PurchaseHeaderBuilderTest, AStoredPurchaseIsPendingWithoutTotalsPaymentsOrChange) {
  // A payment line and a change are present on purpose: the zeros expected below then show that a
  // stored purchase leaves them out, not that there was nothing to copy.
  b.Totals.Pagos.Exists = true;
  b.Totals.Pagos.Lines.push_back(TRegMontoCancelado{});
  b.Totals.Pagos.Lines.back().Monto = Curr("50");
  b.Totals.Vuelto.MontoVuelto = Curr("5");
  const RegEncOperacion h = Build(2);
  EXPECT_EQ(h.NumeroDocumento.str(), "PENDIENTE");
  EXPECT_EQ(h.NameDocumento, "NO_COMPRAS");
  EXPECT_EQ(h.Responsable, "PR001");
  EXPECT_EQ(h.Dep_SourceName, "Almacén principal");
  // The factor is filled even without totals: 1 for a purchase in currency 1, the local one.
  EXPECT_EQ(h.Total_FactorCambio, Curr("1"));
  EXPECT_EQ(h.Total_Neto, Currency());
  EXPECT_EQ(h.Total_Bruto, Currency());
  EXPECT_EQ(h.Total_NumeroDocumento.str(), "");
  EXPECT_EQ(h.Total_RegistroCancelado[0].MontoPago, Currency());
  EXPECT_EQ(h.Total_CambioMonto, Currency());
}

TEST_F(PurchaseHeaderBuilderTest, APostedPurchaseCarriesTheTotalsWindow) {
  const RegEncOperacion h = Build(1);
  EXPECT_EQ(h.NumeroDocumento.str(), "A-500");  // the supplier's
  EXPECT_EQ(h.Total_NumeroDocumento.str(), "A-500");
  EXPECT_EQ(h.Total_NumeroControl.str(), "00-500");
  // The payment terms typed in the totals window travel in this field.
  EXPECT_EQ(h.AutorizadoPor, "Crédito");
  EXPECT_EQ(h.Total_Bruto, Curr("1000"));
  // "10%": a percentage, its amount from the calculator's label.
  EXPECT_EQ(h.Total_Dcto1Origen, 0);
  EXPECT_EQ(h.Total_Dcto1Porcent, Curr("10"));
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("100"));
  EXPECT_EQ(h.Total_Imp1Porcent, Curr("16"));
  EXPECT_EQ(h.Total_Imp1Moneda, Curr("144"));
  EXPECT_EQ(h.Total_BaseImponible, Curr("900"));
  EXPECT_EQ(h.Total_Neto, Curr("1044"));
  EXPECT_EQ(h.Total_SaldoOperacion, Curr("1044"));
  EXPECT_EQ(h.TotalF_Emision, calc.Fechas.FEmision);
  EXPECT_EQ(h.TotalF_Vencimiento, calc.Fechas.FVencimiento);
  EXPECT_EQ(h.Total_DiasVcto, 30);
  EXPECT_EQ(h.Total_DetalleComentario[0], "uno");
  EXPECT_EQ(h.Total_DetalleComentario[1], "");
  EXPECT_EQ(h.Total_DetalleComentario[2], "tres");
  EXPECT_EQ(h.Total_DetalleComentario[3], "");
}

TEST_F(PurchaseHeaderBuilderTest, AnAmountTypedTakesItsPercentageFromTheLabel) {
  // Typed without a % sign, 10 is an amount; the percentage is read from the label with its sign
  // dropped, 10.00 of 1,000.00 being 1.
  Set(calc.Edit_Descuento1, "10", "10", "1.00%");
  const RegEncOperacion h = Build(1);
  EXPECT_EQ(h.Total_Dcto1Origen, 1);
  EXPECT_EQ(h.Total_Dcto1Moneda, Curr("10"));
  EXPECT_EQ(h.Total_Dcto1Porcent, Curr("1"));
}

TEST_F(PurchaseHeaderBuilderTest, OtherCostsAreCountedInThePurchasesCurrency) {
  struct TCase {
    const char* what;
    // The cost is worth 100 × 4 = 400 in local currency. The local purchase takes the 400; the one
    // at factor 4 takes 400 / 4 = 100. The 50.00 must show in neither.
    int32_t moneda_op;
    bool foreign_choice;
    const char* expected;
  } cases[] = {{"a local purchase", 1, false, "400"}, {"a purchase at factor 4", 2, true, "100"}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.what);
    // 100.00 of freight in currency 2 at 4, 30.00 local, and 50.00 that
    // does not affect the cost.
    otras.list = {Otra("100", 2, "4"), Otra("50", 1, "1", false)};
    b.Window.MonedaOperacion = k.moneda_op;
    b.Window.MonedasVisible = k.foreign_choice;
    b.Window.MonedasIndex = k.foreign_choice ? 1 : 0;
    // The factor is 4 in both cases, yet the local purchase expects 400: it must not divide unless
    // the foreign currency is the one chosen.
    b.Window.FactorMonedaCurso = Curr("4");
    EXPECT_EQ(Build(1).Total_OtrosCostos, Curr(k.expected));
  }
  // Without foreign currencies managed each counts its amount.
  b.ManageMonedas = false;
  // The last case left the window on the foreign choice, so it is set back. The factor 4 of the
  // first cost is now ignored: 100 + 30 = 130, not 430.
  b.Window.MonedaOperacion = 1;
  b.Window.MonedasVisible = false;
  otras.list = {Otra("100", 2, "4"), Otra("30", 1, "1")};
  EXPECT_EQ(Build(1).Total_OtrosCostos, Curr("130"));
}

TEST_F(PurchaseHeaderBuilderTest, TheVatReductionPointsComeFromTheBoxesHintOnly) {
  // A ticked box with an empty hint gives zero points, not an error.
  calc.CheckDescuento = true;
  calc.CheckDescuentoHint = "";
  EXPECT_EQ(Build(1).Total_DctoIVA_Alicuota, Currency());
  calc.CheckDescuentoHint = "3";
  EXPECT_EQ(Build(1).Total_DctoIVA_Alicuota, Curr("3"));
  // The hint still says "3", so the zero expected here comes from the unticked box alone.
  calc.CheckDescuento = false;
  EXPECT_EQ(Build(1).Total_DctoIVA_Alicuota, Currency());
}

TEST_F(PurchaseHeaderBuilderTest, PaymentLinesAndTheChange) {
  TSalesPayment& p = b.Totals.Pagos;
  p.Exists = true;
  TRegMontoCancelado cash;
  cash.Tipo = 0;
  cash.Monto = Curr("900");
  TRegMontoCancelado vat;  // 75 % of the VAT withheld
  vat.Tipo = 4;
  // Both flags matter to the expected result: the 75 in Monto is a percentage, and the line is
  // marked as VAT withheld.
  vat.PorcentMonto = vat.EsNodoIVA = true;
  vat.Monto = Curr("75");
  TRegMontoCancelado transfer;
  transfer.Tipo = 3;
  transfer.Monto = Curr("24");
  transfer.CodeBanco = "B01";
  transfer.CodeDetalle = "1234,Banco Central";
  // The header's slots follow the order of these lines, and the slot after the last one stays at
  // zero. With the withholding worked out, they add up to the net: 900 + 120 + 24 = 1,044.
  p.Lines = {cash, vat, transfer};
  // Stands in for the base of a percentage line and answers 160 whatever the line. The withholding
  // is thus 75 % of 160 = 120, taken from this base and not from the calculator's tax of 144.
  p.LineBase = [](const TRegMontoCancelado&) { return Curr("160"); };
  b.Totals.Vuelto.CodeMoneda = "2";
  b.Totals.Vuelto.MontoVuelto = Curr("10");
  b.Totals.Vuelto.FactorVuelto = 4;
  b.Totals.Vuelto.FactorTipo = 1;
  b.Totals.Vuelto.CodeVuelto = "6";
  b.Window.AllowActivarNewPago = true;
  const RegEncOperacion h = Build(1);
  const AFormadePago& r = h.Total_RegistroCancelado;
  EXPECT_EQ(r[0].MontoPago, Curr("900"));
  EXPECT_FALSE(r[0].RetencionIVA);
  EXPECT_TRUE(r[1].RetencionIVA);
  EXPECT_EQ(r[1].MontoPago, Curr("120"));
  // The typed percentage is kept here, beside the amount worked out from it in MontoPago.
  EXPECT_EQ(r[1].MontoBsViejos, Curr("75"));
  EXPECT_EQ(r[2].TipoPago, 3);
  EXPECT_EQ(r[2].BancoTarjeta.str(), "B01");
  EXPECT_EQ(r[2].Detalle.str(), "1234,Banco Central");
  EXPECT_EQ(r[3].MontoPago, Currency());
  EXPECT_EQ(h.Total_CambioCodeMoneda, "2");
  EXPECT_EQ(h.Total_CambioMonto, Curr("10"));
  EXPECT_EQ(h.Total_CambioCodeVuelto, "6");
  EXPECT_EQ(h.Total_TipoFactorCambio, 1);
  EXPECT_EQ(h.Total_CambioFactor, 4);
  EXPECT_EQ(h.Total_VtanaPago, 1);
}

TEST_F(PurchaseHeaderBuilderTest, WithoutTheSuppliersNumberAPlaceholderOrTheNumberAPrintDrew) {
  // An empty supplier's number opens the other choices, tried below in rising order: the drawn
  // placeholder, the number already printed, and "PENDIENTE", which a stored purchase takes even
  // when a printed number exists.
  b.Totals.Documento = "";
  EXPECT_EQ(Build(1).NumeroDocumento.str(), "4711");  // until the posting draws
  b.Window.NumeroImpreso = "00000007";
  EXPECT_EQ(Build(1).NumeroDocumento.str(), "00000007");
  EXPECT_EQ(Build(2).NumeroDocumento.str(), "PENDIENTE");
}

TEST_F(PurchaseHeaderBuilderTest, TheBalanceCurrencyIsTheSuppliersWhenKept) {
  b.Window.AllowSaveSaldoDolares = true;
  b.Window.MonedasVisible = true;
  b.Window.CodeMonedaCurso = 2;
  // Answers for the text "2" alone, so the window's integer code 2 has to arrive as that text for
  // the factor 36.5 to be found.
  b.BuscarMoneda = [](const std::string& code, TMonedaFactor& out) {
    if (code != "2") return false;
    out.Factor = Curr("36.5");
    out.Tipo = 0;
    return true;
  };
  const RegEncOperacion h = Build(1);
  EXPECT_EQ(h.Total_MonedaSaldo, "2");
  EXPECT_EQ(h.Total_FactorSaldo, 36.5);
  // With nothing owed there is no balance to keep in a currency, so the code stays empty although
  // the switches are still on.
  b.Totals.Saldo = Currency();
  EXPECT_EQ(Build(1).Total_MonedaSaldo, "");
}

}  // namespace
