// TServerConfiguration: the database server's configuration (users,
// databases and procedures with their rights, scheduled events, address
// patterns and server settings) and its file.
//
// The file: 8 bytes of version (x 10,000), then the body deflated at level 9
// and enciphered with the configuration password's cipher state. Files below
// 4.00 hold the old plain body with scrambled short strings; we cannot
// descramble them and treat them as damaged.
//
// Invariants:
//  1. Every operation holds FSection (re-entrant) from start to end.
//  2. A change of a stored setting is written before the operation returns;
//     a failed write is logged and leaves the configuration dirty, so the
//     next change or the shutdown writes it again.
//  3. The file is replaced whole: the old file is copied to the ".scb"
//     backup, the new one is written to a temporary name, flushed and
//     renamed over the file (mode 0600). No reader ever sees half a file.
//  4. A damaged file is never merged with defaults: the backup is read
//     instead; when that fails too the configuration holds no users and
//     denies new logins until an administrator fixes the file. The
//     damaged file is kept as "<name>.bad" and never copied over the backup.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/server_services.h"

namespace nuxtor {

class TDataEngine;

// The engine's published default password of the configuration's users.
inline constexpr std::string_view kDefaultAdminUser = "Admin";
inline constexpr std::string_view kDefaultAdminPassword = "QWTlerk";
inline constexpr int64_t kConfigFileVersion = 43200;
// From this version on, a user's record (in the configuration file and in
// the administration requests) carries its connection maximum.
inline constexpr int64_t kVersionUserMaximum = 40900;

// All eleven database rights.
inline constexpr uint32_t kAllDatabaseRights = 2047;

// Letters equal without regard to case; the order of the name lists.
struct TCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// What the configuration reports to the server's log.
using TConfigurationLog = std::function<void(uint8_t category, std::string_view text)>;

class TServerConfiguration final : public TConfiguration {
 public:
  // Defaults of the data model, no users, no file name.
  TServerConfiguration(TDataEngine* engine, TConfigurationLog log);
  ~TServerConfiguration() override;
  TServerConfiguration(const TServerConfiguration&) = delete;
  TServerConfiguration& operator=(const TServerConfiguration&) = delete;

  // ---- File and life cycle
  void SetFileName(std::string_view file_name) { FFileName = std::string(file_name); }
  const std::string& FileName() const { return FFileName; }
  // The same password in other letter case changes nothing.
  void SetPassword(std::string_view password);
  // Reads the file (invariant 4); no file: SetDefault. Clears FIsDirty.
  void ReadFromFile();
  // Address "*", the settings' defaults and the user "Admin".
  void SetDefault();
  void CheckTemporaryDirectory();
  // Writes when dirty (invariant 3); failures are logged, never raised.
  void WriteToFile();
  bool IsDirty() const { return FIsDirty; }

  // ---- Checks
  bool CheckIPAddress(std::string_view address);
  // The user exists and the password verifies against its stored hash. The
  // published default password is accepted only from a loopback address.
  bool LoginUser(std::string_view user, std::string_view password, bool from_loopback);
  bool CheckForAdministrator(std::string_view user);
  // Counts one more connection when the user has room.
  bool CheckUserMaxConnections(std::string_view user);
  void DisconnectUser(std::string_view user);
  bool CheckForDatabase(std::string_view user, std::string_view database, std::string& path);
  uint32_t GetDatabaseRights(std::string_view user, std::string_view database);
  bool CheckForProcedure(std::string_view user, std::string_view procedure);
  bool DenyLogins();
  uint16_t MaxConnections();
  uint16_t Timeout();
  uint16_t DeadSessionInterval();
  uint16_t DeadSessionExpires();
  uint16_t MaxDeadSessions();
  std::string TemporaryDirectory();
  // True while the user "Admin" still has the published password.
  bool HasDefaultPassword();
  // Without the check every name; with it, all for an administrator, else
  // those where the user may read (databases) or execute (procedures).
  void GetDatabaseList(std::string_view user, bool check_for_administrator, TNameList& list);
  void GetProcedureList(std::string_view user, bool check_for_administrator, TNameList& list);

  // ---- Run bookkeeping of scheduled events (nothing written for the flag)
  // Sets the flag; when set, notes the start of this run: now for hourly
  // and minute events, else today's (yesterday's before the start time)
  // date at the event's start time of day.
  bool ModifyEventInProgress(std::string_view event, bool in_progress);
  // The same with the clock given: `now` is a local date-time.
  bool ModifyEventInProgress(std::string_view event, bool in_progress, double now);
  // Last run = the start of the run just completed; written.
  bool ModifyEventLastRun(std::string_view event);

  // ---- TConfiguration
  void GetUserList(TNameList& list) override;
  bool GetUser(std::string_view user, TServerUser& out) override;
  bool AddUser(std::string_view user, const TServerUser& value) override;
  bool ModifyUser(std::string_view user, const TServerUser& value) override;
  bool ModifyUserPassword(std::string_view user, std::string_view password) override;
  bool DeleteUser(std::string_view user) override;
  void GetAllDatabaseList(TNameList& list) override;
  bool GetDatabase(std::string_view database, std::string& description, std::string& path) override;
  bool AddDatabase(std::string_view database, std::string_view description, std::string_view path,
                   bool& directory_error) override;
  bool ModifyDatabase(std::string_view database, std::string_view description, std::string_view path,
                      bool& directory_error) override;
  bool DeleteDatabase(std::string_view database) override;
  bool GetDatabaseUserList(std::string_view database, TNameList& list) override;
  bool GetDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights) override;
  bool AddDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) override;
  bool ModifyDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) override;
  bool DeleteDatabaseUser(std::string_view database, std::string_view user) override;
  void GetAllProcedureList(TNameList& list) override;
  bool GetProcedure(std::string_view procedure, std::string& description) override;
  bool AddProcedure(std::string_view procedure, std::string_view description) override;
  bool ModifyProcedure(std::string_view procedure, std::string_view description) override;
  bool DeleteProcedure(std::string_view procedure) override;
  bool GetProcedureUserList(std::string_view procedure, TNameList& list) override;
  bool GetProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights) override;
  bool AddProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) override;
  bool ModifyProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) override;
  bool DeleteProcedureUser(std::string_view procedure, std::string_view user) override;
  void GetEventList(TNameList& list) override;
  bool GetEvent(std::string_view event, TServerEvent& out) override;
  bool AddEvent(std::string_view event, const TServerEvent& value) override;
  bool ModifyEvent(std::string_view event, const TServerEvent& value) override;
  bool DeleteEvent(std::string_view event) override;
  bool GetServer(TServerConfig& out) override;
  void ModifyServer(const TServerConfig& value) override;

  // The file body of the current form (items 1-13), before deflating.
  std::vector<uint8_t> BuildBody();
  // Replaces the contents with a body of file version `version`; raises
  // NUXTOR_UNCOMPRESS when it ends early. REQUIRES: the lock held.
  void ParseBody(const std::vector<uint8_t>& body, int64_t version);

 private:
  struct TConfigUser {
    std::string FullName;
    std::string Password;
    std::string Description;
    bool Administrator = false;
    uint16_t MaxConnections = 100;
    uint16_t CurConnections = 0;  // not stored
  };
  using TRightsList = std::map<std::string, uint32_t, TCaseInsensitiveLess>;
  struct TConfigDatabase {
    std::string Path;
    std::string Description;
    TRightsList AuthorizedUsers;
  };
  struct TConfigProcedure {
    std::string Description;
    TRightsList AuthorizedUsers;
  };

  void Clear();
  // The stored form of a password given for a user whose stored one is
  // `stored` ("" for a new user): the hash of it, or `stored` itself when
  // `given` is that hash (a record read and sent back unchanged).
  static std::string StoredPassword(std::string_view given, const std::string& stored);
  // Reads one file; raises on any damage.
  void ReadFile(const std::string& file_name);
  void Changed();
  static uint32_t Authorize(const TRightsList& list, std::string_view user);
  bool MakeDirectory(std::string_view path);

  TDataEngine* FEngine;
  TConfigurationLog FLog;
  std::recursive_mutex FSection;
  std::string FFileName;
  std::string FPassword;
  std::vector<uint8_t> FKey;  // MD5 digest of FPassword
  bool FPasswordsHashedOnRead = false;  // the file read held passwords, not hashes
  TNameList FAuthorizedAddresses;
  TNameList FBlockedAddresses;
  bool FDenyLogins = false;
  uint16_t FMaxConnections = 100;
  uint16_t FTimeout = 300;
  uint16_t FDeadSessionInterval = 30;
  uint16_t FDeadSessionExpires = 43200;
  uint16_t FMaxDeadSessions = 64;
  std::string FTemporaryDirectory;
  std::map<std::string, TConfigUser, TCaseInsensitiveLess> FUsers;
  std::map<std::string, TConfigDatabase, TCaseInsensitiveLess> FDatabases;
  std::map<std::string, TConfigProcedure, TCaseInsensitiveLess> FProcedures;
  std::map<std::string, TServerEvent, TCaseInsensitiveLess> FEvents;
  std::map<std::string, double, TCaseInsensitiveLess> FEventRunStarts;  // not stored
  bool FIsDirty = false;
  bool FFileDamaged = false;  // the file on disk is damaged: keep the backup as it is
};

}  // namespace nuxtor
