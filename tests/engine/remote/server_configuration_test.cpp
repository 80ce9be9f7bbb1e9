// Server configuration: its file, its rights and its checks, in process.
#include "engine/remote/server_configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/remote/server_thread.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;

namespace {

// Returns the raw bytes so that whole files can be compared. A missing file gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncating matters because tests put a few bytes over a longer file, and no rest of the old
// content may remain. The stream is flushed and closed on return, so a configuration opened next
// sees the new bytes.
void WriteAll(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The body of a configuration file, deciphered and inflated independently
// of the reader: Blowfish keyed with the password's digest, then zlib.
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& file, const std::string& password) {
  // Skips the version, which is stored unenciphered. The file must be at least eight bytes long
  // for this to be a valid range.
  std::vector<uint8_t> body(file.begin() + 8, file.end());
  const TMD5Digest key = MD5String(password);
  void* state = nullptr;
  uint32_t size = 0;
  // The key is the whole 16-byte digest. CryptoInit hands back a state that the caller has to
  // release, and deciphering then works in place on the copy.
  DataEngine()->CryptoInit(key.data(), 16, state, size);
  DataEngine()->Decrypt(state, body.data(), static_cast<uint32_t>(body.size()));
  std::free(state);
  return DataEngine()->Decompress(body.data(), body.size());
}

// A configuration file of `body`, enciphered and deflated as the server
// writes one.
std::vector<uint8_t> FileOf(const std::vector<uint8_t>& body, const std::string& password) {
  // The exact reverse of BodyOf: deflate first, then encipher, because enciphered bytes would
  // hardly shrink.
  std::vector<uint8_t> deflated = DataEngine()->Compress(body.data(), body.size(), 9);
  const TMD5Digest key = MD5String(password);
  void* state = nullptr;
  uint32_t size = 0;
  DataEngine()->CryptoInit(key.data(), 16, state, size);
  DataEngine()->Encrypt(state, deflated.data(), static_cast<uint32_t>(deflated.size()));
  std::free(state);
  std::vector<uint8_t> file(8, 0);
  // The version goes in front unenciphered, so it can be read without the password.
  WriteI64(file, 0, kConfigFileVersion);
  file.insert(file.end(), deflated.begin(), deflated.end());
  return file;
}

// A string of the body: its length (four bytes, low first), then its bytes.
std::vector<uint8_t> BodyString(const std::string& text) {
  // "clerk" becomes 05 00 00 00 followed by its five letters. Since the length is part of the
  // result, searching for it or replacing it covers the whole stored string.
  const auto length = static_cast<uint32_t>(text.size());
  std::vector<uint8_t> out = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Each test works on a main file and a backup in its own folder, and collects what the
// configuration logs in `log`.
class ServerConfigurationTest : public testing::Test {
 protected:
  // Stands for a server start: each call makes a new configuration from whatever is on disk. The
  // lines of several calls pile up in the same `log`, so a test that opens twice clears it or
  // counts accordingly. The callback holds `this`, so the result must not outlive the fixture.
  std::unique_ptr<TServerConfiguration> Open() {
    auto config = std::make_unique<TServerConfiguration>(
        DataEngine(), [this](uint8_t, std::string_view text) { log.emplace_back(text); });
    config->SetFileName(file);
    config->ReadFromFile();
    return config;
  }

  // Must stay ahead of the two paths, whose initializers use it.
  kelvo_test::TempDir dir;
  std::string file = dir.File("dbsrvr.scf");
  std::string backup = dir.File("dbsrvr.scb");
  std::vector<std::string> log;
};

// A missing file is a first start and not damage: there is one user, each address is authorized
// and the log stays empty. A damaged file gives no users and a log line instead.
TEST_F(ServerConfigurationTest, NoFileGivesTheDefaultsAndNothingIsLogged) {
  auto config = Open();
  TNameList users;
  config->GetUserList(users);
  EXPECT_EQ(users, TNameList{"Admin"});
  TServerConfig settings;
  config->GetServer(settings);
  EXPECT_EQ(settings.AuthorizedAddresses, TNameList{"*"});
  EXPECT_EQ(settings.ConnectTimeout, 300);
  EXPECT_EQ(settings.DeadSessionExpires, 43200);
  EXPECT_TRUE(log.empty());
  // Reading alone creates no file; the first change does.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ServerConfigurationTest, TheFileIsVersionThenTheEncipheredDeflatedBodyWithABackupBeforeEachWrite) {
  auto config = Open();
  TServerEvent event;
  event.Interval = 500;
  // The length is given because the text contains zero bytes. Without it the string would end at
  // the first of them and hold two flags instead of seven.
  event.Days = std::string("\x01\x01\0\0\0\0\0", 7);
  event.Months = std::string(12, '\x01');
  ASSERT_TRUE(config->AddEvent("Nightly", event));
  EXPECT_FALSE(std::filesystem::exists(backup)) << "nothing to back up before the first write";
  // The second write of this test, and so the first with an earlier file to copy to the backup.
  ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "Clerk", false, 3}));
  EXPECT_TRUE(std::filesystem::exists(backup));

  const std::vector<uint8_t> bytes = ReadAll(file);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(ReadI64(bytes, 0), 43200);
  const std::vector<uint8_t> body = BodyOf(bytes, "quorbantixy");
  EXPECT_EQ(body, config->BuildBody());
  // The interval's high half carries the first two day flags.
  const std::vector<uint8_t> interval = {0xF4, 0x01, 0x01, 0x01};
  // 500 is 0x01F4, stored low byte first as F4 01; the two 01 bytes after it are the first two
  // flags of Days.
  EXPECT_NE(std::search(body.begin(), body.end(), interval.begin(), interval.end()), body.end());
  // Compares the full set of permission bits, so any access for group or others fails the test
  // too.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto reread = Open();
  TServerEvent read_back;
  ASSERT_TRUE(reread->GetEvent("NIGHTLY", read_back));
  // Read as one four-byte number, those bytes would give 16843252. The reader has to split them
  // again, so that the flags do not end up in the interval.
  EXPECT_EQ(read_back.Interval, 500);
  EXPECT_EQ(read_back.Days, event.Days);
  TServerUser clerk;
  ASSERT_TRUE(reread->GetUser("Clerk", clerk));
  // Kept as a hash of its own salt, with regard to case; sent back
  // unchanged it stays that hash.
  EXPECT_TRUE(clerk.Password.starts_with("$argon2id$")) << clerk.Password;
  EXPECT_EQ(std::search(body.begin(), body.end(), std::begin("secret"), std::end("secret") - 1), body.end());
  EXPECT_TRUE(reread->LoginUser("Clerk", "secret", false));
  EXPECT_FALSE(reread->LoginUser("Clerk", "Secret", false));
  ASSERT_TRUE(reread->ModifyUser("Clerk", clerk));
  TServerUser again;
  ASSERT_TRUE(reread->GetUser("Clerk", again));
  EXPECT_EQ(again.Password, clerk.Password);
  EXPECT_EQ(clerk.MaxConnections, 3);
}

// Each AddUser writes the file, so after the two calls the main file holds clerk and boss while
// the backup holds clerk alone. That difference shows which of the two was read.
TEST_F(ServerConfigurationTest, ATruncatedFileStartsFromTheBackupAndBothDamagedDenyEveryLogin) {
  {
    auto config = Open();
    ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "", false, 10}));
    ASSERT_TRUE(config->AddUser("boss", TServerUser{"other", "", false, 10}));
  }
  std::vector<uint8_t> bytes = ReadAll(file);
  bytes.resize(bytes.size() / 2);
  WriteAll(file, bytes);
  // Taken before the next start, so that any change that start or its write makes to the backup
  // would show.
  const std::vector<uint8_t> good_backup = ReadAll(backup);
  {
    auto config = Open();
    EXPECT_TRUE(config->LoginUser("clerk", "secret", false)) << "the backup holds clerk";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("backup"), std::string::npos);
    // The damaged file is kept under another name and not thrown away.
    EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
    // A write normally copies the current file to the backup first. After a damaged start that
    // copy would destroy the only good version, so it must not happen here.
    config->WriteToFile();
  }
  EXPECT_EQ(ReadAll(backup), good_backup) << "a damaged file never replaces the backup";

  log.clear();
  // Two kinds of damage: three bytes are too short for a version, while nine bytes hold a full but
  // wrong version and one byte of body.
  WriteAll(file, {1, 2, 3});
  WriteAll(backup, {4, 5, 6, 7, 8, 9, 10, 11, 12});
  auto config = Open();
  EXPECT_FALSE(config->LoginUser("Admin", "QWTlerk", true)) << "never the defaults over a damaged file";
  EXPECT_FALSE(config->LoginUser("clerk", "secret", true));
  // The log was cleared above, so this counts the last start only: both files failing gives one
  // line, not one for each.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("without users"), std::string::npos);
}

// Builds an old file from a current one: take the body, put each plain password where its hash
// stands, and encipher the result again. Opening that file must then be enough to convert it.
TEST_F(ServerConfigurationTest, PasswordsOfAFileFromBeforeTheHashesAreHashedInTheFileAndItsBackup) {
  std::vector<uint8_t> body;
  {
    auto config = Open();
    ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "Clerk", false, 3}));
    body = config->BuildBody();
    // The body as a build before the hashes wrote it: each password itself.
    for (const auto& [user, password] : {std::pair{"Admin", "QWTlerk"}, std::pair{"clerk", "secret"}}) {
      TServerUser stored;
      ASSERT_TRUE(config->GetUser(user, stored));
      const std::vector<uint8_t> hash = BodyString(stored.Password), plain = BodyString(password);
      const auto at = std::search(body.begin(), body.end(), hash.begin(), hash.end());
      ASSERT_NE(at, body.end()) << user;
      // Length and text are replaced together, so the rest of the body stays readable although a
      // hash and a password differ in size. erase returns the position after the removed bytes,
      // which is where the plain string goes in.
      body.insert(body.erase(at, at + static_cast<std::ptrdiff_t>(hash.size())), plain.begin(), plain.end());
    }
  }
  WriteAll(file, FileOf(body, "quorbantixy"));
  // Makes sure that a backup found later was made by the conversion. remove does not mind if there
  // is none.
  std::filesystem::remove(backup);

  auto config = Open();
  EXPECT_TRUE(config->LoginUser("clerk", "secret", false));
  EXPECT_TRUE(config->LoginUser("Admin", "QWTlerk", true));
  // Still recognized after the conversion, so this cannot depend on the password being stored as
  // text.
  EXPECT_TRUE(config->HasDefaultPassword());
  // The backup has to be checked as well: the usual copy before a write would have carried the
  // plain passwords into it.
  for (const std::string& name : {file, backup}) {
    const std::vector<uint8_t> written = BodyOf(ReadAll(name), "quorbantixy");
    for (const std::string password : {"secret", "QWTlerk"}) {
      EXPECT_EQ(std::search(written.begin(), written.end(), password.begin(), password.end()), written.end())
          << password << " in " << name;
    }
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(ServerConfigurationTest, AnOldFormatFileIsTakenAsDamaged) {
  std::vector<uint8_t> old(40, 0);
  WriteI64(old, 0, 39900);
  WriteAll(file, old);
  auto config = Open();
  TNameList users;
  config->GetUserList(users);
  // An unsupported version does not fall back to the default Admin as a missing file does. With no
  // backup to turn to, the configuration ends up without users and logs one line.
  EXPECT_TRUE(users.empty());
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ServerConfigurationTest, AddressPatternsAuthorizeThenBlock) {
  auto config = Open();
  TServerConfig settings;
  config->GetServer(settings);
  settings.AuthorizedAddresses = {"192.168.1.*"};
  settings.BlockedAddresses = {"192.168.1.7"};
  config->ModifyServer(settings);
  struct Case {
    const char* address;
    bool passes;
  };
  // The first address matches both lists, and the blocked one wins. The second is authorized only
  // and passes. The third is on neither list, and not being blocked is not enough.
  for (const Case& c : {Case{"192.168.1.7", false}, Case{"192.168.1.8", true}, Case{"10.0.0.1", false}}) {
    EXPECT_EQ(config->CheckIPAddress(c.address), c.passes) << c.address;
  }
  settings.AuthorizedAddresses.clear();
  config->ModifyServer(settings);
  EXPECT_FALSE(config->CheckIPAddress("192.168.1.8")) << "an empty list authorizes nobody";
}

TEST_F(ServerConfigurationTest, LoginAndConnectionCounts) {
  auto config = Open();
  // The last value is the connection limit; 1 makes the second connection below the one too many.
  ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "", false, 1}));
  // The published default password opens the server only from this machine.
  EXPECT_FALSE(config->LoginUser("Admin", "QWTlerk", false));
  EXPECT_TRUE(config->LoginUser("admin", "QWTlerk", true));
  EXPECT_TRUE(config->LoginUser("clerk", "secret", false));
  EXPECT_FALSE(config->LoginUser("clerk", "Secret", true)) << "passwords compare exactly";
  EXPECT_FALSE(config->LoginUser("nobody", "secret", true));

  // More than a question: a true answer also takes up one connection. With a limit of 1 the first
  // call moves the count from 0 to 1, and the second finds it full.
  EXPECT_TRUE(config->CheckUserMaxConnections("clerk"));
  EXPECT_FALSE(config->CheckUserMaxConnections("clerk"));
  // The second call has no connection left to give back. If the count fell to -1, the user could
  // later hold two connections with a limit of 1.
  config->DisconnectUser("clerk");
  config->DisconnectUser("clerk");  // never below 0
  EXPECT_TRUE(config->CheckUserMaxConnections("clerk"));
  EXPECT_FALSE(config->CheckUserMaxConnections("nobody"));
}

TEST_F(ServerConfigurationTest, TheFirstMatchingEntryInSortedOrderGivesTheRights) {
  auto config = Open();
  bool directory_error = false;
  ASSERT_TRUE(config->AddDatabase("Company", "", dir.File("data\\company"), directory_error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("data/company")));
  std::string description, path;
  ASSERT_TRUE(config->GetDatabase("company", description, path));
  EXPECT_EQ(path, dir.File("data/company")) << "stored with forward slashes";
  // The narrower "*" entry is added after this one on purpose: the result then shows that sorted
  // order decides, not the order of adding.
  ASSERT_TRUE(config->AddDatabaseUser("Company", "clerk", 1 | 2 | 4));
  ASSERT_TRUE(config->AddDatabaseUser("Company", "*", 1));
  ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "", false, 10}));
  // clerk matches both entries, but gets 1 and not 7: the rights of several matching entries are
  // not combined.
  EXPECT_EQ(config->GetDatabaseRights("clerk", "Company"), 1u) << "\"*\" sorts first and alone counts";
  // Admin gets full rights although only "*" matches the name in this database's list, so
  // administrators are not held to its entries.
  EXPECT_EQ(config->GetDatabaseRights("Admin", "Company"), kAllDatabaseRights);
  EXPECT_EQ(config->GetDatabaseRights("clerk", "Unknown"), 0u);
  // There is no user called someone; the "*" entry is enough to let the name through.
  EXPECT_TRUE(config->CheckForDatabase("someone", "Company", path));

  ASSERT_TRUE(config->AddDatabase("Empty", "", "", directory_error)) << "an empty path is accepted";
  // A plain file where a folder would be needed, so that creating the database folder below it
  // must fail. The flag lets a caller tell this failure from other refusals.
  WriteAll(dir.File("blocker"), {1});
  EXPECT_FALSE(config->AddDatabase("Bad", "", dir.File("blocker/sub"), directory_error));
  EXPECT_TRUE(directory_error);
}

TEST_F(ServerConfigurationTest, APasswordInOtherLetterCaseChangesNothing) {
  {
    auto config = Open();
    // Set before the first change, so that the file is written under this password.
    config->SetPassword("Vault-Key");
    ASSERT_TRUE(config->AddUser("clerk", TServerUser{"secret", "", false, 10}));
  }
  // Not made with Open, because the password has to be set before the file is read.
  auto config = std::make_unique<TServerConfiguration>(DataEngine(), [](uint8_t, std::string_view) {});
  config->SetFileName(file);
  config->SetPassword("Vault-Key");
  // Must be ignored, as it differs from the last one in letter case only. The key is a digest of
  // the exact text, so taking it over would make the file unreadable and leave no users, and the
  // login below would fail.
  config->SetPassword("VAULT-KEY");
  config->ReadFromFile();
  EXPECT_TRUE(config->LoginUser("clerk", "secret", false));
}

}  // namespace

namespace {

TEST_F(ServerConfigurationTest, ListsFilteredByRightsAndTheRunOfAnEvent) {
  auto config = Open();
  bool directory_error = false;
  ASSERT_TRUE(config->AddDatabase("Open", "", "", directory_error));
  ASSERT_TRUE(config->AddDatabase("Closed", "", "", directory_error));
  // User entries may hold patterns: "cl*" matches clerk and gives right 1, whereas the entry for
  // Closed gives only 2.
  ASSERT_TRUE(config->AddDatabaseUser("Open", "cl*", 1));
  ASSERT_TRUE(config->AddDatabaseUser("Closed", "clerk", 2));
  TNameList list;
  config->GetDatabaseList("clerk", true, list);
  // The filtered list takes right 1 to show a database; right 2 alone does not get Closed into it.
  EXPECT_EQ(list, TNameList{"Open"});
  config->GetDatabaseList("Admin", true, list);
  // Sorted by name, although Open was added first.
  EXPECT_EQ(list, (TNameList{"Closed", "Open"}));
  // With the filter off the rights do not count, and even a name without any entry gets both
  // databases.
  config->GetDatabaseList("nobody", false, list);
  EXPECT_EQ(list.size(), 2u);

  TServerEvent daily;
  daily.RunType = 2;
  daily.StartTime = 0;  // midnight: the run under way started today at 00:00
  ASSERT_TRUE(config->AddEvent("Daily", daily));
  ASSERT_TRUE(config->ModifyEventInProgress("Daily", true));
  TServerEvent read;
  ASSERT_TRUE(config->GetEvent("Daily", read));
  EXPECT_TRUE(read.InProgress);
  ASSERT_TRUE(config->ModifyEventLastRun("daily"));
  ASSERT_TRUE(config->GetEvent("Daily", read));
  EXPECT_EQ(read.LastRun, std::floor(read.LastRun)) << "a whole day: the start of today's run";
  // A LastRun left at 0 would also equal its own floor; this bound rules that out.
  EXPECT_GT(read.LastRun, 40000.0);
  EXPECT_FALSE(config->ModifyEventLastRun("Unknown"));
}

}  // namespace

namespace {

// A client's engine session on the server asks the configuration where its
// databases are and what its user may do there.
TEST_F(ServerConfigurationTest, TheEngineSessionOfAClientAsksTheConfiguration) {
  auto config = Open();
  bool directory_error = false;
  ASSERT_TRUE(config->AddDatabase("Company", "", dir.File("company"), directory_error));
  ASSERT_TRUE(config->AddDatabaseUser("Company", "clerk", 1 | 2));
  // Gets no user entry, which makes it the database clerk may not read further down.
  ASSERT_TRUE(config->AddDatabase("Payroll", "", "", directory_error));
  // Filled in by hand in place of a real connection. It keeps a plain pointer to the
  // configuration, which is declared earlier and therefore destroyed later.
  TBaseSession session(1234, false);
  session.FUserName = "clerk";
  session.FUserProcess = "HOST/../4711 x";
  session.FLastAddress = "10.0.0.7";
  session.FConfiguration = config.get();
  session.FDataSession = std::make_unique<TDataSession>(DataEngine());
  // Connects the engine session made just above with the configuration, so it comes after both are
  // set. From here on DoGetPath and DoGetRights are answered from the entries added above.
  InstallSessionCallbacks(session);

  std::string path;
  // The slashes and the space of the process text become underscores, so ".." is left as part of a
  // single name and cannot climb to another folder. The address follows after "@".
  session.FDataSession->DoGetPath("memory", path);
  EXPECT_EQ(path, "HOST_.._4711_x@10.0.0.7")
      << "each client process has its own in-memory folder, which no process text leads out of";
  session.FDataSession->DoGetPath("COMPANY", path);
  EXPECT_EQ(path, dir.File("company"));
  // Starts at 0 so that a call that raises nothing fails the check below.
  uint16_t code = 0;
  try {
    session.FDataSession->DoGetPath("Payroll", path);  // no right to read it
  } catch (const ENUXTOREngineError& error) {
    code = error.ErrorCode;
    EXPECT_EQ(error.ErrorDatabaseName, "Payroll");
  }
  // The same code that a database that does not exist gets, so the answer does not tell the user
  // that Payroll is there.
  EXPECT_EQ(code, NUXTOR_REMOTENODB);
  uint32_t rights = 0;
  session.FDataSession->DoGetRights("Company", rights);
  EXPECT_EQ(rights, 3u);
  // The in-memory database has no entry in the configuration, yet its user gets full rights there.
  session.FDataSession->DoGetRights("Memory", rights);
  EXPECT_EQ(rights, kAllDatabaseRights);
}

}  // namespace
