// A transaction's commit over three tables is all or nothing: a failure at
// any write, sync or removal of the commit, a committer killed at any step
// (between two tables above all) and at random moments of large commits,
// and two processes recovering different tables of a killed commit at once
// all leave every table with the whole transaction or none of it, each
// table verifying.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor/index_tree.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/commit_journal.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/os_layer_faults.h"
#include "engine/storage/table_journal.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"

using namespace nuxtor;
using namespace cursor_test;

namespace {

const std::vector<std::string> kTables = {"Ventas", "Lineas", "Stock"};

// Code integer primary, Name string, Notes memo: all three files written.
TTableCreateParams Ledger() {
  TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 24),
                                     Field(3, "Notes", kFieldTypeBlob, kMemoSubType)});
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  return params;
}

// One session on the database with a cursor on each of the three tables.
struct Ledgers {
  explicit Ledgers(const std::string& directory) {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session = std::make_unique<TDataSession>(DataEngine());
    session->SetLockRetries(200);
    session->SetLockWait(5);
    db = session->OpenDataDirectory("Empresa", directory, false, false, false);
    for (const std::string& name : kTables) {
      cursors.push_back(std::make_unique<TDataCursor>(db));
      cursors.back()->SetTableName(name);
      cursors.back()->OpenCursor();
    }
  }
  ~Ledgers() {
    cursors.clear();
    session.reset();
  }
  // Appends `count` records to every table, codes following its count.
  void Append(int32_t count) {
    for (auto& cursor : cursors) {
      std::vector<uint8_t> record(static_cast<size_t>(cursor->GetRecordSize()));
      const int32_t first = cursor->GetRecordCount() + 1;
      for (int32_t code = first; code < first + count; ++code) {
        cursor->InitRecord(record.data());
        uint8_t value[4];
        WriteI32(value, 0, code);
        cursor->PutField(1, record.data(), value);
        const std::string name = "registro " + std::to_string(code);
        cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
        const std::string notes = code % 3 == 0 ? std::string(200 + code % 50, 'n') : "";
        if (!notes.empty()) {
          int32_t size = 0;
          cursor->OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
          cursor->PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                          static_cast<int32_t>(notes.size()));
        }
        cursor->AppendRecord(record.data());
        if (!notes.empty()) cursor->FreeBlob(3, record.data());
      }
    }
  }
  // "<count> <count> <count>", with " bad" after a table whose indexes do
  // not verify.
  std::string Counts() {
    std::string text;
    for (auto& cursor : cursors) {
      cursor->Refresh();
      TDataTable& table = *cursor->GetDataTable();
      if (!text.empty()) text += " ";
      text += std::to_string(cursor->GetRecordCount());
      for (int32_t position = 0; position <= table.GetIndexCount(); ++position) {
        TKeyInformation keys;
        keys.Assign(position, table.IndexFile().GetIndexDefinition(position), table.DataFile());
        TIndexTree tree(&table.IndexFile(), position, &keys);
        if (!tree.VerifyIndex(table.GetRecordCount(), table.GetPhysicalRecordsUsed())) text += " bad";
      }
    }
    return text;
  }
  std::unique_ptr<TDataSession> session;
  TDataDirectory* db = nullptr;
  std::vector<std::unique_ptr<TDataCursor>> cursors;
};

std::string Same(int32_t count) {
  const std::string one = std::to_string(count);
  return one + " " + one + " " + one;
}

// args: directory. Says the three tables' counts (Ledgers::Counts).
KELVO_SCENARIO(commit_counts) {
  Ledgers ledgers(args.at(0));
  kelvo_test::ScenarioSay(ledgers.Counts());
  return 0;
}

// args: directory, table. Says "ready", waits for "go", then opens the
// table alone and says its count.
KELVO_SCENARIO(commit_one_table_count) {
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  TDataSession session(DataEngine());
  session.SetLockRetries(200);
  session.SetLockWait(5);
  TDataDirectory* db = session.OpenDataDirectory("Empresa", args.at(0), false, false, false);
  kelvo_test::ScenarioSay("ready");
  if (kelvo_test::ScenarioWait() != "go") return 3;
  TDataCursor cursor(db);
  cursor.SetTableName(args.at(1));
  cursor.OpenCursor();
  kelvo_test::ScenarioSay(std::to_string(cursor.GetRecordCount()));
  return 0;
}

// args: directory, commit journal. With short write-lock waits, finishes
// that commit and says "applied 0/1" or "refused <engine error>"; waits for
// "go" and does it again.
KELVO_SCENARIO(commit_finish_held) {
  DataEngine()->SetWriteLockRetries(3);
  DataEngine()->SetWriteLockWaitTime(1);
  if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
  const auto finish = [&] {
    try {
      kelvo_test::ScenarioSay("applied " + std::to_string(TCommitJournal::Finish(args.at(0), args.at(1))));
    } catch (const ENUXTOREngineError& error) {
      kelvo_test::ScenarioSay("refused " + std::to_string(error.ErrorCode));
    }
  };
  finish();
  if (kelvo_test::ScenarioWait() != "go") return 3;
  finish();
  return 0;
}

// args: directory. Says the three tables' counts, keeps the tables open,
// waits for "go", then says their counts again (its change detection
// finding whatever a killed committer left).
KELVO_SCENARIO(commit_open_reader) {
  Ledgers ledgers(args.at(0));
  kelvo_test::ScenarioSay(ledgers.Counts());
  if (kelvo_test::ScenarioWait() != "go") return 3;
  kelvo_test::ScenarioSay(ledgers.Counts());
  return 0;
}

// args: directory, count, kill point[, "timer" or a first count]. Appends
// `count` records to each table in one transaction and commits it, dying
// (SIGKILL) at the given call of the flush and commit step hooks (0:
// never); says the calls and the commit's microseconds. With "timer" the
// kill point is a moment, in microseconds from the start of the commit,
// anywhere inside its writes; a commit that ends first is killed right
// after. With a first count, a commit of that many records per table comes
// first, unhooked, through the same session (its commit journal then
// written over).
int32_t hook_calls = 0;
int32_t kill_at_call = 0;
void CountHookCall() {
  if (++hook_calls == kill_at_call) ::kill(::getpid(), SIGKILL);
}
void KillSelf(int) { ::kill(::getpid(), SIGKILL); }
KELVO_SCENARIO(commit_killed_at) {
  Ledgers ledgers(args.at(0));
  const bool timer = args.size() > 3 && args[3] == "timer";
  if (args.size() > 3 && !timer) {
    ledgers.db->StartTransaction(false, kTables);
    ledgers.Append(std::stoi(args[3]));
    ledgers.db->CommitTransaction(true, true, false);
  }
  ledgers.db->StartTransaction(false, kTables);
  ledgers.Append(std::stoi(args.at(1)));
  if (timer) {
    std::signal(SIGALRM, KillSelf);
    const int64_t moment = std::max<int64_t>(std::stoll(args.at(2)), 1);
    itimerval at{};
    at.it_value.tv_sec = static_cast<time_t>(moment / 1000000);
    at.it_value.tv_usec = static_cast<suseconds_t>(moment % 1000000);
    ::setitimer(ITIMER_REAL, &at, nullptr);
  } else {
    kill_at_call = std::stoi(args.at(2));
    SetFlushStepHook([](TFlushStep) { CountHookCall(); });
    SetCommitStepHook([](TCommitStep, int32_t) { CountHookCall(); });
  }
  const auto start = std::chrono::steady_clock::now();
  ledgers.db->CommitTransaction(true, true, false);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  if (timer) ::kill(::getpid(), SIGKILL);
  kelvo_test::ScenarioSay("committed " + std::to_string(hook_calls) + " " + std::to_string(took.count()));
  return 0;
}

class CommitJournalTest : public CursorTest {
 protected:
  void SetUp() override {
    for (const std::string& name : kTables) CreateOpen(name, Ledger()).CloseCursor();
  }
  // The counts seen by a session of its own, which opens the tables anew
  // (recovering them as any other process would).
  std::string ReopenedCounts() { return Ledgers(dir_.path()).Counts(); }
  std::string SecondProcessCounts() {
    kelvo_test::ScenarioProcess counts("commit_counts", {dir_.path()});
    const std::string said = counts.ReadLine();
    EXPECT_EQ(counts.Wait(), 0);
    return said;
  }
  // No commit journal left in the database.
  bool NoCommitJournal() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().extension() == kCommitJournalExtension) return false;
    }
    return true;
  }
  // No commit journal that could decide anything: each one left is void
  // (a database keeps its own between commits).
  bool NoLiveCommitJournal() {
    for (const auto& path : FilesOf(kCommitJournalExtension)) {
      const std::vector<uint8_t> bytes = Contents(path);
      if (bytes.size() >= 16 && std::any_of(bytes.begin(), bytes.begin() + 16, [](uint8_t b) { return b != 0; })) {
        return false;
      }
    }
    return true;
  }
  // The files of the database whose extension is `extension`.
  std::vector<std::filesystem::path> FilesOf(const std::string& extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::vector<uint8_t> Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Store(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs a three-table commit of `count` records per table in a child
  // killed at hook call `kill_at`.
  void KilledCommit(int32_t count, int32_t kill_at) {
    EXPECT_EQ(kelvo_test::RunScenario("commit_killed_at", {dir_.path(), std::to_string(count), std::to_string(kill_at)}),
              128 + SIGKILL);
  }
  void ExpectEveryTableVerifies() {
    for (const std::string& name : kTables) {
      int status = 0;
      const std::string out = kelvo_test::RunNxtool("verify '" + dir_.path() + "' " + name, status);
      EXPECT_EQ(status, 0) << name << ": " << out;
    }
  }
};

TEST_F(CommitJournalTest, AFaultAtAnyWriteSyncOrRemovalOfTheCommitLeavesAllOrNothing) {
  constexpr int32_t kEach = 7;
  // A write or sync failing before the commit point (the commit journal
  // on disk) fails the commit; one failing after it, like any removal
  // (all after it), leaves the commit standing, finished by the next use.
  const struct {
    const char* name;
    TOSFault fault;
    bool stops;
  } kinds[] = {{"write", TOSFault::Write, true}, {"sync", kOSFaultFlush, true}, {"removal", kOSFaultDelete, false}};
  int32_t committed = 0;
  for (const auto& kind : kinds) {
    int32_t failures = 0;
    for (int32_t skip = 0; skip < 200; ++skip) {
      SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(skip));
      Ledgers ledgers(dir_.path());
      ledgers.db->StartTransaction(false, kTables);
      ledgers.Append(kEach);
      OSFailAfter(kind.fault, skip);
      bool failed = false;
      try {
        ledgers.db->CommitTransaction(true, true, false);
      } catch (const ENUXTOREngineError&) {
        failed = true;
      }
      const bool reached = !OSFaultArmed(kind.fault);
      OSClearFaults();
      if (failed) {
        ++failures;
        // Still in the transaction: a new open sees none of it, and the
        // rollback leaves the tables as they were.
        EXPECT_TRUE(ledgers.db->GetInTransaction());
        EXPECT_EQ(ReopenedCounts(), Same(committed));
        ledgers.db->RollbackTransaction(false);
        EXPECT_EQ(ledgers.Counts(), Same(committed));
      } else {
        committed += kEach;
        EXPECT_EQ(ledgers.Counts(), Same(committed));
        EXPECT_EQ(ReopenedCounts(), Same(committed));
      }
      EXPECT_TRUE(NoLiveCommitJournal());
      if (!reached) break;
    }
    // The databases that kept theirs are closed.
    EXPECT_TRUE(NoCommitJournal());
    if (kind.stops) {
      EXPECT_GT(failures, 0) << kind.name;
    } else {
      EXPECT_EQ(failures, 0) << kind.name;
    }
    EXPECT_EQ(SecondProcessCounts(), Same(committed));
    ExpectEveryTableVerifies();
  }
  // The tables go on working: a commit without faults adds to all three.
  Ledgers ledgers(dir_.path());
  ledgers.db->StartTransaction(false, kTables);
  ledgers.Append(1);
  ledgers.db->CommitTransaction(true, true, false);
  EXPECT_EQ(SecondProcessCounts(), Same(committed + 1));
}

TEST_F(CommitJournalTest, ACommitterKilledAtAnyStepLeavesAllOrNothing) {
  // The hook calls of one commit: counted by a commit that is not killed.
  constexpr int32_t kEach = 10;
  kelvo_test::ScenarioProcess counting("commit_killed_at", {dir_.path(), std::to_string(kEach), "0"});
  const std::string said = counting.ReadLine();
  ASSERT_EQ(counting.Wait(), 0);
  ASSERT_EQ(said.rfind("committed ", 0), 0u) << said;
  const int32_t calls = std::stoi(said.substr(10));
  ASSERT_EQ(calls, 16);  // three tables' flush steps and the commit's own
  int32_t count = kEach;
  // Every committer forked from one child started once (scenario.h).
  kelvo_test::ScenarioServer committers("commit_killed_at");
  // Every step once.
  for (int32_t kill_at = 1; kill_at <= calls; ++kill_at) {
    SCOPED_TRACE(kill_at);
    EXPECT_EQ(committers.Run({dir_.path(), std::to_string(kEach), std::to_string(kill_at)}), 128 + SIGKILL);
    const std::string counts = ReopenedCounts();
    ASSERT_TRUE(counts == Same(count) || counts == Same(count + kEach)) << counts;
    if (counts != Same(count)) count += kEach;
  }
  // Then 50 large commits, each killed at a moment drawn at random within
  // the time one takes: inside the writes of a table as well as between
  // two steps.
  constexpr int32_t kLarge = 400;
  EXPECT_EQ(committers.Run({dir_.path(), std::to_string(kLarge), "0"}), 0);
  count += kLarge;
  ASSERT_EQ(ReopenedCounts(), Same(count));
  kelvo_test::ScenarioProcess timing("commit_killed_at", {dir_.path(), std::to_string(kLarge), "0"});
  const std::string timed = timing.ReadLine();
  ASSERT_EQ(timing.Wait(), 0);
  count += kLarge;
  const int64_t commit_time = std::max<int64_t>(std::stoll(timed.substr(timed.rfind(' ') + 1)), 100);
  std::mt19937 draw(17);
  int32_t kept_old = 0;
  for (int32_t round = 0; round < 50; ++round) {
    const int64_t moment = 1 + static_cast<int64_t>(draw() % static_cast<uint64_t>(commit_time));
    SCOPED_TRACE(moment);
    EXPECT_EQ(committers.Run({dir_.path(), std::to_string(kLarge), std::to_string(moment), "timer"}), 128 + SIGKILL);
    const std::string counts = ReopenedCounts();
    ASSERT_TRUE(counts == Same(count) || counts == Same(count + kLarge)) << counts;
    if (counts == Same(count)) {
      ++kept_old;
    } else {
      count += kLarge;
    }
  }
  // Kills before the commit point did happen.
  EXPECT_GT(kept_old, 0);
  EXPECT_EQ(SecondProcessCounts(), Same(count));
  // Every commit journal was recovered and removed, also one a kill cut
  // short while it was being written.
  EXPECT_TRUE(NoCommitJournal());
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, ACommitJournalCutShortIsRemovedByTheRecovery) {
  // Killed right after the commit journal was written (three table
  // journals, then the commit's first two steps), its end then cut off as
  // a power loss before its sync ended could leave it: nothing but the
  // stamps was written in place, and the first recovery removes it.
  constexpr int32_t kJournalWritten = 5;
  kelvo_test::ScenarioServer committers("commit_killed_at");
  for (const double kept : {0.0, 0.1, 0.5, 0.99}) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(committers.Run({dir_.path(), "25", std::to_string(kJournalWritten)}), 128 + SIGKILL);
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().extension() == kCommitJournalExtension) journals.push_back(entry.path());
    }
    ASSERT_EQ(journals.size(), 1u);
    const auto size = std::filesystem::file_size(journals.front());
    std::filesystem::resize_file(journals.front(), static_cast<uintmax_t>(static_cast<double>(size) * kept));
    EXPECT_EQ(SecondProcessCounts(), Same(0));
    EXPECT_TRUE(NoCommitJournal());
  }
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, AKeptCommitJournalWrittenOverDecidesOnlyItsLastCommit) {
  // A session keeps its commit journal between commits: its second commit,
  // smaller, is written over the first one's bytes. Killed before the
  // commit point, or at it with the journal then cut short or damaged
  // inside the second commit's bytes (a power loss before its sync ended),
  // the first commit alone stands; killed at the commit point, both.
  constexpr int32_t kFirst = 200;
  constexpr int32_t kSecond = 5;
  constexpr int32_t kTableJournalsWritten = 4;
  constexpr int32_t kJournalWritten = 5;
  const struct {
    int32_t kill_at;
    const char* spoil;  // "", "cut" or "damage"
    double at;          // where, as a share of the second commit's journal
    bool second;
  } cases[] = {{kTableJournalsWritten, "", 0, false}, {kJournalWritten, "", 0, true},
               {kJournalWritten, "cut", 0.99, false}, {kJournalWritten, "cut", 0.3, false},
               {kJournalWritten, "damage", 0.5, false}};
  kelvo_test::ScenarioServer committers("commit_killed_at");
  int32_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kill_at) + c.spoil + std::to_string(c.at));
    EXPECT_EQ(committers.Run({dir_.path(), std::to_string(kSecond), std::to_string(c.kill_at), std::to_string(kFirst)}),
              128 + SIGKILL);
    count += kFirst;
    const std::vector<std::filesystem::path> journals = FilesOf(kCommitJournalExtension);
    ASSERT_EQ(journals.size(), 1u);
    std::vector<uint8_t> bytes = Contents(journals.front());
    // Written: the second commit's length, the first one's bytes after
    // it. Killed before: the first commit's journal, void.
    const int64_t length = ReadI64(bytes, 20);
    if (c.kill_at == kJournalWritten) {
      ASSERT_LT(length, static_cast<int64_t>(bytes.size()));
    }
    const size_t at = static_cast<size_t>(static_cast<double>(length) * c.at);
    if (std::string(c.spoil) == "cut") bytes.resize(at);
    if (std::string(c.spoil) == "damage") bytes[at] ^= 0x5A;
    Store(journals.front(), bytes);
    if (c.second) count += kSecond;
    EXPECT_EQ(SecondProcessCounts(), Same(count));
    EXPECT_TRUE(NoCommitJournal());
  }
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, ADatabaseKeepsItsCommitJournalUntilItCloses) {
  auto ledgers = std::make_unique<Ledgers>(dir_.path());
  const auto commit = [&](int32_t count) {
    ledgers->db->StartTransaction(false, kTables);
    ledgers->Append(count);
    ledgers->db->CommitTransaction(true, true, false);
  };
  commit(3);
  const std::vector<std::filesystem::path> kept = FilesOf(kCommitJournalExtension);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(NoLiveCommitJournal());
  // Another process's open, which finishes every commit journal it
  // finds, leaves it to its database; the next commit writes it over.
  EXPECT_EQ(SecondProcessCounts(), Same(3));
  EXPECT_EQ(FilesOf(kCommitJournalExtension), kept);
  commit(4);
  EXPECT_EQ(FilesOf(kCommitJournalExtension), kept);
  EXPECT_EQ(SecondProcessCounts(), Same(7));
  // Removed by hand: the next commit makes another.
  std::filesystem::remove(kept.front());
  commit(2);
  const std::vector<std::filesystem::path> made = FilesOf(kCommitJournalExtension);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(made, kept);
  EXPECT_EQ(SecondProcessCounts(), Same(9));
  ledgers.reset();
  EXPECT_TRUE(NoCommitJournal());
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, TwoProcessesRecoveringDifferentTablesOfAKilledCommitAgree) {
  int32_t count = 0;
  for (int32_t written : {0, 1, 2, 3}) {
    SCOPED_TRACE(written);
    {
      Ledgers ledgers(dir_.path());
      ASSERT_EQ(ledgers.Counts(), Same(count));
    }
    // Killed right after its `written`th table was written in place (0:
    // right after the commit point): the commit journal is there, the
    // tables half old, half new. The hook's calls: a journal written for
    // each table, the commit's first two steps, then for each table its
    // data and index written and the table done.
    const int32_t kill_at = 3 + 2 + 3 * written;
    EXPECT_EQ(kelvo_test::RunScenario("commit_killed_at", {dir_.path(), "25", std::to_string(kill_at)}), 128 + SIGKILL);
    EXPECT_FALSE(NoCommitJournal());
    kelvo_test::ScenarioProcess first("commit_one_table_count", {dir_.path(), kTables.front()});
    kelvo_test::ScenarioProcess last("commit_one_table_count", {dir_.path(), kTables.back()});
    ASSERT_EQ(first.ReadLine(), "ready");
    ASSERT_EQ(last.ReadLine(), "ready");
    first.SendLine("go");
    last.SendLine("go");
    // Past the commit point: the whole commit, for both.
    count += 25;
    EXPECT_EQ(first.ReadLine(), std::to_string(count));
    EXPECT_EQ(last.ReadLine(), std::to_string(count));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(last.Wait(), 0);
    EXPECT_EQ(SecondProcessCounts(), Same(count));
    EXPECT_TRUE(NoCommitJournal());
  }
  ExpectEveryTableVerifies();
}

// Another process holds a commit journal exclusively only for a moment
// (making it, or proving it closed to remove it): a finisher waits that out
// instead of failing, and never takes the refusal for a finished commit.
TEST_F(CommitJournalTest, AFinisherWaitsOutAJournalHeldExclusively) {
  KilledCommit(25, 3 + 2 + 3 * 3);
  const std::vector<std::filesystem::path> journals = FilesOf(kCommitJournalExtension);
  ASSERT_EQ(journals.size(), 1u);
  const int holder = ::open(journals.front().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock exclusive {};
  exclusive.l_type = F_WRLCK;
  exclusive.l_whence = SEEK_SET;
  exclusive.l_start = OSShareLockByte;
  exclusive.l_len = 1;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &exclusive), 0);
  const std::string directory = dir_.path() + "/";
  const std::string name = journals.front().filename().string();
  kelvo_test::ScenarioProcess finisher("commit_finish_held", {directory, name});
  // Held past its waits: refused, the commit left for a later look.
  EXPECT_EQ(finisher.ReadLine(), "refused " + std::to_string(NUXTOR_OSEACCES));
  EXPECT_FALSE(NoLiveCommitJournal());
  // This process's own session keeps the tables it made open.
  cursors_.clear();
  session_.reset();
  // Let go of once this process's finisher has tried to open it (the
  // system reports the open, refused or not): it waits, then finishes.
  const int opens = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(::inotify_add_watch(opens, journals.front().c_str(), IN_OPEN), 0);
  std::string outcome;
  std::thread waiting([&] {
    try {
      outcome = "applied " + std::to_string(TCommitJournal::Finish(directory, name));
    } catch (const ENUXTOREngineError& error) {
      outcome = "refused " + std::to_string(error.ErrorCode);
    }
  });
  alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
  EXPECT_GT(::read(opens, event, sizeof event), 0);
  ::close(holder);
  waiting.join();
  ::close(opens);
  EXPECT_EQ(outcome, "applied 1");
  finisher.SendLine("go");
  EXPECT_EQ(finisher.ReadLine(), "applied 0");
  EXPECT_EQ(finisher.Wait(), 0);
  EXPECT_EQ(SecondProcessCounts(), Same(25));
  EXPECT_TRUE(NoLiveCommitJournal());
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, NxtoolKilledBetweenTablesLeavesTheNewTotalsEverywhere) {
  const std::string db = "'" + dir_.path() + "' ";
  const auto totals = [&] {
    std::string text;
    for (const std::string& name : kTables) {
      int status = 0;
      const std::string out = kelvo_test::RunNxtool("scan " + db + name, status);
      EXPECT_EQ(status, 0) << out;
      text += (text.empty() ? "" : " ") + out.substr(0, out.find('\n'));
    }
    return text;
  };
  int status = 0;
  int32_t count = 0;
  // Killed between two tables, past the commit point: the next process
  // finishes the commit in every table.
  for (const char* after : {"1", "2"}) {
    SCOPED_TRACE(after);
    const std::string out = kelvo_test::RunNxtool(
        "transaction " + db + "2000 Ventas Lineas Stock --commit --kill-after-table " + after, status);
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(out.find("committed"), std::string::npos) << out;
    count += 2000;
    EXPECT_EQ(totals(), Same(count));
  }
  const std::string out = kelvo_test::RunNxtool("transaction " + db + "2000 Ventas Lineas Stock --commit", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(totals(), Same(count + 2000));
  EXPECT_TRUE(NoCommitJournal());
  EXPECT_EQ(kelvo_test::RunNxtool("transaction " + db + "1 Ventas --commit --kill-after-table 0", status).rfind(
                "nxtool: usage", 0),
            0u);
  EXPECT_EQ(status, 2);
}

}  // namespace

TEST_F(CommitJournalTest, AReaderHoldingTheTablesOpenSeesAKilledCommitWholeOrNotAtAll) {
  // Hook calls: 1-3 each table captured, its journal and new stamp
  // written; 4 all of them; 5 the commit journal on disk (the commit
  // point); 6-8 the first table in place; 14 every table in place.
  const struct {
    int32_t kill_at;
    bool committed;
  } cases[] = {{1, false}, {4, false}, {5, true}, {8, true}, {14, true}};
  int32_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill_at);
    kelvo_test::ScenarioProcess reader("commit_open_reader", {dir_.path()});
    ASSERT_EQ(reader.ReadLine(), Same(count));
    KilledCommit(9, c.kill_at);
    if (c.committed) count += 9;
    reader.SendLine("go");
    EXPECT_EQ(reader.ReadLine(), Same(count));
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_EQ(SecondProcessCounts(), Same(count));
    EXPECT_TRUE(NoCommitJournal());
  }
  ExpectEveryTableVerifies();
}

TEST_F(CommitJournalTest, ACommitJournalOnDiskIsFinishedWithoutItsTableJournalsAndOnlyOnce) {
  // Killed at the commit point, then the table journals voided and the
  // new stamps over the data headers taken back, as a power loss may
  // leave them (they are never synced): the first open of the database
  // finds the commit journal and finishes the commit.
  std::vector<std::vector<uint8_t>> headers;
  const std::vector<std::filesystem::path> data_files = FilesOf(".dat");
  for (const auto& data : data_files) headers.push_back(Contents(data));
  KilledCommit(11, 5);
  for (size_t i = 0; i < data_files.size(); ++i) {
    std::vector<uint8_t> bytes = Contents(data_files[i]);
    ASSERT_NE(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              std::vector<uint8_t>(headers[i].begin(), headers[i].begin() + 4));
    std::copy_n(headers[i].begin(), 4, bytes.begin());
    Store(data_files[i], bytes);
  }
  const std::vector<std::filesystem::path> commits = FilesOf(kCommitJournalExtension);
  ASSERT_EQ(commits.size(), 1u);
  const std::vector<uint8_t> saved = Contents(commits.front());
  for (const auto& journal : FilesOf(kJournalExtension)) {
    std::vector<uint8_t> bytes = Contents(journal);
    std::fill_n(bytes.begin(), std::min<size_t>(bytes.size(), 16), 0);
    Store(journal, bytes);
  }
  EXPECT_EQ(SecondProcessCounts(), Same(11));
  EXPECT_TRUE(NoCommitJournal());
  // The same journal back (a power loss before its removal reached the
  // disk): applied again over the same contents, changing nothing.
  Store(commits.front(), saved);
  EXPECT_EQ(SecondProcessCounts(), Same(11));
  EXPECT_TRUE(NoCommitJournal());
  // Back once more after the tables were written again: their stamps
  // moved on, so it touches none of them.
  {
    Ledgers ledgers(dir_.path());
    ledgers.db->StartTransaction(false, kTables);
    ledgers.Append(4);
    ledgers.db->CommitTransaction(true, true, false);
  }
  Store(commits.front(), saved);
  EXPECT_EQ(SecondProcessCounts(), Same(15));
  EXPECT_TRUE(NoCommitJournal());
  ExpectEveryTableVerifies();
}

// A commit journal of the older layout (table journals holding the old
// contents, the commit journal naming them), as a committer killed before
// its removal left it: complete, its tables are put back; cut short, its
// table journals are dropped unapplied.
TEST_F(CommitJournalTest, ACommitLeftByTheOlderLayoutIsStillRecovered) {
  const std::string directory = dir_.path() + "/";
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete);
    const std::string before = SecondProcessCounts();
    std::vector<std::vector<std::filesystem::path>> files;
    std::vector<std::vector<std::vector<uint8_t>>> old;
    for (const std::string& table : kTables) {
      files.emplace_back();
      old.emplace_back();
      for (const char* extension : {".dat", ".idx", ".blb"}) {
        files.back().push_back(directory + table + extension);
        old.back().push_back(Contents(files.back().back()));
      }
    }
    {
      Ledgers ledgers(dir_.path());
      ledgers.db->StartTransaction(false, kTables);
      ledgers.Append(6);
      ledgers.db->CommitTransaction(true, true, false);
    }
    const std::string after = SecondProcessCounts();
    ASSERT_NE(after, before);
    const std::string commit_name = "0123456789ABCDEF0123456789ABCDEF.cjn";
    std::vector<std::string> journals;
    const TMD5Digest& signature = DataEngine()->SignatureDigest();
    for (size_t t = 0; t < kTables.size(); ++t) {
      // Version 2: the old contents of each whole file, under the stamp
      // the data file carries now.
      std::vector<uint8_t> bytes(60);
      std::copy(signature.begin(), signature.end(), bytes.begin());
      bytes[16] = 2;
      const std::vector<uint8_t> data_now = Contents(files[t][0]);
      std::copy_n(data_now.begin(), 4, bytes.begin() + 20);
      for (size_t k = 0; k < 3; ++k) WriteI64(bytes, 32 + 8 * k, static_cast<int64_t>(old[t][k].size()));
      WriteU32(bytes, 56, 3);
      bytes.push_back(static_cast<uint8_t>(commit_name.size()));
      bytes.insert(bytes.end(), commit_name.begin(), commit_name.end());
      for (size_t k = 0; k < 3; ++k) {
        std::vector<uint8_t> region(13);
        region[0] = static_cast<uint8_t>(k);
        WriteI64(region, 1, 0);
        WriteU32(region, 9, static_cast<uint32_t>(old[t][k].size()));
        bytes.insert(bytes.end(), region.begin(), region.end());
        bytes.insert(bytes.end(), old[t][k].begin(), old[t][k].end());
      }
      WriteI64(bytes, 24, static_cast<int64_t>(bytes.size() + 8));
      std::vector<uint8_t> check(8);
      WriteU64(check, 0, JournalCheck(bytes));
      bytes.insert(bytes.end(), check.begin(), check.end());
      journals.push_back(kTables[t] + kJournalExtension);
      Store(directory + journals.back(), bytes);
    }
    std::vector<uint8_t> commit(32);
    std::copy(signature.begin(), signature.end(), commit.begin());
    commit[16] = 1;
    WriteU32(commit, 28, static_cast<uint32_t>(journals.size()));
    for (const std::string& journal : journals) {
      commit.push_back(static_cast<uint8_t>(journal.size()));
      commit.insert(commit.end(), journal.begin(), journal.end());
    }
    WriteI64(commit, 20, static_cast<int64_t>(commit.size() + 8));
    std::vector<uint8_t> check(8);
    WriteU64(check, 0, JournalCheck(commit));
    commit.insert(commit.end(), check.begin(), check.end());
    if (!complete) commit.resize(commit.size() - 3);
    Store(directory + commit_name, commit);
    EXPECT_EQ(SecondProcessCounts(), complete ? before : after);
    EXPECT_TRUE(NoCommitJournal());
    ExpectEveryTableVerifies();
  }
}
