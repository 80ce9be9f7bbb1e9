#include "documents/batch/preliminary_edit.h"

#include <string>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

Currency Round(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// `scaled` up to the next multiple of `step` (unchanged on one).
int64_t Up(int64_t scaled, int64_t step) {
  const int64_t rest = scaled % step;
  return rest == 0 ? scaled : scaled - rest + (scaled > 0 ? step : 0);
}

}  // namespace

Currency Redondear(Currency total, int kind) {
  const int64_t unit = Currency::kScale;
  const int64_t s = total.Scaled();
  switch (kind) {
    case kSinDecimales: return Currency::FromScaled(s / unit * unit);
    case kCincoCentimos: {
      // Halves up: the whole part of (total + 0.025) × 20, × 0.05.
      const int64_t step = unit / 20;
      return Currency::FromScaled((s + step / 2) / step * step);
    }
    case kUnidadSuperior: return Currency::FromScaled(Up(s, unit));
    case kCincoUnidades: {
      const int64_t ten = 10 * unit;
      const int64_t rest = s % ten;
      if (rest == 0) return total;
      return Currency::FromScaled(s - rest + (rest <= ten / 2 ? ten / 2 : ten));
    }
    case kDecenaSuperior: return Currency::FromScaled(Up(s, 10 * unit));
    case kCentenaSuperior: return Currency::FromScaled(Up(s, 100 * unit));
    default: return total;
  }
}

Currency TPreliminaryEdit::Tax(const TPanelTax& tax, Currency base) const {
  if (!tax.Percent) return tax.Rate;
  return Round(Currency::MulDiv(tax.Rate, base, kCien));
}

void TPreliminaryEdit::Recalcular() {
  PrecioConDescuento = Precio - Descuento;
  Impuesto1 = Tax(tax1_, PrecioConDescuento);
  Impuesto2 = Tax(tax2_, PrecioConDescuento);
  Total = PrecioConDescuento + Impuesto1 + Impuesto2;
  TotalLinea = Round(Total * Cantidad);
}

void TPreliminaryEdit::SetPrecio(Currency price) {
  if (price == Precio) return;
  Precio = price;
  TipoRedondeo = kSinRedondeo;
  // A discount left above the new price is dropped.
  if (Descuento > Precio) {
    Descuento = Currency();
    PorcentDescuento = Currency();
  }
  Recalcular();
}

std::string TPreliminaryEdit::SetDescuento(std::string_view typed) {
  std::string plain;
  bool percent = false;
  for (char c : typed) {
    if (c == '%') percent = true;
    else if (c != ' ') plain += c;
  }
  if (plain.empty()) plain = "0";
  Currency value;
  if (!TryStrToCurr(plain, value) || value < Currency()) return "El valor " + plain + " no es un número válido.";
  if (percent) {
    Descuento = Round(Currency::MulDiv(Precio, value, kCien));
    PorcentDescuento = value;
  } else {
    Descuento = value;
    PorcentDescuento = Precio == Currency() ? Currency() : Round(Currency::MulDiv(value, kCien, Precio));
  }
  // Never a negative price.
  if (Descuento > Precio) {
    Descuento = Currency();
    PorcentDescuento = Currency();
  }
  Recalcular();
  return {};
}

void TPreliminaryEdit::SetCantidad(Currency quantity) {
  Cantidad = quantity;
  TotalLinea = Round(Total * Cantidad);
}

void TPreliminaryEdit::SetRedondeo(int kind) {
  TipoRedondeo = kind;
  const Currency total = Redondear(Total, kind);
  // The price after discount worked back from the rounded total.
  Currency fixed, rates;
  for (const TPanelTax* tax : {&tax1_, &tax2_}) {
    if (!tax->Percent) fixed += tax->Rate;
    else rates += tax->Rate;
  }
  PrecioConDescuento = Round(Currency::MulDiv(total - fixed, kCien, kCien + rates));
  Impuesto1 = Tax(tax1_, PrecioConDescuento);
  Impuesto2 = Tax(tax2_, PrecioConDescuento);
  if (total > Currency()) {
    const Currency left = total - (PrecioConDescuento + Impuesto1 + Impuesto2);
    if (tax1_.Shown && Impuesto1 > Currency()) Impuesto1 += left;
    else if (tax2_.Shown && Impuesto2 > Currency()) Impuesto2 += left;
    else PrecioConDescuento += left;
  }
  Total = PrecioConDescuento + Impuesto1 + Impuesto2;
  Precio = PrecioConDescuento + Descuento;
  TotalLinea = Round(Total * Cantidad);
}
