/*
 * Holds the offer sheet's arithmetic and the mapping of an offer onto its table row. Admite
 * screens a product, and ApplyOferta then rewrites the first price of its cost record with the
 * offer's price, cost, taxes and margin. WriteSheetOffer later takes that record together with the
 * window's data and fills the offer's fields. The Descuento kind goes its own way throughout: it
 * has an amount but no computed taxes, total or margin.
 */
#include "documents/worksheets/offer_sheet_rules.h"

#include <cstdio>

#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/editors/offers.h"
#include "inventory/pricing/price_arithmetic.h"

namespace {

// A tax amount of the offer: the percentage of the price cut to the amount
// decimals, or the fixed amount; never negative.
Currency TaxOf(Currency price, Currency rate, bool percent) {
  Currency amount = rate;
  if (percent) {
    TTaxRate tax;
    tax.Rate = rate;
    // Set unconditionally because ApplyOferta has already decided whether the tax applies.
    tax.Active = true;
    amount = ResultImpuesto(price, tax);
  }
  return amount < Currency() ? Currency() : amount;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Has three outcomes: blank text leaves the field as it is, a readable date is stored, and
// anything else clears the field.
void SetDateText(nuxtor::TField& field, const std::string& text) {
  const std::string date_text = Trimmed(text);
  if (date_text.empty()) return;
  TDateTime date = 0;
  if (TryStrToDate(date_text, date))
    field.SetAsDateTime(date);
  else
    field.Clear();
}

// A normalised "hh:mm" (FillTime) as a time of day; 0 when unreadable.
TDateTime HourOf(const std::string& text) {
  const std::string filled = FillTime(text);
  int hour = 0, minute = 0;
  if (filled.size() >= 5) {
    // Digits are taken from fixed positions, skipping the separator at index 2: "14:35" gives 14
    // and 35. Text shorter than five characters leaves both at 0, which is midnight.
    hour = (filled[0] - '0') * 10 + (filled[1] - '0');
    minute = (filled[3] - '0') * 10 + (filled[4] - '0');
  }
  TDateTime time = 0;
  return TryEncodeTime(hour, minute, 0, 0, time) ? time : 0;
}

}  // namespace

// Capacity matters to Detallada alone, which sells part of a package: a capacity of 1 is refused
// there and accepted for the other kinds.
bool TOfferSheetRules::Admite(TOfferSheetKind kind, bool category_ofertas, Currency capacity) {
  if (!category_ofertas) return false;
  return kind != TOfferSheetKind::Detallada || capacity > kUno;
}

void TOfferSheetRules::ApplyOferta(RegCostos& r, int32_t manejo, Currency capacity) const {
  RegUnPrecio& p = r.Precios[0];
  p.SinImpuesto = Monto;
  // For other values of manejo the cost becomes 0, and the margin below then comes out at 100.
  const bool own_cost = manejo == 0 || manejo == 2;
  switch (Kind) {
    // Leaves with just the price replaced; cost, taxes and margin keep the values the record came
    // with.
    case TOfferSheetKind::Descuento: return;
    case TOfferSheetKind::Precio:
    case TOfferSheetKind::Presentacion:
      r.CostoPromedioBs = own_cost ? (Descarga * r.CostoPromedioBs).RoundTo(4) : Currency();
      break;
    case TOfferSheetKind::Detallada: {
      // Brings the package cost down to one unit before multiplying by the units discharged: cost
      // 24 and capacity 12 give 2, and a Descarga of 3 gives 6. The zero test avoids dividing by
      // 0.
      const Currency unit = capacity == Currency() ? Currency() : MulDivEven(r.CostoPromedioBs, kUno, capacity);
      r.CostoPromedioBs = own_cost ? (Descarga * unit).RoundTo(4) : Currency();
      break;
    }
  }
  // CalculaLosImpuestos.
  p.MtoImpuesto1 = Impuesto1 && !r.Excento1 ? TaxOf(p.SinImpuesto, r.MImpuesto1, r.PorcentImp1) : Currency();
  // Both taxes are worked on the bare price, not one on top of the other, and each needs its own
  // switch on and the product not exempt.
  p.MtoImpuesto2 = Impuesto2 && !r.Excento2 ? TaxOf(p.SinImpuesto, r.MImpuesto2, r.PorcentImp2) : Currency();
  p.PorcUtil = true;
  // The margin on the price, whatever the company's scheme.
  const Currency share = p.SinImpuesto == Currency() ? Currency() : MulDivEven(r.CostoPromedioBs, kCien, p.SinImpuesto);
  // A cost of 60 on a price of 80 is a share of 75 and a margin of 25; a cost of 100 on the same
  // price gives -25. A price of 0 takes the share as 0 instead of dividing.
  p.Utilidad = CutAmount(kCien - share);
  p.TotalPrecio = p.SinImpuesto + p.MtoImpuesto1 + p.MtoImpuesto2;
  p.TipoRound = 0;
}

// Without decimals 2.7 becomes 2, and 0.4 is cut to 0 and then raised to 1. With decimals the
// typed figure is returned as it is, even 0.
Currency UnidadesDescarga(Currency typed, bool decimals) {
  if (decimals) return typed;
  const Currency whole = typed.TruncTo(0);
  return whole == Currency() ? kUno : whole;
}

std::string FuenteImpuesto(Currency rate, bool percent) { return rate.ToPlainString() + (percent ? "%" : ""); }

// Fills a row the caller has already opened with Append and leaves Post to the caller.
void WriteSheetOffer(nuxtor::TNUXTORTable& t, const std::string& code, const RegCostos& r, bool decimals,
                     const TOfferSheetData& d, bool impuesto1, bool impuesto2) {
  auto F = [&](const char* field) -> nuxtor::TField& { return *t.FieldByName(field); };
  const RegUnPrecio& p = r.Precios[0];
  const bool presentation = d.Kind == TOfferSheetKind::Presentacion || d.Kind == TOfferSheetKind::Detallada;
  const bool discount = d.Kind == TOfferSheetKind::Descuento;
  F("FO_TIPO").SetAsInteger(kOfferRowType);
  F("FO_PRODUCTO").SetAsString(code);
  F("FO_DESCRIPCION").SetAsString(d.Nombre);
  // For a discount Run has put the sheet row's amount in d.Monto; the other kinds use the price
  // ApplyOferta left in the record.
  F("FO_PRECIODESC").SetAsCurrency(discount ? d.Monto : p.SinImpuesto);
  if (!discount) {
    F("FO_MTOIMPUESTO1").SetAsCurrency(p.MtoImpuesto1);
    F("FO_MTOIMPUESTO2").SetAsCurrency(p.MtoImpuesto2);
    F("FO_MTOTOTAL").SetAsCurrency(p.TotalPrecio);
  }
  F("FO_TIPOPRECIO").SetAsInteger(presentation ? 1 : 0);
  // Together with FO_TIPOPRECIO this tells the four kinds apart: Precio is 0 and 0, Descuento 0
  // and 1, Presentacion 1 and 0, Detallada 1 and 1.
  F("FO_TIPOOFERTA").SetAsInteger(discount || d.Kind == TOfferSheetKind::Detallada ? 1 : 0);
  F("FO_TIPOROUND").SetAsInteger(discount ? 0 : p.TipoRound);
  if (discount) F("FO_PORCENTCHAR").SetAsBoolean(d.MontoPorcentaje);
  // The quantity limit and the schedule are written just for Precio and Descuento; for
  // presentations these fields are not touched.
  if (!presentation) {
    F("FO_CANTIDADLIMITADA").SetAsCurrency(d.Limitada);
    // UpdateTimeOferta.
    SetDateText(F("FO_FECHAINICIO"), d.FechaInicio);
    SetDateText(F("FO_FECHAFINAL"), d.FechaFinal);
    // An unreadable hour is stored as time 0, whereas an unreadable date above clears its field.
    F("FO_HORAINICIO").SetAsDateTime(HourOf(d.HoraInicio));
    F("FO_HORAFINAL").SetAsDateTime(HourOf(d.HoraFinal));
    F("FO_INICIOPM").SetAsBoolean(d.InicioPM);
    F("FO_FINALPM").SetAsBoolean(d.FinalPM);
    F("FO_DIASSEMANAOFERTA").SetAsInteger(d.DiasSemana);
  }
  F("FO_UNDDESCARGA").SetAsCurrency(UnidadesDescarga(d.Descarga, decimals));
  F("FO_VISIBLE").SetAsBoolean(true);
  // The rates are recorded even when a tax is switched off; the flag beside each source tells
  // whether it was on.
  F("FO_SOURCEIMP1").SetAsString(FuenteImpuesto(r.MImpuesto1, r.PorcentImp1));
  F("FO_SOURCEIMP1VISIBLE").SetAsBoolean(impuesto1);
  F("FO_SOURCEIMP2").SetAsString(FuenteImpuesto(r.MImpuesto2, r.PorcentImp2));
  F("FO_SOURCEIMP2VISIBLE").SetAsBoolean(impuesto2);
  F("FO_UNICAOFERTAPRESENTACION").SetAsBoolean(d.Exclusiva);
  // Together with FO_VISIBLE this makes the new offer appear in OfferDescriptions, which requires
  // both flags.
  F("FO_STATUS").SetAsBoolean(true);
  F("FO_COMISION").SetAsCurrency(d.Comision);
  F("FO_COMISIONPORCENT").SetAsBoolean(d.ComisionPorcentaje);
  F("FO_LINEA").SetAsInteger(0);
}
