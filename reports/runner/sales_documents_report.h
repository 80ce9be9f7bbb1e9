// Codes 0 ("General de Ventas") and 3 ("Transacciones de Ventas") of the
// sales library: one row per document of the ticked kinds, or one row per
// group of the block's grouping ordered by its criterion. Code 0 counts
// processed documents only; code 3 takes the ticked statuses, groups by
// kind first and totals per kind only (a quote and an invoice sum to no
// meaningful figure).
#pragma once

#include <memory>

#include "reports/runner/report_content.h"
#include "reports/runner/sales_source.h"

// On purchases ("QZDLL04.DLL" codes 0 and 3) the rows carry the control
// number and the book date and the party is the supplier; code 0 counts
// purchases and returns only.
std::unique_ptr<TReportContent> MakeSalesDocumentsReport(bool transactions,
                                                         TDocumentSide side = TDocumentSide::Ventas);
