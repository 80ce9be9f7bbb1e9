// The server's settings: a port or number setting is taken whole and within
// its range, or the server does not start; it never listens somewhere other
// than where it was told.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/remote/server_socket.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

TEST(ServerSettingsTest, AListenerRefusesAPortOutsideTheSixteenBitRange) {
  for (const int32_t port : {65536, 99999, -1}) {
    TBindServerSocket listener;
    EXPECT_EQ(ErrorOf([&] { listener.Open("127.0.0.1", port); }), NUXTOR_REMOTECONNECT) << port;
    EXPECT_FALSE(listener.Active()) << port;
  }
}

// Runs nxserver on a settings file holding `line` beside loopback listeners
// on ports of the system's choice. A server that starts is stopped by the
// time-out (exit 124), so a refusal shows as exit 2.
std::string RunServer(const kelvo_test::TempDir& dir, const std::string& line, int& status) {
  const std::string settings = dir.path() + "/server.cfg";
  std::ofstream(settings) << "MainAddress = 127.0.0.1\nMainPort = 0\nAdminAddress = 127.0.0.1\nAdminPort = 0\n"
                          << "ConfigFileName = server.scf\n"
                          << line << "\n";
  const std::string command = "timeout 10 " + kelvo_test::BuiltToolPath("nxserver") + " " +
                              kelvo_test::ShellQuote(settings) + " 2>&1 </dev/null";
  return kelvo_test::RunCommand(command, status);
}

TEST(ServerSettingsTest, NxserverRefusesANumberSettingNotWholeOrOutOfRange) {
  kelvo_test::TempDir dir;
  const struct {
    const char* line;
    const char* key;
  } cases[] = {
      {"MainPort = 99999", "MainPort"},             // would listen on 34463
      {"AdminPort = 65536", "AdminPort"},           // would listen on a port of the system's choice
      {"MainPort = 12abc", "MainPort"},             // would listen on 12
      {"LoginFailureDelay = 20ms", "LoginFailureDelay"},
      {"ScheduledEventInterval = -5", "ScheduledEventInterval"},  // would wait 49 days
      {"MainThreadCacheSize = ", "MainThreadCacheSize"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string output = RunServer(dir, c.line, status);
    EXPECT_EQ(status, 2) << c.line << "\n" << output;
    EXPECT_NE(output.find(std::string("nxserver: ") + c.key), std::string::npos) << c.line << "\n" << output;
    EXPECT_EQ(output.find("main 127.0.0.1:"), std::string::npos) << c.line << "\n" << output;
  }
}

}  // namespace
