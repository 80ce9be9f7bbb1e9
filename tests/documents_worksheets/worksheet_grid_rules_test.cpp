// The worksheet grid's rules without a window: the header widths, the keys
// a quantity cell accepts and where the keys move the current cell.
#include "documents/worksheets/worksheet_grid_rules.h"

#include <gtest/gtest.h>

namespace {

using Rules = TWorksheetGridRules;

// The expected widths need not add up to the header's width, because each share is truncated.
// Growing to 500 gives 113 + 188 + 3 × 66 = 499. Shrinking to 200 first caps the code column at
// 40, then takes 13 from 80 and 6 from each 40, which leaves 209, with the remaining 9 not taken
// from any column.
TEST(WorksheetGridRulesTest, WidthsTakeTheTruncatedSharesThenTheRemainder) {
  // 100 capped at 20 % of 500; 200 more: shares 53, 26, 26, 26, then 69
  // left: 13 to the code, 55 to the description.
  EXPECT_EQ(Rules::SectionWidths({100, 80, 40, 40, 40}, 500), (std::vector<int>{113, 188, 66, 66, 66}));
  // The code column wider than its share is cut to it first.
  EXPECT_EQ(Rules::SectionWidths({300, 80, 40, 40, 40}, 500), (std::vector<int>{113, 188, 66, 66, 66}));
  // Already the header's width: unchanged.
  EXPECT_EQ(Rules::SectionWidths({100, 200, 100, 50, 50}, 500), (std::vector<int>{100, 200, 100, 50, 50}));
  // Narrower header: every column after the first gives up its share.
  EXPECT_EQ(Rules::SectionWidths({50, 80, 40, 40, 40}, 200), (std::vector<int>{40, 67, 34, 34, 34}));
}

struct KeyCase {
  const char* Name;
  std::string Text;
  // Caret position in Text before the key arrives; the decimal limit depends on it.
  int Cursor;
  bool Decimals;
  bool DetailColumn;
  // Matters only with DetailColumn set: the plain-column cases accept keys while it is false.
  bool Managed;
  char Key;
  bool Accepted;
};

// A refused detail cell rejects even backspace, which an ordinary quantity cell accepts.
TEST(WorksheetGridRulesTest, QuantityCellKeys) {
  const KeyCase cases[] = {
      {"digit", "1", 1, false, false, false, '5', true},
      {"separator without decimals", "1", 1, false, false, false, '.', false},
      {"separator with decimals", "1", 1, true, false, false, '.', true},
      {"second separator", "1.5", 3, true, false, false, '.', false},
      {"first decimal", "1.", 2, true, false, false, '5', true},
      {"third decimal dropped", "1.25", 4, true, false, false, '7', false},
      {"digit before the decimals", "1.25", 0, true, false, false, '7', true},
      {"minus", "", 0, true, false, false, '-', false},
      {"letter", "", 0, true, false, false, 'a', false},
      {"backspace", "12", 2, false, false, false, '\b', true},
      {"detail of a plain row", "", 0, false, true, false, '5', false},
      {"backspace on a plain row's detail", "3", 1, false, true, false, '\b', false},
      {"detail of a detailed row", "", 0, false, true, true, '5', true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Rules::TCellState cell;
    cell.Text = c.Text;
    cell.Cursor = c.Cursor;
    cell.Decimals = c.Decimals;
    // With two decimals allowed, "1.25" refuses a 7 at caret 4, which would make a third decimal,
    // but takes it at caret 0, giving "71.25".
    cell.DecimalAllowCtd = 2;
    cell.DetailColumn = c.DetailColumn;
    cell.ManagedDetail = c.Managed;
    EXPECT_EQ(Rules::AcceptKey(cell, c.Key), c.Accepted);
  }
}

// Decimals keeps its default here, and the expected "15" relies on that default refusing the
// separator.
TEST(WorksheetGridRulesTest, TypingOneSeparatorFiveOnAProductWithoutDecimalsGivesFifteen) {
  Rules::TCellState cell;
  std::string text;
  for (char key : {'1', '.', '5'}) {
    cell.Text = text;
    cell.Cursor = static_cast<int>(text.size());
    // A refused key leaves the text as it was, so the 5 is judged against "1" and not "1.".
    if (Rules::AcceptKey(cell, key)) text += key;
  }
  EXPECT_EQ(text, "15");
  // An emptied cell leaves as zero; other text passes unchanged.
  EXPECT_EQ(Rules::ExitText(""), "0");
  EXPECT_EQ(Rules::ExitText("7"), "7");
}

TEST(WorksheetGridRulesTest, Moves) {
  using K = Rules::TKey;
  // 30 rows (last index 29), pages of 12, 6 columns (last index 5), and column 4, Fisico, where
  // Enter lands from the description. Page down from row 25 would reach 37 and is held at 29.
  const Rules::TGrid grid{30, 12, 6, 4};
  struct Case {
    const char* Name;
    Rules::TCell From;
    K Key;
    Rules::TCell To;
  } cases[] = {
      {"page down moves a page", {0, 4}, K::PageDown, {12, 4}},
      {"page down stops at the end", {25, 4}, K::PageDown, {29, 4}},
      {"page up", {20, 4}, K::PageUp, {8, 4}},
      {"home", {20, 5}, K::Home, {0, 5}},
      {"end", {3, 4}, K::End, {29, 4}},
      {"up in Detallada goes to Fisico", {7, 5}, K::Up, {7, 4}},
      {"up in Fisico goes to the previous row", {7, 4}, K::Up, {6, 4}},
      {"up in the code cell", {7, 0}, K::Up, {6, 0}},
      {"up in the description goes to the code", {7, 1}, K::Up, {7, 0}},
      {"up on the first row stays", {0, 4}, K::Up, {0, 4}},
      {"down", {7, 4}, K::Down, {8, 4}},
      {"enter from the code", {3, 0}, K::Enter, {3, 1}},
      {"enter from the description", {3, 1}, K::Enter, {3, 4}},
      {"enter to the next column", {3, 4}, K::Enter, {3, 5}},
      {"enter from the last column", {3, 5}, K::Enter, {4, 4}},
      {"enter in the last cell of the last row stays", {29, 5}, K::Enter, {29, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Rules::TCell to = Rules::Move(grid, c.From, c.Key);
    EXPECT_EQ(to.Row, c.To.Row);
    EXPECT_EQ(to.Column, c.To.Column);
  }
}

}  // namespace
