// Scheduled events: the due rules, the server's check and launch, and the
// thread that runs one event through the engine's scheduled-event hook.
#include "engine/remote/scheduled_events.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <system_error>

#include "engine/remote/data_server.h"
#include "engine/remote/server_log.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/iso_dates.h"

namespace nuxtor {

namespace {

constexpr int64_t kMsPerDay = kMSecsPerDay;

// The date-time as day number and milliseconds of the day; false for a
// value outside years 1-9999 or not a number, which no rule can place.
bool StampOf(double value, TTimeStamp& stamp) {
  int32_t year = 0, month = 0, day = 0;
  if (!TryDecodeDate(value, year, month, day)) return false;
  stamp = DateTimeToTimeStamp(value);
  return true;
}

int64_t MillisecondsOf(const TTimeStamp& stamp) { return int64_t{stamp.Date} * kMsPerDay + stamp.Time; }

// Flags are one byte each; a flag the setting does not hold is clear.
bool FlagSet(const std::string& flags, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < flags.size() && flags[static_cast<size_t>(index)] != 0;
}

int32_t ByteOf(const std::string& value) { return value.empty() ? 0 : static_cast<uint8_t>(value[0]); }

// The day rule of a monthly event: 1-31 a day of the month, 32-36 an
// occurrence of its weekday; anything else never matches.
bool DayRuleHolds(const TServerEvent& event, double now, int32_t day_of_month) {
  const int32_t code = ByteOf(event.DayOfMonth);
  if (code >= 1 && code <= 31) return code == day_of_month;
  return IsDayofMonth(now, code, ByteOf(event.DayOfWeek));
}

std::string EventText(std::string_view name, std::string_view what) {
  return "Scheduled event " + std::string(name) + std::string(what);
}

}  // namespace

bool IsScheduledEventDue(const TServerEvent& event, double now) {
  TTimeStamp today, start_date, end_date, start_time, end_time, last_run;
  if (!StampOf(now, today) || !StampOf(event.StartDate, start_date) || !StampOf(event.EndDate, end_date) ||
      !StampOf(event.StartTime, start_time) || !StampOf(event.EndTime, end_time) ||
      !StampOf(event.LastRun, last_run)) {
    return false;
  }
  // Every run type needs both windows.
  if (today.Date < start_date.Date || today.Date > end_date.Date) return false;
  if (today.Time < start_time.Time || today.Time > end_time.Time) return false;

  switch (event.RunType) {
    case rtOnce:
      return event.LastRun == 0;
    case rtMonthly: {
      int32_t year = 0, month = 0, day = 0;
      TryDecodeDate(now, year, month, day);
      if (!FlagSet(event.Months, month - 1) || !DayRuleHolds(event, now, day)) return false;
      // Once a day: every check inside the window would start it again.
      const int64_t window_opened = int64_t{today.Date} * kMsPerDay + start_time.Time;
      return MillisecondsOf(last_run) < window_opened;
    }
    case rtMinute:
    case rtHourly:
    case rtDaily:
    case rtWeekly:
      break;
    default:
      return false;
  }
  // A last run in the future is never due, even where it truncates to 0 units.
  if (MillisecondsOf(last_run) > MillisecondsOf(today)) return false;
  int64_t elapsed = 0;
  switch (event.RunType) {
    case rtMinute:
      elapsed = GetMinutesBetween(event.LastRun, now);
      break;
    case rtHourly:
      elapsed = GetHoursBetween(event.LastRun, now);
      break;
    case rtDaily:
      elapsed = GetDaysBetween(event.LastRun, now);
      break;
    default:
      // Flags run Sunday to Saturday; DayOfWeek gives 1 for Sunday.
      if (!FlagSet(event.Days, DayOfWeek(now) - 1)) return false;
      elapsed = GetWeeksBetween(event.LastRun, now);
      break;
  }
  return elapsed >= event.Interval;
}

// ---- The run thread ---------------------------------------------------------------

TScheduledEventThread::TScheduledEventThread(TDatabaseServer* server, std::string event_name)
    : FDataServer(server), FEventName(std::move(event_name)) {}

TScheduledEventThread::~TScheduledEventThread() { Join(); }

void TScheduledEventThread::Start() {
  FThread = std::thread([this] { Execute(); });
}

void TScheduledEventThread::Join() {
  if (FThread.joinable()) FThread.join();
}

void TScheduledEventThread::Execute() {
  // Events never compete with the connections' requests.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
  TServerConfiguration& config = FDataServer->Config();
  try {
    FDataServer->Log(lcInformation, leScheduledEvent, EventText(FEventName, " started"));
    bool completed = false;
    FDataServer->Engine()->ServerScheduledEvent(FEventName, completed);
    if (completed) {
      config.ModifyEventLastRun(FEventName);
      FDataServer->Log(lcInformation, leScheduledEvent, EventText(FEventName, " completed"));
    } else {
      FDataServer->Log(lcWarning, leScheduledEvent, EventText(FEventName, " did not complete"));
    }
  } catch (const std::exception& error) {
    FDataServer->Log(lcError, leScheduledEvent, EventText(FEventName, " error [" + ErrorTextInCodePage(error) + "]"));
  } catch (...) {
    FDataServer->Log(lcError, leScheduledEvent, EventText(FEventName, " error [unknown exception]"));
  }
  config.ModifyEventInProgress(FEventName, false);
  FFinished = true;
}

// ---- The server's side --------------------------------------------------------------

void TDatabaseServer::CheckForScheduledEvents(double now) {
  TNameList names;
  FConfiguration->GetEventList(names);
  for (const std::string& name : names) {
    TServerEvent event;
    if (!FConfiguration->GetEvent(name, event) || event.InProgress) continue;
    if (IsScheduledEventDue(event, now)) LaunchScheduledEvent(name, now);
  }
}

bool TDatabaseServer::LaunchScheduledEvent(std::string_view event_name, double now) {
  std::lock_guard lock(FScheduledEventSection);
  // Runs that ended are joined here, so the list holds only live ones.
  for (auto it = FEventThreads.begin(); it != FEventThreads.end();) {
    if ((*it)->Finished()) {
      it = FEventThreads.erase(it);
    } else {
      ++it;
    }
  }
  if (FEventsStopped) return false;
  TServerEvent event;
  if (!FConfiguration->GetEvent(event_name, event) || event.InProgress) return false;
  FConfiguration->ModifyEventInProgress(event_name, true, now);
  bool added = false;
  try {
    FEventThreads.push_back(std::make_unique<TScheduledEventThread>(this, std::string(event_name)));
    added = true;
    FEventThreads.back()->Start();
  } catch (const std::exception& error) {
    // No thread to run it (out of threads or memory): the event stays due.
    if (added) FEventThreads.pop_back();
    FConfiguration->ModifyEventInProgress(event_name, false);
    Log(lcError, leScheduledEvent, EventText(event_name, " error [" + ErrorTextInCodePage(error) + "]"));
    return false;
  }
  return true;
}

void TDatabaseServer::WaitForScheduledEvents() {
  std::list<std::unique_ptr<TScheduledEventThread>> threads;
  {
    std::lock_guard lock(FScheduledEventSection);
    threads.swap(FEventThreads);
  }
  for (const auto& thread : threads) thread->Join();
}

void TDatabaseServer::SetScheduledEventTimerInterval(uint32_t milliseconds) {
  FScheduledEventTimer.SetInterval(milliseconds);
}

void TDatabaseServer::StopScheduledEvents() {
  {
    std::lock_guard lock(FScheduledEventSection);
    FEventsStopped = true;
  }
  // A check under way launches nothing now; the timer starts no new one.
  FScheduledEventTimer.SetEnabled(false);
  WaitForScheduledEvents();
}

}  // namespace nuxtor
