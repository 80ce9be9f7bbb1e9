/*
 * Works new prices into one cost record held by reference: PerformIncremento picks the adjustment
 * by kind, then reworks taxes and rounding, then puts the average cost back and recomputes the
 * margins. That order matters, because the margins need the price as rounding left it and the
 * one-cent correction needs the finished total. The foreign entry point copies the foreign fields
 * over the national ones and takes the same path, so its results stand in the national fields. The
 * fill functions prepare a record for a lot or presentation, its single price in level 1.
 */
#include "documents/worksheets/price_adjuster.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "core/settings.h"

namespace {
Currency Cut(Currency v) { return TruncDecimalAllow(true, v, 0, true); }
// Currency is scaled by 10000, so 100 is 0.01.
const Currency kCentimo = Currency::FromScaled(100);
}  // namespace

// The percent sign and spaces are dropped and a comma counts as a decimal point: "12,5 %" gives
// 12.5 with `percent` true. Empty or unreadable text gives zero.
Currency AmountOfText(const std::string& text, bool& percent) {
  percent = text.find('%') != std::string::npos;
  std::string digits;
  for (char ch : text) {
    if (ch == ',') ch = '.';
    if (ch != '%' && ch != ' ') digits += ch;
  }
  Currency value;
  if (digits.empty() || !Currency::TryParse(digits, value)) return Currency();
  return value;
}

// The foreign run leaves its results in the national fields, hence the crossing from PorcUtil to
// PorcUtilEx and so on.
void WriteBackForeign(const RegCostos& computed, RegCostos& target) {
  for (int i = 0; i < kPriceLevels; ++i) {
    target.Precios[i].PorcUtilEx = computed.Precios[i].PorcUtil;
    target.Precios[i].UtilidadEx = computed.Precios[i].Utilidad;
    target.Precios[i].TotalPrecioEx = computed.Precios[i].TotalPrecio;
  }
}

// An amount margin is price less cost: 150 on a cost of 100 gives 50. Both kinds measure against
// the average cost the record holds at that moment, which IncrementaUtilidad may have replaced.
Currency TPriceAdjuster::Margin(const RegUnPrecio& price) const {
  return price.PorcUtil ? GetEsquemaUtilidad(1, c_.CostoPromedioBs, price.SinImpuesto, Currency())
                        : price.SinImpuesto - c_.CostoPromedioBs;
}

bool TPriceAdjuster::PerformIncremento(int manejo, const CompositeSum& composite) {
  max_prices_ = manejo == 1 ? 1 : std::clamp(in_.ActivePrices, 0, kPriceLevels);
  const int kind = in_.TipoAjuste;
  const bool optional = kind == in_.IndexAjusteCompuestoBs || kind == in_.IndexAjusteCompuestoDlr ||
                        kind == in_.IndexAjusteCambio;
  // Leaves the record's prices as they were, yet answers true so that the row is still listed. The
  // exchange, composite and cents kinds go on, as they don't need a typed amount.
  if (in_.NoChangeMade && in_.FijarAjustesEnabled && !optional && kind != 3) return true;
  bool result = true;
  // IncrementaUtilidad may put another cost in the average's place; this copy is what the last
  // step restores.
  costo_promedio_save_ = c_.CostoPromedioBs;
  switch (kind) {
    case 0: IncrementaPrecio(+1); break;
    case 1: IncrementaPrecio(-1); break;
    case 2: IncrementaUtilidad(); break;
    case 3: result = EliminarCentimos(); break;
    default:
      if (kind == in_.IndexAjusteCambio) {
        IncrementaFactorCambio();
      } else if (composite) {
        composite(c_);
        // The sum has made a new average; without saving it again the restore would bring back the
        // old one.
        costo_promedio_save_ = c_.CostoPromedioBs;
      }
  }
  AjustarImpuesto(true);
  AjustaMargenCostoPromedio(true);
  return result;
}

bool TPriceAdjuster::PerformIncrementoEnOtraMoneda(int manejo, const CompositeSum& composite) {
  // With both tax flags off AjustarImpuesto adds no tax, so price and total stay one foreign
  // figure.
  c_.VImpuesto1 = c_.VImpuesto2 = false;
  c_.CostoAnteriorBs = c_.CostoAnteriorEx;
  c_.CostoActualBs = c_.CostoActualEx;
  c_.CostoPromedioBs = c_.CostoPromedioEx;
  c_.MImpuesto1 = c_.MImpuesto2 = Currency();
  for (RegUnPrecio& p : c_.Precios) {
    p.PorcUtil = p.PorcUtilEx;
    p.Utilidad = p.UtilidadEx;
    p.SinImpuesto = p.TotalPrecio = p.TotalPrecioEx;
    p.TipoRound = 0;
    p.MtoImpuesto1 = p.MtoImpuesto2 = Currency();
  }
  return PerformIncremento(manejo, composite);
}

void TPriceAdjuster::IncrementaPrecio(int sign) {
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    // An increase may start from another level, a decrease from the level's own price. Levels are
    // changed in place and in ascending order, so a base level below this one has already had its
    // own change.
    const int base_level = std::clamp(in_.BaseLevel[i], 0, kPriceLevels - 1);
    const Currency base = sign > 0 ? c_.Precios[base_level].SinImpuesto : p.SinImpuesto;
    bool percent = false;
    const Currency v = AmountOfText(in_.Amounts[i], percent);
    // 10% off 50 is 50 + 50 × 10 / 100 × -1 = 45.
    p.SinImpuesto = percent ? Cut(base + base * v / kCien * sign) : base + v * sign;
    p.Utilidad = Margin(p);
  }
}

// The chosen base cost stands in for the average while prices are worked out, and the margin is
// later measured again on the real average. With average 100, current cost 120 and a margin amount
// of 30, the price is 150 and, without rounding, the final margin 50.
void TPriceAdjuster::IncrementaUtilidad() {
  const Currency referencia = Currency::FromDouble(c_.CostoReferencia);
  switch (in_.BaseCosto) {
    case 1: c_.CostoPromedioBs = c_.CostoActualBs; break;
    case 2:
      if (referencia > Currency()) {
        c_.CostoPromedioBs = referencia;
      } else {
        c_.CostoReferencia = c_.CostoActualBs.ToDouble();
        c_.CostoPromedioBs = c_.CostoActualBs;
      }
      break;
    case 3:
      c_.CostoPromedioBs = std::max(c_.CostoPromedioBs, c_.CostoActualBs);
      c_.CostoPromedioBs = std::max(c_.CostoPromedioBs, referencia);
      break;
    default: break;
  }
  const Currency cost = c_.CostoPromedioBs;
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    bool percent = false;
    p.Utilidad = AmountOfText(in_.Amounts[i], percent);
    p.PorcUtil = percent;
    // Without a positive cost the price stays as it is.
    if (cost > Currency()) {
      p.SinImpuesto = percent ? GetEsquemaUtilidad(0, cost, Currency(), p.Utilidad) : cost + p.Utilidad;
    }
  }
}

bool TPriceAdjuster::EliminarCentimos() {
  // One unit of the last amount decimal: 0.01 with two decimals.
  int64_t unit_scaled = 10000;
  for (int d = 0; d < std::clamp(Settings().DecimalAllowMto, 0, 4); ++d) unit_scaled /= 10;
  const Currency unit = Currency::FromScaled(unit_scaled);
  bool any = false;
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    const Currency whole = p.SinImpuesto.TruncTo(0);
    // One checked level with cents is enough for a true answer; the others are cut to whole units
    // all the same.
    if (CompareNumber(p.SinImpuesto - whole, unit, 3)) any = true;
    p.SinImpuesto = whole;
    p.Utilidad = Margin(p);
  }
  return any;
}

void TPriceAdjuster::IncrementaFactorCambio() {
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    p.SinImpuesto = Cut(in_.FactorCambio * p.TotalPrecioEx);
    p.Utilidad = Margin(p);
  }
}

void TPriceAdjuster::AjustarImpuesto(bool round) {
  const TKelvoSettings& s = Settings();
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    p.MtoImpuesto1 = p.MtoImpuesto2 = Currency();
    // The totals belong to the level being worked and are cleared for each one, as AplicarRedondeo
    // uses them to take the taxes back out of a rounded total.
    total_porcent_ = total_monto_ = Currency();
    if (!in_.ApplyImportada) {
      auto tax = [&](bool on, bool applies, bool exempt, Currency rate, bool percent, Currency& amount) {
        if (!on || !applies || exempt || !(rate > Currency())) return;
        if (percent) {
          total_porcent_ += rate;
          amount = Cut(p.SinImpuesto * rate / kCien);
        } else {
          total_monto_ += rate;
          amount = rate;
        }
      };
      tax(s.Impuesto1, c_.VImpuesto1, c_.Excento1, c_.MImpuesto1, c_.PorcentImp1, p.MtoImpuesto1);
      tax(s.Impuesto2, c_.VImpuesto2, c_.Excento2, c_.MImpuesto2, c_.PorcentImp2, p.MtoImpuesto2);
    }
    p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
    p.TipoRound = in_.Redondeo ? static_cast<uint8_t>(in_.TipoRedondeo) : 0;
    if (round && in_.Redondeo && in_.TipoRedondeo != 0) AplicarRedondeo(i, in_.TipoRedondeo, p.TotalPrecio);
  }
}

// Finds the price before tax that leads to the rounded total: fixed taxes come off first, then the
// percentage ones are divided out. For 117 with a fixed tax of 1 and a rate of 16%, (117 - 1) /
// 1.16 = 100.
void TPriceAdjuster::AplicarRedondeo(int level, int kind, Currency total) {
  const Currency rounded = Redondear(kind, total);
  if (!CompareNumber(rounded, total, 1)) return;
  RegUnPrecio& p = c_.Precios[level];
  p.SinImpuesto = rounded;
  if (total_monto_ > Currency()) p.SinImpuesto -= total_monto_;
  if (total_porcent_ > Currency()) p.SinImpuesto = Cut(p.SinImpuesto / (total_porcent_ / kCien + kUno));
  // Passing false ends the recursion. The call reworks the checked levels from their stored
  // prices, so those already rounded keep their totals.
  AjustarImpuesto(false);
}

void TPriceAdjuster::AjustaMargenCostoPromedio(bool restore) {
  if (restore) c_.CostoPromedioBs = costo_promedio_save_;
  for (int i = 0; i < max_prices_; ++i) {
    if (!Checked(i)) continue;
    RegUnPrecio& p = c_.Precios[i];
    p.Utilidad = Margin(p);
    if (p.TipoRound == 0) continue;
    // Cutting to decimals can leave a rounded total one cent off. With two decimals, 100 at 16%
    // gives 86.20 + 13.79 = 99.99; the missing cent goes to the tax, making 13.80 and 100.00.
    // Price, taxes and total move together so that they still add up.
    const int64_t cents = Cut(p.TotalPrecio).Scaled() % 10000;
    if (cents == 100) {
      p.SinImpuesto -= kCentimo;
      p.TotalPrecio -= kCentimo;
    } else if (cents == 9900) {
      if (p.MtoImpuesto1 > Currency()) {
        p.MtoImpuesto1 += kCentimo;
      } else if (p.MtoImpuesto2 > Currency()) {
        p.MtoImpuesto2 += kCentimo;
      } else {
        p.SinImpuesto += kCentimo;
      }
      p.TotalPrecio += kCentimo;
    }
  }
}

// Clearing the levels first keeps the product's own prices out of the lot's row. The reference
// cost is set too, so a margin on any base cost uses the lot's.
void FillLotePrecios(RegCostos& costos, const TLotPrices& lot) {
  costos.Precios.fill(RegUnPrecio());
  costos.CostoAnteriorBs = costos.CostoActualBs = costos.CostoPromedioBs = lot.Costo;
  costos.CostoAnteriorEx = costos.CostoActualEx = costos.CostoPromedioEx = lot.CostoImportado;
  costos.CostoReferencia = lot.Costo.ToDouble();
  RegUnPrecio& p = costos.Precios[0];
  p.PorcUtil = lot.PorcentUtilidad;
  p.PorcUtilEx = lot.PorcentUtilidadImp;
  p.Utilidad = lot.Utilidad;
  p.UtilidadEx = lot.UtilidadImportado;
  p.SinImpuesto = lot.PrecioSinImpuesto;
  p.MtoImpuesto1 = lot.MontoImpuesto1;
  p.MtoImpuesto2 = lot.MontoImpuesto2;
  p.TotalPrecio = lot.Precio;
  p.TotalPrecioEx = lot.PrecioImportado;
  p.TipoRound = lot.TipoRound;
}

void FillPresentacion(RegCostos& costos, const TPresentationPrice& presentation, bool lot_managed,
                      Currency mayor_costo_lote) {
  // units × cost, the units a fraction of the capacity for a detailed
  // presentation, worked as one exact product and quotient.
  auto scaled = [&](Currency cost) {
    if (presentation.TipoOferta != 1) return Cut(presentation.UndDescarga * cost);
    // A zero capacity gives a zero cost instead of a division by zero. Otherwise 6 units of a
    // capacity of 24 at cost 48 cost 12.
    if (presentation.Capacidad == Currency()) return Currency();
    return Cut(Currency::MulDiv(presentation.UndDescarga, cost, presentation.Capacidad));
  };
  costos.Precios.fill(RegUnPrecio());
  if (lot_managed) {
    const Currency cost = scaled(mayor_costo_lote);
    costos.CostoAnteriorBs = costos.CostoActualBs = costos.CostoPromedioBs = cost;
    costos.CostoReferencia = cost.ToDouble();
  } else {
    costos.CostoAnteriorBs = scaled(costos.CostoAnteriorBs);
    costos.CostoActualBs = scaled(costos.CostoActualBs);
    costos.CostoPromedioBs = scaled(costos.CostoPromedioBs);
    costos.CostoReferencia = scaled(Currency::FromDouble(costos.CostoReferencia)).ToDouble();
  }
  RegUnPrecio& p = costos.Precios[0];
  p.SinImpuesto = presentation.PrecioDesc;
  p.PorcUtil = true;
  p.PorcUtilEx = true;
  p.Utilidad = GetEsquemaUtilidad(1, costos.CostoPromedioBs, p.SinImpuesto, Currency());
  // A tax that is not visible stays at the zero left by the clearing above, and so out of the
  // total.
  if (presentation.Impuesto1Visible) p.MtoImpuesto1 = presentation.MtoImpuesto1;
  if (presentation.Impuesto2Visible) p.MtoImpuesto2 = presentation.MtoImpuesto2;
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  p.TipoRound = presentation.TipoRound;
}
