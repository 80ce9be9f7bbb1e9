// TAnulacionEstadisticas: the statistics an annulment takes out again. The
// posting added the document's amounts to the running row of the open
// period (plane 0, row 16 of FX_ESTADISTICA, the row the posting writes);
// this class fills work amounts from the header, a line or a part row and
// adds them, with a sign, into one master's row per call.
//
// Invariants:
//  1. A master row missing from SFixed, or an empty code, is skipped.
//  2. The statistics blob is read whole (short: zeros) and written whole,
//     8,568 bytes; only the running row changes. Doubles, as stored.
//  3. SFixed is refreshed, never closed and reopened: the annulment runs in
//     one transaction and a close there would lose its cursor.
//  4. With the setting NO_USEESTADISTICAS nothing is written.
//  5. Counts of documents ("one") are never scaled by the exchange factor.
//
// No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// The header values the statistics read (copied when the header is read).
struct TAnulacionEncabezado {
  int Lado = 0;  // 0 sale, 1 sales return, 2 purchase, 3 purchase return
  double FactorCambio = 0;
  int32_t Moneda = 0;
  int32_t MonedaPago = 0;
  double Descuento1Porcent = 0;
  double Descuento2Porcent = 0;
  double TotalItems = 0;
  double Descuento1Monto = 0;
  double Descuento2Monto = 0;
  double CostoDeVenta = 0;
  double FleteMoneda = 0;
  double Impuesto1Monto = 0;
  double Impuesto2Monto = 0;
  double TotalNeto = 0;
  double SaldoOperacion = 0;
  double TotalBruto = 0;
  std::string VendedorAsignado;  // FTI_VENDEDORASIGNADO
  AFormadePago Pagos{};           // FTI_FORMADEPAGO

  // From the current row of a document header table.
  static TAnulacionEncabezado FromTable(const nuxtor::TNUXTORTable& header, int lado);
};

// The values of an item line the statistics read.
struct TAnulacionLinea {
  double Cantidad = 0;
  double UndDescarga = 0;
  double UndCapacidad = 0;
  bool UndDetallada = false;
  double PrecioConDescuento = 0;
  double CostoOperacion = 0;
  double CostoDeVentas = 0;
  double DescuentoParcial = 0;
  double MontoComision = 0;

  static TAnulacionLinea FromTable(const nuxtor::TNUXTORTable& items);
};

class TAnulacionEstadisticas {
 public:
  // `fixed` is SFixed opened through the run's database; `cards` Starjetas
  // (may be closed: no card statistics then).
  TAnulacionEstadisticas(nuxtor::TNUXTORTable& fixed, nuxtor::TNUXTORTable& cards, bool use_statistics);

  void SetEncabezado(const TAnulacionEncabezado& header) { h_ = header; }
  const TAnulacionEncabezado& Encabezado() const { return h_; }

  // Work amounts.
  double TotItems = 0, TotContado = 0, TotCredito = 0, TotImpuestos = 0, TotFlete = 0, TotDscto = 0,
         TotDsctoParcial = 0, TotCtoVenta = 0, TotCancelado = 0, TotRetencion = 0, TotBruto = 0, TotNeto = 0;
  double LocalFactor = 1, FactorRetencion = 1;
  int LocalSigno = -1;

  void CleanMontos();
  void InitMontos();
  void InitFactores(char type);
  void InicializarEstadisticas(const TAnulacionLinea& line);
  void InicializarEstaMonedas(const TAnulacionLinea& line);
  void InicializarVendedores(const TAnulacionLinea& line);
  // `part_quantity`, `part_cost`: FDC_CANTIDAD, FDC_COSTOOPERACION;
  // `line_quantity` the composite line's quantity.
  void InitValoresDescargos(int mode, bool first, double part_quantity, double part_cost, double line_quantity);
  double AplicarDescuentoOp(int mode, double amount) const;
  double GetMontoRetencion() const;

  // Applies the slot table of `type` to the master (type, code).
  void AnularEstadisticas(int mode, bool whole, char type, const std::string& code);
  // The additions (slot, value) the slot table of `type` gives for the
  // current work amounts; LocalSigno may change on the way, as stored.
  std::vector<std::pair<int, double>> Slots(int mode, char type);

  // Card statistics of the document's card payments (kind 3).
  void UpdateEstadisticasTarjeta();

 private:
  TAnulacionEncabezado h_;
  nuxtor::TNUXTORTable& fixed_;
  nuxtor::TNUXTORTable& cards_;
  bool use_ = true;
};
