/*
 * Reads the company's tax switches once, at construction, and computes option taxes.
 */
#include "documents/sales/price_context.h"

#include "core/settings.h"

TPriceContext::TPriceContext(TTransaccionData& data)
    : Data(data), Impuesto1(Settings().Impuesto1), Impuesto2(Settings().Impuesto2) {}

Currency TPriceContext::OptionTax(int tax, Currency price, bool ignore_company) const {
  const Currency rate = ProductRate(tax);
  if (rate <= Currency() || Data.ExcentoImpuestos || (!ignore_company && !TaxActive(tax))) return {};
  if (!ProductRatePercent(tax)) return rate;
  // A price of 200 at rate 16 gives 200 × 16 ÷ 100 = 32.
  return CutMonto(Currency::MulDiv(price, rate, Currency::FromInteger(100)));
}
