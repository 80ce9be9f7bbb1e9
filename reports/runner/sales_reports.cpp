/*
 * Ties codes of the sales library to the functions that make their reports. Makers that need no
 * argument are passed as they are; the others go through a lambda that fixes it, such as false for
 * code 0 and true for code 3.
 */
#include "reports/runner/sales_reports.h"

#include "reports/runner/daily_report.h"
#include "reports/runner/sales_book_reports.h"
#include "reports/runner/sales_documents_report.h"
#include "reports/runner/sales_fiscal_report.h"
#include "reports/runner/sales_products_report.h"
#include "reports/runner/sales_tax_report.h"
#include "reports/runner/sales_vat_form_report.h"

void RegisterSalesReports() {
  RegisterReportContent("QZDLL03.DLL", 0, [] { return MakeSalesDocumentsReport(false); });
  // The lambda lets the default side apply, which a plain function pointer would not carry.
  RegisterReportContent("QZDLL03.DLL", 1, [] { return MakeSalesProductsReport(); });
  RegisterReportContent("QZDLL03.DLL", 2, [] { return MakeDailyReport(TDocumentSide::Ventas); });
  RegisterReportContent("QZDLL03.DLL", 3, [] { return MakeSalesDocumentsReport(true); });
  RegisterReportContent("QZDLL03.DLL", 4, MakeSalesBookReport);
  RegisterReportContent("QZDLL03.DLL", 7, MakeSalesTaxReport);
  RegisterReportContent("QZDLL03.DLL", 13, MakeSalesBookIslandReport);
  RegisterReportContent("QZDLL03.DLL", 14, MakeSalesVatFormReport);
  RegisterReportContent("QZDLL03.DLL", 15, MakeSalesBookDailyReport);
  RegisterReportContent("QZDLL03.DLL", 92, MakeSalesFiscalReport);
}
