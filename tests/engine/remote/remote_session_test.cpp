/*
 * Runs TRemoteSession against a scripted peer over a local connection and checks what the client
 * sends and how it reacts to replies, refusals, time-outs and broken connections. The peer's
 * script runs alongside the test body, so it is started before Connect, and peer.Join() comes
 * before the requests it recorded are read. Start covers the usual opening, connection exchange
 * and login, and then hands over to the test's own script. After a lost connection the client
 * reconnects with code 10; a request that only reads is sent again, while a change is reported to
 * the caller as lost. The last test uses a session that is not remote.
 */
#include "engine/storage/remote_session.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "engine/remote/client_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/remote/scripted_peer.h"
#include "tests/engine/storage/storage_test_helpers.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using remote_test::AppendItem;
using remote_test::AppendText;
using remote_test::Bytes;
using remote_test::LittleEndian;
using remote_test::TReceivedRequest;
using remote_test::TScriptedPeer;
using remote_test::Text;

namespace {

// GoogleTest builds a new fixture for each test, so peer, port and session are not shared between
// tests. The engine returned by DataEngine() is not a member, and the client is installed into it
// again each time.
class RemoteSessionTest : public testing::Test {
 protected:
  RemoteSessionTest() {
    InstallRemoteClient(*DataEngine());
    session.SetIsRemote(true);
    session.SetAddress("127.0.0.1");
    remote().SetPort(peer.Port());
    remote().SetTimeOut(5);
    // These short credentials give a login block of 1 + 2 + 1 + 3 = 7 bytes, each text led by a
    // length byte, which rounds up to the 8 that a login test expects.
    remote().SetUserName("ab");
    remote().SetPassword("xyz");
  }

  TRemoteSession& remote() { return session.Remote(); }

  // Connects and logs in against a peer that runs `after_login` next.
  void Start(const std::function<void(TScriptedPeer&, int)>& after_login, const Bytes& token = {},
             int64_t version = 43200) {
    // The script captures by copy, because it goes on running after Start has returned and the
    // parameters are gone. Whatever after_login itself captured by reference belongs to the test,
    // which has to join the peer before those variables go out of scope.
    peer.Run([=](TScriptedPeer& p) {
      const int connection = p.Accept();
      p.ServeConnect(connection, version);
      p.ServeLogin(connection, 0, token);
      after_login(p, connection);
    });
    remote().Connect();
    remote().Login();
  }

  // Peer side of one read-only request answered with a server name.
  static void AnswerName(TScriptedPeer& p, int connection, std::vector<TReceivedRequest>& seen) {
    auto request = p.Read(connection);
    // An empty result means that no request came, for instance because the client closed.
    // Returning leaves seen short, so the test's count fails instead of the script reading an
    // empty optional.
    if (!request) return;
    seen.push_back(*request);
    p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackString("KELVOSRV"); });
  }

  TScriptedPeer peer;                   // outlives the session's connection
  TDataSession session{DataEngine()};
};

TEST_F(RemoteSessionTest, ConnectionExchangeLoginAndLogout) {
  Bytes connect_frame;
  std::vector<TReceivedRequest> after;
  peer.Run([&](TScriptedPeer& p) {
    const int connection = p.Accept();
    auto first = p.Read(connection);
    connect_frame = first->Frame;
    // The items have a fixed order: remote ID, version, build number, server name. Version 43200
    // with build 1 is what the client later shows as "4.32 Build 1".
    p.Reply(connection, 0, [](TRemoteCodec& codec) {
      codec.PackI32(77);
      codec.PackI64(43200);
      codec.PackI32(1);
      codec.PackString("SCRIPTEDSERVER");
    });
    p.ServeLogin(connection);
    // The script never answers code 30, so Logout must not depend on a reply.
    if (auto logout = p.Read(connection)) after.push_back(*logout);
    if (auto none = p.Read(connection)) after.push_back(*none);  // the client closes instead
  });
  remote().Connect();
  EXPECT_EQ(remote().GetRemoteID(), 77);
  EXPECT_EQ(remote().GetRemoteEngineVersion(), "4.32 Build 1");
  remote().Login();
  EXPECT_TRUE(session.GetLoggedIn());
  remote().Logout();
  peer.Join();
  EXPECT_FALSE(session.GetLoggedIn());
  EXPECT_FALSE(session.GetConnected());
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Code, 30);
  EXPECT_EQ(after[0].Frame.size(), 32u);

  // Code 0 byte for byte: version, encrypted flag, computer and process,
  // the fixed thread value.
  Bytes body;
  // The computer name and the decimal process ID run together as one text item, with nothing
  // between them. Comparing the whole frame also covers the header and the zero padding, which a
  // comparison of items would miss.
  AppendItem(body, LittleEndian(int64_t{43200}));
  AppendItem(body, Bytes{0});
  AppendText(body, OSGetComputerName() + std::to_string(OSGetProcessID()));
  AppendItem(body, LittleEndian(kClientThreadValue));
  EXPECT_EQ(connect_frame, remote_test::BuildFrame(0, body));
}

// In the full exchange the build number sits between version and server name. The client therefore
// has to decide from the version whether to read it; reading it from a 42200 server would take the
// next item for the build. Left out, it counts as 0.
TEST_F(RemoteSessionTest, AServerBefore423SendsNoBuildNumber) {
  peer.Run([](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection, 42200);
  });
  remote().Connect();
  EXPECT_EQ(session.GetRemoteEngineBuildNumber(), 0);
  EXPECT_EQ(remote().GetRemoteEngineVersion(), "4.22 Build 0");
}

TEST_F(RemoteSessionTest, ARejectedConnectionExchangeLeavesTheSessionDisconnected) {
  peer.Run([](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.Read(connection);
    p.Reply(connection, NUXTOR_REMOTEADDRESSBLOCK);
  });
  try {
    remote().Connect();
    ADD_FAILURE() << "connected";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_REMOTEADDRESSBLOCK);
    // No server name has been received at this point, so the error names the address set in the
    // fixture. The refusal is an ordinary reply on a working connection, and the client has to
    // close that connection itself.
    EXPECT_EQ(error.ErrorRemoteName, "127.0.0.1");
  }
  EXPECT_FALSE(session.GetConnected());
}

TEST_F(RemoteSessionTest, NoServerListeningGives11280) {
  remote().SetPort(1);  // nothing listens on a privileged port here
  EXPECT_EQ(ErrorOf([&] { remote().Connect(); }), NUXTOR_REMOTECONNECT);
  EXPECT_FALSE(session.GetConnected());
}

// The login callback supplies credentials after the preset ones failed.
struct LoginAnswers {
  int calls = 0;
  // data is the LoginAnswers object given to SetLoginCallback, so it has to live as long as the
  // login. The numbered names, user1 and then user2, make each answer different, and returning
  // true says that credentials were supplied.
  static bool Answer(void* data, std::string& user, std::string& password) {
    auto* self = static_cast<LoginAnswers*>(data);
    ++self->calls;
    user = "user" + std::to_string(self->calls);
    password = "pw";
    return true;
  }
};

TEST_F(RemoteSessionTest, LoginRefusedTwiceThenAccepted) {
  std::vector<TReceivedRequest> logins;
  peer.Run([&](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection);
    // Three attempts go over one accepted connection: the preset name first, then the callback's
    // two answers. That is why three logins need only two calls, and why a refusal must not close
    // the connection.
    for (const uint16_t result : {NUXTOR_REMOTEINVLOGIN, NUXTOR_REMOTEINVLOGIN, uint16_t{0}}) {
      logins.push_back(p.ServeLogin(connection, result));
    }
  });
  LoginAnswers answers;
  remote().SetLoginCallback(&answers, &LoginAnswers::Answer);
  remote().Connect();
  remote().Login();
  peer.Join();
  EXPECT_TRUE(session.GetLoggedIn());
  EXPECT_EQ(answers.calls, 2);
  ASSERT_EQ(logins.size(), 3u);
  // The first block: n = 8, enciphered with the digest of the default
  // password; plain it is 2 "ab" 3 "xyz" and one zero byte.
  ASSERT_EQ(logins[0].Items.size(), 2u);
  EXPECT_EQ(logins[0].Items[0], LittleEndian(int32_t{8}));
  EXPECT_EQ(remote_test::DecipherWith("quorbantixy", logins[0].Items[1]),
            (Bytes{2, 'a', 'b', 3, 'x', 'y', 'z', 0}));
}

TEST_F(RemoteSessionTest, ThreeRefusalsEndTheLoginWithEmptyCredentials) {
  peer.Run([](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection);
    for (int i = 0; i < 3; ++i) p.ServeLogin(connection, NUXTOR_REMOTEINVLOGIN);
  });
  LoginAnswers answers;
  remote().SetLoginCallback(&answers, &LoginAnswers::Answer);
  remote().Connect();
  // The third refusal is final. The callback is not asked again, the server's code reaches the
  // caller, and the stored name and password are emptied so that a later login does not repeat the
  // refused pair.
  EXPECT_EQ(ErrorOf([&] { remote().Login(); }), NUXTOR_REMOTEINVLOGIN);
  EXPECT_EQ(answers.calls, 2);
  EXPECT_EQ(remote().GetUserName(), "");
  EXPECT_EQ(remote().GetPassword(), "");
  EXPECT_FALSE(session.GetConnected());
}

TEST_F(RemoteSessionTest, ALongUserNameIsCutTo255ButSizesTheBlock) {
  const std::string user(300, 'u');
  remote().SetUserName(user);
  remote().SetPassword("p");
  TReceivedRequest login;
  peer.Run([&](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection);
    login = p.ServeLogin(connection);
  });
  remote().Connect();
  remote().Login();
  peer.Join();
  ASSERT_EQ(login.Items.size(), 2u);
  EXPECT_EQ(login.Items[0], LittleEndian(int32_t{304}));  // 300 + 1 + 2 rounded up to 8
  // One length byte cannot say more than 255, yet the block is sized from all 300 characters. The
  // name fills offsets 0 to 255 with its length, the password's length follows at 256 and its
  // letter at 257, and the remaining 46 bytes are zero.
  Bytes expected(304, 0);
  expected[0] = 255;
  std::fill(expected.begin() + 1, expected.begin() + 256, 'u');
  expected[256] = 1;
  expected[257] = 'p';
  EXPECT_EQ(remote_test::DecipherWith("quorbantixy", login.Items[1]), expected);
}

// The user name is empty and no callback is set here, so Login has nothing to offer. It fails on
// the client side with the same code as a server's refusal, and the peer's Read comes back empty.
TEST_F(RemoteSessionTest, ADeclinedLoginCallbackSendsNothing) {
  remote().SetUserName("");
  peer.Run([](TScriptedPeer& p) {
    const int connection = p.Accept();
    p.ServeConnect(connection);
    EXPECT_FALSE(p.Read(connection).has_value());
  });
  remote().Connect();
  EXPECT_EQ(ErrorOf([&] { remote().Login(); }), NUXTOR_REMOTEINVLOGIN);
}

// A request that only reads can be repeated without harm. The client therefore opens a new
// connection, identifies its session with code 10, ID and token, and sends the same message again,
// so the caller simply gets the name.
TEST_F(RemoteSessionTest, AReadLostAfterSendingReconnectsWithTheTokenAndIsSentAgain) {
  const Bytes token(16, 0xA5);
  const Bytes next_token(16, 0x3C);
  Bytes lost_request;
  std::vector<TReceivedRequest> second;
  Start([&](TScriptedPeer& p, int connection) {
    auto request = p.Read(connection);
    lost_request = request->Frame;
    p.Close(connection);  // gone before the reply
    const int again = p.Accept();
    auto reconnect = p.Read(again);
    second.push_back(*reconnect);
    p.Reply(again, 0, [&](TRemoteCodec& codec) {
      // The reply to code 10 hands out another token for a later reconnection. Tokens are
      // enciphered in both directions even though this session is not.
      const Bytes enciphered = TScriptedPeer::EncipherToken(next_token);
      codec.Pack(enciphered.data(), enciphered.size());
    });
    AnswerName(p, again, second);
  }, token);
  EXPECT_EQ(remote().GetRemoteServerName(), "KELVOSRV");
  peer.Join();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].Code, 10);
  ASSERT_EQ(second[0].Items.size(), 6u);
  EXPECT_EQ(second[0].Items[1], LittleEndian(int32_t{7}));  // the session ID
  EXPECT_EQ(remote_test::DecipherWith("quorbantixy", second[0].Items[5]), token);
  EXPECT_EQ(second[1].Frame, lost_request);  // byte-identical
}

// If the connection breaks before the reply, the client cannot know whether the database was
// added, and a second copy of the request could apply the change twice. So it restores the
// connection but raises NUXTOR_REMOTECOMMLOST and leaves the decision to the caller.
TEST_F(RemoteSessionTest, AChangeLostAfterSendingIsNotSentAgain) {
  std::vector<TReceivedRequest> second;
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    p.Close(connection);
    const int again = p.Accept();
    auto reconnect = p.Read(again);
    second.push_back(*reconnect);
    p.Reply(again, 0);
    if (auto more = p.Read(again)) second.push_back(*more);  // ends when the client closes
  });
  EXPECT_EQ(ErrorOf([&] { remote().AddRemoteDatabase("Ventas", "", "/srv/ventas"); }), NUXTOR_REMOTECOMMLOST);
  EXPECT_TRUE(session.GetConnected());  // reconnected, ready for the next request
  // The script's last Read is there to catch a repeated request and has nothing to end it while
  // the connection stays open. Disconnecting first lets the script finish, so that Join can
  // return.
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].Code, 10);
  EXPECT_EQ(second[0].Items.size(), 5u);  // no token was handed out
}

TEST_F(RemoteSessionTest, ASecondFailureReachesTheCaller) {
  Start([](TScriptedPeer& p, int connection) {
    p.Read(connection);
    p.Close(connection);
    const int again = p.Accept();
    p.Read(again);
    // Here the reconnection itself is refused. The client does not open a third connection,
    // although the request only reads, and passes on the server's code instead of the loss that
    // started it.
    p.Reply(again, NUXTOR_REMOTECONNECT);  // session not found
  });
  EXPECT_EQ(ErrorOf([&] { remote().GetRemoteServerName(); }), NUXTOR_REMOTECONNECT);
  EXPECT_FALSE(session.GetConnected());
}

// Reconnect callback that refuses and asks not to be asked again.
void RefuseReconnect(void* data, bool& continue_reconnect, bool& stop_asking) {
  ++*static_cast<int*>(data);
  continue_reconnect = false;
  stop_asking = true;
}

TEST_F(RemoteSessionTest, ARefusedReconnectionIsASilentAbortUntilTheNextConnect) {
  int asked = 0;
  remote().SetReconnectCallback(&asked, &RefuseReconnect);
  Start([](TScriptedPeer& p, int connection) {
    p.Read(connection);
    p.Close(connection);
  });
  EXPECT_THROW(remote().GetRemoteServerName(), EAbort);
  // This request finds the connection already gone and asking switched off, so it aborts at once.
  // The count of 1 below proves that only the first loss reached the callback.
  EXPECT_THROW(remote().GetRemoteServerName(), EAbort);
  EXPECT_EQ(asked, 1);
}

TEST_F(RemoteSessionTest, ThePingIsSentWhenTheTimerFires) {
  std::vector<TReceivedRequest> seen;
  std::promise<void> ping_arrived;
  std::future<void> pinged = ping_arrived.get_future();
  remote().SetPing(true);
  Start([&](TScriptedPeer& p, int connection) {
    if (auto request = p.Read(connection)) seen.push_back(*request);
    // The promise is set even if Read returned nothing, so a ping that does not come shows up as a
    // failed check and not as an endless wait below.
    ping_arrived.set_value();
    if (auto request = p.Read(connection)) seen.push_back(*request);
  });
  EXPECT_TRUE(remote().PingThreadRunning());
  remote().SetPingInterval(30);  // replaces the thread, still one
  EXPECT_TRUE(remote().PingThreadRunning());
  // The interval is given in seconds and held in milliseconds, so 30 becomes 30000. FireTimer then
  // triggers the ping directly, which spares the test the half minute.
  EXPECT_EQ(remote().PingTimer().Interval(), 30000u);
  remote().PingTimer().FireTimer();
  // Logout ends the ping thread, so it may start only after the ping has reached the peer;
  // otherwise code 30 could be the only request seen. The script sends no reply to the ping, so
  // the client must not wait for one.
  pinged.wait();
  remote().Logout();
  peer.Join();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Code, 1);
  EXPECT_EQ(seen[0].Frame.size(), 32u);
  EXPECT_EQ(seen[1].Code, 30);
  EXPECT_FALSE(remote().PingThreadRunning());
}

// Time-out callback: the first call lets the peer finish and waits again.
struct TimeoutProbe {
  int calls = 0;
  std::promise<void> resume;
  static void Answer(void* data, bool& stay_connected) {
    auto* self = static_cast<TimeoutProbe*>(data);
    if (++self->calls == 1) self->resume.set_value();
    stay_connected = self->calls == 1;
  }
};

TEST_F(RemoteSessionTest, ATimeOutInsideAReplyGoesThroughTheCallbackAndKeepsWhatCame) {
  TimeoutProbe probe;
  std::future<void> resumed = probe.resume.get_future();
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    Bytes body;
    AppendText(body, "KELVOSRV");
    const Bytes frame = remote_test::BuildFrame(0, body);
    // The frame is 27 + 12 = 39 bytes, padded to 40, and is cut in the middle. The first 20 bytes
    // already give signature and total size. After the callback the client has to go on at byte
    // 20; if it dropped what came, the second half would be taken for the start of a message.
    p.SendRaw(connection, Bytes(frame.begin(), frame.begin() + 20));
    resumed.wait();  // the client has timed out once inside the frame
    p.SendRaw(connection, Bytes(frame.begin() + 20, frame.end()));
  });
  // The time-out is shortened only after Start, so connection exchange and login still have the
  // fixture's 5 seconds.
  remote().SetTimeOut(1);
  remote().SetTimeoutCallback(&probe, &TimeoutProbe::Answer);
  EXPECT_EQ(remote().GetRemoteServerName(), "KELVOSRV");
  EXPECT_EQ(probe.calls, 1);
  peer.Join();
}

TEST_F(RemoteSessionTest, ATimeOutInsideAReplyWithoutCallbackLosesTheConnection) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    const Bytes frame = remote_test::BuildFrame(0, {});
    p.SendRaw(connection, Bytes(frame.begin(), frame.begin() + 20));
    // The peer holds the connection open and silent until the checks are over. If the script ended
    // earlier, a closed connection could cause the loss and the time-out would go untested.
    finished.wait();
  });
  remote().SetTimeOut(1);
  int asked = 0;
  remote().SetReconnectCallback(&asked, &RefuseReconnect);
  // The lost connection asks to reconnect; refused, the request aborts.
  EXPECT_THROW(remote().GetRemoteServerName(), EAbort);
  EXPECT_FALSE(session.GetConnected());
  done.set_value();
  peer.Join();
}

bool SupplyPassword(void* data, TDataSession*) {
  ++*static_cast<int*>(data);
  return true;
}

struct ProgressProbe {
  std::string status;
  uint16_t percent = 0;
  // status is only a view, so the text is copied to stay readable after the call. abort is set to
  // true, which makes the answer differ from the false that the peer packed.
  static void Report(void* data, std::string_view status, uint16_t percent, bool& abort) {
    auto* self = static_cast<ProgressProbe*>(data);
    self->status = std::string(status);
    self->percent = percent;
    abort = true;
  }
};

// An interim reply is a question inside a pending request. Its first item is a type number, and
// the client answers with code 780 on the same connection and then waits on. The request is not
// sent again, since the script goes straight from the second answer to the final reply.
TEST_F(RemoteSessionTest, InterimRepliesOfTypes0And7AreAnsweredAndTheWaitGoesOn) {
  std::vector<TReceivedRequest> answers;
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) { codec.PackU16(0); });
    answers.push_back(*p.Read(connection));
    p.Reply(connection, NUXTOR_REMOTECALLBACK, [](TRemoteCodec& codec) {
      codec.PackU16(7);
      codec.PackString("copiando");
      codec.PackU16(40);
      codec.PackBool(false);
    });
    answers.push_back(*p.Read(connection));
    p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackString("KELVOSRV"); });
  });
  int asked = 0;
  session.SetPasswordCallback(&asked, &SupplyPassword);
  ProgressProbe progress;
  remote().SetProcedureProgressCallback(&progress, &ProgressProbe::Report);
  EXPECT_EQ(remote().GetRemoteServerName(), "KELVOSRV");
  peer.Join();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(progress.status, "copiando");
  EXPECT_EQ(progress.percent, 40);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.Code, 780);
    // The two answers look alike but have different sources: for type 0 the byte is the password
    // callback's return value, for type 7 the abort flag set by the progress callback.
    EXPECT_EQ(answer.Items, (std::vector<Bytes>{Bytes{1}}));
  }
}

TEST_F(RemoteSessionTest, APasswordChangeNeverTravelsInClear) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) { AnswerName(p, connection, seen); });
  // The session is not enciphered, so the client itself refuses to send a new password. This costs
  // neither the login nor the connection, as the next request goes through.
  EXPECT_EQ(ErrorOf([&] { remote().ModifyRemoteUserPassword("ab", "nueva"); }), NUXTOR_REMOTEENCRYPTREQ);
  EXPECT_EQ(remote().GetRemoteServerName(), "KELVOSRV");
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 1090);  // nothing went out before it
}

TEST_F(RemoteSessionTest, AnEncipheredSessionTalksThroughTheCipher) {
  // This has to come before Connect, because the connection exchange already tells the server
  // whether the session is encrypted.
  session.SetIsEncrypted(true);
  std::vector<TReceivedRequest> seen;
  peer.Run([&](TScriptedPeer& p) {
    const int connection = p.Accept();
    // The exchange is served without the cipher, since nothing is enciphered while a connection is
    // being set up. From the login on both sides use it, which is what the true arguments below
    // ask of the peer.
    p.ServeConnect(connection);
    p.ServeLogin(connection, 0, {}, true);
    auto request = p.Read(connection, true);
    seen.push_back(*request);
    p.Reply(connection, 0, {}, true);
  });
  remote().Connect();
  remote().Login();
  remote().ModifyRemoteUserPassword("ab", "nueva");
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 840);
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{Text("ab"), Text("nueva")}));
}

TEST_F(RemoteSessionTest, SettingsChangesAreSentWhileLoggedIn) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 0);
  });
  // On a logged-in session the setter sends code 40 by itself. One changed value takes all six
  // settings along in a fixed order, so 250 arrives as the fourth item, two bytes wide.
  session.SetLockWait(250);
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 40);
  EXPECT_EQ(seen[0].Items, (std::vector<Bytes>{Bytes{0}, Bytes{0}, Bytes{15}, LittleEndian(uint16_t{250}),
                                                Bytes{0}, LittleEndian(uint16_t{20})}));
}

TEST_F(RemoteSessionTest, AdministrationRequestsPackTheirItemsAndReadTheReply) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 0, [](TRemoteCodec& codec) {
      codec.PackI32(2);
      codec.PackString("ana");
      codec.PackString("luis");
    });
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 0);
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 0, [](TRemoteCodec& codec) { codec.PackBool(false); });
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 11292, [](TRemoteCodec& codec) {
      // The server gave version 43200, so line and column have to follow the eight names even when
      // both are 0.
      for (const char* name : {"ana", "", "", "", "", "", "", ""}) codec.PackString(name);
      codec.PackI32(0);
      codec.PackI32(0);
    });
  });
  TNameList users{"stale"};
  // The reply is a count and then that many names. The list is replaced rather than extended, so
  // the old entry has to be gone afterwards.
  remote().GetRemoteUserNames(users);
  EXPECT_EQ(users, (TNameList{"ana", "luis"}));
  remote().AddRemoteDatabaseUser("Ventas", "ana", 0x7FF);
  int32_t id = -1;
  double created = 0, connected = 0;
  std::string user = "kept", address, last;
  bool encrypted = false;
  // A reply of false ends there, without further items. The client must not read on, and the
  // caller's variables keep what they held before the call.
  EXPECT_FALSE(remote().GetRemoteSessionInfo(0, id, created, connected, user, address, encrypted, last));
  EXPECT_EQ(user, "kept");
  try {
    remote().AddRemoteUser("ana", TServerUser{"clave", "", false, 5});
    ADD_FAILURE() << "no error";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, 11292);
    EXPECT_EQ(error.ErrorUserName, "ana");
  }
  peer.Join();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].Items, (std::vector<Bytes>{Text("Ventas"), Text("ana"), LittleEndian(int32_t{0x7FF})}));
  EXPECT_EQ(seen[2].Items, (std::vector<Bytes>{LittleEndian(int32_t{0})}));
  EXPECT_EQ(seen[3].Items, (std::vector<Bytes>{Text("ana"), Text("clave"), Text(""), Bytes{0},
                                                LittleEndian(uint16_t{5})}));
}

// Two version rules meet here. A request that the server does not know is dropped without an
// error, and an item it does not know is left off a request it does, so AddRemoteUser packs four
// items instead of five. Had the first call been sent, its code would be at the front of seen.
TEST_F(RemoteSessionTest, OlderServersGetOnlyWhatTheyKnow) {
  std::vector<TReceivedRequest> seen;
  Start([&](TScriptedPeer& p, int connection) {
    seen.push_back(*p.Read(connection));
    p.Reply(connection, 0);
    if (auto more = p.Read(connection)) seen.push_back(*more);
  }, {}, 40800);
  remote().RemoveAllRemoteMemoryTables();  // needs 4.20: nothing sent
  remote().AddRemoteUser("ana", TServerUser{"clave", "", true, 5});
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Code, 860);
  EXPECT_EQ(seen[0].Items.size(), 4u);  // no maximum connections before 4.09
}

TEST_F(RemoteSessionTest, ProcedureParametersTravelWithTheirBlobs) {
  TFieldDefinition number;
  number.FieldNum = 1;
  number.FieldName = "Cantidad";
  number.DataType = kFieldTypeInteger;
  number.DataSize = 4;
  number.Offset = 0;
  TFieldDefinition blob;
  blob.FieldNum = 2;
  blob.FieldName = "Notas";
  blob.DataType = kFieldTypeBlob;
  blob.DataSize = 8;
  blob.Offset = 5;
  TParameterBlock input;
  input.Definitions = {number, blob};
  // The record has 14 bytes. At offset 0 the integer has a leading byte and then 42 in four bytes.
  // At offset 5 the BLOB has its own leading byte and eight bytes more: a length, still 0 here,
  // and the number of the copy. Offset thus points at the leading byte, which DataSize does not
  // count.
  input.Record = {1, 42, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0};  // BLOB slot names copy 3
  input.Blobs = {{}, {}, {}, Text("texto largo")};
  Start([&](TScriptedPeer& p, int connection) {
    auto request = p.Read(connection);
    // Echo the parameter block as the output block.
    p.Reply(connection, 0, [&](TRemoteCodec& codec) {
      // Item 0 comes before the parameter block and is left out. Sending back the rest unchanged
      // works only because input and output blocks share one encoding.
      for (size_t i = 1; i < request->Items.size(); ++i) codec.Pack(request->Items[i].data(), request->Items[i].size());
    });
  });
  TParameterBlock output;
  remote().CallRemoteProcedure("Totalizar", input, output);
  ASSERT_EQ(output.Definitions.size(), 2u);
  EXPECT_EQ(output.Definitions[1].FieldName, "Notas");
  // Four copies go in and one comes out, because only the copy named by the record travels. Its
  // length is taken from the data, 11 bytes for "texto largo", not from the 0 in the input record.
  ASSERT_EQ(output.Blobs.size(), 1u);
  EXPECT_EQ(output.Blobs[0], Text("texto largo"));
  // The slot now names the receiver's copy 0 and carries its length.
  EXPECT_EQ(output.Record, (Bytes{1, 42, 0, 0, 0, 1, 11, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RemoteSessionTest, AFrameClaimingTooMuchLosesTheConnection) {
  std::vector<TReceivedRequest> second;
  Start([&](TScriptedPeer& p, int connection) {
    p.Read(connection);
    Bytes frame = remote_test::BuildFrame(0, {});
    const Bytes huge = LittleEndian(int32_t{0x7FFFFFF8});
    std::copy(huge.begin(), huge.end(), frame.begin() + 16);
    p.SendRaw(connection, frame);
    const int again = p.Accept();
    second.push_back(*p.Read(again));
    p.Reply(again, 0);
    if (auto more = p.Read(again)) second.push_back(*more);
  });
  // A rejected frame is handled like a broken connection, and the client reconnects. Deleting a
  // database is a change, so it is reported as lost and not repeated. The receive buffer must
  // still be one step, whatever size the frame claimed.
  EXPECT_EQ(ErrorOf([&] { remote().DeleteRemoteDatabase("Ventas"); }), NUXTOR_REMOTECOMMLOST);
  EXPECT_EQ(remote().Codec().ReceiveBufferSize(), kRemoteBufferStep);
  remote().Disconnect();
  peer.Join();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].Code, 10);
}

void CollectTrace(void* data, const TDataTraceRecord& record) {
  // push_back copies the record, so the trace can be read after the callback has returned.
  static_cast<std::vector<TDataTraceRecord>*>(data)->push_back(record);
}

TEST_F(RemoteSessionTest, TracingReportsConnectRequestReplyAndDisconnect) {
  std::vector<TDataTraceRecord> trace;
  remote().SetTracing(true);
  remote().SetTraceCallback(&trace, &CollectTrace);
  peer.Run([](TScriptedPeer& p) { p.ServeConnect(p.Accept()); });
  remote().Connect();
  remote().Disconnect();
  peer.Join();
  // There is no login, so the connection exchange is the only request, and Disconnect adds an
  // event without sending one. The reply is larger than 27 bytes because items follow its header.
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].EventType, teConnect);
  EXPECT_EQ(trace[1].EventType, teRequest);
  EXPECT_EQ(trace[1].RemoteRequestName, "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(trace[1].RemoteUser, "ab");
  EXPECT_EQ(trace[2].EventType, teReply);
  EXPECT_EQ(trace[2].RemoteReplyResultID, 0);
  EXPECT_GT(trace[2].RemoteReplySize, 27);
  EXPECT_EQ(trace[3].EventType, teDisconnect);
}

// Without SetIsRemote the calls return quietly, with no error and no connection. They still reset
// their outputs: the list is emptied, the count is 0, the text is cleared and the BLOB copies are
// dropped, so a caller cannot take old contents for an answer.
TEST(RemoteSessionLocalTest, ALocalSessionSendsNothing) {
  TDataSession session(DataEngine());
  TNameList names{"stale"};
  session.Remote().GetRemoteUserNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(session.Remote().GetRemoteLogCount(), 0);
  TDataLogRecord record;
  record.Text = "stale";
  session.Remote().GetRemoteLogRecord(1, record);
  EXPECT_EQ(record.Text, "");
  TParameterBlock output;
  output.Blobs.resize(2);
  session.Remote().CallRemoteProcedure("Totalizar", TParameterBlock{}, output);
  EXPECT_TRUE(output.Blobs.empty());
  EXPECT_FALSE(session.GetConnected());
}

}  // namespace
