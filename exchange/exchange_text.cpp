/*
 * Converts the small texts of the exchange window: fields of list entries, stock figures, codes
 * and dates. The functions keep no state of their own, and the date functions read the working
 * date from the settings. Input that cannot be read gives a fallback value or an empty text
 * instead of an error.
 */
#include "exchange/exchange_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"

// For "A", "B", "C" joined by tabs, n = 2 gives "B" and n = 5 stops at the last tab and gives "C".
std::string GetIndex(const std::string& entry, int n) {
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const std::size_t tab = entry.find('\t', start);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  const std::size_t tab = entry.find('\t', start);
  return entry.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
}

int GetOperacionActiva(const std::vector<bool>& ticks) {
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string FormatExistencia(bool total, Currency a, Currency b) {
  std::string text = total ? "Total Existencia : " : "";
  // The remainder tells whether decimals are needed: 12.00 leaves none and prints without them,
  // 12.50 prints with two.
  const bool fraction = b.Scaled() % Currency::kScale != 0;
  std::string figure = Format(fraction ? "%18.2n" : "%18.0n", {b});
  // The format pads to 18 places, so the leading blanks are cut before joining.
  const std::size_t first = figure.find_first_not_of(' ');
  text += first == std::string::npos ? figure : figure.substr(first);
  if (a.Scaled() != 0) text += "/" + std::to_string(a.RoundTo(0).Scaled() / Currency::kScale);
  return text;
}

// Works on the characters without a numeric conversion, so long codes cannot overflow: "-007"
// gives "-7", "-0" and "12A" give "0".
std::string ConvertirCodigo(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return "0";
  for (std::size_t j = i; j < text.size(); ++j) {
    if (std::isdigit(static_cast<unsigned char>(text[j])) == 0) return "0";
  }
  const std::size_t nonzero = text.find_first_not_of('0', i);
  if (nonzero == std::string::npos) return "0";
  return (negative ? "-" : "") + text.substr(nonzero);
}

std::string ToStoredDate(const std::string& date) {
  TDateTime value;
  if (!TryStrToDate(date, value)) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::string CodificarFecha(int mode, const std::string& text) {
  if (mode == 0) {
    TDateTime value;
    // The working date is parsed only when the text fails; if both fail the result is empty.
    if (!TryStrToDate(text, value) && !TryStrToDate(Settings().FechaSistema, value)) return {};
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char out[16];
    std::snprintf(out, sizeof out, "%02d%02d%04d", day, month, year);
    return out;
  }
  TDateTime value;
  // The digit check comes first so that stoi cannot throw. "20240305" splits into 2024, 3 and 5;
  // "20240231" is no date and falls through to the working date.
  if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
      TryEncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2)), value)) {
    return DateToStr(value);
  }
  return Settings().FechaSistema;
}

std::string FormateaFechaProceso() { return ToStoredDate(Settings().FechaSistema); }
