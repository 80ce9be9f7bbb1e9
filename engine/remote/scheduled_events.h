// Scheduled events of the database server: when an event is due, and the
// thread that runs one event.
//
// An event: idle -> in progress (from its launch until its thread ends) ->
// idle, with a new last run only after a completed run.
//
// Invariants:
//  1. An event is in progress at most once: the launch marks it under the
//     server's launch lock, before its thread starts, and only its own
//     thread clears the mark, whatever the run ends with.
//  2. The last run changes only after the engine's scheduled-event hook
//     reported the run completed; it becomes the start of that run.
//  3. Every run thread is joined before the server's configuration goes
//     away; once the server stops its events nothing new is launched.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/storage/server_services.h"

namespace nuxtor {

class TDatabaseServer;

// The due rules of the event's run type at `now` (a local date-time); the
// in-progress flag is not consulted. Dates and times outside years 1-9999,
// an unknown run type, and a last run later than now are never due. A
// monthly event is due at most once a day: not when its last run lies at or
// after the opening of today's time window.
bool IsScheduledEventDue(const TServerEvent& event, double now);

// Runs one event on a thread of its own at lower than normal priority.
class TScheduledEventThread {
 public:
  // REQUIRES: the server has marked the event in progress.
  TScheduledEventThread(TDatabaseServer* server, std::string event_name);
  // Joins the thread.
  ~TScheduledEventThread();
  TScheduledEventThread(const TScheduledEventThread&) = delete;
  TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;

  // Starts the run. REQUIRES: called once.
  void Start();
  // True once the run is over (its in-progress mark cleared).
  bool Finished() const { return FFinished; }
  // Waits for the run to end.
  void Join();
  const std::string& EventName() const { return FEventName; }

 private:
  void Execute();

  TDatabaseServer* FDataServer;  // owns this thread and outlives its run
  std::string FEventName;        // as configured
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

}  // namespace nuxtor
