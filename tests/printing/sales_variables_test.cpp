/*
 * Checks the text that each sales variable leaves in a layout component, by binding components
 * against one loaded invoice and comparing captions. The fixture resets the global settings,
 * builds a print job, loads the invoice into it and registers the variables; a test then adjusts
 * the job's header, payment slots or line position and binds again. Most tests go through Value,
 * which takes a variable's group and index, while the charges tests call the matrix and the
 * totalling function directly. A caption still reading "diseño" means that the binding left the
 * component untouched.
 */
#include "printing/sales_variables.h"

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/charges_matrix.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "tests/printing/sales_invoice_fixture.h"

namespace {

using sales_test::FakeBills;

class SalesVariablesTest : public ::testing::Test {
 protected:
  // The globals are reset before the job is built and the invoice loaded, so that settings left by
  // an earlier test cannot affect either.
  SalesVariablesTest() {
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    entry_.DataFile.NCopias = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
    sales_test::LoadInvoice(*job_);
    RegisterSalesVariables();
  }
  // The variable registry and the installed bills outlive the fixture, so both are emptied here.
  // The bills object is a local of its test and is already gone by now, which is why its pointer
  // must not stay installed.
  ~SalesVariablesTest() override {
    for (const int kind : {9, 10, 11, 12, 13, 14, 15, 27}) TVariableRegistry::Shared().Unregister(kind);
    TFinancingBills::Install(nullptr);
    ResetEnvironment();
    ResetFormatSettings();
    ResetSettings();
  }

  // Binds the value component of `group`, `index` into a fresh label (or
  // `type`) with `hint`; answers the caption without the blank suffix of
  // amounts (or the memo's lines joined).
  QString Value(int group, int index, const QString& hint = {}, ComponentClass type = ComponentClass::Label) {
    // Component and binder are new on each call, so anything carried from one call to the next,
    // such as the current withholding, lives in the job.
    LayoutComponent component = Component(group, index, hint, type);
    TValueBinder(*job_).Bind(component);
    last_hint_ = component.Hint;
    return type == ComponentClass::Memo ? component.Lines.join(u'|') : component.Caption.trimmed();
  }
  static LayoutComponent Component(int group, int index, const QString& hint = {},
                                   ComponentClass type = ComponentClass::Label) {
    return sales_test::ValueComponent(group, index, hint, type);
  }

  RegFormadePago& Slot(int n) { return job_->FormatEnc.Total_RegistroCancelado[static_cast<std::size_t>(n)]; }

  // The job is given this entry's address, so the entry is declared first and destroyed last. A
  // test can also change it after the job is built and the next binding sees the change.
  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
  QString last_hint_;
};

// The hint picks a tax rate, an empty hint adds all rates, and a rate the invoice lacks gives
// 0.00. The figures tie together: 380.00 less the 38.00 discount plus 20.00 freight is 362.00, and
// 42.80 tax makes 404.80. At 16 %, the base of 200.00 is 180.00 of discounted lines plus the
// freight.
TEST_F(SalesVariablesTest, TaxSumsByRateFreightAndDiscounts) {
  struct Case {
    int index;
    const char* hint;
    const char* expected;
  };
  const Case cases[] = {
      {32, "16", "32.00"}, {32, "8", "10.80"}, {32, "", "42.80"}, {32, "12", "0.00"},
      {28, "16", "200.00"}, {28, "8", "135.00"}, {28, "", "335.00"},
      {29, "", "27.00"},  // the discounted exempt lines, not the header's exempt amount
      {34, "", "362.00"},  {35, "", "404.80"},  {20, "", "380.00"}, {21, "", "38.00"}, {27, "", "20.00"},
      {22, "", "10.00"},   {17, "", "6"},       {0, "", "00000041"},  {71, "", "CTRL-0041"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(Value(1, c.index, QString::fromLatin1(c.hint)), QString::fromUtf8(c.expected));
  }
  // A component that is not a label gets the header's exempt amount.
  LayoutComponent image = Component(1, 29, {}, ComponentClass::Image);
  TValueBinder(*job_).Bind(image);
  EXPECT_EQ(image.Caption, "7");
  // Without freight on tax 1, the rate's tax is the lines' alone.
  Settings().FleteSVentas1 = false;
  // 16 % of 180.00; the 3.20 missing from the earlier 32.00 is the tax on the 20.00 freight.
  EXPECT_EQ(Value(1, 32, QStringLiteral("16")), "28.80");
}

// "@" writes the net in words and "!" multiplies it by the factor: 404.80 × 4 = 1,619.20.
TEST_F(SalesVariablesTest, NetInWordsAndConvertedByTheFactor) {
  EXPECT_EQ(Value(1, 35, QStringLiteral("@")), "CUATROCIENTOS CUATRO CON 80/100");
  EXPECT_EQ(Value(1, 35, QStringLiteral("!")), "1,619.20");
  EXPECT_EQ(last_hint_, "!");
  // The mark in the caption counts too; the hint then holds it.
  LayoutComponent label = Component(1, 35);
  label.Caption = QStringLiteral("!");
  TValueBinder binder(*job_);
  binder.Bind(label);
  EXPECT_EQ(label.Caption, "1,619.20 ");
  EXPECT_EQ(label.Hint, "!");
  // The first binding replaced the mark in the caption with the amount, so the second relies on
  // the hint. It starts from the net again; converting the caption would give 6,476.80.
  binder.Bind(label);
  EXPECT_EQ(label.Caption, "1,619.20 ");

  entry_.DataFile.AlwaysMonedaNacional = true;
  EXPECT_EQ(Value(1, 35), "1,619.20");
  EXPECT_EQ(last_hint_, "");
}

// The 200.00, 172.70 and 32.10 add up to the net of 404.80. The withheld 32.10 is 8.87 % of the
// 362.00 before tax, and 75 % of the 42.80 tax.
TEST_F(SalesVariablesTest, PaymentsWithholdingsAndTheirSecondGroup) {
  const struct {
    int index;
    const char* expected;
  } cases[] = {{43, "200.00"}, {44, "0.00"}, {46, "172.70"}, {50, "32.10"}, {51, "8.87%"},
               {52, "0.00"},   {55, "0"},    {45, ""},       {106, "0.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Value(1, c.index), QString::fromLatin1(c.expected));
  }
  // Without the tables the card text is its detail alone.
  EXPECT_EQ(Value(1, 47), "4242");

  // 72–74 read the current withholding; 75 prints it and moves on.
  EXPECT_EQ(Value(1, 72), "75.00%");
  EXPECT_EQ(Value(1, 74), "RET-0001");
  // Without the tables the classification is the detail alone.
  EXPECT_EQ(Value(1, 73), "RET-0001");
  // Has to come after the reads of 72 to 74, since it moves the job to the next withholding. With
  // none left all four print empty, and 75 no longer advances.
  EXPECT_EQ(Value(1, 75), "32.10");
  EXPECT_EQ(job_->IxActRetencion, 2);
  for (const int index : {72, 73, 74, 75}) EXPECT_EQ(Value(1, index), "") << index;
  EXPECT_EQ(job_->IxActRetencion, 2);

  // A withholding slot counts whatever its amount.
  job_->IxActRetencion = 1;
  Slot(0).TipoPago = 4;
  Slot(0).Detalle = std::string("RET-CERO");
  EXPECT_EQ(Value(1, 74), "RET-CERO");
}

TEST_F(SalesVariablesTest, PaymentsOfTheNewerWindowAreDividedByTheFactor) {
  job_->FormatEnc.Total_VtanaPago = 1;
  job_->FormatEnc.Total_CambioMonto = Curr("3.78");
  // 200.00 / 4 = 50.00. Dividing by the 3.78 set above would give 52.91, so that value is printed
  // by 41 but is not the divisor here.
  EXPECT_EQ(Value(1, 43), "50.00");
  EXPECT_EQ(Value(1, 41), "3.78");
  // Cash in national currency is never converted.
  Settings().CodigoMonedaLocal = "1";
  job_->FormatEnc.MonedaOp = 1;
  EXPECT_EQ(Value(1, 95), "200.00");
}

// Line positions count from 1 and the invoice has three lines. The first is 2 × 100.00 = 200.00.
TEST_F(SalesVariablesTest, LineValues) {
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 18), "200.00");
  EXPECT_EQ(Value(2, 14), "16.00%");
  EXPECT_EQ(Value(2, 4), "2");
  EXPECT_EQ(Value(2, 8), "1");
  EXPECT_EQ(Value(2, 0), "P1");
  EXPECT_EQ(Value(2, 1), "Producto uno");
  EXPECT_EQ(Value(2, 12), "100.00");
  job_->PosItem = 3;
  EXPECT_EQ(Value(2, 14), "0.00%");
  EXPECT_EQ(Value(2, 8), "3");
  // Position 0 and past the last line leave the component as designed.
  for (const int position : {0, 4, 9}) {
    job_->PosItem = position;
    EXPECT_EQ(Value(2, 18), "diseño") << position;
  }
  // Back on a valid line, so that the untouched caption is due to variable 52 and not to the
  // position.
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 52), "diseño");
}

TEST_F(SalesVariablesTest, MemosOfBillsAndWithholdings) {
  EXPECT_EQ(Value(1, 101, {}, ComponentClass::Memo), "   75.00%           32.10  RET-0001  ");
  // Without the financing window, no bills.
  EXPECT_EQ(Value(1, 100, {}, ComponentClass::Memo), "");
  FakeBills bills;
  bills.bills = {{EncodeDate(2024, 4, 5), Curr("100"), QStringLiteral("001/003")},
                 {EncodeDate(2024, 5, 5), Curr("100"), QStringLiteral("002/003")}};
  // Installed after the empty memo was checked, and it stays in place until the fixture's
  // destructor.
  TFinancingBills::Install(&bills);
  EXPECT_EQ(Value(1, 100, {}, ComponentClass::Memo),
            "001   05/04/2024            100.00   001/003|002   05/05/2024            100.00   002/003");
}

// An instalment of 100.00 is divided by the factor when the two currencies differ: 100 / 4 =
// 25.00. A zero factor gives 0.00 instead of a division.
TEST_F(SalesVariablesTest, FinancingAmountsInThePaymentCurrency) {
  RegEncOperacion& enc = job_->FormatEnc;
  enc.Total_MontoCuota = Curr("100");
  enc.MonedaOp = 2;
  enc.Total_MonedaPago = 1;
  EXPECT_EQ(Value(1, 87), "25.00");
  enc.Total_FactorCambio = Currency();
  EXPECT_EQ(Value(1, 87), "0.00");
  // The factor is restored so that the full 100.00 below comes from the currencies being equal.
  enc.Total_FactorCambio = Curr("4");
  enc.Total_MonedaPago = 2;
  EXPECT_EQ(Value(1, 87), "100.00");
}

// The level counts from 0 while the printed name counts from 1, so level 1 reads "Precio 2 :".
TEST_F(SalesVariablesTest, PriceLevelNameOutsideTheListIsEmpty) {
  job_->FormatEnc.Total_IndexPrice = 1;
  EXPECT_EQ(Value(1, 16), "Precio 2 :");
  for (const int level : {-1, 6, 200}) {
    job_->FormatEnc.Total_IndexPrice = level;
    EXPECT_EQ(Value(1, 16), "") << level;
  }
}

// The hint is compared with the slot's TipoPago: 3 matches, 4 finds nothing and gives 0.00, and no
// hint takes the payment too. A hint that is not a whole number leaves the caption alone.
TEST_F(SalesVariablesTest, UserPaymentFormsNeedAWholeNumberHint) {
  Slot(5) = RegFormadePago{};
  Slot(5).OrigenPago = 1;
  Slot(5).TipoPago = 3;
  Slot(5).MontoPago = Curr("12.5");
  Slot(5).Detalle = std::string("ZELLE 77");
  EXPECT_EQ(Value(1, 103), "12.50");
  EXPECT_EQ(Value(1, 103, QStringLiteral("3")), "12.50");
  EXPECT_EQ(Value(1, 103, QStringLiteral("4")), "0.00");
  EXPECT_EQ(Value(1, 104, QStringLiteral("3")), "ZELLE 77");
  EXPECT_EQ(Value(1, 103, QStringLiteral("3.5")), "diseño");
  EXPECT_EQ(Value(1, 104, QStringLiteral("x")), "diseño");
}

// The charges matrix: lines of products P1 (line 1) and P2 (line 2) bought by
// the person being printed, read on a band of Tag 7.
TEST_F(SalesVariablesTest, ChargesPrintEachProductOnceAndTotalThem) {
  job_->FormatNumero = QStringLiteral("%16.2N");
  std::vector<QString> asked;
  // The lookup turns a product code into its line position, or -1 if unknown, and records each
  // code asked for.
  TChargesMatrix matrix(*job_, [&](const QString& code) {
    asked.push_back(code);
    return code == "P1" ? 1 : code == "P2" ? 2 : -1;
  });
  const auto charge = [&](const QString& hint) {
    LayoutComponent label = Component(2, 18, hint);
    matrix.Assign(TVariableCall{2, 18, 0, false, false}, label);
    return label.Caption.trimmed();
  };
  EXPECT_EQ(charge(QStringLiteral("P1")), "200.00");
  EXPECT_EQ(charge(QStringLiteral("[P1+P2]")), "350.00");
  asked.clear();
  EXPECT_EQ(charge(QStringLiteral("[P1+P2")), "350.00");
  // The unclosed list reads each part once.
  EXPECT_EQ(asked, (std::vector<QString>{"[P1+P2", "P1", "P2"}));
  EXPECT_EQ(charge(QStringLiteral("P9")), "0");
  // 200 + 350 + 350. The unknown P9 adds nothing and takes no entry, and neither does the "Total"
  // hint, so entry 3 stays free.
  EXPECT_DOUBLE_EQ(job_->TotalCargos, 900);
  EXPECT_EQ(charge(QStringLiteral("Total")), "900.00");
  EXPECT_EQ(job_->NodoCargos[0].Code, "P1");
  EXPECT_DOUBLE_EQ(job_->NodoCargos[0].Monto, 200);
  EXPECT_EQ(job_->NodoCargos[1].Code, "[P1+P2]");
  EXPECT_DOUBLE_EQ(job_->NodoCargos[1].Monto, 350);
  EXPECT_EQ(job_->NodoCargos[2].Code, "[P1+P2");
  EXPECT_DOUBLE_EQ(job_->NodoCargos[2].Monto, 350);
  EXPECT_TRUE(job_->NodoCargos[3].Code.isEmpty());
}

TEST_F(SalesVariablesTest, AThirtyFirstChargeIsNotTotalled) {
  LayoutComponent label = Component(2, 18);
  label.Caption = QStringLiteral("5.00");
  for (int n = 0; n < 31; ++n) {
    label.Hint = QStringLiteral("C%1").arg(n);
    InsertMontoTotal(*job_, label);
  }
  EXPECT_EQ(job_->NodoCargos[29].Code, "C29");
  // C3 already has an entry, so even after 31 codes its amount is still added: 5 + 5 = 10.
  label.Hint = QStringLiteral("C3");
  InsertMontoTotal(*job_, label);
  EXPECT_DOUBLE_EQ(job_->NodoCargos[3].Monto, 10);
  // A caption that is no number adds nothing but still takes a free entry.
  job_->NodoCargos.fill(TRegCargos());
  label.Caption = QStringLiteral("abc");
  InsertMontoTotal(*job_, label);
  EXPECT_EQ(job_->NodoCargos[0].Code, "C3");
  EXPECT_DOUBLE_EQ(job_->NodoCargos[0].Monto, 0);
}

TEST_F(SalesVariablesTest, TheDispatchGuideReadsItsInvoiceHeader) {
  job_->SourceOpePrint = 27;
  // Copied before the numbers are set apart, so the document number alone tells which header was
  // read. Line values stay unbound for this kind, even on a valid line.
  job_->FacturaEncabezado = job_->FormatEnc;
  job_->FacturaEncabezado.NumeroDocumento = std::string("00000099");
  job_->FormatEnc.NumeroDocumento = std::string("G-1");
  EXPECT_EQ(Value(1, 0), "00000099");
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 18), "diseño");
}

}  // namespace
