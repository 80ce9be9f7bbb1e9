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
#include "engine/remote/session_objects.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

class TDatabaseServer;
class TBaseThread;
class TDataCursor;
class TDataDirectory;
class TDataSession;
class TServerConfiguration;
struct TTableCreateParams;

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
  // The handles the client holds for the engine session's objects.
  TSessionObjects FObjects;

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
// the configuration: the path of a database (for "Memory", a folder named
// after the client's process and address, so each client process has its
// own in-memory database; an unknown or unreadable database raises 11294
// naming it), the user's rights on it (all eleven on "Memory") and the
// check of one right (11288 naming database and user). The session is their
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

 private:
  // A handle that names no live object of its kind: the invalid-request
  // reply, before anything else is read.
  struct TInvalidHandle {};

  // The data requests (data_requests.cpp, cursor_requests.cpp); a code no
  // handler serves gets the invalid-request reply.
  void DoDataRequest(uint16_t code);
  bool DoCursorRequest(uint16_t code);
  // SQL statements (statement_requests.cpp) and cursor filters
  // (filter_requests.cpp); false for a code they do not serve.
  bool DoStatementRequest(uint16_t code);
  bool DoFilterRequest(uint16_t code);
  void DoAddExpressionFilter();
  // A filter whose decisions come from the client, record by record, as
  // interim callbacks of the request that moves the cursor.
  void DoAddCallbackFilter();
  static bool AskClientFilter(void* session_data, int32_t record_size, const uint8_t* record, int32_t record_number);
  void DoSwitchFilter(uint16_t code);

  // Handles, rights and bounded reads.
  TServerDatabase& DatabaseParam();
  TServerCursor& CursorParam();
  TServerStatement& StatementParam();
  // A cursor handle whose cursor has a table open (else as unknown).
  TServerCursor& OpenCursorParam();
  TServerDatabase& DatabaseOf(const TServerCursor& cursor);
  // 11288 naming the database and the user unless the right is held.
  void CheckRight(const TServerDatabase& database, TDatabaseRight right);
  // A copy or a saved result lands in a database of this session: with a
  // `target` named, the session's open database of that name must grant the
  // create right (the caller checks the source's first). Returns what the
  // copy is given: empty for the source's own database, else the target's
  // directory.
  std::string CopyDestination(const std::string& target);
  // What a copy is given to land in `database`: its directory, or its name
  // for the in-memory database.
  static std::string CopyDestinationOf(const TServerDatabase& database);
  // A fixed-width item: exactly `width` bytes, else 15002.
  void UnpackExact(void* buffer, size_t width);
  // A count of items of at least `smallest_item` bytes each that fits in
  // what is left of the request and is at most `maximum`; else 15002.
  int32_t UnpackCount(size_t smallest_item, int32_t maximum);
  void CheckCount(int64_t count, size_t smallest_item, int64_t maximum);
  std::vector<std::string> UnpackNames();
  // The path of a file the client names for `database`; 11288 for one
  // outside the database's folder, unless the user is an administrator.
  std::string ServerFilePath(const TServerDatabase& database, std::string_view file_name);
  // How many records a read may send: what was wanted, cut to what
  // exists and to what a reply holds.
  int32_t RecordsToSend(TDataCursor& cursor, int32_t wanted, size_t item_size);
  // The client's position applied to a cursor not synchronised.
  void ApplyPosition(TServerCursor& entry);
  void PackCursorInfo(TDataCursor& cursor);
  void PackTableInfo(TDataCursor& cursor, const TServerDatabase& database);
  // A table password only when this session supplied it.
  std::string SuppliedPassword(const std::string& password) const;
  // Closes one use of the database; when it is gone, its cursors' handles go.
  void CloseDatabase(TDataDirectory* database);
  // Frees the session's statements and cursors on `database`.
  void FreeObjectsOf(TDataDirectory* database);

  // Session, databases, passwords, transactions, backups, the user.
  void DoDeleteMemoryTables();
  void DoOpenDatabase();
  void DoDatabaseRequest(uint16_t code);
  void DoPasswordRequest(uint16_t code);
  void DoTransactionRequest(uint16_t code);
  void DoBackupRequest(uint16_t code);
  void DoUserRequest(uint16_t code);
  void DoProcedure();

  // Cursors.
  void DoCreateCursor();
  void DoTableExists();
  void DoCursorLife(uint16_t code);
  void DoPositioning(uint16_t code);
  void DoReadRecords(uint16_t code);
  void DoSearch(uint16_t code);
  void DoWriteRecord(uint16_t code);
  void DoLocksAndBuffers(uint16_t code);
  void DoBlobRequest(uint16_t code);
  void DoReadBlock(uint16_t code);
  void DoChangeBlock(uint16_t code);
  // The BLOB buffers after 270 and 280: each value replaces the one the
  // record's field holds open.
  void UnpackBlobBuffers(TDataCursor& cursor, uint8_t* record);
  [[noreturn]] void RaiseInvalidBlobHandle(TDataCursor& cursor);
  // The field slots of 1340 and 1350 into `record`; BLOB bytes into
  // `blob_values`, one per BLOB field in field order.
  void UnpackFieldSlots(TDataCursor& cursor, uint8_t* record, std::vector<std::vector<uint8_t>>& blob_values);

  // Statements (statement_requests.cpp).
  void DoPrepareStatement();
  void DoExecuteStatement();
  // The result description of a prepared SELECT; registers its cursor.
  void PackResultDescription(TServerStatement& entry);
  void ForgetResultCursor(TServerStatement& entry);
  // Frees the statement of `handle` (which must exist) with its result
  // cursor's handle; a failure of its destructor goes to the log.
  void FreeStatement(int32_t handle);
  // The statement's callbacks that `type` takes and the client asked for,
  // as interim replies; type 0 removes them all.
  void InstallStatementCallbacks(TQueryStatement& statement, uint8_t type, bool progress, bool data_lost, bool log);

  // Tables and indexes (table_requests.cpp).
  bool DoTableRequest(uint16_t code);
  void DoStructureRequest(uint16_t code);
  void DoTableWork(uint16_t code);
  void DoTransferRequest(uint16_t code);
  void DoStreamRequest(uint16_t code);
  void DoIndexRequest(uint16_t code);
  // The table parameters of 470 and 480 up to the full-text parameters;
  // `text_params_given` when any of those was given.
  void UnpackTableParams(TTableCreateParams& params, bool& text_params_given, std::vector<std::string>& stop_words,
                         bool& stop_words_given, TCharSet& space_chars, TCharSet& include_chars);
  // Fields (at most 1,024), indexes (at most 30 secondary) and the
  // full-text index definition.
  void UnpackTableStructure(TTableCreateParams& params);

  // Interim replies of a running request: progress (2), stepped progress
  // (4), log (5), and the data-loss question (6), which the client answers
  // (no answer: nothing is lost).
  void SendProgressCallback(uint16_t percent);
  void SendSteppedProgressCallback(const std::string& text, uint16_t percent);
  void SendLogCallback(const std::string& text);
  void AskDataLost(uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking);

  // The callbacks of a cursor for one request, sent to the client as
  // interim replies: progress (2), stepped progress (4), log (5) and the
  // data-loss question (6, answered by the client).
  class TCursorCallbacks {
   public:
    TCursorCallbacks(TServerThread& thread, TDataCursor& cursor, bool progress, bool stepped, bool log,
                     bool data_lost);
    ~TCursorCallbacks();
    TCursorCallbacks(const TCursorCallbacks&) = delete;
    TCursorCallbacks& operator=(const TCursorCallbacks&) = delete;

   private:
    TDataCursor& FCursor;
  };

  // The stepped-progress and log callbacks of a database for one request,
  // sent to the client as interim replies (types 4 and 5).
  class TDatabaseCallbacks {
   public:
    TDatabaseCallbacks(TServerThread& thread, TDataDirectory& database, bool progress, bool log);
    ~TDatabaseCallbacks();
    TDatabaseCallbacks(const TDatabaseCallbacks&) = delete;
    TDatabaseCallbacks& operator=(const TDatabaseCallbacks&) = delete;

   private:
    TDataDirectory& FDatabase;
  };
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
