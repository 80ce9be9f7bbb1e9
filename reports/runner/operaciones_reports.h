// The inventory-operations reports of "QZDLL10.DLL" (0 "Operaciones",
// 1 "Operaciones con productos") and the assembly reports of "QZDLL02.DLL"
// (80 templates, 81 orders, 82 consumption of the period).
#pragma once

#include <cstdint>
#include <memory>

#include "reports/runner/report_content.h"

std::unique_ptr<TReportContent> MakeOperacionesReport(int32_t code);
std::unique_ptr<TReportContent> MakeEnsambleReport(int32_t code);
void RegisterOperacionesReports();
