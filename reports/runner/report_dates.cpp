/*
 * Turns the two date texts of a report's block into day numbers, and those back into display
 * texts. ReadReportDates reads the date format and the month-first flag once and resolves both
 * ends by the same steps: the field, then the period's bound, then an open end. The first text
 * that does not parse ends the reading and is handed back to the caller.
 */
#include "reports/runner/report_dates.h"

#include <QDate>
#include <cctype>
#include <vector>

namespace {

using namespace dll_block;

// The casts matter: std::isspace is undefined for negative char values, which UTF-8 bytes above
// 127 can be.
std::string Trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

std::string DisplayText(int64_t day, bool month_first) {
  return QDate::fromJulianDay(day).toString(month_first ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"))
      .toStdString();
}

}  // namespace

std::optional<int64_t> ParseReportDate(std::string_view text, std::string_view format, bool month_first) {
  std::vector<int> parts;
  std::string digits;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
      // At most four digits a part keeps std::stoi in range and turns away dates without
      // separators, such as "01022024".
      if (digits.size() > 4) return std::nullopt;
    } else if (c == '/' || c == '-' || c == '.') {
      // Rejects a leading or doubled separator, as in "1//2024"; a trailing one is caught after
      // the loop.
      if (digits.empty()) return std::nullopt;
      parts.push_back(std::stoi(digits));
      digits.clear();
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  parts.push_back(std::stoi(digits));
  if (parts.size() != 3) return std::nullopt;
  // The order of day and month in the format; the year is last unless the
  // format puts it first.
  const std::string lower = [&format] {
    std::string out;
    for (const char c : format) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }();
  const std::size_t d = lower.find('d'), m = lower.find('m'), y = lower.find('y');
  int day = 0, month = 0, year = 0;
  // With "yyyy-mm-dd", "2024-03-05" gives year 2024, month 3, day 5.
  if (y != std::string::npos && d != std::string::npos && m != std::string::npos && y < d && y < m) {
    year = parts[0];
    month = m < d ? parts[1] : parts[2];
    day = m < d ? parts[2] : parts[1];
  } else {
    // The flag decides alone when the format lacks a day or a month, and below it also overrides a
    // day-first format: under "dd/mm/yyyy", "03/04/2024" is 3 April, but 4 March with the flag
    // set.
    const bool month_leads = (d != std::string::npos && m != std::string::npos) ? m < d : month_first;
    month = month_leads || month_first ? parts[0] : parts[1];
    day = month_leads || month_first ? parts[1] : parts[0];
    year = parts[2];
  }
  // "24" becomes 2024 and "99" becomes 2099; a three-digit year stays as typed.
  if (year < 100) year += 2000;
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;
  return date.toJulianDay();
}

std::optional<TReportDates> ReadReportDates(const TReportBlock& block, std::size_t desde, std::size_t hasta,
                                            std::string& wrong) {
  const std::string format = block.Text(Dll_ActualFormatoFecha);
  const bool month_first = block.Flag(Dll_FechaInglesActivada);
  auto read = [&](std::size_t field, std::size_t period, int64_t open_end) -> std::optional<int64_t> {
    std::string text = Trimmed(block.Text(field));
    if (text.empty()) text = Trimmed(block.Text(period));
    // With field and period both blank the range stays open on this side, from 1900 or up to 9999.
    if (text.empty()) return open_end;
    const auto day = ParseReportDate(text, format, month_first);
    if (!day) wrong = text;
    return day;
  };
  TReportDates dates;
  const auto from = read(desde, Dll_InitPeriodo, QDate(1900, 1, 1).toJulianDay());
  if (!from) return std::nullopt;
  const auto to = read(hasta, Dll_FinPeriodo, QDate(9999, 12, 31).toJulianDay());
  if (!to) return std::nullopt;
  dates.Desde = *from;
  dates.Hasta = *to;
  dates.DesdeText = DisplayText(dates.Desde, month_first);
  dates.HastaText = DisplayText(dates.Hasta, month_first);
  return dates;
}
