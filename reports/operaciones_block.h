// The block fields of the inventory-operations launcher ("QZDLL10.DLL")
// and of the assembly launcher ("QZDLL02.DLL", codes 80-82), written from
// plain snapshots of the windows' choices. Fields not written keep what the
// library's block holds.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "reports/runner/report_block.h"

// The sales/purchase filter as the operations block reads it: a caption is
// empty when its row is hidden.
struct TOperacionesFilterState {
  std::string TitleCategoria, TitleInventario, TitleCliente, TitleVendedor, TitleDeposito;
  std::string TitleProveedor, TitleZonas, TitleAutorizado, TitleUsuario;
  std::string Usuario, KeyUsuario, Categoria, Cliente, Proveedor, Zonas, Vendedor;
  std::string Autorizado, KeyAutorizado, KeyDeposito, Deposito, Inventario, CentroDeCosto, KeyCentro;
  bool Subtotales = false;  // ticked and enabled
  int Criterio = 0;         // ComboCriterio's index
  std::optional<int> GroupTag;  // the grouping ticked
  std::string GroupCaption;
  // The classification combo: set only when shown, ticked and with a value.
  std::optional<std::pair<std::string, int32_t>> Clasificacion;
};

struct TOperacionesInventarioState {
  int Mode = 0;  // 0 operations, 1 operations with products
  std::string Caption;
  std::string TitleCodigo = "Código", TitleDescripcion = "Descripción";
  // Transferencias, Cargos, Descargos, Ajustes, Requisiciones, Solicitudes.
  std::array<std::string, 6> KindCaptions;
  std::array<bool, 6> Kinds{true, true, true, true, false, false};
  bool Transito = false, Pendientes = false, Procesadas = true;  // ticked and enabled
  std::string FechaDesde, FechaHasta;
  std::string Documento, KeyDocumento;
  bool CostTool = true;  // the product browser offers its costs tool
  bool Costos = true, DetallarItems = false, Seriales = false, Existencias = false, Fletes = false;
  bool ExistenciasEnabled = true;
  std::string ExportName;
};

void FillOperacionesInventarioBlock(TReportBlock& block, const TOperacionesInventarioState& launcher,
                                    const TOperacionesFilterState& filter);

struct TEnsambleState {
  int Mode = 0;  // 0 templates, 1 orders, 2 consumption
  std::string Caption;
  std::string TitleDeposito;  // the warehouses menu entry
  std::string OrdenCodigo = "Código", OrdenNombre = "Descripción", OrdenReferencia = "Referencia";
  std::string TitleActivo, TitleCategoria, TitleUnidad;  // the browser's field titles
  int Order = 0;  // 0 code, 1 description, 2 category, 3 reference
  std::array<bool, 3> Activos{false, false, true};
  std::string Categoria, Producto, Documento;
  bool SaltoPagina = false, Referencia = false, Costos = false, Movimientos = false;
  bool Transito = true, Procesadas = true, Anuladas = false, Componentes = true, SerialesAsociados = false;
  int Ordenado = 0;  // RadioIndex
  bool Incluir = true;  // products without parts
  std::string Desde, Hasta;
  std::string ExportName = "RepEnsamble";
};

int EnsambleReportCode(const TEnsambleState& state);
void FillEnsambleBlock(TReportBlock& block, const TEnsambleState& state);
// The order number as it is left: padded with zeros on the left to
// `length` when shorter and not empty.
std::string PadOrderNumber(const std::string& typed, int length);
