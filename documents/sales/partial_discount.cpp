#include "documents/sales/partial_discount.h"

#include "core/kelvo_library.h"
#include "core/settings.h"

namespace {

const Currency kCien = Currency::FromInteger(100);

}  // namespace

Currency TPartialDiscount::Shown(Currency value) { return value.RoundTo(Settings().DecimalAllowMto); }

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
  if (option.Descuento > Currency() || context_.LaVentaEsImportada()) {
    CalcularDescuento();
    TipoRound = 0;
    NoChangeExist = true;
    return context_.Data.DisplayIVAGrid ? PrecioFinal : PrecioDescuento;
  }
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

bool TPartialDiscount::CalcularDescuento() {
  if (DescuentoPorcent) {
    Currency amount = CutMonto(Currency::MulDiv(Descuento, Precio, kCien));
    if (amount > Precio) amount = Currency();
    if (amount == Currency()) {
      Descuento = Currency();
      DescuentoPorcent = false;
    }
    LabelDescuento = Shown(amount);
    PrecioDescuento = Precio - amount;
  } else {
    if (Descuento > Precio) Descuento = Currency();
    const Currency percentage =
        Precio == Currency() ? Currency() : CutMonto(Currency::MulDiv(Descuento, kCien, Precio));
    if (percentage == Currency()) Descuento = Currency();
    LabelDescuento = Shown(percentage);
    PrecioDescuento = Precio - Descuento;
  }
  PrecioFinal = PrecioDescuento;
  for (TTaxRow& row : Taxes) {
    if (!row.Shown) continue;
    row.Amount = row.Percent ? CutMonto(Currency::MulDiv(row.Rate, PrecioDescuento, kCien)) : row.Rate;
    PrecioFinal += row.Amount;
  }
  return true;
}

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

std::string TPartialDiscount::LabelDescuentoText() const {
  return DescuentoPorcent ? MontoText(LabelDescuento) : MontoText(LabelDescuento) + " %";
}

std::string TPartialDiscount::TaxLabelText(int tax) const {
  const TTaxRow& row = Taxes[tax == 2 ? 1 : 0];
  return row.Percent ? MontoText(row.Rate) + " %" : MontoText(row.Rate);
}
