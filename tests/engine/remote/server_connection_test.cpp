// Server: connection exchange, login, logout, rejections, reconnection,
// dead sessions and hostile frames, against nxserver run as its own process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/remote/server_client.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using server_test::CodeOf;
using server_test::MakeSession;
using server_test::RawClient;

namespace {

// Starts a real server process for each test and checks what it answers and what it logs. Client
// sessions drive the ordinary path of Connect, Login, requests and Logout, while raw clients pack
// single requests or bare bytes that a session would not send. An administrator's session on the
// second listener changes the settings or counts sessions while the others run. The server works
// in its own process, so its effects are seen through reply codes and through waits on its log.
// The order of steps matters, because settings, counts and log lines build up within a test.
constexpr const char* kAdmin = "Admin";
constexpr const char* kAdminPassword = "QWTlerk";

class ServerConnectionTest : public testing::Test {
 protected:
  // An enciphered administrator's session on the admin listener.
  std::unique_ptr<TDataSession> AdminSession(kelvo_test::ServerProcess& server) {
    // The last argument asks for encipherment, which the admin listener demands in the
    // encrypted-only test below. Connect must come before Login, since a login sent before the
    // exchange is refused as an invalid request.
    auto admin = MakeSession(server.AdminPort(), kAdmin, kAdminPassword, true);
    admin->Remote().Connect();
    admin->Remote().Login();
    return admin;
  }

  // Reads the whole configuration, lets the caller alter it and sends all of it back, so settings
  // the callback leaves alone keep their present values. A limit set by one call therefore stays
  // in force until a later call changes it.
  static void ChangeConfig(TDataSession& admin, const std::function<void(TServerConfig&)>& change) {
    TServerConfig config;
    admin.Remote().GetRemoteConfig(config);
    change(config);
    admin.Remote().ModifyRemoteConfig(config);
  }

  // A member of the fixture, so the folder outlives the server, which is a local variable of the
  // test body and goes first.
  kelvo_test::TempDir dir;
};

TEST_F(ServerConnectionTest, ClientConnectsLogsInAndOut) {
  kelvo_test::ServerProcess server(dir.path());
  auto session = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  session->Remote().Connect();
  // Both values are read between Connect and Login, so they depend on the exchange alone.
  EXPECT_EQ(session->Remote().GetRemoteEngineVersion(), "4.32 Build 1");
  EXPECT_NE(session->Remote().GetRemoteID(), 0);
  session->Remote().Login();
  session->Remote().SetSessionParams();
  session->Remote().Logout();
  EXPECT_TRUE(server.WaitForLog("Connection accepted"));
  // The tabs pin the word to a log column of its own, so texts such as "Invalid login" or "Login
  // denied" do not match.
  EXPECT_TRUE(server.WaitForLog("\tLogin\t"));
  EXPECT_TRUE(server.WaitForLog("\tLogout\t"));
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ServerConnectionTest, DataRequestsAndRequestsBeforeTheExchangeGetInvalidRequest) {
  kelvo_test::ServerProcess server(dir.path());
  RawClient before(server.MainPort());
  // The very first request on this connection is a login without a body. It is refused because no
  // exchange came before it.
  ASSERT_TRUE(before.Request(20, nullptr));
  EXPECT_EQ(before.Reply(), NUXTOR_REMOTEINVREQUEST);

  auto session = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  // After login data requests are served; a code nobody serves is not.
  TNameList names;
  EXPECT_EQ(CodeOf([&] { session->Remote().GetRemoteDatabaseNames(names); }), 0);
  // Nothing is packed and nothing unpacked, so the code 770 alone draws the refusal. The session
  // outlives the error and can still log out.
  EXPECT_EQ(CodeOf([&] { session->Remote().Exchange(770, [] {}, [] {}); }), NUXTOR_REMOTEINVREQUEST);
  session->Remote().Logout();
}

// Every rejection of the connection exchange and of login, with its code
// and its log text, on one server whose settings change along the way.
TEST_F(ServerConnectionTest, RejectionsCarryTheirCodeAndLogText) {
  kelvo_test::ServerProcess server(dir.path());
  struct VersionCase {
    int64_t version;
    uint16_t code;
  };
  // The accepted range ends at 49999: 50000 is refused. At the lower end 39900 is refused and
  // 40000 passes. Two of the four cases fail, which gives the two log lines awaited after the
  // loop.
  for (const VersionCase& c : {VersionCase{50000, NUXTOR_REMOTEVERSION}, VersionCase{39900, NUXTOR_REMOTEVERSION},
                               VersionCase{40000, 0}, VersionCase{49999, 0}}) {
    RawClient raw(server.MainPort());
    EXPECT_EQ(raw.ConnectionExchange(c.version), c.code) << c.version;
    // Only a refused client is asked whether the server hung up, because an accepted exchange
    // leaves the connection open for the login.
    if (c.code != 0) {
      EXPECT_TRUE(raw.ClosedByPeer()) << c.version;
    }
  }
  EXPECT_TRUE(server.WaitForLogCount("Connection rejected, incorrect client version", 2));

  auto wrong = MakeSession(server.MainPort(), kAdmin, "not-the-password");
  // Connect stands outside CodeOf: a wrong password must pass the exchange and fail at Login.
  wrong->Remote().Connect();
  EXPECT_EQ(CodeOf([&] { wrong->Remote().Login(); }), NUXTOR_REMOTEINVLOGIN);
  EXPECT_TRUE(server.WaitForLog("Invalid login"));

  // This session stays logged in to the end of the test, since each later change of settings goes
  // through it.
  auto admin = AdminSession(server);
  EXPECT_TRUE(server.WaitForLog("Admin login"));
  TServerUser clerk;
  clerk.Password = "clerk-secret";
  // One connection for this user makes the second login below exceed the limit while the first is
  // still open.
  clerk.MaxConnections = 1;
  admin->Remote().AddRemoteUser("clerk", clerk);

  // Name and password are right and the connection is enciphered, so the missing administrator's
  // right is the one thing left to refuse.
  auto not_admin = MakeSession(server.AdminPort(), "clerk", "clerk-secret", true);
  not_admin->Remote().Connect();
  EXPECT_EQ(CodeOf([&] { not_admin->Remote().Login(); }), NUXTOR_REMOTENOTADMIN);
  EXPECT_TRUE(server.WaitForLog("Invalid admin login"));

  auto first = MakeSession(server.MainPort(), "clerk", "clerk-secret");
  first->Remote().Connect();
  first->Remote().Login();
  auto second = MakeSession(server.MainPort(), "clerk", "clerk-secret");
  second->Remote().Connect();
  // The user's limit is applied at login, when the server learns the name. The second client's
  // Connect therefore succeeds.
  EXPECT_EQ(CodeOf([&] { second->Remote().Login(); }), NUXTOR_REMOTEMAXCONNECT);
  EXPECT_TRUE(server.WaitForLog("Connection rejected, max user connections reached"));
  // Counted before the logout, so that the wait below ends with this logout and not with an
  // earlier one.
  const int logouts = server.CountLog("\tLogout\t");
  first->Remote().Logout();
  // The logout is not answered: the server gives the connection back when it reads it.
  EXPECT_TRUE(server.WaitForLogCount("\tLogout\t", logouts + 1));
  auto third = MakeSession(server.MainPort(), "clerk", "clerk-secret");
  third->Remote().Connect();
  EXPECT_EQ(CodeOf([&] { third->Remote().Login(); }), 0) << "the logout gave the connection back";
  third->Remote().Logout();

  // Only logins are denied: the client still connects and meets the refusal at Login.
  ChangeConfig(*admin, [](TServerConfig& config) { config.DenyLogins = true; });
  auto denied = MakeSession(server.MainPort(), "clerk", "clerk-secret");
  denied->Remote().Connect();
  EXPECT_EQ(CodeOf([&] { denied->Remote().Login(); }), NUXTOR_REMOTENOLOGIN);
  EXPECT_TRUE(server.WaitForLog("Login denied"));
  auto admin_again = AdminSession(server);  // the admin listener ignores deny logins
  admin_again->Remote().Logout();
  // Logins are allowed again in the same change that lowers the limit to 2, so the next refusal
  // can come only from the number of connections.
  ChangeConfig(*admin, [](TServerConfig& config) {
    config.DenyLogins = false;
    config.MaxConnections = 2;
  });

  auto one = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  auto two = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  auto three = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  one->Remote().Connect();
  two->Remote().Connect();
  // The first two are connected but not logged in, and the third already fails in Connect. This
  // limit acts at the exchange, unlike the user's limit above, which acts at login.
  EXPECT_EQ(CodeOf([&] { three->Remote().Connect(); }), NUXTOR_REMOTEMAXCONNECT);
  EXPECT_TRUE(server.WaitForLog("Connection rejected, max connections reached"));
  auto admin_not_limited = AdminSession(server);
  admin_not_limited->Remote().Logout();
  one->Remote().Logout();
  two->Remote().Logout();

  // The limit goes up to 100 so that it cannot hide the address refusal. This step comes last
  // because afterwards the main listener turns away new clients from this machine, while the
  // administrator's open session goes on and can log out.
  ChangeConfig(*admin, [](TServerConfig& config) {
    config.MaxConnections = 100;
    config.BlockedAddresses = {"127.0.0.*"};
  });
  auto blocked = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  EXPECT_EQ(CodeOf([&] { blocked->Remote().Connect(); }), NUXTOR_REMOTEADDRESSBLOCK);
  EXPECT_TRUE(server.WaitForLog("Connection rejected, address is blocked"));
  admin->Remote().Logout();
  EXPECT_EQ(server.Stop(), 0);
}

// Login blocks are read inside their n bytes only, and a connection gets
// three tries.
TEST_F(ServerConnectionTest, MalformedLoginBlocksAreInvalidAndTheThirdFailureCloses) {
  kelvo_test::ServerProcess server(dir.path());
  RawClient raw(server.MainPort());
  ASSERT_EQ(raw.ConnectionExchange(), 0);
  raw.Codec().SetInitializingConnection(false);
  // An MD5 digest has 16 bytes, the key length passed on the next line. The key must be set before
  // the first login block is enciphered.
  const TMD5Digest key = MD5String("quorbantixy");
  raw.Codec().MakeEncryptData(key.data(), 16);
  // Sends one login and returns its reply code. The block is taken by value because enciphering
  // changes it in place, and the claimed length is a separate argument so that a case may state
  // any length it likes.
  const auto login = [&](std::vector<uint8_t> block, int32_t claimed) {
    // The cipher works on blocks of 8 bytes. The 6-byte case is not a multiple of 8 and goes out
    // as it is.
    if (block.size() % 8 == 0) raw.Codec().EncipherBlock(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_TRUE(raw.Request(20, [&](TRemoteCodec& codec) {
      codec.PackI32(claimed);
      codec.Pack(block.data(), block.size());
    }));
    return raw.Reply();
  };
  // User length 200 in an 8-byte block: the name would run past its end.
  EXPECT_EQ(login({200, 'A', 'd', 'm', 'i', 'n', 0, 0}, 8), NUXTOR_REMOTEINVLOGIN);
  // A block of 6 bytes is no whole cipher block.
  EXPECT_EQ(login({1, 'A', 1, 'x', 0, 0}, 6), NUXTOR_REMOTEINVLOGIN);
  // This block is well formed: 1 + 5 + 1 + 1 = 8 bytes, a name and a one-letter wrong password. It
  // is the third failure, so malformed blocks and plain wrong passwords count towards the same
  // three tries.
  EXPECT_EQ(login({5, 'A', 'd', 'm', 'i', 'n', 1, 'x'}, 8), NUXTOR_REMOTEINVLOGIN);
  EXPECT_TRUE(raw.ClosedByPeer()) << "three failures end the connection";
  EXPECT_TRUE(server.WaitForLogCount("Invalid login", 3));
}

// Replies of 16 bytes or less go plain (60 to a level-6 client), up to 1024
// bytes at level 1 (61); a ping gets no reply at all.
TEST_F(ServerConnectionTest, RepliesFollowTheClientsCompressionLevel) {
  kelvo_test::ServerProcess server(dir.path());
  RawClient raw(server.MainPort());
  raw.Codec().SetCompression(6);
  // The ping is sent before the exchange and no reply is read for it. Had the server answered, the
  // exchange below would read that answer in place of its own.
  ASSERT_TRUE(raw.Request(1, nullptr));
  ASSERT_EQ(raw.ConnectionExchange(), 0);
  // The tens digit is the client's level 6 and the units digit the level used for this reply, here
  // 1.
  EXPECT_EQ(raw.Codec().ReplyHeader().ReplyCompression, 61);
  raw.Codec().SetInitializingConnection(false);
  const TMD5Digest key = MD5String("quorbantixy");
  raw.Codec().MakeEncryptData(key.data(), 16);
  // Name and password with their length bytes take 1 + 5 + 1 + 7 = 14 bytes. Two zeros fill the
  // block to 16, which is two whole cipher blocks.
  std::vector<uint8_t> block = {5, 'A', 'd', 'm', 'i', 'n', 7, 'Q', 'W', 'T', 'l', 'e', 'r', 'k', 0, 0};
  raw.Codec().EncipherBlock(block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_TRUE(raw.Request(20, [&](TRemoteCodec& codec) {
    codec.PackI32(static_cast<int32_t>(block.size()));
    codec.Pack(block.data(), block.size());
  }));
  ASSERT_EQ(raw.Reply(), 0);
  EXPECT_EQ(raw.Codec().ReplyHeader().ReplyCompression, 61) << "the 20-byte token item";
  ASSERT_TRUE(raw.Request(40, [](TRemoteCodec& codec) {
    codec.PackBool(false);
    codec.PackBool(false);
    codec.PackU8(5);
    codec.PackU16(100);
    codec.PackU8(0);
    codec.PackU16(20);
  }));
  ASSERT_EQ(raw.Reply(), 0);
  EXPECT_EQ(raw.Codec().ReplyHeader().ReplyCompression, 60);
  // The total is 27 although the reply went plain, so the 16-byte limit is not measured against
  // the total size but against the content, which is empty here.
  EXPECT_EQ(raw.Codec().ReplyHeader().TotalReplySize, 27) << "an empty reply";
}

TEST_F(ServerConnectionTest, EncryptedOnlyRefusesPlainClientsAndTheAdminListenerAlways) {
  kelvo_test::ServerProcess server(dir.path(), {"EncryptedOnly = 1"});
  auto plain = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  // The refusal comes at Connect, before any name or password is sent.
  EXPECT_EQ(CodeOf([&] { plain->Remote().Connect(); }), NUXTOR_REMOTEENCRYPTREQ);
  EXPECT_TRUE(server.WaitForLog("Connection rejected, encrypted connection required"));
  auto plain_admin = MakeSession(server.AdminPort(), kAdmin, kAdminPassword);
  EXPECT_EQ(CodeOf([&] { plain_admin->Remote().Connect(); }), NUXTOR_REMOTEENCRYPTREQ);
  EXPECT_TRUE(server.WaitForLog("Admin connection rejected, encrypted connection required"));

  // The same user and password pass once the connection is enciphered, so the refusals above were
  // about encipherment alone.
  auto enciphered = MakeSession(server.MainPort(), kAdmin, kAdminPassword, true);
  enciphered->Remote().Connect();
  enciphered->Remote().Login();
  enciphered->Remote().SetSessionParams();  // an enciphered request and reply
  enciphered->Remote().Logout();
}

TEST_F(ServerConnectionTest, ALostConnectionComesBackWithItsTokenOnly) {
  kelvo_test::ServerProcess server(dir.path());
  auto session = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  const int32_t session_id = session->Remote().GetRemoteID();

  // Disconnect drops the connection without a logout, so the server keeps the session. After a
  // logout there would be nothing to reconnect to.
  session->Remote().Disconnect();
  ASSERT_TRUE(server.WaitForLog("Connection closed"));
  auto admin = AdminSession(server);
  // The administrator's own session is not in this count: the 1 is the lost client's.
  EXPECT_EQ(admin->Remote().GetRemoteSessionCount(), 1) << "the session waits for its client";

  session->Remote().Reconnect();
  EXPECT_TRUE(server.WaitForLog("Re-connection accepted"));
  // No second login is made. A request that needs a logged-in session succeeds, which shows that
  // the old session was taken up again.
  session->Remote().SetSessionParams();

  // The right ID, process and thread, but no token.
  RawClient stranger(server.MainPort());
  // This client runs in the same process as the session, so the computer name and process ID it
  // packs are the true ones and only the token is lacking.
  ASSERT_TRUE(stranger.Request(10, [&](TRemoteCodec& codec) {
    codec.PackI64(43200);
    codec.PackI32(session_id);
    codec.PackBool(false);
    codec.PackString(OSGetComputerName() + std::to_string(OSGetProcessID()));
    codec.PackI32(kClientThreadValue);
  }));
  EXPECT_EQ(stranger.Reply(), NUXTOR_REMOTECONNECT);
  EXPECT_TRUE(server.WaitForLog("Re-connection rejected, session not found"));

  // The token is good for one reconnection: the second one uses the next.
  session->Remote().Disconnect();
  session->Remote().Reconnect();
  EXPECT_TRUE(server.WaitForLogCount("Re-connection accepted", 2));
  session->Remote().Logout();
  admin->Remote().Logout();
}

TEST_F(ServerConnectionTest, ADeadSessionIsRemovedAfterItsExpiry) {
  kelvo_test::ServerProcess server(dir.path());
  auto admin = AdminSession(server);
  // Expiry and interval are set before the client is lost and kept short, so that the removal
  // falls well within the 20 second wait below.
  ChangeConfig(*admin, [](TServerConfig& config) {
    config.DeadSessionExpires = 2;
    config.DeadSessionInterval = 1;
  });
  auto session = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  // A logout would end the session at once and leave nothing to expire, so the connection is
  // simply dropped.
  session->Remote().Disconnect();
  EXPECT_TRUE(server.WaitForLog("Dead session removed", std::chrono::seconds(20)));
  EXPECT_EQ(admin->Remote().GetRemoteSessionCount(), 0);
  admin->Remote().Logout();
}

// Frames that lie about their size, stop midway or never come must cost the
// server neither its service nor its memory.
TEST_F(ServerConnectionTest, HostileFramesAndIdleConnectionsLeaveTheServerServing) {
  kelvo_test::ServerProcess server(dir.path());
  auto session = MakeSession(server.MainPort(), kAdmin, kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  // Taken once a client is logged in, so the cost of an ordinary session is not counted as growth.
  const long memory_before = server.ResidentKilobytes();

  RawClient huge(server.MainPort());
  // The header is 20 bytes: the 16-byte signature digest, then a 32-bit size at offset 16.
  std::vector<uint8_t> header(20);
  const TMD5Digest& digest = DataEngine()->SignatureDigest();
  std::copy(digest.begin(), digest.end(), header.begin());
  // 0x7FFFFFF8 is 2147483640, a multiple of 8 just under 2 GiB. Only the header is sent, so the
  // refusal must come from the stated size, without waiting for the rest.
  WriteI32(header, 16, 0x7FFFFFF8);
  ASSERT_TRUE(huge.SendBytes(header));
  EXPECT_EQ(huge.Reply(), NUXTOR_REMOTEINVREQUEST);
  EXPECT_TRUE(huge.ClosedByPeer());

  RawClient stalled(server.MainPort());
  // The same header now states a modest size of 64, which passes the size check. The remainder is
  // not sent, so this connection ends by timeout.
  WriteI32(header, 16, 64);
  ASSERT_TRUE(stalled.SendBytes(header));

  std::vector<std::unique_ptr<RawClient>> idle;
  // The vector holds all 200 clients open at once, which drives the server over its connection
  // limit. The session that was already logged in must still be served.
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawClient>(server.MainPort()));
  session->Remote().SetSessionParams();
  EXPECT_TRUE(server.WaitForLog("Connection refused, too many connections"));

  // The frame that stopped after 20 bytes is dropped within the first
  // request's 10 s; the logged-in client is served meanwhile.
  EXPECT_TRUE(stalled.ClosedByPeer());
  session->Remote().SetSessionParams();
  const long memory_after = server.ResidentKilobytes();
  // Growth must stay below 16384 KiB, or 16 MiB. Reserving the nearly 2 GiB claimed above and
  // touching it would go far beyond that.
  EXPECT_LT(memory_after - memory_before, 16 * 1024) << "KiB grown";
  idle.clear();
  session->Remote().Logout();
}

}  // namespace
