/*
 * Writes the launcher's state and the optional report filter into a TReportBlock, field by field.
 * The common part goes in first; option 3 stops after the titles and export name, and the other
 * options go on to order, range, status and filter fields. On/off choices travel as strings of '1'
 * and '0' whose positions carry the meaning, so the order in which digits are appended is part of
 * the format.
 */
#include "reports/branch_report_block.h"

#include <QFileInfo>
#include <QString>

#include "core/kelvo_library.h"
#include "core/settings.h"

namespace {

char Digit(bool on) { return on ? '1' : '0'; }

// Trailing spaces are dropped after the SinAmpersand call; a caption made up of spaces ends as an
// empty string.
std::string Plain(const std::string& caption) {
  std::string plain = SinAmpersand(caption, false);
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  return plain;
}

}  // namespace

std::string BranchReportTitle(const std::string& caption) { return "Sucursales - Reporte de " + Plain(caption); }

void FillBranchReportBlock(TReportBlock& block, const TKelvoSettings& settings, const TBranchReportState& l,
                           const std::optional<TInventoryFilterState>& filter) {
  using namespace dll_block;
  TCommonFields common;
  common.Title = l.Title;
  // The directory is cut off, so "/tmp/ventas.xls" is sent as "ventas.xls", both in the common
  // part and in Dll_FileNameExport.
  common.ExportName = QFileInfo(QString::fromStdString(l.ExportName)).fileName().toStdString();
  FillCommonPart(block, settings, common);
  block.SetText(Dll_TitleDeposito, Plain(l.TitleDeposito));
  block.SetText(Dll_PreciosIncluidos, "");
  block.SetText(Dll_FileNameExport, common.ExportName);
  if (l.Option == 3) return;

  block.SetText(Dll_TitleCode, Plain(l.Order == 3 ? l.OrdenReferencia : l.OrdenCodigo));
  block.SetText(Dll_TitleField6, Plain(l.OrdenReferencia));
  block.SetText(Dll_TitleDescripcion, Plain(l.OrdenNombre));
  block.SetText(Dll_TitleActivo, Plain(l.TitleActivo));
  block.SetText(Dll_TitleClasifica, Plain(l.TitleClasifica));
  // An order outside 0 to 3 falls back to 0, which also keeps the kOrders lookup below within its
  // four entries.
  const int order = l.Order >= 0 && l.Order <= 3 ? l.Order : 0;
  block.SetByte(Dll_IndexName, static_cast<uint8_t>(order));
  static const char* const kOrders[] = {"", "FI_KEYDESCRIPCION", "FI_KEYCAT_CODIGO", "FI_KEYREFERENCIA"};
  block.SetText(Dll_FiltroOrden, kOrders[order]);
  block.SetText(Dll_FiltroDesde, l.Desde);
  block.SetText(Dll_FiltroHasta, l.Hasta);
  // One digit per array element, in array order: the default Activos gives "001" and the default
  // Kinds "100".
  std::string status, kinds;
  for (const bool on : l.Activos) status += Digit(on);
  for (const bool on : l.Kinds) kinds += Digit(on);
  block.SetText(Dll_FiltroActivo, status);
  block.SetText(Dll_FiltroClasifica, kinds);

  const TInventoryFilterState f = filter.value_or(TInventoryFilterState{});
  // Yields a single digit only while Impuestos is between 0 and 9; Expresado below has the same
  // limit.
  const char impuestos = static_cast<char>('0' + f.Impuestos);
  // The layout depends on the option: five digits for 4, three otherwise. With the launcher's
  // defaults and Impuestos 1, option 4 sends "00101" and option 1 sends "001".
  if (l.Option == 4) {
    block.SetText(Dll_ConfigOferta, std::string{Digit(l.DatosDeConsulta), Digit(l.Agrupado), Digit(l.VentasMatriz),
                                                static_cast<char>('0' + l.Expresado), impuestos});
  } else {
    block.SetText(Dll_ConfigOferta, std::string{Digit(l.IncluirMatriz), Digit(l.SinExistencia), impuestos});
  }
  FillInventoryFilterFields(block, f);
  block.SetText(Dll_TitleMoneda, f.TitleMoneda);
  block.SetFlag(Dll_IncludeExistencia, l.StockTool);
  block.SetFlag(Dll_SinExistencia, f.CheckExistencias);
  // Currency code and name go out together or not at all: both conditions must hold, otherwise the
  // code is 0 and the name empty.
  const bool moneda = f.EnabledMoneda && f.HasMonedas;
  block.SetInteger(Dll_FilterCodeMoneda, moneda ? f.MonedaCode : 0);
  block.SetText(Dll_FilterMoneda, moneda ? f.MonedaName : "");
}
