// TSalesRunningTotals: the running totals of a sale, recomputed after every
// change of its lines: the amount without tax, its local-currency amount,
// the two tax totals and taxable bases (kept in the framework's fields), the
// chain of source documents, the item count, the weights, the labels of the
// totals box and the total in the company's reference currency.
//
// Each label keeps the number it shows, at its precision; the total is the
// sum of the shown amount and the shown taxes, as a person adding the box
// would get.
#pragma once

#include <string>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/framework/transaccion_data.h"
#include "documents/sales/sales_currency.h"

struct TSalesTotalsSwitches {
  bool ExcentoImpuestos = false;        // the customer is exempt
  bool ImpuestoSBaseImponible = false;  // the taxes are computed on the taxable bases
  TSaleCurrency Moneda;                 // the document's currency selector and factor
  std::string SimboloMonedaCurso;       // symbol of the transaction currency
};

class TSalesRunningTotals {
 public:
  // The labels, as numbers at their shown precision.
  Currency LabelCosto;           // Label_Costo
  std::string LabelCostoPrefix;  // the currency symbol and a blank, or empty
  Currency LabelImpuesto1, LabelImpuesto2, LabelTotalOperacion;
  Currency PesoItem, PesoTotal;  // Label_PesoItem (the last line's weight), Label_PesoTotal
  Currency Items;                // the item count
  bool GroupDivisasVisible = false;
  std::string LabelDivisasRe;    // name of the reference currency
  Currency MontoRe;              // LabelMontoRe: the total in the reference currency

  // UpdateStatusCosto: recomputes everything from the lines of `entries`
  // (entries without a line are skipped) into the totals of `data`
  // (CostoOperacion, CostoOperacionMonedaLocal, Impuesto1Operacion,
  // Impuesto2Operacion, BaseImponibleOperacion, BaseImponibleOperacion2,
  // ChainOrdenCompra) and into the labels above. Reads the company's tax,
  // decimal and reference-currency settings.
  void UpdateStatusCosto(const TDocumentEntries& entries, const TSalesTotalsSwitches& switches,
                         TTransaccionData& data);

  // The texts shown: "Bs 155.00", "18.00", "Items: 6", "4.74".
  std::string LabelCostoText() const;
  std::string LabelItemsText() const;
};
