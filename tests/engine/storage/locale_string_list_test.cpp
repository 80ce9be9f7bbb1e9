/*
 * Exercises a string list that orders, searches and drops duplicates by the rules of a chosen
 * locale, ignoring case. Searches return a bool and write a position through their index argument,
 * which for a sorted list is also the place where a missing text would go. Changing the locale or
 * turning sorting on reorders the entries already held. Several tests depend on the defaults of a
 * new list: sorted, with duplicates ignored.
 */
#include "engine/storage/locale_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuxtor {
namespace {

std::vector<std::string> Entries(const TLocaleStringList& list) {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < list.Count(); ++i) entries.push_back(list.Strings(i));
  return entries;
}

TEST(LocaleStringList, SortsUnderItsLocaleIgnoringCase) {
  TLocaleStringList list;
  list.SetLocaleID(3082);
  for (const char* word : {"oso", "\xF1u", "Nube", "\xC1rbol", "arbol", "NUBE"}) list.Add(word);
  // "arbol" equals "\xC1rbol" and "NUBE" equals "Nube": ignored duplicates.
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"\xC1rbol", "Nube", "\xF1u", "oso"}));

  int32_t index = -1;
  // 0xD1 is the capital of 0xF1, so the search matches an entry stored in the other case.
  EXPECT_TRUE(list.Find("\xD1U", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("nz", index));
  EXPECT_EQ(index, 2);  // between "nube" and "\xF1u"
  EXPECT_EQ(list.IndexOf("OSO"), 3);

  // Under byte order n-tilde (0xF1) sorts after every ASCII letter.
  list.SetLocaleID(0);
  // The entries were added under another locale, so this order shows that SetLocaleID sorts them
  // again.
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"Nube", "oso", "\xC1rbol", "\xF1u"}));
  EXPECT_TRUE(list.Find("NUBE", index));
  EXPECT_EQ(index, 0);
}

TEST(LocaleStringList, DuplicatesAcceptedFindTheLowest) {
  TLocaleStringList list;
  list.SetDuplicates(TDuplicates::Accept);
  for (const char* word : {"b", "B", "b", "a", "c"}) list.Add(word);
  EXPECT_EQ(list.Count(), 5);
  int32_t index = -1;
  EXPECT_TRUE(list.Find("b", index));
  // The sorted order is a, three equal b entries, then c. The equal run covers positions 1 to 3,
  // and Find must report its start rather than whichever one it meets first.
  EXPECT_EQ(index, 1);
}

TEST(LocaleStringList, FindUsingPartials) {
  TLocaleStringList list;
  for (const char* word : {"abc*", "xyz", "mno"}) list.Add(word);
  int32_t index = -1;
  // A trailing asterisk makes the entry match a text that begins with its stem, including the bare
  // stem itself.
  for (const char* text : {"abc", "ABCdef", "abcz"}) EXPECT_TRUE(list.FindUsingPartials(text, index)) << text;
  EXPECT_FALSE(list.FindUsingPartials("abd", index));
  // "ab" is shorter than the stem "abc", so it cannot match.
  EXPECT_FALSE(list.FindUsingPartials("ab", index));

  TLocaleStringList whole;
  for (const char* word : {"abc", "xyz", "mno"}) whole.Add(word);
  EXPECT_TRUE(whole.FindUsingPartials("ABC", index));
  // Without an asterisk the whole text has to match, not just its beginning.
  EXPECT_FALSE(whole.FindUsingPartials("abcdef", index));
}

TEST(LocaleStringList, FindPartialStartsAtTheIndexGiven) {
  TLocaleStringList list;
  for (char c = '0'; c <= '9'; ++c) list.Add(std::string("aaa") + c);
  for (int32_t start = 0; start < 10; ++start) {
    int32_t index = start;
    // The index goes in as the first position to consider and comes out as the result. All ten
    // entries share their first three characters, so a match exists from every start.
    EXPECT_TRUE(list.FindPartial("AAA", index, 3));
    EXPECT_GE(index, start);
  }
  int32_t index = 5;
  // "aa0" sorts before "aaa", so its natural place is 0, below the start.
  EXPECT_FALSE(list.FindPartial("aa0", index, 3));
  EXPECT_EQ(index, 5);  // nothing below the start is considered
  index = 5;
  EXPECT_FALSE(list.FindPartial("aab", index, 3));
  // "aab" sorts after all ten entries, so the index ends at the count.
  EXPECT_EQ(index, 10);
  index = 0;
  // Only the first four characters, "aaa7", are compared; the "xx" plays no part.
  EXPECT_TRUE(list.FindPartial("aaa7xx", index, 4));
  EXPECT_EQ(index, 7);
}

TEST(LocaleStringList, UnsortedKeepsInsertionOrder) {
  TLocaleStringList list;
  list.SetSorted(false);
  list.Add("b", 2);
  list.Add("a", 1);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(list.IndexOf("A"), 1);
  // The number given to Add stays with its string: "a" was added second, with 1.
  EXPECT_EQ(list.Objects(1), 1);
  list.SetSorted(true);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(CompareLanguageStrings(list, 0, 1), -1);
}

}  // namespace
}  // namespace nuxtor
