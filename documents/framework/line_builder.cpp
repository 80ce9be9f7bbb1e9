/*
 * Turns a product record and an accepted entry row into one document line. ProductoLinea first
 * copies the record into a plain struct, so BuildLine itself touches no table. BuildLine then
 * starts from a copy of `base` and overwrites the acceptance fields in a fixed order, because the
 * cost feeds the price and the price feeds both taxes. NuevaClaveLinea stands apart and yields a
 * key that can be passed to BuildLine as `random`.
 */
#include "documents/framework/line_builder.h"

#include <stdexcept>

#include "engine/dataset/dataset.h"

namespace {

// The tax of a line: a percentage of its price, rounded to the amount
// decimals, or the fixed amount itself.
Currency MontoImpuesto(Currency price, Currency tax, bool percent, int32_t decimals) {
  if (!percent) return tax;
  // A price of 250 with a tax of 16 gives 250 * 16 / 100 = 40. A fixed amount has already returned
  // above and so is not rounded.
  return Currency::MulDiv(price, tax, Currency::FromInteger(100)).RoundTo(decimals);
}

}  // namespace

TProductoLinea ProductoLinea(nuxtor::TDataSet& product) {
  TProductoLinea p;
  // A field the record lacks comes back null, and the test on each line below then leaves the
  // struct's default.
  auto field = [&](const char* name) { return product.FindField(name); };
  if (auto* f = field("FI_CODIGO")) p.Codigo = f->AsString();
  if (auto* f = field("FI_SERIALES")) p.Seriales = f->AsBoolean();
  if (auto* f = field("FI_DEPOSITOS")) p.Depositos = f->AsBoolean();
  if (auto* f = field("FI_MONEDA")) {
    // std::stoi reads leading digits, so "12A" gives 12. It throws on text without a number, such
    // as an empty field, and on one out of range; both end as 0.
    try {
      p.Moneda = std::stoi(f->AsString());
    } catch (const std::exception&) {
      p.Moneda = 0;
    }
  }
  if (auto* f = field("FI_CLASIFICACION")) p.Clasificacion = f->AsInteger();
  if (auto* f = field("FI_COMPUESTOSERIALES")) p.CompuestoSeriales = f->AsBoolean();
  if (auto* f = field("FI_PESOPRODUCTO")) p.Peso = Currency::FromDouble(f->AsFloat());
  return p;
}

RegItemsProducto BuildLine(const TProductoLinea& product, const TEntradaLinea& entry, const RegItemCombo* combo,
                           const std::function<Currency(Currency)>& precio, int32_t random,
                           const RegItemsProducto& base) {
  RegItemsProducto line = base;
  line.Code = entry.Code;
  line.RealCode = product.Codigo;
  line.UsaSeriales = product.Seriales;
  line.UsaDepositos = product.Depositos;
  line.MonedaOriginalProd = product.Moneda;
  line.TipoProducto = product.Clasificacion;
  line.PartesUsanSeriales = product.CompuestoSeriales;
  line.PesoUnitario = product.Peso;
  // A factor of 0 or 1: an exempt entry zeroes both tax amounts, while the percent and exempt
  // flags are still copied. With the amount at 0, MontoImpuesto gives 0 in either mode.
  const int64_t taxed = entry.ExcentoImpuestos ? 0 : 1;
  line.IVA1 = entry.Impuesto1Activo ? entry.MtoImpuesto1Prd * taxed : Currency();
  line.IVA1PORCENT = entry.MtoImpuesto1Porcent;
  line.IVA1EXENTO = entry.MtoImpuesto1Exento;
  line.IVA2 = entry.Impuesto2Activo ? entry.MtoImpuesto2Prd * taxed : Currency();
  line.IVA2PORCENT = entry.MtoImpuesto2Porcent;
  line.IVA2EXENTO = entry.MtoImpuesto2Exento;
  line.IVAPERCIBIDO = entry.MtoImpuestoPercibido;
  line.RandomPosTran = random;
  line.DepositoUpdateS = entry.DepOrigen;
  line.DepositoUpdateD = entry.DepDestino;
  line.VendedorAsignado = entry.Vendedor;
  line.CentroDeCosto = entry.CentroCosto;
  line.Descripcion = entry.Descripcion;
  line.DetalleDescr = entry.Descripcion;
  // Follows `combo`, not the row: without one the line gets -1 even if the entry still holds an
  // index.
  line.DetalleItem = combo != nullptr ? entry.DetalleItem : -1;
  line.Cantidad = entry.Cantidad;
  line._Decimal = entry.Decimal;
  if (combo != nullptr) {
    line._SourceItem = combo->_Source;
    line.CostoReal = combo->Costo;
    line.NloteMatriz = combo->NLote;
    line.RandomLote = combo->NRandomLote;
    line.NewLoteCompras = combo->NewLote;
    line.CostoActualMonedaBs = combo->CostoActual;
    line.CostoActualMonedaUS = combo->CostoDolares;
  } else {
    // Reset explicitly, since `base` may be a modified line that still carries the lot of its
    // earlier choice.
    line._SourceItem = 0;
    line.CostoReal = entry.CostoPromedio;
    line.NloteMatriz = "";
    line.RandomLote = 0;
    line.NewLoteCompras = false;
    line.CostoActualMonedaBs = entry.CostoActualNacional;
    line.CostoActualMonedaUS = entry.CostoActualDolares;
  }
  // An empty std::function would throw when called, so without one the price is the cost. Both
  // taxes below are taken on this result and must follow it.
  line.CostoPrecio = precio ? precio(line.CostoReal) : line.CostoReal;
  line.MontoImpuesto1 = MontoImpuesto(line.CostoPrecio, line.IVA1, line.IVA1PORCENT, entry.AmountDecimals);
  line.MontoImpuesto2 = MontoImpuesto(line.CostoPrecio, line.IVA2, line.IVA2PORCENT, entry.AmountDecimals);
  // A zero from `base` becomes 1; any other value of a modified line is kept.
  if (line.CantDescarga == Currency()) line.CantDescarga = Currency::FromInteger(1);
  return line;
}

int32_t NuevaClaveLinea(const std::function<int32_t()>& draw, const std::function<bool(int32_t)>& taken) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int32_t key = draw();
    if (!taken(key)) return key;
  }
  throw std::runtime_error("No se encontró una clave libre para la línea.");
}
