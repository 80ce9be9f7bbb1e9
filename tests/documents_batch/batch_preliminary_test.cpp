// The preliminary batch tables on a new demo company: a stored preliminary
// read back into the review list with its amounts, taken and emptied for a
// new run, refused while another process holds them, and refused with its
// message when a file is missing.
#include "documents/batch/batch_preliminary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "core/environment.h"
#include "core/settings.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/preliminary_edit.h"
#include "tests/inventory_editors/editors_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Stores preliminary documents straight into the two batch tables, so loading, emptying and
// editing can be tested without a batch run.
class BatchPreliminaryTest : public EditorsTest {
 protected:
  // A preliminary document of `customer` with its lines (quantity, price
  // after discount, sale price).
  // Both tables are closed again: the preliminary opens them exclusively.
  void AddDocument(const char* customer, bool exento,
                   const std::vector<std::tuple<const char*, const char*, const char*>>& lines) {
    nuxtor::TNUXTORTable& h = Open("SFactLote");
    Add(h, [&](nuxtor::TNUXTORTable& row) {
      row.FieldByName("FTI_TIPO")->SetAsInteger(11);
      row.FieldByName("FTI_DOCUMENTO")->SetAsString("PRELIMINAR");
      row.FieldByName("FTI_RESPONSABLE")->SetAsString(customer);
      row.FieldByName("FTI_PERSONACONTACTO")->SetAsString(std::string("Cliente ") + customer);
      row.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      row.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(C("1"));
      // Decides which price of the lines counts later: the price after discount when exempt, the
      // sale price otherwise.
      row.FieldByName("FTI_EXCENTO")->SetAsBoolean(exento);
    });
    nuxtor::TNUXTORTable& d = Open("SDetalleLote");
    // Each tuple becomes a line with the same code and line number; only the quantity and the two
    // prices vary between lines.
    for (const auto& [quantity, price, sale] : lines)
      Add(d, [&](nuxtor::TNUXTORTable& l) {
        l.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
        l.FieldByName("FDI_CODIGO")->SetAsString("P0001");
        l.FieldByName("FDI_LINEA")->SetAsInteger(1);
        l.FieldByName("FDI_DOCUMENTO")->SetAsString("PRELIMINAR");
        l.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(customer);
        l.FieldByName("FDI_CANTIDAD")->SetAsFloat(C(quantity).ToDouble());
        l.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(C(price));
        l.FieldByName("FDI_PRECIODEVENTA")->SetAsCurrency(C(sale));
      });
    h.Close();
    d.Close();
  }
  // Opens and closes the table by itself, so it is called only when no TBatchPreliminary holds the
  // tables exclusively.
  int Count(const char* name) {
    nuxtor::TNUXTORTable& t = Open(name);
    const int n = t.RecordCount();
    t.Close();
    return n;
  }
  // Takes the pointers as they are at the moment of the call. A test that needs receivables must
  // set the member first; otherwise it stays null.
  TBatchTables::TTables Tables() {
    TBatchTables::TTables t;
    t.Fixed = &modules->SistemaFiles.FX_FIXED;
    t.Receivables = receivables;
    return t;
  }
  nuxtor::TNUXTORTable* receivables = nullptr;
};

TEST_F(BatchPreliminaryTest, AStoredPreliminaryIsReadBackWithItsAmountsAndEmptiedForANewRun) {
  AddDocument("C0001", true, {{"2", "100", "116"}});
  AddDocument("C0002", false, {{"1", "50", "58"}, {"3", "10", "11.60"}});
  nuxtor::TNUXTORTable& cxc = Open("Scuentasxcobrar");
  // An open balance of 30 under transaction type 6 for C0002, expected back as that customer's
  // Adelantos.
  Add(cxc, [](nuxtor::TNUXTORTable& r) {
    r.FieldByName("FCC_CODIGO")->SetAsString("C0002");
    r.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(6);
    r.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(C("30"));
  });
  receivables = &cxc;
  std::vector<TRegFactLote> list;
  {
    // The block ends the life of the preliminary and its readers before the tables are counted
    // through ordinary opens below.
    nuxtor::TNUXTORTable& customers = Open("Sclientes");
    TBatchPreliminary preliminary(*modules);
    TBatchTables reads(Tables());
    ASSERT_EQ(preliminary.Load(reads, customers, "1", true, list),
              TBatchPreliminary::TState::Stored);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Codigo, "C0001");
    EXPECT_EQ(list[0].Items, 1);
    // 2 × 100 = 200; with the sale price it would be 232.
    EXPECT_EQ(list[0].MontoNeto, C("200")) << "exempt: the price after discount";
    EXPECT_EQ(list[1].Items, 2);
    EXPECT_EQ(list[1].MontoNeto, C("92.80")) << "58.00 + 3 x 11.60";
    EXPECT_FALSE(list[1].EsImportado);
    EXPECT_EQ(list[1].Adelantos, C("30"));
    // A successful Load keeps hold of the tables, so Headers() and Lines() can be used until
    // Release or a Load that finds nothing.
    EXPECT_TRUE(preliminary.Taken());
    EXPECT_FALSE(preliminary.AllPosted());
    // Taking tables that are already held and full succeeds and empties them, which is how a new
    // run starts from nothing.
    ASSERT_TRUE(preliminary.Take());
    EXPECT_EQ(preliminary.Headers().RecordCount(), 0);
    EXPECT_EQ(preliminary.Lines().RecordCount(), 0);
    preliminary.Release();
    // The list still holds the two rows of the first Load; what counts here is the state, None,
    // for tables that exist but are empty.
    EXPECT_EQ(preliminary.Load(reads, customers, "1", true, list),
              TBatchPreliminary::TState::None);
    EXPECT_FALSE(preliminary.Taken()) << "no preliminary: the tables are let go";
  }
  EXPECT_EQ(Count("SFactLote"), 0);
  EXPECT_EQ(Count("SDetalleLote"), 0);
  // Neither loading, emptying nor finding nothing may ask or tell the user anything.
  EXPECT_TRUE(prompts.empty());
}

// Two headers and three lines make five deletes. A failure at each of them in turn must bring back
// the rows already deleted, in both tables.
TEST_F(BatchPreliminaryTest, EmptyingDeletesBothTablesOrNeither) {
  AddDocument("C0001", true, {{"2", "100", "116"}});
  AddDocument("C0002", false, {{"1", "50", "58"}, {"3", "10", "11.60"}});
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  TBatchPreliminary preliminary(*modules);
  TBatchTables reads(Tables());
  std::vector<TRegFactLote> list;
  ASSERT_EQ(preliminary.Load(reads, customers, "1", false, list), TBatchPreliminary::TState::Stored);
  {
    // One counter covers both tables, so k runs on from one table's deletes to the other's.
    kelvo_test::TWriteFaults faults({&preliminary.Headers(), &preliminary.Lines()});
    for (int k = 1; k <= 5; ++k) {
      SCOPED_TRACE(k);
      faults.FailAt(k);
      EXPECT_THROW(preliminary.Empty(), std::runtime_error);
      // With k = 5 four deletes have gone through before the failure, and still all 2 + 3 rows
      // must be there.
      EXPECT_EQ(preliminary.Headers().RecordCount(), 2);
      EXPECT_EQ(preliminary.Lines().RecordCount(), 3);
    }
    // Zero switches the fault off; the same object, after five failed attempts, must then be able
    // to empty the tables.
    faults.FailAt(0);
    preliminary.Empty();
  }
  EXPECT_EQ(preliminary.Headers().RecordCount(), 0);
  EXPECT_EQ(preliminary.Lines().RecordCount(), 0);
}

// Inserts, deletes and modifies a line, and after each step checks that the review row's amount
// has moved by exactly that line's amount.
TEST_F(BatchPreliminaryTest, ReviewedLinesAreWrittenAtOnceAndMoveTheirCustomersAmount) {
  AddDocument("C0001", true, {{"2", "100", "116"}});
  AddDocument("C0002", false, {{"1", "50", "58"}});
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  TBatchPreliminary preliminary(*modules);
  TBatchTables reads(Tables());
  std::vector<TRegFactLote> list;
  ASSERT_EQ(preliminary.Load(reads, customers, "1", false, list), TBatchPreliminary::TState::Stored);
  nuxtor::TNUXTORTable& d = preliminary.Lines();
  // A reference into the list, as is the one to C0002 below: the list must not grow or be loaded
  // again while they are in use.
  TRegFactLote& exempt = list[0];
  ASSERT_EQ(exempt.MontoNeto, C("200"));

  // An exempt customer's new line: 2 x 10.00, no tax.
  TPreliminaryEdit panel({C("16"), true, true}, {Currency(), true, false});
  panel.SetCantidad(C("2"));
  panel.SetPrecio(C("10"));
  panel.Impuesto1 = Currency();  // exempt: the tax row is not shown
  // Comes after SetPrecio, which works out the prices, and after the tax is cleared: the total is
  // then the bare 10.00.
  panel.Total = panel.PrecioConDescuento;
  TInsertedLine line;
  line.Codigo = "P0002";
  line.Descripcion = "Arroz blanco 1 kg";
  line.Linea = 2;
  // Stores the line and updates the review row passed to it: 200 + 2 × 10 = 220, and one item
  // more.
  InsertRow(d, panel, line, exempt);
  EXPECT_EQ(exempt.MontoNeto, C("220"));
  EXPECT_EQ(exempt.Items, 2);
  // Ordered by customer and limited to C0001, the last row is the one just inserted.
  d.SetIndexName("FDI_CLIENTE");
  d.SetRange({nuxtor::Variant("C0001")}, {nuxtor::Variant("C0001")});
  d.Last();
  EXPECT_EQ(d.FieldByName("FDI_TIPOOPERACION")->AsInteger(), 11);
  // Inserted lines carry PENDIENTE, unlike the stored lines of this fixture, which carry
  // PRELIMINAR.
  EXPECT_EQ(d.FieldByName("FDI_DOCUMENTO")->AsString(), "PENDIENTE");
  EXPECT_EQ(d.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString(), "C0001");
  EXPECT_EQ(d.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency(), C("10"));
  EXPECT_EQ(d.FieldByName("FDI_MONTOIMPUESTO1")->AsCurrency(), Currency());
  // The autoincrement value identifies the row for DeleteRow; code and line number would not have
  // to be unique.
  const int32_t inserted = d.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
  d.CancelRange();
  // The last argument is the amount the line had contributed: 220 - 20 = 200.
  ASSERT_TRUE(DeleteRow(d, exempt, inserted, C("20")));
  EXPECT_EQ(exempt.MontoNeto, C("200"));
  EXPECT_EQ(exempt.Items, 1);
  // Deleting the same row a second time reports false instead of failing or taking some other row.
  EXPECT_FALSE(DeleteRow(d, exempt, inserted, C("20"))) << "gone";

  // C0002's line: 2 x 60.00 + 16 %; its edited description is stored too.
  TRegFactLote& taxed = list[1];
  ASSERT_EQ(taxed.MontoNeto, C("58"));
  d.SetIndexName("FDI_CLIENTE");
  d.SetRange({nuxtor::Variant("C0002")}, {nuxtor::Variant("C0002")});
  // WriteModifiedRow gets no key, so the cursor must stand on the line to change before the call.
  d.First();
  TPreliminaryEdit edit({C("16"), true, true}, {Currency(), true, false});
  edit.SetCantidad(C("2"));
  edit.SetPrecio(C("60"));
  // The old line amount goes out and the new one comes in: 58 - 58 + 2 × 69.60 = 139.20.
  WriteModifiedRow(d, edit, "?Servicio especial", "", C("58"), taxed);
  EXPECT_EQ(taxed.MontoNeto, C("139.20"));
  d.First();
  // 60.00 plus 16 % is 69.60; the price is stored per unit, while the review row holds the amount
  // for both.
  EXPECT_EQ(d.FieldByName("FDI_PRECIODEVENTA")->AsCurrency(), C("69.60"));
  EXPECT_EQ(d.FieldByName("FDI_MEMODETALLE")->AsString(), "?Servicio especial");
  d.CancelRange();
}

// The preliminary tables taken by a second station, held until told.
KELVO_SCENARIO(preliminary_held) {
  ChildCompany child(args.at(0));
  TBatchPreliminary preliminary(*child.modules);
  // Exit code 1 without a word, so the parent's check for "held" fails at once instead of waiting.
  if (!preliminary.Take()) return 1;
  // The parent blocks on this line, so it goes on only when the tables are really taken.
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  return 0;
}

// "&Eliminar" in a second station that is killed at its k-th delete.
KELVO_SCENARIO(preliminary_empty_killed) {
  ChildCompany child(args.at(0));
  TKelvoDataModules& m = *child.modules;
  // Load reads the fixed charges and the customers through these modules, so both groups of files
  // are opened first.
  m.SistemaFiles.SistemaOpenFiles();
  m.ClientesFiles.ClientesOpenFiles(false);
  TBatchTables::TTables t;
  t.Fixed = &m.SistemaFiles.FX_FIXED;
  TBatchTables reads(t);
  std::vector<TRegFactLote> list;
  TBatchPreliminary preliminary(m);
  if (preliminary.Load(reads, m.ClientesFiles.FC_CLIENTE, "1", false, list) != TBatchPreliminary::TState::Stored)
    return 1;
  const int at = std::stoi(args.at(1));
  int deletes = 0;
  // Runs before a delete, so when it stops at the k-th one, k - 1 deletes are done and the
  // transaction is still open.
  auto hold = [&](nuxtor::TDataSet&) {
    if (++deletes != at) return;
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  // Both handlers are copies, but they capture the same counter by reference, so deletes are
  // numbered across the two tables.
  preliminary.Headers().BeforeDelete = hold;
  preliminary.Lines().BeforeDelete = hold;
  preliminary.Empty();
  return 0;
}

// Kills the other station before the first, the middle and the last of the five deletes; on
// reopening, both tables must be as they were.
TEST_F(BatchPreliminaryTest, AKilledDeletionLeavesBothTablesWhole) {
  AddDocument("C0001", true, {{"2", "100", "116"}});
  AddDocument("C0002", false, {{"1", "50", "58"}, {"3", "10", "11.60"}});
  for (int k : {1, 3, 5}) {
    SCOPED_TRACE(k);
    // This station lets go of the company while the other one deletes.
    for (auto& table : tables) table->Close();
    tables.clear();
    modules.reset();
    // Tables, modules and default components are let go in this order, so nothing in this process
    // holds the company open while the child needs it.
    nuxtor::FreeDefaultComponents();
    {
      kelvo_test::ScenarioProcess child("preliminary_empty_killed", {folder, std::to_string(k)});
      const std::string said = child.ReadLine();
      // Anything but "held" means the child ended or failed early; its exit code is added to the
      // message, since the child itself says no more.
      if (said != "held") {
        ADD_FAILURE() << "child said '" << said << "', exit " << child.Wait();
        return;
      }
      ::kill(child.Pid(), SIGKILL);
      // The process must be gone before the company is opened again, or it might still hold its
      // files.
      child.Wait();
    }
    modules = std::make_unique<TKelvoDataModules>(terminator);
    // The counts after this reopening show what is left of the interrupted deletion: none of it,
    // even with four rows already deleted.
    ConnectCompany(*modules);
    EXPECT_EQ(Count("SFactLote"), 2);
    EXPECT_EQ(Count("SDetalleLote"), 3);
  }
}

TEST_F(BatchPreliminaryTest, TablesHeldByAnotherStationOrMissingAreRefused) {
  kelvo_test::ScenarioProcess child("preliminary_held", {folder});
  // Waiting for the word first makes sure that the refusal below comes from the child's hold and
  // not from chance timing.
  ASSERT_EQ(child.ReadLine(), "held");
  TBatchPreliminary preliminary(*modules);
  EXPECT_FALSE(preliminary.Take());
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  TBatchTables reads(Tables());
  std::vector<TRegFactLote> list;
  EXPECT_EQ(preliminary.Load(reads, customers, "1", false, list), TBatchPreliminary::TState::InUse);
  // Take and Load each show the message once.
  EXPECT_EQ(prompts, (std::vector<std::string>{TBatchPreliminary::kEnUso, TBatchPreliminary::kEnUso}));
  child.SendLine("go");
  // The child gives up the tables by ending, so its exit is awaited before the next Take.
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(preliminary.Take()) << "free again";
  // The tables are let go before their files are deleted underneath.
  preliminary.Release();

  prompts.clear();
  const TKelvoSettings& s = Settings();
  // Names are tried in upper and lower case because file names may be case-sensitive; remove does
  // not complain about one that is not there.
  for (const char* extension : {".dat", ".idx", ".DAT", ".IDX", ".blb", ".BLB"})
    std::filesystem::remove(ResolvePath(s.DATABASEPATH + s.DATAPATH + "SDetalleLote" + extension));
  EXPECT_FALSE(preliminary.Take());
  EXPECT_EQ(prompts, std::vector<std::string>{"El preliminar no puede ser ejecutado. El archivo SDetalleLote" +
                                              s.EXTDATOS + "\npara procesos preliminares no se encuentra instalado."});
  // A missing file counts as no preliminary, not as one in use.
  EXPECT_EQ(preliminary.Load(reads, customers, "1", false, list), TBatchPreliminary::TState::None);
}

}  // namespace
