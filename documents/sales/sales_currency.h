// The currency of a sale and the small per-line helpers the price engine
// and the running totals share: whether the sale is in the transaction
// currency, a local price brought into it, a line's weight and the origin
// tag a line adds to the chain of source documents.
//
// cut(x) is TruncDecimalAllow(true, x, 0, true): the company's amount
// decimals, with 2 or 3 decimals a last-place unit added from a next digit
// of 5.
#pragma once

#include <cstdint>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

// An amount cut to the company's amount decimals (see above).
Currency CutMonto(Currency value);

// An amount as the sales labels show it: format "%20." + amount decimals +
// "N", trimmed ("1,234.50").
std::string MontoText(Currency value);

// The document's currency selector (ComboMonedas) and exchange factor
// (Edit_FactorCambio), as the price engine and the totals read them.
struct TSaleCurrency {
  bool SelectorVisible = false;  // ComboMonedas is shown
  int32_t SelectorIndex = 0;     // 0 local currency, 1 "Moneda Transacción"
  int32_t CodeMonedaCurso = 0;   // code of the transaction currency
  Currency FactorCambio;         // local units per unit of the transaction currency

  // The sale is in the transaction currency: the selector is shown on
  // position 1.
  bool LaVentaEsImportada() const { return SelectorVisible && SelectorIndex == 1; }
  // A price in the document's currency: `foreign` when the price's currency
  // is the transaction currency, else cut(local ÷ factor) (0 for factor 0).
  Currency ReturnPrecioImportado(int32_t currency, Currency local, Currency foreign) const;
  // cut(local ÷ factor), 0 when the factor is 0.
  Currency ToTransaccion(Currency local) const;
};

// Weight of a line: PesoUnitario × Cantidad × CantDescarga, divided by
// Capacity when the line sells loose units (0 when its capacity is 0).
Currency GetRealPesoOperacion(const RegItemsProducto& line);

// The origin tag of a source document: kinds 9, 10, 13 and 14 give the
// prefixes "PRE:", "PED:", "N/E:" and "APA:" (others none); the tag is
// prefix + document + "/", empty when `chain` already holds that text.
std::string NoRepitDocumento(int32_t kind, const std::string& document, const std::string& chain);
