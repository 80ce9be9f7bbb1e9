// A remote session component against a server played by the test: login
// prompts, the session door of administration on the wire, logout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/loopback_server.h"
#include "tests/engine/dataset/session_fixture.h"

namespace nuxtor::session_test {
namespace {

// The session under test talks to LoopbackServer, which passes its requests to Answer. Answer
// records what arrived in the members below and packs a fixed reply, so a test can compare both
// ends of the exchange.
class RemoteSessionTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The server is installed before the session exists, so whatever connection the session opens
    // leads to it.
    server.Install();
    session = std::make_unique<TNUXTORSession>();
    session->SetSessionName("Remota");
    session->SetSessionType(stRemote);
  }
  void TearDown() override {
    // The session goes first, while the server it may still be connected to is in place. The
    // engine is then made inactive before the server is uninstalled.
    session.reset();
    EngineInstance()->SetActive(false);
    LoopbackServer::Uninstall();
    SessionFixture::TearDown();
  }

  // Plays the server for one request. The return value is the reply's error code, with 0 for
  // success and kNoReply for silence. Fields must be unpacked and packed in wire order, because
  // the codec has no names to match them by. Codes without a case succeed with an empty reply.
  uint16_t Answer(uint16_t code, TRemoteCodec& request, TRemoteCodec& reply) {
    switch (code) {
      case 0:
        LoopbackServer::PackConnectReply(reply);
        return 0;
      case 20: {
        std::string user, password;
        LoopbackServer::ReadLogin(request, user, password);
        // Recorded before the password is judged, so refused attempts can be counted too.
        logins.push_back(user + "/" + password);
        return user == "admin" && password == "secreto" ? 0 : NUXTOR_REMOTEINVLOGIN;
      }
      case 850:  // user names
        if (silent) return LoopbackServer::kNoReply;
        reply.PackI32(2);
        reply.PackString("admin");
        // Names travel in a single-byte encoding: 0xE9 here must reach the caller as the UTF-8
        // text "José".
        reply.PackString("Jos\xE9");
        return 0;
      case 960: {  // add a database user
        // The two names are not used, but they have to be read to reach the mask behind them.
        const std::string database = request.UnpackText();
        const std::string user = request.UnpackText();
        stored_masks.push_back(static_cast<uint32_t>(request.UnpackI32()));
        return 0;
      }
      case 1040: {  // an event, stored with day of week 1
        // These are strings of zero bytes, so their lengths are given explicitly; a plain literal
        // would end at the first zero.
        const std::string fixed_days(7, '\0'), fixed_months(12, '\0');
        reply.PackString("Cierre");
        reply.PackU8(3);
        for (int i = 0; i < 4; ++i) reply.PackDouble(0);
        reply.PackU16(0);
        reply.Pack(fixed_days.data(), fixed_days.size());
        // Day of the month and then day of the week, each as one byte counted from 1: 5 comes out
        // as md5th and 1 as wdSunday.
        reply.Pack("\x05", 1);
        reply.Pack("\x01", 1);
        reply.Pack(fixed_months.data(), fixed_months.size());
        reply.PackDouble(46000.5);
        return 0;
      }
      case 1251: {  // a procedure: doubles the first parameter, returns the rest as it came
        procedures.push_back(request.UnpackText());
        if (procedures.back() == "Falta") {  // the error's eight names, its line and column
          // A refusal carries this detail ahead of the code. The seventh name is the procedure's,
          // and the client must bring it into the error message.
          for (const char* name : {"admin", "", "", "", "", "", "Falta", ""}) reply.PackString(name);
          reply.PackI32(0);
          reply.PackI32(0);
          return NUXTOR_REMOTENOPROC;
        }
        const uint16_t count = request.UnpackU16();
        // Items are read until the request is used up, because BLOB copies follow the slots and
        // the count covers only the parameters.
        procedure_items.clear();
        while (request.RemainingReplySize() > 0) request.UnpackBytes(procedure_items.emplace_back());
        // The definitions fill items 0 to count - 1, so item `count` is the first slot. Byte 1 is
        // the low byte of its integer: 21 becomes 42. There is no carry, so this works for values
        // whose double fits in one byte.
        procedure_items.at(count).at(1) *= 2;  // after the not-null byte
        reply.PackU16(count);
        for (const std::vector<uint8_t>& item : procedure_items) reply.Pack(item.data(), item.size());
        return 0;
      }
      default:
        return 0;
    }
  }

  LoopbackServer server{[this](uint16_t code, TRemoteCodec& request, TRemoteCodec& reply) {
    return Answer(code, request, reply);
  }};
  std::unique_ptr<TNUXTORSession> session;
  std::vector<std::string> logins;
  std::vector<uint32_t> stored_masks;
  std::vector<std::string> procedures;
  std::vector<std::vector<uint8_t>> procedure_items;  // of the last call, after the count
  bool silent = false;  // requests for user names go unanswered
};

TEST_F(RemoteSessionTest, AWrongPasswordAnsweredThreeTimesEndsInvalidLogin) {
  int asked = 0;
  // `continue_` arrives true and is left so, which lets the session ask again after each refusal
  // until the third.
  session->OnRemoteLogin = [&](TNUXTORSession&, std::string& user, std::string& password, bool& continue_) {
    ++asked;
    EXPECT_TRUE(continue_);
    user = "admin";
    password = "mala";
  };
  default_session->Open();
  // Taken with the default session already open, so the failed Open must bring the number back to
  // exactly this.
  const int engine_sessions = EngineSessionCount();
  EXPECT_EQ(EngineErrorOf([&] { session->Open(); }), NUXTOR_REMOTEINVLOGIN);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(logins, (std::vector<std::string>{"admin/mala", "admin/mala", "admin/mala"}));
  EXPECT_FALSE(session->Active());
  EXPECT_EQ(EngineSessionCount(), engine_sessions);
  // One connect and three logins: the retries reuse the connection, and no logout follows because
  // nobody was logged in.
  EXPECT_EQ(server.Requests(), (std::vector<uint16_t>{0, 20, 20, 20}));
}

TEST_F(RemoteSessionTest, WithoutAnyPromptAnIncompleteLoginFails) {
  EXPECT_EQ(EngineErrorOf([&] { session->Open(); }), NUXTOR_REMOTEINVLOGIN);
  EXPECT_TRUE(logins.empty()) << "nothing sent without credentials";
  // The program's login dialog answers when no event is assigned.
  RemoteLoginDialogProc = [](std::string& user, std::string& password) {
    user = "admin";
    password = "secreto";
    return true;
  };
  session->Open();
  EXPECT_TRUE(session->Active());
  EXPECT_EQ(session->CurrentRemoteUser(), "admin");
}

TEST_F(RemoteSessionTest, AdministrationTravelsAsOneRequestEach) {
  session->SetRemoteUser("admin");
  session->SetRemotePassword("secreto");
  session->Open();
  ASSERT_TRUE(session->Active());
  // The login reply is empty, so the id has to come from the connect reply.
  EXPECT_EQ(session->CurrentRemoteID(), 77);
  EXPECT_EQ(logins, std::vector<std::string>{"admin/secreto"});

  std::vector<std::string> names;
  session->GetRemoteUserNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "José"}));

  session->AddRemoteDatabaseUser("Datos", "ana", {drRead, drInsert, drUpdate});
  session->AddRemoteDatabaseUser("Datos", "ana", {drRead, drInsert, drUpdate, drDelete, drCreate, drAlter, drDrop,
                                                  drRename, drMaintain, drBackup, drRestore});
  // Each right is one bit in the order of the enumeration: read 1, insert 2 and update 4 make 7,
  // and all eleven make 2^11 - 1 = 2047.
  EXPECT_EQ(stored_masks, (std::vector<uint32_t>{7, 2047}));

  TEventSchedule event;
  double last_run = 0;
  session->GetRemoteEvent("Cierre", event, last_run);
  EXPECT_EQ(event.DayOfWeek, wdSunday);
  EXPECT_EQ(event.DayOfMonth, md5th);
  EXPECT_EQ(event.RunType, rtWeekly);
  EXPECT_EQ(last_run, 46000.5);

  // A session setting reaches the logged-in server at once.
  const size_t before = server.Requests().size();
  // Sent as request 40, which Answer accepts by default. Exactly one more request is expected, so
  // the test would also notice the settings being sent twice.
  session->SetLockRetryCount(3);
  ASSERT_EQ(server.Requests().size(), before + 1);
  EXPECT_EQ(server.Requests().back(), 40);

  session->Close();
  EXPECT_EQ(server.Requests().back(), 30) << "closing logs out";
}

TEST_F(RemoteSessionTest, AProcedureTakesAndGivesBackTheRemoteParams) {
  session->SetRemoteUser("admin");
  session->SetRemotePassword("secreto");
  session->Open();
  TNUXTORParams& params = session->RemoteParams();
  params.CreateParam(ftInteger, "Cantidad")->SetAsInteger(21);
  const std::string notes = "Año " + std::string(600, 'x');  // a long text travels as a memo
  params.CreateParam(ftString, "Notas")->SetAsString(notes);
  // Never given a value, so it must come back null and not as an empty string.
  params.CreateParam(ftString, "Vacio");
  params.CreateParam(ftBlob, "Foto")->SetAsBlob({0, 1, 2, 255});

  session->CallRemoteProcedure("Totalizar");
  EXPECT_EQ(procedures, std::vector<std::string>{"Totalizar"});
  // Definitions, then the slots; the memo's slot names its copy by index
  // and carries no address of this process.
  const std::vector<uint8_t>& memo_slot = procedure_items.at(4 + 1);
  // The memo is the second parameter, so its slot is item 5, after four definitions and one slot.
  // Its 17 bytes are the flag, eight bytes for length and index, and eight more that must be zero.
  ASSERT_EQ(memo_slot.size(), 17u);
  EXPECT_EQ(std::vector<uint8_t>(memo_slot.begin() + 9, memo_slot.end()), std::vector<uint8_t>(8, 0));
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(session->RemoteParamByName("Cantidad")->AsInteger(), 42);
  EXPECT_EQ(session->RemoteParamByName("Notas")->AsString(), notes);
  EXPECT_TRUE(session->RemoteParamByName("Vacio")->IsNull());
  EXPECT_EQ(session->RemoteParamByName("Foto")->AsBlob(), (std::vector<uint8_t>{0, 1, 2, 255}));

  // A refused call leaves the parameters as they were.
  try {
    session->CallRemoteProcedure("Falta");
    ADD_FAILURE() << "an unknown procedure";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_REMOTENOPROC);
    EXPECT_NE(std::string(error.what()).find("Falta"), std::string::npos) << error.what();
  }
  EXPECT_EQ(session->RemoteParamByName("Cantidad")->AsInteger(), 42);
  // A missing parameter is found out locally and raises the dataset layer's exception, not an
  // engine error.
  EXPECT_THROW(session->RemoteParamByName("Total"), EDatabaseError);
}

TEST_F(RemoteSessionTest, ALateReplyAsksOnRemoteTimeoutOnlyWhenAssigned) {
  session->SetRemoteUser("admin");
  session->SetRemotePassword("secreto");
  session->Open();
  // Set after Open, so connecting and logging in are still answered and just the request for names
  // times out.
  silent = true;
  std::vector<std::string> names;
  EXPECT_EQ(EngineErrorOf([&] { session->GetRemoteUserNames(names); }), NUXTOR_REMOTECOMMLOST)
      << "without a handler the engine gives up";

  int asked = 0;
  session->SetOnRemoteTimeout([&](TNUXTORSession&, bool& stay_connected) {
    EXPECT_FALSE(stay_connected);
    // The first timeout makes `asked` 1 and keeps waiting; the second makes it 2 and gives up.
    // That is why the handler is asked twice for a single request.
    stay_connected = ++asked == 1;  // wait once more, then give up
  });
  // The request before ended with the connection lost, so a new one is opened. `silent` may stay
  // on because it affects no request but the one for user names.
  session->Close();
  session->Open();
  EXPECT_EQ(EngineErrorOf([&] { session->GetRemoteUserNames(names); }), NUXTOR_REMOTECOMMLOST);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace nuxtor::session_test
