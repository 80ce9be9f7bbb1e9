// Code 92 of the sales library ("Ventas diarias, fiscal"): the processed
// invoices and returns of a fiscal machine, one row per machine, day and
// kind (returns on rows of their own) with the first and last number and
// control number, the count, the exempt part, base and tax per rate and the
// total; totals per machine and grand.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeSalesFiscalReport();
