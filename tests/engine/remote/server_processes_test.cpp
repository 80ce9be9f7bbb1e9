// Server: client processes at once on one nxserver and one table (a shared
// counter under record locks, appends with keys of their own), and a client
// killed in the middle of its traffic while another goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/remote/server_client.h"
#include "tests/engine/remote/server_data_fixture.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace server_data_test;
using kelvo_test::ScenarioProcess;
using server_test::CodeOf;

namespace {

// Clients and rounds of the counting test: two clients of 500 rounds in
// the suite; KELVO_SERVER_CLIENTS and KELVO_SERVER_ROUNDS raise them for a
// run by hand (eight clients of 1,000 under ThreadSanitizer).
int32_t FromEnvironment(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// A logged-in session of a scenario child on the test's server.
std::unique_ptr<TDataSession> ChildSession(int port) {
  InstallRemoteClient(*DataEngine());
  DataEngine()->Initialize("");
  auto session = MakeSession(port, kAdmin, kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  return session;
}

// Reads record 1 with a lock, adds one to its counter and writes it back;
// a record another process changed or holds is read again.
void CountOnce(TDataCursor& cursor, std::vector<uint8_t>& record) {
  for (;;) {
    cursor.InitRecord(record.data());
    PutInteger(cursor, "Codigo", record.data(), 1);
    if (!cursor.Find(false, record.data(), 1, false, 0, record.data())) throw std::runtime_error("no record 1");
    try {
      if (cursor.GetCurrentRecord(record.data(), true) != 0) continue;
      PutInteger(cursor, "Contador", record.data(), GetInteger(cursor, "Contador", record.data()) + 1);
      cursor.ModifyRecord(record.data());
      return;
    } catch (const ENUXTOREngineError& error) {
      if (error.ErrorCode != NUXTOR_KEYORRECDELETED && error.ErrorCode != NUXTOR_RECLOCKFAILED) throw;
    }
  }
}

}  // namespace

// args: port, first key of its appends.
KELVO_SCENARIO(ServerCountingClient) {
  const int32_t rounds = std::stoi(args[2]);
  auto session = ChildSession(std::stoi(args[0]));
  TDataCursor& cursor = OpenArticles(session->OpenDataDirectory("Datos", "", false, false, false));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  for (int32_t round = 0; round < rounds; ++round) CountOnce(cursor, record);
  AddArticles(cursor, std::stoi(args[1]), rounds);
  session->Remote().Logout();
  return 0;
}

// args: port. Holds a lock on record 2, leaves half a request on a second
// connection, then reads the table over and over until it is killed.
KELVO_SCENARIO(ServerDyingClient) {
  auto session = ChildSession(std::stoi(args[0]));
  TDataCursor& cursor = OpenArticles(session->OpenDataDirectory("Datos", "", false, false, false));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  PutInteger(cursor, "Codigo", record.data(), 2);
  cursor.Find(false, record.data(), 1, false, 0, record.data());
  if (cursor.GetCurrentRecord(record.data(), true) != 0) return 2;
  server_test::RawClient half(std::stoi(args[0]));
  half.ConnectionExchange();
  std::vector<uint8_t> frame(64, 0);
  const TMD5Digest& digest = DataEngine()->SignatureDigest();
  std::copy(digest.begin(), digest.end(), frame.begin());
  frame[16] = 0;
  frame[17] = 1;  // 256 bytes announced, 64 sent
  half.SendBytes(frame);
  kelvo_test::ScenarioSay("locked");
  cursor.SetRecordsToRead(100);
  for (bool said = false;; said = true) {
    cursor.SetToBegin();
    while (cursor.GetNextRecord(nullptr) == 0) {
    }
    if (!said) kelvo_test::ScenarioSay("reading");
  }
}

namespace {

class ServerProcessesTest : public ServerDataTest {};

TEST_F(ServerProcessesTest, TwoClientsCountAndAppendOnOneTableAtOnce) {
  const int32_t clients = FromEnvironment("KELVO_SERVER_CLIENTS", 2);
  const int32_t rounds = FromEnvironment("KELVO_SERVER_ROUNDS", 500);
  StartServer();
  const std::string port = std::to_string(server->MainPort());
  std::vector<std::unique_ptr<ScenarioProcess>> children;
  for (int32_t client = 1; client <= clients; ++client) {
    children.push_back(std::make_unique<ScenarioProcess>(
        "ServerCountingClient",
        std::vector<std::string>{port, std::to_string(client * 10000 + 1), std::to_string(rounds)}));
  }
  for (auto& child : children) ASSERT_EQ(child->ReadLine(), "ready");
  for (auto& child : children) child->SendLine("go");
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(server->Stop(), 0);

  TDataSession local(DataEngine());
  TDataCursor& cursor = OpenArticles(local.OpenDataDirectory("Datos", data_dir, false, false, false));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(GetInteger(cursor, "Codigo", record.data()), 1);
  EXPECT_EQ(GetInteger(cursor, "Contador", record.data()), clients * rounds);
  std::vector<int32_t> codes{1};
  while (cursor.GetNextRecord(record.data()) == 0) codes.push_back(GetInteger(cursor, "Codigo", record.data()));
  std::vector<int32_t> expected;
  for (int32_t code = 1; code <= kArticles; ++code) expected.push_back(code);
  for (int32_t client = 1; client <= clients; ++client) {
    for (int32_t code = client * 10000 + 1; code < client * 10000 + 1 + rounds; ++code) expected.push_back(code);
  }
  EXPECT_EQ(codes, expected);
}

TEST_F(ServerProcessesTest, AKilledClientLeavesTheServerServingAndItsLockGoesWithItsSession) {
  StartServer();
  {
    auto admin = AdminSession();
    TServerConfig config;
    admin->Remote().GetRemoteConfig(config);
    config.DeadSessionExpires = 1;
    config.DeadSessionInterval = 1;
    admin->Remote().ModifyRemoteConfig(config);
    admin->Remote().Logout();
  }
  auto session = Client();
  session->SetLockRetries(1);
  session->SetLockWait(0);
  session->Remote().SetSessionParams();
  TDataCursor& cursor = OpenArticles(session->OpenDataDirectory("Datos", "", false, false, false));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  const auto lock_two = [&] {
    cursor.InitRecord(record.data());
    PutInteger(cursor, "Codigo", record.data(), 2);
    cursor.Find(false, record.data(), 1, false, 0, record.data());
    return CodeOf([&] { cursor.GetCurrentRecord(record.data(), true); });
  };
  {
    ScenarioProcess dying("ServerDyingClient", {std::to_string(server->MainPort())});
    ASSERT_EQ(dying.ReadLine(), "locked");
    EXPECT_EQ(lock_two(), NUXTOR_RECLOCKFAILED);
    ASSERT_EQ(dying.ReadLine(), "reading");
    kill(dying.Pid(), SIGKILL);
    dying.Wait();
  }
  // Finds and appends go on meanwhile.
  AddArticles(cursor, 300, 5);
  EXPECT_EQ(cursor.GetRecordCount(), kArticles + 5);
  ASSERT_TRUE(server->WaitForLog("Dead session removed", std::chrono::seconds(20)));
  EXPECT_EQ(lock_two(), 0);
  cursor.CancelRecord();
  session->Remote().Logout();
  EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
