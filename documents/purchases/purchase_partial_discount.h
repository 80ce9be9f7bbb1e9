// PurchasePartialDiscount: the values of a supplier document's discount
// panel (PanelDescuento) without the panel: a price, two chained discounts
// each typed as an amount or as a percentage ("10%"), their amounts, the
// price after them and the total discount in percent.
//
// Invariants:
//  1. The second percentage applies to the price left after the first
//     discount; a percentage discount is cut to the amount decimals.
//  2. PrecioDescuento = Precio − both amounts; the panel is accepted only
//     when it is not negative.
//  3. Every label keeps its number as a value; nothing is read back from a
//     label's text.
#pragma once

#include <array>
#include <string>

#include "core/document_records.h"
#include "core/money.h"

struct TDescuentoParcial {
  bool Porcentaje = false;    // the edit's text holds "%"
  Currency Valor;             // the edit's number (a percentage or an amount)
  Currency Monto;             // the discount amount (the label's number when shown)
  Currency Porcent;           // the percentage it is of the price it applies to
  bool LabelVisible = false;  // LabelDescuento1/2: only for a percentage
};

class PurchasePartialDiscount {
 public:
  Currency Precio;                          // Edit_Precio
  std::array<TDescuentoParcial, 2> Descuentos{};  // EditDescuento1/2 with their labels
  Currency PrecioDescuento;                 // Edit_PrecioDescuento
  Currency PorcentTotal;                    // Label_Descuento's number
  bool NoChangeExist = false;               // filled from an existing line

  // FillDescuentosParciales: everything zeroed, then the price and the price
  // after discounts are the typed cost.
  void FillDescuentosParciales(Currency typed);
  // InitMontoDescuentoParcial: from `line` being modified at cost `typed`:
  // both discounts as amounts, the price they were taken from, labels hidden.
  void InitMontoDescuentoParcial(const RegItemsProducto& line, Currency typed);
  // A discount edit's text ("10%", "5", "5.00"); false, and nothing
  // changed, when it is not a number.
  bool SetDescuentoText(int which, const std::string& text);
  // CalcularDescuentoParcial (leaving either discount edit).
  void CalcularDescuentoParcial();
  // GetDescuento: the amount of discount `which` after `previous`.
  Currency GetDescuento(int which, Currency previous) const;
  // "&Aceptar": the cost field's new text ("81.00") when the price after
  // discounts is not negative; false keeps the panel open.
  bool Aceptar(std::string& cost_text) const;
  // The discounts into `line` (ReviewDescuento of both) with the prices
  // before and after them.
  void ToLine(RegItemsProducto& line) const;

  // The texts shown: an edit ("10%", "5.00"), an amount label ("9.00") and
  // the total ("19.00 %").
  std::string DescuentoText(int which) const;
  std::string MontoText(int which) const;
  std::string LabelDescuentoText() const;
};
