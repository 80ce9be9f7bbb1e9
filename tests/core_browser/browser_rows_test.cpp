/*
 * Checks how a table's fields become browser columns and its records become cell texts. Tests
 * point a TBrowserRows at a small table, a text measurer and mostly a list of configured fields,
 * then call SetUp, which chooses the columns, computes their pixel positions and may narrow the
 * window. After that LoadRegister fills RecordArray from the whole table, while CellText formats
 * one field of the current record. FindTitleInfo needs no SetUp, as it answers from the configured
 * list and the measurer. A change of AllowField takes effect with the next SetUp.
 */
#include "core/browser/browser_rows.h"

#include <gtest/gtest.h>

#include "tests/core_browser/browser_fixture.h"

namespace inquiry_test {
namespace {

// Six pixels a byte, font size 8: widths worked out by hand.
TTextMeasure SixPixels() { return {[](std::string_view text) { return static_cast<int>(text.size()) * 6; }, 8}; }

// A max_length left at 0 means no configured length: FindTitleInfo then answers 40 as the length
// and 0 as the width.
TNewControl Control(int kind, const std::string& field, const std::string& info, int max_length = 0) {
  TNewControl control;
  control._Tipo = kind;
  control.NameCampo = field;
  control.InfoName = info;
  control.MaxLength = max_length;
  return control;
}

class BrowserRowsTest : public BrowserTest {
 protected:
  TBrowserHooks hooks;
};

TEST_F(BrowserRowsTest, SetUpTakesTitlesWidthsAndTheAmpersandTitleOnlyOnThePrimaryKey) {
  auto customers = MakeCustomers(dir.path(), 3);
  // FC_CODIGO is listed twice on purpose. The "&" entry wins where the field is the primary key
  // and the plain entry wins elsewhere, so these four entries give three columns.
  const std::vector<TNewControl> allow = {Control(kControlText, "FC_CODIGO", "&Código", 10),
                                          Control(kControlText, "FC_CODIGO", "Código alterno", 10),
                                          Control(kControlText, "FC_DESCRIPCION", "Nombre", 40),
                                          Control(kControlNumber, "FC_LIMITE", "Límite")};
  TBrowserRows rows(hooks);
  rows.TableSource = customers.get();
  rows.AllowField = &allow;
  rows.Measure = SixPixels();
  int width = 2000;
  // The width goes in as the space available and comes back as the space used: 2000 becomes 552
  // here.
  ASSERT_TRUE(rows.SetUp(1990, width));
  EXPECT_EQ(rows.NCampos, 3);
  ASSERT_EQ(rows.Sections.size(), 3u);
  EXPECT_EQ(rows.Sections[0].Title, "&Código");
  // A text column is its configured width (8 × 10); an amount at least the
  // sample's width + 20, whatever its title.
  EXPECT_EQ(rows.Sections[0].Width, 80);
  EXPECT_EQ(rows.Sections[1].Width, 320);
  // The amount sample measures 22 bytes, so the column takes 22 × 6 + 20 = 152 pixels.
  EXPECT_EQ(rows.Sections[2].Width, 22 * 6 + 20);
  // Row 0 holds the column edges: the first text starts at 5, then the widths add up as 80, 80 +
  // 320 = 400 and 400 + 152 = 552. There is one edge more than there are columns.
  EXPECT_EQ(rows.TabCampo[0], (std::vector<int>{5, 80, 400, 552}));
  // Row 1 holds each column's field number in the table, not its place on screen: FC_LIMITE is
  // column 2 but field 6. The last 0 only fills the slot beside the closing edge.
  EXPECT_EQ(rows.TabCampo[1], (std::vector<int>{0, 1, 6, 0}));
  EXPECT_EQ(width, 552);  // the window narrowed to its columns
  // A field missing from the configured list is hidden in the table itself.
  EXPECT_FALSE(customers->FieldByName("FC_CIUDAD")->Visible());

  // Where FC_CODIGO is no primary key, the "&" entry does not apply.
  auto others = MakeLookup(dir.path(), "Sotros", "FO_CLAVE", "FC_CODIGO", {});
  TBrowserRows second(hooks);
  second.TableSource = others.get();
  second.AllowField = &allow;
  second.Measure = SixPixels();
  ASSERT_TRUE(second.SetUp(1990, width));
  EXPECT_EQ(others->FieldByName("FC_CODIGO")->DisplayLabel(), "Código alterno");
  // The name and the limit are configured but do not exist in this table. Such entries are skipped
  // and do not make SetUp fail.
  EXPECT_EQ(second.NCampos, 1);
}

// A column is never narrower than the header's minimum section: a check box
// whose caption measures less (or nothing) would leave the cells of every
// later column under the title of the column before.
TEST_F(BrowserRowsTest, AColumnNarrowerThanTheMinimumTakesTheMinimumWidth) {
  auto customers = MakeCustomers(dir.path(), 1);
  std::vector<TNewControl> allow = {Control(kControlText, "FC_CODIGO", "Código", 10),
                                    Control(kControlText, "FC_CIUDAD", "Ciudad", 10),
                                    Control(kControlCheck, "FC_ACTIVO", "Activo"),
                                    Control(kControlDate, "FC_FECHA", "Fecha")};
  struct Case {
    const char* caption;
    int width;
  };
  // At six pixels a byte the captions measure 0, 36 and 18 × 6 = 108. The first two are raised to
  // the minimum of 50, and the third is used as it is.
  for (const Case& c : {Case{"", 50}, Case{"Activo", 50}, Case{"Activo del cliente", 108}}) {
    // The width of a check column follows Caption. The title in InfoName stays "Activo" through
    // all three cases and has no effect on it.
    allow[2].Caption = c.caption;
    TBrowserRows rows(hooks);
    rows.TableSource = customers.get();
    rows.AllowField = &allow;
    rows.Measure = SixPixels();
    int width = 2000;
    ASSERT_TRUE(rows.SetUp(1990, width));
    ASSERT_EQ(rows.Sections.size(), 4u);
    EXPECT_EQ(rows.Sections[2].Width, c.width) << c.caption;
    // The date column after it (11 sample characters + 20) starts where the
    // header draws it.
    EXPECT_EQ(rows.TabCampo[0], (std::vector<int>{5, 80, 160, 160 + c.width, 246 + c.width})) << c.caption;
    rows.LoadRegister(true);
    EXPECT_EQ(rows.RecordArray[0][0][2], "Si");
  }
}

TEST_F(BrowserRowsTest, FindTitleInfoAnswersByModeAndNoShownFieldRefusesSetUp) {
  auto customers = MakeCustomers(dir.path(), 1);
  std::vector<TNewControl> allow = {Control(kControlText, "FC_CODIGO", "Código", 10),
                                    Control(kControlNumber, "FC_LIMITE", "Límite"),
                                    Control(kControlItems, "FC_DIAS", "Plazo", 3)};
  // A label caption differing from InfoName shows that mode 0 answers with InfoName.
  allow[0].LabelCapt = "Código:";
  // For a field tagged as having a decimals flag, Name holds the boolean field that decides the
  // decimals. Mode 4 returns that name.
  allow[1].Name = "FC_ACTIVO";
  allow[1].Tag = kDecimalsFlagTag;
  // An explicit width goes before the computed one: mode 1 gives 90, not 8 × 3 = 24.
  allow[2].Width = 90;
  TBrowserRows rows(hooks);
  rows.TableSource = customers.get();
  rows.AllowField = &allow;
  rows.Measure = SixPixels();
  struct Case {
    const char* field;
    int mode;
    const char* expected;
  };
  // Mode 0 gives the title, 1 the width, 2 the width as five digits followed by the title, 3 the
  // maximum length and 4 the flag field. A width of 0 makes mode 2 empty, and an unknown field
  // gets the defaults, width 0 and length 40.
  for (const Case& c : {Case{"FC_CODIGO", 0, "Código"}, Case{"FC_CODIGO", 1, "80"}, Case{"FC_CODIGO", 2, "00080Código"},
                        Case{"FC_CODIGO", 3, "10"}, Case{"FC_LIMITE", 1, "0"}, Case{"FC_LIMITE", 2, ""},
                        Case{"FC_LIMITE", 3, "40"}, Case{"FC_LIMITE", 4, "FC_ACTIVO"}, Case{"FC_DIAS", 1, "90"},
                        Case{"FC_DIAS", 3, "3"}, Case{"FC_NADA", 0, ""}, Case{"FC_NADA", 1, "0"},
                        Case{"FC_NADA", 3, "40"}})
    EXPECT_EQ(rows.FindTitleInfo(c.field, c.mode), c.expected) << c.field << " mode " << c.mode;

  // None of the listed fields exists in the table, so no column is left and SetUp must return
  // false.
  const std::vector<TNewControl> none = {Control(kControlText, "FC_OTRO", "Otro", 5)};
  rows.AllowField = &none;
  int width = 800;
  EXPECT_FALSE(rows.SetUp(790, width));
}

// A table of every kind of cell.
std::unique_ptr<nuxtor::TNUXTORTable> MakeCells(const std::string& folder) {
  auto table = std::make_unique<nuxtor::TNUXTORTable>();
  table->SetDatabaseName(folder + "/");
  table->SetTableName("Sceldas");
  auto& defs = table->NUXTORFieldDefs();
  defs.Add("CODIGO", nuxtor::ftString, 10);
  defs.Add("FP_DIAS", nuxtor::ftInteger, 0);
  defs.Add("FP_FECHA", nuxtor::ftDateTime, 0);
  defs.Add("FP_NOTAS", nuxtor::ftMemo, 0);
  defs.Add("FP_CANTIDAD", nuxtor::ftFloat, 0);
  defs.Add("FP_DECIMAL", nuxtor::ftBoolean, 0);
  table->IndexDefs().Add("", "CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
  table->CreateTable();
  table->Open();
  table->Append();
  table->FieldByName("CODIGO")->SetAsString("12345");
  table->FieldByName("FP_DIAS")->SetAsInteger(125);
  // A date of zero stands for no date and has to appear as an empty cell.
  table->FieldByName("FP_FECHA")->SetAsDateTime(0);
  // The line break is two characters but becomes a single "-", which keeps a memo on one line.
  table->FieldByName("FP_NOTAS")->SetAsString("a\r\nb");
  table->FieldByName("FP_CANTIDAD")->SetAsFloat(1234.56);
  table->FieldByName("FP_DECIMAL")->SetAsBoolean(true);
  table->Post();
  table->First();
  return table;
}

TEST_F(BrowserRowsTest, CellsAreFormattedByFieldType) {
  Settings().DecimalAllowCtd = 2;
  auto table = MakeCells(dir.path());
  TBrowserRows rows(hooks);
  rows.TableSource = table.get();
  // The mask is laid over the stored code, so "12345" is shown as "123-45". It applies here
  // because no fields are configured yet.
  rows.ActiveMascara = "999-99";
  rows.Measure = SixPixels();
  int width = 800;
  ASSERT_TRUE(rows.SetUp(790, width));
  EXPECT_EQ(rows.CellText(*table, 0), "123-45");
  // Numbers are padded on the left to 100 characters: 97 blanks plus the three digits of 125.
  EXPECT_EQ(rows.CellText(*table, 1), std::string(97, ' ') + "125");
  EXPECT_EQ(rows.CellText(*table, 2), "");
  EXPECT_EQ(rows.CellText(*table, 3), "a-b");
  EXPECT_EQ(rows.CellText(*table, 5), "Si");
  EXPECT_TRUE(rows.RightAligned(1));
  EXPECT_FALSE(rows.RightAligned(0));

  // The decimals flag: quantity decimals when true, none when false.
  std::vector<TNewControl> allow = {Control(kControlText, "CODIGO", "Código", 10),
                                    Control(kControlNumber, "FP_CANTIDAD", "Cantidad")};
  allow[1].Name = "FP_DECIMAL";
  allow[1].Tag = kDecimalsFlagTag;
  rows.AllowField = &allow;
  ASSERT_TRUE(rows.SetUp(790, width));
  // CellText takes the field number in the table: FP_CANTIDAD is field 4 although it is now the
  // second column.
  EXPECT_EQ(Trimmed(rows.CellText(*table, 4)), "1,234.56");
  // With configured fields a mask survives only through an item list.
  EXPECT_EQ(rows.CellText(*table, 0), "12345");
  table->Edit();
  // The flag is read from the record for each cell, so the change shows without a new SetUp:
  // 1234.56 is rounded to 1,235 and still padded to 100 characters.
  table->FieldByName("FP_DECIMAL")->SetAsBoolean(false);
  table->Post();
  EXPECT_EQ(Trimmed(rows.CellText(*table, 4)), "1,235");
  EXPECT_EQ(rows.CellText(*table, 4).size(), 100u);
}

TEST_F(BrowserRowsTest, LookupsShowCodeForTheSixTablesAndCacheOnlyFoundTexts) {
  const std::string folder = dir.path();
  auto customers = MakeLookup(folder, "Sclientes", "FC_CODIGO", "FC_DESCRIPCION", {{"C001", "Ana Pérez"}});
  auto currencies = MakeLookup(folder, "Smoneda", "FM_CODE", "FM_DESCRIPCION", {{"US", "Dólar"}});
  // The currency table sits on its name index: a code is found on the primary.
  currencies->SetIndexName("BYNAME");
  // Three rows cover the cases: both codes known, both unknown, and an unknown customer with a
  // currency already seen.
  auto invoices = MakeLookup(folder, "Sfacturas", "FF_CLIENTE", "FF_MONEDA",
                             {{"C001", "US"}, {"C002", "XX"}, {"C999", "US"}});
  std::vector<TNewControl> allow = {Control(kControlLookup, "FF_CLIENTE", "Cliente"),
                                    Control(kControlLookup, "FF_MONEDA", "Moneda")};
  allow[0].LookupSource = customers.get();
  // The lookup table's name decides the form of the cell: Sclientes gives "C001-Ana Pérez", while
  // Smoneda gives the description alone.
  allow[0].LookupTable = "Sclientes";
  allow[0].LookupKeyField = "FC_CODIGO";
  allow[0].LookupDisplayField = "FC_DESCRIPCION";
  allow[1].LookupSource = currencies.get();
  allow[1].LookupTable = "Smoneda";
  allow[1].LookupKeyField = "FM_CODE";
  allow[1].LookupDisplayField = "FM_DESCRIPCION";
  TBrowserRows rows(hooks);
  rows.TableSource = invoices.get();
  rows.AllowField = &allow;
  rows.Measure = SixPixels();
  int width = 800;
  ASSERT_TRUE(rows.SetUp(790, width));
  EXPECT_FALSE(rows.RightAligned(0));
  rows.LoadRegister(true);
  ASSERT_EQ(rows.RecordCount(), 3);
  EXPECT_EQ(rows.RecordArray[0][0][0], "C001-Ana Pérez");
  EXPECT_EQ(rows.RecordArray[0][0][1], "Dólar");
  // A code not found leaves the displayed text blank. The stored code is still kept in
  // RecordArray[1], as the check on C999 shows.
  EXPECT_EQ(rows.RecordArray[0][1][0], "");
  EXPECT_EQ(rows.RecordArray[0][1][1], "");
  EXPECT_EQ(rows.RecordArray[0][2][1], "Dólar");
  EXPECT_EQ(rows.RecordArray[1][2][0], "C999");
  // Searching by code needs the primary index, so the index in use before has to be put back
  // afterwards.
  EXPECT_EQ(currencies->IndexName(), "BYNAME");
  // C001, US, C002, XX, C999 searched; the second US came from the cache.
  EXPECT_EQ(rows.LookupFinds, 5);
  // Texts found by the first load outlive this one, so C001 and US cost no search. C002, XX and
  // C999 were not remembered and are searched again: 5 + 3 = 8.
  rows.LoadRegister(false);
  EXPECT_EQ(rows.LookupFinds, 8);  // only the three unknown codes again
  EXPECT_EQ(rows.Items, (std::vector<std::string>{"Data", "Data", "Data"}));
}

}  // namespace
}  // namespace inquiry_test
