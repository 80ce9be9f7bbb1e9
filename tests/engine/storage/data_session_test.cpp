/*
 * Drives sessions from their default settings through opening databases, keeping passwords and
 * shutting down. A session counts how often each database is opened and drops it at the last
 * close. Passwords removed from use go to a stack, from which the same object can come back. Most
 * tests share the global engine, while the last one creates its own to watch its session list. The
 * databases live in temporary directories or in memory, and memory tables outlast the session that
 * made them.
 */
#include "engine/storage/data_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::ErrorOf;

namespace {

TEST(DataSessionTest, NewSessionHasTheDefaultSettings) {
  TDataSession session(DataEngine());
  EXPECT_EQ(session.GetLockRetries(), 15);
  EXPECT_EQ(session.GetLockWait(), 100);
  EXPECT_EQ(session.GetLockProtocol(), lpPessimistic);
  EXPECT_EQ(session.GetProgress(), 20);
  EXPECT_FALSE(session.GetStrictChangeDetection());
  EXPECT_FALSE(session.GetForceBufferFlush());
  EXPECT_FALSE(session.GetIsRemote());
  EXPECT_EQ(session.GetPrivateDirectory(), OSGetTempDirectory());
  EXPECT_EQ(session.GetRemoteLocation(), "");
}

// The percentage is a whole-number division: 100 / 3 = 33, and 100 / 200 = 0. Zero steps gives 100
// and must not reach the division.
TEST(DataSessionTest, ProgressPercentIsOneStepOfAHundred) {
  TDataSession session(DataEngine());
  const struct {
    uint16_t steps;
    uint16_t percent;
  } cases[] = {{0, 100}, {20, 5}, {3, 33}, {1, 100}, {200, 0}};
  for (const auto& c : cases) {
    session.SetProgress(c.steps);
    EXPECT_EQ(session.GetProgressPercent(), c.percent) << c.steps;
  }
}

TEST(DataSessionTest, PrivateDirectoryIsTrimmedWithATrailingSeparator) {
  TDataSession session(DataEngine());
  // Blanks around the path are removed, backslashes become slashes and a closing slash is added.
  session.SetPrivateDirectory("  /work/private ");
  EXPECT_EQ(session.GetPrivateDirectory(), "/work/private/");
  session.SetPrivateDirectory("C:\\Data\\Temp");
  EXPECT_EQ(session.GetPrivateDirectory(), "C:/Data/Temp/");
  session.SetPrivateDirectory("");
  std::string current = OSGetCurrentDirectory();
  // An empty path stands for the current directory. Its own slash is taken into account, because
  // the root directory already ends in one.
  EXPECT_EQ(session.GetPrivateDirectory(), current + (current.back() == '/' ? "" : "/"));
}

TEST(DataSessionTest, RemoteSessionRefusesRequestsUntilTheClientExists) {
  TDataSession session(DataEngine());
  session.SetIsRemote(true);
  session.SetHost("server1");
  EXPECT_EQ(session.GetRemoteLocation(), "server1");
  EXPECT_EQ(ErrorOf([&] { session.OpenDataDirectory("Ventas", "", false, false, false); }), NUXTOR_UNSUPPORTED);
  EXPECT_EQ(ErrorOf([&] { session.AddPassword("secret"); }), NUXTOR_UNSUPPORTED);
  EXPECT_EQ(ErrorOf([&] { session.CheckForConnection(false); }), NUXTOR_UNSUPPORTED);
  // The refused calls must leave nothing behind, neither a half-opened database nor a password.
  EXPECT_FALSE(session.GetHasOpenDirectories());
  EXPECT_EQ(session.PasswordCount(), 0);

  // A database the server already opened for us needs no request.
  TDataDirectory* result = session.OpenDataDirectory("Ventas", "", false, true, false);
  // The name is compared without its surrounding blanks and without regard to case, and the
  // spelling of the first open is kept.
  EXPECT_EQ(session.OpenDataDirectory(" ventas ", "", false, true, false), result);
  EXPECT_EQ(result->GetUseCount(), 2);
  EXPECT_EQ(result->GetLocks(), nullptr);
  EXPECT_EQ(result->GetProperDataDirectoryName(), "Ventas");
  // Two opens need two closes: the use count goes from 2 to 1 and then to 0, where the database
  // leaves the session.
  session.CloseDataDirectory(result, true);
  session.CloseDataDirectory(result, false);  // the failed close request is swallowed
  EXPECT_FALSE(session.GetHasOpenDirectories());
}

TEST(DataSessionTest, PasswordsAreKeptOnceAndReusedFromTheStack) {
  TDataSession session(DataEngine());
  // An empty password is ignored and a repeated one is kept once, so four calls leave two
  // passwords.
  session.AddPassword("");
  session.AddPassword("Clave");
  session.AddPassword("Clave");
  session.AddPassword("otra");
  EXPECT_EQ(session.PasswordCount(), 2);
  EXPECT_TRUE(session.CheckForPassword("Clave"));
  EXPECT_FALSE(session.CheckForPassword("clave")) << "passwords compare case-sensitively";

  // Both pointers are noted before the password is deleted, so that the object coming back can be
  // recognized along with its cipher state.
  TDataPassword* first = session.GetDataPassword("Clave");
  const void* cipher = first->GetData();
  session.DeletePassword("Clave");
  session.DeletePassword("unknown");
  EXPECT_EQ(session.GetDataPassword("Clave"), nullptr);
  EXPECT_EQ(session.StackedPasswordCount(), 1);
  session.AddPassword("Clave");
  EXPECT_EQ(session.GetDataPassword("Clave"), first) << "the stacked object comes back";
  EXPECT_EQ(first->GetData(), cipher) << "its cipher state is not rebuilt";
  EXPECT_EQ(session.StackedPasswordCount(), 0);

  session.DeleteAllPasswords();
  EXPECT_EQ(session.PasswordCount(), 0);
  // Deleting only moves passwords to the stack, while FreeAllPasswords empties the stack as well.
  EXPECT_EQ(session.StackedPasswordCount(), 2);
  session.FreeAllPasswords();
  EXPECT_EQ(session.StackedPasswordCount(), 0);
}

TEST(DataSessionTest, DigestOfATableHeaderFindsItsPassword) {
  TDataSession session(DataEngine());
  session.AddPassword("uno");
  session.AddPassword("dos");
  const TMD5Digest stored = session.GetDataPassword("dos")->GetEncryptedDigest();
  EXPECT_EQ(session.CheckForDigest(stored), session.GetDataPassword("dos"));
  session.DeletePassword("dos");
  // The object still exists on the stack, but a stacked password must no longer open anything.
  EXPECT_EQ(session.CheckForDigest(stored), nullptr);
}

TEST(DataSessionTest, PasswordCallbackIsAskedWhenInstalled) {
  TDataSession session(DataEngine());
  // Without a callback there is no one to ask, so the answer is false.
  EXPECT_FALSE(session.AskForPassword());
  int asked = 0;
  // The callback captures nothing and reaches the counter through the client pointer. It adds the
  // password to the session itself, and its result is what AskForPassword returns.
  session.SetPasswordCallback(&asked, [](void* client, TDataSession* s) {
    ++*static_cast<int*>(client);
    s->AddPassword("given");
    return true;
  });
  EXPECT_TRUE(session.AskForPassword());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(session.CheckForPassword("given"));
}

std::string UpperCased(std::string text) {
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST(DataSessionTest, OneDirectoryIsOneDatabaseHoweverItIsSpelled) {
  kelvo_test::TempDir dir;
  TDataSession session(DataEngine());
  TDataDirectory* first = session.OpenDataDirectory("Empresa", dir.path(), false, false, false);
  EXPECT_EQ(first->GetDirectory(), dir.path() + "/");
  // Extra slashes, blanks, a dot segment and a different case must all lead to the database
  // already open. With the first open this makes a use count of 5.
  for (const std::string& spelling : {dir.path() + "/", " " + dir.path() + " ", dir.path() + "/./",
                                      UpperCased(dir.path())}) {
    EXPECT_EQ(session.OpenDataDirectory("Empresa", spelling, false, false, false), first) << spelling;
  }
  EXPECT_EQ(first->GetUseCount(), 5);
  EXPECT_EQ(session.DataDirectoryCount(), 1);

  for (int i = 0; i < 4; ++i) session.CloseDataDirectory(first, false);
  EXPECT_EQ(session.DataDirectoryCount(), 1) << "closing once per open keeps it open";
  session.CloseDataDirectory(first, false);
  EXPECT_FALSE(session.GetHasOpenDirectories());
}

// A relative path is fixed when the database opens: its tables stay where
// they were even after the process changes its working directory.
TEST(DataSessionTest, ARelativeDirectoryIsAnchoredWhenTheDatabaseOpens) {
  kelvo_test::TempDir dir;
  std::filesystem::create_directory(dir.File("datos"));
  // The working directory belongs to the whole process, so it is saved here and put back right
  // after the open. ErrorOf catches a failing open, which would otherwise skip that step, and the
  // pointer is checked only afterwards.
  const std::filesystem::path original = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  TDataSession session(DataEngine());
  TDataDirectory* database = nullptr;
  EXPECT_EQ(ErrorOf([&] { database = session.OpenDataDirectory("Empresa", "datos", false, false, false); }), 0);
  std::filesystem::current_path(original);
  ASSERT_NE(database, nullptr);
  // The expected path is made canonical as well, because the temporary directory may be reached
  // through a symbolic link.
  EXPECT_EQ(database->GetDirectory(), OSCanonicalPath(dir.File("datos")) + "/");
  sessions_test::CreateTable(*database, "Ventas");
  EXPECT_TRUE(OSFileExists(dir.File("datos/Ventas.dat")));
  // The working directory has been restored by now, so this path would only exist if the table had
  // followed the change.
  EXPECT_FALSE(OSFileExists("datos/Ventas.dat"));
}

TEST(DataSessionTest, CompareNamesSeparatesDatabasesOfOneDirectory) {
  kelvo_test::TempDir dir;
  TDataSession session(DataEngine());
  // The last argument turns on the comparison of names. With it, two names in one directory are
  // two databases, and case still makes no difference.
  TDataDirectory* a = session.OpenDataDirectory("Compras", dir.path(), false, false, true);
  TDataDirectory* b = session.OpenDataDirectory("Ventas", dir.path(), true, false, true);
  EXPECT_NE(a, b);
  EXPECT_EQ(session.OpenDataDirectory("COMPRAS", dir.path(), false, false, true), a);
  EXPECT_TRUE(b->GetKeepTablesOpen());
  EXPECT_EQ(session.OpenDataDirectory("Ventas", dir.path(), false, false, false), a)
      << "without name comparison the first database of the directory answers";
}

TEST(DataSessionTest, MemoryDatabaseIsSharedAndKeepsItsTables) {
  TDataSession session(DataEngine());
  TDataDirectory* memory = session.OpenDataDirectory("Memory", "", false, false, false);
  EXPECT_EQ(session.OpenDataDirectory("memory", "", false, false, false), memory);
  EXPECT_EQ(memory->GetUseCount(), 2);
  EXPECT_TRUE(memory->GetInMemory());
  // A memory database has no directory, so it is recognized by its name alone.
  EXPECT_EQ(memory->GetDirectory(), "");
  sessions_test::CreateTable(*memory, "SessionMemoryTable");
  session.CloseDataDirectory(memory, false);
  session.CloseDataDirectory(memory, false);
  // The database is closed and gone from this session, but the table stays with the engine. The
  // second session finds it there.
  EXPECT_FALSE(session.GetHasOpenDirectories());

  TDataSession other(DataEngine());
  TDataDirectory* again = other.OpenDataDirectory("Memory", "", false, false, false);
  EXPECT_TRUE(again->DataTableExists("SessionMemoryTable", false, false));
  TDataTable* table = sessions_test::OpenShared(*again, "SessionMemoryTable");
  EXPECT_EQ(table->GetFieldCount(), 2);
  again->CloseDataTable(table, false, false, false, false);
  // The shared engine would keep the table for the tests that follow, so it is deleted by hand.
  again->DeleteDataTable("SessionMemoryTable");
  EXPECT_FALSE(again->DataTableExists("SessionMemoryTable", false, false));
}

// An exclusive table is written when it closes; closing it while its
// password's cipher state is already freed would encipher with garbage.
TEST(DataSessionTest, EncryptedExclusiveTableIsWrittenBeforeThePasswordsAreFreed) {
  kelvo_test::TempDir dir;
  {
    TDataSession session(DataEngine());
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir.path(), false, false, false);
    sessions_test::TTableCreateParams params = sessions_test::TwoFieldTable();
    // The password is given to the table being created and not added to the session by the test.
    params.NewEncrypted = true;
    params.NewPassword = "s3creta";
    TDataTable* table = database->CreateDataTable("Nomina", params, false, false, false);
    sessions_test::AppendRecord(*table, 1, 4711);
    sessions_test::AppendRecord(*table, 2, 815);
    // The session ends with the table still open and its records unwritten.
  }

  TDataSession reader(DataEngine());
  TDataDirectory* database = reader.OpenDataDirectory("Empresa", dir.path(), false, false, false);
  // A new session knows no password. The table is refused until the password is added, after which
  // the same open succeeds.
  EXPECT_EQ(ErrorOf([&] { sessions_test::OpenShared(*database, "Nomina"); }), NUXTOR_NOTSUFFTABLERIGHTS);
  reader.AddPassword("s3creta");
  TDataTable* table = sessions_test::OpenShared(*database, "Nomina");
  ASSERT_EQ(table->GetRecordCount(), 2);
  // Reading the values back shows that the records were enciphered with a state that was still
  // alive when the first session ended.
  EXPECT_EQ(sessions_test::ReadCode(*table, 1), 4711);
  EXPECT_EQ(sessions_test::ReadCode(*table, 2), 815);
}

TEST(DataSessionTest, TheEngineStartsClosesAndFreesSessions) {
  TDataEngine engine;  // installs its session list when created
  // The cast to a reference throws std::bad_cast if the engine has installed a list of another
  // type.
  auto& list = dynamic_cast<TDataSessionList&>(*engine.GetEngineList(TEngineListKind::Sessions));
  TDataSession* a = engine.StartDataSession();
  TDataSession* b = StartDataSession(engine);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetDataEngine(), &engine);
  EXPECT_EQ(list.Count(), 2);
  engine.CloseDataSession(a);
  // Closing the same session a second time must change nothing, and the other one stays in the
  // list.
  CloseDataSession(engine, a);
  EXPECT_EQ(list.Count(), 1);
  // Reset also ends the sessions that are still open, here the second one.
  engine.Reset();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
