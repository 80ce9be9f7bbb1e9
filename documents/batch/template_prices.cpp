/*
 * Prices a template from its component lines, level by level. A line holds two cost records: the
 * working one, which adjustments change, and the origin one, which keeps the reference prices for
 * a reset. Presentations and lots replace a line's prices, the lines are then summed into one
 * price set, and a wanted template price is spread back over them in proportion. A second path
 * prices stored lines straight from a product source without building working lines. Tax switches
 * and rates come from the rules held by the object, and totals are rebuilt from price plus taxes
 * after a change.
 */
#include "documents/batch/template_prices.h"

#include "core/kelvo_library.h"
#include "core/price_level_image.h"
#include "core/settings.h"

namespace {

// A zero divisor yields zero, so a presentation without capacity counts as zero units instead of
// dividing by it.
Currency Div(Currency a, Currency b) { return b == Currency() ? Currency() : a / b; }

// A product has the tax when its stored figure is above zero; the exemption flags are not
// consulted here.
bool Has(const RegCostos& costs, int k) { return (k == 1 ? costs.MImpuesto1 : costs.MImpuesto2) > Currency(); }

Currency Whole(Currency value) { return value.TruncTo(0); }

}  // namespace

TTemplateTaxRules TTemplateTaxRules::FromSettings(bool sobre_base) {
  const TKelvoSettings& s = Settings();
  TTemplateTaxRules r;
  r.Impuesto1 = s.Impuesto1;
  r.Impuesto2 = s.Impuesto2;
  r.PorcentImpuesto1 = s.PorcentImpuesto1;
  r.PorcentImpuesto2 = s.PorcentImpuesto2;
  r.MtoIva1 = s.MtoIva1;
  r.MtoIva2 = s.MtoIva2;
  r.SobreBaseImponible = sobre_base;
  // A factor of zero or less is stored as zero, which LotLevel takes as no conversion.
  r.FactorAplicar = s.FactorAplicar > 0 ? Currency::FromDouble(s.FactorAplicar) : Currency();
  return r;
}

Currency PresentationUnits(Currency und_descarga, int32_t tipo_oferta, Currency capacidad) {
  // Offer type 0 keeps the units as they are; otherwise 24 units at a capacity of 12 make 2.
  if (tipo_oferta == 0) return und_descarga;
  return Div(und_descarga, capacidad);
}

void RecomputeTotals(TPriceSet& set) {
  for (RegUnPrecio& level : set) level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
}

// The set is taken by value, so the totals refreshed for the image do not alter the caller's copy.
std::vector<uint8_t> PriceSetImage(TPriceSet set) {
  RecomputeTotals(set);
  std::vector<uint8_t> image;
  image.reserve(kPriceSetSize);
  for (const RegUnPrecio& level : set) {
    const auto one = PrecioImage(level);
    image.insert(image.end(), one.begin(), one.end());
  }
  return image;
}

TPriceSet PriceSetFromImage(std::span<const uint8_t> image) {
  TPriceSet set{};
  for (size_t i = 0; i < set.size(); ++i) {
    const size_t from = i * kRegUnPrecioSize;
    // A short image is accepted: levels beyond its end keep their zero values.
    if (from >= image.size()) break;
    set[i] = PrecioFromImage(image.subspan(from, std::min(kRegUnPrecioSize, image.size() - from)));
  }
  return set;
}

// Compares totals only, at the company's decimals. A level of 100 + 16 therefore equals one of 116
// + 0, and the first level that differs settles the answer.
bool SameTotals(const TPriceSet& a, const TPriceSet& b) {
  const int decimals = Settings().DecimalAllowMto;
  for (size_t i = 0; i < a.size(); ++i) {
    const Currency x = TruncDecimalAllow(true, a[i].TotalPrecio, decimals, true);
    const Currency y = TruncDecimalAllow(true, b[i].TotalPrecio, decimals, true);
    if (!CompareNumber(x, y, 0)) return false;
  }
  return true;
}

Currency TTemplatePrices::Cut(Currency value) const { return TruncDecimalAllow(true, value, 0, true); }

// Takes rate, kind and exemption from the product's own record, whereas CalcularImpuesto is handed
// a rate and asks the rules for the kind. A percentage of 16 on 12.50 gives 2.00; a fixed tax is
// returned uncut.
Currency TTemplatePrices::GetImpuesto(const RegCostos& costs, int k, Currency price) const {
  const bool exempt = k == 1 ? costs.Excento1 : costs.Excento2;
  if (!Uses(k) || exempt) return Currency();
  const Currency rate = k == 1 ? costs.MImpuesto1 : costs.MImpuesto2;
  const bool percent = k == 1 ? costs.PorcentImp1 : costs.PorcentImp2;
  if (!percent) return rate;
  return Cut(price * rate / kCien);
}

// Knows nothing of exemptions; RecalcularPrecioPlantilla covers that by calling it just for taxes
// already above zero.
Currency TTemplatePrices::CalcularImpuesto(int k, Currency rate, Currency price) const {
  if (!Uses(k)) return Currency();
  if (Percent(k)) return Cut(price * rate / kCien);
  return rate;
}

TTemplateLine TTemplatePrices::NewLine(const TTemplateProduct& product, Currency cantidad) const {
  TTemplateLine line;
  line.Codigo = product.Codigo;
  line.Descripcion = product.Descripcion;
  // Products without decimals lose the fraction of the quantity, so 2.75 becomes 2.
  line.Cantidad = product.Decimales ? cantidad : Whole(cantidad);
  // Both records start equal. The origin copy is what RestablecerPrecios later returns to.
  line.CostoProducto = line.CostoOrigen = product.Costos;
  line.PorcentIVA1 = product.Costos.MImpuesto1;
  line.PorcentIVA2 = product.Costos.MImpuesto2;
  return line;
}

void TTemplatePrices::SetPresentation(TTemplateLine& line, const TTemplatePresentation& p, bool reloaded) const {
  line.OrigenAutoInc = p.Code;
  line.CodePresenta = std::to_string(p.Code);
  // Turns a unit cost into that of the presentation: 2.00 with 12 units gives 24.00. It multiplies
  // the value in place, so a second call on the same line would multiply again; start from a fresh
  // line.
  line.CostoProducto.CostoPromedioBs = line.CostoProducto.CostoPromedioBs * p.Unidades;
  for (RegCostos* costs : {&line.CostoProducto, &line.CostoOrigen}) {
    // On a reload the working prices are left alone here, because ReloadLine fills them
    // afterwards.
    if (reloaded && costs == &line.CostoProducto) continue;
    for (RegUnPrecio& level : costs->Precios) {
      level.SinImpuesto = p.PrecioDesc;
      // A reloaded line takes the presentation's tax only if the product has that tax; a new line
      // takes it as it stands.
      level.MtoImpuesto1 = !reloaded || Has(*costs, 1) ? p.MtoImpuesto1 : Currency();
      level.MtoImpuesto2 = !reloaded || Has(*costs, 2) ? p.MtoImpuesto2 : Currency();
      level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
    }
  }
}

RegUnPrecio TTemplatePrices::LotLevel(const RegCostos& costs, const TTemplateLot& lot) const {
  RegUnPrecio level;
  // With both a factor and an imported price the lot is repriced, 10 at 36 giving 360, and the
  // taxes are computed anew. Otherwise the lot's stored amounts serve, less a tax the product does
  // not have.
  if (rules_.FactorAplicar > Currency() && lot.PrecioImportado > Currency()) {
    level.SinImpuesto = Cut(lot.PrecioImportado * rules_.FactorAplicar);
    level.MtoImpuesto1 = GetImpuesto(costs, 1, level.SinImpuesto);
    level.MtoImpuesto2 = GetImpuesto(costs, 2, level.SinImpuesto);
  } else {
    level.SinImpuesto = lot.PrecioSinImpuesto;
    level.MtoImpuesto1 = Has(costs, 1) ? lot.MtoImpuesto1 : Currency();
    level.MtoImpuesto2 = Has(costs, 2) ? lot.MtoImpuesto2 : Currency();
  }
  level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
  return level;
}

void TTemplatePrices::SetLot(TTemplateLine& line, const TTemplateLot& lot, bool reloaded) const {
  line.OrigenAutoInc = lot.Random;
  line.CodePresenta = lot.Lote;
  const RegUnPrecio level = LotLevel(line.CostoOrigen, lot);
  for (RegCostos* costs : {&line.CostoProducto, &line.CostoOrigen}) {
    // Stands before the reload test so that both records get the lot's cost even when the working
    // prices are skipped.
    costs->CostoPromedioBs = lot.Costo;
    if (reloaded && costs == &line.CostoProducto) continue;
    for (RegUnPrecio& price : costs->Precios) {
      price.SinImpuesto = level.SinImpuesto;
      price.MtoImpuesto1 = level.MtoImpuesto1;
      price.MtoImpuesto2 = level.MtoImpuesto2;
      price.TotalPrecio = level.TotalPrecio;
    }
  }
}

TTemplateLine TTemplatePrices::ReloadLine(const TTemplateProduct& product, const TStoredTemplateLine& row,
                                          const TTemplatePresentation* presentation, const TTemplateLot* lot,
                                          bool manual) const {
  TTemplateLine line = NewLine(product, row.Cantidad);
  // NewLine may have cut the fraction; the stored quantity is put back unchanged.
  line.Cantidad = row.Cantidad;
  line.OldNodo = row.Auto;
  line.CodePresenta = row.CodePresenta;
  line.OrigenAutoInc = row.OrigenAuto;
  if (presentation != nullptr) SetPresentation(line, *presentation, true);
  if (lot != nullptr) SetLot(line, *lot, true);
  // SetPresentation and SetLot overwrite this code, so the stored one is restored. The origin
  // number they set stays.
  line.CodePresenta = row.CodePresenta;
  for (int L = 0; L < kPriceLevels; ++L) {
    RegUnPrecio& p = line.CostoProducto.Precios[L];
    // Manual templates keep their saved prices, the others take the current ones. This has to
    // follow SetPresentation and SetLot, which bring the origin record up to date. That record is
    // not replaced by the saved prices, so a manual line can still be reset.
    const RegUnPrecio& from = manual ? row.Costos[L] : line.CostoOrigen.Precios[L];
    p.SinImpuesto = from.SinImpuesto;
    p.MtoImpuesto1 = from.MtoImpuesto1;
    p.MtoImpuesto2 = from.MtoImpuesto2;
    p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  }
  return line;
}

TPriceSet TTemplatePrices::UpgradePrecioPlantilla(const std::vector<TTemplateLine>& lines) const {
  TPriceSet set{};
  for (int L = 0; L < kPriceLevels; ++L) {
    RegUnPrecio& out = set[L];
    Currency base1, base2, tax1, tax2;
    for (const TTemplateLine& line : lines) {
      const RegUnPrecio& p = line.CostoProducto.Precios[L];
      const Currency amount = p.SinImpuesto * line.Cantidad;
      out.SinImpuesto += amount;
      const Currency t1 = p.MtoImpuesto1 * line.Cantidad, t2 = p.MtoImpuesto2 * line.Cantidad;
      if (rules_.Impuesto1) tax1 += t1;
      if (rules_.Impuesto2) tax2 += t2;
      // A line enters a tax's base only if it bears that tax, so exempt lines do not raise the tax
      // computed on the base.
      if (rules_.Impuesto1 && t1 > Currency()) base1 += amount;
      if (rules_.Impuesto2 && t2 > Currency()) base2 += amount;
    }
    // Taxing the summed base can differ by cents from summing the line taxes. At two decimals, two
    // lines of 10.03 at 16 % have 1.60 each, 3.20 together, while 20.06 at 16 % gives 3.21. A
    // fixed tax has no rate to apply, so its sum is kept.
    auto on_base = [&](int k, Currency base, Currency summed) {
      if (!rules_.SobreBaseImponible || !Percent(k)) return summed;
      return base > Currency() ? Cut(base * Rate(k) / kCien) : Currency();
    };
    out.MtoImpuesto1 = on_base(1, base1, tax1);
    out.MtoImpuesto2 = on_base(2, base2, tax2);
    out.TotalPrecio = out.SinImpuesto + out.MtoImpuesto1 + out.MtoImpuesto2;
  }
  return set;
}

// Gives the cost of the whole template, quantity times unit cost added up; it is not divided by
// the quantities, and it is not rounded.
Currency TTemplatePrices::CostoPromedio(const std::vector<TTemplateLine>& lines) const {
  Currency sum;
  for (const TTemplateLine& line : lines) sum += line.Cantidad * line.CostoProducto.CostoPromedioBs;
  return sum;
}

TTemplatePrices::TAjuste TTemplatePrices::RecalcularPrecioPlantilla(std::vector<TTemplateLine>& lines, int level,
                                                                     Currency target) const {
  // The level is checked before it indexes the price set below.
  if (lines.empty() || level < 0 || level >= kPriceLevels) return TAjuste::SinLineas;
  const Currency current = UpgradePrecioPlantilla(lines)[level].SinImpuesto;
  // A zero price gives no ratio to scale by and would be the divisor in the next step.
  if (current == Currency()) return TAjuste::PrecioEnCero;
  // The change in per cent: from 200 to 220 is 10, so a line at 50 goes to 55.
  const Currency c = target / current * kCien - kCien;
  if (c == Currency()) return TAjuste::SinCambio;
  Currency d;
  for (TTemplateLine& line : lines) {
    Currency& price = line.CostoProducto.Precios[level].SinImpuesto;
    price += Cut(c * price / kCien);
    d += price * line.Cantidad;
  }
  // What rounding the lines left over, positive when they exceed the target. Three single units at
  // 10.00 aimed at 40 become 13.33 each, or 39.99, so the difference is -0.01 and one line goes to
  // 13.34.
  const Currency f = Cut(d - target);
  if (f != Currency()) AsignarMtoCuadre(lines, level, f);
  // Taxes wait until the difference is placed, since that can still move a price. A tax at zero
  // stays zero, which keeps an untaxed line untaxed.
  for (TTemplateLine& line : lines) {
    RegUnPrecio& p = line.CostoProducto.Precios[level];
    if (p.MtoImpuesto1 > Currency()) p.MtoImpuesto1 = CalcularImpuesto(1, line.PorcentIVA1, p.SinImpuesto);
    if (p.MtoImpuesto2 > Currency()) p.MtoImpuesto2 = CalcularImpuesto(2, line.PorcentIVA2, p.SinImpuesto);
    p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  }
  return TAjuste::Ajustado;
}

// Places the whole difference on one line, and a negative one raises its price. The comparison
// keeps the price above zero, and when no line can take it the lines stay unchanged and the result
// is false.
bool TTemplatePrices::AsignarMtoCuadre(std::vector<TTemplateLine>& lines, int level, Currency f) const {
  for (TTemplateLine& line : lines) {
    Currency& price = line.CostoProducto.Precios[level].SinImpuesto;
    // A quantity of one is preferred because the sum then moves by exactly the difference, with no
    // division.
    if (line.Cantidad == kUno && price > f) {
      price -= f;
      return true;
    }
  }
  for (TTemplateLine& line : lines) {
    if (line.Cantidad == Currency()) continue;
    Currency& price = line.CostoProducto.Precios[level].SinImpuesto;
    // With other quantities the price moves by a share: 0.02 over quantity 2 takes 0.01 off. Zero
    // quantities were skipped, as they would be the divisor.
    const Currency share = f / line.Cantidad;
    if (price > share) {
      price -= share;
      return true;
    }
  }
  return false;
}

// Resets prices and taxes alone; cost, quantity and codes of the line stay as they are.
void TTemplatePrices::RestablecerPrecios(std::vector<TTemplateLine>& lines) const {
  for (TTemplateLine& line : lines) {
    for (int L = 0; L < kPriceLevels; ++L) {
      RegUnPrecio& p = line.CostoProducto.Precios[L];
      const RegUnPrecio& o = line.CostoOrigen.Precios[L];
      p.SinImpuesto = o.SinImpuesto;
      p.MtoImpuesto1 = o.MtoImpuesto1;
      p.MtoImpuesto2 = o.MtoImpuesto2;
      p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
    }
  }
}

TPriceSet TTemplatePrices::LoadPreciosActuales(const std::vector<TStoredTemplateLine>& lines,
                                               ITemplatePriceSource& source) const {
  TPriceSet set{};
  std::array<Currency, kPriceLevels> base1{}, base2{};
  for (const TStoredTemplateLine& line : lines) {
    const auto product = source.Product(line.Producto);
    // A line whose product, lot or presentation is not found adds nothing, and the other lines are
    // still summed.
    if (!product) continue;
    const Currency q = line.Cantidad;
    const RegCostos& costs = product->Costos;
    // Per level: price, taxes 1 and 2, and whether each counts to its base.
    auto add = [&](int L, Currency price, Currency t1, Currency t2, bool in1, bool in2) {
      set[L].SinImpuesto += q * price;
      set[L].TotalPrecio += q * (price + t1 + t2);
      if (rules_.Impuesto1 && rules_.PorcentImpuesto1 && in1) base1[L] += q * price;
      if (rules_.Impuesto2 && rules_.PorcentImpuesto2 && in2) base2[L] += q * price;
    };
    if (product->Manejo == 1) {
      const auto lot = source.Lot(line.Producto, line.CodePresenta, line.OrigenAuto);
      if (!lot) continue;
      // A lot has one price, so the same figures go to all levels, as with a presentation. Whether
      // it counts to a base depends on the product's tax here, and on the tax amount itself in the
      // other two cases.
      const RegUnPrecio p = LotLevel(costs, *lot);
      for (int L = 0; L < kPriceLevels; ++L)
        add(L, p.SinImpuesto, p.MtoImpuesto1, p.MtoImpuesto2, Has(costs, 1), Has(costs, 2));
    } else if (product->Manejo == 0 && !line.CodePresenta.empty()) {
      const auto p = source.Presentation(line.Producto, line.CodePresenta);
      if (!p) continue;
      for (int L = 0; L < kPriceLevels; ++L)
        add(L, p->PrecioDesc, p->MtoImpuesto1, p->MtoImpuesto2, p->MtoImpuesto1 > Currency(),
            p->MtoImpuesto2 > Currency());
    } else {
      for (int L = 0; L < kPriceLevels; ++L) {
        const RegUnPrecio& p = costs.Precios[L];
        add(L, p.SinImpuesto, p.MtoImpuesto1, p.MtoImpuesto2, p.MtoImpuesto1 > Currency(),
            p.MtoImpuesto2 > Currency());
      }
    }
  }
  // Replaces the totals gathered so far with ones taxed on the summed bases. Without this option
  // the two tax fields stay zero and the taxes are contained in TotalPrecio alone.
  if (rules_.SobreBaseImponible) {
    for (int L = 0; L < kPriceLevels; ++L) {
      RegUnPrecio& p = set[L];
      p.MtoImpuesto1 = base1[L] > Currency() ? Cut(base1[L] * rules_.MtoIva1 / kCien) : Currency();
      p.MtoImpuesto2 = base2[L] > Currency() ? Cut(base2[L] * rules_.MtoIva2 / kCien) : Currency();
      p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
    }
  }
  return set;
}

// Gives unit prices, with no quantity applied. A missing lot or presentation falls back to the
// product's own prices, where LoadPreciosActuales would skip the line; only a missing product
// gives no result.
std::optional<TPriceSet> TTemplatePrices::LoadPreciosParte(const TStoredTemplateLine& line,
                                                           ITemplatePriceSource& source) const {
  const auto product = source.Product(line.Producto);
  if (!product) return std::nullopt;
  TPriceSet set = product->Costos.Precios;
  if (product->Manejo == 1) {
    const auto lot = source.Lot(line.Producto, line.CodePresenta, line.OrigenAuto);
    if (lot) set.fill(LotLevel(product->Costos, *lot));
  } else if (product->Manejo == 0 && !line.CodePresenta.empty()) {
    const auto p = source.Presentation(line.Producto, line.CodePresenta);
    if (p) {
      RegUnPrecio level;
      level.SinImpuesto = p->PrecioDesc;
      level.MtoImpuesto1 = p->MtoImpuesto1;
      level.MtoImpuesto2 = p->MtoImpuesto2;
      level.TotalPrecio = level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2;
      set.fill(level);
    }
  }
  return set;
}
