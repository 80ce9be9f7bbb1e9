// File maintenance over an installed demo company: the catalogue, the run
// order, the index upgrades of SOperacionInv and Sseriales (a half-done
// upgrade completes, a finished one is left alone), wildcard tables, a table
// held by another process, and the two rebuilds: running totals and unique
// codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/maintenance/file_maintenance.h"
#include "core/maintenance/running_totals.h"
#include "core/maintenance/stock_totals_repair.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tests/core/installed_company.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Records what the run shows.
class RecordingView : public TMaintenanceView {
 public:
  void ShowPanel(bool visible) override { events.push_back(visible ? "panel+" : "panel-"); }
  void SetMessage(const std::string& text) override { messages.push_back(text); }
  void SetCounter(int total) override { counter = total; }
  void StepProgress() override { ++steps; }

  // Tests compare the whole list, or only its last entry, so the order of "panel+" and "panel-"
  // matters and not just how many there were.
  std::vector<std::string> events;
  std::vector<std::string> messages;
  int counter = 0;
  int steps = 0;
};

}  // namespace

// args: program folder, table file. Holds the table open until told to end.
KELVO_SCENARIO(maintenance_hold_table) {
  // Runs in a child process of its own, so settings, company and data modules are set up here
  // again; nothing is shared with the test that starts it except the folder passed as the first
  // argument.
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  modules.SistemaFiles.InitConexionesDatos(false);
  TNUXTORTable table;
  modules.SistemaFiles.Openfiles(table, args.at(1), Settings().DATABASEPATH + Settings().DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  // The parent reads this word before it starts its run, so the table is known to be open by then.
  // "cerrada" would make the parent's check fail at once.
  kelvo_test::ScenarioSay(table.Active() ? "abierta" : "cerrada");
  // The table is a local object, so it stays open exactly as long as this wait lasts.
  kelvo_test::ScenarioWait();
  return 0;
}

namespace {

class FileMaintenanceTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    sistema().InitConexionesDatos(false);
    // Built after the connections are initialised, and given the fixture's own view, so whatever a
    // run reports can be read back from that member.
    maintenance = std::make_unique<TFileMaintenance>(sistema(), modules->InventarioFiles, view);
  }
  void TearDown() override {
    // The object was built on the data modules of the base fixture, so it has to go before the
    // base class tears those down.
    maintenance.reset();
    InstalledCompanyTest::TearDown();
  }

  std::string DataDir() const { return folder + "/Empre001/Data"; }

  // A closed table of the data folder, for changing its structure.
  std::unique_ptr<TNUXTORTable> Table(const std::string& name) {
    // Nothing here opens the table. Callers that add or delete indexes, or empty the table, use it
    // in this state; those that read or write rows go through Open.
    auto table = std::make_unique<TNUXTORTable>();
    table->SetDatabaseName(DataDir() + "/");
    table->SetTableName(name);
    return table;
  }
  std::unique_ptr<TNUXTORTable> Open(const std::string& name) {
    auto table = Table(name);
    table->Open();
    return table;
  }

  // Name -> fields and whether case-insensitive, of every index.
  std::map<std::string, std::string> Indexes(const std::string& name) {
    auto table = Table(name);
    std::map<std::string, std::string> indexes;
    // The returned names are dropped. The call is made for its effect on the index definitions,
    // which are read next although the table was never opened.
    table->GetIndexNames();
    for (int32_t i = 0; i < table->IndexDefs().Count(); ++i) {
      const nuxtor::TNUXTORIndexDef* def = table->IndexDefs().Items(i);
      // An index on fields A and B comes out as "A;B", or "A;B ci" when it ignores case. One
      // string comparison therefore covers both the fields and the case option.
      indexes[def->Name()] = def->Fields() + (def->Options().Contains(nuxtor::ixCaseInsensitive) ? " ci" : "");
    }
    return indexes;
  }

  // Relies on a default selection having no group checked, the same state the test below gets by
  // passing {} to Iniciar.
  TMaintenanceSelection Only(int item) {
    TMaintenanceSelection selection;
    selection.Groups[item] = true;
    return selection;
  }

  RecordingView view;
  std::unique_ptr<TFileMaintenance> maintenance;
};


TEST_F(FileMaintenanceTest, CatalogueHoldsSeventyThreeTablesInGroupOrder) {
  // The inventory prefix ends up as a suffix of the per-inventory tables, which is why
  // Sinventario02 and SFixed02 are expected below while SOperacionInv keeps its plain name.
  Settings().PREFIJOINV = "02";
  const std::vector<RegFileToClose> catalogue = LoadFile();
  ASSERT_EQ(catalogue.size(), 73u);
  // The sizes add up to 73, and the running sums give the first index of each group: 0, 17, 28,
  // 38, 59, 66 and 70. Adding a table to a group moves every fixed index after it in the checks
  // below.
  const int sizes[kMaintenanceGroups] = {17, 11, 10, 21, 7, 4, 3};
  int index = 0;
  for (int group = 0; group < kMaintenanceGroups; ++group) {
    for (int i = 0; i < sizes[group]; ++i, ++index) {
      EXPECT_EQ(catalogue[index].GroupAllow, group) << catalogue[index].NameFile;
      EXPECT_EQ(catalogue[index].IndexP, index);
    }
  }
  EXPECT_EQ(catalogue[0].TitleFile, "Clientes ");
  // Titles are compared exactly, so the trailing blanks here and the double blanks further down
  // are part of the expected text.
  EXPECT_EQ(catalogue[2].TitleFile, "Detalle de Clientes ");
  EXPECT_EQ(catalogue[28].NameFile, "Sinventario02");
  EXPECT_EQ(catalogue[36].TitleFile, "Proveedores  de Inventario ");
  EXPECT_EQ(catalogue[38].NameFile, "SOperacionInv");
  EXPECT_EQ(catalogue[38].TitleFile, "Operaciones de Ventas  Compras ");
  // The leading asterisk marks a wildcard entry, which can stand for several tables on disk or for
  // none.
  EXPECT_EQ(catalogue[52].NameFile, "*SCajaMayor");
  EXPECT_EQ(catalogue[70].NameFile, "SFixed02");
  EXPECT_EQ(LoadGroups().size(), 7u);
  EXPECT_EQ(LoadGroups()[6], "Chequeo de Sistema");
}

TEST_F(FileMaintenanceTest, NothingCheckedOnlyReconnects) {
  // Opens the system tables first, so the checks at the end show that a run with nothing to do
  // still leaves them open and the database connected.
  sistema().SistemaOpenFiles();
  EXPECT_FALSE(maintenance->Iniciar({}));
  EXPECT_EQ(maintenance->TotalFiles, 0);
  EXPECT_TRUE(view.events.empty());
  EXPECT_TRUE(sistema().qzDataBaseI.Connected());
  EXPECT_TRUE(sistema().F_USUARIOS.Active());
}

TEST_F(FileMaintenanceTest, GroupSixRunsFirstAndSystemTablesReopen) {
  ASSERT_TRUE(maintenance->Iniciar(Only(kChequeoDeSistema)));
  // Group 6 (three tables) repaired, then the running-totals check.
  EXPECT_EQ(maintenance->TotalFiles, 3);
  // One message more than TotalFiles: the fourth comes from the running-totals check, which is not
  // counted as a file. The size is asserted first because the elements are then read by index.
  ASSERT_GE(view.messages.size(), 4u);
  EXPECT_EQ(view.messages[0], "Vari");
  EXPECT_EQ(view.messages[1], "Clasificaciones");
  EXPECT_EQ(view.messages[2], "Partes de Compuestos");
  EXPECT_EQ(view.messages[3], "Scategoria.DAT");
  EXPECT_EQ(view.events, (std::vector<std::string>{"panel+", "panel-"}));
  EXPECT_TRUE(sistema().F_USUARIOS.Active());
  EXPECT_TRUE(sistema().FX_FIXED.Active());
  // Both flags have to be down again after a run, or the session would carry the state of the
  // maintenance into normal work.
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_FALSE(sistema().OmitirHalt);
  EXPECT_TRUE(prompts.empty());
}

TEST_F(FileMaintenanceTest, HalfDoneDocumentIndexUpgradeCompletesAndThenStays) {
  // Taken before anything is changed, so the definitions the upgrade must arrive at are those of a
  // fresh installation and are not repeated in the test.
  const std::map<std::string, std::string> installed_indexes = Indexes("SOperacionInv");
  {
    // An older company: two of the six upgraded indexes missing, one
    // defined otherwise, the contact index already there; nine in all.
    auto table = Table("SOperacionInv");
    table->DeleteIndex("FTI_KEYLOTE");
    table->DeleteIndex("FTI_VENDEDOR");
    table->DeleteIndex("FTI_KEYORIGEN");
    table->AddIndex("FTI_KEYORIGEN", "FTI_TIPO;FTI_DOCUMENTOORIGEN", {});
    table->DeleteIndex("FTI_KEYPERSONACONTACTOSHARE");
    // Removes at most three more indexes and stops at nine. A schema with up to twelve at this
    // point still gives the wanted count; with more, the assertion after the loop fails instead of
    // testing another situation.
    for (const char* name : {"FTI_KEYCIERRE", "FTI_KEYRESPONSABLESHARE", "FTI_KEYRESPONSABLE"}) {
      if (table->GetIndexNames().size() > 9) table->DeleteIndex(name);
    }
    ASSERT_EQ(table->GetIndexNames().size(), 9u);
  }
  ASSERT_TRUE(maintenance->Iniciar(Only(3)));
  std::map<std::string, std::string> upgraded = Indexes("SOperacionInv");
  for (const char* name : {"FTI_KEYPERSONACONTACTO", "FTI_KEYDOCUMENTOSHARE", "FTI_KEYFECHASHARE",
                           "FTI_KEYPERSONACONTACTOSHARE", "FTI_KEYLOTE", "FTI_KEYORIGEN", "FTI_KEYREPORT",
                           "FTI_VENDEDOR"}) {
    // Checked before the lookup because operator[] on a map would insert an empty entry for a
    // missing name, and that entry would then spoil the comparison after the second run.
    ASSERT_TRUE(upgraded.contains(name)) << name;
    EXPECT_EQ(upgraded[name], installed_indexes.at(name)) << name;
  }
  EXPECT_TRUE(prompts.empty());

  // The second run starts from the finished state. Comparing the whole maps shows that no index
  // was added, dropped or redefined, including those not named above.
  ASSERT_TRUE(maintenance->Iniciar(Only(3)));
  EXPECT_EQ(Indexes("SOperacionInv"), upgraded);
}

TEST_F(FileMaintenanceTest, SerialIndexIsAddedOnlyToATableWithThreeIndexes) {
  auto baseline = Table("Sseriales");
  baseline->DeleteIndex("FS_KEYSERIAL");
  baseline->DeleteIndex("FS_DEPOSITO");  // a table from before either index
  // The number of indexes every case starts from; the loop below only adds to it.
  const std::size_t without = baseline->GetIndexNames().size();
  // Releases the table before its files are copied.
  baseline.reset();
  const std::string pristine = dir.File("seriales");
  fs::create_directory(pristine);
  for (const char* extension : {".dat", ".idx", ".blb"}) {
    // Not every table has all three files, so only those present are copied.
    if (fs::exists(DataDir() + "/Sseriales" + extension))
      fs::copy_file(DataDir() + "/Sseriales" + extension, pristine + "/Sseriales" + extension);
  }
  struct Case {
    std::size_t indexes;
    bool gains;
    bool already = false;  // the serial index is one of the three
  };
  // Two or four indexes leave the table as it is and three add the serial index. In the last case
  // the serial index is itself one of the three, so "gains" means that it is there afterwards, not
  // that the run created it.
  for (const Case& c : {Case{2, false}, Case{3, true}, Case{4, false}, Case{3, true, true}}) {
    // Indexes can only be added below, so a bare table with more than the wanted number could not
    // be brought to this case.
    ASSERT_GE(c.indexes, without);
    // Each run may change the table, so every case starts again from the saved copy and not from
    // the result of the case before.
    for (const auto& entry : fs::directory_iterator(pristine))
      fs::copy_file(entry.path(), DataDir() + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing);
    {
      auto table = Table("Sseriales");
      if (c.already) table->AddIndex("FS_KEYSERIAL", "FS_SERIAL;BASE_AUTOINCREMENT", {});
      // Fills up with extra indexes to the exact count. With one index in the bare table and three
      // wanted, FS_EXTRA1 and FS_EXTRA2 are added; when the serial index is already there, only
      // FS_EXTRA2.
      for (std::size_t n = without + (c.already ? 1 : 0); n < c.indexes; ++n)
        table->AddIndex("FS_EXTRA" + std::to_string(n), "FS_CODIGOP", {});
      ASSERT_EQ(table->GetIndexNames().size(), c.indexes);
    }
    // Present already, it is not added twice (which would end the run).
    ASSERT_TRUE(maintenance->Iniciar(Only(2)));
    const std::map<std::string, std::string> after = Indexes("Sseriales");
    EXPECT_EQ(after.contains("FS_KEYSERIAL"), c.gains) << c.indexes;
    if (c.gains) {
      EXPECT_EQ(after.at("FS_KEYSERIAL"), "FS_SERIAL;BASE_AUTOINCREMENT");
    }
  }
}

TEST_F(FileMaintenanceTest, WildcardEntryRepairsEveryMatchingTableAndCountsThem) {
  // Two tables are made from the files of Szonas, because the entry is matched by file name. Both
  // names fit "*SCajaMayor", the second one through its extra character.
  for (const char* target : {"SCajaMayor", "SCajaMayor2"}) {
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      if (fs::exists(DataDir() + "/Szonas" + extension))
        fs::copy_file(DataDir() + "/Szonas" + extension, DataDir() + "/" + target + extension);
    }
  }
  ASSERT_TRUE(maintenance->Iniciar(Only(3)));
  int caja = 0;
  // The comparison counts as 0 or 1. Both tables show the title of the one catalogue entry, so the
  // same text has to appear twice.
  for (const std::string& message : view.messages) caja += message == "Manejo de Caja Chica";
  EXPECT_EQ(caja, 2);
  int installed_in_group = 0;
  // Counts the plain entries of group 3 whose data file exists, since a catalogue entry without a
  // file adds nothing to the total. Wildcard entries are left out here and come in as the 2 below.
  for (const RegFileToClose& entry : maintenance->FileToClose) {
    if (entry.GroupAllow == 3 && !entry.NameFile.starts_with('*') &&
        FileExists(Settings().DATABASEPATH + Settings().DATAPATH + entry.NameFile + ".DAT"))
      ++installed_in_group;
  }
  // The 3 equals the total of a run with group 6 alone, the middle term is what was just counted,
  // and the 2 are the tables made above. The view must have been given the same number.
  EXPECT_EQ(maintenance->TotalFiles, 3 + installed_in_group + 2);
  EXPECT_EQ(view.counter, maintenance->TotalFiles);
}

TEST_F(FileMaintenanceTest, TableHeldByAnotherProcessEndsTheRunWithTheEngineError) {
  kelvo_test::ScenarioProcess child("maintenance_hold_table", {folder, "SDetalleVenta.DAT"});
  // Blocks until the child has the table open; starting the run earlier would be a race that the
  // run could win.
  ASSERT_EQ(child.ReadLine(), "abierta");
  // Written as try and catch instead of EXPECT_THROW because the text of the error is examined
  // too.
  try {
    maintenance->Iniciar(Only(3));
    ADD_FAILURE() << "the run went on";
  } catch (const nuxtor::EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("NUXTOR"), std::string::npos) << error.what();
  }
  // The line releases the child's wait. This is done before the fatal assertion below, which could
  // leave the test early.
  child.SendLine("fin");
  EXPECT_EQ(child.Wait(), 0);
  // SDetalleVenta comes third in its group: nothing after it was touched.
  ASSERT_FALSE(view.messages.empty());
  // The title is shown before the table is worked on, so the last message names the table that
  // failed.
  EXPECT_EQ(view.messages.back(), "Items de Ventas ");
  // The exception reaches the caller only after the clean-up: panel hidden, system tables open
  // again and both flags down, just as after a run that succeeds.
  EXPECT_EQ(view.events.back(), "panel-");
  EXPECT_TRUE(sistema().F_USUARIOS.Active());
  EXPECT_FALSE(Settings()._MONOUSUARIOS);
  EXPECT_FALSE(sistema().OmitirHalt);
}

// ---- Running totals ----------------------------------------------------------

class RunningTotalsTest : public FileMaintenanceTest {
 protected:
  void SetUp() override {
    FileMaintenanceTest::SetUp();
    // A separate object from the maintenance run, so a rebuild can be called directly, without
    // repairing tables first.
    totals = std::make_unique<TRunningTotals>(sistema(), modules->InventarioFiles, view);
  }
  void TearDown() override {
    totals.reset();
    FileMaintenanceTest::TearDown();
  }

  // Returns whatever row comes first in the table's order, so the tests do not depend on
  // particular codes of the demo company.
  std::string FirstCode(const std::string& table, const std::string& field) {
    auto t = Open(table);
    t->First();
    return t->FieldByName(field)->AsString();
  }
  void AddLedgerRow(const std::string& table, const std::string& prefix, const std::string& code, int kind,
                    const char* balance, const char* foreign) {
    // The prefix selects the ledger's field names: "FCC" gives FCC_CODIGO, "FCP" gives FCP_CODIGO.
    // Amounts arrive as text and are parsed, which keeps all four decimals free of floating-point
    // rounding.
    auto t = Open(table);
    t->Insert();
    t->FieldByName(prefix + "_CODIGO")->SetAsString(code);
    // The number is made from the kind alone, so two rows of kind 6 for one code both carry "N6".
    t->FieldByName(prefix + "_NUMERO")->SetAsString("N" + std::to_string(kind));
    t->FieldByName(prefix + "_TIPOTRANSACCION")->SetAsInteger(kind);
    t->FieldByName(prefix + "_SALDODOCUMENTO")->SetAsCurrency(Currency::Parse(balance));
    t->FieldByName(prefix + "_SALDOMONEDAEXT")->SetAsCurrency(Currency::Parse(foreign));
    t->Post();
  }
  void DeleteFixed(const std::string& type, const std::string& code) {
    auto fixed = Open("SFixed");
    // SFixed is keyed by a type and a code; the tests use "9" for customers, "A" for suppliers and
    // "B" for products. A failed assertion leaves only this helper, and the test goes on.
    ASSERT_TRUE(fixed->FindKey({Variant(type), Variant(code)})) << type << code;
    fixed->Delete();
  }
  // Every SFixed row as text, field by field.
  std::vector<std::string> FixedRows() {
    auto fixed = Open("SFixed");
    std::vector<std::string> rows;
    for (fixed->First(); !fixed->Eof(); fixed->Next()) {
      std::string row;
      // The separator keeps field borders visible: without it "ab" and "c" would give the same
      // text as "a" and "bc".
      for (int i = 0; i < fixed->FieldCount(); ++i) row += fixed->Fields()[i]->AsString() + "|";
      rows.push_back(row);
    }
    return rows;
  }
  Currency FixedValue(const std::string& type, const std::string& code, const std::string& field) {
    auto fixed = Open("SFixed");
    // A fatal assertion is not possible in a function that returns a value. When the row is
    // missing the failure is recorded and the value returned means nothing.
    EXPECT_TRUE(fixed->FindKey({Variant(type), Variant(code)})) << type << code;
    return fixed->FieldByName(field)->AsCurrency();
  }

  std::unique_ptr<TRunningTotals> totals;
};

TEST_F(RunningTotalsTest, DeletedRowsReturnWithSummedBalancesOfTheirLedgers) {
  const std::string cliente = FirstCode("Sclientes", "FC_CODIGO");
  const std::string proveedor = FirstCode("Sproveedor", "FP_CODIGO");
  struct Row {
    int kind;
    const char* balance;
    const char* foreign;
  };
  // Kinds 1 to 3 make the balance: 100.1001 + 0.0002 - 10 = 90.1003, and 1.0001 + 2 - 0.5 = 2.5001
  // in foreign currency. Kind 6 makes the advance: 33.3333 + 0.0001 = 33.3334, and 3.3333 foreign.
  // Kinds 4 and 5 carry large amounts so that counting them by mistake would show at once.
  const Row rows[] = {{1, "100.1001", "1.0001"}, {2, "0.0002", "2"},  {3, "-10", "-0.5"},
                      {6, "33.3333", "3.3333"},  {6, "0.0001", "0"},  {4, "999", "9"},
                      {5, "777", "7"}};
  for (const Row& row : rows) {
    AddLedgerRow("Scuentasxcobrar", "FCC", cliente, row.kind, row.balance, row.foreign);
    AddLedgerRow("Scuentasxpagar", "FCP", proveedor, row.kind, row.balance, row.foreign);
  }
  // The rebuild sums balances only for rows it has to create, so both rows are removed first.
  DeleteFixed("9", cliente);
  DeleteFixed("A", proveedor);

  totals->RebuildFixed();
  // Both ledgers were given the same rows, so one set of figures serves for customer and supplier.
  for (const auto& [type, code] : {std::pair{"9", cliente}, std::pair{"A", proveedor}}) {
    EXPECT_EQ(FixedValue(type, code, "FX_SALDO"), Currency::Parse("90.1003")) << type;
    EXPECT_EQ(FixedValue(type, code, "FX_SALDOMONEDAEXT"), Currency::Parse("2.5001")) << type;
    EXPECT_EQ(FixedValue(type, code, "FX_SALDOADELANTO"), Currency::Parse("33.3334")) << type;
    EXPECT_EQ(FixedValue(type, code, "FX_SALDOADELANTOEXT"), Currency::Parse("3.3333")) << type;
  }
  EXPECT_TRUE(prompts.empty());
}

// A product row an earlier version left behind its warehouse rows (999
// against their sum) is repaired; a supplier's balance is not the rebuild's.
TEST_F(RunningTotalsTest, ExistingRowsKeepBalancesButGetTheirStockAndOrderedQuantities) {
  const std::string proveedor = FirstCode("Sproveedor", "FP_CODIGO");
  const std::string producto = FirstCode("Sinventario", "FI_CODIGO");
  {
    auto fixed = Open("SFixed");
    ASSERT_TRUE(fixed->FindKey({Variant("A"), Variant(proveedor)}));
    fixed->Edit();
    // Differs from the 50 put into the ledger further down, so a rebuild that summed the ledger
    // for an existing row would be noticed.
    fixed->FieldByName("FX_SALDO")->SetAsCurrency(Currency::Parse("123.45"));
    fixed->Post();
    ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(producto)}));
    fixed->Edit();
    fixed->FieldByName("FX_EXISTENCIA")->SetAsCurrency(Currency::Parse("999"));
    fixed->FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(Currency::Parse("5"));
    fixed->Post();
  }
  AddLedgerRow("Scuentasxpagar", "FCP", proveedor, 1, "50", "5");
  Currency pedido, apartado, orden, existencia, detallada;
  {
    auto stock = Open("SinvDep");
    // Start and end of the range are equal, which limits the loop to the rows with 4 and this
    // product in the key.
    stock->SetRange({Variant(int16_t{4}), Variant(producto)}, {Variant(int16_t{4}), Variant(producto)});
    int rows = 0;
    for (stock->First(); !stock->Eof(); stock->Next(), ++rows) {
      // Four quantities are set to fixed values and FT_EXISTENCIA is only read, so its expected
      // total is what the installation left. With two rows the sums would be 2.469 ordered, 0.0002
      // set apart, 14 on purchase orders and 1 detailed.
      stock->Edit();
      stock->FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Currency::Parse("1.2345"));
      stock->FieldByName("FT_EXISTENCIAAPARTADA")->SetAsCurrency(Currency::Parse("0.0001"));
      stock->FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Currency::Parse("7"));
      stock->FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(Currency::Parse("0.5"));
      stock->Post();
      existencia += stock->FieldByName("FT_EXISTENCIA")->AsCurrency();
      detallada += Currency::Parse("0.5");
      pedido += Currency::Parse("1.2345");
      apartado += Currency::Parse("0.0001");
      orden += Currency::Parse("7");
    }
    // Without a single row every expected sum would be zero and the checks below would prove
    // little.
    ASSERT_GT(rows, 0);
  }

  totals->RebuildFixed();
  EXPECT_EQ(FixedValue("A", proveedor, "FX_SALDO"), Currency::Parse("123.45"));
  // Makes sure the 999 really was wrong; otherwise the next check would pass without any repair.
  ASSERT_NE(existencia, Currency::Parse("999"));
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIA"), existencia);
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIADETALLADA"), detallada);
  // Two fields of the product were wrong, but the count is of rows, not fields.
  EXPECT_EQ(totals->Repaired, 1);
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIAPEDIDO"), pedido);
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIAAPARTADA"), apartado);
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIAORDENCOMPRA"), orden);

  // A rebuild has to be repeatable: run again on its own result, it may not change any field of
  // any row.
  const std::vector<std::string> once = FixedRows();
  totals->RebuildFixed();
  EXPECT_EQ(FixedRows(), once);
}

// The repair the login offers: only the products' totals, to the sums of
// their warehouse rows, in one pass; a second pass finds nothing.
TEST_F(RunningTotalsTest, TheStockTotalsRepairSetsEveryProductsTotalToItsWarehouseSums) {
  const std::string producto = FirstCode("Sinventario", "FI_CODIGO");
  // The expected sum is taken from the installed total itself, which works because the demo
  // company starts with totals that agree with its warehouse rows.
  const Currency sum = FixedValue("B", producto, "FX_EXISTENCIA");
  {
    auto fixed = Open("SFixed");
    ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(producto)}));
    fixed->Edit();
    fixed->FieldByName("FX_EXISTENCIA")->SetAsCurrency(sum - Currency::FromInteger(10));
    fixed->FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(Currency::Parse("3"));
    // Set to a value of its own so that the test can tell the quantities the repair recalculates
    // from those it must leave alone.
    fixed->FieldByName("FX_EXISTENCIAPEDIDO")->SetAsCurrency(Currency::Parse("2"));
    fixed->Post();
  }
  // The result is the number of products changed. It is 1 because no other product of the demo
  // company is out of step.
  EXPECT_EQ(RepairStockTotals(sistema()), 1);
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIA"), sum);
  // The warehouse rows of this product hold no detailed stock, so the 3 written above goes back to
  // zero.
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIADETALLADA"), Currency());
  EXPECT_EQ(FixedValue("B", producto, "FX_EXISTENCIAPEDIDO"), Currency::Parse("2")) << "not the repair's";
  EXPECT_EQ(RepairStockTotals(sistema()), 0);
  EXPECT_EQ(ReparacionExistenciasText(1), "Existencia total recalculada en 1 producto.");
}

TEST_F(RunningTotalsTest, NewProductRowGetsCostRecordWithItsCategoryMargins) {
  std::string categoria;
  {
    auto categorias = Open("Scategoria");
    categorias->First();
    categoria = categorias->FieldByName("FD_CODIGO")->AsString();
    categorias->Edit();
    // Level i gets 10 times i, so the levels run from 10 to 60. Six different values also reveal
    // levels that are swapped, which equal ones would hide.
    for (int i = 1; i <= 6; ++i)
      categorias->FieldByName("FD_PORCENTAJEUTILIDAD" + std::to_string(i))->SetAsCurrency(Currency::FromInteger(10 * i));
    categorias->Post();
  }
  const std::string producto = FirstCode("Sinventario", "FI_CODIGO");
  {
    auto productos = Open("Sinventario");
    productos->Insert();
    productos->FieldByName("FI_CODIGO")->SetAsString("SIN-CATEGORIA");
    productos->FieldByName("FI_DESCRIPCION")->SetAsString("Producto sin departamento");
    // A category that is not in the table. Such a product must still get its row and cost record,
    // with all margins at zero.
    productos->FieldByName("FI_CATEGORIA")->SetAsString("NO-EXISTE");
    productos->Post();
  }
  // Only a row that is missing gets a new cost record, so the existing one is removed. The product
  // inserted above was written straight into its table and needs no such step.
  DeleteFixed("B", producto);
  {
    auto productos = Open("Sinventario");
    ASSERT_TRUE(productos->FindKey({Variant(producto)}));
    productos->Edit();
    productos->FieldByName("FI_CATEGORIA")->SetAsString(categoria);
    productos->Post();
  }

  totals->RebuildFixed();
  auto fixed = Open("SFixed");
  // The expected margin is the factor times the level: 10, 20 and so on up to 60 for the product
  // with a category, 0 at every level for the other.
  for (const auto& [code, factor] : {std::pair{producto, 10}, std::pair{std::string("SIN-CATEGORIA"), 0}}) {
    ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(code)})) << code;
    const std::vector<uint8_t> image = fixed->FieldByName("FX_COSTOS")->AsBytes();
    // The length is checked before the bytes are turned into a record, so a field of another size
    // stops the test here.
    ASSERT_EQ(image.size(), kRegCostosSize);
    RegCostos costos = CostosFromImage(image);
    ReadFixedCostos(costos);
    EXPECT_TRUE(costos.VImpuesto1);
    // The tax amount comes from the settings and not from the category, so both products have the
    // same one.
    EXPECT_EQ(costos.MImpuesto1, Settings().MtoIva1);
    for (int i = 0; i < kPriceLevels; ++i) {
      EXPECT_TRUE(costos.Precios[i].PorcUtil);
      EXPECT_EQ(costos.Precios[i].Utilidad, Currency::FromInteger(factor * (i + 1))) << code << " " << i;
    }
  }
}

TEST_F(RunningTotalsTest, MarginsComeFromTheCategoriesOfTheSameInventory) {
  // A second inventory "02" beside the first: its own products, stock,
  // running totals and categories.
  for (const char* table : {"SFixed", "Sinventario", "Scategoria", "SinvDep"}) {
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      const std::string from = DataDir() + "/" + table + extension;
      if (fs::exists(from)) fs::copy_file(from, DataDir() + "/" + table + "02" + extension);
    }
  }
  const std::string producto = FirstCode("Sinventario02", "FI_CODIGO");
  std::string categoria;
  // The two category tables get different margins, 99 and 7, so a rebuild that read the unsuffixed
  // table would be seen. The code kept after the loop is that of the second table; being a copy,
  // it has the same first code.
  for (const auto& [table, margin] : {std::pair{"Scategoria", 99}, std::pair{"Scategoria02", 7}}) {
    auto categorias = Open(table);
    categorias->First();
    categoria = categorias->FieldByName("FD_CODIGO")->AsString();
    categorias->Edit();
    for (int i = 1; i <= 6; ++i)
      categorias->FieldByName("FD_PORCENTAJEUTILIDAD" + std::to_string(i))->SetAsCurrency(Currency::FromInteger(margin));
    categorias->Post();
  }
  {
    auto productos = Open("Sinventario02");
    ASSERT_TRUE(productos->FindKey({Variant(producto)}));
    productos->Edit();
    productos->FieldByName("FI_CATEGORIA")->SetAsString(categoria);
    productos->Post();
  }
  auto fixed = Open("SFixed02");
  ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(producto)}));
  fixed->Delete();
  // Closed for the rebuild and opened again afterwards to look for the new row.
  fixed->Close();

  // Set only now: the preparation above names its tables in full, while the rebuild picks them
  // through this prefix.
  Settings().PREFIJOINV = "02";
  totals->RebuildFixed();
  fixed->Open();
  ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(producto)}));
  RegCostos costos = CostosFromImage(fixed->FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costos);
  EXPECT_EQ(costos.Precios[0].Utilidad, Currency::FromInteger(7));
  EXPECT_EQ(costos.Precios[5].Utilidad, Currency::FromInteger(7));

  // Without its categories table the margins are 0, and nothing halts.
  for (const char* extension : {".dat", ".idx", ".blb"}) fs::remove(DataDir() + "/Scategoria02" + extension);
  // The cursor is still on the row found before the last checks, so this deletes the product's new
  // row and the next rebuild has to create it once more.
  fixed->Delete();
  fixed->Close();
  totals->RebuildFixed();
  fixed->Open();
  ASSERT_TRUE(fixed->FindKey({Variant("B"), Variant(producto)}));
  costos = CostosFromImage(fixed->FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(costos);
  // Zero and not 99: a missing table does not make the rebuild fall back on the categories of the
  // other inventory.
  EXPECT_EQ(costos.Precios[0].Utilidad, Currency());
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(terminator.Requests(), 0);
  EXPECT_FALSE(sistema().OmitirHalt);
}

TEST_F(RunningTotalsTest, UniqueCodesSkipDuplicatesAndReportOtherFailures) {
  std::vector<std::string> codes;
  {
    auto productos = Open("Sinventario");
    for (productos->First(); !productos->Eof(); productos->Next())
      codes.push_back(productos->FieldByName("FI_CODIGO")->AsString());
    // The test needs one product whose code is taken by another and one with a reference of its
    // own.
    ASSERT_GE(codes.size(), 2u);
    productos->First();
    productos->Edit();
    // The blanks around both references are there to be trimmed: the codes are looked up below
    // without them.
    productos->FieldByName("FI_REFERENCIA")->SetAsString("  " + codes[1] + " ");  // another product's code
    productos->Post();
    productos->Next();
    productos->Edit();
    productos->FieldByName("FI_REFERENCIA")->SetAsString(" REF-2 ");
    productos->Post();
    // Clears the references of the remaining products, so that the two set above are the only ones
    // and the final count can be predicted.
    for (productos->Next(); !productos->Eof(); productos->Next()) {
      productos->Edit();
      productos->FieldByName("FI_REFERENCIA")->SetAsString("");
      productos->Post();
    }
  }
  Table("SCodeBar")->EmptyTable();

  totals->ReconstruirCodigoUnico();
  std::map<std::string, std::string> rows;
  {
    auto codebar = Open("SCodeBar");
    for (codebar->First(); !codebar->Eof(); codebar->Next())
      rows[codebar->FieldByName("FBARRA_CODE")->AsString()] = codebar->FieldByName("FBARRA_PRODUCTO")->AsString();
  }
  // Every product's own code plus two references, less the one code that occurs twice. With three
  // products that is 3 + 2 - 1 = 4.
  EXPECT_EQ(rows.size(), codes.size() + 1);
  // The first product's reference took the code first; the second product's own
  // code was then a duplicate and skipped.
  EXPECT_EQ(rows[codes[1]], codes[0]);
  EXPECT_EQ(rows["REF-2"], codes[1]);
  EXPECT_FALSE(modules->InventarioFiles.FI_INVENTARIOS.Active());

  // Any other failure ends the rebuild and reaches the caller.
  Table("SCodeBar")->EmptyTable();
  int posts = 0;
  // The first post goes through and the second fails with a write error, which is not the
  // duplicate the rebuild is allowed to skip.
  modules->InventarioFiles.FDB_CODEBAR.BeforePost = [&posts](nuxtor::TDataSet&) {
    if (++posts == 2) throw nuxtor::ENUXTOREngineError(nuxtor::NUXTOR_WRITEERR);
  };
  EXPECT_THROW(totals->ReconstruirCodigoUnico(), nuxtor::ENUXTOREngineError);
  // Exactly two posts: the failed one was neither repeated nor followed by another, and the table
  // is closed although the rebuild ended with an exception.
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(modules->InventarioFiles.FDB_CODEBAR.Active());
}

}  // namespace
