// A category's matrix as the clerk edits it, and its axes written to and
// read back from the category row byte for byte.
#include "inventory/editors/matrix_axes.h"

#include <gtest/gtest.h>

#include "tests/inventory_editors/editors_fixture.h"

namespace {

using Values = std::vector<std::string>;

TEST(MatrixAxesModelTest, ValuesAddedFoundAndRemoved) {
  MatrixAxesModel model;
  EXPECT_EQ(model.Titles[0], "Tallas");
  EXPECT_EQ(model.Titles[1], "Colores");
  EXPECT_TRUE(model.Incluir(0, "m,l"));
  EXPECT_FALSE(model.Incluir(0, "ML"));  // the same value, case aside
  EXPECT_EQ(model.Values(0), (Values{"ml"}));
  model.Enter(0, "S");
  model.Enter(0, "ml");  // existing: only selected
  EXPECT_EQ(model.Values(0), (Values{"ml", "S"}));
  EXPECT_EQ(model.Selected[0], 0);
  model._Modify = true;
  model.Enter(0, "s");  // existing, removals free: removed
  EXPECT_EQ(model.Values(0), (Values{"ml"}));
  model.Incluir(1, "rojo");
  model.Incluir(1, "Azul");
  model.Ordenar();
  EXPECT_EQ(model.Values(1), (Values{"Azul", "rojo"}));
}

class MatrixAxesTableTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    categories = &Open("Scategoria" + Settings().PREFIJOINV);
    Add(*categories, [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FD_CODIGO")->SetAsString("ROPA");
      t.FieldByName("FD_DESCRIPCION")->SetAsString("Ropa");
      t.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(2);
    });
  }
  void Row() { ASSERT_TRUE(categories->FindKey({nuxtor::Variant("ROPA")})); }
  void Save(const MatrixAxesModel& model) {
    Row();
    categories->Edit();
    model.SaveData(*categories);
    categories->Post();
  }
  std::string Field(const char* name) {
    Row();
    return categories->FieldByName(name)->AsString();
  }
  nuxtor::TNUXTORTable* categories = nullptr;
};

TEST_F(MatrixAxesTableTest, SavedAxesAreTheStoredBytes) {
  MatrixAxesModel model;
  model.HasShow = true;
  for (const char* size : {"S", "M", "L"}) model.Incluir(0, size);
  model.Incluir(1, "Niño");
  Save(model);
  EXPECT_EQ(Field("FD_TALLAS_EJEX"), "3");
  EXPECT_EQ(Field("FD_DETALLE_EJEX"), std::string("\x53\x0D\x0A\x4D\x0D\x0A\x4C\x0D\x0A"));
  EXPECT_EQ(Field("FD_DETALLE_EJEY"), std::string("\x4E\x69\xF1\x6F\x0D\x0A"));
  EXPECT_EQ(Field("FD_TALLAS_DESCRX"), "Tallas");

  // Loaded again without free removals: a stored value stays, a new one goes.
  MatrixAxesModel again;
  Row();
  again.LoadData(*categories);
  EXPECT_EQ(again.Values(0), (Values{"S", "M", "L"}));
  EXPECT_EQ(again.Values(1), (Values{"Niño"}));
  again.Selected[0] = 1;
  EXPECT_EQ(again.Borrar(0), 4);
  again.Incluir(0, "XL");
  again.Selected[0] = 3;
  EXPECT_EQ(again.Borrar(0), 0);
  EXPECT_EQ(again.Values(0), (Values{"S", "M", "L"}));

  // Never shown since cleaned: the stored axes are left as they are.
  again.CleanForm();
  Save(again);
  EXPECT_EQ(Field("FD_TALLAS_EJEX"), "3");
  EXPECT_EQ(Field("FD_DETALLE_EJEY"), std::string("\x4E\x69\xF1\x6F\x0D\x0A"));
}

}  // namespace
