/*
 * Keeps the settings, engine lists, server object and last-error record that the sessions of a
 * process share, and runs their start and shutdown. Most settings can change only while the engine
 * is inactive; Initialize then fills the locale list, computes the limits and, for a server,
 * builds the server object, and Reset takes everything down in a fixed order and opens the
 * settings again. Lock positions are counted down from one top byte picked by the large-file mode.
 * RaiseError fills the shared error record under its section and throws a copy. DataEngine returns
 * the process-wide instance, wired to the file registry.
 */
#include "engine/storage/data_engine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/storage/data_locale.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/error_messages.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/request_names.h"

namespace nuxtor {

namespace {

// Limits and the top lock position for each large-file mode.
constexpr int64_t kMaximumFileSizeSmall = 4000000000LL;
constexpr int64_t kMaximumFileSizeLarge = 128000000000LL;
constexpr int32_t kMaximumNumRecordsSmall = 200000000;
constexpr int32_t kMaximumNumRecordsLarge = 1000000000;
// The top positions sit far above the largest file of their mode, so bytes locked near them lie
// beyond the table data. Byte-range locks only meet when both sides use the same position, so
// processes sharing files must run in the same large-file mode.
constexpr int64_t kTopLockByteSmall = 4294967295LL;           // 2^32 - 1
constexpr int64_t kTopLockByteLarge = 9223372036854775807LL;  // 2^63 - 1

// Widths in bytes of the lock regions. ComputeLimits subtracts them to place the next region
// below, so changing one moves the regions under it and breaks locking against a process still
// using the old width.
constexpr int64_t kFileLockRange = 65535;
constexpr int64_t kTransLockRange = 4096;
constexpr int64_t kReadLockRange = 65535;
constexpr int64_t kWriteLockRange = 65535;
constexpr int64_t kSemaphoreLockRange = 1024;

}  // namespace

TDataEngine::TDataEngine()
    : FExpressionServices(MakeUnsupportedExpressionServices()) {
  // The digest is derived from the signature and kept beside it; SetSignature renews both together
  // for the same reason.
  FSignature = std::string(kDefaultEngineSignature);
  FSignatureDigest = MD5String(FSignature);
  ComputeLimits();
  // The shipped locales are part of every engine: Initialize fills the list
  // and with it the collation that index keys depend on.
  InstallLocaleList(*this);
  InstallDataSessionList(*this);
}

// Reset also works on an engine that was never initialized or was already reset: a missing server
// and empty list slots are skipped.
TDataEngine::~TDataEngine() { Reset(); }

// ---- Life cycle -------------------------------------------------------------

void TDataEngine::Initialize(std::string_view lock_file_name, const TServerSettings& server) {
  // A second Initialize without a Reset between throws here, before it has changed anything.
  CheckInactive();
  // Refuse before anything is built: a server without its server object
  // would accept nothing.
  if (FIsServer && !FServer && !FServerFactory) RaiseUnsupported("database server not available");
  // FInitialized is set only after this block succeeds, so a failed start leaves the engine
  // inactive and Initialize can be called again.
  try {
    if (TEngineList* locales = GetEngineList(TEngineListKind::Locales)) locales->Populate();
    // Mixing in the process ID gives two processes that start at the same clock reading different
    // random sequences.
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<unsigned>(getpid()));
    FIsWindows95 = false;
    // The argument decides the name: it replaces one set earlier through SetLockFileName, and an
    // empty argument selects the default.
    FLockFileName = lock_file_name.empty() ? std::string(kDefaultLockFileName) : std::string(lock_file_name);
    ComputeLimits();
    GetFunctions();
    // Built last, once the limits, locales and functions it may use are in place. A server object
    // already present is kept and the factory is not called; Reset drops the object, so a later
    // start builds a new one.
    if (FIsServer && !FServer) FServer = FServerFactory(server);
  } catch (...) {
    // Leave nothing half-started behind.
    FreeFunctions();
    if (TEngineList* locales = GetEngineList(TEngineListKind::Locales)) locales->Clear();
    throw;
  }
  FInitialized = true;
}

void TDataEngine::Reset() {
  // The server's connection threads reach the sessions and the server
  // through this engine until they are joined: stop them first, while the
  // engine still points at the server (the destructor runs only after the
  // pointer is cleared).
  if (FServer) {
    try {
      FServer->StopMainServer();
    } catch (const std::exception&) {
      // Logged by the server; the rest of the shutdown still runs.
    }
    // Has its own try block so that a failure while stopping the main server does not keep the
    // admin server running.
    try {
      FServer->StopAdminServer();
    } catch (const std::exception&) {
    }
  }
  FreeDataSessions();
  FreeFunctions();
  FServer.reset();
  // After the sessions: their tables close their files through these lists.
  if (TEngineList* files = GetEngineList(TEngineListKind::PhysicalFiles)) files->Clear();
  if (TEngineList* files = GetEngineList(TEngineListKind::MemoryFiles)) files->Clear();
  if (TEngineList* locales = GetEngineList(TEngineListKind::Locales)) locales->Clear();
  // From here CheckInactive passes again, so settings can be changed before the next Initialize.
  FInitialized = false;
}

// Empties the session list under the section that guards it; the list object itself stays
// installed for later sessions.
void TDataEngine::FreeDataSessions() {
  if (TEngineList* sessions = GetEngineList(TEngineListKind::Sessions)) {
    std::lock_guard<TSection> guard(FDataSessionSection);
    sessions->Clear();
  }
}

// The namespace qualifier is needed: without it the name would resolve to this member, which takes
// no argument.
TDataSession* TDataEngine::StartDataSession() { return nuxtor::StartDataSession(*this); }

void TDataEngine::CloseDataSession(TDataSession* session) { nuxtor::CloseDataSession(*this, session); }

// Takes ownership and destroys the list previously in that slot. A null list empties the slot,
// which is why users of GetEngineList test the pointer first.
void TDataEngine::SetEngineList(TEngineListKind kind, std::unique_ptr<TEngineList> list) {
  CheckInactive();
  FLists[static_cast<size_t>(kind)] = std::move(list);
}

TEngineList* TDataEngine::GetEngineList(TEngineListKind kind) const {
  return FLists[static_cast<size_t>(kind)].get();
}

// Derives every limit and lock position from FLargeFileSupport alone. The order matters, since
// each position is computed from ones set above it. In small mode the top is 4,294,967,295, the
// transaction region is at 4,294,901,760, the read and write regions at 4,294,897,664 and the
// semaphores at 4,094,967,295, still above the 4,000,000,000 byte file limit.
void TDataEngine::ComputeLimits() {
  FMaximumFileSize = FLargeFileSupport ? kMaximumFileSizeLarge : kMaximumFileSizeSmall;
  FMaximumNumRecords = FLargeFileSupport ? kMaximumNumRecordsLarge : kMaximumNumRecordsSmall;
  FFileLockByte = FLargeFileSupport ? kTopLockByteLarge : kTopLockByteSmall;
  FRecordLockByte = FFileLockByte;
  // The ranges, then the positions derived from the values just set.
  FFileLockRange = kFileLockRange;
  FTransLockRange = kTransLockRange;
  FReadLockRange = kReadLockRange;
  FWriteLockRange = kWriteLockRange;
  // One write range for each of the 4,096 transaction slots: 4,096 * 65,535 = 268,431,360 bytes.
  FTransWriteLockRange = FTransLockRange * FWriteLockRange;
  // As wide as the record limit, which leaves room for one lock position per record.
  FRecordLockRange = FMaximumNumRecords;
  FTransLockByte = FFileLockByte - FFileLockRange;
  FReadLockByte = FTransLockByte - FTransLockRange;
  // Same start and width as the read region, so locking the whole write region collides with a
  // lock on any byte of the read region. Moving one without the other would let readers and
  // writers pass each other.
  FWriteLockByte = FTransLockByte - FTransLockRange;
  FTransWriteLockByte = FTransLockByte - FTransLockRange;
  FSemaphoreLockByte = FRecordLockByte - FRecordLockRange;
  FSemaphoreLockRange = kSemaphoreLockRange;
}

// ---- Settings -----------------------------------------------------------------

void TDataEngine::CheckInactive() const {
  if (FInitialized) throw EDatabaseError(std::string(kEngineActiveText));
}

void TDataEngine::SetIsServer(bool value) {
  CheckInactive();
  FIsServer = value;
}

void TDataEngine::SetLargeFileSupport(bool value) {
  CheckInactive();
  FLargeFileSupport = value;
  // The limits and positions depend on the mode just set and would otherwise be those of the old
  // mode.
  ComputeLimits();
}

void TDataEngine::SetLockFileName(std::string_view value) {
  CheckInactive();
  FLockFileName = std::string(value);
}

const TMD5Digest& TDataEngine::DefaultSignatureDigest() {
  // Computed on the first call and then shared; the language makes this initialization happen once
  // even when threads race to it.
  static const TMD5Digest digest = MD5String(kDefaultEngineSignature);
  return digest;
}

void TDataEngine::SetSignature(std::string_view signature) {
  CheckInactive();
  FSignature = std::string(signature);
  FSignatureDigest = MD5String(FSignature);
}

// Common body of the extension setters: `field` is the engine's own member, changed only after the
// inactive check has passed.
void TDataEngine::SetExtension(std::string& field, std::string_view value) {
  CheckInactive();
  field = std::string(value);
}

void TDataEngine::SetDataExtension(std::string_view value) { SetExtension(FDataExtension, value); }
void TDataEngine::SetIndexExtension(std::string_view value) { SetExtension(FIndexExtension, value); }
void TDataEngine::SetBlobExtension(std::string_view value) { SetExtension(FBlobExtension, value); }
void TDataEngine::SetDataBackupExtension(std::string_view value) { SetExtension(FDataBackupExtension, value); }
void TDataEngine::SetIndexBackupExtension(std::string_view value) { SetExtension(FIndexBackupExtension, value); }
void TDataEngine::SetBlobBackupExtension(std::string_view value) { SetExtension(FBlobBackupExtension, value); }
void TDataEngine::SetDataUpgradeExtension(std::string_view value) { SetExtension(FDataUpgradeExtension, value); }
void TDataEngine::SetIndexUpgradeExtension(std::string_view value) { SetExtension(FIndexUpgradeExtension, value); }
void TDataEngine::SetBlobUpgradeExtension(std::string_view value) { SetExtension(FBlobUpgradeExtension, value); }
void TDataEngine::SetDataTempExtension(std::string_view value) { SetExtension(FDataTempExtension, value); }
void TDataEngine::SetIndexTempExtension(std::string_view value) { SetExtension(FIndexTempExtension, value); }
void TDataEngine::SetBlobTempExtension(std::string_view value) { SetExtension(FBlobTempExtension, value); }

void TDataEngine::SetTempTablesInDataDirectory(bool value) {
  CheckInactive();
  FTempTablesInDataDirectory = value;
}

// Number of records that fit in twice the data buffer space, capped by the buffer count and never
// below 1. With a buffer size of 65,536, a count of 8,192 and records of 100 bytes, 131,072 / 100
// gives 1,310. A record length below 1 counts as 1, which avoids dividing by zero, and a negative
// buffer size counts as 0. The 2LL makes the product 64-bit so that doubling a large size cannot
// overflow.
int32_t TDataEngine::StatementCommitInterval(int32_t record_length) const {
  const int64_t length = std::max<int32_t>(record_length, 1);
  const int64_t by_space = 2LL * std::max(FMaxDataBufferSize, 0) / length;
  return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(by_space, FMaxDataBufferCount), 1));
}

void TDataEngine::SetMaxDataBufferSize(int32_t value) {
  CheckInactive();
  FMaxDataBufferSize = value;
}
// May be called while the engine is running, unlike the buffer settings around it, so the value is
// atomic. Relaxed order is enough for a single number that publishes no other data. Negative
// budgets become 0.
void TDataEngine::SetResultMemoryBudget(int64_t value) {
  FResultMemoryBudget.store(std::max<int64_t>(value, 0), std::memory_order_relaxed);
}
void TDataEngine::SetMaxDataBufferCount(int32_t value) {
  CheckInactive();
  FMaxDataBufferCount = value;
}
void TDataEngine::SetMaxIndexBufferSize(int32_t value) {
  CheckInactive();
  FMaxIndexBufferSize = value;
}
void TDataEngine::SetMaxIndexBufferCount(int32_t value) {
  CheckInactive();
  FMaxIndexBufferCount = value;
}
void TDataEngine::SetMaxBlobBufferSize(int32_t value) {
  CheckInactive();
  FMaxBlobBufferSize = value;
}
void TDataEngine::SetMaxBlobBufferCount(int32_t value) {
  CheckInactive();
  FMaxBlobBufferCount = value;
}
void TDataEngine::SetFilterIndexThreshhold(uint8_t value) {
  CheckInactive();
  FFilterIndexThreshhold = value;
}
void TDataEngine::SetReadLockWaitTime(uint16_t value) {
  CheckInactive();
  FReadLockWaitTime = value;
}
void TDataEngine::SetReadLockRetries(uint16_t value) {
  CheckInactive();
  FReadLockRetries = value;
}
void TDataEngine::SetWriteLockWaitTime(uint16_t value) {
  CheckInactive();
  FWriteLockWaitTime = value;
}
void TDataEngine::SetWriteLockRetries(uint16_t value) {
  CheckInactive();
  FWriteLockRetries = value;
}
void TDataEngine::SetTransLockWaitTime(uint16_t value) {
  CheckInactive();
  FTransLockWaitTime = value;
}
void TDataEngine::SetTransLockRetries(uint16_t value) {
  CheckInactive();
  FTransLockRetries = value;
}
void TDataEngine::SetMaxReadLockCount(uint16_t value) {
  CheckInactive();
  FMaxReadLockCount = value;
}

// The limit is the last index of kVersions in VersionToStr; a new version needs both changed
// together, or the lookup would read past the table.
bool TDataEngine::ValidVersion(uint8_t version) { return version <= 6; }

// The version byte is an index, not a number to print: 4 gives "2.00", and 7 or more gives an
// empty string.
std::string TDataEngine::VersionToStr(uint8_t version) {
  static const char* const kVersions[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return ValidVersion(version) ? kVersions[version] : "";
}

// ---- Seams ----------------------------------------------------------------------

void TDataEngine::SetServerFactory(TDataServerFactory factory) {
  CheckInactive();
  FServerFactory = std::move(factory);
}

void TDataEngine::SetRemoteConnectionFactory(TRemoteConnectionFactory factory) {
  CheckInactive();
  FRemoteConnectionFactory = std::move(factory);
}

std::unique_ptr<TRemoteConnection> TDataEngine::CreateRemoteConnection() const {
  if (FRemoteConnectionFactory) return FRemoteConnectionFactory();
  return MakeUnsupportedRemoteConnection();
}

void TDataEngine::SetExpressionServices(std::unique_ptr<TExpressionServices> services) {
  CheckInactive();
  // Null puts back the unsupported services the constructor installed, so the pointer is not left
  // empty by a caller that removes its own.
  FExpressionServices = services ? std::move(services) : MakeUnsupportedExpressionServices();
}

// Has no inactive check, so it can be replaced while the engine is running.
void TDataEngine::SetRestoredTableCheck(TRestoredTableCheck check) { FRestoredTableCheck = std::move(check); }

// ---- Errors ------------------------------------------------------------------------

void TDataEngine::RaiseError(uint16_t code, std::string_view remote_name, std::string_view user_name,
                             std::string_view database_name, std::string_view table_name,
                             std::string_view field_name, std::string_view index_name, std::string_view message,
                             std::string_view procedure_name, std::string_view event_name, int32_t line,
                             int32_t column) {
  // Held until the exception has copied the context; unwinding releases it.
  std::lock_guard<TSection> guard(FErrorSection);
  // This call and the next lock FErrorSection again while it is held here, so TSection must let
  // the same thread enter repeatedly.
  ClearErrorContexts();
  // The exchange takes each stored system error number and leaves 0, so a later error without a
  // system cause does not report an old number.
  AssignErrorContexts(code, FOSErrorNumber.exchange(0), FSocketErrorNumber.exchange(0), remote_name, user_name,
                      database_name, table_name, field_name, index_name, message, procedure_name, event_name,
                      line, column);
  throw ENUXTOREngineError(code, FLastError);
}

void TDataEngine::RaiseUnsupported(std::string_view what) {
  // A named string is needed because RaiseError takes views; it lives until the context has copied
  // it.
  const std::string remote_name = "local engine (" + std::string(what) + ")";
  RaiseError(NUXTOR_UNSUPPORTED, remote_name, "", "", "", "", "", what, "", "", 0, 0);
}

void TDataEngine::RaiseNoRemoteClient(uint16_t request_code, std::string_view remote_name,
                                      std::string_view database_name) {
  std::string message = "remote client not available";
  // A request code without a known name gives an empty view, and the message then goes out without
  // the parentheses.
  const std::string_view request = RequestConstantName(request_code);
  if (!request.empty()) message += " (" + std::string(request) + ")";
  RaiseError(NUXTOR_UNSUPPORTED, remote_name, "", database_name, "", "", "", message, "", "", 0, 0);
}

void TDataEngine::ClearErrorContexts() {
  std::lock_guard<TSection> guard(FErrorSection);
  FLastError = TErrorContext();
}

void TDataEngine::AssignErrorContexts(uint16_t code, int32_t os_error_number, int32_t socket_error_number,
                                      std::string_view remote_name, std::string_view user_name,
                                      std::string_view database_name, std::string_view table_name,
                                      std::string_view field_name, std::string_view index_name,
                                      std::string_view message, std::string_view procedure_name,
                                      std::string_view event_name, int32_t line, int32_t column) {
  std::lock_guard<TSection> guard(FErrorSection);
  FLastError.ErrorNumber = code;
  FLastError.OSErrorNumber = os_error_number;
  FLastError.SocketErrorNumber = socket_error_number;
  FLastError.RemoteName = std::string(remote_name);
  FLastError.UserName = std::string(user_name);
  FLastError.DatabaseName = std::string(database_name);
  FLastError.TableName = std::string(table_name);
  FLastError.FieldName = std::string(field_name);
  FLastError.IndexName = std::string(index_name);
  FLastError.Message = std::string(message);
  FLastError.ProcedureName = std::string(procedure_name);
  FLastError.EventName = std::string(event_name);
  FLastError.Line = line;
  FLastError.Column = column;
}

// Returns a copy, so the caller can read it after the section is released and another thread has
// raised an error.
TErrorContext TDataEngine::LastErrorContext() const {
  std::lock_guard<TSection> guard(FErrorSection);
  return FLastError;
}

// Call it right after the failing system call, before another call changes the native code. The
// number waits in FOSErrorNumber for the next RaiseError to pick it up.
int32_t TDataEngine::OSError() {
  const int32_t code = OSLastNativeError();
  FOSErrorNumber = code;
  return code;
}

void TDataEngine::SetSocketErrorNumber(int32_t socket_error) { FSocketErrorNumber = socket_error; }

// The names filled into the text come from the last recorded error, whatever `code` is, so ask
// before another error replaces that record.
std::string TDataEngine::GetErrorString(uint16_t code) const {
  std::lock_guard<TSection> guard(FErrorSection);
  return FormatErrorMessage(code, FLastError);
}

uint16_t TDataEngine::ConvertExceptionToCode(const std::exception& error) {
  if (const auto* engine_error = dynamic_cast<const ENUXTOREngineError*>(&error)) return engine_error->ErrorCode;
  return NUXTOR_OSUNKNOWN;
}

uint16_t TDataEngine::ConvertExceptionToCode(std::exception_ptr error) {
  // Rethrowing a null exception pointer is undefined behaviour, so it is answered first.
  if (!error) return NUXTOR_OSUNKNOWN;
  try {
    std::rethrow_exception(error);
  } catch (const ENUXTOREngineError& engine_error) {
    return engine_error.ErrorCode;
  } catch (...) {
    // Catches thrown values of any type, including those not derived from std::exception, which
    // the other overload cannot receive.
    return NUXTOR_OSUNKNOWN;
  }
}

std::string TDataEngine::TranslateErrorConstant(uint16_t code) { return std::string(ErrorConstantName(code)); }

std::string TDataEngine::TranslateRequestConstant(uint16_t code) { return std::string(RequestConstantName(code)); }

// ---- The process-wide engine ----------------------------------------------------

namespace {

// One of the file registry's lists as an engine list; clearing it frees
// every file object of the list under the registry's section.
class TRegistryFileList : public TEngineList {
 public:
  TRegistryFileList(TFileRegistry* registry, bool in_memory) : FRegistry(registry), FInMemory(in_memory) {}
  void Clear() override {
    if (FInMemory) {
      FRegistry->FreeMemoryFiles();
    } else {
      FRegistry->FreePhysicalFiles();
    }
  }

 private:
  // Borrowed, not owned: destroying this list leaves the registry and its files alone; only Clear
  // frees files.
  TFileRegistry* FRegistry;
  bool FInMemory;
};

TDataEngine* MakeProcessEngine() {
  // Built before the engine, so destroyed after it: the engine's last Reset
  // frees sessions whose tables close their files through the registry.
  TFileRegistry* registry = FileRegistry();
  static TDataEngine engine;
  // Installed while the engine is still inactive, as SetEngineList requires. Reset clears both
  // lists after the sessions are gone.
  engine.SetEngineList(TEngineListKind::PhysicalFiles, std::make_unique<TRegistryFileList>(registry, false));
  engine.SetEngineList(TEngineListKind::MemoryFiles, std::make_unique<TRegistryFileList>(registry, true));
  return &engine;
}

}  // namespace

TDataEngine* DataEngine() {
  // The static pointer makes the wiring run once, even with concurrent first calls. Repeating it
  // on an initialized engine would throw from SetEngineList.
  static TDataEngine* const engine = MakeProcessEngine();
  return engine;
}

}  // namespace nuxtor
