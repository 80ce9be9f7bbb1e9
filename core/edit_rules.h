// The rules of the program's number and date edits, kept apart from the
// widgets so they can be checked without a display: the range objects that
// hold a number edit's bounds (TKelvoNumberObject) and a date edit's bounds
// (TKelvoDateObject), which keys each edit takes, and how its text is
// normalised on every change and when the control is left.
//
// Texts are UTF-8 and positions are byte offsets into them. Separators come
// from the format settings passed in (the program's FormatSettings()).
// Amounts are Currency: rounding is half away from zero, never through a
// binary double.
//
// Invariants of TKelvoNumberObject (kept by every setter):
//   1. MinValor <= MaxValor.
//   2. MinValor <= ActValor <= MaxValor.
//   3. The three values are rounded to Decimales decimals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/money.h"

struct TFormatSettings;

enum TDato : uint8_t { Entero, Reales };
enum TPorcent : uint8_t { Numero, Porcentaje, Ambos };

// A number edit's kind, bounds and current value.
class TKelvoNumberObject {
 public:
  TDato TipoDato = Reales;
  bool NNegative = false;

  Currency MinValor() const { return min_; }
  Currency MaxValor() const { return max_; }
  Currency ActValor() const { return act_; }
  int32_t Decimales() const { return decimales_; }

  // Lowered to MaxValor when above it; raises ActValor to it.
  void SetMinValor(Currency value);
  // Raised to MinValor when below it; lowers ActValor to it.
  void SetMaxValor(Currency value);
  // Clamped to MinValor … MaxValor.
  void SetActValor(Currency value);
  // Re-rounds the three values to `decimals`.
  void SetDecimales(int32_t decimals);

  // Copies TipoDato, NNegative, MinValor, MaxValor and ActValor (not the
  // decimals), as assigning the object to an edit does.
  void Assign(const TKelvoNumberObject& other);

  // The decimals a value is shown with: Decimales for Reales, else 0.
  int32_t DisplayDecimals() const { return TipoDato == Reales ? decimales_ : 0; }

 private:
  Currency Rounded(Currency value) const;

  Currency min_;                                          // lower bound
  Currency max_ = Currency::FromScaled(9223372036854775800);  // 922,337,203,685,477.58
  Currency act_;                                          // value inside the bounds
  int32_t decimales_ = 2;                                 // decimals of the three values
};

// A date edit's bounds and current date: texts in the short date format,
// empty when unset. A text that is not a valid date counts as no bound.
class TKelvoDateObject {
 public:
  const std::string& MinFecha() const { return min_; }
  const std::string& MaxFecha() const { return max_; }
  const std::string& ActFecha() const { return act_; }

  // An invalid value is stored empty. Brought down to a set MaxFecha; moves
  // ActFecha up to it.
  void SetMinFecha(std::string_view value);
  // Brought up to a set MinFecha; moves ActFecha down to it.
  void SetMaxFecha(std::string_view value);
  // Empty or invalid: MinFecha when both bounds are set; else clamped to the
  // set bounds.
  void SetActFecha(std::string_view value);

  void Assign(const TKelvoDateObject& other) { *this = other; }

 private:
  std::string min_;  // lower bound, "" = none
  std::string max_;  // upper bound, "" = none
  std::string act_;  // current date, "" = none
};

// What an edit does with one typed character.
enum class TKeyVerdict { Refuse, Accept, Replace };
struct TKeyOutcome {
  TKeyVerdict verdict = TKeyVerdict::Accept;
  std::string text;  // Replace: the edit's new text, caret at its end
};

// An edit's text and selection when a key arrives.
struct TEditText {
  std::string text;
  int selection_start = 0;   // also the caret when nothing is selected
  int selection_length = 0;  // bytes selected from selection_start
};

// --- Number edit ---

// A typed character (backspace is '\b'). Digits, space (the thousands
// shortcut, which appends "000"), "%" (unless Numero), "-" (only with a
// negative MinValor, into an empty field) and the decimal separator (with
// decimals on a Reales edit); one separator, "%" and "-" at most; a key that
// would take the value above MaxValor, or past what an amount can hold, is
// refused. The typed key replaces the selection.
TKeyOutcome NumberKeyPress(const TKelvoNumberObject& range, TPorcent porcent, const TEditText& edit, char32_t key,
                           const TFormatSettings& settings);

// The text after a change: "%" kept last, surplus decimals cut, a value above
// MaxValor replaced by MaxValor. Unchanged when nothing applies.
std::string NumberTextChange(std::string_view text, const TKelvoNumberObject& range,
                             const TFormatSettings& settings);

// The text when the edit is entered: only "%", "-", digits and the decimal
// separator remain.
std::string NumberEnterText(std::string_view text, const TFormatSettings& settings);

// `value` as an edit shows it (InitText): DisplayDecimals decimals, thousands
// separators unless `hide_separator`, "%" when Porcentaje or when
// `previous_text` held one.
std::string NumberDisplayText(Currency value, const TKelvoNumberObject& range, TPorcent porcent,
                              bool hide_separator, std::string_view previous_text,
                              const TFormatSettings& settings);

// The edit's text and value when it is left. `ok` is false when the text
// could not be read: the caller then shows 0 as InitText does.
struct TNumberExit {
  bool ok = false;
  std::string text;
  Currency value;
};
TNumberExit NumberExitText(std::string_view text, const TKelvoNumberObject& range, TPorcent porcent,
                           bool hide_separator, const TFormatSettings& settings);

// The text after Porcent changes: "%" added for Porcentaje, removed for
// Numero, kept for Ambos.
std::string ApplyPorcent(std::string_view text, TPorcent porcent);

// The value of pasted text (thousands separators ignored), clamped to the
// bounds. False when it is not a number.
bool NumberPasteValue(std::string_view clipboard, const TKelvoNumberObject& range, const TFormatSettings& settings,
                      Currency& value);

// The value an edit's text stands for ("%", blanks and thousands separators
// ignored). False when it is not a number.
bool NumberTextValue(std::string_view text, const TFormatSettings& settings, Currency& value);

// --- Date edit ---

// A date in the short date format; a year of one or two digits counts from
// 2000. False for anything else.
bool TryDateEntryToDate(std::string_view text, TDateTime& date);
// The date written in the short date format with a four-digit year.
std::string DateEntryText(TDateTime date);

// A typed character: backspace, digits and the date separator. A full text
// takes a key only over a selection (which it replaces); after the day and
// after the month the separator is written before the digit.
TKeyOutcome DateKeyPress(const TEditText& edit, char32_t key, const TFormatSettings& settings);

// The text when the edit is left: an invalid date is cleared, a date outside
// the set bounds becomes the bound (so an empty edit takes MinFecha), a valid
// one is written with a four-digit year.
std::string DateExitText(std::string_view text, const TKelvoDateObject& range);
