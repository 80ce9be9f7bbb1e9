// Session components against nxserver, run as its own process: connection
// and login through the real transport, and the session door of server
// administration as the server stores it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/remote/client_socket.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/dataset/session_fixture.h"
#include "tests/support/server_fixture.h"

namespace nuxtor::session_test {
namespace {

constexpr const char* kAdmin = "Admin";
constexpr const char* kAdminPassword = "QWTlerk";

class SessionServerTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The sessions here use the shared engine, so the socket client is installed on it and
    // TearDown takes it off again.
    InstallRemoteClient(*DataEngine());
  }
  void TearDown() override {
    // Sessions are destroyed before the engine is made inactive and the connection factory
    // removed, since they depend on both.
    sessions.clear();
    EngineInstance()->SetActive(false);
    DataEngine()->SetRemoteConnectionFactory(nullptr);
    SessionFixture::TearDown();
  }

  // A remote session on 127.0.0.1:`port`; enciphered for the admin
  // listener, which takes nothing else.
  TNUXTORSession& NewSession(const std::string& name, int port, bool enciphered) {
    // The vector owns the session through a pointer, so the reference returned below stays valid
    // when later sessions make the vector grow.
    auto& session = sessions.emplace_back(std::make_unique<TNUXTORSession>());
    session->SetSessionName(name);
    session->SetSessionType(stRemote);
    session->SetRemotePort(port);
    session->SetRemoteEncryption(enciphered);
    return *session;
  }

  // Logs in on the administration port with encryption on and returns an open session. The server
  // must already be running, because Open connects at once.
  TNUXTORSession& AdminSession(kelvo_test::ServerProcess& server) {
    TNUXTORSession& session = NewSession("Admin", server.AdminPort(), true);
    session.SetRemoteUser(kAdmin);
    session.SetRemotePassword(kAdminPassword);
    session.Open();
    return session;
  }

  std::vector<std::unique_ptr<TNUXTORSession>> sessions;
};

TEST_F(SessionServerTest, AnUnreachableServerLeavesTheSessionInactive) {
  // A bound socket that does not listen: connecting to it is refused.
  const int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(blocker, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then reads back which one it
  // was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
  TNUXTORSession& session = NewSession("Remota", ntohs(address.sin_port), false);
  session.SetRemoteUser(kAdmin);
  session.SetRemotePassword(kAdminPassword);
  default_session->Open();
  // Counted with the default session open, so any session left behind by the failed attempt would
  // raise the number.
  const int before = EngineSessionCount();
  EXPECT_EQ(EngineErrorOf([&] { session.Open(); }), NUXTOR_REMOTECONNECT);
  // The socket is held until the attempt is over. Closing it earlier would free the port for
  // another process, which might then accept the connection.
  close(blocker);
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(EngineSessionCount(), before);
}

TEST_F(SessionServerTest, AWrongPasswordAnsweredThreeTimesIsAnInvalidLogin) {
  kelvo_test::ServerProcess server(dir.path());
  TNUXTORSession& session = NewSession("Remota", server.MainPort(), false);
  int asked = 0;
  // The unnamed flag is left as it arrives, so the session keeps asking until its third refusal.
  session.OnRemoteLogin = [&](TNUXTORSession&, std::string& user, std::string& password, bool&) {
    ++asked;
    user = kAdmin;
    password = "no-es-esta";
  };
  EXPECT_EQ(EngineErrorOf([&] { session.Open(); }), NUXTOR_REMOTEINVLOGIN);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(session.Active());
  // The server is a separate process and writes its log in its own time, so the test waits for the
  // three entries instead of reading once. They show that each answer really reached the server.
  EXPECT_TRUE(server.WaitForLogCount("Invalid login", 3));

  // The right answer opens it.
  session.OnRemoteLogin = [&](TNUXTORSession&, std::string& user, std::string& password, bool&) {
    user = kAdmin;
    password = kAdminPassword;
  };
  // The same session object is opened again, so the failed attempts must not have left it in a
  // state that blocks a new login.
  session.Open();
  EXPECT_EQ(session.CurrentRemoteUser(), kAdmin);
  EXPECT_NE(session.CurrentRemoteID(), 0);
}

// A query over a server asks for what its events take: a VERIFY's log
// lines and steps come back without OnQueryProgress.
TEST_F(SessionServerTest, AQueryOverAServerAsksForTheLogAndProgressItsEventsTake) {
  kelvo_test::ServerProcess server(dir.path());
  TNUXTORSession& admin = AdminSession(server);
  // The directory is made here because tables are created in it further down, through the server.
  std::filesystem::create_directories(dir.File("datos"));
  admin.AddRemoteDatabase("Datos", "Datos de la empresa", dir.File("datos"));
  TNUXTORSession& client = NewSession("Cliente", server.MainPort(), false);
  // The administrator's account is used on the main port too, so no rights on the database have to
  // be granted first.
  client.SetRemoteUser(kAdmin);
  client.SetRemotePassword(kAdminPassword);
  client.Open();
  auto* database = new TNUXTORDatabase(&client);  // the session owns it
  database->SetSessionName("Cliente");
  // "Remota" is the name the queries use on this side, and "Datos" is the name under which the
  // server knows the database. The session name ties the component to the open connection.
  database->SetDatabaseName("Remota");
  database->SetRemoteDatabase("Datos");
  database->Open();
  const auto query = [](const std::string& text) {
    // Queries find their database by session and database name, so these must match the ones set
    // above. The caller owns the result; the two plain statements below drop theirs as soon as
    // they have run.
    auto made = std::make_unique<TNUXTORQuery>();
    made->SetSessionName("Cliente");
    made->SetDatabaseName("Remota");
    made->SetSQL({text});
    return made;
  };
  query("CREATE TABLE t (a INTEGER)")->ExecSQL();
  query("INSERT INTO t VALUES (1)")->ExecSQL();
  std::vector<std::string> lines;
  std::vector<int32_t> steps;
  auto verify = query("VERIFY TABLE t");
  // Both handlers are assigned before ExecSQL, because what the request asks the server to send
  // depends on them.
  verify->OnVerifyLog = [&](TDataSet&, const std::string& line) { lines.push_back(line); };
  verify->OnVerifyProgress = [&](TDataSet&, const std::string&, int32_t percent) { steps.push_back(percent); };
  verify->ExecSQL();
  // An assertion and not an expectation, since the next line reads the first element.
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 tests for a prefix. The start time follows it and differs from run to
  // run, so the rest is not compared.
  EXPECT_EQ(lines[0].rfind("Verification of table t started at ", 0), 0u) << lines[0];
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), 100);
}

TEST_F(SessionServerTest, RightsAndEventDaysAsTheServerStoresThem) {
  kelvo_test::ServerProcess server(dir.path());
  TNUXTORSession& admin = AdminSession(server);
  // Taken from the component's own handle, so it uses the same login but shows plain masks and
  // bytes, before the component turns them into sets and enumerations.
  TRemoteSession& raw = admin.Handle()->Remote();  // reads what the server keeps
  admin.AddRemoteDatabase("Datos", "Datos de la empresa", dir.File("datos"));
  admin.AddRemoteUser("ana", "clave-de-ana", "Cajera", false, 2);
  std::vector<std::string> users;
  admin.GetRemoteUserNames(users);
  EXPECT_EQ(users, (std::vector<std::string>{"Admin", "ana"}));

  admin.AddRemoteDatabaseUser("Datos", "ana", {drRead, drInsert, drUpdate});
  uint32_t mask = 0;
  raw.GetRemoteDatabaseUser("Datos", "ana", mask);
  // Read, insert and update are the bits 1, 2 and 4.
  EXPECT_EQ(mask, 7u);
  const TDatabaseRights all{drRead, drInsert, drUpdate, drDelete, drCreate,  drAlter,
                            drDrop, drRename, drMaintain, drBackup, drRestore};
  admin.ModifyRemoteDatabaseUser("Datos", "ana", all);
  raw.GetRemoteDatabaseUser("Datos", "ana", mask);
  // The modified rights replace the old ones: eleven bits set give 2047. The next read goes
  // through the component and must turn the mask back into the same set.
  EXPECT_EQ(mask, 2047u);
  TDatabaseRights rights;
  admin.GetRemoteDatabaseUser("Datos", "ana", rights);
  EXPECT_EQ(rights, all);

  // The engine counts days of the week from 1 (Sunday).
  TServerEvent stored;
  stored.RunType = rtWeekly;
  // '\1' is the byte with value 1, not the digit. The days take seven such bytes, the months
  // twelve, and the two day fields one each.
  stored.Days = std::string(7, '\1');
  stored.Months = std::string(12, '\1');
  stored.DayOfMonth = std::string(1, '\1');
  stored.DayOfWeek = std::string(1, '\1');
  raw.AddRemoteEvent("Cierre", stored);
  TEventSchedule event;
  // Starts at a value the server would not return, so the 0 expected below must have been written
  // by the call.
  double last_run = -1;
  admin.GetRemoteEvent("Cierre", event, last_run);
  EXPECT_EQ(event.DayOfWeek, wdSunday);
  EXPECT_EQ(event.DayOfMonth, md1st);
  EXPECT_EQ(event.RunType, rtWeekly);
  EXPECT_EQ(last_run, 0);
  event.DayOfWeek = wdSaturday;
  event.DayOfMonth = mdLastDayOfWeek;
  admin.ModifyRemoteEvent("Cierre", event);
  raw.GetRemoteEvent("Cierre", stored);
  // Saturday is the seventh day when Sunday is 1. The component has to apply the same shift in
  // both directions, or reading and saving an event would move its day.
  EXPECT_EQ(stored.DayOfWeek, std::string(1, '\7'));
  // mdLastDayOfWeek is stored as the single byte 36, a value beyond any real day of the month.
  EXPECT_EQ(stored.DayOfMonth, std::string(1, char(36)));

  // Not an administrator: the server's refusal arrives as its error.
  TNUXTORSession& clerk = NewSession("Cajera", server.AdminPort(), true);
  clerk.SetRemoteUser("ana");
  clerk.SetRemotePassword("clave-de-ana");
  EXPECT_EQ(EngineErrorOf([&] { clerk.Open(); }), NUXTOR_REMOTENOTADMIN);
  EXPECT_FALSE(clerk.Active());
}

}  // namespace
}  // namespace nuxtor::session_test
