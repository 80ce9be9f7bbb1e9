/*
 * Fills in discount, taxes and final price on a line. A customer agreement wins and ends the
 * search; otherwise the department's discount for the current price level is used. Both routes set
 * PrecioConDescuento first and then call RecalcularLosPrecios, which derives the taxes from it.
 */
#include "documents/sales/line_discounts.h"

#include "documents/sales/sales_currency.h"

void TLineDiscounts::CalcularDescuentosDeProductos(RegItemsProducto& line) {
  if (const std::optional<TConvenioRow> row = offers_.BuscarConvenio(line.RealCode.str(), line.CategoriaProducto.str())) {
    // The agreement's taxes come from the line's rates, as for any line
    // built here: a template line has no tax amounts of its own yet.
    const bool display_iva = context_.Data.DisplayIVAGrid;
    CalcularConvenio(*row, line, display_iva);
    // CalcularConvenio keeps a zero tax amount at zero, so the taxes are computed again here from
    // the rates, and CostoPrecio is then refreshed from the new totals.
    RecalcularLosPrecios(line);
    line.CostoPrecio = display_iva ? line.PrecioDeVenta : line.PrecioConDescuento;
    return;
  }
  const int32_t level = context_.MasterPrices.Level();
  // Levels count from 1 and index the array as level - 1, so anything lower must stop here.
  if (level < 1) return;
  const std::optional<TDepartmentDiscounts> department = data_.FindDepartamento(line.CategoriaProducto.str());
  // Level 1 tests bit 12 for a discount and bit 6 for a percentage.
  if (!department || ((department->IndexPorcent >> (level + 11)) & 1) == 0) return;
  const Currency value = department->PorcentajeDescuento[level - 1];
  if (((department->IndexPorcent >> (level + 5)) & 1) != 0) {
    line.DescuentoParcial = value;
    line.DescuentoParcialMonto = CutMonto(Currency::MulDiv(line.PrecioSinDescuento, value, kCien));
  } else {
    // A fixed discount also gets its equivalent rate: 25 off 200 gives 12.5. A zero price gives
    // rate 0, which avoids dividing by it.
    line.DescuentoParcialMonto = value;
    line.DescuentoParcial = line.PrecioSinDescuento == Currency()
                                ? Currency()
                                : CutMonto(Currency::MulDiv(value, kCien, line.PrecioSinDescuento));
  }
  line.PrecioConDescuento = line.PrecioSinDescuento - line.DescuentoParcialMonto;
  RecalcularLosPrecios(line);
}

void TLineDiscounts::RecalcularLosPrecios(RegItemsProducto& line) const {
  auto tax = [&](int which, Currency rate, bool percent) {
    if (rate <= Currency() || context_.Data.ExcentoImpuestos || !context_.TaxActive(which)) return Currency();
    return percent ? CutMonto(Currency::MulDiv(line.PrecioConDescuento, rate, kCien)) : rate;
  };
  line.MontoImpuesto1 = tax(1, line.IVA1, line.IVA1PORCENT);
  line.MontoImpuesto2 = tax(2, line.IVA2, line.IVA2PORCENT);
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
}
