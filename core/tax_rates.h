// The tax rate a document stores (FTI_IMPUESTO1PORCENT, FTI_IMPUESTO2PORCENT),
// one rule for every kind that stores one: hand and batch invoices, quotes,
// orders, delivery notes, layaways, returns and purchases.
//
// When every taxed line carries the same percentage, the document's rate
// is that percentage (16.00, as the VAT return groups it); only lines of
// different rates, or fixed-amount taxes, store the tax over its base. The
// quotient of rounded amounts (0.90 over 5.60 = 16.07) would split one rate
// into two rows of the VAT return.
//
// No Qt.
#pragma once

#include <utility>
#include <vector>

#include "core/money.h"

class TTaxByRate {
 public:
  // One line of the document: `in_base` whether it is in the tax's base,
  // `percent` and `rate` the line's tax, `line_tax` its tax per unit (a
  // fixed-amount tax), `amount` its base amount (price × quantity, cut).
  void Add(bool in_base, bool percent, Currency rate, Currency line_tax, Currency quantity, Currency amount);
  // The document's tax: each rate's base times the rate rounded once (as
  // the fiscal printer and the VAT book compute it), plus fixed amounts.
  Currency Total() const;
  // The rate when every taxed line carries the same percentage, else 0.
  Currency Tasa() const;

 private:
  std::vector<std::pair<Currency, Currency>> bases_;
  Currency fixed_;
};

// The rate stored: `shared` (TTaxByRate::Tasa) when there is one, else the
// tax over the base as a percentage at the amount decimals, 0 without base
// or tax.
Currency DocumentTaxRate(Currency shared, Currency tax, Currency base);
