/*
 * Decides what number and date fields do with keys, edits, pasted text and loss of focus, working
 * on text and range objects alone, without touching a window. Key functions return a verdict and
 * sometimes replacement text; for numbers, the text-change step then trims decimals and caps the
 * value, and the exit step raises it to the minimum and formats it. The range objects keep
 * minimum, maximum and current value consistent in their setters, so their limits must be set
 * through those. Number functions take their separators from the settings passed in, while date
 * conversion reads the global ones.
 */
#include "core/edit_rules.h"

#include <algorithm>
#include <stdexcept>

#include "core/pascal_format.h"

namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

std::string WithoutChar(std::string_view text, char removed) {
  std::string result;
  for (const char c : text) {
    if (c != removed) result.push_back(c);
  }
  return result;
}

// Whether text is an amount as typed: an optional leading "-", digits and at
// most one decimal separator, with at least one digit.
bool LooksLikeAmount(std::string_view text, char decimal_separator) {
  // A lone "-", a lone separator and empty text all return false, because a digit must be seen.
  // NumberKeyPress relies on this to let a half-typed entry through.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false;
  bool separator = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == decimal_separator && !separator) {
      separator = true;
    } else {
      return false;
    }
  }
  return digit;
}

// Rounded half away from zero; an amount at the very end of the range that
// would round past it is cut instead.
Currency RoundWithin(Currency value, int decimals) {
  decimals = std::max(decimals, 0);
  try {
    return value.RoundTo(decimals);
  } catch (const std::overflow_error&) {
    return value.TruncTo(decimals);
  }
}

std::string FormatAmount(Currency value, int decimals, bool thousands, const TFormatSettings& settings) {
  decimals = std::clamp(decimals, 0, Currency::kDecimals);
  // Rounding comes before Format so that ties are settled here, half away from zero: with two
  // decimals, 2.345 is already 2.35 when Format sees it.
  value = RoundWithin(value, decimals);
  std::string text = Format(thousands ? "%.*n" : "%.*f", {decimals, value}, settings);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// --- TKelvoNumberObject ---

Currency TKelvoNumberObject::Rounded(Currency value) const { return RoundWithin(value, decimales_); }

// A minimum above the maximum is cut to it, and the current value is pulled up if it falls below.
// With a range of 0 to 100 and a current value of 5, setting 150 makes both minimum and current
// value 100. SetMaxValor mirrors this.
void TKelvoNumberObject::SetMinValor(Currency value) {
  value = Rounded(value);
  if (value > max_) value = max_;
  if (value > act_) act_ = value;
  min_ = value;
}

void TKelvoNumberObject::SetMaxValor(Currency value) {
  value = Rounded(value);
  if (value < min_) value = min_;
  if (value < act_) act_ = value;
  max_ = value;
}

// std::clamp requires min_ <= max_, the order both limit setters keep.
void TKelvoNumberObject::SetActValor(Currency value) { act_ = std::clamp(Rounded(value), min_, max_); }

// Rounding cannot reverse the order of the three values, so the range stays valid. Digits lost
// here do not return: 2.35 becomes 2.4 with one decimal and stays 2.4 when two are set again.
void TKelvoNumberObject::SetDecimales(int32_t decimals) {
  decimales_ = decimals;
  min_ = Rounded(min_);
  max_ = Rounded(max_);
  act_ = Rounded(act_);
}

void TKelvoNumberObject::Assign(const TKelvoNumberObject& other) {
  TipoDato = other.TipoDato;
  NNegative = other.NNegative;
  min_ = other.min_;
  max_ = other.max_;
  act_ = other.act_;
}

// --- Number edit ---

TKeyOutcome NumberKeyPress(const TKelvoNumberObject& range, TPorcent porcent, const TEditText& edit, char32_t key,
                           const TFormatSettings& settings) {
  const char decimal = settings.DecimalSeparator;
  // The minus sign needs a negative minimum, and the decimal separator needs both a real type and
  // at least one decimal. The cast to unsigned char keeps a separator above 127 from turning
  // negative and never matching the key.
  const bool allowed = key == '\b' || key == ' ' || IsDigit(key) || (key == '%' && porcent != Numero) ||
                       (key == '-' && range.MinValor() < Currency()) ||
                       (key == static_cast<unsigned char>(decimal) && range.Decimales() > 0 &&
                        range.TipoDato == Reales);
  if (!allowed) return {TKeyVerdict::Refuse, {}};
  if (key == '\b') return {};

  // The typed key replaces the selection, so what stays of the text is what
  // the rules below look at.
  const auto start = static_cast<size_t>(std::clamp(edit.selection_start, 0, static_cast<int>(edit.text.size())));
  // Start and length are both confined to the text, since erase throws when its start lies past
  // the end.
  const auto length = std::min(static_cast<size_t>(std::max(edit.selection_length, 0)), edit.text.size() - start);
  std::string kept = edit.text;
  kept.erase(start, length);
  const char typed = static_cast<char>(key);
  // The search runs on the kept text, so a mark inside the selection can be typed over: with ".5"
  // selected in "12.5", a new "." is accepted.
  if ((typed == decimal || typed == '%' || typed == '-') && kept.find(typed) != std::string::npos) {
    return {TKeyVerdict::Refuse, {}};
  }
  if (typed == '-' && !kept.empty()) return {TKeyVerdict::Refuse, {}};
  if (typed == '%') return {};

  std::string candidate;
  // A space is shorthand for thousands: "12" becomes "12000". The zeros go at the end of the whole
  // text, whatever the caret or selection, and the result still has to pass the maximum below.
  if (typed == ' ') {
    candidate = edit.text + "000";
  } else {
    candidate = kept;
    candidate.insert(start, 1, typed);
  }
  const std::string plain = WithoutChar(candidate, settings.ThousandSeparator);
  Currency value;
  // Only the maximum is tested while typing. In a range of 10 to 50 the "1" of "15" is below the
  // minimum but must be allowed; NumberExitText applies the minimum later.
  if (Currency::TryParse(plain, value, decimal)) {
    if (value > range.MaxValor()) return {TKeyVerdict::Refuse, {}};
  } else if (LooksLikeAmount(plain, decimal)) {
    return {TKeyVerdict::Refuse, {}};  // more digits than an amount holds
  }
  if (typed == ' ') return {TKeyVerdict::Replace, candidate};
  return {};
}

// The "%" is taken off first so the number can be parsed, and goes back at the end.
std::string NumberTextChange(std::string_view text, const TKelvoNumberObject& range,
                             const TFormatSettings& settings) {
  std::string result(text);
  bool percent = false;
  const auto mark = result.find('%');
  if (mark != std::string::npos) {
    result.erase(mark, 1);
    percent = true;
  }
  const auto separator = result.find(settings.DecimalSeparator);
  if (separator != std::string::npos) {
    const auto decimals = static_cast<size_t>(std::max(range.Decimales(), 0));
    // Extra decimals are cut, not rounded: with two allowed, "12.345" becomes "12.34". The
    // separator itself stays, so with none allowed "12.5" becomes "12.".
    if (result.size() - separator - 1 > decimals) result.erase(separator + 1 + decimals);
  }
  Currency value;
  if (Currency::TryParse(WithoutChar(result, settings.ThousandSeparator), value, settings.DecimalSeparator) &&
      value > range.MaxValor()) {
    result = range.MaxValor().ToPlainString(settings.DecimalSeparator);
  }
  if (percent) result.push_back('%');
  return result;
}

// Turns display text into editable text by dropping thousand separators and spaces: "1,234.50 %"
// becomes "1234.50%" when "." is the decimal separator.
std::string NumberEnterText(std::string_view text, const TFormatSettings& settings) {
  std::string result;
  for (const char c : text) {
    if (c == '%' || c == '-' || (c >= '0' && c <= '9') || c == settings.DecimalSeparator) result.push_back(c);
  }
  return result;
}

std::string NumberDisplayText(Currency value, const TKelvoNumberObject& range, TPorcent porcent,
                              bool hide_separator, std::string_view previous_text,
                              const TFormatSettings& settings) {
  std::string text = FormatAmount(value, range.DisplayDecimals(), !hide_separator, settings);
  // The value carries no percent mark, so where the mark is optional the previous text is the only
  // record of it.
  if (porcent == Porcentaje || previous_text.find('%') != std::string_view::npos) text.push_back('%');
  return text;
}

TNumberExit NumberExitText(std::string_view text, const TKelvoNumberObject& range, TPorcent porcent,
                           bool hide_separator, const TFormatSettings& settings) {
  // Empty text counts as zero, and so does a lone "%" further down.
  std::string working(text.empty() ? std::string_view("0") : text);
  bool percent = false;
  if (working.back() == '%') {
    working.pop_back();
    percent = true;
    if (working.empty()) working = "0";
  }
  std::string plain;
  for (const char c : working) {
    if (c == '-' || (c >= '0' && c <= '9') || c == settings.DecimalSeparator) plain.push_back(c);
  }
  TNumberExit result;
  // Text that cannot be parsed returns here, before text is filled or ok is set, so callers must
  // test ok first.
  if (!Currency::TryParse(plain, result.value, settings.DecimalSeparator)) return result;
  // The minimum is applied before formatting so that text and value agree: with a minimum of 10
  // and two decimals, "5%" becomes "10.00%".
  if (result.value < range.MinValor()) result.value = range.MinValor();
  result.text = FormatAmount(result.value, range.Decimales(), !hide_separator, settings);
  if (percent || porcent == Porcentaje) result.text.push_back('%');
  result.ok = true;
  return result;
}

// Modes other than Porcentaje and Numero leave the text as it is, with or without its mark.
std::string ApplyPorcent(std::string_view text, TPorcent porcent) {
  std::string result(text);
  const auto mark = result.find('%');
  if (porcent == Porcentaje && mark == std::string::npos) result.push_back('%');
  if (porcent == Numero && mark != std::string::npos) result.erase(mark, 1);
  return result;
}

bool NumberPasteValue(std::string_view clipboard, const TKelvoNumberObject& range, const TFormatSettings& settings,
                      Currency& value) {
  if (!Currency::TryParse(WithoutChar(clipboard, settings.ThousandSeparator), value, settings.DecimalSeparator)) {
    return false;
  }
  // A pasted amount outside the range is moved to the nearest limit instead of being refused:
  // "1,250" gives 100 in a range of 0 to 100.
  value = std::clamp(value, range.MinValor(), range.MaxValor());
  return true;
}

// Blank text, or text holding only "%", reads as zero. No range is applied here.
bool NumberTextValue(std::string_view text, const TFormatSettings& settings, Currency& value) {
  std::string plain;
  for (const char c : text) {
    if (c != '%' && c != ' ' && c != settings.ThousandSeparator) plain.push_back(c);
  }
  if (plain.empty()) plain = "0";
  return Currency::TryParse(plain, value, settings.DecimalSeparator);
}

// --- Date edit ---

bool TryDateEntryToDate(std::string_view text, TDateTime& date) {
  const TFormatSettings& settings = FormatSettings();
  // A short year is completed from the epoch 2000 before the platform's
  // conversion sees it (which would count from 1900 above 49).
  const auto last = text.rfind(settings.DateSeparator);
  std::string full(text);
  if (last != std::string_view::npos) {
    const std::string_view tail = text.substr(last + 1);
    const bool short_year = !tail.empty() && tail.size() <= 2 &&
                            std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Only when the year is the last field of the short date format.
    const std::string& pattern = settings.ShortDateFormat;
    // Setting bit 0x20 lowers an ASCII letter, so "Y" and "y" both match. Without this test, a
    // format ending in the day would have 2000 added to its day.
    const bool year_last = !pattern.empty() && (pattern.back() | 0x20) == 'y';
    if (short_year && year_last) {
      // A final 75 becomes 2075 and a final 5 becomes 2005. The tail is one or two digits by now,
      // so stoi cannot throw.
      full = std::string(text.substr(0, last + 1)) + std::to_string(2000 + std::stoi(std::string(tail)));
    }
  }
  return TryStrToDate(full, date);
}

std::string DateEntryText(TDateTime date) { return DateToStr(date); }

namespace {

// The date of a bound text, 0 when it is not a valid date.
TDateTime BoundDate(std::string_view text) {
  TDateTime date = 0;
  // Zero doubles as "no limit", which is why callers test a bound against 0 before comparing with
  // it.
  if (text.empty() || !TryDateEntryToDate(text, date)) return 0;
  return date;
}

// The text stored for a new value: its normal form, empty when invalid.
std::string Normalised(std::string_view text) {
  TDateTime date = 0;
  if (text.empty() || !TryDateEntryToDate(text, date)) return {};
  return DateEntryText(date);
}

}  // namespace

// Limits are kept as text but compared as dates, since text order is not date order. An invalid
// value is stored as empty and removes the minimum; a valid one later than the current date moves
// that date up.
void TKelvoDateObject::SetMinFecha(std::string_view value) {
  std::string v = Normalised(value);
  const TDateTime max = BoundDate(max_);
  if (max != 0 && BoundDate(v) > max) v = max_;
  if (BoundDate(v) > BoundDate(act_)) act_ = v;
  min_ = v;
}

void TKelvoDateObject::SetMaxFecha(std::string_view value) {
  std::string v = Normalised(value);
  // An empty maximum means no limit. Without this test it would compare as day 0 and blank a later
  // current date.
  if (BoundDate(v) != 0) {
    const TDateTime min = BoundDate(min_);
    if (min != 0 && BoundDate(v) < min) v = min_;
    if (BoundDate(v) < BoundDate(act_)) act_ = v;
  }
  max_ = v;
}

void TKelvoDateObject::SetActFecha(std::string_view value) {
  std::string v = Normalised(value);
  const TDateTime min = BoundDate(min_);
  const TDateTime max = BoundDate(max_);
  if (v.empty() && min != 0 && max != 0) v = min_;
  // Invalid text counts as day 0 and so falls back to a later minimum; with no minimum set it
  // stays empty.
  if (BoundDate(v) < min) v = min_;
  if (max != 0 && BoundDate(v) > max) v = max_;
  act_ = v;
}

TKeyOutcome DateKeyPress(const TEditText& edit, char32_t key, const TFormatSettings& settings) {
  const char separator = settings.DateSeparator;
  if (key == '\b') return {};
  if (!IsDigit(key) && key != static_cast<unsigned char>(separator)) return {TKeyVerdict::Refuse, {}};
  const char typed = static_cast<char>(key);
  // The short date format's length is the field's capacity. Once full, a key is accepted only with
  // a selection, and it then starts the entry anew, replacing the whole text.
  if (edit.text.size() >= settings.ShortDateFormat.size()) {
    if (edit.selection_length <= 0) return {TKeyVerdict::Refuse, {}};
    return {TKeyVerdict::Replace, std::string(1, typed)};
  }
  // Puts in the separator before the digit that begins the next field: "12" and "3" give "12/3",
  // and "12/03" and "2" give "12/03/2". Two characters that already hold a separator, such as
  // "1/", are left alone.
  if (IsDigit(key) && ((edit.text.size() == 2 && edit.text.find(separator) == std::string::npos) ||
                       edit.text.size() == 5)) {
    return {TKeyVerdict::Replace, edit.text + separator + typed};
  }
  return {};
}

std::string DateExitText(std::string_view text, const TKelvoDateObject& range) {
  TDateTime date = 0;
  std::string result;
  if (!text.empty() && TryDateEntryToDate(text, date)) {
    result = DateEntryText(date);
  } else {
    // Resets whatever the failed conversion left, so the checks below see day 0: invalid text
    // becomes the minimum if there is one, otherwise empty.
    date = 0;
  }
  const TDateTime min = BoundDate(range.MinFecha());
  const TDateTime max = BoundDate(range.MaxFecha());
  if (min != 0 && date < min) result = range.MinFecha();
  if (max != 0 && date > max) result = range.MaxFecha();
  return result;
}
