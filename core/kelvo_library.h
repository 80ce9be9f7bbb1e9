// The small routines every window uses: rounding and truncation of amounts
// to the configured decimals, the central bank's rounding for currency
// conversion, tolerant comparison, safe division, profit margins, the taxable
// base of a tax-inclusive amount, caption and number texts, masks, the
// reversible text transform, and the mapping of document kinds to rights.
// They keep no state; they read the program settings (decimals, taxes,
// format settings, account mask) and the environment (clock, random source).
//
// Amounts are Currency; every routine that rounds does so half away from
// zero. Texts are UTF-8 and "characters" are code points (one byte each in
// the stored single-byte form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"

// --- Numbers ---

// `value` cut to `decimals` decimals (0 means DecimalAllowMto for an amount,
// DecimalAllowCtd for a quantity; below 0 means none). With 2 or 3 decimals
// and `round`, halves round away from zero instead; with 0, 1 or 4 and more
// the value is only cut. Never raises: a rounding step past the Currency
// range leaves the value unchanged.
Currency TruncDecimalAllow(bool is_amount, Currency value, int decimals, bool round);
// The same cut with the decimals already settled (0 means none, not the
// setting): always inline, for the price lines that cut every amount they
// make (a call costs more than the cut).
[[gnu::always_inline]] inline Currency CutToDecimals(Currency value, int decimals, bool round);

// Operation 0: |n1 − n2| <= 0.00001; 1: the negation of 0; 2 >, 3 >=, 4 <,
// 5 <= after both values are rounded to the amount decimals; any other: true.
bool CompareNumber(double n1, double n2, uint8_t operation);
bool CompareNumber(Currency n1, Currency n2, uint8_t operation);

// `amount` written with five decimals (rounded) and cut to `decimals`.
double DelimitarBCV(double amount, int decimals);
// The central bank's rounding: the amount rounded to five decimals, then to
// `decimals` by the digit that follows alone, halves away from zero.
Currency RedondeoBancoCentraVzla(double amount, int decimals);
Currency RedondeoBancoCentraVzla(Currency amount, int decimals);
// amount ÷ factor rounded to 2 decimals by the central bank's rule; 0 when
// the factor is 0 or the quotient cannot be held.
Currency ConversionBancoCentraVzla(double factor, Currency amount);
// FactorReconversion when it is above 0, else `value`.
double GetFactorReconversion(double value);

// n1 ÷ n2, or 0 when n2 is 0 (the Currency form rounds to four decimals).
double DivCero(double n1, double n2);
Currency DivCero(Currency n1, Currency n2);
// The larger of value and minimum.
double NoNegative(double value, double minimum);
inline Currency NoNegative(Currency value, Currency minimum) { return value < minimum ? minimum : value; }
// `value` unless it is exactly 0, then `default_value`.
double NoZero(double value, double default_value);
Currency NoZero(Currency value, Currency default_value);

// Kind 0: the price for a cost and margin; 1: the margin of a cost and price
// (rounded to UtilidadDecimal); 2: the cost for a price and margin; the
// margin is on the price or on the cost as TipoCalculoUtilidad says (0, 1).
// Any other kind or calculation: 0. Never divides by zero.
Currency GetEsquemaUtilidad(uint8_t kind, Currency cost, Currency price, Currency margin);

// The taxable base of a tax-inclusive amount under the first tax.
Currency ApplyBaseImponible(Currency amount);

// A random whole number greater than `base` and smaller than `maximum`.
// Raises std::invalid_argument when no such number exists
// (maximum − base < 2), where drawing until one fits would never end.
int32_t RandomAllow(int32_t base, int32_t maximum);

// False while SimulandoBsF is set, after telling the user
// "Proceso de simulación activado, operación no disponible."; else true.
bool VerifySimulacion();

// --- Texts ---

// Removes the first `character` (the accelerator mark "&"), upper-cases when
// asked, and appends one blank.
std::string SinAmpersand(std::string_view text, bool upper, char character = '&');
// Removes a final ":".
std::string SinPuntos(std::string_view text);
// Removes every "*" and upper-cases.
std::string SinAsterisco(std::string_view text);
// á é í ó ú become a e i o u; everything else (ñ, Ñ, capitals) stays.
std::string SinAcento(std::string_view text);
// Trims blanks; with `inside` also removes every `character` (unless it is
// '\0') and every inner blank.
std::string TrimI(std::string_view text, bool inside, char character);
// The last n characters, or the whole text when not longer.
std::string Right(std::string_view text, int n);
// n copies of the character (a short text: at most 255).
std::string Fill(char character, int n);
// The text padded with blanks or cut to exactly n characters; empty for n of
// 256 or more (or below 1).
std::string FormSt(std::string_view text, int n);
// The text when not longer than `length`, else its first length − 3
// characters and "...".
std::string ControlCaption(std::string_view text, int length);
// `text` unless blank after trimming, then `default_text`.
std::string DefaultNombre(std::string_view default_text, std::string_view text);
// `first` unless blank after trimming, then `second`.
std::string PrimeroNoEmpty(std::string_view first, std::string_view second);
// The suffix when `add`, else empty.
std::string AgregarSufijo(std::string_view suffix, bool add);
// "True" or "False".
std::string BooleanString(bool flag);
// The position-th field (from 1) of a separated text; the last field when
// there are fewer.
std::string GetStringSeparador(int position, std::string_view text, char separator);
// The document number unchanged.
std::string EliminarCeros(bool force, int kind, std::string_view number);
// Always true.
bool RUC_Valido(int kind, std::string_view caption, std::string_view identifier);
// An empty text.
std::string PictureMaskCombo();
// The colour unchanged.
int32_t GetPallete(int32_t colour);
// A number text as typed (currency symbol, "%", blanks, thousands
// separators, the sign where the negative currency format puts it) made
// plain: digits, decimal separator, a leading "-".
std::string Convert_Mask(std::string_view text, uint8_t init);
// The account with the separators of CONTABFORMATO inserted, when
// consolidating and a mask is set ("12345" with "99.999" is "12.345").
std::string ProcessMascara(std::string_view account, bool consolidating);

// The program's fixed key for CriptClave (every writer and reader of
// transformed data uses it).
inline constexpr double ClaveCriptografica = 5813472;
// Shifts each byte of single-byte (Windows-1252) text, at most 255 bytes, by
// sign × the key's decimal digit at the same position, modulo 256; sign +1
// transforms and −1 restores (the mode byte 255 acts as −1, since 255 ≡ −1
// modulo 256). Works on bytes: encode UTF-8 text first.
std::string CriptClave(int sign, std::string_view bytes, double key);

// --- Other ---

// The index of a document kind in the users' rights (0 when it has none).
int32_t MathUsersTransaccion(TOpInventario kind);
// Field names of the running-balance table by index; empty for others.
std::string GetFieldBancos(uint8_t index);
// Whether DATABASEPATH + DATAPATH + FOTOSPATH exists.
bool ImagenesExternas();
// Whether the environment's time of day lies between start and end (both
// included), after each bound is converted by its status: 0 (before noon)
// turns 12 o'clock into 0; 1 (after noon) adds 12 hours to 1..11 o'clock.
bool EvaluarHora(TDateTime start, TDateTime end, uint8_t start_status, uint8_t end_status);

// --- Inline definitions ---

namespace kelvo_library_detail {

// The cut at `kUnit` raw units (10^(4 − decimals)): fixed when compiling, so
// its divisions are multiplications.
template <uint64_t kUnit>
[[gnu::always_inline]] inline Currency CutAtUnit(int64_t scaled, bool round_five) {
  // Unsigned arithmetic: the magnitude of the lowest value (2^63) and a
  // rounding step at the top of the range fit there, not in int64_t, and
  // need no wide division.
  const uint64_t magnitude = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  uint64_t cut = magnitude / kUnit * kUnit;
  // The digit after the cut is 5 or more exactly when what is cut off is at
  // least half a unit: one division, not three in a row.
  if (round_five && magnitude - cut >= kUnit / 2) cut += kUnit;
  const uint64_t limit = scaled < 0 ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
  if (cut > limit) return Currency::FromScaled(scaled);  // never raises: the value stays
  return Currency::FromScaled(static_cast<int64_t>(scaled < 0 ? 0 - cut : cut));
}

}  // namespace kelvo_library_detail

inline Currency CutToDecimals(Currency value, int decimals, bool round) {
  using kelvo_library_detail::CutAtUnit;
  if (decimals < 0) decimals = 0;
  if (decimals >= Currency::kDecimals) return value;  // nothing to cut
  const int64_t scaled = value.Scaled();
  if (scaled % Currency::kScale == 0) return value;  // no decimal part
  static_assert(Currency::kDecimals == 4);
  switch (decimals) {
    case 0: return CutAtUnit<10000>(scaled, false);
    case 1: return CutAtUnit<1000>(scaled, false);
    case 2: return CutAtUnit<100>(scaled, round);
    default: return CutAtUnit<10>(scaled, round);
  }
}
