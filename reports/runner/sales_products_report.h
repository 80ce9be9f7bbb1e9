// Code 1 of the sales library ("Productos vendidos"): one row per product
// of the lines of processed invoices and batch invoices less returns
// (layaways when ticked), by code; with p3 grouped by department.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeSalesProductsReport();
