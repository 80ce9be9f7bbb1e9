/*
 * Checks the conversion between Windows-1252 bytes and UTF-8, and the helpers that count, cut and
 * change case by character rather than by byte.
 */
#include "core/text_codec.h"

#include <gtest/gtest.h>

TEST(TextCodec, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // The range includes bytes without a printable character, such as 0x81, so each needs a UTF-8
  // form of its own to come back unchanged.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(TextCodec, MapsTheHighRangeAndReplacesWhatItCannotHold) {
  EXPECT_EQ(Win1252ToUtf8("\x80 a\xF1o \xC1"), "€ año Á");
  EXPECT_EQ(Utf8ToWin1252("€ año Á"), "\x80 a\xF1o \xC1");
  EXPECT_EQ(Utf8ToWin1252("日本"), "??");
  // Malformed: a lone continuation byte, a truncated sequence, an overlong '/'.
  EXPECT_EQ(Utf8ToWin1252("a\x80" "b"), "a?b");
  EXPECT_EQ(Utf8ToWin1252("a\xC3"), "a?");
  EXPECT_EQ(Utf8ToWin1252("\xC0\xAF"), "?");
}

TEST(TextCodec, CountsAndCutsByCharacter) {
  // The á takes two bytes in UTF-8: the string has 10 bytes but 9 characters.
  EXPECT_EQ(Utf8Length("Tránsito."), 9u);
  EXPECT_EQ(Utf8Left("Tránsito.", 3), "Trá");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
}

TEST(TextCodec, CaseOfAccentedLetters) {
  EXPECT_EQ(AnsiUpperCase("año señal ü é"), "AÑO SEÑAL Ü É");
  EXPECT_EQ(AnsiLowerCase("AÑO"), "año");
  EXPECT_EQ(AnsiUpperCase("日x"), "日X");
  EXPECT_TRUE(AnsiSameText("SUsuarios.DAT", "susuarios.dat"));
  EXPECT_TRUE(AnsiSameText("Ñandú", "ÑANDÚ"));
  EXPECT_FALSE(AnsiSameText("abc", "abd"));
}
