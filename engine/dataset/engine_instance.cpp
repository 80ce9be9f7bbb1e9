/*
 * Keeps the settings, events and session list shared by the engine components and carries them to
 * and from the storage engine behind FHandle. Setters refuse a real change while the engine runs;
 * some values reach the engine at once, the lock file name and server settings when SetActive
 * starts it. The engine calls back through free routines that get the instance as their client
 * pointer and forward to its events. Texts are UTF-8 here and Windows-1252 in the engine, so they
 * are converted at this border. FSection guards start and stop, FSessionSection the session list
 * and numbers; code needing both takes FSection first.
 */
#include "engine/dataset/engine_instance.h"

#include <algorithm>
#include <memory>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_engine_events.h"
#include "engine/dataset/nuxtor_functions.h"
#include "engine/dataset/nuxtor_string_list.h"
#include "engine/dataset/registered_session.h"
#include "engine/cursor/full_text_words.h"
#include "engine/cursor/restored_table_check.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_locale.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/locale_collation.h"

namespace nuxtor {

namespace {

constexpr std::string_view kDefaultServerPassword = "quorbantixy";

// Brings an extension to one form before it is compared and stored: "dat" becomes ".dat" and
// ".dat" stays, so both spellings count as the same setting.
std::string WithLeadingDot(std::string_view value) {
  // An empty extension stays empty: there is no first character to test.
  if (value.empty() || value.front() == '.') return std::string(value);
  return "." + std::string(value);
}

// The cast is unchecked: the client pointer must be the TNUXTOREngineInstance* that was registered
// with the routine, not a pointer to some other type.
TNUXTOREngineInstance& Instance(void* client) { return *static_cast<TNUXTOREngineInstance*>(client); }

// The log record with its texts converted (to UTF-8 or back).
TDataLogRecord ConvertedLogRecord(TDataLogRecord record, std::string (*convert)(std::string_view)) {
  // `record` is a copy, so the caller's record keeps its texts. Fields other than these four pass
  // through unchanged.
  for (std::string* text : {&record.Text, &record.ClientAddress, &record.ClientUser, &record.RequestName})
    *text = convert(*text);
  return record;
}

std::string ToAnsi(std::string_view text) { return Utf8ToAnsi(text); }

// UTF-8 texts compared without regard to case, letters of the code page
// (Ñ, É) included.
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // Windows-1252 has one byte per character, so the texts can be compared byte by byte after
  // conversion. "É" takes two bytes in UTF-8 but one here, which a single UpperCaseChar call can
  // match with "é".
  const std::string left = Utf8ToAnsi(a);
  const std::string right = Utf8ToAnsi(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (UpperCaseChar(left[i]) != UpperCaseChar(right[i])) return false;
  }
  return true;
}

// The engine's shipped locales, the same whether or not the engine runs.
std::unique_ptr<TLocaleList> ShippedLocales(TDataEngine* engine) {
  // Each call builds and fills a new list owned by the caller. The locale queries below drop it at
  // the end of their statement, so they must return values, not references into it.
  auto list = std::make_unique<TLocaleList>(engine);
  list->PopulateLocales();
  return list;
}

// ---- Routines on the engine's hooks ---------------------------------------------

void TextIndexFilterRoutine(void* client, std::string_view table_name, std::string_view field_name,
                            std::string& text) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (!instance.OnTextIndexFilter()) return;
  // The handler edits a UTF-8 copy. `text` is overwritten only after the handler has returned
  // normally, so a half-finished edit never reaches the index.
  std::string converted = AnsiToUtf8(text);
  try {
    instance.OnTextIndexFilter()(instance, AnsiToUtf8(table_name), AnsiToUtf8(field_name), converted);
  } catch (...) {
    return;  // a failing handler leaves the text as it was
  }
  text = Utf8ToAnsi(converted);
}

void TextIndexTokenFilterRoutine(void* client, std::string_view table_name, std::string_view field_name,
                                 std::string_view token, bool& include) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (!instance.OnTextIndexTokenFilter()) return;
  // Starts from the engine's own decision, so a handler that does not touch it changes nothing.
  // `include` is written only after a normal return; a throw leaves whatever the engine had
  // decided.
  bool answer = include;
  try {
    instance.OnTextIndexTokenFilter()(instance, AnsiToUtf8(table_name), AnsiToUtf8(field_name),
                                      AnsiToUtf8(token), answer);
  } catch (...) {
    return;  // a failing handler leaves the word in
  }
  include = answer;
}

// The declared functions fill the list; a declaration the engine cannot
// take stops the engine from starting.
void GetCustomFunctionsRoutine(void* client, uint16_t limit, std::vector<TFunctionDefinition>& definitions) {
  // The engine asks for the declarations through this routine instead of being handed a copy, so
  // what counts is the content of Functions() at the moment of the call.
  Instance(client).Functions().GetNativeBuffer(definitions, limit);
}

using engine_events::ErrorRoutine;
using engine_events::TriggerRoutine;

// This and the other server routines down to ServerScheduledEventRoutine stay installed whether or
// not a handler is assigned, so each one tests its event first. Unlike the text filter routines
// they catch nothing: an exception from a handler passes on to the engine.
void ServerStartRoutine(void* client) {
  if (Instance(client).OnServerStart) Instance(client).OnServerStart(Instance(client));
}

void ServerStopRoutine(void* client) {
  if (Instance(client).OnServerStop) Instance(client).OnServerStop(Instance(client));
}

void ServerLogEventRoutine(void* client, const TDataLogRecord& record) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerLogEvent) instance.OnServerLogEvent(instance, ConvertedLogRecord(record, AnsiToUtf8));
}

// `count` goes to the handler by reference; without a handler the engine's value stands.
void ServerLogCountRoutine(void* client, int32_t& count) {
  if (Instance(client).OnServerLogCount) Instance(client).OnServerLogCount(Instance(client), count);
}

void ServerLogRecordRoutine(void* client, int32_t number, TDataLogRecord& record) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (!instance.OnServerLogRecord) return;
  // The handler sees and fills the record in UTF-8, and the result is converted back. The engine's
  // record is replaced as a whole after the handler returns, so a throw leaves it untouched.
  TDataLogRecord converted = ConvertedLogRecord(record, AnsiToUtf8);
  instance.OnServerLogRecord(instance, number, converted);
  record = ConvertedLogRecord(std::move(converted), ToAnsi);
}

// The one connection routine that passes `user_data` by reference, so the connect handler can set
// it. Reconnect, login, logout and disconnect receive the pointer by value and cannot replace it.
void ServerConnectRoutine(void* client, bool encrypted, std::string_view client_address, void*& user_data) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerConnect) instance.OnServerConnect(instance, encrypted, AnsiToUtf8(client_address), user_data);
}

void ServerReconnectRoutine(void* client, void* user_data, std::string_view client_address) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerReconnect) instance.OnServerReconnect(instance, user_data, AnsiToUtf8(client_address));
}

void ServerLoginRoutine(void* client, std::string_view user_name, void* user_data) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerLogin) instance.OnServerLogin(instance, AnsiToUtf8(user_name), user_data);
}

void ServerLogoutRoutine(void* client, std::string_view user_name, void* user_data) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerLogout) instance.OnServerLogout(instance, AnsiToUtf8(user_name), user_data);
}

void ServerDisconnectRoutine(void* client, void* user_data, std::string_view last_client_address) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerDisconnect) instance.OnServerDisconnect(instance, user_data, AnsiToUtf8(last_client_address));
}

// The handler's answer goes straight into `completed`; with no handler the engine keeps the value
// it passed in.
void ServerScheduledEventRoutine(void* client, std::string_view event_name, bool& completed) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerScheduledEvent) instance.OnServerScheduledEvent(instance, AnsiToUtf8(event_name), completed);
}

}  // namespace

TNUXTOREngineInstance::TNUXTOREngineInstance()
    : FHandle(DataEngine()), FFunctions(std::make_unique<TNUXTORFunctions>()) {
  SetDefaults();
  // An active engine object was started below the components (a tool, a
  // test of the storage layer): its settings cannot change now.
  if (!FHandle->Initialized()) {
    CopySettingsToEngine();
    // Filters, calculated fields, defaults and constraints evaluate through
    // the expression engine from here on.
    InstallExpressionServices(*FHandle);
    // A restore checks each table it read before putting it in place.
    InstallRestoredTableCheck(*FHandle);
  }
  // Done even when the engine is already running, so that its later calls reach this instance.
  // FFunctions must exist by now, because GetCustomFunctionsRoutine reads it.
  InstallRoutines();
}

TNUXTOREngineInstance::~TNUXTOREngineInstance() {
  // Destruction must not throw; a failure to stop leaves the engine to its
  // own destructor, which resets it.
  try {
    // Stops the engine while the routines are still installed, so handlers can still be called
    // during the stop. It does nothing when the engine is not running.
    SetActive(false);
  } catch (...) {
  }
  // The registry deletes every session still listed, including those a caller created. Pointers to
  // them kept elsewhere are invalid afterwards.
  FreeAllSessions();
  // The engine outlives the instance: leave it no routine to call.
  RemoveRoutines();
}

// Hands over the settings of which the engine keeps its own copy. A new setting of this kind
// belongs here as well as in SetDefaults, or Initialize() would reset the field and leave the
// engine with the old value. The lock file name and the server settings are not here because
// SetActive passes them at start. Call it only while the engine is stopped, as both callers do.
void TNUXTOREngineInstance::CopySettingsToEngine() {
  FHandle->SetIsServer(FEngineType == TEngineType::etServer);
  FHandle->SetSignature(Utf8ToAnsi(FEngineSignature));
  FHandle->SetLargeFileSupport(FLargeFileSupport);
  FHandle->SetMaxDataBufferSize(FMaxTableDataBufferSize);
  FHandle->SetMaxDataBufferCount(FMaxTableDataBufferCount);
  FHandle->SetMaxIndexBufferSize(FMaxTableIndexBufferSize);
  FHandle->SetMaxIndexBufferCount(FMaxTableIndexBufferCount);
  FHandle->SetMaxBlobBufferSize(FMaxTableBlobBufferSize);
  FHandle->SetMaxBlobBufferCount(FMaxTableBlobBufferCount);
  FHandle->SetDataExtension(Utf8ToAnsi(FTableDataExtension));
  FHandle->SetIndexExtension(Utf8ToAnsi(FTableIndexExtension));
  FHandle->SetBlobExtension(Utf8ToAnsi(FTableBlobExtension));
  FHandle->SetDataBackupExtension(Utf8ToAnsi(FTableDataBackupExtension));
  FHandle->SetIndexBackupExtension(Utf8ToAnsi(FTableIndexBackupExtension));
  FHandle->SetBlobBackupExtension(Utf8ToAnsi(FTableBlobBackupExtension));
  FHandle->SetDataUpgradeExtension(Utf8ToAnsi(FTableDataUpgradeExtension));
  FHandle->SetIndexUpgradeExtension(Utf8ToAnsi(FTableIndexUpgradeExtension));
  FHandle->SetBlobUpgradeExtension(Utf8ToAnsi(FTableBlobUpgradeExtension));
  FHandle->SetDataTempExtension(Utf8ToAnsi(FTableDataTempExtension));
  FHandle->SetIndexTempExtension(Utf8ToAnsi(FTableIndexTempExtension));
  FHandle->SetBlobTempExtension(Utf8ToAnsi(FTableBlobTempExtension));
  FHandle->SetTempTablesInDataDirectory(FCreateTempTablesInDatabase);
  FHandle->SetFilterIndexThreshhold(FTableFilterIndexThreshhold);
  FHandle->SetReadLockWaitTime(FTableReadLockWaitTime);
  FHandle->SetReadLockRetries(FTableReadLockRetryCount);
  FHandle->SetWriteLockWaitTime(FTableWriteLockWaitTime);
  FHandle->SetWriteLockRetries(FTableWriteLockRetryCount);
  FHandle->SetTransLockWaitTime(FTableTransLockWaitTime);
  FHandle->SetTransLockRetries(FTableTransLockRetryCount);
  FHandle->SetMaxReadLockCount(FTableMaxReadLockCount);
}

// The two text index filters are left out: their setters install them only while a handler is
// assigned. The routines here are needed at all times and look up their handler when called.
void TNUXTOREngineInstance::InstallRoutines() {
  FHandle->SetGetCustomFunctionsCallback(this, GetCustomFunctionsRoutine);
  FHandle->SetTriggerCallback(this, TriggerRoutine);
  FHandle->SetErrorCallback(this, ErrorRoutine);
  FHandle->SetServerStartCallback(this, ServerStartRoutine);
  FHandle->SetServerStopCallback(this, ServerStopRoutine);
  FHandle->SetServerLogEventCallback(this, ServerLogEventRoutine);
  FHandle->SetServerLogCountCallback(this, ServerLogCountRoutine);
  FHandle->SetServerLogRecordCallback(this, ServerLogRecordRoutine);
  FHandle->SetServerConnectCallback(this, ServerConnectRoutine);
  FHandle->SetServerReconnectCallback(this, ServerReconnectRoutine);
  FHandle->SetServerLoginCallback(this, ServerLoginRoutine);
  FHandle->SetServerLogoutCallback(this, ServerLogoutRoutine);
  FHandle->SetServerDisconnectCallback(this, ServerDisconnectRoutine);
  FHandle->SetServerScheduledEventCallback(this, ServerScheduledEventRoutine);
}

// Clears more than InstallRoutines sets: also the text index filters installed by their setters,
// and the callbacks for compression, encryption, custom functions and server procedures. A
// callback added anywhere for this instance must be cleared here too, or the engine would keep a
// pointer to a deleted object.
void TNUXTOREngineInstance::RemoveRoutines() {
  FHandle->SetGetCustomFunctionsCallback(nullptr, nullptr);
  FHandle->SetTriggerCallback(nullptr, nullptr);
  FHandle->SetErrorCallback(nullptr, nullptr);
  FHandle->SetServerStartCallback(nullptr, nullptr);
  FHandle->SetServerStopCallback(nullptr, nullptr);
  FHandle->SetServerLogEventCallback(nullptr, nullptr);
  FHandle->SetServerLogCountCallback(nullptr, nullptr);
  FHandle->SetServerLogRecordCallback(nullptr, nullptr);
  FHandle->SetServerConnectCallback(nullptr, nullptr);
  FHandle->SetServerReconnectCallback(nullptr, nullptr);
  FHandle->SetServerLoginCallback(nullptr, nullptr);
  FHandle->SetServerLogoutCallback(nullptr, nullptr);
  FHandle->SetServerDisconnectCallback(nullptr, nullptr);
  FHandle->SetServerScheduledEventCallback(nullptr, nullptr);
  FHandle->SetTextIndexFilterCallback(nullptr, nullptr);
  FHandle->SetTextIndexTokenFilterCallback(nullptr, nullptr);
  FHandle->SetCompressCallback(nullptr, nullptr);
  FHandle->SetDecompressCallback(nullptr, nullptr);
  FHandle->SetCryptoInitCallback(nullptr, nullptr);
  FHandle->SetEncryptBlockCallback(nullptr, nullptr);
  FHandle->SetDecryptBlockCallback(nullptr, nullptr);
  FHandle->SetCryptoResetCallback(nullptr, nullptr);
  FHandle->SetCustomFunctionCallback(nullptr, nullptr);
  FHandle->SetServerProcedureCallback(nullptr, nullptr);
}

void TNUXTOREngineInstance::SetOnTextIndexFilter(TTextIndexFilterEvent value) noexcept {
  // Stored before the routine is installed, because the routine reads the handler from the
  // instance. An empty handler removes the routine, which spares the engine the call and the text
  // conversions.
  FOnTextIndexFilter = std::move(value);
  if (FOnTextIndexFilter) {
    FHandle->SetTextIndexFilterCallback(this, TextIndexFilterRoutine);
  } else {
    FHandle->SetTextIndexFilterCallback(nullptr, nullptr);
  }
}

// Works like SetOnTextIndexFilter: the engine has the routine only while a handler is assigned.
void TNUXTOREngineInstance::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent value) noexcept {
  FOnTextIndexTokenFilter = std::move(value);
  if (FOnTextIndexTokenFilter) {
    FHandle->SetTextIndexTokenFilterCallback(this, TextIndexTokenFilterRoutine);
  } else {
    FHandle->SetTextIndexTokenFilterCallback(nullptr, nullptr);
  }
}

// The running state is kept in the engine object and not here, so an engine started below the
// components counts as active too.
bool TNUXTOREngineInstance::GetActive() {
  std::lock_guard<std::recursive_mutex> guard(FSection);
  return FHandle->Initialized();
}

void TNUXTOREngineInstance::SetActive(bool value) {
  std::lock_guard<std::recursive_mutex> guard(FSection);
  // Asking for the state the engine is already in does nothing, so OnStartup and OnShutdown do not
  // fire a second time.
  if (value == FHandle->Initialized()) return;
  if (value) {
    // Runs while the engine is still stopped and before the settings are read below, so the
    // handler can still change them. The lock is recursive, which lets it call the setters on this
    // thread. An exception from it cancels the start.
    if (OnStartup) OnStartup(*this);
    // Converts a copy, so FServer stays in UTF-8 for the getters and for the next start.
    TServerSettings server = FServer;
    for (std::string* text : {&server.ServerName, &server.ConfigPassword, &server.ConfigFileName,
                              &server.EncryptionPassword, &server.AdminAddress, &server.MainAddress,
                              &server.Description})
      *text = Utf8ToAnsi(*text);
    // The lock file name and the server settings reach the engine only here, which is why their
    // setters just store them.
    FHandle->Initialize(Utf8ToAnsi(FLockFileName), server);
    FHandle->StartAdminServer();
    FHandle->StartMainServer();
  } else {
    // Sessions are closed while the engine can still serve them, then the engine is reset.
    // OnShutdown comes last and is skipped if closing or resetting throws. FSessionSection is
    // taken here inside FSection, the order other code has to follow.
    CloseAllSessions();
    FHandle->Reset();
    if (OnShutdown) OnShutdown(*this);
  }
}

void TNUXTOREngineInstance::CheckActive() {
  if (!GetActive()) throw EDatabaseError(std::string(kEngineNotActiveText));
}

void TNUXTOREngineInstance::CheckInactive() {
  if (GetActive()) throw EDatabaseError(std::string(kEngineActiveText));
}

// Assigning the value a setting already has is allowed at any time; only a real change needs a
// stopped engine. With a buffer size of 32768 on a running engine, setting 32768 passes and
// setting 65536 raises.
void TNUXTOREngineInstance::CheckChange(bool changed) {
  if (changed) CheckInactive();
}

// Assigns into the object this instance owns instead of replacing it, so the FFunctions pointer
// stays the same.
void TNUXTOREngineInstance::SetFunctions(const TNUXTORFunctions& value) { FFunctions->Assign(value); }

void TNUXTOREngineInstance::Initialize() {
  // Checked before anything is cleared, so a refused call leaves functions and settings as they
  // were. Events, installed routines and registered sessions are not touched by the reset.
  CheckInactive();
  FFunctions->Clear();
  SetDefaults();
  // The engine object keeps what it was given: the defaults must reach it.
  CopySettingsToEngine();
}

// Sets the fields only. The engine learns of the values through CopySettingsToEngine, which the
// caller has to run afterwards.
void TNUXTOREngineInstance::SetDefaults() {
  FEngineType = TEngineType::etClient;
  FEngineSignature = std::string(kDefaultEngineSignature);
  FLargeFileSupport = false;
  FFilterRecordCounts = true;
  FLockFileName = std::string(kDefaultLockFileName);
  // Written directly, past the minimums that the setters apply, so new defaults must respect those
  // themselves. The data buffers, for example, have 32768 and 8192 here against minimums of 8192
  // and 16.
  FMaxTableDataBufferSize = 32768;
  FMaxTableDataBufferCount = 8192;
  FMaxTableIndexBufferSize = 65536;
  FMaxTableIndexBufferCount = 8192;
  FMaxTableBlobBufferSize = 32768;
  FMaxTableBlobBufferCount = 8192;
  FTableDataExtension = ".dat";
  FTableIndexExtension = ".idx";
  FTableBlobExtension = ".blb";
  FTableDataBackupExtension = ".dbk";
  FTableIndexBackupExtension = ".ibk";
  FTableBlobBackupExtension = ".bbk";
  FTableDataUpgradeExtension = ".dup";
  FTableIndexUpgradeExtension = ".iup";
  FTableBlobUpgradeExtension = ".bup";
  // The temporary tables share the extensions of the ordinary ones. SetExtension allows this
  // because it leaves the temporary kinds out of its duplicate check.
  FTableDataTempExtension = ".dat";
  FTableIndexTempExtension = ".idx";
  FTableBlobTempExtension = ".blb";
  FCreateTempTablesInDatabase = false;
  FTableFilterIndexThreshhold = 1;
  FTableReadLockWaitTime = 3;
  // Fits the unsigned 16-bit setting, whose limit is 65535, but would overflow a signed one.
  FTableReadLockRetryCount = 32768;
  FTableWriteLockWaitTime = 3;
  FTableWriteLockRetryCount = 32768;
  FTableTransLockWaitTime = 3;
  FTableTransLockRetryCount = 32768;
  FTableMaxReadLockCount = 100;
  // Starts from a fresh structure, so fields not assigned below, such as MainAddress, AdminAddress
  // and EncryptedOnly, return to the defaults of TServerSettings.
  FServer = TServerSettings();
  FServer.ServerName = "DBSRVR";
  FServer.Description = "NUXTOR Database Server";
  FServer.MainPort = 12005;
  FServer.MainThreadCacheSize = 10;
  FServer.AdminPort = 12006;
  FServer.AdminThreadCacheSize = 1;
  FServer.EncryptionPassword = std::string(kDefaultServerPassword);
  FServer.ConfigFileName = "dbsrvr.scf";
  FServer.ConfigPassword = std::string(kDefaultServerPassword);
}

// ---- Settings copied into the engine at once ---------------------------------

template <typename T>
void TNUXTOREngineInstance::SetCopied(T& field, T value, void (TDataEngine::*engine_setter)(T)) {
  // Comes first so that a refused change alters neither the field nor the engine. While the engine
  // runs only an unchanged value gets past this line, and the engine setter is then skipped. While
  // it is stopped the value is copied even if it is unchanged.
  CheckChange(value != field);
  field = value;
  if (!GetActive()) (FHandle->*engine_setter)(value);
}

void TNUXTOREngineInstance::SetEngineType(TEngineType value) {
  // The same steps as SetCopied, written out because the engine takes a bool where the field holds
  // an enum.
  CheckChange(value != FEngineType);
  FEngineType = value;
  if (!GetActive()) FHandle->SetIsServer(value == TEngineType::etServer);
}

void TNUXTOREngineInstance::SetEngineSignature(std::string_view value) {
  CheckChange(value != FEngineSignature);
  FEngineSignature = std::string(value);
  // The field keeps the UTF-8 text and the engine gets the converted one, so SetCopied, which
  // passes the same value to both, does not fit.
  if (!GetActive()) FHandle->SetSignature(Utf8ToAnsi(value));
}

void TNUXTOREngineInstance::SetLargeFileSupport(bool value) {
  SetCopied(FLargeFileSupport, value, &TDataEngine::SetLargeFileSupport);
}

void TNUXTOREngineInstance::SetLockFileName(std::string_view value) {
  // Not copied to the engine: the new name takes effect when SetActive next starts it.
  CheckChange(value != FLockFileName);
  FLockFileName = std::string(value);
}

void TNUXTOREngineInstance::SetMaxTableDataBufferSize(int32_t value) {
  // Values below the minimum are raised before the comparison. 1000 becomes 8192, and if 8192 is
  // already set that is no change and passes even on a running engine. The other buffer setters
  // work the same way with their own minimums.
  SetCopied(FMaxTableDataBufferSize, std::max(value, 8192), &TDataEngine::SetMaxDataBufferSize);
}
void TNUXTOREngineInstance::SetMaxTableDataBufferCount(int32_t value) {
  SetCopied(FMaxTableDataBufferCount, std::max(value, 16), &TDataEngine::SetMaxDataBufferCount);
}
void TNUXTOREngineInstance::SetMaxTableIndexBufferSize(int32_t value) {
  // The index buffers have a higher floor than the data and blob buffers: 8192 is accepted there
  // but becomes 32768 here.
  SetCopied(FMaxTableIndexBufferSize, std::max(value, 32768), &TDataEngine::SetMaxIndexBufferSize);
}
void TNUXTOREngineInstance::SetMaxTableIndexBufferCount(int32_t value) {
  SetCopied(FMaxTableIndexBufferCount, std::max(value, 8), &TDataEngine::SetMaxIndexBufferCount);
}
void TNUXTOREngineInstance::SetMaxTableBlobBufferSize(int32_t value) {
  SetCopied(FMaxTableBlobBufferSize, std::max(value, 8192), &TDataEngine::SetMaxBlobBufferSize);
}
void TNUXTOREngineInstance::SetMaxTableBlobBufferCount(int32_t value) {
  SetCopied(FMaxTableBlobBufferCount, std::max(value, 32), &TDataEngine::SetMaxBlobBufferCount);
}

void TNUXTOREngineInstance::SetExtension(std::string& field, std::string_view value,
                                         void (TDataEngine::*engine_setter)(std::string_view)) {
  // Comparison, duplicate check and storage all use this form, so "dat" is no change when ".dat"
  // is set.
  const std::string normalised = WithLeadingDot(value);
  CheckChange(normalised != field);
  // The nine kinds that must differ from each other. The three temporary extensions are absent and
  // may repeat one of these.
  const std::string* const named_files[] = {
      &FTableDataExtension,       &FTableIndexExtension,       &FTableBlobExtension,
      &FTableDataBackupExtension, &FTableIndexBackupExtension, &FTableBlobBackupExtension,
      &FTableDataUpgradeExtension, &FTableIndexUpgradeExtension, &FTableBlobUpgradeExtension};
  // Recognises the kind by the address of the field, so callers must pass the member itself; a
  // copy would skip the check. Setting the data backup extension to "DAT" gives ".DAT", which
  // matches the data extension ".dat" without regard to case and raises. Two empty extensions
  // clash as well. To swap two extensions, one of them has to go through a third value first.
  if (std::find(std::begin(named_files), std::end(named_files), &field) != std::end(named_files)) {
    for (const std::string* other : named_files) {
      // Two kinds of table file under one extension would overwrite each
      // other (a backup deleting the data, say).
      if (other != &field && SameTextIgnoringCase(*other, normalised))
        throw EDatabaseError("Table file extension '" + normalised + "' is already in use");
    }
  }
  // Reached only after every check has passed, so a rejected extension leaves the field and the
  // engine as they were.
  field = normalised;
  if (!GetActive()) (FHandle->*engine_setter)(Utf8ToAnsi(normalised));
}

// In this group of setters the field tells SetExtension which kind is meant and the member pointer
// names the engine's setter. The two have to belong together; the compiler accepts any pairing.
void TNUXTOREngineInstance::SetTableDataExtension(std::string_view value) {
  SetExtension(FTableDataExtension, value, &TDataEngine::SetDataExtension);
}
void TNUXTOREngineInstance::SetTableIndexExtension(std::string_view value) {
  SetExtension(FTableIndexExtension, value, &TDataEngine::SetIndexExtension);
}
void TNUXTOREngineInstance::SetTableBlobExtension(std::string_view value) {
  SetExtension(FTableBlobExtension, value, &TDataEngine::SetBlobExtension);
}
void TNUXTOREngineInstance::SetTableDataBackupExtension(std::string_view value) {
  SetExtension(FTableDataBackupExtension, value, &TDataEngine::SetDataBackupExtension);
}
void TNUXTOREngineInstance::SetTableIndexBackupExtension(std::string_view value) {
  SetExtension(FTableIndexBackupExtension, value, &TDataEngine::SetIndexBackupExtension);
}
void TNUXTOREngineInstance::SetTableBlobBackupExtension(std::string_view value) {
  SetExtension(FTableBlobBackupExtension, value, &TDataEngine::SetBlobBackupExtension);
}
void TNUXTOREngineInstance::SetTableDataUpgradeExtension(std::string_view value) {
  SetExtension(FTableDataUpgradeExtension, value, &TDataEngine::SetDataUpgradeExtension);
}
void TNUXTOREngineInstance::SetTableIndexUpgradeExtension(std::string_view value) {
  SetExtension(FTableIndexUpgradeExtension, value, &TDataEngine::SetIndexUpgradeExtension);
}
void TNUXTOREngineInstance::SetTableBlobUpgradeExtension(std::string_view value) {
  SetExtension(FTableBlobUpgradeExtension, value, &TDataEngine::SetBlobUpgradeExtension);
}
// The temporary fields are not among the names SetExtension compares, so ".dat" is accepted here
// while the data tables use it.
void TNUXTOREngineInstance::SetTableDataTempExtension(std::string_view value) {
  SetExtension(FTableDataTempExtension, value, &TDataEngine::SetDataTempExtension);
}
void TNUXTOREngineInstance::SetTableIndexTempExtension(std::string_view value) {
  SetExtension(FTableIndexTempExtension, value, &TDataEngine::SetIndexTempExtension);
}
void TNUXTOREngineInstance::SetTableBlobTempExtension(std::string_view value) {
  SetExtension(FTableBlobTempExtension, value, &TDataEngine::SetBlobTempExtension);
}

void TNUXTOREngineInstance::SetCreateTempTablesInDatabase(bool value) {
  SetCopied(FCreateTempTablesInDatabase, value, &TDataEngine::SetTempTablesInDataDirectory);
}

void TNUXTOREngineInstance::SetTableFilterIndexThreshhold(uint8_t value) {
  // Above 100 percent means nothing: keep (and copy again) the old value.
  SetCopied(FTableFilterIndexThreshhold, value > 100 ? FTableFilterIndexThreshhold : value,
            &TDataEngine::SetFilterIndexThreshhold);
}

// The six lock wait and retry setters apply no limits of their own: any uint16_t is taken, zero
// included.
void TNUXTOREngineInstance::SetTableReadLockWaitTime(uint16_t value) {
  SetCopied(FTableReadLockWaitTime, value, &TDataEngine::SetReadLockWaitTime);
}
void TNUXTOREngineInstance::SetTableReadLockRetryCount(uint16_t value) {
  SetCopied(FTableReadLockRetryCount, value, &TDataEngine::SetReadLockRetries);
}
void TNUXTOREngineInstance::SetTableWriteLockWaitTime(uint16_t value) {
  SetCopied(FTableWriteLockWaitTime, value, &TDataEngine::SetWriteLockWaitTime);
}
void TNUXTOREngineInstance::SetTableWriteLockRetryCount(uint16_t value) {
  SetCopied(FTableWriteLockRetryCount, value, &TDataEngine::SetWriteLockRetries);
}
void TNUXTOREngineInstance::SetTableTransLockWaitTime(uint16_t value) {
  SetCopied(FTableTransLockWaitTime, value, &TDataEngine::SetTransLockWaitTime);
}
void TNUXTOREngineInstance::SetTableTransLockRetryCount(uint16_t value) {
  SetCopied(FTableTransLockRetryCount, value, &TDataEngine::SetTransLockRetries);
}

void TNUXTOREngineInstance::SetTableMaxReadLockCount(uint16_t value) {
  // Zero is ignored without an error: the old value is passed on instead, which counts as no
  // change and so passes on a running engine too.
  SetCopied(FTableMaxReadLockCount, value == 0 ? FTableMaxReadLockCount : value, &TDataEngine::SetMaxReadLockCount);
}

// ---- Server settings, handed over at start -------------------------------------

template <typename T>
void TNUXTOREngineInstance::SetServerSetting(T& field, const T& value) {
  // Stores the value and nothing more, because the engine receives FServer as a whole when it
  // starts. A change on a running engine raises here and so cannot go unnoticed until the next
  // start.
  CheckChange(value != field);
  field = value;
}

void TNUXTOREngineInstance::SetServerName(std::string_view value) {
  // The explicit std::string is needed: T is deduced from both arguments, and a string_view would
  // not match the field's type.
  SetServerSetting(FServer.ServerName, std::string(value));
}
void TNUXTOREngineInstance::SetServerDescription(std::string_view value) {
  SetServerSetting(FServer.Description, std::string(value));
}
void TNUXTOREngineInstance::SetServerMainAddress(std::string_view value) {
  SetServerSetting(FServer.MainAddress, std::string(value));
}
void TNUXTOREngineInstance::SetServerMainPort(int32_t value) { SetServerSetting(FServer.MainPort, value); }
void TNUXTOREngineInstance::SetServerMainThreadCacheSize(int32_t value) {
  SetServerSetting(FServer.MainThreadCacheSize, value);
}
void TNUXTOREngineInstance::SetServerAdminAddress(std::string_view value) {
  SetServerSetting(FServer.AdminAddress, std::string(value));
}
void TNUXTOREngineInstance::SetServerAdminPort(int32_t value) { SetServerSetting(FServer.AdminPort, value); }
void TNUXTOREngineInstance::SetServerAdminThreadCacheSize(int32_t value) {
  SetServerSetting(FServer.AdminThreadCacheSize, value);
}
void TNUXTOREngineInstance::SetServerEncryptedOnly(bool value) { SetServerSetting(FServer.EncryptedOnly, value); }
void TNUXTOREngineInstance::SetServerEncryptionPassword(std::string_view value) {
  SetServerSetting(FServer.EncryptionPassword, std::string(value));
}
void TNUXTOREngineInstance::SetServerConfigFileName(std::string_view value) {
  SetServerSetting(FServer.ConfigFileName, std::string(value));
}
void TNUXTOREngineInstance::SetServerConfigPassword(std::string_view value) {
  SetServerSetting(FServer.ConfigPassword, std::string(value));
}

// ---- Full text --------------------------------------------------------------------

// The texts come and go as UTF-8; the words are split as the engine splits
// the Windows-1252 text it stores, and listed in that form.
void TNUXTOREngineInstance::BuildWordList(std::string_view table_name, std::string_view field_name,
                                          bool partial_words, bool occurrences, std::string_view include_chars,
                                          std::string_view space_chars, TNUXTORStringList& word_list,
                                          std::string_view word_buffer) {
  // Takes the locale from the caller's list, so the words are collected under the same locale as
  // the list that receives them.
  TTextWordList words(word_list.LocaleID());
  // The namespace is spelled out because the member of the same name would hide the free function.
  // Note the order: space characters go before include characters and `occurrences` before
  // `partial_words`, the reverse of this method's parameters. The compiler would not notice a
  // swap.
  nuxtor::BuildWordList(Utf8ToAnsi(table_name), Utf8ToAnsi(field_name), Utf8ToAnsi(word_buffer), words,
                        StringToCharSet(Utf8ToAnsi(space_chars)), StringToCharSet(Utf8ToAnsi(include_chars)),
                        occurrences, partial_words);
  // Cleared only once the splitting has succeeded, so an error before this point leaves the
  // caller's list intact.
  word_list.Clear();
  for (const TTextWord& word : words.Words()) word_list.Add(word.Word, word.Value);
}

void TNUXTOREngineInstance::GetDefaultTextIndexParams(TNUXTORStringList& stop_words, std::string& text_space_chars,
                                                      std::string& text_include_chars) {
  // All three outputs are replaced, not extended. The stop words are added as the engine holds
  // them, while the character sets become UTF-8 strings, the form BuildWordList takes them in.
  stop_words.Clear();
  for (const std::string& word : DefaultTextStopWords()) stop_words.Add(word);
  text_space_chars = AnsiToUtf8(CharSetToString(DefaultTextSpaceChars()));
  text_include_chars = AnsiToUtf8(CharSetToString(DefaultTextIncludeChars()));
}

// ---- Locales ----------------------------------------------------------------------

bool TNUXTOREngineInstance::IsValidLocale(int32_t locale_id) const {
  return ShippedLocales(FHandle)->IsValidLocale(locale_id);
}

bool TNUXTOREngineInstance::IsValidLocaleConstant(std::string_view name) const {
  // Constants are matched in the engine's code page, so names are converted on the way in here and
  // on the way out in ConvertIDToLocaleConstant. Numeric ids need no conversion.
  return ShippedLocales(FHandle)->IsValidLocaleConstant(Utf8ToAnsi(name));
}

int32_t TNUXTOREngineInstance::ConvertLocaleConstantToID(std::string_view name) const {
  return ShippedLocales(FHandle)->ConvertLocaleConstantToID(Utf8ToAnsi(name));
}

std::string TNUXTOREngineInstance::ConvertIDToLocaleConstant(int32_t locale_id) const {
  return AnsiToUtf8(ShippedLocales(FHandle)->ConvertIDToLocaleConstant(locale_id));
}

void TNUXTOREngineInstance::GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& list) const {
  ShippedLocales(FHandle)->GetLocaleNames(list);
  for (auto& entry : list) entry.first = AnsiToUtf8(entry.first);
}

// ---- Session registry ---------------------------------------------------------------

void TNUXTOREngineInstance::AddSession(TRegisteredSession* session) {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Whichever session enters an empty list becomes the default. That holds again after the list
  // has been emptied, not just for the first session of the process.
  if (FSessions.empty()) session->SetDefault(true);
  FSessions.push_back(session);
}

void TNUXTOREngineInstance::RemoveSession(TRegisteredSession* session) {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Clears the unit's pointer if this is the default session, so the next Session() call creates a
  // new one. The session is not deleted here; that stays with the caller.
  ForgetSession(session);
  // Removes every entry for this session; one that is not listed leaves the list unchanged.
  FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), session), FSessions.end());
}

void TNUXTOREngineInstance::CloseAllSessions() {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // A session may leave the list while it closes; walk a copy.
  const std::vector<TRegisteredSession*> sessions = FSessions;
  // Closes in reverse order of registration, so the session that entered first is closed last. An
  // exception from one session ends the loop and leaves the earlier ones open.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) (*it)->SetActive(false);
}

void TNUXTOREngineInstance::FreeAllSessions() {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Tests the list afresh on each round instead of iterating, because a session's destructor may
  // change the list. Taking from the back frees the newest session first.
  while (!FSessions.empty()) {
    // Out of the list before it is freed, so a session that does not remove
    // itself cannot be freed twice.
    TRegisteredSession* session = FSessions.back();
    FSessions.pop_back();
    // Called explicitly because a session that does not remove itself would otherwise leave the
    // unit pointing at freed memory.
    ForgetSession(session);
    delete session;
  }
}

std::vector<TRegisteredSession*> TNUXTOREngineInstance::GetSessionList() {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Returns a copy, so the caller can walk it without the lock. The pointers are still those of
  // the registry and become invalid when a session is freed.
  return FSessions;
}

int32_t TNUXTOREngineInstance::GetSessionCount() {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  return static_cast<int32_t>(FSessions.size());
}

TRegisteredSession* TNUXTOREngineInstance::GetSession(int32_t index) {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // at() raises std::out_of_range for a bad index. A negative one is covered too: -1 becomes the
  // largest size_t and is past any end.
  return FSessions.at(static_cast<size_t>(index));
}

TRegisteredSession* TNUXTOREngineInstance::FindSession(std::string_view name) {
  // The empty name stands for the default session, which is created here if it does not exist yet.
  // It is answered before FSessionSection is taken.
  if (name.empty()) return DefaultNUXTORSession();
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  for (TRegisteredSession* session : FSessions) {
    // The case of the name does not matter: "DEFAULT" finds "Default". If two sessions have
    // matching names, the one registered first is returned.
    if (SameTextIgnoringCase(session->GetSessionName(), name)) return session;
  }
  return nullptr;
}

TRegisteredSession* TNUXTOREngineInstance::GetSessionByName(std::string_view name) {
  // Differs from FindSession only in raising where that returns null. The empty name still gives
  // the default session.
  TRegisteredSession* session = FindSession(name);
  if (session == nullptr) throw EDatabaseError("Session name '" + std::string(name) + "' is not valid");
  return session;
}

void TNUXTOREngineInstance::GetSessionNames(std::vector<std::string>& list) {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  list.clear();
  // The names come in registration order, the same order GetSession() counts in.
  for (TRegisteredSession* session : FSessions) list.push_back(session->GetSessionName());
}

int32_t TNUXTOREngineInstance::GetSessionNumber() {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Finds the lowest number not in use. With 0 and 2 taken and 1 returned, the result is 1; with 0
  // to 2 all taken, the list grows and the result is 3.
  auto free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  // Computed before push_back, which may move the storage and invalidate the iterator.
  const auto number = static_cast<int32_t>(free - FSessionNumbers.begin());
  if (free == FSessionNumbers.end()) {
    FSessionNumbers.push_back(true);
  } else {
    *free = true;
  }
  return number;
}

void TNUXTOREngineInstance::PutSessionNumber(int32_t number) {
  std::lock_guard<std::recursive_mutex> guard(FSessionSection);
  // Numbers that were never handed out are ignored, and returning one twice in a row does no harm.
  // Return a number only when its session is done with it, since GetSessionNumber may hand it out
  // again at once.
  if (number >= 0 && static_cast<size_t>(number) < FSessionNumbers.size())
    FSessionNumbers[static_cast<size_t>(number)] = false;
}

// Not under FSessionSection as a whole: activating a session may start the
// engine (FSection), and stopping the engine closes the sessions while it
// holds FSection, so holding both here would invert their order.
TRegisteredSession* TNUXTOREngineInstance::OpenSession(std::string_view name) {
  TRegisteredSession* session = FindSession(name);
  if (session == nullptr) {
    // Reached only with a non-empty name, because FindSession answers the empty one with the
    // default session. Without an installed factory this raises.
    session = CreateSessionComponent();
    session->SetSessionName(name);
  }
  // Applies to a session that was found as well as to a new one, so the caller gets an activated
  // session either way or an exception.
  session->SetActive(true);
  return session;
}

}  // namespace nuxtor
