// What the engine needs of the database server when it runs as one: the
// server object and its configuration. The server subsystem implements these
// interfaces and installs a factory on the engine (TDataEngine::SetServerFactory);
// until it does, starting the engine in server mode raises NUXTOR_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

using TNameList = std::vector<std::string>;

// What the engine hands the server object when it creates it.
struct TServerSettings {
  std::string ServerName = "DBSRVR";
  std::string ConfigPassword;
  std::string ConfigFileName;
  std::string EncryptionPassword;
  bool EncryptedOnly = false;
  int32_t AdminThreadCacheSize = 1;
  int32_t AdminPort = 12006;
  std::string AdminAddress;
  int32_t MainThreadCacheSize = 10;
  int32_t MainPort = 12005;
  std::string MainAddress;
  std::string Description = "NUXTOR Database Server";
};

// A server user.
struct TServerUser {
  std::string Password;
  std::string Description;
  bool IsAdministrator = false;
  int32_t MaxConnections = 0;
};

// How often a scheduled event runs: TServerEvent::RunType holds one of these.
enum TEventRunType : uint8_t { rtOnce = 0, rtHourly = 1, rtDaily = 2, rtWeekly = 3, rtMonthly = 4, rtMinute = 5 };

// Schedule settings of a scheduled server event.
struct TServerEvent {
  std::string Description;
  uint8_t RunType = 0;
  double StartDate = 0;   // TDateTime
  double EndDate = 0;
  double StartTime = 0;
  double EndTime = 0;
  int32_t Interval = 0;
  std::string Days;
  std::string DayOfMonth;
  std::string DayOfWeek;
  std::string Months;
  bool InProgress = false;  // read only: set by the server while it runs
  double LastRun = 0;       // read only
};

// Server-wide settings kept in the configuration.
struct TServerConfig {
  bool DenyLogins = false;
  uint16_t MaxConnections = 0;
  uint16_t ConnectTimeout = 0;        // seconds
  uint16_t DeadSessionInterval = 0;   // seconds
  uint16_t DeadSessionExpires = 0;    // seconds
  uint16_t MaxDeadSessions = 0;
  std::string TempDirectory;
  TNameList AuthorizedAddresses;
  TNameList BlockedAddresses;
};

// One session of the server as administration reports it.
struct TServerSessionInfo {
  int32_t SessionID = 0;
  bool Encrypted = false;
  double LastConnected = 0;  // TDateTime
  std::string UserName;
  std::string UserAddress;
};

// The server's configuration. Every operation answers false when the named
// entry is missing or, for an add, already present; the engine turns false
// into its error. Lists are filled in sorted order.
class TConfiguration {
 public:
  virtual ~TConfiguration() = default;

  virtual void GetUserList(TNameList& list) = 0;
  virtual bool GetUser(std::string_view user, TServerUser& out) = 0;
  virtual bool AddUser(std::string_view user, const TServerUser& value) = 0;
  virtual bool ModifyUser(std::string_view user, const TServerUser& value) = 0;
  virtual bool ModifyUserPassword(std::string_view user, std::string_view password) = 0;
  virtual bool DeleteUser(std::string_view user) = 0;

  virtual void GetAllDatabaseList(TNameList& list) = 0;
  virtual bool GetDatabase(std::string_view database, std::string& description, std::string& path) = 0;
  // `directory_error` is set when the directory is missing and cannot be made.
  virtual bool AddDatabase(std::string_view database, std::string_view description, std::string_view path,
                           bool& directory_error) = 0;
  virtual bool ModifyDatabase(std::string_view database, std::string_view description, std::string_view path,
                              bool& directory_error) = 0;
  virtual bool DeleteDatabase(std::string_view database) = 0;
  virtual bool GetDatabaseUserList(std::string_view database, TNameList& list) = 0;
  virtual bool GetDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights) = 0;
  virtual bool AddDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) = 0;
  virtual bool ModifyDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) = 0;
  virtual bool DeleteDatabaseUser(std::string_view database, std::string_view user) = 0;

  virtual void GetAllProcedureList(TNameList& list) = 0;
  virtual bool GetProcedure(std::string_view procedure, std::string& description) = 0;
  virtual bool AddProcedure(std::string_view procedure, std::string_view description) = 0;
  virtual bool ModifyProcedure(std::string_view procedure, std::string_view description) = 0;
  virtual bool DeleteProcedure(std::string_view procedure) = 0;
  virtual bool GetProcedureUserList(std::string_view procedure, TNameList& list) = 0;
  virtual bool GetProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights) = 0;
  virtual bool AddProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) = 0;
  virtual bool ModifyProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) = 0;
  virtual bool DeleteProcedureUser(std::string_view procedure, std::string_view user) = 0;

  virtual void GetEventList(TNameList& list) = 0;
  virtual bool GetEvent(std::string_view event, TServerEvent& out) = 0;
  virtual bool AddEvent(std::string_view event, const TServerEvent& value) = 0;
  virtual bool ModifyEvent(std::string_view event, const TServerEvent& value) = 0;
  virtual bool DeleteEvent(std::string_view event) = 0;

  virtual bool GetServer(TServerConfig& out) = 0;
  virtual void ModifyServer(const TServerConfig& value) = 0;
};

// The database server object.
class TDataServer {
 public:
  virtual ~TDataServer() = default;

  // The server's name; the remote name of administration errors.
  virtual std::string Name() const = 0;
  virtual TConfiguration& Configuration() = 0;
  // Interval of the dead-session timer, in milliseconds.
  virtual void SetDeadSessionTimerInterval(uint32_t milliseconds) = 0;

  virtual void StartAdminServer() = 0;
  virtual void StopAdminServer() = 0;
  virtual void StartMainServer() = 0;
  virtual void StopMainServer() = 0;
  virtual double GetUTCDateTime() = 0;  // TDateTime
  virtual int64_t GetUpTime() = 0;      // seconds
  virtual int64_t GetMemoryUsage() = 0; // bytes
  virtual int32_t GetServerSessionCount() = 0;
  virtual int32_t GetServerConnectedSessionCount() = 0;
  virtual bool GetServerSessionInfo(int32_t session_number, TServerSessionInfo& out) = 0;
  virtual bool DisconnectServerSession(int32_t session_id) = 0;
  virtual bool RemoveServerSession(int32_t session_id) = 0;
};

// Creates the server object when the engine starts in server mode.
using TDataServerFactory = std::function<std::unique_ptr<TDataServer>(const TServerSettings&)>;

// One server log entry (at most 255, 60 and 30 characters in the texts).
struct TDataLogRecord {
  double DateTime = 0;        // TDateTime
  uint8_t Category = 0;
  uint8_t EventType = 0;
  std::string Text;
  int64_t ServerVersion = 0;  // currency: version x 10,000
  int64_t ClientVersion = 0;
  std::string ClientAddress;
  bool ClientEncrypted = false;
  std::string ClientUser;
  uint16_t RequestCode = 0;
  std::string RequestName;
  int32_t ClientThread = 0;
  int32_t ClientSession = 0;
};

}  // namespace nuxtor
