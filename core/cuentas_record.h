// RegCuentasX: the working record of one receivable or payable row. The
// posting builds one per row (cleared to zeros before each), the receivable
// and payable posting window queues one per transaction; the row writer
// copies it into the ledger table whose prefix it is given. Fields in their
// declared order; texts of a fixed length are cut where they are stored.
#pragma once

#include <cstdint>
#include <string>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"

struct RegCuentasX {
  int32_t Cx_Tipo = 0;
  std::string Cx_CtoCosto, Cx_Serie, Cx_Numero, Cx_Control, Cx_DocumentoOrigen, Cx_Numero2, Cx_Numero3;  // 30 each
  int32_t Cx_CodigoUnico = 0, Cx_CodigoUnico2 = 0, Cx_MonedaOperacion = 0, Cx_Operacion = 0;
  std::string Cx_Codigo;  // 30
  int32_t Cx_Autorizado = 0;
  std::string Cx_DocumentoApartado;
  ArrayDetalle Cx_Descripcion;  // 21 lines of 100
  TDateTime Cx_FechaEmision = 0, Cx_FechaRecepcion = 0, Cx_FechaLibroCompra = 0, Cx_FechaVenc = 0, Cx_FechaProx = 0;
  Currency Cx_Monto, Cx_Saldo, Cx_SaldoExt, Cx_FactorCambio, Cx_MontoExt;
  bool Cx_AfectaCom = false, Cx_AfectaVen = false, Cx_AfectaLib = false;
  Currency Cx_MontoCom, Cx_CostoOpe;
  bool Cx_EsPago = false, Cx_EsCheque = false;
  std::string Cx_NVendedor;  // 30
  bool Cx_EsRetencion = false;
  Currency Cx_MontoRetencion;
  std::string Cx_CodeRetencion;
  Currency Cx_BaseRetencion, Cx_Sustraendo, Cx_BaseImponible, Cx_BaseImponible2, Cx_Impuesto1, Cx_MtoImpuesto1,
      Cx_Impuesto2, Cx_MtoImpuesto2;
  bool Cx_Impuesto1Porc = false, Cx_Impuesto2Porc = false, Cx_EsChequeDev = false;
  int32_t Cx_VieneDe = 0;
  AFormadePago Cx_FormadePago{};
  bool Cx_Depositado = false;
  Currency Cx_PagoOriginal;
  int32_t Cx_Posicion = 0;
  bool Cx_RebajaSaldo = false, Cx_EsIntMora = false, Cx_EsDescuento = false, Cx_CleanCorrelativo = false;
  double Cx_MontoMora = 0, Cx_MontoMoraExt = 0;  // late-payment interest in a payment, local and foreign
  std::string Cx_NumeroUltDcto;
  uint8_t Cx_EgresoGasto = 0;
  std::string Cx_ReferenciaRete, Cx_FacturaAfectada;
  bool Cx_NotaXRetencion = false, Cx_SinDerechoCredito = false, Cx_VtanaPago = false;
  std::string Cx_CambioCodeMoneda;
  uint8_t Cx_CambioOrigen = 0;
  double Cx_CambioMonto = 0;
  std::string Cx_CambioCodeVuelto;
  int16_t Cx_CambioTipo = 0;
  double Cx_CambioFactor = 0;
  uint8_t Cx_AdelantoXCambio = 0;
};
