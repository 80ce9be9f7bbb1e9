/*
 * Checks the conversion of colour numbers to QColor: plain ones hold red in the lowest byte,
 * negative ones pick a system colour, and an unknown system index gives black.
 */
#include "core/widgets/color_mapping.h"

#include <gtest/gtest.h>

TEST(ColorMappingTest, PlainAndSystemColours) {
  EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));      // clRed
  EXPECT_EQ(ColorToQColor(10987948), QColor(0xAC, 0xA9, 0xA7));  // ColorFranjaC 0xA7A9AC
  EXPECT_EQ(ColorToQColor(16777215), QColor(Qt::white));
  // As 32 bits this is 0xFF000002, system colour 2.
  EXPECT_EQ(ColorToQColor(-16777214), QColor(0, 0, 0x80));    // clActiveCaption
  EXPECT_EQ(ColorToQColor(-16777201), QColor(0xD4, 0xD0, 0xC8));  // clBtnFace
  EXPECT_EQ(ColorToQColor(-16777211), QColor(Qt::white));     // clWindow
  EXPECT_EQ(ColorToQColor(static_cast<int32_t>(0xFF0000FF)), QColor(Qt::black));
}
