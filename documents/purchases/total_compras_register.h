// TKelvoTotalComprasRegister: what a supplier document window hands to its
// totals window: the running totals of the lines and the supplier's values
// (read by InitDetalleTotales). No widget.
#pragma once

#include <string>

#include "core/money.h"

class TKelvoDataModules;

struct TKelvoTotalComprasRegister {
  std::string T_KeyProveedor;       // FP_CODIGO
  std::string T_NameProveedor;      // FP_DESCRIPCION: the contact
  std::string T_RifProveedor;       // FP_RIF: fiscal identification 2
  std::string T_NitProveedor;       // FP_NIT: fiscal identification 1
  std::string T_TelefonoProveedor;  // FP_TELEFONO
  std::string T_DireccionDespacho;  // FP_DIRECCION3: first line of the dispatch address
  Currency T_Neto;                  // the lines before discounts, freight and taxes
  Currency T_Impuesto1;
  Currency PorcentImpuesto1;  // effective rate of tax 1 of the lines (InitFields)
  Currency T_Impuesto2;
  Currency PorcentImpuesto2;
  Currency T_TasaImpuesto1, T_TasaImpuesto2;  // the lines' one rate, 0 when they differ
  Currency T_Descuento1, T_Descuento2, T_Flete;  // no supplier window sets them
  Currency T_BaseImponible, T_BaseImponible2;
  bool T_FleteSImpuesto1 = false, T_FleteSImpuesto2 = false;
  std::string T_PhoneMensajes;   // phones for text messages to the supplier
  std::string T_CodeRetencion;   // FP_CODERETENCION
  std::string T_MonedaProveedor;  // FP_MONEDA

  // The supplier fields from supplier `code` of Sproveedor (primary index,
  // re-read first; the table's index is put back). A code that is not
  // found leaves the register as it was; answers whether it was found.
  bool InitDetalleTotales(TKelvoDataModules& modules, const std::string& code);
};
