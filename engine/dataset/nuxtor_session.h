// TNUXTORSession: the component through which the application opens one
// engine session (TDataSession), local on table files or remote as the
// client of a database server. It carries the session-wide settings, the
// connection settings of a remote session, the table passwords, the login
// and password prompts, and the list of its database components.
//
// States: inactive (no engine session) and active. Activation runs in a
// fixed order: engine, OnStartup, the default session, a new engine session,
// its settings, then for a remote session connection, login and session
// parameters. Deactivation frees the temporary databases and closes the
// others (last first), logs out, closes the engine session, then calls
// OnShutdown.
//
// Invariants:
//  1. The session is active exactly while FHandle is set; a failed
//     activation leaves it inactive with no engine session.
//  2. No two registered sessions have names equal without regard to case.
//  3. FDatabases holds every database component whose session this is, and
//     each of them points back to this session. Freeing either side clears
//     the other's reference: a freed database leaves the list; a freed
//     session closes its databases and detaches them, so that they look up
//     "Default" the next time they need a session.
//  4. The engine session's password callback points at this component only
//     while it wraps that engine session.
//
// Texts are UTF-8 here and Windows-1252 in the engine.
//
// Threads: the component is used from the GUI thread. The remote events
// (OnRemoteLogin, OnRemoteTimeout, OnRemoteSendProgress,
// OnRemoteReceiveProgress, OnRemoteTrace, OnRemoteReconnect,
// OnRemoteProcedureProgress) and OnPassword may run on the engine session's
// keep-alive thread; a handler that touches the GUI marshals to its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_server_admin.h"
#include "engine/dataset/registered_session.h"
#include "engine/storage/data_session.h"

namespace nuxtor {

class TNUXTORDatabase;

enum TSessionType : uint8_t { stLocal = 0, stRemote = 1 };

// The trace record handed to OnRemoteTrace, its texts in UTF-8; defined in
// engine/storage/remote_session.h.
struct TDataTraceRecord;
using TTraceRecord = TDataTraceRecord;

// The database-session interface the password dialog works through.
class IDBSession {
 public:
  virtual void AddPassword(std::string_view password) = 0;
  virtual void RemovePassword(std::string_view password) = 0;
  virtual void RemoveAllPasswords() = 0;

 protected:
  ~IDBSession() = default;
};

// Process-wide dialog hooks, empty until the program installs its dialogs.
// The password dialog answers whether to try the table again (after adding
// a password through the session); the remote login dialog edits user name
// and password and answers whether to go on.
using TPasswordDialogFunction = std::function<bool(IDBSession& session)>;
using TRemoteLoginDialogFunction = std::function<bool(std::string& user_name, std::string& password)>;
inline TPasswordDialogFunction PasswordDialog;
inline TRemoteLoginDialogFunction RemoteLoginDialogProc;

// Installs the factory through which the engine's registry creates session
// components (the default session, OpenSession). Done when the program
// starts; callable again after something replaced it.
void InstallSessionComponentFactory();

class TNUXTORSession : public TComponent, public TRegisteredSession, public IDBSession {
 public:
  using TNotifyEvent = std::function<void(TNUXTORSession& sender)>;
  using TPasswordEvent = std::function<void(TNUXTORSession& sender, bool& continue_)>;
  using TRemoteLoginEvent =
      std::function<void(TNUXTORSession& sender, std::string& user_name, std::string& password, bool& continue_)>;
  using TRemoteTimeoutEvent = std::function<void(TNUXTORSession& sender, bool& stay_connected)>;
  using TRemoteProgressEvent = std::function<void(TNUXTORSession& sender, int32_t num_bytes, uint8_t percent_done)>;
  using TRemoteTraceEvent = std::function<void(TNUXTORSession& sender, const TTraceRecord& trace_record)>;
  using TRemoteReconnectEvent = std::function<void(TNUXTORSession& sender, bool& continue_, bool& stop_asking)>;
  using TRemoteProcedureProgressEvent =
      std::function<void(TNUXTORSession& sender, const std::string& status, uint16_t percent_done, bool& abort)>;

  // Raises EDatabaseError "This auto-session already exists" when another
  // session of `owner` has AutoSessionName on. Registers with the engine
  // instance (the first registered is the default session).
  explicit TNUXTORSession(TComponent* owner = nullptr);
  // Deactivates (errors are dropped: nothing can be reported from here),
  // gives an automatic session number back, unregisters, detaches the
  // databases still listed (invariant 3).
  ~TNUXTORSession() override;

  // ---- State ------------------------------------------------------------------
  bool Active() const { return FHandle != nullptr; }
  // True: StartSession(true); false: StartSession(false); nothing when the
  // state is already the one asked for.
  void SetActive(bool value) override;
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // The engine session; reading it while inactive activates the session.
  TDataSession* Handle();
  // Wraps an engine session that already exists (deactivating first when
  // active): takes its name and settings and installs the password
  // callback on it. Null deactivates.
  void SetHandle(TDataSession* value);
  bool AcquiredHandle() const { return FAcquiredHandle; }
  bool Default() const { return FDefault; }
  void SetDefault(bool value) override { FDefault = value; }
  static std::string EngineVersion() { return "4.32 Build 1"; }

  // The component's name. Renaming an automatic session renames the
  // session too.
  void SetName(std::string_view name);

  // ---- Settings (see the table of rules in the source) -----------------------
  const std::string& SessionName() const { return FSessionName; }
  std::string GetSessionName() const override { return FSessionName; }
  // Equal: nothing. Raises "Cannot perform this operation on the active
  // auto-session" while AutoSessionName is on, "Cannot perform this
  // operation on an active session" while active, "Session name '<name>'
  // already exists" when another session has the name (ignoring case).
  void SetSessionName(std::string_view value) override;
  int32_t SessionNumber() const { return FSessionNumber; }
  bool AutoSessionName() const { return FAutoSessionName; }
  // On: requires an inactive session and no other session on the owner
  // ("The active auto-session can be the only active session"), takes a
  // session number and names the session "<Name>_<number + 1>". Off: gives
  // the number back.
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool value) { FKeepConnections = value; }

  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(std::string_view value);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(uint8_t value);
  // Milliseconds.
  uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol value);
  // A value above 100 is ignored.
  uint16_t ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(uint16_t value);

  // Connection settings: a new value raises "Cannot perform this operation
  // on an active session" while active.
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType value);
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool value);
  const std::string& RemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(std::string_view value);
  const std::string& RemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(std::string_view value);
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(std::string_view value);
  int32_t RemotePort() const { return FRemotePort; }
  void SetRemotePort(int32_t value);
  const std::string& RemoteService() const { return FRemoteService; }
  void SetRemoteService(std::string_view value);
  const std::string& RemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(std::string_view value);
  const std::string& RemotePassword() const { return FRemotePassword; }
  void SetRemotePassword(std::string_view value);

  // Copied into a running engine session at once.
  uint8_t RemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(uint8_t value);
  bool RemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool value);
  // Seconds; below 60 becomes 60.
  uint16_t RemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(uint16_t value);
  bool RemotePing() const { return FRemotePing; }
  void SetRemotePing(bool value);
  // Seconds; below 30 becomes 30.
  uint16_t RemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(uint16_t value);

  // ---- Passwords (IDBSession). Raise "Cannot perform this operation on an
  // inactive session" while inactive.
  void AddPassword(std::string_view password) override;
  void RemovePassword(std::string_view password) override;
  void RemoveAllPasswords() override;

  // ---- Databases ------------------------------------------------------------------
  int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
  // REQUIRES: 0 <= index < DatabaseCount().
  TNUXTORDatabase* Databases(int index) const { return FDatabases[static_cast<size_t>(index)]; }
  // The first database of that name: a path (a drive colon or a separator)
  // other than "Memory" compares as a file name, any other name without
  // regard to case; an unnamed database matches only when temporary.
  TNUXTORDatabase* FindDatabase(std::string_view name) const;
  // Activates the session; the database of that name, else a new temporary
  // one (on the directory when the name is a path), opened, its reference
  // count raised. A failed open frees a database made here.
  TNUXTORDatabase* OpenDatabase(std::string_view name);
  // Lowers the reference count; at 0 without KeepConnection a temporary
  // database is freed, any other closed.
  void CloseDatabase(TNUXTORDatabase* database);
  // Frees every unreferenced temporary database, last first.
  void DropConnections();
  // The names of the databases that are not temporary, sorted ignoring case.
  void GetDatabaseNames(std::vector<std::string>& list) const;
  // The tables of that database (opened for the call and closed again).
  void GetTableNames(std::string_view database_name, std::vector<std::string>& list);

  // ---- Remote session --------------------------------------------------------------
  // The engine session's user name while active, else empty.
  std::string CurrentRemoteUser() const;
  // A server-side session's user and address: only while active, inside a
  // server engine and inside the engine; else empty.
  std::string CurrentServerUser() const;
  std::string CurrentServerUserAddress() const;
  // The server's ID of this session while active and remote, else 0.
  int32_t CurrentRemoteID() const;
  // The parameters of server procedures, in and out.
  TNUXTORParams& RemoteParams() { return FRemoteParams; }
  // "Parameter '<name>' not found" when there is none.
  TNUXTORParam* RemoteParamByName(std::string_view name) const { return FRemoteParams.ParamByName(name); }
  // The parameters one server procedure call carries at most.
  static constexpr int32_t kMaxProcedureParams = 1023;
  // Requires an active session. Sends RemoteParams (at most 1023) to the
  // server's procedure and replaces them with the ones it returns; a local
  // session has no server, so they come back empty. A failed call leaves
  // them as they were.
  void CallRemoteProcedure(std::string_view procedure_name);
  // Inside a server procedure (server engine, acquired engine session):
  // reports progress to the calling client; otherwise nothing.
  void SendProcedureProgress(std::string_view status, uint16_t percent_done, bool& abort);
  // Requires an active session; asks the server to drop this client's
  // in-memory tables (nothing for a local session).
  void RemoveAllRemoteMemoryTables();

  // ---- Server administration, session door. Each requires an active
  // session ("Cannot perform this operation on an inactive session"); a
  // local session answers empty lists, 0, empty texts and false.
  void GetRemoteUserNames(std::vector<std::string>& list);
  void GetRemoteUser(std::string_view user_name, std::string& user_password, std::string& user_description,
                     bool& is_administrator, uint16_t& max_connections);
  void AddRemoteUser(std::string_view user_name, std::string_view user_password, std::string_view user_description,
                     bool is_administrator, uint16_t max_connections);
  void ModifyRemoteUser(std::string_view user_name, std::string_view user_password,
                        std::string_view user_description, bool is_administrator, uint16_t max_connections);
  void ModifyRemoteUserPassword(std::string_view user_name, std::string_view user_password);
  void DeleteRemoteUser(std::string_view user_name);
  void GetRemoteDatabaseNames(std::vector<std::string>& list);
  void GetRemoteDatabase(std::string_view database_name, std::string& database_description,
                         std::string& server_path);
  void AddRemoteDatabase(std::string_view database_name, std::string_view database_description,
                         std::string_view server_path);
  void ModifyRemoteDatabase(std::string_view database_name, std::string_view database_description,
                            std::string_view server_path);
  void DeleteRemoteDatabase(std::string_view database_name);
  void GetRemoteDatabaseUserNames(std::string_view database_name, std::vector<std::string>& list);
  void GetRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                             TDatabaseRights& user_rights);
  void AddRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                             TDatabaseRights rights_to_assign);
  void ModifyRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                                TDatabaseRights rights_to_assign);
  void DeleteRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user);
  void GetRemoteProcedureNames(std::vector<std::string>& list);
  void GetRemoteProcedure(std::string_view procedure_name, std::string& procedure_description);
  void AddRemoteProcedure(std::string_view procedure_name, std::string_view procedure_description);
  void ModifyRemoteProcedure(std::string_view procedure_name, std::string_view procedure_description);
  void DeleteRemoteProcedure(std::string_view procedure_name);
  void GetRemoteProcedureUserNames(std::string_view procedure_name, std::vector<std::string>& list);
  void GetRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                              TProcedureRights& user_rights);
  void AddRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                              TProcedureRights rights_to_assign);
  void ModifyRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                                 TProcedureRights rights_to_assign);
  void DeleteRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user);
  void GetRemoteEventNames(std::vector<std::string>& list);
  void GetRemoteEvent(std::string_view event_name, TEventSchedule& event, double& event_last_run);
  void AddRemoteEvent(std::string_view event_name, const TEventSchedule& event);
  void ModifyRemoteEvent(std::string_view event_name, const TEventSchedule& event);
  void DeleteRemoteEvent(std::string_view event_name);
  void GetRemoteConfig(bool& deny_logins, uint16_t& max_connections, uint16_t& connect_timeout,
                       uint16_t& dead_session_interval, uint16_t& dead_session_expires, uint16_t& max_dead_sessions,
                       std::string& temp_directory, std::vector<std::string>& authorized_addresses,
                       std::vector<std::string>& blocked_addresses);
  void ModifyRemoteConfig(bool deny_logins, uint16_t max_connections, uint16_t connect_timeout,
                          uint16_t dead_session_interval, uint16_t dead_session_expires, uint16_t max_dead_sessions,
                          std::string_view temp_directory, const std::vector<std::string>& authorized_addresses,
                          const std::vector<std::string>& blocked_addresses);
  int32_t GetRemoteLogCount();
  TLogRecord GetRemoteLogRecord(int32_t number);
  void StartRemoteServer();
  void StopRemoteServer();
  double GetRemoteUTCDateTime();
  double GetRemoteDateTime();
  int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  std::string GetRemoteEngineVersion();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  std::string GetRemoteAdminAddress();
  int32_t GetRemoteMainPort();
  int32_t GetRemoteMainThreadCacheSize();
  int32_t GetRemoteAdminPort();
  int32_t GetRemoteAdminThreadCacheSize();
  int32_t GetRemoteSessionCount();
  int32_t GetRemoteConnectedSessionCount();
  // False (outputs untouched) when the server has no session of that number.
  bool GetRemoteSessionInfo(int32_t session_number, int32_t& session_id, double& created_on,
                            double& last_connected_on, std::string& user_name, std::string& user_address,
                            bool& encrypted, std::string& last_user_address);
  bool DisconnectRemoteSession(int32_t session_id);
  bool RemoveRemoteSession(int32_t session_id);

  // ---- Events ------------------------------------------------------------------------
  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;
  // Continue starts false; a handler adds the password and sets it true.
  TPasswordEvent OnPassword;
  // Continue starts true.
  TRemoteLoginEvent OnRemoteLogin;
  TRemoteProgressEvent OnRemoteSendProgress;
  TRemoteProgressEvent OnRemoteReceiveProgress;
  TRemoteTraceEvent OnRemoteTrace;
  // Continue starts true, StopAsking false.
  TRemoteReconnectEvent OnRemoteReconnect;
  TRemoteProcedureProgressEvent OnRemoteProcedureProgress;
  // StayConnected starts false. Without a handler a reply that does not
  // come in time disconnects and raises 11276; with one, false disconnects
  // and ends the operation silently. Installed on a running engine session
  // at once.
  const TRemoteTimeoutEvent& OnRemoteTimeout() const { return FOnRemoteTimeout; }
  void SetOnRemoteTimeout(TRemoteTimeoutEvent value);

 private:
  friend class TNUXTORDatabase;

  void StartSession(bool value);
  void ConfigureEngineSession();
  void ConnectRemote();
  void InstallRemoteCallbacks(TRemoteSession& remote, bool install);
  // Raise the messages of an active or inactive session.
  void CheckActive() const;
  void CheckInactive() const;
  // `changed` and active: "Cannot perform this operation on an active session".
  void CheckChange(bool changed) const;
  // The engine session's remote half while active and remote; else null.
  TRemoteSession* ActiveRemote();
  void UpdateAutoSessionName();
  // The owner's other session components.
  std::vector<TNUXTORSession*> SiblingSessions() const;
  void AddDatabase(TNUXTORDatabase* database);
  void RemoveDatabase(TNUXTORDatabase* database);
  void ReleaseHandle();

  static bool PasswordRoutine(void* client_data, TDataSession* session);
  static bool LoginRoutine(void* client_data, std::string& user_name, std::string& password);
  static void TimeoutRoutine(void* client_data, bool& stay_connected);
  static void SendProgressRoutine(void* client_data, int32_t bytes, uint8_t percent);
  static void ReceiveProgressRoutine(void* client_data, int32_t bytes, uint8_t percent);
  static void TraceRoutine(void* client_data, const TDataTraceRecord& record);
  static void ReconnectRoutine(void* client_data, bool& continue_reconnect, bool& stop_asking);
  static void ProcedureProgressRoutine(void* client_data, std::string_view status, uint16_t percent, bool& abort);

  TDataSession* FHandle = nullptr;  // the engine session; set exactly while active
  bool FAcquiredHandle = false;     // FHandle was handed in (SetHandle), not started here
  void* FAcquiredPasswordClient = nullptr;              // the acquired session's own
  TPasswordCallback FAcquiredPasswordCallback = nullptr;  // password callback, given back
  std::vector<TNUXTORDatabase*> FDatabases;  // invariant 3; not owned
  bool FKeepConnections = true;
  bool FDefault = false;  // the first session registered
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;  // the automatic naming step runs
  std::string FSessionName;
  int32_t FSessionNumber = -1;  // automatic session number, -1 when none
  std::string FPrivateDir;
  uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetryCount = 15;
  uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  TSessionType FSessionType = stLocal;
  bool FRemoteEncryption = false;
  std::string FRemoteEncryptionPassword = "quorbantixy";
  uint8_t FRemoteCompression = 0;
  std::string FRemoteHost;
  std::string FRemoteAddress = "127.0.0.1";
  int32_t FRemotePort = 12005;
  std::string FRemoteService;
  bool FRemoteTrace = false;
  std::string FRemoteUser;
  std::string FRemotePassword;
  uint16_t FRemoteTimeout = 300;
  bool FRemotePing = false;
  uint16_t FRemotePingInterval = 60;
  TRemoteTimeoutEvent FOnRemoteTimeout;
  TNUXTORParams FRemoteParams{this};
};

}  // namespace nuxtor
