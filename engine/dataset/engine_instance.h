// TNUXTOREngineInstance: the one object through which the dataset layer
// reaches the engine object. It keeps the engine settings (UTF-8 here, stored
// in the engine as Windows-1252), starts and stops the engine and keeps the
// registry of session components. The engine components create it and free
// it (engine_component.h); EngineInstance() gives the live one.
//
// States: inactive and active (the engine object is initialised).
// Invariants:
//  1. An inactive-only setting changes only while inactive: a different
//     value while active raises EDatabaseError "Cannot perform this
//     operation when the engine is active" and the old value stays; the
//     current value again never raises.
//  2. Settings with an engine field are copied into it at once; the lock
//     file name and the server settings are handed over when it starts.
//  3. From construction to destruction the instance is the client of the
//     engine's custom-function list, trigger, error and server-event hooks.
//     Its routines call an event only when one is assigned; the function
//     list is what Functions() declares.
//  4. The text-index filter, compression and cipher hooks are installed
//     exactly while their event is assigned, so without one the engine
//     indexes, compresses and encrypts as it always does.
//  5. The engine object outlives the instance, so a new instance writes its
//     defaults into an inactive engine object: what it shows is what the
//     engine uses.
//  6. No two of the data, index and BLOB extensions and their backup and
//     upgrade forms are equal without regard to case (each names a file of
//     its own); the temporary extensions may equal any of them.
//  7. The session registry holds every live session component in order of
//     registration; the first registered is the default one. Bit n of the
//     session numbers is set while automatic session number n is taken.
//
// Events get and give UTF-8 texts; the engine's Windows-1252 texts are
// converted on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "engine/dataset/dataset_states.h"
#include "engine/dataset/nuxtor_server_admin.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/server_services.h"

namespace nuxtor {

class TNUXTORDatabase;
class TNUXTORFunctions;
class TNUXTORParams;
class TNUXTORRecord;
class TNUXTORSession;
class TNUXTORStringList;
class TRegisteredSession;
class Variant;

enum class TEngineType : uint8_t { etClient = 0, etServer = 1 };

// The server administration operations (GetServerUserNames, ...) come from
// TNUXTORServerAdministration (nuxtor_server_admin.h).
class TNUXTOREngineInstance : public TNUXTORServerAdministration {
 public:
  using TNotifyEvent = std::function<void(TNUXTOREngineInstance& sender)>;
  // May replace `text`, a field value about to be indexed for full text.
  using TTextIndexFilterEvent = std::function<void(TNUXTOREngineInstance& sender, const std::string& table_name,
                                                   const std::string& field_name, std::string& text)>;
  // Decides whether `word` goes into the full-text index (`include` starts
  // true).
  using TTextIndexTokenFilterEvent =
      std::function<void(TNUXTOREngineInstance& sender, const std::string& table_name,
                         const std::string& field_name, const std::string& word, bool& include)>;
  // Server notifications; log records carry UTF-8 texts.
  using TServerLogEvent = std::function<void(TNUXTOREngineInstance& sender, const TDataLogRecord& record)>;
  using TServerLogCountEvent = std::function<void(TNUXTOREngineInstance& sender, int32_t& count)>;
  using TServerLogRecordEvent =
      std::function<void(TNUXTOREngineInstance& sender, int32_t number, TDataLogRecord& record)>;
  using TServerConnectEvent = std::function<void(TNUXTOREngineInstance& sender, bool encrypted,
                                                 const std::string& client_address, void*& user_data)>;
  using TServerAddressEvent =
      std::function<void(TNUXTOREngineInstance& sender, void* user_data, const std::string& client_address)>;
  using TServerUserEvent =
      std::function<void(TNUXTOREngineInstance& sender, const std::string& user_name, void* user_data)>;
  using TServerScheduledEvent =
      std::function<void(TNUXTOREngineInstance& sender, const std::string& event_name, bool& completed)>;

  // Reaches the process's engine object and sets every setting to its
  // default, also in the engine object when it is inactive (invariant 5).
  TNUXTOREngineInstance();
  // Stops the engine, frees every registered session (last first) and takes
  // its routines off the engine's hooks.
  ~TNUXTOREngineInstance();

  TNUXTOREngineInstance(const TNUXTOREngineInstance&) = delete;
  TNUXTOREngineInstance& operator=(const TNUXTOREngineInstance&) = delete;

  void Lock() { FSection.lock(); }
  void Unlock() { FSection.unlock(); }

  bool GetActive();
  // Starting: OnStartup, the engine's Initialize with the lock file name and
  // the server settings, then its admin and main servers (nothing outside
  // server mode). Stopping: every session inactive (CloseAllSessions), the
  // engine's Reset, then OnShutdown. Nothing happens when the state is
  // already the one asked for.
  void SetActive(bool value);
  // Raise kEngineNotActiveText / kEngineActiveText as EDatabaseError.
  void CheckActive();
  void CheckInactive();

  // Restores every setting to its default, in the engine object too
  // (inactive only).
  void Initialize();

  TDataEngine* FHandle;  // the engine object

  // The custom functions the engine is offered when it starts (the
  // custom-function list routine reads them). Assigning copies `value`
  // (inactive only).
  TNUXTORFunctions& Functions() { return *FFunctions; }
  void SetFunctions(const TNUXTORFunctions& value);

  // ---- Full text ------------------------------------------------------------

  // The words a full-text index would take from `word_buffer` into
  // `word_list` (cleared first; each entry's object is the word's first
  // offset, or its occurrences with `occurrences`); every character of
  // `include_chars` and `space_chars` is a member of its set, and
  // `partial_words` keeps a "*" as part of a word.
  void BuildWordList(std::string_view table_name, std::string_view field_name, bool partial_words,
                     bool occurrences, std::string_view include_chars, std::string_view space_chars,
                     TNUXTORStringList& word_list, std::string_view word_buffer);
  // The engine's default stop words and character sets.
  void GetDefaultTextIndexParams(TNUXTORStringList& stop_words, std::string& text_space_chars,
                                 std::string& text_include_chars);

  // ---- Locales (the engine's shipped list; active or not) ----------------------

  bool IsValidLocale(int32_t locale_id) const;
  // `name` compared without regard to case.
  bool IsValidLocaleConstant(std::string_view name) const;
  // 0 when no locale has that name.
  int32_t ConvertLocaleConstantToID(std::string_view name) const;
  // "" for an unknown ID.
  std::string ConvertIDToLocaleConstant(int32_t locale_id) const;
  // Replaces `list` with every locale's name and ID, "ANSI Standard" first.
  void GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& list) const;

  // ---- Session registry (invariant 7; every operation under FSessionSection) --

  // Appends `session`; the first one becomes the default session.
  void AddSession(TRegisteredSession* session);
  // Takes `session` out; nothing when it is not registered.
  void RemoveSession(TRegisteredSession* session);
  // Sets every session inactive, last registered first.
  void CloseAllSessions();
  // Frees every session, last registered first.
  void FreeAllSessions();
  int32_t GetSessionCount();
  // The registered sessions, in order of registration.
  std::vector<TRegisteredSession*> GetSessionList();
  // REQUIRES: 0 <= index < GetSessionCount().
  TRegisteredSession* GetSession(int32_t index);
  // An empty name gives the default session (created on first use); else the
  // first session whose name equals `name` without regard to case; null when
  // none.
  TRegisteredSession* FindSession(std::string_view name);
  // As FindSession, but raises EDatabaseError "Session name '<name>' is not
  // valid" when none is found.
  TRegisteredSession* GetSessionByName(std::string_view name);
  // Replaces `list` with the session names in order of registration.
  void GetSessionNames(std::vector<std::string>& list);
  // Takes the lowest free automatic session number.
  int32_t GetSessionNumber();
  // Frees `number` again; a negative one is ignored.
  void PutSessionNumber(int32_t number);
  // The session of that name, created without owner (CreateSessionComponent)
  // when there is none, then made active.
  TRegisteredSession* OpenSession(std::string_view name);

  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;

  // Stored only; called by the server-event routines in server mode.
  TNotifyEvent OnServerStart;
  TNotifyEvent OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerAddressEvent OnServerReconnect;
  TServerUserEvent OnServerLogin;
  TServerUserEvent OnServerLogout;
  TServerAddressEvent OnServerDisconnect;
  TServerScheduledEvent OnServerScheduledEvent;

  // Record triggers and write errors (nuxtor_engine_events.cpp), stored
  // only. The session and database are the components over the engine's
  // session and directory (null when none presents them); the record shows
  // the engine's record buffers, writable in the before-triggers and the
  // error events. A handler's exception other than an engine error fails
  // the operation with engine error 11314 carrying its message and the
  // table name; an engine error passes unchanged.
  using TTriggerEvent = std::function<void(TNUXTOREngineInstance& sender, TNUXTORSession* session,
                                           TNUXTORDatabase* database, const std::string& table_name,
                                           TNUXTORRecord& record)>;
  // `action` starts as daFail (the error stands); daAbort ends the
  // operation silently, daRetry runs it again with the record as left.
  using TErrorEvent = std::function<void(TNUXTOREngineInstance& sender, TNUXTORSession* session,
                                         TNUXTORDatabase* database, const std::string& table_name,
                                         TNUXTORRecord& record, const std::exception& error, TDataAction& action)>;
  TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger;
  TTriggerEvent BeforeUpdateTrigger, AfterUpdateTrigger;
  TTriggerEvent BeforeDeleteTrigger, AfterDeleteTrigger;
  TErrorEvent OnInsertError, OnUpdateError, OnDeleteError;

  // Compression and cipher replacements, each installed on the engine only
  // while assigned (cleared: zlib and Blowfish again).
  using TCompressEvent = std::function<void(TNUXTOREngineInstance& sender, const uint8_t* input, size_t input_size,
                                            int32_t level, std::vector<uint8_t>& output)>;
  using TDecompressEvent = std::function<void(TNUXTOREngineInstance& sender, const uint8_t* input,
                                              size_t input_size, std::vector<uint8_t>& output)>;
  using TCryptoInitEvent = std::function<void(TNUXTOREngineInstance& sender, const void* key, uint32_t key_size,
                                              void*& user_data, uint32_t& user_data_size)>;
  using TCryptoBlockEvent = std::function<void(TNUXTOREngineInstance& sender, void* user_data, void* block)>;
  using TCryptoResetEvent = std::function<void(TNUXTOREngineInstance& sender, void* user_data)>;
  const TCompressEvent& OnCompress() const { return FOnCompress; }
  void SetOnCompress(TCompressEvent value) noexcept;
  const TDecompressEvent& OnDecompress() const { return FOnDecompress; }
  void SetOnDecompress(TDecompressEvent value) noexcept;
  const TCryptoInitEvent& OnCryptoInit() const { return FOnCryptoInit; }
  void SetOnCryptoInit(TCryptoInitEvent value) noexcept;
  const TCryptoBlockEvent& OnEncryptBlock() const { return FOnEncryptBlock; }
  void SetOnEncryptBlock(TCryptoBlockEvent value) noexcept;
  const TCryptoBlockEvent& OnDecryptBlock() const { return FOnDecryptBlock; }
  void SetOnDecryptBlock(TCryptoBlockEvent value) noexcept;
  const TCryptoResetEvent& OnCryptoReset() const { return FOnCryptoReset; }
  void SetOnCryptoReset(TCryptoResetEvent value) noexcept;

  // A custom function's value, installed only while assigned (none: the
  // engine's functions answer NULL). `result` starts Null; Null or an empty
  // text gives NULL; anything else is converted to the declared result
  // type, NULL when it does not convert.
  using TCustomFunctionEvent = std::function<void(TNUXTOREngineInstance& sender, const std::string& function_name,
                                                  TNUXTORParams& params, Variant& result)>;
  const TCustomFunctionEvent& OnCustomFunction() const { return FOnCustomFunction; }
  void SetOnCustomFunction(TCustomFunctionEvent value) noexcept;

  // A server procedure a client called, installed only while assigned
  // (none: the server answers no results). `session` wraps the client's
  // engine session for the call; its RemoteParams hold the parameters that
  // came in and, after the handler, those that go back. It runs on the
  // client's server thread; SendProcedureProgress on `session` reaches that
  // client. What the handler raises is the client's error.
  using TServerProcedureEvent =
      std::function<void(TNUXTOREngineInstance& sender, TNUXTORSession& session, const std::string& procedure_name)>;
  const TServerProcedureEvent& OnServerProcedure() const { return FOnServerProcedure; }
  void SetOnServerProcedure(TServerProcedureEvent value) noexcept;

  // Store the event and install the engine's hook (or remove it for none).
  // Any time; never raise. A handler that raises leaves the engine's value
  // (the text as it was, the word included).
  const TTextIndexFilterEvent& OnTextIndexFilter() const { return FOnTextIndexFilter; }
  void SetOnTextIndexFilter(TTextIndexFilterEvent value) noexcept;
  const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const { return FOnTextIndexTokenFilter; }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent value) noexcept;

  // "4.32 Build 1"; read only.
  static std::string EngineVersion() { return "4.32 Build 1"; }

  TEngineType EngineType() const { return FEngineType; }
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const { return FEngineSignature; }
  void SetEngineSignature(std::string_view value);
  bool LargeFileSupport() const { return FLargeFileSupport; }
  void SetLargeFileSupport(bool value);
  // Any time; read by the datasets, never passed to the engine.
  bool FilterRecordCounts() const { return FFilterRecordCounts; }
  void SetFilterRecordCounts(bool value) { FFilterRecordCounts = value; }
  const std::string& LockFileName() const { return FLockFileName; }
  void SetLockFileName(std::string_view value);

  // Buffer budgets; values below the minimum become the minimum (data size
  // 8,192, data count 16, index size 32,768, index count 8, BLOB size 8,192,
  // BLOB count 32).
  int32_t MaxTableDataBufferSize() const { return FMaxTableDataBufferSize; }
  int32_t MaxTableDataBufferCount() const { return FMaxTableDataBufferCount; }
  int32_t MaxTableIndexBufferSize() const { return FMaxTableIndexBufferSize; }
  int32_t MaxTableIndexBufferCount() const { return FMaxTableIndexBufferCount; }
  int32_t MaxTableBlobBufferSize() const { return FMaxTableBlobBufferSize; }
  int32_t MaxTableBlobBufferCount() const { return FMaxTableBlobBufferCount; }
  void SetMaxTableDataBufferSize(int32_t value);
  void SetMaxTableDataBufferCount(int32_t value);
  void SetMaxTableIndexBufferSize(int32_t value);
  void SetMaxTableIndexBufferCount(int32_t value);
  void SetMaxTableBlobBufferSize(int32_t value);
  void SetMaxTableBlobBufferCount(int32_t value);

  // Extensions get a leading "." when they lack one ("DAT" -> ".DAT"). One
  // that another table file already uses raises EDatabaseError and the old
  // value stays (invariant 6).
  const std::string& TableDataExtension() const { return FTableDataExtension; }
  const std::string& TableIndexExtension() const { return FTableIndexExtension; }
  const std::string& TableBlobExtension() const { return FTableBlobExtension; }
  const std::string& TableDataBackupExtension() const { return FTableDataBackupExtension; }
  const std::string& TableIndexBackupExtension() const { return FTableIndexBackupExtension; }
  const std::string& TableBlobBackupExtension() const { return FTableBlobBackupExtension; }
  const std::string& TableDataUpgradeExtension() const { return FTableDataUpgradeExtension; }
  const std::string& TableIndexUpgradeExtension() const { return FTableIndexUpgradeExtension; }
  const std::string& TableBlobUpgradeExtension() const { return FTableBlobUpgradeExtension; }
  const std::string& TableDataTempExtension() const { return FTableDataTempExtension; }
  const std::string& TableIndexTempExtension() const { return FTableIndexTempExtension; }
  const std::string& TableBlobTempExtension() const { return FTableBlobTempExtension; }
  void SetTableDataExtension(std::string_view value);
  void SetTableIndexExtension(std::string_view value);
  void SetTableBlobExtension(std::string_view value);
  void SetTableDataBackupExtension(std::string_view value);
  void SetTableIndexBackupExtension(std::string_view value);
  void SetTableBlobBackupExtension(std::string_view value);
  void SetTableDataUpgradeExtension(std::string_view value);
  void SetTableIndexUpgradeExtension(std::string_view value);
  void SetTableBlobUpgradeExtension(std::string_view value);
  void SetTableDataTempExtension(std::string_view value);
  void SetTableIndexTempExtension(std::string_view value);
  void SetTableBlobTempExtension(std::string_view value);

  bool CreateTempTablesInDatabase() const { return FCreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool value);
  // Percent; a value above 100 is ignored.
  uint8_t TableFilterIndexThreshhold() const { return FTableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(uint8_t value);
  uint16_t TableReadLockWaitTime() const { return FTableReadLockWaitTime; }
  uint16_t TableReadLockRetryCount() const { return FTableReadLockRetryCount; }
  uint16_t TableWriteLockWaitTime() const { return FTableWriteLockWaitTime; }
  uint16_t TableWriteLockRetryCount() const { return FTableWriteLockRetryCount; }
  uint16_t TableTransLockWaitTime() const { return FTableTransLockWaitTime; }
  uint16_t TableTransLockRetryCount() const { return FTableTransLockRetryCount; }
  void SetTableReadLockWaitTime(uint16_t value);
  void SetTableReadLockRetryCount(uint16_t value);
  void SetTableWriteLockWaitTime(uint16_t value);
  void SetTableWriteLockRetryCount(uint16_t value);
  void SetTableTransLockWaitTime(uint16_t value);
  void SetTableTransLockRetryCount(uint16_t value);
  // 0 is ignored.
  uint16_t TableMaxReadLockCount() const { return FTableMaxReadLockCount; }
  void SetTableMaxReadLockCount(uint16_t value);

  // Server settings (UTF-8), handed to the engine when it starts.
  const TServerSettings& ServerSettings() const { return FServer; }
  void SetServerName(std::string_view value);
  void SetServerDescription(std::string_view value);
  void SetServerMainAddress(std::string_view value);
  void SetServerMainPort(int32_t value);
  void SetServerMainThreadCacheSize(int32_t value);
  void SetServerAdminAddress(std::string_view value);
  void SetServerAdminPort(int32_t value);
  void SetServerAdminThreadCacheSize(int32_t value);
  void SetServerEncryptedOnly(bool value);
  void SetServerEncryptionPassword(std::string_view value);
  void SetServerConfigFileName(std::string_view value);
  void SetServerConfigPassword(std::string_view value);

 private:
  TNUXTOREngineInstance& AdministeredInstance() override { return *this; }
  // The defaults of every setting; nothing is copied into the engine.
  void SetDefaults();
  // Raises when the engine is active and `changed`.
  void CheckChange(bool changed);
  void SetExtension(std::string& field, std::string_view value,
                    void (TDataEngine::*engine_setter)(std::string_view));
  // Copies every setting with an engine field into the engine object.
  void CopySettingsToEngine();
  template <typename T>
  void SetServerSetting(T& field, const T& value);
  template <typename T>
  void SetCopied(T& field, T value, void (TDataEngine::*engine_setter)(T));

  // The routines on the engine's hooks; the client data is the instance.
  void InstallRoutines();
  void RemoveRoutines();

  std::recursive_mutex FSection;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TCryptoInitEvent FOnCryptoInit;
  TCryptoBlockEvent FOnEncryptBlock;
  TCryptoBlockEvent FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCustomFunctionEvent FOnCustomFunction;
  TServerProcedureEvent FOnServerProcedure;
  TEngineType FEngineType = TEngineType::etClient;
  std::string FEngineSignature;
  bool FLargeFileSupport = false;
  bool FFilterRecordCounts = true;
  std::string FLockFileName;
  int32_t FMaxTableDataBufferSize = 32768;
  int32_t FMaxTableDataBufferCount = 8192;
  int32_t FMaxTableIndexBufferSize = 65536;
  int32_t FMaxTableIndexBufferCount = 8192;
  int32_t FMaxTableBlobBufferSize = 32768;
  int32_t FMaxTableBlobBufferCount = 8192;
  std::string FTableDataExtension;
  std::string FTableIndexExtension;
  std::string FTableBlobExtension;
  std::string FTableDataBackupExtension;
  std::string FTableIndexBackupExtension;
  std::string FTableBlobBackupExtension;
  std::string FTableDataUpgradeExtension;
  std::string FTableIndexUpgradeExtension;
  std::string FTableBlobUpgradeExtension;
  std::string FTableDataTempExtension;
  std::string FTableIndexTempExtension;
  std::string FTableBlobTempExtension;
  bool FCreateTempTablesInDatabase = false;
  uint8_t FTableFilterIndexThreshhold = 1;
  uint16_t FTableReadLockWaitTime = 3;
  uint16_t FTableReadLockRetryCount = 32768;
  uint16_t FTableWriteLockWaitTime = 3;
  uint16_t FTableWriteLockRetryCount = 32768;
  uint16_t FTableTransLockWaitTime = 3;
  uint16_t FTableTransLockRetryCount = 32768;
  uint16_t FTableMaxReadLockCount = 100;
  TServerSettings FServer;

  std::unique_ptr<TNUXTORFunctions> FFunctions;  // never null

  std::recursive_mutex FSessionSection;        // guards the three below
  std::vector<TRegisteredSession*> FSessions;  // in order of registration
  std::vector<bool> FSessionNumbers;           // bit n: number n taken
};

}  // namespace nuxtor
