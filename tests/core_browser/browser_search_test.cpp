/*
 * Checks how a browser finds records: by switching index, by a range on the active index, by
 * wildcard terms and by an SQL statement. TBrowserSearch works on a TBrowserRows, so Browse has to
 * set up the columns before LoadIndices builds the index menu from them. ActiveIndex then selects
 * the menu entry whose field decides the type of the bounds. RangeFor computes those bounds and
 * ApplyDetailRange puts them on the table. ConstructFinder splits a wildcard text into terms,
 * which Accepts tests against the current record.
 */
#include "core/browser/browser_search.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/browser/browser_rows.h"
#include "tests/core_browser/browser_fixture.h"

namespace inquiry_test {
namespace {

class BrowserSearchTest : public BrowserTest {
 protected:
  // Customers shown with FC_CODIGO, FC_DESCRIPCION, FC_LIMITE, FC_DIAS.
  void Browse(int count) {
    customers = MakeCustomers(dir.path(), count);
    for (const char* name : {"FC_CODIGO", "FC_DESCRIPCION", "FC_LIMITE", "FC_DIAS"}) {
      TNewControl control;
      control._Tipo = kControlText;
      control.NameCampo = name;
      control.InfoName = std::string("T") + name;
      control.MaxLength = 10;
      allow.push_back(control);
    }
    rows.TableSource = customers.get();
    rows.AllowField = &allow;
    rows.Measure = {[](std::string_view text) { return static_cast<int>(text.size()) * 6; }, 8};
    int width = 2000;
    ASSERT_TRUE(rows.SetUp(1990, width));
    search.LoadIndices();
  }

  // Order matters here: rows is built from hooks and search from rows, and members are initialised
  // in the order they are declared.
  TBrowserHooks hooks;
  TBrowserRows rows{hooks};
  TBrowserSearch search{rows};
  std::unique_ptr<nuxtor::TNUXTORTable> customers;
  std::vector<TNewControl> allow;
};

TEST_F(BrowserSearchTest, IndexMenuHasOneEntryPerSingleShownFieldAndSwitchingMovesItsColumnFirst) {
  Browse(3);
  ASSERT_EQ(search.Menu.size(), 3u);
  EXPECT_EQ(search.Menu[0].Caption, "TFC_CODIGO");
  EXPECT_EQ(search.Menu[1].Caption, "TFC_DESCRIPCION");
  EXPECT_EQ(search.Menu[2].Caption, "TFC_DIAS");
  EXPECT_EQ(search.Menu[2].Tag, 2);
  EXPECT_EQ(search.Menu[2].Hint, "7");
  EXPECT_FALSE(search.OneIndex);
  EXPECT_TRUE(search.InfoButton);
  // The entries point to columns 0, 1 and 3; FC_LIMITE, column 2, has no index entry.
  EXPECT_EQ(rows.IndexKey[0], (std::vector<int>{0, 1, 3}));

  ActiveIndex = 2;
  // Columns 0 and 3 trade places, along with their field numbers 7 and 0 in TabCampo, while the
  // columns between stay put. IndexKey must follow the swap or the menu would point to the wrong
  // columns.
  search.SwithIndex(0);
  EXPECT_EQ(rows.Sections[0].Title, "TFC_DIAS");
  EXPECT_EQ(rows.Sections[3].Title, "TFC_CODIGO");
  EXPECT_EQ(rows.TabCampo[1][0], 7);
  EXPECT_EQ(rows.TabCampo[1][3], 0);
  EXPECT_EQ(rows.IndexKey[0], (std::vector<int>{3, 1, 0}));
  EXPECT_EQ(search.GetNameIndexActivo(), "FC_KEYDIAS");
}

TEST_F(BrowserSearchTest, RangesFollowTheFieldType) {
  Browse(2000);
  EXPECT_EQ(TBrowserSearch::Sucesor(""), 0);
  EXPECT_EQ(TBrowserSearch::Sucesor("a"), 98);
  // "ÿ" counts as one Windows-1252 character, 255, and not as its two UTF-8 bytes. Its successor
  // 256 no longer fits in a byte, so the result is an integer.
  EXPECT_EQ(TBrowserSearch::Sucesor("ÿ"), 256);

  // Text: "ga" runs from GA to H, which the table then holds.
  TRangeBounds text = search.RangeFor("ga", "");
  ASSERT_EQ(text.Start.size(), 1u);
  EXPECT_EQ(text.Start[0].AsString(), "GA");
  ASSERT_EQ(text.End.size(), 1u);
  // The end is the successor of the first letter, G to H, not of the whole text, so the range also
  // takes in GB to GZ.
  EXPECT_EQ(text.End[0].AsString(), "H");
  search.ApplyDetailRange("ga", "");
  int count = 0;
  for (customers->First(); !customers->Eof(); customers->Next(), ++count) {
    const std::string code = customers->FieldByName("FC_CODIGO")->AsString();
    EXPECT_TRUE(code >= "GA" && code <= "H") << code;
  }
  EXPECT_EQ(count, 26 * 3);  // GA…GZ for the 3 hundreds of 2000 customers
  EXPECT_EQ(customers->RecordCount(), 26 * 3);
  EXPECT_TRUE(search.RangeFor("", "").Cancel);

  ActiveIndex = 2;  // FC_DIAS, an integer
  struct Case {
    const char* text;
    int64_t start, end;
  };
  // The first end lies 1,410,065,407 above its start. The same distance from 2,000,000,000 would
  // give 3,410,065,407, beyond a 32-bit integer, so the end stops at 2,147,483,647.
  for (const Case& c : {Case{"5", 5, 1'410'065'412}, Case{"2000000000", 2'000'000'000, 2'147'483'647}}) {
    const TRangeBounds bounds = search.RangeFor(c.text, "");
    ASSERT_EQ(bounds.Start.size(), 1u);
    EXPECT_EQ(bounds.Start[0].AsInt64(), c.start);
    EXPECT_EQ(bounds.End[0].AsInt64(), c.end);
  }
  const TRangeBounds bad = search.RangeFor("x", "");
  EXPECT_TRUE(bad.Start.empty() && bad.End.empty());
  // Text that is no number gives no bounds, and applying it lifts the earlier "ga" range: all 2000
  // records are back.
  search.ApplyDetailRange("x", "");
  EXPECT_EQ(customers->RecordCount(), 2000);
  // The range works on the table's current index, so the index on FC_DIAS must be selected first.
  customers->SetIndexName("FC_KEYDIAS");
  search.ApplyDetailRange("85", "");
  EXPECT_EQ(customers->RecordCount(), 22 * 5);  // FC_DIAS 85 to 89 in 22 full cycles of 90
}

TEST_F(BrowserSearchTest, WildcardTermsAndTheirTest) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
    bool all;
  };
  // A single comma means any term will do; a double comma anywhere asks for all of them. Empty
  // pieces are dropped, terms after the fifth are ignored, and the leading "*" stays in the first
  // term.
  for (const Case& c : {Case{"*ANA,LUIS", {"*ANA", "LUIS"}, false}, Case{"*ANA,,LUIS", {"*ANA", "LUIS"}, true},
                        Case{"A,B,C,D,E,F", {"A", "B", "C", "D", "E"}, false},
                        Case{",,A,,,B", {"A", "B"}, true}}) {
    const TWildcardTerms terms = TBrowserSearch::ConstructFinder(c.text);
    EXPECT_EQ(terms.Terms, c.terms) << c.text;
    EXPECT_EQ(terms.AllInOneField, c.all) << c.text;
  }
  Browse(8);
  // Names by row: Ana Pérez, Luis Gómez, …, Juan Ana Luis (row 5).
  auto accepted = [&](const char* text) {
    const TWildcardTerms terms = TBrowserSearch::ConstructFinder(text);
    std::vector<std::string> names;
    for (customers->First(); !customers->Eof(); customers->Next())
      if (TBrowserSearch::Accepts(*customers, terms)) names.push_back(customers->FieldByName("FC_DESCRIPCION")->AsString());
    return names;
  };
  EXPECT_EQ(accepted("*ANA,LUIS"), (std::vector<std::string>{"Ana Pérez", "Luis Gómez", "Juan Ana Luis"}));
  EXPECT_EQ(accepted("*ANA,,LUIS"), (std::vector<std::string>{"Juan Ana Luis"}));
  // The term is in capitals and the name is not, so the comparison ignores case, also for É and é.
  EXPECT_EQ(accepted("*PÉREZ"), (std::vector<std::string>{"Ana Pérez"}));
  // Neither name contains MÉRIDA: the match comes from another field, so the test is not limited
  // to the description.
  EXPECT_EQ(accepted("*MÉRIDA"), (std::vector<std::string>{"Pedro Ruiz", "José Vera"}));
}

TEST_F(BrowserSearchTest, SqlStatementIsBuiltByteForByte) {
  const std::vector<std::string> fields = {"FC_DESCRIPCION", " FC_CIUDAD "};
  // Field names are trimmed and joined with "+", the "*" is dropped and the terms are put in
  // capitals. The double comma gives AND, a single one gives OR, and the first field sets the
  // order.
  EXPECT_EQ(TBrowserSearch::ConstruirSQL("Sclientes", fields, "*ana,,caracas"),
            "Select *  from Sclientes Where  (upper(FC_DESCRIPCION+FC_CIUDAD) LIKE '%ANA%' ) AND  "
            "(upper(FC_DESCRIPCION+FC_CIUDAD) LIKE '%CARACAS%' ) Order By FC_DESCRIPCION");
  // The file extension is cut from the table name, and a "*" with no term yields no Where clause.
  EXPECT_EQ(TBrowserSearch::ConstruirSQL("Sclientes.DAT", fields, "*"),
            "Select *  from Sclientes Order By FC_DESCRIPCION");
  // The quote is doubled so that it stays inside the SQL literal.
  EXPECT_EQ(TBrowserSearch::ConstruirSQL("Sclientes", {"FC_DESCRIPCION"}, "*o'neil"),
            "Select *  from Sclientes Where  (upper(FC_DESCRIPCION) LIKE '%O''NEIL%' ) Order By FC_DESCRIPCION");
  EXPECT_EQ(TBrowserSearch::ConstruirSQL("Sclientes", {"FC_DESCRIPCION"}, "*a,b"),
            "Select *  from Sclientes Where  (upper(FC_DESCRIPCION) LIKE '%A%' ) OR  (upper(FC_DESCRIPCION) LIKE "
            "'%B%' ) Order By FC_DESCRIPCION");
}

}  // namespace
}  // namespace inquiry_test
