// TLineDiscounts: the discount and taxes of a sales line built outside the
// partial-discount panel (a template or charge line): the customer's
// agreement when one applies, else the department's discount of the
// document's price level, then the line's taxes and final price.
#pragma once

#include "core/document_records.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/price_context.h"
#include "documents/sales/price_data.h"

class TLineDiscounts {
 public:
  // Every argument must outlive the object.
  TLineDiscounts(const TPriceContext& context, TOfferSources& offers, TPriceData& data)
      : context_(context), offers_(offers), data_(data) {}

  // CalcularDescuentosDeProductos: the customer's agreement for the line's
  // RealCode and CategoriaProducto (CalcularConvenio), else the discount of
  // the department for the MasterPrices level (bit L + 11 of its
  // IndexPorcent: a discount; bit L + 5: a percentage), then
  // RecalcularLosPrecios. A department that cannot be read gives none.
  void CalcularDescuentosDeProductos(RegItemsProducto& line);
  // RecalcularLosPrecios: each tax whose rate is above 0, for a customer
  // not exempt and a tax active in the company, on PrecioConDescuento (a
  // percentage cut to the amount decimals, else the fixed amount);
  // PrecioDeVenta := PrecioConDescuento + both.
  void RecalcularLosPrecios(RegItemsProducto& line) const;

 private:
  const TPriceContext& context_;
  TOfferSources& offers_;
  TPriceData& data_;
};
