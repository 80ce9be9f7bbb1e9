// TPartialDiscount: the values of the line's partial-discount panel
// (PanelDescuento) without the panel: the price, the discount and its
// other form, the price less discount, the two tax rows, the final price and
// the rounding kind, and whose product they belong to.
//
// Every label keeps the number it shows, at the precision it shows it, as a
// value: what the line takes back from a label is that value, never a text
// read back, so a currency symbol or a thousands separator cannot change an
// amount.
//
// Invariants:
//  1. The values belong to ActualCodeDescuento; empty means they belong to
//     no product and a line does not take them.
//  2. When the discount edit is a percentage (DescuentoPorcent) the label
//     holds the discount amount; otherwise it holds the percentage.
//  3. A hidden tax row contributes nothing to the final price.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/price_context.h"

// One tax row: Label_IVAn (rate, with "%" for a percentage) and Edit_IVAn.
struct TTaxRow {
  bool Shown = false;    // the row is visible
  Currency Rate;         // the label's number
  bool Percent = false;  // the label carries "%"
  Currency Amount;       // the edit: the tax amount of one unit
};

class TPartialDiscount {
 public:
  // `context` must outlive the panel.
  explicit TPartialDiscount(const TPriceContext& context) : context_(context) {}
  TPartialDiscount(const TPartialDiscount&) = delete;
  TPartialDiscount& operator=(const TPartialDiscount&) = delete;

  Currency Precio;                 // Edit_Precio: price without tax
  Currency Descuento;              // EditDescuento's number
  bool DescuentoPorcent = false;   // EditDescuento's text ends with "%"
  Currency LabelDescuento;         // Label_Descuento's number (invariant 2)
  Currency PrecioDescuento;        // Edit_PrecioDescuento
  std::array<TTaxRow, 2> Taxes{};  // tax 1 and tax 2
  Currency PrecioFinal;            // Edit_PrecioFinal
  int32_t TipoRound = 0;           // TipoRound's position
  std::string ActualCodeDescuento;  // whose values these are; empty none
  bool NoChangeExist = false;      // the values stand: leaving the discount edit keeps them
  Currency RoundFrac;              // the rounded final price; 0 none

  // InitPanelDescuentoParcial: shows a tax row when the product's rate is
  // above 0 and the customer is not exempt, its label the rate; with
  // `clear` every value 0, the label "0.00 %", NoChangeExist off, RoundFrac
  // 0, TipoRound 0 and ActualCodeDescuento empty.
  void InitPanelDescuentoParcial(bool clear);
  // GenDescuentoParcial: loads `option` for product `code`; the answer is
  // what EditPrecio takes (the final price with DisplayIVAGrid, else the
  // price less discount). A discount above 0, or any option of a
  // transaction-currency sale, goes through CalcularDescuento.
  Currency GenDescuentoParcial(const std::string& code, const TRegDetallePrecios& option);
  // InitMontoDescuentoParcial: loads a grid line (its discount always as an
  // amount, its percentage in the label).
  void InitMontoDescuentoParcial(const RegItemsProducto& line);
  // CalcularDescuento as loading an option runs it (the maximum kept, no
  // prompt): the other form of the discount, the price less discount, the
  // shown taxes on it and the final price. A discount above the price
  // counts as none. Always true here.
  bool CalcularDescuento();
  // Writes the values into `line`: discount and percentage (from the edit
  // and the label by invariant 2), prices, rounding kind and both tax rows
  // (a hidden row gives rate 0, no percentage, amount 0).
  void CopyToLine(RegItemsProducto& line) const;

  // The texts shown: the label ("5.00" or "20.00 %") and a tax label ("16.00 %").
  std::string LabelDescuentoText() const;
  std::string TaxLabelText(int tax) const;

 private:
  // The number as a label shows it: at the amount decimals.
  static Currency Shown(Currency value);

  const TPriceContext& context_;
};
