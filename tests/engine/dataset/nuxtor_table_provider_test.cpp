// What the provider layer asks of a table component: its name, default
// order, indexes, key fields, and parameters taken as a range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/db_defs.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/engine/dataset/productos_fixture.h"

namespace nuxtor::table_test {

namespace {

// A missing index becomes readable text, so a failed comparison prints "(none)" instead of
// dereferencing null.
std::string FieldsOf(const std::unique_ptr<TIndexDef>& index) { return index == nullptr ? "(none)" : index->Fields(); }

TEST_F(NuxtorTableTest, TheProviderGetsTheNameOrderIndexesAndKeyFields) {
  auto table = NewTable();
  EXPECT_EQ(table->PSGetTableName(), "productos");
  // An empty command text is ignored and keeps the table name; a real one replaces it, as the end
  // of the test shows.
  table->PSSetCommandText("");
  EXPECT_EQ(table->PSGetTableName(), "productos");
  // Closed, the component has no fields to hold a key.
  EXPECT_EQ(table->PSGetKeyFields(), "");

  table->Open();
  EXPECT_EQ(table->PSGetKeyFields(), "Codigo");
  EXPECT_EQ(FieldsOf(table->PSGetDefaultOrder()), "Codigo");
  table->SetIndexName("PorCategoria");
  EXPECT_EQ(FieldsOf(table->PSGetDefaultOrder()), "Categoria;Codigo");
  // Given fields rather than an index name, the default order is that of the index matching them,
  // with its name and options.
  table->SetIndexFieldNames("Nombre");
  const std::unique_ptr<TIndexDef> by_name = table->PSGetDefaultOrder();
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(by_name->Name(), "PorNombre");
  EXPECT_TRUE(by_name->Options().Contains(ixCaseInsensitive));

  TIndexDefs all(nullptr);
  // An empty option set selects all three indexes; {ixUnique} keeps only those having that option.
  table->PSGetIndexDefs(all, {});
  EXPECT_EQ(all.Count(), 3);
  TIndexDefs unique(nullptr);
  table->PSGetIndexDefs(unique, {ixUnique});
  ASSERT_EQ(unique.Count(), 1);
  EXPECT_EQ(unique.Items(0)->Fields(), "Codigo");

  table->Close();
  table->PSSetCommandText("lineas");
  EXPECT_EQ(table->PSGetTableName(), "lineas");
}

TEST_F(NuxtorTableTest, ProviderParametersBecomeARangeAndNoneCancelIt) {
  auto table = NewTable();
  table->SetIndexName("PorCategoria");
  TNUXTORParams params;
  // A parameter without a name is matched by position, so this one bounds Categoria, the first
  // field of the index. PSSetParams also opens the table.
  params.CreateParam(ftString, "")->SetAsString("C03");
  table->PSSetParams(params);
  ASSERT_TRUE(table->Active());
  EXPECT_EQ(table->RecordCount(), kRows / 10);
  EXPECT_EQ(Current(*table), "P0003");

  TNUXTORParams named;
  named.CreateParam(ftString, "Precio")->SetAsString("1");  // not a key field: no bound
  // Named parameters are matched by name, so Categoria is bound although it comes second.
  named.CreateParam(ftString, "Categoria")->SetAsString("C07");
  table->PSSetParams(named);
  EXPECT_EQ(table->RecordCount(), kRows / 10);
  EXPECT_EQ(Current(*table), "P0007");

  // An empty list cancels the range left by the previous call.
  table->PSSetParams(TNUXTORParams());
  EXPECT_FALSE(table->Ranged());
  EXPECT_EQ(table->RecordCount(), kRows);
}

}  // namespace

}  // namespace nuxtor::table_test
