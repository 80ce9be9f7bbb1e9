// The classic payment window's model on a copied demo company: the kinds
// offered, line values and storage, change, currencies, the withholding
// line, caller deposits and the checks before a line is accepted.
#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

using nuxtor::TNUXTORTable;

// Exercises the payment model without its window: tests set the public fields, prepare the model
// and pass amounts in as a clerk would type them. Accept enters a new line for a kind given by
// name; an existing line is changed by setting ItemIndex, opening it with EditarLinea, writing the
// row and calling ActiveItems. The results are read from the lines, the labels, the collected
// prompts and the records of FormasDePago, which must agree on the same rounded amounts. Settings
// and table rows are written before the model that is to read them is built.
class ClassicPaymentModelTest : public PaymentTest {};

TEST_F(ClassicPaymentModelTest, PercentageLinesAreWorthTheirCutValueDrawnSummedAndStored) {
  auto model = Invoice("1000");
  ASSERT_TRUE(Accept(*model, "10%", "Efectivo"));
  const TRegMontoCancelado& line = *model->Lines[0];
  EXPECT_TRUE(line.PorcentMonto);
  EXPECT_EQ(model->LineValue(line), Curr("100"));
  EXPECT_EQ(model->LabelCancelado, "100.00");
  AFormadePago stored = model->FormasDePago();
  // The record keeps both figures: MontoPago is the money, 10 % of 1000 = 100, and MontoBsViejos
  // the 10 that was typed.
  EXPECT_EQ(stored[0].MontoPago, Curr("100"));
  EXPECT_EQ(stored[0].MontoBsViejos, Curr("10"));

  // 33 % of 1,234.57 is 407.4081: the line is worth 407.41 everywhere.
  model = Invoice("1234.57");
  ASSERT_TRUE(Accept(*model, "33%", "Efectivo"));
  EXPECT_EQ(model->FormasDePago()[0].MontoPago, Curr("407.41"));
  // 1234.57 - 407.41 = 827.16. If the rest were taken from the uncut 407.4081, the next line would
  // not close the invoice to the cent.
  EXPECT_EQ(model->GetRest(), Curr("827.16"));
  ASSERT_TRUE(Accept(*model, "827.16", "Efectivo"));
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 0.00");
  EXPECT_EQ(model->GetMontoCancelado(), Curr("1234.57"));

  // A built-in withholding takes its percentage of the total without taxes.
  model = Invoice("1160", "160");
  ASSERT_TRUE(Accept(*model, "10%", "Retenciones"));
  // 1160 - 160 = 1000 is the base, so 10 % gives 100.00 and not 116.00.
  EXPECT_EQ(model->FormasDePago()[0].MontoPago, Curr("100"));
}

TEST_F(ClassicPaymentModelTest, CashAboveTheTotalIsChangeOnlyWhenAllowed) {
  auto model = Invoice("100");
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 0.00");
  EXPECT_TRUE(model->GroupMonedaEnabled);
  ASSERT_TRUE(Accept(*model, "120", "Efectivo"));
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 20.00");
  // The paid amount stays at the 120.00 handed over; the change is shown in the label and not
  // taken off here.
  EXPECT_EQ(model->GetMontoCancelado(), Curr("120"));

  model = Invoice("100");
  model->AllowVuelto = false;
  EXPECT_FALSE(Accept(*model, "120", "Efectivo"));
  EXPECT_TRUE(model->Lines.empty());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "El monto supera el total de la operación");
  EXPECT_FALSE(Accept(*model, "0", "Efectivo")) << "a zero amount is refused without a message";
  // Still the one prompt from the refused 120, which shows that the zero was turned away in
  // silence.
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(ClassicPaymentModelTest, WithholdingLineTakesItsPercentageOfTheTaxBase) {
  struct Case {
    const char* Base;
    const char* Percentage;
    const char* Amount;
  };
  // The amounts need rounding to two decimals: 75 % of 197.53 is 148.1475 and becomes 148.15, 75 %
  // of 14.50 is 10.875 and becomes 10.88. At 100 % the base comes through unchanged.
  for (const Case& c : {Case{"197.53", "75", "148.15"}, Case{"197.53", "100", "197.53"},
                        Case{"14.50", "75", "10.88"}}) {
    WriteRow("SSistema", [&](TNUXTORTable& t) { Set(t, "PORCENT_ESPECIAL", c.Percentage); }, true);
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->MontoMonedaLocal = Curr("1432.08");
    model->ActivarRetencionIVA = true;
    model->IvaBaseRetencion = model->IvaBaseOriginal = model->IvaBaseBolivares = Curr(c.Base);
    // Preparation adds the withholding line by itself when ActivarRetencionIVA is on, so the flag
    // and the three base fields are set first.
    model->InicializarMontoCancelado();
    ASSERT_EQ(model->Lines.size(), 1u) << c.Amount;
    const RegFormadePago stored = model->FormasDePago()[0];
    EXPECT_EQ(stored.MontoPago, Curr(c.Amount)) << c.Base << " " << c.Percentage;
    // As with a typed percentage, MontoBsViejos holds the 75 or 100, while MontoPago holds the
    // money.
    EXPECT_EQ(stored.MontoBsViejos, Curr(c.Percentage));
    EXPECT_EQ(stored.BaseRetencion, Curr(c.Base));
    EXPECT_TRUE(stored.RetencionIVA);
    EXPECT_EQ(stored.TipoPago, 4);
    EXPECT_TRUE(model->GroupMonedaEnabled) << "the withholding line alone leaves the currency free";
    // A second preparation refreshes the line instead of adding one.
    model->InicializarMontoCancelado();
    EXPECT_EQ(model->Lines.size(), 1u);
    // "&Borrar" keeps the line and zeroes it.
    model->ItemIndex = 0;
    model->B_Borrar010Click();
    ASSERT_EQ(model->Lines.size(), 1u);
    EXPECT_EQ(model->LineValue(*model->Lines[0]), Currency());
  }

  // The withholding cannot exceed the tax: 5.00, or 150 %, against a tax of
  // 2.70 is refused and the line keeps its 75 %; 2.70 itself is accepted.
  {
    WriteRow("SSistema", [&](TNUXTORTable& t) { Set(t, "PORCENT_ESPECIAL", "75"); }, true);
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->MontoMonedaLocal = Curr("19.58");
    model->ActivarRetencionIVA = true;
    model->IvaBaseRetencion = model->IvaBaseOriginal = model->IvaBaseBolivares = Curr("2.70");
    model->InicializarMontoCancelado();
    ASSERT_EQ(model->Lines.size(), 1u);
    // "5" and "2.71" are amounts; "150%" works out at 4.05 on a base of 2.70. The one at 2.71
    // tests the limit by a single cent.
    for (const char* typed : {"5", "150%", "2.71"}) {
      model->ItemIndex = 0;
      ASSERT_TRUE(model->EditarLinea());
      model->Row.MontoText = typed;
      prompts.clear();
      EXPECT_FALSE(model->ActiveItems()) << typed;
      ASSERT_EQ(prompts.size(), 1u) << typed;
      EXPECT_EQ(prompts[0], "Monto Incorrecto para la retención");
      // The refused edit is still open and has to be closed before the next round opens the same
      // line again.
      model->DisablePanel();
      EXPECT_EQ(model->FormasDePago()[0].MontoPago, Curr("2.03")) << "75 % of 2.70 stays";
    }
    model->ItemIndex = 0;
    ASSERT_TRUE(model->EditarLinea());
    model->Row.MontoText = "2.70";
    ASSERT_TRUE(model->ActiveItems());
    // The limit itself passes, and a typed amount in place of the percentage leaves the line
    // marked as a withholding.
    EXPECT_EQ(model->FormasDePago()[0].MontoPago, Curr("2.70"));
    EXPECT_TRUE(model->FormasDePago()[0].RetencionIVA);
  }

  // The default classification of sales withholdings, and the base in the
  // payment currency of a foreign-currency document.
  WriteRow("SSistema", [&](TNUXTORTable& t) { Set(t, "CLASIFICACION_RETENCION_CLIENT", "1"); }, true);
  {
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    // For a foreign document the fields read crosswise: MontoMonedaLocal holds the 100.00 in the
    // document's own currency and MontoMonedaExt the 400.00 at the factor of 4.
    model->EsImportada = true;
    model->SourceFactor = Curr("4");
    model->MontoMonedaLocal = Curr("100");
    model->MontoMonedaExt = Curr("400");
    model->ActivarRetencionIVA = true;
    model->IvaBaseRetencion = model->IvaBaseOriginal = model->IvaBaseBolivares = Curr("10");
    model->InicializarMontoCancelado();
    ASSERT_EQ(model->Lines.size(), 1u);
    EXPECT_EQ(model->Lines[0]->CodeBanco, "1");
    EXPECT_EQ(model->Lines[0]->DescripBanco, "General");
    // The first currency multiplies the base by the factor, 10 x 4 = 40. The switch is possible
    // although a line exists, because it is the withholding line alone.
    model->GroupMonedaClick(0);
    EXPECT_EQ(model->IvaBaseRetencion, Curr("40"));
    EXPECT_EQ(model->LineValue(*model->Lines[0]), Curr("30")) << "75 % of 40.00";
    model->GroupMonedaClick(1);
    // Switching back must give exactly 10 again, so repeated switches do not build up a drift.
    EXPECT_EQ(model->IvaBaseRetencion, Curr("10"));
    EXPECT_EQ(model->LineValue(*model->Lines[0]), Curr("7.5"));
  }

  // With the sales withholding mode on, an invoice withholds 0 and a return
  // the special percentage.
  WriteRow("SSistema", [&](TNUXTORTable& t) {
    Set(t, "PORCENT_ESPECIAL", "75");
    Set(t, "MODORETENCIONVENTA", "1");
  }, true);
  for (TOpInventario kind : {_Ventas, _DevVentas}) {
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->SourceDocument = kind;
    model->MontoMonedaLocal = Curr("1432.08");
    model->ActivarRetencionIVA = true;
    model->IvaBaseRetencion = model->IvaBaseOriginal = Curr("197.53");
    model->InicializarMontoCancelado();
    ASSERT_EQ(model->Lines.size(), 1u);
    // Monto holds the percentage here, not money: 0 for the invoice and 75 for the return.
    EXPECT_EQ(model->Lines[0]->Monto, kind == _Ventas ? Currency() : Curr("75")) << kind;
  }
}

TEST_F(ClassicPaymentModelTest, ForeignCurrencyKindPreFillsSnapsAndTellsTheChangeInBothCurrencies) {
  // The factor is set before the invoice is built, since the kinds take it over while the model is
  // prepared.
  Settings().FactorAplicar = 36.5;
  auto model = Invoice("100");
  const int32_t divisas = KindNamed(*model, "Divisas");
  ASSERT_GE(divisas, 0);
  EXPECT_EQ(model->Kinds[static_cast<std::size_t>(divisas)].MonedaFactor, Curr("36.5"));
  ASSERT_TRUE(model->EditTipoCloseUp(divisas));
  // 100 / 36.5 is 2.7397, proposed as 2.74.
  EXPECT_EQ(model->Row.MontoText, "2.74");
  ASSERT_TRUE(Accept(*model, "2.74", "Divisas"));
  // 2.74 x 36.5 is 100.01. Without the snap to the total a clerk who accepts the proposed amount
  // would owe a cent of change.
  EXPECT_EQ(model->Lines[0]->Monto, Curr("100")) << "the exact equivalent settles the total";
  EXPECT_EQ(model->Lines[0]->MontoBsViejos, Curr("2.74"));
  EXPECT_EQ(model->Lines[0]->CodeBanco, "2");

  model = Invoice("100");
  ASSERT_TRUE(Accept(*model, "3", "Divisas"));
  EXPECT_EQ(model->Lines[0]->Monto, Curr("109.5"));
  // 3 x 36.5 = 109.50 leaves 9.50 over, and 9.50 / 36.5 gives 0.26 in the foreign currency.
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 9.50 o 0.26");
  // Another kind pre-fills the rest itself while a currency kind is offered.
  EXPECT_TRUE(model->EditTipoCloseUp(0));
  // The invoice is already overpaid by 9.50, and the proposal stops at zero instead of going
  // negative.
  EXPECT_EQ(model->Row.MontoText, "0.00");

  // At 4.00: one line of 30.00 gives both changes; two lines only the local.
  Settings().FactorAplicar = 4;
  auto at_four = [&] {
    auto m = Invoice("100");
    m->Kinds[static_cast<std::size_t>(KindNamed(*m, "Divisas"))].MonedaFactor = Curr("4");
    return m;
  };
  model = at_four();
  ASSERT_TRUE(Accept(*model, "30", "Divisas"));
  // 30 x 4 = 120, so 20.00 is left over, or 20 / 4 = 5.00 in the foreign currency.
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 20.00 o 5.00");
  model = at_four();
  ASSERT_TRUE(Accept(*model, "15", "Divisas"));
  ASSERT_TRUE(Accept(*model, "15", "Divisas"));
  // Two lines of 15 x 4 = 60 come to the same 120.00; the foreign part is dropped because of the
  // number of lines, not the amount.
  EXPECT_EQ(model->LabelVuelto, "Vuelto : 20.00");

  // A factor of 0 refuses the line; the conversions still answer 0.
  model = Invoice("100");
  // The index found in the first model is used again, which holds as long as both models offer the
  // same kinds in the same order.
  model->Kinds[static_cast<std::size_t>(divisas)].MonedaFactor = Currency();
  EXPECT_EQ(model->RealMontoEfectivo(divisas, Curr("5")), Currency());
  EXPECT_FALSE(Accept(*model, "5", "Divisas"));
  EXPECT_EQ(prompts.back(), "Factor de cambio no válido.");
  EXPECT_TRUE(model->Lines.empty());
}

TEST_F(ClassicPaymentModelTest, ForeignDocumentPaidInTheFirstCurrencyReturnsItsOwnCurrency) {
  struct Case {
    const char* Factor;
    const char* Paid;
    const char* Returned;
  };
  // The payment is divided by the factor: 400 / 4 = 100, and 1000 / 36.5 = 27.397, cut to 27.40.
  for (const Case& c : {Case{"4", "400", "100"}, Case{"36.5", "1000", "27.4"}}) {
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->EsImportada = true;
    model->AllowVuelto = true;
    model->SourceFactor = Curr(c.Factor);
    model->MontoMonedaLocal = Curr("100");
    model->MontoMonedaExt = Curr("100") * Curr(c.Factor);
    model->SimboloMonedaLocal = "Bs";
    model->SimboloMonedaExt = "US$";
    model->TotalLabel = "Total";
    model->InicializarMontoCancelado();
    // The model starts in the first currency, so the amount typed next is in that currency and not
    // in the document's.
    EXPECT_EQ(model->GroupMoneda, 0);
    ASSERT_TRUE(Accept(*model, c.Paid, "Efectivo"));
    EXPECT_EQ(model->GetMontoCancelado(), Curr(c.Returned)) << c.Factor;
  }
  // The second currency takes the document's own totals and symbol; the
  // switch is refused once a line exists.
  auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
  model->EsImportada = true;
  model->SourceFactor = Curr("4");
  model->MontoMonedaLocal = Curr("100");
  model->MontoMonedaExt = Curr("400");
  model->SimboloMonedaLocal = "Bs";
  model->SimboloMonedaExt = "US$";
  model->TotalLabel = "Total";
  model->InicializarMontoCancelado();
  // In the first currency the label joins MontoMonedaExt with the symbol of SimboloMonedaLocal;
  // after the switch it joins MontoMonedaLocal with SimboloMonedaExt.
  EXPECT_EQ(model->LabelTotal, "Total : Bs 400.00");
  model->GroupMonedaClick(1);
  EXPECT_EQ(model->LabelTotal, "Total : US$ 100.00");
  EXPECT_EQ(model->Row.MontoText, "100.00");
  ASSERT_TRUE(Accept(*model, "40", "Efectivo"));
  EXPECT_FALSE(model->GroupMonedaEnabled);
  // Paid in the document's own currency, the 40.00 is returned as it is, with no division by the
  // factor.
  EXPECT_EQ(model->GetMontoCancelado(), Curr("40"));
}

TEST_F(ClassicPaymentModelTest, KindsOfferedFollowTheDocumentTheUserTheCustomerAndTheTaxReduction) {
  auto model = Invoice("100");
  EXPECT_EQ(KindNames(*model), (std::vector<std::string>{"Efectivo", "Cheque", "Tarjeta Débito", "Tarjeta Crédito",
                                                          "Retenciones", "Transferencias", "Pago Móvil", "Divisas"}));
  // "Transferencias" whatever the string says; characters 6 to 8 unread.
  model->InitStringPrices = "00000111";
  model->ActivePricesDisponibles();
  EXPECT_EQ(KindNames(*model), (std::vector<std::string>{"Transferencias", "Pago Móvil", "Divisas"}));

  // A form valid on invoices only, a form whose code is not a number, and a
  // form the active user may not use.
  WriteRow("SFormasPago", [](TNUXTORTable& t) {
    Set(t, "PG_CODE", "3");
    Set(t, "PG_DESCRIPCION", "Bono");
    // With this field off, PG_STRINGVENTAS decides by document; the single 1 in it offers the form
    // on invoices and on none of the other four documents tried below.
    t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(false);
    t.FieldByName("PG_USUARIO")->SetAsBoolean(true);
    Set(t, "PG_STRINGVENTAS", "001000");
  });
  WriteRow("SFormasPago", [](TNUXTORTable& t) {
    Set(t, "PG_CODE", "X1");
    Set(t, "PG_DESCRIPCION", "Vale");
    // Both permissions are on, so the code that is not a number is the reason left for the form to
    // be missing.
    t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(true);
    t.FieldByName("PG_USUARIO")->SetAsBoolean(true);
  });
  WriteRow("SFormasPago", [](TNUXTORTable& t) {
    Set(t, "PG_CODE", "4");
    Set(t, "PG_DESCRIPCION", "Crédito interno");
    t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(true);
    t.FieldByName("PG_USUARIO")->SetAsBoolean(false);
  });
  WriteRow("SUsersFlag", [](TNUXTORTable& t) {
    Set(t, "FU_CODEUSER", "1");
    Set(t, "FU_TIPO", "1");
    // This code ties the row to the form with PG_CODE 4 above. Type 1 marks a row about a user;
    // the customer exclusions further down use type 3.
    Set(t, "FU_CODE", "4");
  });
  struct Case {
    TOpInventario Kind;
    bool Compras;
    bool Offered;
  };
  for (const Case& c : {Case{_Ventas, false, true}, Case{_Pedidos, false, false}, Case{_DevVentas, false, false},
                        Case{_Compras, true, false}, Case{_DevCompras, true, false}}) {
    auto m = std::make_unique<ClassicPaymentModel>(*modules, c.Compras ? 1 : 0);
    m->FromCompras = c.Compras;
    m->SourceDocument = c.Kind;
    m->InicializarMontoCancelado();
    EXPECT_EQ(KindNamed(*m, "Bono") >= 0, c.Offered) << c.Kind;
    EXPECT_LT(KindNamed(*m, "Vale"), 0);
    EXPECT_LT(KindNamed(*m, "Crédito interno"), 0);
  }

  // The tax reduction for electronic payment keeps electronic kinds only.
  model = Invoice("100");
  model->AplicarDctoIVA = true;
  model->ActivePricesDisponibles();
  // Cash, cheque and "Bono", which this invoice would otherwise offer, drop out. As with the
  // string above, the flag works when the list is built again.
  EXPECT_EQ(KindNames(*model), (std::vector<std::string>{"Tarjeta Débito", "Tarjeta Crédito", "Retenciones",
                                                          "Transferencias", "Pago Móvil", "Divisas"}));

  // A customer's exclusions: cash (0-0) and the mobile payment (1-1).
  for (const char* excluded : {"0-0", "1-1"}) {
    WriteRow("SUsersFlag", [&](TNUXTORTable& t) {
      // The customer's code carries the prefix "CLT" in this table; ClienteOrigen below is given
      // without it.
      Set(t, "FU_CODEUSER", "CLTC0001");
      Set(t, "FU_TIPO", "3");
      Set(t, "FU_CODE", excluded);
    });
  }
  model = std::make_unique<ClassicPaymentModel>(*modules, 0);
  model->ClienteOrigen = "C0001";
  model->InicializarMontoCancelado();
  EXPECT_LT(KindNamed(*model, "Efectivo"), 0);
  EXPECT_LT(KindNamed(*model, "Pago Móvil"), 0);
  EXPECT_EQ(model->Kinds.front().Nombre, "Cheque");
  model = std::make_unique<ClassicPaymentModel>(*modules, 1);
  model->FromCompras = true;
  model->SourceDocument = _Compras;
  model->ClienteOrigen = "C0001";
  model->InicializarMontoCancelado();
  EXPECT_EQ(model->Kinds.front().Nombre, "Efectivo") << "the purchase side has no customer exclusions";
}

// Stands in for the customer display and keeps each text with its line number, in the order of
// arrival, so that a test can compare the whole sequence at once.
class TRecordingPole : public TPoleDisplay {
 public:
  void OutString(int line, const std::string& text) override {
    Lines.push_back(std::to_string(line) + ":" + text);
  }
  std::vector<std::string> Lines;
};

TEST_F(ClassicPaymentModelTest, AcceptedLinesEchoOnThePoleChequesAreKeptUnprinted) {
  TRecordingPole pole;
  auto model = Invoice("100");
  // The model holds a plain pointer to the display. The display is declared first and so outlives
  // both models that use it.
  model->SourceModuleVisor = &pole;
  model->ActiveImpresionCH = true;
  ASSERT_TRUE(Accept(*model, "12.5", "Tarjeta Débito"));
  ASSERT_TRUE(Accept(*model, "20", "Cheque"));
  // Cheque printing is on but no printing function is set yet, and the line must survive that.
  EXPECT_EQ(model->Lines.size(), 2u) << "the cheque line is kept";
  model->ImprimirCheque = [](Currency) { return 2; };
  EXPECT_FALSE(Accept(*model, "5", "Cheque")) << "result 2 discards the line";
  EXPECT_EQ(model->Lines.size(), 2u);
  // The accent of "Débito" is gone on the display. The cheque discarded with result 2 has left no
  // text, so a line is shown once it is really kept.
  EXPECT_EQ(pole.Lines, (std::vector<std::string>{"1:Tarjeta Debito", "2:12.50", "1:Cheque", "2:20.00"}));

  auto layaway = Invoice("100");
  layaway->SourceModuleVisor = &pole;
  layaway->InsertaApartadosOperacion("Apartados", 7, Curr("30"));
  EXPECT_EQ(pole.Lines.back(), "2:30.00");
  // A deposit from the caller is echoed too, its name followed by "Aplicados" and then the amount.
  EXPECT_EQ(pole.Lines[pole.Lines.size() - 2], "1:Apartados Aplicados");
}

TEST_F(ClassicPaymentModelTest, PurchaseBankMustBeInThePaymentCurrency) {
  Settings().CodigoMonedaLocal = "2";  // the demo account is in currency 1
  auto model = std::make_unique<ClassicPaymentModel>(*modules, 1);
  model->FromCompras = true;
  model->SourceDocument = _Compras;
  model->MontoMonedaLocal = Curr("100");
  model->InicializarMontoCancelado();
  EXPECT_EQ(model->Bancos.Selected, "0102-0000-00-0000000001");
  EXPECT_FALSE(Accept(*model, "10", "Cheque"));
  EXPECT_EQ(prompts.back(), "La moneda del banco no corresponde con la moneda de la transacción");
  // The same model accepts the cheque after this change, so the currency is compared when a line
  // is accepted and not fixed during preparation.
  Settings().CodigoMonedaLocal = "1";
  ASSERT_TRUE(Accept(*model, "10", "Cheque"));
  EXPECT_EQ(model->Lines[0]->CodeBanco, "0102-0000-00-0000000001");
  EXPECT_EQ(model->Lines[0]->DescripBanco, "Banco de Venezuela");
}

TEST_F(ClassicPaymentModelTest, NineLinesAndNoMore) {
  auto model = Invoice("100");
  // Nine lines of 1.00 leave 91.00 open on purpose, so that the refusal below can come from the
  // number of lines and not from the amount.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(Accept(*model, "1", "Efectivo")) << i;
  // The count includes the empty entry row, hence 10 for nine lines.
  EXPECT_EQ(model->ItemCount(), 10);
  EXPECT_FALSE(Accept(*model, "1", "Efectivo"));
  EXPECT_EQ(model->Lines.size(), 9u);
  EXPECT_EQ(prompts.back(), "El número máximo de transacciones permitidas ha sido alcanzado.");
}

TEST_F(ClassicPaymentModelTest, TableKindLimitsReferencesAndSupervisorKey) {
  WriteRow("SFormasPago", [](TNUXTORTable& t) {
    Set(t, "PG_CODE", "5");
    Set(t, "PG_DESCRIPCION", "Cesta ticket");
    t.FieldByName("PG_TRANSACCIONES")->SetAsBoolean(true);
    t.FieldByName("PG_USUARIO")->SetAsBoolean(true);
    Set(t, "PG_MINIMO", "50");
    Set(t, "PG_MAXIMO", "80");
  });
  auto model = Invoice("1000");
  EXPECT_FALSE(Accept(*model, "30", "Cesta ticket"));
  EXPECT_EQ(prompts.back(), "Monto minimo autorizado es de 50");
  ASSERT_TRUE(Accept(*model, "50", "Cesta ticket"));
  // The limits apply to the kind's lines together: 50 + 40 = 90 is above 80, although 40 alone
  // would be under the maximum.
  EXPECT_FALSE(Accept(*model, "40", "Cesta ticket"));
  EXPECT_EQ(prompts.back(), "Monto máximo autorizado es de 80");

  // Minimum 50: 30 alone is refused, beside a line of 20 it is accepted;
  // the line being edited does not count.
  model = Invoice("1000");
  const auto cesta = static_cast<std::size_t>(KindNamed(*model, "Cesta ticket"));
  // A limit of zero means no limit. Both are switched off so that the 20.00 can go in before the
  // minimum is raised to 50.
  model->Kinds[cesta].MtoMaximo = Currency();
  model->Kinds[cesta].MtoMinimo = Currency();
  ASSERT_TRUE(Accept(*model, "20", "Cesta ticket"));
  model->Kinds[cesta].MtoMinimo = Curr("50");
  ASSERT_TRUE(Accept(*model, "30", "Cesta ticket"));
  model->ItemIndex = 1;
  ASSERT_TRUE(model->EditarLinea());
  EXPECT_EQ(model->Row.MontoText, "30.00");
  EXPECT_EQ(model->Row.Tag, 0);
  model->Row.MontoText = "25";
  // If the old 30.00 of the edited line were counted, the sum would be 75 and the edit would pass.
  EXPECT_FALSE(model->ActiveItems()) << "25 + 20 is below 50";
  EXPECT_EQ(model->Lines[1]->Monto, Curr("30")) << "a refused edit leaves the line";
  // The refusal leaves the line open, so a new amount can be tried without EditarLinea: 35 + 20 =
  // 55 is enough.
  model->Row.MontoText = "35";
  ASSERT_TRUE(model->ActiveItems());
  EXPECT_EQ(model->Lines[1]->Monto, Curr("35"));
  EXPECT_EQ(model->Lines.size(), 2u);

  // A reference used once: required, refused again on the same bank or when
  // already recorded, accepted on another bank; the line is locked.
  WriteRow("SInstitucion", [](TNUXTORTable& t) {
    Set(t, "FIF_CODIGO", "BCO02");
    Set(t, "FIF_DESCRIPCION", "Banco Mercantil");
  });
  WriteRow("SFormasPagoFlag", [](TNUXTORTable& t) {
    Set(t, "FPF_MODULOORIGEN", "0");
    Set(t, "FPF_CODE", "1");
    Set(t, "FPF_TIPO", "1");
    Set(t, "FPF_CODEBANCO", "BCO01");
    Set(t, "FPF_REFERENCIA", "999");
  });
  model = Invoice("1000");
  // The preselected bank has to be the one in the recorded row, or the reference 999 below would
  // not be refused.
  ASSERT_EQ(model->Bancos.Selected, "BCO01");
  // A single space counts as no reference.
  EXPECT_FALSE(Accept(*model, "10", "Pago Móvil", " "));
  EXPECT_EQ(prompts.back(), "Indique referencia del documento.");
  EXPECT_FALSE(Accept(*model, "10", "Pago Móvil", "999"));
  EXPECT_EQ(prompts.back(), "Documento 999 ya ha sido incluido.");
  ASSERT_TRUE(Accept(*model, "10", "Pago Móvil", "123"));
  EXPECT_TRUE(model->Lines[0]->NoAlterar);
  EXPECT_EQ(model->Lines[0]->CodeBanco, "BCO01");
  EXPECT_EQ(model->Lines[0]->DescripBanco, "Banco de Venezuela");
  EXPECT_FALSE(Accept(*model, "10", "Pago Móvil", "123"));
  EXPECT_EQ(prompts.back(), "Documento 123 ya ha sido incluido.");
  // A reference is unique together with its bank, so the same 123 is free again at the second one.
  model->Bancos.Selected = "BCO02";
  EXPECT_TRUE(Accept(*model, "10", "Pago Móvil", "123"));
  model->ItemIndex = 0;
  EXPECT_FALSE(model->EditarLinea()) << "a locked line does not open";

  // The supervisor key: refused, then granted, asked with its caption.
  model = Invoice("1000");
  // The amount of 60 used below lies between the limits of 50 and 80, which leaves the key as the
  // reason for the refusal.
  model->Kinds[static_cast<std::size_t>(KindNamed(*model, "Cesta ticket"))].NeedClave = true;
  std::vector<std::string> asked;
  bool grant = false;
  model->MasterPassWordTransaction = [&](const std::string& caption) {
    asked.push_back(caption);
    return grant;
  };
  EXPECT_FALSE(Accept(*model, "60", "Cesta ticket"));
  EXPECT_EQ(prompts.back(), "Acceso no autorizado.");
  grant = true;
  EXPECT_TRUE(Accept(*model, "60", "Cesta ticket"));
  // One question per attempt: a refusal is not remembered, and the grant has to be asked for
  // again.
  EXPECT_EQ(asked, (std::vector<std::string>{"Acceso restringido", "Acceso restringido"}));
}

TEST_F(ClassicPaymentModelTest, CallerDepositIsCutToTheTotalLockedAndTakenOnce) {
  auto model = Invoice("1000");
  // 1200 is above the total, so the line gets 1000.00 and gives no change. The second deposit
  // finds a caller's line in place and adds nothing.
  model->InsertaApartadosOperacion("Apartados", 7, Curr("1200"));
  model->InsertaApartadosOperacion("Adelantos", 6, Curr("50"));
  ASSERT_EQ(model->Lines.size(), 1u);
  const TRegMontoCancelado& line = *model->Lines[0];
  EXPECT_EQ(line.Monto, Curr("1000"));
  EXPECT_EQ(line.Tipo, 7);
  EXPECT_TRUE(line.NoAlterar && line.NoBorrar);
  EXPECT_EQ(model->GetRest(), Currency());
  EXPECT_EQ(model->Row.MontoText, "0.00");
  model->ItemIndex = 0;
  EXPECT_FALSE(model->EditarLinea());
  model->CheckStatusBotones();
  EXPECT_FALSE(model->BorrarEnabled);
  // Called although the button is disabled: the model itself must refuse to delete the line, not
  // just the window.
  model->B_Borrar010Click();
  EXPECT_EQ(model->Lines.size(), 1u);
}

TEST_F(ClassicPaymentModelTest, StoredRecordsMatchTheLinesAndRebuildThem) {
  auto model = Invoice("1000");
  ASSERT_TRUE(Accept(*model, "10%", "Efectivo"));
  ASSERT_TRUE(Accept(*model, "20", "Pago Móvil", "555"));
  ASSERT_TRUE(Accept(*model, "5", "Tarjeta Crédito", "Lote 7"));
  ASSERT_TRUE(Accept(*model, "2", "Divisas"));
  const AFormadePago stored = model->FormasDePago();
  // Encoding and decoding must give back the same records, including the unused ones.
  EXPECT_EQ(DecodeFormasdePago(EncodeFormasdePago(stored)), stored);
  struct Expected {
    int32_t Tipo;
    uint8_t Origen;
    const char* Banco;
    const char* Detalle;
    const char* Pago;
    const char* Viejos;
  };
  // In order: kind, origin, bank or card or currency, detail, money and typed figure. They differ
  // where a value was converted: 10 % of 1000 is 100, and 2 at 36.5 is 73.
  const Expected expected[] = {{0, 0, "", "", "100", "10"},
                               {1, 1, "BCO01", "555", "20", "20"},
                               {3, 0, "1", "Lote 7", "5", "5"},
                               {2, 1, "2", "", "73", "2"}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].TipoPago, expected[i].Tipo);
    EXPECT_EQ(stored[i].OrigenPago, expected[i].Origen);
    EXPECT_EQ(stored[i].BancoTarjeta, expected[i].Banco);
    EXPECT_EQ(stored[i].Detalle, expected[i].Detalle);
    EXPECT_EQ(stored[i].MontoPago, Curr(expected[i].Pago));
    EXPECT_EQ(stored[i].MontoBsViejos, Curr(expected[i].Viejos));
  }
  EXPECT_EQ(stored[3].BaseRetencion, Curr("36.5")) << "a currency line keeps its factor";
  // Four lines are in use; the records after them must equal a fresh one, with nothing left over.
  for (std::size_t i = 4; i < 10; ++i) EXPECT_EQ(stored[i], RegFormadePago{}) << i;

  // A return taken from the paid invoice gets the lines back with their
  // kind names and bank and card names.
  auto ret = Invoice("1000", "0", _DevVentas);
  // The records carry codes without names, so the names of kind, bank and card are looked up again
  // here.
  ret->RebuildLines(stored);
  ASSERT_EQ(ret->Lines.size(), 4u);
  EXPECT_EQ(ret->Lines[1]->NamePago, "Pago Móvil");
  EXPECT_EQ(ret->Lines[1]->DescripBanco, "Banco de Venezuela");
  EXPECT_EQ(ret->Lines[2]->DescripBanco, "Visa");
  // 100 + 20 + 5 + 73, the money column of the stored records.
  EXPECT_EQ(ret->LabelCancelado, "198.00");
  EXPECT_EQ(ret->LineTexts(*ret->Lines[3])[3], "Monto : 2.00") << "a currency line shows its foreign amount";
  EXPECT_EQ(ret->LineTexts(*ret->Lines[0]), (std::array<std::string, 4>{"100.00", "Efectivo", "", ""}));
  // This line has no name and belongs to no model. LineTexts supplies the text and also locks the
  // line it is given, so the call is not a pure read.
  TRegMontoCancelado advance;
  advance.IndexComboPago = 6;
  advance.Monto = Curr("15");
  EXPECT_EQ(ret->LineTexts(advance)[1], "Adelanto");
  EXPECT_TRUE(advance.NoAlterar) << "a nameless advance rebuilt from a document is locked";
  std::string name = "sin cambio";
  // The name is passed by reference and filled in for a known kind. For an unknown one, such as
  // 77, both the index and the caller's text come back untouched.
  EXPECT_EQ(ret->GetRealIndexDevoluciones(0, 5, name), 5);
  EXPECT_EQ(name, "Financiamiento");
  name = "sin cambio";
  EXPECT_EQ(ret->GetRealIndexDevoluciones(1, 77, name), 77);
  EXPECT_EQ(name, "sin cambio");
}

}  // namespace
