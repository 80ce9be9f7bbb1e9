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

}  // namespace

TNUXTOREngineInstance::TNUXTOREngineInstance() : FHandle(DataEngine()) { SetDefaults(); }

TNUXTOREngineInstance::~TNUXTOREngineInstance() {
  // Destruction must not throw; a failure to stop leaves the engine to its
  // own destructor, which resets it.
  try {
    SetActive(false);
  } catch (...) {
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
