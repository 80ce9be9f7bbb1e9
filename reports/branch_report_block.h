// The branch reports' block (library "QZDLL02.DLL", codes 50-53), written
// from snapshots of the launcher and its report filter with no window
// reached: the common part, then for options 1, 2 and 4 the order, range,
// status, kinds, the option digits of Dll_ConfigOferta and the filter's
// fields.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "reports/inventory_block.h"
#include "reports/runner/report_block.h"

struct TKelvoSettings;

// The launcher's controls.
struct TBranchReportState {
  int Option = 1;             // 1 Existencias, 2 Reposición, 3 Ventas, 4 Productos Vendidos
  std::string Title;          // "Sucursales - Reporte de " + caption
  std::string TitleDeposito;  // the warehouses menu entry
  std::string OrdenCodigo = "Código", OrdenNombre = "Descripción", OrdenReferencia = "Referencia";
  std::string TitleActivo, TitleClasifica;
  int Order = 0;  // ActiveIndexSort: 0 code, 1 description, 2 category, 3 reference
  std::string Desde, Hasta;   // options 1, 2: product bounds; 4: dates
  std::array<bool, 3> Activos{false, false, true};  // "Si", "No", "Todos"
  std::array<bool, 3> Kinds{true, false, false};    // products, services, composites
  // Options 1, 2.
  bool IncluirMatriz = false;
  bool SinExistencia = false;
  // Option 4.
  bool DatosDeConsulta = false;  // the head office's configuration record
  bool Agrupado = false;
  bool VentasMatriz = true;
  int Expresado = 0;  // 0 units, 1 amount without tax, 2 with tax
  std::string ExportName;
  bool StockTool = true;  // the product window's detail holds item 10
};

// The block's title: "Sucursales - Reporte de " + the menu caption.
std::string BranchReportTitle(const std::string& caption);

void FillBranchReportBlock(TReportBlock& block, const TKelvoSettings& settings, const TBranchReportState& launcher,
                           const std::optional<TInventoryFilterState>& filter);
