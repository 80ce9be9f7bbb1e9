// The server's connection threads and the sessions that outlive them.
//
// One TBaseThread serves one accepted connection on its own std::thread: it
// receives one request at a time, checks and unpacks it with the shared
// codec (its incoming message is the request, its outgoing one the reply),
// hands it to the listener's dispatcher and sends exactly one reply (none to
// a ping or a logout). TServerThread serves the main listener, TAdminThread
// the admin listener.
//
// Connection lifecycle:
//   initializing (from accept until the first reply went out; nothing is
//   enciphered; the first request must come within 10 s and may be at most
//   64 KiB) -> established (enciphered when the client asked; requests of up
//   to 64 KiB until login, then up to the codec's limit) -> closed (time-out,
//   bad frame, failed send, rejected exchange, third failed login, logout,
//   an administrator's disconnect, the listener stopping). Reset runs once,
//   at the end, whatever closed it.
//
// Invariants:
//  1. A frame is checked before anything is allocated for it: the codec
//     grows its buffer only as bytes arrive; a readable header that breaks
//     the limits is answered with 11308 and the connection closes; a wrong
//     signature closes it without a reply.
//  2. Every wait for bytes and every send is bounded by the configured
//     time-out (10 s for the first request of a connection).
//  3. A session is bound to at most one thread and a thread to at most one
//     session; binding and unbinding happen under the server's session-list
//     lock, and the session's FThread is only followed under that lock.
//  4. Each request of a logged-in session runs with the session locked
//     (busy); locks are taken list first, then session, never the reverse.
//  5. Handlers never let an exception escape: it becomes an error reply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/remote/server_socket.h"
#include "engine/storage/remote_request.h"

namespace nuxtor {

class TDatabaseServer;
class TBaseThread;
class TDataSession;
class TServerConfiguration;

inline constexpr int64_t kServerEngineVersion = 43200;
inline constexpr int32_t kServerBuildNumber = 1;
// Our own 14-letter identification text of the connection reply.
inline constexpr std::string_view kServerIdentification = "KELVODBSERVERX";
// Largest request before login.
inline constexpr int32_t kMaxRequestBeforeLogin = 64 * 1024;
// Time a new connection has for its first request.
inline constexpr int32_t kFirstRequestWaitMs = 10000;
inline constexpr uint16_t kRequestPingCode = 1;
// Failed logins after which a connection is closed.
inline constexpr int32_t kMaxFailedLogins = 3;

// A client's session on the server: made by the connection exchange, named
// by login, kept for a reconnection while it has a user name. Fields are
// guarded by the server's list lock of its kind (invariant 3).
class TBaseSession {
 public:
  TBaseSession(int32_t session_id, bool is_admin);
  virtual ~TBaseSession();
  TBaseSession(const TBaseSession&) = delete;
  TBaseSession& operator=(const TBaseSession&) = delete;

  const int32_t FSessionID;
  const bool FIsAdmin;
  double FCreated = 0;
  double FLastConnected = 0;
  TBaseThread* FThread = nullptr;
  std::string FUserName;
  std::string FUserAddress;
  std::string FLastAddress;
  std::string FUserProcess;
  int32_t FUserThread = 0;
  bool FIsEncrypted = false;
  // The token a reconnection must show; replaced at each use.
  std::vector<uint8_t> FReconnectToken;
  // The engine session in which a server session's databases, cursors and
  // statements live; none for an admin session.
  std::unique_ptr<TDataSession> FDataSession;
  void* FUserData = nullptr;  // what the host's connect hook returned
  TServerConfiguration* FConfiguration = nullptr;  // answers its engine session's path and rights questions

  bool Connected() const { return FThread != nullptr; }
  // Binds the session and the thread to each other.
  void Connect(TBaseThread* thread);
  // Unbinds them; the address and encryption flag go with the connection.
  void Disconnect();

  // The busy mark: taken for each request the session runs.
  void Lock();
  // False when the session stayed busy until `milliseconds` passed.
  bool TryLockFor(int32_t milliseconds);
  void Unlock();
  bool Locked();

 private:
  std::mutex FLockMutex;
  std::condition_variable FLockChanged;
  bool FLocked = false;
};

// Installs on the session's engine session the callbacks that answer from
// the configuration: the path of a database (for "Memory", the client's
// process identification, so each client process has its own in-memory
// database; an unknown or unreadable database raises 11294 naming it) and
// the user's rights on it (all eleven on "Memory"). The session is their
// client data, so a reconnection needs to move nothing.
// REQUIRES: session.FDataSession and session.FConfiguration set.
void InstallSessionCallbacks(TBaseSession& session);

class TBaseThread {
 public:
  TBaseThread(TDatabaseServer* server, std::unique_ptr<TDataClientSocket> socket);
  virtual ~TBaseThread();
  TBaseThread(const TBaseThread&) = delete;
  TBaseThread& operator=(const TBaseThread&) = delete;

  // The connection's whole life: Initialize, requests until closed, Reset.
  void ClientExecute();
  // Closes the socket so the thread ends; never raises.
  void CloseConnection();
  bool Finished() const { return FFinished.load(); }
  // True until the first request arrived (for the listener's count).
  bool AwaitingFirstRequest() const { return FAwaitingFirstRequest.load(); }

  const std::string& ClientAddress() const { return FClientAddress; }
  const std::string& ClientProcess() const { return FClientProcess; }
  int32_t ClientThread() const { return FClientThread; }
  bool ClientEncrypted() const { return FClientEncrypted; }
  int64_t ClientVersion() const { return FClientVersion; }
  // Used by the server under its list lock when it binds or unbinds.
  void SetSession(std::shared_ptr<TBaseSession> session) { FSession = std::move(session); }

 protected:
  virtual bool IsAdmin() const = 0;
  virtual void HandleReceive(uint16_t request_code, bool in_callback) = 0;
  // The end of a connection: the listener's log entry, the user's count
  // and the session's disconnection.
  virtual void Reset();

  // Frames: 0 nothing in time, 1 a whole request, 2 a bad or broken one.
  int32_t Receive(int32_t wait_ms);
  bool Send();
  void ProcessReceive();
  uint16_t RequestCode() const { return FRequestCode; }

  // Replies.
  void BeginReply(uint16_t result_code);
  void EndReply() { FCodec.EndPack(); }
  void PackException(const std::exception& error);
  void ProcessException(const std::exception& error, std::string_view info = {});
  void LogException(const std::exception& error, std::string_view info = {});
  void DoInvalidRequest();
  bool CheckSession();
  bool CheckSessionUser();
  void DoNoReply() { FNoReply = true; }

  // An interim callback reply (result 11284) of `callback_type`, whose
  // fields `pack` adds, sent while a handler runs; the handler's reply in
  // the making is kept aside meanwhile. For a two-way type, waits for the
  // client's answer (request 780) serving in between only pings and the
  // requests a callback may nest (80, 90, 100); true when the answer is in
  // the codec, ready to unpack. False for no answer: the connection ended,
  // nothing came in time, or this is already a nested request (no deeper
  // nesting). REQUIRES: the request's own parameters are all unpacked.
  bool SendCallback(uint16_t callback_type, const std::function<void()>& pack, bool two_way);

  // A log entry with this connection's fields; `session_id` -1 names the
  // bound session, `user_name` null the session's user.
  void Log(uint8_t category, uint8_t event_type, std::string_view text, int32_t session_id = -1,
           const std::string* user_name = nullptr);
  std::string SessionUserName() const;

  // The five session requests of both listeners.
  bool DoConnectionParams();
  bool DoReconnect();
  void DoLogin();
  void DoLogout();
  void DoSessionParams();

  TDatabaseServer* FDataServer;
  std::unique_ptr<TDataClientSocket> FSocket;
  std::shared_ptr<TBaseSession> FSession;
  TRemoteCodec FCodec;
  bool FCloseAfterSend = false;
  bool FNoReply = false;
  int64_t FClientVersion = kServerEngineVersion;
  bool FClientEncrypted = false;
  std::string FClientAddress;
  std::string FClientProcess;
  int32_t FClientThread = 0;
  uint16_t FRequestCode = 0;
  int32_t FFailedLogins = 0;
  // This connection counted one connection of the session's user (login or
  // reconnection) that its end must give back.
  bool FCountedUser = false;
  bool FInCallback = false;  // a nested request of a callback is being served

 private:
  void Initialize();
  void ReplyToBadFrame();
  // 0 nothing in time or closed, 1 the answer arrived, 2 a bad frame.
  int32_t ReceiveCallback();
  int32_t TimeoutMs() const;

  std::atomic<bool> FFinished{false};
  std::atomic<bool> FAwaitingFirstRequest{true};
};

class TServerThread final : public TBaseThread {
 public:
  using TBaseThread::TBaseThread;

 protected:
  bool IsAdmin() const override { return false; }
  void HandleReceive(uint16_t request_code, bool in_callback) override;
};

class TAdminThread final : public TBaseThread {
 public:
  using TBaseThread::TBaseThread;

 protected:
  bool IsAdmin() const override { return true; }
  void HandleReceive(uint16_t request_code, bool in_callback) override;

 private:
  // The handlers of the administration requests 850-1250.
  void DoAdminRequest(uint16_t request_code);
};

}  // namespace nuxtor
