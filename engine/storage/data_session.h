// TDataSession: one independent user of the engine. It carries the
// settings that govern locking, change detection, flushing and progress for
// everything done through it, the table passwords it knows, and the
// databases it has opened (with use counts).
//
// A session is local (it works on the files itself) or remote (every
// operation goes to a database server). The remote half belongs to the
// remote client; until it is installed every remote request raises
// NUXTOR_UNSUPPORTED and leaves the session as it was.
//
// Invariants:
//  1. A password object is in at most one of FPasswordList and
//     FPasswordStack; no two entries of FPasswordList hold equal texts.
//  2. Every database of FDataDirectoryList has a use count of at least 1.
//  3. The databases are freed before the passwords: an open encrypted table
//     borrows the cipher state of its session password, and an exclusive
//     one writes its buffers when it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_password.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

class TDataDirectory;
class TDataEngine;
class TRemoteSession;

// Frees the remote half where its type is complete (remote_session.cpp).
struct TRemoteSessionDeleter {
  void operator()(TRemoteSession* remote) const;
};

enum TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// Name of the in-memory database.
inline constexpr std::string_view kMemoryDatabaseName = "Memory";

// Asks the user for a table password: true when one was supplied (the
// caller then adds it to the session and tries again).
using TPasswordCallback = bool (*)(void* client_data, TDataSession* session);

// Rights of a server user on a database (bit n of a rights mask is right n).
enum TDatabaseRight : uint8_t {
  drRead = 0, drInsert = 1, drUpdate = 2, drDelete = 3, drCreate = 4, drAlter = 5,
  drDrop = 6, drRename = 7, drMaintain = 8, drBackup = 9, drRestore = 10,
};

// Server hooks, answered from the server configuration: the path of a
// server database, the user's rights mask on it, and a rights check that
// raises when the database lacks the right.
using TGetPathCallback = void (*)(void* client_data, std::string_view database_name, std::string& path);
using TGetRightsCallback = void (*)(void* client_data, std::string_view database_name, uint32_t& rights);
using TCheckRightsCallback = void (*)(void* client_data, TDataDirectory* database, TDatabaseRight right);

class TDataSession : public TEngineCallbackSession {
 public:
  // A local session with every setting at its default.
  explicit TDataSession(TDataEngine* owner);
  // Frees the open databases first, then the passwords (invariant 3).
  virtual ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine* GetDataEngine() const { return FDataEngine; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string_view value) { FName = std::string(value); }

  // ---- Settings. A setter ignores an unchanged value; otherwise it stores
  // the value and, for a remote session that is logged in, sends the
  // session parameters again.
  uint16_t GetProgress() const { return FProgress; }
  void SetProgress(uint16_t value);
  bool GetForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool GetStrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t GetLockRetries() const { return FLockRetries; }
  void SetLockRetries(uint8_t value);
  uint16_t GetLockWait() const { return FLockWait; }
  void SetLockWait(uint16_t value);
  TLockProtocol GetLockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol value);
  // 100 div the number of progress steps; 100 for 0 steps.
  uint16_t GetProgressPercent() const;

  // The directory for the session's temporary tables: the setting when it
  // is not empty, else the current directory; with a trailing separator.
  std::string GetPrivateDirectory() const;
  // Empty clears the setting; otherwise trimmed, with a trailing separator.
  void SetPrivateDirectory(std::string_view value);

  // ---- Mode. The remote switches are taken only while not connected.
  bool GetIsRemote() const { return FIsRemote; }
  void SetIsRemote(bool value);
  bool GetIsEncrypted() const { return FIsEncrypted; }
  void SetIsEncrypted(bool value);
  const std::string& GetEncryptPassword() const { return FEncryptPassword; }
  void SetEncryptPassword(std::string_view value);
  bool GetConnected() const { return FConnected; }
  bool GetLoggedIn() const { return FLoggedIn; }
  const std::string& GetHost() const { return FHost; }
  void SetHost(std::string_view value) { FHost = std::string(value); }
  const std::string& GetAddress() const { return FAddress; }
  void SetAddress(std::string_view value) { FAddress = std::string(value); }
  int32_t GetPort() const { return FPort; }
  // Server engine version (four decimals, 4.11 as 41100) and build.
  int64_t GetRemoteEngineVersion() const { return FRemoteEngineVersion; }
  int32_t GetRemoteEngineBuildNumber() const { return FRemoteEngineBuildNumber; }
  // Empty for a local session; else the host when set, else the address.
  std::string GetRemoteLocation() const;
  // Nothing when connected; else connects through the remote client.
  void CheckForConnection(bool interactive);

  bool GetInsideEngine() const override { return FInsideEngine; }
  void SetInsideEngine(bool inside) override { FInsideEngine = inside; }
  TCriticalSection& SessionLock() { return FSessionLock; }
  // The remote half (connection, login, requests, administration), made on
  // first use.
  TRemoteSession& Remote();

  // ---- Table passwords (texts compared case-sensitively).
  // Adds the text unless empty or known; reuses a stacked object of equal
  // text. A failed cipher set-up adds nothing and passes the error on.
  void AddPassword(std::string_view value);
  // Moves the entry of that text to the stack; an unknown text is ignored.
  void DeletePassword(std::string_view value);
  // Moves every entry to the stack, last first.
  void DeleteAllPasswords();
  // Frees every stacked object.
  void FreeAllPasswords();
  bool CheckForPassword(std::string_view value) const;
  // The known password of that text, or null.
  TDataPassword* GetDataPassword(std::string_view value) const;
  // The first known password whose digest matches one stored in a table
  // header, or null.
  TDataPassword* CheckForDigest(const TMD5Digest& digest) const;
  // Asks the installed password callback; false without one.
  bool AskForPassword();
  void SetPasswordCallback(void* client_data, TPasswordCallback callback);
  // The installed callback, so that a borrower can give it back.
  void GetPasswordCallback(void*& client_data, TPasswordCallback& callback) const {
    client_data = FPasswordClientData;
    callback = FPasswordCallback;
  }
  int32_t PasswordCount() const { return static_cast<int32_t>(FPasswordList.size()); }

  // The last auto-increment value a cursor of this session wrote.
  int32_t GetSessionLastAutoInc() const { return FSessionLastAutoInc; }
  void SetSessionLastAutoInc(int32_t value) { FSessionLastAutoInc = value; }

  // ---- Server sessions. A session is a server session when the engine
  // runs as a server and the session is not engine-internal. Each Do call
  // does nothing without its callback.
  bool GetIsServer() const;
  void SetGetPathCallback(void* client_data, TGetPathCallback callback);
  void SetGetRightsCallback(void* client_data, TGetRightsCallback callback);
  void SetCheckRightsCallback(void* client_data, TCheckRightsCallback callback);
  void DoGetPath(std::string_view database_name, std::string& path);
  void DoGetRights(std::string_view database_name, uint32_t& rights);
  void DoCheckRights(TDataDirectory* database, TDatabaseRight right);
  // The server session's user and whether that user is an administrator
  // (who may name files outside a database's folder); set by the server at
  // login. Refusals name the user.
  void SetServerUser(std::string user_name, bool administrator) {
    FServerUserName = std::move(user_name);
    FServerAdministrator = administrator;
  }
  const std::string& GetServerUserName() const { return FServerUserName; }
  bool GetServerAdministrator() const { return FServerAdministrator; }
  int32_t StackedPasswordCount() const { return static_cast<int32_t>(FPasswordStack.size()); }

  // ---- Databases.
  // The open database of that directory (and, with compare_names, that
  // name), its use count raised; a new one with use count 1 otherwise.
  // "Memory" is the in-memory database. A relative disk path is taken
  // against the current directory now. Raises what opening the database's
  // lock file raises.
  TDataDirectory* OpenDataDirectory(std::string_view name, std::string_view path, bool keep_shared_tables_open,
                                    bool no_remote_call, bool compare_names);
  // Lowers the use count; at 0 the database is reset and freed. Nothing
  // for a database that is not open here.
  void CloseDataDirectory(TDataDirectory* database, bool no_remote_call);
  // Frees every open database, first to last.
  void FreeDataDirectories();
  bool GetHasOpenDirectories() const { return !FDataDirectoryList.empty(); }
  int32_t DataDirectoryCount() const { return static_cast<int32_t>(FDataDirectoryList.size()); }
  TDataDirectory* DataDirectory(int32_t index) const {
    return FDataDirectoryList[static_cast<size_t>(index)].get();
  }

 private:
  // Called by every setter that changed a value.
  void SettingsChanged();
  // Requests 80, 90 (with the password) and 100 (without).
  void PasswordRequest(uint16_t request_code, std::string_view value);
  // The stacked password of that text, taken off the stack; null if none.
  std::unique_ptr<TDataPassword> GetStackPassword(std::string_view value);
  int32_t FindPassword(std::string_view value) const;
  TDataDirectory* AddDataDirectory(std::string_view name, std::string_view directory, bool keep_tables_open);

  TDataEngine* FDataEngine;  // owner
  std::string FName;
  std::vector<std::unique_ptr<TDataDirectory>> FDataDirectoryList;  // opening order
  std::string FPrivateDirectory;
  uint16_t FProgress = 20;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordList;   // known passwords
  std::vector<std::unique_ptr<TDataPassword>> FPasswordStack;  // removed, kept for reuse
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetries = 15;
  uint16_t FLockWait = 100;  // milliseconds between lock tries
  TLockProtocol FLockProtocol = lpPessimistic;
  bool FIsRemote = false;
  bool FInsideEngine = false;
  TCriticalSection FSessionLock;  // serialises remote requests

  bool FIsEncrypted = false;
  std::string FEncryptPassword = "quorbantixy";
  bool FConnected = false;
  bool FLoggedIn = false;
  std::string FHost;
  std::string FAddress = "127.0.0.1";
  int32_t FPort = 12005;
  int64_t FRemoteEngineVersion = 0;
  int32_t FRemoteEngineBuildNumber = 0;
  void* FPasswordClientData = nullptr;
  TPasswordCallback FPasswordCallback = nullptr;
  void* FGetPathClientData = nullptr;
  TGetPathCallback FGetPathCallback = nullptr;
  void* FGetRightsClientData = nullptr;
  TGetRightsCallback FGetRightsCallback = nullptr;
  void* FCheckRightsClientData = nullptr;
  TCheckRightsCallback FCheckRightsCallback = nullptr;
  std::string FServerUserName;
  bool FServerAdministrator = false;
  int32_t FSessionLastAutoInc = 0;
  // Last member: it is freed first, closing the connection while the
  // settings it reads still exist.
  friend class TRemoteSession;
  std::unique_ptr<TRemoteSession, TRemoteSessionDeleter> FRemoteSession;
};

// The engine's list of sessions. InstallDataSessionList puts it into the
// engine (while the engine is inactive); the engine clears it at Reset.
class TDataSessionList : public TEngineList {
 public:
  explicit TDataSessionList(TDataEngine* engine) : FDataEngine(engine) {}
  // Frees every session, last first.
  void Clear() override;
  // A new session owned by the list, appended.
  TDataSession* StartDataSession();
  // Frees the session when it is in the list; ignores it otherwise.
  void CloseDataSession(TDataSession* session);
  int32_t Count() const { return static_cast<int32_t>(FSessions.size()); }

 private:
  TDataEngine* FDataEngine;
  std::vector<std::unique_ptr<TDataSession>> FSessions;
};

void InstallDataSessionList(TDataEngine& engine);
// Under the engine's session section; both REQUIRE an installed list.
TDataSession* StartDataSession(TDataEngine& engine);
void CloseDataSession(TDataEngine& engine, TDataSession* session);

}  // namespace nuxtor
