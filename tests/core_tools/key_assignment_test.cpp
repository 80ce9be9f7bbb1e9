#include "core/tools/key_assignment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The transfer window's buttons after the window applied "F5" to Aceptar.
TKeyAssignment Transfer() {
  TKeyAssignment keys({{"B_Aceptar001", "F5-&Aceptar", true},
                       {"B_Salir002", "&Salir", true},
                       {"B_Oculto003", "&Oculto", false}});
  keys.Init({{26, 5, "B_Aceptar001"}, {26, 9, "B_NoExiste"}});
  return keys;
}

}  // namespace

TEST(KeyAssignmentTest, TheFileBindingsCheckTheirKeys) {
  const TKeyAssignment keys = Transfer();
  EXPECT_TRUE(keys.key(5).checked);
  EXPECT_EQ(keys.key(5).text, "F5-Aceptar ");
  EXPECT_EQ(keys.key(2).text, "F2-Libre");
  EXPECT_EQ(keys.ListText(1), "Salir ");
  // A binding whose component is gone is not written back.
  EXPECT_TRUE(keys.key(9).checked);
  const auto stored = keys.ComponentsByKey();
  EXPECT_EQ(stored[5], "B_Aceptar001");
  EXPECT_EQ(stored[9], "");
}

TEST(KeyAssignmentTest, DroppingMovesAButtonAndTakesTheKeyFromAnother) {
  TKeyAssignment keys = Transfer();
  keys.Drop(0, 7);  // the button of F5 onto F7
  EXPECT_EQ(keys.key(5).text, "F5-Libre");
  EXPECT_FALSE(keys.key(5).checked);
  EXPECT_EQ(keys.key(7).text, "F7-Aceptar ");
  EXPECT_EQ(keys.ListText(0), "F7-Aceptar ");
  EXPECT_FALSE(keys.key(9).checked);  // a checked key without a button is unchecked
  auto stored = keys.ComponentsByKey();
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "B_Aceptar001"), 1);
  EXPECT_EQ(stored[7], "B_Aceptar001");

  keys.Drop(1, 7);  // a second button on the bound key
  EXPECT_EQ(keys.key(7).text, "F7-Salir ");
  EXPECT_EQ(keys.buttons()[0].caption, "&Aceptar");
  EXPECT_EQ(keys.ListText(0), "Aceptar ");
  stored = keys.ComponentsByKey();
  EXPECT_EQ(stored[7], "B_Salir002");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "B_Aceptar001"), 0);

  keys.Drop(0, 0);  // outside the keys: nothing bound
  EXPECT_EQ(keys.ComponentsByKey()[7], "B_Salir002");
}

TEST(KeyAssignmentTest, AClickCannotBindButUncheckingFrees) {
  TKeyAssignment keys = Transfer();
  keys.ClickCheck(3, true);
  EXPECT_FALSE(keys.key(3).checked);
  EXPECT_EQ(keys.key(3).text, "F3-Libre");
  keys.ClickCheck(5, false);
  EXPECT_EQ(keys.key(5).text, "F5-Libre");
  EXPECT_EQ(keys.buttons()[0].caption, "&Aceptar");
  EXPECT_EQ(keys.ListText(0), "Aceptar ");
  EXPECT_EQ(keys.ComponentsByKey()[5], "");
}
