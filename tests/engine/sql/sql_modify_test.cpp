// INSERT, UPDATE and DELETE: the statement's transaction committed every
// interval and rolled back to the last commit on a stop, a caller's
// transaction left open (and an INSERT's SELECT reading what it changed),
// an UPDATE that moves rows ahead in its read order
// changing each once, one that cannot move them changing each row as it
// reads it, all or none, the column-count and type-mismatch messages, a memo
// parameter, a process killed in the middle of a long UPDATE, another
// process reading during one, and another user's record lock refusing it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/md5.h"
#include "tests/engine/sql/sql_execute_fixture.h"
#include "tests/support/scenario.h"

namespace {

using namespace nuxtor;
using namespace sql_test;

class ModifyTest : public SqlExecuteTest {
 protected:
  int32_t Count(const std::string& table, const std::string& where = "") {
    const Rows rows = Run("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where));
    return rows.size() == 1 ? std::stoi(rows.front()) : -1;
  }
};

struct AbortAt {
  uint16_t percent;
  static void Callback(void* client, uint16_t percent_done, bool& abort) {
    if (percent_done >= static_cast<AbortAt*>(client)->percent) abort = true;
  }
};

TEST_F(ModifyTest, CommitIntervalAndAStopKeepWhatWasCommitted) {
  session_->SetProgress(100);  // a report every 1 %
  CreateTable("src", {{"v"}});
  std::vector<std::vector<Value>> rows;
  for (int32_t i = 0; i < 1000; ++i) rows.push_back({i});
  Insert("src", rows);
  CreateTable("dst", {{"v"}});
  TQueryStatement* statement = Prepare("INSERT INTO dst SELECT v FROM src COMMIT INTERVAL 100");
  ASSERT_NE(statement, nullptr);
  AbortAt abort{25};  // the 250th row
  statement->SetAbortProgressCallback(&abort, AbortAt::Callback);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  EXPECT_EQ(statement->GetRowsAffected(), 200);
  EXPECT_FALSE(db_->GetInTransaction());
  delete statement;
  EXPECT_EQ(Count("dst"), 200);

  // A given interval of 0: no interim commits, so a stop keeps nothing.
  statement = Prepare("DELETE FROM dst COMMIT INTERVAL 0");
  ASSERT_NE(statement, nullptr);
  statement->SetAbortProgressCallback(&abort, AbortAt::Callback);
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  delete statement;
  EXPECT_EQ(Count("dst"), 200);
  EXPECT_EQ(Run("DELETE FROM dst COMMIT INTERVAL 0"), (Rows{"200 rows affected"}));
  EXPECT_EQ(Count("dst"), 0);
}

// Rows added in key order have each unique key checked past the last key
// of every page on the way with one comparison: a duplicate among them
// (the key just added, one in the middle, the table's own last key) still
// refuses the statement, and the table stays as it was.
TEST_F(ModifyTest, InsertSelectInKeyOrderRefusesADuplicateAndChangesNothing) {
  struct TCase {
    const char* name;
    std::vector<int32_t> held;   // dst's rows before
    std::vector<int32_t> extra;  // src rows after 1 .. 3000
  };
  const std::vector<TCase> cases = {{"the key just added", {}, {3000}},
                                    {"a key in the middle", {}, {1500}},
                                    {"the table's last key", {-5, 2000}, {}},
                                    {"past the source's keys", {4000, 3000}, {}}};
  std::vector<std::vector<Value>> rows;
  for (int32_t i = 1; i <= 3000; ++i) rows.push_back({i});
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string src = "src" + std::to_string(i);
    const std::string dst = "dst" + std::to_string(i);
    CreateTable(src, {{"k"}});
    Insert(src, rows);
    for (const int32_t k : c.extra) Insert(src, {{k}});
    CreateTable(dst, {{"k"}}, {{"", {1}}});
    for (const int32_t k : c.held) Insert(dst, {{k}});
    const Rows before = Run("SELECT k FROM " + dst);
    // No interim commit: the whole statement is undone.
    const Rows result = Run("INSERT INTO " + dst + " SELECT k FROM " + src + " COMMIT INTERVAL 0");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().rfind("error " + std::to_string(NUXTOR_KEYVIOL), 0), 0u) << result.front();
    EXPECT_EQ(Run("SELECT k FROM " + dst), before);
  }
  // Without a duplicate every row goes in, in key order.
  CreateTable("dst", {{"k"}}, {{"", {1}}});
  Insert("dst", {{0}});
  EXPECT_EQ(Run("INSERT INTO dst SELECT k FROM src2"), (Rows{"3000 rows affected"}));
  EXPECT_EQ(Run("SELECT COUNT(*), MIN(k), MAX(k) FROM dst"), (Rows{"3001|0|3000"}));
}

// The bytes an INSERT ... SELECT leaves in the table files: every column
// type with and without NULLs, slots reused from a free chain, keys in
// ascending and descending order into a unique primary index and two
// secondary ones. The digests are those of the files as the engine wrote
// them before the row copy and the append were made faster: a change to
// either must not change a stored byte.
TEST_F(ModifyTest, InsertSelectStoresTheSameBytesAsBefore) {
  const std::string columns =
      "(k INTEGER, i INTEGER, s SMALLINT, w WORD, l LARGEINT, f FLOAT, m MONEY, b DECIMAL(10,4), d DATE, t TIME, "
      "ts TIMESTAMP, bo BOOLEAN, v VARCHAR(10), PRIMARY KEY (k))";
  Exec({"CREATE TABLE src " + columns,
        "INSERT INTO src VALUES (1, 2, 2, 2, 2, 2.0, 2, 2, '2024-03-01', '10:00:00', '2024-03-01 00:00:00', TRUE, "
        "'dos')",
        "INSERT INTO src VALUES (2, 3, 0, 5, 7, 2.5, 2.5, 3, '2024-03-02', '00:00:00', '2024-03-01 10:00:00', FALSE, "
        "'Dos')",
        "INSERT INTO src VALUES (3, 0, 3, 0, 3000000000, 3.0, 0.1, 2.5, '2024-03-03', '23:59:59', "
        "'2024-03-03 00:00:00', TRUE, 'tres')",
        "INSERT INTO src VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
  // 4 rows doubled eleven times: keys 1 .. 8,192.
  for (int32_t n = 4; n < 8192; n *= 2) {
    Exec({"INSERT INTO src SELECT k + " + std::to_string(n) + ", i + k, s, w, l - k, f * k, m, b + k, d, t, ts, "
          "NOT bo, v FROM src"});
  }
  Exec({"CREATE TABLE dst " + columns, "CREATE INDEX dv ON dst (v)", "CREATE INDEX dis ON dst (i, s)",
        "INSERT INTO dst SELECT k - 100000, i, s, w, l, f, m, b, d, t, ts, bo, v FROM src WHERE k <= 3000",
        "DELETE FROM dst WHERE k > -99500 AND k < -98000", "DELETE FROM dst WHERE k < -99900"});
  EXPECT_EQ(Run("INSERT INTO dst SELECT * FROM src"), (Rows{"8192 rows affected"}));
  EXPECT_EQ(Run("INSERT INTO dst SELECT 0 - k, i, s, w, l, f, m, b, d, t, ts, bo, v FROM src WHERE k > 4000"),
            (Rows{"4192 rows affected"}));
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(k) FROM dst"), (Rows{"13786|-129575200"}));

  const auto digest = [&](const std::string& file, size_t from) {
    std::ifstream in(dir_.File(file), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < from) return std::string("short file");
    return MD5DigestToString(MD5Buffer(bytes.data() + from, bytes.size() - from));
  };
  // The records after the data header and the 13 field definitions; the
  // index pages after the index header.
  EXPECT_EQ(digest("dst.dat", 512 + 768 * 13), "C09AEC800363B80436EE05446D7E45C3");
  EXPECT_EQ(digest("dst.idx", kIndexFileHeaderSize), "4BC182C86CD9FDB5FC064BADBD07BEDD");
}

// The source of an INSERT ... SELECT is read past the cache, many records
// of the file at once: records the caller's transaction changed or deleted
// are still only in the cache, and those are the ones copied. More rows
// than the cache holds, the changes scattered over the file.
TEST_F(ModifyTest, InsertSelectCopiesTheSourceAsTheCallersTransactionLeftIt) {
  CreateTable("src", {{"k"}, {"v"}}, {{"", {1}}});
  std::vector<std::vector<Value>> rows;
  for (int32_t k = 1; k <= 5000; ++k) rows.push_back({k, k});
  Insert("src", rows);
  CreateTable("dst", {{"k"}, {"v"}}, {{"", {1}}});
  Exec({"START TRANSACTION"});
  EXPECT_EQ(Run("UPDATE src SET v = v + 1000000 WHERE (k >= 100 AND k <= 110) OR (k >= 2000 AND k <= 2010) OR "
                "k = 4999"),
            (Rows{"23 rows affected"}));
  EXPECT_EQ(Run("DELETE FROM src WHERE k >= 3000 AND k <= 3009"), (Rows{"10 rows affected"}));
  EXPECT_EQ(Run("INSERT INTO dst SELECT k, v FROM src"), (Rows{"4990 rows affected"}));
  Exec({"COMMIT"});
  // 1 + ... + 5000 = 12,502,500; 23 rows raised by a million; 3000 .. 3009
  // (30,045) gone.
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(v) FROM dst"), (Rows{"4990|35472455"}));
  EXPECT_EQ(Run("SELECT k, v FROM dst WHERE k = 105 OR k = 2010 OR k = 2011 OR k = 4999"),
            (Rows{"105|1000105", "2010|1002010", "2011|2011", "4999|1004999"}));
}

TEST_F(ModifyTest, UpdateMovingRowsAheadChangesEachOnce) {
  CreateTable("items", {{"code"}, {"qty"}}, {{"", {1}}, {"ByQty", {2}}});
  for (int32_t i = 1; i <= 50; ++i) Insert("items", {{i, i % 7}});
  EXPECT_EQ(Run("UPDATE items SET qty = qty + 10 WHERE qty >= 0"), (Rows{"50 rows affected"}));
  EXPECT_EQ(Count("items", "qty >= 10 AND qty < 17"), 50);
  EXPECT_EQ(Run("UPDATE items SET qty = qty + 100"), (Rows{"50 rows affected"}));
  EXPECT_EQ(Count("items", "qty >= 110 AND qty < 117"), 50);
  EXPECT_EQ(Run("DELETE FROM items WHERE qty > 112"), (Rows{"28 rows affected"}));
  EXPECT_EQ(Count("items"), 22);
}

// Read through an index whose keys it does not change, an UPDATE changes
// each row as it reads it: every row once, and a failure half-way (a
// duplicate of another index's unique key) leaves the table as before.
TEST_F(ModifyTest, AnUpdateInOnePassChangesEachRowOnceOrNone) {
  CreateTable("items", {{"code"}, {"qty"}}, {{"", {1}}, {"ByQty", {2}, true}});
  for (int32_t i = 1; i <= 300; ++i) Insert("items", {{i, i * 10}});
  // Row 150 becomes 1505, which the last row still holds.
  Insert("items", {{301, 1505}});
  const Rows before = Run("SELECT code, qty FROM items");
  const Rows refused = Run("UPDATE items SET qty = qty + 5 WHERE code >= 1");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().rfind("error ", 0), 0u) << refused.front();
  EXPECT_EQ(Run("SELECT code, qty FROM items"), before);
  EXPECT_EQ(Run("UPDATE items SET qty = qty + 7 WHERE code >= 1"), (Rows{"301 rows affected"}));
  EXPECT_EQ(Run("SELECT SUM(qty) FROM items"), (Rows{std::to_string(10 * 300 * 301 / 2 + 1505 + 7 * 301)}));
}

// The progress callback hears an UPDATE at the same percentages whatever
// the path: each time the share of rows done passes the last report by the
// session's step (here 100 / 14 = 7 %), then 100 at the end. Over 300 rows
// in one pass, and over the 150 rows chosen first when the change moves
// rows in the read order (the percentage then counts those).
TEST_F(ModifyTest, ProgressIsReportedAtEachStepOfTheRowsDone) {
  session_->SetProgress(14);
  CreateTable("items", {{"code"}, {"qty"}}, {{"", {1}}});
  std::vector<std::vector<Value>> rows;
  for (int32_t i = 0; i < 300; ++i) rows.push_back({i, i});
  Insert("items", rows);
  std::vector<uint16_t> expected;
  for (uint16_t percent = 7; percent <= 98; percent += 7) expected.push_back(percent);
  expected.push_back(100);
  for (const char* text : {"UPDATE items SET qty = qty + 1", "UPDATE items SET code = code + 1000 WHERE code >= 150"}) {
    SCOPED_TRACE(text);
    std::vector<uint16_t> heard;
    TQueryStatement* statement = Prepare(text);
    ASSERT_NE(statement, nullptr);
    statement->SetAbortProgressCallback(&heard, [](void* client, uint16_t percent, bool&) {
      static_cast<std::vector<uint16_t>*>(client)->push_back(percent);
    });
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    EXPECT_EQ(heard, expected);
    delete statement;
  }
  EXPECT_EQ(Count("items", "code >= 1150"), 150);
}

// Integer values worked out from the row's bytes: a blank column or
// constant makes the column blank, overflow wraps around, narrower
// constants widen, and a column of another type still goes through the
// evaluation. Each statement starts from the same rows.
TEST_F(ModifyTest, IntegerValuesWrapAndStayBlankAsEvaluated) {
  struct TCase {
    const char* set;
    Rows rows;  // k|a after the update
  };
  const std::vector<TCase> cases = {
      {"a = a + 1", {"1|6", "2|NULL", "3|-2147483648", "4|-2147483647"}},
      {"a = 1 + a", {"1|6", "2|NULL", "3|-2147483648", "4|-2147483647"}},
      {"a = a - b", {"1|2", "2|NULL", "3|-2147483648", "4|NULL"}},
      {"a = a * b", {"1|15", "2|NULL", "3|-2147483647", "4|NULL"}},
      {"a = b * 3", {"1|9", "2|9", "3|-3", "4|NULL"}},
      {"a = b", {"1|3", "2|3", "3|-1", "4|NULL"}},
      {"a = 7", {"1|7", "2|7", "3|7", "4|7"}},
      {"a = a + s", {"1|7", "2|NULL", "3|-2147483647", "4|-2147483646"}},
      {"a = a + k", {"1|6", "2|NULL", "3|-2147483646", "4|-2147483644"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.set);
    Exec({"CREATE TABLE n (k INTEGER, a INTEGER, b INTEGER, s SMALLINT)",
          "INSERT INTO n VALUES (1, 5, 3, 2)", "INSERT INTO n (k, b, s) VALUES (2, 3, 2)",
          "INSERT INTO n VALUES (3, 2147483647, -1, 2)", "INSERT INTO n (k, a, s) VALUES (4, -2147483648, 2)"});
    EXPECT_EQ(Run(std::string("UPDATE n SET ") + c.set), (Rows{"4 rows affected"}));
    EXPECT_EQ(Run("SELECT k, a FROM n"), c.rows);
    Exec({"DROP TABLE n"});
  }
}

TEST_F(ModifyTest, ACallersTransactionIsNeverEnded) {
  CreateTable("items", {{"code"}, {"qty"}}, {{"", {1}}});
  for (int32_t i = 1; i <= 10; ++i) Insert("items", {{i, 0}});
  Exec({"START TRANSACTION"});
  EXPECT_EQ(Run("UPDATE items SET qty = 5"), (Rows{"10 rows affected"}));
  EXPECT_TRUE(db_->GetInTransaction());
  EXPECT_EQ(Run("DELETE FROM items WHERE code > 5 COMMIT INTERVAL 2"), (Rows{"5 rows affected"}));
  EXPECT_TRUE(db_->GetInTransaction());
  Exec({"ROLLBACK"});
  // The interval committed the caller's work in steps: the update and four
  // of the five deletions stay.
  EXPECT_EQ(Count("items", "qty = 5"), 6);
  const std::string name = db_->GetProperDataDirectoryName();
  EXPECT_EQ(Run("ROLLBACK"), (Rows{"error 11950: No transaction in progress for " + name + " database"}));
  EXPECT_EQ(Run("COMMIT"), (Rows{"error 11950: No transaction in progress for " + name + " database"}));
  Exec({"START TRANSACTION"});
  EXPECT_EQ(Run("START TRANSACTION"), (Rows{"error 11950: Transaction already in progress for " + name + " database"}));
  Exec({"DELETE FROM items", "ROLLBACK"});
  EXPECT_EQ(Count("items"), 6);
}

TEST_F(ModifyTest, ColumnCountAndTypeMismatches) {
  Exec({"CREATE TABLE p (a INTEGER, b VARCHAR(5), d DATE)"});
  const std::string count_error =
      ": The number of columns must match match the number of values in INSERT SQL statement";
  EXPECT_EQ(Run("INSERT INTO p VALUES (1, 'x')"), (Rows{"error 11949 at 1:13" + count_error}));
  EXPECT_EQ(Run("INSERT INTO p (a) VALUES (1, 2)"), (Rows{"error 11949 at 1:16" + count_error}));
  // Too few values: at the first column without one.
  EXPECT_EQ(Run("INSERT INTO p (a, b, d) VALUES (1, 'x')"), (Rows{"error 11949 at 1:22" + count_error}));
  EXPECT_EQ(Run("INSERT INTO p (d, b, a) VALUES ('2024-01-01')"), (Rows{"error 11949 at 1:19" + count_error}));
  EXPECT_EQ(Run("INSERT INTO p (a, b) VALUES (1, 'abc')"), (Rows{"1 rows affected"}));
  EXPECT_EQ(Run("INSERT INTO p (b, a) SELECT a, b FROM p"),
            (Rows{"error 11950: Internal error: type mismatch between column a and constant value b in INSERT "
                  "statement"}));
  EXPECT_EQ(Run("SELECT a, b FROM p"), (Rows{"1|abc"}));
}

TEST_F(ModifyTest, MemoParameterReadsBackIntact) {
  Exec({"CREATE TABLE notes (id INTEGER, body MEMO)"});
  TQueryStatement* statement = Prepare("INSERT INTO notes VALUES (?, ?)");
  ASSERT_NE(statement, nullptr);
  ASSERT_EQ(statement->GetParametersCount(), 2);
  std::string text(70000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  const ParamDefinitions params({{kFieldTypeInteger, 0, 4, 0}, {kFieldTypeBlob, stMemo, 16, 5}});
  std::vector<uint8_t> buffer(5 + 17, 0);
  buffer[0] = 1;
  const int32_t seven = 7;
  std::memcpy(&buffer[1], &seven, 4);
  buffer[5] = 1;
  const int32_t length = static_cast<int32_t>(text.size());
  const char* data = text.data();
  std::memcpy(&buffer[6], &length, 4);
  std::memcpy(&buffer[14], &data, sizeof data);
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 2, params.pointers.data(), buffer.data(), false, plan);
  EXPECT_EQ(statement->GetConstantParameters()[1]->DataSize, 70001);
  delete statement;
  const Rows rows = Run("SELECT id, body FROM notes");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front(), "7|" + text);
}

// 100,000 rows of "big": id 1 .. 100,000, v 0.
void FillBig(TDataDirectory* database) {
  TDataCursor cursor(database);
  cursor.SetTableName("big");
  cursor.OpenCursor();
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int32_t i = 1; i <= 100000; ++i) {
    cursor.InitRecord(record.data());
    const int32_t zero = 0;
    cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&i));
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(&zero));
    cursor.AppendRecord(record.data(), false);
  }
  cursor.CloseCursor();
}

// args: directory, private directory, statement, percent. In a process of
// its own: runs the statement, saying "running" at its first progress
// report past 0 %, and dies by SIGKILL once the progress reaches the
// percent (never when 0).
uint16_t statement_kill_at = 0;
bool statement_said_running = false;
KELVO_SCENARIO(sql_statement_run) {
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  statement_kill_at = static_cast<uint16_t>(std::stoi(args.at(3)));
  TDataSession session(DataEngine());
  session.SetProgress(100);
  session.SetPrivateDirectory(args.at(1));
  TDataDirectory* database = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  auto* statement = new TQueryStatement(database);
  statement->PrepareStatement(args.at(2), 1, 1);
  statement->SetAbortProgressCallback(nullptr, [](void*, uint16_t percent, bool&) {
    if (percent > 0 && !statement_said_running) {
      statement_said_running = true;
      kelvo_test::ScenarioSay("running");
    }
    if (statement_kill_at > 0 && percent >= statement_kill_at) raise(SIGKILL);
  });
  TDataCursor* result = nullptr;
  std::string plan;
  statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  const int32_t affected = statement->GetRowsAffected();
  delete statement;
  return affected == 100000 ? 0 : 1;
}

TEST_F(ModifyTest, AnotherProcessSeesAllOrNothingOfAnUpdate) {
  CreateTable("big", {{"id"}, {"v"}}, {{"", {1}}});
  FillBig(db_);
  const std::string update = "UPDATE big SET v = 1 COMMIT INTERVAL 0";
  {
    // Killed half-way: the table as before the statement.
    kelvo_test::ScenarioProcess killed("sql_statement_run", {dir_.path(), private_dir(), update, "50"});
    EXPECT_EQ(killed.ReadLine(), "running");
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(Count("big", "v = 1"), 0);
  EXPECT_EQ(Count("big"), 100000);
  // Read while it runs to the end: every read sees all old or all new.
  kelvo_test::ScenarioProcess writer("sql_statement_run", {dir_.path(), private_dir(), update, "0"});
  ASSERT_EQ(writer.ReadLine(), "running");
  int reads = 0;
  bool ended = false;
  while (!ended) {
    ended = writer.Ended();
    const int32_t changed = Count("big", "v = 1");
    ++reads;
    ASSERT_TRUE(changed == 0 || changed == 100000) << changed << " after " << reads << " reads";
  }
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(Count("big", "v = 1"), 100000);
}

TEST_F(ModifyTest, AnotherUsersRecordLockRefusesTheUpdate) {
  CreateTable("items", {{"code"}, {"qty"}}, {{"", {1}}});
  for (int32_t i = 1; i <= 10; ++i) Insert("items", {{i, 0}});
  // Another session of this process holds record 5, as a clerk editing it.
  TDataSession other(DataEngine());
  other.SetPrivateDirectory(private_dir());
  TDataDirectory* database = other.OpenDataDirectory("Otra", dir_.path(), false, false, false);
  TDataCursor held(database);
  held.SetTableName("items");
  held.OpenCursor();
  held.GotoPhysicalRecordNumber(5);
  held.LockRecord(0);
  const Rows refused = Run("UPDATE items SET qty = 1");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().rfind("error 10258", 0), 0u) << refused.front();
  EXPECT_EQ(Count("items", "qty = 1"), 0);
  held.UnlockRecord(0);
  EXPECT_EQ(Run("UPDATE items SET qty = 1"), (Rows{"10 rows affected"}));
  EXPECT_EQ(Count("items", "qty = 1"), 10);
}

TEST_F(ModifyTest, AKilledUpdateLeavesWholeCommitIntervals) {
  CreateTable("big", {{"id"}, {"v"}}, {{"", {1}}});
  FillBig(db_);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process of its own: its own session, killed between two rows.
    TDataSession session(DataEngine());
    session.SetProgress(100);
    session.SetPrivateDirectory(private_dir());
    TDataDirectory* database = session.OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    auto* statement = new TQueryStatement(database);
    statement->PrepareStatement("UPDATE big SET v = 1 COMMIT INTERVAL 1000", 1, 1);
    statement->SetAbortProgressCallback(nullptr, [](void*, uint16_t percent, bool&) {
      if (percent >= 33) raise(SIGKILL);
    });
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  TDataCursor check(db_);
  check.SetTableName("big");
  check.SetExclusive(true);
  EXPECT_TRUE(check.RepairTable(true, false, false, false, false, false));
  const int32_t changed = Count("big", "v = 1");
  EXPECT_EQ(Count("big"), 100000);
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, 100000);
  EXPECT_EQ(changed % 1000, 0) << changed;
}

}  // namespace
