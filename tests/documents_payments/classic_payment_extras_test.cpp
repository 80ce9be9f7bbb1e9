// The classic payment model's lines that do not come from the entry row:
// advances from the ledger, the note of a return, the other-tax withholding
// vouchers and the financing line, on a copied demo company (amount
// decimals 2).
#include <gtest/gtest.h>

#include "tests/documents_payments/ledger_rows.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

// Feeds the payment model with lines that come from elsewhere than the entry row and checks the
// amounts, the locks and the messages that follow. Sale builds a prepared model and Advances fills
// the customer's ledger, which the model reads when an advance is asked for. Advances follow a
// fixed path: the button or the load timer opens the panel, accepting an amount leads to the list,
// the second timer fills it, and the checked rows become one line. Notes, vouchers and financing
// then share the same list of lines and the same remaining amount.
class ClassicPaymentExtrasTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // The advance marked with currency "2" in Advances is the foreign one against this setting.
    Settings().CodigoMonedaLocal = "1";
  }
  std::unique_ptr<ClassicPaymentModel> Sale(const char* total, const std::string& customer,
                                            const std::string& autorizado = "") {
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->SourceDocument = _Ventas;
    model->TotalLabel = "Total";
    model->SimboloMonedaLocal = "Bs";
    model->SimboloMonedaExt = "$";
    model->MontoMonedaLocal = Curr(total);
    model->ClienteOrigen = customer;
    model->AutorizadoOrigen = autorizado;
    // Preparation comes after the fields are set. The return test changes SourceDocument later and
    // therefore prepares the model again to get the matching caption.
    model->InicializarMontoCancelado();
    return model;
  }
  // Advances of 30.00 and 50.00 in the local currency, one of $10 (365.00)
  // and one of another authorised person, for customer `code`.
  void Advances(const std::string& code) {
    // Rows of kind 6 are the advances; the kind 1 row of 900.00 is there to be left out of the
    // sums. The first note begins with a line break, yet the list must show "Anticipo obra".
    AddLedgerRow(*modules, TLedgerRow(code, 6, "30", "AD-30", 1, 1).Nota("\r\nAnticipo obra\r\nsegunda"));
    AddLedgerRow(*modules, TLedgerRow(code, 6, "50", "AD-50", 2, 2));
    AddLedgerRow(*modules, TLedgerRow(code, 6, "365", "AD-USD", 3, 3).Ext("10", "10").Mon("2"));
    AddLedgerRow(*modules, TLedgerRow(code, 6, "70", "AD-OTRO", 4, 4).Aut("B2"));
    AddLedgerRow(*modules, TLedgerRow(code, 1, "900", "F-1", 5, 5));
  }
};

TEST_F(ClassicPaymentExtrasTest, AdvancesAreSummedListedAndBecomeOneLine) {
  Advances("CA1");
  auto model = Sale("100", "CA1", "A1");
  // Rows of the customer's own: the authorised person's range keeps "B2" out.
  AddLedgerRow(*modules, TLedgerRow("CA1", 6, "30", "A1-30", 6, 6).Aut("A1"));
  // These rows are added after the model was built and still count, since the ledger is read at
  // the call. The sum is 30 + 50 = 80 for "A1"; rows with no authorised person stay out as well.
  AddLedgerRow(*modules, TLedgerRow("CA1", 6, "50", "A1-50", 7, 7).Aut("A1"));
  EXPECT_EQ(model->ReadAdelantos(false), Curr("80"));
  // Two advances are summed but a single number is kept, here that of the 50.00 row, and it later
  // becomes the line's detail.
  EXPECT_EQ(model->DocumentoAdelantos, "A1-50");
  EXPECT_EQ(model->ReadAdelantos(true), Curr("80")) << "the kind index skips the other persons too";

  auto all = Sale("100", "CA1");
  EXPECT_EQ(all->ReadAdelantos(false), Curr("230")) << "30 + 50 + 70 + 30 + 50, not the foreign one";
  all->EsImportada = true;
  all->GroupMoneda = 1;
  // In the second currency the advance counts with its own 10.00, not with the 365.00 of its local
  // value.
  EXPECT_EQ(all->ReadAdelantos(false), Curr("10")) << "only the foreign one with the second currency";

  // The panel proposes the remaining 100.00 but not above the 80.00 found.
  ASSERT_TRUE(model->B_AdelantosClick());
  EXPECT_EQ(model->PanelAdelantos.Monto, Curr("80"));
  EXPECT_EQ(model->PanelAdelantos.Saldo, "Bs           80.00");
  ASSERT_TRUE(model->PanelAdelantosAceptar(Curr("80")));
  EXPECT_FALSE(model->IncluirAdelantos()) << "nothing before the page is filled";
  // The list is filled by this timer step, not by accepting the panel, so rows can be checked from
  // here on.
  model->TimerAdelantosTimer();
  ASSERT_EQ(model->DisplayAdelantos.size(), 2u);
  EXPECT_EQ(model->DisplayAdelantos[0].NDocumento, "A1-30");
  model->CheckAdelanto(0, true);
  model->CheckAdelanto(1, true);
  EXPECT_EQ(model->MontoAsignado, "Monto Asignado : 80");
  // Both checked rows, 30 + 50, go into one locked line of 80.00, which leaves 20.00 of the 100.00
  // to pay.
  ASSERT_TRUE(model->IncluirAdelantos());
  ASSERT_EQ(model->Lines.size(), 1u);
  const TRegMontoCancelado& line = *model->Lines[0];
  EXPECT_EQ(line.Monto, Curr("80"));
  EXPECT_EQ(line.Tipo, 6);
  EXPECT_EQ(line.NamePago, "Adelantos");
  EXPECT_EQ(line.CodeDetalle.str(), "A1-50");
  EXPECT_EQ(line.MontoPorcent, Curr("100"));
  EXPECT_TRUE(line.NoAlterar);
  EXPECT_FALSE(model->PanelAdelantos.Visible);
  EXPECT_EQ(model->GetRest(), Curr("20"));
  EXPECT_FALSE(model->B_AdelantosClick());
  EXPECT_EQ(prompts.back(), "Ya existen adelantos aplicados. Para cambiarlos borre el renglón");
  EXPECT_FALSE(model->TimerLoadTimer()) << "the automatic check leaves an advance line alone";
}

TEST_F(ClassicPaymentExtrasTest, CheckedAdvancesBelowThePanelAmountLowerTheLine) {
  Advances("CA2");
  AddLedgerRow(*modules, TLedgerRow("CA2", 6, "40", "AD-40", 8, 8));
  auto model = Sale("100", "CA2");
  // With this flag the load timer opens the panel without a click. Found are 30 + 50 + 70 + 40 =
  // 190, as no authorised person narrows the search.
  model->WarningAdelantos = true;
  ASSERT_TRUE(model->TimerLoadTimer());
  EXPECT_EQ(model->PanelAdelantos.Monto, Curr("100")) << "190.00 found, 100.00 remain";
  ASSERT_TRUE(model->PanelAdelantosAceptar(Curr("100")));
  model->TimerAdelantosTimer();
  ASSERT_EQ(model->DisplayAdelantos.size(), 4u) << "the foreign advance is not listed in the local currency";
  EXPECT_EQ(model->DisplayAdelantos[0].NDocumento, "AD-30") << "the kind index orders by number";
  EXPECT_EQ(model->DisplayAdelantos[0].NDetalle, "Anticipo obra");
  // By number the list runs AD-30, AD-40, AD-50, AD-OTRO, so position 2 is the 50.00 row that is
  // checked below.
  ASSERT_EQ(model->DisplayAdelantos[2].NDocumento, "AD-50");
  model->CheckAdelanto(0, true);
  model->CheckAdelanto(2, true);
  ASSERT_TRUE(model->IncluirAdelantos());
  // The panel accepted 100.00, but the checked rows reach 30 + 50 = 80, and the line takes the
  // lower amount.
  EXPECT_EQ(model->Lines[0]->Monto, Curr("80"));

  auto none = Sale("100", "NADIE");
  EXPECT_FALSE(none->B_AdelantosClick());
  EXPECT_EQ(prompts.back(), "Archivo sin información.");
  auto zero = Sale("100", "CA2");
  ASSERT_TRUE(zero->B_AdelantosClick());
  EXPECT_FALSE(zero->PanelAdelantosAceptar(Curr("0"))) << "a zero amount closes the panel";
  EXPECT_FALSE(zero->PanelAdelantos.Visible);
}

TEST_F(ClassicPaymentExtrasTest, NoteOfAReturnLimitsWhatThePaymentMayAdd) {
  AddLedgerRow(*modules, TLedgerRow("CR1", 1, "60", "F60", 61, 1));
  auto model = Sale("100", "CR1");
  model->SourceDocument = _DevVentas;
  // The second preparation picks up the change to a return; the button caption below depends on
  // it.
  model->InicializarMontoCancelado();
  EXPECT_EQ(model->AdelantosCaption, "&Nota Crédito");
  NoteSpreader* notes = model->AplicarNotasDeCreditoDebito();
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->SourceMonto, Curr("100"));
  EXPECT_EQ(notes->OrigenFactor, 1);
  notes->ReadTransacciones();
  notes->ListaTransaccionesClickCheck(0, true);
  // The checked document of 60.00 uses up part of the 100.00 return, so the entry row proposes
  // 40.00. That is also the limit: 41 is refused and 40 accepted.
  model->NotasAplicadas();
  EXPECT_EQ(model->Row.MontoText, "40.00");
  EXPECT_FALSE(Accept(*model, "41", "Efectivo"));
  EXPECT_EQ(prompts.back(), "El monto supera el total de la transacción. Revise la operación.");
  EXPECT_TRUE(Accept(*model, "40", "Efectivo"));

  // A return whose customer has no open documents: the second use tells so.
  auto empty = Sale("100", "NADIE");
  empty->SourceDocument = _DevVentas;
  // The first call hands out a spread even for a customer with nothing open. Reading it finds no
  // documents, and that makes the next call answer null with a message.
  empty->AplicarNotasDeCreditoDebito()->ReadTransacciones();
  EXPECT_EQ(empty->AplicarNotasDeCreditoDebito(), nullptr);
  EXPECT_EQ(prompts.back(), "Archivo sin información.");
  empty->EsImportada = true;
  empty->GroupMonedaClick(1);
  EXPECT_EQ(empty->Notas, nullptr) << "a currency switch discards the spread";
}

RegistroRetencion Voucher(const char* gross, const char* sustraendo, const char* base = "0", const char* pct = "0") {
  RegistroRetencion r;
  // The gross amount and the deduction are passed apart; the line is worth the first less the
  // second.
  r.RRetencion = Curr(gross);
  r.RRetencionSustraendo = Curr(sustraendo);
  r.RRetencionBase = Curr(base);
  r.RRetencionMontoPorc = Curr(pct);
  r.RAutoIncRetencion = 7;
  r.RCodClasReten = 3;
  r.RDescripClasReten = "Servicios";
  r.RDetReten[0] = "Honorarios";
  return r;
}

TEST_F(ClassicPaymentExtrasTest, VouchersBecomeLockedLinesReplacedAsAGroup) {
  auto model = Sale("15000", "C1");
  // The braces zero the whole array, and the entries left empty add no line.
  std::array<RegistroRetencion, WithholdingVoucherSet::kEntries> vouchers{};
  vouchers[0] = Voucher("370.37", "100", "12345.67", "3");
  model->InsertObjectRetenciones(vouchers);
  ASSERT_EQ(model->Lines.size(), 1u);
  const TRegMontoCancelado& line = *model->Lines[0];
  // 3 % of 12,345.67 is 370.37, less the deduction of 100.00. The line keeps percentage, base and
  // deduction beside the net amount.
  EXPECT_EQ(line.Monto, Curr("270.37"));
  EXPECT_EQ(line.MontoBsViejos, Curr("270.37"));
  EXPECT_EQ(line.MontoPorcent, Curr("3"));
  EXPECT_EQ(line.MontoBaseRet, Curr("12345.67"));
  // Liberacion is a floating-point field, so it is turned into Currency for an exact comparison.
  EXPECT_EQ(Currency::FromDouble(line.Liberacion), Curr("100"));
  EXPECT_EQ(line.Tipo, 4);
  EXPECT_EQ(line.CodeBanco.str(), "3");
  EXPECT_EQ(line.DescripBanco.str(), "Servicios");
  EXPECT_EQ(line.CodeDetalle.str(), "Honorarios");
  EXPECT_EQ(line.RandomPosTran, 7);
  EXPECT_TRUE(line.NoAlterar);
  EXPECT_EQ(model->FormasDePago()[0].MontoPago, Curr("270.37"));
  model->InsertObjectRetenciones(vouchers);
  EXPECT_EQ(model->Lines.size(), 1u) << "replaced, not added twice";

  // Three of 10.00 on 25.00, nothing paid, no change: slots 2 and 1 only.
  auto small = Sale("25", "C1");
  small->AllowVuelto = false;
  std::array<RegistroRetencion, WithholdingVoucherSet::kEntries> three{};
  for (int i = 0; i < 3; ++i) {
    three[static_cast<std::size_t>(i)] = Voucher("10", "0");
    three[static_cast<std::size_t>(i)].RAutoIncRetencion = i;
  }
  small->InsertObjectRetenciones(three);
  // Counting from slot 2 down, 10 and 20 fit into 25.00, while slot 0 would make 30 and is refused
  // with the message. The two kept lines still stand in slot order.
  ASSERT_EQ(small->Lines.size(), 2u);
  EXPECT_EQ(small->Lines[0]->RandomPosTran, 1);
  EXPECT_EQ(small->Lines[1]->RandomPosTran, 2);
  EXPECT_EQ(small->MontoCancelado, Curr("20"));
  EXPECT_EQ(prompts.back(), "Las retenciones no pudieron ser incluidas porque superan el monto de la operación,");
}

TEST_F(ClassicPaymentExtrasTest, FinancingLineLocksTheListUntilDeleted) {
  auto model = Sale("1200", "C1");
  ASSERT_TRUE(Accept(*model, "200", "Efectivo"));
  Currency inicial, saldo, factor;
  // The three arguments are results: 200.00 already paid, 1200 - 200 = 1000 left to finance, and
  // the factor. With nothing left the call answers false, as checked further down.
  ASSERT_TRUE(model->SaldoFinanciar(inicial, saldo, factor));
  EXPECT_EQ(inicial, Curr("200"));
  EXPECT_EQ(saldo, Curr("1000"));
  EXPECT_EQ(factor, Curr("1"));
  int disposed = 0;
  model->DisposeFinanciamiento = [&] { ++disposed; };
  // The 260.00 goes to the interest label; the line itself carries the 1000.00 financed. It is
  // placed ahead of the cash line, so cash moves to index 1.
  ASSERT_TRUE(model->InsertFinanciamiento(saldo, Curr("260")));
  EXPECT_EQ(model->LabelInteres, "260.00");
  ASSERT_EQ(model->Lines.size(), 2u);
  EXPECT_EQ(model->Lines[0]->NamePago, "Financiamiento");
  EXPECT_EQ(model->Lines[0]->Tipo, 5);
  EXPECT_EQ(model->Lines[0]->Monto, Curr("1000"));
  EXPECT_EQ(model->GetRest(), Curr("0"));

  model->ItemIndex = 1;  // the cash line
  EXPECT_FALSE(model->EditarLinea());
  model->B_Borrar010Click();
  EXPECT_EQ(prompts.back(), "Debe borrar primero el financiamiento");
  EXPECT_EQ(model->Lines.size(), 2u);
  EXPECT_FALSE(model->SaldoFinanciar(inicial, saldo, factor));
  EXPECT_EQ(prompts.back(), "No existe saldo a financiar.");

  model->ItemIndex = 0;
  model->B_Borrar010Click();
  EXPECT_EQ(model->Lines.size(), 1u);
  EXPECT_EQ(model->LabelInteres, "0.00");
  // Exactly one call: the refused deletion of the cash line above must not have dropped the
  // financing.
  EXPECT_EQ(disposed, 1);
}

}  // namespace
