// The department launcher's own block fields, written from a snapshot of
// its controls (no display): the title and captions, the order, the range,
// the statuses and kinds ticked, and the export name. Every other field
// keeps what the common part or the library holds.
#pragma once

#include <array>
#include <string>

#include "reports/runner/report_block.h"

struct TDepartmentLauncherState {
  std::string MenuCaption = "De&partamentos";  // the menu entry's caption
  std::string OrdenCodigo = "&Código";          // captions of the two order buttons
  std::string OrdenNombre = "&Descripción";
  std::string TitleStatus;     // dictionary titles of FD_STATUS and FD_CLASIFICACION
  std::string TitleClasifica;
  bool ByDescription = false;  // Orden_Nombre checked
  std::string Desde, Hasta;    // codes or descriptions, by the order
  std::array<bool, 3> Status{false, false, true};  // R1 "Si", R2 "No", R3 "Todos"
  std::array<bool, 4> Kinds{true, true, true, true};  // T1-T4
  std::string ExportName;      // EditName's text
};

// The report title: the menu caption without "&", with one trailing blank.
std::string DepartmentReportTitle(const TDepartmentLauncherState& state);

void FillDepartmentBlock(TReportBlock& block, const TDepartmentLauncherState& state);
