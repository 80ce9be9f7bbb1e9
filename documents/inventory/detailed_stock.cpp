#include "documents/inventory/detailed_stock.h"

#include "documents/framework/item_editor_rules.h"

TDetalladoStock CheckDetallado(const TDetalladoStockInput& in) {
  Currency stock = in.Existencia;
  Currency in_list;
  if (in.Detallado) {
    // All in units: the packages are opened.
    stock = in.ExistenciaDetallada + in.Capacity * in.Existencia;
    in_list = in.Unidades + in.Capacity * in.Paquetes;
  } else {
    in_list = in.Paquetes + ExcesoEnUnidades(in.Unidades, in.ExistenciaDetallada, in.Capacity);
  }
  TDetalladoStock out;
  out.Disponible = stock - in_list;
  // Only products and assemblies carry stock.
  out.Pasa = out.Disponible >= in.Cantidad || (in.Clasificacion != 0 && in.Clasificacion != 3);
  return out;
}
