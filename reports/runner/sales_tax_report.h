// Code 7 of the sales library ("Resumen de Impuesto"): one row per tax and
// rate of the processed invoices, batch invoices and returns and of the
// receivable notes that count in the sales book (kinds 2, 5, 7), an
// "Exento" row, and the VAT customers withheld in the dates; the summary's
// net tax is the tax less what was withheld.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeSalesTaxReport();
