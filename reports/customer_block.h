// The customer and supplier launcher's block fields, written from
// snapshots of the launcher's and its filter's controls (no display). The
// common part (with the accounting paths and the price names) comes first; every field below
// is this launcher's, in the order the library expects them.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/runner/report_block.h"

// What the filter holds when the block is filled.
struct TCustomerFilterState {
  // Label captions of the rows shown; empty for a hidden row.
  std::string TitleVendedor, TitleAutorizado, TitleZona, TitleUsuario, TitleCobrador;
  std::string Vendedor, Autorizado, KeyAutorizado, Zona, Cobrador, UsuarioName, KeyUsuario;
  std::string FechaNacimiento;
  bool Meses = false;
  // The classification: its combo shown, "Activar …" ticked, a record chosen.
  bool ClasificacionOn = false;
  std::string Clasificacion;
  int CodeClasificacion = 0;
  std::string CentroCosto, NameCentro;
  std::string FechaDesde, FechaHasta;
  // Facturas, Notas de Débito, Cheques Devueltos, Giros, Notas de Crédito,
  // Pagos, Adelantos, Abono Apartados: ticked.
  std::array<bool, 8> Kinds{true, true, true, true, true, true, true, false};
  int TipoFactura = 0, Agrupado = 0;  // the mode-8 combos
  // Counted only when ticked and enabled.
  bool DetalleMov = false, Cuentas = false, FechaLibro = false;
  bool OtrasRetenciones = true;
  std::string Documento;
  std::string Monto;  // "Monto :" as typed ("0,00" when empty)
  std::string Brackets = "30\t60\t90";
  // The withholding list, loaded once "A&vanzado" opened it: the code and
  // the tick of each entry, in list order.
  bool RetencionesLoaded = false;
  std::vector<std::pair<std::string, bool>> Retenciones;
};

// What the launcher holds.
struct TCustomerLauncherState {
  bool Clientes = true;
  int Mode = 0;
  std::string Caption;      // the dialog's caption
  std::string TipoImpresion;  // "Tipo de Impresión :" text when shown (mode 6)
  std::string OrdenCodigo = "&Código", OrdenNombre = "&Descripción";
  bool ByDescription = false;
  std::string Desde, Hasta;
  std::array<bool, 3> Status{false, false, true};
  std::string ExportName;
  bool ManageMonedas = false;  // the program's switch, as the block carries it
  bool CurrencyGroupVisible = false;
  bool ActivarMonedas = false;
  int MonedaCode = 0;
  std::string Moneda;
  bool Expresar = true, FactorCambio = false;
  // Detallar autorizados, cargos automáticos, convenios; Desglosar pagos;
  // consolidar; saldo anterior; cargos vencidos; encabezado.
  bool Autorizados = false, CargosAutomaticos = false, Convenios = false, Pagos = false, Consolida = false,
       SaldoAnterior = false, Cargos = false, Header = false;
  int Retencion = 0;  // "Tipo de Retención :" index
  int Analisis = 0;   // "Tipo de Análisis" index
  // Titles from the browsers' dictionaries (without trailing colon).
  std::string TitleStatus;
  std::array<std::string, 5> TitleFields;  // _DIRECCION1, _TELEFONO, _RIF, _NIT, _EMAIL
  std::string TitleNacimiento, TitleProductCode, TitleProductName;
  std::string NameAutorizados = "Autorizados";
  std::string MenuClientes = "C&lientes ";
  std::string AbreDebito = "N/D", AbreCredito = "N/C";
};

// The report title: the "Tipo de Impresión :" text in mode 6, else the caption.
std::string CustomerReportTitle(const TCustomerLauncherState& launcher);

// The withholding codes of a list with some entry unticked, "code/" per
// ticked entry, spread over the four fields (a field moves on past 240
// characters). Empty when every entry is ticked or the list was not
// loaded. Throws TTooManyWithholdings when the codes do not fit.
struct TTooManyWithholdings : std::runtime_error {
  TTooManyWithholdings();
};
std::vector<std::string> WithholdingFields(const TCustomerFilterState& filter);

void FillCustomerBlock(TReportBlock& block, const TCustomerLauncherState& launcher, const TCustomerFilterState& filter);
