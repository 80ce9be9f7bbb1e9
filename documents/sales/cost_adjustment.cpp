/*
 * Works on a copy of a sale's prices, so the user can try new ones before the sale changes. Load
 * builds a node per line, with costs drawn from a TCostAdjustmentSource; the price setters then
 * rewrite nodes and pass through RecalcularIVA, which keeps price and taxes consistent. Nodes hold
 * local amounts: GetThePrice and GetTheCosto turn them into the shown currency, and ConvertPrecio
 * brings typed amounts back. EsExtranjera, MonedaExt and SourceFactor must be set before Load,
 * since the foreign costs are worked out there. Aplicar copies changed nodes into the sale's
 * lines, while Restablecer refills them from those lines.
 */
#include "documents/sales/cost_adjustment.h"

#include <exception>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/sales/lookup_prices.h"
#include "engine/dataset/nuxtor_table.h"

namespace {
const Currency kZero;
const Currency kHundred = Currency::FromInteger(100);
}  // namespace

// --- Tables ---

std::optional<TCostAdjustmentSource::TLotCost> TCostAdjustmentTables::LotCost(const std::string& code,
                                                                             const std::string& lot,
                                                                             int32_t random) {
  // This table is shared through the data modules, so it is neither opened nor closed here; when
  // it is not active the lot counts as not found.
  nuxtor::TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return std::nullopt;
  TTableStateGuard guard(lots);
  // FindKey matches its three values against the current index, so the index has to be in place
  // before the search.
  if (lots.IndexName() != "") lots.SetIndexName("");
  if (!lots.FindKey({nuxtor::Variant(code), nuxtor::Variant(lot), nuxtor::Variant(random)})) return std::nullopt;
  TLotCost found;
  found.Costo = lots.FieldByName("FL_COSTO")->AsCurrency();
  found.CostoImportado = lots.FieldByName("FL_COSTOIMPORTADO")->AsCurrency();
  return found;
}

std::optional<RegCostos> TCostAdjustmentTables::FixedCosts(const std::string& code) {
  return TLookupPriceTables(modules_).ReadCostos(code);
}

// Scans a table instance of its own, leaving no shared cursor moved, and compares codes as trimmed
// text. A code that is not found leaves the factor at 0, and DivCero then turns every amount
// divided by it into 0.
Currency TCostAdjustmentTables::CurrencyFactor(int32_t currency) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable table;
  modules_.SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  const std::string code = std::to_string(currency);
  Currency factor;
  for (table.First(); !table.Eof(); table.Next()) {
    if (TrimI(table.FieldByName("FM_CODE")->AsString(), false, '\0') != code) continue;
    factor = table.FieldByName("FM_FACTOR")->AsCurrency();
    break;
  }
  table.Close();
  return factor;
}

// --- Loading ---

void CostAdjustment::Load(const std::vector<RegItemsProducto*>& lines, TCostAdjustmentSource& source,
                          const std::string& local_currency) {
  lines_.clear();
  nodes_.clear();
  // Null entries are skipped, so index i counts the loaded lines and may differ from the position
  // in the caller's vector. The pointers are kept, not the records: the lines must stay alive and
  // in place as long as this object uses them.
  for (RegItemsProducto* line : lines) {
    if (line == nullptr) continue;
    // Runs before the line's costs are read because GetCostoImportado compares against
    // MonedaReferencia. Once a currency is chosen, later lines in other currencies do not replace
    // it.
    if (MonedaReferencia == 0 && std::to_string(line->MonedaOriginalProd) != local_currency) {
      MonedaReferencia = line->MonedaOriginalProd;
      FactorReferencia = source.CurrencyFactor(MonedaReferencia);
    }
    lines_.push_back(line);
    TNodoAjustePrecio node;
    node.Code = line->Code.str();
    node.Precio = line->PrecioConDescuento;
    node.IVA1 = line->MontoImpuesto1;
    node.IVA2 = line->MontoImpuesto2;
    node.PrecioIVA = line->PrecioDeVenta;
    // A lot line takes its costs from its lot alone; if the lot is not found they stay 0, with no
    // fallback to the product's fixed costs.
    if (line->_SourceItem == 1) {
      if (const auto lot = source.LotCost(line->RealCode.str(), line->NloteMatriz.str(), line->RandomLote)) {
        // A lot has a single local cost, so the average, current and reference views show the same
        // figure.
        node.Costo = node.CostoActual = node.CostoRefere = lot->Costo;
        node.CostoExt = GetCostoImportado(*line, lot->Costo, lot->CostoImportado);
      }
    } else if (const auto costs = source.FixedCosts(line->RealCode.str())) {
      node.Costo = costs->CostoPromedioBs;
      node.CostoActual = costs->CostoActualBs;
      node.CostoRefere = Currency::FromDouble(costs->CostoReferencia);
      node.CostoExt = GetCostoImportado(*line, costs->CostoPromedioBs, costs->CostoActualEx);
    }
    nodes_.push_back(node);
  }
}

bool CostAdjustment::AnyChanged() const {
  for (const TNodoAjustePrecio& node : nodes_) {
    if (node.HasChanged) return true;
  }
  return false;
}

// --- Accessors ---

Currency CostAdjustment::Cut(Currency value) const {
  return TruncDecimalAllow(true, value, Settings().DecimalAllowMto, true);
}

// Kind 0 gives the whole line, any other kind one sold unit. With Cantidad 2, CantDescarga 3 and a
// detail sale from a Capacity of 12, kind 0 gives 6 ÷ 12 = 0.5 and kind 1 gives 3 ÷ 12 = 0.25.
Currency CostAdjustment::GetRealCantidad(int i, int kind) const {
  const RegItemsProducto& line = Line(i);
  Currency q = kind == 0 ? line.Cantidad * line.CantDescarga : line.CantDescarga;
  if (line.VentaDetallada) q = DivCero(q, line.Capacity);
  return q;
}

Currency CostAdjustment::GetThePrice(int i, int kind) const {
  const TNodoAjustePrecio& node = Node(i);
  Currency value = kind == 0 ? node.Precio : kind == 1 ? node.PrecioIVA : kZero;
  if (ForeignView()) value = Cut(DivCero(value, FactorReferencia));
  return value;
}

// A foreign sale shows CostoExt whatever the kind. In the reference view, a product priced in that
// very currency also uses its stored foreign cost, and only the others are divided by the factor.
Currency CostAdjustment::GetTheCosto(int i, int kind) const {
  const TNodoAjustePrecio& node = Node(i);
  if (EsExtranjera) return node.CostoExt;
  if (ForeignView()) {
    if (Line(i).MonedaOriginalProd == MonedaReferencia) return node.CostoExt;
    return Cut(DivCero(kind == 0 ? node.Costo : node.CostoActual, FactorReferencia));
  }
  switch (kind) {
    case 0: return node.Costo;
    case 1: return node.CostoActual;
    case 2: return node.CostoRefere;
    default: return kZero;
  }
}

// The inverse of the division in GetThePrice: with a factor of 36, a shown 2.50 is stored as
// 90.00. Outside the reference view the amount passes through uncut.
Currency CostAdjustment::ConvertPrecio(Currency shown) const {
  return ForeignView() ? Cut(shown * FactorReferencia) : shown;
}

// The stored foreign cost is used only if the product's currency is the one being compared;
// otherwise the local cost is divided by the sale's factor, giving 0 when that factor is 0.
Currency CostAdjustment::GetCostoImportado(const RegItemsProducto& line, Currency local, Currency foreign) const {
  const int32_t compared = EsExtranjera ? MonedaExt : MonedaReferencia;
  if (line.MonedaOriginalProd == compared) return foreign;
  return Cut(DivCero(local, SourceFactor));
}

Currency CostAdjustment::PorCantidad(int i, int kind, Currency value) const {
  // The capacity divides last, so a unit of a package of 12 at 12.00 costs
  // 1.00 and not 12 × 0.0833.
  const RegItemsProducto& line = Line(i);
  const Currency q = kind == 0 ? line.Cantidad * line.CantDescarga : line.CantDescarga;
  if (!line.VentaDetallada) return value * q;
  return line.Capacity == kZero ? kZero : Currency::MulDiv(value, q, line.Capacity);
}

Currency CostAdjustment::ShownCosto(int i) const { return PorCantidad(i, 1, GetTheCosto(i, Costos)); }

TAjusteFila CostAdjustment::Fila(int i) const {
  TAjusteFila row;
  row.Precio = GetThePrice(i, Precios);
  row.Costo = ShownCosto(i);
  // Profit and margin start from the price without tax even when the row shows prices with tax, so
  // switching the tax view does not change them.
  const Currency sin_iva = GetThePrice(i, 0);
  row.Utilidad = sin_iva - row.Costo;
  row.Margen = GetEsquemaUtilidad(1, row.Costo, sin_iva, kZero);
  return row;
}

// A cost of 75 against a price of 100 gives 100 − 75 = 25. A price of 0 returns 100 without
// dividing.
Currency CostAdjustment::MargenReporte(int i) const {
  const Currency price = GetThePrice(i, 0);
  return price == kZero ? kHundred : kHundred - Currency::MulDiv(ShownCosto(i), kHundred, price);
}

// Only Monto follows the tax view. Both costs are totalled whichever cost kind is selected, and
// the profits are measured against SinIVA.
TAjusteTotales CostAdjustment::Totales() const {
  TAjusteTotales t;
  for (int i = 0; i < Count(); ++i) {
    const Currency q = Line(i).Cantidad;
    t.Monto += q * GetThePrice(i, Precios);
    t.SinIVA += q * GetThePrice(i, 0);
    t.CostoP += PorCantidad(i, 0, GetTheCosto(i, 0));
    t.CostoA += PorCantidad(i, 0, GetTheCosto(i, 1));
  }
  t.UtilidadP = t.SinIVA - t.CostoP;
  t.PorcentP = GetEsquemaUtilidad(1, t.CostoP, t.SinIVA, kZero);
  t.UtilidadA = t.SinIVA - t.CostoA;
  t.PorcentA = GetEsquemaUtilidad(1, t.CostoA, t.SinIVA, kZero);
  return t;
}

// --- Taxes ---

Currency CostAdjustment::GetIVA(bool percent, Currency rate, Currency amount) const {
  // A percentage is applied to the amount and cut; otherwise the rate is itself the tax per unit,
  // whatever the price.
  return percent ? Cut(Currency::MulDiv(amount, rate, kHundred)) : rate;
}

// View 1 works backwards from con_iva; any other view ignores it and taxes node.Precio as it
// stands.
void CostAdjustment::RecalcularIVA(int i, Currency con_iva, int view) {
  TNodoAjustePrecio& node = Node(i);
  const RegItemsProducto& line = Line(i);
  node.IVA1 = node.IVA2 = kZero;
  const auto taxes = [&] {
    if (line.IVA1 > kZero) node.IVA1 = GetIVA(line.IVA1PORCENT, line.IVA1, node.Precio);
    if (line.IVA2 > kZero) node.IVA2 = GetIVA(line.IVA2PORCENT, line.IVA2, node.Precio);
  };
  if (view != 1) {
    taxes();
  } else {
    Currency pct, fixed;
    (line.IVA1PORCENT ? pct : fixed) += line.IVA1;
    (line.IVA2PORCENT ? pct : fixed) += line.IVA2;
    // Fixed taxes come off first because the percentages apply to the net price alone: 121 with a
    // fixed 5 and 16% leaves 116, and 116 × 100 ÷ 116 = 100.
    Currency base = con_iva;
    if (fixed > kZero) base -= fixed;
    if (pct > kZero) base = Cut(Currency::MulDiv(base, kHundred, pct + kHundred));
    node.Precio = base;
    taxes();
    const Currency sum = node.Precio + node.IVA1 + node.IVA2;
    if (CompareNumber(sum, con_iva, 1)) {
      const Currency d = con_iva - sum;
      // The cuts can leave the parts short of the price asked for, and the tax absorbs the
      // difference. With two decimals, 11.64 at 16% splits into 10.03 + 1.60 = 11.63, so the tax
      // becomes 1.61. IVA2 is touched only when IVA1 is 0.
      if (node.IVA1 > kZero) {
        node.IVA1 = Cut(node.IVA1 + d);
      } else if (node.IVA2 > kZero) {
        node.IVA2 = Cut(node.IVA2 + d);
      }
    }
  }
  // Rebuilt from its parts rather than copied from con_iva, so the sum holds even where no tax
  // could absorb the difference.
  node.PrecioIVA = node.Precio + node.IVA1 + node.IVA2;
}

// --- Changing prices ---

bool CostAdjustment::UpdatePrecioItem(std::string_view text, int i) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(text, 0), value)) return false;
  TNodoAjustePrecio& node = Node(i);
  try {
    if (text.find('%') != std::string_view::npos) {
      // A price of four decimals would show one amount and total another.
      node.Precio = Cut(ConvertPrecio(GetEsquemaUtilidad(0, ShownCosto(i), kZero, value)));
      // A margin yields a price without tax in either tax view, hence the explicit view 0 here.
      RecalcularIVA(i, node.PrecioIVA, 0);
    } else {
      (Precios == 1 ? node.PrecioIVA : node.Precio) = ConvertPrecio(value);
      RecalcularIVA(i, node.PrecioIVA);
    }
  } catch (const std::exception&) {
    return false;  // an amount past the Currency range: the node stays as far as it got
  }
  node.HasChanged = true;
  return true;
}

void CostAdjustment::UpdatexMargen(std::string_view text) {
  // A row that refuses the value does not stop the rows after it.
  for (int i = 0; i < Count(); ++i) UpdatePrecioItem(text, i);
}

// Works in two passes: ScaleTo changes every line in proportion, then IgualarTotales places what
// rounding left on one or two lines.
void CostAdjustment::MakeAjusteXTotal(Currency target) {
  // The old total as the label shows it (two decimals).
  const Currency old = Totales().Monto.RoundTo(2);
  try {
    ScaleTo(old, target);
  } catch (const std::exception&) {
    // A target past the Currency range: the lines keep what they reached.
  }
  const Currency total = Totales().Monto;
  if (CompareNumber(total, target, 1)) IgualarTotales(total - target, target);
}

void CostAdjustment::ScaleTo(Currency old, Currency target) {
  for (int i = 0; i < Count(); ++i) {
    const Currency q = Line(i).Cantidad;
    const Currency p = GetThePrice(i, Precios);
    // target × (q × p ÷ old) ÷ q, with one division at the end so no share
    // is cut to four decimals first.
    const Currency unit = q == kZero || old == kZero ? kZero : Currency::MulDiv(target, p, old);
    TNodoAjustePrecio& node = Node(i);
    (Precios == 1 ? node.PrecioIVA : node.Precio) = Cut(ConvertPrecio(unit));
    RecalcularIVA(i, node.PrecioIVA);
    node.HasChanged = true;
  }
}

void CostAdjustment::IgualarTotales(Currency diff, Currency target) {
  int e = -1, d = -1;
  Currency best;
  // Picks the dearest line for the price step, the first one on a tie, and the taxed line with the
  // smallest quantity for the tax step, where a cent per unit moves the total least.
  for (int i = 0; i < Count(); ++i) {
    const Currency price = GetThePrice(i, Precios);
    if (price > best) best = price, e = i;
    if (Node(i).IVA1 > kZero && (d < 0 || Line(i).Cantidad < Line(d).Cantidad)) d = i;
  }
  if (e < 0) return;
  // The difference is in the shown currency; the nodes hold local amounts.
  TNodoAjustePrecio& ne = Node(e);
  Currency& price = Precios == 1 ? ne.PrecioIVA : ne.Precio;
  // A total 0.03 too high on a quantity of 3 lowers the unit price by 0.01; a negative difference
  // raises it.
  price = Cut(price - ConvertPrecio(DivCero(diff, Line(e).Cantidad)));
  RecalcularIVA(e, ne.PrecioIVA);
  const Currency total = Totales().Monto;
  // Only a total with tax moves with a tax amount: without tax the step would
  // leave the total as it was and the line's tax off its rate.
  if (d >= 0 && Precios == 1 && CompareNumber(total, target, 1) && !EsExtranjera) {
    TNodoAjustePrecio& nd = Node(d);
    nd.IVA1 = Cut(nd.IVA1 - ConvertPrecio(DivCero(total - target, Line(d).Cantidad)));
    // Summed directly, since RecalcularIVA would compute the tax from its rate again and undo the
    // step above.
    nd.PrecioIVA = nd.Precio + nd.IVA1 + nd.IVA2;
  }
}

// The values come from the sale's lines, so after Aplicar this brings back the applied prices, not
// the earlier ones. Costs are left alone because no price change touches them.
void CostAdjustment::Restablecer() {
  for (int i = 0; i < Count(); ++i) {
    TNodoAjustePrecio& node = Node(i);
    if (!node.HasChanged) continue;
    const RegItemsProducto& line = Line(i);
    node.Precio = line.PrecioConDescuento;
    node.IVA1 = line.MontoImpuesto1;
    node.IVA2 = line.MontoImpuesto2;
    node.PrecioIVA = line.PrecioDeVenta;
    node.HasChanged = false;
  }
}

void CostAdjustment::Aplicar() {
  for (int i = 0; i < Count(); ++i) {
    const TNodoAjustePrecio& node = Node(i);
    if (!node.HasChanged) continue;
    RegItemsProducto& line = Line(i);
    // The new price is already final, so the discounts are cleared and the prices before and after
    // discount are made equal.
    line.DescuentoParcial = kZero;
    line.DescuentoParcialMonto = kZero;
    line.PrecioSinDescuento = node.Precio;
    line.PrecioConDescuento = node.Precio;
    line.MontoImpuesto1 = node.IVA1;
    line.MontoImpuesto2 = node.IVA2;
    line.PrecioDeVenta = node.PrecioIVA;
    line.CostoPrecio = UpdateCIVA ? node.PrecioIVA : node.Precio;
  }
  // Set even when no node had changed; the nodes also keep HasChanged.
  UpdateDone = true;
}

// --- Captions ---

std::string CostAdjustment::FactorCaption() const {
  return "Factor Cambio : " + TrimI(Format("%10.2N", {FactorReferencia}), false, '\0');
}

std::string CostAdjustment::TotalCaption() const {
  return Precios == 1 ? "Total con Impuesto :" : "Total Bruto :";
}

std::string CostAdjustment::CostoTitle() const {
  switch (Costos) {
    case 1: return "Costo Actual";
    case 2: return "Costo de Referencia";
    default: return "Costo Promedio";
  }
}

std::array<int, 6> AlignTitulosWidths(int form_width) {
  // Ratios in thousandths, and the caps.
  static constexpr std::array<int, 6> kRatio{148, 156, 193, 193, 193, 110};
  static constexpr std::array<int, 6> kCap{100, 105, 90, 90, 90, 65};
  std::array<int, 6> widths{};
  // The first 14 pixels lost to the caps are not handed out again. At a width of 600 the capped
  // sections lose 25 + 25 + 25 + 1 = 76, leaving 62: the first section grows by 12 to 100 and the
  // second by 49 to 142.
  int excess = -14;
  for (int i = 0; i < 6; ++i) {
    const int width = static_cast<int>(static_cast<int64_t>(form_width) * kRatio[i] / 1000);
    widths[i] = width;
    if (width > kCap[i]) {
      excess += width - kCap[i];
      widths[i] = kCap[i];
    }
  }
  if (excess >= 1) {
    widths[0] += excess * 2 / 10;
    widths[1] += excess * 8 / 10;
  }
  return widths;
}
