/*
 * Spells a fixed-point amount in upper-case words, or prints it as a number when it is past the
 * limit of the language. Words settles sign, limit and rounding, then splits the rounded value
 * into a whole part and cents. SpanishWords and EnglishWords lay the whole part out as zero-padded
 * digits, take them three at a time from the left and append each group's words to one phrase.
 * Finish then cleans that phrase, so the tables and helpers may leave double blanks and mixed case
 * behind.
 */
#include "printing/amount_words.h"

#include <QString>
#include <array>
#include <cctype>
#include <cstdint>

#include "core/money.h"
#include "core/pascal_format.h"

namespace amount_words_internal {

using Table = std::array<const char*, 10>;  // index = digit; 0 unused

const Table kUnidad = {"", "Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete", "Ocho", "Nueve"};
const Table kEspecial = {"", "Once", "Doce", "Trece", "Catorce", "Quince", "", "", "", ""};
const Table kDecena = {"", "Diez", "Veinte", "Treinta", "Cuarenta", "Cincuenta", "Sesenta", "Setenta", "Ochenta",
                       "Noventa"};
// Holds just the irregular hundreds. An empty entry sends Procesar to the unit plus "cientos", so
// 3 gives "Trescientos".
const Table kCentena = {"", "Ciento", "", "", "", "Quinientos", "", "Setecientos", "", "Novecientos"};
const std::array<const char*, 4> kMiles = {"", "Mil", " Millones", "Millardos"};

const Table kUnidadEn = {"", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
const Table kEspecialEn = {"",        "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                           "Fifteen", "sixteen", "Seventeen", "Eighteen", "Nineteen"};
const Table kDecenaEn = {"", "Ten", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
const Table kCentenaEn = {"", "One Hundred", "", "", "", "", "", "", "", ""};
const std::array<const char*, 3> kMilesEn = {"", " Thousand", " Million"};

// Words of one group of three digits (Procesar).
void Procesar(int h, int t, int u, std::string& words) {
  // The phrase already holds the earlier groups, so the test for an exact hundred must look from
  // here on.
  const std::size_t start = words.size();
  if (h != 0) {
    if (*kCentena[h]) words.append(kCentena[h]).append(" ");
    else words.append(kUnidad[h]).append("cientos ");
  }
  if (t != 0 && u == 0) words.append(kDecena[t]);
  else if (t == 1) (*kEspecial[u] ? words.append(kEspecial[u]) : words.append("Dieci").append(kUnidad[u]));
  else if (t == 2) words.append("Veinti").append(kUnidad[u]);
  else if (t >= 3) words.append(kDecena[t]).append(" y ").append(kUnidad[u]);
  else if (u != 0) words.append(kUnidad[u]);
  // An exact hundred leaves "Ciento " as the whole group and becomes "Cien"; 101 is "Ciento Uno"
  // and stays.
  if (words.compare(start, std::string::npos, "Ciento ") == 0) words.replace(start, std::string::npos, "Cien");
}

void ProcesarEn(int h, int t, int u, std::string& words) {
  const std::size_t start = words.size();
  if (h != 0) {
    if (*kCentenaEn[h]) words.append(kCentenaEn[h]).append(" ");
    else words.append(kUnidadEn[h]).append(" HUNDRED ");
  }
  if (t != 0 && u == 0) words.append(kDecenaEn[t]);
  else if (t == 1) words.append(kEspecialEn[u]);
  else if (t >= 2) words.append(kDecenaEn[t]).append("-").append(kUnidadEn[u]);
  else if (u != 0) words.append(kUnidadEn[u]);
  if (words.compare(start, std::string::npos, "One Hundred ") == 0) words.replace(start, std::string::npos, "One Hundred");
}

// The corrections after each group is appended (case-sensitive, so the
// upper-case words of the thousands of millions are left alone).
void Corregir(std::string& phrase) {
  // 21 000 arrives as "VeintiUnoMil ": the "o" goes here and the last step puts in the blank,
  // giving "VeintiUn Mil ".
  if (const auto at = phrase.find("UnoMil"); at != std::string::npos) phrase.erase(at + 2, 1);
  if (const auto at = phrase.find("Uno Mil"); at != std::string::npos) {
    // The search also finds "Uno Millones". At offset 0 that is one million, so the "es" at offset
    // 10 is cut first, before erasing the "o" shifts it: "Uno Millones " becomes "Un Millon ". For
    // 21 millions the match is at 6 and the plural stays.
    if (at == 0 && phrase.size() >= 12) phrase.erase(10, 2);
    phrase.erase(at + 2, 1);
  }
  if (const auto at = phrase.find("Mil "); at != std::string::npos && at > 0 && phrase[at - 1] != ' ')
    phrase.insert(at, " ");
}

// Trimmed, inner runs of blanks as one, upper case.
std::string Finish(const std::string& phrase) {
  std::string out;
  out.reserve(phrase.size());
  for (const char c : phrase) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int Digit(const std::string& digits, std::size_t at) { return digits[at] - '0'; }

// `value` as `width` digits with leading zeros.
std::string Digits(int64_t value, std::size_t width) {
  std::string digits(width, '0');
  // Fills from the right, so 7 in width 3 is "007". A value longer than `width` would lose its
  // leading digits; the limits passed to Words keep the whole part within it.
  for (std::size_t at = width; at > 0 && value > 0; --at, value /= 10) digits[at - 1] = static_cast<char>('0' + value % 10);
  return digits;
}

std::string SpanishWords(int64_t whole) {
  const std::string digits = Digits(whole, 12);
  std::string phrase;
  phrase.reserve(160);
  const int64_t millardos = whole / 1000000000;
  if (millardos > 0) {
    // The thousands of millions, at most 999 under the limit, take one recursive call and come
    // back in upper case.
    const std::string words = SpanishWords(millardos);
    phrase = words == "UNO" ? "UN MIL " : words + " MIL ";
    // The loop skips an empty millions group and would not name the scale, so 1 000 000 000 gets
    // it here: "UN MIL MILLONES".
    if (digits.compare(3, 3, "000") == 0) phrase += " MILLONES ";
  }
  for (int group = 1; group <= 3; ++group) {
    const std::size_t at = static_cast<std::size_t>(group) * 3;
    const int h = Digit(digits, at), t = Digit(digits, at + 1), u = Digit(digits, at + 2);
    if (h == 0 && t == 0 && u == 0) continue;
    Procesar(h, t, u, phrase);
    // Group 1 takes " Millones", group 2 "Mil" and group 3 the empty entry.
    phrase.append(kMiles[static_cast<std::size_t>(4 - group) - 1]).append(" ");
    Corregir(phrase);
  }
  if (phrase.empty()) phrase = "Cero";
  return Finish(phrase);
}

std::string EnglishWords(int64_t whole) {
  const std::string digits = Digits(whole, 9);
  std::string phrase;
  phrase.reserve(160);
  for (int group = 0; group < 3; ++group) {
    const std::size_t at = static_cast<std::size_t>(group) * 3;
    const int h = Digit(digits, at), t = Digit(digits, at + 1), u = Digit(digits, at + 2);
    if (h == 0 && t == 0 && u == 0) continue;
    ProcesarEn(h, t, u, phrase);
    phrase.append(kMilesEn[static_cast<std::size_t>(2 - group)]).append(" ");
  }
  if (phrase.empty()) phrase = "Zero";
  return Finish(phrase);
}

std::string AsNumber(Currency amount, const std::string& mask) {
  return QString::fromStdString(Format(mask, {amount})).trimmed().toStdString();
}

std::string Words(bool es_moneda, Currency amount, const std::string& mask, Currency limit, bool english) {
  const bool negative = amount < Currency();
  const Currency magnitude = negative ? -amount : amount;
  // Cents count against the limit: 999 999 999.50 in English already prints as digits, with its
  // sign.
  if (magnitude > limit) return AsNumber(amount, mask);
  const Currency rounded = magnitude.RoundTo(2);
  if (rounded > limit) return AsNumber(amount, mask);
  const int64_t cents_scaled = rounded.Scaled() % Currency::kScale;
  const int64_t whole = rounded.Scaled() / Currency::kScale;
  const std::string cents = Digits(cents_scaled / 100, 2);
  std::string phrase = english ? EnglishWords(whole) : SpanishWords(whole);
  // Tested on the rounded value, so -0.004 reads as zero without the minus word.
  if (negative && rounded != Currency()) phrase = (english ? "MINUS " : "MENOS ") + phrase;
  const char* joiner = english ? " AND " : " CON ";
  if (es_moneda) return phrase + joiner + cents + "/100";
  if (cents_scaled != 0) return phrase + joiner + cents;
  return phrase;
}

}  // namespace amount_words_internal

// The limit is the largest value of the twelve digits SpanishWords lays out; raising one needs the
// other.
std::string Letters(bool es_moneda, Currency amount, const std::string& mask) {
  return amount_words_internal::Words(es_moneda, amount, mask, Currency::FromInteger(999999999999), false);
}

// Nine digits here, the three groups of EnglishWords.
std::string LettersDollar(bool es_moneda, Currency amount, const std::string& mask) {
  return amount_words_internal::Words(es_moneda, amount, mask, Currency::FromInteger(999999999), true);
}
