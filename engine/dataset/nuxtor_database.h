// TNUXTORDatabase: one database of a session for its tables and queries: a
// directory of table files for a local session, a database the server knows
// by name for a remote session, or the in-memory database "Memory".
// Connecting opens an engine database (TDataDirectory) in the session's
// engine session; it is also where transactions, backups and restores start.
//
// States: disconnected and connected (FHandle set). A database made by the
// session's OpenDatabase is temporary: it is freed when its last reference
// is closed without KeepConnection, when its session deactivates, or by
// DropConnections.
//
// Invariants:
//  1. Connected exactly while FHandle is set. FHandle belongs to the
//     session's engine session and is cleared before the engine may free
//     it, also when closing it fails.
//  2. Within one session no two databases share a name (FindDatabase); a
//     temporary unreferenced one giving way is freed.
//  3. FSession, when set, lists this database (see nuxtor_session.h).
//  4. Paths keep their written form: "/" is stored as "\" and the engine
//     turns it back at the file system.
//
// Texts are UTF-8 here and Windows-1252 in the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/custom_connection.h"

namespace nuxtor {

class TDataDirectory;
class TNUXTORParams;
class TNUXTORQuery;
class TNUXTORSession;

class TNUXTORDatabase : public TCustomConnection {
 public:
  using TDatabaseNotifyEvent = std::function<void(TNUXTORDatabase& sender)>;
  using TProgressEvent = std::function<void(TNUXTORDatabase& sender, const std::string& status, uint8_t percent_done)>;
  using TLogEvent = std::function<void(TNUXTORDatabase& sender, const std::string& log_message)>;

  // Belongs to `owner` when that is a session, else to the default session.
  explicit TNUXTORDatabase(TComponent* owner = nullptr);
  // Closes (errors are dropped: nothing can be reported from here) and
  // leaves its session.
  ~TNUXTORDatabase() override;

  // ---- Properties. Each setter does nothing for the current value; a
  // change while connected raises "Cannot perform this operation on an open
  // database".
  const std::string& DatabaseName() const { return FDatabaseName; }
  // "/" becomes "\"; a name holding a path (a drive colon or "\") raises
  // "Database name '<name>' is not valid" unless the database is temporary;
  // a name another database of the session has raises "Database name
  // '<name>' already exists".
  void SetDatabaseName(std::string_view value);
  const std::string& Directory() const { return FDirectory; }
  // "/" becomes "\"; stored without trailing "\" (a directory of
  // separators only keeps one: the root). Empty means the process's current
  // directory.
  void SetDirectory(std::string_view value);
  const std::string& RemoteDatabase() const { return FRemoteDatabase; }
  // "/" becomes "\"; leading and trailing "\" removed.
  void SetRemoteDatabase(std::string_view value);
  const std::string& SessionName() const { return FSessionName; }
  // Stored; then the session of that name, when one exists, becomes this
  // database's (an empty name means "Default").
  void SetSessionName(std::string_view value);
  bool KeepConnection() const { return FKeepConnection; }
  // Off while unreferenced closes the database.
  void SetKeepConnection(bool value);
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  // Raises while connected, even for the current value.
  void SetKeepTablesOpen(bool value);

  TDataDirectory* Handle() const { return FHandle; }
  // Wraps an engine database that already exists (closing first when
  // connected): takes its name and directory. Null closes.
  void SetHandle(TDataDirectory* value);
  bool AcquiredHandle() const { return FAcquiredHandle; }
  TNUXTORSession* Session() const { return FSession; }
  bool Temporary() const { return FTemporary; }
  int32_t RefCount() const { return FRefCount; }
  static std::string EngineVersion() { return "4.32 Build 1"; }

  // Disconnects every attached dataset, the last one first.
  void CloseDataSets() { CloseAttachedDataSets(); }

  // ---- Transactions. Closed: "Cannot perform this operation on a closed
  // database". A second start raises "Database '<name>' already has an
  // active transaction", a commit or rollback without one "Database
  // '<name>' has no active transaction" (no event called).
  // OnStartTransaction runs before the start, OnCommit and OnRollback after
  // a successful end. `tables`: null for the whole database.
  void StartTransaction(const std::vector<std::string>* tables = nullptr);
  void Commit(bool force_flush = true);
  void Rollback();
  bool InTransaction() const;

  // ---- Backup and restore. Closed: "Cannot perform this operation on a
  // closed database". The engine's progress and log lines reach the events
  // only while they are assigned; the result says whether it succeeded.
  bool Backup(std::string_view backup_name, std::string_view backup_description, uint8_t compression,
              const std::vector<std::string>& backup_tables);
  bool BackupInfo(std::string_view backup_name, std::string& backup_description, double& backup_date_time,
                  std::vector<std::string>& backup_tables);
  bool Restore(std::string_view backup_name, const std::vector<std::string>& backup_tables);

  // Opens the database and runs `sql` through `query`, or through a query
  // made for the call and freed on every path: the query is closed, set to
  // this database and session and given the text; `params`, when given,
  // become its parameters (bound in their order). The rows affected.
  int32_t Execute(std::string_view sql, const TNUXTORParams* params = nullptr, TNUXTORQuery* query = nullptr);

  TDatabaseNotifyEvent OnStartTransaction;
  TDatabaseNotifyEvent OnCommit;
  TDatabaseNotifyEvent OnRollback;
  TProgressEvent OnBackupProgress;
  TProgressEvent OnRestoreProgress;
  TLogEvent OnBackupLog;
  TLogEvent OnRestoreLog;

 protected:
  bool GetConnected() const override { return FHandle != nullptr; }
  // Name required unless temporary; the session looked up (required) and
  // activated; then the engine database opened by remote name, as
  // "Memory" with the engine session's path, or on Directory.
  void DoConnect() override;
  // Datasets disconnected, then the engine database closed (unless it was
  // handed in); FRefCount back to 0.
  void DoDisconnect() override;

 private:
  friend class TNUXTORSession;

  void CheckInactive() const;
  void CheckConnected() const;
  // Frees a temporary unreferenced database of the same name, or raises.
  void ValidateName(std::string_view name);
  // Finds the session by SessionName: required raises for an unknown name
  // and activates the session; optional keeps the current one.
  void SessionLookup(bool required);
  void JoinSession(TNUXTORSession* session);
  // The session is going away (invariant 3 of the session); unless it was
  // the default one the database moves to "Default".
  void SessionRemoved(bool session_was_default);

  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;    // made by the session's OpenDatabase
  bool FDestroying = false;   // the destructor runs
  int32_t FRefCount = 0;      // OpenDatabase calls outstanding
  bool FAcquiredHandle = false;  // FHandle was handed in (SetHandle)
  TDataDirectory* FHandle = nullptr;  // invariant 1
  TNUXTORSession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDirectory;
  std::string FRemoteDatabase;
};

}  // namespace nuxtor
