#include "engine/storage/data_session.h"

#include <algorithm>
#include <mutex>

#include "engine/storage/data_directory.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestOpenDataDirectory = 60;
constexpr uint16_t kRequestCloseDataDirectory = 70;
constexpr uint16_t kRequestAddPassword = 80;
constexpr uint16_t kRequestDeletePassword = 90;
constexpr uint16_t kRequestDeleteAllPasswords = 100;

std::string Trimmed(std::string_view text) { return TrimName(text); }

// Both names are trimmed and then compared by the OS layer's rule for file names, not byte by
// byte.
bool SameName(std::string_view a, std::string_view b) { return OSCompareFileNames(Trimmed(a), Trimmed(b)) == 0; }

// A directory as the engine keeps it: '\' read as '/', trimmed, with a
// trailing separator.
std::string WorkedOutDirectory(std::string_view path) {
  std::string text = Trimmed(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  // So "db\sales" becomes "db/sales/". An empty text stays empty, since a separator alone would
  // name the root directory.
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

// A disk database's directory, absolute: a relative path is taken against
// the current directory once, here, so that its files never follow a later
// change of the process's working directory.
std::string DiskDirectory(std::string_view path) {
  std::string text = WorkedOutDirectory(path);
  if (!text.empty() && text.front() == '/') return text;
  const std::string current = WorkedOutDirectory(OSGetCurrentDirectory());
  // With the current directory "/srv/db", the path "sales" gives "/srv/db/sales/" and an empty
  // path gives "/srv/db/" itself.
  return current.empty() ? text : current + text;
}

// The directory with links, "." and ".." resolved, so that two spellings of
// one directory compare equal.
std::string ResolvedDirectory(const std::string& directory, bool in_memory) {
  // An in-memory database has no place on disk to resolve, so its text is compared as it stands.
  if (in_memory || directory.empty()) return Trimmed(directory);
  const std::string bare = RemoveAllTrailingBS(directory);
  // Stripping the separators from "/" leaves nothing, so the root is put back before it is
  // resolved.
  return OSCanonicalPath(bare.empty() ? std::string("/") : bare);
}

}  // namespace

TDataSession::TDataSession(TDataEngine* owner)
    : FDataEngine(owner), FPrivateDirectory(OSGetTempDirectory()) {}

TDataSession::~TDataSession() {
  // Databases first: their open tables still use the password cipher states
  // and an exclusive table writes its buffers while it closes.
  FreeDataDirectories();
  // For a remote session DeleteAllPasswords would send a request to the server, which has no place
  // in a destructor. For a local one it moves the known passwords to the stack, which the next
  // call then empties.
  if (!FIsRemote) DeleteAllPasswords();
  FreeAllPasswords();
}

void TDataSession::SettingsChanged() {
  // Before login the new value is only stored.
  if (FIsRemote && FLoggedIn) Remote().SetSessionParams();
}

void TDataSession::SetProgress(uint16_t value) {
  // Leaving early on an equal value spares a remote session a needless exchange; the other setters
  // do the same.
  if (value == FProgress) return;
  FProgress = value;
  SettingsChanged();
}

void TDataSession::SetForceBufferFlush(bool value) {
  if (value == FForceBufferFlush) return;
  FForceBufferFlush = value;
  SettingsChanged();
}

void TDataSession::SetStrictChangeDetection(bool value) {
  if (value == FStrictChangeDetection) return;
  FStrictChangeDetection = value;
  SettingsChanged();
}

void TDataSession::SetLockRetries(uint8_t value) {
  if (value == FLockRetries) return;
  FLockRetries = value;
  SettingsChanged();
}

void TDataSession::SetLockWait(uint16_t value) {
  if (value == FLockWait) return;
  FLockWait = value;
  SettingsChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol value) {
  if (value == FLockProtocol) return;
  FLockProtocol = value;
  SettingsChanged();
}

uint16_t TDataSession::GetProgressPercent() const {
  // The division drops the remainder: the default of 20 steps gives 5 percent per step, 30 steps
  // give 3, and more than 100 steps give 0. Zero steps are handled first to avoid dividing by
  // zero.
  return FProgress == 0 ? uint16_t{100} : static_cast<uint16_t>(100 / FProgress);
}

std::string TDataSession::GetPrivateDirectory() const {
  if (!FPrivateDirectory.empty()) return FPrivateDirectory;
  // Worked out at each call, so with an empty setting the result follows the process's working
  // directory. The constructor fills the setting with the temporary directory, so this normally
  // applies only after it has been cleared.
  return WorkedOutDirectory(OSGetCurrentDirectory());
}

void TDataSession::SetPrivateDirectory(std::string_view value) {
  FPrivateDirectory = Trimmed(value).empty() ? std::string() : WorkedOutDirectory(value);
}

void TDataSession::SetIsRemote(bool value) {
  // A change while connected is ignored without an error; a caller that needs to know must read
  // the value back. The next two setters behave alike.
  if (value != FIsRemote && !FConnected) FIsRemote = value;
}

void TDataSession::SetIsEncrypted(bool value) {
  if (value != FIsEncrypted && !FConnected) FIsEncrypted = value;
}

void TDataSession::SetEncryptPassword(std::string_view value) {
  if (value != FEncryptPassword && !FConnected) FEncryptPassword = std::string(value);
}

std::string TDataSession::GetRemoteLocation() const {
  if (!FIsRemote) return std::string();
  return FHost.empty() ? FAddress : FHost;
}

void TDataSession::CheckForConnection(bool interactive) {
  if (FConnected) return;
  // The remote half reconnects (asking first when interactive); without a
  // remote client installed the engine's transport refuses.
  Remote().CheckForConnection(interactive);
}

void TDataSession::PasswordRequest(uint16_t request_code, std::string_view value) {
  TRemoteSession& remote = Remote();
  remote.Exchange(
      request_code,
      [&] {
        // Deleting all passwords carries no text, so nothing is packed for that request code.
        if (request_code != kRequestDeleteAllPasswords) remote.Codec().PackString(value);
      },
      [] {});
}

// ---- Passwords -------------------------------------------------------------

int32_t TDataSession::FindPassword(std::string_view value) const {
  for (size_t i = 0; i < FPasswordList.size(); ++i) {
    if (FPasswordList[i]->ComparePassword(value)) return static_cast<int32_t>(i);
  }
  return -1;
}

std::unique_ptr<TDataPassword> TDataSession::GetStackPassword(std::string_view value) {
  for (auto it = FPasswordStack.begin(); it != FPasswordStack.end(); ++it) {
    if ((*it)->ComparePassword(value)) {
      // The object is moved out before its slot is erased, since erasing a filled slot would
      // destroy the password.
      std::unique_ptr<TDataPassword> password = std::move(*it);
      FPasswordStack.erase(it);
      return password;
    }
  }
  return nullptr;
}

void TDataSession::AddPassword(std::string_view value) {
  // The server keeps the passwords of a remote session.
  if (FIsRemote) return PasswordRequest(kRequestAddPassword, value);
  // Refusing a known text keeps the entries of FPasswordList distinct, which lets FindPassword
  // stop at its first match.
  if (value.empty() || FindPassword(value) >= 0) return;
  // A stacked object already has its digest and cipher state, so reusing it saves a new set-up.
  std::unique_ptr<TDataPassword> password = GetStackPassword(value);
  if (!password) {
    password = std::make_unique<TDataPassword>(this);
    password->Initialize(value);
  }
  // Appended only after Initialize has succeeded, so an exception there leaves the list as it was.
  FPasswordList.push_back(std::move(password));
}

void TDataSession::DeletePassword(std::string_view value) {
  if (FIsRemote) return PasswordRequest(kRequestDeletePassword, value);
  const int32_t index = FindPassword(value);
  if (index < 0) return;
  // The object stays alive on the stack with its address unchanged, so an open table that borrows
  // its cipher state keeps working after the password is deleted.
  FPasswordStack.push_back(std::move(FPasswordList[static_cast<size_t>(index)]));
  FPasswordList.erase(FPasswordList.begin() + index);
}

void TDataSession::DeleteAllPasswords() {
  if (FIsRemote) return PasswordRequest(kRequestDeleteAllPasswords, "");
  while (!FPasswordList.empty()) {
    FPasswordStack.push_back(std::move(FPasswordList.back()));
    FPasswordList.pop_back();
  }
}

// Ends the life of every removed password. Pointers from GetDataPassword or CheckForDigest to such
// an object, and cipher states borrowed from it, are invalid afterwards, so tables using them must
// be closed first.
void TDataSession::FreeAllPasswords() {
  while (!FPasswordStack.empty()) FPasswordStack.pop_back();
}

bool TDataSession::CheckForPassword(std::string_view value) const { return FindPassword(value) >= 0; }

TDataPassword* TDataSession::GetDataPassword(std::string_view value) const {
  const int32_t index = FindPassword(value);
  return index < 0 ? nullptr : FPasswordList[static_cast<size_t>(index)].get();
}

TDataPassword* TDataSession::CheckForDigest(const TMD5Digest& digest) const {
  // The stored digest is encrypted with a key made from its own password, so the right one cannot
  // be looked up directly: each known password decrypts the digest with its own cipher until one
  // matches. Stacked passwords are not tried.
  for (const auto& password : FPasswordList) {
    if (password->CompareDigest(digest)) return password.get();
  }
  return nullptr;
}

bool TDataSession::AskForPassword() {
  return FPasswordCallback != nullptr && FPasswordCallback(FPasswordClientData, this);
}

void TDataSession::SetPasswordCallback(void* client_data, TPasswordCallback callback) {
  FPasswordClientData = client_data;
  FPasswordCallback = callback;
}

// ---- Server sessions -----------------------------------------------------------

bool TDataSession::GetIsServer() const { return FDataEngine->IsServer() && !FInsideEngine; }

void TDataSession::SetGetPathCallback(void* client_data, TGetPathCallback callback) {
  FGetPathClientData = client_data;
  FGetPathCallback = callback;
}

void TDataSession::SetGetRightsCallback(void* client_data, TGetRightsCallback callback) {
  FGetRightsClientData = client_data;
  FGetRightsCallback = callback;
}

void TDataSession::SetCheckRightsCallback(void* client_data, TCheckRightsCallback callback) {
  FCheckRightsClientData = client_data;
  FCheckRightsCallback = callback;
}

// Without a callback the path keeps the value the caller passed in, so it should be set
// beforehand.
void TDataSession::DoGetPath(std::string_view database_name, std::string& path) {
  if (FGetPathCallback != nullptr) FGetPathCallback(FGetPathClientData, database_name, path);
}

// The mask likewise keeps the caller's starting value when no callback is installed.
void TDataSession::DoGetRights(std::string_view database_name, uint32_t& rights) {
  if (FGetRightsCallback != nullptr) FGetRightsCallback(FGetRightsClientData, database_name, rights);
}

// There is no result to test: a refusal arrives as an exception from the callback.
void TDataSession::DoCheckRights(TDataDirectory* database, TDatabaseRight right) {
  if (FCheckRightsCallback != nullptr) FCheckRightsCallback(FCheckRightsClientData, database, right);
}

// ---- Databases ---------------------------------------------------------------

TDataDirectory* TDataSession::AddDataDirectory(std::string_view name, std::string_view directory,
                                               bool keep_tables_open) {
  auto database = std::make_unique<TDataDirectory>(this, name, directory);
  // The count is raised before the database enters the list, so no entry there has a count of 0.
  // If the constructor throws, the list is unchanged.
  database->IncUseCount();
  database->SetKeepTablesOpen(keep_tables_open);
  FDataDirectoryList.push_back(std::move(database));
  return FDataDirectoryList.back().get();
}

TDataDirectory* TDataSession::OpenDataDirectory(std::string_view name, std::string_view path,
                                                bool keep_shared_tables_open, bool no_remote_call,
                                                bool compare_names) {
  // A remote database is matched by name alone; path and compare_names play no part. A second open
  // of the same name only raises the local count, and the server is not asked again.
  if (FIsRemote) {
    for (const auto& database : FDataDirectoryList) {
      if (SameName(database->GetName(), name)) {
        database->IncUseCount();
        return database.get();
      }
    }
    // These values stand when no_remote_call is set: ID 0 and not read-only.
    int32_t remote_id = 0;
    bool read_only = false;
    if (!no_remote_call) {
      TRemoteSession& remote = Remote();
      remote.Exchange(
          kRequestOpenDataDirectory,
          [&] {
            // The order of packing here and of unpacking below is the layout of the message, so
            // neither can be rearranged on this side alone.
            remote.Codec().PackString(name);
            remote.Codec().PackBool(keep_shared_tables_open);
          },
          [&] {
            remote_id = remote.Codec().UnpackI32();
            read_only = remote.Codec().UnpackBool();
          });
    }
    // The local object is made after the exchange, so a failed request leaves no database in the
    // list.
    TDataDirectory* database = AddDataDirectory(name, "", keep_shared_tables_open);
    database->SetRemoteState(remote_id, read_only);
    return database;
  }

  // The name, not the path, decides whether the database is in memory.
  const bool in_memory = MemoryDirectory(name);
  std::string directory;
  if (!in_memory) {
    directory = DiskDirectory(path);
  } else if (!Trimmed(path).empty()) {
    directory = WorkedOutDirectory(path);
  }
  // The resolved form serves only for comparison; a new database is given the unresolved
  // directory.
  const std::string resolved = ResolvedDirectory(directory, in_memory);
  for (const auto& database : FDataDirectoryList) {
    // The kinds must agree first, or an in-memory database could match a disk one whose directory
    // has the same text.
    if (database->GetInMemory() != in_memory) continue;
    if (OSCompareFileNames(ResolvedDirectory(database->GetDirectory(), in_memory), resolved) != 0) continue;
    if (compare_names && !SameName(database->GetName(), name)) continue;
    // An existing database keeps its own keep-open setting; the argument counts only when a new
    // one is made.
    database->IncUseCount();
    return database.get();
  }
  return AddDataDirectory(name, directory, keep_shared_tables_open);
}

void TDataSession::CloseDataDirectory(TDataDirectory* database, bool no_remote_call) {
  // The search compares addresses only, and the test below reads the use count only after a match,
  // so a pointer that is not in the list is never followed.
  auto it = std::find_if(FDataDirectoryList.begin(), FDataDirectoryList.end(),
                         [database](const auto& entry) { return entry.get() == database; });
  if (it == FDataDirectoryList.end() || database->GetUseCount() == 0) return;
  database->DecUseCount();
  if (database->GetUseCount() > 0) return;
  // Out of the list before anything that can fail: whatever is thrown later, the session no longer
  // holds the database, and the local owner frees it on leaving.
  std::unique_ptr<TDataDirectory> closing = std::move(*it);
  FDataDirectoryList.erase(it);
  if (FIsRemote && !no_remote_call) {
    // The server drops the database with the connection anyway; a failed
    // close must not keep the local object alive.
    try {
      // Inside the try block, so that a failure to obtain the remote half is swallowed like a
      // failed request.
      TRemoteSession& remote = Remote();
      remote.Exchange(kRequestCloseDataDirectory, [&] { remote.Codec().PackI32(closing->GetRemoteID()); }, [] {});
    } catch (const std::exception&) {
    }
    // The server's cursors went with its database: nothing more is sent
    // for them.
    closing->SetRemoteState(0, closing->GetReadOnly());
  }
  closing->Reset();
  // Closed here rather than by the destructor, so that a failed final write
  // reaches the caller.
  closing->FreeDataTables();
}

void TDataSession::FreeDataDirectories() {
  // Use counts are ignored here. Each database leaves the list before it is destroyed at the end
  // of its turn, so code run by its destructor does not find a half-destroyed entry in the list.
  while (!FDataDirectoryList.empty()) {
    std::unique_ptr<TDataDirectory> database = std::move(FDataDirectoryList.front());
    FDataDirectoryList.erase(FDataDirectoryList.begin());
  }
}

// ---- Session list -------------------------------------------------------------

void TDataSessionList::Clear() {
  while (!FSessions.empty()) FSessions.pop_back();
}

TDataSession* TDataSessionList::StartDataSession() {
  // The list owns the session. Growing the vector moves only the owning pointers, so the address
  // returned stays valid until the session is closed or the list cleared.
  FSessions.push_back(std::make_unique<TDataSession>(FDataEngine));
  return FSessions.back().get();
}

void TDataSessionList::CloseDataSession(TDataSession* session) {
  auto it = std::find_if(FSessions.begin(), FSessions.end(),
                         [session](const auto& entry) { return entry.get() == session; });
  // Erasing the entry destroys the session, which closes its databases and frees its passwords.
  if (it != FSessions.end()) FSessions.erase(it);
}

void InstallDataSessionList(TDataEngine& engine) {
  engine.SetEngineList(TEngineListKind::Sessions, std::make_unique<TDataSessionList>(&engine));
}

namespace {

TDataSessionList& SessionList(TDataEngine& engine) {
  // Null both when no list is installed and when the slot holds a list of another type.
  auto* list = dynamic_cast<TDataSessionList*>(engine.GetEngineList(TEngineListKind::Sessions));
  if (list == nullptr) {
    engine.RaiseUnsupported("session list not installed");
  }
  return *list;
}

}  // namespace

TDataSession* StartDataSession(TDataEngine& engine) {
  // Held until the new session is in the list, so that threads starting and closing sessions at
  // once do not change the vector together.
  std::lock_guard<TDataEngine::TSection> guard(engine.DataSessionSection());
  return SessionList(engine).StartDataSession();
}

void CloseDataSession(TDataEngine& engine, TDataSession* session) {
  // The session's destructor also runs under this section, so closing its tables, with any final
  // writes, holds up other starts and closes.
  std::lock_guard<TDataEngine::TSection> guard(engine.DataSessionSection());
  SessionList(engine).CloseDataSession(session);
}

}  // namespace nuxtor
