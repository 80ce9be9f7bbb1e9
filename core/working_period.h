// The check of a date against the open period (FechaInitPeriodo …
// FechaFinPeriodo of the settings), which windows run before they accept a
// document.
#pragma once

#include <string_view>

// True when the date is not acceptable; the user has then been told why.
// A missing or unreadable period shows system message 82 whatever the flags.
// With `validate`, a working date FechaSistema outside the period is refused;
// with `force`, a `date` that is empty or outside the period is refused.
// Otherwise false.
bool FechaPeriodoNoOk(bool force, std::string_view date, bool validate);
