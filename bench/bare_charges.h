// The bare reads the batch invoicing benchmarks measure against: a
// customer's automatic charges, and each charged product with its cost
// record, read through the company's cursors with no rule between them.
#pragma once

#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace kelvo_bench {

// The products of the charges (kind 0) of `customer`, on FCF_KEYLOAD; each
// quantity added to `sum`.
inline std::vector<std::string> BareChargeProducts(nuxtor::TNUXTORTable& charges, const std::string& customer,
                                                   Currency& sum) {
  charges.SetIndexName("FCF_KEYLOAD");
  const nuxtor::TKeyValues key{nuxtor::Variant(int32_t{0}), nuxtor::Variant(customer)};
  charges.SetRange(key, key);
  std::vector<std::string> codes;
  for (charges.First(); !charges.Eof(); charges.Next()) {
    codes.push_back(charges.FieldByName("FCF_CODIGOPRODUCTO")->AsString());
    sum += charges.FieldByName("FCF_CANTIDAD")->AsCurrency();
  }
  charges.CancelRange();
  return codes;
}

// Each product of `codes` and its cost record ("B" + code of SFixed) read
// on their primary indexes; a price of each added to `sum`.
inline void BareProductReads(nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& fixed,
                             const std::vector<std::string>& codes, Currency& sum) {
  products.SetIndexName("");
  fixed.SetIndexName("");
  for (const std::string& code : codes) {
    if (!products.FindKey({nuxtor::Variant(code)})) continue;
    sum += products.FieldByName("FI_CAPACIDAD")->AsCurrency();
    if (!fixed.FindKey({nuxtor::Variant(std::string("B")), nuxtor::Variant(code)})) continue;
    RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
    sum += costs.Precios[0].TotalPrecio;
  }
}

}  // namespace kelvo_bench
