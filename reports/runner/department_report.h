// Code 1 of "QZDLL01.DLL": the list of departments. Rows are the
// departments (Scategoria) in the block's range, on the code or the
// description as Dll_IndexName says (0 code, 1 description; compared
// upper-cased), with the statuses of Dll_FiltroActivo ("Si", "No", "Todos")
// and the kinds of Dll_FiltroClasifica (T1-T4 = FD_CLASIFICACION 0-3).
// Columns: code, description, kind, status, number of products, margin %
// and discount %; with RunReport's flag ("Incluir consolidado") also the
// units in stock of its products (SFixed kind "B"), their value at average
// cost and at price 1 without tax. Count, and with consolidation the sums.
#pragma once

#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeDepartmentReport();
// Registers the department library's codes.
void RegisterDepartmentReports();
