// The "Desde" and "Hasta" of a run (rule 5): whole days, an empty Desde is
// the period's first day (Dll_InitPeriodo) and an empty Hasta its last
// (Dll_FinPeriodo). Texts are read in Dll_ActualFormatoFecha (month first
// with Dll_FechaInglesActivada); a two-digit year is of this century.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "reports/runner/report_block.h"
#include "reports/runner/report_content.h"

// A date text of the block as a day number (QDate's Julian day); nothing
// when it is not a date.
std::optional<int64_t> ParseReportDate(std::string_view text, std::string_view format, bool month_first);

// Both dates of the run; nothing, with the offending text in `wrong`, when
// one of them is not a date.
std::optional<TReportDates> ReadReportDates(const TReportBlock& block, std::size_t desde, std::size_t hasta,
                                            std::string& wrong);

// Whether a row's date-time (a QDate Julian day and the time of day) is in
// the run's days: ≥ Desde 00:00 and < Hasta + 1 day.
inline bool InReportDays(const TReportDates& dates, int64_t day) { return day >= dates.Desde && day <= dates.Hasta; }
