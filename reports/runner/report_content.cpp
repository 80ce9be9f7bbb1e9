/*
 * Keeps the factories that turn a library name and a report code into the object that prints that
 * report. Registering, unregistering and creating all go through one process-wide map under the
 * same upper-cased key, so the three agree on which entry they mean. At start-up the contents are
 * registered first and the libraries last, and each library gets a factory that makes its runner
 * on demand.
 */
#include "reports/runner/report_content.h"

#include <map>

#include "core/shell/module_registry.h"
#include "core/text_codec.h"
#include "reports/runner/comparativo_reports.h"
#include "reports/runner/resumen_reports.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/bank_report.h"
#include "reports/runner/branch_stock_source.h"
#include "reports/runner/department_report.h"
#include "reports/runner/inventory_reports.h"
#include "reports/runner/sales_reports.h"
#include "reports/runner/purchase_reports.h"
#include "reports/runner/seller_reports.h"
#include "reports/runner/operaciones_reports.h"
#include "reports/runner/report_layout.h"
#include "reports/runner/report_library_runner.h"

namespace {

// Built on first use, so a registration that runs during static initialization already finds a
// constructed map.
std::map<std::pair<std::string, int32_t>, TReportContentFactory>& Contents() {
  static std::map<std::pair<std::string, int32_t>, TReportContentFactory> contents;
  return contents;
}

// "qzdll02.dll" and "QZDLL02.DLL" with code 80 give one and the same key.
std::pair<std::string, int32_t> Key(std::string_view library, int32_t code) { return {AnsiUpperCase(library), code}; }

}  // namespace

PreparedPages TReportContent::Prepare(const TReportTable& table, const TReportSheet& sheet,
                                      const TReportPageSetup& setup, const TextMeasurer& measurer,
                                      const QDateTime& now, const std::function<bool()>& cancelled) {
  return PrepareReportPages(table, sheet, setup, measurer, now, cancelled);
}

void RegisterReportContent(std::string_view library, int32_t code, TReportContentFactory factory) {
  Contents()[Key(library, code)] = std::move(factory);
}

void UnregisterReportContent(std::string_view library, int32_t code) { Contents().erase(Key(library, code)); }

std::unique_ptr<TReportContent> CreateReportContent(std::string_view library, int32_t code) {
  const auto found = Contents().find(Key(library, code));
  // An empty factory counts as unregistered, since calling an empty std::function would throw.
  if (found == Contents().end() || !found->second) return nullptr;
  return found->second();
}

void RegisterReportLibraries() {
  RegisterDepartmentReports();
  RegisterCustomerReports();
  RegisterInventoryReports();
  RegisterBranchStockReports();
  RegisterBankReports();
  RegisterSalesReports();
  RegisterPurchaseReports();
  RegisterOperacionesReports();
  RegisterSellerReports();
  RegisterComparativoReports();
  RegisterResumenReports();
  for (const char* name : kReportLibraryNames) {
    const std::string library = name;
    // The lambda holds its own copy of the name because it outlives this turn of the loop.
    RegisterBuiltInReportLibrary(library, [library] { return std::make_unique<TReportLibraryRunner>(library); });
  }
}
