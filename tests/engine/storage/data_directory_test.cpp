/*
 * Checks TDataDirectory, which keeps a sorted register of the open tables of one directory and
 * hands out one shared object per name with a use count. The fixture opens the database through a
 * session, and each table a test opens is closed again through the same database. The tests then
 * look at the register, the error codes and the files on disk after opening, closing, renaming,
 * deleting and listing. The last ones cover progress texts and the cursors and statements a
 * database owns.
 */
#include "engine/storage/data_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/session_fixture.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using sessions_test::CreateTable;
using sessions_test::ErrorOf;
using sessions_test::OpenShared;

namespace {

class DataDirectoryTest : public ::testing::Test {
 protected:
  // Stores the pointer in database_ so that RegisteredNames can use it; that helper must not be
  // called before this one, as the pointer starts out null.
  TDataDirectory& Database(bool keep_tables_open = false) {
    database_ = session_->OpenDataDirectory("Empresa", dir_.path(), keep_tables_open, false, false);
    return *database_;
  }

  std::vector<std::string> RegisteredNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < database_->DataTableCount(); ++i) names.push_back(database_->DataTable(i)->GetTableName());
    return names;
  }

  kelvo_test::TempDir dir_;
  // Declared after dir_ and so destroyed before it: the session closes while the object for its
  // directory still exists.
  std::unique_ptr<TDataSession> session_ = sessions_test::QuickSession();
  TDataDirectory* database_ = nullptr;
};

TEST_F(DataDirectoryTest, OneSharedTablePerNameWithUseCounts) {
  TDataDirectory& db = Database();
  CreateTable(db, "Clientes");
  EXPECT_EQ(db.DataTableCount(), 0) << "an exclusive table never stays without a user";

  TDataTable* first = OpenShared(db, "Clientes");
  // Names are compared without leading spaces or letter case, so this returns the object already
  // open and raises its use count to 2.
  TDataTable* second = OpenShared(db, " clientes");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetUseCount(), 2);
  // The true argument asks for exclusive use, which is refused while others share the table. The
  // refusal must not touch the use count.
  EXPECT_EQ(ErrorOf([&] { db.OpenDataTable("Clientes", "", true, false, false, false, false, true); }),
            NUXTOR_OSEACCES);
  EXPECT_EQ(first->GetUseCount(), 2);

  // Two opens gave one object, so it needs two closes: the count goes from 2 to 1, and at 0 the
  // table leaves the register. Nothing may use the pointer after that.
  db.CloseDataTable(first, false, false, false, false);
  EXPECT_EQ(db.DataTableCount(), 1);
  db.CloseDataTable(first, false, false, false, false);
  EXPECT_EQ(db.DataTableCount(), 0);

  TDataTable* exclusive = db.OpenDataTable("Clientes", "", true, false, false, false, false, true);
  // Exclusive use also shuts out the database object that granted it.
  EXPECT_EQ(ErrorOf([&] { OpenShared(db, "Clientes"); }), NUXTOR_OSEACCES);
  db.CloseDataTable(exclusive, false, false, false, false);
}

TEST_F(DataDirectoryTest, ClosingAnUnregisteredTableFails) {
  TDataDirectory& db = Database();
  CreateTable(db, "Clientes");
  TDataTable* table = OpenShared(db, "Clientes");
  db.CloseDataTable(table, false, false, false, false);
  // Built directly instead of through OpenDataTable, so it is not in the register. Having this
  // database as owner and the name of a real table does not make it closable.
  TDataTable stray(&db, "Clientes");
  EXPECT_EQ(ErrorOf([&] { db.CloseDataTable(&stray, false, false, false, false); }), NUXTOR_OSENOENT);
}

TEST_F(DataDirectoryTest, KeptOpenTablesStayRegisteredUntilDeleted) {
  TDataDirectory& db = Database(true);
  CreateTable(db, "Stock");
  TDataTable* table = OpenShared(db, "Stock");
  db.CloseDataTable(table, false, false, false, false);
  ASSERT_EQ(db.DataTableCount(), 1);
  // With tables kept open, closing only lowers the count to 0. The object stays in the register,
  // so the pointer is still valid here and the next open returns it.
  EXPECT_TRUE(table->GetIsOpen()) << "its files stay open";
  EXPECT_EQ(table->GetUseCount(), 0);

  EXPECT_EQ(OpenShared(db, "Stock"), table);
  db.CloseDataTable(table, false, false, false, false);
  // A use count of 0 is not enough for exclusive use, because the kept table still has its files
  // open.
  EXPECT_EQ(ErrorOf([&] { db.OpenDataTable("Stock", "", true, false, false, false, false, true); }),
            NUXTOR_OSEACCES);

  // Deleting works on a kept table that nobody uses: it leaves the register and its files go,
  // while the setting to keep tables open stays on.
  db.DeleteDataTable("Stock");
  EXPECT_EQ(db.DataTableCount(), 0);
  EXPECT_TRUE(db.GetKeepTablesOpen());
  EXPECT_FALSE(OSFileExists(dir_.File("Stock.dat")));
  EXPECT_FALSE(OSFileExists(dir_.File("Stock.idx")));
}

TEST_F(DataDirectoryTest, TablesInUseCannotBeRenamedOrDeleted) {
  TDataDirectory& db = Database();
  CreateTable(db, "Stock");
  TDataTable* table = OpenShared(db, "Stock");
  // One user is enough to block deleting, renaming and creating a table of the same name, all with
  // the same error code.
  EXPECT_EQ(ErrorOf([&] { db.DeleteDataTable("Stock"); }), NUXTOR_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { db.RenameDataTable("Stock", &db, "Almacen", false); }), NUXTOR_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { db.CreateDataTable("Stock", sessions_test::TwoFieldTable(), false, false, false); }),
            NUXTOR_OSEACCES);
  db.CloseDataTable(table, false, false, false, false);

  db.RenameDataTable("Stock", &db, "Almacen", false);
  EXPECT_FALSE(db.DataTableExists("Stock", false, false));
  EXPECT_TRUE(db.DataTableExists("Almacen", false, false));
  EXPECT_TRUE(OSFileExists(dir_.File("Almacen.idx")));
}

TEST_F(DataDirectoryTest, RenamingARegisteredTableKeepsTheListSorted) {
  TDataDirectory& db = Database(true);
  // Because this database keeps tables open, all three remain registered after being closed, which
  // gives the rename a list to reorder.
  for (const char* name : {"Bancos", "Cajas", "Zonas"}) {
    CreateTable(db, name);
    TDataTable* table = OpenShared(db, name);
    db.CloseDataTable(table, false, false, false, false);
  }
  ASSERT_EQ(RegisteredNames(), (std::vector<std::string>{"Bancos", "Cajas", "Zonas"}));
  // The new name sorts first, so the entry has to move from index 2 to index 0. Changing the name
  // in place would leave the list unsorted.
  db.RenameDataTable("Zonas", &db, "Almacen", false);
  EXPECT_EQ(RegisteredNames(), (std::vector<std::string>{"Almacen", "Bancos", "Cajas"}));
  int32_t position = -1;
  EXPECT_NE(db.FindDataTable("almacen", position), nullptr);
  EXPECT_EQ(position, 0);
  // A failed search still sets the position: Caja belongs after Almacen and Bancos and before
  // Cajas, so at index 2.
  EXPECT_EQ(db.FindDataTable("Caja", position), nullptr);
  EXPECT_EQ(position, 2) << "where the name belongs";
  TDataTable* renamed = OpenShared(db, "Almacen");
  EXPECT_EQ(renamed->GetFieldCount(), 2) << "its files moved with it";
  db.CloseDataTable(renamed, false, false, false, false);
}

TEST_F(DataDirectoryTest, LongNamesAreRegisteredUnderTheirFirstSixtyCharacters) {
  TDataDirectory& db = Database();
  // Ten characters over the limit of 60. Names that agree in their first 60 characters therefore
  // mean the same table and the same files.
  const std::string long_name(70, 'L');
  CreateTable(db, long_name);
  TDataTable* table = OpenShared(db, long_name);
  EXPECT_EQ(table->GetTableName(), std::string(60, 'L'));
  EXPECT_EQ(OpenShared(db, std::string(60, 'L')), table);
  EXPECT_TRUE(OSFileExists(dir_.File(std::string(60, 'L') + ".dat")));
  // Both opens returned the same object, so it is closed twice.
  db.CloseDataTable(table, false, false, false, false);
  db.CloseDataTable(table, false, false, false, false);
}

TEST_F(DataDirectoryTest, ExistenceLooksAtTheRegistryThenTheFiles) {
  TDataDirectory& db = Database();
  CreateTable(db, "Clientes");
  EXPECT_TRUE(db.DataTableExists("Clientes", false, false));
  EXPECT_TRUE(db.DataTableExists("/elsewhere/Clientes.dat", false, false)) << "path and extension are ignored";
  EXPECT_FALSE(db.DataTableExists("Clientes", true, false)) << "open only never looks at the disk";
  TDataTable* table = OpenShared(db, "Clientes");
  EXPECT_TRUE(db.DataTableExists("Clientes", true, false));
  db.CloseDataTable(table, false, false, false, false);
  EXPECT_FALSE(db.DataTableExists("Proveedores", false, false));
}

TEST_F(DataDirectoryTest, TemporaryNamesSkipFilesThatExist) {
  TDataDirectory& db = Database();
  const std::string first = db.GetTempDataTableName();
  // The name is made of up to five leading characters of the thread ID and a number that starts at
  // 0.
  const std::string prefix = std::to_string(OSGetThreadID()).substr(0, 5);
  EXPECT_EQ(first, prefix + "0.dat");
  // A plain file is enough to make a name count as taken; it need not be a real table.
  std::ofstream(dir_.File(first)) << "taken";
  EXPECT_EQ(db.GetTempDataTableName(), prefix + "1.dat");
}

TEST_F(DataDirectoryTest, ListsTheTablesOfTheDirectory) {
  TDataDirectory& db = Database();
  CreateTable(db, "Bancos");
  CreateTable(db, "Asientos");
  // The old entry must disappear, as the call replaces the list instead of adding to it. The
  // tables were created out of order, so the result also shows the sorting.
  std::vector<std::string> names{"stale"};
  db.ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Asientos", "Bancos"}));
}

TEST_F(DataDirectoryTest, PartialListingCoversEveryDirectoryBeginningLikeThisOne) {
  // emp, empresa and EMPLEO match the beginning emp whatever the letter case. The file in emp/sub
  // is one level too deep, and the last two are in directories that do not match. The files hold
  // only an x, so listing has to go by file names alone.
  for (const char* table : {"emp/Bancos.dat", "empresa/Asientos.dat", "EMPLEO/Cargos.dat", "emp/sub/Oculta.dat",
                            "otra/Ajena.dat", "Raiz.dat"}) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(table)).parent_path());
    std::ofstream(dir_.File(table)) << "x";
  }
  TDataDirectory* db = session_->OpenDataDirectory("Parcial", dir_.File("emp") + "/", false, false, false);
  std::vector<std::string> names;
  db->ListTableNames(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"Asientos", "Bancos", "Cargos"}));
  // Without the partial flag only emp itself is listed.
  db->ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"Bancos"}));
}

TEST_F(DataDirectoryTest, MemoryListsOnlyTheTablesOfItsOwnPath) {
  TDataDirectory* bare = session_->OpenDataDirectory("Memory", "", false, false, false);
  TDataDirectory* temp = session_->OpenDataDirectory("Memory", "ListTemp/", false, false, false);
  CreateTable(*bare, "ListadoRaiz");
  CreateTable(*temp, "ListadoTemp");
  std::vector<std::string> names;
  bare->ListTableNames(names, false);
  // Looks for single names instead of comparing the whole list, so other in-memory tables without
  // a path would not disturb the test.
  EXPECT_NE(std::find(names.begin(), names.end(), "ListadoRaiz"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "ListadoTemp"), names.end());
  temp->ListTableNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"ListadoTemp"}));
  temp->ListTableNames(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"ListadoTemp"}));
  // These tables do not lie under dir_, so the test removes them itself.
  bare->DeleteDataTable("ListadoRaiz");
  temp->DeleteDataTable("ListadoTemp");
}

TEST_F(DataDirectoryTest, ProgressTextsNameTheTableAndItsFile) {
  TDataDirectory& db = Database();
  std::vector<std::pair<std::string, uint16_t>> reported;
  // No callback is set yet, so this call has to pass quietly and leave no entry in the list.
  db.DoSteppedProgress("ignored without a hook.dat", 5);
  db.SetSteppedProgressCallback(&reported, [](void* client, const std::string& text, uint16_t percent) {
    // The client pointer is the vector given on registration; the lambda captures nothing and gets
    // at it only this way.
    static_cast<std::vector<std::pair<std::string, uint16_t>>*>(client)->emplace_back(text, percent);
  });
  db.DoSteppedProgress(dir_.File("Stock.idx"), 10);
  db.DoSteppedProgress(dir_.File("Stock.dat"), 20);
  db.DoSteppedProgress(dir_.File("Stock.BLB"), 30);
  // An extension that is not one of a table's files produces no report, while the upper-case BLB
  // above is still recognised.
  db.DoSteppedProgress(dir_.File("Stock.txt"), 40);
  EXPECT_EQ(reported, (std::vector<std::pair<std::string, uint16_t>>{
                          {"Stock (indexes)", 10}, {"Stock (data)", 20}, {"Stock (BLOBs)", 30}}));
}

// A cursor or statement stand-in that counts what the database asks of it.
class Member : public TDataDirectoryMember {
 public:
  explicit Member(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  // Logging in the destructor shows when the database frees a member, so the log has to outlive
  // the session.
  ~Member() override { log_->push_back("free " + name_); }
  void Reset() override { log_->push_back("reset " + name_); }
  void CheckCallbacks(void*) override { log_->push_back("callbacks " + name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST_F(DataDirectoryTest, StatementsThenCursorsAreResetAndFreedWithTheDatabase) {
  std::vector<std::string> log;
  {
    // A session of its own, confined to this block, so that everything it owns is gone before the
    // log is compared.
    TDataSession session(DataEngine());
    TDataDirectory* db = session.OpenDataDirectory("Empresa", dir_.path(), false, false, false);
    auto* removed = new Member(&log, "removed");
    db->AddDataCursor(new Member(&log, "cursor"));
    db->AddDataCursor(removed);
    db->AddQueryStatement(new Member(&log, "statement"));
    // Removing a cursor also ends the database's ownership, so the test deletes it. The members
    // left in place are freed by the database.
    db->RemoveDataCursor(removed);
    delete removed;
    db->CheckCallbacks(nullptr);
    session.CloseDataDirectory(db, false);
  }
  // Callbacks reach cursors first, but resetting and freeing take statements first. Each member is
  // reset twice on the way down, so Reset has to stand being repeated.
  EXPECT_EQ(log, (std::vector<std::string>{"free removed", "callbacks cursor", "callbacks statement",
                                           "reset statement", "reset cursor", "reset statement", "reset cursor",
                                           "free statement", "free cursor"}));
}

}  // namespace
