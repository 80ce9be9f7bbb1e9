// The connection thread's frame handling, replies, error replies and log
// entries, and the server sessions' binding and busy mark.
#include "engine/remote/server_thread.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_log.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/request_names.h"

namespace nuxtor {

namespace {

// These four codes are ordinary outcomes of data requests. LogException keeps them out of the log,
// while ProcessException still reports them to the client.
constexpr uint16_t kKeyOrRecordDeleted = 8708;
constexpr uint16_t kNoCurrentRecord = 8709;
constexpr uint16_t kRecordNotFound = 8710;
constexpr uint16_t kKeyViolation = 9729;

}  // namespace

// ---- TBaseSession -------------------------------------------------------------

TBaseSession::TBaseSession(int32_t session_id, bool is_admin) : FSessionID(session_id), FIsAdmin(is_admin) {}

TBaseSession::~TBaseSession() = default;

// Copies the client's details from the thread, so they must have been unpacked before this call.
// The thread pointer is not owned.
void TBaseSession::Connect(TBaseThread* thread) {
  FThread = thread;
  FUserAddress = thread->ClientAddress();
  // Disconnect clears FUserAddress but keeps this copy, which SessionDatabasePath needs to name
  // the memory folder.
  FLastAddress = thread->ClientAddress();
  FUserProcess = thread->ClientProcess();
  FUserThread = thread->ClientThread();
  FIsEncrypted = thread->ClientEncrypted();
  FLastConnected = NowDateTime();
}

// Ends the binding to the thread but keeps the user, the process and the last address with the
// session.
void TBaseSession::Disconnect() {
  FThread = nullptr;
  FLastConnected = NowDateTime();
  FUserAddress.clear();
  FIsEncrypted = false;
}

// Waits without a limit. The mark is not recursive: a thread that locks twice waits for itself,
// which is why nested callback requests take no lock.
void TBaseSession::Lock() {
  std::unique_lock lock(FLockMutex);
  FLockChanged.wait(lock, [this] { return !FLocked; });
  FLocked = true;
}

// False means the time ran out with the session still busy; the mark is then left as it was.
bool TBaseSession::TryLockFor(int32_t milliseconds) {
  std::unique_lock lock(FLockMutex);
  if (!FLockChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !FLocked; })) {
    return false;
  }
  FLocked = true;
  return true;
}

void TBaseSession::Unlock() {
  {
    std::lock_guard lock(FLockMutex);
    FLocked = false;
  }
  // Called after the mutex is released, so a woken waiter does not have to wait for it again.
  FLockChanged.notify_all();
}

// A snapshot: another thread may change the mark as soon as this returns.
bool TBaseSession::Locked() {
  std::lock_guard lock(FLockMutex);
  return FLocked;
}

namespace {

void SessionDatabasePath(void* client_data, std::string_view database_name, std::string& path) {
  auto* session = static_cast<TBaseSession*>(client_data);
  if (SameTextIgnoringCase(database_name, kMemoryDatabaseName)) {
    // Built from process and last address, so both decide which memory folder a session gets.
    path = MemoryFolderName(session->FUserProcess, session->FLastAddress);
    return;
  }
  // Fills in `path` when the user may see the database; otherwise the request fails with
  // NUXTOR_REMOTENODB.
  if (!session->FConfiguration->CheckForDatabase(session->FUserName, database_name, path)) {
    DataEngine()->RaiseError(NUXTOR_REMOTENODB, "", "", database_name, "", "", "", "", "", "", 0, 0);
  }
}

void SessionDatabaseRights(void* client_data, std::string_view database_name, uint32_t& rights) {
  auto* session = static_cast<TBaseSession*>(client_data);
  // The memory database carries full rights for every user, without asking the configuration.
  rights = SameTextIgnoringCase(database_name, kMemoryDatabaseName)
               ? kAllDatabaseRights
               : session->FConfiguration->GetDatabaseRights(session->FUserName, database_name);
}

// The rights of a database the client opened are those it was opened
// with; one the engine opened itself (a statement's source) is asked for.
void SessionCheckRights(void* client_data, TDataDirectory* database, TDatabaseRight right) {
  auto* session = static_cast<TBaseSession*>(client_data);
  uint32_t rights = 0;
  if (const TServerDatabase* entry = session->FObjects.EntryOf(database)) {
    rights = entry->Rights;
  } else {
    SessionDatabaseRights(client_data, database->GetName(), rights);
  }
  // `right` is a bit position, not a mask: right 3 tests the bit of value 8.
  if ((rights & (1u << right)) != 0) return;
  DataEngine()->RaiseError(NUXTOR_REMOTENOTAUTH, "", session->FUserName, database->GetName(), "", "", "", "", "", "",
                           0, 0);
}

}  // namespace

// FDataSession must already exist. The session's address is registered as the callbacks' client
// data, so the object must stay in place while they can be called.
void InstallSessionCallbacks(TBaseSession& session) {
  session.FDataSession->SetGetPathCallback(&session, SessionDatabasePath);
  session.FDataSession->SetGetRightsCallback(&session, SessionDatabaseRights);
  session.FDataSession->SetCheckRightsCallback(&session, SessionCheckRights);
}

// ---- TBaseThread: life of a connection ---------------------------------------------

TBaseThread::TBaseThread(TDatabaseServer* server, std::unique_ptr<TDataClientSocket> socket)
    : FDataServer(server), FSocket(std::move(socket)), FCodec(server->Engine()) {}

TBaseThread::~TBaseThread() = default;

void TBaseThread::CloseConnection() { FSocket->Close(); }

// The setting is in seconds: 180 gives 180000. It is read on each call, so a changed value applies
// from the next wait.
int32_t TBaseThread::TimeoutMs() const { return int32_t(FDataServer->Config().Timeout()) * 1000; }

// Sets the state of a connection whose client has not introduced itself: no session, no
// encryption, no compression.
void TBaseThread::Initialize() {
  FSession.reset();
  FCloseAfterSend = false;
  FClientAddress = FSocket->RemoteAddress();
  FClientProcess.clear();
  FClientThread = 0;
  FClientEncrypted = false;
  // Stands in until the client names its version, since error replies choose their layout by it.
  FClientVersion = kServerEngineVersion;
  FCodec.SetInitializingConnection(true);
  FCodec.SetIsEncrypted(false);
  FCodec.SetCompression(0);
  FCodec.SetRemoteEngineVersion(kServerEngineVersion);
  FCodec.SetIncomingLimit(kMaxRequestBeforeLogin);
  const TMD5Digest& digest = FDataServer->EncryptionDigest();
  FCodec.MakeEncryptData(digest.data(), static_cast<uint32_t>(digest.size()));
}

// Runs the connection from start to end: receive a request, process it, repeat until the socket is
// closed, then Reset. Exceptions in the loop are caught there and close the socket, so Reset still
// releases the user and session.
void TBaseThread::ClientExecute() {
  try {
    Initialize();
    while (FSocket->Connected()) {
      // The first request gets the shorter of the two waits, so a peer that connects and stays
      // silent is dropped sooner.
      const int32_t wait = FAwaitingFirstRequest ? std::min(kFirstRequestWaitMs, TimeoutMs()) : TimeoutMs();
      int32_t received = 0;
      try {
        received = Receive(wait);
      } catch (const std::exception& error) {
        Log(lcError, leNone, "Internal error receiving request [" + ErrorTextInCodePage(error) + "]");
        CloseConnection();
        break;
      }
      // Only 1 means a complete request; an idle time-out (0) and a broken or rejected frame (2)
      // both end the connection.
      if (received != 1) {
        CloseConnection();
        break;
      }
      FAwaitingFirstRequest = false;
      try {
        ProcessReceive();
      } catch (const std::exception& error) {
        LogException(error);
        Log(lcError, leNone, "Internal error processing request [" + ErrorTextInCodePage(error) + "]");
        CloseConnection();
      }
    }
    Reset();
  } catch (const std::exception& error) {
    Log(lcError, leNone, "Internal error [" + ErrorTextInCodePage(error) + "]");
  }
  FAwaitingFirstRequest = false;
  // Set last on both paths, after Reset has run or failed.
  FFinished = true;
}

void TBaseThread::Reset() {
  FCodec.FreeEncryptData();
  FCodec.ResetIncoming();
  FCodec.ResizeSendBuffer(0, true);
  FCodec.ResizeReceiveBuffer(0, true);
  FCloseAfterSend = false;
  FRequestCode = 0;
  // Logged before the session is let go, so the record still names it and its user.
  Log(lcInformation, leDisconnect, IsAdmin() ? "Admin connection closed" : "Connection closed");
  // The user's connection is released first because SessionUserName reads FSession. After a
  // DoLogout both steps are skipped.
  if (FCountedUser) {
    FDataServer->Config().DisconnectUser(SessionUserName());
    FCountedUser = false;
  }
  if (FSession) {
    // The session is disconnected rather than removed as in DoLogout, and DoReconnect can ask for
    // it again.
    FDataServer->DisconnectSession(FSession->FSessionID, this, IsAdmin());
    FSession.reset();
  }
}

// ---- Frames ------------------------------------------------------------------------------

int32_t TBaseThread::Receive(int32_t wait_ms) {
  // Returns 1 for a complete frame, 0 when nothing arrived in time, and 2 when the peer closed,
  // stalled midway or sent a rejected frame.
  FCodec.ResetIncoming();
  if (!FSocket->WaitForData(wait_ms)) return 0;
  for (;;) {
    const std::span<uint8_t> space = FCodec.IncomingSpace();
    const size_t count = FSocket->ReceiveSome(space.data(), space.size());
    if (count == 0) return 2;
    // A frame may arrive in pieces, so reading goes on until the codec calls it complete. Each
    // further piece gets a wait of its own.
    const TIncomingState state = FCodec.IncomingReceived(count);
    if (state == TIncomingState::Rejected) {
      // A frame of ours whose size breaks the limits: the sender hears why.
      if (FCodec.IncomingSigned()) ReplyToBadFrame();
      return 2;
    }
    if (state == TIncomingState::Complete) return 1;
    if (!FSocket->WaitForData(wait_ms)) return 2;
  }
}

void TBaseThread::ReplyToBadFrame() {
  // Cleared so that the log record does not name the previous request.
  FRequestCode = 0;
  Log(lcWarning, leNone, "Invalid request received, connection closed");
  DoInvalidRequest();
  Send();
}

bool TBaseThread::Send() {
  const std::span<const uint8_t> message = FCodec.OutgoingMessage();
  for (size_t sent = 0; sent < message.size();) {
    // The message goes out in steps of at most kRemoteBufferStep bytes. An empty message sends
    // nothing and counts as success.
    const size_t piece = std::min(message.size() - sent, kRemoteBufferStep);
    if (!FSocket->SendAll(message.data() + sent, piece, TimeoutMs())) return false;
    sent += piece;
  }
  return true;
}

void TBaseThread::ProcessReceive() {
  // Cleared for each request, or one without a reply would silence those after it.
  FNoReply = false;
  try {
    FCodec.BeginUnpack();
  } catch (const std::exception& error) {
    // A body that does not fit its header, or fails to inflate.
    ProcessException(error);
    // HandleReceive is never reached on this path, so the error reply is sent here before the
    // connection closes.
    Send();
    CloseConnection();
    FCodec.ShrinkBuffers();
    return;
  }
  FRequestCode = FCodec.ReplyHeader().ResultCode;
  const uint8_t compression = FCodec.ReplyHeader().ReplyCompression;
  // Values below 10 are used as they are, larger ones are divided by ten: 6 stays 6, and 60 also
  // gives 6.
  FCodec.SetCompression(compression < 10 ? compression : uint8_t(compression / 10));
  HandleReceive(FRequestCode, false);
  if (FSocket->Connected() && FRequestCode != kRequestPingCode && !FNoReply) {
    // The reply goes first and the close second, so a rejected client still learns the reason.
    if (!Send() || FCloseAfterSend) CloseConnection();
    FCodec.SetInitializingConnection(false);
  }
  FCodec.ShrinkBuffers();
}

// ---- Interim callbacks -----------------------------------------------------------------

bool TBaseThread::SendCallback(uint16_t callback_type, const std::function<void()>& pack, bool two_way) {
  // A nested request cannot start a callback of its own; it gets false and nothing is sent.
  if (FInCallback || !FSocket->Connected()) return false;
  // The callback packs and receives through the same codec, so the outer request's state is set
  // aside and put back on every way out, exceptions included.
  TRemoteCodec::TSavedRequest saved = FCodec.SaveRequest();
  bool answered = false;
  try {
    BeginReply(NUXTOR_REMOTECALLBACK);
    FCodec.PackU16(callback_type);
    if (pack) pack();
    EndReply();
    if (!Send()) {
      CloseConnection();
    } else if (two_way) {
      // A one-way callback returns false even when it was sent; true means the client answered.
      answered = ReceiveCallback() == 1;
    }
  } catch (...) {
    FInCallback = false;
    FCodec.RestoreRequest(std::move(saved));
    throw;
  }
  FCodec.RestoreRequest(std::move(saved));
  return answered;
}

// Waits for the client's answer and serves the few requests it may send in between. Returns 1 for
// the answer, 0 for a time-out or closed socket, and 2 for a broken frame or body.
int32_t TBaseThread::ReceiveCallback() {
  constexpr uint16_t kCallbackResponse = 780;
  for (;;) {
    if (!FSocket->Connected()) return 0;
    const int32_t received = Receive(TimeoutMs());
    if (received != 1) return received;
    try {
      FCodec.BeginUnpack();
    } catch (const std::exception&) {
      return 2;
    }
    const uint16_t code = FCodec.ReplyHeader().ResultCode;
    const uint8_t compression = FCodec.ReplyHeader().ReplyCompression;
    FCodec.SetCompression(compression < 10 ? compression : uint8_t(compression / 10));
    if (code == kCallbackResponse) return 1;
    // Log records take their code from FRequestCode, so the nested code replaces the outer one
    // while it is served.
    const uint16_t outer_code = FRequestCode;
    FRequestCode = code;
    // Just these codes are allowed while the outer request is unfinished. Passing true makes
    // HandleReceive skip the session lock, which the outer request already holds.
    if (code == kRequestPingCode || code == 80 || code == 90 || code == 100) {
      FInCallback = true;
      HandleReceive(code, true);
      FInCallback = false;
    } else {
      DoInvalidRequest();
    }
    FRequestCode = outer_code;
    if (!FSocket->Connected()) return 0;
    // HandleReceive and DoInvalidRequest only pack, so the nested reply is sent here. A ping has
    // none.
    if (code != kRequestPingCode && !Send()) CloseConnection();
  }
}

// ---- Replies -------------------------------------------------------------------------------

void TBaseThread::BeginReply(uint16_t result_code) {
  FCodec.SetRequestCode(result_code);
  FCodec.BeginPack();
}

// Packs eight strings and, for clients that know them, the line and column. The order is part of
// the reply's format, and DoInvalidRequest packs the same shape with empty values.
void TBaseThread::PackException(const std::exception& error) {
  if (const auto* engine_error = dynamic_cast<const ENUXTOREngineError*>(&error)) {
    // Sends the bare table name: with extension ".dat", "/data/orders.dat" becomes "orders". A
    // name no longer than the extension is left whole.
    std::string table = std::filesystem::path(engine_error->ErrorTableName).filename().string();
    const std::string& extension = FDataServer->Engine()->DataExtension();
    if (table.size() > extension.size() &&
        SameTextIgnoringCase(std::string_view(table).substr(table.size() - extension.size()), extension)) {
      table.resize(table.size() - extension.size());
    }
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorUserName));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorDatabaseName));
    FCodec.PackString(Utf8ToAnsi(table));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorFieldName));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorIndexName));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorMessage));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorProcedureName));
    FCodec.PackString(Utf8ToAnsi(engine_error->ErrorEventName));
    if (FClientVersion >= kVersionErrorPosition) {
      FCodec.PackI32(engine_error->ErrorLine);
      FCodec.PackI32(engine_error->ErrorColumn);
    }
    return;
  }
  // An exception from outside the engine has only a message. Five empty strings go before it and
  // two after, so it lands in the same sixth place as ErrorMessage.
  for (int i = 0; i < 5; ++i) FCodec.PackString("");
  FCodec.PackString(error.what());
  FCodec.PackString("");
  FCodec.PackString("");
  if (FClientVersion >= kVersionErrorPosition) {
    FCodec.PackI32(0);
    FCodec.PackI32(0);
  }
}

void TBaseThread::LogException(const std::exception& error, std::string_view info) {
  if (const auto* engine_error = dynamic_cast<const ENUXTOREngineError*>(&error)) {
    const uint16_t code = engine_error->ErrorCode;
    if (code == kKeyOrRecordDeleted || code == kNoCurrentRecord || code == kRecordNotFound || code == kKeyViolation) {
      return;
    }
  }
  std::string text = "Engine error [" + ErrorTextInCodePage(error) + "]";
  if (!info.empty()) text += " Additional info [" + std::string(info) + "]";
  Log(lcError, leNone, text);
}

// Logs the error, then packs a reply with the engine's code, or NUXTOR_REMOTEUNKNOWN for other
// exceptions. Sending is left to the caller.
void TBaseThread::ProcessException(const std::exception& error, std::string_view info) {
  LogException(error, info);
  const auto* engine_error = dynamic_cast<const ENUXTOREngineError*>(&error);
  BeginReply(engine_error ? engine_error->ErrorCode : NUXTOR_REMOTEUNKNOWN);
  PackException(error);
  EndReply();
}

void TBaseThread::DoInvalidRequest() {
  BeginReply(NUXTOR_REMOTEINVREQUEST);
  for (int i = 0; i < 8; ++i) FCodec.PackString("");
  if (FClientVersion >= kVersionErrorPosition) {
    FCodec.PackI32(0);
    FCodec.PackI32(0);
  }
  EndReply();
}

// On false the error reply is already packed, so the caller must return without packing another.
// CheckSessionUser follows the same rule.
bool TBaseThread::CheckSession() {
  if (FSession) return true;
  DoInvalidRequest();
  return false;
}

bool TBaseThread::CheckSessionUser() {
  if (FSession && !SessionUserName().empty()) return true;
  DoInvalidRequest();
  return false;
}

// Empty both without a session and before the login, which is how DoLogin and CheckSessionUser
// tell that no user is logged in.
std::string TBaseThread::SessionUserName() const { return FSession ? FSession->FUserName : std::string(); }

void TBaseThread::Log(uint8_t category, uint8_t event_type, std::string_view text, int32_t session_id,
                      const std::string* user_name) {
  TDataLogRecord record;
  record.DateTime = NowDateTime();
  record.Category = category;
  record.EventType = event_type;
  // The texts are cut to the widths of the 416-byte record: 255, 60, 30 and 30.
  record.Text = std::string(text.substr(0, 255));
  record.ServerVersion = kServerEngineVersion;
  record.ClientVersion = FClientVersion;
  record.ClientAddress = FClientAddress.substr(0, 60);
  record.ClientEncrypted = FClientEncrypted;
  // An explicit name wins over the session's, for a failed login whose session has no user yet.
  record.ClientUser = (user_name ? *user_name : SessionUserName()).substr(0, 30);
  record.RequestCode = FRequestCode;
  record.RequestName = std::string(RequestConstantName(FRequestCode).substr(0, 30));
  record.ClientThread = FClientThread;
  // A negative ID selects the current session, or 0 when there is none.
  record.ClientSession = session_id >= 0 ? session_id : (FSession ? FSession->FSessionID : 0);
  FDataServer->LogEvent(record);
}

}  // namespace nuxtor
