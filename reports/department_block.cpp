/*
 * Copies a snapshot of the department launcher's controls into the report block, one field at a
 * time, so it runs without a window. Captions pass through Titled first, while the range goes in
 * as typed.
 */
#include "reports/department_block.h"

#include <QFileInfo>

#include "core/kelvo_library.h"

namespace {

// Without "&" and with exactly one trailing blank, whether the caption came
// with one (menu captions do) or not.
std::string Titled(std::string caption) {
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return SinAmpersand(caption, false);
}

}  // namespace

std::string DepartmentReportTitle(const TDepartmentLauncherState& state) { return Titled(state.MenuCaption); }

void FillDepartmentBlock(TReportBlock& block, const TDepartmentLauncherState& state) {
  using namespace dll_block;
  block.SetText(Dll_TitleReport, DepartmentReportTitle(state));
  block.SetText(Dll_TitleCode, Titled(state.OrdenCodigo));
  block.SetText(Dll_TitleDescripcion, Titled(state.OrdenNombre));
  block.SetText(Dll_TitleActivo, Titled(state.TitleStatus));
  block.SetText(Dll_TitleClasifica, Titled(state.TitleClasifica));
  // The order is told twice, as a key name and as index 1 or 0, so both lines must change
  // together.
  block.SetText(Dll_FiltroOrden, state.ByDescription ? "FD_KEYDESCRIPCION" : "");
  block.SetByte(Dll_IndexName, state.ByDescription ? 1 : 0);
  block.SetText(Dll_FiltroDesde, state.Desde);
  block.SetText(Dll_FiltroHasta, state.Hasta);
  std::string status, kinds;
  // One character per tick, in array order: the default states give "001" and "1111".
  for (const bool on : state.Status) status += on ? '1' : '0';
  for (const bool on : state.Kinds) kinds += on ? '1' : '0';
  block.SetText(Dll_FiltroActivo, status);
  block.SetText(Dll_FiltroClasifica, kinds);
  // Only the file name goes in; a folder typed before it is dropped.
  block.SetText(Dll_FileNameExport,
                QFileInfo(QString::fromStdString(state.ExportName)).fileName().toStdString());
}
