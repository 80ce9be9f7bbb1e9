// TDatabaseServer: the database server object of an engine in server mode.
// It owns the two listeners (main: data requests; admin: administration),
// the lists of server and admin sessions, the configuration, the transport
// cipher key every connection copies, the log, the dead-session timer and
// the scheduled-event timer with the threads of the running events.
//
// Listener: closed -> open (an acceptor thread accepts and starts one
// connection thread per connection) -> closed (the socket is closed, every
// connection of the listener is closed and its thread joined).
//
// Invariants:
//  1. Lock order: a session list's lock, then a session's busy mark; a
//     thread that finds a session busy releases the list lock before it
//     waits, and waits at most the configured time-out.
//  2. Session IDs are random, non-zero and unique among the live sessions
//     of both lists.
//  3. FTotalConnectedSessions counts the server sessions bound to a thread.
//  4. A listener runs at most maximum connections + 16 connection threads,
//     and at most 32 of them wait for their first request; an accept past
//     either limit is closed at once and logged.
//  5. Log records are written one at a time (FLogSection).
//  6. Scheduled events are launched one at a time (FScheduledEventSection)
//     and every run thread ends before the configuration is written and
//     freed (scheduled_events.h).
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/remote/scheduled_events.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_socket.h"
#include "engine/remote/session_objects.h"
#include "engine/storage/md5.h"
#include "engine/storage/server_services.h"
#include "engine/storage/thread_timer.h"

namespace nuxtor {

class TDataEngine;
class TBaseSession;
class TBaseThread;

// Accepted connections beyond this many waiting for their first request
// are closed at once.
inline constexpr int32_t kMaxWaitingConnections = 32;
inline constexpr int32_t kExtraConnectionThreads = 16;

class TDatabaseServer final : public TDataServer {
 public:
  // Reads the configuration file, checks its temporary directory and starts
  // the dead-session timer; both listeners stay closed.
  TDatabaseServer(TDataEngine* engine, const TServerSettings& settings);
  // Stops both listeners, writes the configuration and frees the sessions.
  ~TDatabaseServer() override;

  // ---- TDataServer
  std::string Name() const override { return FName; }
  TConfiguration& Configuration() override { return *FConfiguration; }
  void SetDeadSessionTimerInterval(uint32_t milliseconds) override;
  void StartAdminServer() override;
  void StopAdminServer() override;
  void StartMainServer() override;
  void StopMainServer() override;
  double GetUTCDateTime() override;
  int64_t GetUpTime() override;
  int64_t GetMemoryUsage() override { return 0; }
  int32_t GetServerSessionCount() override;
  int32_t GetServerConnectedSessionCount() override;
  bool GetServerSessionInfo(int32_t session_number, TServerSessionInfo& out) override;
  bool DisconnectServerSession(int32_t session_id) override;
  bool RemoveServerSession(int32_t session_id) override;

  // ---- What the connection threads use
  TDataEngine* Engine() const { return FEngine; }
  TServerConfiguration& Config() { return *FConfiguration; }
  const std::string& Description() const { return FDescription; }
  bool EncryptedOnly() const { return FEncryptedOnly; }
  const TMD5Digest& EncryptionDigest() const { return FEncryptionDigest; }
  // Delay before a failed login is answered.
  void SetLoginFailureDelay(int32_t milliseconds) { FLoginFailureDelay = milliseconds; }
  int32_t LoginFailureDelay() const { return FLoginFailureDelay; }
  // Bound ports and addresses (the configured ones while closed).
  int32_t MainPort() const;
  int32_t AdminPort() const;
  std::string MainAddress() const;
  std::string AdminAddress() const;
  bool MainServerActive() const;

  void LogEvent(const TDataLogRecord& record);
  // A server-level entry (no connection).
  void Log(uint8_t category, uint8_t event_type, std::string_view text);

  // ---- Sessions (invariant 1)
  // A new session bound to `thread`; raises when the list cannot take it.
  std::shared_ptr<TBaseSession> ConnectSession(TBaseThread* thread, bool is_admin);
  // Names the session and gives it its first reconnection token.
  void LoginSession(const std::shared_ptr<TBaseSession>& session, std::string_view user_name,
                    std::vector<uint8_t> token);
  enum class TReattach { Done, NotFound, Busy };
  // Re-attaches the session `session_id` to `thread` when its process,
  // thread value and token match; the token is replaced by `next_token`.
  TReattach ReconnectSession(TBaseThread* thread, bool is_admin, int32_t session_id,
                             const std::vector<uint8_t>& token, const std::vector<uint8_t>& next_token,
                             std::shared_ptr<TBaseSession>& session);
  // The end of `thread`'s connection (null: an administrator's request):
  // unbinds; frees a session without a user name. False when not found, or
  // when it stayed busy past the time-out.
  bool DisconnectSession(int32_t session_id, TBaseThread* thread, bool is_admin);
  // Always frees the session (logout by `owner`, the session's own thread;
  // null: an administrator's remove, which waits while the session is busy).
  bool RemoveSession(int32_t session_id, bool is_admin, TBaseThread* owner = nullptr);
  struct TSessionInfo {
    int32_t SessionID = 0;
    double Created = 0;
    double LastConnected = 0;
    std::string UserName;
    std::string UserAddress;
    bool Encrypted = false;
    std::string LastAddress;
  };
  bool SessionInfo(int32_t number, TSessionInfo& out);
  void CheckForDeadServerSessions();
  // Deletes the in-memory table files (data, index and BLOB files with
  // their temporary, upgrade and backup extensions) of every folder whose
  // name begins with `prefix` and ends with `suffix`; a file in use is
  // skipped.
  void DeleteMemoryTables(std::string_view prefix, std::string_view suffix);
  // Every in-memory table file of every in-memory folder.
  void RemoveAllMemoryTables();
  // Makes the handle generator of each new server session, so that tests
  // and fuzzing know handles in advance; without one handles are random.
  void SetHandleGeneratorFactory(std::function<TSessionObjects::THandleGenerator()> factory) {
    FHandleGeneratorFactory = std::move(factory);
  }
  // A fresh 16-byte reconnection token.
  std::vector<uint8_t> NewToken();

  // ---- Scheduled events (invariant 6; scheduled_events.cpp)
  // The scheduled-event timer's handler: launches, in list order, every
  // configured event due at `now` (a local date-time) and not in progress;
  // a launched event is not waited for.
  void CheckForScheduledEvents(double now);
  // Marks the event in progress, its run starting at `now`, and runs it on
  // a thread of its own. False when the event is unknown or in progress, or
  // the server runs no more events.
  bool LaunchScheduledEvent(std::string_view event_name, double now);
  // Waits for every run launched so far to end.
  void WaitForScheduledEvents();
  // Interval of the scheduled-event timer in milliseconds (0 stops it).
  void SetScheduledEventTimerInterval(uint32_t milliseconds);

 private:
  struct TConnection {
    std::unique_ptr<TBaseThread> Thread;
    std::thread Runner;
  };
  struct TListener {
    TBindServerSocket Socket;
    std::thread Acceptor;
    std::atomic<bool> Stopping{false};
    std::mutex Section;  // guards Connections
    std::list<TConnection> Connections;
  };

  void StartListener(TListener& listener, bool is_admin, const std::string& address, int32_t port);
  void StopListener(TListener& listener);
  void AcceptLoop(TListener& listener, bool is_admin);
  // A random ID no live session holds, reserved until ReleaseSessionID.
  int32_t NewSessionID();
  void ReleaseSessionID(int32_t session_id);
  // Launches nothing more, stops the timer and waits for the running events.
  void StopScheduledEvents();
  std::mutex& ListSection(bool is_admin) { return is_admin ? FAdminSessionSection : FServerSessionSection; }
  std::vector<std::shared_ptr<TBaseSession>>& List(bool is_admin) {
    return is_admin ? FAdminSessions : FServerSessions;
  }
  int32_t BusyWaitMs();

  TDataEngine* FEngine;
  std::string FName;
  std::string FDescription;
  std::string FMainAddress;
  int32_t FMainPort;
  std::string FAdminAddress;
  int32_t FAdminPort;
  bool FEncryptedOnly;
  TMD5Digest FEncryptionDigest{};
  std::atomic<int32_t> FLoginFailureDelay{1000};
  std::function<TSessionObjects::THandleGenerator()> FHandleGeneratorFactory;
  std::unique_ptr<TServerConfiguration> FConfiguration;
  TListener FMainServer;
  TListener FAdminServer;
  mutable std::mutex FListenerSection;  // guards starting and stopping
  std::atomic<double> FStartTime{0};
  std::atomic<bool> FStopped{true};
  std::mutex FServerSessionSection;
  std::vector<std::shared_ptr<TBaseSession>> FServerSessions;
  int32_t FTotalSessions = 0;
  int32_t FTotalConnectedSessions = 0;
  std::mutex FAdminSessionSection;
  std::vector<std::shared_ptr<TBaseSession>> FAdminSessions;
  std::mutex FLogSection;
  std::mutex FIdSection;  // a leaf lock: guards FLiveIDs
  std::set<int32_t> FLiveIDs;
  std::mutex FScheduledEventSection;  // serialises launches; guards the two below
  std::list<std::unique_ptr<TScheduledEventThread>> FEventThreads;  // runs not yet joined
  bool FEventsStopped = false;  // no event is launched any more
  // Last: stopped first, before what their handlers use goes away.
  TThreadTimer FDeadSessionTimer;
  TThreadTimer FScheduledEventTimer;
};

// Installs the server as the engine's server factory.
void InstallDataServer(TDataEngine& engine);

}  // namespace nuxtor
