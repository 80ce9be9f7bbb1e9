#include "inventory/editors/offer_price.h"

#include <stdexcept>

#include "core/edit_rules.h"
#include "core/invariant_divisor.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/price_rounding.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "inventory/editors/product_editors.h"
#include "inventory/pricing/price_arithmetic.h"

namespace {

bool HasPercent(const std::string& text) { return text.find('%') != std::string::npos; }

// A rate text ("16%") compared in place: every recalculation compares it
// with the one last read, and a library call costs more than its few bytes.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool TaxActive(int tax) { return tax == 0 ? Settings().Impuesto1 : Settings().Impuesto2; }

// A rate text made plain and read as a number; 0 when it is not one.
Currency PlainValue(const std::string& text) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(text, 2), value)) return Currency();
  return value;
}

std::string FormatAmount(Currency value) {
  TKelvoNumberObject range;
  range.SetMinValor(Currency::FromScaled(INT64_MIN + 1));
  range.SetDecimales(Settings().DecimalAllowMto);
  return NumberDisplayText(value, range, Numero, false, "", FormatSettings());
}

// a + b + c, raising past the range as Currency's own sums do, without a
// call per sum: the line adds its parts several times per recalculation.
Currency Sum(Currency a, Currency b, Currency c) {
  int64_t ab = 0, abc = 0;
  if (__builtin_add_overflow(a.Scaled(), b.Scaled(), &ab) || __builtin_add_overflow(ab, c.Scaled(), &abc)) {
    throw std::overflow_error("Currency: valor fuera de rango");
  }
  return Currency::FromScaled(abc);
}

}  // namespace

// --- The calculator as a source ---

std::string TCalculatorCostSource::RateText(int tax) const {
  return calculator_.Number({tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0}).Text;
}

Currency TCalculatorCostSource::RateValue(int tax) const {
  return calculator_.Number({tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0}).Value;
}

bool TCalculatorCostSource::Exempt(int tax) const { return calculator_.CheckExcento(tax); }

Currency TCalculatorCostSource::ResultImpuesto(Currency price, int tax) const {
  // The rate edit read once, its text not copied.
  const TCalcNumber& rate =
      calculator_.Number({tax == 0 ? TCostField::MontoImpuesto1 : TCostField::MontoImpuesto2, 0});
  return ::ResultImpuesto(price, TTaxRate{rate.Value, HasPercent(rate.Text), Exempt(tax), TaxActive(tax)});
}

Currency TCalculatorCostSource::Redondear(int kind, Currency value) const { return ::Redondear(kind, value); }

// --- The lot editor as a source ---

std::string TLotCostSource::RateText(int tax) const { return lots_.TaxText(tax); }

Currency TLotCostSource::RateValue(int tax) const { return PlainValue(RateText(tax)); }

bool TLotCostSource::Exempt(int tax) const { return lots_.Exempt(tax); }

Currency TLotCostSource::ResultImpuesto(Currency price, int tax) const {
  return ::ResultImpuesto(price, TTaxRate{RateValue(tax), HasPercent(RateText(tax)), Exempt(tax), TaxActive(tax)});
}

Currency TLotCostSource::Redondear(int kind, Currency value) const { return ::Redondear(kind, value); }

// --- Fields ---

std::string OfferPriceModel::Display(Currency value) const { return FormatAmount(value); }

const TCalcNumber& OfferPriceModel::Number(TOfferField field) const {
  const int i = Index(field);
  if (stale_[i]) {
    fields_[i].Text = Display(fields_[i].Value);
    stale_[i] = false;
  }
  return fields_[i];
}

void OfferPriceModel::SetText(TOfferField field, std::string text) {
  fields_[Index(field)].Text = std::move(text);
  stale_[Index(field)] = false;
}

Currency OfferPriceModel::ExitValue(TOfferField field) const {
  // A field left as shown keeps its hidden decimals.
  if (stale_[Index(field)]) return Value(field);
  const TCalcNumber& number = fields_[Index(field)];
  if (number.Text == Display(number.Value)) return number.Value;
  Currency value;
  if (!NumberTextValue(number.Text, FormatSettings(), value)) return Currency();
  return value;
}

std::vector<std::string> OfferPriceModel::RoundingItems() const {
  std::vector<std::string> items(kRoundingCaptions, kRoundingCaptions + kOfferRoundingKinds);
  if (extra_kind_ >= 0 && kind_ == extra_kind_) items.emplace_back(kRoundingCaptions[extra_kind_]);
  return items;
}

// --- Taxes ---

bool OfferPriceModel::Applies(int tax) const { return TaxActive(tax) && !(tax == 0 ? _Excento1 : _Excento2); }

Currency OfferPriceModel::Rate(int tax) const { return ReadRate(tax); }

inline Currency OfferPriceModel::ReadRate(int tax) const {
  if (!rate_read_[tax] || !SameText(rate_text_[tax], tax == 0 ? _Impuesto1Mto : _Impuesto2Mto)) RefreshRate(tax);
  return rate_value_[tax];
}

void OfferPriceModel::RefreshRate(int tax) const {
  const std::string& text = tax == 0 ? _Impuesto1Mto : _Impuesto2Mto;
  rate_text_[tax] = text;
  rate_value_[tax] = PlainValue(text);
  rate_percent_[tax] = HasPercent(text);
  rate_read_[tax] = true;
}

Currency OfferPriceModel::ResultImpuestoInt(Currency rate, const std::string& rate_text, bool applies) const {
  return LineTax(TTaxRate{rate, HasPercent(rate_text), !applies, applies}, Settings().DecimalAllowMto,
                 Value(TOfferField::SinImpuesto));
}

inline Currency OfferPriceModel::LineTax(const TTaxRate& tax, int decimals, Currency price) const {
  if (!tax.Active) return Currency();
  Currency amount = tax.Rate;
  // A percentage's amount comes cut to the same decimals already, so a
  // second cut changes nothing; only at the ends of the range, where a cut
  // leaves the value as it is, is it made again.
  bool cut = true;
  if (tax.Percent) {
    amount = ::ResultImpuesto(price, TTaxRate{tax.Rate, true, false, true}, decimals);
    constexpr int64_t kEdge = INT64_MAX - Currency::kScale;
    cut = amount.Scaled() > kEdge || amount.Scaled() < -kEdge;
  }
  // Int(s × amount) ÷ s is a cut of the scaled integer toward zero; its
  // "%20.nf" round trip leaves an n-decimal value as it is, so the cut is
  // all there is to do. (The decimals are the setting's: TruncDecimalAllow's
  // reading of 0 as the setting would give 0 again.)
  if (cut) amount = CutToDecimals(amount, decimals, false);
  return NoNegative(amount, Currency());
}

inline OfferPriceModel::TLineRates OfferPriceModel::LineTaxes() const {
  const TKelvoSettings& settings = Settings();
  const bool applies1 = settings.Impuesto1 && !_Excento1, applies2 = settings.Impuesto2 && !_Excento2;
  const Currency rate1 = ReadRate(0), rate2 = ReadRate(1);  // each refreshes its "%" flag
  return {{TTaxRate{rate1, rate_percent_[0], !applies1, applies1},
           TTaxRate{rate2, rate_percent_[1], !applies2, applies2}},
          {settings.Impuesto1, settings.Impuesto2},
          settings.DecimalAllowMto};
}

void OfferPriceModel::Taxes() { Taxes(LineTaxes()); }

inline void OfferPriceModel::Taxes(const TLineRates& line) {
  const Currency price = Value(TOfferField::SinImpuesto);
  SetValue(TOfferField::Impuesto1, LineTax(line.Taxes[0], line.Decimals, price));
  SetValue(TOfferField::Impuesto2, LineTax(line.Taxes[1], line.Decimals, price));
  SetValue(TOfferField::Total,
           Sum(Value(TOfferField::SinImpuesto), Value(TOfferField::Impuesto1), Value(TOfferField::Impuesto2)));
}

// --- Recalculation ---

void OfferPriceModel::SinImpuestoPrecio1Exit(TOfferField sender) {
  if (_ReadOnly) return;
  SetValue(sender, ExitValue(sender));
  if (sender == TOfferField::Total) ReversePrices();
  Taxes();
  if (source_ != nullptr) CheckRoundOferta();
}

inline bool OfferPriceModel::SourceCounts(int tax, bool active) const {
  return source_->RateValue(tax) > Currency() && active && !source_->Exempt(tax);
}

Currency OfferPriceModel::CheckRoundOferta() {
  if (source_ != nullptr && !InsideCombo && RoundFracOf > Currency()) {
    const Currency parts =
        Sum(Value(TOfferField::SinImpuesto), Value(TOfferField::Impuesto1), Value(TOfferField::Impuesto2));
    const Currency difference = RoundFracOf - parts;
    if (difference != Currency()) {
      if (SourceCounts(0, TaxActive(0))) {
        SetValue(TOfferField::Impuesto1, NoNegative(Value(TOfferField::Impuesto1) + difference, Currency()));
      } else if (SourceCounts(1, TaxActive(1))) {
        SetValue(TOfferField::Impuesto2, NoNegative(Value(TOfferField::Impuesto2) + difference, Currency()));
      } else {
        SetValue(TOfferField::SinImpuesto, Value(TOfferField::SinImpuesto) + difference);
      }
    }
  }
  SetValue(TOfferField::Total,
           Sum(Value(TOfferField::SinImpuesto), Value(TOfferField::Impuesto1), Value(TOfferField::Impuesto2)));
  return Value(TOfferField::Total);
}

void OfferPriceModel::RebuildPrices() {
  if (source_ == nullptr) return;
  const Currency price = Value(TOfferField::SinImpuesto);
  SetValue(TOfferField::Impuesto1, NoNegative(source_->ResultImpuesto(price, 0), Currency()));
  SetValue(TOfferField::Impuesto2, NoNegative(source_->ResultImpuesto(price, 1), Currency()));
  const Currency total = Sum(price, Value(TOfferField::Impuesto1), Value(TOfferField::Impuesto2));
  SetValue(TOfferField::Total, source_->Redondear(kind_, total));
  RoundFracOf = Value(TOfferField::Total);
}

void OfferPriceModel::RecalcMontos() {
  Currency price;
  if (RecalcPrice(LineTaxes(), Value(TOfferField::Total), price)) SetValue(TOfferField::SinImpuesto, price);
}

inline bool OfferPriceModel::RecalcPrice(const TLineRates& line, Currency total, Currency& price) {
  // ::RecalcMontos, with the division by 100 % plus the percentages done by
  // the divisor's reciprocal, kept while the rates stay: base × 100 % and
  // the divisor within 64 bits, no sum past the range. Anything else goes
  // the library's way. (Sums in plain locals: the line stays in registers.)
  constexpr int64_t kHundredPercent = 100 * Currency::kScale;
  const TTaxRate &tax1 = line.Taxes[0], &tax2 = line.Taxes[1];
  const int64_t rate1 = tax1.Exempt ? 0 : tax1.Rate.Scaled(), rate2 = tax2.Exempt ? 0 : tax2.Rate.Scaled();
  const int64_t fixed1 = tax1.Percent ? 0 : rate1, fixed2 = tax2.Percent ? 0 : rate2;
  const int64_t percent1 = tax1.Percent ? rate1 : 0, percent2 = tax2.Percent ? rate2 : 0;
  int64_t fixed = 0, percent = 0, base = 0, numerator = 0, divisor = 0;
  const bool plain = !__builtin_add_overflow(fixed1, fixed2, &fixed) &&
                     !__builtin_add_overflow(percent1, percent2, &percent) &&
                     !__builtin_sub_overflow(total.Scaled(), fixed, &base);
  if (plain && percent <= 0) {
    price = Currency::FromScaled(base);
    return true;
  }
  if (plain && !__builtin_mul_overflow(base, kHundredPercent, &numerator) &&
      !__builtin_add_overflow(kHundredPercent, percent, &divisor)) {
    if (recalc_divisor_.Divisor() != static_cast<uint64_t>(divisor)) recalc_divisor_.Set(divisor);
    price = Currency::FromScaled(recalc_divisor_.RoundedEven(numerator));
    return true;
  }
  return RecalcPriceWide(total, price);
}

bool OfferPriceModel::RecalcPriceWide(Currency total, Currency& price) {
  const TLineRates line = LineTaxes();
  try {
    price = ::RecalcMontos(total, line.Taxes[0], line.Taxes[1]);
    return true;
  } catch (const std::exception&) {
    return false;  // the price stays as it was
  }
}

void OfferPriceModel::ReversePrices() {
  const TLineRates line = LineTaxes();
  SetValue(TOfferField::SinImpuesto, ::ReversePrices(Value(TOfferField::Total), line.Taxes[0], line.Taxes[1]));
}

void OfferPriceModel::TipoRedondeo1Change(int kind) {
  if (_ReadOnly || !PriceKind) return;
  SetTipoRedondeo1(kind);
  // Without a source there is nothing to round by.
  if (source_ == nullptr) return;
  const bool whole = Value(TOfferField::Total).Scaled() % Currency::kScale == 0;
  if (whole && kind >= 1 && kind <= 3) return;
  InsideCombo = true;
  // RebuildPrices, RecalcMontos, Taxes and CheckRoundOferta in a row, worked
  // on local values: each field is written at the step those operations
  // write it (so a failure leaves the same fields), none is read back.
  Currency price = Value(TOfferField::SinImpuesto);
  Currency tax1 = NoNegative(source_->ResultImpuesto(price, 0), Currency());
  SetValue(TOfferField::Impuesto1, tax1);
  Currency tax2 = NoNegative(source_->ResultImpuesto(price, 1), Currency());
  SetValue(TOfferField::Impuesto2, tax2);
  const Currency rounded = source_->Redondear(kind, Sum(price, tax1, tax2));
  SetValue(TOfferField::Total, rounded);
  RoundFracOf = rounded;
  // The line's own rates and the settings, which the source's answers leave
  // as they were: read here, they need not outlive its calls.
  const TLineRates line = LineTaxes();
  if (kind > 0 && RecalcPrice(line, rounded, price)) SetValue(TOfferField::SinImpuesto, price);
  const bool active1 = line.Active[0], active2 = line.Active[1];
  // When the kept total's remainder goes to the first tax (a kept total,
  // and that tax counts at the source), the first tax ends as the kept
  // total less the price and the second tax, never below 0, whatever its
  // own amount was: that amount is not worked out. Amounts far inside the
  // range (price and rates below 2^39 ten-thousandths, so every tax is
  // below 2^59 and no sum can overflow or raise) are the condition;
  // anything else goes step by step.
  constexpr int64_t kSmall = int64_t{1} << 39;
  const auto small = [](Currency value, int64_t bound) { return value.Scaled() > -bound && value.Scaled() < bound; };
  const bool remainder_on_tax1 = rounded > Currency() && small(rounded, int64_t{1} << 60) && small(price, kSmall) &&
                                 small(line.Taxes[0].Rate, kSmall) && small(line.Taxes[1].Rate, kSmall) &&
                                 SourceCounts(0, active1);
  if (remainder_on_tax1) {
    tax2 = LineTax(line.Taxes[1], line.Decimals, price);
    tax1 = NoNegative(rounded - price - tax2, Currency());
    SetValue(TOfferField::Impuesto1, tax1);
    SetValue(TOfferField::Impuesto2, tax2);
    InsideCombo = false;
    SetValue(TOfferField::Total, price + tax1 + tax2);
    return;
  }
  tax1 = LineTax(line.Taxes[0], line.Decimals, price);
  SetValue(TOfferField::Impuesto1, tax1);
  tax2 = LineTax(line.Taxes[1], line.Decimals, price);
  SetValue(TOfferField::Impuesto2, tax2);
  const Currency total = Sum(price, tax1, tax2);
  SetValue(TOfferField::Total, total);
  InsideCombo = false;
  // The kept total absorbed, the remainder on the first tax that counts
  // (the settings as the line read them), else on the price.
  if (rounded > Currency()) {
    const Currency difference = rounded - total;
    if (difference != Currency()) {
      if (SourceCounts(0, active1)) {
        tax1 = NoNegative(tax1 + difference, Currency());
        SetValue(TOfferField::Impuesto1, tax1);
      } else if (SourceCounts(1, active2)) {
        tax2 = NoNegative(tax2 + difference, Currency());
        SetValue(TOfferField::Impuesto2, tax2);
      } else {
        price += difference;
        SetValue(TOfferField::SinImpuesto, price);
      }
    }
  }
  SetValue(TOfferField::Total, Sum(price, tax1, tax2));
}

// --- Typing ---

void OfferPriceModel::DeleteKey() { SetTipoRedondeo1(0); }

void OfferPriceModel::KeyPress(char key, char decimal_separator) {
  const bool digit = key >= '0' && key <= '9';
  if (!digit && key != '\b' && key != decimal_separator) return;
  SetTipoRedondeo1(0);
  RoundFracOf = Currency();
}

void OfferPriceModel::PastedOrCut(TOfferField sender) {
  SetTipoRedondeo1(0);
  RoundFracOf = Currency();
  if (_ReadOnly) return;
  if (sender == TOfferField::Total) {
    SetValue(sender, ExitValue(sender));
    ReversePrices();
  }
  SinImpuestoPrecio1Exit(sender);
}

void OfferPriceModel::TipoPresentaChange(bool detallada) {
  InsideCombo = true;
  OldCapacidad = detallada ? Capacidad : Currency::FromInteger(1);
  RoundFracOf = Currency();
  SetTipoRedondeo1(0);
  SetValue(TOfferField::SinImpuesto, DivCero(PrecioBase, OldCapacidad));
  try {
    SinImpuestoPrecio1Exit(TOfferField::SinImpuesto);
  } catch (...) {
    InsideCombo = false;
    throw;
  }
  InsideCombo = false;
}

void OfferPriceModel::TabChanged() {
  OldCapacidad = Currency::FromInteger(1);
  SetValue(TOfferField::SinImpuesto, PrecioBase);
}

bool OfferPriceModel::CostoQuestion() const {
  if (!PriceKind || OldCapacidad <= Currency()) return false;
  // price < cost × descarga ÷ capacity, compared on the exact products.
  const __int128 price = Value(TOfferField::SinImpuesto).Scaled();
  return price * OldCapacidad.Scaled() < static_cast<__int128>(CheckCosto.Scaled()) * EditDescarga.Scaled();
}

bool OfferPriceModel::OkCosto() const {
  if (!CostoQuestion()) return true;
  return MessageDlg(kMsgPrecioMenorCostoOferta, mtConfirmation, mbYes | mbNo) == mrYes;
}

// --- Stored entries ---

void OfferPriceModel::Recompute(TOfferAmounts& entry) {
  if (entry.PriceKind) Recompute(entry, LineTaxes());
}

void OfferPriceModel::Recompute(TOfferAmounts& entry, const TLineRates& line) {
  if (!entry.PriceKind) return;
  SetValue(TOfferField::SinImpuesto, entry.SinImpuesto);
  entry.TipoRound = 0;
  entry.Impuesto1 = LineTax(line.Taxes[0], line.Decimals, entry.SinImpuesto);
  entry.Impuesto2 = LineTax(line.Taxes[1], line.Decimals, entry.SinImpuesto);
  entry.Total = Sum(entry.SinImpuesto, entry.Impuesto1, entry.Impuesto2);
}

void OfferPriceModel::ChangeExento(std::vector<TOfferAmounts*> entries) {
  if (source_ != nullptr) {
    _Excento1 = source_->Exempt(0);
    _Excento2 = source_->Exempt(1);
    _Impuesto1Mto = source_->RateText(0);
    _Impuesto2Mto = source_->RateText(1);
  }
  // The rates are the same for every entry: read once.
  const TLineRates line = LineTaxes();
  for (TOfferAmounts* entry : entries) Recompute(*entry, line);
}

void OfferPriceModel::Clear() {
  for (const TOfferField field :
       {TOfferField::SinImpuesto, TOfferField::Impuesto1, TOfferField::Impuesto2, TOfferField::Total}) {
    SetValue(field, Currency());
  }
  SetTipoRedondeo1(0);
  RoundFracOf = Currency();
  InsideCombo = false;
}
