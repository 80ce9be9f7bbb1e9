// Administration of a database server from the dataset layer: the rights
// sets and schedule types the components speak, their engine forms, and the
// engine door (TNUXTORServerAdministration) that the engine instance and
// every engine component offer. The session door (the ...Remote...
// operations) is part of TNUXTORSession.
//
// Both doors take and give UTF-8 texts; the engine and the wire carry
// Windows-1252. The components keep no state of their own, so a failed
// operation leaves nothing half-done on this side.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/field_type.h"
#include "engine/storage/data_session.h"
#include "engine/storage/server_services.h"

namespace nuxtor {

class TNUXTOREngineInstance;

// TDatabaseRight (drRead 0 ... drRestore 10) is the engine's own.
using TDatabaseRights = TEnumSet<TDatabaseRight>;
enum TProcedureRight : uint8_t { prExecute = 0 };
using TProcedureRights = TEnumSet<TProcedureRight>;

// Day d of the week (1-7) is element d - 1; month m (1-12) is element m - 1.
using TEventDays = std::array<bool, 7>;
using TEventMonths = std::array<bool, 12>;
enum TEventDayOfMonth : uint8_t {
  md1st, md2nd, md3rd, md4th, md5th, md6th, md7th, md8th, md9th, md10th, md11th, md12th, md13th, md14th,
  md15th, md16th, md17th, md18th, md19th, md20th, md21st, md22nd, md23rd, md24th, md25th, md26th, md27th,
  md28th, md29th, md30th, md31st,
  mdFirstDayOfWeek, mdSecondDayOfWeek, mdThirdDayOfWeek, mdFourthDayOfWeek, mdLastDayOfWeek
};
enum TEventDayOfWeek : uint8_t { wdSunday, wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday };

// A server log entry, its texts in UTF-8.
using TLogRecord = TDataLogRecord;

// Bit n of the engine mask stands for the right of ordinal n; bits above
// 10 (and above 0 for procedures) are dropped on the way back.
uint32_t DatabaseRightsTypeToInternal(TDatabaseRights rights);
TDatabaseRights InternalToDatabaseRightsType(uint32_t mask);
uint32_t ProcedureRightsTypeToInternal(TProcedureRights rights);
TProcedureRights InternalToProcedureRightsType(uint32_t mask);

// A schedule as the components see it.
struct TEventSchedule {
  std::string Description;
  TEventRunType RunType = rtOnce;
  double StartDate = 0;  // TDateTime
  double EndDate = 0;
  double StartTime = 0;
  double EndTime = 0;
  uint16_t Interval = 0;
  TEventDays Days{};
  TEventDayOfMonth DayOfMonth = md1st;
  TEventDayOfWeek DayOfWeek = wdSunday;
  TEventMonths Months{};
};

// The engine's form: texts to Windows-1252, day of month and day of week
// counted from 1.
TServerEvent EventToEngine(const TEventSchedule& schedule);
// Back: texts to UTF-8, both days counted from 0 again; a day the engine
// cannot have sent (0, or past the last member) reads as the first member.
TEventSchedule EventFromEngine(const TServerEvent& event);

// A log record with its texts converted from Windows-1252.
TLogRecord LogRecordFromEngine(const TDataLogRecord& record);

// A server user in the engine's form (texts to Windows-1252), and back.
TServerUser UserToEngine(std::string_view password, std::string_view description, bool is_administrator,
                         uint16_t max_connections);
void UserFromEngine(const TServerUser& user, std::string& password, std::string& description,
                    bool& is_administrator, uint16_t& max_connections);

// Names from the engine, converted and appended to a cleared `list`.
void NamesFromEngine(const TNameList& names, std::vector<std::string>& list);
TNameList NamesToEngine(const std::vector<std::string>& list);

// The engine forms of server administration. Every operation first requires
// an active engine (EDatabaseError "Cannot perform this operation when the
// engine is not active"); it acts only when the engine runs as a server and
// otherwise does nothing (lists come back empty, numbers 0). Errors of the
// server's configuration arrive as ENUXTOREngineError.
class TNUXTORServerAdministration {
 public:
  void GetServerUserNames(std::vector<std::string>& list);
  void GetServerUser(std::string_view user_name, std::string& user_password, std::string& user_description,
                     bool& is_administrator, uint16_t& max_connections);
  void AddServerUser(std::string_view user_name, std::string_view user_password, std::string_view user_description,
                     bool is_administrator, uint16_t max_connections);
  void ModifyServerUser(std::string_view user_name, std::string_view user_password,
                        std::string_view user_description, bool is_administrator, uint16_t max_connections);
  void ModifyServerUserPassword(std::string_view user_name, std::string_view user_password);
  void DeleteServerUser(std::string_view user_name);

  void GetServerDatabaseNames(std::vector<std::string>& list);
  void GetServerDatabase(std::string_view database_name, std::string& database_description,
                         std::string& server_path);
  void AddServerDatabase(std::string_view database_name, std::string_view database_description,
                         std::string_view server_path);
  void ModifyServerDatabase(std::string_view database_name, std::string_view database_description,
                            std::string_view server_path);
  void DeleteServerDatabase(std::string_view database_name);
  void GetServerDatabaseUserNames(std::string_view database_name, std::vector<std::string>& list);
  void GetServerDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                             TDatabaseRights& user_rights);
  void AddServerDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                             TDatabaseRights rights_to_assign);
  void ModifyServerDatabaseUser(std::string_view database_name, std::string_view authorized_user,
                                TDatabaseRights rights_to_assign);
  void DeleteServerDatabaseUser(std::string_view database_name, std::string_view authorized_user);

  void GetServerProcedureNames(std::vector<std::string>& list);
  void GetServerProcedure(std::string_view procedure_name, std::string& procedure_description);
  void AddServerProcedure(std::string_view procedure_name, std::string_view procedure_description);
  void ModifyServerProcedure(std::string_view procedure_name, std::string_view procedure_description);
  void DeleteServerProcedure(std::string_view procedure_name);
  void GetServerProcedureUserNames(std::string_view procedure_name, std::vector<std::string>& list);
  void GetServerProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                              TProcedureRights& user_rights);
  void AddServerProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                              TProcedureRights rights_to_assign);
  void ModifyServerProcedureUser(std::string_view procedure_name, std::string_view authorized_user,
                                 TProcedureRights rights_to_assign);
  void DeleteServerProcedureUser(std::string_view procedure_name, std::string_view authorized_user);

  void GetServerEventNames(std::vector<std::string>& list);
  // `event_last_run` is the time the server last ran the event.
  void GetServerEvent(std::string_view event_name, TEventSchedule& event, double& event_last_run);
  void AddServerEvent(std::string_view event_name, const TEventSchedule& event);
  void ModifyServerEvent(std::string_view event_name, const TEventSchedule& event);
  void DeleteServerEvent(std::string_view event_name);

  void GetServerConfig(bool& deny_logins, uint16_t& max_connections, uint16_t& connect_timeout,
                       uint16_t& dead_session_interval, uint16_t& dead_session_expires, uint16_t& max_dead_sessions,
                       std::string& temp_directory, std::vector<std::string>& authorized_addresses,
                       std::vector<std::string>& blocked_addresses);
  void ModifyServerConfig(bool deny_logins, uint16_t max_connections, uint16_t connect_timeout,
                          uint16_t dead_session_interval, uint16_t dead_session_expires, uint16_t max_dead_sessions,
                          std::string_view temp_directory, const std::vector<std::string>& authorized_addresses,
                          const std::vector<std::string>& blocked_addresses);

  int32_t GetServerLogCount();
  TLogRecord GetServerLogRecord(int32_t number);

  void StartMainServer();
  void StopMainServer();
  void StartAdminServer();
  void StopAdminServer();
  double GetServerUTCDateTime();
  int64_t GetServerUpTime();
  double GetServerMemoryUsage();
  int32_t GetServerSessionCount();
  int32_t GetServerConnectedSessionCount();
  // False (outputs untouched) when there is no session of that number. The
  // engine keeps no creation time nor earlier address of a
  // session: `created_on` is 0 and `last_user_address` empty.
  bool GetServerSessionInfo(int32_t session_number, int32_t& session_id, double& created_on,
                            double& last_connected_on, std::string& user_name, std::string& user_address,
                            bool& encrypted, std::string& last_user_address);
  bool DisconnectServerSession(int32_t session_id);
  bool RemoveServerSession(int32_t session_id);

 protected:
  TNUXTORServerAdministration() = default;
  virtual ~TNUXTORServerAdministration() = default;
  // The instance that owns the engine object.
  virtual TNUXTOREngineInstance& AdministeredInstance() = 0;

 private:
  // The engine object once the engine is known to be active.
  TDataEngine& ActiveEngine();
};

}  // namespace nuxtor
