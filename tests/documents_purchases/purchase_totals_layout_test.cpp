// Where the supplier documents' totals window puts its fields, without the
// window: rows from 8 down, a field beside the column on the row of the
// next column field, the cost centre by the company's option, shrinking or
// scrolling, and the focus targets.
#include <gtest/gtest.h>

#include "documents/purchases/purchase_totals_layout.h"

namespace {

// Four column fields of 21 pixels, a fixed one beside the third (left 200)
// and the cost centre.
TPurchaseLayoutInput Input(int32_t shown, int32_t read_only) {
  TPurchaseLayoutInput in;
  in.Controls = {{"Edit_A", 0, kTagCampo},
                 {"Edit_B", 1, kTagCampo},
                 {"Edit_Beside", 2, kTagAnexo, 200},
                 {"Edit_C", 3, kTagCampo},
                 {"Edit_D", 4 + 32, kTagCampo},  // tab positions are taken modulo 32
                 {"Edit_CentroDeCosto", 5, kTagCentroCosto}};
  in.RealConfig = shown;
  in.RealReadOnly = read_only;
  in.ScrollTop = 0;
  in.ScrollHeight = 400;
  in.ScrollRange = 600;
  in.ClientHeight = 500;
  in.ButtonHeight = 25;
  in.StatusBarHeight = 20;
  return in;
}

TEST(PurchaseTotalsLayoutTest, RowsFromEightAndAFieldBesideTakesTheNextRow) {
  const TPurchaseLayoutResult r = PurchaseTotalsLayout::VisibleComponent(Input(0x1F, 0));
  EXPECT_EQ(r.Places.at("Edit_A").Top, 8);
  EXPECT_EQ(r.Places.at("Edit_B").Top, 39);
  EXPECT_EQ(r.Places.at("Edit_Beside").Top, 70);
  EXPECT_EQ(r.Places.at("Edit_C").Top, 70);
  EXPECT_EQ(r.Places.at("Edit_D").Top, 101);
  EXPECT_EQ(r.Places.at("LEdit_C").Top, 73);
  EXPECT_EQ(r.Places.at("SEdit_C").Top, 75);
  EXPECT_FALSE(r.Places.at("Edit_CentroDeCosto").Visible);
  EXPECT_EQ(r.FirstControl, "Edit_A");
  EXPECT_EQ(r.LastControl, "Edit_D");
}

TEST(PurchaseTotalsLayoutTest, TheMasksShowAndLockAndTheCostCentreFollowsItsOption) {
  TPurchaseLayoutInput in = Input(0x16, 0x2);  // B, Beside and D; B read-only
  in.ActiveCentroCosto = true;
  const TPurchaseLayoutResult r = PurchaseTotalsLayout::VisibleComponent(in);
  EXPECT_FALSE(r.Places.at("Edit_A").Visible);
  EXPECT_FALSE(r.Places.at("LEdit_A").Visible);
  EXPECT_TRUE(r.Places.at("Edit_B").Visible);
  EXPECT_FALSE(r.Places.at("Edit_B").Enabled);
  EXPECT_EQ(r.Places.at("Edit_B").Top, 8);
  EXPECT_TRUE(r.Places.at("Edit_CentroDeCosto").Visible);
  EXPECT_TRUE(r.Places.at("BInfoCentro_006").Visible);
  EXPECT_EQ(r.Places.at("BInfoCentro_006").Top, r.Places.at("Edit_CentroDeCosto").Top);
  EXPECT_EQ(r.FirstControl, "Edit_Beside");
  // A help context of 1 locks a field whatever the mask.
  in.Controls[4].HelpContext = 1;
  EXPECT_FALSE(PurchaseTotalsLayout::VisibleComponent(in).Places.at("Edit_D").Enabled);
}

TEST(PurchaseTotalsLayoutTest, FewFieldsShrinkTheWindowAndManyScroll) {
  // Two fields: 300 less the three hidden column fields (31 each; the one
  // beside frees nothing) fits in 400; the window takes the column
  // (5 + 2 × 31) and loses its divider.
  TPurchaseLayoutInput small = Input(0x3, 0);
  small.ScrollRange = 300;
  const TPurchaseLayoutResult few = PurchaseTotalsLayout::VisibleComponent(small);
  EXPECT_TRUE(few.Shrunk);
  EXPECT_FALSE(few.DividerVisible);
  EXPECT_EQ(few.ScrollHeight, 67);
  EXPECT_EQ(few.ClientHeight, 67 + 25 + 30 + 20);
  EXPECT_EQ(few.DividerTop, 68);
  EXPECT_EQ(few.ButtonsTop, 78);
  // Everything shown: the range stays above the scroll box, which keeps its height.
  TPurchaseLayoutInput in = Input(0x3F, 0);
  in.ScrollRange = 900;
  const TPurchaseLayoutResult many = PurchaseTotalsLayout::VisibleComponent(in);
  EXPECT_FALSE(many.Shrunk);
  EXPECT_TRUE(many.DividerVisible);
  EXPECT_EQ(many.ScrollHeight, 400);
  EXPECT_EQ(many.ScrollRange, 5 + 4 * 31 + 10);
}

}  // namespace
