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
#include <string_view>

#include "core/money.h"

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
