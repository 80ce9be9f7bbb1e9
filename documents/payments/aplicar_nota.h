// The result of the note application window of a return ("aplicar nota"):
// the customer's open documents offered, each ticked or not with the amount
// of the return applied to it. Only the data posting reads; the window
// itself is not built yet and fills this when it lands.
#pragma once

#include <cstdint>
#include <vector>

#include "core/money.h"

struct TNodoAplicar {
  bool Marcado = false;   // ticked in the check list
  int32_t NAuto = 0;      // the open document's FCC_CODIGOUNICO
  Currency Monto;         // amount applied
  uint8_t FactorPago = 0;  // 1: Monto is in the document's foreign currency
};

struct TAplicarNotaModel {
  std::vector<TNodoAplicar> ListaTransacciones;
};
