// The related-items list without a window: inclusion with its checks, the
// empty-list convention, typed quantities; and a composite's parts over the
// tables of a company: the total, the stored rows, the costs changed since
// the composite was saved, a removed part hidden and shown again, the
// category checks, the substitutes of a product row, and a part that cannot
// be written rolling the whole save back.
#include <gtest/gtest.h>

#include "core/data/data_transaction.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/system_messages.h"
#include "inventory/pricing/composite_parts.h"
#include "tests/inventory_editors/editors_fixture.h"
#include "tests/support/write_faults.h"

namespace {

using nuxtor::TNUXTORTable;

// A list of `mode` with `count` included codes C1, C2, ….
void Include(RelatedItemsList& list, int count, const std::string& excluded = "") {
  for (int i = 1; i <= count; ++i) {
    const std::string code = "C" + std::to_string(i);
    const std::string text = LineaRelacionada(1, code, "Item " + code);
    // A refused code is skipped without an error, so callers check Count() to know how many lines
    // went in.
    if (list.Check(text, code, excluded) == RelatedItemsList::TCheck::Ok) {
      // The callback fills the node that Add creates for the line. The line text carries the code
      // too, but padded, while the node keeps it as it is.
      list.Add(text, [&](RegPartes& nodo) { nodo._Code = code; });
    }
  }
}

class RelatedItemsListTest : public CoreTest {};

TEST_F(RelatedItemsListTest, InclusionChecksAndTheEmptyList) {
  std::vector<std::string> prompts;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrOk;
  });
  RelatedItemsList list;
  // An empty list still has one line, so that a list control has something to show. Count() leaves
  // that line out and Enabled() is false, so code that walks Lines() must expect a null Nodo.
  EXPECT_FALSE(list.Enabled());
  ASSERT_EQ(list.Lines().size(), 1u);  // the empty placeholder
  EXPECT_EQ(list.Lines()[0].Nodo, nullptr);

  // The owner itself, even into an empty list: refused without a word.
  EXPECT_EQ(list.Check(LineaRelacionada(1, "K1", "Combo"), "K1", "K1"), RelatedItemsList::TCheck::Excluded);
  Include(list, 5);
  // Five is the limit of a list whose MaxSustitutos hasn't been changed: the fifth item still
  // fits, and from then on there is no room.
  EXPECT_EQ(list.Count(), 5);
  EXPECT_FALSE(list.Room());
  EXPECT_TRUE(prompts.empty());
  // A sixth substitute: message 18.
  EXPECT_EQ(list.Check(LineaRelacionada(1, "C6", "Item C6"), "C6", ""), RelatedItemsList::TCheck::Full);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "El número máximo de sustitutos ha sido alcanzado.");

  // A repeated line differs only by its number: refused silently, unless
  // repeats are allowed; the owner stays refused then too.
  list.MaxSustitutos = kMaxSustitutosLimit;
  EXPECT_EQ(list.Check(LineaRelacionada(4, "C2", "Item C2"), "C2", "K1"), RelatedItemsList::TCheck::Duplicate);
  list.AllowRepitCargos = true;
  EXPECT_EQ(list.Check(LineaRelacionada(4, "C2", "Item C2"), "C2", "K1"), RelatedItemsList::TCheck::Ok);
  EXPECT_EQ(list.Check(LineaRelacionada(1, "K1", "Combo"), "K1", "K1"), RelatedItemsList::TCheck::Excluded);
  // Still only the message about the full list: neither the repeated line nor the owner added one.
  EXPECT_EQ(prompts.size(), 1u);

  // Deleting every line leaves the disabled placeholder.
  EXPECT_FALSE(list.Borrar(7));
  // Index 0 is used each time because the remaining lines move up after a deletion. An index past
  // the end, like 7 above, returns false and removes nothing.
  for (int left = 5; left > 0; --left) EXPECT_TRUE(list.Borrar(0));
  EXPECT_FALSE(list.Enabled());
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(list.Lines().size(), 1u);
  EXPECT_TRUE(list.Lines()[0].Text.empty());
  // The placeholder isn't an item, so it can't be deleted, although index 0 exists in Lines().
  EXPECT_FALSE(list.Borrar(0));
}

TEST_F(RelatedItemsListTest, LineTextQuantitiesAndSharedNodes) {
  FormatSettings().ThousandSeparator = ',';
  FormatSettings().DecimalSeparator = '.';
  const std::string text = LineaRelacionada(12, "X", "Tornillo ñandú");
  // A line has fixed columns: 6 for the number, 30 for the code and 60 for the description, 96 in
  // all. Widths count characters and not bytes; "ñ" and "ú" take two bytes each in UTF-8, so a
  // byte count would give 98.
  EXPECT_EQ(Utf8Length(text), 96u);
  EXPECT_EQ(text.substr(0, 7), "000012X");
  // The columns are cut out with their padding, so a caller that needs the bare code has to trim
  // it.
  EXPECT_EQ(CodigoDeLinea(text), FormSt("X", 30));
  EXPECT_EQ(DescripcionDeLinea(text), FormSt("Tornillo ñandú", 60));

  // Thousand separators are skipped, and the result keeps four decimals, rounded: 0.123456 becomes
  // 0.1235. Text that isn't a number counts as 0 and raises no error.
  const struct {
    const char* typed;
    const char* value;
  } cases[] = {{"1,234.50", "1234.5"}, {"2", "2"}, {"0.123456", "0.1235"}, {"", "0"}, {"abc", "0"}};
  for (const auto& c : cases) EXPECT_EQ(CantidadTecleada(c.typed), Curr(c.value)) << c.typed;

  RelatedItemsList list;
  list.TipoOperacion = 1;
  Include(list, 1);
  // Nodes are shared between the list and its callers, so this copy of the reference keeps the
  // node alive after Borrar. The quantity set next through the list is seen through it as well.
  TNodo kept = list.Nodo(0);
  list.SetCantidad(0, "3");
  list.Borrar(0);
  ASSERT_NE(kept, nullptr);  // a caller's reference outlives the line
  EXPECT_EQ(kept->_Cantidad, Curr("3"));
  // Modes 5 and above add lines without nodes.
  list.TipoOperacion = 5;
  // No node is made in this mode, so the builder may be null and Add returns null. The line still
  // counts as a real one and enables the list, which the deletion above had left empty.
  EXPECT_EQ(list.Add(LineaRelacionada(1, "Z", "Zeta"), nullptr), nullptr);
  EXPECT_TRUE(list.Enabled());
}

// --- Over the tables of a company ---

// A part row as read back.
struct TPartRow {
  // The row's auto-increment. Comparing it between saves tells a row that was used again from one
  // that was deleted and inserted anew.
  int64_t Id;
  std::string Part;
  // The part's line in the composite, counted from 0.
  int Nol;
  // Kept as plain text so that a failed comparison prints amounts that can be read, such as
  // "12.3456".
  std::string Cantidad, Costo;
  bool Visible, Seriales;
  int Tipo;
  // Compares every field, the id included, so tests can check whole lists of rows at once.
  bool operator==(const TPartRow&) const = default;
};

// GoogleTest prints a mismatch with this operator; without it a failed comparison would show only
// raw bytes.
std::ostream& operator<<(std::ostream& out, const TPartRow& r) {
  return out << r.Id << "|" << r.Part << "|" << r.Nol << "|" << r.Cantidad << "|" << r.Costo << "|" << r.Visible
             << "|" << r.Seriales << "|" << r.Tipo;
}

class CompositePartsTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    FormatSettings().ThousandSeparator = ',';
    FormatSettings().DecimalSeparator = '.';
    TInventarioFiles& inv = modules->InventarioFiles;
    // Only product Z uses this category. A composite refuses it as a part, and
    // CategoryChecksAndLookUps depends on that.
    Add(inv.FD_CATEGORIAS, [](TNUXTORTable& t) {
      t.FieldByName("FD_CODIGO")->SetAsString("LOT");
      t.FieldByName("FD_DESCRIPCION")->SetAsString("Por lotes");
      t.FieldByName("FD_CLASIFICACION")->SetAsInteger(2);
      t.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(1);
    });
    // X allows decimal quantities and Y doesn't; Y is also the one product with serial numbers. K1
    // is the composite, and like Z it gets no cost row, which the look-up tests use.
    Product("X", "Tornillo", "GEN", true);
    Product("Y", "Tuerca", "GEN", false);
    Product("K1", "Juego de tornillería", "GEN", false);
    Product("Z", "Lote de pintura", "LOT", false);
    Cost("X", "12.3456");
    Cost("Y", "3.3333");
    // Look-ups and inclusions move this component's row and index, so it is kept apart from
    // FI_INVENTARIOS, whose row a test may be editing.
    products = &Open("Sinventario" + Settings().PREFIJOINV);
  }
  void Product(const char* code, const char* name, const char* category, bool decimals) {
    Add(modules->InventarioFiles.FI_INVENTARIOS, [&](TNUXTORTable& t) {
      t.FieldByName("FI_CODIGO")->SetAsString(code);
      t.FieldByName("FI_DESCRIPCION")->SetAsString(name);
      t.FieldByName("FI_CATEGORIA")->SetAsString(category);
      t.FieldByName("FI_EXISTDECIMAL")->SetAsBoolean(decimals);
      t.FieldByName("FI_SERIALES")->SetAsBoolean(std::string(code) == "Y");
    });
  }
  // The average cost of a product's cost row (written or replaced).
  void Cost(const char* code, const char* average) {
    TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    RegCostos record{};
    // The current cost is always the average plus 1, so a test can tell which was read: for Y the
    // average is 3.3333 and the current cost 4.3333.
    record.CostoPromedioBs = Curr(average);
    record.CostoActualBs = Curr(average) + Curr("1");
    const auto image = FixedCostosImage(record);
    fixed.SetIndexName("");
    // A second call for the same product edits its row, so a test can change a cost between saving
    // and loading a composite without leaving two rows under one key.
    if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) {
      fixed.Edit();
    } else {
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
      fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    }
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  // The result works on the caller's list, so that list must outlive it. The cost and category
  // tables are the modules' own components, while products has its own.
  CompositeParts Parts(RelatedItemsList& list) {
    return CompositeParts(list, {products, &modules->SistemaFiles.FX_FIXED, &modules->InventarioFiles.FD_CATEGORIAS});
  }
  // Includes `code` as a user does: found, checked, built.
  bool Incluir(RelatedItemsList& list, CompositeParts& parts, const std::string& code) {
    // FindKey must come first and leave the table on the product's row: OkCompuesto and BuildNodo
    // get no code and read the current row.
    products->SetIndexName("");
    if (!products->FindKey({nuxtor::Variant(code)})) return false;
    const std::string text = LineaRelacionada(1, code, products->FieldByName("FI_DESCRIPCION")->AsString());
    if (!parts.OkCompuesto()) return false;
    // SourceKey is the composite's own code, which keeps a product from becoming a part of itself.
    // The category check has already run, so a product that fails both shows the category
    // messages.
    if (list.Check(text, code, parts.SourceKey) != RelatedItemsList::TCheck::Ok) return false;
    list.Add(text, [&](RegPartes& nodo) { parts.BuildNodo(nodo, Currency(), list.TipoOperacion != 0); });
    return true;
  }
  // K1's rows, read back through a table component of their own.
  std::vector<TPartRow> Rows() {
    // Hidden rows are included, since several tests check that a removed part is hidden and not
    // deleted.
    TNUXTORTable& t = Open("Scompuesto");
    std::vector<TPartRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FC_CODIGOC")->AsString() != "K1") continue;
      rows.push_back({t.FieldByName("BASE_AUTOINCREMENT")->AsInteger(), t.FieldByName("FC_CODIGOP")->AsString(),
                      t.FieldByName("FC_NOL")->AsInteger(), t.FieldByName("FC_CANTIDAD")->AsCurrency().ToPlainString(),
                      t.FieldByName("FC_LASTCOSTO")->AsCurrency().ToPlainString(),
                      t.FieldByName("FC_VISIBLE")->AsBoolean(), t.FieldByName("FC_USASERIALES")->AsBoolean(),
                      t.FieldByName("FC_TIPO")->AsInteger()});
    }
    t.Close();
    return rows;
  }
  // A list of K1's parts X × 2 and Y × 1.5.
  void TwoParts(RelatedItemsList& list, CompositeParts& parts) {
    // The mode, the limit and SourceKey are set before anything is included, because the checks
    // made during inclusion read them. Each part starts with its default quantity and gets its own
    // afterwards.
    list.TipoOperacion = 1;
    list.MaxSustitutos = kMaxSustitutosLimit;
    parts.SourceKey = "K1";
    ASSERT_TRUE(Incluir(list, parts, "X"));
    ASSERT_TRUE(Incluir(list, parts, "Y"));
    list.SetCantidad(0, "2");
    list.SetCantidad(1, "1.5");
  }

  TNUXTORTable* products = nullptr;
};

TEST_F(CompositePartsTest, PartsSavedLoadedRebuiltAndShownAgain) {
  RelatedItemsList list;
  CompositeParts parts = Parts(list);
  TwoParts(list, parts);
  EXPECT_FALSE(Incluir(list, parts, "K1"));  // the composite itself
  EXPECT_TRUE(prompts.empty());
  // 2 × 12.3456 + 1.5 × 3.3333 = 24.6912 + 5.0000 (4.99995 at four decimals).
  EXPECT_EQ(list.TotalCosto(), Curr("29.6912"));
  // SinDecimales is the opposite of the product's FI_EXISTDECIMAL: X was created with decimals, Y
  // without.
  EXPECT_TRUE(list.Nodo(0)->SinDecimales == false && list.Nodo(1)->SinDecimales);
  EXPECT_TRUE(list.Nodo(1)->UsaSeriales);
  parts.SaveData(modules->InventarioFiles.FC_COMPUESTOS);
  std::vector<TPartRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Kept to prove further down that hiding Y and showing it again goes on using the same row.
  const int64_t x_id = rows[0].Id, y_id = rows[1].Id;
  EXPECT_EQ(rows, (std::vector<TPartRow>{{x_id, "X", 0, "2", "12.3456", true, false, 1},
                                         {y_id, "Y", 1, "1.5", "3.3333", true, true, 1}}));

  // X's average moved to 12.3500 since: message 19 on loading.
  Cost("X", "12.35");
  RelatedItemsList loaded;
  loaded.TipoOperacion = 1;
  CompositeParts again = Parts(loaded);
  again.SourceKey = "K1";
  // LoadData has to use an index and a range of its own to reach K1's parts. This is a shared
  // component, so both must be put back or its other users would see only those rows.
  const std::string index = modules->InventarioFiles.FC_COMPUESTOS.IndexName();
  const CompositeParts::TLoadSums sums = again.LoadData(modules->InventarioFiles.FC_COMPUESTOS, true);
  EXPECT_EQ(modules->InventarioFiles.FC_COMPUESTOS.IndexName(), index);
  EXPECT_FALSE(modules->InventarioFiles.FC_COMPUESTOS.Ranged());
  EXPECT_TRUE(sums.Variaron());
  EXPECT_EQ(sums.Guardado, Curr("29.6912"));
  // At today's average the total is 2 × 12.35 + 5.0000 = 29.70, against the 29.6912 saved, so
  // Variaron() is true.
  EXPECT_EQ(sums.Actual, Curr("29.7"));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Lines()[0].Text.substr(0, 7), "000000X");
  EXPECT_EQ(loaded.Nodo(0)->_RegCCosto.CostoPromedioBs, Curr("12.3456"));  // the line's saved cost
  // The current cost is read anew (12.35 + 1), and Precios[0] carries today's average. Only
  // CostoPromedioBs stays as saved, which is why TotalCosto() still gives 29.6912.
  EXPECT_EQ(loaded.Nodo(0)->_RegCCosto.CostoActualBs, Curr("13.35"));
  EXPECT_EQ(loaded.Nodo(0)->_RegCCosto.Precios[0].SinImpuesto, Curr("12.35"));
  EXPECT_TRUE(loaded.Nodo(0)->OldItem);
  EXPECT_EQ(loaded.TotalCosto(), Curr("29.6912"));

  // Y removed: its row hidden, never deleted.
  ASSERT_TRUE(loaded.Borrar(1));
  // Rows whose part is no longer in the list are hidden; the others are rewritten in place.
  again.RebuildData(modules->InventarioFiles.FC_COMPUESTOS);
  rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].Visible);
  EXPECT_FALSE(rows[1].Visible);
  EXPECT_EQ(rows[1].Id, y_id);
  RelatedItemsList without_y;
  CompositeParts third = Parts(without_y);
  third.SourceKey = "K1";
  third.LoadData(modules->InventarioFiles.FC_COMPUESTOS, false);
  // A hidden part isn't loaded, so only X is left.
  EXPECT_EQ(without_y.Count(), 1);

  // Y included again and X removed: Y's own row, visible, at line 0.
  RelatedItemsList back;
  back.TipoOperacion = 1;
  CompositeParts fourth = Parts(back);
  fourth.SourceKey = "K1";
  fourth.LoadData(modules->InventarioFiles.FC_COMPUESTOS, false);
  // Y's hidden row still exists at this point. Adding a new one would leave two rows for the same
  // part, so RebuildData has to find the old row and show it.
  ASSERT_TRUE(Incluir(back, fourth, "Y"));
  ASSERT_TRUE(back.Borrar(0));
  fourth.RebuildData(modules->InventarioFiles.FC_COMPUESTOS);
  rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (TPartRow{y_id, "Y", 0, "1", "3.3333", true, true, 1}));
  EXPECT_FALSE(rows[0].Visible);
}

TEST_F(CompositePartsTest, CategoryChecksAndLookUps) {
  RelatedItemsList list;
  CompositeParts parts = Parts(list);
  list.TipoOperacion = 1;
  EXPECT_FALSE(Incluir(list, parts, "Z"));
  // Both messages are shown for the one refusal, in this order. The first character of each stored
  // text isn't part of what the user sees, hence substr(1).
  EXPECT_EQ(prompts, (std::vector<std::string>{KelvoMessageString()[11].substr(1), KelvoMessageString()[74].substr(1)}));
  prompts.clear();
  list.TipoOperacion = 2;  // charges: no category checks
  EXPECT_TRUE(Incluir(list, parts, "Z"));
  EXPECT_TRUE(prompts.empty());

  // Look-ups keep the product table's index and row.
  products->SetIndexName("FI_KEYDESCRIPCION");
  products->First();
  const std::string first = products->FieldByName("FI_CODIGO")->AsString();
  // An unknown code gives this fixed text and no error, so a list can still show a part whose
  // product no longer exists.
  EXPECT_EQ(parts.FindDescripcion("NOEXISTE", "FI_DESCRIPCION"), "Descripción no disponible.");
  EXPECT_EQ(parts.FindDescripcion("Y", "FI_DESCRIPCION"), "Tuerca");
  EXPECT_EQ(parts.FindCostoPromedio("X"), Curr("12.3456"));
  EXPECT_EQ(parts.FindCostoPromedio("K1"), Currency());  // no cost row
  EXPECT_EQ(parts.FindCostoActual("Y"), Curr("4.3333"));
  EXPECT_EQ(products->IndexName(), "FI_KEYDESCRIPCION");
  // The look-ups above searched by code, yet the table is back on its description index and first
  // row. A screen browsing products would otherwise jump while its costs are being read.
  EXPECT_EQ(products->FieldByName("FI_CODIGO")->AsString(), first);
}

TEST_F(CompositePartsTest, SubstitutesOfTheProductRow) {
  RelatedItemsList list;
  CompositeParts parts = Parts(list);
  const int fields = CompositeParts::CamposSustitutos(*products);
  // The test writes to FI_SUSTITUTO3, so the product table needs at least three of these fields.
  ASSERT_GE(fields, 3);
  ASSERT_TRUE(Incluir(list, parts, "Y"));
  // The list is in its default mode, for substitutes, where the category isn't checked; in mode 1
  // this same product is refused.
  ASSERT_TRUE(Incluir(list, parts, "Z"));
  TNUXTORTable& row = modules->InventarioFiles.FI_INVENTARIOS;
  row.SetIndexName("");
  ASSERT_TRUE(row.FindKey({nuxtor::Variant("X")}));
  row.Edit();
  row.FieldByName("FI_SUSTITUTO3")->SetAsString("K1");  // dropped from the list meanwhile
  // Only fills fields of the row being edited. The caller opens the edit before it and posts after
  // it, so the substitutes are stored together with the rest of the product.
  parts.SaveDataSustitutos(row);
  row.Post();
  EXPECT_EQ(row.FieldByName("FI_SUSTITUTO1")->AsString(), "Y");
  EXPECT_EQ(row.FieldByName("FI_SUSTITUTO2")->AsString(), "Z");
  // The list has two items, so the fields after them are emptied. Otherwise K1 would come back as
  // a substitute on the next load.
  EXPECT_EQ(row.FieldByName("FI_SUSTITUTO3")->AsString(), "");

  RelatedItemsList loaded;
  CompositeParts reader = Parts(loaded);
  reader.LoadDataSustitutos(row);
  ASSERT_EQ(loaded.Count(), 2);
  // Substitutes are numbered from 1, so the second line carries 2, unlike loaded composite parts,
  // which start at 0. The description isn't in the row but is looked up by code.
  EXPECT_EQ(loaded.Lines()[1].Text, LineaRelacionada(2, "Z", "Lote de pintura"));
  EXPECT_TRUE(loaded.Nodo(1)->OldItem);
}

TEST_F(CompositePartsTest, AFailedPartLeavesTheComponentsAsTheyWere) {
  RelatedItemsList list;
  CompositeParts parts = Parts(list);
  TwoParts(list, parts);
  parts.SaveData(modules->InventarioFiles.FC_COMPUESTOS);
  // Edited: Y dropped, X's quantity changed, a new part W.
  Product("W", "Arandela", "GEN", false);
  ASSERT_TRUE(list.Borrar(1));
  list.SetCantidad(0, "3");
  ASSERT_TRUE(Incluir(list, parts, "W"));
  TNUXTORTable& table = modules->InventarioFiles.FC_COMPUESTOS;
  // Watches this one table and makes a chosen write to it fail; writes to other tables go through.
  kelvo_test::TWriteFaults faults({&table});
  // The transaction undoes its work when it is destroyed without a commit. If RebuildData throws,
  // Commit is never reached and the table goes back to how it was.
  auto save = [&] {
    TDataTransaction transaction(modules->SistemaFiles.qzDataBaseI, {&table});
    parts.RebuildData(table);
    transaction.Commit();
  };
  // An action that writes nothing counts as 0, so the injector starts out without any writes of
  // its own.
  const int writes = faults.Count([] {});
  EXPECT_EQ(writes, 0);
  const std::vector<TPartRow> before = Rows();
  // The edit needs three writes: X changed, Y hidden, W added. Failing each in turn shows that no
  // partial save survives. The same list is used every time, so a failed attempt mustn't mark W as
  // stored or drop the pending removal of Y.
  for (int k = 1; k <= 3; ++k) {
    faults.FailAt(k);
    EXPECT_THROW(save(), std::exception) << k;
    EXPECT_EQ(Rows(), before) << k;
  }
  // Passing 0 turns the failures off, and the save that failed three times now goes through whole.
  faults.FailAt(0);
  save();
  const std::vector<TPartRow> after = Rows();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].Cantidad, "3");
  EXPECT_FALSE(after[1].Visible);
  EXPECT_EQ(after[2].Part, "W");
  EXPECT_EQ(after[2].Nol, 1);
}

}  // namespace
