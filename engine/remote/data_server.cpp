// The database server object: listeners, session lists, log and the sweep of
// dead sessions.
#include "engine/remote/data_server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "engine/remote/server_log.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/request_names.h"

namespace nuxtor {

namespace {

constexpr std::string_view kDefaultEnginePassword = "quorbantixy";
constexpr int32_t kBusyRetryMs = 200;
// Upper bound on how long a stopping listener waits in Accept, and on how long an ended connection
// waits to be reaped when no new one comes in.
constexpr int32_t kAcceptPollMs = 200;

void PauseMs(int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Turns "conf\main" into "conf/main.scf" and an empty name into "dbsrvr.scf"; "main.ini" stays as
// given. Backslashes are replaced first because, on systems where they do not separate folders, a
// dot in a folder name would pass for the file's extension.
std::string ConfigFileNameOf(const std::string& given) {
  std::string name = given.empty() ? std::string("dbsrvr") : given;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!std::filesystem::path(name).has_extension()) name += ".scf";
  return name;
}

std::string ListenerText(std::string_view what, const std::string& address, int32_t port) {
  if (address.empty()) return std::string(what) + " on all addresses and port " + std::to_string(port);
  return std::string(what) + " on address " + address + " and port " + std::to_string(port);
}

}  // namespace

TDatabaseServer::TDatabaseServer(TDataEngine* engine, const TServerSettings& settings)
    : FEngine(engine),
      FName(settings.ServerName),
      FDescription(settings.Description),
      FMainAddress(settings.MainAddress),
      FMainPort(settings.MainPort),
      FAdminAddress(settings.AdminAddress),
      FAdminPort(settings.AdminPort),
      FEncryptedOnly(settings.EncryptedOnly) {
  FEncryptionDigest = MD5String(settings.EncryptionPassword.empty() ? kDefaultEnginePassword
                                                                     : std::string_view(settings.EncryptionPassword));
  FConfiguration = std::make_unique<TServerConfiguration>(
      engine, [this](uint8_t category, std::string_view text) { Log(category, leConfiguration, text); });
  // The file name and password have to be set before ReadFromFile uses them. The timers are set up
  // after the read, because the sweep's interval and limits come from the configuration.
  FConfiguration->SetFileName(ConfigFileNameOf(settings.ConfigFileName));
  FConfiguration->SetPassword(settings.ConfigPassword.empty() ? kDefaultEnginePassword
                                                              : std::string_view(settings.ConfigPassword));
  FConfiguration->ReadFromFile();
  FConfiguration->CheckTemporaryDirectory();
  FDeadSessionTimer.SetOnTimer([this](TThreadTimer*) { CheckForDeadServerSessions(); });
  FDeadSessionTimer.SetInterval(uint32_t(FConfiguration->DeadSessionInterval()) * 1000);
  FDeadSessionTimer.SetEnabled(true);
  FScheduledEventTimer.SetOnTimer([this](TThreadTimer*) { CheckForScheduledEvents(NowDateTime()); });
  FScheduledEventTimer.SetInterval(60000);
  FScheduledEventTimer.SetEnabled(true);
}

// Shuts the users of shared state down before the state itself: timers and listeners stop, which
// joins the connection threads, then the configuration is written and the session lists are
// emptied. A listener that fails to stop does not keep the later steps from running.
TDatabaseServer::~TDatabaseServer() {
  StopScheduledEvents();
  FDeadSessionTimer.SetEnabled(false);
  try {
    StopMainServer();
  } catch (const std::exception&) {
    // Logged by StopMainServer; the rest of the shutdown still runs.
  }
  try {
    StopAdminServer();
  } catch (const std::exception&) {
  }
  FConfiguration->WriteToFile();
  std::scoped_lock lock(FServerSessionSection, FAdminSessionSection);
  FServerSessions.clear();
  FAdminSessions.clear();
}

// ---- Log -------------------------------------------------------------------------

void TDatabaseServer::LogEvent(const TDataLogRecord& record) {
  std::lock_guard lock(FLogSection);
  FEngine->LogServerEvent(record);
}

void TDatabaseServer::Log(uint8_t category, uint8_t event_type, std::string_view text) {
  TDataLogRecord record;
  record.DateTime = NowDateTime();
  record.Category = category;
  record.EventType = event_type;
  record.Text = std::string(text.substr(0, 255));
  record.ServerVersion = kServerEngineVersion;
  LogEvent(record);
}

// ---- Listeners ----------------------------------------------------------------------

void TDatabaseServer::StartListener(TListener& listener, bool is_admin, const std::string& address, int32_t port) {
  // The socket is opened first, since a failure then throws before any thread exists. Stopping is
  // reset before the thread starts; after an earlier stop it is still true and the loop would end
  // at once.
  listener.Socket.Open(address, port);
  listener.Stopping = false;
  listener.Acceptor = std::thread([this, &listener, is_admin] { AcceptLoop(listener, is_admin); });
}

void TDatabaseServer::StopListener(TListener& listener) {
  // The accept thread is joined before the socket closes, so it is not still polling it and no
  // connection can be added after the list is taken over.
  listener.Stopping = true;
  if (listener.Acceptor.joinable()) listener.Acceptor.join();
  listener.Socket.Close();
  std::list<TConnection> connections;
  {
    std::lock_guard lock(listener.Section);
    connections.swap(listener.Connections);
  }
  // All connections are told to close before the first join, so they wind down side by side
  // instead of one after another. The joins run without holding listener.Section.
  for (TConnection& connection : connections) connection.Thread->CloseConnection();
  for (TConnection& connection : connections) {
    if (connection.Runner.joinable()) connection.Runner.join();
  }
}

void TDatabaseServer::AcceptLoop(TListener& listener, bool is_admin) {
  while (!listener.Stopping) {
    std::unique_ptr<TDataClientSocket> socket = listener.Socket.Accept(kAcceptPollMs);
    std::lock_guard lock(listener.Section);
    // Reap the connections that ended.
    for (auto it = listener.Connections.begin(); it != listener.Connections.end();) {
      if (it->Thread->Finished()) {
        it->Runner.join();
        it = listener.Connections.erase(it);
      } else {
        ++it;
      }
    }
    if (!socket) continue;
    // Counted after the reaping, so ended threads take up no place. With MaxConnections at 50, a
    // connection is refused once 50 plus kExtraConnectionThreads are running, or earlier when
    // kMaxWaitingConnections of them have yet to send a first request.
    const int32_t running = static_cast<int32_t>(listener.Connections.size());
    const int32_t waiting = static_cast<int32_t>(std::count_if(
        listener.Connections.begin(), listener.Connections.end(),
        [](const TConnection& connection) { return connection.Thread->AwaitingFirstRequest(); }));
    if (running >= int32_t(FConfiguration->MaxConnections()) + kExtraConnectionThreads ||
        waiting >= kMaxWaitingConnections) {
      TDataLogRecord record;
      record.DateTime = NowDateTime();
      record.Category = lcWarning;
      record.EventType = leMaxConnect;
      record.Text = "Connection refused, too many connections";
      record.ServerVersion = kServerEngineVersion;
      record.ClientAddress = socket->RemoteAddress().substr(0, 60);
      LogEvent(record);
      continue;  // the socket closes here
    }
    // The entry is added before its thread starts, so a running thread is in the list and gets
    // joined. Elements of a std::list do not move, so the reference holds; on failure the entry is
    // still the last one, as the lock is held.
    TConnection& connection = listener.Connections.emplace_back();
    try {
      if (is_admin) {
        connection.Thread = std::make_unique<TAdminThread>(this, std::move(socket));
      } else {
        connection.Thread = std::make_unique<TServerThread>(this, std::move(socket));
      }
      TBaseThread* thread = connection.Thread.get();
      connection.Runner = std::thread([thread] { thread->ClientExecute(); });
    } catch (const std::exception& error) {
      // No thread to serve it (the system is out of threads or memory): the
      // connection closes and the listener goes on.
      listener.Connections.pop_back();
      Log(lcError, leNone, "Internal error accepting connection [" + ErrorTextInCodePage(error) + "]");
    }
  }
}

void TDatabaseServer::StartMainServer() {
  std::lock_guard lock(FListenerSection);
  if (FMainServer.Socket.Active()) return;
  Log(lcInformation, leServerStart, ListenerText("Starting server", FMainAddress, FMainPort));
  try {
    StartListener(FMainServer, false, FMainAddress, FMainPort);
  } catch (const std::exception& error) {
    Log(lcError, leServerStart, "Internal error starting server [" + ErrorTextInCodePage(error) + "]");
    throw;
  }
  // FStartTime is set before FStopped is cleared, since GetUpTime tests FStopped first and would
  // otherwise count from the earlier start.
  FStartTime = NowDateTime();
  FStopped = false;
  FEngine->ServerStart();
}

void TDatabaseServer::StopMainServer() {
  std::lock_guard lock(FListenerSection);
  if (!FMainServer.Socket.Active()) return;
  Log(lcInformation, leServerStop, ListenerText("Stopping server", FMainAddress, FMainServer.Socket.Port()));
  // Set before the threads are joined, so the uptime (-1) and the connected count (0) report a
  // stopped server while the connections are still closing.
  FStopped = true;
  StopListener(FMainServer);
  FEngine->ServerStop();
}

void TDatabaseServer::StartAdminServer() {
  std::lock_guard lock(FListenerSection);
  if (FAdminServer.Socket.Active()) return;
  Log(lcInformation, leServerStart, ListenerText("Starting admin server", FAdminAddress, FAdminPort));
  try {
    StartListener(FAdminServer, true, FAdminAddress, FAdminPort);
  } catch (const std::exception& error) {
    Log(lcError, leServerStart, "Internal error starting admin server [" + ErrorTextInCodePage(error) + "]");
    throw;
  }
}

void TDatabaseServer::StopAdminServer() {
  std::lock_guard lock(FListenerSection);
  if (!FAdminServer.Socket.Active()) return;
  Log(lcInformation, leServerStop,
      ListenerText("Stopping admin server", FAdminAddress, FAdminServer.Socket.Port()));
  // Joins the admin connection threads while FListenerSection is held, so this has to be called
  // from a thread that is not one of them.
  StopListener(FAdminServer);
}

int32_t TDatabaseServer::MainPort() const {
  std::lock_guard lock(FListenerSection);
  return FMainServer.Socket.Active() ? FMainServer.Socket.Port() : FMainPort;
}

int32_t TDatabaseServer::AdminPort() const {
  std::lock_guard lock(FListenerSection);
  return FAdminServer.Socket.Active() ? FAdminServer.Socket.Port() : FAdminPort;
}

std::string TDatabaseServer::MainAddress() const { return FMainAddress; }
std::string TDatabaseServer::AdminAddress() const { return FAdminAddress; }

bool TDatabaseServer::MainServerActive() const {
  std::lock_guard lock(FListenerSection);
  return FMainServer.Socket.Active();
}

void TDatabaseServer::SetDeadSessionTimerInterval(uint32_t milliseconds) {
  FDeadSessionTimer.SetInterval(milliseconds);
}

double TDatabaseServer::GetUTCDateTime() { return NowUTCDateTime(); }

int64_t TDatabaseServer::GetUpTime() {
  if (FStopped) return -1;
  // Date-times count in days, so half a day times 86400 gives 43200 seconds; the fraction of a
  // second is cut off.
  return static_cast<int64_t>((NowDateTime() - FStartTime.load()) * 86400.0);
}

// ---- Sessions ----------------------------------------------------------------------------

int32_t TDatabaseServer::NewSessionID() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::lock_guard lock(FIdSection);
  for (;;) {
    // The mask clears the sign bit, so IDs lie between 1 and 2147483647; 0 is refused. insert
    // reports false for an ID in use, and the loop draws again. An ID stays taken until
    // ReleaseSessionID, so each way of dropping a session has to call it.
    const int32_t id = static_cast<int32_t>(generator() & 0x7FFFFFFF);
    if (id != 0 && FLiveIDs.insert(id).second) return id;
  }
}

void TDatabaseServer::ReleaseSessionID(int32_t session_id) {
  std::lock_guard lock(FIdSection);
  FLiveIDs.erase(session_id);
}

std::vector<uint8_t> TDatabaseServer::NewToken() {
  std::random_device device;
  std::vector<uint8_t> token(16);
  // Four draws of 32 bits fill the 16 bytes, lowest byte first: 0x04030201 gives 1, 2, 3, 4. The
  // size has to stay a multiple of 4, or the inner loop would write past the end.
  for (size_t i = 0; i < token.size(); i += 4) {
    const uint32_t value = device();
    for (size_t j = 0; j < 4; ++j) token[i + j] = static_cast<uint8_t>(value >> (8 * j));
  }
  return token;
}

int32_t TDatabaseServer::BusyWaitMs() { return int32_t(FConfiguration->Timeout()) * 1000; }

std::shared_ptr<TBaseSession> TDatabaseServer::ConnectSession(TBaseThread* thread, bool is_admin) {
  const int32_t id = NewSessionID();
  auto session = std::make_shared<TBaseSession>(id, is_admin);
  session->FCreated = NowDateTime();
  // Admin sessions get no data session and no callbacks, and they are not counted. The set-up is
  // done before the session is listed, so other threads do not meet a half-built one.
  if (!is_admin) {
    session->FDataSession = std::make_unique<TDataSession>(FEngine);
    std::error_code error;
    session->FDataSession->SetPrivateDirectory(
        std::filesystem::absolute(FConfiguration->TemporaryDirectory(), error).string());
    session->FConfiguration = FConfiguration.get();
    InstallSessionCallbacks(*session);
    if (FHandleGeneratorFactory) session->FObjects.SetHandleGenerator(FHandleGeneratorFactory());
  }
  std::lock_guard lock(ListSection(is_admin));
  try {
    List(is_admin).push_back(session);
    session->Connect(thread);
    if (!is_admin) {
      ++FTotalSessions;
      ++FTotalConnectedSessions;
      session->FUserData = FEngine->ServerConnect(session->FIsEncrypted, session->FUserAddress);
    }
  } catch (...) {
    // Takes the session out of the list again. Connected() decides whether the counters are
    // lowered, so it must be asked before Disconnect.
    auto& list = List(is_admin);
    list.erase(std::remove(list.begin(), list.end(), session), list.end());
    if (!is_admin && session->Connected()) {
      --FTotalSessions;
      --FTotalConnectedSessions;
    }
    session->Disconnect();
    ReleaseSessionID(id);
    throw;
  }
  return session;
}

void TDatabaseServer::LoginSession(const std::shared_ptr<TBaseSession>& session, std::string_view user_name,
                                   std::vector<uint8_t> token) {
  std::lock_guard lock(ListSection(session->FIsAdmin));
  session->FUserName = std::string(user_name);
  session->FReconnectToken = std::move(token);
  if (session->FDataSession) {
    session->FDataSession->SetName(std::string(user_name) + "_" + std::to_string(session->FSessionID));
    session->FDataSession->SetServerUser(std::string(user_name),
                                         FConfiguration->CheckForAdministrator(std::string(user_name)));
  }
  if (!session->FIsAdmin) FEngine->ServerLogin(user_name, session->FUserData);
}

// Binds an existing session to a new connection. NotFound is the answer for an unknown ID, another
// process or thread, and a wrong token alike; Busy means the session was still locked or bound to
// its old connection at the deadline. The deadline is tested after a try, so a timeout of 0 still
// allows one.
TDatabaseServer::TReattach TDatabaseServer::ReconnectSession(TBaseThread* thread, bool is_admin, int32_t session_id,
                                                             const std::vector<uint8_t>& token,
                                                             const std::vector<uint8_t>& next_token,
                                                             std::shared_ptr<TBaseSession>& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs());
  for (;;) {
    {
      std::lock_guard lock(ListSection(is_admin));
      auto& list = List(is_admin);
      const auto it = std::find_if(list.begin(), list.end(),
                                   [&](const auto& session) { return session->FSessionID == session_id; });
      if (it == list.end()) return TReattach::NotFound;
      const std::shared_ptr<TBaseSession> session = *it;
      // The token proves the session before anything of it is touched.
      if (!SameTextIgnoringCase(session->FUserProcess, thread->ClientProcess()) ||
          session->FUserThread != thread->ClientThread() || session->FReconnectToken.empty() ||
          token.size() != session->FReconnectToken.size()) {
        return TReattach::NotFound;
      }
      uint8_t difference = 0;
      // Collects the differences of all bytes instead of stopping at the first, so the time taken
      // does not show how much of the token matched. The sizes were compared above, which keeps
      // the index in range.
      for (size_t i = 0; i < token.size(); ++i) difference |= uint8_t(token[i] ^ session->FReconnectToken[i]);
      if (difference != 0) return TReattach::NotFound;
      if (!session->Locked()) {
        if (session->FThread == nullptr || session->FThread == thread) {
          // The token is exchanged at once, so each one serves for a single reconnection.
          session->FReconnectToken = next_token;
          session->Connect(thread);
          if (!is_admin) {
            ++FTotalConnectedSessions;
            FEngine->ServerReconnect(session->FUserData, session->FUserAddress);
          }
          out = session;
          return TReattach::Done;
        }
        // Still bound to the connection that broke: end it and wait for it.
        session->FThread->CloseConnection();
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return TReattach::Busy;
    // The pause lies outside the locked block, because DisconnectSession needs the same lock to
    // release the session from the old connection.
    PauseMs(kBusyRetryMs);
  }
}

// A connection thread passes itself to give up its session; null asks for the same from outside. A
// session with a user name stays listed, to be picked up by ReconnectSession or removed by the
// sweep; one without is removed for good, ID included. True also covers a session that has since
// moved to another connection.
bool TDatabaseServer::DisconnectSession(int32_t session_id, TBaseThread* thread, bool is_admin) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs());
  for (;;) {
    {
      std::lock_guard lock(ListSection(is_admin));
      auto& list = List(is_admin);
      const auto it = std::find_if(list.begin(), list.end(),
                                   [&](const auto& session) { return session->FSessionID == session_id; });
      if (it == list.end()) return false;
      const std::shared_ptr<TBaseSession> session = *it;
      // The session moved on to a newer connection: nothing of it ends here.
      if (thread != nullptr && session->FThread != thread) return true;
      // A connection's own thread goes ahead without waiting; an outside caller has to wait until
      // the session is not locked, up to the deadline.
      if (thread != nullptr || !session->Locked()) {
        if (session->Connected()) {
          if (!is_admin) --FTotalConnectedSessions;
          if (thread == nullptr) session->FThread->CloseConnection();
        }
        const std::string last_address = session->FUserAddress;
        if (!session->FUserName.empty()) {
          session->Disconnect();
          if (!is_admin) FEngine->ServerDisconnect(session->FUserData, last_address);
        } else {
          session->Disconnect();
          // The shared_ptr in session keeps the object alive after the erase, for the ServerLogout
          // below.
          list.erase(it);
          ReleaseSessionID(session_id);
          if (!is_admin) {
            --FTotalSessions;
            FEngine->ServerLogout(session->FUserName, session->FUserData);
          }
        }
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Log(lcWarning, leDisconnect, "Session busy, disconnection abandoned");
      return false;
    }
    PauseMs(kBusyRetryMs);
  }
}

// Ends a session for good, whether or not it has a user name, unlike DisconnectSession. owner is
// the connection whose own request asks for the removal; it skips the wait for the lock, which
// other callers must sit out. False means there is no such session or it was still locked at the
// deadline.
bool TDatabaseServer::RemoveSession(int32_t session_id, bool is_admin, TBaseThread* owner) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyWaitMs());
  for (;;) {
    {
      std::lock_guard lock(ListSection(is_admin));
      auto& list = List(is_admin);
      const auto it = std::find_if(list.begin(), list.end(),
                                   [&](const auto& session) { return session->FSessionID == session_id; });
      if (it == list.end()) return false;
      const std::shared_ptr<TBaseSession> session = *it;
      const bool own_request = owner != nullptr && session->FThread == owner;
      if (own_request || !session->Locked()) {
        const std::string user = session->FUserName;
        session->FUserName.clear();
        if (session->Connected()) {
          if (!is_admin) --FTotalConnectedSessions;
          session->FThread->CloseConnection();
        }
        session->Disconnect();
        list.erase(it);
        ReleaseSessionID(session_id);
        if (!is_admin) {
          --FTotalSessions;
          FEngine->ServerLogout(user, session->FUserData);
        }
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Log(lcWarning, leDisconnect, "Session busy, removal abandoned");
      return false;
    }
    PauseMs(kBusyRetryMs);
  }
}

bool TDatabaseServer::DisconnectServerSession(int32_t session_id) {
  return DisconnectSession(session_id, nullptr, false);
}

bool TDatabaseServer::RemoveServerSession(int32_t session_id) { return RemoveSession(session_id, false); }

int32_t TDatabaseServer::GetServerSessionCount() {
  std::lock_guard lock(FServerSessionSection);
  return FTotalSessions;
}

int32_t TDatabaseServer::GetServerConnectedSessionCount() {
  if (FStopped) return 0;
  std::lock_guard lock(FServerSessionSection);
  return FTotalConnectedSessions;
}

bool TDatabaseServer::SessionInfo(int32_t number, TSessionInfo& out) {
  std::lock_guard lock(FServerSessionSection);
  // Numbers run from 1 to the size of the list and are positions, not identities: when session 2
  // is removed, the old number 3 becomes 2. On false, out is left untouched.
  if (number < 1 || number > static_cast<int32_t>(FServerSessions.size())) return false;
  const TBaseSession& session = *FServerSessions[static_cast<size_t>(number - 1)];
  out.SessionID = session.FSessionID;
  out.Created = session.FCreated;
  out.LastConnected = session.FLastConnected;
  out.UserName = session.FUserName;
  out.UserAddress = session.FUserAddress;
  out.Encrypted = session.FIsEncrypted;
  out.LastAddress = session.FLastAddress;
  return true;
}

bool TDatabaseServer::GetServerSessionInfo(int32_t session_number, TServerSessionInfo& out) {
  TSessionInfo info;
  if (!SessionInfo(session_number, info)) return false;
  out.SessionID = info.SessionID;
  out.Encrypted = info.Encrypted;
  out.LastConnected = info.LastConnected;
  out.UserName = info.UserName;
  out.UserAddress = info.UserAddress;
  return true;
}

// Removes disconnected sessions that are over the limit or expired. They are counted in list
// order: with MaxDeadSessions at 2 and three of them, none expired, the third goes.
void TDatabaseServer::CheckForDeadServerSessions() {
  const uint16_t max_dead = FConfiguration->MaxDeadSessions();
  const uint16_t expires = FConfiguration->DeadSessionExpires();
  std::vector<TDataLogRecord> removed;
  {
    std::lock_guard lock(FServerSessionSection);
    // Memory tables go only when no session is listed, disconnected ones included. The list lock
    // is held meanwhile, so none can be added before the deletion is done.
    if (FServerSessions.empty()) {
      RemoveAllMemoryTables();
      return;
    }
    for (bool found = true; found;) {
      // erase invalidates the iterator, so each removal ends the pass and a new one starts with
      // the count at zero. The loop ends after a pass that removes nothing.
      found = false;
      int32_t dead_count = 0;
      const double now = NowDateTime();
      for (auto it = FServerSessions.begin(); it != FServerSessions.end(); ++it) {
        TBaseSession& session = **it;
        if (session.Connected()) continue;
        ++dead_count;
        // A setting of 0 turns expiry off. Times are in days, hence the 86400: with a setting of
        // 300, a session last connected 301 seconds ago is expired.
        const bool expired = expires > 0 && (now - session.FLastConnected) * 86400.0 > double(expires);
        if (dead_count <= int32_t(max_dead) && !expired) continue;
        const std::shared_ptr<TBaseSession> dead = *it;
        --FTotalSessions;
        FEngine->ServerLogout(dead->FUserName, dead->FUserData);
        TDataLogRecord record;
        record.DateTime = now;
        record.Category = lcWarning;
        record.EventType = leDeadSession;
        record.Text = "Dead session removed";
        record.ServerVersion = kServerEngineVersion;
        record.ClientAddress = dead->FLastAddress.substr(0, 60);
        record.ClientUser = dead->FUserName.substr(0, 30);
        record.ClientSession = dead->FSessionID;
        removed.push_back(record);
        FServerSessions.erase(it);
        ReleaseSessionID(dead->FSessionID);
        found = true;
        break;
      }
    }
  }
  // Written after the lock is released, so slow logging does not hold up the sessions.
  for (const TDataLogRecord& record : removed) LogEvent(record);
}

// Deletes the memory files whose folder starts with prefix and ends with suffix. Two empty strings
// match each folder, which RemoveAllMemoryTables uses; a file name without a slash is passed over.
void TDatabaseServer::DeleteMemoryTables(std::string_view prefix, std::string_view suffix) {
  const TDataEngine& e = *FEngine;
  for (const std::string* extension :
       {&e.DataExtension(), &e.IndexExtension(), &e.BlobExtension(), &e.DataTempExtension(),
        &e.IndexTempExtension(), &e.BlobTempExtension(), &e.DataUpgradeExtension(), &e.IndexUpgradeExtension(),
        &e.BlobUpgradeExtension(), &e.DataBackupExtension(), &e.IndexBackupExtension(),
        &e.BlobBackupExtension()}) {
    // Masks match file names only: the folders are picked here.
    std::vector<std::string> names;
    FileRegistry()->GetFileNames(true, "*" + *extension, true, true, names);
    for (const std::string& name : names) {
      const size_t slash = name.find_last_of('/');
      if (slash == std::string::npos) continue;
      const std::string_view folder = std::string_view(name).substr(0, slash);
      // The length test keeps prefix and suffix from sharing characters: for "ab" and "bc", the
      // folder "abc" has 3 of the 4 needed and is left alone. It also keeps the start of the last
      // substr in range.
      if (folder.size() < prefix.size() + suffix.size() || folder.substr(0, prefix.size()) != prefix ||
          folder.substr(folder.size() - suffix.size()) != suffix) {
        continue;
      }
      FileRegistry()->DeleteFile(name, true);
    }
  }
}

void TDatabaseServer::RemoveAllMemoryTables() { DeleteMemoryTables("", ""); }

void InstallDataServer(TDataEngine& engine) {
  TDataEngine* owner = &engine;
  // The factory keeps a pointer to the engine, and so does each server it makes, so the engine has
  // to outlive them.
  engine.SetServerFactory([owner](const TServerSettings& settings) -> std::unique_ptr<TDataServer> {
    return std::make_unique<TDatabaseServer>(owner, settings);
  });
}

}  // namespace nuxtor
