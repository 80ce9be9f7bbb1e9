/*
 * Copies the accepted values into a document line; the panel is applied after both prices are set
 * to the typed cost, so whatever it writes to them stands.
 */
#include "documents/purchases/purchase_cost_rules.h"

#include "core/kelvo_library.h"

void PurchaseCostRules::OkEditandoPrecios(RegItemsProducto& line, const TLineaAceptada& accepted,
                                          const PurchasePartialDiscount& panel) {
  line.PrecioSinDescuento = line.PrecioConDescuento = accepted.Costo;
  if (accepted.DescuentoVisible && CompareNumber(accepted.Costo, panel.PrecioDescuento, 0)) panel.ToLine(line);
  line.VentaDetallada = accepted.Detallado;
  line.CantDescarga = kUno;
  line.Capacity = accepted.Capacity;
}
