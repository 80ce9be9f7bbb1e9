// TDataDirectory: one open database of a session: a directory of table
// files, the in-memory database "Memory", or a named database on a server.
// It is the registry of everything open on it: one shared open table
// (TDataTable) per physical table, the cursors and the SQL statements; it
// creates, opens, closes, renames and deletes tables, answers whether a
// table exists, hands out temporary table names, lists the tables and
// relays progress and log texts to hooks.
//
// Invariants:
//  1. FDataTableList is sorted by table name (file-name comparison,
//     ignoring case) and holds at most one table per name; names are kept
//     trimmed and cut to 60 characters.
//  2. A table leaves the list only when its use count is 0 and no
//     transaction holds it; an exclusive table never stays registered
//     without a user.
//  3. A failed create or open of a table not yet registered leaves the
//     list as it was.
//  4. FLocks exists exactly for a local database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/data_directory_locks.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

class TCommitJournal;

class TDataSession;
class TRemoteCodec;
class TDataTable;
struct TTableCreateParams;

// What the database needs of a cursor or an SQL statement registered on it:
// reset (a cursor's reset closes it), the progress client data, and a
// virtual destructor because the database frees what is still registered.
class TDataDirectoryMember {
 public:
  virtual ~TDataDirectoryMember() = default;
  virtual void Reset() = 0;
  virtual void CheckCallbacks(void* client_data) = 0;
};

// Progress of backup and restore: a text and a percentage.
using TSteppedProgressCallback = void (*)(void* client_data, const std::string& text, uint16_t percent);
using TLogCallback = void (*)(void* client_data, const std::string& text);

// Longest table and database name kept.
inline constexpr size_t kMaxTableNameLength = 60;

// The text without leading and trailing blanks and control characters.
std::string TrimName(std::string_view text);
// A table name as the database registers it: trimmed, at most 60 characters.
std::string TableKey(std::string_view table_name);

class TDataDirectory : public TSafeObject {
 public:
  // A local session opens the directory's lock file here (its read-only
  // state becomes the database's); what that raises is passed on.
  TDataDirectory(TDataSession* owner, std::string_view name, std::string_view directory);
  // Frees statements, cursors and tables (closing them), then the locks.
  ~TDataDirectory() override;

  // Resets every statement, then every cursor.
  void Reset();

  // ---- Registry of cursors and statements (owned once added).
  void AddDataCursor(TDataDirectoryMember* cursor);
  // Ignored while the database frees its lists and for unknown objects.
  void RemoveDataCursor(TDataDirectoryMember* cursor);
  void AddQueryStatement(TDataDirectoryMember* statement);
  void RemoveQueryStatement(TDataDirectoryMember* statement);
  int32_t DataCursorCount() const { return static_cast<int32_t>(FDataCursorList.size()); }
  int32_t QueryStatementCount() const { return static_cast<int32_t>(FQueryStatementList.size()); }

  void IncUseCount() { ++FUseCount; }
  // Never below 0.
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  uint16_t GetUseCount() const { return FUseCount; }
  bool GetHasOpenTables() const { return !FDataTableList.empty(); }
  bool GetInMemory() const;

  // Gives the progress hook (when installed) and every cursor and
  // statement the new client data.
  void CheckCallbacks(void* client_data);
  void SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback);
  void SetLogCallback(void* client_data, TLogCallback callback);

  // ---- The session's values.
  TDataSession* GetDataSession() const { return FDataSession; }
  uint16_t GetProgressPercent() const;
  bool GetIsRemote() const;
  bool GetIsEncrypted() const;
  bool GetConnected() const;
  int64_t GetRemoteEngineVersion() const;
  int32_t GetRemoteEngineBuildNumber() const;

  const std::string& GetName() const { return FName; }
  // With a trailing separator; empty for a remote database and for
  // "Memory" without a path.
  const std::string& GetDirectory() const { return FDirectory; }
  // The name in error messages: the name when remote or inside a server,
  // else the directory without its trailing separator.
  std::string GetProperDataDirectoryName() const;
  // The path of a file (export, import, backup) that a client names for
  // this database: a relative name is taken in the database's folder. With
  // `restricted` (a server's user who is no administrator) only a name
  // inside that folder may be used, and none for the in-memory database,
  // which has no folder on disk: 11288 naming `user_name` otherwise.
  std::string ClientFilePath(std::string_view file_name, bool restricted, std::string_view user_name) const;
  bool GetReadOnly() const { return FReadOnly; }
  // Why the database is read-only (from its lock file); empty when not.
  std::string GetReadOnlyReason() const;
  bool GetKeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value) { FKeepTablesOpen = value; }
  int32_t GetRemoteID() const { return FRemoteID; }
  // A remote database: the server's handle and read-only flag from its open.
  void SetRemoteState(int32_t remote_id, bool read_only) {
    FRemoteID = remote_id;
    FReadOnly = read_only;
  }
  bool GetInTransaction() const { return FInTransaction; }
  bool GetRestrictedTransaction() const { return FRestrictedTransaction; }
  TDataDirectoryLocks* GetLocks() const { return FLocks.get(); }
  // Finishes, once per open of the database, every commit journal left in
  // its directory (commit_journal.h): after a restart no table journal may
  // point to one.
  void FinishCommitJournals();
  // The commit journal this database keeps for its commits of several
  // tables (commit_journal.h), made at the first use.
  TCommitJournal& CommitJournal();

  // ---- Tables.
  // Binary search by name: the table with `index_pos` at it, or null with
  // `index_pos` where the name belongs.
  TDataTable* FindDataTable(std::string_view name, int32_t& index_pos) const;
  // The new table, open and exclusive with use count 1. 11013 on a
  // read-only database, or for a registered table in use or held by a
  // transaction. A failed create deletes what it created.
  TDataTable* CreateDataTable(std::string_view new_table_name, const TTableCreateParams& params, bool is_temporary,
                              bool use_temporary_flag, bool is_result_set);
  // The shared open table of that name, opened once more. 11013 when
  // exclusive use is wanted or held by another user.
  TDataTable* OpenDataTable(std::string_view existing_table_name, std::string_view existing_error_table_name,
                            bool is_exclusive, bool is_temporary, bool is_result_set, bool is_source_table,
                            bool is_system_open, bool do_header_checks);
  // Closes one use; frees the table when nothing keeps it. 11010 for a
  // table that is not registered here.
  void CloseDataTable(TDataTable* table, bool free_if_temporary, bool is_result_set, bool is_source_table,
                      bool is_system_open);
  // 11013 on a read-only database or for a table in use.
  void RenameDataTable(std::string_view existing_table_name, TDataDirectory* new_data_directory,
                       std::string_view new_table_name, bool backup_extensions);
  void DeleteDataTable(std::string_view existing_table_name);
  // Registered, or (unless open_only) present on disk or in memory.
  bool DataTableExists(std::string_view search_table_name, bool open_only, bool is_temporary);
  // A table name (with the data extension) that is free in this database.
  std::string GetTempDataTableName();
  // The table names (no path, no extension), sorted ignoring case. With
  // `partial_directory` those of every directory beside this one whose
  // name begins with this one's name ("emp" lists "emp" and "empresa").
  void ListTableNames(std::vector<std::string>& table_names, bool partial_directory);
  // 11013 naming the table when the database is read-only.
  void CheckNotReadOnly(std::string_view table_name) const;
  // Closes (and frees) every registered table nobody uses, last first.
  void CloseUnusedDataTables();
  // Closes and frees every table, last first. Unlike the destructor this
  // passes a failed final write on.
  void FreeDataTables();
  int32_t DataTableCount() const { return static_cast<int32_t>(FDataTableList.size()); }
  TDataTable* DataTable(int32_t index) const { return FDataTableList[static_cast<size_t>(index)].get(); }

  // ---- Transactions (data_transaction.cpp). Nothing happens on a
  // read-only database, nor for a start while a transaction is active or
  // a commit or rollback while none is. `no_remote_call`: the server has
  // already done it; only the local bookkeeping runs.
  // Restricted to the tables named in `tables_list` (their transaction
  // locks taken in ascending table-ID order), or over every table of the
  // database when the list is empty. A failed start rolls back what had
  // started and leaves the database idle.
  void StartTransaction(bool no_remote_call, const std::vector<std::string>& tables_list);
  // Writes every change of the transaction. With `release_locks` the
  // transaction ends; without, it goes on holding every lock. A table that
  // fails to commit stays in the transaction with its locks (the database
  // too), so that the commit can be retried or rolled back.
  void CommitTransaction(bool force_flush, bool release_locks, bool no_remote_call);
  // Drops every change of the transaction (headers re-read from disk) and
  // releases its locks; every table is rolled back even when one fails.
  void RollbackTransaction(bool no_remote_call);
  // Commits an active transaction (releasing its locks) before work that
  // must not run inside one.
  void CheckTransaction();
  // The tables of a restricted transaction, in the order their locks were
  // taken.
  const std::vector<TDataTable*>& GetTransactionDataTables() const { return FTransactionDataTableList; }

  // ---- Backup and restore (data_backup.cpp). Each answers true or false
  // and logs every step; no error escapes. Compression is the zlib level
  // (0 = the files' bytes as they are).
  bool Backup(const std::string& backup_name, const std::string& backup_description, uint8_t compression,
              const std::vector<std::string>& backup_tables, bool send_progress, bool send_log);
  // Reads the head of a backup file; `backup_tables` receives its table
  // names. What was read before a failure stays in the outputs.
  bool BackupInfo(const std::string& backup_name, std::string& backup_description, double& backup_date_time,
                  std::vector<std::string>& backup_tables);
  // Restores the listed tables found in the backup. Each table's files are
  // written aside and put in place whole, so a table ends as it was or as
  // restored.
  bool Restore(const std::string& backup_name, const std::vector<std::string>& backup_tables, bool send_progress,
               bool send_log);

  // ---- Progress and log texts.
  // Locally `text` is a file name: "<table> (data)", "(indexes)" or
  // "(BLOBs)" goes to the hook by its extension; others are not reported.
  void DoSteppedProgress(const std::string& text, uint16_t percent);
  void DoLog(const std::string& text);

  // Raises `code` naming the table and this database.
  [[noreturn]] void RaiseTableError(uint16_t code, std::string_view table_name) const;

 private:
  // The calling pattern of the database's own requests
  // (data_directory_remote.cpp): the database's handle, then `pack`'s
  // items; while waiting, progress and log callbacks (types 4 and 5) go to
  // the database's hooks.
  void RemoteExchange(uint16_t code, const std::function<void(TRemoteCodec&)>& pack,
                      const std::function<void(TRemoteCodec&)>& unpack);
  // The remote halves of the operations above.
  void RemoteListTableNames(std::vector<std::string>& table_names);
  bool RemoteTableExists(std::string_view table_name);
  bool RemoteBackup(const std::string& backup_name, const std::string& backup_description, uint8_t compression,
                    const std::vector<std::string>& backup_tables, bool send_progress, bool send_log);
  bool RemoteBackupInfo(const std::string& backup_name, std::string& backup_description, double& backup_date_time,
                        std::vector<std::string>& backup_tables);
  bool RemoteRestore(const std::string& backup_name, const std::vector<std::string>& backup_tables,
                     bool send_progress, bool send_log);
  // Inserts at the position that keeps the list sorted.
  void InsertDataTable(std::unique_ptr<TDataTable> table, int32_t index_pos);
  std::unique_ptr<TDataTable> RemoveDataTable(TDataTable* table);
  // Before a registered table's files are renamed or deleted: raises 11013
  // while a cursor uses it, and closes it when it is only kept open.
  void CloseIdleTable(TDataTable* table);
  void FreeMembers(std::vector<TDataDirectoryMember*>& list);
  // The data file of `name` forced to the data (or temporary) extension.
  std::string DataFileName(std::string_view name, bool is_temporary) const;
  // Transaction steps (data_transaction.cpp).
  void StartRestrictedTransaction(const std::vector<std::string>& tables_list);
  void StartUnrestrictedTransaction();
  // Back to idle once the transaction's tables are done with.
  void EndTransaction();
  // A table opened during an unrestricted transaction joins it, unless it
  // is a result set; when it cannot, the open is undone and the error
  // passed on.
  void JoinTransaction(TDataTable& table, bool is_result_set, bool is_system_open);

  TDataSession* FDataSession;  // owner
  int32_t FRemoteID = 0;       // the server's handle (remote only)
  std::string FName;           // at most 60 characters
  std::string FDirectory;      // with a trailing separator, or empty
  bool FReadOnly = false;      // the lock file could not be written
  bool FKeepTablesOpen = false;
  bool FCommitJournalsFinished = false;  // see FinishCommitJournals
  std::unique_ptr<TCommitJournal> FCommitJournal;  // see CommitJournal
  std::unique_ptr<TDataDirectoryLocks> FLocks;  // local only
  bool FFreeing = false;  // the lists are being freed: members do not unregister
  std::vector<std::unique_ptr<TDataTable>> FDataTableList;  // sorted by name
  std::vector<TDataDirectoryMember*> FDataCursorList;       // owned
  std::vector<TDataDirectoryMember*> FQueryStatementList;   // owned
  uint16_t FUseCount = 0;       // opens through the session
  bool FInTransaction = false;  // a transaction is active
  bool FRestrictedTransaction = false;
  std::vector<TDataTable*> FTransactionDataTableList;  // restricted: ascending table ID; not owned
  TSteppedProgressCallback FSteppedProgressCallback = nullptr;
  void* FSteppedProgressClientData = nullptr;
  TLogCallback FLogCallback = nullptr;
  void* FLogClientData = nullptr;
};

}  // namespace nuxtor
