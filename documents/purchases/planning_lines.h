// The document lines planning hands to a supplier document, without the
// window: one line per planned product, or per size/colour cell, with the
// product's data, taxes from its cost record, its lot or cell, and a cost
// from the replacement cost (else the current one) in the document's
// currency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"

// What a planned line takes from the product (Sinventario).
struct TProductoPlan {
  std::string Codigo;       // FI_CODIGO
  std::string Clave;        // the user's key field (code or reference)
  std::string Descripcion;  // FI_DESCRIPCION
  bool Decimal = false;     // FI_EXISTDECIMAL
  int32_t Clasificacion = 0;
  int32_t Manejo = 0;       // FI_MANEJOINVENTARIO: 0 plain, 1 lots, 2 size/colour
  bool Seriales = false, Depositos = false;
  std::string Moneda;       // FI_MONEDA
  Currency Peso;            // FI_PESOPRODUCTO
  std::string Categoria;
  Currency Capacidad;
};

// The document the lines go into.
struct TDocumentoPlan {
  bool EnMonedaProveedor = false;  // kept in the supplier's currency
  std::string MonedaOperacion;     // that currency's code
  std::string MonedaLocal;         // CodigoMonedaLocal
  Currency Factor;                 // local units per unit of that currency
  int Decimales = 2;               // amount decimals
  bool Impuesto1 = false, Impuesto2 = false;  // the company's taxes
  int32_t DepOrigen = 0, DepDestino = 0;
};

// The cost of a planned line: the product's own foreign cost when the
// document and the product are in the supplier's currency; the base (the
// replacement cost above 0, else `local`) ÷ the factor, cut to the amount
// decimals, in that currency otherwise (0 with a factor of 0); the base in
// the local currency.
Currency CostoPlanificado(const TDocumentoPlan& doc, const std::string& product_currency, Currency replacement,
                          Currency local, Currency foreign);

// The lot a planned lot product takes: the first with stock above 0, else
// the last; -1 without lots.
int LotePlanificado(const std::vector<RegItemCombo>& lots);

// The line of `product` for `quantity` at `replacement`; `key` is the
// cell's label (size/colour) and `entries` the product's lots or cells in
// the source warehouse, sorted. `costs` is the product's cost record, none
// without its row.
RegItemsProducto LineaPlanificada(const TProductoPlan& product, const std::optional<RegCostos>& costs,
                                  const std::vector<RegItemCombo>& entries, const std::string& key,
                                  Currency quantity, Currency replacement, const TDocumentoPlan& doc, int32_t random);

// Said once when planned lines did not fit the document.
std::string MaximoItemsText(int dropped);
