/*
 * Passes the same data modules to the registration of each inventory window; a window added to
 * this group needs its own call here to be registered along with them.
 */
#include "documents/inventory/inventory_windows.h"

#include "documents/inventory/kelvo_cargos_inventario.h"
#include "documents/inventory/kelvo_descargos_form.h"
#include "documents/inventory/kelvo_entrega_mercancia_form.h"
#include "documents/inventory/kelvo_serializacion_form.h"
#include "documents/inventory/kelvo_traslado_inventario_form.h"

void RegisterInventoryWindows(TKelvoDataModules& modules) {
  RegisterTrasladoInventarioForm(modules);
  RegisterDescargosForm(modules);
  RegisterCargosInventario(modules);
  RegisterEntregaMercanciaForm(modules);
  RegisterSerializacionForm(modules);
}
