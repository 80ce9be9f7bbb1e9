// A product chosen for a new line of the preliminary review
// (ActivarProductoGrid), without its window: refused when it is not kept at
// average cost or is inactive; otherwise the panel's price and taxes at the
// customer's default price level, national or foreign, and what the new
// row takes besides (rates, cost, currency).
#pragma once

#include <memory>
#include <string>

#include "core/money.h"
#include "documents/batch/preliminary_edit.h"

struct TBatchProduct;

// The customer of the new line.
struct TInsertCustomer {
  bool Exento = false;
  bool Importado = false;  // billed in foreign currency (ElClienteEsImportado)
  std::string Moneda;      // its currency code
  int Nivel = 1;           // FC_PRECIODEFECTO, 1 to 6
  Currency FactorMoneda = kUno;  // FM_FACTOR of its currency
  int32_t CodigoMoneda = 0;
};

struct TInsertChoice {
  int Message = 0;  // 74 or 47 when the product is refused, else 0
  std::unique_ptr<TPreliminaryEdit> Panel;
  TInsertedLine Line;
};

// The panel (quantity 1) and the new row's values for `product`.
TInsertChoice ChooseInsertProduct(const TBatchProduct& product, const TInsertCustomer& customer);
