// nxtool verify, repair, optimize, copy-table, empty-table, alter-table and
// table-header, run as the separate program they are.
#include <filesystem>
#include <string>

#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/built_tool.h"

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

}  // namespace
}  // namespace maintenance_test
