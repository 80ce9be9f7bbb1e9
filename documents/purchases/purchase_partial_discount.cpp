/*
 * Works out two chained discounts on a purchase price and writes them as texts and line fields.
 * The values are filled first, from a bare cost or from a line being modified. SetDescuentoText
 * then stores what was typed, and CalcularDescuentoParcial must run before the amounts, the final
 * price and the total percentage follow it. Aceptar and ToLine hand over the values as they stand,
 * without calculating again.
 */
#include "documents/purchases/purchase_partial_discount.h"

#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

// What `amount` is of `base` in percent, to two decimals (0 for no base).
Currency PercentOf(Currency amount, Currency base) {
  return base == Currency() ? Currency() : MulDivEven(amount, kCien, base).RoundTo(2);
}

}  // namespace

void PurchasePartialDiscount::FillDescuentosParciales(Currency typed) {
  Descuentos = {};
  PorcentTotal = Currency();
  NoChangeExist = false;
  Precio = PrecioDescuento = typed;
}

void PurchasePartialDiscount::InitMontoDescuentoParcial(const RegItemsProducto& line, Currency typed) {
  NoChangeExist = true;
  Descuentos = {};
  const Currency amounts[2] = {line.DescuentoParcialMonto, line.DescuentoParcialMonto2};
  for (int i = 0; i < 2; ++i) Descuentos[i].Valor = Descuentos[i].Monto = amounts[i];
  // The typed cost already has the discounts taken off, so they are added back. A cost of 81 with
  // amounts 10 and 9 gives a price of 100; the percentages become 10 of 100 and 9 of 90, both
  // 10.00, and the total 19.00.
  Precio = typed + amounts[0] + amounts[1];
  PrecioDescuento = typed;
  Descuentos[0].Porcent = PercentOf(amounts[0], Precio);
  Descuentos[1].Porcent = PercentOf(amounts[1], Precio - amounts[0]);
  PorcentTotal = PercentOf(amounts[0] + amounts[1], Precio);
}

bool PurchasePartialDiscount::SetDescuentoText(int which, const std::string& text) {
  const bool percent = text.find('%') != std::string::npos;
  Currency value;
  if (!Currency::TryParse(Convert_Mask(text, 2), value)) return false;
  // Reached only once the number has been read, so a bad text leaves both the kind and the value
  // of the discount alone.
  Descuentos[which].Porcentaje = percent;
  Descuentos[which].Valor = value;
  return true;
}

Currency PurchasePartialDiscount::GetDescuento(int which, Currency previous) const {
  const TDescuentoParcial& d = Descuentos[which];
  if (!d.Porcentaje) return d.Valor;
  return TruncDecimalAllow(true, MulDivEven(Precio - previous, d.Valor, kCien), 0, true);
}

void PurchasePartialDiscount::CalcularDescuentoParcial() {
  Currency previous;
  for (int i = 0; i < 2; ++i) {
    TDescuentoParcial& d = Descuentos[i];
    d.Monto = GetDescuento(i, previous);
    d.Porcent = d.Porcentaje ? d.Valor : PercentOf(d.Monto, Precio - previous);
    d.LabelVisible = d.Porcentaje;
    previous += d.Monto;
  }
  PrecioDescuento = Precio - previous;
  PorcentTotal = PercentOf(previous, Precio);
}

bool PurchasePartialDiscount::Aceptar(std::string& cost_text) const {
  // Zero passes, so a full discount is accepted. A refusal leaves cost_text untouched.
  if (PrecioDescuento < Currency()) return false;
  cost_text = Trimmed(Format("%16.*F", {Settings().DecimalAllowMto, PrecioDescuento}));
  return true;
}

void PurchasePartialDiscount::ToLine(RegItemsProducto& line) const {
  line.DescuentoParcial = Descuentos[0].Porcent;
  line.DescuentoParcialMonto = Descuentos[0].Monto;
  line.DescuentoParcial2 = Descuentos[1].Porcent;
  line.DescuentoParcialMonto2 = Descuentos[1].Monto;
  line.PrecioSinDescuento = Precio;
  line.PrecioConDescuento = PrecioDescuento;
}

std::string PurchasePartialDiscount::DescuentoText(int which) const {
  const TDescuentoParcial& d = Descuentos[which];
  if (d.Porcentaje) return d.Valor.ToPlainString() + "%";
  return Trimmed(Format("%15.*N", {Settings().DecimalAllowMto, d.Valor}));
}

std::string PurchasePartialDiscount::MontoText(int which) const {
  return Trimmed(Format("%15.2N", {Descuentos[which].Monto}));
}

std::string PurchasePartialDiscount::LabelDescuentoText() const {
  return Trimmed(Format("%6.2N", {PorcentTotal})) + " %";
}
