/*
 * Tells whether a text reads as a boolean, number, date or time by running the reader that would
 * convert it and turning its conversion error into false. The value is discarded, so a caller who
 * needs it reads the text again. The NonAnsi checks take their formats from the process settings,
 * and those that involve a time try the long time format before the short one.
 */
#include "engine/storage/text_form_checks.h"

#include "engine/storage/convert_error.h"
#include "engine/storage/locale_settings.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

// True when `read` returns instead of raising the conversion error.
template <typename Reader>
bool Accepts(Reader read) {
  try {
    read();
    return true;
  } catch (const EConvertError&) {
    // Other exceptions, such as running out of memory, still reach the caller.
    return false;
  }
}

}  // namespace

bool IsABoolean(std::string_view text) { return Accepts([&] { StrToAnsiBoolean(text); }); }
bool IsAFloat(std::string_view text) { return Accepts([&] { StrToAnsiFloat(text); }); }
bool IsABCD(std::string_view text) { return Accepts([&] { StrToAnsiCurr(text); }); }
bool IsADate(std::string_view text) { return Accepts([&] { StrToAnsiDate(text); }); }
bool IsADateTime(std::string_view text) { return Accepts([&] { StrToAnsiDateTime(text); }); }
bool IsATime(std::string_view text) { return Accepts([&] { StrToAnsiTime(text); }); }

bool IsADateNonAnsi(std::string_view text) {
  const auto settings = FormatSettings();
  return Accepts([&] { FormatStrToDate(text, settings->ShortDateFormat); });
}

bool IsATimeNonAnsi(std::string_view text) {
  const auto settings = FormatSettings();
  return Accepts([&] { FormatStrToTime(text, settings->LongTimeFormat); }) ||
         Accepts([&] { FormatStrToTime(text, settings->ShortTimeFormat); });
}

bool IsADateTimeNonAnsi(std::string_view text) {
  // FormatStrToDateTime refuses a text without a blank, so a date alone is tried here first.
  if (IsADateNonAnsi(text)) return true;
  const auto settings = FormatSettings();
  return Accepts([&] { FormatStrToDateTime(text, settings->ShortDateFormat, settings->LongTimeFormat); }) ||
         Accepts([&] { FormatStrToDateTime(text, settings->ShortDateFormat, settings->ShortTimeFormat); });
}

}  // namespace nuxtor
