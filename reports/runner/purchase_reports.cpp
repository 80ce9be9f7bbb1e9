/*
 * Ties each report code of the purchase library to the factory that builds its content; the shared
 * sales factories are told to work on the purchase side.
 */
#include "reports/runner/purchase_reports.h"

#include "reports/runner/daily_report.h"
#include "reports/runner/sales_book_reports.h"
#include "reports/runner/sales_documents_report.h"
#include "reports/runner/sales_products_report.h"

void RegisterPurchaseReports() {
  constexpr const char* kLibrary = "QZDLL04.DLL";
  // Codes 0 and 3 use the same factory and differ only in its first argument.
  RegisterReportContent(kLibrary, 0, [] { return MakeSalesDocumentsReport(false, TDocumentSide::Compras); });
  RegisterReportContent(kLibrary, 1, [] { return MakeSalesProductsReport(TDocumentSide::Compras); });
  RegisterReportContent(kLibrary, 2, [] { return MakeDailyReport(TDocumentSide::Compras); });
  RegisterReportContent(kLibrary, 3, [] { return MakeSalesDocumentsReport(true, TDocumentSide::Compras); });
  RegisterReportContent(kLibrary, 4, MakePurchaseBookReport);
  RegisterReportContent(kLibrary, 5, MakePurchaseSupplierReport);
}
