// Server administration: the admin listener's requests through the landed
// client, and nxtool server-admin against nxserver, across restarts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/remote/server_password.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/remote/server_client.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using server_test::CodeOf;
using server_test::MakeSession;

namespace {

// Runs nxtool server-admin as Admin; returns its output and sets `status`.
std::string ServerAdmin(int port, const std::string& arguments, int& status) {
  // Both passwords are set for this one command only. Error text is folded into the output so that
  // tests can search it, and input comes from /dev/null so that a prompt would meet end of input
  // instead of hanging the test.
  const std::string command = "NUXTOR_PASSWORD=QWTlerk NUXTOR_NEW_PASSWORD=clerk-secret " +
                              kelvo_test::BuiltToolPath("nxtool") + " server-admin 127.0.0.1:" +
                              std::to_string(port) + " Admin " + arguments + " 2>&1 </dev/null";
  return kelvo_test::RunCommand(command, status);
}

// For calls that must succeed. A nonzero exit is recorded as a failure along with the call and its
// output, but EXPECT does not stop the test, so the output is still returned and searched by the
// caller.
std::string Admin(int port, const std::string& arguments) {
  int status = -1;
  const std::string output = ServerAdmin(port, arguments, status);
  EXPECT_EQ(status, 0) << arguments << ": " << output;
  return output;
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they read a number out of the bytes.
std::vector<uint8_t> ReadAll(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own folder, which is also the folder its servers run in. Servers started one
// after another within a test therefore share their configuration file, and servers of different
// tests do not.
class ServerAdminTest : public testing::Test {
 protected:
  kelvo_test::TempDir dir;
};

// Four server runs over one folder: the first makes the changes, the second reads them back, the
// third finds the main file cut in half, and the fourth finds both files cut short. The first
// three each sit in a block of their own, so that each process is gone before its files are
// touched or the next one starts.
TEST_F(ServerAdminTest, ChangesMadeWithNxtoolSurviveARestartAndADamagedFile) {
  const std::string database_path = dir.File("company");
  {
    kelvo_test::ServerProcess server(dir.path());
    const int port = server.AdminPort();
    Admin(port, "add-user clerk 5");
    Admin(port, "add-database Company " + database_path);
    Admin(port, "grant Company clerk 7");
    Admin(port, "add-event Nightly 2 500");
    Admin(port, "set-config ConnectTimeout 30");
    // A successful set-config does not promise that the value is kept as given: 30 was sent and 60
    // is what the server now holds.
    EXPECT_NE(Admin(port, "show-config").find("ConnectTimeout 60"), std::string::npos);
    int status = 0;
    // Goes through ServerAdmin because Admin would report the nonzero exit as a failure. A request
    // refused by the server ends with 1, while an argument the tool cannot read ends with 2.
    EXPECT_NE(ServerAdmin(port, "add-event Nightly 2", status).find("Nightly"), std::string::npos);
    EXPECT_EQ(status, 1) << "a second event of that name";
  }
  const std::string scf = dir.File("dbsrvr.scf");
  const std::vector<uint8_t> bytes = ReadAll(scf);
  // The file starts with an eight-byte version, so the read below needs at least that many bytes.
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(ReadI64(bytes, 0), 43200);
  // The backup is the previous file, copied before a write. It exists here because the run above
  // wrote the configuration more than once.
  EXPECT_TRUE(std::filesystem::exists(dir.File("dbsrvr.scb")));
  EXPECT_TRUE(std::filesystem::is_directory(database_path));
  {
    kelvo_test::ServerProcess server(dir.path());
    const int port = server.AdminPort();
    EXPECT_NE(Admin(port, "list-users").find("clerk"), std::string::npos);
    EXPECT_NE(Admin(port, "list-databases").find("Company"), std::string::npos);
    EXPECT_NE(Admin(port, "list-grants Company").find("clerk 7"), std::string::npos);
    EXPECT_NE(Admin(port, "list-events").find("Nightly"), std::string::npos);
    // The adjusted value is what was saved, not the 30 that was asked for.
    EXPECT_NE(Admin(port, "show-config").find("ConnectTimeout 60"), std::string::npos);
    EXPECT_NE(Admin(port, "log").find("Admin login"), std::string::npos);
  }

  // Only the main file is damaged here. The backup lags behind it, but clerk was the first thing
  // added and so is already in the older copy.
  std::filesystem::resize_file(scf, bytes.size() / 2);
  {
    kelvo_test::ServerProcess server(dir.path());
    EXPECT_TRUE(server.WaitForLog("backup copy"));
    EXPECT_NE(Admin(server.AdminPort(), "list-users").find("clerk"), std::string::npos);
  }

  // Five bytes do not even hold the eight-byte version, so neither file is of any use to the next
  // start.
  std::filesystem::resize_file(scf, 5);
  std::filesystem::resize_file(dir.File("dbsrvr.scb"), 5);
  kelvo_test::ServerProcess server(dir.path());
  EXPECT_TRUE(server.WaitForLog("without users"));
  auto session = MakeSession(server.MainPort(), "Admin", "QWTlerk");
  // Connecting stays outside the check on purpose: the server must still start and accept
  // connections, and only the login is refused.
  session->Remote().Connect();
  EXPECT_EQ(CodeOf([&] { session->Remote().Login(); }), NUXTOR_REMOTENOLOGIN);
  auto admin = MakeSession(server.AdminPort(), "Admin", "QWTlerk", true);
  admin->Remote().Connect();
  // The main and the admin listener refuse with different codes. The built-in Admin is not brought
  // back either; if it were, damaging the files would be enough to restore the default password.
  EXPECT_EQ(CodeOf([&] { admin->Remote().Login(); }), NUXTOR_REMOTEINVLOGIN) << "no users at all";
}

// A change the server cannot write stays only in memory and is lost when it
// stops: the start warns of the folder, and the stop says so and ends with
// 1, not as a clean stop.
TEST_F(ServerAdminTest, AConfigurationThatCannotBeWrittenIsWarnedOfAndItsLossIsNoCleanStop) {
  // A plain file where the configuration's folder should be: no one, root
  // included, can write there.
  std::ofstream(dir.File("nofolder")) << "x";
  kelvo_test::ServerProcess server(dir.path(), {"ConfigFileName = nofolder/dbsrvr.scf"});
  EXPECT_TRUE(server.WaitForLog("nofolder/dbsrvr.scf cannot be written"));
  // Admin also checks for exit code 0, so the change itself is accepted. The failed write shows up
  // in the server's log and not in the answer to the client.
  Admin(server.AdminPort(), "add-user clerk 5");
  EXPECT_TRUE(server.WaitForLog("could not save configuration file"));
  server.ExpectExitCode(1);
  EXPECT_EQ(server.Stop(), 1);
  EXPECT_TRUE(server.WaitForLog("the changes made since it was last written are lost"));
  // Once at the change and once at the stop: the stop wrote twice and said
  // so twice.
  EXPECT_EQ(server.CountLog("could not save configuration file"), 2);
}

// A port or a number the tool cannot read is a usage error with a plain
// reason: "<address>:99999" wrapped onto port 34463 and "12001x" connected
// to 12001; a garbled count answered "stoi"; nothing reached the server.
TEST_F(ServerAdminTest, APortOrNumberThatIsNotWholeAndInRangeIsRefusedBeforeAnythingChanges) {
  const std::string nxtool = kelvo_test::BuiltToolPath("nxtool");
  // No server is running in this loop, so the refusal has to come from reading the address alone.
  // The cases are a port above 65535, a trailing letter, no port, a negative port, and a good port
  // with no host, which gets the same message.
  for (const char* server : {"127.0.0.1:99999", "127.0.0.1:12001x", "127.0.0.1:", "127.0.0.1:-1", ":5"}) {
    SCOPED_TRACE(server);
    int status = -1;
    std::string out = kelvo_test::RunCommand(
        "NUXTOR_PASSWORD=x " + nxtool + " server-admin " + server + " Admin list-users 2>&1 </dev/null", status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("from 1 to 65535"), std::string::npos) << out;
    // The same addresses are passed through the --server option of another command, which must
    // refuse them in the same way.
    out = kelvo_test::RunCommand("NUXTOR_PASSWORD=x " + nxtool + " count /tmp T true --server " + server +
                                     " --user u --database d 2>&1 </dev/null",
                                 status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("from 1 to 65535"), std::string::npos) << out;
  }
  kelvo_test::ServerProcess server(dir.path());
  const int port = server.AdminPort();
  // Kept as the baseline for the comparison at the end of the test.
  const std::string config = Admin(port, "show-config");
  // Apart from the bad number, these calls name things that could be created. A tool that sent
  // "2x" as 2, for instance, would leave an event called Nightly behind.
  for (const char* call : {"add-user clerk many", "add-event Nightly 2x", "add-event Nightly 999", "log ten",
                           "set-config ConnectTimeout 70000", "disconnect-session abc", "grant Company clerk -1"}) {
    SCOPED_TRACE(call);
    int status = -1;
    const std::string out = ServerAdmin(port, call, status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("is not a whole number from"), std::string::npos) << out;
  }
  // The names used in the refused calls must not turn up, and the settings must read exactly as
  // before, which also covers the refused ConnectTimeout.
  EXPECT_EQ(Admin(port, "list-users").find("clerk"), std::string::npos);
  EXPECT_EQ(Admin(port, "list-events").find("Nightly"), std::string::npos);
  EXPECT_EQ(Admin(port, "show-config"), config);
}

// One admin session stays open throughout and the steps build on each other: the database, the
// event and the client session made along the way are what later checks rely on, so their order
// matters.
TEST_F(ServerAdminTest, AdminRequestsAnswerWithTheirCodes) {
  kelvo_test::ServerProcess server(dir.path());
  auto admin = MakeSession(server.AdminPort(), "Admin", "QWTlerk", true);
  admin->Remote().Connect();
  admin->Remote().Login();
  // A reference into the session object, so admin has to outlive each use of it.
  TRemoteSession& remote = admin->Remote();

  EXPECT_EQ(remote.GetRemoteServerName(), "DBSRVR");
  EXPECT_EQ(remote.GetRemoteAdminPort(), server.AdminPort());
  EXPECT_EQ(remote.GetRemoteMainPort(), server.MainPort());
  EXPECT_GE(remote.GetRemoteUpTime(), 0);
  EXPECT_EQ(CodeOf([&] { remote.GetRemoteMainThreadCacheSize(); }), NUXTOR_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] { remote.ModifyRemoteUserPassword("Admin", "new-one"); }), NUXTOR_REMOTEINVREQUEST);
  // "MEMORY" is the name of the in-memory database and cannot be given to a stored one; it is
  // refused with the same code as an empty name.
  EXPECT_EQ(CodeOf([&] { remote.AddRemoteDatabase("MEMORY", "", ""); }), NUXTOR_REMOTEINVDB);
  EXPECT_EQ(CodeOf([&] { remote.AddRemoteDatabase("", "", ""); }), NUXTOR_REMOTEINVDB);
  EXPECT_EQ(CodeOf([&] { remote.DeleteRemoteUser("nobody"); }), NUXTOR_REMOTENOUSER);
  // There is no user clerk here either, yet the answer is about the database.
  EXPECT_EQ(CodeOf([&] { remote.AddRemoteDatabaseUser("Nowhere", "clerk", 1); }), NUXTOR_REMOTENODB);
  // With the database in place, the empty user name is the only thing left to refuse in the next
  // call.
  remote.AddRemoteDatabase("Company", "", dir.File("company"));
  EXPECT_EQ(CodeOf([&] { remote.AddRemoteDatabaseUser("Company", "", 1); }), NUXTOR_REMOTEINVDBUSER);
  TServerEvent event;
  remote.AddRemoteEvent("Nightly", event);
  // Caught by hand because the text matters as well as the code. "nightly" clashes with the stored
  // "Nightly", so event names compare without regard to case, and the message repeats the spelling
  // of the request.
  try {
    remote.AddRemoteEvent("nightly", event);
    ADD_FAILURE() << "a second event of the same name";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_REMOTEDUPEVENT);
    EXPECT_NE(std::string(error.what()).find("nightly"), std::string::npos) << error.what();
  }
  TServerUser user;
  remote.GetRemoteUser("admin", user);
  // The server sends back the stored hash, never the password.
  EXPECT_TRUE(user.Password.starts_with("$argon2id$")) << user.Password;
  EXPECT_TRUE(ServerPasswordMatches(user.Password, "QWTlerk"));
  EXPECT_TRUE(user.IsAdministrator);

  auto client = MakeSession(server.MainPort(), "Admin", "QWTlerk");
  client->Remote().Connect();
  client->Remote().Login();
  // Two sessions are logged in at this point, but the count is 1: the admin session itself is not
  // part of it.
  EXPECT_EQ(remote.GetRemoteSessionCount(), 1);
  EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 1);
  int32_t id = -5;
  double created = 0, last = 0;
  std::string name, address, last_address;
  bool encrypted = true;
  // Positions count from 1. Position 0 answers false and leaves the outputs alone, which the
  // preset -5 makes visible.
  EXPECT_FALSE(remote.GetRemoteSessionInfo(0, id, created, last, name, address, encrypted, last_address));
  EXPECT_EQ(id, -5) << "untouched";
  ASSERT_TRUE(remote.GetRemoteSessionInfo(1, id, created, last, name, address, encrypted, last_address));
  EXPECT_EQ(id, client->Remote().GetRemoteID());
  EXPECT_EQ(name, "Admin");
  EXPECT_EQ(address, "127.0.0.1");
  // Disconnecting closes the connection but keeps the session, so the connected count falls to 0
  // while the total stays at 1. Removing the session is what brings the total to 0.
  EXPECT_TRUE(remote.DisconnectRemoteSession(id));
  // Waiting for the log line keeps the next count from being taken while the connection is still
  // being closed.
  EXPECT_TRUE(server.WaitForLog("Connection closed"));
  EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 0);
  EXPECT_EQ(remote.GetRemoteSessionCount(), 1) << "kept for a reconnection";
  EXPECT_TRUE(remote.RemoveRemoteSession(id));
  EXPECT_EQ(remote.GetRemoteSessionCount(), 0);
  // A second removal of the same id finds nothing and answers false; it does not raise an error.
  EXPECT_FALSE(remote.RemoveRemoteSession(id));

  remote.StopRemoteServer();
  // -1 stands for a stopped server. Stopping does not end the admin connection, which is why the
  // same session can ask for this and start the server again.
  EXPECT_EQ(remote.GetRemoteUpTime(), -1);
  remote.StartRemoteServer();
  EXPECT_GE(remote.GetRemoteLogCount(), 1);
  TDataLogRecord record;
  // Log records are numbered from 1 too, and the first one is the start of the admin server.
  remote.GetRemoteLogRecord(1, record);
  EXPECT_NE(record.Text.find("Starting admin server"), std::string::npos) << record.Text;
  EXPECT_EQ(record.ServerVersion, 43200);
  remote.Logout();
}

}  // namespace
