// The remote half of the session component: connection and login, the
// engine session's remote routines that turn into the component's events,
// and the session door of server administration.
#include <utility>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

// Converts one UTF-8 text to the engine's Windows-1252. The result is a fresh string, so an
// argument such as Ansi(user_name) lives until the engine call it is passed to has returned.
std::string Ansi(std::string_view text) { return Utf8ToAnsi(text); }

// Turns the callback's untyped pointer back into the component. The pointer stored with a routine
// must come from a TNUXTORSession*, as `this` does in InstallRemoteCallbacks. The class has
// several bases, so a pointer to one of them, stored as void*, could carry a different address and
// this cast would not correct it.
TNUXTORSession& Self(void* client_data) { return *static_cast<TNUXTORSession*>(client_data); }

}  // namespace

// ---- Connection and login ---------------------------------------------------------

void TNUXTORSession::ConnectRemote() {
  // Brings a new engine session online in a fixed order: copy the settings, mark it remote,
  // connect, install the routines, log in, send the session parameters. FHandle must already be
  // set. An exception from any step passes to the caller, so the activation fails with it.
  TRemoteSession& remote = FHandle->Remote();
  // Encryption, host and address are set on the engine session itself, the remaining settings on
  // its remote half. All of them are in place before Connect runs. Host, address, port, service,
  // user and the encryption settings cannot change while the session is active, so this copy holds
  // for the whole connection; compression, tracing, timeout and ping can be changed later through
  // their setters.
  FHandle->SetIsEncrypted(FRemoteEncryption);
  FHandle->SetEncryptPassword(Ansi(FRemoteEncryptionPassword));
  remote.SetCompression(FRemoteCompression);
  FHandle->SetHost(Ansi(FRemoteHost));
  FHandle->SetAddress(Ansi(FRemoteAddress));
  remote.SetPort(FRemotePort);
  remote.SetService(Ansi(FRemoteService));
  remote.SetTracing(FRemoteTrace);
  remote.SetUserName(Ansi(FRemoteUser));
  remote.SetPassword(Ansi(FRemotePassword));
  remote.SetTimeOut(FRemoteTimeout);
  remote.SetPing(FRemotePing);
  remote.SetPingInterval(FRemotePingInterval);
  FHandle->SetIsRemote(true);
  // The component's routines go in after the connection stands, so a failing Connect leaves none
  // of them installed by this method. They must be there before Login, because LoginRoutine is how
  // the engine asks for a user name and password.
  remote.Connect();
  InstallRemoteCallbacks(remote, true);
  // The login prompt belongs to the login alone, whatever its outcome.
  try {
    remote.Login();
    // Sending the parameters sits inside the same try block, so a failure here also takes the
    // login routine out before the error goes on.
    remote.SetSessionParams();
  } catch (...) {
    // Only the login routine is withdrawn on failure. The progress, trace, timeout, reconnect and
    // procedure routines still point at this component when the exception leaves, until the engine
    // session is released or InstallRemoteCallbacks is called with false.
    remote.SetLoginCallback(nullptr, nullptr);
    throw;
  }
  // The same withdrawal after success. From here on the engine session holds no login routine, so
  // OnRemoteLogin and the login dialog are not reached through it again until the next
  // installation.
  remote.SetLoginCallback(nullptr, nullptr);
}

// Binds the engine session's remote events to this component, or with install false sets both
// pointer and routine to null so that the engine session no longer refers to it. The pointer is
// not owned: the component must outlive the binding or undo it first. Except for the timeout, the
// routines are installed whether or not a handler exists, since they look for the handler when
// they run; that lets a program assign or clear those events at any time without reinstalling.
void TNUXTORSession::InstallRemoteCallbacks(TRemoteSession& remote, bool install) {
  void* client = install ? this : nullptr;
  remote.SetSendCallback(client, install ? SendProgressRoutine : nullptr);
  remote.SetReceiveCallback(client, install ? ReceiveProgressRoutine : nullptr);
  remote.SetTraceCallback(client, install ? TraceRoutine : nullptr);
  // Without a handler the engine's own answer to a late reply (11276) stands.
  const bool timeout = install && FOnRemoteTimeout;
  // Pointer and routine are switched together. With install true and an empty FOnRemoteTimeout
  // both are null, although the other routines are installed; with a handler they are `this` and
  // TimeoutRoutine. Installing TimeoutRoutine without a handler would replace the engine's own
  // reaction to a late reply.
  remote.SetTimeoutCallback(timeout ? client : nullptr, timeout ? TimeoutRoutine : nullptr);
  remote.SetReconnectCallback(client, install ? ReconnectRoutine : nullptr);
  // Part of the full set, but ConnectRemote takes it out again as soon as its login has ended.
  remote.SetLoginCallback(client, install ? LoginRoutine : nullptr);
  remote.SetProcedureProgressCallback(client, install ? ProcedureProgressRoutine : nullptr);
}

// This event needs a setter, unlike the public event members, because the presence of a handler
// decides whether the engine session has a timeout routine at all. The handler is stored first;
// while the session is inactive or local that is all that happens, and the next ConnectRemote
// installs the routine from the stored value.
void TNUXTORSession::SetOnRemoteTimeout(TRemoteTimeoutEvent value) {
  FOnRemoteTimeout = std::move(value);
  // A running remote session is switched at once: a handler installs the routine, an empty value
  // removes it and so restores the engine's own answer.
  if (TRemoteSession* remote = ActiveRemote()) {
    if (FOnRemoteTimeout) {
      remote->SetTimeoutCallback(this, TimeoutRoutine);
    } else {
      remote->SetTimeoutCallback(nullptr, nullptr);
    }
  }
}

// ---- Routines on the engine session ------------------------------------------------

bool TNUXTORSession::LoginRoutine(void* client_data, std::string& user_name, std::string& password) {
  // Lets the program edit the login data. The engine's texts are converted to UTF-8 copies,
  // offered to the first taker, and converted back into the same two parameters. OnRemoteLogin
  // comes before the process-wide dialog, so with both present the dialog is not shown.
  TNUXTORSession& self = Self(client_data);
  std::string user = AnsiToUtf8(user_name);
  std::string secret = AnsiToUtf8(password);
  // Starting at true means a handler that just fills in name and password goes on; it has to set
  // false to give up. The dialog's answer replaces this value.
  bool continue_ = true;
  if (self.OnRemoteLogin) {
    self.OnRemoteLogin(self, user, secret, continue_);
  } else if (RemoteLoginDialogProc) {
    continue_ = RemoteLoginDialogProc(user, secret);
  } else {
    // With neither a handler nor a dialog nobody can supply other login data, so the answer is to
    // stop.
    continue_ = false;
  }
  // The texts are written back whatever the answer is, so edits reach the engine's strings even
  // when the user gave up.
  user_name = Ansi(user);
  password = Ansi(secret);
  return continue_;
}

// Passes the engine's flag by reference, so the handler's answer goes straight back to the engine.
// If no handler is set the flag keeps the value it came with; calling an empty std::function would
// throw instead.
void TNUXTORSession::TimeoutRoutine(void* client_data, bool& stay_connected) {
  TNUXTORSession& self = Self(client_data);
  if (self.FOnRemoteTimeout) self.FOnRemoteTimeout(self, stay_connected);
}

// Runs while data is being sent, and hands byte count and percentage on unchanged. The handler
// runs within the engine's call, so a slow one holds up the transfer.
void TNUXTORSession::SendProgressRoutine(void* client_data, int32_t bytes, uint8_t percent) {
  TNUXTORSession& self = Self(client_data);
  if (self.OnRemoteSendProgress) self.OnRemoteSendProgress(self, bytes, percent);
}

void TNUXTORSession::ReceiveProgressRoutine(void* client_data, int32_t bytes, uint8_t percent) {
  TNUXTORSession& self = Self(client_data);
  if (self.OnRemoteReceiveProgress) self.OnRemoteReceiveProgress(self, bytes, percent);
}

// Hands out a converted copy because the engine's record is const and its texts are Windows-1252.
// The handler test comes first, so tracing without a listener costs no copy.
void TNUXTORSession::TraceRoutine(void* client_data, const TDataTraceRecord& record) {
  TNUXTORSession& self = Self(client_data);
  if (!self.OnRemoteTrace) return;
  TTraceRecord copy = record;
  // The list names each text to be converted. A text field added to the record must be added here
  // too, or handlers will receive it in the engine's code page.
  for (std::string* text : {&copy.RemoteHost, &copy.RemoteAddress, &copy.RemoteService, &copy.RemoteUser,
                            &copy.RemoteRequestName, &copy.RemoteReplyResultName})
    *text = AnsiToUtf8(*text);
  // The copy ends with this call. A handler that wants to keep the record has to take its own
  // copy.
  self.OnRemoteTrace(self, copy);
}

// Without a handler both answers stay as the engine set them, so its starting values decide
// whether it reconnects and whether it asks again.
void TNUXTORSession::ReconnectRoutine(void* client_data, bool& continue_reconnect, bool& stop_asking) {
  TNUXTORSession& self = Self(client_data);
  if (self.OnRemoteReconnect) self.OnRemoteReconnect(self, continue_reconnect, stop_asking);
}

void TNUXTORSession::ProcedureProgressRoutine(void* client_data, std::string_view status, uint16_t percent,
                                              bool& abort) {
  // The status text is converted into a temporary that lasts until the handler returns, and a
  // handler must not keep a reference to it. Setting abort changes the engine's own flag.
  TNUXTORSession& self = Self(client_data);
  if (self.OnRemoteProcedureProgress) self.OnRemoteProcedureProgress(self, AnsiToUtf8(status), percent, abort);
}

// ---- Server administration, session door ------------------------------------------
// Each operation requires an active session; the engine session's remote
// half answers, and a local session answers nothing (ActiveRemote is null).

void TNUXTORSession::GetRemoteUserNames(std::vector<std::string>& list) {
  // The pattern for the operations below: CheckActive must come first, since ActiveRemote gives
  // null both for an inactive session and for a local one, and only the former is an error. It
  // also raises before the caller's list is touched.
  CheckActive();
  // Emptied before the request, so if the server call throws the caller holds an empty list and
  // not stale names. The engine fills a separate list, which NamesFromEngine then carries over;
  // for a local session that list is still empty.
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteUserNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteUser(std::string_view user_name, std::string& user_password,
                                   std::string& user_description, bool& is_administrator,
                                   uint16_t& max_connections) {
  CheckActive();
  // The texts are cleared before the request and filled after it has succeeded, so an exception
  // from the server leaves them empty.
  user_password.clear();
  user_description.clear();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  TServerUser user;
  remote->GetRemoteUser(Ansi(user_name), user);
  UserFromEngine(user, user_password, user_description, is_administrator, max_connections);
}

void TNUXTORSession::AddRemoteUser(std::string_view user_name, std::string_view user_password,
                                   std::string_view user_description, bool is_administrator,
                                   uint16_t max_connections) {
  CheckActive();
  // The name travels separately as the key, and UserToEngine packs the other values into one
  // record. Password and description are handed to it still in UTF-8, whereas the name is
  // converted here.
  if (TRemoteSession* remote = ActiveRemote())
    remote->AddRemoteUser(Ansi(user_name), UserToEngine(user_password, user_description, is_administrator,
                                                      max_connections));
}

void TNUXTORSession::ModifyRemoteUser(std::string_view user_name, std::string_view user_password,
                                      std::string_view user_description, bool is_administrator,
                                      uint16_t max_connections) {
  CheckActive();
  // Sends the complete record, so the caller passes the current values of whatever should stay the
  // same. To change just the password, ModifyRemoteUserPassword needs no other values.
  if (TRemoteSession* remote = ActiveRemote())
    remote->ModifyRemoteUser(Ansi(user_name), UserToEngine(user_password, user_description, is_administrator,
                                                         max_connections));
}

void TNUXTORSession::ModifyRemoteUserPassword(std::string_view user_name, std::string_view user_password) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->ModifyRemoteUserPassword(Ansi(user_name), Ansi(user_password));
}

void TNUXTORSession::DeleteRemoteUser(std::string_view user_name) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->DeleteRemoteUser(Ansi(user_name));
}

void TNUXTORSession::GetRemoteDatabaseNames(std::vector<std::string>& list) {
  CheckActive();
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteDatabaseNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteDatabase(std::string_view database_name, std::string& database_description,
                                       std::string& server_path) {
  CheckActive();
  // Since the outputs are cleared before the name is converted, database_name must not be a view
  // into either of them.
  database_description.clear();
  server_path.clear();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  // The engine writes into local strings, so the caller's variables do not hold Windows-1252 text
  // at any point, not even when the call fails halfway.
  std::string description, path;
  remote->GetRemoteDatabase(Ansi(database_name), description, path);
  database_description = AnsiToUtf8(description);
  server_path = AnsiToUtf8(path);
}

void TNUXTORSession::AddRemoteDatabase(std::string_view database_name, std::string_view database_description,
                                       std::string_view server_path) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->AddRemoteDatabase(Ansi(database_name), Ansi(database_description), Ansi(server_path));
}

void TNUXTORSession::ModifyRemoteDatabase(std::string_view database_name, std::string_view database_description,
                                          std::string_view server_path) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->ModifyRemoteDatabase(Ansi(database_name), Ansi(database_description), Ansi(server_path));
}

void TNUXTORSession::DeleteRemoteDatabase(std::string_view database_name) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->DeleteRemoteDatabase(Ansi(database_name));
}

void TNUXTORSession::GetRemoteDatabaseUserNames(std::string_view database_name, std::vector<std::string>& list) {
  CheckActive();
  // The list is emptied before database_name is converted, so the name must not be a view of a
  // string inside that list, for instance one left from GetRemoteDatabaseNames. Pass a copy or use
  // another list.
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteDatabaseUserNames(Ansi(database_name), names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                                           TDatabaseRights& user_rights) {
  CheckActive();
  // Rights cross this boundary as a bit mask. It starts at 0, so a local session converts a mask
  // without any bit set.
  uint32_t mask = 0;
  if (TRemoteSession* remote = ActiveRemote())
    remote->GetRemoteDatabaseUser(Ansi(database_name), Ansi(authorized_user), mask);
  user_rights = InternalToDatabaseRightsType(mask);
}

void TNUXTORSession::AddRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                                           TDatabaseRights rights_to_assign) {
  CheckActive();
  // The component's rights type and the engine's mask are translated by a pair of functions, this
  // one on the way in and InternalToDatabaseRightsType on the way out. A plain cast would assume
  // that both use the same bits.
  const uint32_t mask = DatabaseRightsTypeToInternal(rights_to_assign);
  if (TRemoteSession* remote = ActiveRemote())
    remote->AddRemoteDatabaseUser(Ansi(database_name), Ansi(authorized_user), mask);
}

void TNUXTORSession::ModifyRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                                              TDatabaseRights rights_to_assign) {
  CheckActive();
  const uint32_t mask = DatabaseRightsTypeToInternal(rights_to_assign);
  if (TRemoteSession* remote = ActiveRemote())
    remote->ModifyRemoteDatabaseUser(Ansi(database_name), Ansi(authorized_user), mask);
}

void TNUXTORSession::DeleteRemoteDatabaseUser(std::string_view database_name, std::string_view authorized_user) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->DeleteRemoteDatabaseUser(Ansi(database_name), Ansi(authorized_user));
}

void TNUXTORSession::GetRemoteProcedureNames(std::vector<std::string>& list) {
  CheckActive();
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteProcedureNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteProcedure(std::string_view procedure_name, std::string& procedure_description) {
  CheckActive();
  // As with databases, procedure_name must not view the string that is cleared here.
  procedure_description.clear();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  std::string description;
  remote->GetRemoteProcedure(Ansi(procedure_name), description);
  procedure_description = AnsiToUtf8(description);
}

void TNUXTORSession::AddRemoteProcedure(std::string_view procedure_name, std::string_view procedure_description) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->AddRemoteProcedure(Ansi(procedure_name), Ansi(procedure_description));
}

void TNUXTORSession::ModifyRemoteProcedure(std::string_view procedure_name,
                                           std::string_view procedure_description) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->ModifyRemoteProcedure(Ansi(procedure_name), Ansi(procedure_description));
}

void TNUXTORSession::DeleteRemoteProcedure(std::string_view procedure_name) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->DeleteRemoteProcedure(Ansi(procedure_name));
}

void TNUXTORSession::GetRemoteProcedureUserNames(std::string_view procedure_name, std::vector<std::string>& list) {
  CheckActive();
  // The same rule as for database users: procedure_name must not point into the list being
  // emptied.
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteProcedureUserNames(Ansi(procedure_name), names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                                            TProcedureRights& user_rights) {
  CheckActive();
  // Procedure rights have their own pair of conversions; the database ones must not be used on
  // this mask. Again 0 stands when no server is asked.
  uint32_t mask = 0;
  if (TRemoteSession* remote = ActiveRemote())
    remote->GetRemoteProcedureUser(Ansi(procedure_name), Ansi(authorized_user), mask);
  user_rights = InternalToProcedureRightsType(mask);
}

void TNUXTORSession::AddRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                                            TProcedureRights rights_to_assign) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->AddRemoteProcedureUser(Ansi(procedure_name), Ansi(authorized_user),
                                   ProcedureRightsTypeToInternal(rights_to_assign));
}

void TNUXTORSession::ModifyRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                                               TProcedureRights rights_to_assign) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->ModifyRemoteProcedureUser(Ansi(procedure_name), Ansi(authorized_user),
                                      ProcedureRightsTypeToInternal(rights_to_assign));
}

void TNUXTORSession::DeleteRemoteProcedureUser(std::string_view procedure_name, std::string_view authorized_user) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote())
    remote->DeleteRemoteProcedureUser(Ansi(procedure_name), Ansi(authorized_user));
}

void TNUXTORSession::GetRemoteEventNames(std::vector<std::string>& list) {
  CheckActive();
  list.clear();
  TNameList names;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteEventNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORSession::GetRemoteEvent(std::string_view event_name, TEventSchedule& event, double& event_last_run) {
  CheckActive();
  event.Description.clear();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  // The engine's record is read into a local first, so the caller's schedule is replaced as a
  // whole after the call has succeeded.
  TServerEvent stored;
  remote->GetRemoteEvent(Ansi(event_name), stored);
  event = EventFromEngine(stored);
  // The last run comes out through its own parameter because it is not something the caller sets:
  // AddRemoteEvent and ModifyRemoteEvent take a schedule and no such time.
  event_last_run = stored.LastRun;
}

void TNUXTORSession::AddRemoteEvent(std::string_view event_name, const TEventSchedule& event) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->AddRemoteEvent(Ansi(event_name), EventToEngine(event));
}

void TNUXTORSession::ModifyRemoteEvent(std::string_view event_name, const TEventSchedule& event) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->ModifyRemoteEvent(Ansi(event_name), EventToEngine(event));
}

void TNUXTORSession::DeleteRemoteEvent(std::string_view event_name) {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->DeleteRemoteEvent(Ansi(event_name));
}

void TNUXTORSession::GetRemoteConfig(bool& deny_logins, uint16_t& max_connections, uint16_t& connect_timeout,
                                     uint16_t& dead_session_interval, uint16_t& dead_session_expires,
                                     uint16_t& max_dead_sessions, std::string& temp_directory,
                                     std::vector<std::string>& authorized_addresses,
                                     std::vector<std::string>& blocked_addresses) {
  CheckActive();
  // Lists and directory are emptied before the request, so after an exception they are empty and
  // do not show an earlier server's settings.
  authorized_addresses.clear();
  blocked_addresses.clear();
  temp_directory.clear();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  TServerConfig config;
  // One request fetches the whole configuration, so the values handed out below belong together.
  remote->GetRemoteConfig(config);
  deny_logins = config.DenyLogins;
  max_connections = config.MaxConnections;
  connect_timeout = config.ConnectTimeout;
  dead_session_interval = config.DeadSessionInterval;
  dead_session_expires = config.DeadSessionExpires;
  max_dead_sessions = config.MaxDeadSessions;
  temp_directory = AnsiToUtf8(config.TempDirectory);
  NamesFromEngine(config.AuthorizedAddresses, authorized_addresses);
  NamesFromEngine(config.BlockedAddresses, blocked_addresses);
}

void TNUXTORSession::ModifyRemoteConfig(bool deny_logins, uint16_t max_connections, uint16_t connect_timeout,
                                        uint16_t dead_session_interval, uint16_t dead_session_expires,
                                        uint16_t max_dead_sessions, std::string_view temp_directory,
                                        const std::vector<std::string>& authorized_addresses,
                                        const std::vector<std::string>& blocked_addresses) {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return;
  // Builds the full configuration and sends it in one request. To change one setting, read the
  // rest with GetRemoteConfig and pass it back; whatever is given here, including an empty address
  // list, goes to the server as the new value.
  TServerConfig config;
  config.DenyLogins = deny_logins;
  config.MaxConnections = max_connections;
  config.ConnectTimeout = connect_timeout;
  config.DeadSessionInterval = dead_session_interval;
  config.DeadSessionExpires = dead_session_expires;
  config.MaxDeadSessions = max_dead_sessions;
  config.TempDirectory = Ansi(temp_directory);
  config.AuthorizedAddresses = NamesToEngine(authorized_addresses);
  config.BlockedAddresses = NamesToEngine(blocked_addresses);
  remote->ModifyRemoteConfig(config);
}

int32_t TNUXTORSession::GetRemoteLogCount() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteLogCount() : 0;
}

TLogRecord TNUXTORSession::GetRemoteLogRecord(int32_t number) {
  CheckActive();
  // For a local session the default-constructed record is converted and returned, so the caller
  // gets a record either way and has to check GetRemoteLogCount to tell whether there are any.
  TDataLogRecord record;
  if (TRemoteSession* remote = ActiveRemote()) remote->GetRemoteLogRecord(number, record);
  return LogRecordFromEngine(record);
}

void TNUXTORSession::StartRemoteServer() {
  CheckActive();
  // The request goes over this session's own connection, so the session has to be active and
  // remote before the server can be told to start; on a local session it does nothing.
  if (TRemoteSession* remote = ActiveRemote()) remote->StartRemoteServer();
}

void TNUXTORSession::StopRemoteServer() {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->StopRemoteServer();
}

double TNUXTORSession::GetRemoteUTCDateTime() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  // 0.0 stands for "no server" here, so callers should not read it as a real date.
  return remote != nullptr ? remote->GetRemoteUTCDateTime() : 0.0;
}

double TNUXTORSession::GetRemoteDateTime() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteDateTime() : 0.0;
}

int64_t TNUXTORSession::GetRemoteUpTime() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteUpTime() : 0;
}

double TNUXTORSession::GetRemoteMemoryUsage() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteMemoryUsage() : 0.0;
}

std::string TNUXTORSession::GetRemoteEngineVersion() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  // This is the server's version, converted from the engine's text; the static EngineVersion gives
  // the client component's own and needs no session.
  return remote != nullptr ? AnsiToUtf8(remote->GetRemoteEngineVersion()) : std::string();
}

std::string TNUXTORSession::GetRemoteServerName() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? AnsiToUtf8(remote->GetRemoteServerName()) : std::string();
}

std::string TNUXTORSession::GetRemoteServerDescription() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? AnsiToUtf8(remote->GetRemoteServerDescription()) : std::string();
}

std::string TNUXTORSession::GetRemoteMainAddress() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? AnsiToUtf8(remote->GetRemoteMainAddress()) : std::string();
}

std::string TNUXTORSession::GetRemoteAdminAddress() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? AnsiToUtf8(remote->GetRemoteAdminAddress()) : std::string();
}

int32_t TNUXTORSession::GetRemoteMainPort() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteMainPort() : 0;
}

int32_t TNUXTORSession::GetRemoteMainThreadCacheSize() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteMainThreadCacheSize() : 0;
}

int32_t TNUXTORSession::GetRemoteAdminPort() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteAdminPort() : 0;
}

int32_t TNUXTORSession::GetRemoteAdminThreadCacheSize() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteAdminThreadCacheSize() : 0;
}

int32_t TNUXTORSession::GetRemoteSessionCount() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  // Asks the server on each call and keeps nothing, so two calls can differ when clients come and
  // go. A loop over GetRemoteSessionInfo must therefore expect false for a number that was valid
  // when the count was taken.
  return remote != nullptr ? remote->GetRemoteSessionCount() : 0;
}

int32_t TNUXTORSession::GetRemoteConnectedSessionCount() {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr ? remote->GetRemoteConnectedSessionCount() : 0;
}

bool TNUXTORSession::GetRemoteSessionInfo(int32_t session_number, int32_t& session_id, double& created_on,
                                          double& last_connected_on, std::string& user_name,
                                          std::string& user_address, bool& encrypted,
                                          std::string& last_user_address) {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  if (remote == nullptr) return false;
  // Texts go through locals, because they need converting and must stay unchanged for the caller
  // when the answer is false. The ID, the times and the encrypted flag need no conversion and are
  // handed to the engine call directly.
  std::string user, address, last_address;
  if (!remote->GetRemoteSessionInfo(session_number, session_id, created_on, last_connected_on, user, address,
                                    encrypted, last_address))
    return false;
  user_name = AnsiToUtf8(user);
  user_address = AnsiToUtf8(address);
  last_user_address = AnsiToUtf8(last_address);
  return true;
}

// Takes the session ID that GetRemoteSessionInfo returns, not the session number used to look it
// up. The null test short-circuits, so a local session answers false without a call.
bool TNUXTORSession::DisconnectRemoteSession(int32_t session_id) {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr && remote->DisconnectRemoteSession(session_id);
}

// Also works by session ID. False covers both a local session and a refusal by the server, so the
// result alone does not tell them apart.
bool TNUXTORSession::RemoveRemoteSession(int32_t session_id) {
  CheckActive();
  TRemoteSession* remote = ActiveRemote();
  return remote != nullptr && remote->RemoveRemoteSession(session_id);
}

}  // namespace nuxtor
