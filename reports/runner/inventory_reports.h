// The inventory reports of "QZDLL02.DLL" printed from the product table
// and the period's lines: 0 "Reporte General", 1 "Inventario físico",
// 2 "Lista de Precios", 4 "Reposición de Inventario" and 8 "Productos sin
// movimiento".
#pragma once

#include <cstdint>
#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeInventoryReport(int32_t code);
void RegisterInventoryReports();
