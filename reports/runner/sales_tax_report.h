// Code 7 of the sales library ("Resumen de Impuesto"): one row per tax and
// rate of the processed invoices, batch invoices and returns and of the
// receivable notes that count in the sales book (kinds 2, 5, 7), an
// "Exento" row, and the VAT customers withheld in the dates; the summary's
// net tax is the tax less what was withheld.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "core/money.h"
#include "reports/runner/report_content.h"

// The sums of one tax and rate (or of the exempt part): sales, debit notes,
// and returns and credit notes (negative).
struct TSalesTaxRow {
  Currency SalesBase, SalesTax, DebitBase, DebitTax, CreditBase, CreditTax;
  Currency NetBase() const { return SalesBase + DebitBase + CreditBase; }
  Currency NetTax() const { return SalesTax + DebitTax + CreditTax; }
};
struct TSalesTaxSums {
  std::map<std::pair<int, Currency>, TSalesTaxRow> Rates;  // (tax 1 or 2, rate)
  TSalesTaxRow Exempt;
  Currency Withheld;  // VAT customers withheld in the dates
};
// The sales block's tax sums of the dates; false when the user stopped it.
bool ReadSalesTaxSums(const TReportRequest& request, TReportProgress& progress, TSalesTaxSums& sums);

std::unique_ptr<TReportContent> MakeSalesTaxReport();
