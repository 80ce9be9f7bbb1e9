// How a setting reaches the engine session:
//
//   setting                                 inactive   active
//   SessionName                             rules      raises
//   SessionType, RemoteEncryption(Password),
//   RemoteHost/Address/Port/Service,
//   RemoteUser/Password                     stored     a new value raises
//   PrivateDir, ForceBufferFlush,
//   StrictChangeDetection, LockRetryCount,
//   LockWaitTime, LockProtocol,
//   ProgressSteps (above 100 ignored)       stored     stored and passed on
//   RemoteCompression, RemoteTrace,
//   RemoteTimeout (>= 60), RemotePing,
//   RemotePingInterval (>= 30)              stored     stored and passed on
//   KeepConnections                         stored     stored (later databases)
#include "engine/dataset/nuxtor_session.h"

#include <algorithm>
#include <memory>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr std::string_view kActiveSessionText = "Cannot perform this operation on an active session";
constexpr std::string_view kInactiveSessionText = "Cannot perform this operation on an inactive session";
constexpr uint16_t kMinimumRemoteTimeout = 60;
constexpr uint16_t kMinimumPingInterval = 30;
constexpr uint16_t kMaximumProgressSteps = 100;

[[noreturn]] void Raise(std::string_view message) { throw EDatabaseError(std::string(message)); }

// Lengths are compared after conversion to Windows-1252, where a character takes one byte, so the
// sizes count characters and not UTF-8 bytes. Session names and plain database names are matched
// here, by the same rule the OS layer uses for file names.
bool SameText(std::string_view a, std::string_view b) {
  const std::string left = Utf8ToAnsi(a);
  const std::string right = Utf8ToAnsi(b);
  return left.size() == right.size() && OSCompareFileNames(left, right) == 0;
}

// A name that holds a path: a drive colon or a separator.
bool HoldsPath(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

bool IsMemoryName(std::string_view name) { return SameText(name, kMemoryDatabaseName); }

// Gives both path separators one form before a comparison: "C:/Data/Sales" becomes
// "C:\Data\Sales". The argument is a view, so the change is made on a copy.
std::string Backslashed(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

// The program's sessions are these components from the start.
[[maybe_unused]] const bool kFactoryInstalled = (InstallSessionComponentFactory(), true);

}  // namespace

void InstallSessionComponentFactory() {
  SetSessionFactory([]() -> TRegisteredSession* { return new TNUXTORSession(); });
}

// ---- Lifetime -----------------------------------------------------------------

namespace {

// Runs before the component exists, so a refused session is never
// registered anywhere.
TComponent* CheckNoAutoSession(TComponent* owner) {
  if (owner == nullptr) return owner;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TNUXTORSession*>(owner->Components(i));
    if (other != nullptr && other->AutoSessionName()) Raise("This auto-session already exists");
  }
  return owner;
}

}  // namespace

// The owner passes through CheckNoAutoSession inside the base initializer, so a refusal throws
// before TComponent takes the owner and before AddSession runs. The private directory starts as
// the system's temporary directory, kept in UTF-8 like the other texts of the component.
TNUXTORSession::TNUXTORSession(TComponent* owner)
    : TComponent(CheckNoAutoSession(owner)), FPrivateDir(AnsiToUtf8(OSGetTempDirectory())) {
  EngineInstance()->AddSession(this);
}

TNUXTORSession::~TNUXTORSession() {
  try {
    SetActive(false);
  } catch (...) {
    // A failed close must not keep the component alive; the engine session
    // is gone either way.
  }
  // Still set when closing threw before StartSession reached its own release, for example from a
  // database's Close. Without this the engine session would keep a password routine pointing at a
  // destroyed component.
  if (FHandle != nullptr) ReleaseHandle();
  if (FAutoSessionName) EngineInstance()->PutSessionNumber(FSessionNumber);
  EngineInstance()->RemoveSession(this);
  // Each database leaves the list before it is told, so the loop ends whatever SessionRemoved
  // does, and a call back into RemoveDatabase finds nothing to erase. These are the databases that
  // outlive the session; temporary ones were normally deleted when it stopped.
  while (!FDatabases.empty()) {
    TNUXTORDatabase* database = FDatabases.back();
    FDatabases.pop_back();
    database->SessionRemoved(FDefault);
  }
}

// An automatic session name is built from the component name, so a rename has to rebuild it and
// pass it on to the owner's databases.
void TNUXTORSession::SetName(std::string_view name) {
  TComponent::SetName(name);
  if (FAutoSessionName) UpdateAutoSessionName();
}

// ---- State ----------------------------------------------------------------------

void TNUXTORSession::SetActive(bool value) {
  if (value == Active()) return;
  StartSession(value);
}

// Starts the session on demand, so a mere read can connect to a server, fire OnStartup, or raise
// whatever StartSession raises.
TDataSession* TNUXTORSession::Handle() {
  if (!Active()) SetActive(true);
  return FHandle;
}

// Adopts an engine session that somebody else started. The current one is stopped first, which
// closes it or hands it back with its own password routine. Null therefore just stops the session.
// The adopted session's settings are copied straight into the fields: the setters would refuse
// some of them on an active session and write the others back to the engine.
void TNUXTORSession::SetHandle(TDataSession* value) {
  if (value == FHandle) return;
  SetActive(false);
  if (value == nullptr) return;
  FHandle = value;
  FAcquiredHandle = true;
  FSessionName = AnsiToUtf8(value->GetName());
  FPrivateDir = AnsiToUtf8(value->GetPrivateDirectory());
  FStrictChangeDetection = value->GetStrictChangeDetection();
  FForceBufferFlush = value->GetForceBufferFlush();
  FLockRetryCount = value->GetLockRetries();
  FLockWaitTime = value->GetLockWait();
  FLockProtocol = value->GetLockProtocol();
  FProgressSteps = value->GetProgress();
  // The owner's routine must be saved before this component's is installed. In the other order the
  // saved pair would be this component itself, and ReleaseHandle would restore a pointer to it.
  value->GetPasswordCallback(FAcquiredPasswordClient, FAcquiredPasswordCallback);
  value->SetPasswordCallback(this, PasswordRoutine);
}

void TNUXTORSession::CheckActive() const {
  if (!Active()) Raise(kInactiveSessionText);
}

void TNUXTORSession::CheckInactive() const {
  if (Active()) Raise(kActiveSessionText);
}

// Lets a setter be called with the value it already holds even while the session is active; a real
// change is what raises. The caller passes the result of its own comparison.
void TNUXTORSession::CheckChange(bool changed) const {
  if (changed) CheckInactive();
}

// Starts or stops without looking at the current state; SetActive does that check. Stopping deals
// with the databases first, because they work through the engine session that ReleaseHandle then
// gives up.
void TNUXTORSession::StartSession(bool value) {
  if (!value) {
    // Last first: freeing a temporary database takes it out of the list.
    for (size_t i = FDatabases.size(); i-- > 0;) {
      // Deleting one database may take others out of the list as well. With three entries, if
      // deleting index 2 leaves one, index 1 is skipped here and index 0 is still handled.
      if (i >= FDatabases.size()) continue;
      TNUXTORDatabase* database = FDatabases[i];
      // FDestroying marks a database whose destructor is already running; deleting it again from
      // here would free it twice. A database that is not temporary belongs to someone else, so it
      // is closed and stays in the list.
      if (database->FTemporary && !database->FDestroying) {
        delete database;
      } else {
        database->Close();
      }
    }
    ReleaseHandle();
    // Fires after the release, so the handler finds no engine session. It also fires when a start
    // fails after the engine session was created, because that path runs through here too.
    if (OnShutdown) OnShutdown(*this);
    return;
  }

  TNUXTOREngineInstance* instance = EngineInstance();
  if (instance->EngineType() == TEngineType::etServer && FSessionType == stRemote)
    Raise("Cannot activate a remote session with the server engine");
  instance->SetActive(true);
  // The handler runs before the name is checked, so it can still supply a missing session name or
  // change settings that are fixed once the session is active.
  if (OnStartup) OnStartup(*this);
  if (FSessionName.empty()) Raise("Session name is missing");
  // The default session is started before any other. The comparison stops the default session from
  // trying to start itself again.
  TRegisteredSession* default_session = DefaultNUXTORSession();
  if (default_session != this) default_session->SetActive(true);
  FHandle = instance->FHandle->StartDataSession();
  // Must be cleared before anything below can throw: the cleanup calls ReleaseHandle, which closes
  // a session started here but would merely hand back an acquired one.
  FAcquiredHandle = false;
  try {
    ConfigureEngineSession();
    if (FSessionType == stRemote) ConnectRemote();
  } catch (...) {
    // A failed start leaves no engine session behind. The start's own error
    // is the one to report; a failure while undoing it would hide it.
    try {
      StartSession(false);
    } catch (...) {
    }
    throw;
  }
}

// Passes the stored settings to a fresh engine session, since setters used while inactive could
// only store them. A setting added to the class must be passed on here as well as in its setter,
// or it is lost at the next start.
void TNUXTORSession::ConfigureEngineSession() {
  // The number is appended to the session name. For an automatic session with number 0 on a
  // component named Main, UpdateAutoSessionName gives "Main_1" and the engine sees "Main_1_0".
  FHandle->SetName(Utf8ToAnsi(FSessionName) + "_" + std::to_string(FSessionNumber));
  FHandle->SetPrivateDirectory(Utf8ToAnsi(FPrivateDir));
  FHandle->SetStrictChangeDetection(FStrictChangeDetection);
  FHandle->SetForceBufferFlush(FForceBufferFlush);
  FHandle->SetLockRetries(FLockRetryCount);
  FHandle->SetLockWait(FLockWaitTime);
  FHandle->SetLockProtocol(FLockProtocol);
  FHandle->SetProgress(FProgressSteps);
  // PasswordRoutine casts its client pointer back to TNUXTORSession, so exactly this type has to
  // be handed over. A pointer to one of the base classes could carry a different address.
  FHandle->SetPasswordCallback(this, PasswordRoutine);
  FHandle->SetInsideEngine(true);
  if (FSessionType == stLocal) FHandle->SetIsRemote(false);
}

// Gives the engine session back (acquired) or closes it; the engine session
// keeps no routine of this component either way.
void TNUXTORSession::ReleaseHandle() {
  // The field is cleared before any engine call, so a nested or second call finds null and
  // returns, and no path closes the same engine session twice.
  TDataSession* handle = std::exchange(FHandle, nullptr);
  if (handle == nullptr) return;
  // An acquired session is not closed, as it belongs to whoever supplied it. It gets back the
  // password routine saved in SetHandle, and the saved pair is cleared so that it cannot be used
  // for a later session.
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
    handle->SetPasswordCallback(FAcquiredPasswordClient, FAcquiredPasswordCallback);
    FAcquiredPasswordClient = nullptr;
    FAcquiredPasswordCallback = nullptr;
    return;
  }
  if (handle->GetIsRemote()) {
    TRemoteSession& remote = handle->Remote();
    // The logout comes first because it still talks to the server through this remote session; the
    // callbacks are taken away once that exchange is over.
    remote.Logout();
    InstallRemoteCallbacks(remote, false);
  }
  // The engine session must lose its pointer to this component before it is closed, so that
  // closing cannot ask it for a password.
  handle->SetPasswordCallback(nullptr, nullptr);
  handle->GetDataEngine()->CloseDataSession(handle);
}

// ---- Settings ---------------------------------------------------------------------

void TNUXTORSession::SetSessionName(std::string_view value) {
  if (value == FSessionName) return;
  if (FAutoSessionName && !FUpdatingAutoSessionName) Raise("Cannot perform this operation on the active auto-session");
  CheckInactive();
  if (!value.empty()) {
    for (TRegisteredSession* other : EngineInstance()->GetSessionList()) {
      // The session itself is left out of the comparison; otherwise a new spelling that SameText
      // treats as equal to the old name would count as a duplicate.
      if (other != this && SameText(other->GetSessionName(), value))
        Raise("Session name '" + std::string(value) + "' already exists");
    }
  }
  FSessionName = std::string(value);
}

// The other session components under the same owner, whether active or not. A session without an
// owner has no siblings, so it passes the check in SetAutoSessionName.
std::vector<TNUXTORSession*> TNUXTORSession::SiblingSessions() const {
  std::vector<TNUXTORSession*> siblings;
  if (Owner() == nullptr) return siblings;
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TNUXTORSession*>(Owner()->Components(i));
    if (other != nullptr && other != this) siblings.push_back(other);
  }
  return siblings;
}

// Turning it on reserves a number from the engine instance and derives the name from it; turning
// it off gives the number back but leaves the last derived name in place.
void TNUXTORSession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  if (value) {
    CheckInactive();
    if (!SiblingSessions().empty()) Raise("The active auto-session can be the only active session");
    FSessionNumber = EngineInstance()->GetSessionNumber();
    FAutoSessionName = true;
    try {
      UpdateAutoSessionName();
    } catch (...) {
      FAutoSessionName = false;
      // The number goes back to the instance and the field becomes -1 in one step, so a failed
      // attempt neither keeps a number reserved nor leaves a stale one behind.
      EngineInstance()->PutSessionNumber(std::exchange(FSessionNumber, -1));
      throw;
    }
  } else {
    FAutoSessionName = false;
    EngineInstance()->PutSessionNumber(std::exchange(FSessionNumber, -1));
  }
}

// Builds the name from the component name and the session number plus one, so number 0 on a
// component named Main gives "Main_1". The flag lets this one call past the ban on renaming an
// automatic session, and it is reset on both paths so that later outside calls are refused again.
void TNUXTORSession::UpdateAutoSessionName() {
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(Name() + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  if (Owner() == nullptr) return;
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    auto* database = dynamic_cast<TNUXTORDatabase*>(Owner()->Components(i));
    // Databases under the same owner are moved to the new name, including those that named another
    // session. Those already matching are left alone.
    if (database != nullptr && !SameText(database->SessionName(), FSessionName))
      database->SetSessionName(FSessionName);
  }
}

void TNUXTORSession::SetPrivateDir(std::string_view value) {
  if (value == FPrivateDir) return;
  FPrivateDir = std::string(value);
  if (Active()) FHandle->SetPrivateDirectory(Utf8ToAnsi(FPrivateDir));
}

void TNUXTORSession::SetForceBufferFlush(bool value) {
  if (value == FForceBufferFlush) return;
  FForceBufferFlush = value;
  if (Active()) FHandle->SetForceBufferFlush(value);
}

void TNUXTORSession::SetStrictChangeDetection(bool value) {
  if (value == FStrictChangeDetection) return;
  FStrictChangeDetection = value;
  if (Active()) FHandle->SetStrictChangeDetection(value);
}

void TNUXTORSession::SetLockRetryCount(uint8_t value) {
  if (value == FLockRetryCount) return;
  FLockRetryCount = value;
  if (Active()) FHandle->SetLockRetries(value);
}

void TNUXTORSession::SetLockWaitTime(uint16_t value) {
  if (value == FLockWaitTime) return;
  FLockWaitTime = value;
  if (Active()) FHandle->SetLockWait(value);
}

void TNUXTORSession::SetLockProtocol(TLockProtocol value) {
  if (value == FLockProtocol) return;
  FLockProtocol = value;
  if (Active()) FHandle->SetLockProtocol(value);
}

// A value above the limit is dropped without an error and the old one stays: 100 is stored, 101
// changes nothing.
void TNUXTORSession::SetProgressSteps(uint16_t value) {
  if (value > kMaximumProgressSteps || value == FProgressSteps) return;
  FProgressSteps = value;
  if (Active()) FHandle->SetProgress(value);
}

void TNUXTORSession::SetSessionType(TSessionType value) {
  CheckChange(value != FSessionType);
  FSessionType = value;
}

void TNUXTORSession::SetRemoteEncryption(bool value) {
  CheckChange(value != FRemoteEncryption);
  FRemoteEncryption = value;
}

void TNUXTORSession::SetRemoteEncryptionPassword(std::string_view value) {
  CheckChange(value != FRemoteEncryptionPassword);
  FRemoteEncryptionPassword = std::string(value);
}

void TNUXTORSession::SetRemoteHost(std::string_view value) {
  CheckChange(value != FRemoteHost);
  FRemoteHost = std::string(value);
}

void TNUXTORSession::SetRemoteAddress(std::string_view value) {
  CheckChange(value != FRemoteAddress);
  FRemoteAddress = std::string(value);
}

void TNUXTORSession::SetRemotePort(int32_t value) {
  CheckChange(value != FRemotePort);
  FRemotePort = value;
}

void TNUXTORSession::SetRemoteService(std::string_view value) {
  CheckChange(value != FRemoteService);
  FRemoteService = std::string(value);
}

void TNUXTORSession::SetRemoteUser(std::string_view value) {
  CheckChange(value != FRemoteUser);
  FRemoteUser = std::string(value);
}

void TNUXTORSession::SetRemotePassword(std::string_view value) {
  CheckChange(value != FRemotePassword);
  FRemotePassword = std::string(value);
}

// Null for an inactive or a local session. The remote setters then just store their value, which
// makes them usable in any state.
TRemoteSession* TNUXTORSession::ActiveRemote() {
  return Active() && FHandle->GetIsRemote() ? &FHandle->Remote() : nullptr;
}

void TNUXTORSession::SetRemoteCompression(uint8_t value) {
  if (value == FRemoteCompression) return;
  FRemoteCompression = value;
  if (TRemoteSession* remote = ActiveRemote()) remote->SetCompression(value);
}

void TNUXTORSession::SetRemoteTrace(bool value) {
  if (value == FRemoteTrace) return;
  FRemoteTrace = value;
  if (TRemoteSession* remote = ActiveRemote()) remote->SetTracing(value);
}

// The value is raised to the minimum before the comparison, so 10 counts as 60 and is no change
// when 60 is already set. Clamping afterwards would let the stored and the compared value differ.
void TNUXTORSession::SetRemoteTimeout(uint16_t value) {
  value = std::max(value, kMinimumRemoteTimeout);
  if (value == FRemoteTimeout) return;
  FRemoteTimeout = value;
  if (TRemoteSession* remote = ActiveRemote()) remote->SetTimeOut(value);
}

void TNUXTORSession::SetRemotePing(bool value) {
  if (value == FRemotePing) return;
  FRemotePing = value;
  if (TRemoteSession* remote = ActiveRemote()) remote->SetPing(value);
}

void TNUXTORSession::SetRemotePingInterval(uint16_t value) {
  value = std::max(value, kMinimumPingInterval);
  if (value == FRemotePingInterval) return;
  FRemotePingInterval = value;
  if (TRemoteSession* remote = ActiveRemote()) remote->SetPingInterval(value);
}

// ---- Passwords ------------------------------------------------------------------------

void TNUXTORSession::AddPassword(std::string_view password) {
  CheckActive();
  FHandle->AddPassword(Utf8ToAnsi(password));
}

void TNUXTORSession::RemovePassword(std::string_view password) {
  CheckActive();
  FHandle->DeletePassword(Utf8ToAnsi(password));
}

void TNUXTORSession::RemoveAllPasswords() {
  CheckActive();
  FHandle->DeleteAllPasswords();
}

// Called by the engine when it needs a password. An OnPassword handler decides alone; without one,
// a server answers no and other engines show the dialog if one is installed. With none of these
// the answer stays no.
bool TNUXTORSession::PasswordRoutine(void* client_data, TDataSession* session) {
  auto& self = *static_cast<TNUXTORSession*>(client_data);
  // A local engine asks again after every yes: a yes that added no password
  // could never succeed and would ask for ever. A remote session's
  // passwords live on the server, which decides on its own.
  const int32_t known = session->PasswordCount();
  bool answer = false;
  if (self.OnPassword) {
    self.OnPassword(self, answer);
  } else if (EngineInstance()->EngineType() == TEngineType::etServer) {
    answer = false;
  } else if (PasswordDialog) {
    answer = PasswordDialog(self);
  }
  // For a local session with two known passwords, a yes that added nothing compares 2 with 2 and
  // becomes a no; after one was added, 3 is above 2 and the yes stands.
  return answer && (session->GetIsRemote() || session->PasswordCount() > known);
}

// ---- Databases --------------------------------------------------------------------------

void TNUXTORSession::AddDatabase(TNUXTORDatabase* database) {
  // A database is listed at most once, so RemoveDatabase and the loops that delete from the list
  // meet it a single time.
  if (std::find(FDatabases.begin(), FDatabases.end(), database) == FDatabases.end()) FDatabases.push_back(database);
}

void TNUXTORSession::RemoveDatabase(TNUXTORDatabase* database) {
  FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), database), FDatabases.end());
}

TNUXTORDatabase* TNUXTORSession::FindDatabase(std::string_view name) const {
  // A name with a drive or separator is compared as a path, anything else as plain text. The
  // memory database name is tested separately so that it counts as a plain name whatever
  // characters it has.
  const bool as_file_name = HoldsPath(name) && !IsMemoryName(name);
  const std::string wanted = Backslashed(name);
  for (TNUXTORDatabase* database : FDatabases) {
    const std::string& candidate = database->DatabaseName();
    // A database that has no name yet must not answer to an empty request. A temporary one may,
    // since its name is whatever OpenDatabase was asked for.
    if (candidate.empty() && !database->Temporary()) continue;
    const bool same = as_file_name
                          ? OSCompareFileNames(Utf8ToAnsi(candidate), Utf8ToAnsi(wanted)) == 0
                          : SameText(candidate, wanted);
    if (same) return database;
  }
  return nullptr;
}

// Finds a database by name or creates a temporary one, starting the session if needed. Each
// successful call adds one to the reference count and must be matched by a CloseDatabase.
TNUXTORDatabase* TNUXTORSession::OpenDatabase(std::string_view name) {
  SetActive(true);
  TNUXTORDatabase* database = FindDatabase(name);
  std::unique_ptr<TNUXTORDatabase> created;
  if (database == nullptr) {
    created = std::make_unique<TNUXTORDatabase>(this);
    // This mark makes the session the one that deletes the database: in CloseDatabase, in
    // DropConnections or when the session stops. It also keeps the database out of
    // GetDatabaseNames.
    created->FTemporary = true;
    created->SetDatabaseName(name);
    // On a remote session the name is the server's name for the database, even if it looks like a
    // path. Locally a path becomes the directory, while a plain or memory name sets none.
    if (FSessionType == stRemote) {
      created->SetRemoteDatabase(name);
    } else if (HoldsPath(name) && !IsMemoryName(name)) {
      created->SetDirectory(name);
    }
    created->SetKeepConnection(FKeepConnections);
    database = created.get();
  }
  database->Open();
  // Ownership is given up after Open has succeeded; if it throws, the unique_ptr deletes the new
  // database and the count is never raised.
  created.release();
  ++database->FRefCount;
  return database;
}

void TNUXTORSession::CloseDatabase(TNUXTORDatabase* database) {
  if (database == nullptr) return;
  // The test keeps a surplus close from wrapping the count below zero.
  if (database->FRefCount > 0) --database->FRefCount;
  // With two users, the first close leaves a count of 1 and returns. The second reaches 0 and
  // closes or deletes, unless KeepConnection holds the database open for the next OpenDatabase.
  if (database->FRefCount != 0 || database->KeepConnection()) return;
  if (database->FTemporary) {
    if (!database->FDestroying) delete database;
  } else {
    database->Close();
  }
}

// Frees the temporary databases that KeepConnection left open at a count of 0. Those still in use,
// and those that are not temporary, stay as they are.
void TNUXTORSession::DropConnections() {
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TNUXTORDatabase* database = FDatabases[i];
    if (database->FTemporary && database->FRefCount == 0 && !database->FDestroying) delete database;
  }
}

void TNUXTORSession::GetDatabaseNames(std::vector<std::string>& list) const {
  list.clear();
  for (const TNUXTORDatabase* database : FDatabases) {
    if (!database->Temporary()) list.push_back(database->DatabaseName());
  }
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return OSCompareFileNames(Utf8ToAnsi(a), Utf8ToAnsi(b)) < 0;
  });
}

// The list is cleared first, so it is empty when opening or listing fails. The database is closed
// on both paths to balance the count OpenDatabase raised.
void TNUXTORSession::GetTableNames(std::string_view database_name, std::vector<std::string>& list) {
  list.clear();
  TNUXTORDatabase* database = OpenDatabase(database_name);
  std::vector<std::string> names;
  try {
    database->Handle()->ListTableNames(names, false);
  } catch (...) {
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
  // The names were collected in a local vector, so they can be converted after the database may
  // already have been deleted.
  for (const std::string& name : names) list.push_back(AnsiToUtf8(name));
}

// ---- Remote session ------------------------------------------------------------------

std::string TNUXTORSession::CurrentRemoteUser() const {
  if (!Active() || !FHandle->GetIsRemote()) return std::string();
  return AnsiToUtf8(FHandle->Remote().GetUserName());
}

// The user on whose behalf a session inside a server runs; empty in any other setting.
// CurrentRemoteUser is the client's side, the name this program uses at a server.
std::string TNUXTORSession::CurrentServerUser() const {
  if (!Active() || !FHandle->GetInsideEngine() || !FHandle->GetDataEngine()->IsServer()) return std::string();
  return AnsiToUtf8(FHandle->Remote().GetUserName());
}

std::string TNUXTORSession::CurrentServerUserAddress() const {
  if (!Active() || !FHandle->GetInsideEngine() || !FHandle->GetDataEngine()->IsServer()) return std::string();
  return AnsiToUtf8(FHandle->GetAddress());
}

int32_t TNUXTORSession::CurrentRemoteID() const {
  if (!Active() || !FHandle->GetIsRemote()) return 0;
  return FHandle->Remote().GetRemoteID();
}

// FRemoteParams serves both ways: its values are packed as input, and the server's output replaces
// them afterwards. If the call throws, the parameters keep their input values.
void TNUXTORSession::CallRemoteProcedure(std::string_view procedure_name) {
  CheckActive();
  TParameterBlock input;
  FRemoteParams.GetParameterBlock(input, kMaxProcedureParams);
  TParameterBlock output;
  FHandle->Remote().CallRemoteProcedure(Utf8ToAnsi(procedure_name), input, output);
  FRemoteParams.PutParameterBlock(output);
}

// In the cases that return early, `abort` keeps the value the caller gave it, so it should be
// initialized before the call.
void TNUXTORSession::SendProcedureProgress(std::string_view status, uint16_t percent_done, bool& abort) {
  // Only a procedure running inside a server has a client to tell.
  if (EngineInstance()->EngineType() != TEngineType::etServer || !FAcquiredHandle || !Active()) return;
  FHandle->Remote().DoProcedureProgress(Utf8ToAnsi(status), percent_done, abort);
}

// Raises on an inactive session but does nothing on an active local one, which has no server
// holding such tables.
void TNUXTORSession::RemoveAllRemoteMemoryTables() {
  CheckActive();
  if (TRemoteSession* remote = ActiveRemote()) remote->RemoveAllRemoteMemoryTables();
}

}  // namespace nuxtor
