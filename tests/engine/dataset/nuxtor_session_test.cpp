/*
 * Runs TNUXTORSession and the TNUXTORDatabase components attached to it against the engine, with a
 * fake used only for a remote transport that fails. Components are set up while closed; Open then
 * starts the engine and the default session and yields a Handle, on which the tests check what
 * arrived. The fixture supplies the shared state: default_session, the engine and a directory for
 * table files. Refusals are caught by helpers that turn a component error into its text and an
 * engine error into its code. The last groups free sessions, databases and handles in different
 * orders, to show that neither side keeps a pointer to the other.
 */
#include "engine/dataset/nuxtor_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_database.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/session_fixture.h"

namespace nuxtor::session_test {
namespace {

using NUXTORSessionTest = SessionFixture;

TEST_F(NUXTORSessionTest, ActivationStartsDefaultFirstAndNamesTheEngineSession) {
  std::vector<std::string> log;
  auto session = std::make_unique<TNUXTORSession>();
  session->SetSessionName("qzSession");
  // A session without automatic naming has number -1, and that number comes back as the suffix of
  // the engine session's name below.
  EXPECT_EQ(session->SessionNumber(), -1);
  EXPECT_EQ(session->KeepConnections(), true);
  EXPECT_EQ(session->LockRetryCount(), 15);
  EXPECT_EQ(session->RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(session->RemotePort(), 12005);
  session->OnStartup = [&](TNUXTORSession& s) { log.push_back("startup " + s.SessionName()); };
  session->OnShutdown = [&](TNUXTORSession& s) { log.push_back("shutdown " + s.SessionName()); };
  // Default gets a startup handler but no shutdown handler, so a shutdown entry in the log can
  // come only from the session under test.
  default_session->OnStartup = [&](TNUXTORSession& s) { log.push_back("startup " + s.SessionName()); };

  // Set while closed, the count has no engine session to go to yet; Open has to carry it over to
  // the handle.
  session->SetLockRetryCount(7);
  session->Open();
  ASSERT_TRUE(session->Active());
  EXPECT_TRUE(EngineInstance()->GetActive());
  EXPECT_TRUE(default_session->Active());
  // The engine name is the session name, an underscore and the session number: "qzSession" with -1
  // gives "qzSession_-1".
  EXPECT_EQ(session->Handle()->GetName(), "qzSession_-1");
  EXPECT_EQ(default_session->Handle()->GetName(), "Default_-1");
  EXPECT_EQ(session->Handle()->GetLockRetries(), 7);
  // The comparison covers the order too: the opened session's startup event comes before
  // Default's, although Default is opened as part of the same call.
  EXPECT_EQ(log, (std::vector<std::string>{"startup qzSession", "startup Default"}));

  // Settings that reach a running engine session.
  session->SetLockWaitTime(250);
  session->SetProgressSteps(40);
  session->SetForceBufferFlush(true);
  EXPECT_EQ(session->Handle()->GetLockWait(), 250);
  EXPECT_EQ(session->Handle()->GetProgress(), 40);
  EXPECT_TRUE(session->Handle()->GetForceBufferFlush());

  session->Close();
  EXPECT_FALSE(session->Active());
  EXPECT_EQ(log.back(), "shutdown qzSession");
  EXPECT_TRUE(default_session->Active()) << "closing one session leaves the others";
}

TEST_F(NUXTORSessionTest, ClampsAndIgnoredValues) {
  TNUXTORSession session;
  // The timeout has a floor: 10 is raised to 60, while 90 lies above it and is kept as given. The
  // ping interval works the same way with 30.
  session.SetRemoteTimeout(10);
  EXPECT_EQ(session.RemoteTimeout(), 60);
  session.SetRemoteTimeout(90);
  EXPECT_EQ(session.RemoteTimeout(), 90);
  session.SetRemotePingInterval(5);
  EXPECT_EQ(session.RemotePingInterval(), 30);
  // Progress steps are not clamped: 150 is out of range and ignored, so the 20 already there stays
  // instead of becoming 100. The next call shows that 100 itself is still accepted.
  session.SetProgressSteps(150);
  EXPECT_EQ(session.ProgressSteps(), 20);
  session.SetProgressSteps(100);
  EXPECT_EQ(session.ProgressSteps(), 100);
}

TEST_F(NUXTORSessionTest, ActiveAndInactiveRules) {
  TNUXTORSession session;
  const std::string inactive = "Cannot perform this operation on an inactive session";
  // Password calls do not open the session on demand; they throw while it is inactive.
  EXPECT_EQ(DatabaseErrorOf([&] { session.AddPassword("clave"); }), inactive);
  EXPECT_EQ(DatabaseErrorOf([&] { session.RemoveAllPasswords(); }), inactive);
  // The name is checked on Open, and the failure leaves the session inactive, so it can be named
  // and opened afterwards.
  EXPECT_EQ(DatabaseErrorOf([&] { session.Open(); }), "Session name is missing");
  EXPECT_FALSE(session.Active());

  session.SetSessionName("Ventas");
  session.Open();
  const std::string active = "Cannot perform this operation on an active session";
  // Each change here must differ from the current value, because setting the same value again is
  // accepted even on an active session.
  const std::vector<std::function<void()>> refused = {
      [&] { session.SetSessionName("Compras"); },     [&] { session.SetSessionType(stRemote); },
      [&] { session.SetRemoteHost("servidor"); },     [&] { session.SetRemotePort(9000); },
      [&] { session.SetRemoteUser("admin"); },        [&] { session.SetRemoteEncryption(true); },
      [&] { session.SetAutoSessionName(true); },
  };
  for (const auto& change : refused) EXPECT_EQ(DatabaseErrorOf(change), active);
  // The current value again is no change.
  session.SetRemotePort(12005);
  session.SetSessionType(stLocal);
  // The refused rename to "Compras" must have left the name as it was.
  EXPECT_EQ(session.SessionName(), "Ventas");
}

TEST_F(NUXTORSessionTest, SessionNamesAreUniqueWithoutRegardToCase) {
  TNUXTORSession first;
  first.SetSessionName("qzSession");
  TNUXTORSession second;
  // The message quotes the name as the caller wrote it, not the spelling already registered.
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("QZSESSION"); }), "Session name 'QZSESSION' already exists");
  EXPECT_EQ(second.SessionName(), "");
  second.SetSessionName("qzSession2");
  // The lookup ignores case as well, but compares the whole name: "qzSession2" is registered too
  // and is not returned.
  EXPECT_EQ(EngineInstance()->FindSession("QZSESSION"), &first);
}

TEST_F(NUXTORSessionTest, AutomaticSessionNames) {
  TComponent module;
  // The module owns the components made with new in this test and frees them when it goes out of
  // scope.
  auto* session = new TNUXTORSession(&module);
  session->SetName("Sesion");
  auto* database = new TNUXTORDatabase(&module);
  // Switching automatic naming on takes a number from the engine and builds the name from the
  // component name and that number plus one: "Sesion" with number 0 becomes "Sesion_1". A database
  // under the same owner follows without having its session name set.
  session->SetAutoSessionName(true);
  EXPECT_EQ(session->SessionNumber(), 0);
  EXPECT_EQ(session->SessionName(), "Sesion_1");
  EXPECT_EQ(database->SessionName(), "Sesion_1");
  EXPECT_EQ(database->Session(), session);
  EXPECT_EQ(DatabaseErrorOf([&] { session->SetSessionName("Otra"); }),
            "Cannot perform this operation on the active auto-session");
  // The automatic name follows the component name and keeps its suffix. Setting the session name
  // directly is refused, as just shown.
  session->SetName("Caja");
  EXPECT_EQ(session->SessionName(), "Caja_1");

  // The refusal comes from the constructor: an owner that already holds an auto-session takes no
  // further session, so this local object never comes into being.
  EXPECT_EQ(DatabaseErrorOf([&] { TNUXTORSession second(&module); }), "This auto-session already exists");
  // Giving up automatic naming lets a second session join the module and returns number 0 to the
  // engine.
  session->SetAutoSessionName(false);
  auto* second = new TNUXTORSession(&module);
  // The rule holds from the other side too: with two sessions under one owner, neither may become
  // automatic. The failed call must not use up a number, hence the -1 and the 0 checked next.
  EXPECT_EQ(DatabaseErrorOf([&] { second->SetAutoSessionName(true); }),
            "The active auto-session can be the only active session");
  EXPECT_EQ(second->SessionNumber(), -1);
  // The number given back is the next one taken.
  EXPECT_EQ(EngineInstance()->GetSessionNumber(), 0);
}

TEST_F(NUXTORSessionTest, RemoteSessionThatCannotStartStaysInactive) {
  TNUXTORSession session;
  session.SetSessionName("Remota");
  session.SetSessionType(stRemote);
  session.SetRemotePort(1);
  // Default is opened beforehand so that it is already in the count; otherwise the failed Open
  // could change the number just by starting it.
  default_session->Open();
  const int before = EngineSessionCount();
  const uint16_t code = EngineErrorOf([&] { session.Open(); });
  // Without the client's transport the engine refuses; with it, nothing
  // listens on port 1.
  EXPECT_TRUE(code == NUXTOR_UNSUPPORTED || code == NUXTOR_REMOTECONNECT) << code;
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(EngineSessionCount(), before) << "no engine session is left behind";
  // After the failed start, a remote call is turned down by the inactive check like on a session
  // that was never opened.
  EXPECT_EQ(DatabaseErrorOf([&] {
              std::vector<std::string> names;
              session.GetRemoteUserNames(names);
            }),
            "Cannot perform this operation on an inactive session");
}

// A transport that fails where the test says: at connect (the server cannot
// be reached) or at the first send (the connection drops in the exchange).
class FailingConnection : public TRemoteConnection {
 public:
  // With false the failure comes in Connect; with true Connect succeeds and the first Send fails.
  explicit FailingConnection(bool connects) : connects_(connects) {}
  bool Connected() const override { return connected_; }
  void Connect(const TRemoteEndpoint&) override {
    // A plain standard exception, not an engine error: the test expects the caller to turn it into
    // NUXTOR_REMOTECONNECT.
    if (!connects_) throw std::runtime_error("connection refused");
    connected_ = true;
  }
  void Disconnect() override { connected_ = false; }
  void Send(const uint8_t*, size_t) override {
    // The state is cleared before the error is raised, so cleanup code that asks Connected() while
    // handling it already sees a dropped link.
    connected_ = false;
    NUXTORError(NUXTOR_REMOTECOMMLOST);
  }
  void Receive(uint8_t*, size_t, int32_t) override { NUXTORError(NUXTOR_REMOTECOMMLOST); }
  bool WaitForData(int32_t) override { return false; }
  size_t ReceiveSome(uint8_t*, size_t) override { return 0; }

 private:
  bool connects_;
  bool connected_ = false;
};

TEST_F(NUXTORSessionTest, AFailedConnectionUndoesTheStart) {
  for (const bool connects : {false, true}) {
    SCOPED_TRACE(connects ? "lost in the exchange" : "unreachable");
    // The factory is exchanged only while the engine is inactive, here and again at the end of
    // each round.
    EngineInstance()->SetActive(false);
    // The lambda copies the flag because the engine keeps the factory and calls it later, during
    // Open.
    DataEngine()->SetRemoteConnectionFactory([connects] { return std::make_unique<FailingConnection>(connects); });
    TNUXTORSession session;
    session.SetSessionName("Remota");
    session.SetSessionType(stRemote);
    int logins = 0;
    // The counter must stay 0 in both rounds. Even when Connect succeeds, the link drops at the
    // first send, before the user is asked for a login.
    session.OnRemoteLogin = [&](TNUXTORSession&, std::string&, std::string&, bool&) { ++logins; };
    default_session->Open();
    const int before = EngineSessionCount();
    const uint16_t code = EngineErrorOf([&] { session.Open(); });
    EXPECT_EQ(code, connects ? NUXTOR_REMOTECOMMLOST : NUXTOR_REMOTECONNECT);
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(EngineSessionCount(), before);
    EXPECT_EQ(logins, 0) << "no login before a connection";
    default_session->Close();
    EngineInstance()->SetActive(false);
    // Taking the factory out again keeps the failing transport from reaching whatever uses the
    // engine next.
    DataEngine()->SetRemoteConnectionFactory(nullptr);
  }
}

TEST_F(NUXTORSessionTest, RemoteSessionRefusedInAServerEngine) {
  EngineInstance()->SetEngineType(TEngineType::etServer);
  TNUXTORSession session;
  session.SetSessionName("Remota");
  session.SetSessionType(stRemote);
  EXPECT_EQ(DatabaseErrorOf([&] { session.Open(); }), "Cannot activate a remote session with the server engine");
  EXPECT_FALSE(session.Active());
  // The refusal must not leave the engine running as a side effect of the attempted Open.
  EXPECT_FALSE(EngineInstance()->GetActive());
}

// ---- Passwords ----------------------------------------------------------------------

class SessionPasswordTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    {
      // The table is made through a bare engine session in its own scope, which ends before the
      // component session opens. The password added there is therefore unknown to the session
      // under test.
      TDataSession creator(DataEngine());
      // The literal is split because a hex escape takes every hex digit that follows: without the
      // break, the final "a" would be read as part of \xED.
      CreateTable(*creator.OpenDataDirectory("Empresa", dir.path(), false, false, false), "Compa\xF1\xED" "a",
                  "clave");
    }
    session = std::make_unique<TNUXTORSession>();
    session->SetSessionName("qzSession");
    // The session is passed as owner although a unique_ptr holds the database too, which makes the
    // order of destruction matter.
    database = std::make_unique<TNUXTORDatabase>(session.get());
    database->SetDatabaseName("qzDBData");
    database->SetDirectory(dir.path());
    database->Open();
  }
  void TearDown() override {
    // The database has to go first. Freeing the session first would also free the components it
    // owns and leave this pointer with a deleted object.
    database.reset();
    session.reset();
    SessionFixture::TearDown();
  }
  // The open of the encrypted table through the database's engine directory.
  void OpenEncrypted() { OpenTable(*database->Handle(), "Compa\xF1\xED" "a"); }

  // Declared before the database so that the members' own destruction, which runs in reverse,
  // keeps the same order as TearDown.
  std::unique_ptr<TNUXTORSession> session;
  std::unique_ptr<TNUXTORDatabase> database;
};

TEST_F(SessionPasswordTest, OnPasswordAddsThePassword) {
  int asked = 0;
  session->OnPassword = [&](TNUXTORSession& sender, bool& continue_) {
    ++asked;
    // The flag arrives as false, so a handler that does nothing refuses the retry.
    EXPECT_FALSE(continue_);
    sender.AddPassword("clave");
    continue_ = true;
  };
  OpenEncrypted();
  EXPECT_EQ(asked, 1);
  OpenEncrypted();
  EXPECT_EQ(asked, 1) << "the session keeps the password";
}

TEST_F(SessionPasswordTest, WithoutAnswerTheOpenFailsNamingTableAndDatabase) {
  // Caught by hand rather than through the helper, because the names carried by the error are
  // checked as well as its code.
  try {
    OpenEncrypted();
    FAIL() << "opened without its password";
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_NOTSUFFTABLERIGHTS);
    // The engine was given the name in single-byte characters; the error carries it as the text of
    // this source file.
    EXPECT_EQ(error.ErrorTableName, "Compañía");
    EXPECT_EQ(error.ErrorDatabaseName, "qzDBData");
  }
}

TEST_F(SessionPasswordTest, AYesWithoutANewPasswordEndsTheRetries) {
  int asked = 0;
  session->OnPassword = [&](TNUXTORSession& sender, bool& continue_) {
    ++asked;
    // The first call adds a password the session did not have, so the open is tried again and
    // fails. The second adds nothing new, and the retries end although the handler still says yes:
    // two questions in all.
    sender.AddPassword("equivocada");  // the same wrong password every time
    continue_ = true;
  };
  EXPECT_EQ(EngineErrorOf([&] { OpenEncrypted(); }), NUXTOR_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(asked, 2) << "asked again after one new password, then given up";
}

TEST_F(SessionPasswordTest, ThePasswordDialogHookAnswersWithoutAnEvent) {
  int shown = 0;
  // No OnPassword handler is set in this test, so the question goes to the hook, whose result
  // plays the part of the continue flag.
  PasswordDialog = [&](IDBSession& dialog_session) {
    ++shown;
    dialog_session.AddPassword("clave");
    return true;
  };
  OpenEncrypted();
  EXPECT_EQ(shown, 1);
  // Without this the session would still hold "clave" and the table would open without asking.
  session->RemoveAllPasswords();
  PasswordDialog = [&](IDBSession&) { return false; };
  EXPECT_EQ(EngineErrorOf([&] { OpenEncrypted(); }), NUXTOR_NOTSUFFTABLERIGHTS);
}

// ---- Databases ---------------------------------------------------------------------

TEST_F(NUXTORSessionTest, TemporaryDatabasesFollowTheirReferences) {
  TNUXTORSession session;
  session.SetSessionName("qzSession");
  // With connections not kept, a temporary database lives only as long as its reference count is
  // above 0.
  session.SetKeepConnections(false);
  TNUXTORDatabase* database = session.OpenDatabase(dir.path());
  ASSERT_TRUE(database->Connected());
  EXPECT_TRUE(database->Temporary());
  EXPECT_EQ(database->Session(), &session);
  EXPECT_EQ(database->RefCount(), 1);
  EXPECT_EQ(database->Handle()->GetDirectory(), dir.path() + "/");
  EXPECT_EQ(session.OpenDatabase(dir.path()), database) << "found again by its path";
  EXPECT_EQ(database->RefCount(), 2);

  // Two opens gave a count of 2. The first close lowers it to 1 and the database stays; the second
  // lowers it to 0 and frees it, so the pointer must not be used after that.
  session.CloseDatabase(database);
  EXPECT_EQ(session.DatabaseCount(), 1);
  session.CloseDatabase(database);
  EXPECT_EQ(session.DatabaseCount(), 0) << "freed when its count returned to 0";

  // With KeepConnections it stays until DropConnections.
  session.SetKeepConnections(true);
  database = session.OpenDatabase(dir.path());
  session.CloseDatabase(database);
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_TRUE(database->Connected());
  session.DropConnections();
  EXPECT_EQ(session.DatabaseCount(), 0);
}

TEST_F(NUXTORSessionTest, DeactivationFreesTemporaryAndClosesOtherDatabases) {
  TNUXTORSession session;
  session.SetSessionName("qzSession");
  TNUXTORDatabase named(&session);
  // Owned by the session but declared after it, so it is destroyed first and takes itself off the
  // session's list.
  named.SetDatabaseName("qzDBData");
  named.SetDirectory(dir.path());
  named.Open();
  // The temporary database gets a directory of its own, distinct from the one the named database
  // uses.
  std::filesystem::create_directory(dir.File("otra"));
  session.OpenDatabase(dir.File("otra"));
  ASSERT_EQ(session.DatabaseCount(), 2);
  session.Close();
  EXPECT_EQ(session.DatabaseCount(), 1);
  // Deactivation treats the two differently: the temporary database is freed, while the named one
  // belongs to the caller and is only closed.
  EXPECT_EQ(session.Databases(0), &named);
  EXPECT_FALSE(named.Connected());
}

TEST_F(NUXTORSessionTest, DatabaseAndTableNames) {
  {
    TDataSession creator(DataEngine());
    TDataDirectory* directory = creator.OpenDataDirectory("Empresa", dir.path(), false, false, false);
    CreateTable(*directory, "Sinventario");
    CreateTable(*directory, "Clientes");
  }
  TNUXTORSession session;
  session.SetSessionName("qzSession");
  TNUXTORDatabase zeta(&session);
  // Never given a directory or opened: listing the names needs neither. It is also created before
  // "Alfa", so the expected order cannot come from creation order.
  zeta.SetDatabaseName("zeta");
  TNUXTORDatabase alfa(&session);
  alfa.SetDatabaseName("Alfa");
  alfa.SetDirectory(dir.path());
  session.OpenDatabase(dir.path());

  std::vector<std::string> names;
  session.GetDatabaseNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Alfa", "zeta"})) << "sorted, temporary ones left out";

  // The database is found without regard to case and opened for the listing. The list still holds
  // the two database names, so the exact match also shows that it is replaced, not appended to.
  session.GetTableNames("ALFA", names);
  EXPECT_EQ(names, (std::vector<std::string>{"Clientes", "Sinventario"}));
  EXPECT_TRUE(alfa.Connected()) << "KeepConnection keeps it open";
}

// ---- Cross references (run under ASan) -------------------------------------------

TEST_F(NUXTORSessionTest, FreeingTheSessionFirstMovesItsDatabasesToDefault) {
  auto session = std::make_unique<TNUXTORSession>();
  session->SetSessionName("qzSession");
  // Created without an owner, the database belongs to Default until a session name attaches it
  // elsewhere.
  auto database = std::make_unique<TNUXTORDatabase>();
  EXPECT_EQ(database->Session(), default_session);
  database->SetSessionName("qzSession");
  EXPECT_EQ(database->Session(), session.get());
  database->SetDatabaseName("qzDBData");
  database->SetDirectory(dir.path());
  database->Open();
  // The session goes while the database is still open through it, so it must close the database
  // and detach it. Clearing the session name is what brings it back to Default.
  session.reset();
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->SessionName(), "");
  EXPECT_EQ(database->Session(), default_session);
  // It works on through "Default".
  database->Open();
  EXPECT_TRUE(default_session->Active());
  database.reset();
  EXPECT_EQ(default_session->DatabaseCount(), 0);
}

TEST_F(NUXTORSessionTest, FreeingTheDatabaseFirstLeavesTheSessionList) {
  TNUXTORSession session;
  session.SetSessionName("qzSession");
  {
    TNUXTORDatabase database(&session);
    database.SetDatabaseName("qzDBData");
    database.SetDirectory(dir.path());
    database.Open();
    EXPECT_EQ(session.DatabaseCount(), 1);
  }
  EXPECT_EQ(session.DatabaseCount(), 0);
  // Closing goes through the session's databases, so an entry left behind by the destroyed one
  // would be touched here.
  session.Close();
  EXPECT_FALSE(session.Active());
}

TEST_F(NUXTORSessionTest, SetHandleWrapsAndGivesBackAnEngineSession) {
  // The engine session is started directly, with no component Open to activate the engine first.
  EngineInstance()->SetActive(true);
  TDataSession* engine_session = DataEngine()->StartDataSession();
  engine_session->SetName("Servidor_3");
  engine_session->SetLockRetries(9);
  bool original_asked = false;
  // The callback is a plain function with a context pointer, so the lambda cannot capture and gets
  // the flag's address instead.
  engine_session->SetPasswordCallback(&original_asked, [](void* flag, TDataSession*) {
    *static_cast<bool*>(flag) = true;
    return false;
  });
  {
    TNUXTORSession wrapper;
    // Here the settings travel the other way: name and retry count are read from the engine
    // session into the component. AcquiredHandle records that the component did not start it and
    // so must not close it.
    wrapper.SetHandle(engine_session);
    EXPECT_TRUE(wrapper.Active());
    EXPECT_TRUE(wrapper.AcquiredHandle());
    EXPECT_EQ(wrapper.SessionName(), "Servidor_3");
    EXPECT_EQ(wrapper.LockRetryCount(), 9);
  }
  // The engine session outlives its wrapper and asks its own routine again.
  EXPECT_FALSE(engine_session->AskForPassword());
  // The wrapper puts its own password routine in place while attached; the flag shows that the
  // original routine and its context were restored.
  EXPECT_TRUE(original_asked);
  // The test started this engine session, so closing it falls to the test.
  DataEngine()->CloseDataSession(engine_session);
}

}  // namespace
}  // namespace nuxtor::session_test
