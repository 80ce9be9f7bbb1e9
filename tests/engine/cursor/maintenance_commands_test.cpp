// nxtool verify, repair, optimize, copy-table, empty-table, alter-table,
// table-header and restore, run as the separate program they are.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/temp_dir.h"

namespace maintenance_test {
namespace {

using kelvo_test::RunNxtool;
using kelvo_test::ShellQuote;
using storage_test::PutU32;

class MaintenanceCommandsTest : public MaintenanceTest {
 protected:
  std::string Run(const std::string& command, const std::string& rest, int& code) {
    // The test's own session lets go of the table first.
    cursors_.clear();
    return RunNxtool(command + " " + ShellQuote(dir_.path()) + " " + rest, code);
  }
};

TEST_F(MaintenanceCommandsTest, VerifyAndRepairExitCodesAndLines) {
  MakeClientes(10);
  int code = -1;
  std::string out = Run("verify", "Clientes", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Verification of table Clientes completed at "), std::string::npos) << out;
  EXPECT_NE(out.find("Verifying headers 100%"), std::string::npos) << out;

  EditData([&](std::string& bytes) { PutU32(bytes, RecordAt(4) + kRecordIDOffset, 0); });
  out = Run("verify", "Clientes", code);
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("Record ID 0 for physical record # 4 is invalid\n"), std::string::npos) << out;

  // Held open by another session: refused, nothing changed.
  const std::string damaged = Files();
  {
    TDataSession other(DataEngine());
    TDataDirectory* database = other.OpenDataDirectory("Otra", dir_.path(), false, false, false);
    auto holder = std::make_unique<TDataCursor>(database);
    holder->SetTableName("Clientes");
    holder->OpenCursor();
    out = Run("repair", "Clientes", code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("11013"), std::string::npos) << out;
  }
  EXPECT_TRUE(Files() == damaged) << "files differ";

  out = Run("repair", "Clientes", code);
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("Record ID 0 for physical record # 4 is invalid, error fixed"), std::string::npos) << out;
  EXPECT_NE(out.find("Clientes.dbk, Clientes.ibk, Clientes.bbk"), std::string::npos) << out;
  out = Run("repair", "Clientes", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(Run("verify", "Clientes", code).find("invalid"), std::string::npos);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Run("verify", "", code).find("Verification"), std::string::npos);
  EXPECT_EQ(code, 2);
}

TEST_F(MaintenanceCommandsTest, OptimizeCopyEmptyAndHeader) {
  MakeClientes(10);
  int code = -1;
  std::string out = Run("optimize", "Clientes ByName --no-backup", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("10 records"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(Path(".dbk")));

  out = Run("copy-table", "Clientes " + ShellQuote(dir_.path()) + " Pocos --with-indexes --filter 'Code > 7'", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("3 records copied to Pocos"), std::string::npos) << out;
  EXPECT_EQ(TableRows("Pocos").size(), 3u);

  out = Run("table-header", "Pocos", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("records 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("index page size 4096\n"), std::string::npos) << out;

  out = Run("empty-table", "Pocos", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(TableRows("Pocos").size(), 0u);
}

TEST_F(MaintenanceCommandsTest, AlterTableStopsAtTheFirstLossUnlessAccepted) {
  MakeClientes(5);
  int code = -1;
  // A rename and a new field: no loss.
  std::string out = Run("alter-table", "Clientes 'Code:I,Name=Nombre:S20,Notes:MEMO,Alta:DATE'", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(TableRows().size(), 5u);
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetFieldCount(), 4);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(2).FieldName, "Nombre");
  cursor.CloseCursor(false);

  // Dropping Notes loses data: stopped, unchanged, unless accepted.
  const std::string before = Files();
  out = Run("alter-table", "Clientes 'Code:I,Nombre:S20,Alta:DATE'", code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("data lost: field deleted (Notes)"), std::string::npos) << out;
  EXPECT_TRUE(Files() == before) << "files differ";
  out = Run("alter-table", "Clientes 'Code:I,Nombre:S20,Alta:DATE' --accept-loss", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(Verify());
}

// A backup altered inside a table's stream reads to its end like a sound
// one: the restore must find the damage before the table is replaced.
TEST_F(MaintenanceCommandsTest, ARestoreFromABackupAlteredInsideATableKeepsTheTableAsItWas) {
  MakeClientes(30);
  const std::string backup = dir_.File("copia.nbk");
  int code = -1;
  std::string out = Run("backup", ShellQuote(backup) + " Clientes", code);
  ASSERT_EQ(code, 0) << out;
  const std::string good = ReadWhole(backup);
  {
    TDataCursor& cursor = NewCursor("Clientes");
    cursor.OpenCursor();
    AddRow(cursor, 31, NameOf(31), "");
    cursor.CloseCursor(false);
  }
  const std::string current = Files();
  // Each stream starts after its file name and its size (and, for the
  // data file, the BLOB field count).
  const size_t data = good.find("Clientes.dat") + 12 + 4 + 8;
  const size_t index = good.find("Clientes.idx") + 12 + 8;
  ASSERT_NE(good.find("Clientes.dat"), std::string::npos);
  const size_t index_key = good.find(NameOf(12), index);
  ASSERT_NE(index_key, std::string::npos);
  struct Case {
    const char* what;
    size_t at;
  };
  for (const Case& c : {Case{"a record's name", data + RecordAt(12) + static_cast<size_t>(offsets_[2]) + 1},
                        Case{"a key of the name index", index_key + 1}}) {
    SCOPED_TRACE(c.what);
    std::string altered = good;
    altered[c.at] = static_cast<char>(altered[c.at] ^ 0x05);
    WriteWhole(backup, altered);
    out = Run("restore", ShellQuote(backup) + " Clientes", code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("The table or backup file '" + backup + "' is not valid"), std::string::npos) << out;
    EXPECT_TRUE(Files() == current) << "files differ";
    EXPECT_TRUE(Leftovers().empty());
  }
  // Where it replaces nothing the damaged table goes in, to be repaired.
  kelvo_test::TempDir empty;
  out = RunNxtool("restore " + ShellQuote(empty.path()) + " " + ShellQuote(backup) + " Clientes", code);
  EXPECT_EQ(code, 0) << out;
  out = RunNxtool("verify " + ShellQuote(empty.path()) + " Clientes", code);
  EXPECT_EQ(code, 3) << out;

  WriteWhole(backup, good);
  out = Run("restore", ShellQuote(backup) + " Clientes", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(TableRows().size(), 30u);
  EXPECT_TRUE(Leftovers().empty());
}

// A call without its arguments names what the command wants and fails as a
// usage error; the backup commands answered with a bare exit code.
TEST(NxtoolUsage, EveryCommandCalledWithoutArgumentsSaysWhatItWants) {
  int code = -1;
  const std::string help = RunNxtool("help", code);
  ASSERT_EQ(code, 0) << help;
  std::vector<std::string> commands;
  for (size_t start = help.find("\n  "); start != std::string::npos; start = help.find("\n  ", start + 1)) {
    const size_t name = start + 3;
    const size_t end = help.find(' ', name);
    if (end == std::string::npos || end == name) continue;
    const std::string word = help.substr(name, end - name);
    // Only the lines that start with a command's name; the others continue a usage.
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos) commands.push_back(word);
  }
  for (const char* expected : {"backup", "backup-info", "restore", "sql", "describe"})
    ASSERT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected << "\n" << help;
  for (const std::string& command : commands) {
    if (command == "help") continue;
    SCOPED_TRACE(command);
    const std::string out = RunNxtool(command, code);
    EXPECT_EQ(code, 2) << out;  // a usage error, as help says
    EXPECT_NE(out.find(command), std::string::npos) << out;
  }
  for (const char* call : {"backup /tmp", "backup-info a b", "restore /tmp x"}) {
    SCOPED_TRACE(call);
    const std::string out = RunNxtool(call, code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find(" wants "), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace maintenance_test
