// The customer's card, balances and change rules, and the conversion of a
// line between currencies, worked by hand at 2 amount decimals.
#include <gtest/gtest.h>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/sales/customer_context.h"
#include "documents/sales/line_conversion.h"
#include "tests/core/core_fixture.h"

namespace {

class CustomerCurrencyTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
  }
};

TEST_F(CustomerCurrencyTest, TheCardExpiresAfterItsYearsInCalendarMonths) {
  const TDateTime today = EncodeDate(2026, 3, 15);
  const TDateTime issued = EncodeDate(2024, 3, 10);
  const std::optional<std::string> warning = TCustomerContext::VerificarVencimiento(1, issued, today);
  ASSERT_TRUE(warning);
  EXPECT_EQ(*warning, "La vigencia del carnet expiró el " + DateToStr(EncodeDate(2025, 3, 10)));
  EXPECT_FALSE(TCustomerContext::VerificarVencimiento(0, issued, today));
  EXPECT_FALSE(TCustomerContext::VerificarVencimiento(1, 0, today));
  EXPECT_TRUE(TCustomerContext::VerificarVencimiento(2, issued, today));   // 10 March 2026
  EXPECT_FALSE(TCustomerContext::VerificarVencimiento(3, issued, today));  // 10 March 2027
  // Issued on 29 February: a year on is the last day of February.
  EXPECT_EQ(IncMonth(EncodeDate(2024, 2, 29), 12), EncodeDate(2025, 2, 28));
}

TEST_F(CustomerCurrencyTest, BalancesAnnounceOpenOverdueAndBouncedAmountsAndBlock) {
  const TDateTime today = EncodeDate(2026, 3, 15);
  TBalanceRules rules;
  rules.Kind = 11;
  rules.ShowSaldosChequesDev = true;
  rules.AllowOpSaldosVencidos = false;
  rules.FechaSistema = today;
  rules.CustomersCaption = "Clientes ";
  const std::vector<TReceivableRow> rows = {
      {1, false, Curr("100"), today - 1},
      {3, false, Curr("20"), today},       // due today with no grace: overdue
      {2, true, Curr("30"), today + 30},   // a bounced cheque due next month
      {4, false, Curr("999"), today - 9},  // another kind: skipped
      {1, false, Curr("-5"), today - 9},   // nothing owed
  };
  TCustomerBalances b = TCustomerContext::ActivarSaldosCliente(rules, rows, true);
  EXPECT_EQ(b.Text,
            "El Clientes  presenta  saldo pendiente por un monto de 150.00\r"
            "Saldo Vencido   por un monto de 120.00\r"
            "Cheques devueltos por un monto de 30.00\r"
            "Desea ver las cuentas x cobrar Si o No ?");
  EXPECT_TRUE(b.Ask);
  EXPECT_TRUE(b.DisableActivo);
  // Grace days move the due dates past today; the bounced cheque still blocks.
  rules.DiasTolerancia = 2;
  b = TCustomerContext::ActivarSaldosCliente(rules, rows, false);
  EXPECT_EQ(b.Vencido, Currency());
  EXPECT_EQ(b.Devuelto, Curr("30"));
  EXPECT_FALSE(b.Ask);
  EXPECT_TRUE(b.DisableActivo);
  EXPECT_EQ(b.Text.find("Desea"), std::string::npos);
  // Allowed overdue balances and no cheque warning: nothing is looked at.
  rules.AllowOpSaldosVencidos = true;
  rules.ShowSaldosChequesDev = false;
  b = TCustomerContext::ActivarSaldosCliente(rules, rows, true);
  EXPECT_TRUE(b.Text.empty());
  EXPECT_FALSE(b.DisableActivo);
  // Only invoices and delivery notes look.
  rules.AllowOpSaldosVencidos = false;
  rules.Kind = 9;
  EXPECT_EQ(TCustomerContext::ActivarSaldosCliente(rules, rows, true).Pendiente, Currency());
}

TEST_F(CustomerCurrencyTest, ACustomerChangeWithLinesKeepsExemptionAndCurrency) {
  TCustomerChange change;
  change.CustomersCaption = "Clientes ";
  change.MonedaOperacion = 2;
  change.NewMoneda = 2;
  change.ForeignSale = true;
  EXPECT_FALSE(TCustomerContext::CambioRefusal(change));
  change.CurrentExento = true;
  EXPECT_EQ(TCustomerContext::CambioRefusal(change), " El clientes  actual es exento de impuestos");
  change.CurrentExento = false;
  change.NewExento = true;
  EXPECT_EQ(TCustomerContext::CambioRefusal(change), " El clientes  actual no es exento de impuestos");
  change.NewExento = false;
  change.NewMoneda = 1;
  EXPECT_EQ(TCustomerContext::CambioRefusal(change), "Las monedas de los clientes  son diferentes");
  change.ForeignSale = false;  // a local sale does not compare currencies
  EXPECT_FALSE(TCustomerContext::CambioRefusal(change));
}

RegItemsProducto Line(const char* price, const char* discount, const char* tax, bool percent_tax) {
  RegItemsProducto line;
  line.PrecioSinDescuento = Curr(price);
  line.DescuentoParcial = Curr(discount);
  line.IVA1 = Curr(tax);
  line.IVA1PORCENT = percent_tax;
  line.MontoImpuesto1 = Curr("1");  // the line has a tax 1
  line.CostoReal = Curr("40");
  return line;
}

TEST_F(CustomerCurrencyTest, ALineConvertsAndRecomputesItsDiscountAndTaxes) {
  TLineConversion conversion;
  conversion.FactorCambio = Curr("4");
  conversion.DisplayIVAGrid = true;
  RegItemsProducto line = Line("100", "10", "16", true);
  conversion.RecalcularPrecioNodo(line);
  EXPECT_EQ(line.PrecioSinDescuento, Curr("25"));
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("2.50"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("22.50"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("3.60"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("26.10"));
  EXPECT_EQ(line.CostoPrecio, Curr("26.10"));
  EXPECT_EQ(line.CostoReal, Curr("10"));
  // Back to the local currency: × factor.
  conversion.SelectorIndex = 1;
  conversion.RecalcularPrecioNodo(line);
  EXPECT_EQ(line.PrecioSinDescuento, Curr("100"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("104.40"));  // 90.00 + 14.40

  // A fixed tax stays; a discount held only as an amount is dropped.
  conversion.SelectorIndex = 0;
  RegItemsProducto fixed = Line("100", "0", "5", false);
  fixed.DescuentoParcialMonto = Curr("8");
  conversion.DisplayIVAGrid = false;
  conversion.RecalcularPrecioNodo(fixed);
  EXPECT_EQ(fixed.MontoImpuesto1, Curr("5"));
  EXPECT_EQ(fixed.DescuentoParcialMonto, Currency());
  EXPECT_EQ(fixed.PrecioConDescuento, Curr("25"));
  EXPECT_EQ(fixed.PrecioDeVenta, Curr("30"));
  EXPECT_EQ(fixed.CostoPrecio, Curr("25"));
  // Factor 0 gives 0, never a division fault.
  conversion.FactorCambio = Currency();
  EXPECT_EQ(conversion.CalcularNewValue(0, fixed, Curr("7")), Currency());
}

}  // namespace
