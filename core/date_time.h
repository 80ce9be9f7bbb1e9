// TDateTime: a date and time as days since 1899-12-30 (the fraction is the
// time of day), the representation the tables and records store.
#pragma once

#include <cstdint>

using TDateTime = double;

// The date y-m-d as a whole TDateTime. Returns false for an impossible date
// (years 1..9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// As TryEncodeDate, raising std::invalid_argument on an impossible date.
TDateTime EncodeDate(int year, int month, int day);
// Splits the date part of `value`.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The time h:m:s.ms as a fraction of a day. Returns false when out of range.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// Splits the time part of `value`, rounded to the millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime value);
// The date part and the time part of `value`.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
