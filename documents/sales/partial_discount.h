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
// The panel's events (leaving the discount or the final price, typing in
// the discount, choosing a rounding kind, accepting, cancelling) are
// operations here; the window only moves texts in and out.
//
// Invariants:
//  1. The values belong to ActualCodeDescuento; empty means they belong to
//     no product and a line does not take them.
//  2. When the discount edit is a percentage (DescuentoPorcent) the label
//     holds the discount amount; otherwise it holds the percentage.
//  3. A hidden tax row contributes nothing to the final price.
//  4. After a rounding the price less discount plus the shown taxes is
//     exactly the rounded final price (the remainder goes to a tax or to
//     the price).
//  5. TipoRound keeps a kind that came from data (an offer's 7 or 8) until
//     the user picks one of the panel's seven.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// Where the panel's rows sit (step 1 of its layout), in pixels.
struct TPanelDescuentoLayout {
  static constexpr int kFirstRow = 150, kRowStep = 29, kButtonsBelow = 40;
  int Height = 333;        // the panel
  int Frame = 233;         // its inner frame
  int Tax1Top = -1;        // −1: the row is hidden
  int Tax2Top = -1;
  int RoundTop = 0;
  int FinalTop = 0;
  int ButtonsTop = 0;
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
  bool InsideCombo = false;        // CheckRound leaves the remainder alone

  // ---- What the window gives the panel before its events run.
  // The maximum line discount in percent; below 0 none. A maximum of 0
  // makes every discount typed in the panel need the supervisor's key.
  Currency MaxDescuentoParcial = Currency::FromInteger(-1);
  bool DetallePreciosVisible = false;  // the option list is dropped down
  // The supervisor prompt (MasterPassWordTransaction) with its caption;
  // true when a valid key was given. Unset: refused.
  std::function<bool(const std::string&)> Supervisor;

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
  // CalcularDescuento: the other form of the discount, the price less
  // discount, the shown taxes on it and the final price. A discount above
  // the price counts as none. A discount above MaxDescuentoParcial (cut
  // comparison) is dropped when the option list is hidden and
  // `keep_over_max` is off; otherwise, unless `no_prompt`, the supervisor is
  // asked with kExcedeMaximo and a refusal drops it and answers false.
  bool CalcularDescuento(bool keep_over_max = true, bool no_prompt = true);
  // On "&Aceptar": whether the discount is above the maximum and the
  // supervisor refused it (a discount above the price counts as none).
  bool DescuentoExcedeMaximo();
  // The maximum of a stored line's discount: true when MaxDescuentoParcial
  // is 0 or less; else the percentage (or an amount's percentage of
  // `price`) must not exceed it.
  bool OkDescuentoParcial(Currency discount, bool is_percent, Currency price) const;

  // RecalcDescuentoParcial: the panel cleared and rebuilt from a typed
  // `price` (without its taxes under DisplayIVAGrid), as if the discount
  // had been left.
  void RecalcDescuentoParcial(Currency price);
  // The price without the product's taxes: less the fixed amounts, then
  // divided by 1 + the percentage rates ÷ 100; 0 when nothing is left.
  Currency GetBaseImponible(Currency price) const;

  // ---- Events of the panel.
  // The discount as typed: a number, a percentage when "%" follows it.
  // False (and nothing changed) when it is not a number.
  bool SetDescuentoText(const std::string& text);
  // The discount edit's text ("10%", "5.00").
  std::string DescuentoText() const;
  // EditDescuentoExit: unless the values stand, recomputed keeping a
  // discount above the maximum, the rounding back to 0.
  void EditDescuentoExit();
  // RecalcDescuento (typing, pasting, Delete in the discount): the values
  // no longer stand, no rounding; with `clear` the discount is 0.
  void RecalcDescuento(bool clear);
  // Edit_PrecioFinalExit with the typed `final_price`: the first shown tax
  // taken back out; a changed price less discount becomes an amount
  // discount, recomputed dropping a discount above the maximum.
  void Edit_PrecioFinalExit(Currency final_price);
  // TipoRoundChange: the final price rounded by `kind`, the price less
  // discount and taxes worked back from it and the discount from them.
  void TipoRoundChange(int32_t kind);
  // The price by the panel's rounding kinds (the program's Redondear).
  static Currency Redondear(int32_t kind, Currency value);
  // CheckRound: the rounding remainder given to tax 1, else tax 2, else the
  // price less discount; the answer is the final price they make up.
  Currency CheckRound();
  // "&Aceptar": false (the panel stays open) when the supervisor refused a
  // discount above the maximum, or when the discount was negative (it is
  // reset to 0). Otherwise the price EditPrecio takes is `edit_precio` and
  // the values belong to `code`.
  bool Aceptar(const std::string& code, Currency& edit_precio);
  // "&Cancelar": the values belong to no product.
  void Cancelar() { ActualCodeDescuento.clear(); }
  // The rows from 150 px, 29 apart (tax 1, tax 2, rounding, final price),
  // each hidden row 29 px off the panel, the buttons 40 px below the final
  // price.
  TPanelDescuentoLayout Layout() const;
  // Writes the values into `line`: discount and percentage (from the edit
  // and the label by invariant 2), prices, rounding kind and both tax rows
  // (a hidden row gives rate 0, no percentage, amount 0).
  void CopyToLine(RegItemsProducto& line) const;

  // The texts shown: the label ("5.00" or "20.00 %") and a tax label ("16.00 %").
  std::string LabelDescuentoText() const;
  std::string TaxLabelText(int tax) const;
  // TipoRound's combo position: the kind when the panel lists it, else −1
  // (a kind from data shows no item).
  int32_t TipoRoundIndex() const { return TipoRound >= 0 && TipoRound < kTiposPanel ? TipoRound : -1; }

  // The panel lists rounding kinds 0 to 6 ("Sin Redondeo" … "Centena superior").
  static constexpr int32_t kTiposPanel = 7;
  static constexpr const char* kExcedeMaximo = "El descuento excede el máximo permitido";

 private:
  // The number as a label shows it: at the amount decimals.
  static Currency Shown(Currency value);
  // Whether `percentage` is above a maximum in force (cut comparison).
  bool OverMax(Currency percentage) const;
  // The shown taxes on PrecioDescuento (step 4's tax rule).
  void TaxesOnPrice();
  // The shown tax rows' fixed amounts and percentage rates.
  void ShownRates(Currency& fixed, Currency& rates) const;

  const TPriceContext& context_;
};
