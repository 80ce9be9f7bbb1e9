// The inventory launcher's own block fields (library "QZDLL02.DLL"),
// written from snapshots of the launcher, its report filter and, in mode 7,
// the operation-kind filter, with no window reached. Fields the launcher
// does not write keep what the library's block holds.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "reports/operation_kind_filter_model.h"
#include "reports/runner/report_block.h"

// The report filter as the block reads it: captions of hidden rows empty,
// entries as typed.
struct TInventoryFilterState {
  std::string TitleProveedor, TitleMarca, TitleUnidad, TitleMoneda, TitleVendedor, TitleCategoria;
  std::string TitleSubCategoria, TitleModelo, TitleCliente;
  std::string Categoria, Proveedor, Marca, CodeMarca, Unidad, CodeUnidad, Vendedor;
  std::string SubCategoria, Modelo, Puesto, Cliente;
  bool EnabledMoneda = false;
  bool HasMonedas = false;  // the currency table has rows
  int32_t MonedaCode = 0;
  std::string MonedaName;
  std::string FilterDeposito, DepositoName;
  bool DetallarLotes = false, ActivarLotes = false, DetallarMatrices = false, Seriales = false, Compuestos = false;
  bool DetallarDepositos = false, DetallarProveedores = false, FallaSeriales = false;
  bool DetallarExistencia = true, CheckExistencias = true;
  bool Vencimientos = false;
  std::string FechaVencimiento;
  int Impuestos = 2;  // RadioImpuestos
  bool IncluirOfertas = false, IncluirPresentaciones = false;
};

// The report filter's fields every launcher with that filter writes alike:
// its captions of supplier, brand, unit, seller and category, the detail
// choices (lots, sizes, serials, parts), the product filters, the
// warehouse, the expiry, sub-category and model, and the location.
void FillInventoryFilterFields(TReportBlock& block, const TInventoryFilterState& filter);

// The launcher's controls.
struct TInventoryLauncherState {
  int Mode = 0;
  std::string Caption;  // the window caption (menu entry, SinAmpersand)
  std::string TitleDeposito;  // the warehouses menu entry
  std::string OrdenCodigo = "Código", OrdenNombre = "Descripción", OrdenReferencia = "Referencia";
  std::string TitleActivo, TitleClasifica;
  int Order = 0;  // ActiveIndexSort: 0 code, 1 description, 2 category, 3 reference, 4 location
  std::string Desde, Hasta;
  std::array<bool, 3> Status{false, false, true};
  std::array<bool, 4> Kinds{true, false, false, true};
  bool CostTool = true;   // the product browser offers its costs tool (Tag 9)
  bool StockTool = true;  // … and its stock tool (Tag 10)
  bool CheckCostos = false, CheckPeso = false, CheckDetallada = false, CheckReferencia = false;
  bool CheckExDetallada = false, CheckDetalleIva = false, CheckCostoActual = false, CheckFiscal = false;
  std::array<bool, 9> Precios{true, false, false, false, false, false, false, false, false};
  std::string ExportName;
  std::string Oferta;  // the lookup combo's text when shown, else the edit
  bool Ofertas = true, Presentaciones = true, SoloActivas = true, OfertaImpuesto1 = false, OfertaImpuesto2 = false;
  int Formato = 0;  // ComboFormato
  std::string TituloFiscal;  // the title memo's lines, "\n" apart
  int TipoCalculoUtilidad = 0;
  // Mode 4.
  std::string VentasDia;
  bool Todos = false, SinVentas = false, OrdenesCompra = false, Pedidos = false, Apartados = false;
  bool Maxima = false, Minima = false, DetallarVendidas = false;
  // Modes 5-7.
  std::string FechaDesde, FechaHasta;
  bool SinMovimiento = false, FechaLibro = false;
  // Mode 6.
  int Criterio = 0;
  std::string CriterioText;
  int Agrupa = 0;
  // Mode 8.
  std::string Directorios;  // the closed periods chosen
  int PanelFiltro = 0;
};

// The report code: 20 + the format with the fiscal format, else the mode.
int InventoryReportCode(const TInventoryLauncherState& state);
// The report title: the caption, or in mode 5 with the fiscal format the
// memo's lines joined by single blanks.
std::string InventoryReportTitle(const TInventoryLauncherState& state);

void FillInventoryBlock(TReportBlock& block, const TInventoryLauncherState& launcher,
                        const TInventoryFilterState& filter, const std::optional<TOperationKindReadOut>& operations);
