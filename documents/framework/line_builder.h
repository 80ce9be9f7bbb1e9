// The line an item editor's entry row makes of the chosen product, without
// a window: BuildLine fills a RegItemsProducto from the product's record,
// the entry row's state and the chosen lot or size entry, as line
// acceptance writes it. Lines are keyed by RandomPosTran (serials and parts
// link to it): NuevaClaveLinea draws one no line or node of the document
// holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

namespace nuxtor {
class TDataSet;
}

// What a line takes from the product's record.
struct TProductoLinea {
  std::string Codigo;           // FI_CODIGO
  bool Seriales = false;        // FI_SERIALES
  bool Depositos = false;       // FI_DEPOSITOS
  int32_t Moneda = 0;           // FI_MONEDA as a number
  int32_t Clasificacion = 0;    // FI_CLASIFICACION
  bool CompuestoSeriales = false;  // FI_COMPUESTOSERIALES
  Currency Peso;                // FI_PESOPRODUCTO
};

// The product's fields from its record (missing fields keep defaults).
TProductoLinea ProductoLinea(nuxtor::TDataSet& product);

// The entry row when the line is accepted.
struct TEntradaLinea {
  std::string Code;         // text of the code field
  std::string Descripcion;  // the description look-up's value
  Currency Cantidad;
  bool Decimal = false;     // the quantity shows decimals
  int32_t DetalleItem = -1;  // the chosen lot or size entry, -1 none
  Currency CostoPromedio, CostoActualNacional, CostoActualDolares;
  bool ExcentoImpuestos = false;
  Currency MtoImpuesto1Prd, MtoImpuesto2Prd;
  bool MtoImpuesto1Porcent = false, MtoImpuesto1Exento = false;
  bool MtoImpuesto2Porcent = false, MtoImpuesto2Exento = false, MtoImpuestoPercibido = false;
  bool Impuesto1Activo = false, Impuesto2Activo = false;  // the company's tax switches
  int32_t AmountDecimals = 2;
  int32_t DepOrigen = 0, DepDestino = 0;
  std::string Vendedor, CentroCosto;
};

// The line's fields of acceptance (step 8, 9 and 12 of the window's
// acceptance): `combo` is the chosen lot or size entry, nullptr without one;
// `precio` turns CostoReal into CostoPrecio (the window's
// ComboPrecioFunction); `random` is the line's new key. The other fields
// come from `base` (the line being modified, or a new one). The cost
// record a line may carry is shared with `base`: the caller gives it the
// code once the line is accepted.
RegItemsProducto BuildLine(const TProductoLinea& product, const TEntradaLinea& entry, const RegItemCombo* combo,
                           const std::function<Currency(Currency)>& precio, int32_t random,
                           const RegItemsProducto& base = RegItemsProducto());

// A key for a line: drawn from `draw` again while `taken` says a line or
// node holds it. Raises std::runtime_error when 1000 draws found no free
// key (a drawing that keeps repeating itself).
int32_t NuevaClaveLinea(const std::function<int32_t()>& draw, const std::function<bool(int32_t)>& taken);
