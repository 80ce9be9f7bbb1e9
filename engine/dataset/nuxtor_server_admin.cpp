/*
 * Passes server administration calls on to the engine and translates between the two sides:
 * callers use UTF-8 text, sets of rights and zero-based schedule members, while the engine takes
 * ANSI text, bit masks and bytes counted from 1. Each administration method gets the engine from
 * ActiveEngine, which checks the instance first, then converts its arguments, makes one engine
 * call and converts what comes back. The free conversion functions come in pairs, one for each
 * direction, and a change to one usually needs the same change in its partner. No results are
 * cached here, so each query asks the engine again.
 */
#include "engine/dataset/nuxtor_server_admin.h"

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/engine_instance.h"

namespace nuxtor {

namespace {

// Upper end of the loops over database rights. A right added after drRestore is left out of both
// conversions until this constant names it.
constexpr uint32_t kLastDatabaseRight = drRestore;
// The enumerations count from 0, so the ordinal of the last member plus 1 is the number of
// members, which CountedFromZero uses as its upper limit.
constexpr uint8_t kDayOfMonthCount = mdLastDayOfWeek + 1;
constexpr uint8_t kDayOfWeekCount = wdSaturday + 1;

std::string Ansi(std::string_view text) { return Utf8ToAnsi(text); }

// Gives one byte per flag, 1 or 0, in array order. For seven days with the first and last set the
// bytes are 1 0 0 0 0 0 1. The string holds binary data with zero bytes inside, so its length
// matters and it must not be treated as zero-terminated text.
template <size_t N>
std::string FlagsToBytes(const std::array<bool, N>& flags) {
  std::string bytes(N, '\0');
  for (size_t i = 0; i < N; ++i) bytes[i] = flags[i] ? '\1' : '\0';
  return bytes;
}

template <size_t N>
std::array<bool, N> FlagsFromBytes(const std::string& bytes) {
  std::array<bool, N> flags{};
  // Accepts a string of any length: flags without a byte stay false, bytes beyond N are ignored,
  // and any byte other than 0 counts as set.
  for (size_t i = 0; i < N && i < bytes.size(); ++i) flags[i] = bytes[i] != '\0';
  return flags;
}

// The engine counts from 1; 0 or a value past the last member cannot come
// from a sound peer and reads as the first member.
uint8_t CountedFromZero(const std::string& byte, uint8_t member_count) {
  // An empty string has no first byte to read, so it too gives the first member.
  if (byte.empty()) return 0;
  const auto value = static_cast<uint8_t>(byte[0]);
  // With 7 members, byte 1 gives 0 and byte 7 gives 6, while 0 and 8 both give 0.
  return value >= 1 && value <= member_count ? static_cast<uint8_t>(value - 1) : 0;
}

}  // namespace

// ---- Conversions ----------------------------------------------------------------

uint32_t DatabaseRightsTypeToInternal(TDatabaseRights rights) {
  uint32_t mask = 0;
  for (uint32_t right = 0; right <= kLastDatabaseRight; ++right) {
    if (rights.Contains(static_cast<TDatabaseRight>(right))) mask |= uint32_t{1} << right;
  }
  return mask;
}

TDatabaseRights InternalToDatabaseRightsType(uint32_t mask) {
  TDatabaseRights rights;
  for (uint32_t right = 0; right <= kLastDatabaseRight; ++right) {
    // The shift binds tighter than the bitwise and, so this tests bit number `right`. Mask 5 gives
    // the rights of ordinals 0 and 2; bits above kLastDatabaseRight are dropped.
    if ((mask >> right & 1u) != 0) rights.Include(static_cast<TDatabaseRight>(right));
  }
  return rights;
}

// Execution is the only right converted here, and it is bit 0 of the mask.
uint32_t ProcedureRightsTypeToInternal(TProcedureRights rights) { return rights.Contains(prExecute) ? 1u : 0u; }

TProcedureRights InternalToProcedureRightsType(uint32_t mask) {
  TProcedureRights rights;
  // Looks at bit 0 alone, so a mask of 3 gives the same set as 1, and a mask of 2 gives the empty
  // set.
  if ((mask & 1u) != 0) rights.Include(prExecute);
  return rights;
}

// Only Description is text and goes through Ansi. Days, DayOfMonth, DayOfWeek and Months are
// strings of raw byte values and must not be converted as text. LastRun is not filled in, since a
// schedule passed by the caller does not carry it.
TServerEvent EventToEngine(const TEventSchedule& schedule) {
  TServerEvent event;
  event.Description = Ansi(schedule.Description);
  event.RunType = schedule.RunType;
  event.StartDate = schedule.StartDate;
  event.EndDate = schedule.EndDate;
  event.StartTime = schedule.StartTime;
  event.EndTime = schedule.EndTime;
  event.Interval = schedule.Interval;
  event.Days = FlagsToBytes(schedule.Days);
  // The engine counts these members from 1 in a one-byte string: ordinal 0 is sent as byte 1, and
  // ordinal 14 as byte 15. CountedFromZero takes the 1 off again on the way back.
  event.DayOfMonth = std::string(1, static_cast<char>(schedule.DayOfMonth + 1));
  event.DayOfWeek = std::string(1, static_cast<char>(schedule.DayOfWeek + 1));
  event.Months = FlagsToBytes(schedule.Months);
  return event;
}

TEventSchedule EventFromEngine(const TServerEvent& event) {
  TEventSchedule schedule;
  schedule.Description = AnsiToUtf8(event.Description);
  // A number past rtMinute names no run type, so it is read as rtOnce rather than cast to a value
  // outside the enumeration.
  schedule.RunType = event.RunType <= rtMinute ? static_cast<TEventRunType>(event.RunType) : rtOnce;
  schedule.StartDate = event.StartDate;
  schedule.EndDate = event.EndDate;
  schedule.StartTime = event.StartTime;
  schedule.EndTime = event.EndTime;
  schedule.Interval = static_cast<uint16_t>(event.Interval);
  // The template argument must match the size of the schedule's array: 7 for days here, 12 for
  // months below.
  schedule.Days = FlagsFromBytes<7>(event.Days);
  schedule.DayOfMonth = static_cast<TEventDayOfMonth>(CountedFromZero(event.DayOfMonth, kDayOfMonthCount));
  schedule.DayOfWeek = static_cast<TEventDayOfWeek>(CountedFromZero(event.DayOfWeek, kDayOfWeekCount));
  schedule.Months = FlagsFromBytes<12>(event.Months);
  return schedule;
}

// Copies the whole record first, so numbers and dates come across unchanged, then converts the
// four text members in place. A text member added to the record must be added to this list, or it
// reaches the caller still in ANSI.
TLogRecord LogRecordFromEngine(const TDataLogRecord& record) {
  TLogRecord converted = record;
  for (std::string* text :
       {&converted.Text, &converted.ClientAddress, &converted.ClientUser, &converted.RequestName})
    *text = AnsiToUtf8(*text);
  return converted;
}

void NamesFromEngine(const TNameList& names, std::vector<std::string>& list) {
  // Replaces what the caller's list held rather than adding to it; no names give an empty list.
  // The order of the engine's names is kept.
  list.clear();
  list.reserve(names.size());
  for (const std::string& name : names) list.push_back(AnsiToUtf8(name));
}

// The reverse of NamesFromEngine: same order and same number of entries, with duplicates and empty
// strings passed on as they are.
TNameList NamesToEngine(const std::vector<std::string>& list) {
  TNameList names;
  names.reserve(list.size());
  for (const std::string& name : list) names.push_back(Ansi(name));
  return names;
}

// ---- The engine door ---------------------------------------------------------------

TDataEngine& TNUXTORServerAdministration::ActiveEngine() {
  TNUXTOREngineInstance& instance = AdministeredInstance();
  instance.CheckActive();
  return *instance.FHandle;
}

// The names arrive in a local list and reach the caller's list only after the engine call has
// returned, so an exception from the check or the call leaves the caller's list as it was. The
// other methods that list names work the same way.
void TNUXTORServerAdministration::GetServerUserNames(std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerUserNames(names);
  NamesFromEngine(names, list);
}

// Builds the user record shared by AddServerUser and ModifyServerUser. The user name is not part
// of it and travels as a separate argument.
TServerUser UserToEngine(std::string_view password, std::string_view description, bool is_administrator,
                         uint16_t max_connections) {
  TServerUser user;
  user.Password = Ansi(password);
  user.Description = Ansi(description);
  user.IsAdministrator = is_administrator;
  user.MaxConnections = max_connections;
  return user;
}

void UserFromEngine(const TServerUser& user, std::string& password, std::string& description,
                    bool& is_administrator, uint16_t& max_connections) {
  password = AnsiToUtf8(user.Password);
  description = AnsiToUtf8(user.Description);
  is_administrator = user.IsAdministrator;
  max_connections = static_cast<uint16_t>(user.MaxConnections);
}

void TNUXTORServerAdministration::GetServerUser(std::string_view user_name, std::string& user_password,
                                                std::string& user_description, bool& is_administrator,
                                                uint16_t& max_connections) {
  // Both texts are emptied before the engine is asked, so an exception leaves no text of an
  // earlier user in them. For the same reason user_name must not be a view into either of these
  // strings: it is converted only afterwards.
  user_password.clear();
  user_description.clear();
  TServerUser user;
  ActiveEngine().GetServerUser(Ansi(user_name), user);
  UserFromEngine(user, user_password, user_description, is_administrator, max_connections);
}

void TNUXTORServerAdministration::AddServerUser(std::string_view user_name, std::string_view user_password,
                                                std::string_view user_description, bool is_administrator,
                                                uint16_t max_connections) {
  ActiveEngine().AddServerUser(Ansi(user_name),
                               UserToEngine(user_password, user_description, is_administrator, max_connections));
}

// Sends the complete user record, password included, so a caller who wants to change one property
// must supply the others too, for example from GetServerUser.
void TNUXTORServerAdministration::ModifyServerUser(std::string_view user_name, std::string_view user_password,
                                                   std::string_view user_description, bool is_administrator,
                                                   uint16_t max_connections) {
  ActiveEngine().ModifyServerUser(Ansi(user_name),
                                  UserToEngine(user_password, user_description, is_administrator, max_connections));
}

void TNUXTORServerAdministration::ModifyServerUserPassword(std::string_view user_name,
                                                           std::string_view user_password) {
  // Sends only the password, without the description, administrator flag or connection limit that
  // ModifyServerUser requires.
  ActiveEngine().ModifyServerUserPassword(Ansi(user_name), Ansi(user_password));
}

void TNUXTORServerAdministration::DeleteServerUser(std::string_view user_name) {
  ActiveEngine().DeleteServerUser(Ansi(user_name));
}

void TNUXTORServerAdministration::GetServerDatabaseNames(std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerDatabaseNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORServerAdministration::GetServerDatabase(std::string_view database_name,
                                                    std::string& database_description, std::string& server_path) {
  database_description.clear();
  server_path.clear();
  // The engine fills these locals with ANSI text; the caller's strings receive only the converted
  // UTF-8.
  std::string description, path;
  ActiveEngine().GetServerDatabase(Ansi(database_name), description, path);
  database_description = AnsiToUtf8(description);
  server_path = AnsiToUtf8(path);
}

void TNUXTORServerAdministration::AddServerDatabase(std::string_view database_name,
                                                    std::string_view database_description,
                                                    std::string_view server_path) {
  ActiveEngine().AddServerDatabase(Ansi(database_name), Ansi(database_description), Ansi(server_path));
}

// Description and path are both sent each time, so a caller changing one has to pass the present
// value of the other.
void TNUXTORServerAdministration::ModifyServerDatabase(std::string_view database_name,
                                                       std::string_view database_description,
                                                       std::string_view server_path) {
  ActiveEngine().ModifyServerDatabase(Ansi(database_name), Ansi(database_description), Ansi(server_path));
}

void TNUXTORServerAdministration::DeleteServerDatabase(std::string_view database_name) {
  ActiveEngine().DeleteServerDatabase(Ansi(database_name));
}

void TNUXTORServerAdministration::GetServerDatabaseUserNames(std::string_view database_name,
                                                             std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerDatabaseUserNames(Ansi(database_name), names);
  NamesFromEngine(names, list);
}

void TNUXTORServerAdministration::GetServerDatabaseUser(std::string_view database_name,
                                                        std::string_view authorized_user,
                                                        TDatabaseRights& user_rights) {
  uint32_t mask = 0;
  ActiveEngine().GetServerDatabaseUser(Ansi(database_name), Ansi(authorized_user), mask);
  // Reached only when the engine call returns, so an exception leaves user_rights as the caller
  // had it.
  user_rights = InternalToDatabaseRightsType(mask);
}

void TNUXTORServerAdministration::AddServerDatabaseUser(std::string_view database_name,
                                                        std::string_view authorized_user,
                                                        TDatabaseRights rights_to_assign) {
  ActiveEngine().AddServerDatabaseUser(Ansi(database_name), Ansi(authorized_user),
                                       DatabaseRightsTypeToInternal(rights_to_assign));
}

// The mask holds the full set of rights, not a difference. To add one right, read the set with
// GetServerDatabaseUser, include the right and pass the result.
void TNUXTORServerAdministration::ModifyServerDatabaseUser(std::string_view database_name,
                                                           std::string_view authorized_user,
                                                           TDatabaseRights rights_to_assign) {
  ActiveEngine().ModifyServerDatabaseUser(Ansi(database_name), Ansi(authorized_user),
                                          DatabaseRightsTypeToInternal(rights_to_assign));
}

void TNUXTORServerAdministration::DeleteServerDatabaseUser(std::string_view database_name,
                                                           std::string_view authorized_user) {
  ActiveEngine().DeleteServerDatabaseUser(Ansi(database_name), Ansi(authorized_user));
}

void TNUXTORServerAdministration::GetServerProcedureNames(std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerProcedureNames(names);
  NamesFromEngine(names, list);
}

void TNUXTORServerAdministration::GetServerProcedure(std::string_view procedure_name,
                                                     std::string& procedure_description) {
  procedure_description.clear();
  // Takes the ANSI text from the engine, so the caller's string is either empty or already
  // converted.
  std::string description;
  ActiveEngine().GetServerProcedure(Ansi(procedure_name), description);
  procedure_description = AnsiToUtf8(description);
}

void TNUXTORServerAdministration::AddServerProcedure(std::string_view procedure_name,
                                                     std::string_view procedure_description) {
  ActiveEngine().AddServerProcedure(Ansi(procedure_name), Ansi(procedure_description));
}

void TNUXTORServerAdministration::ModifyServerProcedure(std::string_view procedure_name,
                                                        std::string_view procedure_description) {
  ActiveEngine().ModifyServerProcedure(Ansi(procedure_name), Ansi(procedure_description));
}

void TNUXTORServerAdministration::DeleteServerProcedure(std::string_view procedure_name) {
  ActiveEngine().DeleteServerProcedure(Ansi(procedure_name));
}

void TNUXTORServerAdministration::GetServerProcedureUserNames(std::string_view procedure_name,
                                                              std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerProcedureUserNames(Ansi(procedure_name), names);
  NamesFromEngine(names, list);
}

// Works like GetServerDatabaseUser, but the mask must go through the procedure conversion: bit 0
// means execution here, whereas in a database mask it stands for the database right with ordinal
// 0.
void TNUXTORServerAdministration::GetServerProcedureUser(std::string_view procedure_name,
                                                         std::string_view authorized_user,
                                                         TProcedureRights& user_rights) {
  uint32_t mask = 0;
  ActiveEngine().GetServerProcedureUser(Ansi(procedure_name), Ansi(authorized_user), mask);
  user_rights = InternalToProcedureRightsType(mask);
}

void TNUXTORServerAdministration::AddServerProcedureUser(std::string_view procedure_name,
                                                         std::string_view authorized_user,
                                                         TProcedureRights rights_to_assign) {
  ActiveEngine().AddServerProcedureUser(Ansi(procedure_name), Ansi(authorized_user),
                                        ProcedureRightsTypeToInternal(rights_to_assign));
}

// An empty set is sent as mask 0. That still goes out as a modification of the user's entry;
// removing the entry is a separate call, DeleteServerProcedureUser.
void TNUXTORServerAdministration::ModifyServerProcedureUser(std::string_view procedure_name,
                                                            std::string_view authorized_user,
                                                            TProcedureRights rights_to_assign) {
  ActiveEngine().ModifyServerProcedureUser(Ansi(procedure_name), Ansi(authorized_user),
                                           ProcedureRightsTypeToInternal(rights_to_assign));
}

void TNUXTORServerAdministration::DeleteServerProcedureUser(std::string_view procedure_name,
                                                            std::string_view authorized_user) {
  ActiveEngine().DeleteServerProcedureUser(Ansi(procedure_name), Ansi(authorized_user));
}

void TNUXTORServerAdministration::GetServerEventNames(std::vector<std::string>& list) {
  TDataEngine& engine = ActiveEngine();
  TNameList names;
  engine.GetServerEventNames(names);
  NamesFromEngine(names, list);
}

// Schedule and last run come from one engine record, but the time of the last run is handed out
// separately because the schedule is also what callers pass to AddServerEvent and
// ModifyServerEvent.
void TNUXTORServerAdministration::GetServerEvent(std::string_view event_name, TEventSchedule& event,
                                                 double& event_last_run) {
  event.Description.clear();
  TServerEvent stored;
  ActiveEngine().GetServerEvent(Ansi(event_name), stored);
  // Replaces the whole schedule, so nothing the caller had set in it before survives a successful
  // call.
  event = EventFromEngine(stored);
  event_last_run = stored.LastRun;
}

void TNUXTORServerAdministration::AddServerEvent(std::string_view event_name, const TEventSchedule& event) {
  ActiveEngine().AddServerEvent(Ansi(event_name), EventToEngine(event));
}

// Sends a complete schedule: members left at their defaults by the caller are sent as well. Start
// from the result of GetServerEvent when only part of it is to change.
void TNUXTORServerAdministration::ModifyServerEvent(std::string_view event_name, const TEventSchedule& event) {
  ActiveEngine().ModifyServerEvent(Ansi(event_name), EventToEngine(event));
}

void TNUXTORServerAdministration::DeleteServerEvent(std::string_view event_name) {
  ActiveEngine().DeleteServerEvent(Ansi(event_name));
}

void TNUXTORServerAdministration::GetServerConfig(bool& deny_logins, uint16_t& max_connections,
                                                  uint16_t& connect_timeout, uint16_t& dead_session_interval,
                                                  uint16_t& dead_session_expires, uint16_t& max_dead_sessions,
                                                  std::string& temp_directory,
                                                  std::vector<std::string>& authorized_addresses,
                                                  std::vector<std::string>& blocked_addresses) {
  temp_directory.clear();
  // The settings are collected in this local record, so apart from temp_directory, emptied above,
  // the caller's variables change only once the engine has answered.
  TServerConfig config;
  ActiveEngine().GetServerConfig(config);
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

// Builds the whole configuration from the arguments, so there is no way to send a single setting.
// To change one, read all of them with GetServerConfig and pass the rest back unchanged, including
// both address lists.
void TNUXTORServerAdministration::ModifyServerConfig(bool deny_logins, uint16_t max_connections,
                                                     uint16_t connect_timeout, uint16_t dead_session_interval,
                                                     uint16_t dead_session_expires, uint16_t max_dead_sessions,
                                                     std::string_view temp_directory,
                                                     const std::vector<std::string>& authorized_addresses,
                                                     const std::vector<std::string>& blocked_addresses) {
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
  // The engine gets the configuration in one call after all text has been converted, so an
  // exception during conversion happens before anything is sent.
  ActiveEngine().ModifyServerConfig(config);
}

int32_t TNUXTORServerAdministration::GetServerLogCount() { return ActiveEngine().GetServerLogCount(); }

// The number goes to the engine unchanged, with no check against GetServerLogCount here. The log
// can change between the two calls, so a count taken earlier may no longer fit.
TLogRecord TNUXTORServerAdministration::GetServerLogRecord(int32_t number) {
  TDataLogRecord record;
  ActiveEngine().GetServerLogRecord(number, record);
  return LogRecordFromEngine(record);
}

// The main and the administration server are controlled by separate calls; starting or stopping
// one makes no call here for the other.
void TNUXTORServerAdministration::StartMainServer() { ActiveEngine().StartMainServer(); }
void TNUXTORServerAdministration::StopMainServer() { ActiveEngine().StopMainServer(); }
void TNUXTORServerAdministration::StartAdminServer() { ActiveEngine().StartAdminServer(); }
void TNUXTORServerAdministration::StopAdminServer() { ActiveEngine().StopAdminServer(); }

double TNUXTORServerAdministration::GetServerUTCDateTime() { return ActiveEngine().GetServerUTCDateTime(); }
int64_t TNUXTORServerAdministration::GetServerUpTime() { return ActiveEngine().GetServerUpTime(); }

double TNUXTORServerAdministration::GetServerMemoryUsage() {
  // A double represents whole numbers exactly up to 2^53, which is far above ordinary memory sizes
  // in bytes.
  return static_cast<double>(ActiveEngine().GetServerMemoryUsage());
}

int32_t TNUXTORServerAdministration::GetServerSessionCount() { return ActiveEngine().GetServerSessionCount(); }

// Asked for separately from GetServerSessionCount, so the two numbers are not one snapshot: a
// session may connect or leave in between.
int32_t TNUXTORServerAdministration::GetServerConnectedSessionCount() {
  return ActiveEngine().GetServerConnectedSessionCount();
}

bool TNUXTORServerAdministration::GetServerSessionInfo(int32_t session_number, int32_t& session_id,
                                                       double& created_on, double& last_connected_on,
                                                       std::string& user_name, std::string& user_address,
                                                       bool& encrypted, std::string& last_user_address) {
  TServerSessionInfo info;
  // On false the output arguments are left untouched, so callers must test the result before
  // reading them.
  if (!ActiveEngine().GetServerSessionInfo(session_number, info)) return false;
  // This ID, not the session_number used for the lookup, is what DisconnectServerSession and
  // RemoveServerSession expect.
  session_id = info.SessionID;
  created_on = 0;
  last_connected_on = info.LastConnected;
  user_name = AnsiToUtf8(info.UserName);
  user_address = AnsiToUtf8(info.UserAddress);
  encrypted = info.Encrypted;
  last_user_address.clear();
  return true;
}

// The engine's answer is returned as it is, so a caller has to look at the result to learn whether
// the request succeeded; the same holds for RemoveServerSession.
bool TNUXTORServerAdministration::DisconnectServerSession(int32_t session_id) {
  return ActiveEngine().DisconnectServerSession(session_id);
}

bool TNUXTORServerAdministration::RemoveServerSession(int32_t session_id) {
  return ActiveEngine().RemoveServerSession(session_id);
}

}  // namespace nuxtor
