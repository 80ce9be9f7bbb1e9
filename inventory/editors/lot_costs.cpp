/*
 * Works out cost, margin, taxes and price for a product's lots and keeps the lot list between
 * table and window. A field holds a value and its text: typing changes the text, and leaving the
 * field turns it into a value and recalculates. Shared flags steer each pass: whether the price
 * follows the margin, whether a lot just selected stays as stored, and whether a rounding is under
 * way. Loading fills the list, and lots move between it and the fields as they are selected or
 * included. Saving either appends the new lots alone or first updates the existing rows.
 */
#include "inventory/editors/lot_costs.h"

#include <stdexcept>
#include <utility>

#include "core/data/table_state_guard.h"
#include "core/date_time.h"
#include "core/edit_rules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// One hundred in Currency's scaled units. It is 128 bits wide so that multiplying it by a 64-bit
// amount cannot overflow before the division.
constexpr __int128 kHundredPercent = 100 * static_cast<__int128>(Currency::kScale);

bool HasPercent(const std::string& text) { return text.find('%') != std::string::npos; }

bool IsMargin(TLotField field) { return field == TLotField::Utilidad || field == TLotField::UtilidadImp; }

bool ActiveTax(int tax) { return tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2; }

// "%20.<amount decimals>N", trimmed.
std::string AmountText(Currency value) {
  const std::string format = "%20." + std::to_string(Settings().DecimalAllowMto) + "N";
  return TrimI(Format(format, {value}), false, '\0');
}

// A margin as kept in a slot: its number at the margin decimals, "%" when a
// percentage.
std::string MarginText(Currency value, bool percent) {
  TKelvoNumberObject range;
  // The minimum is lowered almost to the smallest 64-bit value so that a negative margin, from a
  // price under cost, fits the range.
  range.SetMinValor(Currency::FromScaled(INT64_MIN + 1));
  range.SetDecimales(Settings().UtilidadDecimal);
  return NumberDisplayText(value, range, Numero, false, "", FormatSettings()) + (percent ? "%" : "");
}

// The number of a margin text (formatting and "%" removed).
Currency MarginValue(const std::string& text) {
  // Text that is not a number counts as a zero margin. As MarginText writes at the margin
  // decimals, a margin read back from a slot has no more decimals than those.
  Currency value;
  if (!NumberTextValue(Convert_Mask(text, 2), FormatSettings(), value)) return Currency();
  return value;
}

}  // namespace

// The percent flags are set before CleanForm because SetValue formats with them and CleanForm
// leaves them alone. The default rates come after it, since it zeroes the fields; a tax that is
// switched off stays at zero.
LotCostsModel::LotCostsModel() {
  const TKelvoSettings& settings = Settings();
  PageTitle = "Precio";
  for (const std::string& name : settings.PreciosInv) {
    // The title is the first price name that is not blank, or "Precio" when there is none.
    if (TrimI(name, false, '\0').empty()) continue;
    PageTitle = SinPuntos(name);
    break;
  }
  Mutable(TLotField::Tasa1).Percent = settings.PorcentImpuesto1;
  Mutable(TLotField::Tasa2).Percent = settings.PorcentImpuesto2;
  Mutable(TLotField::Utilidad).Percent = settings.AlwaysPorcUtilidad;
  Mutable(TLotField::UtilidadImp).Percent = settings.AlwaysPorcUtilidad;
  CleanForm();
  if (settings.Impuesto1) SetValue(TLotField::Tasa1, settings.MtoIva1);
  if (settings.Impuesto2) SetValue(TLotField::Tasa2, settings.MtoIva2);
}

// Groups the fields by how FieldLeft treats them. Under 2 an adjusted cost is copied to the cost,
// 4 and 10 bring the margin up to date, and 50 and 51 less 50 give the tax index.
int LotCostsModel::Tag(TLotField field) {
  switch (field) {
    case TLotField::Tasa1: return 50;
    case TLotField::Tasa2: return 51;
    case TLotField::Costo:
    case TLotField::CostoAjustado: return 2;
    case TLotField::SinImpuesto: return 4;
    case TLotField::Utilidad: return 5;
    case TLotField::Total:
    case TLotField::PrecioImp: return 10;
    case TLotField::CostoImp: return 1;
    default: return 0;
  }
}

std::string LotCostsModel::Display(TLotField field, Currency value, bool percent) const {
  if (IsMargin(field)) return MarginText(value, percent);
  TKelvoNumberObject range;
  range.SetMinValor(Currency::FromScaled(INT64_MIN + 1));
  range.SetDecimales(Settings().DecimalAllowMto);
  return NumberDisplayText(value, range, Numero, false, "", FormatSettings()) + (percent ? "%" : "");
}

// Value is kept as given, while Text shows it at the field's decimals. Percent must be right
// beforehand, as it decides whether the text ends in "%".
void LotCostsModel::SetValue(TLotField field, Currency value) {
  TCalcNumber& number = Mutable(field);
  number.Value = value;
  number.Text = Display(field, value, number.Percent);
}

// A "%" in the typed text makes the field a percentage, and its absence makes it an amount. Value
// keeps the old number until FieldLeft or RateChanged reads the text.
void LotCostsModel::SetText(TLotField field, std::string text) {
  TCalcNumber& number = Mutable(field);
  number.Percent = HasPercent(text);
  number.Text = std::move(text);
}

TTaxRate LotCostsModel::Tax(int tax) const {
  const TCalcNumber& rate = Number(tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2);
  return {rate.Value, rate.Percent, exempt_[tax], ActiveTax(tax)};
}

// An exempt tax is zero, and a rate that is not a percentage is itself the tax. Otherwise base
// times rate is divided by a hundred, with halves going to the even digit: 200 at 16% gives 32. A
// rounding kind above zero also passes the tax through CutAmount. A result beyond 64 bits throws,
// which the recalculations catch.
Currency LotCostsModel::ResultImpuesto(Currency base, Currency rate, bool percent, bool exempt, int kind) {
  if (exempt) return Currency();
  if (!percent) return rate;
  const __int128 scaled = DivideRoundedEven(static_cast<__int128>(base.Scaled()) * rate.Scaled(), kHundredPercent);
  if (scaled > INT64_MAX || scaled < INT64_MIN) throw std::overflow_error("Monto fuera de rango");
  const Currency tax = Currency::FromScaled(static_cast<int64_t>(scaled));
  return kind > 0 ? CutAmount(tax) : tax;
}

Currency LotCostsModel::TaxOf(int tax, Currency base, int kind) const {
  const TTaxRate rate = Tax(tax);
  return ResultImpuesto(base, rate.Rate, rate.Percent, rate.Exempt, kind);
}

void LotCostsModel::LoadRate(int tax, Currency rate, bool percent) {
  const TLotField field = tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2;
  Mutable(field).Percent = percent;
  // TaxOf does not look at whether a tax is switched on, so loading a zero rate here is what keeps
  // a switched off tax out of the amounts.
  SetValue(field, ActiveTax(tax) ? rate : Currency());
}

// --- Interfaces ---

void LotCostsModel::LoadRows(const RegCostos& record, const std::vector<TStoredLotRow>& rows, Currency adjusted_cost) {
  // Exemptions and rates are put in place before the loop, because retax works through TaxOf,
  // which reads them.
  lots_.clear();
  SetValue(TLotField::CostoAjustado, adjusted_cost);
  exempt_ = {record.Excento1, record.Excento2};
  LoadRate(0, record.MImpuesto1, record.PorcentImp1);
  LoadRate(1, record.MImpuesto2, record.PorcentImp2);
  const TKelvoSettings& settings = Settings();
  const bool taxes_moved = settings.Impuesto1 != record.VImpuesto1 || settings.Impuesto2 != record.VImpuesto2;
  const Currency factor = Currency::FromDouble(settings.FactorAplicar);
  for (const TStoredLotRow& row : rows) {
    if (!row.Visible) continue;
    RegCostosLote lot;
    lot.Lote = row.Lote;
    // CostoOrg and CostoImpOrg keep the costs as read. RebuildData compares them with the table to
    // notice a row changed by another station.
    lot.Costo = lot.CostoOrg = row.Costo;
    lot.RandomPos = row.Random;
    lot.FechaVcto = row.Vencimiento;
    lot.CostoImp = lot.CostoImpOrg = row.CostoImportado;
    lot.StatusL = row.Status;
    RegUnitCosto& slot = lot.Precios[0];
    slot.UtilidadImp = MarginText(row.UtilidadImportado, row.PorcentUtilidadImp);
    slot.Utilidad = MarginText(row.Utilidad, row.PorcentUtilidad);
    slot.PrecioImp = row.PrecioImportado;
    slot.SinImpuesto = row.PrecioSinImpuesto;
    if (settings.Impuesto1) slot.MImpuesto1 = row.MontoImpuesto1;
    if (settings.Impuesto2) slot.MImpuesto2 = row.MontoImpuesto2;
    slot.Total = row.Precio;
    slot.TipoRound = row.TipoRound;
    const auto retax = [&] {
      slot.MImpuesto1 = TaxOf(0, slot.SinImpuesto, slot.TipoRound);
      slot.MImpuesto2 = TaxOf(1, slot.SinImpuesto, slot.TipoRound);
      // The total follows the recomputed taxes: a stored lot that did not
      // add up would otherwise load as inconsistent as it was.
      slot.Total = slot.SinImpuesto + slot.MImpuesto1 + slot.MImpuesto2;
    };
    // Recomputes a lot whose parts do not add up, or whose record was made with other tax
    // switches. At 16%, 100 plus 16 stored with a total of 115 becomes 116. TipoRound is cleared
    // after retax, which still cuts the taxes by it.
    if (slot.Total != slot.SinImpuesto + slot.MImpuesto1 + slot.MImpuesto2 || taxes_moved) {
      retax();
      slot.TipoRound = 0;
    }
    // With a company factor the price follows the imported one: factor 40 and an imported price of
    // 2.50 give 100. Taxes, total and margin are then derived from that new price, and the margin
    // stays a percentage or an amount as stored.
    if (factor > Currency() && slot.PrecioImp > Currency()) {
      slot.SinImpuesto = CutAmount(factor * slot.PrecioImp);
      retax();
      slot.Utilidad = MarginText(EsquemaUtilidad(1, lot.Costo, slot.SinImpuesto, Currency()), row.PorcentUtilidad);
      slot.TipoRound = 0;
    }
    lots_.push_back(std::move(lot));
  }
  // Figures recomputed on loading do not count as a change, so loading alone leads to no save.
  HaCambiado = false;
}

// Gives no average but the highest cost among the lots, with that lot's price before tax. Between
// equal costs the first lot counts, and with no cost above zero both results are zero.
void LotCostsModel::GetPromedio(Currency& cost, Currency& price) const {
  cost = price = Currency();
  for (const RegCostosLote& lot : lots_) {
    if (lot.Costo > cost) {
      cost = lot.Costo;
      price = lot.Precios[0].SinImpuesto;
    }
  }
}

// Name and random number must both match, otherwise both results stay zero. The loop runs to the
// end, so a later match would replace an earlier one.
void LotCostsModel::FindLote(const std::string& lote, int32_t random, Currency& cost, Currency& price) const {
  cost = price = Currency();
  for (const RegCostosLote& lot : lots_) {
    if (lot.Lote != lote || lot.RandomPos != random) continue;
    cost = lot.Costo;
    price = lot.Precios[0].SinImpuesto;
  }
}

void LotCostsModel::CleanForm() {
  lots_.clear();
  // Texts are reset along with the values. The Percent flags stay, so a percentage field shows its
  // zero with the sign.
  for (int index = 0; index < kLotFields; ++index) SetValue(static_cast<TLotField>(index), Currency());
  rounding_ = 0;
  exempt_ = {false, false};
  EditLote.clear();
  EditVencimiento.clear();
  HaCambiado = false;
  HasShow = false;
  Activo = true;
  RoundFrac = Currency();
  ModifyUtilid = false;
  LoadFromFile = false;
  NNodo = -1;
}

// Reverses LoadRows: a margin text is split again into its number and its percent flag. Visible is
// not filled in, as WriteRow marks its rows visible itself.
TStoredLotRow LotCostsModel::RowOf(const RegCostosLote& lot) {
  const RegUnitCosto& slot = lot.Precios[0];
  TStoredLotRow row;
  row.Lote = lot.Lote;
  row.Random = lot.RandomPos;
  row.Costo = lot.Costo;
  row.Vencimiento = lot.FechaVcto;
  row.CostoImportado = lot.CostoImp;
  row.UtilidadImportado = MarginValue(slot.UtilidadImp);
  row.PorcentUtilidadImp = HasPercent(slot.UtilidadImp);
  row.PrecioImportado = slot.PrecioImp;
  row.Utilidad = MarginValue(slot.Utilidad);
  row.PorcentUtilidad = HasPercent(slot.Utilidad);
  row.PrecioSinImpuesto = slot.SinImpuesto;
  row.MontoImpuesto1 = slot.MImpuesto1;
  row.MontoImpuesto2 = slot.MImpuesto2;
  row.Precio = slot.Total;
  row.TipoRound = slot.TipoRound;
  row.Status = lot.StatusL;
  return row;
}

// --- Recalculation ---

void LotCostsModel::RecalcCostos() {
  // SelectLot raises this flag so that a lot just picked keeps its stored amounts; a keystroke or
  // a new rounding lowers it.
  if (LoadFromFile) return;
  try {
    const Currency cost = Number(TLotField::Costo).Value;
    Currency price = Number(TLotField::SinImpuesto).Value;
    // The margin drives the price only after cost or margin were touched: cost 50 with a margin of
    // 10 as an amount gives 60. Otherwise the price in the field stands and the taxes are added to
    // it.
    if (ModifyUtilid) {
      const TCalcNumber& margin = Number(TLotField::Utilidad);
      // Unlike the calculator, a percent margin on no cost gives no price.
      price = margin.Percent ? EsquemaUtilidad(0, cost, Currency(), margin.Value) : cost + margin.Value;
    }
    TPriceParts parts;
    parts.SinImpuesto = price;
    parts.Impuesto1 = TaxOf(0, price, rounding_);
    parts.Impuesto2 = TaxOf(1, price, rounding_);
    // The total is first available from this call. RoundFrac carries the rounded total, or zero
    // when no rounding is in force.
    CheckRound(parts, Tax(0), Tax(1), RoundFrac, InsideCombo);
    SetValue(TLotField::SinImpuesto, parts.SinImpuesto);
    SetValue(TLotField::Impuesto1, parts.Impuesto1);
    SetValue(TLotField::Impuesto2, parts.Impuesto2);
    SetValue(TLotField::Total, parts.Total);
    // Cleared only at the end of a full pass, so after an overflow the margin still drives the
    // next one.
    ModifyUtilid = false;
  } catch (const std::overflow_error&) {
    // The pass ends silently, the fields as far as computed.
  }
}

// Works back from the price to the margin, in the form the field has now, percentage or amount.
// Without a cost above zero the margin is left as it is.
void LotCostsModel::RecalcPrecios() {
  const Currency cost = Number(TLotField::Costo).Value;
  if (cost <= Currency()) return;
  const TCalcNumber& margin = Number(TLotField::Utilidad);
  SetValue(TLotField::Utilidad, ResultUtilidad(margin.Percent, Number(TLotField::SinImpuesto).Value, cost));
}

// Gives the margin in the form the field does not show: an amount beside a percentage, a
// percentage beside an amount. With cost 75 and price 100 an amount margin reads as 25 percent; a
// zero price gives 100 percent, and a result out of range gives an empty text.
std::string LotCostsModel::MarginLabel() const {
  const Currency cost = Number(TLotField::Costo).Value;
  const Currency price = Number(TLotField::SinImpuesto).Value;
  try {
    if (Number(TLotField::Utilidad).Percent) return AmountText(price - cost);
    // Always the margin on the sale price, whatever the company's scheme.
    Currency margin = Currency::FromInteger(100);
    if (price != Currency()) {
      const __int128 scaled = DivideRoundedEven(kHundredPercent * (price.Scaled() - cost.Scaled()), price.Scaled());
      if (scaled > INT64_MAX || scaled < INT64_MIN) return {};
      margin = Currency::FromScaled(static_cast<int64_t>(scaled));
    }
    return AmountText(CutAmount(margin)) + "%";
  } catch (const std::overflow_error&) {
    return {};
  }
}

void LotCostsModel::RoundingChosen(int kind) {
  // Stored first because RecalcCostos, reached through RoundingChange, cuts the taxes by rounding_
  // and not by the argument.
  rounding_ = kind;
  RoundingChange(kind);
}

// Takes the price from cost and margin, or as it stands when there is no cost, adds the taxes and
// rounds the total. For a kind above zero the price is then worked back out of the rounded total,
// and the margin is fitted to it. Kind 0 takes the rounding away.
void LotCostsModel::RoundingChange(int kind) {
  InsideCombo = true;
  LoadFromFile = false;
  // Lowers InsideCombo on any way out, also for an exception that the overflow handler does not
  // catch. A flag left raised would make KeyPress keep an outdated rounding.
  struct ComboGuard {
    bool& flag;
    ~ComboGuard() { flag = false; }
  } guard{InsideCombo};
  try {
    const Currency cost = Number(TLotField::Costo).Value;
    Currency price = Number(TLotField::SinImpuesto).Value;
    if (cost > Currency()) {
      const TCalcNumber& margin = Number(TLotField::Utilidad);
      price = margin.Percent ? EsquemaUtilidad(0, cost, Currency(), margin.Value) : cost + margin.Value;
    }
    const Currency tax1 = TaxOf(0, price, kind);
    const Currency tax2 = TaxOf(1, price, kind);
    SetValue(TLotField::SinImpuesto, price);
    SetValue(TLotField::Impuesto1, tax1);
    SetValue(TLotField::Impuesto2, tax2);
    const Currency rounded = Redondear(kind, price + tax1 + tax2);
    SetValue(TLotField::Total, rounded);
    RoundFrac = kind > 0 ? rounded : Currency();
    if (kind > 0) SetValue(TLotField::SinImpuesto, RecalcMontos(rounded, Tax(0), Tax(1)));
    RecalcPrecios();
    RecalcCostos();
  } catch (const std::overflow_error&) {
    // As any recalculation: the pass ends, nothing reported.
  }
  // Lowered before FieldLeft, so that the last pass runs as an ordinary exit from the price field.
  InsideCombo = false;
  FieldLeft(TLotField::SinImpuesto);
}

// --- What the clerk does ---

void LotCostsModel::FieldLeft(TLotField field) {
  if (field == TLotField::CostoImp || field == TLotField::UtilidadImp || field == TLotField::PrecioImp) {
    ImportadoLeft(field);
    return;
  }
  TCalcNumber& number = Mutable(field);
  // The shown text is what counts: hidden decimals go here.
  Currency typed;
  if (!NumberTextValue(Convert_Mask(number.Text, 2), FormatSettings(), typed)) typed = Currency();
  const int tag = Tag(field);
  if (field == TLotField::Total) {
    // Only the first tax that applies is taken out of a typed total.
    Currency price = typed;
    for (int tax = 0; tax < 2; ++tax) {
      if (!ActiveTax(tax) || exempt_[tax]) continue;
      const TTaxRate rate = Tax(tax);
      if (rate.Percent) {
        // A total of 116 at 16% gives 116 * 100 / 116 = 100 before tax. A tax that is an amount is
        // just subtracted: 116 less 5 leaves 111.
        price = CutAmount(Currency::FromScaled(static_cast<int64_t>(
            DivideRoundedEven(static_cast<__int128>(typed.Scaled()) * kHundredPercent, kHundredPercent + rate.Rate.Scaled()))));
      } else {
        price = typed - rate.Rate;
      }
      break;
    }
    SetValue(TLotField::SinImpuesto, price);
  }
  SetValue(field, typed);
  // An adjusted cost has to reach Costo, the field RecalcCostos reads.
  if (tag == 2 && field != TLotField::Costo) SetValue(TLotField::Costo, typed);
  // After a typed price or total the margin is fitted first; RecalcCostos then derives taxes and
  // total from the price.
  if ((tag == 4 || tag == 10) && field != TLotField::PrecioImp) RecalcPrecios();
  RecalcCostos();
  // Reported only when the rate differs from what the window already offers for that tax. The
  // comparison uses the text as SetValue has just rewritten it, not as typed.
  if ((tag == 50 || tag == 51) && OffersRateText && ChangeExento && OffersRateText(tag - 50) != number.Text) {
    ChangeExento();
  }
}

// The imported fields have their own exit: the imported margin follows a
// typed imported price, and the price follows the margin over the cost.
void LotCostsModel::ImportadoLeft(TLotField field) {
  TCalcNumber& number = Mutable(field);
  Currency typed;
  if (!NumberTextValue(Convert_Mask(number.Text, 2), FormatSettings(), typed)) typed = Currency();
  SetValue(field, typed);
  const Currency cost = Number(TLotField::CostoImp).Value;
  const TCalcNumber& margin = Number(TLotField::UtilidadImp);
  try {
    if (field == TLotField::PrecioImp) {
      const Currency price = Number(TLotField::PrecioImp).Value;
      // The reference margin sees this new value, and the step below uses it. With cost 10 and a
      // typed price of 14, an amount margin becomes 4 and the price comes out at 14 again. Without
      // a cost the typed price stays.
      SetValue(TLotField::UtilidadImp,
               margin.Percent ? EsquemaUtilidad(1, cost, price, Currency()) : price - cost);
    }
    if (cost > Currency()) {
      SetValue(TLotField::PrecioImp,
               margin.Percent ? EsquemaUtilidad(0, cost, Currency(), margin.Value) : cost + margin.Value);
    }
  } catch (const std::overflow_error&) {
    // As any recalculation: ends without a message.
  }
}

// Must run before ImportadoAceptar, which compares the new cost with this one to decide whether
// the price is recalculated.
void LotCostsModel::ImportadoAbrir() { OldCosto = Number(TLotField::Costo).Value; }

void LotCostsModel::ImportadoAceptar() {
  if (InInfoShow) return;
  try {
    // The local cost is the imported cost times the exchange factor: 10 at a factor of 40 gives
    // 400.
    SetValue(TLotField::Costo, Number(TLotField::CostoImp).Value * FactorCambio);
    ImportadoLeft(TLotField::PrecioImp);
    SetValue(TLotField::Costo, Number(TLotField::CostoImp).Value * FactorCambio);
  } catch (const std::overflow_error&) {
    return;
  }
  if (Number(TLotField::Costo).Value != OldCosto) {
    // A changed cost acts as if it had been typed: the margin drives the price again, and the
    // earlier rounding goes, since its total belonged to the old cost.
    LoadFromFile = false;
    ModifyUtilid = true;
    RoundFrac = Currency();
    rounding_ = 0;
    RecalcCostos();
  }
  // Reads the cost back from its text, so it ends with the decimals shown.
  FieldLeft(TLotField::Costo);
}

// A keystroke ends the chosen rounding, and one in cost or margin lets the margin drive the price.
// rounding_ is zeroed before RoundingChange(0), whose RecalcCostos would otherwise cut the taxes
// by the old kind. While a rounding is running, the early return protects its RoundFrac.
void LotCostsModel::KeyPress(TLotField field) {
  if (field == TLotField::Costo || field == TLotField::Utilidad) ModifyUtilid = true;
  LoadFromFile = false;
  if (InsideCombo) return;
  RoundFrac = Currency();
  if (rounding_ != 0) {
    rounding_ = 0;
    RoundingChange(0);
  }
}

// Ticking the box wipes the rate to zero. Unticking does not bring it back, so the tax stays at
// zero until a rate is entered.
void LotCostsModel::ExemptClicked(int tax, bool checked) {
  exempt_[tax] = checked;
  if (checked) SetValue(tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2, Currency());
  ExemptHandler();
}

void LotCostsModel::RateChanged(int tax) {
  TCalcNumber& rate = Mutable(tax == 0 ? TLotField::Tasa1 : TLotField::Tasa2);
  Currency value;
  if (!NumberTextValue(Convert_Mask(rate.Text, 2), FormatSettings(), value)) value = Currency();
  // Set directly and not through SetValue, so the typed text is not reformatted.
  rate.Value = value;
  ExemptHandler();
}

// Brings the fields and the listed lots in line with changed taxes. Acting as a margin keystroke
// makes the price come from the margin and ends the rounding. The lots keep their price before
// tax: at 100, a rate going from 16% to 8% moves the total from 116 to 108.
void LotCostsModel::ExemptHandler() {
  KeyPress(TLotField::Utilidad);
  RecalcCostos();
  if (HasShow) rounding_ = 0;
  if (!ListEnabled()) return;
  for (RegCostosLote& lot : lots_) {
    RegUnitCosto& slot = lot.Precios[0];
    try {
      slot.MImpuesto1 = TaxOf(0, slot.SinImpuesto, slot.TipoRound);
      slot.MImpuesto2 = TaxOf(1, slot.SinImpuesto, slot.TipoRound);
    } catch (const std::overflow_error&) {
      continue;  // that lot keeps its amounts
    }
    slot.Total = slot.SinImpuesto + slot.MImpuesto1 + slot.MImpuesto2;
    // Cleared after the taxes, which were still cut by the old kind. HasChange then makes
    // RebuildData rewrite the lot's row.
    slot.TipoRound = 0;
    lot.HasChange = 1;
  }
  HaCambiado = true;
  if (ChangeExento) ChangeExento();
}

// Takes the fields into the list: a negative index adds a lot, another rewrites that one, and at()
// throws for an index past the end. Returns 0 or the number of the message to show. The work is
// done on a copy, so a refused lot leaves the list as it was; HaCambiado is set and EditLote
// emptied in either case.
int LotCostsModel::Incluir(int rewrite_index) {
  HaCambiado = true;
  RegCostosLote lot;
  if (rewrite_index >= 0) {
    // Starting from the listed lot keeps its random number, its original costs and AddNodo, so a
    // lot not yet saved is still appended on saving.
    lot = lots_.at(rewrite_index);
  } else {
    lot.RandomPos = RandomAllow(0, 2147483647);
  }
  lot.FechaVcto = EditVencimiento;
  lot.Costo = Number(TLotField::Costo).Value;
  lot.CostoImp = Number(TLotField::CostoImp).Value;
  // " a12 " becomes "A12", so typed names that differ only in case or outer spaces count as the
  // same lot in the check below.
  lot.Lote = AnsiUpperCase(TrimI(EditLote, false, '\0'));
  lot.HasChange = rewrite_index >= 0 ? 1 : 0;
  lot.StatusL = Activo;
  RegUnitCosto& slot = lot.Precios[0];
  slot.Utilidad = Number(TLotField::Utilidad).Text;
  slot.UtilidadImp = Number(TLotField::UtilidadImp).Text;
  slot.SinImpuesto = Number(TLotField::SinImpuesto).Value;
  slot.MImpuesto1 = Number(TLotField::Impuesto1).Value;
  slot.MImpuesto2 = Number(TLotField::Impuesto2).Value;
  slot.Total = Number(TLotField::Total).Value;
  slot.PrecioImp = Number(TLotField::PrecioImp).Value;
  slot.TipoRound = rounding_;
  EditLote.clear();
  if (lot.Lote.empty()) return kMsgLoteSinNumero;
  for (int index = 0; index < static_cast<int>(lots_.size()); ++index) {
    if (index != rewrite_index && lots_[index].Lote == lot.Lote) return kMsgLoteRepetido;
  }
  if (rewrite_index >= 0) {
    lots_[rewrite_index] = std::move(lot);
  } else {
    lot.AddNodo = true;
    lots_.push_back(std::move(lot));
  }
  return 0;
}

void LotCostsModel::SelectLot(int index) {
  if (index < 0 || index >= static_cast<int>(lots_.size())) return;
  const RegCostosLote& lot = lots_[index];
  const RegUnitCosto& slot = lot.Precios[0];
  Activo = lot.StatusL;
  NNodo = index;
  EditLote = lot.Lote;
  EditVencimiento = lot.FechaVcto;
  SetValue(TLotField::Costo, lot.Costo);
  SetValue(TLotField::CostoImp, lot.CostoImp);
  // Percent goes first, since SetValue uses it to write the text.
  Mutable(TLotField::Utilidad).Percent = HasPercent(slot.Utilidad);
  SetValue(TLotField::Utilidad, MarginValue(slot.Utilidad));
  SetValue(TLotField::SinImpuesto, slot.SinImpuesto);
  SetValue(TLotField::Impuesto1, slot.MImpuesto1);
  SetValue(TLotField::Impuesto2, slot.MImpuesto2);
  SetValue(TLotField::Total, slot.Total);
  rounding_ = slot.TipoRound;
  Mutable(TLotField::UtilidadImp).Percent = HasPercent(slot.UtilidadImp);
  SetValue(TLotField::UtilidadImp, MarginValue(slot.UtilidadImp));
  SetValue(TLotField::PrecioImp, slot.PrecioImp);
  // Raised before FieldLeft, so that its RecalcCostos returns at once and the taxes and total set
  // above stay as stored.
  LoadFromFile = true;
  FieldLeft(TLotField::Costo);
}

// --- The lot table ---

namespace {

// The FL_TIPO value of lot rows; rows with another value are passed over on reading and updating.
constexpr int kLotRowType = 3;

// The product's rows: a range on the code over the primary index.
void ProductRange(nuxtor::TNUXTORTable& lots, const std::string& code) {
  lots.SetIndexName("");
  const nuxtor::TKeyValues key{nuxtor::Variant(code)};
  lots.SetRange(key, key);
}

TStoredLotRow ReadRow(nuxtor::TNUXTORTable& lots) {
  const auto money = [&](const char* name) { return lots.FieldByName(name)->AsCurrency(); };
  TStoredLotRow row;
  row.Lote = lots.FieldByName("FL_LOTE")->AsString();
  row.Random = lots.FieldByName("FL_RANDOM")->AsInteger();
  row.Costo = money("FL_COSTO");
  const TDateTime expiry = lots.FieldByName("FL_VENCIMIENTO")->AsDateTime();
  // A zero date means no expiry, matching what WriteRow stores on update, and leaves the text
  // empty.
  if (expiry > 0) row.Vencimiento = DateToStr(expiry);
  row.CostoImportado = money("FL_COSTOIMPORTADO");
  row.UtilidadImportado = money("FL_UTILIDADIMPORTADO");
  row.PorcentUtilidadImp = lots.FieldByName("FL_PORCENTUTILIDADIMP")->AsBoolean();
  row.PrecioImportado = money("FL_PRECIOIMPORTADO");
  row.Utilidad = money("FL_UTILIDAD");
  row.PorcentUtilidad = lots.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean();
  row.PrecioSinImpuesto = money("FL_PRECIOSINIMPUESTO");
  row.MontoImpuesto1 = money("FL_MONTOIMPUESTO1");
  row.MontoImpuesto2 = money("FL_MONTOIMPUESTO2");
  row.Precio = money("FL_PRECIO");
  row.TipoRound = lots.FieldByName("FL_TIPOROUND")->AsInteger();
  row.Visible = lots.FieldByName("FL_VISIBLE")->AsBoolean();
  row.Status = lots.FieldByName("FL_STATUS")->AsBoolean();
  return row;
}

// Every field but the key's and FL_TIPO. An empty expiry is left unset on
// insert and written as 0 on update.
void WriteRow(nuxtor::TNUXTORTable& lots, const TStoredLotRow& row, bool inserting) {
  const auto money = [&](const char* name, Currency value) { lots.FieldByName(name)->SetAsCurrency(value); };
  money("FL_COSTO", row.Costo);
  if (!row.Vencimiento.empty()) {
    lots.FieldByName("FL_VENCIMIENTO")->SetAsDateTime(StrToDate(row.Vencimiento));
  } else if (!inserting) {
    lots.FieldByName("FL_VENCIMIENTO")->SetAsDateTime(0);
  }
  money("FL_COSTOIMPORTADO", row.CostoImportado);
  money("FL_UTILIDADIMPORTADO", row.UtilidadImportado);
  lots.FieldByName("FL_PORCENTUTILIDADIMP")->SetAsBoolean(row.PorcentUtilidadImp);
  money("FL_PRECIOIMPORTADO", row.PrecioImportado);
  money("FL_UTILIDAD", row.Utilidad);
  lots.FieldByName("FL_PORCENTUTILIDAD")->SetAsBoolean(row.PorcentUtilidad);
  money("FL_PRECIOSINIMPUESTO", row.PrecioSinImpuesto);
  money("FL_MONTOIMPUESTO1", row.MontoImpuesto1);
  money("FL_MONTOIMPUESTO2", row.MontoImpuesto2);
  money("FL_PRECIO", row.Precio);
  lots.FieldByName("FL_TIPOROUND")->SetAsInteger(row.TipoRound);
  // Rewriting a hidden row therefore makes it visible again.
  lots.FieldByName("FL_VISIBLE")->SetAsBoolean(true);
  lots.FieldByName("FL_IMPUESTO1VISIBLE")->SetAsBoolean(Settings().Impuesto1);
  lots.FieldByName("FL_IMPUESTO2VISIBLE")->SetAsBoolean(Settings().Impuesto2);
  lots.FieldByName("FL_STATUS")->SetAsBoolean(row.Status);
}

}  // namespace

void LotCostsModel::LoadData(const RegCostos& record, nuxtor::TNUXTORTable& /*products*/,
                             nuxtor::TNUXTORTable& lots, const std::string& code, Currency adjusted_cost) {
  std::vector<TStoredLotRow> rows;
  {
    // The guard and the range end with this block; LoadRows needs only the copied rows.
    TTableStateGuard guard(lots);
    lots.Refresh();
    ProductRange(lots, code);
    for (lots.First(); !lots.Eof(); lots.Next()) {
      if (lots.FieldByName("FL_TIPO")->AsInteger() != kLotRowType) continue;
      rows.push_back(ReadRow(lots));
    }
    lots.CancelRange();
  }
  LoadRows(record, rows, adjusted_cost);
}

// Appends only the lots marked AddNodo. The mark is not cleared, so this runs once per loaded
// list: RebuildData ends by calling it, and a caller doing both would add the new lots twice.
void LotCostsModel::SaveData(nuxtor::TNUXTORTable& lots, const std::string& code) const {
  if (!ListEnabled() || !HaCambiado) return;
  for (const RegCostosLote& lot : lots_) {
    if (!lot.AddNodo) continue;
    lots.Append();
    try {
      lots.FieldByName("FL_CODIGO")->SetAsString(code);
      lots.FieldByName("FL_LOTE")->SetAsString(lot.Lote);
      lots.FieldByName("FL_RANDOM")->SetAsInteger(lot.RandomPos);
      lots.FieldByName("FL_TIPO")->SetAsInteger(kLotRowType);
      WriteRow(lots, RowOf(lot), true);
      lots.Post();
    } catch (...) {
      lots.Cancel();
      throw;  // the caller's transaction rolls the whole save back
    }
  }
}

// Updates the existing rows, then appends the new lots. A row is written when its lot has
// HasChange 1 or when the row is hidden, and lot and row are matched by lot name alone.
void LotCostsModel::RebuildData(nuxtor::TNUXTORTable& /*products*/, nuxtor::TNUXTORTable& lots,
                                const std::string& code) {
  WarningCosto = false;
  if (HaCambiado) {
    TTableStateGuard guard(lots);
    lots.Refresh();
    ProductRange(lots, code);
    for (lots.First(); !lots.Eof(); lots.Next()) {
      if (lots.FieldByName("FL_TIPO")->AsInteger() != kLotRowType) continue;
      const std::string stored = lots.FieldByName("FL_LOTE")->AsString();
      const bool visible = lots.FieldByName("FL_VISIBLE")->AsBoolean();
      for (const RegCostosLote& lot : lots_) {
        if (lot.Lote != stored || (lot.HasChange != 1 && visible)) continue;
        lots.Edit();  // re-reads the row under its lock
        // With a cost read as 50 and a row now holding 55, the row stays at 55. WarningCosto tells
        // the caller, and the remaining rows are still saved.
        if (lots.FieldByName("FL_COSTO")->AsCurrency() != lot.CostoOrg ||
            lots.FieldByName("FL_COSTOIMPORTADO")->AsCurrency() != lot.CostoImpOrg) {
          // Another station changed it since it was read: not overwritten.
          lots.Cancel();
          WarningCosto = true;
          continue;
        }
        try {
          WriteRow(lots, RowOf(lot), false);
          lots.Post();
        } catch (...) {
          lots.Cancel();
          throw;
        }
      }
    }
    lots.CancelRange();
  }
  // Called after CancelRange, so the new rows are appended without the product's range in force.
  SaveData(lots, code);
}
