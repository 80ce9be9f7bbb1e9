// The associated codes written to the code table of a company: rows no
// longer listed deleted, offers' rows kept, a code taken meanwhile failing
// the save by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "inventory/editors/unique_codes.h"
#include "tests/inventory_editors/editors_fixture.h"

// Stands at global scope beside TCodeRow so that gtest can find it by argument-dependent lookup
// and print readable rows when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TCodeRow& row) {
  return out << row.Code << "|" << row.Producto << "|" << row.Tipo << "|" << row.LoteTalla;
}

namespace {

// Checks what saving a UniqueCodesModel leaves in a real code table. SetUp gives P1 its own code,
// one associated code and an offer's row of type 2, and gives P2 one code. The tests set up a
// model with Prepare, change it or leave it unloaded, call ReloadData on the same table, and read
// the result back sorted through Rows.
class UniqueCodesTableTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    codes = &Open("SCodeBar");
    for (const TCodeRow& row : std::vector<TCodeRow>{
             {"P1", "P1", 0, ""}, {"X1", "P1", 0, ""}, {"OF1", "P1", 2, ""}, {"OTRO", "P2", 0, ""}}) {
      Put(row);
    }
  }
  void Put(const TCodeRow& row) {
    Add(*codes, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FBARRA_CODE")->SetAsString(row.Code);
      t.FieldByName("FBARRA_PRODUCTO")->SetAsString(row.Producto);
      t.FieldByName("FBARRA_TIPO")->SetAsInteger(row.Tipo);
      t.FieldByName("FBARRA_LOTETALLA")->SetAsString(row.LoteTalla);
    });
  }
  void Prepare(UniqueCodesModel& model, uint8_t mode, const char* reference) {
    model.SourceCode = "P1";
    model.SourceReferencia = reference;
    model.TipoInventario = mode;
    // The owner is looked up in the table at each call, so a row put in after Prepare still
    // counts.
    model.OwnerOf = [this](const std::string& code) { return UniqueCodesModel::OwnerIn(*codes, code); };
  }
  // The product's rows by code (the index orders equal products as added).
  std::vector<TCodeRow> Rows(const char* product) {
    std::vector<TCodeRow> rows = UniqueCodesModel::ProductRows(*codes, product);
    std::sort(rows.begin(), rows.end(), [](const TCodeRow& a, const TCodeRow& b) { return a.Code < b.Code; });
    return rows;
  }

  nuxtor::TNUXTORTable* codes = nullptr;
};

TEST_F(UniqueCodesTableTest, ShownListReplacesTheProductsRows) {
  UniqueCodesModel model;
  Prepare(model, 0, "REF1");
  model.Load(Rows("P1"), {});
  model.HasShow = true;
  ASSERT_EQ(model.Lines().size(), 2u);  // OF1 and X1
  ASSERT_EQ(model.Lines()[1].CodeNodo, "X1");
  EXPECT_EQ(model.Borrar(0), kMsgNoEliminable);
  EXPECT_EQ(model.Borrar(1), 0);
  // Codes are compared and stored in capitals: "nuevo" is saved as NUEVO, and "otro" meets P2's
  // OTRO.
  EXPECT_EQ(model.Incluir("nuevo"), "");
  EXPECT_EQ(model.Incluir("otro"), "El código único asociado ya existe para el producto <P2>");
  model.ReloadData(*codes);
  model.ReloadData(*codes);  // a save run again writes the same rows
  EXPECT_EQ(Rows("P1"), (std::vector<TCodeRow>{
                            {"NUEVO", "P1", 0, ""}, {"OF1", "P1", 2, ""}, {"P1", "P1", 0, ""}, {"REF1", "P1", 0, ""}}));
  EXPECT_EQ(Rows("P2"), (std::vector<TCodeRow>{{"OTRO", "P2", 0, ""}}));
}

TEST_F(UniqueCodesTableTest, ACodeTakenMeanwhileFailsTheSaveByName) {
  UniqueCodesModel model;
  Prepare(model, 0, "");
  model.Load(Rows("P1"), {});
  model.HasShow = true;
  EXPECT_EQ(model.Incluir("TOMADO"), "");
  // Put in after Incluir accepted the code, so only the save can find the conflict.
  Put({"TOMADO", "P3", 0, ""});
  try {
    model.ReloadData(*codes);
    FAIL() << "the save went through";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("TOMADO"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("<P3>"), std::string::npos) << error.what();
  }
}

TEST_F(UniqueCodesTableTest, NeverShownAddsOnlyAMissingReference) {
  UniqueCodesModel model;
  Prepare(model, 0, "REF9");
  // Load was not called and HasShow is not set, so the empty list must not be taken for a deletion
  // of X1.
  model.ReloadData(*codes);
  EXPECT_EQ(Rows("P1"), (std::vector<TCodeRow>{
                            {"OF1", "P1", 2, ""}, {"P1", "P1", 0, ""}, {"REF9", "P1", 0, ""}, {"X1", "P1", 0, ""}}));
}

TEST_F(UniqueCodesTableTest, ALotsCodeChangedIsDeletedAndInsertedWithItsLot) {
  Put({"LX", "P1", 0, "L1"});
  UniqueCodesModel model;
  Prepare(model, 1, "");
  ASSERT_EQ(model.Load(Rows("P1"), {"L1", "L2"}), 0);
  model.HasShow = true;
  EXPECT_EQ(model.EditLine(0, "ly"), "");
  model.Generar();  // L2 gets P1L2
  model.ReloadData(*codes);
  // X1 belongs to no lot, so it is no line here and the save drops it; OF1 stays as an offer's
  // row.
  EXPECT_EQ(Rows("P1"), (std::vector<TCodeRow>{
                            {"LY", "P1", 0, "L1"}, {"OF1", "P1", 2, ""}, {"P1", "P1", 0, ""}, {"P1L2", "P1", 0, "L2"}}));
}

}  // namespace
