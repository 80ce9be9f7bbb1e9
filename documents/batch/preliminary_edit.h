// The arithmetic of the preliminary review's line panel, without its
// window: the discount typed as an amount or with "%", the price after
// discount, the taxes from the line's stored rates, the total and its seven
// roundings, from which the price is worked back.
//
// Invariants:
//  1. The price after discount is never negative: a discount above the
//     price becomes 0 and 0 %.
//  2. Every amount is cut to the company's amount decimals with half-up
//     rounding (TruncDecimalAllow).
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "core/date_time.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}
struct TRegFactLote;

// TipoRedondeo1.
enum TRedondeo : int {
  kSinRedondeo = 0,
  kSinDecimales = 1,
  kCincoCentimos = 2,
  kUnidadSuperior = 3,
  kCincoUnidades = 4,
  kDecenaSuperior = 5,
  kCentenaSuperior = 6,
};

// `total` rounded by `kind` (an unknown kind leaves it).
Currency Redondear(Currency total, int kind);

// One tax of the line: its stored rate and whether it is a percentage
// (the rate label ends in "%"); a fixed tax is its stored amount.
struct TPanelTax {
  Currency Rate;
  bool Percent = true;
  bool Shown = true;
};

class TPreliminaryEdit {
 public:
  TPreliminaryEdit(TPanelTax tax1, TPanelTax tax2) : tax1_(tax1), tax2_(tax2) {}

  // The values the panel shows.
  Currency Precio;              // EditPrecio: the price before discount
  Currency Descuento;           // the discount amount per unit
  Currency PorcentDescuento;    // LabelDescuentoP
  Currency PrecioConDescuento;
  Currency Impuesto1, Impuesto2;
  Currency Total;  // EditTotal: price after discount + taxes
  Currency Cantidad;
  Currency TotalLinea;  // Total × Cantidad
  int TipoRedondeo = kSinRedondeo;

  // Leaving the price edit with `price`: the rounding goes back to "Sin
  // Redondeo", taxes and totals follow.
  void SetPrecio(Currency price);
  // Leaving the discount edit with the typed text ("10%" a percentage, "10"
  // an amount). An error text for a value that is no number, else empty.
  std::string SetDescuento(std::string_view typed);
  void SetCantidad(Currency quantity);
  // The rounding chosen: the total rounded, the price worked back from it.
  void SetRedondeo(int kind);

 private:
  Currency Tax(const TPanelTax& tax, Currency base) const;
  void Recalcular();

  TPanelTax tax1_, tax2_;
};

// The amount the review lists for a line: quantity × the price after
// discount for an exempt customer, × the sale price otherwise.
Currency LineAmount(Currency quantity, Currency price_after, Currency sale, bool exento);

// A modified line: the current row of SDetalleLote rewritten from the panel
// and posted (the description too, so that the posting bills it); the
// customer's amount moves by the new line amount less `original`.
void WriteModifiedRow(nuxtor::TNUXTORTable& lines, const TPreliminaryEdit& panel, const std::string& descripcion,
                      const std::string& key_auto, Currency original, TRegFactLote& customer);

// What an inserted line takes besides the panel's amounts.
struct TInsertedLine {
  std::string Codigo, Descripcion, KeyAuto;
  int32_t Linea = 0;
  bool Decimales = false;
  bool UsaDepositos = false;
  int32_t Deposito = 0;
  Currency Iva, Ial;  // the rates
  bool PIva1 = true, PIva2 = true;
  Currency CostoVenta;
  int32_t Moneda = 0;
  Currency Factor = kUno;
  TDateTime Fecha = 0;
  int32_t User = 0;
  int32_t PriceForComision = 1;
  std::string Vendedor;
  Currency ComisionFija;
  bool ComisionFijaP = false;
};
// An inserted line appended to SDetalleLote for `customer` and posted; its
// Items and MontoNeto grow.
void InsertRow(nuxtor::TNUXTORTable& lines, const TPreliminaryEdit& panel, const TInsertedLine& line,
               TRegFactLote& customer);
// "&Borrar": the row (customer, FDI_AUTOINCREMENT) deleted; Items and
// MontoNeto shrink by the line. False when the row is gone.
bool DeleteRow(nuxtor::TNUXTORTable& lines, TRegFactLote& customer, int32_t autoincrement, Currency amount);

// The text a customer line of the review sorts by, column by column: 0 code,
// 1 name, 2 items, 3 amount, 4 last amount, 5 advances (amounts zero-filled
// to 20 characters with four decimals, so 9.50 sorts before 100.00).
std::string SortKey(const TRegFactLote& row, int column);

// The sums under the customer list; when the customers do not all carry
// the same exchange factor (CheckF) each one's amounts are taken at its
// own factor.
struct TReviewTotals {
  int Customers = 0;
  Currency MontoNeto, UltMonto, Adelantos;
};
TReviewTotals ReviewTotals(const std::vector<TRegFactLote>& rows);
