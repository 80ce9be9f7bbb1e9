// Registers the codes of the purchase library ("QZDLL04.DLL") built in
// code: 0 and 3 the documents, 1 the products (both on the sales reports'
// document source, purchase side), 2 the day, 4 the book, 5 per supplier.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

void RegisterPurchaseReports();

// Code 5, "Compras x Proveedor": one row per supplier, its documents under
// it with the grouping "Detallar cada transacción".
std::unique_ptr<TReportContent> MakePurchaseSupplierReport();
