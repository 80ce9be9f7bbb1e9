/*
 * Runs one database directory for a session: it opens, creates, renames, deletes and lists the
 * tables in it. Tables are owned through a list sorted by name; FindDataTable supplies both the
 * match and the insertion place, and InsertDataTable relies on that place. Use counts, a running
 * transaction and FKeepTablesOpen together decide whether a table leaves the list on closing.
 * Cursors and query statements register themselves here as raw pointers and are deleted with the
 * directory. Locks and the read-only state are settled in the constructor for local sessions,
 * while remote sessions branch off to their own calls.
 */
#include "engine/storage/data_directory.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/storage/ansi_codec.h"
#include "engine/storage/commit_journal.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {

namespace {

// Length of the directory part of a name, its separator included.
size_t DirectoryPartLength(std::string_view name) {
  // Both separators count, whatever the platform. "dir/emp" gives 4, and a name without a
  // separator gives 0.
  const size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// `directory` (no trailing separator) lies beside `stem` and its name
// begins with the stem's last component: "dir/emp" covers "dir/empresa".
bool BeginsLike(std::string_view directory, std::string_view stem) {
  if (directory.size() < stem.size()) return false;
  if (OSCompareFileNames(directory.substr(0, stem.size()), stem) != 0) return false;
  // A separator after the stem means a deeper level: "dir/empresa/old" is refused for "dir/emp".
  // The stem itself is accepted.
  return directory.find_first_of("/\\", stem.size()) == std::string_view::npos;
}

// The sub-directories of `parent` (with its trailing separator, or empty
// for the current one) whose names begin like `stem`, as engine text.
std::vector<std::string> DirectoriesLike(const std::string& parent, std::string_view stem) {
  // Only this copy is converted for the file system. The results are built from the caller's own
  // parent text, so that they still compare with the stem.
  std::string native = AnsiToUtf8(parent.empty() ? std::string(".") : parent);
  std::replace(native.begin(), native.end(), '\\', '/');
  std::vector<std::string> found;
  // With an error code the iterator does not throw for a parent that is missing or unreadable; the
  // list is then empty or ends early.
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator(native, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    // Kept apart from the walk's own error, so that one entry whose kind cannot be read is skipped
    // without ending the walk.
    std::error_code kind_error;
    if (!entry->is_directory(kind_error)) continue;
    std::string name;
    // Hidden directories and names the engine's text cannot hold are not
    // databases' directories.
    if (!Utf8ToAnsiExact(entry->path().filename().string(), name) || name.empty() || name[0] == '.') continue;
    if (BeginsLike(parent + name, stem)) found.push_back(parent + name);
  }
  return found;
}

}  // namespace

// Strips control characters as well as blanks from both ends. The cast to unsigned matters: where
// char is signed, accented letters of an 8-bit code page would be negative and be trimmed too.
// Text of blanks alone gives an empty string.
std::string TrimName(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// The form in which table names are looked up and registered. Names that differ only after
// kMaxTableNameLength characters share one key and so mean the same table.
std::string TableKey(std::string_view table_name) { return TrimName(table_name).substr(0, kMaxTableNameLength); }

// Members are built in the order of their declaration, so FDirectory has to be declared ahead of
// FCommitJournal, which is made from it. A remote session leaves FLocks null.
TDataDirectory::TDataDirectory(TDataSession* owner, std::string_view name, std::string_view directory)
    : FDataSession(owner),
      FName(TrimName(name).substr(0, kMaxTableNameLength)),
      FDirectory(directory),
      // Made here, not at the first commit: two threads' first commits
      // would both make it. Nothing is on disk until a commit uses it.
      FCommitJournal(std::make_unique<TCommitJournal>(FDirectory)) {
  if (FDataSession->GetIsRemote()) return;
  // The callback keeps this object's address, so FLocks must not outlive it; the destructor
  // releases the locks itself. The names are listed afresh at each call.
  FLocks = std::make_unique<TDataDirectoryLocks>(FDirectory, GetInMemory(), GetProperDataDirectoryName(), [this] {
    std::vector<std::string> names;
    ListTableNames(names, false);
    return names;
  });
  FLocks->Open();
  // Must follow Open, which settles the state. CheckNotReadOnly and OpenDataTable use this copy
  // and do not ask the locks again.
  FReadOnly = FLocks->ReadOnly();
}

TDataDirectory::~TDataDirectory() {
  // Changes of a transaction nobody committed are dropped, its locks freed.
  if (FInTransaction && !GetIsRemote()) {
    try {
      RollbackTransaction(false);
    } catch (const std::exception&) {
      // A destructor cannot raise; the rollback released what it could.
    }
  }
  // Everything is reset while all objects still exist. Then statements go, then cursors, then
  // tables, and the journal and the locks come last, so a table that writes while closing still
  // finds both in place.
  Reset();
  FreeMembers(FQueryStatementList);
  FreeMembers(FDataCursorList);
  // Set again because FreeMembers lowered it. While it is up, the two Remove calls for cursors and
  // statements do nothing.
  FFreeing = true;
  // Each table closes itself as it goes; a failed final write cannot be
  // reported from here (FreeDataTables can).
  while (!FDataTableList.empty()) FDataTableList.pop_back();
  FFreeing = false;
  FCommitJournal.reset();
  FLocks.reset();
}

void TDataDirectory::Reset() {
  // Walks a copy, so a Reset that unregisters its own member cannot upset the loop. A Reset must
  // not delete another member of the same list, as the copy would still hold its pointer. The
  // tables below are walked directly, so their Reset must leave the table list unchanged.
  for (TDataDirectoryMember* statement : std::vector<TDataDirectoryMember*>(FQueryStatementList)) statement->Reset();
  for (TDataDirectoryMember* cursor : std::vector<TDataDirectoryMember*>(FDataCursorList)) cursor->Reset();
  for (const auto& table : FDataTableList) table->Reset();
}

// Deletes the members, last registered first. Each one leaves the list before it is deleted, and
// FFreeing turns a destructor's call to RemoveDataCursor or RemoveQueryStatement into a no-op.
void TDataDirectory::FreeMembers(std::vector<TDataDirectoryMember*>& list) {
  FFreeing = true;
  while (!list.empty()) {
    TDataDirectoryMember* member = list.back();
    list.pop_back();
    delete member;
  }
  FFreeing = false;
}

// Passes ownership to the list: FreeMembers uses delete on its entries, so a cursor must come from
// new and be added only once.
void TDataDirectory::AddDataCursor(TDataDirectoryMember* cursor) { FDataCursorList.push_back(cursor); }

// Takes the cursor off the list without deleting it, which leaves it to the caller. An unknown
// pointer is ignored.
void TDataDirectory::RemoveDataCursor(TDataDirectoryMember* cursor) {
  if (FFreeing) return;
  auto it = std::find(FDataCursorList.begin(), FDataCursorList.end(), cursor);
  if (it != FDataCursorList.end()) FDataCursorList.erase(it);
}

void TDataDirectory::AddQueryStatement(TDataDirectoryMember* statement) { FQueryStatementList.push_back(statement); }

void TDataDirectory::RemoveQueryStatement(TDataDirectoryMember* statement) {
  if (FFreeing) return;
  auto it = std::find(FQueryStatementList.begin(), FQueryStatementList.end(), statement);
  if (it != FQueryStatementList.end()) FQueryStatementList.erase(it);
}

// Decided by the database name, not by the directory path.
bool TDataDirectory::GetInMemory() const { return MemoryDirectory(FName); }

void TDataDirectory::FinishCommitJournals() {
  if (FCommitJournalsFinished || FDirectory.empty() || FReadOnly || GetIsRemote()) return;
  // Raised before the work, so a FinishAll that throws is not tried again by a later call. The
  // conditions above return without raising it.
  FCommitJournalsFinished = true;
  TCommitJournal::FinishAll(FDirectory);
}

TCommitJournal& TDataDirectory::CommitJournal() { return *FCommitJournal; }

// Replaces the client data only where a callback is set, then passes it on to cursors and
// statements. Both lists are walked directly, so no member may register or unregister from inside
// its CheckCallbacks.
void TDataDirectory::CheckCallbacks(void* client_data) {
  if (FSteppedProgressCallback != nullptr) FSteppedProgressClientData = client_data;
  for (TDataDirectoryMember* cursor : FDataCursorList) cursor->CheckCallbacks(client_data);
  for (TDataDirectoryMember* statement : FQueryStatementList) statement->CheckCallbacks(client_data);
}

void TDataDirectory::SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback) {
  FSteppedProgressClientData = client_data;
  FSteppedProgressCallback = callback;
}

void TDataDirectory::SetLogCallback(void* client_data, TLogCallback callback) {
  FLogClientData = client_data;
  FLogCallback = callback;
}

uint16_t TDataDirectory::GetProgressPercent() const { return FDataSession->GetProgressPercent(); }
bool TDataDirectory::GetIsRemote() const { return FDataSession->GetIsRemote(); }
bool TDataDirectory::GetIsEncrypted() const { return FDataSession->GetIsEncrypted(); }
bool TDataDirectory::GetConnected() const { return FDataSession->GetConnected(); }
int64_t TDataDirectory::GetRemoteEngineVersion() const { return FDataSession->GetRemoteEngineVersion(); }
int32_t TDataDirectory::GetRemoteEngineBuildNumber() const { return FDataSession->GetRemoteEngineBuildNumber(); }

// The name shown in errors: sessions that are remote or run inside the engine get the database
// name, others get the path.
std::string TDataDirectory::GetProperDataDirectoryName() const {
  if (FDataSession->GetIsRemote() || FDataSession->GetInsideEngine()) return FName;
  return RemoveBS(FDirectory);
}

std::string TDataDirectory::ClientFilePath(std::string_view file_name, bool restricted,
                                          std::string_view user_name) const {
  // An in-memory database has no folder for a restricted caller to name files in, so every name is
  // refused there.
  if (restricted && (GetInMemory() || !InsideDatabaseFolder(file_name))) {
    DataEngine()->RaiseError(NUXTOR_REMOTENOTAUTH, "", user_name, FName, "", "", "", "", "", "", 0, 0);
  }
  if (!file_name.empty() && file_name.front() == '/') return std::string(file_name);
  return AddBS(FDirectory) + std::string(file_name);
}

void TDataDirectory::RaiseTableError(uint16_t code, std::string_view table_name) const {
  DataEngine()->RaiseError(code, FDataSession->GetRemoteLocation(), "", GetProperDataDirectoryName(), table_name,
                           "", "", "", "", "", 0, 0);
}

// FLocks is null in a remote session, which is why the second text speaks of the server.
std::string TDataDirectory::GetReadOnlyReason() const {
  if (!FReadOnly) return "";
  return FLocks != nullptr ? FLocks->ReadOnlyReason() : "the database server opened the database read-only";
}

// Creating, renaming and deleting call this before they touch the table. Opening does not:
// OpenDataTable hands the read-only state to the table instead.
void TDataDirectory::CheckNotReadOnly(std::string_view table_name) const {
  if (!FReadOnly) return;
  DataEngine()->RaiseError(NUXTOR_OSEACCES, FDataSession->GetRemoteLocation(), "", GetProperDataDirectoryName(),
                           table_name, "", "", GetReadOnlyReason(), "", "", 0, 0);
}

// ---- The table list -------------------------------------------------------------

TDataTable* TDataDirectory::FindDataTable(std::string_view name, int32_t& index_pos) const {
  // A binary search that needs the list sorted by OSCompareFileNames. On a miss index_pos is where
  // the name belongs: looking for "d" in a, c, e probes "c", moves to 2, probes "e" and stays at
  // 2. An empty list gives 0.
  const std::string key = TableKey(name);
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(FDataTableList.size()) - 1;
  index_pos = 0;
  while (low <= high) {
    const int32_t probe = (low + high) / 2;
    const int32_t compared =
        OSCompareFileNames(TrimName(FDataTableList[static_cast<size_t>(probe)]->GetTableName()), key);
    if (compared == 0) {
      index_pos = probe;
      return FDataTableList[static_cast<size_t>(probe)].get();
    }
    if (compared < 0) {
      low = probe + 1;
      index_pos = probe + 1;
    } else {
      high = probe - 1;
      index_pos = probe;
    }
  }
  return nullptr;
}

// The index has to come from a FindDataTable for this table's name with no change to the list
// since then, or the order that the search needs is lost.
void TDataDirectory::InsertDataTable(std::unique_ptr<TDataTable> table, int32_t index_pos) {
  FDataTableList.insert(FDataTableList.begin() + index_pos, std::move(table));
}

// Searches by address, so it also works when the name no longer fits the table's place. The caller
// receives ownership; dropping the result destroys the table. Null means it was not listed.
std::unique_ptr<TDataTable> TDataDirectory::RemoveDataTable(TDataTable* table) {
  auto it = std::find_if(FDataTableList.begin(), FDataTableList.end(),
                         [table](const auto& entry) { return entry.get() == table; });
  if (it == FDataTableList.end()) return nullptr;
  std::unique_ptr<TDataTable> removed = std::move(*it);
  FDataTableList.erase(it);
  return removed;
}

TDataTable* TDataDirectory::CreateDataTable(std::string_view new_table_name, const TTableCreateParams& params,
                                            bool is_temporary, bool use_temporary_flag, bool is_result_set) {
  const std::string key = TableKey(new_table_name);
  CheckNotReadOnly(key);
  int32_t index_pos = 0;
  TDataTable* table = FindDataTable(key, index_pos);
  std::unique_ptr<TDataTable> added;
  if (table != nullptr) {
    // An existing object may be used again only when nobody has it open and no transaction holds
    // it.
    if (table->GetUseCount() > 0 || table->GetInTransaction()) RaiseTableError(NUXTOR_OSEACCES, key);
  } else {
    // Stays out of the list until CreateTable has succeeded; if that throws, the new object is
    // destroyed and the list is as before.
    added = std::make_unique<TDataTable>(this, key);
    table = added.get();
  }
  table->SetExclusive(true);
  table->SetTemporary(is_temporary);
  table->CreateTable(params, use_temporary_flag, is_result_set);
  if (added) InsertDataTable(std::move(added), index_pos);
  return table;
}

TDataTable* TDataDirectory::OpenDataTable(std::string_view existing_table_name,
                                          std::string_view existing_error_table_name, bool is_exclusive,
                                          bool is_temporary, bool is_result_set, bool is_source_table,
                                          bool is_system_open, bool do_header_checks) {
  const std::string key = TableKey(existing_table_name);
  // True when the two flags are equal, so a plain open with both false counts, and a result set
  // that is no source table does not. CloseDataTable makes the same comparison, which keeps the
  // client count balanced.
  const bool counts_for_client = is_source_table == is_result_set;
  int32_t index_pos = 0;
  if (TDataTable* table = FindDataTable(key, index_pos)) {
    // A system open of a listed table borrows it as it is, without another OpenTable and without
    // counting.
    if (is_system_open) return table;
    if (table->GetUseCount() > 0 || table->GetInTransaction() || FKeepTablesOpen) {
      // A table that only a transaction keeps may be taken exclusively.
      const bool merely_kept_by_transaction = table->GetUseCount() == 0 && table->GetInTransaction();
      // Exclusive use on either side excludes the other. A table that is held only through
      // FKeepTablesOpen is not excused, so an exclusive request for it is refused.
      if ((table->GetExclusive() || is_exclusive) && !merely_kept_by_transaction) {
        RaiseTableError(NUXTOR_OSEACCES, table->GetProperTableName());
      }
      table->OpenTable(false, do_header_checks);
    } else {
      // An idle listed table takes the new caller's settings, as a fresh object would, and then
      // joins the transaction.
      table->SetExclusive(is_exclusive);
      table->SetTemporary(is_temporary);
      table->OpenTable(false, do_header_checks);
      JoinTransaction(*table, is_result_set, false);
    }
    if (counts_for_client) table->IncClientUseCount();
    return table;
  }
  auto table = std::make_unique<TDataTable>(this, key);
  table->SetErrorTableName(existing_error_table_name);
  table->SetExclusive(is_exclusive);
  table->SetTemporary(is_temporary);
  table->SetReadOnly(FReadOnly);
  // Opened before it is listed, so a failed open leaves no trace in the list. index_pos is used
  // afterwards, which requires that neither this call nor JoinTransaction changes the list.
  table->OpenTable(is_system_open, do_header_checks);
  JoinTransaction(*table, is_result_set, is_system_open);
  if (!is_system_open && counts_for_client) table->IncClientUseCount();
  // Taken before the move, which leaves the unique_ptr empty.
  TDataTable* opened = table.get();
  InsertDataTable(std::move(table), index_pos);
  return opened;
}

void TDataDirectory::CloseDataTable(TDataTable* table, bool free_if_temporary, bool is_result_set,
                                    bool is_source_table, bool is_system_open) {
  auto it = std::find_if(FDataTableList.begin(), FDataTableList.end(),
                         [table](const auto& entry) { return entry.get() == table; });
  if (it == FDataTableList.end()) RaiseTableError(NUXTOR_OSENOENT, table->GetProperTableName());
  if (is_system_open) {
    table->CloseTable(free_if_temporary, true);
    // A system close drops an idle table even when FKeepTablesOpen is set; only a transaction
    // still holds it.
    if (table->GetUseCount() == 0 && !table->GetInTransaction()) RemoveDataTable(table);
    return;
  }
  // The count can already be 0 here for a table that a transaction or FKeepTablesOpen kept in the
  // list.
  if (table->GetUseCount() > 0) table->CloseTable(free_if_temporary, false);
  // Exclusive tables are not kept for reuse, since they would block other users. Removal destroys
  // the object, so the caller's pointer is dead afterwards and there is no client count left to
  // lower.
  if (table->GetUseCount() == 0 && !table->GetInTransaction() && (!FKeepTablesOpen || table->GetExclusive())) {
    RemoveDataTable(table);
  } else if (is_result_set == is_source_table) {
    table->DecClientUseCount();
  }
}

void TDataDirectory::CloseUnusedDataTables() {
  // Goes from the end, because a close may erase entry i and the entries below it keep their
  // places. The test inside the loop covers a close that removes more than one entry.
  for (int32_t i = static_cast<int32_t>(FDataTableList.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(FDataTableList.size())) continue;
    TDataTable* table = FDataTableList[static_cast<size_t>(i)].get();
    if (table->GetUseCount() == 0) CloseDataTable(table, true, false, false, false);
  }
}

void TDataDirectory::FreeDataTables() {
  while (!FDataTableList.empty()) {
    // Off the list before it is closed: if CloseTable throws, this table is still destroyed and
    // the others stay listed, so the call can be repeated.
    std::unique_ptr<TDataTable> table = std::move(FDataTableList.back());
    FDataTableList.pop_back();
    // A system close forces the files shut whatever keeps them open.
    table->CloseTable(true, true);
  }
}

void TDataDirectory::CloseIdleTable(TDataTable* table) {
  // Renaming and deleting both come through here, so neither goes ahead while someone has the
  // table open.
  if (table->GetUseCount() > 0) RaiseTableError(NUXTOR_OSEACCES, table->GetProperTableName());
  if (!FKeepTablesOpen) return;
  // Kept open only for reuse: close it for real, as if tables were not kept.
  FKeepTablesOpen = false;
  try {
    table->CloseTable(false, true);
  } catch (...) {
    // The setting is restored on both ways out; without this a failed close would stop the
    // directory from keeping tables open.
    FKeepTablesOpen = true;
    throw;
  }
  FKeepTablesOpen = true;
}

void TDataDirectory::RenameDataTable(std::string_view existing_table_name, TDataDirectory* new_data_directory,
                                     std::string_view new_table_name, bool backup_extensions) {
  const std::string key = TableKey(existing_table_name);
  CheckNotReadOnly(key);
  int32_t index_pos = 0;
  TDataTable* table = FindDataTable(key, index_pos);
  if (table == nullptr) {
    // No object is listed, so a short-lived one does the work and is destroyed without entering
    // the list.
    TDataTable unregistered(this, key);
    unregistered.RenameTable(new_data_directory, new_table_name, backup_extensions);
    return;
  }
  CloseIdleTable(table);
  table->RenameTable(new_data_directory, new_table_name, backup_extensions);
  // The place in the list depends on the name, so the table has to come out before it is renamed.
  // Returning below destroys the object.
  std::unique_ptr<TDataTable> renamed = RemoveDataTable(table);
  // The object stays registered only where its files now are, under their
  // new name; a table moved elsewhere or to backup names leaves this list.
  if (new_data_directory != this || backup_extensions) return;
  const std::string new_key = TableKey(StripFilePathAndExtension(new_table_name, DataEngine()->DataExtension()));
  renamed->SetTableName(new_key);
  // Called for index_pos alone; the earlier value belonged to the old name and a longer list.
  // Renaming a to c in a, b, d leaves b, d, finds place 1 and gives b, c, d.
  FindDataTable(new_key, index_pos);
  InsertDataTable(std::move(renamed), index_pos);
}

void TDataDirectory::DeleteDataTable(std::string_view existing_table_name) {
  const std::string key = TableKey(existing_table_name);
  CheckNotReadOnly(key);
  int32_t index_pos = 0;
  TDataTable* table = FindDataTable(key, index_pos);
  if (table == nullptr) {
    TDataTable unregistered(this, key);
    unregistered.DeleteTable();
    return;
  }
  CloseIdleTable(table);
  table->DeleteTable();
  // Comes after DeleteTable, so a failed deletion leaves the table listed. The dropped result
  // destroys the object.
  RemoveDataTable(table);
}

std::string TDataDirectory::DataFileName(std::string_view name, bool is_temporary) const {
  const TDataEngine& engine = *DataEngine();
  const std::string& extension = is_temporary ? engine.DataTempExtension() : engine.DataExtension();
  // Joined without a separator, so FDirectory must end in one or be empty.
  return FDirectory + EnsureFileExt(name, extension, extension);
}

bool TDataDirectory::DataTableExists(std::string_view search_table_name, bool open_only, bool is_temporary) {
  const TDataEngine& engine = *DataEngine();
  const std::string& extension = is_temporary ? engine.DataTempExtension() : engine.DataExtension();
  const std::string name = TableKey(StripFilePathAndExtension(search_table_name, extension));
  int32_t index_pos = 0;
  // A listed table exists without a look at the disk, and with open_only the list is the whole
  // answer.
  if (FindDataTable(name, index_pos) != nullptr) return true;
  if (open_only) return false;
  if (GetIsRemote()) return RemoteTableExists(name);
  return FileRegistry()->FileExists(DataFileName(name, is_temporary), GetInMemory(), false);
}

std::string TDataDirectory::GetTempDataTableName() {
  // Widened to long long before llabs, since the smallest 32-bit value has no positive counterpart
  // in 32 bits. Thread 1234567 gives the prefix "12345", and the first candidate is "123450" plus
  // the extension.
  const std::string prefix =
      std::to_string(std::llabs(static_cast<long long>(static_cast<int32_t>(OSGetThreadID())))).substr(0, 5);
  const std::string& extension = DataEngine()->DataTempExtension();
  // The counter is wider than its limit on purpose of the test: a 16-bit one would wrap to 0 and
  // never end the loop.
  for (uint32_t counter = 0; counter <= 0xFFFF; ++counter) {
    const std::string candidate = prefix + std::to_string(counter) + extension;
    if (!DataTableExists(candidate, false, true)) return candidate;
  }
  // Reached after 65536 taken names. Nothing is returned after it, so RaiseTableError must not
  // come back.
  RaiseTableError(NUXTOR_TABLEEXISTS, prefix);
}

void TDataDirectory::ListTableNames(std::vector<std::string>& table_names, bool partial_directory) {
  table_names.clear();
  // Remote names are handed on in the order in which they arrive; the sort at the end is not
  // reached.
  if (GetIsRemote()) return RemoteListTableNames(table_names);
  const std::string& extension = DataEngine()->DataExtension();
  const std::string stem = RemoveBS(FDirectory);
  if (GetInMemory()) {
    // In-memory names carry their directory; "Memory" without a path owns
    // only the names without one (not those of "Temp/" and the like).
    std::vector<std::string> all;
    FileRegistry()->GetFileNames(true, "*" + extension, true, false, all);
    for (const std::string& name : all) {
      const size_t directory = DirectoryPartLength(name);
      // The partial form drops the separator before comparing: for the stem "dir/emp", a name in
      // "dir/empresa/" has a directory part of 12 characters, and the first 11 are tested. The
      // full form compares the directory with its separator.
      const bool ours = partial_directory
                            ? directory > 0 && BeginsLike(std::string_view(name).substr(0, directory - 1), stem)
                            : OSCompareFileNames(name.substr(0, directory), FDirectory) == 0;
      if (ours) table_names.push_back(name.substr(directory));
    }
  } else if (partial_directory) {
    // Follows the separator already used in the path, so the search patterns do not mix the two.
    const char separator = stem.find('\\') != std::string::npos ? '\\' : '/';
    for (const std::string& directory : DirectoriesLike(stem.substr(0, DirectoryPartLength(stem)), stem)) {
      std::vector<std::string> found;
      FileRegistry()->GetFileNames(false, directory + separator + "*" + extension, false, false, found);
      table_names.insert(table_names.end(), found.begin(), found.end());
    }
  } else {
    FileRegistry()->GetFileNames(false, FDirectory + "*" + extension, false, false, table_names);
  }
  // Uses the comparison that orders the table list. Names equal under it stay in the order found,
  // and duplicates from several directories are not removed.
  std::stable_sort(table_names.begin(), table_names.end(),
                   [](const std::string& a, const std::string& b) { return OSCompareFileNames(a, b) < 0; });
}

// ---- Progress and log -------------------------------------------------------------

void TDataDirectory::DoSteppedProgress(const std::string& text, uint16_t percent) {
  if (FSteppedProgressCallback == nullptr) return;
  // Text from a remote session is passed on untouched; only local text is a file name to be
  // translated.
  if (GetIsRemote()) {
    FSteppedProgressCallback(FSteppedProgressClientData, text, percent);
    return;
  }
  const TDataEngine& engine = *DataEngine();
  const struct {
    const std::string& extension;
    const char* suffix;
  } kinds[] = {{engine.DataExtension(), " (data)"},
               {engine.IndexExtension(), " (indexes)"},
               {engine.BlobExtension(), " (BLOBs)"}};
  const std::string root = ExtractFileRoot(text, "");
  // Relies on the root being a leading part of the text, so that the rest is the extension.
  const std::string file_extension = text.substr(root.size());
  // A file with none of the three extensions is not reported at all.
  for (const auto& kind : kinds) {
    if (OSCompareFileNames(file_extension, kind.extension) == 0) {
      FSteppedProgressCallback(FSteppedProgressClientData,
                               StripFilePathAndExtension(text, kind.extension) + kind.suffix, percent);
      return;
    }
  }
}

void TDataDirectory::DoLog(const std::string& text) {
  // Without a callback the text is dropped.
  if (FLogCallback != nullptr) FLogCallback(FLogClientData, text);
}

}  // namespace nuxtor
