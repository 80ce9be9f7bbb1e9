#include "engine/dataset/engine_instance.h"

#include <algorithm>

#include "engine/dataset/ansi_text.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

namespace {

constexpr std::string_view kDefaultServerPassword = "quorbantixy";

std::string WithLeadingDot(std::string_view value) {
  // An empty extension stays empty: there is no first character to test.
  if (value.empty() || value.front() == '.') return std::string(value);
  return "." + std::string(value);
}

TNUXTOREngineInstance& Instance(void* client) { return *static_cast<TNUXTOREngineInstance*>(client); }

// The log record with its texts converted (to UTF-8 or back).
TDataLogRecord ConvertedLogRecord(TDataLogRecord record, std::string (*convert)(std::string_view)) {
  for (std::string* text : {&record.Text, &record.ClientAddress, &record.ClientUser, &record.RequestName})
    *text = convert(*text);
  return record;
}

std::string ToAnsi(std::string_view text) { return Utf8ToAnsi(text); }

// ---- Routines on the engine's hooks ---------------------------------------------

void TextIndexFilterRoutine(void* client, std::string_view table_name, std::string_view field_name,
                            std::string& text) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (!instance.OnTextIndexFilter()) return;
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
  bool answer = include;
  try {
    instance.OnTextIndexTokenFilter()(instance, AnsiToUtf8(table_name), AnsiToUtf8(field_name),
                                      AnsiToUtf8(token), answer);
  } catch (...) {
    return;  // a failing handler leaves the word in
  }
  include = answer;
}

// The function collection fills the list; until it exists there are none.
void GetCustomFunctionsRoutine(void*, uint16_t, std::vector<TFunctionDefinition>& definitions) {
  definitions.clear();
}

// Without trigger events nothing happens.
void TriggerRoutine(void*, uint8_t, TEngineCallbackSession*, TDataDirectory*, TDataCursor*, int32_t, uint8_t*,
                    const uint8_t*) {}

// Without error events the engine's answer (raise) stands.
void ErrorRoutine(void*, uint8_t, TEngineCallbackSession*, TDataDirectory*, TDataCursor*, int32_t, uint8_t*,
                  const std::exception&, uint8_t&) {}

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

void ServerLogCountRoutine(void* client, int32_t& count) {
  if (Instance(client).OnServerLogCount) Instance(client).OnServerLogCount(Instance(client), count);
}

void ServerLogRecordRoutine(void* client, int32_t number, TDataLogRecord& record) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (!instance.OnServerLogRecord) return;
  TDataLogRecord converted = ConvertedLogRecord(record, AnsiToUtf8);
  instance.OnServerLogRecord(instance, number, converted);
  record = ConvertedLogRecord(std::move(converted), ToAnsi);
}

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

void ServerScheduledEventRoutine(void* client, std::string_view event_name, bool& completed) {
  TNUXTOREngineInstance& instance = Instance(client);
  if (instance.OnServerScheduledEvent) instance.OnServerScheduledEvent(instance, AnsiToUtf8(event_name), completed);
}

}  // namespace

TNUXTOREngineInstance::TNUXTOREngineInstance() : FHandle(DataEngine()) {
  SetDefaults();
  InstallRoutines();
}

TNUXTOREngineInstance::~TNUXTOREngineInstance() {
  // Destruction must not throw; a failure to stop leaves the engine to its
  // own destructor, which resets it.
  try {
    SetActive(false);
  } catch (...) {
  }
  // The engine outlives the instance: leave it no routine to call.
  RemoveRoutines();
}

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
}

void TNUXTOREngineInstance::SetOnTextIndexFilter(TTextIndexFilterEvent value) noexcept {
  FOnTextIndexFilter = std::move(value);
  if (FOnTextIndexFilter) {
    FHandle->SetTextIndexFilterCallback(this, TextIndexFilterRoutine);
  } else {
    FHandle->SetTextIndexFilterCallback(nullptr, nullptr);
  }
}

void TNUXTOREngineInstance::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent value) noexcept {
  FOnTextIndexTokenFilter = std::move(value);
  if (FOnTextIndexTokenFilter) {
    FHandle->SetTextIndexTokenFilterCallback(this, TextIndexTokenFilterRoutine);
  } else {
    FHandle->SetTextIndexTokenFilterCallback(nullptr, nullptr);
  }
}

bool TNUXTOREngineInstance::GetActive() {
  std::lock_guard<std::recursive_mutex> guard(FSection);
  return FHandle->Initialized();
}

void TNUXTOREngineInstance::SetActive(bool value) {
  std::lock_guard<std::recursive_mutex> guard(FSection);
  if (value == FHandle->Initialized()) return;
  if (value) {
    if (OnStartup) OnStartup(*this);
    TServerSettings server = FServer;
    for (std::string* text : {&server.ServerName, &server.ConfigPassword, &server.ConfigFileName,
                              &server.EncryptionPassword, &server.AdminAddress, &server.MainAddress,
                              &server.Description})
      *text = Utf8ToAnsi(*text);
    FHandle->Initialize(Utf8ToAnsi(FLockFileName), server);
    FHandle->StartAdminServer();
    FHandle->StartMainServer();
  } else {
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

void TNUXTOREngineInstance::CheckChange(bool changed) {
  if (changed) CheckInactive();
}

void TNUXTOREngineInstance::Initialize() {
  CheckInactive();
  SetDefaults();
}

void TNUXTOREngineInstance::SetDefaults() {
  FEngineType = TEngineType::etClient;
  FEngineSignature = std::string(kDefaultEngineSignature);
  FLargeFileSupport = false;
  FFilterRecordCounts = true;
  FLockFileName = std::string(kDefaultLockFileName);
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
  FTableDataTempExtension = ".dat";
  FTableIndexTempExtension = ".idx";
  FTableBlobTempExtension = ".blb";
  FCreateTempTablesInDatabase = false;
  FTableFilterIndexThreshhold = 1;
  FTableReadLockWaitTime = 3;
  FTableReadLockRetryCount = 32768;
  FTableWriteLockWaitTime = 3;
  FTableWriteLockRetryCount = 32768;
  FTableTransLockWaitTime = 3;
  FTableTransLockRetryCount = 32768;
  FTableMaxReadLockCount = 100;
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
  CheckChange(value != field);
  field = value;
  if (!GetActive()) (FHandle->*engine_setter)(value);
}

void TNUXTOREngineInstance::SetEngineType(TEngineType value) {
  CheckChange(value != FEngineType);
  FEngineType = value;
  if (!GetActive()) FHandle->SetIsServer(value == TEngineType::etServer);
}

void TNUXTOREngineInstance::SetEngineSignature(std::string_view value) {
  CheckChange(value != FEngineSignature);
  FEngineSignature = std::string(value);
  if (!GetActive()) FHandle->SetSignature(Utf8ToAnsi(value));
}

void TNUXTOREngineInstance::SetLargeFileSupport(bool value) {
  SetCopied(FLargeFileSupport, value, &TDataEngine::SetLargeFileSupport);
}

void TNUXTOREngineInstance::SetLockFileName(std::string_view value) {
  CheckChange(value != FLockFileName);
  FLockFileName = std::string(value);
}

void TNUXTOREngineInstance::SetMaxTableDataBufferSize(int32_t value) {
  SetCopied(FMaxTableDataBufferSize, std::max(value, 8192), &TDataEngine::SetMaxDataBufferSize);
}
void TNUXTOREngineInstance::SetMaxTableDataBufferCount(int32_t value) {
  SetCopied(FMaxTableDataBufferCount, std::max(value, 16), &TDataEngine::SetMaxDataBufferCount);
}
void TNUXTOREngineInstance::SetMaxTableIndexBufferSize(int32_t value) {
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
  const std::string normalised = WithLeadingDot(value);
  CheckChange(normalised != field);
  field = normalised;
  if (!GetActive()) (FHandle->*engine_setter)(Utf8ToAnsi(normalised));
}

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
  SetCopied(FTableMaxReadLockCount, value == 0 ? FTableMaxReadLockCount : value, &TDataEngine::SetMaxReadLockCount);
}

// ---- Server settings, handed over at start -------------------------------------

template <typename T>
void TNUXTOREngineInstance::SetServerSetting(T& field, const T& value) {
  CheckChange(value != field);
  field = value;
}

void TNUXTOREngineInstance::SetServerName(std::string_view value) {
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

TNUXTOREngineInstance* EngineInstance() {
  static TNUXTOREngineInstance instance;
  return &instance;
}

}  // namespace nuxtor
