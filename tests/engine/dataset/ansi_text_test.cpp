#include "engine/dataset/ansi_text.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TEST(AnsiText, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"Factura", "Factura"},
      {"A\xC3\xB1o \xE2\x82\xAC", "A\xF1o \x80"},      // Año €
      {"\xE2\x80\x9C" "ok" "\xE2\x80\x9D", "\x93ok\x94"},  // curly quotes
      {"\xC5\xA0", "\x8A"},                          // S with caron
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
  }
}

TEST(AnsiText, WhatTheCodePageLacksBecomesAQuestionMark) {
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");            // a CJK character
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80" "x"), "?x");   // outside the BMP
  EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");                  // cut sequence
  EXPECT_EQ(Utf8ToAnsi("\xFF" "b"), "?b");               // not UTF-8
  EXPECT_EQ(Utf8ToAnsi("\xC3" "A"), "?A");               // bad continuation
  // Undefined bytes survive a round trip.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("\x81\x8D\x8F\x90\x9D")), "\x81\x8D\x8F\x90\x9D");
}

}  // namespace
}  // namespace nuxtor
