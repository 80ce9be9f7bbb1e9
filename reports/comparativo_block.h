// The comparatives and summaries dialog's block fields ("QZDLL25.DLL"),
// written from a plain snapshot of its choices, its inventory filter and
// its operations filter, with no window reached: the common fields every
// option writes, then the option's own. Fields not written keep what the
// library's block holds.
//
// Dll_StatusOperaciones of the comparatives (options 0 and 1) is twelve
// digits: pending, transit, processed, grouping, value, detail, current
// period, style, orientation, option, costs tool, annulled. The content
// reads it through the same positions (ComparativoStatus).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/inventory_block.h"
#include "reports/operation_kind_filter_model.h"
#include "reports/runner/report_block.h"

struct TKelvoSettings;

// The positions of the comparatives' Dll_StatusOperaciones, 1-based.
namespace comparativo_status {
inline constexpr int kPendientes = 1, kTransito = 2, kProcesadas = 3, kAgrupado = 4, kExpresado = 5, kDetalle = 6,
                     kActual = 7, kEstilo = 8, kOrientacion = 9, kOpcion = 10, kCostos = 11, kAnuladas = 12;
}

struct TComparativoChoices {
  int Option = 0;
  std::string Title;       // Edit_Titulo
  std::string ExportName;  // the export panel's name
  std::string TitleDeposito;                // the warehouses menu entry, SinAmpersand
  std::string TitleActivo, TitleClasifica;  // the browsers' field titles
  bool CostTool = false, StockTool = false;  // the product browser's tools 9 and 10
  // The currency group: shown, "Activar Monedas", the chosen row.
  bool MonedasShown = false, ActivarMonedas = false, HasMonedas = false;
  int32_t MonedaCode = 0;
  std::string MonedaName, MonedaFactor;  // the factor as text when it is not 1
  std::string ComboMonedasText;
  std::string LabelMoneda = "Monedas :";
  bool Expresar = true;  // CheckExpresar
  std::array<std::string, 6> Precios;  // the closed-period columns (option 1)
  std::array<bool, 15> Signos{};       // ON01..ON15
  int Agrupado = 0, Expresado = 1, Detalle = 2, Estilo = 0, Orientacion = 0;
  std::string AgrupadoCaption = "Operación";
  bool Actual = true;
  int Grupos = 1;
  std::string MaxItems = "20";
  std::array<std::string, 7> Fechas;  // option 0: six starts and the end
  // Option 2.
  std::string FechaDesde, FechaHasta;
  int AgrupadoZ = 0;
  bool MovimientosZ = true, CortesX = false, FormasPagoZ = false;
  std::string TituloApartados;
  // Option 3.
  int Costo = 0;
  std::array<bool, 9> Resumen{};  // CheckApartados … CheckProductos
  bool GastosShown = false;
  std::string KeyGasto;
  std::string EditDesde, EditHasta;
  std::array<std::string, 8> ResumenTitles;  // the eight menu captions of option 3
  std::array<std::string, 4> NotasNames;     // ND/NC customers, ND/NC suppliers
  int TipoCalculoUtilidad = 0;
  // Option 4.
  std::string ODesde, OHasta, Proveedor, ProveedorName, Orden, TitleProveedores, TitleOrdenes;
  std::array<bool, 5> Ordenes{true, false, false, false, false};
  std::string AbreNC, AbreND;
  // Option 5.
  std::array<bool, 5> Monedas{true, false, false, false, true};  // Ventas … Detallar formas de Pago
  std::vector<std::string> MonedasMarcadas;  // the ticked entries' texts
  std::string Serie;  // empty: every series
  // Options 6 and 7.
  bool AgruparMoneda = false, Descripcion = true;
  std::string Tercero, DocumentoInterno;
};

// A currency entry of option 5: the code in four digits (more above 9999),
// "-" and the description.
std::string MonedaEntryText(int32_t code, const std::string& description);
// What the run sends of the ticked entries: each one's first five
// characters.
std::string MonedaCodesText(const std::vector<std::string>& ticked);

// The current period's sub-period dates as Dll_TitleDescripcion holds them.
std::string ComparativoFechas(const std::array<std::string, 7>& dates);

void FillComparativoBlock(TReportBlock& block, const TKelvoSettings& settings, const TComparativoChoices& choices,
                          const TInventoryFilterState& filter, const TOperationKindReadOut& operations);
// The report code of an option.
int32_t ComparativoReportCode(int option);
