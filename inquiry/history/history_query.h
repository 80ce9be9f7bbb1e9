// The SQL text of the transaction history: one query per family of
// document lines (inventory, sales, purchases) over one period, with the
// filter the query dialog chose. No display and no engine: the view and the
// printout hand the text and its two date parameters to their queries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/date_time.h"

// The chosen codes from position 0, then the end marker 255, then zeros.
using ArrayOperaciones = std::array<uint8_t, 11>;

// The codes as the dialog fills an array: `codes` in order, then 255.
ArrayOperaciones MakeArrayOperaciones(std::initializer_list<uint8_t> codes);

class THistoryQuery {
 public:
  static constexpr const char* kSelectList =
      "Select FDI_CODIGO,FDI_DOCUMENTO,FDI_STATUS,FDI_AUTOINCREMENT,FDI_TIPOOPERACION,FDI_OPERACION_AUTOINCREMENT,"
      "FDI_CANTIDAD,FDI_CANTIDADPENDIENTE,FDI_FECHAOPERACION,FDI_FECHALIBRO,FDI_DEPOSITOSOURCE,"
      "FDI_VENDEDORASIGNADO,FDI_LOTE,FDI_DESCUENTOPARCIAL,FDI_UNDDESCARGA,FDI_FACTORCAMBIO,FDI_USER,"
      "FDI_CTOCOSTOSTR,FDI_CLIENTEPROVEEDOR, FDI_COSTOOPERACION,FDI_PRECIOCONDESCUENTO,FDI_MONTOIMPUESTO1,"
      "FDI_MONTOIMPUESTO2,FDI_DESCUENTOPARCIAL,FDI_COSTODEVENTAS,FDI_PORCENTDESCUENTO1,FDI_PORCENTDESCUENTO2,"
      "FDI_CTOCOSTOSTR";

  uint8_t OrigenDisplay = 0;
  std::string CodeProducto;
  ArrayOperaciones RFilterInventario{};
  ArrayOperaciones RFilterCompras{};
  ArrayOperaciones RFilterVentas{};
  ArrayOperaciones RFilterStatus{};
  std::string RFilterCliente;
  std::string RFilterProveedor;
  std::string RFilterVendedor;
  std::string RFilterUsuario;
  std::string RFilterCtoCosto;

  // Whether an array holds a code other than 0 and 255.
  static bool MarcoTransacciones(const ArrayOperaciones& codes);
  // "(c1),(c2),…,(255)" over the bytes that are not 0.
  static std::string WhereStatus(const ArrayOperaciones& codes);
  // 0 the purchase party condition, 1 the sales one.
  std::string ExtraFilter(int which) const;
  // Date mode 0: document date; 1: document or book date.
  std::string ConstructWhere(int date_mode) const;
  // The whole statement for one table ("HIST_" prefix for a closed period).
  std::string Sql(const std::string& prefix, const std::string& table, int date_mode) const;

  // FechaInic and FechaFin: the asked range cut to the period's.
  static TDateTime FechaInic(TDateTime asked, TDateTime period) { return asked > period ? asked : period; }
  static TDateTime FechaFin(TDateTime asked, TDateTime period) { return asked < period ? asked : period; }

 private:
  void MakeWhere(std::string& text, const char* field, const std::string& value, bool quoted) const;
};
