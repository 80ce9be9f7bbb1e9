/*
 * Works out what one sold unit costs and decides whether its price may stand. OkPrecioDeVenta is
 * the main path: it takes the product's cost, or the sum of a composite's parts, scales it to the
 * units discharged, then runs either the below-cost or the minimum-price check, both of which end
 * in the supervisor's key. The parts come through TCompositeParts, whose table version reads under
 * state guards. The switches, Options and ItemIndex are read at the moment of each check, so they
 * must be set before it.
 */
#include "documents/sales/price_validation.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr uint8_t kMayor = 2;  // CompareNumber: greater, after cutting both

}  // namespace

// ---- Tables.

std::vector<TParteCosto> TCompositePartsTables::PartesNormal(const std::string& code) {
  std::vector<TParteCosto> parts;
  TNUXTORTable& composites = modules_.InventarioFiles.FC_COMPUESTOS;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // With either table closed the list is empty, and GetCostoRealCompuesto then sums to zero.
  if (!composites.Active() || !products.Active()) return parts;
  TTableStateGuard composite_state(composites);
  TTableStateGuard product_state(products);
  composites.SetIndexName("FI_KEYPARTE");
  // The range applies to the current index, so the index is set first. The same code as both
  // bounds keeps the loop on this composite's rows.
  composites.SetRange({Variant(code)}, {Variant(code)});
  products.SetIndexName("");
  for (composites.First(); !composites.Eof(); composites.Next()) {
    if (!composites.FieldByName("FC_VISIBLE")->AsBoolean()) continue;
    const std::string part = composites.FieldByName("FC_CODIGOP")->AsString();
    if (!products.FindKey({Variant(part)})) continue;
    // Parts taken from the definition are reported without serials; only stored document rows
    // carry that flag.
    parts.push_back({part, composites.FieldByName("FC_CANTIDAD")->AsCurrency(), false});
  }
  return parts;
}

std::vector<TParteCosto> TCompositePartsTables::PartesDocumento(int32_t operation, int32_t line_key) {
  std::vector<TParteCosto> parts;
  TNUXTORTable& stored = modules_.DataModuleTrans.FTI_PARTES;
  if (!stored.Active()) return parts;
  TTableStateGuard guard(stored);
  stored.SetIndexName("");
  // Bounds on the operation and line key alone, so every part stored under that line falls in the
  // range.
  stored.SetRange({Variant(operation), Variant(line_key)}, {Variant(operation), Variant(line_key)});
  for (stored.First(); !stored.Eof(); stored.Next())
    parts.push_back({stored.FieldByName("FDC_CODEPARTE")->AsString(),
                     stored.FieldByName("FDC_CANTIDADPRODUCTO")->AsCurrency(),
                     stored.FieldByName("FDC_USASERIALES")->AsBoolean()});
  return parts;
}

std::optional<RegCostos> TCompositePartsTables::CostosParte(const std::string& code) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return std::nullopt;
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return std::nullopt;
  RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costs);
  return costs;
}

// ---- Rules.

const TRegDetallePrecios* TPriceValidation::Selected() const {
  // One null result covers no list, no selection (−1) and an index past the end, so callers need a
  // single test.
  if (Options == nullptr || ItemIndex < 0 || ItemIndex >= static_cast<int32_t>(Options->size())) return nullptr;
  return &(*Options)[ItemIndex];
}

bool TPriceValidation::NoEsUnaOferta(uint8_t origin) {
  return origin != OrigenConvenioPrecio && origin != OrigenConvenioDescuento && origin != OrigenNivelDepartamento &&
         origin != OrigenOferta && origin != OrigenPresentacion;
}

bool TPriceValidation::ValidarClavePrecio() {
  // The order matters: without AllowPassWord the prompt is never shown, and an unset Supervisor
  // counts as a refusal.
  if (AllowPassWord && Supervisor && Supervisor(kClaveRequerida)) return true;
  if (PrecioNoValido) PrecioNoValido();
  return false;
}

bool TPriceValidation::AprobarDebajoMinimo(Currency price) {
  const TRegDetallePrecios* option = Selected();
  if (AllowPrecioMinimo || option == nullptr) return true;
  Currency minimum;
  // With levels at 10, 9 and 8 and the first one selected, the minimum is 8, not 10.
  if (option->Origen == OrigenNivel) {
    // The lowest level price (the selected option is one of them).
    minimum = option->Precio;
    for (const TRegDetallePrecios& other : *Options)
      if (other.Origen == OrigenNivel) minimum = std::min(minimum, other.Precio);
  } else {
    // Descuento is a percentage or an amount, as PorcentD tells. As an amount, a price of 50 with
    // a discount of 5 gives a minimum of 45.
    const Currency discount =
        option->PorcentD ? CutMonto(Currency::MulDiv(option->Precio, option->Descuento, kCien)) : option->Descuento;
    minimum = option->Precio - discount;
  }
  // Only a minimum above the price asks for the key; a price equal to the minimum passes.
  if (!CompareNumber(minimum, price, kMayor)) return true;
  return ValidarClavePrecio();
}

// The line's current costs are scaled in place, so for a plain product not brought from a source
// they must hold the cost of one whole unit on entry.
bool TPriceValidation::OkPrecioDeVenta(RegItemsProducto& line, bool from_source) {
  Currency cost;
  if (line.TipoProducto == 2) {
    // The parts yield the cost and the current cost in CostoActualMonedaBs only, so the dollar
    // figure is cleared rather than left from an earlier product.
    cost = GetCostoRealCompuesto(line.PartesUsanSeriales, from_source, line.RealCode.str(), line.AutoIncOrigen,
                                 line.RandomPosTran, line.CostoActualMonedaBs);
    line.CostoActualMonedaUS = Currency();
  } else {
    cost = line.CostoReal;
    if (from_source) {
      line.CostoActualMonedaBs = context_.Data.CostoActualNacional;
      line.CostoActualMonedaUS = context_.Data.CostoActualDolares;
    }
  }
  // The cost of the unit sold: a part of a package, or several units.
  if (line.VentaDetallada) {
    // Takes the discharged share of a package: a cost of 60 with capacity 12 and 3 discharged
    // gives 15. A zero capacity gives zero instead of a division by zero.
    auto unit = [&line](Currency value) {
      return line.Capacity == Currency() ? Currency()
                                         : CutMonto(Currency::MulDiv(value, line.CantDescarga, line.Capacity));
    };
    cost = unit(cost);
    line.CostoActualMonedaBs = unit(line.CostoActualMonedaBs);
    line.CostoActualMonedaUS = unit(line.CostoActualMonedaUS);
  } else if (line.CantDescarga > Currency::FromInteger(1)) {
    // Whole units multiply: a cost of 4 with 3 units discharged gives 12. At 1 or less the costs
    // stay as they are.
    cost = cost * line.CantDescarga;
    line.CostoActualMonedaBs = line.CostoActualMonedaBs * line.CantDescarga;
    line.CostoActualMonedaUS = line.CostoActualMonedaUS * line.CantDescarga;
  }
  bool answer = true;
  if (!from_source) {
    const Currency price = line.PrecioConDescuento;
    // Just one check runs, so the key is asked at most once: a price below cost that the
    // supervisor accepts is not tested against the minimum. Offers, agreements and the like skip
    // the cost test and go straight to the minimum.
    if (!PrecioMenorPromedio && NoEsUnaOferta(line.OrigenPrice) && CompareNumber(cost, price, kMayor))
      answer = ValidarClavePrecio();
    else
      answer = AprobarDebajoMinimo(price);
  }
  // Stored even when the answer is false, so a refused line still carries its new cost.
  line.RealCostoEnVentas = cost;
  return answer;
}

Currency TPriceValidation::GetCostoRealCompuesto(bool& parts_use_serials, bool from_source, const std::string& code,
                                                 int32_t operation, int32_t line_key, Currency& current_cost) {
  Currency cost;
  current_cost = Currency();
  const bool stored = from_source && AllowDetallePartes;
  const std::vector<TParteCosto> parts = stored ? parts_.PartesDocumento(operation, line_key) : parts_.PartesNormal(code);
  bool any_serials = false;
  for (const TParteCosto& part : parts) {
    any_serials = any_serials || part.UsaSeriales;
    const std::optional<RegCostos> costs = parts_.CostosParte(part.Code);
    // A part without a cost record adds nothing to either sum, though its serials have already
    // been counted.
    if (!costs) continue;
    Currency average = costs->CostoPromedioBs;
    // Converted and cut per part, before the quantity is applied: an average of 100 at factor 4
    // with quantity 2 adds 50. The current cost below stays unconverted.
    if (context_.LaVentaEsImportada()) average = CutMonto(DivCero(average, context_.Moneda.FactorCambio));
    cost += part.Cantidad * average;
    current_cost += part.Cantidad * costs->CostoActualBs;
  }
  // Stored parts can only turn the flag off. Parts from the definition leave it alone, since they
  // never report serials.
  if (stored) parts_use_serials = parts_use_serials && any_serials;
  return cost;
}

void TPriceValidation::ReviewPrecioDeVenta(RegItemsProducto& line, Currency current_cost, Currency cost,
                                           const RegCostos& source, int32_t level, Currency& edit_precio,
                                           Currency& edit_total) const {
  // Both conditions must hold: a line at price 0 whose cost has changed is still re-priced.
  if (line.CostoPrecio == Currency() && line.CostoReal == cost) return;
  // The clamp keeps the index inside the array: level 0 reads the first price set, and a level
  // above kNiveles the last.
  const RegUnPrecio& set = source.Precios[std::clamp(level, 1, kNiveles) - 1];
  line.CostoPrecio = context_.Data.DisplayIVAGrid ? set.TotalPrecio : set.SinImpuesto;
  line.CostoReal = line.RealCostoEnVentas = cost;
  line.CostoActualMonedaBs = current_cost;
  edit_precio = line.CostoPrecio;
  // The total follows the price as displayed: 11.60 with tax and quantity 3 shows 34.80, while
  // PrecioConDescuento keeps the price without tax.
  edit_total = line.CostoPrecio * line.Cantidad;
  line.DescuentoParcial = line.DescuentoParcialMonto = Currency();
  line.PrecioSinDescuento = line.PrecioConDescuento = set.SinImpuesto;
  line.MontoImpuesto1 = set.MtoImpuesto1;
  line.MontoImpuesto2 = set.MtoImpuesto2;
  line.PrecioDeVenta = set.TotalPrecio;
}

bool TPriceValidation::CheckPreciosAManopla(bool precios_a_manopla, Currency edit_precio,
                                            const TPartialDiscount& panel, bool display_iva) {
  if (!precios_a_manopla) return false;
  // Both sides must be the same kind of price; otherwise the tax alone would pass for a typed
  // change.
  return CompareNumber(edit_precio, display_iva ? panel.PrecioFinal : panel.PrecioDescuento, 1);
}
