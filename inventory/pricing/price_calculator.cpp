/*
 * Keeps one product's costs, tax rates and sale prices in step while fields are edited, or
 * recalculates a stored record without a window. Each field pairs a value with its shown text: key
 * events set marks, then FieldLeft reads the text and runs the pass that rebuilds the prices.
 * ModifyUtilid tells that pass to derive a price from its margin, RoundFrac holds the rounded
 * total to reach, and LoadFromFile holds the pass back so loaded figures stay as stored. After a
 * load, a key event such as KeyPress must therefore precede FieldLeft for an edit to reach the
 * prices.
 */
#include "inventory/pricing/price_calculator.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/edit_rules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

constexpr std::size_t kLoteLength = 42;

int OwnIndex(TCostField field) { return static_cast<int>(field); }
// Relies on the enumeration listing the kOwnFields single fields first and the per-price fields
// after them; CleanForm walks the fields by the same layout.
int PriceIndex(TCostField field) { return static_cast<int>(field) - kOwnFields; }

bool IsMargin(TCostField field) { return field == TCostField::Utilidad || field == TCostField::UtilidadEx; }

bool HasPercent(const std::string& text) { return text.find('%') != std::string::npos; }

// `value` with `decimals` decimals and thousands separators.
std::string FormatNumber(Currency value, int decimals) {
  TKelvoNumberObject range;
  // One above the lowest 64-bit integer, so the limit can change sign without overflowing.
  range.SetMinValor(Currency::FromScaled(INT64_MIN + 1));
  range.SetDecimales(decimals);
  return NumberDisplayText(value, range, Numero, false, "", FormatSettings());
}

TFieldRef Own(TCostField field) { return {field, 0}; }
TFieldRef Of(TCostField field, int price) { return {field, price}; }

bool ActiveTax(int tax) { return tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2; }

}  // namespace

PriceCalculatorModel::PriceCalculatorModel() {
  IndexPage.fill(-1);
  int tab = 0;
  for (int price = 0; price < kPriceLevels; ++price) {
    // Tabs are packed: if only levels 0 and 2 have a name, IndexPage starts 0, 2 and the rest stay
    // -1. A tab number is therefore not a price level.
    if (TrimI(Settings().PreciosInv[price], false, '\0').empty()) continue;
    IndexPage[tab++] = static_cast<int8_t>(price);
  }
  OkPrices = tab > 0;
  TabVisible.fill(true);
  const TKelvoSettings& settings = Settings();
  // The percent flags are set before CleanForm because SetValue writes the text from the flag and
  // never changes it.
  Mutable(Own(TCostField::MontoImpuesto1)).Percent = settings.PorcentImpuesto1;
  Mutable(Own(TCostField::MontoImpuesto2)).Percent = settings.PorcentImpuesto2;
  for (int price = 0; price < kPriceLevels; ++price) {
    for (TCostField field : {TCostField::Utilidad, TCostField::UtilidadEx}) {
      Mutable(Of(field, price)).Percent = settings.AlwaysPorcUtilidad;
    }
  }
  CleanForm();
  // The rates go in after CleanForm, which would otherwise reset them to 0.
  if (settings.Impuesto1) SetValue(Own(TCostField::MontoImpuesto1), settings.MtoIva1);
  if (settings.Impuesto2) SetValue(Own(TCostField::MontoImpuesto2), settings.MtoIva2);
}

// Groups the fields by how they react in KeyPress and FieldLeft. Fields sharing a tag share a
// branch, and tag 0 means no special handling beyond the general recalculation.
int PriceCalculatorModel::Tag(TCostField field) {
  switch (field) {
    case TCostField::CostoAnterior: return 1;
    case TCostField::CostoActual: return 2;
    case TCostField::CostoPromedio:
    case TCostField::CostoAjustado: return 3;
    case TCostField::SinImpuesto: return 4;
    case TCostField::Utilidad: return 5;
    case TCostField::Total:
    case TCostField::TotalFuerte: return 10;
    case TCostField::MontoImpuesto1: return 50;
    case TCostField::MontoImpuesto2: return 51;
    default: return 0;
  }
}

const TCalcNumber& PriceCalculatorModel::Number(TFieldRef field) const {
  // The checked at() throws on a price level out of range instead of reading past the array.
  if (field.IsPriceField()) return prices_.at(field.Price).at(PriceIndex(field.Field));
  return own_.at(OwnIndex(field.Field));
}

TCalcNumber& PriceCalculatorModel::Mutable(TFieldRef field) {
  return const_cast<TCalcNumber&>(std::as_const(*this).Number(field));
}

int PriceCalculatorModel::ActivePrice() const {
  if (ActivePage < 0 || ActivePage >= kPriceLevels) return -1;
  // Turns the tab into its price level; -1 comes back for a tab without a price as well as for no
  // page.
  return IndexPage[ActivePage];
}

bool PriceCalculatorModel::Shown(int price) const {
  for (int8_t index : IndexPage) {
    if (index == price) return true;
  }
  return false;
}

std::string PriceCalculatorModel::Display(TFieldRef field, Currency value, bool percent) const {
  const int decimals = IsMargin(field.Field) ? Settings().UtilidadDecimal : Settings().DecimalAllowMto;
  return FormatNumber(value, decimals) + (percent ? "%" : "");
}

Currency PriceCalculatorModel::TextValue(const TCalcNumber& number) const {
  Currency value;
  // Text that cannot be read as a number counts as 0.
  if (!NumberTextValue(number.Text, FormatSettings(), value)) return Currency();
  return value;
}

void PriceCalculatorModel::SetValue(TFieldRef field, Currency value) {
  TCalcNumber& number = Mutable(field);
  // Value and text change together, while the percent mode is kept; a caller switching modes must
  // set Percent first.
  number.Value = value;
  number.Text = Display(field, value, number.Percent);
}

void PriceCalculatorModel::SetText(TFieldRef field, std::string text) {
  TCalcNumber& number = Mutable(field);
  // Just the text and the mode change here. Calculations read Value, which follows when FieldLeft
  // takes in the text.
  number.Percent = HasPercent(text);
  number.Text = std::move(text);
}

TTaxRate PriceCalculatorModel::Tax(int tax) const {
  const TCalcNumber& rate = Number(Own(tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2));
  return {rate.Value, rate.Percent, exempt_[tax], ActiveTax(tax)};
}

// --- Loading and saving ---

void PriceCalculatorModel::LoadData(const RegCostos& record) {
  // Held from the start, not only at the end: a mismatched price's cost
  // processing below must show the record as stored, not recompute it.
  LoadFromFile = true;
  SetValue(Own(TCostField::CostoAnterior), record.CostoAnteriorBs);
  SetValue(Own(TCostField::CostoAnteriorEx), record.CostoAnteriorEx);
  SetValue(Own(TCostField::CostoActual), record.CostoActualBs);
  SetValue(Own(TCostField::CostoActualEx), record.CostoActualEx);
  SetValue(Own(TCostField::CostoPromedio), record.CostoPromedioBs);
  // The reference cost is a double, so it is brought to the nearest ten-thousandth: 12.34567
  // becomes 123456.7, then 123457, that is 12.3457.
  const double adjusted = std::nearbyint(record.CostoReferencia * Currency::kScale);
  // Casting a double outside the 64-bit range is undefined. The bound lies just under 2^63, and a
  // NaN fails the comparison as well, so both end as 0.
  SetValue(Own(TCostField::CostoAjustado),
           std::fabs(adjusted) < 9.2e18 ? Currency::FromScaled(static_cast<int64_t>(adjusted)) : Currency());
  percibido_ = record.Percibido;
  SetValue(Own(TCostField::CostoPromedioEx), record.CostoPromedioEx);
  const std::array<Currency, 2> rates = {record.MImpuesto1, record.MImpuesto2};
  const std::array<bool, 2> percent = {record.PorcentImp1, record.PorcentImp2};
  for (int tax = 0; tax < 2; ++tax) {
    const TFieldRef field = Own(tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2);
    Mutable(field).Percent = percent[tax];
    // A tax switched off in the settings shows 0 whatever rate the record holds.
    SetValue(field, ActiveTax(tax) ? rates[tax] : Currency());
  }
  exempt_ = {record.Excento1, record.Excento2};
  vencimiento_ = record.FechaVencimiento > 0 ? DateEntryText(record.FechaVencimiento) : std::string();
  lote_ = record.NumeroDeLote;
  for (int8_t price : IndexPage) {
    if (price >= 0) LoadPrices(price, record.Precios[price], record);
  }
  LoadFromFile = true;
  // With LoadFromFile set, the pass this starts returns at once and the stored prices stay. When
  // _Operation is 1, the previous cost is still copied to the other costs.
  FieldLeft(Own(TCostField::CostoAnterior));
}

void PriceCalculatorModel::LoadPrices(int price, const RegUnPrecio& stored, const RegCostos& record) {
  const bool always = Settings().AlwaysPorcUtilidad;
  Mutable(Of(TCostField::Utilidad, price)).Percent = stored.PorcUtil || always;
  SetValue(Of(TCostField::Utilidad, price), stored.Utilidad);
  Mutable(Of(TCostField::UtilidadEx, price)).Percent = stored.PorcUtilEx || always;
  SetValue(Of(TCostField::UtilidadEx, price), stored.UtilidadEx);
  SetValue(Of(TCostField::SinImpuesto, price), stored.SinImpuesto);
  SetValue(Of(TCostField::Impuesto1, price), ActiveTax(0) ? stored.MtoImpuesto1 : Currency());
  SetValue(Of(TCostField::Impuesto2, price), ActiveTax(1) ? stored.MtoImpuesto2 : Currency());
  SetValue(Of(TCostField::Total, price), stored.TotalPrecio);
  SetValue(Of(TCostField::TotalEx, price), stored.TotalPrecioEx);
  // Uses the taxes as just shown, so a tax switched off since the record was saved is missing from
  // the sum.
  const Currency parts = stored.SinImpuesto + Number(Of(TCostField::Impuesto1, price)).Value +
                         Number(Of(TCostField::Impuesto2, price)).Value;
  // The stored total stands only if it equals its parts and the taxes on and off are the same as
  // at saving. Otherwise, say 100 + 16 stored with a total of 120, the total becomes 116 and the
  // rounding kind 0.
  if (stored.TotalPrecio != parts || record.VImpuesto1 != ActiveTax(0) || record.VImpuesto2 != ActiveTax(1)) {
    FieldLeft(Own(TCostField::CostoAnterior));
    SetRounding(price, 0, false);
    SetValue(Of(TCostField::Total, price), parts);
  } else {
    SetRounding(price, stored.TipoRound, false);
  }
  // Converted from the total settled above, so this has to come last.
  SetValue(Of(TCostField::TotalFuerte, price),
           ConversionBancoCentraVzla(GetFactorReconversion(0), Number(Of(TCostField::Total, price)).Value));
}

void PriceCalculatorModel::SaveData(RegCostos& record, double& adjusted_cost) const {
  record = RegCostos{};
  // Saving reads the shown texts, not the hidden values: 33.3333 displayed with two decimals is
  // stored as 33.33. A text typed but not yet left is saved as typed.
  auto value = [&](TFieldRef field) { return TextValue(Number(field)); };
  record.CostoAnteriorBs = value(Own(TCostField::CostoAnterior));
  record.CostoAnteriorEx = value(Own(TCostField::CostoAnteriorEx));
  record.CostoActualBs = value(Own(TCostField::CostoActual));
  record.CostoReferencia = value(Own(TCostField::CostoAjustado)).ToDouble();
  adjusted_cost = record.CostoReferencia;
  record.CostoActualEx = value(Own(TCostField::CostoActualEx));
  record.CostoPromedioBs = value(Own(TCostField::CostoPromedio));
  record.CostoPromedioEx = value(Own(TCostField::CostoPromedioEx));
  const TKelvoSettings& settings = Settings();
  record.VImpuesto1 = settings.Impuesto1;
  record.VImpuesto2 = settings.Impuesto2;
  record.Percibido = percibido_;
  const TCalcNumber& rate1 = Number(Own(TCostField::MontoImpuesto1));
  const TCalcNumber& rate2 = Number(Own(TCostField::MontoImpuesto2));
  // A tax that is off shows 0, but the record receives the default rate and mode of the settings
  // rather than that 0.
  record.MImpuesto1 = settings.Impuesto1 ? TextValue(rate1) : settings.MtoIva1;
  record.PorcentImp1 = settings.Impuesto1 ? HasPercent(rate1.Text) : settings.PorcentImpuesto1;
  record.MImpuesto2 = settings.Impuesto2 ? TextValue(rate2) : settings.MtoIva2;
  record.PorcentImp2 = settings.Impuesto2 ? HasPercent(rate2.Text) : settings.PorcentImpuesto2;
  record.Excento1 = exempt_[0];
  record.Excento2 = exempt_[1];
  TDateTime expiry = 0;
  // A date that cannot be read is stored as 0, which LoadData shows as an empty text.
  record.FechaVencimiento = TryDateEntryToDate(vencimiento_, expiry) ? expiry : 0;
  record.NumeroDeLote = Utf8Left(lote_, kLoteLength);
  // Price levels without a tab keep the blank entries of the fresh record.
  for (int8_t price : IndexPage) {
    if (price < 0) continue;
    RegUnPrecio& out = record.Precios[price];
    out.PorcUtil = HasPercent(Number(Of(TCostField::Utilidad, price)).Text);
    out.PorcUtilEx = HasPercent(Number(Of(TCostField::UtilidadEx, price)).Text);
    out.Utilidad = value(Of(TCostField::Utilidad, price));
    out.UtilidadEx = value(Of(TCostField::UtilidadEx, price));
    out.SinImpuesto = value(Of(TCostField::SinImpuesto, price));
    out.MtoImpuesto1 = value(Of(TCostField::Impuesto1, price));
    out.MtoImpuesto2 = value(Of(TCostField::Impuesto2, price));
    out.TotalPrecio = value(Of(TCostField::Total, price));
    out.TotalPrecioEx = value(Of(TCostField::TotalEx, price));
    out.TipoRound = static_cast<uint8_t>(rounding_[price]);
  }
}

void PriceCalculatorModel::CleanForm() {
  for (TCalcNumber& number : own_) number.Text.clear();
  // SetValue leaves the percent flags alone, so the modes survive the cleaning.
  for (int field = 0; field < kOwnFields; ++field) SetValue(Own(static_cast<TCostField>(field)), Currency());
  for (int price = 0; price < kPriceLevels; ++price) {
    for (int field = 0; field < kPriceFields; ++field) {
      SetValue(Of(static_cast<TCostField>(kOwnFields + field), price), Currency());
    }
  }
  rounding_.fill(0);
  exempt_ = {false, false};
  percibido_ = false;
  HasShow = false;
}

void PriceCalculatorModel::PrepareShow(bool import_visible) {
  const TKelvoSettings& settings = Settings();
  // Runs before the purchase branch below changes _Operation to 2; in the other order, an entry
  // being added from a purchase would miss the default rates.
  if (_Operation == 1) {
    Mutable(Own(TCostField::MontoImpuesto1)).Percent = settings.PorcentImpuesto1;
    SetValue(Own(TCostField::MontoImpuesto1), settings.Impuesto1 ? settings.MtoIva1 : Currency());
    Mutable(Own(TCostField::MontoImpuesto2)).Percent = settings.PorcentImpuesto2;
    SetValue(Own(TCostField::MontoImpuesto2), settings.Impuesto2 ? settings.MtoIva2 : Currency());
  }
  if (InsideCompras) {
    // From here on, FieldLeft no longer copies one cost into the others, as it does when adding.
    _Operation = 2;
    if (!import_visible) SetValue(Own(TCostField::CostoPromedio), CostoFromCompras);
    if (import_visible && OpenImportSheet) OpenImportSheet();
    if (IncludeVencimiento) HidePreciosVenta(false);
  }
}

void PriceCalculatorModel::HidePreciosVenta(bool show) {
  // Starts at 1, so the first tab keeps its state. CloseCheck passes over the tabs hidden here.
  for (int tab = 1; tab < kPriceLevels; ++tab) TabVisible[tab] = show;
  FirstImportado = true;
}

// --- Recalculation ---

void PriceCalculatorModel::DisableRound() {
  for (int8_t price : IndexPage) {
    // Sets the kind silently and leaves RoundFrac alone; a caller that must also drop the
    // remembered total clears it itself.
    if (price >= 0) SetRounding(price, 0, false);
  }
}

void PriceCalculatorModel::RecalcPrice(int price) {
  const Currency cost = Number(Own(TCostField::CostoPromedio)).Value;
  Currency without_tax = Number(Of(TCostField::SinImpuesto, price)).Value;
  // Without the mark, the price without tax is taken as given and just the taxes and total are
  // rebuilt. With it, the margin decides: cost 80 and an amount margin of 20 give 100.
  if (ModifyUtilid[price]) {
    const TCalcNumber& margin = Number(Of(TCostField::Utilidad, price));
    without_tax = ResultPrecioNacional(margin.Value, margin.Percent, without_tax, cost);
  }
  const TTaxRate tax1 = Tax(0);
  const TTaxRate tax2 = Tax(1);
  TPriceParts parts = PriceLine(without_tax, tax1, tax2);
  // Adds the remainder of a remembered rounded total to a tax or the price, except while
  // RoundingChange is still working out that total.
  CheckRound(parts, tax1, tax2, RoundFrac[price], InsideCombo);
  SetValue(Of(TCostField::SinImpuesto, price), parts.SinImpuesto);
  SetValue(Of(TCostField::Impuesto1, price), parts.Impuesto1);
  SetValue(Of(TCostField::Impuesto2, price), parts.Impuesto2);
  SetValue(Of(TCostField::Total, price), parts.Total);
  // The mark serves one pass, so a price typed later is not overwritten from the margin. An
  // overflow above leaves it set.
  ModifyUtilid[price] = false;
}

void PriceCalculatorModel::RecalcCostos() {
  // Loaded figures must stay as stored until a key event or a rebuild clears the flag.
  if (LoadFromFile) return;
  for (int8_t price : IndexPage) {
    if (price < 0) continue;
    try {
      RecalcPrice(price);
    } catch (const std::overflow_error&) {
      // The window's pass ends here, the fields as far as computed.
      if (!StopPassOnError) throw;
      return;
    }
  }
}

void PriceCalculatorModel::ApplyRound() {
  for (int tab = 0; tab < kPriceLevels; ++tab) {
    const int price = IndexPage[tab];
    if (price < 0) continue;
    ActivePage = tab;
    // Attached, so a kind that differs from the current one really rounds the price. An equal kind
    // does nothing, which is why RecalcHeadless sets the kinds to 0 first.
    SetRounding(price, FromComprasRound[price], true);
  }
}

void PriceCalculatorModel::RebuildPrices(int price) {
  const Currency cost = Number(Own(TCostField::CostoPromedio)).Value;
  Currency without_tax = Number(Of(TCostField::SinImpuesto, price)).Value;
  // Unlike RecalcPrice, this ignores ModifyUtilid and RoundFrac: with a cost, the price comes from
  // the margin, so rounding starts from a fresh, unrounded total. Without a cost, the current
  // price stays in either margin mode.
  if (cost > Currency()) {
    const TCalcNumber& margin = Number(Of(TCostField::Utilidad, price));
    without_tax = margin.Percent ? EsquemaUtilidad(0, cost, Currency(), margin.Value) : cost + margin.Value;
  }
  const TPriceParts parts = PriceLine(without_tax, Tax(0), Tax(1));
  SetValue(Of(TCostField::SinImpuesto, price), parts.SinImpuesto);
  SetValue(Of(TCostField::Impuesto1, price), parts.Impuesto1);
  SetValue(Of(TCostField::Impuesto2, price), parts.Impuesto2);
  SetValue(Of(TCostField::Total, price), parts.Total);
}

void PriceCalculatorModel::SetRounding(int price, int kind, bool attached) {
  const bool changed = rounding_[price] != kind;
  rounding_[price] = kind;
  // Detached, the kind is just recorded; attached, a real change also recalculates the price.
  if (attached && changed) RoundingChange(price, kind);
}

void PriceCalculatorModel::RoundingChosen(int kind) {
  const int price = ActivePrice();
  if (price < 0) return;
  rounding_[price] = kind;
  // Runs even if the same kind is chosen again, unlike SetRounding, so the clerk can round a price
  // afresh.
  RoundingChange(price, kind);
}

void PriceCalculatorModel::RoundingChange(int price, int kind) {
  const Currency total = Number(Of(TCostField::Total, price)).Value;
  // Kinds 1 to 3 leave a total that is already whole untouched, and no rounded total is remembered
  // for it.
  if (total.Scaled() % Currency::kScale == 0 && kind >= 1 && kind <= 3) return;
  InsideCombo = true;
  LoadFromFile = false;
  // Clears InsideCombo when an overflow leaves the function early; a flag left on would keep later
  // passes from absorbing remainders.
  struct ComboGuard {
    bool& flag;
    ~ComboGuard() { flag = false; }
  } guard{InsideCombo};
  RebuildPrices(price);
  const Currency rounded = Redondear(kind, Number(Of(TCostField::Total, price)).Value);
  SetValue(Of(TCostField::Total, price), rounded);
  // Kind 0 rounds nothing: remembering its total would pin a price that
  // typing has just released.
  RoundFrac[price] = kind > 0 ? rounded : Currency();
  if (kind > 0) {
    // Works the price back from the rounded total so that price plus taxes comes close to it; the
    // last pass below settles what the cuts leave over.
    SetValue(Of(TCostField::SinImpuesto, price), RecalcMontos(rounded, Tax(0), Tax(1)));
  }
  // The margin must follow the new price, since a later rebuild would derive the price from it
  // again.
  RecalcPrecios(price);
  RecalcCostos();
  // Switched off before the next line, not just by the guard at the end, because the pass started
  // there has to absorb the remainder.
  InsideCombo = false;
  // With 16 %, two decimals and a total rounded to 120, the price is 103.4483 and the tax is cut
  // to 16.55, together 119.9983. This pass adds the missing 0.0017 to the tax, and the total is
  // 120 again.
  FieldLeft(Of(TCostField::SinImpuesto, price));
}

void PriceCalculatorModel::RecalcPrecios(int price) {
  const Currency cost = Number(Own(TCostField::CostoPromedio)).Value;
  // With no cost there is nothing to measure a margin against, so the entered one stays.
  if (cost <= Currency()) return;
  const TFieldRef margin = Of(TCostField::Utilidad, price);
  SetValue(margin, ResultUtilidad(Number(margin).Percent, Number(Of(TCostField::SinImpuesto, price)).Value, cost));
}

void PriceCalculatorModel::RebuildCalc(int price) {
  LoadFromFile = false;
  for (int index = 0; index < kPriceLevels; ++index) {
    // A negative price means all levels. Nothing is calculated here: the marks take effect in the
    // next RecalcCostos, which callers start themselves or leave to a later FieldLeft.
    if (price >= 0 && index != price) continue;
    ModifyUtilid[index] = true;
    RoundFrac[index] = Currency();
    SetRounding(index, 0, false);
  }
}

// --- What the clerk does ---

void PriceCalculatorModel::FieldLeft(TFieldRef field) {
  TCalcNumber& number = Mutable(field);
  // A text showing the same number keeps the value's hidden decimals.
  const Currency typed = TextValue(number);
  // The value is formatted and read back before comparing: 33.3333 shown as 33.33 stays 33.3333 if
  // the text is unchanged, while typing 33.40 replaces it.
  if (typed != TextValue({number.Value, Display(field, number.Value, number.Percent), number.Percent})) {
    number.Value = typed;
  }
  number.Text = Display(field, number.Value, number.Percent);
  const Currency value = number.Value;
  const int tag = Tag(field.Field);
  const bool adding = _Operation == 1;
  switch (tag) {
    case 1:
    case 2:
      if (adding) {
        // When adding, the previous and current costs mirror each other, and the average and
        // adjusted costs follow unless _Compuesto is 2. The marks then make the pass below rebuild
        // the prices from their margins.
        SetValue(Own(tag == 1 ? TCostField::CostoActual : TCostField::CostoAnterior), value);
        if (_Compuesto != 2) {
          SetValue(Own(TCostField::CostoPromedio), value);
          SetValue(Own(TCostField::CostoAjustado), value);
        }
        ModifyUtilid.fill(true);
      }
      break;
    case 3:
      // Here the average or adjusted cost is the source and is copied to all four costs.
      if (adding && _Compuesto != 2) {
        for (TCostField cost : {TCostField::CostoPromedio, TCostField::CostoAnterior, TCostField::CostoActual,
                                TCostField::CostoAjustado}) {
          SetValue(Own(cost), value);
        }
      }
      break;
    case 4: {
      const TFieldRef cost = Own(TCostField::CostoPromedio);
      const TCalcNumber& margin = Number(Of(TCostField::Utilidad, field.Price));
      // In a purchase with no average cost yet, the cost is derived from price and margin. Price
      // 100 with a margin of 20 % gives 80 under scheme 0; an amount margin larger than the price
      // gives 0, not a negative cost.
      if (InsideCompras && Number(cost).Value == Currency() && margin.Value > Currency()) {
        Currency derived =
            margin.Percent ? CutAmount(EsquemaUtilidad(2, Currency(), value, margin.Value)) : value - margin.Value;
        SetValue(cost, derived < Currency() ? Currency() : derived);
        if (adding) SetValue(Own(TCostField::CostoAjustado), value);
      }
      break;
    }
    case 10:
      // TotalFuerte shares the tag but is not turned back into a price; leaving it just refreshes
      // the margin.
      if (field.Field == TCostField::Total) {
        SetValue(Of(TCostField::SinImpuesto, field.Price), ReversePrices(value, Tax(0), Tax(1)));
      }
      break;
    default:
      break;
  }
  // The margin is brought in line with the new price before the pass, which then rebuilds the
  // taxes and total.
  if (tag == 4 || tag == 10) RecalcPrecios(field.Price);
  RecalcCostos();
  // Reports a rate only when its text differs from the one offered for that tax; tags 50 and 51
  // become taxes 0 and 1.
  if ((tag == 50 || tag == 51) && OffersRateText && ChangeExento && OffersRateText(tag - 50) != number.Text) {
    ChangeExento();
  }
}

void PriceCalculatorModel::KeyPress(TFieldRef field) {
  const int tag = Tag(field.Field);
  const bool adding = _Operation == 1;
  // Outside adding, typing in these two costs has no effect on the prices, so nothing is marked.
  if (tag == 1 || tag == 2) {
    // The previous and current costs' own handler.
    if (adding) ExemptHandler(std::nullopt, field.Field);
    return;
  }
  // The first key ends the hold that LoadData placed on recalculation.
  LoadFromFile = false;
  const int active = ActivePrice();
  // The mark goes to the price of the active page, so code that calls this for several prices has
  // to move ActivePage along.
  if (field.Field == TCostField::Utilidad && active >= 0) ModifyUtilid[active] = true;
  if (tag == 3) {
    // The average cost lies under every price, so all of them are to be rebuilt and the shown
    // rounding kinds dropped.
    ModifyUtilid.fill(true);
    DisableRound();
  }
  // Typing forgets the rounded total and shows kind 0. Running the kind-0
  // rounding change here would rebuild the price before the key lands and
  // use up the margin's rebuild mark just set.
  if (!InsideCombo && active >= 0) {
    RoundFrac[active] = Currency();
    SetRounding(active, 0, false);
  }
}

void PriceCalculatorModel::DeleteKey(TFieldRef field) {
  const bool all = field.Field == TCostField::CostoPromedio ||
                   (_Operation == 1 && (field.Field == TCostField::CostoAnterior || field.Field == TCostField::CostoActual));
  if (all) {
    // Clearing a cost touches all prices, so each one is marked; other fields are treated like a
    // typed key.
    RebuildCalc(-1);
  } else {
    KeyPress(field);
  }
}

void PriceCalculatorModel::CutOrClear(TFieldRef field) {
  const TCostField kind = field.Field;
  const bool adding = _Operation == 1;
  if (kind == TCostField::CostoPromedio || kind == TCostField::MontoImpuesto1 || kind == TCostField::MontoImpuesto2 ||
      (adding && (kind == TCostField::CostoAnterior || kind == TCostField::CostoActual))) {
    RebuildCalc(-1);
    return;
  }
  const int active = ActivePrice();
  if (active < 0) return;
  if (kind == TCostField::Total) {
    SetValue(Of(TCostField::SinImpuesto, active),
             ReversePrices(Number(Of(TCostField::Total, active)).Value, Tax(0), Tax(1)));
  }
  // Marks just the active price, since these fields belong to one level.
  if (kind == TCostField::Total || kind == TCostField::SinImpuesto || kind == TCostField::Utilidad) RebuildCalc(active);
}

void PriceCalculatorModel::Pasted(TFieldRef field) {
  const TCostField kind = field.Field;
  const int active = ActivePrice();
  if (kind == TCostField::Total) {
    if (active < 0) return;
    // The price is taken from the pasted text itself, as the total's Value has not been updated
    // yet. FieldLeft then brings the margin in line before RebuildCalc marks it as the source of
    // the price.
    SetValue(Of(TCostField::SinImpuesto, active),
             ReversePrices(TextValue(Number(field)), Tax(0), Tax(1)));
    FieldLeft(Of(TCostField::SinImpuesto, active));
    RebuildCalc(active);
    return;
  }
  FieldLeft(field);
  const bool all = !field.IsPriceField();
  RebuildCalc(all ? -1 : field.Price);
  // A second pass is needed: the one inside FieldLeft ran before RebuildCalc set the marks and
  // released LoadFromFile.
  RecalcCostos();
}

void PriceCalculatorModel::ExemptClicked(int tax, bool checked) {
  // Stored before the handler runs, because the handler reads the flag to decide whether to zero
  // the rate.
  exempt_[tax] = checked;
  ExemptHandler(tax, std::nullopt);
}

void PriceCalculatorModel::ExemptHandler(std::optional<int> exempt_box, std::optional<TCostField> sender) {
  // Ticking the box sets the rate to 0. Unticking does not bring the old rate back here;
  // ChangeExento is merely notified.
  if (exempt_box && exempt_[*exempt_box]) {
    SetValue(Own(*exempt_box == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2), Currency());
  }
  for (int8_t price : IndexPage) {
    if (price >= 0) KeyPress(Of(TCostField::Utilidad, price));
  }
  // The rate change: every shown price's list shows kind 0 silently.
  if (HasShow) DisableRound();
  const bool rate_sender =
      sender && (*sender == TCostField::MontoImpuesto1 || *sender == TCostField::MontoImpuesto2);
  if (ChangeExento && (exempt_box || rate_sender)) ChangeExento();
  // Comes after the callback, so a rate changed in it is already counted.
  RecalcCostos();
}

std::optional<TCloseMessage> PriceCalculatorModel::CloseCheck() const {
  const Currency cost = Number(Own(TCostField::CostoPromedio)).Value;
  // With both permissions granted no price can be refused, so the loop is skipped.
  if (InsideCompras && !(PreciosMenorCosto && PreciosMenorActual)) {
    for (int tab = 0; tab < kPriceLevels; ++tab) {
      const int price = IndexPage[tab];
      if (price < 0 || !TabVisible[tab]) continue;
      const Currency without_tax = Number(Of(TCostField::SinImpuesto, price)).Value;
      // Tabs are checked in order and the cost before the current price, so the first failing
      // check decides which message is returned.
      if (!PreciosMenorCosto && CompareNumber(without_tax, cost, 4)) return TCloseMessage{kMsgPrecioMenorCosto};
      if (!PreciosMenorActual && CompareNumber(without_tax, ActualPrices[price], 4)) {
        return TCloseMessage{kMsgPrecioMenorActual};
      }
    }
  }
  // A rate counts only while its tax is on in the settings.
  const bool rated = (ActiveTax(0) && Number(Own(TCostField::MontoImpuesto1)).Value > Currency()) ||
                     (ActiveTax(1) && Number(Own(TCostField::MontoImpuesto2)).Value > Currency());
  if (percibido_ && rated) return TCloseMessage{kMsgPercibido, mtError};
  return std::nullopt;
}

// --- The imported-cost panel, the parts and the reference cost ---

void PriceCalculatorModel::AbrirImportado() {
  // Remembered so that AplicarCostoPartes can tell whether the cost really changed.
  OldCosto = Number(Own(TCostField::CostoPromedio)).Value;
  PanelImportado = true;
}

void PriceCalculatorModel::ImportadoKeyPress(TFieldRef field) {
  if (field.Field == TCostField::UtilidadEx) {
    ModifyUtilidImp[field.Price] = true;
  } else if (field.Field == TCostField::CostoPromedioEx || field.Field == TCostField::CostoActualEx) {
    // Every imported price rests on these costs, so all are marked for CalcCostoImportado.
    ModifyUtilidImp.fill(true);
  }
}

void PriceCalculatorModel::ImportadoLeft(TFieldRef field) {
  TCalcNumber& number = Mutable(field);
  const Currency typed = TextValue(number);
  if (typed != TextValue({number.Value, Display(field, number.Value, number.Percent), number.Percent})) {
    number.Value = typed;
  }
  number.Text = Display(field, number.Value, number.Percent);
  try {
    if (field.Field == TCostField::TotalEx) {
      const Currency cost = Number(Own(TCostField::CostoPromedioEx)).Value;
      const TFieldRef margin = Of(TCostField::UtilidadEx, field.Price);
      // A typed total sets the margin: cost 80 and total 100 give 20 as an amount. An unmarked
      // price is then skipped by CalcCostoImportado, so the typed total stays.
      SetValue(margin, Number(margin).Percent ? EsquemaUtilidad(1, cost, number.Value, Currency())
                                              : number.Value - cost);
    }
    CalcCostoImportado();
  } catch (const std::overflow_error&) {
    if (!StopPassOnError) throw;
  }
}

void PriceCalculatorModel::CalcCostoImportado() {
  const Currency cost = Number(Own(TCostField::CostoPromedioEx)).Value;
  // The marks are kept when there is no cost yet, so the totals are worked out once one is
  // entered.
  if (cost <= Currency()) return;
  for (int price = 0; price < kPriceLevels; ++price) {
    if (!ModifyUtilidImp[price]) continue;
    const TCalcNumber& margin = Number(Of(TCostField::UtilidadEx, price));
    SetValue(Of(TCostField::TotalEx, price),
             margin.Percent ? EsquemaUtilidad(0, cost, Currency(), margin.Value) : cost + margin.Value);
    ModifyUtilidImp[price] = false;
  }
}

bool PriceCalculatorModel::AceptarImportado() {
  PanelImportado = false;
  // The panel closes in any case, but the costs are replaced only when adding; the result tells
  // the caller whether they were.
  if (_Operation != 1) return false;
  // An imported cost of 10 at a factor of 36 gives 360 for the three costs below.
  const Currency national = Number(Own(TCostField::CostoPromedioEx)).Value * FactorCambio;
  for (TCostField cost : {TCostField::CostoAnterior, TCostField::CostoActual, TCostField::CostoPromedio}) {
    SetValue(Own(cost), national);
  }
  return true;
}

void PriceCalculatorModel::RecalcularImportado() {
  struct TClose {
    bool& open;
    ~TClose() { open = false; }
  } close{PanelImportado};
  const int page = ActivePage;
  struct TPage {
    int& active;
    int kept;
    // Puts the clerk's page back on every way out, since the loop moves ActivePage.
    ~TPage() { active = kept; }
  } keep_page{ActivePage, page};
  for (int tab = 0; tab < kPriceLevels; ++tab) {
    const int price = IndexPage[tab];
    if (price < 0) continue;
    // KeyPress works on the active page's price, so the page has to follow the loop.
    ActivePage = tab;
    const int kind = rounding_[price];
    // Set to 0 silently, so that restoring the kind at the end of the step counts as a change and
    // rounds the new price.
    SetRounding(price, 0, false);
    KeyPress(Of(TCostField::SinImpuesto, price));
    SetValue(Of(TCostField::SinImpuesto, price), Number(Of(TCostField::TotalEx, price)).Value * FactorCambio);
    // Derives the margin from the converted price. This must precede the rounding, because
    // RebuildPrices starts from the margin and would otherwise bring the old price back.
    FieldLeft(Of(TCostField::SinImpuesto, price));
    SetRounding(price, kind, true);
  }
}

void PriceCalculatorModel::AplicarCostoPartes(Currency total) {
  const TFieldRef average = Own(TCostField::CostoPromedio);
  SetValue(average, total);
  // If the parts cost the same as before, the margins are not marked and hand-set prices survive.
  if (total != OldCosto) RebuildCalc(-1);
  FieldLeft(average);
}

void PriceCalculatorModel::AjustarCostoReferencia(Currency reference) {
  // Without a reference cost, prices and margins stay as they are.
  if (reference <= Currency()) return;
  const TFieldRef average = Own(TCostField::CostoPromedio);
  const Currency kept = Number(average).Value;
  {
    // The real average cost comes back also when the adjustment fails.
    struct TRestore {
      PriceCalculatorModel& model;
      TFieldRef field;
      Currency value;
      ~TRestore() { model.SetValue(field, value); }
    } restore{*this, average, kept};
    // The reference stands in for the average cost while the prices are rebuilt; the inner block's
    // end puts the real average back before the margins are restated.
    SetValue(average, reference);
    KeyPress(average);
    // A remembered rounded total would pin a price the new cost rebuilds.
    RebuildCalc(-1);
    FieldLeft(average);
  }
  for (int8_t price : IndexPage) {
    if (price < 0) continue;
    SetRounding(price, 0, false);
    const TFieldRef margin = Of(TCostField::Utilidad, price);
    const Currency without_tax = Number(Of(TCostField::SinImpuesto, price)).Value;
    // The margin is restated over the real cost. Under scheme 1, a reference of 100 with 20 %
    // gives a price of 120, and over a real cost of 80 that is 50 %.
    SetValue(margin, Number(margin).Percent ? CutAmount(EsquemaUtilidad(1, kept, without_tax, Currency()))
                                            : without_tax - kept);
  }
}

// --- Labels ---

std::string PriceCalculatorModel::MarginLabel(int price) const {
  const Currency cost = Number(Own(TCostField::CostoPromedio)).Value;
  const TCalcNumber& margin = Number(Of(TCostField::Utilidad, price));
  const Currency without_tax = Number(Of(TCostField::SinImpuesto, price)).Value;
  const int decimals = Settings().DecimalAllowMto;
  try {
    // The label gives the margin in the form the field does not show. With cost 80 and price 100,
    // a percent margin is labelled 20 as an amount, and an amount margin 20 % under scheme 0.
    if (margin.Percent) return FormatNumber(without_tax - cost, decimals);
    return FormatNumber(EsquemaUtilidad(1, cost, without_tax, Currency()), decimals) + "%";
  } catch (const std::overflow_error&) {
    return {};  // a label that cannot be computed stays empty
  }
}

std::string PriceCalculatorModel::CostLabel(int cost) const {
  static constexpr TCostField kCosts[] = {TCostField::CostoAnterior, TCostField::CostoActual,
                                          TCostField::CostoPromedio, TCostField::CostoAjustado};
  const int price = ActivePrice();
  // The argument is a position in kCosts, 0 to 3; outside that, or with no active price, the label
  // is empty.
  if (price < 0 || cost < 0 || cost > 3) return {};
  try {
    const Currency margin =
        EsquemaUtilidad(1, Number(Own(kCosts[cost])).Value, Number(Of(TCostField::SinImpuesto, price)).Value, {});
    return FormatNumber(margin, Settings().DecimalAllowMto) + "%";
  } catch (const std::overflow_error&) {
    return {};
  }
}

// --- Headless sequence ---

void RecalcHeadless(PriceCalculatorModel& model, RegCostos& record) {
  // Kept aside first, because loading and DisableRound may reset the kinds that ApplyRound has to
  // restore.
  for (int price = 0; price < kPriceLevels; ++price) model.FromComprasRound[price] = record.Precios[price].TipoRound;
  // LoadData does not clear these, and a total left from an earlier record would pin the new
  // price.
  model.RoundFrac.fill(Currency());
  model.LoadData(record);
  // LoadData leaves the hold on, and RecalcCostos would return without doing anything.
  model.LoadFromFile = false;
  model.ModifyUtilid.fill(true);
  model.DisableRound();
  // The unrounded prices must be complete before ApplyRound rounds them.
  model.RecalcCostos();
  model.ApplyRound();
  double adjusted = 0;
  // Saved into a separate record, so an exception on the way leaves the caller's record as it was.
  RegCostos computed;
  model.SaveData(computed, adjusted);
  record = computed;
}
