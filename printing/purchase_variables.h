// The values of the purchase documents on their layouts (purchase order,
// purchase, purchase return, supplier delivery note, service order):
// header variables 0–62 and line variables 0–39. The payment sums,
// withholdings, per-rate sums, currency conversion and memos are the sales
// routines' (TSalesVariables); what differs is the supplier side of the
// balances, the purchase freight flags, line amounts at cost, the
// document's exemption switching line taxes off, and price levels read
// from the line's new cost record.
#pragma once

#include "core/document_records.h"
#include "core/money.h"
#include "printing/report/layout_document.h"

class TPrintJob;

class TPurchaseVariables {
 public:
  explicit TPurchaseVariables(TPrintJob& job);

  // Header variable `index` (0–62) of FormatEnc; other indexes write nothing.
  void AssignVariablesOperacionesCompra(int index, LayoutComponent& component);
  // Line variable `index` (0–39) of the line at `position` (1-based);
  // nothing for an empty list, position 0 or past the last line, or
  // index > 39.
  void AssignVariablesDetalleCompras(int position, int index, LayoutComponent& component);

 private:
  TPrintJob& job_;
};

// The header and line routines of kinds 5, 6, 7, 8 and 23.
void RegisterPurchaseVariables();
