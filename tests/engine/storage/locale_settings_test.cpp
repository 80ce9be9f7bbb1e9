/*
 * Checks which date, number, money and name texts a locale identifier yields, and that a temporary
 * change of the process's format settings is undone. GetDefaultLocaleSettings fills a caller's
 * struct, which is reused here from one locale to the next, so each call has to overwrite what the
 * last one left. The scope test compares the current settings before and after a
 * TLocaleFormatScope.
 */
#include "engine/storage/locale_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nuxtor {
namespace {

TEST(LocaleSettings, DefaultsOfAnsiStandard) {
  TLocaleSettings s;
  GetDefaultLocaleSettings(0, s);
  EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(s.DateSeparator, '-');
  EXPECT_EQ(s.CurrencyString, "");
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  // Month and day arrays count from 0, so index 4 is the fifth month.
  EXPECT_EQ(s.LongMonthNames[4], "May");
  EXPECT_EQ(s.ShortMonthNames[4], "May");
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
}

TEST(LocaleSettings, DefaultsOfShippedAndUnknownLocales) {
  TLocaleSettings s;
  GetDefaultLocaleSettings(8202, s);
  EXPECT_EQ(s.CurrencyString, "Bs");
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_EQ(s.ThousandSeparator, '.');
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(s.TimeAMString, "a.m.");
  EXPECT_EQ(s.ShortTimeFormat, "hh:mm AMPM");
  EXPECT_EQ(s.LongMonthNames[0], "enero");
  EXPECT_EQ(s.LongDayNames[0], "domingo");  // Sunday first
  EXPECT_EQ(s.LongDayNames[3], "mi\xE9rcoles");

  // German gives no AM/PM texts: the defaults stand in. 24-hour clock.
  GetDefaultLocaleSettings(1031, s);
  // The euro sign is the single byte 0x80 in Windows-1252.
  EXPECT_EQ(s.CurrencyString, "\x80");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(s.LongMonthNames[2], "M\xE4rz");

  // Spain writes hours without a leading zero.
  GetDefaultLocaleSettings(1034, s);
  EXPECT_EQ(s.ShortTimeFormat, "h:mm");

  // Locale 1036 comes back with US conventions, month first and a 12-hour clock, and none of the
  // Spanish values from the call before remain.
  GetDefaultLocaleSettings(1036, s);
  EXPECT_EQ(s.CurrencyString, "$");
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(s.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(s.LongDayNames[6], "Saturday");
}

TEST(LocaleSettings, FormatScopeRestoresOnEveryPath) {
  TLocaleSettings before;
  GetLocaleSettings(before);
  const auto snapshot = FormatSettings();
  try {
    TLocaleFormatScope scope(8202);
    EXPECT_EQ(FormatSettings()->DecimalSeparator, ',');
    // A snapshot taken before keeps its values.
    EXPECT_EQ(snapshot->DecimalSeparator, before.DecimalSeparator);
    // Leaving by an exception destroys the scope during unwinding, so the settings are already
    // restored when they are read below.
    throw std::runtime_error("conversion failed");
  } catch (const std::runtime_error&) {
  }
  TLocaleSettings after;
  GetLocaleSettings(after);
  EXPECT_EQ(after.DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(after.ShortDateFormat, before.ShortDateFormat);
}

}  // namespace
}  // namespace nuxtor
