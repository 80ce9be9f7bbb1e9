// A sale line as the fiscal documents read it: code, description,
// quantity, one price before and after discount, tax 1 at `rate` with its
// amount per unit rounded to 2 decimals, and the line's serial key.
#pragma once

#include <cstdint>

#include "core/document_records.h"
#include "core/money.h"

namespace fiscal_sale_test {

inline RegItemsProducto Line(const char* code, const char* name, const char* q, const char* price, const char* rate,
                             int32_t random) {
  RegItemsProducto l;
  l.RealCode = code;
  l.DetalleDescr = name;
  l.Cantidad = Curr(q);
  l.PrecioSinDescuento = l.PrecioConDescuento = Curr(price);
  l.IVA1 = Curr(rate);
  l.MontoImpuesto1 = (l.PrecioConDescuento * l.IVA1 / Curr("100")).RoundTo(2);
  l.RandomPosTran = random;
  return l;
}

}  // namespace fiscal_sale_test
