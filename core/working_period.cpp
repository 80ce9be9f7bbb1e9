/*
 * Decides whether a date may be used with the open period and tells the user why not. The period
 * itself is checked first, then the working date, then the given date; the first failure ends the
 * call, so at most one message is shown.
 */
#include "core/working_period.h"

#include <string>

#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"

namespace {

// Both ends belong to the period: from the 1st to the 31st, both those days pass. Empty or
// unreadable text counts as outside.
bool InPeriod(std::string_view text, TDateTime start, TDateTime end) {
  TDateTime date = 0;
  return !text.empty() && TryStrToDate(text, date) && date >= start && date <= end;
}

}  // namespace

bool FechaPeriodoNoOk(bool force, std::string_view date, bool validate) {
  const TKelvoSettings& settings = Settings();
  TDateTime start = 0;
  TDateTime end = 0;
  // An unreadable period is as unusable as a missing one.
  if (settings.FechaInitPeriodo.empty() || settings.FechaFinPeriodo.empty() ||
      !TryStrToDate(settings.FechaInitPeriodo, start) || !TryStrToDate(settings.FechaFinPeriodo, end)) {
    UsersMessage(82);
    return true;
  }
  const std::string period =
      settings.NamePeriodo + " del " + settings.FechaInitPeriodo + " al " + settings.FechaFinPeriodo;
  if (validate && !InPeriod(settings.FechaSistema, start, end)) {
    MessageDlg(" La fecha actual del sistema " + settings.FechaSistema + " no corresponde al período actual\n" +
                   " en curso : " + period,
               mtWarning, mbOK);
    return true;
  }
  if (force && !InPeriod(date, start, end)) {
    MessageDlg(" La fecha actual de la transacción " + std::string(date) + " no corresponde al período \n" +
                   "en curso " + period,
               mtWarning, mbOK);
    return true;
  }
  return false;
}
