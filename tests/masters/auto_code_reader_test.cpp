// Automatic codes read from a master table under the system semaphore,
// with second processes holding the semaphore or including at the same time.
#include "masters/auto_code_reader.h"

#include <gtest/gtest.h>

#include <set>

#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

// Used by the fixture and by the child processes, so each has its own open table over the same
// files.
void OpenTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder + "/");
  table.SetTableName(name);
  table.Open();
}

// Leaves SSistema with the single row that holds the fill setting, and Sclientes empty. Both must
// exist before OpenTable is called on the folder.
void CreateTables(const std::string& folder, bool fill) {
  nuxtor::TNUXTORTable sistema;
  sistema.SetSessionName("");
  sistema.SetDatabaseName(folder + "/");
  sistema.SetTableName("SSistema");
  sistema.NUXTORFieldDefs().Add("FILLCODECLIENTE", nuxtor::ftBoolean, 0, false);
  sistema.CreateTable();
  sistema.Open();
  sistema.Append();
  sistema.FieldByName("FILLCODECLIENTE")->SetAsBoolean(fill);
  sistema.Post();
  sistema.Close();
  nuxtor::TNUXTORTable clientes;
  clientes.SetSessionName("");
  clientes.SetDatabaseName(folder + "/");
  clientes.SetTableName("Sclientes");
  // The size matters: a request without a length takes these 10 characters, so prefix AB is
  // followed by eight digits.
  clientes.NUXTORFieldDefs().Add("FC_CODIGO", nuxtor::ftString, 10, true);
  clientes.NUXTORFieldDefs().Add("FC_NOMBRE", nuxtor::ftString, 30, false);
  // The unique key makes Post fail when two processes draw the same code, which include_with_codes
  // relies on.
  clientes.IndexDefs().Add("", "FC_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
  clientes.IndexDefs().Add("PorNombre", "FC_NOMBRE", {nuxtor::ixCaseInsensitive});
  clientes.CreateTable();
}

TAutoCodeRequest Request(const std::string& prefix, int length, bool lock = true) {
  return {prefix, lock, "FILLCODECLIENTE", length, "FC_CODIGO"};
}

// Each step is announced, so the test knows when the semaphore is taken and when it is free. The
// second wait keeps the process alive after unlocking, so the release comes from UnlockSemaphore
// and not from the process ending.
KELVO_SCENARIO(hold_code_semaphore) {
  nuxtor::TNUXTORTable sistema;
  OpenTable(sistema, args.at(0), "SSistema");
  if (!sistema.LockSemaphore(1)) return 1;
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  sistema.UnlockSemaphore(1);
  kelvo_test::ScenarioSay("free");
  kelvo_test::ScenarioWait();
  return 0;
}

// Includes `count` customers with automatic codes; a code another process
// posted first is drawn again, as a clerk saving again would.
KELVO_SCENARIO(include_with_codes) {
  nuxtor::TNUXTORTable sistema, clientes;
  OpenTable(sistema, args.at(0), "SSistema");
  OpenTable(clientes, args.at(0), "Sclientes");
  TAutoCodeReader reader(clientes, sistema);
  // Always asks for another try, so a semaphore held by the other process delays this one instead
  // of ending it with exit code 2.
  reader.TryAgain = [] { return true; };
  // Both processes stop here until the test has heard from each, so that their loops overlap.
  kelvo_test::ScenarioSay("ready");
  kelvo_test::ScenarioWait();
  const int count = std::stoi(args.at(1));
  // The counter moves only after a successful Post, so exactly `count` customers are added however
  // many codes collide. Cancel drops the refused record before the next Append.
  for (int i = 0; i < count;) {
    const std::optional<std::string> code = reader.GetAutoCode(Request("", 5));
    if (!code) return 2;
    clientes.Append();
    clientes.FieldByName("FC_CODIGO")->SetAsString(*code);
    try {
      clientes.Post();
      ++i;
    } catch (const nuxtor::EDatabaseError&) {
      clientes.Cancel();
    }
  }
  kelvo_test::ScenarioSay("done");
  return 0;
}

class AutoCodeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One test lowers _MAXRETRYCOUNT, and the settings are shared by the process.
    ResetSettings();
    CreateTables(dir.path(), true);
    OpenTable(sistema, dir.path(), "SSistema");
    OpenTable(clientes, dir.path(), "Sclientes");
  }
  void TearDown() override {
    clientes.Close();
    sistema.Close();
  }
  void Rows(std::initializer_list<const char*> codes) {
    for (const char* code : codes) {
      clientes.Append();
      clientes.FieldByName("FC_CODIGO")->SetAsString(code);
      clientes.Post();
    }
  }
  void Fill(bool fill) {
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("FILLCODECLIENTE")->SetAsBoolean(fill);
    sistema.Post();
  }

  kelvo_test::TempDir dir;
  nuxtor::TNUXTORTable sistema, clientes;
};

TEST_F(AutoCodeReaderTest, CodesFromTheTable) {
  TAutoCodeReader reader(clientes, sistema);
  reader.Random = [] { return 42; };
  // An index other than the primary one is made active here, so the end of the test can check that
  // the reader puts it back.
  clientes.SetIndexName("PorNombre");
  Rows({"A0099"});
  // The last code is A0099: its trailing digits give 100, filled with zeros to five places.
  EXPECT_EQ(reader.GetAutoCode(Request("", 5)), "00100");
  // The prefix's range holds nothing.
  EXPECT_EQ(reader.GetAutoCode(Request("AB", 8)), "AB000001");
  // No length: the code field's size.
  EXPECT_EQ(reader.GetAutoCode(Request("AB", 0)), "AB00000001");
  // Changed after `reader` has already given codes. It goes on filling with zeros, while the
  // reader created later sees the new value and returns a bare 42.
  Fill(false);
  Rows({"ZZ"});
  EXPECT_EQ(reader.GetAutoCode(Request("", 10)), "0000000042");  // the setting as this reader read it
  TAutoCodeReader unfilled(clientes, sistema);
  unfilled.Random = [] { return 42; };
  EXPECT_EQ(unfilled.GetAutoCode(Request("", 10)), "42");
  // "9" is the highest code; its successor "10" is taken: a random one.
  clientes.First();
  while (!clientes.Eof()) clientes.Delete();
  // Codes are compared as text, so "9" sorts after "10" and counts as the last one.
  Rows({"10", "9"});
  EXPECT_EQ(unfilled.GetAutoCode(Request("", 10)), "42");
  EXPECT_EQ(unfilled.GetAutoCode(Request("", 10, false)), "10");  // shown only: not tested
  EXPECT_EQ(clientes.IndexName(), "PorNombre");
  EXPECT_FALSE(clientes.Ranged());
}

TEST_F(AutoCodeReaderTest, ASemaphoreHeldElsewhereAsksAndNoGivesNoCode) {
  // Keeps the retries few, so that a busy semaphore soon leads to the question.
  Settings()._MAXRETRYCOUNT = 1;
  kelvo_test::ScenarioProcess other("hold_code_semaphore", {dir.path()});
  ASSERT_EQ(other.ReadLine(), "held");
  TAutoCodeReader reader(clientes, sistema);
  int asked = 0;
  reader.TryAgain = [&] {
    ++asked;
    return false;
  };
  EXPECT_EQ(reader.GetAutoCode(Request("", 5)), std::nullopt);
  EXPECT_EQ(asked, 1);
  // Yes waits for the other one to let go.
  reader.TryAgain = [&] {
    // `asked` is already 1 from the first part, so the first question here makes it 2. Waiting for
    // "free" before answering yes ensures that the next try finds the semaphore released.
    if (++asked == 2) {
      other.SendLine("release");
      EXPECT_EQ(other.ReadLine(), "free");
    }
    return true;
  };
  EXPECT_EQ(reader.GetAutoCode(Request("", 5)), "00001");
  // Lets the other process past its second wait, so that it can end with 0.
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
  // The semaphore was given back.
  kelvo_test::ScenarioProcess again("hold_code_semaphore", {dir.path()});
  EXPECT_EQ(again.ReadLine(), "held");
  again.SendLine("");
  EXPECT_EQ(again.ReadLine(), "free");
  again.SendLine("");
  EXPECT_EQ(again.Wait(), 0);
}

TEST_F(AutoCodeReaderTest, TwoProcessesIncludingAtOnceGetDistinctCodes) {
  constexpr int kEach = 200;
  kelvo_test::ScenarioProcess first("include_with_codes", {dir.path(), std::to_string(kEach)});
  kelvo_test::ScenarioProcess second("include_with_codes", {dir.path(), std::to_string(kEach)});
  ASSERT_EQ(first.ReadLine(), "ready");
  ASSERT_EQ(second.ReadLine(), "ready");
  first.SendLine("go");
  second.SendLine("go");
  EXPECT_EQ(first.ReadLine(), "done");
  EXPECT_EQ(second.ReadLine(), "done");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  // The rows were added by other processes, so this table's view is brought up to date before it
  // is read.
  clientes.Refresh();
  std::set<std::string> codes;
  for (clientes.First(); !clientes.Eof(); clientes.Next()) codes.insert(clientes.FieldByName("FC_CODIGO")->AsString());
  EXPECT_EQ(codes.size(), 2u * kEach);
  EXPECT_EQ(*codes.begin(), "00001");
  // With 400 distinct codes from 00001 to 00400, no number was skipped, even where a Post was
  // refused. Five filled digits make text order the same as number order.
  EXPECT_EQ(*codes.rbegin(), "00400");
}

}  // namespace
