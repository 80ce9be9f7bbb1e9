/*
 * Keeps a line's price, discount, taxes and rounded final price consistent whichever of them the
 * user changes. Values enter from a price option, a stored line or a typed price;
 * CalcularDescuento then works forward from the discount to the final price, while
 * Edit_PrecioFinalExit and TipoRoundChange work backward from a final price. NoChangeExist
 * protects loaded or rounded values from being recomputed when the discount edit is merely left,
 * and RoundFrac holds the total a rounding must reach. Aceptar checks the maximum and ties the
 * values to a product code, and CopyToLine writes them to the line.
 */
#include "documents/sales/partial_discount.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "core/settings.h"

Currency TPartialDiscount::Shown(Currency value) { return value.RoundTo(Settings().DecimalAllowMto); }

// Without `clear` only the tax rows' visibility, rates and kinds are refreshed, and amounts,
// prices and the owning code stay. With it the code is emptied too, so callers set the code and
// prices afterwards.
void TPartialDiscount::InitPanelDescuentoParcial(bool clear) {
  for (int tax = 1; tax <= 2; ++tax) {
    TTaxRow& row = Taxes[tax - 1];
    row.Shown = context_.ProductRate(tax) > Currency() && !context_.Data.ExcentoImpuestos;
    row.Rate = context_.ProductRate(tax);
    row.Percent = context_.ProductRatePercent(tax);
    if (clear) row.Amount = Currency();
  }
  if (!clear) return;
  Precio = Descuento = LabelDescuento = PrecioDescuento = PrecioFinal = RoundFrac = Currency();
  DescuentoPorcent = false;
  NoChangeExist = false;
  TipoRound = 0;
  ActualCodeDescuento.clear();
}

Currency TPartialDiscount::GenDescuentoParcial(const std::string& code, const TRegDetallePrecios& option) {
  NoChangeExist = false;
  RoundFrac = Currency();
  InitPanelDescuentoParcial(true);
  ActualCodeDescuento = code;
  Precio = option.Precio;
  Descuento = option.Descuento;
  DescuentoPorcent = option.PorcentD;
  // With a price of 100, a 10% discount and a 16% tax, the computed path gives 90 less discount,
  // 14.40 tax and a final price of 104.40. CalcularDescuento runs with its defaults, so an
  // option's discount above the maximum stands without a prompt.
  if (option.Descuento > Currency() || context_.LaVentaEsImportada()) {
    CalcularDescuento();
    TipoRound = 0;
    NoChangeExist = true;
    return context_.Data.DisplayIVAGrid ? PrecioFinal : PrecioDescuento;
  }
  // With no discount the option's own taxes and taxed price are taken as they come, not computed
  // again.
  NoChangeExist = true;
  Descuento = Currency();
  DescuentoPorcent = false;
  PrecioDescuento = option.Precio;
  Taxes[0].Amount = option.Tax1;
  Taxes[1].Amount = option.Tax2;
  PrecioFinal = option.Precio_Taxes;
  return context_.Data.DisplayIVAGrid ? option.Precio_Taxes : option.Precio;
}

void TPartialDiscount::InitMontoDescuentoParcial(const RegItemsProducto& line) {
  InitPanelDescuentoParcial(false);
  ActualCodeDescuento = line.Code.str();
  // The stored amounts stand as saved; leaving the discount edit does not recompute them until
  // something is changed.
  NoChangeExist = true;
  RoundFrac = Currency();
  Descuento = line.DescuentoParcialMonto;
  DescuentoPorcent = false;
  LabelDescuento = Shown(line.DescuentoParcial);
  Precio = line.PrecioSinDescuento;
  PrecioDescuento = line.PrecioConDescuento;
  TipoRound = line.RoundDesctParcial;
  PrecioFinal = line.PrecioDeVenta;
  Taxes[0].Rate = line.IVA1;
  Taxes[0].Percent = line.IVA1PORCENT;
  Taxes[0].Amount = line.MontoImpuesto1;
  Taxes[1].Rate = line.IVA2;
  Taxes[1].Percent = line.IVA2PORCENT;
  Taxes[1].Amount = line.MontoImpuesto2;
}

// A negative maximum switches the check off, while 0 is a maximum in force.
bool TPartialDiscount::OverMax(Currency percentage) const {
  return MaxDescuentoParcial >= Currency() && CompareNumber(percentage, MaxDescuentoParcial, 2);
}

bool TPartialDiscount::CalcularDescuento(bool keep_over_max, bool no_prompt) {
  bool answer = true;
  // A discount above the maximum: dropped, kept, or kept with the key.
  auto over_max_allowed = [&] {
    // This silent drop leaves the answer true; only a refused or unset Supervisor turns it false.
    if (!DetallePreciosVisible && !keep_over_max) return false;
    if (no_prompt || (Supervisor && Supervisor(kExcedeMaximo))) return true;
    answer = false;
    return false;
  };
  if (DescuentoPorcent) {
    // The range test comes before the maximum, so a percentage giving more than the price is
    // dropped without asking the supervisor.
    Currency amount = CutMonto(Currency::MulDiv(Descuento, Precio, kCien));
    if (amount > Precio)
      amount = Currency();
    else if (OverMax(Descuento) && !over_max_allowed())
      amount = Currency();
    // A discount that comes to nothing goes back to the amount form, and the label then shows a
    // percentage of 0.
    if (amount == Currency()) {
      Descuento = Currency();
      DescuentoPorcent = false;
    }
    // Only the label is rounded; the price is reduced by the unrounded `amount`.
    LabelDescuento = Shown(amount);
    PrecioDescuento = Precio - amount;
  } else {
    if (Descuento > Precio) Descuento = Currency();
    // A price of 0 would divide by zero, so its percentage is taken as 0, and that clears the
    // discount below.
    Currency percentage = Precio == Currency() ? Currency() : CutMonto(Currency::MulDiv(Descuento, kCien, Precio));
    if (OverMax(percentage) && !over_max_allowed()) percentage = Currency();
    if (percentage == Currency()) Descuento = Currency();
    LabelDescuento = Shown(percentage);
    PrecioDescuento = Precio - Descuento;
  }
  TaxesOnPrice();
  return answer;
}

// Both taxes are charged on the price less discount, not one on top of the other: 90 with 16% and
// a fixed 2 gives 14.40 + 2, so 106.40. A hidden row keeps its old Amount, which is why sums and
// CopyToLine test Shown.
void TPartialDiscount::TaxesOnPrice() {
  PrecioFinal = PrecioDescuento;
  for (TTaxRow& row : Taxes) {
    if (!row.Shown) continue;
    row.Amount = row.Percent ? CutMonto(Currency::MulDiv(row.Rate, PrecioDescuento, kCien)) : row.Rate;
    PrecioFinal += row.Amount;
  }
}

// Measures the discount without altering any value. `percentage` stays 0 for a discount above the
// price, and a missing Supervisor counts as a refusal.
bool TPartialDiscount::DescuentoExcedeMaximo() {
  Currency percentage;
  if (DescuentoPorcent) {
    if (CutMonto(Currency::MulDiv(Descuento, Precio, kCien)) <= Precio) percentage = Descuento;
  } else if (Descuento <= Precio && Precio != Currency()) {
    percentage = CutMonto(Currency::MulDiv(Descuento, kCien, Precio));
  }
  if (!OverMax(percentage)) return false;
  return !(Supervisor && Supervisor(kExcedeMaximo));
}

// Here a maximum of 0 means no limit, unlike in OverMax, and nobody is asked.
bool TPartialDiscount::OkDescuentoParcial(Currency discount, bool is_percent, Currency price) const {
  if (MaxDescuentoParcial <= Currency()) return true;
  const Currency percentage =
      is_percent ? discount : price == Currency() ? Currency() : CutMonto(Currency::MulDiv(discount, kCien, price));
  return !CompareNumber(percentage, MaxDescuentoParcial, 2);
}

// Clearing comes first because it wipes Precio and NoChangeExist. The discount is then 0, so the
// recomputation makes the price less discount equal to Precio and adds the shown taxes.
void TPartialDiscount::RecalcDescuentoParcial(Currency price) {
  InitPanelDescuentoParcial(true);
  Precio = context_.Data.DisplayIVAGrid ? GetBaseImponible(price) : price;
  NoChangeExist = false;
  EditDescuentoExit();
}

Currency TPartialDiscount::GetBaseImponible(Currency price) const {
  Currency fixed, rates;
  for (int tax = 1; tax <= 2; ++tax)
    (context_.ProductRatePercent(tax) ? rates : fixed) += context_.ProductRate(tax);
  if (price - fixed > Currency()) price -= fixed;
  // The percentage rates are added and taken out in one division, after the fixed amounts: 118
  // with a fixed 2 and 16% gives 116 × 100 ÷ 116 = 100.
  if (rates > Currency()) price = Currency::MulDiv(price, kCien, kCien + rates);
  return price;
}

// "1,250.50" reads as 1250.50 and "10 %" as ten percent; an empty text is a discount of 0. The
// members are assigned only after the number parses, so a failure keeps the old discount.
bool TPartialDiscount::SetDescuentoText(const std::string& text) {
  std::string number;
  bool percent = false;
  for (char c : text) {
    if (c == '%')
      percent = true;
    else if (c != ' ' && c != ',')  // blanks and thousands separators
      number += c;
  }
  Currency value;
  if (!number.empty() && !Currency::TryParse(number, value)) return false;
  Descuento = value;
  DescuentoPorcent = percent;
  return true;
}

// The "%" lets SetDescuentoText recover the form, but decimals beyond those shown are lost if the
// text is read back.
std::string TPartialDiscount::DescuentoText() const {
  const std::string number = Descuento.ToFixedString(std::clamp(Settings().DecimalAllowMto, 0, 4));
  return DescuentoPorcent ? number + "%" : number;
}

void TPartialDiscount::EditDescuentoExit() {
  // Without this test, just passing through the edit would undo a chosen rounding.
  if (NoChangeExist) return;
  RoundFrac = Currency();
  CalcularDescuento(true, true);
  TipoRound = 0;
}

// Only marks the values as changed; the prices stay as they are until the next calculation.
void TPartialDiscount::RecalcDescuento(bool clear) {
  NoChangeExist = false;
  RoundFrac = Currency();
  TipoRound = 0;
  if (!clear) return;
  Descuento = Currency();
  DescuentoPorcent = false;
}

void TPartialDiscount::Edit_PrecioFinalExit(Currency final_price) {
  const Currency before = PrecioDescuento;
  const TTaxRow* first = Taxes[0].Shown ? &Taxes[0] : Taxes[1].Shown ? &Taxes[1] : nullptr;
  Currency less = final_price;
  if (first != nullptr)
    less = first->Percent ? CutMonto(Currency::MulDiv(final_price, kCien, kCien + first->Rate)) : final_price - first->Rate;
  // The same price less discount: the panel's values stand as they were.
  if (less == before) return;
  PrecioDescuento = less;
  // With a price of 100 and a 16% tax, a typed 104.40 gives 90 and a discount of 10. A typed
  // 127.60 gives 110 and a discount of -10, which Aceptar later refuses.
  Descuento = Precio - less;
  DescuentoPorcent = false;
  RoundFrac = Currency();
  CalcularDescuento(false, true);
  TipoRound = 0;
}

// Adds to what the arguments already hold, so the caller passes both at 0.
void TPartialDiscount::ShownRates(Currency& fixed, Currency& rates) const {
  for (const TTaxRow& row : Taxes)
    if (row.Shown) (row.Percent ? rates : fixed) += row.Rate;
}

Currency TPartialDiscount::Redondear(int32_t kind, Currency value) { return ::Redondear(kind, value); }

// With a price of 100 and a 25% tax, a total of 112.50 rounded to 112 gives 89.60 less discount,
// 22.40 tax and a discount of 10.4%.
void TPartialDiscount::TipoRoundChange(int32_t kind) {
  NoChangeExist = false;
  TipoRound = kind;
  PrecioFinal = Redondear(kind, PrecioFinal);
  // CheckRound compares against this, so it is set before the taxes are worked out again.
  RoundFrac = PrecioFinal;
  Currency fixed, rates;
  ShownRates(fixed, rates);
  PrecioDescuento = rates > Currency() ? Currency::MulDiv(PrecioFinal - fixed, kCien, kCien + rates) : PrecioFinal - fixed;
  TaxesOnPrice();
  // A price without tax of 0 has no discount to show.
  Descuento = Precio == Currency() ? Currency()
                                   : kCien - CutMonto(Currency::MulDiv(PrecioDescuento, kCien, Precio));
  DescuentoPorcent = true;
  LabelDescuento = Precio == Currency() ? Currency() : Shown(Precio - PrecioDescuento);
  PrecioFinal = CheckRound();
  NoChangeExist = true;
}

Currency TPartialDiscount::CheckRound() {
  auto parts = [this] {
    Currency sum = PrecioDescuento;
    for (const TTaxRow& row : Taxes)
      if (row.Shown) sum += row.Amount;
    return sum;
  };
  if (!InsideCombo) {
    const Currency remainder = RoundFrac - parts();
    // A RoundFrac of 0 means no rounding is in force. For a target of 105 and parts of 90.52 +
    // 14.47, the missing 0.01 goes to the tax, making it 14.48.
    if (RoundFrac > Currency() && remainder != Currency()) {
      if (Taxes[0].Shown && Taxes[0].Amount > Currency())
        Taxes[0].Amount += remainder;
      else if (Taxes[1].Shown && Taxes[1].Amount > Currency())
        Taxes[1].Amount += remainder;
      else
        PrecioDescuento += remainder;
    }
  }
  // Added up again after the correction, so the result matches the adjusted parts.
  return parts();
}

bool TPartialDiscount::Aceptar(const std::string& code, Currency& edit_precio) {
  if (DescuentoExcedeMaximo()) return false;
  // A negative discount would raise the price; it is reset and the prices rebuilt, and
  // `edit_precio` is left untouched.
  if (Descuento < Currency()) {
    ActualCodeDescuento.clear();
    RecalcDescuento(true);
    CalcularDescuento(false, true);
    return false;
  }
  edit_precio = context_.Data.DisplayIVAGrid ? PrecioFinal : PrecioDescuento;
  ActualCodeDescuento = code;
  return true;
}

TPanelDescuentoLayout TPartialDiscount::Layout() const {
  TPanelDescuentoLayout layout;
  int top = TPanelDescuentoLayout::kFirstRow;
  // Each visible row takes the next position, so the calls below must follow the order on screen.
  // With only tax 2 hidden: tax 1 at 150, rounding at 179, final price at 208, buttons at 248 and
  // a height of 304.
  auto place = [&](bool shown) {
    if (!shown) {
      layout.Height -= TPanelDescuentoLayout::kRowStep;
      layout.Frame -= TPanelDescuentoLayout::kRowStep;
      return -1;
    }
    const int at = top;
    top += TPanelDescuentoLayout::kRowStep;
    return at;
  };
  layout.Tax1Top = place(Taxes[0].Shown);
  layout.Tax2Top = place(Taxes[1].Shown);
  layout.RoundTop = place(true);
  layout.FinalTop = place(true);
  layout.ButtonsTop = layout.FinalTop + TPanelDescuentoLayout::kButtonsBelow;
  return layout;
}

// Stores both forms of the discount whichever was typed: 10% of 50 gives percentage 10 and amount
// 5. ActualCodeDescuento is not checked here.
void TPartialDiscount::CopyToLine(RegItemsProducto& line) const {
  if (DescuentoPorcent) {
    line.DescuentoParcial = Descuento;
    line.DescuentoParcialMonto = LabelDescuento;
  } else {
    line.DescuentoParcialMonto = Descuento;
    line.DescuentoParcial = LabelDescuento;
  }
  line.PrecioSinDescuento = Precio;
  line.PrecioConDescuento = PrecioDescuento;
  line.RoundDesctParcial = TipoRound;
  line.PrecioDeVenta = PrecioFinal;
  const TTaxRow& tax1 = Taxes[0];
  line.IVA1 = tax1.Shown ? Shown(tax1.Rate) : Currency();
  line.IVA1PORCENT = tax1.Shown && tax1.Percent;
  line.MontoImpuesto1 = tax1.Shown ? tax1.Amount : Currency();
  const TTaxRow& tax2 = Taxes[1];
  line.IVA2 = tax2.Shown ? Shown(tax2.Rate) : Currency();
  line.IVA2PORCENT = tax2.Shown && tax2.Percent;
  line.MontoImpuesto2 = tax2.Shown ? tax2.Amount : Currency();
}

// The label shows the form opposite to the edit, so it carries "%" when the discount is an amount.
std::string TPartialDiscount::LabelDescuentoText() const {
  return DescuentoPorcent ? MontoText(LabelDescuento) : MontoText(LabelDescuento) + " %";
}

std::string TPartialDiscount::TaxLabelText(int tax) const {
  const TTaxRow& row = Taxes[tax == 2 ? 1 : 0];
  return row.Percent ? MontoText(row.Rate) + " %" : MontoText(row.Rate);
}
