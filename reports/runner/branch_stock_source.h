// The branch reports of "QZDLL02.DLL" (codes 50-53), from the block the
// branch report launcher fills:
//
//   50 Existencias         per product, the stock each branch reported
//                          (qzExistencias), with "CASA MATRIZ" (the head
//                          office's own warehouses) on CO[1]
//   51 Reposición          the branches' rows below their minimum, by branch
//   52 Ventas              the branches' processed invoices and returns
//   53 Productos Vendidos  the units or amounts each branch sold per product
//
// CO[i] is character i of Dll_ConfigOferta. Every code keeps only the
// products the block's filters pass (range by Dll_IndexName, status, kinds,
// the filter window's fields). A branch is a code of the register
// qzSucursales; its documents are the head office's with that origin
// (FTI_SUCURSALORIGEN), or, when its sales are kept for consultation only,
// the tables of its "DATALOCAL\" folder.
#pragma once

#include <cstdint>
#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeBranchStockReport(int32_t code);
void RegisterBranchStockReports();
