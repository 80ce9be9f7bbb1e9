/*
 * Runs the client's side of a remote connection: connecting, logging in, exchanging requests and
 * replies, reconnecting after a loss and keeping the link alive with pings. A typical request goes
 * through Exchange, which takes the session lock, packs into the codec, sends, receives, answers
 * server callbacks and only then reads the reply. The ping thread shares the codec and socket with
 * the caller's thread, so each request must hold the session lock through a TRequestScope. A lost
 * connection keeps the session number and token, which lets Reconnect resume the server session,
 * while Connect starts a new one.
 */
#include "engine/storage/remote_session.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/request_names.h"

namespace nuxtor {

// ---- The owner's link ----------------------------------------------------------

void TRemoteSessionDeleter::operator()(TRemoteSession* remote) const { delete remote; }

// The remote session is made on first use and owned by the data session from then on.
TRemoteSession& TDataSession::Remote() {
  if (!FRemoteSession) FRemoteSession.reset(new TRemoteSession(this));
  return *FRemoteSession;
}

// ---- Keep-alive thread ---------------------------------------------------------

// Sleeps on its event until the ping timer wakes it, then sends one ping.
class TPingThread {
 public:
  explicit TPingThread(TRemoteSession& session) : FDataSession(session), FThread([this] { Execute(); }) {}
  // The flag is set before the event, so the woken thread sees it and leaves. The join waits for a
  // ping already under way, which needs the session lock: whoever destroys this object must not
  // hold it.
  ~TPingThread() {
    FTerminated = true;
    FEvent.Set();
    FThread.join();
  }
  TPingThread(const TPingThread&) = delete;
  TPingThread& operator=(const TPingThread&) = delete;

  void Ping() { FEvent.Set(); }

 private:
  void Execute() {
    // Keep-alive must never compete with the application's own work.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    while (!FTerminated) {
      // The flag is tested again after the wait because the destructor wakes the thread through
      // the same event, and that wake must not send a ping.
      if (!FEvent.Wait(OSInfinite) || FTerminated) break;
      FDataSession.SendPing();
    }
  }

  TRemoteSession& FDataSession;
  TEvent FEvent;  // auto-reset: one wake per ping
  std::atomic<bool> FTerminated{false};
  std::thread FThread;  // last: starts once the members above exist
};

// ---- Request scope ----------------------------------------------------------------

// StartRemoteRequest now, EndRemoteRequest on every way out.
class TRemoteSession::TRequestScope {
 public:
  explicit TRequestScope(TRemoteSession& session) : FSession(session) { FSession.StartRemoteRequest(); }
  // Runs while an exception unwinds too, so the lock is released after a failure. The reply reader
  // only borrows the receive buffer, which is shrunk here: read the reply's items before the scope
  // ends.
  ~TRequestScope() { FSession.EndRemoteRequest(); }
  TRequestScope(const TRequestScope&) = delete;
  TRequestScope& operator=(const TRequestScope&) = delete;

 private:
  TRemoteSession& FSession;
};

namespace {

// Whole 8-byte blocks; a sum that already is one stays.
size_t RoundUpToBlock(size_t size) { return (size + 7) / 8 * 8; }

// Name and process number are joined without a separator: "host" and 42 give "host42".
std::string ClientProcess() { return OSGetComputerName() + std::to_string(OSGetProcessID()); }

// Days since 1899-12-30 in local time, for trace records.
double LocalDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double utc = OSUTCDateTime();
  // tm_gmtoff is the offset in seconds east of UTC, so one hour ahead adds 3600 / 86400, about
  // 0.0417 of a day.
  return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}

}  // namespace

// SendReceive asks this before repeating a request that went out whole but got no reply. List a
// code only if the server can carry it out twice without harm; a code left out falls to the
// default and is not repeated.
bool RequestChangesNothing(uint16_t request_code) {
  switch (request_code) {
    case 1:                                // ping
    case 50: case 132: case 180:           // table names, backup info, index name
    case 190: case 200: case 210: case 220:  // positioning
    case 230: case 240: case 250: case 260:  // record reads
    case 330: case 340: case 350: case 360:  // refresh, bookmark, find, locate
    case 370: case 380:                    // ranges
    case 440: case 450: case 451:          // header, existence, size
    case 670: case 700: case 710: case 770:  // BLOB reads, text-index and filter info
    case 850: case 890: case 900: case 901: case 940: case 941: case 950: case 951: case 990: case 991:
    case 1000: case 1040: case 1060: case 1070: case 1080: case 1090: case 1100:
    case 1130: case 1140: case 1150: case 1160: case 1170: case 1171: case 1180: case 1181:
    case 1190: case 1200: case 1210: case 1240: case 1250:
    case 1270: case 1280: case 1290: case 1300: case 1310: case 1320: case 1330:  // block reads
      return true;
    default:
      return false;
  }
}

// ---- Construction and settings ---------------------------------------------------

TRemoteSession::TRemoteSession(TDataSession* owner) : FOwner(owner), FCodec(owner->GetDataEngine()) {
  // Starts from the peer version the owner already holds; SetConnectionParams replaces it with the
  // one the server reports.
  FCodec.SetRemoteEngineVersion(FOwner->FRemoteEngineVersion);
}

TRemoteSession::~TRemoteSession() {
  // A session that ends in the normal way logs out, so the server drops its
  // session (and whatever it held) at once instead of keeping it for a
  // reconnection that never comes. A lost connection is not reopened for it:
  // that session waits on the server as a killed client's does.
  if (FOwner->FConnected) Logout();
  // Needed even after Logout, which returns early when nobody is logged in or may not have been
  // called at all. The ping thread has to be gone before the socket and codec it uses are
  // destroyed.
  StopPinging();
  Disconnect();
}

void TRemoteSession::SetPort(int32_t port) {
  // A port given while connected is ignored, so the stored port stays the one in use.
  if (!FOwner->FConnected) FOwner->FPort = port;
}

bool TRemoteSession::IsRemote() const { return FOwner->FIsRemote; }

std::string TRemoteSession::RemoteLocation() const {
  return FOwner->FHost.empty() ? FOwner->FAddress : FOwner->FHost;
}

TRemoteEndpoint TRemoteSession::Endpoint() const {
  return TRemoteEndpoint{FOwner->FHost, FOwner->FAddress, FOwner->FPort, FService, FTimeOut};
}

// Callers count on this not returning: several have no way to go on after it, and they disconnect
// first where the link is no longer usable.
void TRemoteSession::RaiseRemote(uint16_t code, std::string_view user_name) {
  FOwner->GetDataEngine()->RaiseError(code, RemoteLocation(), user_name, "", "", "", "", "", "", "", 0, 0);
}

std::string TRemoteSession::GetRemoteEngineVersion() const {
  const int64_t version = FOwner->FRemoteEngineVersion;
  std::string text = std::to_string(version / 10000);
  // Adding 10000 keeps the leading zeros of the decimals: 40900 gives 10900, then "0900", trimmed
  // to "09", so the text is "4.09". For 43200 the result is "4.32", and 40000 leaves no decimals
  // and is padded from "4." to "4.00".
  std::string decimals = std::to_string(10000 + version % 10000).substr(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  // Always a separator, so that the padding lands among the decimals.
  text += "." + decimals;
  while (text.size() < 4) text += '0';
  return text + " Build " + std::to_string(FOwner->FRemoteEngineBuildNumber);
}

void TRemoteSession::SetLoginCallback(void* client_data, TLoginCallback callback) {
  // In this and the setters below, client_data is kept as given and handed back on each call, so
  // it must stay valid as long as the callback is set. A null callback switches the notification
  // off.
  FLoginData = client_data;
  FLoginCallback = callback;
}
void TRemoteSession::SetTimeoutCallback(void* client_data, TTimeoutCallback callback) {
  FTimeoutData = client_data;
  FTimeoutCallback = callback;
}
void TRemoteSession::SetSendCallback(void* client_data, TProgressCallback callback) {
  FSendData = client_data;
  FSendCallback = callback;
}
void TRemoteSession::SetReceiveCallback(void* client_data, TProgressCallback callback) {
  FReceiveData = client_data;
  FReceiveCallback = callback;
}
void TRemoteSession::SetTraceCallback(void* client_data, TTraceCallback callback) {
  FTraceData = client_data;
  FTraceCallback = callback;
}
void TRemoteSession::SetReconnectCallback(void* client_data, TReconnectCallback callback) {
  FReconnectData = client_data;
  FReconnectCallback = callback;
}
void TRemoteSession::SetProcedureProgressCallback(void* client_data, TProcedureProgressCallback callback) {
  FProcedureProgressData = client_data;
  FProcedureProgressCallback = callback;
}

void TRemoteSession::DoProcedureProgress(std::string_view status, uint16_t percent, bool& abort) {
  // Without a callback `abort` keeps the value it came with, and Receive sends that value back to
  // the server as the answer.
  if (FProcedureProgressCallback != nullptr) FProcedureProgressCallback(FProcedureProgressData, status, percent, abort);
}

// ---- Callbacks ------------------------------------------------------------------

bool TRemoteSession::DoTimeout() {
  if (FTimeoutCallback == nullptr) return false;
  // Starts as false, so a callback that does not touch it ends the wait.
  bool stay_connected = false;
  FTimeoutCallback(FTimeoutData, stay_connected);
  return stay_connected;
}

void TRemoteSession::DoSendProgress(int32_t bytes, uint8_t percent) {
  // FPinging is set from the timer's tick until SendPing ends, which keeps the ping thread from
  // reporting progress for a ping.
  if (FSendCallback != nullptr && !FPinging) FSendCallback(FSendData, bytes, percent);
}

void TRemoteSession::DoReceiveProgress(int32_t bytes, uint8_t percent) {
  if (FReceiveCallback != nullptr && !FPinging) FReceiveCallback(FReceiveData, bytes, percent);
}

void TRemoteSession::DoTrace(TTraceEventType type, uint32_t elapsed) {
  // Unlike progress, traces are not held back for pings, so this callback can run on the ping
  // thread with the session lock held.
  if (!FTracing || FTraceCallback == nullptr) return;
  TDataTraceRecord record;
  record.DateTime = LocalDateTime();
  record.EventType = type;
  record.ElapsedTime = elapsed;
  record.RemoteEncryption = FOwner->FIsEncrypted;
  record.RemoteCompression = FCodec.GetCompression();
  record.RemoteHost = FOwner->FHost;
  record.RemoteAddress = FOwner->FAddress;
  record.RemotePort = FOwner->FPort;
  record.RemoteService = FService;
  record.RemoteUser = FUserName;
  if (type == teRequest) {
    record.RemoteRequestID = FCodec.LastRequestHeader().RequestCode;
    record.RemoteRequestName = std::string(RequestConstantName(record.RemoteRequestID));
    record.RemoteRequestSize = FCodec.LastRequestHeader().TotalRequestSize;
  } else if (type == teReply) {
    record.RemoteReplyResultID = FCodec.GetResultCode();
    record.RemoteReplySize = FCodec.ReplyHeader().TotalReplySize;
  }
  record.RemoteReplyResultName = TDataEngine::TranslateErrorConstant(record.RemoteReplyResultID);
  try {
    FTraceCallback(FTraceData, record);
  } catch (...) {
    // A failing trace must never break the request it reports.
  }
}

// ---- Connection ------------------------------------------------------------------

void TRemoteSession::OpenConnection() {
  // FConnected turns true only once the socket is connected. When connecting fails it is still
  // false, so Disconnect just drops the socket, without a teDisconnect trace.
  FSocket = FOwner->GetDataEngine()->CreateRemoteConnection();
  try {
    FSocket->Connect(Endpoint());
  } catch (const ENUXTOREngineError& error) {
    Disconnect();
    // A build without a client says so rather than blaming the server.
    if (error.ErrorCode == NUXTOR_UNSUPPORTED) throw;
    RaiseRemote(NUXTOR_REMOTECONNECT);
  } catch (...) {
    Disconnect();
    RaiseRemote(NUXTOR_REMOTECONNECT);
  }
  FOwner->FConnected = true;
}

void TRemoteSession::Connect() {
  if (FOwner->FConnected) return;
  FReconnectStopAsking = false;
  const uint32_t start = OSGetTickCount();
  // Forgetting the session number and token is what makes this a new server session; Reconnect
  // keeps both.
  FRemoteID = 0;
  FReconnectToken.clear();
  OpenConnection();
  DoTrace(teConnect, OSCalcElapsedTime(start, OSGetTickCount()));
  try {
    // The cipher state is made even for a connection that is not enciphered, because the login
    // block and the reconnection token are enciphered separately from the messages.
    FEncryptDigest = MD5String(FOwner->FEncryptPassword);
    FCodec.MakeEncryptData(FEncryptDigest.data(), static_cast<uint32_t>(FEncryptDigest.size()));
  } catch (...) {
    Disconnect();
    RaiseRemote(NUXTOR_REMOTECONNECT);
  }
  FCodec.SetIsEncrypted(FOwner->FIsEncrypted);
  // The first exchange travels plain, since it is what tells the server whether the connection is
  // enciphered. The flag is cleared on both ways out; left set, later messages would stay plain
  // too.
  FCodec.SetInitializingConnection(true);
  try {
    SetConnectionParams();
  } catch (...) {
    FCodec.SetInitializingConnection(false);
    throw;
  }
  FCodec.SetInitializingConnection(false);
}

void TRemoteSession::SetConnectionParams() {
  TRequestScope scope(*this);
  // The version of a peer not yet heard from: nothing sized by it.
  FCodec.SetRemoteEngineVersion(0);
  SetRequestCode(kRequestConnectParams);
  FCodec.BeginPack();
  FCodec.PackI64(kClientEngineVersion);
  FCodec.PackBool(FOwner->FIsEncrypted);
  FCodec.PackString(ClientProcess());
  FCodec.PackI32(kClientThreadValue);
  FCodec.EndPack();
  Send();
  uint16_t callback_type = 0;
  Receive(callback_type);
  if (GetResultCode() != 0) {
    // The code is taken before Disconnect, which resets the codec's incoming state.
    const uint16_t code = GetResultCode();
    Disconnect();
    RaiseRemote(code);
  }
  // Items carry no names, so they must be read in exactly this order: session number, version,
  // then the build number from 4.23 on. A 4.20 peer (42000) sends no build number; reading one
  // would take the next item in its place.
  FRemoteID = FCodec.UnpackI32();
  const int64_t version = FCodec.UnpackI64();
  FOwner->FRemoteEngineVersion = version;
  FCodec.SetRemoteEngineVersion(version);
  FOwner->FRemoteEngineBuildNumber = version >= kVersionBuildNumber ? FCodec.UnpackI32() : 0;
  if (FCodec.RemainingReplySize() > 0) FCodec.SkipUnpack();  // the server's identification
}

void TRemoteSession::Disconnect() {
  // May be called in any state, and a second call finds nothing left to close. Session number,
  // token and login state are kept for Reconnect. The partial reply is dropped, since its
  // remaining bytes cannot arrive on another connection.
  if (FOwner->FConnected) {
    if (FSocket) FSocket->Disconnect();
    DoTrace(teDisconnect, 0);
    FOwner->FConnected = false;
  }
  FSocket.reset();
  FReceiving = false;
  FCodec.ResetIncoming();
}

void TRemoteSession::Reconnect() {
  // The callers here already hold the session lock for the request that met the lost connection,
  // which is why SetReconnectionParams opens no request scope of its own.
  if (FOwner->FConnected) return;
  const uint32_t start = OSGetTickCount();
  OpenConnection();
  DoTrace(teReconnect, OSCalcElapsedTime(start, OSGetTickCount()));
  // The cipher state from Connect normally survives a lost connection; it is made here only if
  // there is none yet.
  if (!FCodec.HasEncryptData()) {
    FEncryptDigest = MD5String(FOwner->FEncryptPassword);
    FCodec.MakeEncryptData(FEncryptDigest.data(), static_cast<uint32_t>(FEncryptDigest.size()));
    FCodec.SetIsEncrypted(FOwner->FIsEncrypted);
  }
  FCodec.SetInitializingConnection(true);
  try {
    SetReconnectionParams();
  } catch (...) {
    FCodec.SetInitializingConnection(false);
    throw;
  }
  FCodec.SetInitializingConnection(false);
}

void TRemoteSession::SetReconnectionParams() {
  // The interrupted request goes out again as it was once this is done.
  TRemoteCodec::TSavedRequest saved = FCodec.SaveRequest();
  SetRequestCode(kRequestReconnect);
  FCodec.BeginPack();
  FCodec.PackI64(kClientEngineVersion);
  // Names the server session to resume, as numbered in the reply to Connect.
  FCodec.PackI32(FRemoteID);
  FCodec.PackBool(FOwner->FIsEncrypted);
  FCodec.PackString(ClientProcess());
  FCodec.PackI32(kClientThreadValue);
  if (!FReconnectToken.empty()) {
    // Each token proves the session once; the reply brings the next.
    std::vector<uint8_t> token = std::move(FReconnectToken);
    // A moved-from vector has no guaranteed content; clearing it makes sure that the token counts
    // as used.
    FReconnectToken.clear();
    // Enciphered by hand, because the message around it goes out plain while the connection is
    // being set up.
    FCodec.EncipherBlock(token.data(), static_cast<uint32_t>(token.size()));
    FCodec.Pack(token.data(), token.size());
  }
  FCodec.EndPack();
  uint16_t callback_type = 0;
  try {
    Send();
    Receive(callback_type);
  } catch (...) {
    // Put back after a failure as well, so that the send buffer holds the caller's request again
    // and not the reconnection message.
    FCodec.RestoreRequest(std::move(saved));
    throw;
  }
  // The saved copy holds only outgoing state, so the result code and the token can still be read
  // from the reply afterwards.
  FCodec.RestoreRequest(std::move(saved));
  if (GetResultCode() != 0) {
    const uint16_t code = GetResultCode();
    Disconnect();
    RaiseRemote(code);
  }
  UnpackReconnectToken();
}

void TRemoteSession::UnpackReconnectToken() {
  // A reply without a further item brings no token, and whatever FReconnectToken holds stays as it
  // is.
  if (FCodec.RemainingReplySize() <= 0) return;
  std::vector<uint8_t> token;
  FCodec.UnpackBytes(token);
  if (token.size() != kReconnectTokenSize) return;  // not ours to use
  FCodec.DecipherBlock(token.data(), static_cast<uint32_t>(token.size()));
  FReconnectToken = std::move(token);
}

bool TRemoteSession::CheckReconnect(bool& continue_reconnect, bool& stop_asking) {
  // False means nobody was asked, and HandleReconnect then reconnects without consent.
  if (FReconnectCallback == nullptr) return false;
  FReconnectCallback(FReconnectData, continue_reconnect, stop_asking);
  return true;
}

void TRemoteSession::HandleReconnect() {
  if (FReconnectStopAsking) throw EAbort();
  bool continue_reconnect = true;
  bool stop_asking = FReconnectStopAsking;
  if (CheckReconnect(continue_reconnect, stop_asking)) {
    // The wish not to be asked again lasts only together with a refusal: later calls then raise
    // EAbort at once, until Connect clears the flag. If the callback agrees to reconnect, the flag
    // is cleared below and the next loss asks again.
    FReconnectStopAsking = stop_asking;
    if (!continue_reconnect) throw EAbort();
    FReconnectStopAsking = false;
  }
  Reconnect();
}

void TRemoteSession::CheckForConnection(bool interactive) {
  // `interactive` is false for the ping thread, which must not run the application's reconnect
  // callback.
  if (FOwner->FConnected) return;
  if (interactive)
    HandleReconnect();
  else
    Reconnect();
}

// ---- Login and logout --------------------------------------------------------------

bool TRemoteSession::DoLogin() {
  // Stored credentials are used without asking only if both are filled; an empty password leads to
  // the callback. The callback writes straight into the members, and false from it gives up the
  // login.
  if (!FUserName.empty() && !FPassword.empty()) return true;
  if (FLoginCallback == nullptr) return false;
  return FLoginCallback(FLoginData, FUserName, FPassword);
}

void TRemoteSession::PackLoginBlock() {
  // Layout: length byte, name, length byte, password, zeros. A name of 3 and a password of 6 bytes
  // need 11, rounded up to 16, so 5 zeros follow. Whole blocks matter because the cipher leaves a
  // tail shorter than 8 bytes plain.
  const size_t block_size = RoundUpToBlock(FUserName.size() + FPassword.size() + 2);
  std::vector<uint8_t> block(block_size, 0);
  // Cut to what one length byte can hold. The block was sized from the full lengths, so the
  // shortened texts still fit.
  const size_t user_length = std::min<size_t>(FUserName.size(), 255);
  const size_t password_length = std::min<size_t>(FPassword.size(), 255);
  block[0] = static_cast<uint8_t>(user_length);
  std::copy_n(FUserName.begin(), user_length, block.begin() + 1);
  block[1 + user_length] = static_cast<uint8_t>(password_length);
  std::copy_n(FPassword.begin(), password_length, block.begin() + 2 + static_cast<ptrdiff_t>(user_length));
  FCodec.EncipherBlock(block.data(), static_cast<uint32_t>(block.size()));
  FCodec.PackI32(static_cast<int32_t>(block_size));
  FCodec.Pack(block.data(), block.size());
}

void TRemoteSession::Login() {
  int failures = 0;
  for (;;) {
    if (!DoLogin()) {
      Disconnect();
      RaiseRemote(NUXTOR_REMOTEINVLOGIN, FUserName);
    }
    // The result is carried out of the scope so that StartPinging runs without the session lock.
    // It may wait for an old ping thread, and that thread could itself be waiting for the lock.
    uint16_t result = 0;
    {
      TRequestScope scope(*this);
      SetRequestCode(kRequestLogin);
      FCodec.BeginPack();
      PackLoginBlock();
      FCodec.EndPack();
      Send();
      uint16_t callback_type = 0;
      Receive(callback_type);
      result = GetResultCode();
      if (result == 0) {
        FOwner->FLoggedIn = true;
        UnpackReconnectToken();
      }
    }
    if (result == 0) {
      StartPinging();
      return;
    }
    if (result != NUXTOR_REMOTEINVLOGIN) {
      Disconnect();
      RaiseRemote(result, FUserName);
    }
    // Emptying both makes the next round ask the callback instead of sending the refused pair
    // again. Without a callback, the next DoLogin fails and ends the loop.
    FUserName.clear();
    FPassword.clear();
    if (++failures == 3) {
      Disconnect();
      RaiseRemote(NUXTOR_REMOTEINVLOGIN, FUserName);
    }
  }
}

void TRemoteSession::Logout() {
  if (!FOwner->FLoggedIn) return;
  // Before the request scope, for the ping thread may need the session lock to finish.
  StopPinging();
  try {
    TRequestScope scope(*this);
    CheckForConnection(true);
    SetRequestCode(kRequestLogout);
    FCodec.BeginPack();
    FCodec.EndPack();
    try {
      Send();
    } catch (const EAbort&) {
      throw;
    } catch (...) {
      // Reconnecting puts the logout request back into the send buffer, so it can be sent again
      // unchanged. No reply is awaited: once the request is out, the connection is closed.
      HandleReconnect();
      Send();
    }
    FOwner->FLoggedIn = false;
    FReconnectToken.clear();
    Disconnect();
  } catch (...) {
    // Logging out never fails for the caller; a session left over is
    // dropped by the server's sweep.
  }
}

void TRemoteSession::SetSessionParams() {
  if (!IsRemote()) return;
  Exchange(
      kRequestSessionParamsCode,
      [&] {
        // The server has to read these items in the same order and widths, as nothing in the
        // message names them.
        FCodec.PackBool(FOwner->GetForceBufferFlush());
        FCodec.PackBool(FOwner->GetStrictChangeDetection());
        FCodec.PackU8(FOwner->GetLockRetries());
        FCodec.PackU16(FOwner->GetLockWait());
        FCodec.PackU8(static_cast<uint8_t>(FOwner->GetLockProtocol()));
        FCodec.PackU16(FOwner->GetProgress());
      },
      [] {});
}

void TRemoteSession::RemoveAllRemoteMemoryTables() {
  if (!IsRemote() || FOwner->FRemoteEngineVersion < kVersionMemoryTables) return;
  Exchange(kRequestDeleteAllMemoryTables, [&] { FCodec.PackString(OSGetComputerName()); }, [] {});
}

// ---- Request exchange -------------------------------------------------------------

void TRemoteSession::StartRemoteRequest() { FOwner->FSessionLock.lock(); }

void TRemoteSession::EndRemoteRequest() {
  // Shrunk while the lock is still held, since the ping thread packs into the same buffers.
  FCodec.ShrinkBuffers();
  FOwner->FSessionLock.unlock();
}

bool TRemoteSession::SocketConnected() const { return FSocket != nullptr && FSocket->Connected(); }

bool TRemoteSession::WaitForData(int32_t milliseconds) {
  // False stands for both a time-out and a missing connection; ask SocketConnected to tell them
  // apart.
  return SocketConnected() && FSocket->WaitForData(milliseconds);
}

bool TRemoteSession::InternalSend() {
  // Every failure comes back as false, an exception from the progress callback included; closing
  // the connection is left to the caller.
  try {
    FSendStart = OSGetTickCount();
    DoSendProgress(0, 0);
    const std::span<const uint8_t> message = FCodec.OutgoingMessage();
    const size_t total = message.size();
    const uint32_t step = FOwner->GetProgressPercent();
    size_t sent = 0;
    uint32_t reported = 0;
    while (SocketConnected() && sent < total) {
      const size_t piece = std::min(total - sent, kRemoteBufferStep);
      FSocket->Send(message.data() + sent, piece);
      sent += piece;
      const uint32_t percent = static_cast<uint32_t>(sent * 100 / total);
      // Reports come at least `step` points apart. With 200,000 bytes and a step of 10, the
      // 65,536-byte pieces reach 32, 65 and 98 percent and are reported; the last piece is only 2
      // points further, so the call after the loop reports the 100.
      if (percent >= reported + step) {
        DoSendProgress(static_cast<int32_t>(sent), static_cast<uint8_t>(percent));
        reported = percent;
      }
    }
    // The loop also ends when the socket drops, so a short count means that the message did not go
    // out whole.
    if (sent != total) return false;
    DoSendProgress(static_cast<int32_t>(total), 100);
    DoTrace(teRequest, OSCalcElapsedTime(FSendStart, OSGetTickCount()));
    return true;
  } catch (...) {
    return false;
  }
}

int32_t TRemoteSession::InternalReceive() {
  // Returns 1 for a complete, unpacked reply, 0 for a time-out and 2 for a lost connection or an
  // unusable reply. After 0 FReceiving stays true, so the next call continues the same reply; 1
  // and 2 clear it.
  try {
    const uint32_t start = OSGetTickCount();
    const int32_t wait = static_cast<int32_t>(FTimeOut) * 1000;
    if (!FReceiving) {
      FCodec.ResetIncoming();
      FReceiving = true;
    }
    if (!SocketConnected()) {
      FReceiving = false;
      return 2;
    }
    if (!FSocket->WaitForData(wait)) return 0;
    // Only at the start of a reply, not when a call resumes one after a time-out.
    if (FCodec.IncomingReceivedSize() == 0) DoReceiveProgress(0, 0);
    const uint32_t step = FOwner->GetProgressPercent();
    uint32_t reported = 0;
    for (;;) {
      // The space never exceeds what this message still lacks, so bytes of a following message
      // stay in the socket.
      const std::span<uint8_t> space = FCodec.IncomingSpace();
      const size_t count = FSocket->ReceiveSome(space.data(), space.size());
      if (count == 0) {
        FReceiving = false;
        return 2;  // the peer closed inside the reply
      }
      const TIncomingState state = FCodec.IncomingReceived(count);
      if (state == TIncomingState::Rejected) {
        FReceiving = false;
        return 2;
      }
      const int32_t total = FCodec.IncomingTotalSize();
      // The total is 0 until the header has delivered it, so there is no percentage to work out
      // before that. The complete state is left to the 100 percent report after the loop.
      if (total > 0) {
        const uint32_t percent = static_cast<uint32_t>(FCodec.IncomingReceivedSize() * 100 / static_cast<size_t>(total));
        if (percent >= reported + step && state != TIncomingState::Complete) {
          DoReceiveProgress(static_cast<int32_t>(FCodec.IncomingReceivedSize()), static_cast<uint8_t>(percent));
          reported = percent;
        }
      }
      if (state == TIncomingState::Complete) break;
      // Every wait inside the reply is bounded as well; the partial reply
      // stays for the next call when the time-out callback asks to wait.
      if (!FSocket->WaitForData(wait)) return 0;
    }
    FReceiving = false;
    DoReceiveProgress(FCodec.IncomingTotalSize(), 100);
    // Must come before the trace, which reads the result code and size from the unpacked header. A
    // body that cannot be unpacked raises here and is returned as 2.
    FCodec.BeginUnpack();
    DoTrace(teReply, OSCalcElapsedTime(start, OSGetTickCount()));
    return 1;
  } catch (...) {
    FReceiving = false;
    return 2;
  }
}

void TRemoteSession::Send() {
  // When this raises, the connection is already closed, so handlers can go straight to
  // reconnecting.
  if (!InternalSend()) {
    Disconnect();
    RaiseRemote(NUXTOR_REMOTECOMMLOST);
  }
}

void TRemoteSession::Receive(uint16_t& callback_type) {
  for (;;) {
    const int32_t outcome = InternalReceive();
    if (outcome == 2) {
      Disconnect();
      RaiseRemote(NUXTOR_REMOTECOMMLOST);
    }
    if (outcome == 0) {
      // With no callback to ask, a time-out counts as a lost connection. If a callback declines to
      // wait, EAbort is raised instead, which SendReceive does not answer with a repetition.
      if (FTimeoutCallback == nullptr) {
        Disconnect();
        RaiseRemote(NUXTOR_REMOTECOMMLOST);
      }
      if (!DoTimeout()) {
        Disconnect();
        throw EAbort();
      }
      // FReceiving is still set, so the next round adds to the partial reply.
      continue;
    }
    if (GetResultCode() != NUXTOR_REMOTECALLBACK) return;
    callback_type = FCodec.UnpackU16();
    FCallbackType = callback_type;
    bool answer = false;
    // Types 0 and 7 are answered here and the loop waits for the next message. Any other type
    // returns with the result code still NUXTOR_REMOTECALLBACK, for ServeCallbacks to handle.
    if (callback_type == 0) {
      answer = FOwner->AskForPassword();
    } else if (callback_type == 7) {
      std::string status = FCodec.UnpackText();
      const uint16_t percent = FCodec.UnpackU16();
      // The server's own value is the starting answer, which the progress callback may change.
      answer = FCodec.UnpackBool();
      DoProcedureProgress(status, percent, answer);
    } else {
      return;
    }
    // From here the send buffer holds the answer, not the request: the
    // request must not be sent again after a lost connection.
    SendCallbackResponse([&] { FCodec.PackBool(answer); });
  }
}

void TRemoteSession::SendReceive() {
  // Read up front, because answering a callback overwrites the request code in the codec.
  const uint16_t code = GetRequestCode();
  bool repeated = false;
  for (;;) {
    bool sent_whole = false;
    FInterimAnswered = false;
    try {
      Send();
      sent_whole = true;
      uint16_t callback_type = 0;
      Receive(callback_type);
      return;
    } catch (const EAbort&) {
      RaiseRemote(NUXTOR_REMOTECOMMLOST);
    } catch (...) {
      if (repeated) throw;
      repeated = true;
      // A request that did not go out whole may be sent again whatever its code. One that did is
      // repeated only if it changes nothing and no callback was answered: a lost reply to code 190
      // leads to a second try, one to an unlisted code to an error.
      const bool may_repeat = !sent_whole || (RequestChangesNothing(code) && !FInterimAnswered);
      // Done even if the request will not be repeated, so the next one finds a working connection.
      // It also restores the request to the send buffer for the next round. An EAbort raised here
      // reaches the caller unchanged.
      HandleReconnect();
      // The server may already have carried out a change: never twice.
      if (!may_repeat) RaiseRemote(NUXTOR_REMOTECOMMLOST);
    }
  }
}

void TRemoteSession::CheckForException() { FCodec.CheckForException(RemoteLocation()); }

void TRemoteSession::Exchange(uint16_t code, const std::function<void()>& pack,
                              const std::function<void()>& unpack, const TCallbackServer& serve) {
  // Held until `unpack` has returned, so the ping thread cannot touch the reply while it is read.
  // Errors are checked before `unpack`, because an error reply carries other items than the
  // expected ones.
  TRequestScope scope(*this);
  CheckForConnection(true);
  SetRequestCode(code);
  FCodec.BeginPack();
  pack();
  FCodec.EndPack();
  SendReceive();
  ServeCallbacks(serve);
  CheckForException();
  unpack();
}

void TRemoteSession::ServeCallbacks(const TCallbackServer& serve) {
  while (GetResultCode() == NUXTOR_REMOTECALLBACK) {
    // `serve` gets the type that Receive stored and the codec placed at the callback's remaining
    // items. Once it returns true the next message is awaited, so any answer the server expects
    // must have been sent by then.
    if (!serve || !serve(FCallbackType, FCodec)) {
      // The server may be waiting for an answer we cannot give: the
      // connection is out of step and must not be used further.
      Disconnect();
      RaiseRemote(NUXTOR_REMOTECALLBACKERR);
    }
    uint16_t callback_type = 0;
    Receive(callback_type);
  }
}

void TRemoteSession::SendCallbackResponse(const std::function<void()>& pack) {
  // Tells SendReceive that the request is no longer in the send buffer and must not be repeated.
  FInterimAnswered = true;
  SetRequestCode(kRequestCallbackResponse);
  FCodec.BeginPack();
  pack();
  FCodec.EndPack();
  Send();
}

// ---- Keep-alive -----------------------------------------------------------------

void TRemoteSession::SetPing(bool value) {
  if (value == FPing) return;
  FPing = value;
  if (FPing)
    StartPinging();
  else
    StopPinging();
}

void TRemoteSession::SetPingInterval(uint16_t seconds) {
  if (seconds == FPingInterval) return;
  FPingInterval = seconds;
  // Restarts thread and timer with the new interval; if pinging is off or nobody is logged in, the
  // value is only stored.
  StartPinging();
}

void TRemoteSession::StartPinging() {
  if (!FOwner->FLoggedIn || !FPing) return;
  // Ends an earlier thread first, so that at most one exists. The new thread is made before the
  // timer is enabled, and the first tick finds it ready.
  StopPinging();
  {
    std::lock_guard<std::mutex> guard(FPingMutex);
    FPingThread = std::make_unique<TPingThread>(*this);
  }
  FPingTimer.SetOnTimer([this](TThreadTimer*) { PingTimerTimer(); });
  FPingTimer.SetInterval(static_cast<uint32_t>(FPingInterval) * 1000);
  FPingTimer.SetEnabled(true);
}

void TRemoteSession::StopPinging() {
  // The timer goes first so that it stops waking the thread. The pointer is moved out under the
  // mutex but destroyed after its release, since the join can last as long as a ping and
  // PingTimerTimer needs the mutex. Do not call this with the session lock held: the thread may be
  // waiting for it.
  FPingTimer.SetEnabled(false);
  std::unique_ptr<TPingThread> thread;
  {
    std::lock_guard<std::mutex> guard(FPingMutex);
    thread = std::move(FPingThread);
  }
  thread.reset();  // terminates, wakes and waits for the thread
}

void TRemoteSession::PingTimerTimer() {
  // A tick that finds a ping still pending is dropped, so slow pings do not pile up. With no
  // thread to wake, the flag is given back at once.
  if (FPinging.exchange(true)) return;
  std::lock_guard<std::mutex> guard(FPingMutex);
  if (FPingThread)
    FPingThread->Ping();
  else
    FPinging = false;
}

void TRemoteSession::SendPing() {
  try {
    TRequestScope scope(*this);
    CheckForConnection(false);
    SetRequestCode(kRequestPing);
    FCodec.BeginPack();
    FCodec.EndPack();
    // Uses InternalSend because a failure is handled here rather than raised. Reconnect leaves the
    // ping request in the send buffer, so the second call sends it again; if that fails too, the
    // connection stays closed. No reply is awaited.
    if (!InternalSend()) {
      Disconnect();
      Reconnect();
      if (!InternalSend()) Disconnect();
    }
  } catch (...) {
    // The ping never raises: the next request finds the connection down.
  }
  // Reached after success and failure alike; were the flag left set, later ticks would be dropped
  // and progress reports would stay silent.
  FPinging = false;
}

}  // namespace nuxtor
