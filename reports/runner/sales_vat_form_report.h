// Code 14 of the sales library ("Planilla de I.V.A."): the VAT return of
// the block's dates on one page: the fiscal debits of the sales (code 7's
// sums), the fiscal credits of the purchases and the payable entries of the
// purchase book by book date (imports from foreign suppliers apart), the
// VAT withheld by customers and to suppliers, and the tax to pay or the
// excess of fiscal credit; beside the last stored book's figure when the
// launcher gives one.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeSalesVatFormReport();
