/*
 * Checks the text, list, quoting and byte-run helpers through direct calls with fixed input and
 * expected results. The tests share no state, so they can run in any order. Within a test, order
 * matters where a helper changes its argument: a later check relies on what the earlier call left
 * behind.
 */
#include "engine/storage/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuxtor {
namespace {

// Positions are one-based and 0 means not found, so "b" in "abcb" is at 2 from the left and 4 from
// the right. Too long a count is clipped to the text, and padding leaves a text wider than the
// field whole.
TEST(TextHelpers, CountedStrings) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadRight("abcd", 3, ' '), "abcd");
  EXPECT_EQ(Replicate("ab", 3), "ababab");
  EXPECT_EQ(GetLeft("abc", 5), "abc");
  EXPECT_EQ(GetRight("abcdef", 2), "ef");
  EXPECT_EQ(GetRight("ab", 5), "ab");
  EXPECT_EQ(Substr("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Substr("abc", 4, 1), "");
  EXPECT_EQ(At("b", "abcb"), 2u);
  EXPECT_EQ(Rat("b", "abcb"), 4u);
  EXPECT_EQ(At("x", "abc"), 0u);
  EXPECT_EQ(StripCRLFs("a\r\nb\n"), "ab");
}

TEST(TextHelpers, ExtractAndLists) {
  std::string text = "uno;dos";
  // Extract also cuts the piece and its separator out of the argument. With no separator left it
  // takes the whole rest, leaving the text empty.
  EXPECT_EQ(Extract(text, ";"), "uno");
  EXPECT_EQ(text, "dos");
  EXPECT_EQ(Extract(text, ";"), "dos");
  EXPECT_EQ(text, "");

  std::vector<std::string> list = {"old"};
  // The old content is dropped and the empty item between two separators is kept, but the closing
  // separator adds no empty item.
  StringToList("a;;b;", ";", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));

  std::vector<std::string> other = {"A", "", "B"};
  // Letter case is ignored, while a differing length or one null list makes the lists unequal.
  EXPECT_TRUE(CompareTStrings(0, &list, &other));
  other.push_back("c");
  EXPECT_FALSE(CompareTStrings(0, &list, &other));
  EXPECT_FALSE(CompareTStrings(0, &list, nullptr));
  EXPECT_TRUE(CompareTStrings(0, nullptr, nullptr));
  EXPECT_EQ(CompareLanguageStrings(0, other, 0, 2), -1);
}

TEST(TextHelpers, QuotesAndLiterals) {
  EXPECT_EQ(ConvertQuotes('\'', "it''s \"\"x\"\""), "it's \"\"x\"\"");
  EXPECT_EQ(ConvertQuotes('"', "it''s \"\"x\"\""), "it''s \"x\"");
  EXPECT_EQ(ConvertQuotes(' ', "a''b\"\"c"), "a'b\"c");
  // The first two quotes collapse into one and the unpaired third is kept.
  EXPECT_EQ(ConvertQuotes('\'', "'''"), "''");
  EXPECT_EQ(ConvertToLiteral("O'Neil"), "'O''Neil'");
  // A control character closes the literal and a new one opens after it, hence the empty pair at
  // the end.
  EXPECT_EQ(ConvertToLiteral("linea\r"), "'linea'+#13+''");
}

TEST(TextHelpers, FormerZeroTerminatedFunctions) {
  EXPECT_EQ(TrimString("**a*b**", '*'), "a*b");
  EXPECT_EQ(LeftTrimString("  a ", ' '), "a ");
  EXPECT_EQ(RightTrimString("  a ", ' '), "  a");
  EXPECT_EQ(TrimString("***", '*'), "");
  EXPECT_EQ(PosString("la", "hola lo"), 3u);
  EXPECT_EQ(OccursString("aa", "aaaaa"), 2u);  // non-overlapping
  // The size follows from the match count: 5 - 2 * 2 + 2 * 1 = 3.
  EXPECT_EQ(CalculateReplaceSize("aa", "b", "aaaaa"), 3u);
  EXPECT_EQ(ReplaceString("aa", "b", "aaaaa"), "bba");
  EXPECT_EQ(ReplaceString("x", "xx", "axbx"), "axxbxx");
  EXPECT_EQ(ReplaceString("", "z", "abc"), "abc");
  EXPECT_EQ(RepeatString("-", 3), "---");
}

TEST(TextHelpers, CharacterClassesSetsAndRuns) {
  EXPECT_TRUE(IsAlpha('_'));
  EXPECT_TRUE(IsAlpha('\xF1'));   // ñ
  EXPECT_FALSE(IsAlpha('\xFF'));  // 255 is not a letter
  EXPECT_FALSE(IsAlpha('1'));
  EXPECT_TRUE(IsAlphaNumeric('9'));
  EXPECT_TRUE(IsNonLeading('@'));
  for (char c : std::string("*+,-./:;<=>\\`")) EXPECT_TRUE(IsSpace(c)) << c;
  EXPECT_FALSE(IsSpace(' '));
  EXPECT_FALSE(IsSpace('?'));

  // The explicit length keeps the embedded zero byte in the input. It becomes a member of the set,
  // yet the text made from the set omits it.
  TCharSet set = StringToCharSet(std::string("cab\0a", 5));
  EXPECT_TRUE(set.test(0));
  EXPECT_EQ(CharSetToString(set), "abc");

  std::vector<uint8_t> a(300, 7), b(300, 7);
  // A run is reported as at most 254, even when all 300 bytes match.
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 254);
  b[5] = 8;
  EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 5);
  std::vector<uint8_t> tail = {1, 0, 0, 0};
  // The pointer is one past the last byte and counting goes backwards, never beyond the given
  // length.
  EXPECT_EQ(GetTrailingCount(tail.data() + tail.size(), 4), 3);
  EXPECT_EQ(GetTrailingCount(tail.data() + tail.size(), 2), 2);
  std::vector<uint8_t> zeros(300, 0);
  EXPECT_EQ(GetTrailingCount(zeros.data() + zeros.size(), 300), 254);
}

}  // namespace
}  // namespace nuxtor
