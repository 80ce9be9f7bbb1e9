// The document browser's rules without a window: caption, ranges by index
// and sharing, the filter text, the code lists and the item browser's
// settings.
#include "core/browser/document_browser_rules.h"

#include <climits>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "tests/core_browser/browser_fixture.h"

namespace {

// The user options are shared by the whole program and one test writes to them, so they are reset
// before and after each test.
class DocumentBrowserRulesTest : public inquiry_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ResetUserOptions();
  }
  void TearDown() override {
    ResetUserOptions();
    BrowserTest::TearDown();
  }
  // Transfers checked, pending view.
  static TDocumentMenuState TransfersPending() {
    TDocumentMenuState menu;
    for (int kind : kKindItems) menu.Kind(kind).Enabled = true;
    menu.Kind(1).Checked = true;
    // The pair is enabled first, then checked: pending is checked here, while processed is merely
    // available.
    menu.Pendientes = {true, true};
    menu.Procesadas = {true, false};
    return menu;
  }
};

// Joins the bounds with bars so that a range compares as one text. An empty last value still
// leaves its bar: 1, 2 and an empty text give "1|2|".
std::string Text(const std::vector<nuxtor::Variant>& values) {
  std::string out;
  for (const nuxtor::Variant& value : values) out += (out.empty() ? "" : "|") + value.AsString();
  return out;
}

TEST_F(DocumentBrowserRulesTest, CaptionNamesKindStatusAndPeriod) {
  TDocumentMenuState menu = TransfersPending();
  // The two blanks are expected: the kind's name ends in one, and the status brings its own. The
  // period is appended as given, with the blank it starts with.
  EXPECT_EQ(TDocumentBrowserRules::Caption(menu, ""), "Información de Transferencias  Pendientes");
  EXPECT_EQ(TDocumentBrowserRules::Caption(menu, " del 01/01/2025 al 30/06/2025"),
            "Información de Transferencias  Pendientes del 01/01/2025 al 30/06/2025");
  menu.Pendientes.Checked = false;
  menu.Procesadas.Checked = true;
  EXPECT_EQ(TDocumentBrowserRules::Caption(menu, ""), "Información de Transferencias  Procesadas");
  // A checked item that is disabled counts for nothing.
  menu.Kind(1).Enabled = false;
  EXPECT_EQ(TDocumentBrowserRules::Caption(menu, ""), "Información sin selección");
  // Enabled but not checked counts for nothing either: an item must be both to name the kind. With
  // no such item the kind number is 0.
  menu.Kind(1) = {true, false};
  EXPECT_EQ(TDocumentBrowserRules::Caption(menu, ""), "Información sin selección");
  EXPECT_EQ(TDocumentBrowserRules::KindNumber(menu), 0);
  menu.Procesadas.Checked = false;
  EXPECT_EQ(TDocumentBrowserRules::StatusNumber(menu), 0);
}

TEST_F(DocumentBrowserRulesTest, RangesByIndexAndSharing) {
  Settings().ActiveUser = "7";
  int first = 0, last = 0;
  // Without sharing, an active user narrows the range to himself: 7 to 7.
  TDocumentBrowserRules::ConstructUsersFilter(false, first, last);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(last, 7);
  // A range by date with no date typed ends on 31/12/6000, a day late enough to take in the stored
  // dates.
  const std::string end_date = TDocumentBrowserRules::Range(2, true, 1, 2, 0, 0, "")->End[2].AsString();
  EXPECT_EQ(end_date, nuxtor::Variant::Date(EncodeDate(6000, 12, 31)).AsString());
  struct Case {
    int index;
    bool shared;
    const char* text;
    const char* start;
    std::string end;
  };
  // The highest Windows-1252 character serves as the upper bound when no document number is typed.
  const std::string char255 = Win1252ToUtf8("\xFF");
  // The end of a number range is the successor of its first character: "00000012" ends at "1", and
  // "ab" ends at "B" although its start stays in lower case. Ranges per user put the user, 7,
  // before the other values. Indexes 3, 4 and 5 ignore the typed text and use the leading values
  // alone.
  const Case cases[] = {
      {1, true, "00000012", "1|2|00000012", "1|2|1"},
      {1, false, "00000012", "7|1|2|00000012", "7|1|2|1"},
      {1, true, "", "1|2|", "1|2|" + char255},
      {1, true, "ab", "1|2|ab", "1|2|B"},
      {2, true, "", "1|2", "1|2|" + end_date},
      {3, false, "x", "7|1|2", "7|1|2"},
      {4, true, "x", "1|2", "1|2"},
      // The origin index has no per-user twin: the shared range.
      {5, false, "x", "1|2", "1|2"},
  };
  for (const Case& c : cases) {
    const auto range = TDocumentBrowserRules::Range(c.index, c.shared, 1, 2, 7, 7, c.text);
    ASSERT_TRUE(range.has_value()) << c.index << c.text;
    EXPECT_EQ(Text(range->Start), c.start) << c.index << " " << c.text;
    EXPECT_EQ(Text(range->End), c.end) << c.index << " " << c.text;
  }
  const auto dated = TDocumentBrowserRules::Range(2, false, 1, 2, 7, 7, "15/03/2024");
  ASSERT_TRUE(dated.has_value());
  // The user comes first in an unshared range, which moves the date to the fourth place; in the
  // shared range above it is the third.
  EXPECT_EQ(dated->Start[3].AsString(), nuxtor::Variant::Date(EncodeDate(2024, 3, 15)).AsString());
  // An impossible date gives no range at all, unlike an empty text, which gives an open one. An
  // index number without a rule is refused in the same way.
  EXPECT_FALSE(TDocumentBrowserRules::Range(2, true, 1, 2, 0, 0, "31/02/2024").has_value());
  EXPECT_FALSE(TDocumentBrowserRules::Range(6, true, 1, 2, 0, 0, "").has_value());
}

TEST_F(DocumentBrowserRulesTest, UsersAndSharing) {
  int first = -1, last = -1;
  // Sharing is off, but with no active user there is nobody to narrow to, so the range covers 0 to
  // INT_MAX.
  TDocumentBrowserRules::ConstructUsersFilter(false, first, last);  // no active user
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, INT_MAX);
  Settings().ActiveUser = " 3 ";
  TDocumentBrowserRules::ConstructUsersFilter(true, first, last);
  EXPECT_EQ(last, 2147483647);
  // The SHARE suffix marks the index that begins with the user, so it is added when sharing is off
  // and removed when it is on. A name that already has it does not get it twice.
  EXPECT_EQ(TDocumentBrowserRules::ApplyShare("FTI_KEYFECHA", false), "FTI_KEYFECHASHARE");
  EXPECT_EQ(TDocumentBrowserRules::ApplyShare("FTI_KEYFECHASHARE", false), "FTI_KEYFECHASHARE");
  EXPECT_EQ(TDocumentBrowserRules::ApplyShare("FTI_KEYFECHASHARE", true), "FTI_KEYFECHA");
  // Each kind has its own option list: kind 2 reads CargosItem[22] and kind 1 reads
  // TrasladosItem[22]. Kind 4 has no such option and gives no value, which is not the same as
  // false.
  UserOptions().CargosItem[22] = true;
  UserOptions().TrasladosItem[22] = false;
  EXPECT_EQ(TDocumentBrowserRules::ShareFlag(2), std::optional<bool>(true));
  EXPECT_EQ(TDocumentBrowserRules::ShareFlag(1), std::optional<bool>(false));
  EXPECT_FALSE(TDocumentBrowserRules::ShareFlag(4).has_value());
}

TEST_F(DocumentBrowserRulesTest, FilterText) {
  TDocumentMenuState menu = TransfersPending();
  std::string sub;
  EXPECT_EQ(TDocumentBrowserRules::Filter(true, "7", menu, sub),
            "(FTI_VISIBLE = True) AND (FTI_USER = 7) AND (FTI_STATUS  = 2) AND ( (FTI_TIPO  = 1) OR (FTI_TIPO  = 0))");
  // Each kind's condition ends in " OR ", so the filter closes the list with FTI_TIPO = 0 to
  // complete the expression.
  EXPECT_EQ(sub, "(FTI_TIPO  = 1) OR ");
  menu.Procesadas.Checked = true;
  for (int kind : {1, 2, 3, 4}) menu.Kind(kind).Checked = true;
  // With both statuses and the four kinds checked there is nothing to restrict, and the false
  // argument leaves out the user although "7" is passed.
  EXPECT_EQ(TDocumentBrowserRules::Filter(false, "7", menu, sub), "(FTI_VISIBLE = True)");
  EXPECT_EQ(sub, "");
  for (int kind : kKindItems) menu.Kind(kind).Checked = false;
  menu.Procesadas.Checked = false;
  menu.Pendientes.Checked = false;
  // With nothing checked the status and the kind are both compared with 0, and an empty user adds
  // no condition.
  EXPECT_EQ(TDocumentBrowserRules::Filter(true, "", menu, sub),
            "(FTI_VISIBLE = True) AND (FTI_STATUS  = 0) AND ( FTI_TIPO  = 0)");
}

TEST_F(DocumentBrowserRulesTest, CodeLists) {
  const auto kinds = TDocumentBrowserRules::ComboItems(0);
  // The position in the list is the code itself, so unused codes such as 29 are held by "Nulo" to
  // keep 30 and 31 in place. The trailing blanks are part of the names.
  ASSERT_EQ(kinds.size(), 32u);
  EXPECT_EQ(kinds[0], "Nulo");
  EXPECT_EQ(kinds[1], "Transferencias ");
  EXPECT_EQ(kinds[4], "Ajustes de Existencias ");
  EXPECT_EQ(kinds[29], "Nulo");
  EXPECT_EQ(kinds[30], "Requisiciones ");
  EXPECT_EQ(kinds[31], "Solicitud de Cotización ");
  const auto statuses = TDocumentBrowserRules::ComboItems(1);
  // The positions match the status numbers: "Pendiente." is at 2, the value the filter compares
  // for the pending view.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Nula", "Procesada.", "Pendiente.", "Eliminada.", "Tránsito.",
                                                "Anulada."}));
  EXPECT_EQ(TDocumentBrowserRules::ComboItems(2).size(), 7u);
}

TEST_F(DocumentBrowserRulesTest, ItemBrowserSettings) {
  RegUnicoOperacion row;
  row.NAutoInc = 57;
  row.U_Code = "00000012";
  row.Tipo_Document = 1;
  row.IncLote = true;
  TDocumentMenuState menu = TransfersPending();
  const TItemBrowserSettings settings = TDocumentBrowserRules::ItemBrowser(row, menu, false, true, false, false);
  // The text ends in "AND " because it is a beginning: another condition has to follow before it
  // is a complete filter.
  EXPECT_EQ(settings.SubFiltered, "( FDI_DOCUMENTO = '00000012') AND ( FDI_OPERACION_AUTOINCREMENT = 57) AND ");
  EXPECT_EQ(settings.SourceName, "Detalle de Documento 00000012");
  EXPECT_EQ(settings.NumberOperation, 57);
  // The status comes from the checked menu item, pending, since the row itself is given none here.
  EXPECT_EQ(settings.StatusOperation, 2);
  EXPECT_EQ(settings.SourceOperation, 1);
  EXPECT_TRUE(settings.IncluirLotes);
  EXPECT_TRUE(settings.IncludeTransito);
  // A number with a quote stays one literal.
  row.U_Code = "A'1";
  EXPECT_EQ(TDocumentBrowserRules::ItemBrowser(row, menu, false, false, false, false).SubFiltered,
            "( FDI_DOCUMENTO = 'A''1') AND ( FDI_OPERACION_AUTOINCREMENT = 57) AND ");
}

}  // namespace
