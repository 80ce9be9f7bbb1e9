// PurchaseRunningTotals: the running totals of a supplier document,
// recomputed after every change of its lines: cost, cost in local
// currency, both taxes and taxable bases (kept in the framework's fields),
// the chain of open source documents, the freight not yet assigned, the
// item count, and the header's labels and reference-currency box.
//
// A product of cost and quantity is kept to four decimals, ties to even; a
// percentage tax is cut to the amount decimals line by line. Every label
// keeps the number it shows as a value.
#pragma once

#include <functional>
#include <string>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/transaccion_data.h"

struct TPurchaseTotalsSwitches {
  bool AfectaFleteCosto = false;      // freight split active: FleteFree starts at 100
  bool ComboVisible = false;          // the currency combo is shown
  int ComboIndex = 0;                 // on item 0 (local) or 1 (supplier's)
  std::string SimboloMonedaCurso;     // the supplier currency's symbol
  // MontoEnMonedaNacionalCompras (line position, amount); empty: the amount.
  std::function<Currency(int, Currency)> MontoEnMonedaNacional;
};

class PurchaseRunningTotals {
 public:
  Currency FleteFree;                  // percent of freight not yet assigned
  Currency Items;                      // the quantity total (LabelItems)
  std::string LabelCostoPrefix;        // the currency symbol and a blank, or empty
  bool GroupDivisasVisible = false;    // the reference-currency box
  std::string LabelDivisasRe;          // its caption (NameFactorAplicar unless set)
  Currency MontoRe;                    // LabelMontoRe: the document in the reference currency

  // UpdateStatusCosto over `entries` (entries without a line are skipped)
  // into the totals of `data` and the values above. Reads the company's
  // amount decimals, local symbol and reference currency.
  void UpdateStatusCosto(const TDocumentEntries& entries, const TPurchaseTotalsSwitches& switches,
                         TTransaccionData& data);

  // The texts shown: "US$ 27.00" (Label_Costo from `data`), "Items: 15",
  // "0.86".
  std::string LabelCostoText(const TTransaccionData& data) const;
  std::string LabelItemsText() const;
  std::string MontoReText() const;

  // The origin tag of a line loaded from an open order (5), delivery note
  // (8) or service order (23): "OC:", "NE:" or "OS:" + number + "/"; empty
  // for other kinds.
  static std::string OrigenTag(int32_t kind, const std::string& document);
};
