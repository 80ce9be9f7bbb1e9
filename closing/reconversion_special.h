// The special conversions of records (ConvertEspecial): what a plain
// division of a kind's field list cannot do. Documents in a foreign
// currency keep their amounts and get their currency's new factor; change
// is stored as an amount or as a factor; payment lines and template prices
// live in BLOB fields, read and written through their codecs; offer and
// lot prices get their taxes and totals again from the converted price.
// Every call works on the current record (in edit state) of the table the
// walk converts, after its plain fields; no field is converted twice in a
// record (FDI_COSTOACTUALNACIONAL: kind 10 by its plain list, kind 11 here).
#pragma once

#include <string>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}
struct RegCostos;
struct TReconversionContext;
struct TReconversionKind;

class TSpecialConversions {
 public:
  void ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind, nuxtor::TNUXTORTable& record,
                       nuxtor::TNUXTORTable* lookup);

  // The new factor of a currency, or `own` (the record's factor) when the
  // currency list has no row for it.
  static double GetNewFactor(const TReconversionContext& context, const std::string& code, double own);
  // Tax `n` (1 or 2) of `price` by the product's cost record: rate × price
  // ÷ 100 rounded to the amount decimals when the tax is on in the settings,
  // the product is not exempt and the tax is a percentage above 0; else 0.
  static Currency TaxOf(const RegCostos& costs, int n, Currency price);
};
