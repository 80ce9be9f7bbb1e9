/*
 * Passes date and time work to the engine's calendar and adds the program's own handling of
 * failures: the Encode functions throw, while the Try functions return false.
 */
#include "core/date_time.h"

#include <cmath>
#include <stdexcept>

#include "engine/storage/date_time_parts.h"

// The calendar is the engine's: tables and the program must agree on every
// day number.

bool IsLeapYear(int year) { return nuxtor::IsLeapYear(year); }

int DaysInMonth(int year, int month) {
  // An impossible month is answered with 0 here and does not reach the engine.
  if (month < 1 || month > 12) return 0;
  return nuxtor::DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) { return nuxtor::TryEncodeDate(year, month, day, out); }

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value)) throw std::invalid_argument("Fecha inválida");
  return value;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // A value the engine cannot split gives 0/0/0 and no exception, so callers can test the year for
  // 0.
  if (!nuxtor::TryDecodeDate(value, year, month, day)) year = month = day = 0;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
  return nuxtor::TryEncodeTime(hour, minute, second, millisecond, out);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime value;
  if (!TryEncodeTime(hour, minute, second, millisecond, value)) throw std::invalid_argument("Hora inválida");
  return value;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  nuxtor::DecodeTime(value, hour, minute, second, millisecond);
}

int DayOfWeek(TDateTime value) { return nuxtor::DayOfWeek(value); }

// Truncation goes toward zero: 45292.75 gives 45292, and -1.25 gives -1.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }

// Splitting and encoding again gives a clean fraction at whole milliseconds, without the rounding
// noise that subtracting the day number would leave.
TDateTime TimeOf(TDateTime value) {
  int hour, minute, second, millisecond;
  DecodeTime(value, hour, minute, second, millisecond);
  return EncodeTime(hour, minute, second, millisecond);
}
