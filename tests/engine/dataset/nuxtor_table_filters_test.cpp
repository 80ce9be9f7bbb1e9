// TNUXTORTable filters, record search, locate and lookup over the products
// fixture: what each one shows, counts and fires.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/field_classes.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/productos_fixture.h"

namespace nuxtor::table_test {

namespace {

using TablePtr = std::unique_ptr<TNUXTORTable>;

TEST_F(NuxtorTableTest, AnExpressionFilterRestrictsTheRecordsAndEverySetterMovesToTheFirst) {
  TablePtr table = NewTable();
  table->SetFilter("Categoria = 'C01'");
  table->SetFiltered(true);  // closed: only stored
  table->Open();
  EXPECT_EQ(table->RecordCount(), 100);
  EXPECT_EQ(Current(*table), "P0001");
  EXPECT_EQ(table->FilterOptimizeLevel(), foFull);

  table->MoveBy(3);
  ASSERT_EQ(Current(*table), "P0031");
  ResetCounts();
  table->SetFiltered(true);  // its own value still moves to the first record
  EXPECT_EQ(Current(*table), "P0001");
  EXPECT_EQ(before_scroll, 1);
  EXPECT_EQ(after_scroll, 1);

  table->MoveBy(2);
  table->SetFilter("Categoria = 'C01'");  // the same text: no new filter, still the first record
  EXPECT_EQ(Current(*table), "P0001");
  EXPECT_EQ(table->RecordCount(), 100);

  table->SetFilter("Categoria = 'C02' and Precio > 500");
  EXPECT_EQ(table->RecordCount(), 50);
  EXPECT_EQ(Current(*table), "P0502");
  EXPECT_EQ(table->FilterOptimizeLevel(), foPartial);  // only the category is answered by an index

  // A text that does not parse is refused and the filter in effect stays.
  EXPECT_EQ(EngineCodeOf([&] { table->SetFilter("Categoria = = 'C02'"); }), NUXTOR_INVALIDFILTER);
  EXPECT_EQ(table->Filter(), "Categoria = 'C02' and Precio > 500");
  EXPECT_EQ(table->RecordCount(), 50);

  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), kRows);
  EXPECT_EQ(Current(*table), "P0000");
  table->SetFiltered(true);
  EXPECT_EQ(table->RecordCount(), 50);

  // An empty text filters nothing.
  table->SetFilter("");
  EXPECT_EQ(table->RecordCount(), kRows);
}

TEST_F(NuxtorTableTest, FilterOptionsReachTheCursor) {
  struct Case {
    const char* label;
    const char* filter;
    TFilterOptions options;
    int count;
  };
  const std::vector<Case> cases = {
      {"case respected", "Nombre = 'PRODUCTO 0002'", {}, 0},
      {"case ignored", "Nombre = 'PRODUCTO 0002'", {foCaseInsensitive}, 1},
      {"prefix by trailing *", "Codigo = 'P012*'", {}, 10},
      {"no partial compare", "Codigo = 'P012*'", {foNoPartialCompare}, 0},
  };
  TablePtr table = NewTable();
  table->Open();
  table->SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    table->SetFilter("");
    table->SetFilterOptions(c.options);
    table->SetFilter(c.filter);
    EXPECT_EQ(table->RecordCount(), c.count);
  }
  // Options changed alone make a new filter too.
  table->SetFilterOptions({});
  EXPECT_EQ(table->RecordCount(), 10);
}

TEST_F(NuxtorTableTest, AnEventFilterJudgesEachRecordAndAThrowingHandlerDoesNotStopThePass) {
  int handled = 0;
  TApplicationExceptionHandler previous = SetApplicationExceptionHandler([&](const std::exception&) { ++handled; });
  TablePtr table = NewTable();
  table->Open();
  // Rows ending in 5 pass; on P0105 the handler refuses, then throws: the
  // refusal stands and the pass goes on.
  table->SetOnFilterRecord([](TDataSet& dataset, bool& accept) {
    const std::string code = dataset.FieldByName("Codigo")->AsString();
    accept = code.back() == '5';
    if (code == "P0105") {
      accept = false;
      throw std::runtime_error("fallo del filtro");
    }
  });
  EXPECT_EQ(table->RecordCount(), kRows);  // stored only while unfiltered
  table->SetFiltered(true);
  EXPECT_EQ(table->RecordCount(), 99);
  EXPECT_GE(handled, 1);
  EXPECT_EQ(Current(*table), "P0005");
  // With an expression filter both must pass.
  table->SetFilter("Categoria = 'C05' and Precio < 100");
  EXPECT_EQ(table->RecordCount(), 10);
  table->SetOnFilterRecord(nullptr);
  EXPECT_EQ(table->RecordCount(), 10);
  table->SetFilter("");
  EXPECT_EQ(table->RecordCount(), kRows);
  SetApplicationExceptionHandler(previous);
}

TEST_F(NuxtorTableTest, FindFirstAndNextApplyAFilterTextForTheSearchOnly) {
  TablePtr table = NewTable();
  table->Open();
  table->SetFilter("Categoria = 'C03'");
  ResetCounts();
  ASSERT_TRUE(table->FindFirst());
  EXPECT_EQ(Current(*table), "P0003");
  EXPECT_EQ(before_scroll, 1);
  EXPECT_EQ(after_scroll, 1);
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), kRows);
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(Current(*table), "P0013");
  // Unfiltered browsing goes on from the found record.
  table->Next();
  EXPECT_EQ(Current(*table), "P0014");

  // From a record outside the filter: the next and prior matches around it.
  table->First();
  table->MoveBy(25);
  ASSERT_EQ(Current(*table), "P0025");
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(Current(*table), "P0033");
  table->MoveBy(2);
  ASSERT_TRUE(table->FindPrior());
  EXPECT_EQ(Current(*table), "P0033");
  ASSERT_TRUE(table->FindLast());
  EXPECT_EQ(Current(*table), "P0993");

  ResetCounts();
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(Current(*table), "P0993");
  EXPECT_EQ(before_scroll, 1);
  EXPECT_EQ(after_scroll, 0);

  // On a filtered table the search follows the filter in effect.
  table->SetFiltered(true);
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(Current(*table), "P0013");
  EXPECT_EQ(table->RecordCount(), 100);
}

TEST_F(NuxtorTableTest, LocateHandsFieldsValuesAndOptionsToTheCursor) {
  {
    TablePtr table = NewTable();
    table->Open();
    table->Append();
    table->FieldByName("Codigo")->SetAsString("Z0001");
    table->FieldByName("Categoria")->SetAsString("C99");
    table->FieldByName("Nombre")->SetAsString("Niño feliz");
    table->Post();
  }
  struct Case {
    const char* label;
    const char* fields;
    Variant values;
    TLocateOptions options;
    bool found;
    const char* current;  // the start record when not found
  };
  const std::vector<Case> cases = {
      {"one field", "Codigo", Variant("P0500"), {}, true, "P0500"},
      {"missing", "Codigo", Variant("P5000"), {}, false, "P0007"},
      {"two fields", "Categoria;Codigo", Variant::Array({Variant("C03"), Variant("P0013")}), {}, true, "P0013"},
      {"second field against null", "Categoria;Codigo", Variant("C03"), {}, false, "P0007"},
      {"case-insensitive", "Nombre", Variant("PRODUCTO 0042"), {loCaseInsensitive}, true, "P0042"},
      {"partial text", "Codigo", Variant("P012"), {loPartialKey}, true, "P0120"},
      {"partial off: exact", "Codigo", Variant("P012"), {}, false, "P0007"},
      // Three characters of the stored text, not the four UTF-8 bytes.
      {"partial non-ASCII", "Nombre", Variant("Niñ"), {loCaseInsensitive, loPartialKey}, true, "Z0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TablePtr table = NewTable();
    table->Open();
    table->MoveBy(7);
    ResetCounts();
    EXPECT_EQ(table->Locate(c.fields, c.values, c.options), c.found);
    EXPECT_EQ(Current(*table), c.current);
    EXPECT_EQ(before_scroll, 1);
    EXPECT_EQ(after_scroll, c.found ? 1 : 0);
    EXPECT_EQ(table->RecordCount(), kRows + 1);
  }
}

TEST_F(NuxtorTableTest, LocateRefusesWhatItCannotSearch) {
  TablePtr table = NewTable();
  table->Open();
  std::string many = "Codigo";
  for (int i = 0; i < 128; ++i) many += ";Codigo";
  EXPECT_EQ(DatabaseErrorOf([&] { table->Locate(many, Variant("P0001")); }), std::string(kTooManyLocateFieldsText));
  EXPECT_EQ(DatabaseErrorOf([&] { table->Locate("", Variant("P0001")); }), std::string(kNoLocateFieldsText));
  EXPECT_EQ(DatabaseErrorOf([&] { table->Locate("Nada", Variant("P0001")); }), "Field 'Nada' not found");
  EXPECT_EQ(DatabaseErrorOf([&] {
              TNUXTORTable closed;
              closed.Locate("Codigo", Variant("P0001"));
            }),
            std::string(kDataSetClosedText));
}

TEST_F(NuxtorTableTest, LookupReadsTheMatchWithoutMovingTheRecordShown) {
  TablePtr table = NewTable();
  table->Open();
  table->MoveBy(7);
  ResetCounts();
  const Variant both = table->Lookup("Codigo", Variant("P0042"), "Nombre;Categoria");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.Items()[0].AsString(), "producto 0042");
  EXPECT_EQ(both.Items()[1].AsString(), "C02");
  EXPECT_EQ(table->Lookup("Codigo", Variant("P0043"), "Nombre").AsString(), "PRODUCTO 0043");
  EXPECT_TRUE(table->Lookup("Codigo", Variant("P9999"), "Nombre").IsNull());
  EXPECT_EQ(Current(*table), "P0007");
  EXPECT_EQ(before_scroll + after_scroll, 0);
  table->Next();
  EXPECT_EQ(Current(*table), "P0008");
}

TEST_F(NuxtorTableTest, RangeAndFiltersSavedAwayComeBackWhenRestored) {
  TablePtr table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetRange({"C04"}, {"C04"});
  table->SetFilter("Precio < 500");
  table->SetFiltered(true);
  ASSERT_EQ(table->RecordCount(), 50);

  table->SaveRangeAndFilterData();
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->Filter(), "");
  EXPECT_EQ(table->KeyBuffer(kiRangeStart).Modified, false);
  table->ClearRangeAndFilterData();
  EXPECT_FALSE(table->Ranged());

  table->RestoreRangeAndFilterData();
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(table->Filter(), "Precio < 500");
  EXPECT_TRUE(table->Ranged());
  table->First();
  EXPECT_EQ(table->RecordCount(), 50);
  EXPECT_EQ(Current(*table), "P0004");
}

// Lines whose "Producto" lookup field names the product of their document
// code; the products table is the lookup dataset.
TEST_F(NuxtorTableTest, LookupFieldsTakeTheirValueWhenTheRecordIsCalculated) {
  CreateLineas(*database->Handle());
  auto products = NewTable();
  TNUXTORTable lines;
  lines.SetDatabaseName("Prueba");
  lines.SetTableName("lineas");
  auto* document = new TStringField(&lines);
  document->SetSize(10);
  document->SetFieldName("Documento");
  document->SetDataSet(&lines);
  auto* line = new TIntegerField(&lines);
  line->SetFieldName("Linea");
  line->SetDataSet(&lines);
  auto* product = new TStringField(&lines);
  product->SetSize(30);
  product->SetFieldName("Producto");
  product->SetFieldKind(fkLookup);
  product->SetDataSet(&lines);
  product->SetKeyFields("Documento");
  product->SetLookupKeyFields("Codigo");
  EXPECT_EQ(DatabaseErrorOf([&] { lines.Open(); }), "Lookup information for field 'Producto' is incomplete");
  product->SetLookupDataSet(products.get());
  product->SetLookupResultField("Nombre");

  lines.Open();  // opens the lookup dataset too
  ASSERT_TRUE(products->Active());
  products->MoveBy(5);
  for (const char* code : {"P0042", "P0043", "X0001"}) {
    lines.Append();
    document->SetAsString(code);
    line->SetAsInteger(1);
    lines.Post();
  }
  lines.First();
  EXPECT_EQ(product->AsString(), "producto 0042");
  lines.Next();
  EXPECT_EQ(product->AsString(), "PRODUCTO 0043");
  lines.Next();
  EXPECT_TRUE(product->IsNull());  // no such product

  // A key changed while editing reads the new product at once.
  lines.Edit();
  document->SetAsString("P0100");
  EXPECT_EQ(product->AsString(), "producto 0100");
  lines.Cancel();
  EXPECT_TRUE(product->IsNull());
  EXPECT_EQ(Current(*products), "P0005");  // the products table never moved

  // A lookup dataset that goes away is forgotten, not read.
  lines.Close();
  products.reset();
  EXPECT_EQ(product->LookupDataSet(), nullptr);
}

}  // namespace

}  // namespace nuxtor::table_test
