// Server administration through TDataEngine: forwarding to the server object
// and its configuration, with failed configuration calls turned into engine
// errors that name the server as their remote name.
#include <algorithm>
#include <cctype>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// The length test has to come first, since std::equal walks b for the length of a. The comparison
// is byte by byte through std::tolower, so it follows the current C locale.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Names a server database may not take: the in-memory database and the
// database of remote query results.
bool IsReservedDatabaseName(std::string_view name) {
  // Any mix of case matches, so "MEMORY" is reserved as well, but the whole name must match:
  // "Memory2" is allowed.
  return SameTextIgnoringCase(name, "Memory") || SameTextIgnoringCase(name, "Remote_Query");
}

// A floor for ConnectTimeout, applied in ModifyServerConfig. It is a uint16_t because std::max
// needs both arguments to have the same type.
constexpr uint16_t kMinimumConnectTimeout = 60;

// The entry must exist before its users are looked at.
bool DatabaseExists(TConfiguration& config, std::string_view database) {
  // GetDatabase also fills in the description and path; both are thrown away, as only its return
  // value matters here.
  std::string description, path;
  return config.GetDatabase(database, description, path);
}

// The same kind of probe for procedures, so that the procedure user methods can tell a missing
// procedure from a missing user.
bool ProcedureExists(TConfiguration& config, std::string_view procedure) {
  std::string description;
  return config.GetProcedure(procedure, description);
}

}  // namespace

// Null means the engine is not a server or has no server object. The administration methods take
// that as nothing to do and return without an error. The pointer refers into the server object, so
// it is fetched anew on each call and not kept.
TConfiguration* TDataEngine::ServerConfiguration() const {
  return (FIsServer && FServer) ? &FServer->Configuration() : nullptr;
}

// Puts the server's name in the remote name slot and leaves the slots that do not apply empty. The
// Add methods have no return after their empty-name checks, so stopping there depends on this call
// leaving by an exception.
void TDataEngine::RaiseServerError(uint16_t code, std::string_view user, std::string_view database,
                                   std::string_view procedure, std::string_view event) {
  RaiseError(code, FServer ? FServer->Name() : std::string(), user, database, "", "", "", "", procedure, event, 0, 0);
}

// ---- Users ------------------------------------------------------------------

void TDataEngine::GetServerUserNames(TNameList& list) {
  // Cleared before the configuration is looked up, so an engine without a server gives an empty
  // list and not the caller's old entries.
  list.clear();
  if (TConfiguration* config = ServerConfiguration()) config->GetUserList(list);
}

// Without a configuration, out is left as it was and no error is raised, so callers cannot take a
// quiet return as proof that the user exists.
void TDataEngine::GetServerUser(std::string_view user, TServerUser& out) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->GetUser(user, out)) RaiseServerError(NUXTOR_REMOTENOUSER, user, "", "", "");
}

void TDataEngine::AddServerUser(std::string_view user, const TServerUser& value) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // The empty name is tested first so that it gets its own code; after that, a refusal by AddUser
  // is reported as a duplicate user.
  if (user.empty()) RaiseServerError(NUXTOR_REMOTEINVUSER, user, "", "", "");
  if (!config->AddUser(user, value)) RaiseServerError(NUXTOR_REMOTEDUPUSER, user, "", "", "");
}

// The user must already exist; a false result is reported as a missing user, and no entry is added
// in its place.
void TDataEngine::ModifyServerUser(std::string_view user, const TServerUser& value) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->ModifyUser(user, value)) RaiseServerError(NUXTOR_REMOTENOUSER, user, "", "", "");
}

// Changes the password alone, so the caller does not have to supply a full TServerUser.
void TDataEngine::ModifyServerUserPassword(std::string_view user, std::string_view password) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->ModifyUserPassword(user, password))
    RaiseServerError(NUXTOR_REMOTENOUSER, user, "", "", "");
}

// Deleting a user that is not there is an error, so a second delete of the same name fails.
void TDataEngine::DeleteServerUser(std::string_view user) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->DeleteUser(user)) RaiseServerError(NUXTOR_REMOTENOUSER, user, "", "", "");
}

// ---- Databases ----------------------------------------------------------------

void TDataEngine::GetServerDatabaseNames(TNameList& list) {
  list.clear();
  if (TConfiguration* config = ServerConfiguration()) config->GetAllDatabaseList(list);
}

// Both strings keep their old contents when there is no configuration; only a failed lookup raises
// an error.
void TDataEngine::GetServerDatabase(std::string_view database, std::string& description, std::string& server_path) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->GetDatabase(database, description, server_path))
    RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
}

void TDataEngine::AddServerDatabase(std::string_view database, std::string_view description,
                                    std::string_view server_path) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // Reserved names get the same invalid-name code as an empty one, and they are turned away before
  // the configuration sees them.
  if (database.empty() || IsReservedDatabaseName(database))
    RaiseServerError(NUXTOR_REMOTEINVDB, "", database, "", "");
  // AddDatabase returns false for two reasons, and this flag tells them apart: set, the fault lies
  // with the directory; clear, the name is already taken.
  bool directory_error = false;
  if (!config->AddDatabase(database, description, server_path, directory_error))
    RaiseServerError(directory_error ? NUXTOR_REMOTEINVDB : NUXTOR_REMOTEDUPDB, "", database, "", "");
}

// Reserved names need no test of their own here, because this method only changes existing entries
// and AddServerDatabase does not let those names in.
void TDataEngine::ModifyServerDatabase(std::string_view database, std::string_view description,
                                       std::string_view server_path) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  bool directory_error = false;
  // As in AddServerDatabase the flag separates the two failures, but a clear flag here means that
  // the database does not exist.
  if (!config->ModifyDatabase(database, description, server_path, directory_error))
    RaiseServerError(directory_error ? NUXTOR_REMOTEINVDB : NUXTOR_REMOTENODB, "", database, "", "");
}

void TDataEngine::DeleteServerDatabase(std::string_view database) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->DeleteDatabase(database)) RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
}

void TDataEngine::GetServerDatabaseUserNames(std::string_view database, TNameList& list) {
  list.clear();
  TConfiguration* config = ServerConfiguration();
  // A false result means that the database is missing; a database without users is a success with
  // an empty list.
  if (config && !config->GetDatabaseUserList(database, list))
    RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
}

void TDataEngine::GetServerDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // Checked first so that an unknown database is reported as such. Without this step the failure
  // below would blame the user for it.
  if (!DatabaseExists(*config, database)) RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
  if (!config->GetDatabaseUser(database, user, rights))
    RaiseServerError(NUXTOR_REMOTENODBUSER, user, database, "", "");
}

// Here a false result from the configuration, once the database is known to exist, means that the
// user already has an entry there. To change the rights of such a user, call
// ModifyServerDatabaseUser.
void TDataEngine::AddServerDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!DatabaseExists(*config, database)) RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
  if (!config->AddDatabaseUser(database, user, rights))
    RaiseServerError(NUXTOR_REMOTEDUPDBUSER, user, database, "", "");
}

void TDataEngine::ModifyServerDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!DatabaseExists(*config, database)) RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
  // Replaces the rights of an existing entry with the given value; the method does not merge them
  // with the old ones.
  if (!config->ModifyDatabaseUser(database, user, rights))
    RaiseServerError(NUXTOR_REMOTENODBUSER, user, database, "", "");
}

void TDataEngine::DeleteServerDatabaseUser(std::string_view database, std::string_view user) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!DatabaseExists(*config, database)) RaiseServerError(NUXTOR_REMOTENODB, "", database, "", "");
  // Removes the user's entry for this database only; the server account itself is handled by
  // DeleteServerUser.
  if (!config->DeleteDatabaseUser(database, user))
    RaiseServerError(NUXTOR_REMOTENODBUSER, user, database, "", "");
}

// ---- Procedures -----------------------------------------------------------------

void TDataEngine::GetServerProcedureNames(TNameList& list) {
  list.clear();
  if (TConfiguration* config = ServerConfiguration()) config->GetAllProcedureList(list);
}

// The description is written only when there is a configuration to ask, so it may still hold the
// caller's earlier text afterwards.
void TDataEngine::GetServerProcedure(std::string_view procedure, std::string& description) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->GetProcedure(procedure, description))
    RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
}

void TDataEngine::AddServerProcedure(std::string_view procedure, std::string_view description) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // Only an empty name is invalid here; unlike databases, procedures have no reserved names.
  if (procedure.empty()) RaiseServerError(NUXTOR_REMOTEINVPROC, "", "", procedure, "");
  if (!config->AddProcedure(procedure, description)) RaiseServerError(NUXTOR_REMOTEDUPPROC, "", "", procedure, "");
}

// A false result is taken as a missing procedure, since there is no second cause to tell apart as
// there is with a database's directory.
void TDataEngine::ModifyServerProcedure(std::string_view procedure, std::string_view description) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->ModifyProcedure(procedure, description))
    RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
}

// Fails for a procedure that is not in the configuration, so callers that do not mind its absence
// must handle that error.
void TDataEngine::DeleteServerProcedure(std::string_view procedure) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->DeleteProcedure(procedure)) RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
}

void TDataEngine::GetServerProcedureUserNames(std::string_view procedure, TNameList& list) {
  list.clear();
  TConfiguration* config = ServerConfiguration();
  // An unknown procedure raises an error, while a known one without users simply leaves the list
  // empty.
  if (config && !config->GetProcedureUserList(procedure, list))
    RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
}

// Works in two steps like the database user methods: first the procedure must exist, then the user
// must have an entry for it. The second error names both the user and the procedure.
void TDataEngine::GetServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!ProcedureExists(*config, procedure)) RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
  if (!config->GetProcedureUser(procedure, user, rights))
    RaiseServerError(NUXTOR_REMOTENOPROCUSER, user, "", procedure, "");
}

void TDataEngine::AddServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!ProcedureExists(*config, procedure)) RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
  // With the procedure known to exist, a refusal is reported as a duplicate entry for the user.
  if (!config->AddProcedureUser(procedure, user, rights))
    RaiseServerError(NUXTOR_REMOTEDUPPROCUSER, user, "", procedure, "");
}

void TDataEngine::ModifyServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // Keeps the two errors apart: a wrong procedure name gives NUXTOR_REMOTENOPROC, a user without
  // an entry gives NUXTOR_REMOTENOPROCUSER.
  if (!ProcedureExists(*config, procedure)) RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
  if (!config->ModifyProcedureUser(procedure, user, rights))
    RaiseServerError(NUXTOR_REMOTENOPROCUSER, user, "", procedure, "");
}

void TDataEngine::DeleteServerProcedureUser(std::string_view procedure, std::string_view user) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  if (!ProcedureExists(*config, procedure)) RaiseServerError(NUXTOR_REMOTENOPROC, "", "", procedure, "");
  // Takes away the entry for this one procedure; the procedure and the user's account are left to
  // their own delete methods.
  if (!config->DeleteProcedureUser(procedure, user))
    RaiseServerError(NUXTOR_REMOTENOPROCUSER, user, "", procedure, "");
}

// ---- Events -------------------------------------------------------------------------

void TDataEngine::GetServerEventNames(TNameList& list) {
  list.clear();
  if (TConfiguration* config = ServerConfiguration()) config->GetEventList(list);
}

// The event name travels in the last argument of RaiseServerError, so the error carries it
// separately from user, database and procedure names.
void TDataEngine::GetServerEvent(std::string_view event, TServerEvent& out) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->GetEvent(event, out)) RaiseServerError(NUXTOR_REMOTENOEVENT, "", "", "", event);
}

void TDataEngine::AddServerEvent(std::string_view event, const TServerEvent& value) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // An empty name is caught before AddEvent, so that it is not reported as a duplicate.
  if (event.empty()) RaiseServerError(NUXTOR_REMOTEINVEVENT, "", "", "", event);
  if (!config->AddEvent(event, value)) RaiseServerError(NUXTOR_REMOTEDUPEVENT, "", "", "", event);
}

// Hands over the complete TServerEvent, so callers that want to change one field should read the
// event first with GetServerEvent.
void TDataEngine::ModifyServerEvent(std::string_view event, const TServerEvent& value) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->ModifyEvent(event, value)) RaiseServerError(NUXTOR_REMOTENOEVENT, "", "", "", event);
}

// A name that the configuration does not know is reported as a missing event.
void TDataEngine::DeleteServerEvent(std::string_view event) {
  TConfiguration* config = ServerConfiguration();
  if (config && !config->DeleteEvent(event)) RaiseServerError(NUXTOR_REMOTENOEVENT, "", "", "", event);
}

// ---- Server configuration and the server object -------------------------------

void TDataEngine::GetServerConfig(TServerConfig& out) {
  // Reset first, so without a server the caller gets default settings. The getters for single
  // users and events leave out alone in that case.
  out = TServerConfig();
  if (TConfiguration* config = ServerConfiguration()) config->GetServer(out);
}

void TDataEngine::ModifyServerConfig(const TServerConfig& value) {
  TConfiguration* config = ServerConfiguration();
  if (!config) return;
  // A copy is needed because the timeout may be raised and value is const. A later GetServerConfig
  // can therefore show a different timeout from the one passed in.
  TServerConfig stored = value;
  // A timeout of 30 is stored as 60, while 300 stays 300.
  stored.ConnectTimeout = std::max(stored.ConnectTimeout, kMinimumConnectTimeout);
  config->ModifyServer(stored);
  // Also passes the interval to the live server object, so storing it in the configuration is not
  // the only effect. An interval of 30 becomes 30000, and the cast makes the multiplication run in
  // 32-bit unsigned arithmetic. FServer cannot be null here, since a configuration was found.
  FServer->SetDeadSessionTimerInterval(uint32_t(stored.DeadSessionInterval) * 1000);
}

// The admin and main servers are started and stopped separately. None of the four methods reports
// whether it did anything, and without a server object they return quietly.
void TDataEngine::StartAdminServer() {
  if (FIsServer && FServer) FServer->StartAdminServer();
}
void TDataEngine::StopAdminServer() {
  if (FIsServer && FServer) FServer->StopAdminServer();
}
void TDataEngine::StartMainServer() {
  if (FIsServer && FServer) FServer->StartMainServer();
}
void TDataEngine::StopMainServer() {
  if (FIsServer && FServer) FServer->StopMainServer();
}
// In this group of getters zero also stands for having no server, so a caller that must tell the
// two apart needs another way to find out.
double TDataEngine::GetServerUTCDateTime() { return (FIsServer && FServer) ? FServer->GetUTCDateTime() : 0; }
int64_t TDataEngine::GetServerUpTime() { return (FIsServer && FServer) ? FServer->GetUpTime() : 0; }
int64_t TDataEngine::GetServerMemoryUsage() { return (FIsServer && FServer) ? FServer->GetMemoryUsage() : 0; }
int32_t TDataEngine::GetServerSessionCount() { return (FIsServer && FServer) ? FServer->GetServerSessionCount() : 0; }
int32_t TDataEngine::GetServerConnectedSessionCount() {
  return (FIsServer && FServer) ? FServer->GetServerConnectedSessionCount() : 0;
}
// False covers both a missing server and a refusal by the server object. The && chain stops early
// without a server, and out is then left untouched.
bool TDataEngine::GetServerSessionInfo(int32_t session_number, TServerSessionInfo& out) {
  return FIsServer && FServer && FServer->GetServerSessionInfo(session_number, out);
}
// Takes a session id, whereas GetServerSessionInfo takes a session number; the two are separate
// parameters and should not be swapped.
bool TDataEngine::DisconnectServerSession(int32_t session_id) {
  return FIsServer && FServer && FServer->DisconnectServerSession(session_id);
}
// A separate request from DisconnectServerSession; neither method calls the other, so a caller
// that wants both effects must ask for both.
bool TDataEngine::RemoveServerSession(int32_t session_id) {
  return FIsServer && FServer && FServer->RemoveServerSession(session_id);
}

}  // namespace nuxtor
