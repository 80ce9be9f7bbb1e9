/*
 * Copies the chosen price option into a sales line and settles which source supplies the prices.
 * Neutral units are written first, then the option's data, then the prices from the panel or the
 * option.
 */
#include "documents/sales/line_pricing.h"

void TLinePricing::TakeOption(RegItemsProducto& line, const std::vector<TRegDetallePrecios>& options,
                              int32_t position, const TPartialDiscount& panel) {
  const Currency one = Currency::FromInteger(1);
  // Set before the option is looked at, so a line without a valid option does not keep the units
  // of an earlier choice.
  line.CantDescarga = one;
  line.Capacity = one;
  line.VentaDetallada = false;
  line.PosIndexPrices = position;
  const bool selected = position >= 0 && position < static_cast<int32_t>(options.size());
  if (selected) {
    const TRegDetallePrecios& option = options[position];
    line.TipoComision = option.TipoComision;
    line.Comision_Fija = option.ComisionFija;
    line.Comision_FijaP = option.ComisionFijaP;
    line.OrigenPrice = option.Origen;
    line.CantDescarga = option.UndDescarga;
    line.Capacity = option.UndCapacidad;
    line.VentaDetallada = option.EsDetallada;
    line.NombreOferta = option.DescriptOferta;
    line.MaxCantidadOferta = option.MaxCantidad;
    line.OfertaCodeAutoInc = option.Code;
    line.PriceForComision = option.PriceForComision;
    line.CategoriaProducto = option.CategoriaProducto;
  }
  // The panel is copied after the option, so its values win in any field both write. With neither
  // panel nor option, the line's prices stay as they were.
  if (!panel.ActualCodeDescuento.empty()) {
    panel.CopyToLine(line);
  } else if (selected) {
    const TRegDetallePrecios& option = options[position];
    line.PrecioSinDescuento = line.PrecioConDescuento = option.Precio;
    line.MontoImpuesto1 = option.Tax1;
    line.MontoImpuesto2 = option.Tax2;
    line.RoundDesctParcial = 0;
    line.PrecioDeVenta = option.Precio + option.Tax1 + option.Tax2;
  }
}
