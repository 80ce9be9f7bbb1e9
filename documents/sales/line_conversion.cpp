/*
 * Moves one sale line between the two currencies by converting its base amounts and rebuilding the
 * rest from percentages. CalcularNewValue computes a single amount, and RecalcularPrecioNodo calls
 * it in dependency order on the same line.
 */
#include "documents/sales/line_conversion.h"

#include "core/kelvo_library.h"
#include "documents/sales/sales_currency.h"

namespace {

Currency Percent(Currency base, Currency rate) { return CutMonto(base * rate / Currency::FromInteger(100)); }

}  // namespace

Currency TLineConversion::CalcularNewValue(int kind, const RegItemsProducto& line, Currency value) const {
  switch (kind) {
    case 0:
      // The selector still shows the currency being left: with factor 50, 5000 local becomes 100,
      // and 100 in the transaction currency becomes 5000.
      if (SelectorIndex == 0) return CutMonto(DivCero(value, FactorCambio));
      return CutMonto(value * FactorCambio);
    case 1:
      if (line.DescuentoParcial > Currency()) return Percent(line.PrecioSinDescuento, line.DescuentoParcial);
      return value;
    case 2:
      if (line.DescuentoParcial2 > Currency())
        return Percent(line.PrecioSinDescuento - line.DescuentoParcialMonto, line.DescuentoParcial2);
      return value;
    case 3:
      // The tax amount already on the line decides whether it is taxed, so a line without one
      // stays untaxed even if its rate is set.
      if (line.MontoImpuesto1 <= Currency()) return value;
      return line.IVA1PORCENT ? Percent(line.PrecioConDescuento, line.IVA1) : line.IVA1;
    case 4:
      if (line.MontoImpuesto2 <= Currency()) return value;
      return line.IVA2PORCENT ? Percent(line.PrecioConDescuento, line.IVA2) : line.IVA2;
    default: return value;
  }
}

// For 100 at factor 50 with discounts of 10% and 5% and tax 1 at 18%: price 5000, discounts 500
// and 225, discounted price 4275, tax 769.50, final price 5044.50.
void TLineConversion::RecalcularPrecioNodo(RegItemsProducto& line) const {
  line.CostoReal = CalcularNewValue(0, line, line.CostoReal);
  line.RealCostoEnVentas = CalcularNewValue(0, line, line.RealCostoEnVentas);
  line.PrecioSinDescuento = CalcularNewValue(0, line, line.PrecioSinDescuento);
  line.DescuentoParcialMonto = Currency();
  line.DescuentoParcialMonto2 = Currency();
  line.DescuentoParcialMonto = CalcularNewValue(1, line, Currency());
  // Needs the first discount already in place, since the second is taken from what the first
  // leaves.
  line.DescuentoParcialMonto2 = CalcularNewValue(2, line, Currency());
  line.PrecioConDescuento = line.PrecioSinDescuento - line.DescuentoParcialMonto - line.DescuentoParcialMonto2;
  line.MontoImpuesto1 = CalcularNewValue(3, line, Currency());
  line.MontoImpuesto2 = CalcularNewValue(4, line, Currency());
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
  line.MontoApartados = CalcularNewValue(0, line, line.MontoApartados);
  line.CostoPrecio = DisplayIVAGrid ? line.PrecioDeVenta : line.PrecioConDescuento;
}
