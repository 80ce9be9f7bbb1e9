// Code 1 of the sales library ("Productos vendidos"): one row per product
// of the lines of processed invoices and batch invoices less returns
// (layaways when ticked), by code; with p3 grouped by department.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"
#include "reports/runner/sales_source.h"

// On purchases (code 1 of "QZDLL04.DLL", "Productos Comprados") the lines
// of processed purchases less returns, with the average and the last unit
// cost instead of price, tax and profit.
std::unique_ptr<TReportContent> MakeSalesProductsReport(TDocumentSide side = TDocumentSide::Ventas);
