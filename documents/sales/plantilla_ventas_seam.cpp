/*
 * Holds one maker for the whole program and calls it for each templates window requested.
 */
#include "documents/sales/plantilla_ventas_seam.h"

namespace {

// Created on first use, whatever the start-up order.
TPlantillaVentasMaker& Maker() {
  static TPlantillaVentasMaker maker;
  return maker;
}

}  // namespace

void SetPlantillaVentasMaker(TPlantillaVentasMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<IPlantillaVentasForm> CrearPlantillaVentas(TKelvoDataModules& modules, QWidget* owner) {
  return Maker() ? Maker()(modules, owner) : nullptr;
}
