/*
 * Builds the format settings of a locale and keeps one process-wide record of them. Readers take a
 * shared pointer to an immutable record, and a change swaps in a new record under a mutex. A
 * temporary change goes through the scope class, which holds the engine's locale section while it
 * saves, replaces and later restores the record. The mutex guards just the pointer, so plain
 * readers do not wait for the section.
 */
#include "engine/storage/locale_settings.h"

#include <atomic>
#include <mutex>

#include "engine/storage/data_engine.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {
namespace {

constexpr std::array<const char*, 12> kEnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kEnglishLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kEnglishShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kEnglishLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                         "Thursday", "Friday", "Saturday"};

// A null and an empty text both count as not given, so a locale cannot ask for an empty item
// through this function.
std::string TextOr(const char* text, const char* fallback) {
  return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

char CharOr(char value, char fallback) { return value != '\0' ? value : fallback; }

// The fallback works name by name: a locale that leaves out one month gets the English name for
// that month and keeps its own for the others.
template <size_t N>
void CopyNames(std::array<std::string, N>& target, const char* const (&source)[N],
               const std::array<const char*, N>& fallback) {
  for (size_t i = 0; i < N; ++i) target[i] = TextOr(source[i], fallback[i]);
}

template <size_t N>
void CopyNames(std::array<std::string, N>& target, const std::array<const char*, N>& source) {
  for (size_t i = 0; i < N; ++i) target[i] = source[i];
}

TLocaleSettings AnsiDefaults() {
  TLocaleSettings settings;
  GetDefaultLocaleSettings(0, settings);
  return settings;
}

// The process-wide settings. Replaced as a whole, never changed in place, so
// a snapshot stays consistent while a reader holds it.
std::mutex& CurrentMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns the shared pointer itself by reference, so callers hold CurrentMutex for as long as they
// read or assign it. The first call builds the record from locale 0.
std::shared_ptr<const TLocaleSettings>& Current() {
  static std::shared_ptr<const TLocaleSettings> current = std::make_shared<const TLocaleSettings>(AnsiDefaults());
  return current;
}

// Kept apart from the settings record, so TLocaleFormatScope neither saves nor restores it.
std::atomic<int32_t> century_window{50};

}  // namespace

void GetDefaultLocaleSettings(int32_t locale_id, TLocaleSettings& settings) {
  // Clears whatever the caller's record held before, so the result depends on the locale alone.
  settings = TLocaleSettings();
  if (locale_id == 0) {
    settings.CurrencyString.clear();
    settings.CurrencyFormat = 0;
    settings.NegCurrFormat = 0;
    settings.ThousandSeparator = ',';
    settings.DecimalSeparator = '.';
    settings.CurrencyDecimals = 2;
    settings.DateSeparator = '-';
    settings.ShortDateFormat = "yyyy-mm-dd";
    settings.LongDateFormat = "dddd, mmmm dd, yyyy";
    settings.TimeSeparator = ':';
    settings.TimeAMString = "AM";
    settings.TimePMString = "PM";
    settings.ShortTimeFormat = "hh:mm";
    settings.LongTimeFormat = "hh:mm:ss";
    CopyNames(settings.ShortMonthNames, kEnglishShortMonths);
    CopyNames(settings.LongMonthNames, kEnglishLongMonths);
    CopyNames(settings.ShortDayNames, kEnglishShortDays);
    CopyNames(settings.LongDayNames, kEnglishLongDays);
    return;
  }
  // An unknown locale gives nothing: every item takes the engine default.
  static constexpr TLocaleDefaults kNothing = {};
  const TLocaleTableEntry* entry = FindLocaleTableEntry(static_cast<uint32_t>(locale_id));
  const TLocaleDefaults& own = entry != nullptr ? *entry->Defaults : kNothing;
  settings.CurrencyString = TextOr(own.CurrencyString, "$");
  settings.CurrencyFormat = own.CurrencyFormat;
  settings.NegCurrFormat = own.NegCurrFormat;
  settings.ThousandSeparator = CharOr(own.ThousandSeparator, ',');
  settings.DecimalSeparator = CharOr(own.DecimalSeparator, '.');
  // Zero decimals is a valid value of a shipped locale, so the test is whether the locale was
  // found, not whether the number is zero. The empty defaults would otherwise give an unknown
  // locale 0 instead of 2.
  settings.CurrencyDecimals = entry != nullptr ? own.CurrencyDecimals : 2;
  settings.DateSeparator = CharOr(own.DateSeparator, '/');
  settings.ShortDateFormat = TextOr(own.ShortDateFormat, "M/d/yyyy");
  settings.LongDateFormat = TextOr(own.LongDateFormat, "dddd, MMMM dd, yyyy");
  settings.TimeSeparator = CharOr(own.TimeSeparator, ':');
  settings.TimeAMString = TextOr(own.TimeAMString, "AM");
  settings.TimePMString = TextOr(own.TimePMString, "PM");
  // With both flags set the times become "hh:mm" and "hh:mm:ss". An unknown locale has both clear
  // and gets "h:mm AMPM" and "h:mm:ss AMPM".
  const std::string hour = own.HourLeadingZero ? "hh" : "h";
  const std::string suffix = own.Clock24 ? "" : " AMPM";
  settings.ShortTimeFormat = hour + ":mm" + suffix;
  settings.LongTimeFormat = hour + ":mm:ss" + suffix;
  CopyNames(settings.ShortMonthNames, own.ShortMonthNames, kEnglishShortMonths);
  CopyNames(settings.LongMonthNames, own.LongMonthNames, kEnglishLongMonths);
  CopyNames(settings.ShortDayNames, own.ShortDayNames, kEnglishShortDays);
  CopyNames(settings.LongDayNames, own.LongDayNames, kEnglishLongDays);
}

void GetLocaleSettings(TLocaleSettings& settings) { settings = *FormatSettings(); }

void SetLocaleSettings(const TLocaleSettings& settings) {
  // The copy is made before the mutex is taken, which keeps the locked part short; if copying
  // throws, the current record stays in force.
  auto replacement = std::make_shared<const TLocaleSettings>(settings);
  std::lock_guard<std::mutex> guard(CurrentMutex());
  Current() = std::move(replacement);
}

std::shared_ptr<const TLocaleSettings> FormatSettings() {
  // The returned pointer is copied while the mutex is still held. It then keeps its record alive
  // even after a later replacement.
  std::lock_guard<std::mutex> guard(CurrentMutex());
  return Current();
}

void LockLocaleSettings() { DataEngine()->LocaleSection().lock(); }
void UnlockLocaleSettings() { DataEngine()->LocaleSection().unlock(); }

int32_t TwoDigitYearCenturyWindow() { return century_window.load(); }
void SetTwoDigitYearCenturyWindow(int32_t window) { century_window.store(window); }

// The section is taken before the old settings are read, so no other scope can change them between
// saving and replacing.
TLocaleFormatScope::TLocaleFormatScope(int32_t locale_id) {
  LockLocaleSettings();
  try {
    GetLocaleSettings(saved_);
    TLocaleSettings table_settings;
    GetDefaultLocaleSettings(locale_id, table_settings);
    SetLocaleSettings(table_settings);
  } catch (...) {
    UnlockLocaleSettings();
    throw;
  }
}

TLocaleFormatScope::~TLocaleFormatScope() {
  // Restoring comes before leaving the section; otherwise the next scope could save this one's
  // temporary settings as its own. Settings made by others during the scope are overwritten here.
  SetLocaleSettings(saved_);
  UnlockLocaleSettings();
}

}  // namespace nuxtor
