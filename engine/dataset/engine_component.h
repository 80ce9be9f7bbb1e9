// TNUXTOREngine: the engine component. It keeps nothing of its own: every
// setting, event and operation goes to the one engine instance, so every
// engine component of the process shows and changes the same settings.
//
// Unit state and its lifecycle:
//  1. The first engine component creates the engine instance; the last one
//     freed frees it, so the next component starts a fresh instance with
//     default settings (FEngineUseCount counts the live components).
//  2. Engine() and Session()/DefaultNUXTORSession() are created on first
//     use (the default session is named "Default") and freed at exit, the
//     session first.
//  3. Sessions are created through the factory that the session component
//     installs; until one is installed, creating a session raises
//     NUXTOR_UNSUPPORTED (11308).
//
// Texts are UTF-8; the engine works in Windows-1252 below this layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/engine_instance.h"
#include "engine/dataset/registered_session.h"
#include "engine/storage/currency.h"
#include "engine/storage/date_time_parts.h"

namespace nuxtor {

class TNUXTORStringList;

// The server administration operations (GetServerUserNames, ...) come from
// TNUXTORServerAdministration and act on the instance.
class TNUXTOREngine : public TComponent, public TNUXTORServerAdministration {
 public:
  using TNotifyEvent = TNUXTOREngineInstance::TNotifyEvent;

  // Creates the engine instance when none is live.
  explicit TNUXTOREngine(TComponent* owner = nullptr);
  // Frees the engine instance when this is the last engine component.
  ~TNUXTOREngine() override;

  TNUXTOREngineInstance& Instance() const { return *FInstance; }

  // ---- State -------------------------------------------------------------------
  void Lock() { FInstance->Lock(); }
  void Unlock() { FInstance->Unlock(); }
  bool Active() const { return FInstance->GetActive(); }
  void SetActive(bool value) { FInstance->SetActive(value); }
  void CheckActive() { FInstance->CheckActive(); }
  void CheckInactive() { FInstance->CheckInactive(); }
  // "4.32 Build 1"; read only.
  static std::string EngineVersion() { return TNUXTOREngineInstance::EngineVersion(); }

  // ---- Settings (the instance's; see engine_instance.h for their rules) --------
  TEngineType EngineType() const { return FInstance->EngineType(); }
  void SetEngineType(TEngineType value) { FInstance->SetEngineType(value); }
  const std::string& EngineSignature() const { return FInstance->EngineSignature(); }
  void SetEngineSignature(std::string_view value) { FInstance->SetEngineSignature(value); }
  bool LargeFileSupport() const { return FInstance->LargeFileSupport(); }
  void SetLargeFileSupport(bool value) { FInstance->SetLargeFileSupport(value); }
  bool FilterRecordCounts() const { return FInstance->FilterRecordCounts(); }
  void SetFilterRecordCounts(bool value) { FInstance->SetFilterRecordCounts(value); }
  const std::string& LockFileName() const { return FInstance->LockFileName(); }
  void SetLockFileName(std::string_view value) { FInstance->SetLockFileName(value); }

  int32_t MaxTableDataBufferSize() const { return FInstance->MaxTableDataBufferSize(); }
  int32_t MaxTableDataBufferCount() const { return FInstance->MaxTableDataBufferCount(); }
  int32_t MaxTableIndexBufferSize() const { return FInstance->MaxTableIndexBufferSize(); }
  int32_t MaxTableIndexBufferCount() const { return FInstance->MaxTableIndexBufferCount(); }
  int32_t MaxTableBlobBufferSize() const { return FInstance->MaxTableBlobBufferSize(); }
  int32_t MaxTableBlobBufferCount() const { return FInstance->MaxTableBlobBufferCount(); }
  void SetMaxTableDataBufferSize(int32_t value) { FInstance->SetMaxTableDataBufferSize(value); }
  void SetMaxTableDataBufferCount(int32_t value) { FInstance->SetMaxTableDataBufferCount(value); }
  void SetMaxTableIndexBufferSize(int32_t value) { FInstance->SetMaxTableIndexBufferSize(value); }
  void SetMaxTableIndexBufferCount(int32_t value) { FInstance->SetMaxTableIndexBufferCount(value); }
  void SetMaxTableBlobBufferSize(int32_t value) { FInstance->SetMaxTableBlobBufferSize(value); }
  void SetMaxTableBlobBufferCount(int32_t value) { FInstance->SetMaxTableBlobBufferCount(value); }

  const std::string& TableDataExtension() const { return FInstance->TableDataExtension(); }
  const std::string& TableIndexExtension() const { return FInstance->TableIndexExtension(); }
  const std::string& TableBlobExtension() const { return FInstance->TableBlobExtension(); }
  const std::string& TableDataBackupExtension() const { return FInstance->TableDataBackupExtension(); }
  const std::string& TableIndexBackupExtension() const { return FInstance->TableIndexBackupExtension(); }
  const std::string& TableBlobBackupExtension() const { return FInstance->TableBlobBackupExtension(); }
  const std::string& TableDataUpgradeExtension() const { return FInstance->TableDataUpgradeExtension(); }
  const std::string& TableIndexUpgradeExtension() const { return FInstance->TableIndexUpgradeExtension(); }
  const std::string& TableBlobUpgradeExtension() const { return FInstance->TableBlobUpgradeExtension(); }
  const std::string& TableDataTempExtension() const { return FInstance->TableDataTempExtension(); }
  const std::string& TableIndexTempExtension() const { return FInstance->TableIndexTempExtension(); }
  const std::string& TableBlobTempExtension() const { return FInstance->TableBlobTempExtension(); }
  void SetTableDataExtension(std::string_view value) { FInstance->SetTableDataExtension(value); }
  void SetTableIndexExtension(std::string_view value) { FInstance->SetTableIndexExtension(value); }
  void SetTableBlobExtension(std::string_view value) { FInstance->SetTableBlobExtension(value); }
  void SetTableDataBackupExtension(std::string_view value) { FInstance->SetTableDataBackupExtension(value); }
  void SetTableIndexBackupExtension(std::string_view value) { FInstance->SetTableIndexBackupExtension(value); }
  void SetTableBlobBackupExtension(std::string_view value) { FInstance->SetTableBlobBackupExtension(value); }
  void SetTableDataUpgradeExtension(std::string_view value) { FInstance->SetTableDataUpgradeExtension(value); }
  void SetTableIndexUpgradeExtension(std::string_view value) { FInstance->SetTableIndexUpgradeExtension(value); }
  void SetTableBlobUpgradeExtension(std::string_view value) { FInstance->SetTableBlobUpgradeExtension(value); }
  void SetTableDataTempExtension(std::string_view value) { FInstance->SetTableDataTempExtension(value); }
  void SetTableIndexTempExtension(std::string_view value) { FInstance->SetTableIndexTempExtension(value); }
  void SetTableBlobTempExtension(std::string_view value) { FInstance->SetTableBlobTempExtension(value); }

  bool CreateTempTablesInDatabase() const { return FInstance->CreateTempTablesInDatabase(); }
  void SetCreateTempTablesInDatabase(bool value) { FInstance->SetCreateTempTablesInDatabase(value); }
  uint8_t TableFilterIndexThreshhold() const { return FInstance->TableFilterIndexThreshhold(); }
  void SetTableFilterIndexThreshhold(uint8_t value) { FInstance->SetTableFilterIndexThreshhold(value); }
  uint16_t TableReadLockWaitTime() const { return FInstance->TableReadLockWaitTime(); }
  uint16_t TableReadLockRetryCount() const { return FInstance->TableReadLockRetryCount(); }
  uint16_t TableWriteLockWaitTime() const { return FInstance->TableWriteLockWaitTime(); }
  uint16_t TableWriteLockRetryCount() const { return FInstance->TableWriteLockRetryCount(); }
  uint16_t TableTransLockWaitTime() const { return FInstance->TableTransLockWaitTime(); }
  uint16_t TableTransLockRetryCount() const { return FInstance->TableTransLockRetryCount(); }
  uint16_t TableMaxReadLockCount() const { return FInstance->TableMaxReadLockCount(); }
  void SetTableReadLockWaitTime(uint16_t value) { FInstance->SetTableReadLockWaitTime(value); }
  void SetTableReadLockRetryCount(uint16_t value) { FInstance->SetTableReadLockRetryCount(value); }
  void SetTableWriteLockWaitTime(uint16_t value) { FInstance->SetTableWriteLockWaitTime(value); }
  void SetTableWriteLockRetryCount(uint16_t value) { FInstance->SetTableWriteLockRetryCount(value); }
  void SetTableTransLockWaitTime(uint16_t value) { FInstance->SetTableTransLockWaitTime(value); }
  void SetTableTransLockRetryCount(uint16_t value) { FInstance->SetTableTransLockRetryCount(value); }
  void SetTableMaxReadLockCount(uint16_t value) { FInstance->SetTableMaxReadLockCount(value); }

  const TServerSettings& ServerSettings() const { return FInstance->ServerSettings(); }
  void SetServerName(std::string_view value) { FInstance->SetServerName(value); }
  void SetServerDescription(std::string_view value) { FInstance->SetServerDescription(value); }
  void SetServerMainAddress(std::string_view value) { FInstance->SetServerMainAddress(value); }
  void SetServerMainPort(int32_t value) { FInstance->SetServerMainPort(value); }
  void SetServerMainThreadCacheSize(int32_t value) { FInstance->SetServerMainThreadCacheSize(value); }
  void SetServerAdminAddress(std::string_view value) { FInstance->SetServerAdminAddress(value); }
  void SetServerAdminPort(int32_t value) { FInstance->SetServerAdminPort(value); }
  void SetServerAdminThreadCacheSize(int32_t value) { FInstance->SetServerAdminThreadCacheSize(value); }
  void SetServerEncryptedOnly(bool value) { FInstance->SetServerEncryptedOnly(value); }
  void SetServerEncryptionPassword(std::string_view value) { FInstance->SetServerEncryptionPassword(value); }
  void SetServerConfigFileName(std::string_view value) { FInstance->SetServerConfigFileName(value); }
  void SetServerConfigPassword(std::string_view value) { FInstance->SetServerConfigPassword(value); }

  // ---- Events (the instance's; assigning one here assigns it there) ------------
  TNotifyEvent& OnStartup() { return FInstance->OnStartup; }
  TNotifyEvent& OnShutdown() { return FInstance->OnShutdown; }
  TNotifyEvent& OnServerStart() { return FInstance->OnServerStart; }
  TNotifyEvent& OnServerStop() { return FInstance->OnServerStop; }
  TNUXTOREngineInstance::TServerLogEvent& OnServerLogEvent() { return FInstance->OnServerLogEvent; }
  TNUXTOREngineInstance::TServerLogCountEvent& OnServerLogCount() { return FInstance->OnServerLogCount; }
  TNUXTOREngineInstance::TServerLogRecordEvent& OnServerLogRecord() { return FInstance->OnServerLogRecord; }
  TNUXTOREngineInstance::TServerConnectEvent& OnServerConnect() { return FInstance->OnServerConnect; }
  TNUXTOREngineInstance::TServerAddressEvent& OnServerReconnect() { return FInstance->OnServerReconnect; }
  TNUXTOREngineInstance::TServerUserEvent& OnServerLogin() { return FInstance->OnServerLogin; }
  TNUXTOREngineInstance::TServerUserEvent& OnServerLogout() { return FInstance->OnServerLogout; }
  TNUXTOREngineInstance::TServerAddressEvent& OnServerDisconnect() { return FInstance->OnServerDisconnect; }
  TNUXTOREngineInstance::TServerScheduledEvent& OnServerScheduledEvent() {
    return FInstance->OnServerScheduledEvent;
  }
  const TNUXTOREngineInstance::TServerProcedureEvent& OnServerProcedure() const {
    return FInstance->OnServerProcedure();
  }
  void SetOnServerProcedure(TNUXTOREngineInstance::TServerProcedureEvent value) {
    FInstance->SetOnServerProcedure(std::move(value));
  }
  const TNUXTOREngineInstance::TTextIndexFilterEvent& OnTextIndexFilter() const {
    return FInstance->OnTextIndexFilter();
  }
  void SetOnTextIndexFilter(TNUXTOREngineInstance::TTextIndexFilterEvent value) {
    FInstance->SetOnTextIndexFilter(std::move(value));
  }
  const TNUXTOREngineInstance::TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const {
    return FInstance->OnTextIndexTokenFilter();
  }
  void SetOnTextIndexTokenFilter(TNUXTOREngineInstance::TTextIndexTokenFilterEvent value) {
    FInstance->SetOnTextIndexTokenFilter(std::move(value));
  }

  // ---- Operations (the instance's) --------------------------------------------
  void BuildWordList(std::string_view table_name, std::string_view field_name, bool partial_words,
                     bool occurrences, std::string_view include_chars, std::string_view space_chars,
                     TNUXTORStringList& word_list, std::string_view word_buffer) {
    FInstance->BuildWordList(table_name, field_name, partial_words, occurrences, include_chars, space_chars,
                             word_list, word_buffer);
  }
  void GetDefaultTextIndexParams(TNUXTORStringList& stop_words, std::string& text_space_chars,
                                 std::string& text_include_chars) {
    FInstance->GetDefaultTextIndexParams(stop_words, text_space_chars, text_include_chars);
  }
  bool IsValidLocale(int32_t locale_id) const { return FInstance->IsValidLocale(locale_id); }
  bool IsValidLocaleConstant(std::string_view name) const { return FInstance->IsValidLocaleConstant(name); }
  int32_t ConvertLocaleConstantToID(std::string_view name) const {
    return FInstance->ConvertLocaleConstantToID(name);
  }
  std::string ConvertIDToLocaleConstant(int32_t locale_id) const {
    return FInstance->ConvertIDToLocaleConstant(locale_id);
  }
  void GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& list) const { FInstance->GetLocaleNames(list); }

  void AddSession(TRegisteredSession* session) { FInstance->AddSession(session); }
  void RemoveSession(TRegisteredSession* session) { FInstance->RemoveSession(session); }
  void CloseAllSessions() { FInstance->CloseAllSessions(); }
  void FreeAllSessions() { FInstance->FreeAllSessions(); }
  int32_t SessionCount() const { return FInstance->GetSessionCount(); }
  TRegisteredSession* Sessions(int32_t index) const { return FInstance->GetSession(index); }
  std::vector<TRegisteredSession*> SessionList() const { return FInstance->GetSessionList(); }
  TRegisteredSession* GetSessionByName(std::string_view name) { return FInstance->GetSessionByName(name); }
  TRegisteredSession* FindSession(std::string_view name) { return FInstance->FindSession(name); }
  void GetSessionNames(std::vector<std::string>& list) { FInstance->GetSessionNames(list); }
  int32_t GetSessionNumber() { return FInstance->GetSessionNumber(); }
  void PutSessionNumber(int32_t number) { FInstance->PutSessionNumber(number); }
  TRegisteredSession* OpenSession(std::string_view name) { return FInstance->OpenSession(name); }

  // ---- Text conversions for SQL texts ----------------------------------------
  // The readers raise EConvertError ("'<text>' is not a valid date", time,
  // date and time, boolean, floating point value) quoting the text given.
  // None depends on the process's C locale.

  // The text between single quotes, quotes doubled, each character below 32
  // as '+#<code>+' ("a", CR, "b" gives 'a'+#13+'b').
  static std::string QuotedSQLStr(std::string_view value);
  // "yyyy-mm-dd".
  static std::string DateToAnsiStr(TDateTime value);
  // "hh:mm", ":ss" unless 0, ".<ms>" when seconds and milliseconds are not
  // 0; unless military time, on the 12-hour clock with " AM"/" PM".
  static std::string TimeToAnsiStr(TDateTime value, bool military_time);
  static std::string DateTimeToAnsiStr(TDateTime value, bool military_time);
  static TDateTime AnsiStrToDate(std::string_view value);
  static TDateTime AnsiStrToTime(std::string_view value);
  static TDateTime AnsiStrToDateTime(std::string_view value);
  // "True" / "False"; reading ignores case.
  static std::string BooleanToAnsiStr(bool value);
  static bool AnsiStrToBoolean(std::string_view value);
  // Up to 15 significant digits, "." as decimal point.
  static std::string FloatToAnsiStr(double value);
  static double AnsiStrToFloat(std::string_view value);
  // Up to four decimals, "." as decimal point; reading is exact.
  static std::string CurrToAnsiStr(Currency value);
  static Currency AnsiStrToCurr(std::string_view value);

 private:
  TNUXTOREngineInstance& AdministeredInstance() override { return *FInstance; }
  TNUXTOREngineInstance* FInstance;  // the live instance, shared with every engine component
};

// The unit's engine component, created on first use.
TNUXTOREngine* Engine();
// The live engine instance (creating Engine() when there is none).
TNUXTOREngineInstance* EngineInstance();
// The default session, named "Default", created on first use.
TRegisteredSession* Session();
TRegisteredSession* DefaultNUXTORSession();

// Installed by the session component; a null factory removes it.
void SetSessionFactory(TSessionFactory factory);
// A new session component without owner. Raises NUXTOR_UNSUPPORTED (11308)
// while no factory is installed.
TRegisteredSession* CreateSessionComponent();
// Told by the registry when a session leaves it, so that the default
// session is never used after it is freed.
void ForgetSession(TRegisteredSession* session);
// The unit's end (also run at exit): frees the default session, then the
// unit's engine component.
void FreeDefaultComponents();

}  // namespace nuxtor
