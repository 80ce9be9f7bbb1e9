// The block fields of the sales-person launcher ("QZDLL05.DLL"), written
// from a plain snapshot of the launcher's and its filter's choices. Fields
// not written keep what the library's block holds.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "reports/runner/report_block.h"

// The filter's choices; a row's title is empty when the row is hidden.
struct TVendedoresFilterChoices {
  // Facturas, Devoluciones, Apartados, Presupuestos, Pedidos, Facturas en
  // lote, Notas de entrega: the block's order.
  std::array<std::string, 7> KindCaptions;
  std::array<bool, 7> Kinds{true, true, true, false, false, false, false};
  std::string TitleCategoria, TitleInventario, TitleCliente, TitleDeposito, TitleZonas, TitleUsuario;
  std::string Categoria, Inventario, Cliente, Deposito, Zonas, Tarjetas, Usuario, CentroDeCosto;
  std::string KeyDeposito, KeyTarjetas, KeyUsuario, KeyCentro;
  // Tránsito, Pendientes, Procesadas, Anuladas: ticked and enabled.
  std::array<bool, 4> Status{false, false, true, false};
  // The classification combo: set only when shown, ticked and with a value.
  std::optional<std::pair<std::string, int32_t>> Clasificacion;
};

struct TVendedoresChoices {
  std::string Caption;
  std::string OrdenCodigo = "Código", OrdenNombre = "Descripción", TitleActivos = "Activos";
  std::array<bool, 3> Activos{false, false, true};  // Si, No, Todos
  // The sales-person browser's titles of FV_DIRECCION, FV_TELEFONOS, FV_EMAIL.
  std::string TitleDireccion, TitleTelefonos, TitleEmail;
  // The customer browser's titles of FC_CODIGO, FC_DESCRIPCION,
  // FC_TELEFONO, FC_EMAIL and the product browser's of FI_CODIGO,
  // FI_DESCRIPCION.
  std::array<std::string, 4> CustomerTitles;
  std::array<std::string, 2> ProductTitles;
  std::string ExportName;
  bool CostTool = true;  // the product browser offers its costs tool
  bool Costos = true, DetallarItems = false, Seriales = false, Compuestos = false, Flete = false;
  bool Existencias = false, ExistenciasEnabled = false;
  std::string Desde, Hasta;  // the sales-person range
  int Condicion = 2;         // GroupCondiciones' index
  bool Clientes = false;
  // The currency: set only when the group is shown and "Activar Monedas"
  // ticked (code, name, expressed in local currency).
  struct TMoneda {
    int32_t Code = 0;
    std::string Name;
    bool Expresar = true;
  };
  std::optional<TMoneda> Moneda;
  std::string TitleMoneda;  // the label when the combo is shown
  int IndexSort = 0;        // 0 code, 1 description
  std::string Documento, KeyDocumento;
  std::string FechaDesde, FechaHasta;
  std::array<std::string, 6> Precios;
  int TipoCalculoUtilidad = 0;
};

void FillVendedoresBlock(TReportBlock& block, const TVendedoresChoices& launcher, const TVendedoresFilterChoices& filter);
