// TDataEngine: the one database engine object of a process. It holds every
// process-wide setting of the storage layer, the limits and byte-lock
// positions that follow from large-file support, the engine signature and
// its digest, the last-error context, the hooks through which the host
// replaces or observes the engine, the process-wide lists of later units and,
// in server mode, the server object.
//
// States: inactive (after construction and after Reset) and active (after
// Initialize). Invariants:
//  1. Settings change only while inactive; a setter called while active
//     raises EDatabaseError and leaves the setting as it was.
//  2. Limits and lock positions always match LargeFileSupport (they are
//     recomputed whenever it changes and by Initialize).
//  3. SignatureDigest is the MD5 digest of Signature.
//  4. The error context is written only under the error section, and
//     RaiseError holds that section from storing the context until the
//     exception has copied it, so an exception never mixes two errors.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/engine_hooks.h"
#include "engine/storage/error_context.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/md5.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/server_services.h"

namespace nuxtor {

class TDataSession;

// Checks a table that a restore wrote beside `directory`'s tables under
// `work_name` before it takes the place of `table_name`: false when its
// files are damaged (record checksums or index keys that do not agree).
using TRestoredTableCheck =
    std::function<bool(TDataDirectory& directory, const std::string& work_name, const std::string& table_name)>;

// The engine's built-in signature text; every file, backup, stream and
// remote peer of one installation must use the same one.
inline constexpr std::string_view kDefaultEngineSignature = "NUXTOR2026";
inline constexpr std::string_view kDefaultLockFileName = "nuxtor.lck";

// A process-wide list that a later unit keeps in the engine (the locales,
// the sessions, the open physical files, the in-memory files). The engine
// populates it when it starts and clears it when it is reset. The two file
// lists are the file registry's, guarded by its own sections; only the
// process-wide engine installs them, so a private engine's Reset never
// frees files that other engines still use.
class TEngineList {
 public:
  virtual ~TEngineList() = default;
  virtual void Populate() {}
  virtual void Clear() = 0;
};

enum class TEngineListKind : uint8_t { Locales, Sessions, PhysicalFiles, MemoryFiles };

class TDataEngine {
 public:
  using TSection = std::recursive_mutex;

  // Inactive, every setting at its default, default signature and digest,
  // with the locale and session lists installed.
  TDataEngine();
  // Resets first.
  ~TDataEngine();

  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // ---- Life cycle ---------------------------------------------------------

  // Makes the engine active: populates the locale list, seeds the random
  // generator, stores the lock file name, computes limits and lock positions,
  // asks the host for its custom functions and, in server mode, creates the
  // server object from `server` (raises NUXTOR_UNSUPPORTED, leaving the
  // engine inactive, when no server factory is installed).
  void Initialize(std::string_view lock_file_name, const TServerSettings& server = {});
  // Makes the engine inactive: frees the sessions, the custom functions, the
  // server object, the open and in-memory files and the locales, in that order.
  void Reset();
  bool Initialized() const { return FInitialized; }

  // ---- Settings (written only while inactive) -----------------------------

  bool IsServer() const { return FIsServer; }
  void SetIsServer(bool value);
  bool LargeFileSupport() const { return FLargeFileSupport; }
  void SetLargeFileSupport(bool value);
  const std::string& LockFileName() const { return FLockFileName; }
  void SetLockFileName(std::string_view value);
  // False on this platform; kept for the OS layer's case mapping.
  bool IsWindows95() const { return FIsWindows95; }

  const std::string& Signature() const { return FSignature; }
  const TMD5Digest& SignatureDigest() const { return FSignatureDigest; }
  // Digest of kDefaultEngineSignature, accepted from servers besides our own.
  static const TMD5Digest& DefaultSignatureDigest();
  // Stores the text and recomputes its digest.
  void SetSignature(std::string_view signature);

  const std::string& DataExtension() const { return FDataExtension; }
  const std::string& IndexExtension() const { return FIndexExtension; }
  const std::string& BlobExtension() const { return FBlobExtension; }
  const std::string& DataBackupExtension() const { return FDataBackupExtension; }
  const std::string& IndexBackupExtension() const { return FIndexBackupExtension; }
  const std::string& BlobBackupExtension() const { return FBlobBackupExtension; }
  const std::string& DataUpgradeExtension() const { return FDataUpgradeExtension; }
  const std::string& IndexUpgradeExtension() const { return FIndexUpgradeExtension; }
  const std::string& BlobUpgradeExtension() const { return FBlobUpgradeExtension; }
  const std::string& DataTempExtension() const { return FDataTempExtension; }
  const std::string& IndexTempExtension() const { return FIndexTempExtension; }
  const std::string& BlobTempExtension() const { return FBlobTempExtension; }
  void SetDataExtension(std::string_view value);
  void SetIndexExtension(std::string_view value);
  void SetBlobExtension(std::string_view value);
  void SetDataBackupExtension(std::string_view value);
  void SetIndexBackupExtension(std::string_view value);
  void SetBlobBackupExtension(std::string_view value);
  void SetDataUpgradeExtension(std::string_view value);
  void SetIndexUpgradeExtension(std::string_view value);
  void SetBlobUpgradeExtension(std::string_view value);
  void SetDataTempExtension(std::string_view value);
  void SetIndexTempExtension(std::string_view value);
  void SetBlobTempExtension(std::string_view value);

  bool TempTablesInDataDirectory() const { return FTempTablesInDataDirectory; }
  void SetTempTablesInDataDirectory(bool value);

  int32_t MaxDataBufferSize() const { return FMaxDataBufferSize; }
  int32_t MaxDataBufferCount() const { return FMaxDataBufferCount; }
  // How many rows of `record_length` bytes a statement changes between its
  // own commits when it names no interval: twice the record buffer space's
  // worth, at most the buffer count, at least one (a record larger than the
  // space commits every row). A record cache keeps as many spares.
  int32_t StatementCommitInterval(int32_t record_length) const;
  int32_t MaxIndexBufferSize() const { return FMaxIndexBufferSize; }
  int32_t MaxIndexBufferCount() const { return FMaxIndexBufferCount; }
  int32_t MaxBlobBufferSize() const { return FMaxBlobBufferSize; }
  int32_t MaxBlobBufferCount() const { return FMaxBlobBufferCount; }
  void SetMaxDataBufferSize(int32_t value);
  void SetMaxDataBufferCount(int32_t value);
  void SetMaxIndexBufferSize(int32_t value);
  void SetMaxIndexBufferCount(int32_t value);
  void SetMaxBlobBufferSize(int32_t value);
  void SetMaxBlobBufferCount(int32_t value);
  // Bytes the process's result tables (a query's result, a join's
  // temporary table, a report's sorted rows) hold in memory together;
  // beyond it each growing one moves to a file in the temporary folder.
  // Unlike the settings above it may change while active: it counts from
  // the next growth on.
  int64_t ResultMemoryBudget() const { return FResultMemoryBudget.load(std::memory_order_relaxed); }
  void SetResultMemoryBudget(int64_t value);

  uint8_t FilterIndexThreshhold() const { return FFilterIndexThreshhold; }
  void SetFilterIndexThreshhold(uint8_t value);
  uint16_t ReadLockWaitTime() const { return FReadLockWaitTime; }
  uint16_t ReadLockRetries() const { return FReadLockRetries; }
  uint16_t WriteLockWaitTime() const { return FWriteLockWaitTime; }
  uint16_t WriteLockRetries() const { return FWriteLockRetries; }
  uint16_t TransLockWaitTime() const { return FTransLockWaitTime; }
  uint16_t TransLockRetries() const { return FTransLockRetries; }
  uint16_t MaxReadLockCount() const { return FMaxReadLockCount; }
  void SetReadLockWaitTime(uint16_t value);
  void SetReadLockRetries(uint16_t value);
  void SetWriteLockWaitTime(uint16_t value);
  void SetWriteLockRetries(uint16_t value);
  void SetTransLockWaitTime(uint16_t value);
  void SetTransLockRetries(uint16_t value);
  void SetMaxReadLockCount(uint16_t value);

  // ---- Limits and byte-lock positions (follow LargeFileSupport) -----------

  int64_t MaximumFileSize() const { return FMaximumFileSize; }
  int32_t MaximumNumRecords() const { return FMaximumNumRecords; }
  int64_t FileLockByte() const { return FFileLockByte; }
  int64_t FileLockRange() const { return FFileLockRange; }
  int64_t TransLockByte() const { return FTransLockByte; }
  int64_t TransLockRange() const { return FTransLockRange; }
  int64_t ReadLockByte() const { return FReadLockByte; }
  int64_t ReadLockRange() const { return FReadLockRange; }
  int64_t WriteLockByte() const { return FWriteLockByte; }
  int64_t WriteLockRange() const { return FWriteLockRange; }
  int64_t TransWriteLockByte() const { return FTransWriteLockByte; }
  int64_t TransWriteLockRange() const { return FTransWriteLockRange; }
  int64_t RecordLockByte() const { return FRecordLockByte; }
  int64_t RecordLockRange() const { return FRecordLockRange; }
  int64_t SemaphoreLockByte() const { return FSemaphoreLockByte; }
  int64_t SemaphoreLockRange() const { return FSemaphoreLockRange; }

  // ---- Table format versions ---------------------------------------------

  // True for 0 to 6.
  static bool ValidVersion(uint8_t version);
  // "1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00" for 0 to 6, else "".
  static std::string VersionToStr(uint8_t version);

  // ---- Critical sections and the lists of later units ---------------------

  TSection& LocaleSection() { return FLocaleSection; }
  TSection& DataSessionSection() { return FDataSessionSection; }
  void LockDataSessionList() { FDataSessionSection.lock(); }
  void UnlockDataSessionList() { FDataSessionSection.unlock(); }

  // Installs the list that a later unit keeps here (inactive only). A list
  // installed while inactive is populated by the next Initialize.
  void SetEngineList(TEngineListKind kind, std::unique_ptr<TEngineList> list);
  // The installed list, or null.
  TEngineList* GetEngineList(TEngineListKind kind) const;
  // Clears the session list under its section (also the first step of Reset).
  void FreeDataSessions();
  // A new session kept in the engine's session list, under its section.
  // Raises NUXTOR_UNSUPPORTED when the session list was replaced by none.
  TDataSession* StartDataSession();
  // Frees `session` when the list holds it; ignores it otherwise.
  void CloseDataSession(TDataSession* session);

  // ---- Errors ------------------------------------------------------------

  // Raises NUXTOR_UNSUPPORTED for a request that nothing installed can
  // serve: `what` is the message, and, as the code's text shows only the
  // remote name, also the remote name as "local engine (<what>)".
  [[noreturn]] void RaiseUnsupported(std::string_view what);
  // Raises NUXTOR_UNSUPPORTED for a remote request made where no remote
  // client is built in; the message names the request.
  [[noreturn]] void RaiseNoRemoteClient(uint16_t request_code, std::string_view remote_name,
                                        std::string_view database_name);

  // Stores the context as the last error and raises ENUXTOREngineError with
  // it. The pending OS and socket error numbers go into the context and are
  // reset to 0. Texts that do not apply are empty, numbers 0.
  [[noreturn]] void RaiseError(uint16_t code, std::string_view remote_name, std::string_view user_name,
                               std::string_view database_name, std::string_view table_name,
                               std::string_view field_name, std::string_view index_name,
                               std::string_view message, std::string_view procedure_name,
                               std::string_view event_name, int32_t line, int32_t column);

  // Empties the last-error context.
  void ClearErrorContexts();
  // Stores all fourteen values as the last-error context.
  void AssignErrorContexts(uint16_t code, int32_t os_error_number, int32_t socket_error_number,
                           std::string_view remote_name, std::string_view user_name,
                           std::string_view database_name, std::string_view table_name,
                           std::string_view field_name, std::string_view index_name, std::string_view message,
                           std::string_view procedure_name, std::string_view event_name, int32_t line,
                           int32_t column);
  void LockErrorInformation() { FErrorSection.lock(); }
  void UnlockErrorInformation() { FErrorSection.unlock(); }
  TSection& ErrorSection() { return FErrorSection; }

  // A consistent copy of the last-error context (taken under the section).
  TErrorContext LastErrorContext() const;
  uint16_t LastErrorNumber() const { return LastErrorContext().ErrorNumber; }
  int32_t LastOSErrorNumber() const { return LastErrorContext().OSErrorNumber; }
  int32_t LastSocketErrorNumber() const { return LastErrorContext().SocketErrorNumber; }
  std::string LastErrorRemoteName() const { return LastErrorContext().RemoteName; }
  std::string LastErrorUserName() const { return LastErrorContext().UserName; }
  std::string LastErrorDatabaseName() const { return LastErrorContext().DatabaseName; }
  std::string LastErrorTableName() const { return LastErrorContext().TableName; }
  std::string LastErrorFieldName() const { return LastErrorContext().FieldName; }
  std::string LastErrorIndexName() const { return LastErrorContext().IndexName; }
  std::string LastErrorMessage() const { return LastErrorContext().Message; }
  std::string LastErrorProcedureName() const { return LastErrorContext().ProcedureName; }
  std::string LastErrorEventName() const { return LastErrorContext().EventName; }
  int32_t LastErrorLine() const { return LastErrorContext().Line; }
  int32_t LastErrorColumn() const { return LastErrorContext().Column; }

  // Engine code of the calling thread's last OS failure (errno); kept as the
  // pending OS error number for the next RaiseError, and returned.
  int32_t OSError();
  int32_t OSErrorNumber() const { return FOSErrorNumber.load(); }
  // Kept as the pending socket error number for the next RaiseError.
  void SetSocketErrorNumber(int32_t socket_error);
  int32_t SocketErrorNumber() const { return FSocketErrorNumber.load(); }

  // The message of `code` filled from the last-error context, at most 254
  // characters; "An unknown error occurred" for a code without a message.
  std::string GetErrorString(uint16_t code) const;
  // The code an engine error carries; NUXTOR_OSUNKNOWN for anything else.
  static uint16_t ConvertExceptionToCode(const std::exception& error);
  static uint16_t ConvertExceptionToCode(std::exception_ptr error);
  // "NUXTOR_KEYVIOL" for 9729; "" for a code without a constant name.
  static std::string TranslateErrorConstant(uint16_t code);
  // "REQUEST_TABLESIZE" for 451; "" for an unknown request code.
  static std::string TranslateRequestConstant(uint16_t code);

  // ---- Hooks ---------------------------------------------------------------
  // Each setter stores client data and callback; a null callback restores
  // the default. Hooks may be replaced at any time.

  void SetCryptoInitCallback(void* client, TCryptoInitCallback callback);
  void SetEncryptBlockCallback(void* client, TCryptoBlockCallback callback);
  void SetDecryptBlockCallback(void* client, TCryptoBlockCallback callback);
  void SetCryptoResetCallback(void* client, TCryptoResetCallback callback);
  void SetCompressCallback(void* client, TCompressCallback callback);
  void SetDecompressCallback(void* client, TDecompressCallback callback);
  void SetTextIndexFilterCallback(void* client, TTextIndexFilterCallback callback);
  void SetTextIndexTokenFilterCallback(void* client, TTextIndexTokenFilterCallback callback);
  void SetCustomFunctionCallback(void* client, TCustomFunctionCallback callback);
  void SetGetCustomFunctionsCallback(void* client, TGetCustomFunctionsCallback callback);
  void SetTriggerCallback(void* client, TTriggerCallback callback);
  void SetErrorCallback(void* client, TErrorCallback callback);
  void SetServerStartCallback(void* client, TServerNotifyCallback callback);
  void SetServerStopCallback(void* client, TServerNotifyCallback callback);
  void SetServerLogEventCallback(void* client, TServerLogEventCallback callback);
  void SetServerLogCountCallback(void* client, TServerLogCountCallback callback);
  void SetServerLogRecordCallback(void* client, TServerLogRecordCallback callback);
  void SetServerConnectCallback(void* client, TServerConnectCallback callback);
  void SetServerReconnectCallback(void* client, TServerReconnectCallback callback);
  void SetServerLoginCallback(void* client, TServerLoginCallback callback);
  void SetServerLogoutCallback(void* client, TServerLogoutCallback callback);
  void SetServerDisconnectCallback(void* client, TServerDisconnectCallback callback);
  void SetServerScheduledEventCallback(void* client, TServerScheduledEventCallback callback);
  void SetServerProcedureCallback(void* client, TServerProcedureCallback callback);

  // Cipher state for `key`, allocated here (default: a keyed Blowfish state
  // of 4,184 bytes, zero initial vector); the caller frees it with std::free.
  void CryptoInit(const void* key, uint32_t key_size, void*& state, uint32_t& state_size);
  // One 8-byte block in place (default: Blowfish CBC).
  void EncryptBlock(void* state, void* block);
  void DecryptBlock(void* state, void* block);
  // Restarts the CBC chain of `state`.
  void CryptoReset(void* state);
  // The first size / 8 blocks of `buffer`; trailing bytes stay as they are;
  // the chain is reset afterwards in every case.
  void Encrypt(void* state, void* buffer, uint32_t size);
  void Decrypt(void* state, void* buffer, uint32_t size);

  // One zlib stream of the whole input at `level` (0-9). Any failure,
  // including an exception of the callback, raises NUXTOR_COMPRESS.
  std::vector<uint8_t> Compress(const uint8_t* input, size_t input_size, int32_t level);
  // Inflates one whole stream. Damaged, truncated or trailing data and any
  // failure raise NUXTOR_UNCOMPRESS.
  std::vector<uint8_t> Decompress(const uint8_t* input, size_t input_size);
  // The same, refusing (NUXTOR_UNCOMPRESS) an output of more than
  // `output_limit` bytes as soon as inflating passes it, so that damaged
  // input cannot exhaust memory. An installed callback's output is checked
  // after it returns.
  std::vector<uint8_t> Decompress(const uint8_t* input, size_t input_size, size_t output_limit);

  // The text to index for a field value: the input unless the callback
  // replaces it; the input when the callback throws.
  std::string TextIndexFilter(std::string_view table_name, std::string_view field_name, std::string_view input);
  // Whether `token` is indexed: true unless the callback says no; true when
  // the callback throws.
  bool TextIndexTokenFilter(std::string_view table_name, std::string_view field_name, std::string_view token);

  // Custom function definitions fetched from the host by Initialize.
  uint16_t FunctionCount() const { return static_cast<uint16_t>(FFunctionDefinitions.size()); }
  // Position 1 to FunctionCount; null outside.
  const TFunctionDefinition* GetFunctionDefinitionByPos(uint16_t position) const;
  // First definition whose name equals `name` ignoring case; null if none.
  const TFunctionDefinition* GetFunctionDefinitionByName(std::string_view name) const;
  void FreeFunctions();
  // Computes a custom function through the host; std::nullopt (null) without
  // a callback or when the callback leaves no result.
  std::optional<std::vector<uint8_t>> CustomFunction(std::string_view function_name, uint16_t argument_count,
                                                     const TFieldDefinition* argument_fields,
                                                     int32_t argument_limit, const uint8_t* argument_record,
                                                     uint8_t result_type, uint8_t result_subtype);

  // Runs the trigger callback with the session marked inside the engine;
  // nothing without a callback.
  void Trigger(uint8_t trigger_type, TEngineCallbackSession* session, TDataDirectory* database,
               TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
               const uint8_t* previous_record_buffer);
  // Asks the error callback how to go on after a failed record change; the
  // answer stays as it is without a callback. An exception of the callback
  // passes to the caller after the session's flag is restored.
  void Error(uint8_t error_type, TEngineCallbackSession* session, TDataDirectory* database, TDataCursor* cursor,
             int32_t record_number, uint8_t* record_buffer, const std::exception& error, uint8_t& answer);

  // ---- Seams to later subsystems -------------------------------------------

  void SetServerFactory(TDataServerFactory factory);
  void SetRemoteConnectionFactory(TRemoteConnectionFactory factory);
  // A new connection from the installed factory, or one that refuses every
  // transfer with NUXTOR_UNSUPPORTED.
  std::unique_ptr<TRemoteConnection> CreateRemoteConnection() const;
  void SetExpressionServices(std::unique_ptr<TExpressionServices> services);
  // The installed expression engine, or one that refuses every request.
  TExpressionServices& ExpressionServices() const { return *FExpressionServices; }
  // Without a check installed a restore puts the tables it read in place
  // unchecked.
  void SetRestoredTableCheck(TRestoredTableCheck check);
  const TRestoredTableCheck& RestoredTableCheck() const { return FRestoredTableCheck; }
  // The server object in server mode while active, else null.
  TDataServer* Server() const { return FServer.get(); }

  // ---- Server mode -----------------------------------------------------------
  // Outside server mode lists come back empty, numbers 0, and the rest does
  // nothing. A failed configuration call raises its code with the server's
  // name as remote name.

  void GetServerUserNames(TNameList& list);
  void GetServerUser(std::string_view user, TServerUser& out);
  void AddServerUser(std::string_view user, const TServerUser& value);
  void ModifyServerUser(std::string_view user, const TServerUser& value);
  void ModifyServerUserPassword(std::string_view user, std::string_view password);
  void DeleteServerUser(std::string_view user);

  void GetServerDatabaseNames(TNameList& list);
  void GetServerDatabase(std::string_view database, std::string& description, std::string& server_path);
  void AddServerDatabase(std::string_view database, std::string_view description, std::string_view server_path);
  void ModifyServerDatabase(std::string_view database, std::string_view description,
                            std::string_view server_path);
  void DeleteServerDatabase(std::string_view database);
  void GetServerDatabaseUserNames(std::string_view database, TNameList& list);
  void GetServerDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights);
  void AddServerDatabaseUser(std::string_view database, std::string_view user, uint32_t rights);
  void ModifyServerDatabaseUser(std::string_view database, std::string_view user, uint32_t rights);
  void DeleteServerDatabaseUser(std::string_view database, std::string_view user);

  void GetServerProcedureNames(TNameList& list);
  void GetServerProcedure(std::string_view procedure, std::string& description);
  void AddServerProcedure(std::string_view procedure, std::string_view description);
  void ModifyServerProcedure(std::string_view procedure, std::string_view description);
  void DeleteServerProcedure(std::string_view procedure);
  void GetServerProcedureUserNames(std::string_view procedure, TNameList& list);
  void GetServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights);
  void AddServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights);
  void ModifyServerProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights);
  void DeleteServerProcedureUser(std::string_view procedure, std::string_view user);

  void GetServerEventNames(TNameList& list);
  void GetServerEvent(std::string_view event, TServerEvent& out);
  void AddServerEvent(std::string_view event, const TServerEvent& value);
  void ModifyServerEvent(std::string_view event, const TServerEvent& value);
  void DeleteServerEvent(std::string_view event);

  void GetServerConfig(TServerConfig& out);
  // A connect time-out below 60 seconds is stored as 60; the dead-session
  // timer then runs every dead-session interval.
  void ModifyServerConfig(const TServerConfig& value);

  void StartAdminServer();
  void StopAdminServer();
  void StartMainServer();
  void StopMainServer();
  double GetServerUTCDateTime();
  int64_t GetServerUpTime();
  int64_t GetServerMemoryUsage();
  int32_t GetServerSessionCount();
  int32_t GetServerConnectedSessionCount();
  bool GetServerSessionInfo(int32_t session_number, TServerSessionInfo& out);
  bool DisconnectServerSession(int32_t session_id);
  bool RemoveServerSession(int32_t session_id);

  // Events the server reports; each reaches the host's callback when one is
  // set and the engine is in server mode.
  void ServerStart();
  void ServerStop();
  void LogServerEvent(const TDataLogRecord& record);
  int32_t GetServerLogCount();
  // The record is reset first.
  void GetServerLogRecord(int32_t number, TDataLogRecord& record);
  // The host's user data for the new connection; null without a callback.
  void* ServerConnect(bool encrypted, std::string_view client_address);
  void ServerReconnect(void* user_data, std::string_view client_address);
  void ServerLogin(std::string_view user_name, void* user_data);
  void ServerLogout(std::string_view user_name, void* user_data);
  void ServerDisconnect(void* user_data, std::string_view last_client_address);
  // `completed` is false unless the callback sets it.
  void ServerScheduledEvent(std::string_view event_name, bool& completed);
  // Results are cleared first; the session is marked inside the engine
  // during the call.
  void ServerProcedure(TEngineCallbackSession* session, std::string_view procedure_name,
                       const TParameterBlock& parameters, TParameterBlock& results);

 private:
  void CheckInactive() const;
  void SetExtension(std::string& field, std::string_view value);
  void ComputeLimits();
  void GetFunctions();
  [[noreturn]] void RaiseServerError(uint16_t code, std::string_view user, std::string_view database,
                                     std::string_view procedure, std::string_view event);
  TConfiguration* ServerConfiguration() const;

  bool FInitialized = false;
  bool FIsServer = false;
  mutable TSection FLocaleSection;
  bool FIsWindows95 = false;
  std::unique_ptr<TDataServer> FServer;

  mutable TSection FErrorSection;
  TErrorContext FLastError;                  // guarded by FErrorSection
  std::atomic<int32_t> FOSErrorNumber{0};     // pending for the next RaiseError
  std::atomic<int32_t> FSocketErrorNumber{0}; // pending for the next RaiseError

  bool FLargeFileSupport = false;
  int64_t FMaximumFileSize = 0;
  int32_t FMaximumNumRecords = 0;
  std::string FLockFileName{kDefaultLockFileName};
  int64_t FFileLockByte = 0;
  int64_t FFileLockRange = 0;
  int64_t FTransLockByte = 0;
  int64_t FTransLockRange = 0;
  int64_t FReadLockByte = 0;
  int64_t FReadLockRange = 0;
  int64_t FWriteLockByte = 0;
  int64_t FWriteLockRange = 0;
  int64_t FTransWriteLockByte = 0;
  int64_t FTransWriteLockRange = 0;
  int64_t FRecordLockByte = 0;
  int64_t FRecordLockRange = 0;
  int64_t FSemaphoreLockByte = 0;
  int64_t FSemaphoreLockRange = 0;

  mutable TSection FDataSessionSection;
  std::unique_ptr<TEngineList> FLists[4];  // indexed by TEngineListKind

  std::string FSignature;
  TMD5Digest FSignatureDigest{};

  std::string FDataExtension = ".dat";
  std::string FIndexExtension = ".idx";
  std::string FBlobExtension = ".blb";
  std::string FDataBackupExtension = ".dbk";
  std::string FIndexBackupExtension = ".ibk";
  std::string FBlobBackupExtension = ".bbk";
  std::string FDataUpgradeExtension = ".dup";
  std::string FIndexUpgradeExtension = ".iup";
  std::string FBlobUpgradeExtension = ".bup";
  std::string FDataTempExtension = ".dat";
  std::string FIndexTempExtension = ".idx";
  std::string FBlobTempExtension = ".blb";
  bool FTempTablesInDataDirectory = false;

  int32_t FMaxDataBufferSize = 32768;
  std::atomic<int64_t> FResultMemoryBudget{64LL * 1024 * 1024};
  int32_t FMaxDataBufferCount = 8192;
  int32_t FMaxIndexBufferSize = 65536;
  int32_t FMaxIndexBufferCount = 8192;
  int32_t FMaxBlobBufferSize = 32768;
  int32_t FMaxBlobBufferCount = 8192;
  uint8_t FFilterIndexThreshhold = 1;
  uint16_t FReadLockWaitTime = 3;
  uint16_t FReadLockRetries = 32768;
  uint16_t FWriteLockWaitTime = 3;
  uint16_t FWriteLockRetries = 32768;
  uint16_t FTransLockWaitTime = 3;
  uint16_t FTransLockRetries = 32768;
  uint16_t FMaxReadLockCount = 100;

  std::vector<TFunctionDefinition> FFunctionDefinitions;

  THook<TCryptoInitCallback> FCryptoInit;
  THook<TCryptoBlockCallback> FEncryptBlock;
  THook<TCryptoBlockCallback> FDecryptBlock;
  THook<TCryptoResetCallback> FCryptoReset;
  THook<TCompressCallback> FCompress;
  THook<TDecompressCallback> FDecompress;
  THook<TTextIndexFilterCallback> FTextIndexFilter;
  THook<TTextIndexTokenFilterCallback> FTextIndexTokenFilter;
  THook<TCustomFunctionCallback> FCustomFunction;
  THook<TGetCustomFunctionsCallback> FGetCustomFunctions;
  THook<TTriggerCallback> FTrigger;
  THook<TErrorCallback> FError;
  THook<TServerNotifyCallback> FServerStart;
  THook<TServerNotifyCallback> FServerStop;
  THook<TServerLogEventCallback> FServerLogEvent;
  THook<TServerLogCountCallback> FServerLogCount;
  THook<TServerLogRecordCallback> FServerLogRecord;
  THook<TServerConnectCallback> FServerConnect;
  THook<TServerReconnectCallback> FServerReconnect;
  THook<TServerLoginCallback> FServerLogin;
  THook<TServerLogoutCallback> FServerLogout;
  THook<TServerDisconnectCallback> FServerDisconnect;
  THook<TServerScheduledEventCallback> FServerScheduledEvent;
  THook<TServerProcedureCallback> FServerProcedure;

  TDataServerFactory FServerFactory;
  TRemoteConnectionFactory FRemoteConnectionFactory;
  TRestoredTableCheck FRestoredTableCheck;
  std::unique_ptr<TExpressionServices> FExpressionServices;
};

// The process-wide engine object. Every unit reaches the engine through it
// rather than keeping its own reference. Its Reset also frees the file
// registry (in-memory files are lost); the registry outlives it, so open
// tables can still close at exit.
TDataEngine* DataEngine();

}  // namespace nuxtor
