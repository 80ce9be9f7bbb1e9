// The customer and supplier reports of "QZDLL06.DLL": customers 0, 20, 1,
// 2, 3, 4, 5, 6, 16 and suppliers 0, 1, 2, 3, 4, 5, 6, 16, 36, 46, 8 (one
// registration per code; the side comes from the block).
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeCustomerListing(bool authorised_only);
std::unique_ptr<TReportContent> MakeLedgerReport(int code);
std::unique_ptr<TReportContent> MakeWithholdingReport(int code);
std::unique_ptr<TReportContent> MakeSupplierInvoiceReport();

void RegisterCustomerReports();
