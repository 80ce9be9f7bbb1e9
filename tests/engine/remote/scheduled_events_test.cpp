// Scheduled events: the due rules over fixed times, runs on an in-process
// server whose clock and hook the test drives, and nxserver running real
// event programs.
#include "engine/remote/scheduled_events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_log.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/date_time_parts.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;

namespace {

// A moment is a count of days: the whole part is the date and the fraction the time. Day zero is
// 30 December 1899, so that date with 06:00 gives 0.25, a bare time of day.
double At(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
          int32_t millisecond = 0) {
  double date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, millisecond, time));
  return date + time;
}

// A bare time of day just under 1, the last millisecond that still belongs to the day.
const double kEndOfDay = At(1899, 12, 30, 23, 59, 59, 999);

// Every day, every month, all of 2026, the whole day.
TServerEvent EventOf(uint8_t run_type, int32_t interval, double last_run) {
  TServerEvent event;
  event.RunType = run_type;
  event.StartDate = At(2026, 1, 1);
  event.EndDate = At(2026, 12, 31);
  event.StartTime = 0;
  event.EndTime = kEndOfDay;
  // The unit follows the run type: days for a daily event, minutes for rtMinute, hours for
  // rtHourly.
  event.Interval = interval;
  // Flags are bytes of value 1 or 0, not the digits '1' and '0'.
  event.Days = std::string(7, '\1');
  event.Months = std::string(12, '\1');
  event.DayOfMonth = std::string(1, '\0');
  event.DayOfWeek = std::string(1, '\0');
  event.LastRun = last_run;
  return event;
}

// With the end time left at the end of the day, the window runs from 02:00 to midnight, and one
// whole day must pass between runs.
TServerEvent DailyAtTwo(double last_run) {
  TServerEvent event = EventOf(rtDaily, 1, last_run);
  event.StartTime = At(1899, 12, 30, 2, 0);
  return event;
}

// Only Mondays (flags run Sunday to Saturday).
TServerEvent WeeklyOnMondays(int32_t interval) {
  TServerEvent event = EventOf(rtWeekly, interval, 0);
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and be empty. Index 1 is Monday.
  event.Days = std::string("\0\1\0\0\0\0\0", 7);
  return event;
}

// The first Monday (code 32, weekday 2) of March, 08:00 to 18:00.
TServerEvent FirstMondayOfMarch(double last_run) {
  TServerEvent event = EventOf(rtMonthly, 0, last_run);
  event.Months = std::string(12, '\0');
  // The month flags count from 0, so index 2 is March.
  event.Months[2] = 1;
  // Values such as 15 name a day of the month, while 32 asks for the first weekday of the kind
  // given in DayOfWeek. That field counts from 1 at Sunday, so Monday is 2 here but index 1 in the
  // Days flags.
  event.DayOfMonth = std::string(1, char(32));
  event.DayOfWeek = std::string(1, char(2));
  event.StartTime = At(1899, 12, 30, 8, 0);
  event.EndTime = At(1899, 12, 30, 18, 0);
  return event;
}

// The due rule is called with an explicit "now", so neither a server nor the clock takes part and
// each row gives the same answer on every run.
TEST(ScheduledEventDueTest, RulesOfEachRunTypeOverFixedTimes) {
  struct Case {
    const char* what;
    TServerEvent event;
    double now;
    bool due;
  };
  const double ran_at_two = At(2026, 3, 10, 2, 0);
  // DayOfWeek stays at Monday although 15 March 2026 is a Sunday. The event is still expected to
  // be due, which shows that the weekday does not matter for a plain day number.
  TServerEvent on_the_15th = FirstMondayOfMarch(0);
  on_the_15th.DayOfMonth = std::string(1, char(15));
  TServerEvent code_37 = FirstMondayOfMarch(0);
  code_37.DayOfMonth = std::string(1, char(37));
  TServerEvent outside_dates = EventOf(rtOnce, 0, 0);
  outside_dates.EndDate = At(2026, 3, 1);
  // Elapsed time counts in whole units: from 10:00 to 11:59:59 is 1 hour, short of an interval of
  // 2. The last run 30 seconds ahead is half a minute below zero, which truncates to 0 and would
  // satisfy interval 0, so a last run in the future must be refused on its own. The monthly row
  // with a run in March 2025 shows that the year counts too, not just the month and day.
  const Case cases[] = {
      {"daily, never run, in its window", DailyAtTwo(0), At(2026, 3, 10, 2, 0), true},
      {"daily, before its start time", DailyAtTwo(0), At(2026, 3, 10, 1, 59, 59, 999), false},
      {"daily, later the day it ran", DailyAtTwo(ran_at_two), At(2026, 3, 10, 23, 0), false},
      {"daily, next day a minute early", DailyAtTwo(ran_at_two), At(2026, 3, 11, 1, 59), false},
      {"daily, next day at 02:00", DailyAtTwo(ran_at_two), At(2026, 3, 11, 2, 0), true},
      {"daily, 23:59 of elapsed time truncates to 0 days", EventOf(rtDaily, 1, At(2026, 3, 10, 10, 30)),
       At(2026, 3, 11, 10, 29), false},
      {"weekly, Monday flag set", WeeklyOnMondays(1), At(2026, 3, 2, 12, 0), true},
      {"weekly, Tuesday flag clear", WeeklyOnMondays(1), At(2026, 3, 3, 12, 0), false},
      {"weekly, Tuesday flag clear, interval 0", WeeklyOnMondays(0), At(2026, 3, 3, 12, 0), false},
      {"monthly 32/2, first Monday in window", FirstMondayOfMarch(0), At(2026, 3, 2, 9, 0), true},
      {"monthly 32/2, first Monday before window", FirstMondayOfMarch(0), At(2026, 3, 2, 7, 59), false},
      {"monthly 32/2, second Monday", FirstMondayOfMarch(0), At(2026, 3, 9, 9, 0), false},
      {"monthly 32/2, first Monday of an unflagged month", FirstMondayOfMarch(0), At(2026, 4, 6, 9, 0), false},
      {"monthly 32/2, already ran today", FirstMondayOfMarch(At(2026, 3, 2, 8, 0)), At(2026, 3, 2, 17, 0), false},
      {"monthly 32/2, last ran the year before", FirstMondayOfMarch(At(2025, 3, 3, 8, 0)), At(2026, 3, 2, 17, 0),
       true},
      {"monthly day 15", on_the_15th, At(2026, 3, 15, 9, 0), true},
      {"monthly day 15, on the 16th", on_the_15th, At(2026, 3, 16, 9, 0), false},
      {"monthly code 37 never matches", code_37, At(2026, 3, 2, 9, 0), false},
      {"once, never run", EventOf(rtOnce, 0, 0), At(2026, 6, 1, 12, 0), true},
      {"once, with a last run", EventOf(rtOnce, 0, At(2026, 5, 1)), At(2026, 6, 1, 12, 0), false},
      {"once, after its end date", outside_dates, At(2026, 6, 1, 12, 0), false},
      {"minute, interval 0, last run 30 s ahead", EventOf(rtMinute, 0, At(2026, 6, 1, 12, 0, 30)),
       At(2026, 6, 1, 12, 0), false},
      {"minute, interval 5 after 5 minutes", EventOf(rtMinute, 5, At(2026, 6, 1, 12, 0)), At(2026, 6, 1, 12, 5),
       true},
      {"hourly, interval 2 after 1:59:59", EventOf(rtHourly, 2, At(2026, 6, 1, 10, 0)),
       At(2026, 6, 1, 11, 59, 59), false},
      {"hourly, interval 2 after 2 hours", EventOf(rtHourly, 2, At(2026, 6, 1, 10, 0)), At(2026, 6, 1, 12, 0),
       true},
      {"unknown run type", EventOf(6, 0, 0), At(2026, 6, 1, 12, 0), false},
      {"last run not a date", EventOf(rtDaily, 0, 1e300), At(2026, 6, 1, 12, 0), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the text names the
  // row that failed.
  for (const Case& c : cases) EXPECT_EQ(IsScheduledEventDue(c.event, c.now), c.due) << c.what;
}

// ---- Runs on an in-process server ----------------------------------------------------

// A server-mode engine of the test's own: listeners closed, timers stopped,
// so the test gives "now" and answers the scheduled-event hook.
class ScheduledEventServerTest : public testing::Test {
 protected:
  // How the hook ends a run: it reports completion, reports none, or throws.
  enum class Answer { Complete, Incomplete, Raise };

  void SetUp() override {
    engine_.SetIsServer(true);
    InstallDataServer(engine_);
    // The callbacks capture nothing and get the fixture back through the client pointer. Log
    // entries can arrive while a run is on another thread, so the list is guarded by the mutex.
    engine_.SetServerLogEventCallback(this, [](void* client, const TDataLogRecord& record) {
      auto* self = static_cast<ScheduledEventServerTest*>(client);
      std::lock_guard lock(self->mutex_);
      self->log_.push_back(record);
    });
    engine_.SetServerScheduledEventCallback(this, [](void* client, std::string_view name, bool& completed) {
      static_cast<ScheduledEventServerTest*>(client)->Hook(name, completed);
    });
    TServerSettings settings;
    settings.ConfigFileName = dir_.File("dbsrvr.scf");
    settings.MainPort = 0;
    settings.AdminPort = 0;
    engine_.Initialize("nuxtor.lck", settings);
    server_ = dynamic_cast<TDatabaseServer*>(engine_.Server());
    // The cast gives null when the engine's server is of another type; stopping here keeps the
    // tests from using a null pointer.
    ASSERT_NE(server_, nullptr);
    server_->SetScheduledEventTimerInterval(0);
    server_->SetDeadSessionTimerInterval(0);
  }

  void TearDown() override {
    // A test that stops at a failed ASSERT may leave the hook held. It has to be let go before the
    // engine is reset, or its run could never end.
    Release();
    engine_.Reset();
  }

  // The call is recorded and announced before the wait, so WaitForCalls can return while the run
  // is still held. Waiting gives up the mutex, which lets the test read the log and the calls
  // meanwhile. The answer is read only after the hold ends.
  void Hook(std::string_view name, bool& completed) {
    std::unique_lock lock(mutex_);
    calls_.emplace_back(name);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    if (answer_ == Answer::Raise) throw std::runtime_error("disk full");
    completed = answer_ == Answer::Complete;
  }

  // Runs the hook holds until Release.
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  bool WaitForCalls(size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so calls made earlier count as well. False means
    // that fewer than `count` calls came within 10 seconds.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
  }
  size_t Calls() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  // The scheduled-event entries of the log, as "category text".
  std::vector<std::string> EventLog() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const TDataLogRecord& record : log_) {
      // The category comes first as a number: the tests expect 0 for started and completed, 1 for
      // a run that did not complete and 2 for an error.
      if (record.EventType == leScheduledEvent) lines.push_back(std::to_string(record.Category) + " " + record.Text);
    }
    return lines;
  }
  // Asks the server's live configuration. An unknown name fails the test and gives back a default
  // event.
  TServerEvent Event(const std::string& name) {
    TServerEvent event;
    EXPECT_TRUE(server_->Config().GetEvent(name, event)) << name;
    return event;
  }

  kelvo_test::TempDir dir_;
  TDataEngine engine_;
  TDatabaseServer* server_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TDataLogRecord> log_;
  std::vector<std::string> calls_;
  bool held_ = false;
  // Tests change this without the lock, so only before the first check or after
  // WaitForScheduledEvents, when no hook is running.
  Answer answer_ = Answer::Complete;
};

TEST_F(ScheduledEventServerTest, ACompletedRunSetsTheLastRunToItsStartAndAnEventInProgressIsSkipped) {
  ASSERT_TRUE(server_->Config().AddEvent("Nightly", DailyAtTwo(0)));
  // Held before the check, since otherwise the run could finish before the test looks at
  // InProgress.
  Hold();
  server_->CheckForScheduledEvents(At(2026, 3, 10, 3, 15));
  // The check does not wait for the hook, so the test must wait until the run has entered it.
  ASSERT_TRUE(WaitForCalls(1));
  EXPECT_TRUE(Event("Nightly").InProgress);
  // Still running at the next check: not launched again, last run untouched.
  server_->CheckForScheduledEvents(At(2026, 3, 10, 3, 16));
  // Asking for the event by name is refused as well while a run of it is in progress.
  EXPECT_FALSE(server_->LaunchScheduledEvent("Nightly", At(2026, 3, 10, 3, 16)));
  EXPECT_EQ(Event("Nightly").LastRun, 0);
  Release();
  // Only after this wait are the flag, the last run and the final log entry settled.
  server_->WaitForScheduledEvents();

  EXPECT_EQ(Calls(), 1u);
  const TServerEvent after = Event("Nightly");
  EXPECT_FALSE(after.InProgress);
  // The last run is the 02:00 start of that day's window, not the 03:15 of the check. That keeps
  // the schedule from drifting: at 02:00 on the 11th a whole day has passed, while counting from
  // 03:15 would give 22 hours 45 minutes, 0 whole days.
  EXPECT_EQ(after.LastRun, At(2026, 3, 10, 2, 0));
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"0 Scheduled event Nightly started",
                                                  "0 Scheduled event Nightly completed"}));
  // The last run is stored, not only held in memory.
  auto reread = std::make_unique<TServerConfiguration>(&engine_, [](uint8_t, std::string_view) {});
  reread->SetFileName(dir_.File("dbsrvr.scf"));
  reread->ReadFromFile();
  TServerEvent stored;
  ASSERT_TRUE(reread->GetEvent("Nightly", stored));
  EXPECT_EQ(stored.LastRun, At(2026, 3, 10, 2, 0));

  // Not due again before 02:00 of the next day.
  server_->CheckForScheduledEvents(At(2026, 3, 11, 1, 59));
  // Waiting although no run is expected lets a wrongly started one be counted before the next line
  // looks.
  server_->WaitForScheduledEvents();
  EXPECT_EQ(Calls(), 1u);
  server_->CheckForScheduledEvents(At(2026, 3, 11, 2, 0));
  server_->WaitForScheduledEvents();
  EXPECT_EQ(Calls(), 2u);
}

// A once event is due only while its last run is 0. Keeping it at 0 after the incomplete run at
// 12:00 is what makes the 12:01 check start it again, this time with a hook that throws.
TEST_F(ScheduledEventServerTest, AFailedRunKeepsTheLastRunClearsTheFlagAndIsDueAgain) {
  ASSERT_TRUE(server_->Config().AddEvent("Once", EventOf(rtOnce, 0, 0)));
  answer_ = Answer::Incomplete;
  server_->CheckForScheduledEvents(At(2026, 6, 1, 12, 0));
  server_->WaitForScheduledEvents();
  answer_ = Answer::Raise;
  server_->CheckForScheduledEvents(At(2026, 6, 1, 12, 1));
  server_->WaitForScheduledEvents();

  EXPECT_EQ(Calls(), 2u);
  const TServerEvent after = Event("Once");
  EXPECT_FALSE(after.InProgress);
  EXPECT_EQ(after.LastRun, 0);
  // The two failures are logged differently: an incomplete run as category 1, and an exception as
  // category 2 with its message in brackets.
  EXPECT_EQ(EventLog(), (std::vector<std::string>{
                            "0 Scheduled event Once started", "1 Scheduled event Once did not complete",
                            "0 Scheduled event Once started", "2 Scheduled event Once error [disk full]"}));
}

TEST_F(ScheduledEventServerTest, AMonthlyEventRunsOnceOnItsDayThoughEveryCheckFallsInItsWindow) {
  ASSERT_TRUE(server_->Config().AddEvent("Closing", FirstMondayOfMarch(0)));
  // All three times lie between 08:00 and 18:00 on the first Monday. The first check records 08:00
  // of that day as the last run, and the later two are refused because the event already ran that
  // day.
  for (const double now : {At(2026, 3, 2, 9, 0), At(2026, 3, 2, 9, 1), At(2026, 3, 2, 17, 59)}) {
    server_->CheckForScheduledEvents(now);
    server_->WaitForScheduledEvents();
  }
  EXPECT_EQ(Calls(), 1u);
  EXPECT_EQ(Event("Closing").LastRun, At(2026, 3, 2, 8, 0));
}

TEST_F(ScheduledEventServerTest, WithoutAHookNoEventCompletes) {
  // Takes away the hook that SetUp installed. The run still starts, but nothing reports
  // completion, so it ends as incomplete and the event stays due.
  engine_.SetServerScheduledEventCallback(nullptr, nullptr);
  ASSERT_TRUE(server_->Config().AddEvent("Once", EventOf(rtOnce, 0, 0)));
  server_->CheckForScheduledEvents(At(2026, 6, 1, 12, 0));
  server_->WaitForScheduledEvents();
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"0 Scheduled event Once started",
                                                  "1 Scheduled event Once did not complete"}));
  EXPECT_EQ(Event("Once").LastRun, 0);
}

// ---- nxserver and its event programs ----------------------------------------------------

class NxserverEventsTest : public testing::Test {
 protected:
  // A once event, due at any time of any day.
  static TServerEvent AnyTimeOnce() {
    // The server process goes by the real clock, so the dates must cover whatever day the test
    // runs on.
    TServerEvent event = EventOf(rtOnce, 0, 0);
    event.StartDate = At(1900, 1, 1);
    event.EndDate = At(9999, 12, 31);
    return event;
  }

  // Must run before the server process starts, which reads this file. No save call follows: the
  // tests rely on AddEvent leaving the event in the file.
  void WriteConfiguration(const std::vector<std::string>& events) {
    TServerConfiguration config(DataEngine(), [](uint8_t, std::string_view) {});
    config.SetFileName(dir_.File("dbsrvr.scf"));
    config.SetDefault();
    for (const std::string& name : events) ASSERT_TRUE(config.AddEvent(name, AnyTimeOnce()));
  }

  // Reads the file into a fresh object, so it shows what the server process stored and not what it
  // held in memory.
  TServerEvent StoredEvent(const std::string& name) {
    TServerConfiguration config(DataEngine(), [](uint8_t, std::string_view) {});
    config.SetFileName(dir_.File("dbsrvr.scf"));
    config.ReadFromFile();
    TServerEvent event;
    EXPECT_TRUE(config.GetEvent(name, event)) << name;
    return event;
  }

  void WriteProgram(const std::string& file_name, const std::string& body) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(file_name) << "#!/bin/sh\n" << body << "\n";
    // The owner's execute bit is needed for the script to be started as a program.
    chmod(file_name.c_str(), 0700);
  }

  kelvo_test::TempDir dir_;
};

TEST_F(NxserverEventsTest, TheProgramNamedAfterTheEventRunsAndItsExitStatusDecides) {
  std::filesystem::create_directory(dir_.File("events"));
  WriteProgram(dir_.File("events/nightly"), "printf ran > '" + dir_.File("nightly.ran") + "'");
  WriteProgram(dir_.File("events/failing"), "exit 3");
  // This program really exists, one level above the events directory, where "../escape" would lead
  // if the name were simply joined to the path. Its mark file shows whether it ever ran.
  WriteProgram(dir_.File("escape"), "printf ran > '" + dir_.File("escape.ran") + "'");
  WriteConfiguration({"nightly", "failing", "missing", "../escape"});
  {
    kelvo_test::ServerProcess server(dir_.path(), {"EventsDirectory = events", "ScheduledEventInterval = 200"});
    EXPECT_TRUE(server.WaitForLog("Scheduled event nightly completed"));
    EXPECT_TRUE(server.WaitForLog("Scheduled event failing did not complete"));
    EXPECT_TRUE(server.WaitForLog("Scheduled event missing error [cannot start"));
    EXPECT_TRUE(server.WaitForLog("Scheduled event ../escape error [the event name is not a plain file name]"));
    // Failures are due at every check; a completed once event never again.
    EXPECT_TRUE(server.WaitForLogCount("Scheduled event failing did not complete", 2));
    // The failing event has by now run at least twice, so a later check has taken place in which a
    // second start of nightly would have shown up.
    EXPECT_EQ(server.CountLog("Scheduled event nightly started"), 1);
    EXPECT_EQ(server.Stop(), 0);
  }
  std::ifstream mark(dir_.File("nightly.ran"));
  std::string text;
  mark >> text;
  EXPECT_EQ(text, "ran");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("escape.ran")));
  // The run went by the real clock, so the test can only ask that a last run was stored, not which
  // one.
  EXPECT_NE(StoredEvent("nightly").LastRun, 0);
  EXPECT_EQ(StoredEvent("failing").LastRun, 0);
}

// The final `true` leaves the shell a command to run after sleep, so it has to start sleep as a
// child instead of turning into it.
TEST_F(NxserverEventsTest, StoppingTheServerEndsARunningProgramAndWhatItStarted) {
  std::filesystem::create_directory(dir_.File("events"));
  // The shell waits for a child of its own, which must not outlive the stop.
  WriteProgram(dir_.File("events/long"), "echo long program running\nsleep 60\ntrue");
  WriteConfiguration({"long"});
  kelvo_test::ServerProcess server(dir_.path(), {"EventsDirectory = events", "ScheduledEventInterval = 200"});
  // The program's own output appears in the log, which proves that it is running before the stop
  // is asked for.
  ASSERT_TRUE(server.WaitForLog("long program running"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Stop(), 0);
  // Well below the 60 seconds of the sleep, so a stop that waited for the program to finish by
  // itself would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(15));
  // A program ended by the stop counts as incomplete, so its last run stays 0 and the event is
  // still due.
  EXPECT_EQ(server.CountLog("Scheduled event long did not complete"), 1);
  EXPECT_EQ(StoredEvent("long").LastRun, 0);
}

TEST_F(NxserverEventsTest, WithoutAnEventsDirectoryTheEventDoesNotComplete) {
  WriteConfiguration({"nightly"});
  // Without the directory setting the run ends as incomplete, unlike a program missing from a
  // configured directory, which is logged as an error.
  kelvo_test::ServerProcess server(dir_.path(), {"ScheduledEventInterval = 200"});
  EXPECT_TRUE(server.WaitForLog("Scheduled event nightly did not complete"));
}

}  // namespace
