// TRemoteSession: the remote half of a TDataSession. It opens the
// connection to a database server, runs the connection exchange, login and
// logout, sends every request of the session and waits for its reply under
// the session's request lock, answers the server's interim callback
// replies, reconnects once after a lost connection, keeps the connection
// alive with a ping thread, and offers the administration requests.
//
// Session states: disconnected -> connected (connection exchange under
// FInitializingConnection) -> logged in (pinging when enabled) -> logged out
// and disconnected. A lost connection leaves the session logged in but
// disconnected; the next request reconnects by the server session's ID.
//
// Invariants:
//  1. One request at a time: every exchange holds the owner's FSessionLock
//     (re-entrant) from packing to unpacking; the ping thread takes it too.
//  2. A request whose whole bytes went out is sent again after a
//     reconnection only when it changes nothing on the server (reads,
//     positioning, finds, gets, ping); any other raises 11276 after the
//     reconnection, so nothing is posted twice. A send that broke off is
//     always repeated.
//  3. Every wait for bytes, also inside a reply, is bounded by FTimeOut and
//     goes through the time-out callback; a partly read reply stays in the
//     codec while the callback asks to wait again.
//  4. A new password never travels on a connection that is not enciphered.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/storage/parameter_block.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/remote_connection.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/server_services.h"
#include "engine/storage/thread_timer.h"

namespace nuxtor {

class TDataSession;
class TPingThread;

enum TTraceEventType : uint8_t { teConnect = 0, teReconnect = 1, teDisconnect = 2, teRequest = 3, teReply = 4 };

struct TDataTraceRecord {
  double DateTime = 0;  // TDateTime, local
  TTraceEventType EventType = teConnect;
  uint32_t ElapsedTime = 0;  // ms since the traced operation began
  bool RemoteEncryption = false;
  uint8_t RemoteCompression = 0;
  std::string RemoteHost;
  std::string RemoteAddress;
  int32_t RemotePort = 0;
  std::string RemoteService;
  std::string RemoteUser;
  uint16_t RemoteRequestID = 0;  // teRequest only
  std::string RemoteRequestName;
  int32_t RemoteRequestSize = 0;  // teRequest only
  uint16_t RemoteReplyResultID = 0;  // teReply only
  std::string RemoteReplyResultName;
  int32_t RemoteReplySize = 0;  // teReply only
};

using TLoginCallback = bool (*)(void* client_data, std::string& user_name, std::string& password);
using TTimeoutCallback = void (*)(void* client_data, bool& stay_connected);
using TProgressCallback = void (*)(void* client_data, int32_t bytes, uint8_t percent);
using TTraceCallback = void (*)(void* client_data, const TDataTraceRecord& record);
using TReconnectCallback = void (*)(void* client_data, bool& continue_reconnect, bool& stop_asking);
using TProcedureProgressCallback = void (*)(void* client_data, std::string_view status, uint16_t percent,
                                            bool& abort);

// The value a client sends as its thread: the same for every connection.
inline constexpr int32_t kClientThreadValue = 0x4B4C564F;
// Request codes of the session's own exchanges.
inline constexpr uint16_t kRequestConnectParams = 0;
inline constexpr uint16_t kRequestPing = 1;
inline constexpr uint16_t kRequestReconnect = 10;
inline constexpr uint16_t kRequestLogin = 20;
inline constexpr uint16_t kRequestLogout = 30;
inline constexpr uint16_t kRequestSessionParamsCode = 40;
inline constexpr uint16_t kRequestDeleteAllMemoryTables = 41;
inline constexpr uint16_t kRequestCallbackResponse = 780;
inline constexpr uint16_t kRequestProcedure = 1251;
// Size of the reconnection token a server hands out at login.
inline constexpr size_t kReconnectTokenSize = 16;

// True for a request that changes nothing on the server, so that it may be
// sent again after a reconnection.
bool RequestChangesNothing(uint16_t request_code);

class TRemoteSession {
 public:
  explicit TRemoteSession(TDataSession* owner);
  // Logs out while still connected (a normal end drops the server's
  // session), stops pinging and closes the connection.
  ~TRemoteSession();
  TRemoteSession(const TRemoteSession&) = delete;
  TRemoteSession& operator=(const TRemoteSession&) = delete;

  // ---- Settings (taken while not connected where they shape the link)
  void SetPort(int32_t port);
  const std::string& GetService() const { return FService; }
  void SetService(std::string_view service) { FService = std::string(service); }
  const std::string& GetUserName() const { return FUserName; }
  void SetUserName(std::string_view value) { FUserName = std::string(value); }
  const std::string& GetPassword() const { return FPassword; }
  void SetPassword(std::string_view value) { FPassword = std::string(value); }
  uint16_t GetTimeOut() const { return FTimeOut; }
  void SetTimeOut(uint16_t seconds) { FTimeOut = seconds; }
  uint8_t GetCompression() const { return FCodec.GetCompression(); }
  void SetCompression(uint8_t level) { FCodec.SetCompression(level); }
  bool GetTracing() const { return FTracing; }
  void SetTracing(bool value) { FTracing = value; }
  int32_t GetRemoteID() const { return FRemoteID; }
  bool GetInitializingConnection() const { return FCodec.GetInitializingConnection(); }
  // "4.32 Build 1": the server's version and build from the connection
  // exchange.
  std::string GetRemoteEngineVersion() const;

  // ---- Callbacks (client data, routine); a null routine removes one.
  void SetLoginCallback(void* client_data, TLoginCallback callback);
  void SetTimeoutCallback(void* client_data, TTimeoutCallback callback);
  void SetSendCallback(void* client_data, TProgressCallback callback);
  void SetReceiveCallback(void* client_data, TProgressCallback callback);
  void SetTraceCallback(void* client_data, TTraceCallback callback);
  void SetReconnectCallback(void* client_data, TReconnectCallback callback);
  void SetProcedureProgressCallback(void* client_data, TProcedureProgressCallback callback);
  // Hands a server procedure's progress to the procedure-progress callback,
  // if any: on a client, the progress its server reported; on the server,
  // the progress the running procedure reports for its client.
  void DoProcedureProgress(std::string_view status, uint16_t percent, bool& abort);

  // ---- Connection and login
  // Opens the connection and runs the connection exchange; 11280 when the
  // server cannot be reached, else the code of a rejected exchange.
  void Connect();
  // Closes the connection; keeps FLoggedIn and FRemoteID for a reconnection.
  void Disconnect();
  // Reopens a lost connection and re-attaches to the server session.
  void Reconnect();
  // The reconnect callback, then Reconnect; a refusal is a silent abort.
  void HandleReconnect();
  // Nothing when connected; else HandleReconnect (interactive) or Reconnect.
  void CheckForConnection(bool interactive);
  // Up to three tries; starts pinging on success.
  void Login();
  // Never raises.
  void Logout();
  void SetSessionParams();
  void RemoveAllRemoteMemoryTables();

  // ---- Request exchange (the calling pattern of every remote operation)
  void StartRemoteRequest();
  void EndRemoteRequest();
  TRemoteCodec& Codec() { return FCodec; }
  uint16_t GetRequestCode() const { return FCodec.GetRequestCode(); }
  void SetRequestCode(uint16_t code) { FCodec.SetRequestCode(code); }
  uint16_t GetResultCode() const { return FCodec.GetResultCode(); }
  // Sends the packed request; 11276 after disconnecting on failure.
  void Send();
  // Waits for the final reply, answering interim replies of types 0 and 7;
  // returns on a final reply, or with result code 11284 and the type in
  // `callback_type` for any other interim reply.
  void Receive(uint16_t& callback_type);
  // Send and Receive with one reconnection (invariant 2).
  void SendReceive();
  // Raises the error of an error reply.
  void CheckForException();
  // The type of the last interim reply that Receive handed back.
  uint16_t GetCallbackType() const { return FCallbackType; }
  // The calling pattern of a remote operation: request lock, connection
  // check, `pack`'s items, SendReceive, the server's error, `unpack`.
  // Interim replies that Receive hands back go to `serve` (which answers
  // with request 780 where its type wants one) and the wait goes on;
  // without `serve`, or for a type `serve` refuses (returns false), the
  // connection is closed, since the server may wait for an answer, and
  // 11285 raised.
  using TCallbackServer = std::function<bool(uint16_t callback_type, TRemoteCodec& codec)>;
  void Exchange(uint16_t code, const std::function<void()>& pack, const std::function<void()>& unpack,
                const TCallbackServer& serve = {});
  // Serves interim replies as Exchange does until the final reply is in.
  void ServeCallbacks(const TCallbackServer& serve);
  // Sends request 780 with the items `pack` adds; the wait goes on after.
  void SendCallbackResponse(const std::function<void()>& pack);
  bool SocketConnected() const;
  bool WaitForData(int32_t milliseconds);

  // ---- Keep-alive
  bool GetPing() const { return FPing; }
  void SetPing(bool value);
  uint16_t GetPingInterval() const { return FPingInterval; }
  void SetPingInterval(uint16_t seconds);
  void StartPinging();
  void StopPinging();
  // The timer's event: wakes the ping thread unless a ping is under way.
  void PingTimerTimer();
  TThreadTimer& PingTimer() { return FPingTimer; }
  bool PingThreadRunning() const { return FPingThread != nullptr; }
  // One ping, as the ping thread sends it; never raises.
  void SendPing();

  // ---- Server procedures
  void PackParameters(const TParameterBlock& parameters);
  void UnpackParameters(TParameterBlock& parameters);
  // Outputs are cleared first; only a remote session sends anything.
  void CallRemoteProcedure(std::string_view procedure_name, const TParameterBlock& input,
                           TParameterBlock& output);

  // ---- Administration (nothing is sent on a local session: lists come
  // back empty, numbers 0)
  void ModifyRemoteUserPassword(std::string_view user, std::string_view password);
  void GetRemoteUserNames(TNameList& list);
  void AddRemoteUser(std::string_view user, const TServerUser& value);
  void ModifyRemoteUser(std::string_view user, const TServerUser& value);
  void DeleteRemoteUser(std::string_view user);
  void GetRemoteUser(std::string_view user, TServerUser& value);
  void GetRemoteDatabaseNames(TNameList& list);
  void AddRemoteDatabase(std::string_view database, std::string_view description, std::string_view path);
  void ModifyRemoteDatabase(std::string_view database, std::string_view description, std::string_view path);
  void DeleteRemoteDatabase(std::string_view database);
  void GetRemoteDatabase(std::string_view database, std::string& description, std::string& path);
  void GetRemoteDatabaseUserNames(std::string_view database, TNameList& list);
  void AddRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t rights);
  void ModifyRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t rights);
  void DeleteRemoteDatabaseUser(std::string_view database, std::string_view user);
  void GetRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights);
  void GetRemoteProcedureNames(TNameList& list);
  void AddRemoteProcedure(std::string_view procedure, std::string_view description);
  void ModifyRemoteProcedure(std::string_view procedure, std::string_view description);
  void DeleteRemoteProcedure(std::string_view procedure);
  void GetRemoteProcedure(std::string_view procedure, std::string& description);
  void GetRemoteProcedureUserNames(std::string_view procedure, TNameList& list);
  void AddRemoteProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights);
  void ModifyRemoteProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights);
  void DeleteRemoteProcedureUser(std::string_view procedure, std::string_view user);
  void GetRemoteProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights);
  void GetRemoteEventNames(TNameList& list);
  void AddRemoteEvent(std::string_view event, const TServerEvent& value);
  void ModifyRemoteEvent(std::string_view event, const TServerEvent& value);
  void DeleteRemoteEvent(std::string_view event);
  void GetRemoteEvent(std::string_view event, TServerEvent& value);
  void ModifyRemoteConfig(const TServerConfig& value);
  void GetRemoteConfig(TServerConfig& value);
  int32_t GetRemoteLogCount();
  void GetRemoteLogRecord(int32_t number, TDataLogRecord& record);
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  void StartRemoteServer();
  void StopRemoteServer();
  int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  int32_t GetRemoteMainPort();
  int32_t GetRemoteAdminPort();
  std::string GetRemoteMainAddress();
  int32_t GetRemoteMainThreadCacheSize();
  std::string GetRemoteAdminAddress();
  int32_t GetRemoteAdminThreadCacheSize();
  int32_t GetRemoteSessionCount();
  int32_t GetRemoteConnectedSessionCount();
  // False (outputs untouched) when there is no session of that number.
  bool GetRemoteSessionInfo(int32_t number, int32_t& session_id, double& created, double& last_connected,
                            std::string& user_name, std::string& user_address, bool& encrypted,
                            std::string& last_address);
  bool DisconnectRemoteSession(int32_t session_id);
  bool RemoveRemoteSession(int32_t session_id);
  double GetRemoteDateTime();
  double GetRemoteUTCDateTime();

 private:
  friend class TPingThread;
  class TRequestScope;

  bool IsRemote() const;
  std::string RemoteLocation() const;
  TRemoteEndpoint Endpoint() const;
  // Opens the connection (no exchange); 11280 after Disconnect on failure.
  void OpenConnection();
  void SetConnectionParams();
  void SetReconnectionParams();
  bool CheckReconnect(bool& continue_reconnect, bool& stop_asking);
  bool DoLogin();
  // Packs the enciphered login block of the current credentials.
  void PackLoginBlock();
  // Reads a trailing enciphered token when the reply carries one.
  void UnpackReconnectToken();
  bool InternalSend();
  // 0: nothing arrived in time, 1: a whole reply, 2: failure.
  int32_t InternalReceive();
  bool DoTimeout();
  void DoSendProgress(int32_t bytes, uint8_t percent);
  void DoReceiveProgress(int32_t bytes, uint8_t percent);
  void DoTrace(TTraceEventType type, uint32_t elapsed);
  [[noreturn]] void RaiseRemote(uint16_t code, std::string_view user_name = "");
  void ExchangeNames(uint16_t code, std::string_view argument, bool with_argument, TNameList& list);

  TDataSession* FOwner;
  TRemoteCodec FCodec;
  std::unique_ptr<TRemoteConnection> FSocket;
  std::string FService;
  std::string FUserName;
  std::string FPassword;
  uint16_t FTimeOut = 300;  // seconds
  bool FTracing = false;
  bool FReconnectStopAsking = false;
  int32_t FRemoteID = 0;
  TMD5Digest FEncryptDigest{};
  std::vector<uint8_t> FReconnectToken;  // single use; empty when the server sent none
  bool FInterimAnswered = false;         // the request in flight had a callback answered
  bool FReceiving = false;               // a reply is partly in the codec
  uint16_t FCallbackType = 0;            // type of the last interim reply handed back
  uint32_t FSendStart = 0;               // tick of the last send, for traces
  // Keep-alive.
  bool FPing = false;
  uint16_t FPingInterval = 60;  // seconds
  std::atomic<bool> FPinging{false};
  std::mutex FPingMutex;  // guards FPingThread against the timer's thread
  std::unique_ptr<TPingThread> FPingThread;
  // After what its handler uses: freed first, it waits for a firing under way.
  TThreadTimer FPingTimer;
  // Callbacks.
  void* FLoginData = nullptr;
  TLoginCallback FLoginCallback = nullptr;
  void* FTimeoutData = nullptr;
  TTimeoutCallback FTimeoutCallback = nullptr;
  void* FSendData = nullptr;
  TProgressCallback FSendCallback = nullptr;
  void* FReceiveData = nullptr;
  TProgressCallback FReceiveCallback = nullptr;
  void* FTraceData = nullptr;
  TTraceCallback FTraceCallback = nullptr;
  void* FReconnectData = nullptr;
  TReconnectCallback FReconnectCallback = nullptr;
  void* FProcedureProgressData = nullptr;
  TProcedureProgressCallback FProcedureProgressCallback = nullptr;
};

}  // namespace nuxtor
