// Annulling open purchase documents, display-free, on a copied demo
// company: a supplier delivery note (regular and detailed units, serials, a
// warehouse without a stock row, stock driven below zero) and a purchase
// order (on-order quantities, detailed units converted), every changed row
// read back; a document changed meanwhile; a failure and a kill at every
// write and every commit step. Amounts worked out by hand from the demo's
// stock (P0001 120, P0002 80, P0003 45, P0004 30, P0005 60 in warehouse 1).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "inquiry/documents/purchase_void.h"
#include "tests/inquiry_documents/purchase_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::TNUXTORTable;

class PurchaseVoidTest : public PurchaseTest {
 protected:
  // The delivery note of the tests; its key.
  int32_t AddNote() {
    const int32_t note = AddDocument(_NEntregaCompras, "NP-1",
                                     {{"P0001", "10", "10"},
                                      {"P0003", "6", "6", 1, true},
                                      {"P0005", "70", "70"},
                                      {"P0004", "2", "2", 9},
                                      {"P0002", "2", "2", 1, false, "0", 77}});
    AddSerial("P0002", "S1", 2, 77, note);
    AddSerial("P0002", "S2", 2, 77, note);
    AddSerial("P0002", "S1", 9, 5, 999, false);  // the row it came from
    return note;
  }
  int32_t AddOrder() {
    SetFixed("P0001", "FX_EXISTENCIAORDENCOMPRA", "3");
    SetStock("P0001", "FT_EXISTENCIAORDENCOMPRA", "3");
    SetFixed("P0003", "FX_EXISTENCIAORDENCOMPRA", "10");
    SetStock("P0003", "FT_EXISTENCIAORDENCOMPRA", "10");
    SetFixed("P0002", "FX_EXISTENCIAORDENCOMPRA", "4");
    return AddDocument(_OrdenCompra, "OC-1",
                       {{"P0001", "5", "5"}, {"P0003", "12", "12", 1, true, "6"}, {"P0002", "9", "9", 1, true, "0"}});
  }
  TAnulacion Void(int32_t row) {
    TPurchaseVoid purchase_void(*modules);
    return purchase_void.AnularTransaccion(row);
  }
};

TEST_F(PurchaseVoidTest, ADeliveryNoteTakesItsUnitsAndSerialsBackOut) {
  // P0003's loose units: 4 of an opened package and the note's 6.
  SetFixed("P0003", "FX_EXISTENCIADETALLADA", "10");
  SetStock("P0003", "FT_EXISTENCIADETALLADA", "10");
  const int32_t note = AddNote();
  ASSERT_EQ(Void(note), TAnulacion::Anulada);

  struct TCase {
    const char* Code;
    const char* Field;
    const char* Expected;
  };
  const TCase cases[] = {
      {"P0001", "FX_EXISTENCIA", "110"},         {"P0001", "FT_EXISTENCIA", "110"},
      {"P0003", "FX_EXISTENCIADETALLADA", "4"},  {"P0003", "FT_EXISTENCIADETALLADA", "4"},
      {"P0003", "FX_EXISTENCIA", "45"},          {"P0003", "FT_EXISTENCIA", "45"},
      // The total is the sum of the warehouse rows: below 0 with them, and
      // untouched by a line whose warehouse row is missing.
      {"P0005", "FX_EXISTENCIA", "-10"},         {"P0005", "FT_EXISTENCIA", "-10"},
      {"P0004", "FX_EXISTENCIA", "30"},          {"P0004", "FT_EXISTENCIA", "30"},
      {"P0002", "FX_EXISTENCIA", "78"},          {"P0002", "FT_EXISTENCIA", "78"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + c.Field);
    const Currency value = std::string(c.Field).starts_with("FX") ? Fixed(c.Code, c.Field) : Stock(c.Code, c.Field);
    EXPECT_EQ(value, Curr(c.Expected));
  }
  EXPECT_EQ(SerialRows("S1"), (std::vector<std::pair<int, bool>>{{15, true}}));
  EXPECT_TRUE(SerialRows("S2").empty());
  EXPECT_EQ(LineStatus(note), std::vector<int>(5, 5));
  EXPECT_EQ(HeaderStatus(note), 5);
}

TEST_F(PurchaseVoidTest, AnOrderGivesBackItsOnOrderQuantitiesNeverBelowZero) {
  const int32_t order = AddOrder();
  ASSERT_EQ(Void(order), TAnulacion::Anulada);
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIAORDENCOMPRA"), Curr("0"));  // 3 - 5
  EXPECT_EQ(Stock("P0001", "FT_EXISTENCIAORDENCOMPRA"), Curr("0"));
  EXPECT_EQ(Fixed("P0003", "FX_EXISTENCIAORDENCOMPRA"), Curr("8"));  // 12 detailed ÷ 6 a unit
  EXPECT_EQ(Stock("P0003", "FT_EXISTENCIAORDENCOMPRA"), Curr("8"));
  EXPECT_EQ(Fixed("P0002", "FX_EXISTENCIAORDENCOMPRA"), Curr("4"));  // capacity 0: nothing
  EXPECT_EQ(Fixed("P0001", "FX_EXISTENCIA"), Curr("120"));
  EXPECT_EQ(LineStatus(order), std::vector<int>(3, 5));
  EXPECT_EQ(HeaderStatus(order), 5);
}

TEST_F(PurchaseVoidTest, ADocumentChangedOrGoneMeanwhileChangesNothing) {
  const int32_t received = AddDocument(_NEntregaCompras, "NP-2", {{"P0001", "3", "3"}}, 1);
  const int32_t hidden = AddDocument(_OrdenCompra, "OC-2", {{"P0001", "3", "3"}});
  ASSERT_TRUE(header.FindKey({nuxtor::Variant(hidden)}));
  header.Edit();
  header.FieldByName("FTI_VISIBLE")->SetAsBoolean(false);
  header.Post();
  const auto before = Snapshot();
  EXPECT_EQ(Void(received), TAnulacion::Cambiada);
  EXPECT_EQ(Void(hidden), TAnulacion::Cambiada);
  EXPECT_EQ(Void(999999), TAnulacion::NoEncontrada);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PurchaseVoidTest, AFailureAtAnyWriteLeavesEveryTableAsItWas) {
  for (const int32_t row : {AddNote(), AddOrder()}) {
    SCOPED_TRACE(row);
    TPurchaseVoid purchase_void(*modules);
    kelvo_test::TWriteFaults faults(purchase_void.WrittenTables());
    const auto before = Snapshot();
    int k = 1;
    for (;; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      faults.FailAt(k);
      try {
        purchase_void.AnularTransaccion(row);
        break;
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kelvo_test::TWriteFaults::kFailure);
      }
      EXPECT_EQ(Snapshot(), before);
      ASSERT_LT(k, 100);
    }
    EXPECT_GT(k, 4);
    EXPECT_EQ(HeaderStatus(row), 5);  // the last run went through
  }
}

// The child annuls the document args[1] of the company args[0]: killed at
// the write args[2] (mode "write") or at the commit step args[2].
KELVO_SCENARIO(purchase_void_killed_at) {
  ChildCompany company(args.at(0));
  TPurchaseVoid purchase_void(*company.modules);
  const int at = std::stoi(args.back());
  int writes = 0;
  const auto kill_at_write = [&](nuxtor::TDataSet&) {
    if (++writes == at) ::kill(::getpid(), SIGKILL);
  };
  if (args.at(1) == "write") {
    for (TNUXTORTable* table : purchase_void.WrittenTables()) {
      table->BeforePost = kill_at_write;
      table->BeforeDelete = kill_at_write;
    }
  } else {
    kelvo_test::KillAtCommitStep(at);
  }
  return purchase_void.AnularTransaccion(std::stoi(args.at(2))) == TAnulacion::Anulada ? 0 : 1;
}

TEST_F(PurchaseVoidTest, AChildKilledAtEveryWriteOrCommitStepLeavesAllOrNothing) {
  namespace fs = std::filesystem;
  const int32_t first = AddNote();
  const int32_t second = AddNote();
  CloseTables();
  modules.reset();
  const std::string pristine = dir.File("before-void");
  fs::copy(folder, pristine, fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(folder);
    fs::copy(pristine, folder, fs::copy_options::recursive);
  };
  const auto snapshot = [&] {
    CreateModules();
    ConnectCompany(*modules);
    auto rows = Snapshot();
    modules.reset();
    return rows;
  };
  // Each write killed: nothing of it, as a second process finds the tables.
  const auto nothing = snapshot();
  {
    kelvo_test::ScenarioServer children("purchase_void_killed_at");
    int at = 1;
    for (;; ++at) {
      SCOPED_TRACE("killed at write " + std::to_string(at));
      restore();
      const int status = children.Run({folder, "write", std::to_string(first), std::to_string(at)});
      if (status == 0) break;
      ASSERT_EQ(status, 128 + SIGKILL);
      EXPECT_EQ(snapshot(), nothing);
      ASSERT_LT(at, 200);
    }
    EXPECT_GT(at, 10);
    EXPECT_NE(snapshot(), nothing);  // the child left unkilled annulled it
  }
  restore();
  fs::remove_all(pristine);
  CreateModules();
  ConnectCompany(*modules);
  // Each commit step killed: nothing or all of it.
  EXPECT_GE(KillAtEveryCommitStep("purchase_void_killed_at", {"commit", std::to_string(second)},
                                  {"SFixed" + Settings().PREFIJOINV, "SinvDep" + Settings().PREFIJOINV}),
            5);
  OpenTables();
}

}  // namespace
