// Format settings of a locale and the process-wide format settings that the
// engine's text forms of dates, times and numbers read.
//
// Invariants:
//  1. The process-wide settings start as the defaults of locale 0 and change
//     only through SetLocaleSettings.
//  2. A reader always sees one whole settings record (FormatSettings hands
//     out an immutable snapshot), never half of a change.
//  3. Whoever changes the settings for a while (TLocaleFormatScope) holds the
//     locale section from saving the old ones to restoring them, so two such
//     changes never interleave.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace nuxtor {

struct TLocaleSettings {
  std::string CurrencyString;
  int32_t CurrencyFormat = 0;
  int32_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  int32_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = ':';
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first
};

// Fills `settings` with the defaults of a locale: locale 0 its fixed values
// (short date "yyyy-mm-dd", separator "-", no currency text); a shipped
// locale its own values with the engine defaults where it gives none; an
// unknown locale the engine defaults alone.
void GetDefaultLocaleSettings(int32_t locale_id, TLocaleSettings& settings);

// Copies the process-wide format settings into `settings`.
void GetLocaleSettings(TLocaleSettings& settings);
// Makes `settings` the process-wide format settings.
void SetLocaleSettings(const TLocaleSettings& settings);
// The current process-wide settings; stays valid (and unchanged) while held.
std::shared_ptr<const TLocaleSettings> FormatSettings();

// Enter and leave the engine's locale section (re-entrant for the owning
// thread).
void LockLocaleSettings();
void UnlockLocaleSettings();

// The two-digit year window of date reading (50 unless changed): a two-digit
// year lands in the century that keeps it within window years before the
// current year and 100 - window years after it.
int32_t TwoDigitYearCenturyWindow();
void SetTwoDigitYearCenturyWindow(int32_t window);

// Holds the locale section and makes the defaults of `locale_id` the
// process-wide settings; the destructor restores the saved settings and
// leaves the section, on every path.
class TLocaleFormatScope {
 public:
  explicit TLocaleFormatScope(int32_t locale_id);
  ~TLocaleFormatScope();
  TLocaleFormatScope(const TLocaleFormatScope&) = delete;
  TLocaleFormatScope& operator=(const TLocaleFormatScope&) = delete;

 private:
  TLocaleSettings saved_;  // the settings in force before the scope
};

}  // namespace nuxtor
