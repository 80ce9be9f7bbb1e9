/*
 * Ties a database component to a session and to the engine's data directory, through which
 * transactions, backups and SQL run. Property setters normalize their values and, when these
 * differ, demand a closed connection. DoConnect resolves and activates the session before it opens
 * the directory, and DoDisconnect closes the datasets before it gives the directory up. FHandle
 * may be opened here or handed in through SetHandle; FAcquiredHandle records which, and so who
 * closes it. Text is UTF-8 in the component and is converted to the engine's code page at each
 * engine call.
 */
#include "engine/dataset/nuxtor_database.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

constexpr std::string_view kOpenDatabaseText = "Cannot perform this operation on an open database";
constexpr std::string_view kClosedDatabaseText = "Cannot perform this operation on a closed database";

[[noreturn]] void Raise(const std::string& message) { throw EDatabaseError(message); }

std::string Backslashed(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

std::string WithoutTrailingBackslashes(std::string text) {
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// Turns "\sales\" into "sales" and leaves inner backslashes alone; text made only of backslashes
// becomes empty.
std::string WithoutOuterBackslashes(std::string_view text) {
  const size_t first = text.find_first_not_of('\\');
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of('\\');
  return std::string(text.substr(first, last - first + 1));
}

// The name must match in length, counted in bytes after conversion, as well as in the file-name
// comparison.
bool IsMemoryName(std::string_view name) {
  const std::string ansi = Utf8ToAnsi(name);
  return ansi.size() == kMemoryDatabaseName.size() && OSCompareFileNames(ansi, kMemoryDatabaseName) == 0;
}

TNUXTORSession* AsSession(TRegisteredSession* session) { return dynamic_cast<TNUXTORSession*>(session); }

}  // namespace

TNUXTORDatabase::TNUXTORDatabase(TComponent* owner) : TCustomConnection(owner) {
  TNUXTORSession* session = dynamic_cast<TNUXTORSession*>(owner);
  // An owner that is a session takes precedence over the default one. With neither, the component
  // stays without a session until a later SessionLookup finds one.
  if (session == nullptr) session = AsSession(DefaultNUXTORSession());
  if (session != nullptr) {
    FSessionName = session->SessionName();
    JoinSession(session);
  }
}

TNUXTORDatabase::~TNUXTORDatabase() {
  // Set first: from here SessionLookup does nothing, and ValidateName on another database raises
  // instead of deleting this one a second time.
  FDestroying = true;
  try {
    Close();
  } catch (...) {
    // DoDisconnect has already let go of the engine database.
  }
  if (FSession != nullptr) FSession->RemoveDatabase(this);
  FSession = nullptr;
}

// Leaves the old session before entering the new one, so the component is never listed in two.
// Null just leaves.
void TNUXTORDatabase::JoinSession(TNUXTORSession* session) {
  if (session == FSession) return;
  if (FSession != nullptr) FSession->RemoveDatabase(this);
  FSession = session;
  if (FSession != nullptr) FSession->AddDatabase(this);
}

void TNUXTORDatabase::SessionRemoved(bool session_was_default) {
  // The session has already closed its databases and is being freed: leave
  // it without calling it.
  FSession = nullptr;
  // Dropped without a close call, because the session has closed the engine database already.
  FHandle = nullptr;
  FAcquiredHandle = false;
  FRefCount = 0;
  // The name is kept when the default session itself goes, so a later lookup by that name can find
  // its successor.
  if (session_was_default) return;
  FSessionName.clear();
  // Joins "Default" now when it exists; otherwise the next lookup finds it.
  for (TRegisteredSession* registered : EngineInstance()->GetSessionList()) {
    TNUXTORSession* session = AsSession(registered);
    if (session != nullptr && session->Default()) {
      JoinSession(session);
      return;
    }
  }
}

// ---- Properties ---------------------------------------------------------------------

void TNUXTORDatabase::CheckInactive() const {
  if (Connected()) Raise(std::string(kOpenDatabaseText));
}

void TNUXTORDatabase::CheckConnected() const {
  if (!Connected()) Raise(std::string(kClosedDatabaseText));
}

void TNUXTORDatabase::SetDatabaseName(std::string_view value) {
  const std::string name = Backslashed(value);
  // Compared before the connection check, so assigning the current name again is allowed while
  // connected.
  if (name == FDatabaseName) return;
  CheckInactive();
  // Only temporary databases may carry a path as their name: "data/sales" has become "data\sales"
  // here and raises for others.
  if (!name.empty() && !FTemporary && name.find_first_of(":\\") != std::string::npos)
    Raise("Database name '" + name + "' is not valid");
  // Runs before the assignment, so a clash leaves the former name in place.
  ValidateName(name);
  FDatabaseName = name;
}

void TNUXTORDatabase::SetDirectory(std::string_view value) {
  std::string directory = Backslashed(value);
  // Separators only name the root; emptied, they would name the current
  // directory instead.
  const bool root = !directory.empty() && directory.find_first_not_of('\\') == std::string::npos;
  // "C:/data/" is stored as "C:\data", while "//" is stored as "\".
  directory = root ? std::string("\\") : WithoutTrailingBackslashes(std::move(directory));
  if (directory == FDirectory) return;
  CheckInactive();
  FDirectory = std::move(directory);
}

void TNUXTORDatabase::SetRemoteDatabase(std::string_view value) {
  const std::string name = WithoutOuterBackslashes(Backslashed(value));
  if (name == FRemoteDatabase) return;
  CheckInactive();
  FRemoteDatabase = name;
}

void TNUXTORDatabase::SetSessionName(std::string_view value) {
  if (value == FSessionName) return;
  CheckInactive();
  FSessionName = std::string(value);
  // An unknown name is accepted here: the lookup keeps the present session, and connecting raises
  // if the name still cannot be found.
  SessionLookup(false);
}

void TNUXTORDatabase::SetKeepConnection(bool value) {
  if (value == FKeepConnection) return;
  FKeepConnection = value;
  // While references remain the connection stays open; only an unreferenced database closes at
  // once.
  if (!value && FRefCount == 0) Close();
}

void TNUXTORDatabase::SetKeepTablesOpen(bool value) {
  CheckInactive();
  FKeepTablesOpen = value;
}

// Makes `name` free within the session or raises. A temporary database holding it gives way if
// nothing references it and it is not being destroyed; its destructor takes it out of the session.
// An empty name, or having no session, passes unchecked.
void TNUXTORDatabase::ValidateName(std::string_view name) {
  if (name.empty() || FSession == nullptr) return;
  TNUXTORDatabase* other = FSession->FindDatabase(name);
  if (other == nullptr || other == this) return;
  if (!other->FTemporary || other->FRefCount > 0 || other->FDestroying)
    Raise("Database name '" + std::string(name) + "' already exists");
  delete other;
}

// With `required` the session must exist and is activated, as connecting needs. Without it a
// failed search keeps the current session and activates nothing.
void TNUXTORDatabase::SessionLookup(bool required) {
  if (FDestroying) return;
  TNUXTOREngineInstance* instance = EngineInstance();
  TNUXTORSession* session = nullptr;
  if (required) {
    session = AsSession(instance->GetSessionByName(FSessionName));
    if (session == nullptr) Raise("Session name '" + FSessionName + "' is not valid");
  } else {
    session = AsSession(instance->FindSession(FSessionName));
    if (session == nullptr) session = FSession;
  }
  if (session != FSession) {
    JoinSession(session);
    try {
      ValidateName(FDatabaseName);
    } catch (...) {
      // The new session stays joined although the name clashes there, so the name is given up to
      // keep names unique within it.
      FDatabaseName.clear();
      throw;
    }
  }
  if (required && FSession != nullptr) FSession->SetActive(true);
}

void TNUXTORDatabase::SetHandle(TDataDirectory* value) {
  if (value == FHandle) return;
  // Closing comes before the new handle is stored, so that DoDisconnect deals with the old handle
  // under its own ownership flag.
  Close();
  if (value == nullptr) return;
  FHandle = value;
  // Marks the directory as belonging to someone else: DoDisconnect then forgets it without closing
  // it.
  FAcquiredHandle = true;
  FDatabaseName = Backslashed(AnsiToUtf8(value->GetName()));
  FDirectory.clear();
  std::string directory = Backslashed(AnsiToUtf8(value->GetDirectory()));
  const bool root = !directory.empty() && directory.find_first_not_of('\\') == std::string::npos;
  FDirectory = root ? std::string("\\") : WithoutTrailingBackslashes(std::move(directory));
}

// ---- Connecting ------------------------------------------------------------------------

void TNUXTORDatabase::DoConnect() {
  if (Connected()) return;
  if (FDatabaseName.empty() && !FTemporary) Raise("Database name is missing");
  // Leaves FSession set and active, or raises, so the lines below use it without a null check.
  SessionLookup(true);
  TDataSession* engine_session = FSession->Handle();
  const std::string name = Utf8ToAnsi(WithoutOuterBackslashes(FDatabaseName));
  TDataDirectory* directory = nullptr;
  if (FSession->SessionType() == stRemote) {
    // A remote session opens by the remote database's name and passes no path; FDatabaseName
    // remains the local name only.
    directory = engine_session->OpenDataDirectory(Utf8ToAnsi(FRemoteDatabase), "", FKeepTablesOpen, false, false);
  } else if (IsMemoryName(FDatabaseName)) {
    std::string path;
    // For the in-memory database the engine supplies the path, and FDirectory is not used.
    engine_session->DoGetPath(name, path);
    directory = engine_session->OpenDataDirectory(name, path, FKeepTablesOpen, false, false);
  } else {
    directory = engine_session->OpenDataDirectory(name, Utf8ToAnsi(FDirectory), FKeepTablesOpen, false, false);
  }
  FHandle = directory;
  FAcquiredHandle = false;
}

void TNUXTORDatabase::DoDisconnect() {
  if (!Connected()) return;
  // Has to run while FHandle is still set, since the next step clears it.
  CloseDataSets();
  // Let go first: a failed close frees the engine database all the same.
  TDataDirectory* directory = std::exchange(FHandle, nullptr);
  FRefCount = 0;
  // The exchange also resets the flag, so a directory opened by the next connect is closed
  // normally.
  if (std::exchange(FAcquiredHandle, false)) return;
  if (FSession != nullptr && FSession->Active()) FSession->FHandle->CloseDataDirectory(directory, false);
}

// ---- Transactions, backup, SQL -------------------------------------------------------------

bool TNUXTORDatabase::InTransaction() const { return FHandle != nullptr && FHandle->GetInTransaction(); }

void TNUXTORDatabase::StartTransaction(const std::vector<std::string>* tables) {
  CheckConnected();
  if (FHandle->GetInTransaction()) Raise("Database '" + FDatabaseName + "' already has an active transaction");
  // Called before the engine starts anything: an exception from the handler prevents the
  // transaction.
  if (OnStartTransaction) OnStartTransaction(*this);
  // Table names reach the engine in its own code page.
  std::vector<std::string> engine_tables;
  if (tables != nullptr) {
    for (const std::string& table : *tables) engine_tables.push_back(Utf8ToAnsi(table));
  }
  // A null `tables` and an empty list reach the engine alike, as an empty list.
  FHandle->StartTransaction(false, engine_tables);
}

void TNUXTORDatabase::Commit(bool force_flush) {
  CheckConnected();
  if (!FHandle->GetInTransaction()) Raise("Database '" + FDatabaseName + "' has no active transaction");
  FHandle->CommitTransaction(force_flush, true, false);
  // Reached only after the engine has committed; a failed commit raises past it and sends no
  // event. Rollback follows the same order.
  if (OnCommit) OnCommit(*this);
}

void TNUXTORDatabase::Rollback() {
  CheckConnected();
  if (!FHandle->GetInTransaction()) Raise("Database '" + FDatabaseName + "' has no active transaction");
  FHandle->RollbackTransaction(false);
  if (OnRollback) OnRollback(*this);
}

namespace {

// The engine's backup and restore hooks, installed for one call: they turn
// its Windows-1252 texts into the database component's events.
struct TBackupEvents {
  TNUXTORDatabase* database;
  const TNUXTORDatabase::TProgressEvent* progress;
  const TNUXTORDatabase::TLogEvent* log;
};

// The events are reached by pointer, so a handler that is replaced or cleared during the run takes
// effect from the next call, and an empty one is skipped.
void BackupProgressRoutine(void* client_data, const std::string& text, uint16_t percent) {
  auto* events = static_cast<TBackupEvents*>(client_data);
  if (*events->progress) (*events->progress)(*events->database, AnsiToUtf8(text), static_cast<uint8_t>(percent));
}

void BackupLogRoutine(void* client_data, const std::string& text) {
  auto* events = static_cast<TBackupEvents*>(client_data);
  if (*events->log) (*events->log)(*events->database, AnsiToUtf8(text));
}

// Installs both hooks on `directory` and removes them on every path.
class TBackupHooks {
 public:
  // Keeps only the address of `events`, which must therefore outlive this object.
  TBackupHooks(TDataDirectory* directory, TBackupEvents& events) : directory_(directory) {
    directory_->SetSteppedProgressCallback(&events, BackupProgressRoutine);
    directory_->SetLogCallback(&events, BackupLogRoutine);
  }
  ~TBackupHooks() {
    directory_->SetSteppedProgressCallback(nullptr, nullptr);
    directory_->SetLogCallback(nullptr, nullptr);
  }
  TBackupHooks(const TBackupHooks&) = delete;
  TBackupHooks& operator=(const TBackupHooks&) = delete;

 private:
  TDataDirectory* directory_;
};

std::vector<std::string> AnsiNames(const std::vector<std::string>& names) {
  std::vector<std::string> converted;
  for (const std::string& name : names) converted.push_back(Utf8ToAnsi(name));
  return converted;
}

}  // namespace

bool TNUXTORDatabase::Backup(std::string_view backup_name, std::string_view backup_description, uint8_t compression,
                             const std::vector<std::string>& backup_tables) {
  CheckConnected();
  // Declared before the hooks so that it is destroyed after them; in the other order the engine
  // would briefly hold a dangling pointer. Restore relies on the same order.
  TBackupEvents events{this, &OnBackupProgress, &OnBackupLog};
  TBackupHooks hooks(FHandle, events);
  return FHandle->Backup(Utf8ToAnsi(backup_name), Utf8ToAnsi(backup_description), compression,
                         AnsiNames(backup_tables), static_cast<bool>(OnBackupProgress),
                         static_cast<bool>(OnBackupLog));
}

bool TNUXTORDatabase::BackupInfo(std::string_view backup_name, std::string& backup_description,
                                 double& backup_date_time, std::vector<std::string>& backup_tables) {
  CheckConnected();
  std::string description;
  std::vector<std::string> tables;
  const bool read = FHandle->BackupInfo(Utf8ToAnsi(backup_name), description, backup_date_time, tables);
  // The caller's description and table list are replaced whatever the result, so they mean
  // something only when the function returns true.
  backup_description = AnsiToUtf8(description);
  backup_tables.clear();
  for (const std::string& table : tables) backup_tables.push_back(AnsiToUtf8(table));
  return read;
}

bool TNUXTORDatabase::Restore(std::string_view backup_name, const std::vector<std::string>& backup_tables) {
  CheckConnected();
  TBackupEvents events{this, &OnRestoreProgress, &OnRestoreLog};
  TBackupHooks hooks(FHandle, events);
  return FHandle->Restore(Utf8ToAnsi(backup_name), AnsiNames(backup_tables), static_cast<bool>(OnRestoreProgress),
                          static_cast<bool>(OnRestoreLog));
}

int32_t TNUXTORDatabase::Execute(std::string_view sql, const TNUXTORParams* params, TNUXTORQuery* query) {
  // Connects if needed, which also makes sure that the names given to the query below refer to an
  // open database.
  Open();
  std::unique_ptr<TNUXTORQuery> temporary;
  if (query == nullptr) {
    temporary = std::make_unique<TNUXTORQuery>();
    query = temporary.get();
  }
  // A query passed in by the caller is closed and rebound to this session and database, and keeps
  // the new SQL and parameters afterwards. The temporary one is freed on return or on an
  // exception.
  query->Close();
  query->SetSessionName(FSession->SessionName());
  query->SetDatabaseName(FDatabaseName);
  query->SetSQLText(sql);
  if (params != nullptr) query->Params().Assign(*params);
  query->ExecSQL();
  return query->RowsAffected();
}

}  // namespace nuxtor
