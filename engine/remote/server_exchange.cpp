// The session requests both listeners answer: connection exchange (0),
// reconnection (10), login (20), logout (30) and session settings (40), and
// the main listener's dispatcher.
#include <chrono>
#include <thread>

#include "engine/remote/data_server.h"
#include "engine/remote/server_log.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_session.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// DoConnectionParams creates a session and DoReconnect rejoins one. Both run before CheckSession,
// because neither can expect FSession to be set yet.
constexpr uint16_t kCodeConnectParams = 0;
constexpr uint16_t kCodeReconnect = 10;
constexpr uint16_t kCodeLogin = 20;
constexpr uint16_t kCodeLogout = 30;
constexpr uint16_t kCodeSessionParams = 40;
// Two 8-byte cipher blocks. DoReconnect deciphers a token of exactly this size, and one of another
// length goes to ReconnectSession as it arrived.
constexpr size_t kTokenSize = 16;

// The verdict of an else-if chain of checks: the first check that fails sets both the reply code
// and the log line. Code 0 means no objection. Text points at a string literal and owns nothing.
struct TRejection {
  uint16_t Code = 0;
  uint8_t EventType = leNone;
  const char* Text = "";
};

// The busy mark of the session for the length of one request.
class TSessionLockGuard {
 public:
  // Blocks until the present holder has unlocked. A null session makes the whole guard a no-op,
  // which nested callback requests rely on.
  explicit TSessionLockGuard(TBaseSession* session) : FSession(session) {
    if (FSession) FSession->Lock();
  }
  // Runs on an exception too, so a request that throws does not leave the session busy. Unwinding
  // releases the lock before HandleReceive's catch block builds the error reply.
  ~TSessionLockGuard() {
    if (FSession) FSession->Unlock();
  }
  // A copy would unlock the same session a second time.
  TSessionLockGuard(const TSessionLockGuard&) = delete;
  TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

 private:
  // Not owned: the thread's FSession must keep the session alive while the guard exists. DoLogout,
  // which drops FSession, is therefore dispatched before the guard is made.
  TBaseSession* FSession;
};

}  // namespace

// Returns false when the connection must end once the packed reply has gone out. The client's
// fields are unpacked in request order before any check, so a rejection's log record already
// carries the version, thread and encryption flag.
bool TBaseThread::DoConnectionParams() {
  const bool admin = IsAdmin();
  FClientVersion = FCodec.UnpackI64();
  FClientEncrypted = FCodec.UnpackBool();
  FClientProcess = FCodec.UnpackText();
  FClientThread = FCodec.UnpackI32();
  FCodec.SetRemoteEngineVersion(FClientVersion);
  if (FSession) {
    // One exchange per connection.
    DoInvalidRequest();
    return false;
  }
  TServerConfiguration& config = FDataServer->Config();
  TRejection rejection;
  // Integer division keeps the major number: 45012 gives 4 and passes, 50000 gives 5 and is
  // rejected.
  if (FClientVersion / 10000 != 4) {
    rejection = {NUXTOR_REMOTEVERSION, leVersionMismatch, "Connection rejected, incorrect client version"};
  } else if ((admin || FDataServer->EncryptedOnly()) && !FClientEncrypted) {
    rejection = {NUXTOR_REMOTEENCRYPTREQ, leEncryptionMismatch,
                 admin ? "Admin connection rejected, encrypted connection required"
                       : "Connection rejected, encrypted connection required"};
  } else if (!admin && FDataServer->GetServerConnectedSessionCount() >= int32_t(config.MaxConnections())) {
    rejection = {NUXTOR_REMOTEMAXCONNECT, leMaxConnect, "Connection rejected, max connections reached"};
  } else if (!config.CheckIPAddress(FClientAddress)) {
    rejection = {NUXTOR_REMOTEADDRESSBLOCK, leAddressBlock,
                 admin ? "Admin connection rejected, address is blocked" : "Connection rejected, address is blocked"};
  }
  if (rejection.Code != 0) {
    Log(lcWarning, rejection.EventType, rejection.Text);
    BeginReply(rejection.Code);
    EndReply();
    return false;
  }
  FSession = FDataServer->ConnectSession(this, admin);
  // Logged after FSession is set, so the record carries the new session's ID.
  Log(lcInformation, leConnect, admin ? "Admin connection accepted" : "Connection accepted");
  BeginReply(0);
  FCodec.PackI32(FSession->FSessionID);
  FCodec.PackI64(kServerEngineVersion);
  // An older client does not expect this extra field ahead of the identification, so it is left
  // out for it.
  if (FClientVersion >= kVersionBuildNumber) FCodec.PackI32(kServerBuildNumber);
  FCodec.PackString(kServerIdentification);
  EndReply();
  // Traffic after this exchange is enciphered when the client asked.
  FCodec.SetIsEncrypted(FClientEncrypted);
  return true;
}

// Takes up an existing session by its ID and token instead of creating one. The user name comes
// with the session, so the per-user limit is checked here rather than in DoLogin. As with
// DoConnectionParams, false means close after the reply.
bool TBaseThread::DoReconnect() {
  const bool admin = IsAdmin();
  FClientVersion = FCodec.UnpackI64();
  const int32_t session_id = FCodec.UnpackI32();
  FClientEncrypted = FCodec.UnpackBool();
  FClientProcess = FCodec.UnpackText();
  FClientThread = FCodec.UnpackI32();
  std::vector<uint8_t> token;
  // The token is an optional last field. Without it the vector stays empty and ReconnectSession
  // decides what that means.
  if (FCodec.RemainingReplySize() > 0) {
    FCodec.UnpackBytes(token);
    if (token.size() == kTokenSize) FCodec.DecipherBlock(token.data(), static_cast<uint32_t>(token.size()));
  }
  FCodec.SetRemoteEngineVersion(FClientVersion);
  if (FSession) {
    DoInvalidRequest();
    return false;
  }
  TServerConfiguration& config = FDataServer->Config();
  TRejection rejection;
  if ((admin || FDataServer->EncryptedOnly()) && !FClientEncrypted) {
    rejection = {NUXTOR_REMOTEENCRYPTREQ, leEncryptionMismatch,
                 admin ? "Admin re-connection rejected, encrypted connection required"
                       : "Re-connection rejected, encrypted connection required"};
  } else if (!admin && FDataServer->GetServerConnectedSessionCount() >= int32_t(config.MaxConnections())) {
    rejection = {NUXTOR_REMOTEMAXCONNECT, leMaxConnect, "Re-connection rejected, max connections reached"};
  } else if (!config.CheckIPAddress(FClientAddress)) {
    rejection = {NUXTOR_REMOTEADDRESSBLOCK, leAddressBlock,
                 admin ? "Admin re-connection rejected, address is blocked"
                       : "Re-connection rejected, address is blocked"};
  }
  // Made for every attempt and passed in beside the token the client presented. The client
  // receives it only when the re-connection succeeds.
  std::vector<uint8_t> next_token = FDataServer->NewToken();
  std::shared_ptr<TBaseSession> session;
  // The code is tested first, so a client already refused never reaches ReconnectSession. Any
  // outcome but Done is reported as session not found.
  if (rejection.Code == 0 &&
      FDataServer->ReconnectSession(this, admin, session_id, token, next_token, session) !=
          TDatabaseServer::TReattach::Done) {
    rejection = {NUXTOR_REMOTECONNECT, leNoSession,
                 admin ? "Admin re-connection rejected, session not found"
                       : "Re-connection rejected, session not found"};
  }
  if (rejection.Code != 0) {
    // FSession is still empty here, so the requested ID is passed explicitly. Without it the
    // record would show session 0.
    Log(lcWarning, rejection.EventType, rejection.Text, session_id);
    BeginReply(rejection.Code);
    EndReply();
    return false;
  }
  FSession = std::move(session);
  // This check has to wait until the session is attached, because the user name is read from it.
  // On refusal the session is detached again, and FCountedUser stays false so that Reset does not
  // call DisconnectUser.
  if (!config.CheckUserMaxConnections(SessionUserName())) {
    Log(lcWarning, leMaxConnect, "Connection rejected, max user connections reached");
    FDataServer->DisconnectSession(FSession->FSessionID, this, admin);
    // Emptied so that Reset, which runs when the connection ends, does not disconnect the same
    // session a second time.
    FSession.reset();
    BeginReply(NUXTOR_REMOTEMAXCONNECT);
    EndReply();
    return false;
  }
  FCountedUser = true;
  // Initialize set the smaller limit for clients without a login. It is raised once a user stands
  // behind the connection.
  FCodec.SetIncomingLimit(kMaxRemoteMessageSize);
  Log(lcInformation, leReconnect, admin ? "Admin re-connection accepted" : "Re-connection accepted");
  BeginReply(0);
  // Enciphers in place, so next_token is no longer plain afterwards. ReconnectSession had to
  // receive it before this step.
  FCodec.EncipherBlock(next_token.data(), static_cast<uint32_t>(next_token.size()));
  FCodec.Pack(next_token.data(), next_token.size());
  EndReply();
  FCodec.SetIsEncrypted(FClientEncrypted);
  return true;
}

// Logs a user in to the session that DoConnectionParams made. A session that already has a user
// answers with an invalid request, so a login cannot replace the user. Success returns a new token
// for a later DoReconnect.
void TBaseThread::DoLogin() {
  const bool admin = IsAdmin();
  if (!SessionUserName().empty()) {
    DoInvalidRequest();
    return;
  }
  const int32_t block_size = FCodec.UnpackI32();
  std::vector<uint8_t> block;
  FCodec.UnpackBytes(block);
  // The block must be whole blocks of the cipher, and the names inside it.
  bool readable = block_size >= 8 && block_size % 8 == 0 && block.size() == static_cast<size_t>(block_size);
  std::string user, password;
  // A size of 0, a negative size, 12, or one that differs from the bytes received is unreadable
  // and ends as an invalid login. Past this test there are at least 8 bytes, so block[0] exists.
  if (readable) {
    FCodec.DecipherBlock(block.data(), static_cast<uint32_t>(block.size()));
    // The layout is a length byte, the user, a length byte and the password; the rest is ignored.
    // "ann" with "secret" takes 1 + 3 + 1 + 6 = 11 bytes of a 16-byte block, with the password's
    // length at block[4].
    const size_t user_length = block[0];
    // Strictly less, because the password's length byte at 1 + user_length must itself lie inside
    // the block.
    if (1 + user_length < block.size()) {
      user.assign(reinterpret_cast<const char*>(block.data() + 1), user_length);
      const size_t password_length = block[1 + user_length];
      // Equality is allowed, since the password may end exactly at the block's end: in 8 bytes, a
      // user of 2 and a password of 4 give 2 + 2 + 4 = 8.
      if (2 + user_length + password_length <= block.size()) {
        password.assign(reinterpret_cast<const char*>(block.data() + 2 + user_length), password_length);
      } else {
        // The user name was already read and is kept, so the log record can still show who tried.
        readable = false;
      }
    } else {
      readable = false;
    }
  }
  TServerConfiguration& config = FDataServer->Config();
  TRejection rejection;
  // A wrong password and a user who is no administrator get the same log text, though their reply
  // codes differ.
  const char* invalid_text = admin ? "Invalid admin login" : "Invalid login";
  // Tested first, so no password is checked while logins are denied. Administrators are exempt and
  // can still log in.
  if (!admin && config.DenyLogins()) {
    rejection = {NUXTOR_REMOTENOLOGIN, leLoginDenied, "Login denied"};
  } else if (!readable || !config.LoginUser(user, password, FSocket->IsLoopback())) {
    rejection = {NUXTOR_REMOTEINVLOGIN, leInvalidLogin, invalid_text};
  } else if (admin && !config.CheckForAdministrator(user)) {
    rejection = {NUXTOR_REMOTENOTADMIN, leInvalidLogin, invalid_text};
  } else if (!config.CheckUserMaxConnections(user)) {
    rejection = {NUXTOR_REMOTEMAXCONNECT, leMaxConnect, "Connection rejected, max user connections reached"};
  }
  if (rejection.Code != 0) {
    // The session has no user yet, so the attempted name is passed along. The -1 makes Log use the
    // current session's ID.
    Log(lcWarning, rejection.EventType, rejection.Text, -1, &user);
    // Denied logins and a full user limit do not count as failed tries. When the limit is reached,
    // FCloseAfterSend still lets this reply out before ProcessReceive closes the connection.
    if (rejection.Code == NUXTOR_REMOTEINVLOGIN || rejection.Code == NUXTOR_REMOTENOTADMIN) {
      // Guessing passwords costs time, and a connection only three tries.
      if (++FFailedLogins >= kMaxFailedLogins) FCloseAfterSend = true;
      // The wait comes before the reply is packed, so the client does not learn the result any
      // sooner.
      std::this_thread::sleep_for(std::chrono::milliseconds(FDataServer->LoginFailureDelay()));
    }
    BeginReply(rejection.Code);
    EndReply();
    return;
  }
  std::vector<uint8_t> token = FDataServer->NewToken();
  // LoginSession needs the plain token, so this call must come before EncipherBlock overwrites it.
  FDataServer->LoginSession(FSession, user, token);
  // From here on a DisconnectUser is due. DoLogout or Reset makes the call, and whichever comes
  // first clears the flag, so it happens once.
  FCountedUser = true;
  FCodec.SetIncomingLimit(kMaxRemoteMessageSize);
  Log(lcInformation, leLogin, admin ? "Admin login" : "Login");
  BeginReply(0);
  FCodec.EncipherBlock(token.data(), static_cast<uint32_t>(token.size()));
  FCodec.Pack(token.data(), token.size());
  EndReply();
}

void TBaseThread::DoLogout() {
  // A logout has no reply: its log line follows the release of the user's
  // connection, so whoever reads the log knows the connection is free.
  if (FCountedUser) {
    // The name is read from the session, so this must come before FSession is reset.
    FDataServer->Config().DisconnectUser(SessionUserName());
    FCountedUser = false;
  }
  // Logged while FSession is still set, so the record names the user and the session.
  Log(lcInformation, leLogout, "Logout");
  if (FSession) {
    FDataServer->RemoveSession(FSession->FSessionID, IsAdmin(), this);
    // With FCountedUser and FSession both cleared, the later Reset has nothing left to release.
    FSession.reset();
  }
  DoNoReply();
  CloseConnection();
}

// For an administrator, or a session without a data session, the body is not read and the reply is
// still 0.
void TBaseThread::DoSessionParams() {
  if (!IsAdmin() && FSession->FDataSession) {
    // The six values are read in request order before the first one is applied. A body that ends
    // too soon throws here and leaves the session's settings unchanged.
    const bool force_buffer_flush = FCodec.UnpackBool();
    const bool strict_change_detection = FCodec.UnpackBool();
    const uint8_t lock_retries = FCodec.UnpackU8();
    const uint16_t lock_wait = FCodec.UnpackU16();
    const uint8_t lock_protocol = FCodec.UnpackU8();
    const uint16_t progress_steps = FCodec.UnpackU16();
    TDataSession& session = *FSession->FDataSession;
    session.SetForceBufferFlush(force_buffer_flush);
    session.SetStrictChangeDetection(strict_change_detection);
    session.SetLockRetries(lock_retries);
    session.SetLockWait(lock_wait);
    // Zero selects pessimistic locking, and any other value optimistic.
    session.SetLockProtocol(lock_protocol == 0 ? lpPessimistic : lpOptimistic);
    session.SetProgress(progress_steps);
  }
  BeginReply(0);
  EndReply();
}

// Requests pass through stages: those served without a session, then login, which needs a session
// but no user, then the rest, which need both. A std::exception becomes an error reply. This
// method only packs replies; ProcessReceive or ReceiveCallback sends them.
void TServerThread::HandleReceive(uint16_t request_code, bool in_callback) {
  try {
    switch (request_code) {
      case kCodeConnectParams:
        if (!DoConnectionParams()) FCloseAfterSend = true;
        return;
      // A ping has no reply. Receiving it is enough to end the current wait for data, and both
      // callers skip the send for this code.
      case kRequestPingCode:
        return;
      case kCodeReconnect:
        if (!DoReconnect()) FCloseAfterSend = true;
        return;
      case kCodeLogout:
        DoLogout();
        return;
      default:
        break;
    }
    if (!CheckSession()) return;
    if (request_code == kCodeLogin) {
      DoLogin();
      return;
    }
    if (!CheckSessionUser()) return;
    // A nested request of a callback runs inside the lock its outer one holds.
    TSessionLockGuard lock(in_callback ? nullptr : FSession.get());
    if (request_code == kCodeSessionParams) {
      DoSessionParams();
      return;
    }
    DoDataRequest(request_code);
  } catch (const std::exception& error) {
    // The error reply replaces the request's own. A failed exchange or re-connection also closes
    // the connection, as a rejection would.
    ProcessException(error);
    if (request_code == kCodeConnectParams || request_code == kCodeReconnect) FCloseAfterSend = true;
  }
}

}  // namespace nuxtor
