/*
 * Reworks the prices of one cost record after a tax takes a new rate or amount. Apply stores the
 * new tax, then takes the named levels in turn: it derives either the totals or the prices without
 * tax, rounds where the level asks for it, and finishes with the margin. Lots and offers take the
 * same path once FillLote or FillOferta has placed their figures on the first level. Nothing is
 * read from or written to a table here.
 */
#include "documents/worksheets/tax_rate_change.h"

#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "inventory/pricing/price_arithmetic.h"

namespace {

const Currency kHundred = Currency::FromInteger(100);
const Currency kCent = Currency::FromScaled(Currency::kScale / 100);

// Tax `tax` of the record as the sheet counts it: on in the company,
// applying to the product, not exempt and above 0.
bool Counts(const RegCostos& r, int tax, bool company_on) {
  return tax == 1 ? company_on && r.VImpuesto1 && !r.Excento1 && r.MImpuesto1 > Currency()
                  : company_on && r.VImpuesto2 && !r.Excento2 && r.MImpuesto2 > Currency();
}

// The temporary tax is marked active because the callers decide whether it applies.
Currency PercentOf(Currency price, Currency rate) {
  TTaxRate tax;
  tax.Rate = rate;
  tax.Percent = true;
  tax.Active = true;
  return ResultImpuesto(price, tax);
}

}  // namespace

// For a total of 118 with a fixed 2 and 16 percent, 118 - 2 = 116 and 116 * 100 / 116 = 100. The
// order matters, as the fixed amount is not part of what the percentage was charged on. With both
// at 0 the total comes back unchanged and uncut.
Currency PriceWithoutTaxes(Currency total, Currency monto, Currency porcent) {
  Currency price = total;
  if (monto > Currency()) price -= monto;
  if (porcent > Currency()) price = CutAmount(MulDivEven(price, kHundred, kHundred + porcent));
  return price;
}

bool TTaxRateChange::Listed(const RegCostos& record, int tax, bool exentos, bool todos) {
  const bool exempt = tax == 1 ? record.Excento1 : record.Excento2;
  const Currency rate = tax == 1 ? record.MImpuesto1 : record.MImpuesto2;
  // Exemption is tested first, so an exempt product with rate 0 depends on `exentos` alone.
  if (exempt) return exentos;
  if (rate == Currency()) return todos;
  return true;
}

TTaxRateChange::TTotals TTaxRateChange::ActiveTaxes(const RegCostos& r) const {
  TTotals totals;
  // The conditional picks which sum receives the value, so a percentage and a fixed amount are
  // never mixed.
  if (Counts(r, 1, Impuesto1)) (r.PorcentImp1 ? totals.Porcent : totals.Monto) += r.MImpuesto1;
  if (Counts(r, 2, Impuesto2)) (r.PorcentImp2 ? totals.Porcent : totals.Monto) += r.MImpuesto2;
  return totals;
}

void TTaxRateChange::AjustarImpuesto(RegCostos& r, bool round, int level) const {
  RegUnPrecio& p = r.Precios[level];
  p.MtoImpuesto1 = p.MtoImpuesto2 = Currency();
  if (Counts(r, 1, Impuesto1)) p.MtoImpuesto1 = r.PorcentImp1 ? PercentOf(p.SinImpuesto, r.MImpuesto1) : r.MImpuesto1;
  if (Counts(r, 2, Impuesto2)) p.MtoImpuesto2 = r.PorcentImp2 ? PercentOf(p.SinImpuesto, r.MImpuesto2) : r.MImpuesto2;
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  // AplicarRedondeo calls back with `round` false, which ends the recursion after one pass.
  if (round && p.TipoRound != 0) AplicarRedondeo(r, level, ActiveTaxes(r));
}

void TTaxRateChange::AplicarRedondeo(RegCostos& r, int level, const TTotals& totals) const {
  RegUnPrecio& p = r.Precios[level];
  const Currency rounded = Redondear(p.TipoRound, p.TotalPrecio);
  if (!CompareNumber(rounded, p.TotalPrecio, 1)) return;
  // The rounded total holds; the price without tax is worked back from it.
  p.SinImpuesto = PriceWithoutTaxes(rounded, totals.Monto, totals.Porcent);
  AjustarImpuesto(r, false, level);
}

// For a percentage margin, a cost of 75 on a price of 100 is a share of 75 and a margin of 25. A
// price of 0 would divide by zero, so its share is taken as 0 and the margin is 100. Otherwise the
// margin is the plain difference between price and cost.
void TTaxRateChange::AjustaMargenCostoPromedio(RegCostos& r, int level) const {
  RegUnPrecio& p = r.Precios[level];
  if (p.PorcUtil) {
    // On the price, whatever the company's scheme.
    const Currency share =
        p.SinImpuesto == Currency() ? Currency() : MulDivEven(r.CostoPromedioBs, kHundred, p.SinImpuesto);
    p.Utilidad = CutMargin(kHundred - share);
  } else {
    p.Utilidad = p.SinImpuesto - r.CostoPromedioBs;
  }
  if (p.TipoRound == 0) return;
  // A rounded total left one cent off a round figure gets it back.
  const Currency total = CutAmount(p.TotalPrecio);
  // Takes the two decimals of the total as a whole number: 12.99 gives 99 and 13.01 gives 1.
  const int64_t cents = (total.Scaled() % Currency::kScale) / (Currency::kScale / 100);
  if (cents == 1) {
    p.SinImpuesto -= kCent;
    p.TotalPrecio -= kCent;
  } else if (cents == 99) {
    // The missing cent goes to a tax that is being charged, tax 1 first, so the price without tax
    // moves only when there is none. Part and total rise together, which keeps the sum exact.
    if (p.MtoImpuesto1 > Currency())
      p.MtoImpuesto1 += kCent;
    else if (p.MtoImpuesto2 > Currency())
      p.MtoImpuesto2 += kCent;
    else
      p.SinImpuesto += kCent;
    p.TotalPrecio += kCent;
  }
}

void TTaxRateChange::Apply(RegCostos& r) const {
  if (Tax == 1) {
    r.Excento1 = false;
    r.VImpuesto1 = true;
    r.MImpuesto1 = Value;
    r.PorcentImp1 = Percent;
  } else {
    r.Excento2 = false;
    r.VImpuesto2 = true;
    r.MImpuesto2 = Value;
    r.PorcentImp2 = Percent;
  }
  // Must follow the assignments above, because the sums are read from the record's tax fields.
  const TTotals totals = ActiveTaxes(r);
  for (int level = 0; level < kPriceLevels; ++level) {
    if (!Levels[level]) continue;
    RegUnPrecio& p = r.Precios[level];
    if (Mantener) {
      // The stored total still includes the old tax, but it is the figure to hold, so it is
      // divided by the new rates: 108 at a new 8 percent gives a price of 100.
      p.SinImpuesto = PriceWithoutTaxes(p.TotalPrecio, totals.Monto, totals.Porcent);
      AjustarImpuesto(r, true, level);
    } else {
      Currency& amount = Tax == 1 ? p.MtoImpuesto1 : p.MtoImpuesto2;
      // Only the changed tax is replaced here, and the other keeps its stored amount. On a level
      // with a rounding kind, AjustarImpuesto then works both again.
      amount = Percent ? PercentOf(p.SinImpuesto, Value) : Value;
      p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
      if (p.TipoRound != 0) AjustarImpuesto(r, true, level);
    }
    AjustaMargenCostoPromedio(r, level);
  }
}

void TTaxRateChange::FillLote(RegCostos& r, const TTaxLotPrices& lot) {
  // The lot's cost fills the average cost as well, so that Apply works the margin on the lot and
  // not on the product.
  r.CostoActualBs = r.CostoPromedioBs = r.CostoPromedioEx = lot.Costo;
  RegUnPrecio& p = r.Precios[0];
  p.PorcUtil = lot.PorcentUtilidad;
  p.Utilidad = lot.Utilidad;
  p.SinImpuesto = lot.SinImpuesto;
  p.MtoImpuesto1 = lot.Impuesto1;
  p.MtoImpuesto2 = lot.Impuesto2;
  p.TotalPrecio = lot.Precio;
  p.TipoRound = static_cast<uint8_t>(lot.TipoRound);
}

void TTaxRateChange::FillOferta(RegCostos& r, const TOfferPrices& offer) {
  // With the costs at 0 and a margin that is not a percentage, Apply leaves Utilidad equal to the
  // price without tax.
  r.CostoActualBs = r.CostoPromedioBs = r.CostoPromedioEx = Currency();
  RegUnPrecio& p = r.Precios[0];
  p.PorcUtil = false;
  p.Utilidad = p.SinImpuesto = offer.PrecioDesc;
  p.MtoImpuesto1 = offer.Impuesto1;
  p.MtoImpuesto2 = offer.Impuesto2;
  p.TotalPrecio = offer.Total;
  p.TipoRound = static_cast<uint8_t>(offer.TipoRound);
}
