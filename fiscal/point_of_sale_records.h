// Small records shared with the point-of-sale program: the totals of one
// further form of payment in a shift (RegOtrosPagos, stored inside the
// shift file, so its layout is fixed), the change given in one currency and
// an advance offered to the multi-currency payment window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/date_time.h"
#include "core/money.h"

// Totals of one further form of payment; 72 bytes when stored.
struct RegOtrosPagos {
  std::uint8_t OrigenPago = 0;  // origin of the payment form
  std::string CodePago;         // Text[5]: payment form code
  Currency MontoPago;
  Currency MontoPagoBolivares;  // in the local currency
  Currency MtoUltimoPago;       // amount of the last payment
  std::string DocUltimoPago;    // Text[10]: its document
  std::string ClienteUltPago;   // Text[10]: its customer
  Currency MontoCierreX;        // amount at the X close
  Currency MontoCierreZ;        // amount at the Z close
};

constexpr int kTamanoRegOtrosPagos = 72;

// Writes the record at the start of `bytes` (padding bytes zero; texts cut
// to their width). REQUIRES: bytes.size() >= kTamanoRegOtrosPagos.
void CodificarRegOtrosPagos(const RegOtrosPagos& registro, std::span<std::uint8_t> bytes);
// Reads the record from the start of `bytes`; stored doubles become amounts
// rounded to four decimals, and one no amount can have raises
// std::invalid_argument. REQUIRES: bytes.size() >= kTamanoRegOtrosPagos.
RegOtrosPagos DecodificarRegOtrosPagos(std::span<const std::uint8_t> bytes);

// The cash count keeps one of these per further form of payment.
struct TRegClassPagos {
  RegOtrosPagos Data;
};

// One advance payment offered for application in the payment window.
struct TRegNodoAdelantos {
  bool OkMarcado = false;        // chosen
  std::int32_t AutoIncrement = 0;  // record key
  TDateTime Fecha = 0;
  std::string CodigoMoneda;
  std::string Documento;
  std::string Descripcion;
  Currency MontoOperacion;
  Currency SaldoOperacion;
};

// The change given in one currency.
struct RegNodoVuelto {
  std::string CodeMoneda;
  std::string SimbolMoneda;
  std::uint8_t FactorTipo = 0;   // 0 multiply, 1 divide
  double FactorVuelto = 0;       // exchange factor
  Currency MontoVuelto;
  std::uint8_t OrigenVuelto = 0;
  std::string CodeVuelto;
  std::string BancoVuelto;
  std::string BancoDocumento;
  std::string BancoDetalle;
};
