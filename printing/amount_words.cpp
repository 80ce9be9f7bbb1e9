#include "printing/amount_words.h"

#include <QString>
#include <array>
#include <cmath>
#include <cstdint>

#include "core/money.h"
#include "core/pascal_format.h"

namespace amount_words_internal {

using Table = std::array<const char*, 10>;  // index = digit; 0 unused

const Table kUnidad = {"", "Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete", "Ocho", "Nueve"};
const Table kEspecial = {"", "Once", "Doce", "Trece", "Catorce", "Quince", "", "", "", ""};
const Table kDecena = {"", "Diez", "Veinte", "Treinta", "Cuarenta", "Cincuenta", "Sesenta", "Setenta", "Ochenta",
                       "Noventa"};
const Table kCentena = {"", "Ciento", "", "", "", "Quinientos", "", "Setecientos", "", "Novecientos"};
const std::array<const char*, 4> kMiles = {"", "Mil", " Millones", "Millardos"};

const Table kUnidadEn = {"", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
const Table kEspecialEn = {"",        "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                           "Fifteen", "sixteen", "Seventeen", "Eighteen", "Nineteen"};
const Table kDecenaEn = {"", "Ten", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
const Table kCentenaEn = {"", "One Hundred", "", "", "", "", "", "", "", ""};
const std::array<const char*, 3> kMilesEn = {"", " Thousand", " Million"};

// Words of one group of three digits (Procesar).
std::string Procesar(int h, int t, int u) {
  std::string words;
  if (h != 0) words += *kCentena[h] ? std::string(kCentena[h]) + " " : std::string(kUnidad[h]) + "cientos ";
  if (t != 0 && u == 0) words += kDecena[t];
  else if (t == 1) words += *kEspecial[u] ? std::string(kEspecial[u]) : std::string("Dieci") + kUnidad[u];
  else if (t == 2) words += std::string("Veinti") + kUnidad[u];
  else if (t >= 3) words += std::string(kDecena[t]) + " y " + kUnidad[u];
  else if (u != 0) words += kUnidad[u];
  if (words == "Ciento ") words = "Cien";
  return words;
}

std::string ProcesarEn(int h, int t, int u) {
  std::string words;
  if (h != 0) words += *kCentenaEn[h] ? std::string(kCentenaEn[h]) + " " : std::string(kUnidadEn[h]) + " HUNDRED ";
  if (t != 0 && u == 0) words += kDecenaEn[t];
  else if (t == 1) words += kEspecialEn[u];
  else if (t >= 2) words += std::string(kDecenaEn[t]) + "-" + kUnidadEn[u];
  else if (u != 0) words += kUnidadEn[u];
  if (words == "One Hundred ") words = "One Hundred";
  return words;
}

// The corrections after each group is appended (case-sensitive, so the
// upper-case words of the thousands of millions are left alone).
void Corregir(std::string& phrase) {
  if (const auto at = phrase.find("UnoMil"); at != std::string::npos) phrase.erase(at + 2, 1);
  if (const auto at = phrase.find("Uno Mil"); at != std::string::npos) {
    if (at == 0 && phrase.size() >= 12) phrase.erase(10, 2);
    phrase.erase(at + 2, 1);
  }
  if (const auto at = phrase.find("Mil "); at != std::string::npos && at > 0 && phrase[at - 1] != ' ')
    phrase.insert(at, " ");
}

// Trimmed, inner runs of blanks as one, upper case.
std::string Finish(const std::string& phrase) {
  std::string out;
  for (const char c : phrase) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int Digit(const std::string& digits, std::size_t at) { return digits[at] - '0'; }

std::string SpanishWords(int64_t whole) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%012lld", static_cast<long long>(whole));
  const std::string digits = buffer;
  std::string phrase;
  const int64_t millardos = whole / 1000000000;
  if (millardos > 0) {
    const std::string words = SpanishWords(millardos);
    phrase = words == "UNO" ? "UN MIL " : words + " MIL ";
    if (digits.compare(3, 3, "000") == 0) phrase += " MILLONES ";
  }
  for (int group = 1; group <= 3; ++group) {
    const std::size_t at = static_cast<std::size_t>(group) * 3;
    const int h = Digit(digits, at), t = Digit(digits, at + 1), u = Digit(digits, at + 2);
    if (h == 0 && t == 0 && u == 0) continue;
    phrase += Procesar(h, t, u) + kMiles[static_cast<std::size_t>(4 - group) - 1] + " ";
    Corregir(phrase);
  }
  if (phrase.empty()) phrase = "Cero";
  return Finish(phrase);
}

std::string EnglishWords(int64_t whole) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%09lld", static_cast<long long>(whole));
  const std::string digits = buffer;
  std::string phrase;
  for (int group = 0; group < 3; ++group) {
    const std::size_t at = static_cast<std::size_t>(group) * 3;
    const int h = Digit(digits, at), t = Digit(digits, at + 1), u = Digit(digits, at + 2);
    if (h == 0 && t == 0 && u == 0) continue;
    phrase += ProcesarEn(h, t, u) + kMilesEn[static_cast<std::size_t>(2 - group)] + " ";
  }
  if (phrase.empty()) phrase = "Zero";
  return Finish(phrase);
}

std::string AsNumber(double amount, const std::string& mask) {
  return QString::fromStdString(Format(mask, {amount})).trimmed().toStdString();
}

std::string Words(bool es_moneda, double amount, const std::string& mask, double limit, bool english) {
  if (!std::isfinite(amount) || std::fabs(amount) > limit) return AsNumber(amount, mask);
  const Currency rounded = Currency::FromDouble(std::fabs(amount)).RoundTo(2);
  if (rounded.ToDouble() > limit) return AsNumber(amount, mask);
  const int64_t cents_scaled = rounded.Scaled() % Currency::kScale;
  const int64_t whole = rounded.Scaled() / Currency::kScale;
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02lld", static_cast<long long>(cents_scaled / 100));
  std::string phrase = english ? EnglishWords(whole) : SpanishWords(whole);
  if (amount < 0 && rounded != Currency()) phrase = (english ? "MINUS " : "MENOS ") + phrase;
  const char* joiner = english ? " AND " : " CON ";
  if (es_moneda) return phrase + joiner + cents + "/100";
  if (cents_scaled != 0) return phrase + joiner + cents;
  return phrase;
}

}  // namespace amount_words_internal

std::string Letters(bool es_moneda, double amount, const std::string& mask) {
  return amount_words_internal::Words(es_moneda, amount, mask, 999999999999.0, false);
}

std::string LettersDollar(bool es_moneda, double amount, const std::string& mask) {
  return amount_words_internal::Words(es_moneda, amount, mask, 999999999.0, true);
}
