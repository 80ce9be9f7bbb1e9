// "Is this text a ...?" checks of the engine's value texts: they answer
// whether the matching reader accepts the whole text, never raise.
#pragma once

#include <string_view>

namespace nuxtor {

// The ANSI text forms (text_forms.h): "True"/"False", "." numbers,
// year-month-day dates, 24/12-hour times.
bool IsABoolean(std::string_view text);
bool IsAFloat(std::string_view text);
// A number that fits a currency value exactly enough (four decimals).
bool IsABCD(std::string_view text);
bool IsADate(std::string_view text);
bool IsADateTime(std::string_view text);
bool IsATime(std::string_view text);

// The process-wide locale formats (short date format; long or short time
// format; date alone or date, blank, time).
bool IsADateNonAnsi(std::string_view text);
bool IsADateTimeNonAnsi(std::string_view text);
bool IsATimeNonAnsi(std::string_view text);

}  // namespace nuxtor
