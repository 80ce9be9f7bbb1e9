// CheckDetallado: the stock check of the windows that take stock out in
// packages or in the units inside them (transfer, discharge). Everything
// the document already holds of the product in the source warehouse is
// counted against the warehouse's stock; loose units beyond the loose stock
// open whole packages.
#pragma once

#include "core/money.h"

struct TDetalladoStockInput {
  Currency Capacity = kUno;      // units per package (FI_CAPACIDAD)
  int Clasificacion = 0;         // FI_CLASIFICACION
  Currency Existencia;           // packages in stock (the lot's when a lot is chosen)
  Currency ExistenciaDetallada;  // loose units in stock
  Currency Paquetes;             // packages already in the document
  Currency Unidades;             // loose units already in the document
  bool Detallado = false;        // the quantity asked is in units
  Currency Cantidad;             // the quantity asked
};

struct TDetalladoStock {
  Currency Disponible;  // A: what may still be taken, in the quantity's unit
  bool Pasa = false;    // the quantity may be taken
};

TDetalladoStock CheckDetallado(const TDetalladoStockInput& in);
